// Filling, inverting, patterning and copying the whole screen and drawing a
// screen full of characters, each reported as a ratio to a plain pass over
// the frame buffer measured in the same run ("ratio": how many times slower
// than the plain memory operation). The yardsticks: memset of the frame
// buffer (fills, patterns), an XOR over it in place (inverting), a
// memmove inside it (copies), a plain blit of the same glyphs (characters).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"

namespace {

using Bench::Clock;

// The bytes of the visible rows of the frame buffer.
size_t FrameBytes() { return size_t(Display::disp->bpl) * size_t(Display::disp->height); }

// Runs op and base alternately, timing each, and reports op's time over base's.
template <typename Op, typename Base>
void Compare(benchmark::State& state, Op op, Base base) {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_us", "base_us", 1e6);
}

// Filling the whole screen with one colour. Yardstick: a memset of the frame
// buffer.
void FillScreen(benchmark::State& state) {
  int c = 0;
  Compare(
      state, [&] { Display::ReplConst(c++ & 0xFF, 0, 0, Display::Width, Display::Height, Display::replace); },
      [&] {
        std::memset(Display::disp->fb, c & 0xFF, FrameBytes());
        benchmark::DoNotOptimize(Display::disp->fb);
        benchmark::ClobberMemory();
      });
}

// Sixteen bytes as one word of the vector unit.
typedef uint64_t Words16 __attribute__((vector_size(16)));

// Inverting the whole screen, as selection bands and the caret draw: every
// pixel is read and written in place. Yardstick: a plain in-place XOR over
// the frame buffer, sixteen bytes at a step (the compiler leaves a loop of
// unknown length over 8-byte words scalar at this optimisation level).
void InvertScreen(benchmark::State& state) {
  state.SetLabel("yardstick: in-place XOR of the frame buffer, 16 bytes a step");
  Compare(
      state, [&] { Display::ReplConst(15, 0, 0, Display::Width, Display::Height, Display::invert); },
      [&] {
        // The pixels must stay colours of the palette for the display's own
        // inversion: the mask is one the compiler cannot know to be zero.
        uint64_t opaque = 0;
        benchmark::DoNotOptimize(opaque);
        const Words16 mask = {opaque, opaque};
        BYTE* fb = Display::disp->fb;
        for (size_t i = 0, n = FrameBytes(); i < n; i += 16) {
          Words16 w;
          std::memcpy(&w, fb + i, 16);  // the frame buffer need not be aligned to 16
          w ^= mask;
          std::memcpy(fb + i, &w, 16);
        }
        benchmark::ClobberMemory();
      });
}

// Filling the whole screen with a grey pattern, tile by tile through masks.
// Yardstick: a memset of the frame buffer.
void PatternScreen(benchmark::State& state) {
  Compare(
      state, [&] { Display::ReplPattern(15, Display::grey1, 0, 0, Display::Width, Display::Height, Display::replace); },
      [&] {
        std::memset(Display::disp->fb, 0x55, FrameBytes());
        benchmark::DoNotOptimize(Display::disp->fb);
        benchmark::ClobberMemory();
      });
}

// Moving all but one row of the screen up by a row, as scrolling does.
// Yardstick: the same move as one memmove inside the frame buffer.
void CopyScreen(benchmark::State& state) {
  size_t row = FrameBytes() / size_t(Display::disp->height);
  Compare(
      state, [&] { Display::CopyBlock(0, 0, Display::Width, Display::Height - 1, 0, 1, Display::replace); },
      [&] {
        BYTE* fb = Display::disp->fb;
        benchmark::DoNotOptimize(fb);
        std::memmove(fb, fb + row, FrameBytes() - row);
        benchmark::ClobberMemory();
      });
}

// 75 lines of 80 characters: 6000 glyphs. Yardstick: a plain blit of the
// same glyphs, each set bit of each glyph's pattern stored as a pixel of the
// ink straight into the frame buffer, row by row.
void DrawCharacters(benchmark::State& state) {
  state.SetLabel("floor: plain blit of the same 6000 glyphs into the frame buffer");
  Fonts::Font F = Fonts::This("Tavlin10.Scn.Fnt");
  const char* text = "The quick brown fox jumps over the lazy dog; 0123456789 (and more text) ok!";
  const int len = int(std::strlen(text));
  Fonts::Box* box = static_cast<Fonts::FontIndex>(F->ind)->box;
  struct Glyph {
    Display::Pattern pat;
    LONGINT x, y;
  };
  std::vector<Glyph> placed;
  for (int line = 0; line < 75; ++line) {
    LONGINT x = 2, y = Display::Height - 10 - line * 10;
    for (int i = 0; i < 80; ++i) {
      const Fonts::Box& b = box[ORD(text[i % len])];
      placed.push_back({b.pat, x + b.x, y + b.y});
      x += b.dx;
      if (x > Display::Width - 20) x = 2;
    }
  }
  Displays::Display d = Display::disp;
  const uint32_t ink = d->PixelValue(Display::palette[15] & 0xFFFFFF);
  Compare(
      state,
      [&] {
        for (const Glyph& g : placed) Display::CopyPattern(15, g.pat, g.x, g.y, Display::paint);
      },
      [&] {
        for (const Glyph& g : placed) {
          const LONGINT w = g.pat[0], h = g.pat[1], bpr = (w + 7) / 8;
          const BYTE* rows = g.pat + 2;
          for (LONGINT i = 0; i < h; ++i) {
            const LONGINT row = d->height - 1 - (g.y + i);
            if (row < 0 || row >= d->height) continue;
            BYTE* p = d->fb + int64_t(row) * d->bpl;
            const BYTE* bits = rows + i * bpr;
            for (LONGINT j = 0; j < w; ++j) {
              const LONGINT px = g.x + j;
              if ((bits[j >> 3] >> (j & 7) & 1) != 0 && px >= 0 && px < d->width)
                Displays::StorePixel(p + int64_t(px) * d->format, ink, d->format);
            }
          }
        }
        QyxPal::update(0, 0, d->width, d->height);
        benchmark::ClobberMemory();
      });
  state.counters["glyphs"] = benchmark::Counter(double(placed.size()));
}

}  // namespace

BENCHMARK(FillScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(InvertScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(PatternScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCharacters)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  Fonts::Body();
  for (int i = 0; i < 16; ++i) Display::SetColor(i, i * 16, i * 16, i * 16);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
