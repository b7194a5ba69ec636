#include "hypertext/HTTPDocs.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gadgets/Gadgets.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "kernel/Input.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextStreams.hpp"

namespace HTTPDocs {

Cookie cookies = nullptr;
Authorization authorizations = nullptr;
char client[64];
char encTable[64];
INTEGER noWorkers = 0;

namespace {

bool done = false;
constexpr CHAR CR = 0x0D, LF = 0x0A;
constexpr int kLine = 1024;  // the status line and locations
constexpr LONGINT kDefaultPort = 80;
constexpr char kPasswordPage[] = "Authorization.html";

Texts::Writer W;  // the log line of the request under way

using HyperDocs::linkLen;
using HyperDocs::noKey;

void Log(const char* s) { Texts::WriteString(W, s); }
void LogLn() { Texts::WriteLn(W); }
void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

bool Good(INTEGER status) { return status >= 200 && status <= 399; }

// The parts of the address of key in its normal form.
struct Address {
  char url[linkLen] = {};
  char host[64] = {};
  char path[256] = {};
  char label[64] = {};
  LONGINT port = kDefaultPort;
  LONGINT key = noKey;
};

Address Split(LONGINT key) {
  Address a;
  HyperDocs::RetrieveLink(key, a.url);
  char work[linkLen];
  COPY(a.url, work);
  a.key = HTTPDocs0::SplitHTTPAdr(work, a.host, a.path, a.label, a.port);
  return a;
}

// Sends one header line: a CR or LF inside a value could start a line of
// its own, so each becomes a blank.
void SendLine(NetSystem::Connection C, const char* name, const char* value) {
  char line[kLine];
  COPY(name, line);
  Strings::Append(line, value);
  for (char* p = line; *p != 0; ++p) {
    if (*p == CR || *p == LF) *p = ' ';
  }
  NetSystem::WriteString(C, line);
}

// The value of the "Host:" line: the host, and its port when that is not the
// one a host name alone stands for, so that a server that serves several
// sites by name on another port knows which one is asked for.
std::string HostField(const Address& a) {
  std::string h = a.host;
  if (h.empty() || a.port == kDefaultPort || a.port <= 0) return h;
  return h + ":" + std::to_string(a.port);
}

// The path as it is written, only blanks, control and non-ASCII bytes
// escaped: escapes already in it are sent as they stand.
void EscapePath(const char* path, char* out, int cap) {
  int n = 0;
  for (const char* p = path; *p != 0 && n < cap - 1; ++p) {
    int c = ORD(*p);
    if (c > ' ' && c < 0x7F) {
      out[n++] = *p;
    } else {
      if (n + 3 > cap - 1) break;
      out[n++] = '%';
      out[n++] = HyperDocs::HexDigit(INTEGER(c / 16));
      out[n++] = HyperDocs::HexDigit(INTEGER(c % 16));
    }
  }
  out[n] = 0;
}

// The characters of a form's query as they go on the wire: ISO 8859-1, a
// line end as %0D%0A, a line feed as %0A and a blank as "+", so that no
// value can end the request line or the body early.
struct QueryBytes {
  char* bytes = nullptr;
  LONGINT len = 0;
};

QueryBytes EncodeQuery(Texts::Text T) {
  QueryBytes q;
  if (T == nullptr || T->len <= 0) return q;
  q.bytes = reinterpret_cast<char*>(NewBytes(size_t(T->len) * 6 + 1));
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (R.eot) break;
    if (!IS<Fonts::FontDesc>(R.lib)) continue;
    const char* put = nullptr;
    if (ch == CR) put = "%0D%0A";
    else if (ch == LF) put = "%0A";
    else if (ch == ' ') put = "+";
    if (put != nullptr) {
      for (; *put != 0; ++put) q.bytes[q.len++] = *put;
    } else {
      q.bytes[q.len++] = Strings::TavlinToISO[ORD(ch)];
    }
  }
  return q;
}

bool EqualNoCase(const char* a, const char* b) { return Strings::CAPPrefix(a, b) && LEN0(a) == LEN0(b); }

// host is the cookie's domain or lies within it.
bool DomainMatch(const char* host, const char* domain) {
  if (domain[0] == 0) return false;
  if (EqualNoCase(host, domain)) return true;
  int n = LEN0(host), m = LEN0(domain);
  if (n <= m || !EqualNoCase(host + n - m, domain)) return false;
  return domain[0] == '.' || host[n - m - 1] == '.';
}

// The cookie's path is the request path or a whole segment above it.
bool PathMatch(const char* cookiePath, const char* path) {
  if (!Strings::Prefix(cookiePath, path)) return false;
  int m = LEN0(cookiePath);
  return path[m] == 0 || cookiePath[m - 1] == '/' || path[m] == '/' || path[m] == '?';
}

// Waits until C has bytes to read or its peer has closed; false when the
// time-out passed without data or the user broke the wait off.
bool AwaitAnswer(NetSystem::Connection C, BOOLEAN log) {
  LONGINT since = Input::Time();
  for (;;) {
    if (log) HTTPDocs0::Wait();
    if (NetSystem::Available(C) > 0 || !NetTools::Connected(C, NetSystem::readOnly)) return true;
    LONGINT idle = Input::Time() - since;
    if (NetTools::WaitBroken(idle) || idle > NetTools::TimeOut) return false;
  }
}

// The first line of an answer as it came, at most cap - 1 bytes, its line
// end included; n is the count of bytes read. A byte not there yet is waited
// for as the answer is: false when that wait was given up or broken off.
bool ReadRawLine(NetSystem::Connection C, char* raw, int cap, LONGINT& n, BOOLEAN log) {
  n = 0;
  while (n < cap - 1) {
    if (NetSystem::Available(C) <= 0 && !AwaitAnswer(C, log)) {
      raw[n] = 0;
      return false;
    }
    CHAR ch = 0;
    NetSystem::Read(C, ch);
    if (C->res != NetSystem::done) break;
    raw[n++] = ch;
    if (ch == LF) break;
  }
  raw[n] = 0;
  return true;
}

// A stream over a connection for an answer's header: it ends after maxHeader
// bytes, so that a peer sending an endless header cannot fill the memory.
struct HeaderStreamDesc : NetTools::TCPStreamDesc {
  LONGINT left = maxHeader;
};

// Set while a background worker reads an answer that it has gathered: its
// header stream ends where the bytes there end instead of waiting for more,
// so that no turn of the loop waits on a peer.
bool headerGathered = false;

void ReadHeaderBytes(Streams::Stream S, void* x, LONGINT n) {
  auto* H = AS<HeaderStreamDesc>(S);
  if (H == nullptr || n <= 0) return;
  if (H->left < n || (headerGathered && NetSystem::Available(H->C) < n)) {
    std::memset(x, 0, size_t(n));
    H->eos = true;
    H->res = n;
    return;
  }
  NetTools::ReadTCPBytes(S, x, n);
  H->left -= n - H->res;
}

// Whether the header stream ended within the header while the server holds
// the connection open: the wait for the rest was broken off or gave up, and
// what follows is no body.
bool HeaderCut(Streams::Stream S, NetSystem::Connection C) {
  auto* H = AS<HeaderStreamDesc>(S);
  return H != nullptr && H->eos && H->res > 0 && H->left > 0 && NetTools::Connected(C, NetSystem::readOnly);
}

Streams::Stream HeaderStream(NetSystem::Connection C) {
  auto* H = new HeaderStreamDesc();
  Streams::Stream base = NetTools::OpenStream(C);
  *static_cast<NetTools::TCPStreamDesc*>(H) = *AS<NetTools::TCPStreamDesc>(base);
  H->ReadBytes = &ReadHeaderBytes;
  H->left = maxHeader;
  return H;
}

// The status of a status line: the number after its first word, 0 unless it
// has one to three digits.
LONGINT StatusOf(const char* line) {
  int i = 0;
  while (line[i] != 0 && ORD(line[i]) > ' ') ++i;
  while (line[i] == ' ' || line[i] == '\t') ++i;
  LONGINT v = 0;
  int digits = 0;
  for (; line[i] >= '0' && line[i] <= '9'; ++i) {
    if (++digits > 3) return 0;
    v = v * 10 + (line[i] - '0');
  }
  return v;
}

// A decimal length of a peer: -1 unless it is digits that fit.
LONGINT Length(const char* s) {
  int i = 0;
  HUGEINT v = 0;
  while (s[i] == ' ') ++i;
  if (s[i] < '0' || s[i] > '9') return -1;
  for (; s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v >= MIME::untilEnd) return -1;
  }
  return LONGINT(v);
}

