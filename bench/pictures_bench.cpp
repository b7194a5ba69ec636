// Foreign pictures read through their converters, each reported as a ratio
// to a baseline measured in the same run ("ratio": how many times slower).
// Pictures of 1024 by 768 pixels: a JPEG against the JPEG library's own
// decoding loop with the same settings (fast integer transform, one-pass
// quantisation to 236 colours, Floyd-Steinberg dithering; the library's
// plain decode to RGB is printed beside it as plain_ms, to show what the
// dithering costs), a 256-colour GIF against giflib, an 8-bit BMP and a P6
// PPM against reading their bytes, and an 8-bit BMP, a run-length PCX of 8
// bits and a run-length colour-mapped TGA against a memset of their pixels
// (aim: within 5x). An XPM of 4000 by 3000 pixels and 256 colours, two
// characters a pixel, against the installed xpmtoppm converting the same
// file to /dev/null (aim: within 1x; skipped where xpmtoppm is missing).
// An XBM of 4000 by 3000 pixels against xbmtopbm converting it to /dev/null,
// and the JPEG against "djpeg -colors 236 -dither fs" writing to /dev/null
// (aim: within 1x both; skipped where the tool is missing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <jpeglib.h>
}

#include "bench/BenchSupport.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "pictures/BMP.hpp"
#include "pictures/GIF.hpp"
#include "pictures/JPEG.hpp"
#include "pictures/PCX.hpp"
#include "pictures/PPM.hpp"
#include "pictures/TGA.hpp"
#include "pictures/XPM.hpp"

extern char** environ;

namespace {

constexpr int W = 1024, H = 768;

// A picture of smooth colours with edges and a little noise, as photographs
// have: RGB, rows from the top.
std::vector<uint8_t> Photo() {
  std::mt19937 rnd(3);
  std::vector<uint8_t> p(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint8_t* c = &p[(size_t(y) * W + x) * 3];
      bool tile = (x / 64 + y / 48) % 2 == 0;
      c[0] = uint8_t(x * 255 / W);
      c[1] = uint8_t(tile ? y * 255 / H : 255 - y * 255 / H);
      c[2] = uint8_t((x + y) / 8 + int(rnd() % 16));
    }
  }
  return p;
}

// The photo in 256 colours: 8 levels of red and green, 4 of blue.
uint8_t Index(const uint8_t* c) { return uint8_t((c[0] >> 5) << 5 | (c[1] >> 5) << 2 | c[2] >> 6); }
void IndexColour(int i, uint8_t* c) {
  c[0] = uint8_t((i >> 5) * 255 / 7);
  c[1] = uint8_t(((i >> 2) & 7) * 255 / 7);
  c[2] = uint8_t((i & 3) * 255 / 3);
}

void WriteFile(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteJpeg(const std::vector<uint8_t>& photo) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  std::FILE* f = std::fopen("bench.jpg", "wb");
  jpeg_stdio_dest(&c, f);
  c.image_width = W;
  c.image_height = H;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&photo[size_t(c.next_scanline) * W * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WriteGif(const std::vector<uint8_t>& photo) {
  int err = 0;
  GifFileType* g = EGifOpenFileName("bench.gif", false, &err);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    map->Colors[i] = {c[0], c[1], c[2]};
  }
  EGifPutScreenDesc(g, W, H, 8, 0, map);
  EGifPutImageDesc(g, 0, 0, W, H, false, nullptr);
  std::vector<GifPixelType> line(W);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) line[size_t(x)] = Index(&photo[(size_t(y) * W + x) * 3]);
    EGifPutLine(g, line.data(), W);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
}

std::string Le16(int v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
std::string Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

void WriteBmp(const std::vector<uint8_t>& photo) {
  std::string s = "BM" + Le32(0) + Le32(0) + Le32(14 + 40 + 1024) + Le32(40) + Le32(W) + Le32(H) +
                  Le16(1) + Le16(8) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(256) + Le32(0);
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    s += std::string{char(c[2]), char(c[1]), char(c[0]), 0};
  }
  for (int y = H - 1; y >= 0; --y) {
    for (int x = 0; x < W; ++x) s += char(Index(&photo[(size_t(y) * W + x) * 3]));
  }
  WriteFile("bench.bmp", s);
}

