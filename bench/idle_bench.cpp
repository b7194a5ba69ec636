// The program in its window left alone: the share of a core its main thread
// uses while nothing happens ("cpu_percent", the goal being well under 1),
// measured under a virtual X server of its own for a few seconds after the
// start-up has settled.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

pid_t Spawn(const char* prog, char* const argv[], const std::string& display, const std::string& dir = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
    }
    execv(prog, argv);
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The CPU time of the process's main thread in nanoseconds.
long long MainThreadNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

void BM_IdleWindow(benchmark::State& state) {
  const char* xvfb = "/usr/bin/Xvfb";
  int ready[2];
  if (access(xvfb, X_OK) != 0 || pipe(ready) != 0) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  std::string fd = std::to_string(ready[1]);
  char* xargv[] = {const_cast<char*>(xvfb), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                   const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
  pid_t server = Spawn(xvfb, xargv, "");
  close(ready[1]);
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  std::string prog = TAVLIN_HEADLESS_DIR "/../app/tavlin";
  char* targv[] = {const_cast<char*>(prog.c_str()), nullptr};
  char dir[] = "/tmp/tavlin-idle-XXXXXX";  // the program's working directory
  if (mkdtemp(dir) == nullptr) {
    Stop(server);
    state.SkipWithError("no temporary directory");
    return;
  }
  pid_t app = Spawn(prog.c_str(), targv, ":" + number, dir);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the start-up settles
  double percent = 0;
  for (auto _ : state) {
    long long a = MainThreadNs(app);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long long b = MainThreadNs(app);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = a >= 0 && b >= a ? 100.0 * double(b - a) * 1e-9 / wall : -1;
  }
  state.counters["cpu_percent"] = percent;
  Stop(app);
  Stop(server);
  std::string rm = std::string("rm -rf '") + dir + "'";
  if (std::system(rm.c_str()) != 0) {
  }
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