// The credentials for a request: the remembered ones of exactly this host,
// path and port, else those a form has just given (taken once: the context
// forgets them).
Authorization Credentials(const Address& a) {
  auto* ctx = AS<HTTPDocs0::ContextDesc>(HyperDocs::context);
  if (Authorization auth = GetAuthorization(a.host, a.path, a.port)) {
    if (ctx != nullptr) {
      std::memset(ctx->user, 0, sizeof ctx->user);
      std::memset(ctx->password, 0, sizeof ctx->password);
    }
    return auth;
  }
  if (ctx == nullptr || ctx->user[0] == 0) return nullptr;
  char plain[136];
  COPY(ctx->user, plain);
  Strings::Append(plain, ":");
  Strings::Append(plain, ctx->password);
  auto* auth = new AuthorizationDesc();
  COPY(a.host, auth->host);
  COPY(a.path, auth->path);
  auth->port = a.port;
  EncBase64(plain, auth->code, sizeof auth->code);
  std::memset(plain, 0, sizeof plain);
  std::memset(ctx->user, 0, sizeof ctx->user);
  std::memset(ctx->password, 0, sizeof ctx->password);
  if (auth->code[0] == 0) return nullptr;
  auth->next = authorizations;
  authorizations = auth;
  return auth;
}

// "Referer:" names the page the link was followed from, without its query
// and label, and only to the server of that page.
void SendReferer(NetSystem::Connection C, const Address& to) {
  HyperDocs::Context ctx = HyperDocs::context;
  if (ctx == nullptr || ctx->old == nullptr || ctx->old->key == noKey) return;
  Address from = Split(ctx->old->key);
  if (!Strings::CAPPrefix("http:", from.url) || from.key == noKey) return;
  if (!EqualNoCase(from.host, to.host) || from.port != to.port) return;
  char ref[linkLen];
  COPY(from.url, ref);
  for (char* p = ref; *p != 0; ++p) {
    if (*p == '?' || *p == '#') {
      *p = 0;
      break;
    }
  }
  SendLine(C, "Referer: ", ref);
}

// The key of a location that an answer to key sends the client to: a
// relative location is on the same server.
LONGINT Relocated(LONGINT key, const char* location) {
  Address a = Split(key);
  auto* ctx = new HyperDocs::DefURLDesc();
  COPY("http", ctx->prefix);
  COPY(a.host, ctx->host);
  COPY(a.path, ctx->path);
  ctx->port = a.port;
  ctx->key = key;
  return HyperDocs::BuildKey(ctx, location);
}

// Whether a body of copied bytes is whole: a peer that announced a length
// and closed before sending it all has broken the body off.
bool Whole(MIME::Content cont, LONGINT copied) {
  return cont == nullptr || cont->len <= 0 || cont->len == MIME::untilEnd || copied >= cont->len;
}

