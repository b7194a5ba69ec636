// Foreign pictures of 1024 by 768 pixels read through their converters, each
// reported as a ratio to a baseline measured in the same run ("ratio": how
// many times slower): a JPEG against the JPEG library's own decoding loop
// with the same settings (fast integer transform, one-pass quantisation to
// 236 colours, Floyd-Steinberg dithering), a 256-colour GIF against giflib,
// and an 8-bit BMP and a P6 PPM against reading their bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
#include "pictures/PPM.hpp"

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

unsigned LibraryJpeg() {
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  std::FILE* f = std::fopen("bench.jpg", "rb");
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  c.quantize_colors = TRUE;
  c.two_pass_quantize = FALSE;
  c.desired_number_of_colors = 236;
  c.dither_mode = JDITHER_FS;
  c.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&c);
  std::vector<JSAMPLE> row(c.output_width);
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

void JpegAgainstTheLibrary(benchmark::State& state) { Compare(state, "JPEG", "bench.jpg", LibraryJpeg); }
void GifAgainstGiflib(benchmark::State& state) { Compare(state, "GIF", "bench.gif", Giflib); }
void BmpAgainstItsBytes(benchmark::State& state) {
  Compare(state, "BMP", "bench.bmp", [] { return ReadBytes("bench.bmp"); });
}
void PpmAgainstItsBytes(benchmark::State& state) {
  Compare(state, "PPM", "bench.ppm", [] { return ReadBytes("bench.ppm"); });
}

BENCHMARK(JpegAgainstTheLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(GifAgainstGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpAgainstItsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(PpmAgainstItsBytes)->Unit(benchmark::kMillisecond);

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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"bench.jpg", "bench.gif", "bench.bmp", "bench.ppm"}) std::remove(f);
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
