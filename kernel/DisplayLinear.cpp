#include "kernel/DisplayLinear.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/Kernel.hpp"

namespace DisplayLinear {

Display display;

namespace {

bool done;

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A configuration number: optional "-", digits and letters A to F; a trailing
// "H" or a letter among the digits makes it hexadecimal.
LONGINT GetVal(const char* name, LONGINT def) {
  char s[32] = {0};
  Kernel::GetConfig(name, s);
  int i = 0;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    i = 1;
  }
  int start = i;
  bool hex = false;
  while (Digit(s[i]) >= 0) {
    if (Digit(s[i]) > 9) hex = true;
    ++i;
  }
  if (i == start) return def;
  if (s[i] == 'H' || s[i] == 'h') hex = true;
  uint32_t v = 0;
  for (int k = start; k < i; ++k) {
    int d = Digit(s[k]);
    if (!hex && d > 9) return def;
    v = v * (hex ? 16u : 10u) + uint32_t(d);
  }
  return negative ? LONGINT(0u - v) : LONGINT(v);
}

}  // namespace

LONGINT DisplayDesc::ColorToIndex(LONGINT col) {
  if (format != 1 || clut == nullptr) return Displays::DisplayDesc::ColorToIndex(col);
  LONGINT i = CLUTs::Match(clut, col & 0xFFFFFF);
  if ((col & Displays::invertBit) != 0 && i == 0) i = 15;
  return i;
}

LONGINT DisplayDesc::IndexToColor(LONGINT index) {
  if (format != 1 || clut == nullptr) return Displays::DisplayDesc::IndexToColor(index);
  LONGINT c = 0;
  CLUTs::Get(clut, index & 0xFF, c);
  return c & 0xFFFFFF;
}

void InitPalette(Display d) {
  Files::File f = Files::Old("Displays.Pal");
  if (f == nullptr) return;
  Files::Rider R{};
  Files::Set(R, f, 0);
  d->clut = new CLUTs::CLUTDesc();
  CLUTs::Read(R, d->clut, 256);
  CLUTs::Init(d->clut, 256, 6);
}

// Whether the host has free blocks for huge pages of n bytes at once (in
// /proc/buddyinfo, the free blocks of each order, 2^order pages, zone by
// zone). Where it has none, asking for huge pages makes the first drawing
// wait while the host compacts its memory to make them.
bool HugePagesFree(size_t n, size_t hugePage) {
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  int order = 0;
  while ((size_t(page) << order) < hugePage) ++order;
  // The text (a line per node and zone) read straight into a buffer of its
  // own: the lines past 8 KB, if a host has that many, are not looked at.
  char text[8192];
  int fd = open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t len = 0;
  for (ssize_t r; len < sizeof text - 1 && (r = read(fd, text + len, sizeof text - 1 - len)) > 0;) len += size_t(r);
  close(fd);
  text[len] = 0;
  size_t blocks = 0;  // free blocks of a huge page
  for (char* line = text; *line != 0;) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) *end = 0;
    char zone[32] = {0};
    int at = 0;
    if (std::sscanf(line, "Node %*d, zone %31s%n", zone, &at) == 1 && !STREQ(zone, "DMA")) {
      const char* p = line + at;
      char* next = nullptr;
      for (int k = 0;; ++k, p = next) {
        unsigned long count = std::strtoul(p, &next, 10);
        if (next == p) break;
        if (k >= order && k - order < 16) blocks += size_t(count) << (k - order);
      }
    }
    if (end == nullptr) break;
    line = end + 1;
  }
  return blocks * hugePage >= n;
}

// A zeroed frame buffer of size bytes. It holds no pointers and lives as
// long as the program: it comes straight from the host, else from the
// collected heap. The host zeroes each page at its first use; having it
// prepare all of them at once costs half of drawing into them one by one,
// and huge pages, where the host has them free, less again.
BYTE* NewFrameBuffer(LONGINT size) {
  constexpr size_t kHuge = size_t(2) << 20;
  bool huge = HugePagesFree(size_t(size), kHuge);
  size_t n = huge ? (size_t(size) + kHuge - 1) / kHuge * kHuge : size_t(size);
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return NewBytes(size_t(size));
  if (huge) madvise(p, n, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(p, size_t(size), MADV_POPULATE_WRITE);
#endif
  return static_cast<BYTE*>(p);
}

void Init() {
  LONGINT width = GetVal("DWidth", 1024);
  LONGINT height = GetVal("DHeight", 768);
  if (width <= 0 || width > 8192) width = 1024;
  if (height <= 0 || height > 8192) height = 768;
  const LONGINT format = 32 / 8;
  const LONGINT bpl = width * format;
  const LONGINT size = width * height * format;
  Display d = new DisplayDesc();
  d->width = width;
  d->height = height;
  d->offscreen = size / bpl - height;
  d->format = format;
  d->unit = 10000;
  d->clut = nullptr;
  if (format == 1) InitPalette(d);
  d->InitFrameBuffer(NewFrameBuffer(size), size);
  display = d;
}

void Install() {
  if (display != nullptr) Displays::main = display;
}

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  Files::Body();
  Displays::Body();
  CLUTs::Body();
  Init();
  Install();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}, {"Install", &Install}};
  return CommandLookup(name, &Body, table);
}

}  // namespace DisplayLinear