// Copies the body of an answer into R; whether all of it came.
bool CopyBody(NetSystem::Connection C, Files::Rider& R, MIME::Content cont) {
  LONGINT start = Files::Pos(R);
  BOOLEAN ended = NetTools::ReadData(C, R, MIME::untilEnd);
  return ended && Whole(cont, Files::Pos(R) - start);
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests and answers

INTEGER Connect(NetSystem::Connection& C, HTTPDocs0::Proxy proxy, BOOLEAN anyStatus,
                BOOLEAN doRequest, BOOLEAN follow, BOOLEAN sync, const char* method, LONGINT& key,
                MIME::Content& cont, Texts::Text query, BOOLEAN log, BOOLEAN& useProxy) {
  char url[linkLen], host[64];
  LONGINT port = 0;
  HyperDocs::RetrieveLink(key, url);
  if (HyperDocs::IsFormAnswer(key)) {
    // The name of a form's answer, not the address of a server.
    C = nullptr;
    if (log) {
      Log(url);
      Log(": the form must be sent again");
      LogLn();
      ToLog();
    }
    return 0;
  }
  NetTools::SplitHostPort(url, host, port);
  bool ok;
  if (proxy != nullptr && proxy->host[0] != 0 && NetTools::UseProxy(host)) {
    useProxy = true;
    ok = sync ? NetTools::Connect(C, proxy->port, proxy->host, false)
              : NetTools::AsyncConnect(C, proxy->port, proxy->host, false);
  } else {
    useProxy = false;
    if (port <= 0) port = kDefaultPort;
    ok = sync ? NetTools::Connect(C, port, host, log) : NetTools::AsyncConnect(C, port, host, log);
  }
  if (!ok) {
    C = nullptr;
    if (log) ToLog();
    return 0;
  }
  if (log) Log(" ");
  if (!doRequest) return 0;
  Request(C, method, key, useProxy, query, log);
  char location[kLine];
  INTEGER status = Response(C, key, anyStatus, cont, location, sizeof location, log);
  if (C == nullptr) return status;
  if (follow && location[0] != 0) {
    LONGINT next = Relocated(key, location);
    if (next != key && next != noKey) {
      if (log) {
        Log("relocating ");  // before the next address, which the connect writes
        ToLog();
      }
      NetTools::Disconnect(C);
      key = next;
      return Connect(C, proxy, anyStatus, doRequest, false, sync, "GET", key, cont, nullptr, log,
                     useProxy);
    }
  }
  if (log) ToLog();
  return status;
}

void Request(NetSystem::Connection C, const char* method, LONGINT& key, BOOLEAN proxy,
             Texts::Text& query, BOOLEAN log) {
  const bool get = STREQ(method, "GET");
  if (log && !get) {
    Log(method);
    Log(" ");
  }
  NetTools::SendString(C, method);
  NetTools::SendString(C, " ");
  char url[linkLen];
  HyperDocs::RetrieveLink(key, url);
  Address a;
  Authorization auth = nullptr;
  a.host[0] = 0;
  if (proxy && !Strings::CAPPrefix("http:", url)) {
    // Another scheme through the proxy: the address as it stands.
    char sent[linkLen];
    EscapePath(url, sent, sizeof sent);
    NetTools::SendString(C, sent);
    if (log) Log(sent);
  } else {
    a = Split(key);
    if (a.key != noKey) key = a.key;
    if (log) ToLog();
    char* q = a.path[0] != 0 ? std::strchr(a.path + 1, '?') : nullptr;
    if (q != nullptr) {
      if (query == nullptr) {
        query = new Texts::TextDesc();
        Texts::Open(query, "");
        Texts::Writer QW;
        Texts::OpenWriter(QW);
        Texts::WriteString(QW, q + 1);
        Texts::Append(query, QW.buf);
      }
      *q = 0;
    }
    if (proxy) {
      char num[16];
      Strings::IntToStr(a.port, num);
      NetTools::SendString(C, "http://");
      NetTools::SendString(C, a.host);
      NetTools::SendString(C, ":");
      NetTools::SendString(C, num);
      if (log) Log(a.host);
    }
    auth = Credentials(a);
    char sent[512];
    EscapePath(a.path, sent, sizeof sent);
    NetTools::SendString(C, sent);
    if (log) Log(sent);
    // A query of a GET form is asked for, but its address is not kept in the
    // URL database: the key stays the form's.
  }
  QueryBytes body = EncodeQuery(query);
  if (get && body.len > 0) {
    NetTools::SendString(C, "?");
    NetSystem::WriteFixString(C, body.len, body.bytes);
  }
  if (log) ToLog();
  NetSystem::WriteString(C, " HTTP/1.0");
  NetSystem::WriteString(C, "Accept: */*");
  SendLine(C, "Host: ", HostField(a).c_str());
  if (a.host[0] != 0) SendReferer(C, a);
  if (auth != nullptr) SendLine(C, "Authorization: Basic ", auth->code);
  SendLine(C, "User-Agent: ", client);
  if (a.host[0] != 0) {
    for (Cookie k = cookies; k != nullptr; k = k->next) {
      if (!DomainMatch(a.host, k->domain) || !PathMatch(k->path, a.path)) continue;
      char c[kLine];
      COPY(k->name, c);
      Strings::Append(c, "=");
      Strings::Append(c, k->value);
      SendLine(C, "Cookie: ", c);
    }
  }
  if (STREQ(method, "POST") && body.len > 0) {
    char num[16];
    Strings::IntToStr(body.len, num);
    NetSystem::WriteString(C, "Content-Type: application/x-www-form-urlencoded");
    SendLine(C, "Content-Length: ", num);
    NetSystem::WriteString(C, "");
    NetSystem::WriteFixString(C, body.len, body.bytes);  // nothing follows the body
  } else {
    NetSystem::WriteString(C, "");  // the one empty line that ends the request
  }
}

INTEGER Response(NetSystem::Connection& C, LONGINT key, BOOLEAN anyStatus, MIME::Content& cont,
                 char* location, int cap, BOOLEAN log) {
  Address a = Split(key);
  if (cap > 0) location[0] = 0;
  cont = new MIME::ContentDesc();
  cont->contType = MIME::GetContentType("text/plain");
  cont->len = 0;
  cont->encoding = MIME::unknownEnc;
  auto noResponse = [&] {
    if (log) {
      Log(" no response");
      LogLn();
      ToLog();
    }
    NetTools::Disconnect(C);
    return INTEGER(0);
  };
  char raw[kLine];
  LONGINT rawLen = 0;
  if (!AwaitAnswer(C, log) || NetSystem::Available(C) <= 0 || !ReadRawLine(C, raw, sizeof raw, rawLen, log))
    return noResponse();
  char line[kLine];
  COPY(raw, line);
  int n = LEN0(line);
  if (n > 0 && line[n - 1] == LF) line[--n] = 0;
  if (n > 0 && line[n - 1] == CR) line[--n] = 0;
  auto endLine = [&] {
    if (log) {
      LogLn();
      ToLog();
    }
  };
  if (n == 0) {
    endLine();
    return 0;
  }
  if (!Strings::CAPPrefix("HTTP", line)) {
    // An answer without a status line and header: all of it is the body.
    if (line[0] == '<') cont->contType = MIME::GetContentType("text/html");
    cont->len = MIME::untilEnd;
    NetSystem::Unread(C, raw, rawLen);
    endLine();
    return 0;
  }
  LONGINT status = StatusOf(line);
  if (!anyStatus && !Good(INTEGER(status))) {
    if (log) {
      LogLn();
      Log(line);
      LogLn();
      ToLog();
    }
    NetTools::Disconnect(C);
    return INTEGER(status);
  }
  if (status == 204) {
    endLine();
    return 204;
  }
  MIME::Header h = nullptr;
  LONGINT hlen = 0;
  Streams::Stream header = HeaderStream(C);
  MIME::ReadHeader(header, nullptr, h, hlen);
  if (HeaderCut(header, C)) return noResponse();
  LONGINT pos = MIME::FindField(h, "Content-Type");
  if (pos > 0) {
    MIME::ExtractContentType(h, pos, cont);
    if (log) {
      Log(" ");
      Log(cont->contType->typ);
      Log("/");
      Log(cont->contType->subTyp);
    }
    if (!cont->contType->support) {
      if (!log) {
        Log(" ");
        Log(cont->contType->typ);
        Log("/");
        Log(cont->contType->subTyp);
      }
      Log(" not supported");
      LogLn();
      ToLog();
    }
    if (STREQ(cont->contType->typ, "text")) {
      MIME::TextEncoding(h, MIME::FindField(h, "Content-Transfer-Encoding"), cont);
    }
  }
  pos = MIME::FindField(h, "Content-Length");
  if (pos > 0) {
    char v[32];
    MIME::ExtractValue(h, pos, v);
    LONGINT len = Length(v);
    if (len >= 0) cont->len = len;
  }
  if (status > 299) {
    pos = MIME::FindField(h, "Location");
    if (pos > 0) MIME::ExtractValue(h, pos, location, cap);
  }
  pos = MIME::FindField(h, "Set-Cookie");
  if (pos > 0) {
    char v[kLine];
    MIME::ExtractValue(h, pos, v);
    AddCookie(a.host, a.path, v);
  }
  endLine();
  return INTEGER(status);
}

// ---------------------------------------------------------------------------
// Cookies, credentials, Base64

Authorization GetAuthorization(const char* host, const char* path, LONGINT port) {
  for (Authorization a = authorizations; a != nullptr; a = a->next) {
    if (STREQ(a->host, host) && STREQ(a->path, path) && a->port == port) return a;
  }
  return nullptr;
}

void AddCookie(const char* host, const char* path, const char* text) {
  if (text[0] == 0) return;
  auto* k = new CookieDesc();
  int i = 0;
  auto blanks = [&] {
    while (text[i] == ' ') ++i;
  };
  while (text[i] != 0) {
    blanks();
    char name[64];
    int n = 0;
    for (; text[i] != 0 && text[i] != '=' && text[i] != ' ' && text[i] != ';'; ++i) {
      if (n < 63) name[n++] = text[i];
    }
    name[n] = 0;
    blanks();
    if (text[i] == '=') ++i;
    blanks();
    char value[256];
    n = 0;
    for (; text[i] != 0 && text[i] != ';'; ++i) {
      if (n < 255) value[n++] = text[i];
    }
    while (n > 0 && value[n - 1] == ' ') --n;
    value[n] = 0;
    blanks();
    if (text[i] == ';') ++i;
    blanks();
    if (name[0] == 0) continue;
    if (EqualNoCase(name, "PATH")) {
      COPY(value, k->path);
    } else if (EqualNoCase(name, "EXPIRES")) {
      // read, not kept: cookies live until the system ends
    } else if (EqualNoCase(name, "DOMAIN")) {
      COPY(value, k->domain);
    } else {
      COPY(name, k->name);
      COPY(value, k->value);
    }
  }
  if (k->name[0] == 0) return;
  if (k->path[0] == 0) COPY(path, k->path);
  if (k->domain[0] == 0) {
    COPY(host, k->domain);
  } else if (!DomainMatch(host, k->domain)) {
    return;  // a server sets cookies for its own domain only
  }
  for (Cookie c = cookies; c != nullptr; c = c->next) {
    if (STREQ(c->name, k->name) && STREQ(c->path, k->path)) {
      COPY(k->domain, c->domain);
      COPY(k->value, c->value);
      c->time = k->time;
      c->date = k->date;
      return;
    }
  }
  k->next = cookies;
  cookies = k;
}

Cookie FindCookie(Cookie list, const char* path) {
  for (Cookie c = list; c != nullptr; c = c->next) {
    if (PathMatch(c->path, path)) return c;
  }
  return nullptr;
}

void EncBase64(const char* src, char* dst, int cap) {
  if (cap <= 0) return;
  const int n = LEN0(src);
  if ((n + 2) / 3 * 4 > cap - 1) {
    dst[0] = 0;  // does not fit: nothing rather than a part
    return;
  }
  int j = 0;
  for (int i = 0; i < n; i += 3) {
    uint32_t b = uint32_t(ORD(src[i])) << 16;
    if (i + 1 < n) b |= uint32_t(ORD(src[i + 1])) << 8;
    if (i + 2 < n) b |= uint32_t(ORD(src[i + 2]));
    dst[j++] = encTable[(b >> 18) & 63];
    dst[j++] = encTable[(b >> 12) & 63];
    dst[j++] = i + 1 < n ? encTable[(b >> 6) & 63] : '=';
    dst[j++] = i + 2 < n ? encTable[b & 63] : '=';
  }
  dst[j] = 0;
}

LONGINT NetLen(Texts::Text T) {
  if (T == nullptr) return 0;
  LONGINT n = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    n += ch == CR ? 2 : 1;
  }
  return n;
}

