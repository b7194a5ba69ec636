// Plain files of 100 MB through the text tools, each reported as a ratio to
// a floor measured in the same run ("ratio"):
// - EditTools.OpenUnix and OpenAscii of a file of LF lines, against cat of
//   the same file to /dev/null (aim: within 3x);
// - EditTools.StoreUnix, StoreAscii and StoreMac of the text, against one
//   write(2) of as many bytes to a new file (aim: within 2x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/BenchSupport.hpp"
#include "desktops/Desktops.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "textgadgets/EditTools.hpp"

extern char** environ;

namespace {

const char* kFile = "Plain.Text";
constexpr size_t kSize = 100u << 20;
const std::string kLine = "The quick brown fox jumps over the lazy dog; 0123456789 and more.\n";

// Runs cat name > /dev/null and waits for it.
void Cat(const char* name) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  char cat[] = "cat";
  char* argv[] = {cat, const_cast<char*>(name), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &fa, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&fa);
}

// Runs an EditTools command with the parameter text par.
void Run(void (*cmd)(), const char* par) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, par);
  Texts::Append(T, W.buf);
  auto* P = new Tavlin::ParRec();
  P->text = T;
  P->pos = 0;
  Tavlin::Par = P;
  cmd();
}

// The document viewers on the screen, found by probing it.
Viewers::Viewer ShownDoc() {
  for (int x = 1; x < Display::Width; x += 64)
    for (int y = 1; y < Display::Height; y += 8)
      if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y)))) return V;
  return nullptr;
}

void CloseDocs() {
  while (Viewers::Viewer V = ShownDoc()) Viewers::Close(V);
}

void Open(benchmark::State& state, void (*cmd)()) {
  Bench::Report(state, Bench::Alternate(state, [&] { Run(cmd, kFile); }, [] { Cat(kFile); }), "open_ms",
                "cat_ms", 1e3);
  CloseDocs();
}

void OpenUnix(benchmark::State& state) { Open(state, &EditTools::OpenUnix); }
void OpenAscii(benchmark::State& state) { Open(state, &EditTools::OpenAscii); }

// Stores the document opened by OpenUnix under another name, star on it.
void Store(benchmark::State& state, void (*cmd)()) {
  Run(&EditTools::OpenUnix, kFile);
  Viewers::Viewer V = ShownDoc();
  Documents::Document D = Desktops::ViewerDoc(V);
  COPY("Stored.Text", D->name);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, INTEGER(V->X + 10), INTEGER(V->Y + V->H / 2));
  std::string bytes(kSize + kSize / kLine.size() + 1, 'x');
  Bench::Report(state, Bench::Alternate(state, [&] { Run(cmd, "*"); },
                                        [&] {
                                          int fd = open("Written.Text", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                          benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
                                          close(fd);
                                        }),
                "store_ms", "write_ms", 1e3);
  CloseDocs();
}

void StoreUnix(benchmark::State& state) { Store(state, &EditTools::StoreUnix); }
void StoreAscii(benchmark::State& state) { Store(state, &EditTools::StoreAscii); }
void StoreMac(benchmark::State& state) { Store(state, &EditTools::StoreMac); }

}  // namespace

BENCHMARK(OpenUnix)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenAscii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreUnix)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreAscii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreMac)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/edittools-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  {
    std::string bytes;
    bytes.reserve(kSize + kLine.size());
    while (bytes.size() < kSize) bytes += kLine;
    std::ofstream(kFile, std::ios::binary | std::ios::trunc) << bytes;
  }
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr || Runtime::LoadModule("EditTools") == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {kFile, "Stored.Text", "Stored.Text.Bak", "Written.Text", "Tavlin.Text"}) unlink(f);
  rmdir(dir);
  return 0;
}
