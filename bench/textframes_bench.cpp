// Text viewers measured against plain operations timed in the same run.
// "ratio" is how many times longer the real path takes than its yardstick:
// a memset of the whole frame buffer for drawing and typing, read(2) of the
// file in blocks of 64 KB for opening a file, and the same click on a short
// word for a click on a big one.
// Typing goes through the real key path (the input message broadcast to the
// viewers, the frame's key handling and its caret); "vs_80" is a keystroke's
// cost over one at the same place of a line of 80 characters, measured
// earlier in the run ("at" 0: at the end of the line, 20: at character 20).
// Big files are written to a temporary directory that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "kernel/Input.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace {

using Bench::Clock;

using Bench::Seconds;

// The yardstick of drawing: a memset of the whole frame buffer.
void MemsetScreen() {
  static int c;
  Displays::Display d = Display::disp;
  std::memset(d->fb, 0x40 + (c++ & 1), size_t(d->width) * size_t(d->height) * size_t(d->format));
  benchmark::ClobberMemory();
}

// Runs op and base alternately, timing each; op's time over base's.
template <typename Op, typename Base>
void Compare(benchmark::State& state, Op op, Base base, const char* baseName = "memset_us") {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_us", baseName, 1e6);
}

template <typename Op>
void CompareWithMemset(benchmark::State& state, Op op) {
  Compare(state, op, MemsetScreen);
}

Texts::Text MakeText(int lines) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int i = 0; i < lines; ++i) {
    Texts::WriteString(W, "Line ");
    Texts::WriteInt(W, i, 6);
    Texts::WriteString(W, " of a text that fills the frames with ordinary words, System.Open x.Text");
    Texts::WriteLn(W);
    if (W.buf->len > 1 << 20) Texts::Append(T, W.buf);
  }
  Texts::Append(T, W.buf);
  return T;
}

// A text of one line of n characters of words, a line end and a few lines more.
Texts::Text LineText(LONGINT n) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  std::string words;
  for (int i = 0; LONGINT(words.size()) < n; ++i) words += "word" + std::to_string(i) + " ";
  words.resize(size_t(n));
  Texts::WriteString(W, words.c_str());
  Texts::WriteLn(W);
  for (int i = 0; i < 40; ++i) {
    Texts::WriteString(W, "a line below the long one");
    Texts::WriteLn(W);
  }
  Texts::Append(T, W.buf);
  return T;
}

// Closes every viewer of the track at X.
void ClearTrack(INTEGER X) {
  for (;;) {
    Viewers::Viewer V = Viewers::This(X, 0);
    if (V == nullptr || V->state <= 1) return;
    Viewers::Close(V);
  }
}

// The frame of the viewer in the user track that shows T, or none.
TextFrames::Frame FindFrame(Texts::Text T) {
  for (int y = 0; y < Display::Height; y += 10) {
    auto* V = Viewers::This(10, static_cast<INTEGER>(y));
    if (V != nullptr && V->dsc != nullptr && V->dsc->next != nullptr) {
      auto* f = AS<TextFrames::Frame>(V->dsc->next);
      if (f != nullptr && f->text == T) return f;
    }
  }
  return nullptr;
}

// T alone in the user track.
TextFrames::Frame ShowAlone(Texts::Text T, const char* title = "Bench.Text") {
  TextFrames::Frame F = FindFrame(T);
  if (F != nullptr) return F;
  ClearTrack(0);
  TextFrames::ShowText(title, T, 600, 700);
  return FindFrame(T);
}

// One key through the real key path: the input message to all viewers.
void Key(CHAR ch) {
  Tavlin::InputMsg M{};
  M.F = nullptr;
  M.id = Tavlin::consume;
  M.ch = ch;
  M.fnt = Tavlin::CurFnt;
  M.col = Tavlin::CurCol;
  M.voff = Tavlin::CurOff;
  Display::Broadcast(M);
}

// Seconds per keystroke on a line of 80 characters, at its end and at its
// character 20, for comparison with longer lines and files.
double keyAtEnd80 = 0, keyAt20On80 = 0;

// Typing a character and taking it back with the caret at pos of T; the
// caret must be where it was afterwards.
void TypeAt(benchmark::State& state, Texts::Text T, LONGINT pos, double keyOn80) {
  TextFrames::Frame F = ShowAlone(T);
  Tavlin::Defocus();
  TextFrames::SetCaret(F, pos);
  if (!F->car) {
    state.SkipWithError("no caret");
    return;
  }
  CompareWithMemset(state, [] {
    Key('x');
    Key(0x08);
  });
  double perKey = state.counters["op_us"] / 2e6;
  state.counters["per_key_us"] = perKey * 1e6;
  if (keyOn80 > 0) state.counters["vs_80"] = perKey / keyOn80;
  if (F->carloc.pos != pos) state.SkipWithError("the caret moved");
}

