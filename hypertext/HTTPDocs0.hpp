// Web workers: the shared queue through which HTML pages load the documents
// they embed (inline pictures, page backgrounds, embedded objects) while the
// page is still being parsed; background tasks that wait for each loaded
// document and put it into its page; the records that the HTML pages and the
// HTTP client share; and the normal form of "http:" addresses in the URL
// database.
#pragma once

#include "gadgets/Documents.hpp"
#include "hypertext/HyperDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace HTTPDocs0 {

constexpr int adrLen = 2048;        // the address buffer
constexpr INTEGER maxLocalWorkers = 4;
constexpr INTEGER stopState = 5;    // WorkerDesc::state: stop at the next turn
constexpr LONGINT backgroundPos = -1;  // EntryDesc::pos of a page background

struct WorkerDesc;
using Worker = WorkerDesc*;
struct ObjListDesc;
struct EntryDesc;
using Entry = EntryDesc*;

// One pending load: which link, and where the loaded object goes.
struct EntryDesc : gc {
  virtual ~EntryDesc() = default;
  LONGINT page = HyperDocs::noKey;  // key of the page that asked for it
  LONGINT key = HyperDocs::noKey;   // link to load; -1 before queueing and after inserting
  LONGINT pos = backgroundPos;      // where in text the object goes; -1 the background
  Attributes::Attr attrs = nullptr; // set on the inserted object
  Texts::Text text = nullptr;       // the page text
  ObjListDesc* node = nullptr;      // the form element that refers to the placeholder, or nullptr
  Objects::Object obj = nullptr;    // the placeholder at pos, or the page document
  Entry next = nullptr;             // queue
  Entry same = nullptr;             // further entries that want the same key
  Documents::Document doc = nullptr;  // the loaded document, nullptr until there
  Worker worker = nullptr;          // the task serving it
};

// A background task serving one entry.
struct WorkerDesc : Tavlin::TaskDesc {
  Entry entry = nullptr;
  INTEGER state = 0;       // 0 new; stopState: stop (HTTP workers use 0 to 6)
  BOOLEAN local = false;   // a worker of StartWorker (handler DoWork)
};

// The context of a link followed with a form's data.
struct ContextDesc : HyperDocs::ContextDesc {
  Texts::Text query = nullptr;
  char method[8] = {};     // "GET" or "POST"
  char user[64] = {};
  char password[64] = {};
};
using Context = ContextDesc*;

struct ProxyDesc : gc {
  virtual ~ProxyDesc() = default;
  char host[64] = {};
  LONGINT port = 0;  // 1 to 65535
};
using Proxy = ProxyDesc*;

struct ObjListDesc;
using ObjList = ObjListDesc*;
struct ObjListDesc : gc {
  virtual ~ObjListDesc() = default;
  Objects::Object obj = nullptr;
  ObjList next = nullptr;
};

using RequestProc = void (*)(Documents::Document D, Proxy proxy, LONGINT& key, const char* method,
                             BOOLEAN interactive, Entry entry, Texts::Text query);

extern Entry entries;
extern INTEGER noWorkers;
extern RequestProc requestDoc;
extern Proxy httpProxy;
extern HyperDocs::Node curNode;
// The handler given to pictures put into pages: the paint frame's, or that of
// the page pictures once they are loaded.
extern Objects::Handler ImgHandle;
extern Texts::Writer W;
extern char adr[adrLen];

void RequestDoc(Documents::Document D, Proxy proxy, LONGINT& key, const char* method,
                BOOLEAN interactive, Entry entry, Texts::Text query);
void Install(Entry e);
void StopAll();
void StopDoc(Documents::Document doc);
// Stops the entries that the page of key asked for (nothing for no key).
void StopPage(LONGINT page);
void Wait();
void StartWorker();
void DoWork(Tavlin::Task me);
void InsertDoc(Worker w);
// Takes w off the task ring and its entry out of the queue, and starts the
// worker of the next waiting entry.
void RemoveWorker(Worker w);

LONGINT SplitHTTPAdr(char* url, char* host, int hostCap, char* path, int pathCap, char* label,
                     int labelCap, LONGINT& port);
template <int A, int B, int C>
LONGINT SplitHTTPAdr(char* url, char (&host)[A], char (&path)[B], char (&label)[C], LONGINT& port) {
  return SplitHTTPAdr(url, host, A, path, B, label, C, port);
}
LONGINT RegisterHTTPAdr(char* host, const char* path, const char* label, LONGINT port);
LONGINT StripLoc(LONGINT key);

void Body();
PROC Commands(const char* name);

}  // namespace HTTPDocs0