LONGINT TCPAvailable(Streams::Stream S) {
  HTTPDocs0::Wait();
  return NetTools::TCPAvailable(S);
}

Streams::Stream OpenStream(NetSystem::Connection C) {
  Streams::Stream S = NetTools::OpenStream(C);
  S->Available = &TCPAvailable;
  return S;
}

void ListCookies() {
  // Names only: the values are the servers' secrets.
  for (Cookie c = cookies; c != nullptr; c = c->next) {
    Log(c->name);
    Log(";path=");
    Log(c->path);
    Log(";expires=");
    Texts::WriteDate(W, c->time, c->date);
    Log(";domain=");
    Log(c->domain);
    LogLn();
  }
  ToLog();
}

void InitTables() {
  int i = 0;
  for (char c = 'A'; c <= 'Z'; ++c) encTable[i++] = c;
  for (char c = 'a'; c <= 'z'; ++c) encTable[i++] = c;
  for (char c = '0'; c <= '9'; ++c) encTable[i++] = c;
  encTable[i++] = '+';
  encTable[i] = '/';
}

// ---------------------------------------------------------------------------
// The link scheme

namespace {

// "http://", the context's host and port, and link resolved against its path.
LONGINT Resolve(HyperDocs::DefURL ctx, const char* link) {
  char url[linkLen] = "http://";
  Strings::Append(url, ctx->host);
  if (ctx->port != kDefaultPort && ctx->port > 0) {
    char num[16];
    Strings::IntToStr(ctx->port, num);
    Strings::Append(url, ":");
    Strings::Append(url, num);
  }
  HyperDocs::Path(ctx, url, sizeof url, link);
  return HyperDocs::RegisterLink(url);
}

bool HttpContext(HyperDocs::DefURL ctx) { return ctx != nullptr && STREQ(ctx->prefix, "http"); }

void Info(HyperDocs::InfoMsg& M, Objects::Object L) {
  NetSystem::Connection C = nullptr;
  MIME::Content cont = nullptr;
  BOOLEAN useProxy = false;
  LONGINT key = M.key;
  Connect(C, HTTPDocs0::httpProxy, true, false, false, true, "HEAD", key, cont, nullptr, true, useProxy);
  if (C == nullptr) {
    HyperDocs::LinkSchemeHandler(L, M);
    return;
  }
  Texts::Text none = nullptr;
  Request(C, "HEAD", key, useProxy, none, true);
  char location[kLine];
  Response(C, key, true, cont, location, sizeof location, true);
  M.contType = cont->contType;
  M.size = cont->len;
  M.date = M.time = 0;
  NetTools::Disconnect(C);
  M.res = 0;
}

void Fetch(HyperDocs::FetchMsg& M) {
  if (M.key == noKey) {
    M.res = 0;
    return;
  }
  NetSystem::Connection C = nullptr;
  MIME::Content cont = nullptr;
  BOOLEAN useProxy = false;
  LONGINT key = M.key;
  INTEGER status = Connect(C, HTTPDocs0::httpProxy, true, true, true, true, "GET", key, cont, nullptr,
                           true, useProxy);
  if (C != nullptr && Good(status)) {
    Log(" downloading ");
    ToLog();
    if (CopyBody(C, M.R, cont)) {
      M.res = 0;
      Log(" done");
    } else {
      Log(" incomplete");  // the result stays: the caller keeps no part as the whole
    }
    LogLn();
  }
  NetTools::Disconnect(C);
  ToLog();
}

}  // namespace