// ---- Big files

std::string tempDir;

// A file of about mb megabytes of lines of words ending in the byte eol.
std::string BigFile(int mb, char eol) {
  std::string name = tempDir + "/" + std::to_string(mb) + (eol == '\n' ? "lf" : "cr") + ".Text";
  if (access(name.c_str(), F_OK) == 0) return name;
  std::ofstream out(name, std::ios::binary);
  std::string chunk;
  for (int i = 0; chunk.size() < (1 << 20) - 80; ++i) {
    chunk += "A line of a plain text file, number " + std::to_string(i) + ", with some words.";
    chunk += eol;
  }
  chunk.resize(1 << 20, ' ');
  for (int i = 0; i < mb; ++i) out.write(chunk.data(), std::streamsize(chunk.size()));
  return name;
}

void RemoveTempDir() {
  if (tempDir.empty()) return;
  for (int mb : {1, 100})
    for (const char* e : {"lf", "cr"}) std::remove((tempDir + "/" + std::to_string(mb) + e + ".Text").c_str());
  rmdir(tempDir.c_str());
}

// The floor of reading a file: read(2) of it in blocks of 64 KB.
unsigned ReadBlocks(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY);
  static char block[1 << 16];
  unsigned sum = 0;
  for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;) sum += static_cast<unsigned char>(block[n - 1]);
  if (fd >= 0) close(fd);
  return sum;
}

// ---- The figures

void RedrawStartScreen(benchmark::State& state) { CompareWithMemset(state, [] { Tavlin::UpdateDisplay(); }); }

void RedrawTextViewers(benchmark::State& state) {
  static bool open;
  if (!open) {
    open = true;
    Texts::Text T = MakeText(300);
    for (int i = 0; i < 3; ++i) {
      TextFrames::ShowText("Bench.Text", T, 600, 200);
      TextFrames::ShowText("Bench.Text", T, 100, 200);
    }
  }
  CompareWithMemset(state, [] { Tavlin::UpdateDisplay(); });
}

void ScrollPageByPage(benchmark::State& state) {
  static Texts::Text T = MakeText(100000);
  TextFrames::Frame F = ShowAlone(T, "Long.Text");
  int lines = 0;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) ++lines;
  state.counters["lines_per_page"] = lines;
  CompareWithMemset(state, [&] {
    LONGINT next = F->org;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) next += L->len;
    TextFrames::Show(F, next >= T->len ? 0 : next);
  });
}

// Typing in the middle of a full frame of short lines.
void TypeInTheMiddle(benchmark::State& state) {
  static Texts::Text T = MakeText(1000);
  TypeAt(state, T, 20 * 92 + 40, 0);
}

// A line end typed and taken back: the lines below move down and up.
void SplitALine(benchmark::State& state) {
  static Texts::Text T = MakeText(1000);
  TextFrames::Frame F = ShowAlone(T);
  Tavlin::Defocus();
  TextFrames::SetCaret(F, 20 * 92 + 40);
  CompareWithMemset(state, [] {
    Key(0x0D);
    Key(0x08);
  });
}

// Typing on a line of range(0) characters, at its end (range(1) 0) or at its
// character 20, with lines below it.
void TypeOnALine(benchmark::State& state) {
  LONGINT n = LONGINT(state.range(0));
  bool atEnd = state.range(1) == 0;
  Texts::Text T = LineText(n);
  TypeAt(state, T, atEnd ? n : 20, atEnd ? keyAtEnd80 : keyAt20On80);
  if (n == 80) (atEnd ? keyAtEnd80 : keyAt20On80) = state.counters["per_key_us"] / 1e6;
}

// Typing at character 20 of a file of range(0) MB with LF (range(1) 0) or CR
// line ends; a file with LF line ends is one line to the text.
void TypeInAFile(benchmark::State& state) {
  Texts::Text T = TextFrames::Text(BigFile(int(state.range(0)), state.range(1) == 0 ? '\n' : '\r').c_str());
  TypeAt(state, T, 20, keyAt20On80);
}

