/*
 * Connects to hosts with reports in the log, wraps a connection as a stream and copies between
 * connections and files. All transfers share curPos, the bytes counted so far, which ProgMNotify
 * turns into the value of one progress gadget, so the meter does not tell simultaneous transfers
 * apart. The waiting loops of ReadTCPBytes and ReadData poll, asking WaitBroken on the way whether
 * the user has given up and measuring silence against TimeOut. The remaining functions read
 * configuration keys and take addresses apart. Body opens the writer W that the log reports use,
 * so it has to run first.
 */
#include "hypertext/NetTools.hpp"

#include <algorithm>

#include "gadgets/Gadgets.hpp"
#include "hypertext/MIME.hpp"
#include "kernel/Display.hpp"
#include "kernel/Input.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TavlinKeys.hpp"
#include "texts/Texts.hpp"

namespace NetTools {

LONGINT TimeOut = 60000;
Objects::Object progM = nullptr;
LONGINT curPos = 0, prevPos = 0;
char proxyDomain[64];
void (*streamBroken)(Streams::Stream S) = nullptr;

namespace {

bool done = false;
constexpr CHAR ESC = 0x1B, CR = 0x0D;
constexpr LONGINT kMeterStep = 16384;  // the meter runs from 0 to 99 once per so many bytes
constexpr LONGINT kMeterEvery = 31;    // a stream updates the meter after more bytes than so many
// A wait looks whether the window was closed only once it has gone this long
// without data: looking lets the platform take its pending events.
constexpr LONGINT kClosedAfter = 1000;

char buffer[blockSize];
LARGE_STATIC char copyBuffer[copyBlock];
Texts::Writer W;

void ResetProgress() {
  // Far enough below 0 that the next StreamMeter call finds a gap above kMeterEvery and updates
  // the meter however few bytes came.
  prevPos = -32768;
  curPos = 0;
}

TCPStream AsTCP(Streams::Stream S) { return AS<TCPStreamDesc>(S); }

LONGINT LongAvailable(NetSystem::Connection C) { return C == nullptr ? 0 : NetSystem::Available(C); }

void StreamMeter() {
  if (curPos - prevPos > kMeterEvery) ProgMNotify();
}

// curPos advanced by m bytes copied in one block; the meter moves once per
// kilobyte, as it does when the bytes come a kilobyte at a time.
void Copied(LONGINT m) {
  LONGINT end = curPos + m;
  // For m = 2500 from 0 the meter moves at 1024, 2048 and 2500. Without a gadget the loop is
  // skipped and the position is set in one step.
  while (progM != nullptr && end - curPos > blockSize) {
    curPos += blockSize;
    ProgMNotify();
  }
  curPos = end;
  ProgMNotify();
}

bool EndsWithNoCase(const char* s, int n, const char* tail, int m) {
  if (m > n) return false;
  for (int i = 0; i < m; ++i) {
    if (Strings::LowerCh(s[n - m + i]) != Strings::LowerCh(tail[i])) return false;
  }
  return true;
}

}  // namespace

// The sign of port picks the kind of open: 80 waits for the connection, -80 starts opening port 80
// and returns. The log shows the port without its sign. On success the log line is left open, so
// that later words of the transfer can follow on it.
BOOLEAN Connect(NetSystem::Connection& C, LONGINT port, const char* host, BOOLEAN log) {
  if (log) {
    Texts::WriteString(W, host);
    Texts::Write(W, ':');
    Texts::WriteInt(W, port < 0 ? -port : port, 0);
    Report::ToLog(W);
  }
  // Preset because GetIP leaves adr untouched when there is no network; the test against anyIP
  // then catches that case as well.
  LONGINT adr = 0;
  NetSystem::GetIP(host, adr);
  C = nullptr;
  if (adr == NetSystem::anyIP) {
    if (log) {
      Texts::WriteString(W, " invalid address");
      Texts::WriteLn(W);
      Report::ToLog(W);
    }
    ResetProgress();
    return false;
  }
  INTEGER res = 1;
  if (port > 0) {
    NetSystem::OpenConnection(C, 0, adr, port, res);
  } else {
    NetSystem::AsyncOpenConnection(C, 0, adr, -port, res);
  }
  if (res != 0) {
    C = nullptr;
    if (log) {
      Texts::WriteString(W, " connecting failed");
      Texts::WriteLn(W);
    }
  }
  if (log) Report::ToLog(W);
  ResetProgress();
  return res == 0;
}

BOOLEAN AsyncConnect(NetSystem::Connection& C, LONGINT port, const char* host, BOOLEAN log) {
  // Connect takes a negative port as the request not to wait, so port must be positive here.
  return Connect(C, -port, host, log);
}

// An open connection satisfies every mode. With readOnly this asks whether data may still be read,
// which also holds while bytes given back are pending.
BOOLEAN Connected(NetSystem::Connection C, INTEGER mode) {
  INTEGER s = NetSystem::State(C);
  return s == mode || s == NetSystem::open;
}

// Clears the caller's variable as well; other copies of the pointer still refer to the record, now
// closed.
void Disconnect(NetSystem::Connection& C) {
  if (C != nullptr) NetSystem::CloseConnection(C);
  C = nullptr;
  ResetProgress();
  ProgMNotify();
}

void SendString(NetSystem::Connection C, const char* s) {
  NetSystem::WriteFixString(C, LEN0(s), s);
}

// ---------------------------------------------------------------------------
// Streams over connections

Streams::Stream OpenStream(NetSystem::Connection C) {
  auto* S = new TCPStreamDesc();
  S->ReadBytes = &ReadTCPBytes;
  S->WriteBytes = &WriteTCPBytes;
  S->Available = &TCPAvailable;
  S->State = &TCPState;
  S->Flush = &TCPFlush;
  S->Close = &TCPClose;
  S->res = 0;
  S->mode = Streams::raw;
  S->eos = false;
  S->buffer = true;
  S->C = C;
  // With 0 here the first read has to ask the connection what is waiting.
  S->avail = 0;
  return S;
}

// Collects n bytes in as many pieces as they arrive. avail caches the waiting count, and the
// connection is asked again only when the cache cannot cover the request. If 100 bytes are wanted
// and 60 come before the end, the last 40 are zeroed, res is 40 and eos is set; a full read leaves
// res 0.
void ReadTCPBytes(Streams::Stream S, void* x, LONGINT n) {
  TCPStream T = AsTCP(S);
  if (T == nullptr || n <= 0) return;
  auto* out = static_cast<BYTE*>(x);
  LONGINT got = 0;
  LONGINT last = Input::Time();  // when data last came
  for (;;) {
    if (T->C != nullptr && (T->avail >= n || T->Available(T) > 0)) {
      LONGINT m = std::min(T->avail, n);
      NetSystem::ReadBytes(T->C, got, m, out);
      curPos += m;
      StreamMeter();
      T->avail -= m;
      n -= m;
      got += m;
      if (n == 0) {
        T->res = 0;
        return;
      }
      // Restarted with each piece, so TimeOut limits the silence between pieces and not the whole
      // read.
      last = Input::Time();
    }
    LONGINT idle = Input::Time() - last;
    // WaitBroken takes a key from the input, so it is asked only while the stream could still
    // deliver something.
    const bool broken = !T->eos && T->C != nullptr && WaitBroken(idle);
    if (T->eos || T->C == nullptr || broken || idle > TimeOut) {
      std::memset(out + got, 0, size_t(n));
      T->eos = true;
      T->res = n;
      // Called after eos and res are set, so the procedure sees the stream in its final state. A
      // time-out does not call it.
      if (broken && streamBroken != nullptr) streamBroken(T);
      return;
    }
  }
}

void WriteTCPBytes(Streams::Stream S, const void* x, LONGINT n) {
  TCPStream T = AsTCP(S);
  if (T == nullptr) return;
  NetSystem::WriteBytes(T->C, 0, n, static_cast<const BYTE*>(x));
  T->res = 0;
  curPos += n;
  StreamMeter();
}

LONGINT TCPAvailable(Streams::Stream S) {
  TCPStream T = AsTCP(S);
  if (T == nullptr) return 0;
  // Waiting bytes are looked for before the state, so data that came before the peer closed is
  // still delivered. Once nothing waits, any state but open sets eos, and that includes opening.
  T->avail = LongAvailable(T->C);
  if (T->avail > 0) return T->avail;
  if (T->State(T) != NetSystem::open) T->eos = true;
  return 0;
}

INTEGER TCPState(Streams::Stream S) {
  TCPStream T = AsTCP(S);
  if (T == nullptr) return 0;
  if (T->C != nullptr && NetSystem::State(T->C) == NetSystem::open) return NetSystem::open;
  T->eos = true;
  return 0;
}

void TCPFlush(Streams::Stream S) {
  // Writes go straight to the connection, so there is no output to push out; this just refreshes
  // avail and eos.
  if (AsTCP(S) != nullptr) S->Available(S);
}

void TCPClose(Streams::Stream S) {
  TCPStream T = AsTCP(S);
  if (T == nullptr) return;
  // With eos set and C null, later reads return zeros at once instead of waiting.
  T->eos = true;
  if (T->C != nullptr) NetSystem::CloseConnection(T->C);
  T->C = nullptr;
  ResetProgress();
  ProgMNotify();
}

// ---------------------------------------------------------------------------
// Copying between connections and files

LONGINT CopyBlock(NetSystem::Connection C, Files::Rider& R, LONGINT n) {
  // The limit keeps the read inside copyBuffer. The n bytes must already be waiting: a read that
  // falls short fills up with zeros, and these would go into the file.
  LONGINT m = std::min(n, copyBlock);
  if (m <= 0) return 0;
  NetSystem::ReadFixString(C, m, copyBuffer);
  Files::WriteFixString(R, copyBuffer, m);
  return m;
}

// Uses up the n bytes known to be waiting before asking again. With maxLen 100000 and 150000
// waiting, it copies 65536, then 34464, and leaves the rest in the connection. When it returns
// false, the bytes copied so far stay in R.
BOOLEAN ReadData(NetSystem::Connection C, Files::Rider& R, LONGINT maxLen) {
  curPos = 0;
  ProgMNotify();
  LONGINT last = Input::Time();  // when data last came
  LONGINT n = LongAvailable(C);
  while (curPos < maxLen) {
    // A closed connection ends the copy only once nothing is waiting; this is the normal end, and
    // the result is true.
    if (n <= 0 && !Connected(C, NetSystem::readOnly)) break;
    if (WaitBroken(Input::Time() - last)) return false;
    if (n > 0) {
      LONGINT m = CopyBlock(C, R, std::min(n, maxLen - curPos));
      Copied(m);
      n -= m;
    }
    if (n <= 0) {
      n = LongAvailable(C);
      if (n > 0) {
        last = Input::Time();
      } else if (Input::Time() - last > TimeOut) {
        return false;
      }
    }
  }
  curPos = 0;
  ProgMNotify();
  return true;
}

void WriteData(NetSystem::Connection C, Files::Rider& R) {
  curPos = 0;
  for (;;) {
    ProgMNotify();
    Files::ReadFixString(R, buffer, blockSize);
    if (R.eof) break;
    NetSystem::WriteFixString(C, blockSize, buffer);
    curPos += blockSize;
  }
  // At the end of the file R.res is the number of bytes that were missing from the block. A file
  // of 2500 bytes goes out as two full blocks, then a read with res 572 leaves 452 to send. A
  // length that is a multiple of 1024 leaves res at 1024 and nothing more is sent.
  if (R.res > 0 && R.res < blockSize) NetSystem::WriteFixString(C, blockSize - R.res, buffer);
  curPos = 0;
  ProgMNotify();
}

namespace {

// "interrupted" ends the line of the transfer it breaks off: a line still
// open (the request's address, a type, " downloading ") takes it as its last
// word, apart from the one before it.
void LogInterrupted() {
  Texts::Text log = Tavlin::Log;
  if (log != nullptr && log->len > 0) {
    Texts::Reader R;
    // Looks at the last character of the log; the length test above keeps the position from
    // becoming -1.
    Texts::OpenReader(R, log, log->len - 1);
    CHAR last = 0;
    Texts::Read(R, last);
    if (last != CR && last != ' ') Texts::Write(W, ' ');
  }
  Texts::WriteString(W, "interrupted");
  Texts::WriteLn(W);
  // If the log did not take the text, the buffer is emptied so that the word does not turn up in
  // the next report.
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

}  // namespace

// The window layer gives the host's Escape key as the neutralise key, which
// means nothing to a transfer: either one breaks it off.
BOOLEAN UserBreak() {
  // Takes at most one key per call, and only if one is waiting, so polling does not stop the
  // transfer.
  if (Input::Available() <= 0) return false;
  CHAR ch = 0;
  Input::Read(ch);
  if (ch != ESC && ORD(ch) != Tavlin::keyNeutralise) return false;  // any other key is dropped
  LogInterrupted();
  return true;
}

BOOLEAN WaitBroken(LONGINT idle) {
  // UserBreak has written its own log line, so only the closed window is logged below. At idle 400
  // just the keys are looked at; from 1000 on events are processed too.
  if (UserBreak()) return true;
  if (idle < kClosedAfter || !Display::ProcessEvents()) return false;
  LogInterrupted();
  return true;
}

void ProgMNotify() {
  prevPos = curPos;
  if (progM == nullptr) return;
  // The product is formed in HUGEINT because curPos * 100 leaves 32 bits above 21474836. For
  // curPos 20000 it gives 122, so the meter shows 22 on its second round.
  Attributes::SetInt(progM, "Value", LONGINT((HUGEINT(curPos) * 100 / kMeterStep) % 100));
  Gadgets::Update(progM);
}

// ---------------------------------------------------------------------------
// Configuration

BOOLEAN QueryString(const char* key, char* s, int cap) {
  char full[48] = "NetSystem.";
  // A key cut to 31 characters plus the ten of the prefix fits into full. A value that is neither
  // a name nor a string yields an empty s and false, just like an empty value.
  char k[32];
  COPY(key, k);
  Strings::Append(full, k);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, full);
  if (S.class_ == Texts::Name || S.class_ == Texts::String) {
    COPY(S.s, s, cap);
  } else if (cap > 0) {
    s[0] = 0;
  }
  return cap > 0 && s[0] != 0;
}

BOOLEAN QueryBool(const char* key) {
  char s[16];
  BOOLEAN b = false;
  if (QueryString(key, s)) Strings::StrToBool(s, b);
  return b;
}

void GetHostPort(const char* key, char* host, int cap, LONGINT& port, LONGINT defPort) {
  char value[64];
  // A value starting with '<' counts as not set, and so gives an empty host and port 0.
  if (!QueryString(key, value) || value[0] == '<') {
    if (cap > 0) host[0] = 0;
    port = 0;
    return;
  }
  port = defPort;
  int i = 0;
  while (value[i] != 0 && value[i] != ':') ++i;
  if (value[i] == ':') {
    value[i] = 0;
    LONGINT v = 0;
    INTEGER p = INTEGER(i + 1);
    // The blank joins the two halves again so that the number after the colon can be scanned from
    // p; the 0 put back afterwards ends the host name. "cache:8080" gives "cache" and 8080, while
    // "cache:70000" keeps defPort.
    value[i] = ' ';
    Strings::StrToIntPos(value, v, p);
    value[i] = 0;
    if (v > 0 && v <= 65535) port = v;
  }
  COPY(value, host, cap);
}

void InitProxy() {
  if (!QueryString("ProxyDomain", proxyDomain)) proxyDomain[0] = 0;
}

// Without a proxy domain every host goes through the proxy. Otherwise names without a dot and
// names ending in the domain are reached directly: with ".lab", "a.lab" is direct and "a.net" is
// not. The host must be longer than the domain to match.
BOOLEAN UseProxy(const char* host) {
  if (proxyDomain[0] == 0) return true;
  if (host[0] == 0 || std::strchr(host, '.') == nullptr) return false;
  int n = LEN0(host), m = LEN0(proxyDomain);
  return !(n > m && EndsWithNoCase(host, n, proxyDomain, m));
}

void SplitHostPort(const char* url, char* host, int cap, LONGINT& port) {
  port = 0;
  if (cap > 0) host[0] = 0;
  const char* p = std::strchr(url, '/');
  if (p == nullptr) return;
  while (*p == '/') ++p;
  const char* at = p;
  while (*at != 0 && *at != '/' && *at != '@') ++at;
  if (*at == '@') p = at + 1;
  int n = 0;
  while (*p != 0 && *p != ':' && *p != '/') {
    // Characters that do not fit are still passed over, so that the port after a long name is
    // found.
    if (n < cap - 1) host[n++] = *p;
    ++p;
  }
  if (cap > 0) host[n] = 0;
  if (*p == ':') {
    LONGINT v = 0;
    INTEGER pos = 0;
    char num[16];
    int k = 0;
    ++p;
    while (k < 15 && *p >= '0' && *p <= '9') num[k++] = *p++;
    num[k] = 0;
    Strings::StrToIntPos(num, v, pos);
    port = v > 0 && v <= 65535 ? v : 0;
  }
}

void Body() {
  if (done) return;
  done = true;
  NetSystem::Body();
  Input::Body();
  Display::Body();
  Texts::Body();
  Gadgets::Body();
  Attributes::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  TimeOut = 60000;
  MIME::breakWait = &WaitBroken;
  // May be null; ProgMNotify then only records the position.
  progM = Gadgets::FindPublicObj("NetDocs.Progress");
  ResetProgress();
  InitProxy();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"ProgMNotify", &ProgMNotify}, {"InitProxy", &InitProxy}};
  return CommandLookup(name, &Body, table);
}

}  // namespace NetTools