void NewLinkScheme() {
  auto* L = new HyperDocs::LinkSchemeDesc();
  L->hierarchical = true;
  L->handle = &LinkSchemeHandler;
  Objects::NewObj = L;
}

void LinkSchemeHandler(Objects::Object L, Objects::ObjMsg& M) {
  if (AS<HyperDocs::LinkSchemeDesc>(L) == nullptr) return;
  if (auto* r = AS<HyperDocs::RegisterLinkMsg>(&M)) {
    INTEGER c = HyperDocs::CheckPrefix(r->link);
    if ((c == -1 || c <= 1) && HttpContext(r->context)) {
      r->key = Resolve(r->context, r->link);
    } else if (c == -1) {
      HyperDocs::LinkSchemeHandler(L, M);
      return;
    } else {
      char host[64], path[256], label[64];
      LONGINT port = kDefaultPort;
      r->key = HTTPDocs0::SplitHTTPAdr(r->link, host, path, label, port);
    }
    if (r->key != noKey) r->res = 0;
  } else if (auto* i = AS<HyperDocs::InfoMsg>(&M)) {
    Info(*i, L);
  } else if (auto* f = AS<HyperDocs::FetchMsg>(&M)) {
    Fetch(*f);
  } else if (auto* p = AS<NetTools::ProxyMsg>(&M)) {
    auto* proxy = new HTTPDocs0::ProxyDesc();
    COPY(p->host, proxy->host);
    proxy->port = p->port;
    OpenHTTPDoc(p->doc, p->key, proxy);
  } else if (auto* A = AS<Objects::AttrMsg>(&M); A != nullptr && A->id == Objects::get &&
                                                   STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "HTTPDocs.NewLinkScheme");
  } else {
    HyperDocs::LinkSchemeHandler(L, M);
  }
}

// ---------------------------------------------------------------------------
// Documents

namespace {

void TakeDoc(Documents::Document D, Documents::Document E) {
  *D = *E;
  D->lib = nullptr;
  D->ref = -1;
}

// The text document of an answer: the body read to its end as text.
void TextAnswer(Documents::Document D, NetSystem::Connection& C, MIME::Content cont, LONGINT key) {
  D->name[0] = 0;
  TextDocs::InitDoc(D);
  D->W = HyperDocs::docW;
  D->H = HyperDocs::docH;
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer TW;
  Texts::OpenWriter(TW);
  cont->len = MIME::untilEnd;
  MIME::ReadText(OpenStream(C), TW, cont, false);
  Texts::Append(T, TW.buf);
  if (D->dsc != nullptr) Links::SetLink(D->dsc, "Model", T);
  HyperDocs::RetrieveLink(key, D->name);
  D->Store = &HyperDocs::StoreFetchedDoc;
  NetTools::Disconnect(C);
}


// The name of the file that receives a body of type t from url: the type's
// temporary name; for bytes of no particular type the suffix of the address
// stands in for the type's, so that the file opens as the kind it names.
void DownloadName(MIME::ContentType t, const char* url, char* name, int cap) {
  MIME::MakeTempName(t, name, cap);
  if (STREQ(t->typ, "application") && STREQ(t->subTyp, "octet-stream")) {
    char last[256], suffix[64], plain[64];
    const char* slash = std::strrchr(url, '/');
    COPY(slash != nullptr ? slash + 1 : url, last);
    for (char* p = last; *p != 0; ++p) {
      if (*p == '?' || *p == '#') *p = 0;
    }
    Strings::GetSuffix(last, suffix);
    MIME::PlainFileName(suffix, plain, sizeof plain);
    if (std::strchr(last, '.') != nullptr && plain[0] != 0) {
      COPY(t->prefix, name, cap);
      Strings::Append(name, cap, "Temp.");
      Strings::Append(name, cap, plain);
    }
  }
  char safe[64];
  MIME::PlainFileName(name, safe, sizeof safe);
  COPY(safe, name, cap);
}

// Any other type: the body goes into a file, which is opened as a document
// of its own kind.
void FileAnswer(Documents::Document D, NetSystem::Connection& C, MIME::Content cont, LONGINT key) {
  char url[linkLen], name[64];
  HyperDocs::RetrieveLink(key, url);
  DownloadName(cont->contType, url, name, sizeof name);
  D->name[0] = 0;
  D->dsc = nullptr;
  if (name[0] == 0 || HyperDocs::InApplicationDirectory()) {
    Log(" not stored in the program's directory");
    LogLn();
    ToLog();
    NetTools::Disconnect(C);
    return;
  }
  Files::File f = Files::New(name);
  Files::Rider R;
  Files::Set(R, f, 0);
  bool whole = CopyBody(C, R, cont);
  Files::Register(f);  // what came stays on disk, also when it is not all
  NetTools::Disconnect(C);
  if (!whole) {
    Log(" incomplete");
    LogLn();
    ToLog();
    return;
  }
  Documents::Document E = Documents::Open(name);
  if (E != nullptr && E->dsc != nullptr) TakeDoc(D, E);
}

// An HTML page of key: named by its address, which it carries as "DocURL".
void NamePage(Documents::Document D, LONGINT key) {
  Attributes::SetInt(D, "DocURL", key);
  HyperDocs::RetrieveLink(key, D->name);
}

// A 401 answer: the local password page, parsed for the address that asked,
// so that its first line names it.
void PasswordPage(Documents::Document D, LONGINT key) {
  D->name[0] = 0;
  TextDocs::InitDoc(D);
  D->W = HyperDocs::docW;
  D->H = HyperDocs::docH;
  auto* T = new Texts::TextDesc();
  Texts::Open(T, kPasswordPage);
  Streams::Stream S = TextStreams::OpenReader(T, 0);
  S->mode = Streams::raw;
  HTMLDocs::Parse(D, key, S, true, false, false);
}

}  // namespace

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->handle = &Documents::Handler;
  D->Load = &LoadDoc;
  D->W = HyperDocs::docW;
  D->H = HyperDocs::docH;
  Objects::NewObj = D;
}

