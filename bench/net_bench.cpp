// Downloading a 50 MB body from a server on 127.0.0.1 through the system's
// connections (NetTools.ReadData into a file, as the HTTP client copies a
// body), reported as a ratio to reading the same bytes with a plain socket
// loop in the same run ("ratio": how many times slower the system is). The
// aim is within 2 times. Beside it: the connection alone (a kilobyte at a
// time, no file) against the plain loop, and the download against the plain
// loop writing a host file, which tell the connection's share from the file's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "hypertext/NetSystem.hpp"
#include "hypertext/NetTools.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"

namespace {

constexpr size_t kBody = 50u * 1000 * 1000;
int port = 0;

// Serves every connection with an answer of kBody bytes, then closes it.
void Serve(int listener) {
  signal(SIGPIPE, SIG_IGN);
  std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  std::vector<char> block(1 << 16, 'x');
  for (;;) {
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    char req[4096];
    if (recv(c, req, sizeof req, 0) <= 0) {
      close(c);
      continue;
    }
    send(c, head.data(), head.size(), 0);
    for (size_t sent = 0; sent < kBody;) {
      ssize_t n = send(c, block.data(), std::min(block.size(), kBody - sent), 0);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(c);
  }
}

const char kRequest[] = "GET /big HTTP/1.0\r\n\r\n";

void System() {
  NetSystem::Connection C = nullptr;
  if (!NetTools::Connect(C, port, "127.0.0.1", false)) std::abort();
  NetTools::SendString(C, kRequest);
  Files::File f = Files::New("");
  Files::Rider R;
  Files::Set(R, f, 0);
  NetTools::ReadData(C, R, 0x7FFFFFFF);
  NetTools::Disconnect(C);
  if (size_t(Files::Length(f)) < kBody) std::abort();
  Files::Close(f);
}

// The plain loop, its bytes written to a host file with write(2) as they come.
void PlainLoopToFile() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  send(s, kRequest, sizeof kRequest - 1, 0);
  FILE* out = std::fopen("plain.dat", "wb");
  std::vector<char> buf(1 << 16);
  size_t total = 0;
  for (ssize_t n; (n = recv(s, buf.data(), buf.size(), 0)) > 0;) {
    total += std::fwrite(buf.data(), 1, size_t(n), out);
  }
  std::fclose(out);
  unlink("plain.dat");
  close(s);
  if (total < kBody) std::abort();
}

void PlainLoop() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  send(s, kRequest, sizeof kRequest - 1, 0);
  std::vector<char> buf(1 << 16);
  size_t total = 0;
  for (ssize_t n; (n = recv(s, buf.data(), buf.size(), 0)) > 0;) total += size_t(n);
  close(s);
  if (total < kBody) std::abort();
}

// The same bytes through the connection alone, a kilobyte at a time, without
// the file: how much of the download the file's writes take.
void ConnectionOnly() {
  NetSystem::Connection C = nullptr;
  if (!NetTools::Connect(C, port, "127.0.0.1", false)) std::abort();
  NetTools::SendString(C, kRequest);
  char buf[NetTools::blockSize];
  size_t total = 0;
  for (;;) {
    LONGINT n = NetSystem::Available(C);
    if (n <= 0) {
      if (!NetTools::Connected(C, NetSystem::readOnly)) break;
      continue;
    }
    LONGINT m = std::min<LONGINT>(n, NetTools::blockSize);
    NetSystem::ReadFixString(C, m, buf);
    total += size_t(m);
  }
  NetTools::Disconnect(C);
  if (total < kBody) std::abort();
}

void Connection(benchmark::State& state) {
  Bench::Report(state, Bench::Alternate(state, ConnectionOnly, PlainLoop), "connection_ms", "socket_ms", 1e3);
}

void DownloadAgainstFileLoop(benchmark::State& state) {
  Bench::Report(state, Bench::Alternate(state, System, PlainLoopToFile), "system_ms", "socket_file_ms", 1e3);
}

void Download(benchmark::State& state) {
  Bench::Report(state, Bench::Alternate(state, System, PlainLoop), "system_ms", "socket_ms", 1e3);
}

}  // namespace

BENCHMARK(Download)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Connection)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DownloadAgainstFileLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return 1;
  }
  port = ntohs(a.sin_port);
  pid_t server = fork();
  if (server == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a run that stops early leaves no server behind
    Serve(listener);
  }
  close(listener);
  NetTools::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
