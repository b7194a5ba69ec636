// HTTP answers: any bytes as what a server sends back, read through a
// connection: the status line (or an answer without one), the header with
// its type, length, location, cookie and dates, and the body as text; then a
// request to the same server, which sends the cookies kept. The status, the
// type, the cookies' names and the body are drawn as a text.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "hypertext/HTTPDocs.hpp"
#include "hypertext/MIME.hpp"
#include "hypertext/NetSystem.hpp"
#include "hypertext/NetTools.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

namespace {

// The input as the bytes a connection receives; the connection closes when
// they are used up.
const uint8_t* input = nullptr;
size_t inputSize = 0, inputPos = 0;

LONGINT MemAvailable(NetSystem::Connection C, INTEGER& res) {
  res = NetSystem::done;
  LONGINT left = LONGINT(inputSize - inputPos);
  if (left == 0) C->state = NetSystem::closed;
  return left;
}

void MemReceive(NetSystem::Connection C, BYTE* buf, LONGINT beg, LONGINT len, INTEGER& res) {
  size_t n = std::min(size_t(len), inputSize - inputPos);
  std::memcpy(buf + beg, input + inputPos, n);
  inputPos += n;
  if (n < size_t(len)) std::memset(buf + beg + n, 0, size_t(len) - n);
  res = n < size_t(len) ? NetSystem::ended : NetSystem::done;
  if (inputPos == inputSize) C->state = NetSystem::closed;
}

NetSystem::Connection MemoryConnection() {
  auto* C = new NetSystem::ConnectionDesc();
  C->state = NetSystem::open;
  C->available = &MemAvailable;
  C->receive = &MemReceive;
  return C;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HTTPDocs") != nullptr;
  if (!up) std::abort();
  input = data;
  inputSize = size;
  inputPos = 0;
  HTTPDocs::cookies = nullptr;
  LONGINT key = HyperDocs::RegisterLink("http://fuzz.example/docs/page.html");
  NetSystem::Connection C = MemoryConnection();
  MIME::Content cont = nullptr;
  char location[1024];
  INTEGER status = HTTPDocs::Response(C, key, true, cont, location, sizeof location, false);
  if (cont == nullptr || cont->contType == nullptr) std::abort();
  if (LEN0(location, 1024) >= 1024) std::abort();
  std::string shown = std::to_string(status) + " " + cont->contType->typ + "/" + cont->contType->subTyp +
                      " " + location + "\n";
  if (C != nullptr) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    cont->len = MIME::untilEnd;
    MIME::ReadText(HTTPDocs::OpenStream(C), W, cont, false);
    auto* body = new Texts::TextDesc();
    Texts::Open(body, "");
    Texts::Append(body, W.buf);
    if (body->len > LONGINT(size)) std::abort();  // a body never grows past its bytes
    HyperFuzz::Draw(body);
  }
  int cookies = 0;
  for (HTTPDocs::Cookie k = HTTPDocs::cookies; k != nullptr; k = k->next) {
    if (LEN0(k->name, 64) >= 64 || LEN0(k->value, 256) >= 256 || LEN0(k->path, 256) >= 256) std::abort();
    shown += std::string(k->name) + " " + k->domain + " " + k->path + "\n";
    ++cookies;
  }
  if (cookies > 1) std::abort();  // one Set-Cookie field is read
  // A request to the same server: no platform connection, so nothing is sent.
  NetSystem::Connection out = MemoryConnection();
  Texts::Text query = nullptr;
  LONGINT again = key;
  HTTPDocs::Request(out, "GET", again, false, query, false);
  HyperDocs::FreeMod();
  HyperFuzz::Draw(HyperFuzz::TextOf(shown));
}
