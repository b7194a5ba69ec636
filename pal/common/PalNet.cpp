// TCP connections for both platform layers: non-blocking IPv4 sockets in a
// small table of handles, polled with poll(2) when asked, never by a thread.
// A connection's state is found out anew at every question: an open that
// was started without waiting becomes open or failed when the socket says
// so, and a connection whose peer has closed its side is closed, while what
// the peer sent before can still be read. Writes never raise SIGPIPE.
//
// Each connection reads ahead into a buffer of its own, one host read for
// many small reads of the system, so that copying a body a kilobyte at a time
// costs about as much as reading it in large blocks.

#include "pal/common/PalExports.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxConnections = 64;
constexpr int kOpen = 4, kOpening = 5, kClosed = 0;
constexpr int kSendWaitMs = 60000;  // a peer that takes nothing (or never answers) for so long has gone
constexpr size_t kReadAhead = 64 * 1024;
constexpr size_t kLowAhead = 4 * 1024;  // fewer bytes read ahead than this: the host is asked for more
constexpr int kIdleWaitMs = 1;  // an Available that finds nothing waits so long for data

struct Connection {
  int fd = -1;
  int state = kClosed;
  std::vector<unsigned char> buf;  // read ahead: bytes head..tail-1 not yet delivered
  size_t head = 0, tail = 0;
  size_t Buffered() const { return tail - head; }
};

Connection table[kMaxConnections];

Connection* Get(int h) {
  if (h < 0 || h >= kMaxConnections || table[h].fd < 0) return nullptr;
  return &table[h];
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits at most ms for events on fd; the events that came, 0 on time-out.
short Poll(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? p.revents : 0;
}

// An open still in progress is finished when the socket can be written; its
// outcome is the socket's pending error.
void RefreshOpening(Connection& c, int ms) {
  short ev = Poll(c.fd, POLLOUT, ms);
  if (ev == 0) return;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    c.state = kClosed;
  } else {
    c.state = kOpen;
  }
}

// Reads what the host has, without waiting, into the free end of the
// read-ahead buffer. The peer's end (or a failure) closes the connection;
// what it sent before stays in the buffer to be delivered.
void Fill(Connection& c) {
  if (c.state != kOpen) return;
  if (c.head > 0) {
    std::memmove(c.buf.data(), c.buf.data() + c.head, c.Buffered());
    c.tail -= c.head;
    c.head = 0;
  }
  if (c.tail == c.buf.size()) return;  // full: the peer waits for the reader
  ssize_t n;
  do {
    n = recv(c.fd, c.buf.data() + c.tail, c.buf.size() - c.tail, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    c.tail += static_cast<size_t>(n);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    c.state = kClosed;
  }
}

// The state found out anew: an open under way may have ended, and an open
// connection may have received more or been closed by its peer.
void Refresh(Connection& c) {
  if (c.state == kOpening) RefreshOpening(c, 0);
  Fill(c);
}

// As Refresh, but a connection with many bytes read ahead is not asked
// again: a reader takes those first. One with few is, so that a reader
// waiting for more than it has left (a page that lays out 64 bytes at a
// time) sees the rest come in.
void RefreshLow(Connection& c) {
  if (c.state == kOpening) RefreshOpening(c, 0);
  if (c.Buffered() < kLowAhead) Fill(c);
}

size_t Take(Connection& c, unsigned char* out, size_t n) {
  size_t k = std::min(n, c.Buffered());
  std::memcpy(out, c.buf.data() + c.head, k);
  c.head += k;
  return k;
}

}  // namespace

extern "C" {

uint32_t PAL_net_resolve(const char* host) {
  if (host == nullptr || host[0] == 0) return 0;
  in_addr a{};
  if (inet_pton(AF_INET, host, &a) == 1) return ntohl(a.s_addr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return 0;
  uint32_t adr = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return adr;
}

int PAL_net_open(uint32_t adr, int port, int wait) {
  if (adr == 0 || port <= 0 || port > 65535) return -1;
  int h = 0;
  while (h < kMaxConnections && table[h].fd >= 0) ++h;
  if (h == kMaxConnections) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(adr);
  Connection& c = table[h];
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    c.fd = fd;
    c.state = kOpen;
    c.buf.assign(kReadAhead, 0);
    c.head = c.tail = 0;
    return h;
  }
  if (errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  c.fd = fd;
  c.state = kOpening;
  c.buf.assign(kReadAhead, 0);
  c.head = c.tail = 0;
  if (wait != 0) {
    // A waiting open waits as long as the host's own connect would, at most
    // as long as a read waits for data.
    long long deadline = NowMs() + kSendWaitMs;
    while (c.state == kOpening && NowMs() < deadline) RefreshOpening(c, 1000);
    if (c.state != kOpen) {
      close(fd);
      c.fd = -1;
      return -1;
    }
  }
  return h;
}

int PAL_net_state(int h) {
  Connection* c = Get(h);
  if (c == nullptr) return kClosed;
  Refresh(*c);
  return c->state;
}

int PAL_net_available(int h) {
  Connection* c = Get(h);
  if (c == nullptr) return 0;
  RefreshLow(*c);
  if (c->Buffered() == 0 && c->state == kOpen) {
    // Nothing yet: a short wait, so that a caller asking again and again
    // while data is on its way does not keep the processor busy.
    if (Poll(c->fd, POLLIN, kIdleWaitMs) != 0) Fill(*c);
  }
  size_t n = c->Buffered();
  if (n == 0 && c->state == kOpen) {
    int more = 0;
    if (ioctl(c->fd, FIONREAD, &more) == 0 && more > 0) n += static_cast<size_t>(more);
  }
  return static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF));
}

int PAL_net_receive(int h, unsigned char* buf, int n, int waitMs) {
  Connection* c = Get(h);
  if (c == nullptr || buf == nullptr) return -1;
  if (n <= 0) return 0;
  long long deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  for (;;) {
    RefreshLow(*c);
    if (c->Buffered() > 0) return static_cast<int>(Take(*c, buf, static_cast<size_t>(n)));
    if (c->state == kClosed) return -1;
    long long left = deadline - NowMs();
    if (left <= 0) return 0;
    Poll(c->fd, c->state == kOpening ? POLLOUT : POLLIN, static_cast<int>(left));
  }
}

int PAL_net_send(int h, const unsigned char* buf, int n) {
  Connection* c = Get(h);
  if (c == nullptr || buf == nullptr || n <= 0) return 0;
  if (c->state == kOpening) RefreshOpening(*c, kSendWaitMs);
  if (c->state != kOpen) return 0;
  int done = 0;
  while (done < n) {
    ssize_t put = send(c->fd, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      done += static_cast<int>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (Poll(c->fd, POLLOUT, kSendWaitMs) == 0) break;
    } else {
      c->state = kClosed;
      break;
    }
  }
  return done;
}

void PAL_net_close(int h) {
  Connection* c = Get(h);
  if (c == nullptr) return;
  close(c->fd);
  c->fd = -1;
  c->state = kClosed;
  c->buf = std::vector<unsigned char>();
  c->head = c->tail = 0;
}

}  // extern "C"
