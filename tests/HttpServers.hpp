// Servers that tests start on 127.0.0.1: the scripted HTTP/1.0 server of
// tests/servers (answers from a script, records each request's bytes) and
// Python's plain file server. Each binds a port the system gives, which is
// read back from its output; each is ended by its process id when the object
// goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/TestSupport.hpp"

namespace HttpServers {

// The window of a test process, which has no script to read, as one that
// stays open: a wait for a server looks whether the window was closed once
// it has gone a second without data, and must go on as long as the server
// takes, which on a busy machine can be seconds. A fixture puts it in place
// of the platform's events after its set-up and puts the old one back.
inline int WindowStaysOpen(int) { return 0; }

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Stop(); }

  // Starts argv and reads its output until match, then the decimal number
  // after it: the port. 0 when it did not start.
  int Start(const std::vector<std::string>& argv, const std::string& match) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    std::string seen;
    // Two minutes without output at most: a busy machine may start it slowly.
    for (int waited = 0; waited < 120000;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        waited += 100;
        continue;
      }
      char buf[256];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, size_t(n));
      size_t at = seen.find(match);
      if (at == std::string::npos) continue;
      size_t i = at + match.size(), j = i;
      while (j < seen.size() && seen[j] >= '0' && seen[j] <= '9') ++j;
      if (j < seen.size() && j > i) return std::stoi(seen.substr(i, j - i));
    }
    return 0;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    pid_ = -1;
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The scripted server: script is its JSON list of answers (see
// tests/servers/script_server.py); Request(n) is the n-th request it got.
class ScriptServer {
 public:
  explicit ScriptServer(const std::string& script) {
    dir_ = TestSupport::MakeTempDir();
    TestSupport::WriteFile(dir_ + "/script.json", script);
    port = proc_.Start({"python3", TAVLIN_TESTS_DIR "/servers/script_server.py", dir_ + "/script.json",
                        dir_},
                       "");
  }
  std::string Request(int n) const {
    return TestSupport::ReadFile(dir_ + "/" + std::to_string(n) + ".req");
  }
  int Requests() const {
    int n = 0;
    while (access((dir_ + "/" + std::to_string(n + 1) + ".req").c_str(), F_OK) == 0) ++n;
    return n;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // The file that a piece {"mark": name} of the script makes.
  std::string Mark(const std::string& name) const { return dir_ + "/" + name; }
  // Waits until the server has made the mark (two minutes at most, which a
  // server that works never takes); whether it did.
  bool AwaitMark(const std::string& name) const {
    for (int waited = 0; waited < 120000; waited += 5) {
      if (access(Mark(name).c_str(), F_OK) == 0) return true;
      usleep(5000);
    }
    return false;
  }
  int port = 0;

 private:
  std::string dir_;
  Process proc_;
};

// A port of 127.0.0.1 that nobody listens on, for as long as the object
// lives: a socket is bound to it and does not listen, so that connecting is
// refused and no server of a test running at the same time is given the port
// meanwhile (as it may be once a server has ended). 0 when none was had.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  int port = 0;

 private:
  int fd_ = -1;
};

// Python's file server over dir.
class FileServer {
 public:
  explicit FileServer(const std::string& dir) {
    port = proc_.Start({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir,
                        "0"},
                       " port ");
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int port = 0;

 private:
  Process proc_;
};

// A JSON string of s (the script's strings are ISO 8859-1 bytes).
inline std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A scripted server's answers that keep a client waiting: "/text" (text/plain)
// and "/pic.gif" (image/gif) send bodies of total bytes in batches of 64 KB,
// each batch followed by a pause of every ms, and make the marks "text.head"
// and "pic.gif.head" once their header was sent; "/silent" takes the request
// and says nothing for ten minutes.
inline std::string WaitingAnswers(long long total, int every) {
  const std::string line = "a line of text that keeps coming\r\n";
  const long long count = total / static_cast<long long>(line.size());
  auto body = [&](const std::string& path, const std::string& type) {
    return "{\"target\": \"" + path + "\", \"pieces\": [" +
           Json("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n") + ", {\"mark\": " +
           Json(path.substr(1) + ".head") + "}, {\"repeat\": " + Json(line) + ", \"count\": " +
           std::to_string(count) + ", \"every\": " + std::to_string(every) + "}]}";
  };
  return "[" + body("/text", "text/plain") + ", " + body("/pic.gif", "image/gif") +
         ", {\"target\": \"/silent\", \"pieces\": [600000]}]";
}

}  // namespace HttpServers
