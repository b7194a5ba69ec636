// The Edit commands on large texts, run through the viewer system on the
// headless layer as a click would run them, each reported as a ratio to a
// baseline measured in the same run ("ratio"):
// - Edit.Search for a pattern near the end of a 100 MB text, against memmem
//   over the same bytes in memory (aim: within 10x);
// - Edit.Store of that text, against one write of its bytes (aim: 2x);
// - Edit.AddPrefix over 100,000 selected lines: the cost per line against
//   that over 1,000 lines (aim: 1.5x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/BenchSupport.hpp"
#include "editors/Edit.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"

namespace {

using Bench::Clock;

using Bench::Seconds;

const std::string kLine = "The quick brown fox jumps over the lazy dog; 0123456789 and more.\r";

// A file of about size bytes of lines, ending with the line "needle here".
std::string MakeFile(const char* name, size_t size) {
  std::string bytes;
  bytes.reserve(size + 64);
  while (bytes.size() < size) bytes += kLine;
  bytes += "needle here\r";
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

// A text viewer on T where the user track has room for it; the star marks
// the main text viewer.
TextFrames::Frame OpenViewer(Texts::Text T, const char* name, bool mark = true) {
  TextFrames::Frame F = TextFrames::NewText(T, 0);
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  Viewers::Viewer V =
      MenuViewers::New(TextFrames::NewMenu(name, "Edit.Search Edit.Store"), F, TextFrames::menuH, X, Y);
  if (mark) Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
  return F;
}

Viewers::Viewer ViewerOf(TextFrames::Frame F) { return Viewers::This(F->X + 1, F->Y + 1); }

Texts::Text Open(const char* name) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, name);
  return T;
}

// Runs a command line from a text frame off the screen.
void Run(const std::string& line) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, line.c_str());
  Texts::WriteLn(W);
  Texts::Append(T, W.buf);
  TextFrames::Call(TextFrames::NewText(T, 0), 0, false);
}

// Clicks cmd in the menu of the viewer of F.
void ClickInMenu(TextFrames::Frame F, const char* cmd) {
  Viewers::Viewer V = ViewerOf(F);
  auto* menu = static_cast<TextFrames::Frame>(V->dsc);
  Texts::Reader R;
  Texts::OpenReader(R, menu->text, 0);
  std::string s;
  for (LONGINT i = 0; i < menu->text->len; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    s += static_cast<char>(ch);
  }
  TextFrames::Call(menu, static_cast<LONGINT>(s.find(cmd)), false);
}

void Search(benchmark::State& state) {
  std::string bytes = MakeFile("Search.Text", 100u << 20);
  // The pattern is taken from a new selection of it in a small text.
  TextFrames::Frame P = OpenViewer(Open(""), "Pattern", false);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "needle");
  Texts::Append(P->text, W.buf);
  TextFrames::Frame F = OpenViewer(Open("Search.Text"), "Search.Text");
  double opTime = 0, baseTime = 0;
  for (auto _ : state) {
    TextFrames::SetSelection(P, 0, 6);
    TextFrames::RemoveCaret(F);
    auto t0 = Clock::now();
    ClickInMenu(F, "Edit.Search");
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(memmem(bytes.data(), bytes.size(), "needle", 6));
    auto t2 = Clock::now();
    if (F->carloc.pos != static_cast<LONGINT>(bytes.size()) - 6) state.SkipWithError("not found");
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t1, t2);
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  Viewers::Close(ViewerOf(F));
  Viewers::Close(ViewerOf(P));
  state.counters["search_ms"] = opTime * 1e3 / double(state.iterations());
  state.counters["memmem_ms"] = baseTime * 1e3 / double(state.iterations());
}

void Store(benchmark::State& state) {
  std::string bytes = MakeFile("Store.Text", 100u << 20);
  TextFrames::Frame F = OpenViewer(Open("Store.Text"), "Copy.Text");
  double opTime = 0, baseTime = 0;
  // Both write the same bytes: the text is stored as it is, without looks.
  for (auto _ : state) {
    auto t0 = Clock::now();
    ClickInMenu(F, "Edit.Store");
    auto t1 = Clock::now();
    int fd = open("Plain.Text", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    close(fd);
    auto t2 = Clock::now();
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t1, t2);
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  Viewers::Close(ViewerOf(F));
  state.counters["store_ms"] = opTime * 1e3 / double(state.iterations());
  state.counters["write_ms"] = baseTime * 1e3 / double(state.iterations());
}

// Seconds for Edit.AddPrefix over a selection of n lines.
double Prefix(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += kLine;
  std::string name = "Prefix" + std::to_string(n) + ".Text";
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  TextFrames::Frame F = OpenViewer(Open(name.c_str()), name.c_str());
  // A selection made on the screen ends at the last line shown: this one is
  // made to run to the end of the text, as one over many viewers would.
  TextFrames::SetSelection(F, 0, 1);
  F->selend.pos = F->text->len;
  auto t0 = Clock::now();
  Run("Edit.AddPrefix \"//\"");
  auto t1 = Clock::now();
  if (F->text->len != static_cast<LONGINT>(bytes.size()) + 2 * n) std::fprintf(stderr, "not prefixed\n");
  unlink(name.c_str());
  Viewers::Close(ViewerOf(F));
  return Seconds(t0, t1);
}

void AddPrefix(benchmark::State& state) { Bench::PerUnit(state, 1000, 100000, "line", Prefix); }

}  // namespace

BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddPrefix)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/edit-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  // The headless layer reads its script from standard input: give it none.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr || Runtime::LoadModule("Edit") == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"Search.Text", "Store.Text", "Copy.Text", "Copy.Text.Bak", "Plain.Text",
                        "Tavlin.Text"}) {
    unlink(f);
  }
  rmdir(dir);
  return 0;
}