void LoadDoc(Documents::Document D) {
  if (D == nullptr) return;
  LONGINT key = HyperDocs::BuildKey(nullptr, D->name);
  if (key != noKey) OpenHTTPDoc(D, key, HTTPDocs0::httpProxy);
}

void OpenHTTPDoc(Documents::Document D, LONGINT key, HTTPDocs0::Proxy proxy) {
  if (D == nullptr) return;
  char method[8] = "GET";
  Texts::Text query = nullptr;
  HyperDocs::Context ctx = HyperDocs::context;
  if (ctx != nullptr) {
    HTTPDocs0::curNode = ctx->new_;
    if (auto* form = AS<HTTPDocs0::ContextDesc>(ctx)) {
      if (form->method[0] != 0) COPY(form->method, method);
      query = form->query;
    }
  } else {
    HTTPDocs0::curNode = HyperDocs::Remember(key, nullptr);
  }
  HTTPDocs0::RequestDoc(D, proxy, key, method, true, nullptr, query);
  if (D->dsc == nullptr) return;
  // Every document, a page still arriving too, is shown by its node at
  // once, so that links, forms, Back and Reload work from it as from a local
  // page; a page ties itself to the node again when it is complete.
  if (ctx != nullptr) ctx->remember = true;
  else HyperDocs::LinkNodeToDoc(D, HTTPDocs0::curNode);
}

void requestDoc(Documents::Document D, HTTPDocs0::Proxy proxy, LONGINT& key, const char* method,
                BOOLEAN interactive, HTTPDocs0::Entry entry, Texts::Text query) {
  if (entry != nullptr) {
    entry->key = key;
    HTTPDocs::Install(entry);
    return;
  }
  if (D == nullptr) return;
  if (Documents::Document E = HyperDocs::GetCachedDoc(key); E != nullptr && E->dsc != nullptr) {
    TakeDoc(D, E);
    return;
  }
  if (Texts::Text src = HyperDocs::GetCachedText(HTTPDocs0::StripLoc(key))) {
    Streams::Stream S = TextStreams::OpenReader(src, 0);
    S->mode = Streams::iso;
    HTMLDocs::Parse(D, key, S, true, false, false);
    NamePage(D, key);
    return;
  }
  for (HTMLDocs::Page p = HTMLDocs::pages; p != nullptr; p = p->next) {
    if (p->key != key || p->doc == nullptr || p->doc == D) continue;
    // The page is being built already: a copy of it, not a second request.
    Objects::CopyMsg M{};
    M.id = Objects::shallow;
    M.obj = nullptr;
    Objects::Stamp(M);
    Documents::Copy(M, p->doc, D);
    D->lib = nullptr;
    D->ref = -1;
    NamePage(D, key);
    return;
  }
  NetSystem::Connection C = nullptr;
  MIME::Content cont = nullptr;
  BOOLEAN useProxy = false;
  INTEGER status = Connect(C, proxy, interactive, true, true, true, method, key, cont, query, true,
                           useProxy);
  if (C == nullptr || status == 204) return;
  if (status == 401) {
    PasswordPage(D, key);
    NetTools::Disconnect(C);
    return;
  }
  if (!cont->contType->support) {
    D->name[0] = 0;
    D->dsc = nullptr;
    NetTools::Disconnect(C);
    return;
  }
  const bool html = STREQ(cont->contType->typ, "text") && STREQ(cont->contType->subTyp, "html");
  if (html) {
    D->name[0] = 0;
    TextDocs::InitDoc(D);
    D->W = HyperDocs::docW;
    D->H = HyperDocs::docH;
    Streams::Stream S = OpenStream(C);
    S->mode = Streams::iso;
    char url[linkLen];
    HyperDocs::RetrieveLink(key, url);
    // The parse task reads the connection to its end and closes it.
    HTMLDocs::Parse(D, key, S, true, query == nullptr && std::strchr(url, '?') == nullptr, false);
  } else if (STREQ(cont->contType->typ, "text")) {
    TextAnswer(D, C, cont, key);
  } else {
    FileAnswer(D, C, cont, key);
  }
  if (D->dsc == nullptr) return;
  if (Good(status) && html) {
    NamePage(D, key);
    if (query != nullptr) {
      // A form's answer: a name of its own under a local address no server
      // has, so that it is cached and found again without a new submission.
      LONGINT temp = noKey;
      HyperDocs::TempDocName(HyperDocs::formAnswers, D->name, sizeof D->name, temp);
      if (temp != noKey) {
        Attributes::SetInt(D, "DocURL", temp);
        if (HTMLDocs::pages != nullptr && HTMLDocs::pages->doc == D) {
          HTMLDocs::pages->key = temp;
          HTMLDocs::pages->cache = true;
        }
        if (HyperDocs::context != nullptr && HyperDocs::context->new_ != nullptr) {
          HyperDocs::context->new_->key = temp;
        }
      }
    }
  }
  if (query == nullptr && !interactive) {
    char type[16] = {};
    Attributes::GetString(D, "Type", type);
    if (!STREQ(type, "HTML")) HyperDocs::CacheDoc(key, D);
  }
}

void ReplaceDoc() { HyperDocs::FollowLink(); }

// ---------------------------------------------------------------------------
// Background transfers

namespace {

// How often each queued entry has been tried: a load that fails (or is sent
// elsewhere) is given up after maxTries.
struct TriesDesc;
using Tries = TriesDesc*;
struct TriesDesc : gc {
  HTTPDocs0::Entry entry = nullptr;
  INTEGER count = 0;
  Tries next = nullptr;
};
Tries tries = nullptr;

Tries TriesOf(HTTPDocs0::Entry e) {
  for (Tries t = tries; t != nullptr; t = t->next) {
    if (t->entry == e) return t;
  }
  auto* t = new TriesDesc();
  t->entry = e;
  t->next = tries;
  tries = t;
  return t;
}

void ForgetTries(HTTPDocs0::Entry e) {
  for (Tries* p = &tries; *p != nullptr; p = &(*p)->next) {
    if ((*p)->entry == e) {
      *p = (*p)->next;
      return;
    }
  }
}

void Unqueue(HTTPDocs0::Entry e) {
  for (HTTPDocs0::Entry* p = &HTTPDocs0::entries; *p != nullptr; p = &(*p)->next) {
    if (*p == e) {
      *p = e->next;
      e->next = nullptr;
      return;
    }
  }
}

HTTPDocs0::Entry Queued(LONGINT key) {
  for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next) {
    if (e->key == key) return e;
  }
  return nullptr;
}