void WritePpm(const std::vector<uint8_t>& photo) {
  // The colours of the 256-colour photo, as a pixmap usually holds few.
  std::string s = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (size_t i = 0; i < photo.size(); i += 3) {
    uint8_t c[3];
    IndexColour(Index(&photo[i]), c);
    s.append(reinterpret_cast<char*>(c), 3);
  }
  WriteFile("bench.ppm", s);
}

// Run-length packets of bytes: PCX codes a run or a byte of the top two bits
// set as a count byte 0xC0 + n and the byte, any other byte as itself.
void PcxRow(std::string& s, const uint8_t* p, int n) {
  for (int x = 0; x < n;) {
    int run = 1;
    while (x + run < n && run < 63 && p[x + run] == p[x]) ++run;
    if (run > 1 || (p[x] & 0xC0) == 0xC0) s += char(0xC0 | run);
    s += char(p[x]);
    x += run;
  }
}

void WritePcx(const std::vector<uint8_t>& photo) {
  std::string s{char(10), char(5), char(1), char(8)};
  s += Le16(0) + Le16(0) + Le16(W - 1) + Le16(H - 1) + Le16(72) + Le16(72);
  s += std::string(48 + 1, '\0');
  s += char(1) + Le16(W) + Le16(1) + std::string(58, '\0');
  std::vector<uint8_t> row(W);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) row[size_t(x)] = Index(&photo[(size_t(y) * W + x) * 3]);
    PcxRow(s, row.data(), W);
  }
  s += char(12);
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    s.append(reinterpret_cast<char*>(c), 3);
  }
  WriteFile("bench.pcx", s);
}

// Colour-mapped, run-length packets (a run: 0x80 + n - 1 and the byte; else
// n - 1 and n bytes), rows from the top.
void WriteTga(const std::vector<uint8_t>& photo) {
  std::string s{0, 1, 9};
  s += Le16(0) + Le16(256) + char(24) + Le16(0) + Le16(0) + Le16(W) + Le16(H) + char(8) + char(0x20);
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    s += std::string{char(c[2]), char(c[1]), char(c[0])};
  }
  std::vector<uint8_t> px(size_t(W) * H);
  for (size_t i = 0; i < px.size(); ++i) px[i] = Index(&photo[i * 3]);
  for (size_t i = 0; i < px.size();) {
    size_t run = 1;
    while (i + run < px.size() && run < 128 && px[i + run] == px[i]) ++run;
    if (run > 1) {
      s += char(0x80 | (run - 1));
      s += char(px[i]);
      i += run;
      continue;
    }
    size_t n = 1;
    while (i + n < px.size() && n < 128 && px[i + n] != px[i + n - 1]) ++n;
    s += char(n - 1);
    s.append(reinterpret_cast<const char*>(&px[i]), n);
    i += n;
  }
  WriteFile("bench.tga", s);
}

// 4000 by 3000 pixels of the photo's colours, drawn in larger tiles.
constexpr int XW = 4000, XH = 3000;
void WriteXpm() {
  const char* digits = ".#abcdefghijklmnopqrstuvwxyzABCD";
  auto key = [&](int i) { return std::string{digits[i / 32 % 32], digits[i % 32]}; };
  std::string s = "/* XPM */\nstatic char *bench[] = {\n/* columns rows colors chars-per-pixel */\n\"" +
                  std::to_string(XW) + " " + std::to_string(XH) + " 256 2 \",\n";
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c[0], c[1], c[2]);
    s += "\"" + key(i) + " c " + hex + "\",\n";
  }
  s += "/* pixels */\n";
  std::mt19937 rnd(5);
  for (int y = 0; y < XH; ++y) {
    s += '"';
    for (int x = 0; x < XW; ++x) {
      int i = (x / 16 * 7 + y / 12 * 13) % 256;
      if (rnd() % 8 == 0) i = int(rnd() % 256);
      s += key(i);
    }
    s += y + 1 < XH ? "\",\n" : "\"\n};\n";
  }
  WriteFile("bench.xpm", s);
}

