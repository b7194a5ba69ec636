/*
 * Moves bytes between callers and the platform's network functions, reached through function
 * pointers. Opening a connection stores an available and a receive procedure in its record; reads
 * go through those, while writing, closing and state queries use the handle directly. Typed reads
 * funnel into ReadBytes, which first drains what Unread gave back, and typed writes funnel into
 * Send; both leave their outcome in the connection's res. A negative handle marks a closed
 * connection and stops platform calls for it. The datagram, listening and password entries only
 * return fixed empty results.
 */
#include "hypertext/NetSystem.hpp"

#include "hypertext/NetBase.hpp"
#include "kernel/QyxPal.hpp"

#include <algorithm>

namespace NetSystem {

char hostName[64];
// anyIP doubles as "no address": Open refuses it, and a caller of GetIP sets it beforehand to
// recognise a name that was not resolved.
LONGINT hostIP = 0, allIP = -1, anyIP = 0;
LONGINT readWait = 60000;

namespace {

bool initialised = false;
constexpr CHAR CR = 0x0D, LF = 0x0A;

// Bytes given back to C and not read again yet.
LONGINT Pending(Connection C) { return C->unreadLen - C->unreadPos; }

// All seven pointers are tested together before a connection is opened, so the code working on an
// open handle calls them without a test of its own.
bool HasNetwork() {
  return QyxPal::net_resolve != nullptr && QyxPal::net_open != nullptr &&
         QyxPal::net_state != nullptr && QyxPal::net_available != nullptr &&
         QyxPal::net_receive != nullptr && QyxPal::net_send != nullptr &&
         QyxPal::net_close != nullptr;
}

LONGINT PlatformAvailable(Connection C, INTEGER& res) {
  res = done;
  if (C->handle < 0) return 0;
  return QyxPal::net_available(C->handle);
}

// Waits for the bytes as long as data keeps coming, at most readWait without
// any; res is ended when fewer than len arrived.
void PlatformReceive(Connection C, BYTE* buf, LONGINT beg, LONGINT len, INTEGER& res) {
  res = done;
  LONGINT got = 0;
  // Every pass may wait readWait anew, so slow but steady data is not cut off. If 10 bytes are
  // wanted and 4 come before a pass yields nothing, the last 6 are zeroed and res is ended.
  while (got < len && C->handle >= 0) {
    int n = QyxPal::net_receive(C->handle, buf + beg + got, int(len - got), int(readWait));
    if (n <= 0) break;
    got += n;
  }
  if (got < len) {
    std::memset(buf + beg + got, 0, size_t(len - got));
    res = ended;
  }
}

// On each failure C is null and res is 1, so callers can test either. The state is fetched at once
// because an open without waiting may still be under way when this returns.
void Open(Connection& C, LONGINT remAdr, LONGINT remPort, bool wait, INTEGER& res) {
  C = nullptr;
  res = 1;
  if (!HasNetwork() || remAdr == anyIP || remPort <= 0) return;
  int h = QyxPal::net_open(uint32_t(remAdr), remPort, wait ? 1 : 0);
  if (h < 0) return;
  C = new ConnectionDesc();
  C->handle = h;
  C->available = &PlatformAvailable;
  C->receive = &PlatformReceive;
  C->state = INTEGER(QyxPal::net_state(h));
  res = done;
}

void Send(Connection C, const BYTE* buf, LONGINT len) {
  if (C == nullptr || len <= 0 || C->handle < 0) return;
  int sent = QyxPal::net_send(C->handle, buf, int(len));
  // A partial send counts as ended. The early return above leaves res as it was.
  C->res = sent == len ? done : ended;
}

}  // namespace

void GetIP(const char* host, LONGINT& adr) {
  if (!HasNetwork()) return;  // adr stays as the caller set it: anyIP
  adr = LONGINT(QyxPal::net_resolve(host));
}

void OpenConnection(Connection& C, INTEGER, LONGINT remAdr, LONGINT remPort, INTEGER& res) {
  Open(C, remAdr, remPort, true, res);
}

void AsyncOpenConnection(Connection& C, INTEGER, LONGINT remAdr, LONGINT remPort, INTEGER& res) {
  Open(C, remAdr, remPort, false, res);
}

// The record outlives its handle: bytes from Unread can still be read, and after them reads
// deliver zeros with res ended. A second close does nothing because the handle is already -1.
void CloseConnection(Connection C) {
  if (C == nullptr || C->handle < 0) return;
  QyxPal::net_close(C->handle);
  C->handle = -1;
  C->state = closed;
}

INTEGER State(Connection C) {
  if (C == nullptr) return closed;
  if (C->handle >= 0) C->state = INTEGER(QyxPal::net_state(C->handle));
  // Bytes given back are still to be read: the connection is not over yet.
  if (Pending(C) > 0 && C->state != open && C->state != opening) return readOnly;
  return C->state;
}

LONGINT Available(Connection C) {
  if (C == nullptr) return 0;
  LONGINT back = Pending(C);
  if (C->available == nullptr) return back;
  LONGINT n = C->available(C, C->res);
  // The sum is capped instead of overflowing: with back = 10 and n = 0x7FFFFFFF, 10 > 0 holds and
  // 0x7FFFFFFF is returned.
  return back > 0x7FFFFFFF - n ? 0x7FFFFFFF : back + n;
}

void Unread(Connection C, const char* s, LONGINT n) {
  if (C == nullptr || n <= 0) return;
  // The new bytes go in front of those still pending: with "cd" unread, giving back "ab" makes the
  // next reads deliver "abcd". The rest is copied before C->unread is replaced.
  LONGINT rest = Pending(C);
  auto* b = reinterpret_cast<char*>(NewBytes(size_t(n + rest)));
  std::memcpy(b, s, size_t(n));
  if (rest > 0) std::memcpy(b + n, C->unread + C->unreadPos, size_t(rest));
  C->unread = b;
  C->unreadLen = n + rest;
  C->unreadPos = 0;
}

void ReadBytes(Connection C, LONGINT pos, LONGINT len, BYTE* buf) {
  if (C == nullptr || len <= 0) return;
  // Given-back bytes come first and, if they suffice, the peer is not asked and nothing waits.
  // With 3 pending and len 10, 3 are copied and receive is asked for 7 at pos + 3.
  if (LONGINT back = std::min(Pending(C), len); back > 0) {
    std::memcpy(buf + pos, C->unread + C->unreadPos, size_t(back));
    C->unreadPos += back;
    C->res = done;
    pos += back;
    len -= back;
    if (len == 0) return;
  }
  if (C->receive == nullptr) {
    std::memset(buf + pos, 0, size_t(len));
    C->res = ended;
    return;
  }
  C->receive(C, buf, pos, len, C->res);
}

void Read(Connection C, CHAR& ch) {
  BYTE b = 0;
  ReadBytes(C, 0, 1, &b);
  // At the end of the data ch is 0, so only C->res tells that apart from a zero byte that was
  // received.
  ch = CHAR(b);
}

void ReadFixString(Connection C, LONGINT n, char* s) {
  if (n > 0) ReadBytes(C, 0, n, reinterpret_cast<BYTE*>(s));
}

void ReadInt(Connection C, INTEGER& x) {
  // The zeroed buffer makes x 0 for a null connection, where ReadBytes returns without touching
  // it.
  BYTE b[2] = {};
  ReadBytes(C, 0, 2, b);
  GetInt(b, 0, x);
}

void ReadLInt(Connection C, LONGINT& x) {
  BYTE b[4] = {};
  ReadBytes(C, 0, 4, b);
  GetLInt(b, 0, x);
}

// Needs cap of at least 1, since the final 0 is stored in any case.
void ReadString(Connection C, char* s, int cap) {
  int n = 0;
  CHAR ch = 0, prev = 0;
  bool kept = false;  // prev is stored at s[n - 1]
  for (;;) {
    Read(C, ch);
    if (C == nullptr || C->res == ended || ch == 0 || ch == LF) break;
    kept = n < cap - 1;
    if (kept) s[n++] = ch;
    prev = ch;
  }
  // The CR is taken off only if it was stored. With cap 4 and the line "abc" CR LF, the CR no
  // longer fits, kept is false, and "abc" stays whole. A CR followed by the end of the data is
  // kept too, as ch is then 0 and not LF.
  if (ch == LF && prev == CR && kept) --n;
  s[n] = 0;
}

void Write(Connection C, CHAR ch) {
  BYTE b = BYTE(ch);
  Send(C, &b, 1);
}

void WriteBytes(Connection C, LONGINT pos, LONGINT len, const BYTE* buf) { Send(C, buf + pos, len); }

void WriteFixString(Connection C, LONGINT n, const char* s) {
  Send(C, reinterpret_cast<const BYTE*>(s), n);
}

void WriteString(Connection C, const char* s) {
  // For an empty s this sends nothing, and just the CR LF goes out.
  WriteFixString(C, LEN0(s), s);
  const char crlf[2] = {CR, LF};
  WriteFixString(C, 2, crlf);
}

void WriteInt(Connection C, INTEGER x) {
  BYTE b[2];
  PutInt(b, 0, x);
  Send(C, b, 2);
}

void WriteLInt(Connection C, LONGINT x) {
  BYTE b[4];
  PutLInt(b, 0, x);
  Send(C, b, 4);
}

// The host's order is little-endian: the conversions of NetBase turn values
// into network order and back.
void PutInt(BYTE* buf, INTEGER pos, INTEGER x) {
  // x is a copy, so converting it in place leaves the caller's value alone; 0x1234 ends up as the
  // bytes 12, 34. The copy through memcpy lets pos be odd.
  NetBase::HostToNet(x);
  std::memcpy(buf + pos, &x, 2);
}

void PutLInt(BYTE* buf, INTEGER pos, LONGINT x) {
  NetBase::HostLToNet(x);
  std::memcpy(buf + pos, &x, 4);
}

void GetInt(const BYTE* buf, INTEGER pos, INTEGER& x) {
  std::memcpy(&x, buf + pos, 2);
  NetBase::NetToHost(x);
}

void GetLInt(const BYTE* buf, INTEGER pos, LONGINT& x) {
  std::memcpy(&x, buf + pos, 4);
  NetBase::NetLToHost(x);
}

void ToHost(const char*, LONGINT& adr, BOOLEAN& ok) {
  adr = anyIP;
  ok = false;
}
void ToNum(LONGINT, char* num, int cap) {
  if (cap > 0) num[0] = 0;
}
void GetName(LONGINT, char* name, int cap) {
  if (cap > 0) name[0] = 0;
}
BOOLEAN Requested(Connection) { return false; }
// Reports failure the way Open does, with a null connection and res 1, so callers need no special
// case.
void Accept(Connection, Connection& newC, INTEGER& res) {
  newC = nullptr;
  res = 1;
}
void GetPartner(Connection, LONGINT& remAdr, LONGINT& remPort) {
  remAdr = anyIP;
  remPort = 0;
}
void OpenSocket(Socket& S, INTEGER, INTEGER& res) {
  S = nullptr;
  res = 1;
}
void CloseSocket(Socket) {}
void SendDG(Socket, LONGINT, INTEGER, LONGINT, LONGINT, const BYTE*) {}
void ReceiveDG(Socket, LONGINT& remAdr, LONGINT& remPort, LONGINT, LONGINT& len, BYTE*) {
  remAdr = anyIP;
  remPort = 0;
  len = 0;
}
LONGINT AvailableDG(Socket) { return 0; }
void GetPassword(const char*, const char*, char* user, char* passwd) {
  user[0] = 0;
  passwd[0] = 0;
}
void DelPassword(const char*, const char*, const char*) {}

void SetUser() {}
void ClearUser() {}
void Start() {}
void Stop() {}
void Show() {}

void Body() {
  if (initialised) return;
  // Set before the other bodies run, so a call that comes back here returns at once.
  initialised = true;
  QyxPal::Body();
  NetBase::Body();
  hostName[0] = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"SetUser", &SetUser}, {"ClearUser", &ClearUser},
                                   {"Start", &Start},     {"Stop", &Stop},
                                   {"Show", &Show}};
  return CommandLookup(name, &Body, table);
}

}  // namespace NetSystem