// Ends a worker in state finished (its entry dropped) or failed (its entry
// stays queued for the next worker, unless it has had all its tries).
void EndWorker(Worker w) {
  NetTools::Disconnect(w->C);
  Tavlin::Remove(w);
  if (noWorkers > 0) --noWorkers;
  HTTPDocs0::Entry e = w->entry;
  if (e != nullptr) {
    e->worker = nullptr;
    bool drop = w->state == finished;
    if (!drop && ++TriesOf(e)->count >= maxTries) {
      char url[linkLen];
      HyperDocs::RetrieveLink(e->key, url);
      Log(url);
      Log(" not loaded");
      LogLn();
      ToLog();
      drop = true;
    }
    if (drop) {
      ForgetTries(e);
      Unqueue(e);
    }
  }
  w->entry = nullptr;
  Tavlin::Collect();
  StartWorker();
}

// The page whose pictures were last refused a file: a page with many
// pictures says it once, not once for each.
Texts::Text refusedText = nullptr;
LONGINT refusedPage = noKey;

// A picture of a page that is not stored, as a followed link is not, since
// the system runs in its own directory (or the type names no file).
void NotStored(HTTPDocs0::Entry e, const char* url) {
  if (refusedText == e->text && refusedPage == e->page) return;
  refusedText = e->text;
  refusedPage = e->page;
  Log(url);
  Log(" not stored in the program's directory");
  LogLn();
  ToLog();
}

void Begin(Worker w, LONGINT now) {
  HTTPDocs0::Entry e = w->entry;
  if (e->doc == nullptr) e->doc = HyperDocs::GetCachedDoc(e->key);
  if (e->doc == nullptr) {
    LONGINT key = e->key;
    Connect(w->C, HTTPDocs0::httpProxy, false, false, false, false, "GET", key, w->cont, nullptr,
            false, w->useProxy);
    if (w->C == nullptr) {
      w->state = failed;
      w->time = now + retryWait;
    } else {
      w->state = opening;
      w->time = now + openPoll;
    }
  } else if (e->text == nullptr || e->pos < e->text->len) {
    w->state = finished;
    HTTPDocs0::InsertDoc(w);
  }
}

void Opening(Worker w, LONGINT now) {
  INTEGER s = NetSystem::State(w->C);
  if (s == NetSystem::open || s == NetSystem::readOnly) {
    LONGINT key = w->entry->key;
    Texts::Text none = nullptr;
    Request(w->C, "GET", key, w->useProxy, none, false);
    w->state = requested;
  } else if (s == NetSystem::opening) {
    w->time = now + openPoll;
  } else {
    w->state = failed;
    w->time = now + retryWait;
  }
}

// The bytes of an answer that Response reads before the body: the status
// line, and the header up to its end.
constexpr LONGINT kHeadCap = kLine + maxHeader;

// Whether the bytes b[0..n) hold all that Response reads of an answer before
// its body, so that it reads them without waiting: its first line, and when
// that is a good status line, the header after it up to its empty line.
bool HeadComplete(const char* b, LONGINT n) {
  if (n >= kHeadCap) return true;
  LONGINT first = 0;  // the bytes of the first line, as Response reads it
  while (first < n && first < kLine - 1 && b[first] != LF) ++first;
  if (first == kLine - 1) {
    // a line cut at its length: the header goes on after it
  } else if (first == n) {
    return false;
  } else {
    ++first;
  }
  char line[kLine];
  std::memcpy(line, b, size_t(first));
  line[first] = 0;
  LONGINT len = first;
  while (len > 0 && (line[len - 1] == LF || line[len - 1] == CR)) line[--len] = 0;
  if (len == 0 || !Strings::CAPPrefix("HTTP", line)) return true;
  LONGINT status = StatusOf(line);
  if (!Good(INTEGER(status)) || status == 204) return true;
  const char* h = b + first;
  const LONGINT m = n - first;
  if (m >= 1 && h[0] == LF) return true;
  if (m >= 2 && h[0] == CR) return true;  // its line end, or a lone CR and the byte after it
  for (LONGINT i = 0; i + 1 < m; ++i) {
    if (h[i] != LF) continue;
    if (h[i + 1] == LF || (i + 2 < m && h[i + 1] == CR && h[i + 2] == LF)) return true;
  }
  return false;
}

// Takes what the connection has of the answer's header, without waiting: a
// turn of the loop is never held up by a server that sends its header
// slowly. True once the header is all there, given back to the connection
// for Response to read, or no more of it will come.
bool HeadThere(Worker w, LONGINT now) {
  if (w->head == nullptr) {
    w->head = reinterpret_cast<char*>(NewBytes(size_t(kHeadCap)));
    w->headLen = 0;
    w->headTime = now;
  }
  LONGINT n = std::min(NetSystem::Available(w->C), kHeadCap - w->headLen);
  if (n > 0) {
    NetSystem::ReadBytes(w->C, w->headLen, n, reinterpret_cast<BYTE*>(w->head));
    w->headLen += n;
    w->headTime = now;
  }
  bool there = HeadComplete(w->head, w->headLen) || !NetTools::Connected(w->C, NetSystem::readOnly);
  if (!there) return false;
  NetSystem::Unread(w->C, w->head, w->headLen);
  w->head = nullptr;
  return true;
}