// Opening a file in a viewer (the text, the viewer and its first screen) and
// closing it again. Yardstick: read(2) of the file in blocks of 64 KB.
void OpenAFile(benchmark::State& state) {
  std::string name = BigFile(int(state.range(0)), '\n');
  double opTime = 0, baseTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Texts::Text T = TextFrames::Text(name.c_str());
    TextFrames::ShowText(name.c_str(), T, 600, 700);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ReadBlocks(name));
    auto t2 = Clock::now();
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t1, t2);
    ClearTrack(0);
  }
  Bench::Report(state, Bench::Times{opTime, baseTime}, "open_ms", "read_ms", 1e3);
}

// The write end of the headless layer's script (its standard input): the
// mouse is placed through it once the clicks' place is known.
int scriptPipe = -1;

// The first len characters of the log from pos, line ends as "\n".
std::string LogFrom(LONGINT pos, LONGINT len) {
  Texts::Reader R;
  Texts::OpenReader(R, Tavlin::Log, pos);
  std::string s;
  CHAR ch = 0;
  for (LONGINT i = pos; i < Tavlin::Log->len && i < pos + len; ++i) {
    Texts::Read(R, ch);
    s += ch == 0x0D ? '\n' : char(ch);
  }
  return s;
}

// Puts the pointer of the headless layer, which a click follows while its
// key is held, at (x, y), once: the script then ends.
bool PlaceMouse(INTEGER x, INTEGER y) {
  std::string script = "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
  bool ok = scriptPipe >= 0 && write(scriptPipe, script.data(), script.size()) == ssize_t(script.size());
  close(scriptPipe);
  scriptPipe = -1;
  SET keys = 0;
  INTEGER mx = 0, my = 0;
  for (int i = 0; i < 3; ++i) Input::Mouse(keys, mx, my);  // the layer takes the line
  return ok && mx == x && my == y;
}

// A middle click on a word of 10 MB at the top of a viewer, against the same
// click on a short word at the same place (the viewer scrolled to the line
// below the big word): the word is underlined while the key is held (the
// headless layer reports it released at once) and its command is called.
// Yardstick: the click on the short word.
void MiddleClickOnABigWord(benchmark::State& state) {
  std::string big(10 << 20, 'w');
  Texts::Text T = LineText(0);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, big.c_str());
  Texts::WriteLn(W);
  Texts::WriteString(W, "wwwwwww");
  Texts::WriteLn(W);
  Texts::Insert(T, 0, W.buf);
  const LONGINT smallLine = LONGINT(big.size()) + 1;
  TextFrames::Frame F = ShowAlone(T, "Big.Text");
  if (F == nullptr) {
    state.SkipWithError("no viewer");
    return;
  }
  INTEGER x = INTEGER(F->X + F->left + 20), y = INTEGER(F->Y + F->H - 8);
  static bool placed = PlaceMouse(x, y);
  LONGINT logEnd = Tavlin::Log->len;
  // Each click also reports the unknown command on the console: not here.
  fflush(stdout);
  int console = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  double opTime = 0, baseTime = 0;
  for (auto _ : state) {
    TextFrames::Show(F, 0);
    auto t0 = Clock::now();
    TextFrames::Edit(F, x, y, SETOF(Input::middle));
    auto t1 = Clock::now();
    TextFrames::Show(F, smallLine);
    auto t2 = Clock::now();
    TextFrames::Edit(F, x, y, SETOF(Input::middle));
    auto t3 = Clock::now();
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t2, t3);
  }
  fflush(stdout);
  dup2(console, 1);
  close(console);
  Bench::Report(state, Bench::Times{opTime, baseTime}, "op_us", "short_word_us", 1e6);
  // Every click reports the unknown command: the first reports name the words.
  std::string report = LogFrom(logEnd, 200);
  if (!placed || report.find("wwwwwwwwww") == std::string::npos || report.find("wwwwwww\n") == std::string::npos)
    state.SkipWithError(("the clicks missed the words: " + report.substr(0, 80)).c_str());
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
}

}  // namespace

BENCHMARK(RedrawStartScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(RedrawTextViewers)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollPageByPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeInTheMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(SplitALine)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeOnALine)
    ->Args({80, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({80, 20})
    ->Args({10000, 20})
    ->Args({100000, 20})
    ->ArgNames({"chars", "at"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeInAFile)
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({1, 1})
    ->Args({100, 1})
    ->ArgNames({"MB", "CR"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenAFile)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAFile)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(MiddleClickOnABigWord)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  // The headless layer reads its script from standard input: a pipe, which
  // stays empty until the mouse is placed for the clicks.
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 1;
  close(fds[0]);
  scriptPipe = fds[1];
  char dir[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  tempDir = dir;
  Startup::RegisterModules();
  Tavlin::Body();
  TextFrames::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveTempDir();
  return 0;
}
