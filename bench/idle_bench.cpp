// The program in its window under a virtual X server of its own, as the
// share of a core the whole process uses (all its threads, "cpu_percent"):
// left alone after the start-up has settled (the goal is at most 0.5), and
// with a space shooter running in its viewer (the goal is under 10). The
// yardstick is one core.
#include <benchmark/benchmark.h>
#include <dirent.h>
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

// The CPU time of all the threads of the process in nanoseconds, and their
// number in threads (the scheduler's count to the nanosecond; the layer
// starts no threads that come and go, so the live ones are all of them).
long long ProcessNs(pid_t pid, int& threads) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  threads = 0;
  if (d == nullptr) return -1;
  long long total = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (in >> ns) {
      total += ns;
      ++threads;
    }
  }
  closedir(d);
  return total;
}

// A virtual X server on a display it chooses itself; its number, or "".
std::string StartServer(pid_t& server) {
  const char* xvfb = "/usr/bin/Xvfb";
  int ready[2];
  server = -1;
  if (access(xvfb, X_OK) != 0 || pipe(ready) != 0) return "";
  std::string fd = std::to_string(ready[1]);
  char* xargv[] = {const_cast<char*>(xvfb), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                   const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
                   const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
  server = Spawn(xvfb, xargv, "");
  close(ready[1]);
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  return number;
}

// Starts the program in a directory of its own holding config as its
// "Tavlin.Text" (none when empty), lets it settle, and reports the share of
// a core it then uses over the given seconds.
void Measure(benchmark::State& state, const std::string& config, int seconds) {
  pid_t server = -1;
  std::string number = StartServer(server);
  if (number.empty()) {
    Stop(server);
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  std::string prog = TAVLIN_HEADLESS_DIR "/../app/tavlin";
  char* targv[] = {const_cast<char*>(prog.c_str()), nullptr};
  char dir[] = "/tmp/tavlin-idle-XXXXXX";  // the program's working directory
  if (mkdtemp(dir) == nullptr) {
    Stop(server);
    state.SkipWithError("no temporary directory");
    return;
  }
  if (!config.empty()) std::ofstream(std::string(dir) + "/Tavlin.Text") << config;
  pid_t app = Spawn(prog.c_str(), targv, ":" + number, dir);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the start-up settles
  double percent = 0;
  int threads = 0;
  for (auto _ : state) {
    long long a = ProcessNs(app, threads);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long b = ProcessNs(app, threads);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = a >= 0 && b >= a ? 100.0 * double(b - a) * 1e-9 / wall : -1;
  }
  state.SetLabel("yardstick: one core");
  state.counters["cpu_percent"] = percent;
  state.counters["threads"] = threads;
  Stop(app);
  Stop(server);
  std::string rm = std::string("rm -rf '") + dir + "'";
  if (std::system(rm.c_str()) != 0) {
  }
}

// The system as it starts without a configuration: the log and the tool
// text, nothing moving.
void BM_IdleWindow(benchmark::State& state) { Measure(state, "", 5); }
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kSecond);

// A space shooter in its document viewer, its field moving at the game's pace.
void BM_SpaceShooterWindow(benchmark::State& state) {
  Measure(state, "System = { InitCommands = { { Desktops.OpenDoc G.Ast (Asteroids.NewDoc) } } }\n", 5);
}
BENCHMARK(BM_SpaceShooterWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