void Answered(Worker w, LONGINT now) {
  if (NetSystem::Available(w->C) <= 0 && w->headLen == 0) {
    if (!NetTools::Connected(w->C, NetSystem::readOnly)) {
      w->state = failed;  // closed before it answered
      w->time = now + retryWait;
    } else {
      w->time = now + openPoll;
    }
    return;
  }
  if (!HeadThere(w, now)) {
    if (now - w->headTime > NetTools::TimeOut) {
      NetTools::Disconnect(w->C);  // the rest of the header never came
      w->state = finished;
    } else {
      w->time = now + openPoll;
    }
    return;
  }
  HTTPDocs0::Entry e = w->entry;
  char location[kLine];
  headerGathered = true;
  Response(w->C, e->key, false, w->cont, location, sizeof location, false);
  headerGathered = false;
  if (w->C == nullptr) {
    w->state = finished;
    return;
  }
  if (location[0] != 0) {
    LONGINT next = Relocated(e->key, location);
    if (next != e->key && next != noKey) {
      e->key = next;
      w->state = failed;  // a new worker loads it from there
      return;
    }
  }
  MIME::ContentType t = w->cont->contType;
  if (!t->support || STREQ(t->typ, "text")) {
    w->state = finished;
    return;
  }
  char name[64];
  char url[linkLen];
  HyperDocs::RetrieveLink(e->key, url);
  DownloadName(t, url, name, sizeof name);
  if (name[0] == 0 || HyperDocs::InApplicationDirectory()) {
    NotStored(e, url);
    w->state = finished;
    return;
  }
  COPY(name, w->name);
  Files::Set(w->R, Files::New(w->name), 0);
  w->bodyTime = now;
  w->state = copying;
}

// One turn of copying a body: what the connection has, up to a slice of the
// loop's time, so that a large body comes quickly while the screen stays
// responsive. The due time stays while data comes; a body that stops coming
// while the server holds the connection is given up after the time-out.
void Copying(Worker w, LONGINT now) {
  bool got = false;
  for (LONGINT n; (n = NetSystem::Available(w->C)) > 0; got = true) {
    w->bodyTime = now;
    NetTools::CopyBlock(w->C, w->R, n);
    if (Input::Time() - now >= copySlice) return;
  }
  if (got) return;
  if (NetTools::Connected(w->C, NetSystem::readOnly)) {
    if (now - w->bodyTime > NetTools::TimeOut) {
      NetTools::Disconnect(w->C);  // the rest of the body never came
      w->state = finished;
    } else {
      w->time += bodyPoll;
    }
  } else if (Whole(w->cont, Files::Pos(w->R))) {
    w->state = complete;  // the server closed: the body is complete
  } else {
    w->state = failed;  // closed before all the body came: tried again
    w->time = now + retryWait;
  }
}

void Complete(Worker w) {
  HTTPDocs0::Entry e = w->entry;
  Files::Register(Files::Base(w->R));
  NetTools::Disconnect(w->C);
  w->state = finished;
  e->doc = Documents::Open(w->name);
  if (e->doc != nullptr && e->doc->dsc != nullptr) {
    HyperDocs::CacheDoc(e->key, e->doc);
    w->state = newOrCached;
  } else {
    e->doc = nullptr;
  }
}

}  // namespace

void Install(HTTPDocs0::Entry e) {
  if (e == nullptr) return;
  e->worker = nullptr;
  e->same = nullptr;
  e->doc = nullptr;
  e->next = nullptr;
  if (HTTPDocs0::Entry q = Queued(e->key)) {
    HTTPDocs0::Entry last = q;
    for (HTTPDocs0::Entry s = q; s != nullptr; s = s->same) {
      if (s == e || (s->text == e->text && s->pos == e->pos)) return;
      last = s;
    }
    last->same = e;
    return;
  }
  HTTPDocs0::Entry& head = HTTPDocs0::entries;
  if (head == nullptr || head->page != e->page) {
    e->next = head;
    head = e;
  } else {
    HTTPDocs0::Entry p = head;
    while (p->next != nullptr && p->next->page == e->page) p = p->next;
    e->next = p->next;
    p->next = e;
  }
  if (noWorkers < maxWorkers) StartWorker();
}

void StartWorker() {
  HTTPDocs0::Entry e = HTTPDocs0::entries;
  while (e != nullptr && e->worker != nullptr) e = e->next;
  if (e == nullptr) return;
  ++noWorkers;
  auto* w = new WorkerDesc();
  w->local = false;
  w->state = newOrCached;
  w->safe = false;
  w->handle = &DoWork;
  w->time = Input::Time() + 1;
  w->entry = e;
  e->worker = w;
  Tavlin::Install(w);
}

void DoWork(Tavlin::Task me) {
  auto* w = AS<WorkerDesc>(me);
  if (w == nullptr || w->local) return;
  if (w->entry == nullptr) {
    w->state = finished;
  }
  LONGINT now = Input::Time();
  switch (w->state) {
    case newOrCached: Begin(w, now); break;
    case opening: Opening(w, now); break;
    case requested: Answered(w, now); break;
    case copying: Copying(w, now); break;
    case complete: Complete(w); break;
    default: EndWorker(w); break;
  }
}

namespace {

// The user broke off a read of S (ESC): a page that S brings is stopped as
// a browser's Stop does. Its parse takes the broken read for the end of the
// page, which ends with what came and closes its connection; the transfers
// of its pictures and objects are given up with it.
void PageBroken(Streams::Stream S) {
  for (HTMLDocs::Page p = HTMLDocs::pages; p != nullptr; p = p->next) {
    if (p->task != nullptr && p->task->S.stream == S && p->base != nullptr) HTTPDocs0::StopPage(p->base->docKey);
  }
}

// At the end of the run every transfer still under way is closed.
void StopTransfers() {
  for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next) {
    if (auto* w = AS<WorkerDesc>(e->worker)) NetTools::Disconnect(w->C);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  done = true;
  HTTPDocs0::Body();
  HTMLDocs::Body();
  HyperDocs::Body();
  NetTools::Body();
  MIME::Body();
  TextDocs::Body();
  Documents::Body();
  Attributes::Body();
  Links::Body();
  Input::Body();
  Kernel::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  COPY("Tavlin HTTPDocs on ", client);
  Strings::Append(client, Kernel::version);
  cookies = nullptr;
  authorizations = nullptr;
  noWorkers = 0;
  refusedText = nullptr;
  refusedPage = noKey;
  InitTables();
  char host[64];
  LONGINT port = 0;
  NetTools::GetHostPort("HTTPProxy", host, sizeof host, port, kDefaultPort);
  HTTPDocs0::httpProxy = nullptr;
  if (host[0] != 0) {
    auto* p = new HTTPDocs0::ProxyDesc();
    COPY(host, p->host);
    p->port = port;
    HTTPDocs0::httpProxy = p;
  }
  HTTPDocs0::requestDoc = &requestDoc;
  NetTools::streamBroken = &PageBroken;
  Modules::InstallTermHandler(&StopTransfers);
}

namespace {
const char* const generators[] = {"NewLinkScheme", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewLinkScheme", &NewLinkScheme}, {"NewDoc", &NewDoc},
                                   {"ReplaceDoc", &ReplaceDoc},       {"StartWorker", &StartWorker},
                                   {"ListCookies", &ListCookies},     {"InitTables", &InitTables}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace HTTPDocs
