// The styled-text editor measured against yardsticks timed in the same run.
// "ratio" is the real path's time over its yardstick's: a memset of the whole
// frame buffer for the redraw after a typed key and for a page of scrolling in
// a full-screen frame on a text of 100,000 lines (a paragraph style every 50
// lines, several fonts); "vs_1000" a keystroke near the end of that text over
// one in a text of 1,000 lines; memmem over the same bytes for a search of
// 100 MB; for the page breaks of 10,000 lines, a plain loop that reads the
// text once and breaks lines and pages from a table of advances per font.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "editors/Script.hpp"
#include "editors/ScriptFrames.hpp"
#include "editors/Styles.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

void MemsetScreen() {
  static int c;
  Displays::Display d = Display::disp;
  std::memset(d->fb, 0x40 + (c++ & 1), size_t(d->width) * size_t(d->height) * size_t(d->format));
  benchmark::ClobberMemory();
}

template <typename Op, typename Base>
void Compare(benchmark::State& state, Op op, Base base, const char* baseName) {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_us", baseName, 1e6);
}

Texts::Text Styled(int lines) {
  static const char* fonts[] = {"Tavlin10.Scn.Fnt", "Tavlin12.Scn.Fnt", "Tavlin10i.Scn.Fnt", "Times12.Scn.Fnt"};
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0) {
      Styles::Style S = Styles::NewStyle();
      S->width = (i / 50) % 2 == 0 ? 5000000 : 4000000;
      S->options = (i / 50) % 3 == 0 ? SETOF(Styles::flushLeft) | SETOF(Styles::flushRight) : SETOF(Styles::flushLeft);
      Texts::WriteObj(W, S);
    }
    Texts::SetFont(W, Fonts::This(fonts[i % 4]));
    Texts::WriteString(W, "Line ");
    Texts::WriteInt(W, i, 6);
    Texts::WriteString(W, " of a styled text\twith words in several fonts.");
    Texts::WriteLn(W);
    if (W.buf->len > 1 << 20) Texts::Append(T, W.buf);
  }
  Texts::Append(T, W.buf);
  return T;
}

ScriptFrames::Frame FullScreen(Texts::Text T, LONGINT org) {
  ScriptFrames::Frame F = ScriptFrames::NewText(T, 0);
  F->W = static_cast<INTEGER>(Display::Width);
  F->H = static_cast<INTEGER>(Display::Height);
  F->org = org;
  ScriptFrames::Validate(F, F->org);
  Display::DisplayMsg M{};
  M.F = F;
  M.device = Display::screen;
  M.id = Display::full;
  F->handle(F, M);
  return F;
}

void Notify(ScriptFrames::Frame F, LONGINT beg, LONGINT end, LONGINT len) {
  Texts::UpdateMsg M{};
  M.text = F->text;
  M.beg = beg;
  M.end = end;
  M.len = len;
  ScriptFrames::Update(F, M);
}

// A key typed and taken back in the middle of the third shown line.
void TypeAndDelete(ScriptFrames::Frame F, Texts::Writer& K) {
  ScriptFrames::Line L = F->trailer->next;
  LONGINT pos = F->org;
  for (int i = 0; i < 2 && L->next != F->trailer; ++i, L = L->next) pos += L->len;
  pos += L->len / 2;
  Texts::Write(K, 'x');
  Texts::Insert(F->text, pos, K.buf);
  Notify(F, pos, pos, 1);
  Texts::Delete(F->text, pos, pos + 1);
  Notify(F, pos, pos + 1, 0);
}

Texts::Text big;

void BM_TypedKey(benchmark::State& state) {
  ScriptFrames::Frame F = FullScreen(big, big->len / 2);
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::SetFont(K, Fonts::Default);
  Compare(state, [&] { TypeAndDelete(F, K); }, [] { MemsetScreen(); MemsetScreen(); }, "memset_us");
}
BENCHMARK(BM_TypedKey)->Unit(benchmark::kMicrosecond);

