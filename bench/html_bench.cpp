// HTML.Compile of a 1 MB styled text (a title, headings, paragraphs with
// links and italic words, list items, rules and preformatted blocks), stored
// as a text file and compiled into a page, reported as a ratio to opening the
// same file as a text and reading it to the end with a reader, measured in
// the same run ("ratio"). The aim is within 3 times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench/BenchSupport.hpp"
#include "hypertext/HTML.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace {

constexpr LONGINT kSize = 1 << 20;
constexpr const char* kSource = "Big.Text";

void Put(Texts::Writer& W, const char* font, BYTE col, const std::string& s) {
  Texts::SetFont(W, Fonts::This(font));
  Texts::SetColor(W, col);
  for (char c : s) Texts::Write(W, c == '\n' ? CHR(0x0D) : c);
}

void MakeSource() {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Put(W, "Tavlin12.Scn.Fnt", 1, "Big.html: A large page\n\n");
  LONGINT n = 0;
  while (n < kSize) {
    Put(W, "Tavlin12b.Scn.Fnt", 15, "A heading\n\n");
    Put(W, "Tavlin12.Scn.Fnt", 15, "Some text with \x83 and <angles> & a ");
    Put(W, "Tavlin12.Scn.Fnt", 3, "link{http://example/a?b=1&c=2}");
    Put(W, "Tavlin12.Scn.Fnt", 15, " and an ");
    Put(W, "Tavlin12i.Scn.Fnt", 15, "italic");
    Put(W, "Tavlin12.Scn.Fnt", 15, " word, going on for a line\nand another line of the paragraph.\n\n");
    Put(W, "Tavlin12.Scn.Fnt", 15, "* an item\n\n* another item\n\n-----\n\n");
    Put(W, "Tavlin10.Scn.Fnt", 15, "  pre line one\n  pre line two\n\n");
    n = W.buf->len;
  }
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  Files::File f = Files::New(kSource);
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  Files::Close(f);
}

void CompileIt() {
  Tavlin::Par = new Tavlin::ParRec();
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, kSource);
  Texts::Append(T, W.buf);
  Tavlin::Par->text = T;
  Tavlin::Par->pos = 0;
  HTML::Compile();
}

void ReadIt() {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, kSource);
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  LONGINT sum = 0;
  for (LONGINT i = 0; i < T->len; ++i) {
    Texts::Read(R, ch);
    sum += ch;
  }
  benchmark::DoNotOptimize(sum);
}

void Compile1MB(benchmark::State& state) {
  Bench::Report(state, Bench::Alternate(state, CompileIt, ReadIt), "compile_ms", "read_ms", 1e3);
}

}  // namespace

BENCHMARK(Compile1MB)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  Startup::RegisterModules();
  Texts::Body();
  Fonts::Body();
  HTML::Body();
  MakeSource();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {kSource, "Big.html", "Big.html.Bak"}) unlink(f);
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