// Runs xpmtoppm on name with its picture going to /dev/null; false when it
// could not be run.
bool Xpmtoppm(const char* name) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  char prog[] = "xpmtoppm";
  char* argv[] = {prog, const_cast<char*>(name), nullptr};
  pid_t pid = 0;
  int status = -1;
  bool ran = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ) == 0 &&
             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&fa);
  return ran;
}

// An X bitmap of 4000 by 3000 pixels in the layout of the X bitmap tools:
// twelve bytes a line, lower-case hexadecimal.
void WriteXbm() {
  std::string s = "#define bench_width " + std::to_string(XW) + "\n#define bench_height " +
                  std::to_string(XH) + "\nstatic unsigned char bench_bits[] = {\n";
  std::mt19937 rnd(9);
  const int bytes = (XW + 7) / 8;
  long n = 0, total = long(bytes) * XH;
  for (int y = 0; y < XH; ++y) {
    for (int b = 0; b < bytes; ++b, ++n) {
      int v = (b / 4 + y / 24) % 2 == 0 ? 0x00 : 0xff;
      if (rnd() % 4 == 0) v = int(rnd() % 256);
      char num[8];
      std::snprintf(num, sizeof num, "0x%02x", v);
      s += n % 12 == 0 ? "   " : " ";
      s += num;
      s += n + 1 < total ? (n % 12 == 11 ? ",\n" : ",") : "};\n";
    }
  }
  WriteFile("bench.xbm", s);
}

// Runs a tool with its output going to /dev/null; false when it could not
// be run or failed.
bool RunTool(std::vector<const char*> args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  bool ran = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&fa);
  return ran;
}

// Reads a file through the converter of module; the picture's width.
int Convert(const char* module, const char* name) {
  Pictures::Picture P = new Pictures::PictureDesc();
  Objects::NewObj = P;
  Runtime::LoadCommand(module, "InitPicture")();
  Objects::FileMsg M{};
  M.id = Objects::load;
  Files::Set(M.R, Files::Old(name), 0);
  Messages::Send(P, M);
  if (M.len == 0) std::abort();
  return P->width;
}

// The bytes of a file read through a rider.
unsigned ReadBytes(const char* name) {
  Files::File f = Files::Old(name);
  std::vector<BYTE> buf(size_t(Files::Length(f)));
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::ReadBytes(R, buf.data(), LONGINT(buf.size()));
  return buf[buf.size() / 2];
}

// The library's decode of bench.jpg, set up after its header is read by
// settings; the sum of the first sample of every row.
template <typename Settings>
unsigned DecodeJpeg(Settings settings) {
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  std::FILE* f = std::fopen("bench.jpg", "rb");
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  settings(c);
  jpeg_start_decompress(&c);
  std::vector<JSAMPLE> row(size_t(c.output_width) * size_t(c.output_components));
  JSAMPROW p = row.data();
  unsigned sum = 0;
  while (c.output_scanline < c.output_height) {
    jpeg_read_scanlines(&c, &p, 1);
    sum += row[0];
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return sum;
}

// The settings the converter uses: one-pass quantisation to 236 colours with
// Floyd-Steinberg dithering and the fast integer transform.
unsigned LibraryJpeg() {
  return DecodeJpeg([](jpeg_decompress_struct& c) {
    c.quantize_colors = TRUE;
    c.two_pass_quantize = FALSE;
    c.desired_number_of_colors = 236;
    c.dither_mode = JDITHER_FS;
    c.dct_method = JDCT_IFAST;
  });
}

// The library's decode with its default settings: RGB, no quantisation.
unsigned PlainJpeg() {
  return DecodeJpeg([](jpeg_decompress_struct&) {});
}

unsigned Giflib() {
  int err = 0;
  GifFileType* g = DGifOpenFileName("bench.gif", &err);
  DGifSlurp(g);
  unsigned v = g->SavedImages[0].RasterBits[W * H / 2];
  DGifCloseFile(g, &err);
  return v;
}

template <typename Base>
void Compare(benchmark::State& state, const char* module, const char* name, Base base) {
  Bench::Times t = Bench::Alternate(
      state, [&] { benchmark::DoNotOptimize(Convert(module, name)); },
      [&] { benchmark::DoNotOptimize(base()); });
  Bench::Report(state, t, "converter_ms", "baseline_ms", 1e3);
}

void JpegAgainstTheLibrary(benchmark::State& state) {
  Compare(state, "JPEG", "bench.jpg", LibraryJpeg);
  double plain = 0;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Bench::Clock::now();
    benchmark::DoNotOptimize(PlainJpeg());
    plain += Bench::Seconds(t0, Bench::Clock::now());
  }
  state.counters["plain_ms"] = plain * 1e3 / 3;
}
void GifAgainstGiflib(benchmark::State& state) { Compare(state, "GIF", "bench.gif", Giflib); }
void BmpAgainstItsBytes(benchmark::State& state) {
  Compare(state, "BMP", "bench.bmp", [] { return ReadBytes("bench.bmp"); });
}
void PpmAgainstItsBytes(benchmark::State& state) {
  Compare(state, "PPM", "bench.ppm", [] { return ReadBytes("bench.ppm"); });
}

