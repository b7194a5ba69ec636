// Laying out a generated page of 1 MB (headings, paragraphs with bold,
// italic and fixed-width words, links, lists, references, tags the system
// does not know and a table)
// synchronously into an HTML document, reported as a ratio to a plain pass
// over the same bytes in the same run, one by one, telling the bytes inside
// tags from those outside as the least of a reader of the page must ("ratio":
// how many times slower the layout is).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchSupport.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/TextStreams.hpp"
#include "texts/Texts.hpp"

namespace {

constexpr size_t kBytes = 1 << 20;
Texts::Text page = nullptr;
std::string bytes;  // the page as the text holds it

std::string Generate() {
  std::string s = "<html><head><title>A long page</title></head><body>\n";
  for (int i = 0; s.size() < kBytes; ++i) {
    if (i % 50 == 0) s += "<h2>Section " + std::to_string(i / 50) + "</h2>\n";
    s += "<p>Paragraph " + std::to_string(i) + " with <b>bold</b>, <i>italic</i> and <tt>fixed</tt> words, "
         "a <a href=\"page" + std::to_string(i % 100) + ".html\">link</a>, a <a href=\"#s\">jump</a>, "
         "&amp; &lt;references&gt; &#945; and <span class=x>some more</span> plain text to fill the line.\n";
    if (i % 20 == 0) s += "<ul><li>one<li>two<li>three</ul>\n";
    if (i % 40 == 0) s += "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>\n";
  }
  return s + "</body></html>\n";
}

Texts::Text TextOf(const std::string& s) {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : s) Texts::Write(W, c == '\n' ? CHAR(0x0D) : CHAR(c));
  Texts::Append(T, W.buf);
  return T;
}

void Layout() {
  auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
  if (D == nullptr) std::abort();
  HTMLDocs::Parse(D, HyperDocs::noKey, TextStreams::OpenReader(page, 0), true, false, true);
  if (HTMLDocs::pages != nullptr) std::abort();
}

// The same bytes in one pass: the tags counted and the bytes outside them
// summed.
void Pass() {
  size_t tags = 0, sum = 0;
  bool inTag = false;
  for (char c : bytes) {
    if (c == '<') inTag = true, ++tags;
    else if (c == '>') inTag = false;
    else if (!inTag) sum += static_cast<unsigned char>(c);
  }
  benchmark::DoNotOptimize(tags);
  benchmark::DoNotOptimize(sum);
}

void LayOutAPage(benchmark::State& state) {
  state.SetLabel("floor: plain pass over the page's bytes");
  Bench::Report(state, Bench::Alternate(state, Layout, Pass), "layout_ms", "pass_ms", 1e3);
}

}  // namespace

BENCHMARK(LayOutAPage)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/htmldocs-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n"
                                  "LinkSchemes = { file = HyperDocs.NewLinkScheme }\n"
                                  "NetSystem = { KeepURLs = No HTMLImages = Yes }\n"
                                  "HTMLTags = { TABLE = HTMLTables.NewTABLE TR = HTMLTables.NewTR "
                                  "TD = HTMLTables.NewTD }\n";
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr || Runtime::LoadModule("HTMLDocs") == nullptr) return 1;
  bytes = Generate();
  page = TextOf(bytes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  HyperDocs::FreeMod();
  for (const char* f : {"Tavlin.Text", "URL.DB", "URL.DB.Bak"}) unlink(f);
  if (chdir("/") == 0) rmdir(dir);
  return 0;
}
