// The HTTP/1.0 client: requests and answers over NetSystem connections,
// cookies and Basic credentials kept in memory for the run, the "http" link
// scheme, documents whose names are "http:" addresses (pages, texts and any
// other type, which is stored in a file and opened as its own kind), and the
// background transfers that bring the pictures and objects of pages.
#pragma once

#include "gadgets/Documents.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "hypertext/HyperDocs.hpp"
#include "hypertext/MIME.hpp"
#include "hypertext/NetSystem.hpp"
#include "hypertext/NetTools.hpp"
#include "kernel/Files.hpp"
#include "kernel/Streams.hpp"
#include "texts/Texts.hpp"

namespace HTTPDocs {

constexpr INTEGER maxWorkers = 4;
constexpr INTEGER maxTries = 3;  // a failing background load is given up after so many
constexpr LONGINT retryWait = 2000, openPoll = 1000 / 20, bodyPoll = 1000 / 50;  // ms
constexpr LONGINT copySlice = 5;  // ms a worker copies a body for at most in one turn
constexpr LONGINT maxHeader = 64 * 1024;  // bytes of an answer's header that are read

// States of a worker.
constexpr INTEGER newOrCached = 0, opening = 1, requested = 2, copying = 3, complete = 4,
                  finished = 5, failed = 6;

struct CookieDesc;
using Cookie = CookieDesc*;
struct CookieDesc : gc {
  char name[64] = {};
  char domain[64] = {};
  char value[256] = {};
  char path[256] = {};
  LONGINT time = 0, date = 0;  // the expiry; not kept
  Cookie next = nullptr;
};

struct AuthorizationDesc;
using Authorization = AuthorizationDesc*;
struct AuthorizationDesc : gc {
  char host[64] = {};
  char path[256] = {};
  char code[64] = {};  // Base64 of user name, ":" and password, as sent
  LONGINT port = 0;
  Authorization next = nullptr;
};

struct WorkerDesc : HTTPDocs0::WorkerDesc {
  NetSystem::Connection C = nullptr;
  char name[64] = {};  // the file of the body
  Files::Rider R{};
  MIME::Content cont = nullptr;
  BOOLEAN useProxy = false;
  // The answer's first bytes, gathered over turns until its header is all
  // there, and when the last of them came; when the body's last bytes came.
  char* head = nullptr;
  LONGINT headLen = 0, headTime = 0, bodyTime = 0;
};
using Worker = WorkerDesc*;

extern Cookie cookies;
extern Authorization authorizations;
extern char client[64];
extern char encTable[64];
extern INTEGER noWorkers;

// Protocol core.
INTEGER Connect(NetSystem::Connection& C, HTTPDocs0::Proxy proxy, BOOLEAN anyStatus,
                BOOLEAN doRequest, BOOLEAN follow, BOOLEAN sync, const char* method, LONGINT& key,
                MIME::Content& cont, Texts::Text query, BOOLEAN log, BOOLEAN& useProxy);
void Request(NetSystem::Connection C, const char* method, LONGINT& key, BOOLEAN proxy,
             Texts::Text& query, BOOLEAN log);
INTEGER Response(NetSystem::Connection& C, LONGINT key, BOOLEAN anyStatus, MIME::Content& cont,
                 char* location, int cap, BOOLEAN log);
Authorization GetAuthorization(const char* host, const char* path, LONGINT port);
void AddCookie(const char* host, const char* path, const char* text);
Cookie FindCookie(Cookie list, const char* path);
void EncBase64(const char* src, char* dst, int cap);
LONGINT NetLen(Texts::Text T);
LONGINT TCPAvailable(Streams::Stream S);
Streams::Stream OpenStream(NetSystem::Connection C);
void ListCookies();
void InitTables();

// The link scheme and documents.
void NewLinkScheme();
void LinkSchemeHandler(Objects::Object L, Objects::ObjMsg& M);
void NewDoc();
void LoadDoc(Documents::Document D);
void OpenHTTPDoc(Documents::Document D, LONGINT key, HTTPDocs0::Proxy proxy);
void requestDoc(Documents::Document D, HTTPDocs0::Proxy proxy, LONGINT& key, const char* method,
                BOOLEAN interactive, HTTPDocs0::Entry entry, Texts::Text query);
void ReplaceDoc();

// Background transfers.
void Install(HTTPDocs0::Entry e);
void StartWorker();
void DoWork(Tavlin::Task me);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace HTTPDocs