// A memset of a picture's pixels.
unsigned Memset() {
  static std::vector<BYTE> pixels(size_t(W) * H);
  std::memset(pixels.data(), int(pixels[1] + 1), pixels.size());
  benchmark::ClobberMemory();
  return pixels[0];
}

void BmpAgainstAMemset(benchmark::State& state) { Compare(state, "BMP", "bench.bmp", Memset); }
void PcxAgainstAMemset(benchmark::State& state) { Compare(state, "PCX", "bench.pcx", Memset); }
void TgaAgainstAMemset(benchmark::State& state) { Compare(state, "TGA", "bench.tga", Memset); }
void XpmAgainstXpmtoppm(benchmark::State& state) {
  if (!Xpmtoppm("bench.xpm")) {
    state.SkipWithError("xpmtoppm is not installed");
    for (auto _ : state) {
    }
    return;
  }
  Compare(state, "XPM", "bench.xpm", [] { return Xpmtoppm("bench.xpm"); });
}

// A converter against a tool run as a process; skipped without the tool.
void AgainstATool(benchmark::State& state, const char* module, const char* name,
                  std::vector<const char*> tool) {
  if (!RunTool(tool)) {
    state.SkipWithError((std::string(tool[0]) + " is not installed").c_str());
    for (auto _ : state) {
    }
    return;
  }
  Compare(state, module, name, [&] { return RunTool(tool); });
}
void XbmAgainstXbmtopbm(benchmark::State& state) {
  AgainstATool(state, "XBM", "bench.xbm", {"xbmtopbm", "bench.xbm"});
}
void JpegAgainstDjpeg(benchmark::State& state) {
  AgainstATool(state, "JPEG", "bench.jpg", {"djpeg", "-colors", "236", "-dither", "fs", "bench.jpg"});
}

BENCHMARK(JpegAgainstTheLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(GifAgainstGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpAgainstItsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(PpmAgainstItsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpAgainstAMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(PcxAgainstAMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(TgaAgainstAMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(XpmAgainstXpmtoppm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(XbmAgainstXbmtopbm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(JpegAgainstDjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/picturesbenchXXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3];
    IndexColour(i, c);
    Display::SetColor(i, (c[0] + i) % 256, c[1], c[2]);  // near the files' colours, not equal
  }
  Startup::RegisterModules();
  Pictures::Body();
  std::vector<uint8_t> photo = Photo();
  WriteJpeg(photo);
  WriteGif(photo);
  WriteBmp(photo);
  WritePpm(photo);
  WritePcx(photo);
  WriteTga(photo);
  WriteXpm();
  WriteXbm();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"bench.jpg", "bench.gif", "bench.bmp", "bench.ppm", "bench.pcx", "bench.tga", "bench.xpm", "bench.xbm"}) std::remove(f);
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