void BM_ScrollPage(benchmark::State& state) {
  ScriptFrames::Frame F = FullScreen(big, big->len / 3);
  const LONGINT a = F->org, b = ScriptFrames::Lim(F);
  bool forward = true;
  Compare(state, [&] {
    ScriptFrames::ShowText(F, 0, 0, forward ? b : a);
    forward = !forward;
  }, MemsetScreen, "memset_us");
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

void BM_KeyNearTheEnd(benchmark::State& state) {
  Texts::Text small = Styled(1000);
  ScriptFrames::Frame F = FullScreen(big, big->len - 3000), G = FullScreen(small, small->len - 3000);
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::SetFont(K, Fonts::Default);
  Bench::Times t = Bench::Alternate(state, [&] { TypeAndDelete(F, K); }, [&] { TypeAndDelete(G, K); });
  Bench::Report(state, t, "op_us", "small_us", 1e6);
  state.counters["vs_1000"] = state.counters["ratio"];
}
BENCHMARK(BM_KeyNearTheEnd)->Unit(benchmark::kMicrosecond);

void BM_Search(benchmark::State& state) {
  const size_t n = 100u << 20;
  std::string bytes(n, 'a');
  for (size_t i = 0; i < n; i += 13) bytes[i] = ' ';
  for (size_t i = 60; i < n; i += 61) bytes[i] = '\r';
  const std::string pat = "needle in the text";
  bytes.replace(n - pat.size() - 1, pat.size(), pat);
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (size_t i = 0; i < n; i += 1 << 20) {
    Texts::WriteString(W, bytes.substr(i, 1 << 20).c_str());
    Texts::Append(T, W.buf);
  }
  ScriptFrames::Frame F = FullScreen(T, 0);
  Script::sPatLen = static_cast<INTEGER>(pat.size());
  std::memcpy(Script::sPat, pat.data(), pat.size());
  for (INTEGER& e : Script::sTab) e = Script::sPatLen;
  for (int k = 0; k + 2 <= Script::sPatLen; ++k) Script::sTab[ORD(pat[size_t(k)])] = static_cast<INTEGER>(Script::sPatLen - 1 - k);
  Compare(state, [&] { benchmark::DoNotOptimize(Script::FindPat(F, T, 0)); },
          [&] { benchmark::DoNotOptimize(memmem(bytes.data(), n, pat.data(), pat.size())); }, "memmem_us");
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain way to find page breaks: the text read once with a reader, each
// character's advance taken from a table per font, a line ended by a
// carriage return or where the next character would pass the width, as tall
// as its tallest font, and a page ended where the next line does not fit.
// The number of pages.
int PlainPageBreaks(Texts::Text T, LONGINT width, LONGINT height) {
  struct Metrics {
    Objects::Library lib;
    INTEGER h;
    INTEGER dx[256];
  };
  std::vector<Metrics> fonts;
  const Metrics* m = nullptr;
  Objects::Library lib = nullptr;
  int pages = 1;
  LONGINT x = 0, y = 0, lineH = 0;
  auto endLine = [&] {
    y += lineH;
    if (y > height) {
      ++pages;
      y = lineH;
    }
    x = 0;
    lineH = 0;
  };
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch;
  Texts::Read(R, ch);
  while (!R.eot) {
    if (R.lib != lib) {
      lib = R.lib;
      m = nullptr;
      for (const Metrics& f : fonts) {
        if (f.lib == lib) m = &f;
      }
      if (m == nullptr) {
        if (auto* F = AS<Fonts::Font>(lib)) {
          Metrics f{lib, F->height, {}};
          for (int c = 0; c < 256; ++c) {
            INTEGER dx, cx, cy, cw, chh;
            Display::Pattern pat;
            Fonts::GetChar(F, CHAR(c), dx, cx, cy, cw, chh, pat);
            f.dx[c] = dx;
          }
          fonts.push_back(f);
          m = &fonts.back();
        }
      }
    }
    if (ch == '\r') {
      endLine();
    } else if (m != nullptr) {
      INTEGER dx = m->dx[ORD(ch)];
      if (x + dx > width) endLine();
      x += dx;
      lineH = std::max<LONGINT>(lineH, m->h);
    }
    Texts::Read(R, ch);
  }
  endLine();
  return pages;
}

void BM_PageBreaks(benchmark::State& state) {
  state.SetLabel("yardstick: one reader pass breaking lines and pages by a table of advances");
  Texts::Text T = Styled(10000);
  Script::topY = 3200;
  Script::botY = 300;
  Script::leftX = 290;
  Compare(state, [&] {
    Script::head = Script::tail = new Objects::ObjDesc();
    Script::PrintUnit(T, "", Fonts::Default, 0, -32768, 32767, 32767, 0);
    Script::head = Script::tail = nullptr;
  }, [&] { benchmark::DoNotOptimize(PlainPageBreaks(T, Display::Width, Display::Height)); }, "plain_us");
}
BENCHMARK(BM_PageBreaks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Script::Body();
  big = Styled(100000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
