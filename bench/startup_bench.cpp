// The start of the whole program: the headless program with its shipped
// start (the log and the tool as text documents), run until its first idle
// pass, where its script closes it, and run with no start-up commands.
// Yardstick: starting a trivial C program (true) the same way, in the same
// run ("ratio", aim: within 3x and within 10 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchSupport.hpp"

extern char** environ;

namespace {

std::string program = std::string(TAVLIN_HEADLESS_DIR) + "/tavlin";

// Runs path with the file script as its standard input and waits for it.
void Spawn(const char* path, const char* script) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, script, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, path, &fa, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&fa);
}

// In dir: the shipped start (no Tavlin.Text of its own: the program's is
// used) or a configuration without start-up commands.
void Start(benchmark::State& state, const char* dir) {
  if (chdir(dir) != 0) {
    state.SkipWithError("no directory");
    return;
  }
  Bench::Report(state, Bench::Alternate(state, [] { Spawn(program.c_str(), "close.script"); },
                                        [] { Spawn("true", "close.script"); }),
                "start_ms", "true_ms", 1e3);
  if (chdir("..") != 0) state.SkipWithError("no directory");
}

void ShippedStart(benchmark::State& state) { Start(state, "shipped"); }
void StartWithoutCommands(benchmark::State& state) { Start(state, "bare"); }

}  // namespace

BENCHMARK(ShippedStart)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(StartWithoutCommands)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
  char dir[] = "/tmp/startup-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  for (const char* d : {"shipped", "bare"}) {
    if (mkdir(d, 0755) != 0) return 1;
    std::ofstream(std::string(d) + "/close.script") << "close\n";
  }
  std::ofstream("bare/Tavlin.Text") << "System = { InitCommands = { } }\n";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"shipped/close.script", "bare/close.script", "bare/Tavlin.Text"}) unlink(f);
  // What the program left behind in its directories.
  for (const char* d : {"shipped", "bare"}) {
    std::string cmd = std::string("rm -rf ") + dir + "/" + d;
    if (std::system(cmd.c_str()) != 0) return 1;
  }
  rmdir(dir);
  return 0;
}
