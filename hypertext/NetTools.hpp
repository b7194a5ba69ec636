// Client conveniences over NetSystem: connecting with reports in the log, a
// byte stream over a connection, copying a connection's data into a file with
// a progress meter, a time-out and a break by ESC, the configuration keys
// under "NetSystem.", the proxy domain and the host and port of an address.
#pragma once

#include "hypertext/HyperDocs.hpp"
#include "hypertext/NetSystem.hpp"
#include "kernel/Files.hpp"
#include "kernel/Streams.hpp"

namespace NetTools {

constexpr INTEGER blockSize = 1024;
// A copy into a file takes what a connection has in blocks up to this size:
// one read and one write for many kilobytes.
constexpr LONGINT copyBlock = 64 * 1024;

struct TCPStreamDesc : Streams::StreamDesc {
  NetSystem::Connection C = nullptr;  // none after closing
  LONGINT avail = 0;                  // bytes known to be waiting
};
using TCPStream = TCPStreamDesc*;

// Called when the user breaks off a read of the stream S (ESC, the window
// closed), before the read returns; nothing when NIL.
extern void (*streamBroken)(Streams::Stream S);

// Asks a link scheme to open the document of key through a proxy.
struct ProxyMsg : HyperDocs::LinkSchemeMsg {
  char host[64] = {};
  Documents::Document doc = nullptr;
  LONGINT port = 0;
};

struct SessionDesc : gc {};
using Session = SessionDesc*;

extern LONGINT TimeOut;  // ms without new data after which a wait gives up
extern Objects::Object progM;
extern LONGINT curPos, prevPos;
extern char proxyDomain[64];

// port <= 0 opens without waiting, on -port.
BOOLEAN Connect(NetSystem::Connection& C, LONGINT port, const char* host, BOOLEAN log);
BOOLEAN AsyncConnect(NetSystem::Connection& C, LONGINT port, const char* host, BOOLEAN log);
BOOLEAN Connected(NetSystem::Connection C, INTEGER mode);
void Disconnect(NetSystem::Connection& C);
void SendString(NetSystem::Connection C, const char* s);

Streams::Stream OpenStream(NetSystem::Connection C);
void ReadTCPBytes(Streams::Stream S, void* x, LONGINT n);
void WriteTCPBytes(Streams::Stream S, const void* x, LONGINT n);
LONGINT TCPAvailable(Streams::Stream S);
INTEGER TCPState(Streams::Stream S);
void TCPFlush(Streams::Stream S);
void TCPClose(Streams::Stream S);

// Copies MIN(n, copyBlock) bytes, which C has waiting, into R; the count.
LONGINT CopyBlock(NetSystem::Connection C, Files::Rider& R, LONGINT n);
// Copies C's data into R until the peer closes or maxLen bytes came; FALSE
// when the copy was broken off (time-out, ESC, the window closed).
BOOLEAN ReadData(NetSystem::Connection C, Files::Rider& R, LONGINT maxLen);
void WriteData(NetSystem::Connection C, Files::Rider& R);

// ESC (or the neutralise key) pressed: the wait under way ends
// ("interrupted" in the log).
BOOLEAN UserBreak();
// Whether a wait that has had no new data for idle ms ends: on ESC, and,
// after a second without data, when the window has been closed.
BOOLEAN WaitBroken(LONGINT idle);
void ProgMNotify();

BOOLEAN QueryString(const char* key, char* s, int cap);
template <int N>
BOOLEAN QueryString(const char* key, char (&s)[N]) { return QueryString(key, s, N); }
BOOLEAN QueryBool(const char* key);
void GetHostPort(const char* key, char* host, int cap, LONGINT& port, LONGINT defPort);
void InitProxy();
BOOLEAN UseProxy(const char* host);
void SplitHostPort(const char* url, char* host, int cap, LONGINT& port);
template <int N>
void SplitHostPort(const char* url, char (&host)[N], LONGINT& port) {
  SplitHostPort(url, host, N, port);
}

void Body();
PROC Commands(const char* name);

}  // namespace NetTools
