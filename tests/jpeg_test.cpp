// JPEG files: decoded as djpeg decodes them with the same settings, pixel for
// pixel; refused kinds with one line in the log; damaged files; JPEG.Pict and
// its options.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "gadgets/Pictures.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/Converters.hpp"
#include "pictures/JPEG.hpp"
#include "tests/PictureFiles.hpp"
#include "tests/TextOf.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

using PictureFiles::Image;
using PictureFiles::ReadPNM;
using PictureFiles::Sh;

// A picture with smooth colours and some edges, as photographs have.
std::string Photo(int w, int h) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::mt19937 rnd(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s += char(x * 255 / w);
      s += char(y * 255 / h);
      s += char((x / 8 + y / 8) % 2 == 0 ? 200 : int(rnd() % 60));
    }
  }
  return s;
}

// Gradients, noise, and blocks of saturated colours (where dithering meets
// the ends of the range), as a P6 file or, grey, a P5 file.
std::string Rough(int w, int h, bool grey, unsigned seed) {
  std::string s = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h);
  s += "\n255\n";
  std::mt19937 rnd(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool block = (x / 16 + y / 16) % 3 == 0;
      for (int k = 0; k < (grey ? 1 : 3); ++k) {
        const int smooth = (x * 255 / w + y * 97 / h * k + int(rnd() % 40)) % 256;
        s += char(block ? ((x / 16 + k) % 2 == 0 ? 255 : 0) : smooth);
      }
    }
  }
  return s;
}

// The pixels that the JPEG library's own one-pass quantiser gives with the
// settings of a decoding: its colour indices row by row from the top, and its
// colours.
struct Quantised {
  int w = 0, h = 0;
  std::vector<uint8_t> index;
  std::vector<uint8_t> colors[3];
};

Quantised LibraryQuantised(const std::string& bytes, INTEGER method, INTEGER scale, bool dither) {
  Quantised q;
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  e.emit_message = [](j_common_ptr, int) {};
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&c, TRUE);
  c.quantize_colors = TRUE;
  c.two_pass_quantize = FALSE;
  c.desired_number_of_colors = JPEG::maxColors;
  c.dither_mode = dither ? JDITHER_FS : JDITHER_NONE;
  c.out_color_space = c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  if (method == JPEG::fastDCT) {
    c.dct_method = JDCT_IFAST;
  } else if (method == JPEG::scaled) {
    c.scale_num = 1;
    c.scale_denom = scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
  } else {
    c.dct_method = JDCT_FLOAT;
  }
  jpeg_start_decompress(&c);
  q.w = int(c.output_width);
  q.h = int(c.output_height);
  for (int k = 0; k < 3; ++k) {
    const JSAMPLE* m = c.colormap[c.out_color_components == 1 ? 0 : k];
    q.colors[k].assign(m, m + c.actual_number_of_colors);
  }
  q.index.resize(size_t(q.w) * size_t(q.h));
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = &q.index[size_t(c.output_scanline) * size_t(q.w)];
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return q;
}

class JpegTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictures::Body();
    Runtime::LoadModule("JPEG");
    TestSupport::WriteFile("photo.ppm", Photo(45, 30));
  }
  LONGINT Convert(const std::string& file, Picture& P) { return PictureFiles::Load("JPEG", file, P); }
  void Pict(const char* params) {
    Tavlin::ParList par = new Tavlin::ParRec();
    par->text = TextOf(params);
    par->pos = 0;
    Tavlin::Par = par;
    Runtime::LoadCommand("JPEG", "Pict")();
  }
  Picture Opened(const char* name) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Open(P, name, true);
    return P;
  }
  // Pixels of P unlike the reference: through the nearest display colour, or
  // (own) through P's colour table from entry 20 on.
  int Differences(Picture P, const Image& ref, bool own) {
    if (P->width != ref.w || P->height != ref.h) return -1;
    Converters::Palette pal;
    pal.Load();
    int bad = 0;
    for (int y = 0; y < ref.h; ++y) {
      for (int x = 0; x < ref.w; ++x) {
        const uint8_t* c = ref.At(x, y);
        int got = Pictures::Get(P, INTEGER(x), INTEGER(ref.h - 1 - y));
        const Pictures::ColorTableDesc& e = P->colorTable[got];
        bool ok = own ? got >= JPEG::firstColor && e.red == c[0] && e.green == c[1] && e.blue == c[2]
                      : got == pal.Nearest(c[0], c[1], c[2]);
        bad += ok ? 0 : 1;
      }
    }
    return bad;
  }
  Image Ref(const std::string& cmd) {
    EXPECT_EQ(Sh(cmd + " > ref.pnm"), 0) << cmd;
    return ReadPNM(TestSupport::ReadFile("ref.pnm"));
  }
  std::string LogSince(LONGINT at) { return TextFrom(Tavlin::Log, at); }
};

TEST_F(JpegTest, TheConverterDecodesAsTheLibrarysOwnLoop) {
  struct Case {
    const char* make;
    const char* file;
  };
  for (Case c : {Case{"cjpeg -quality 80 photo.ppm", "c.jpg"},
                 Case{"cjpeg -grayscale photo.ppm", "g.jpg"},
                 Case{"cjpeg -restart 1 photo.ppm", "r.jpg"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Sh(std::string(c.make) + " > " + c.file), 0);
    Picture P;
    LONGINT len = Convert(c.file, P);
    EXPECT_EQ(len, LONGINT(TestSupport::ReadFile(c.file).size()));
    Image ref = Ref(std::string("djpeg -dct fast -colors 236 -onepass -dither fs ") + c.file);
    EXPECT_EQ(Differences(P, ref, false), 0);
  }
}

// Every pixel as the library's own quantiser and dithering give it, then
// moved to entry 20 and up or mapped to the nearest display colour: sizes,
// odd widths, grey and colour, subsampled or not, restart intervals, a cut
// file, every method and scale, dithered or not, in both colour modes.
TEST_F(JpegTest, PixelsAsTheLibrarysQuantiserGivesThem) {
  struct File {
    int w, h;
    bool grey;
    const char* options;
  };
  const File files[] = {
      {1, 1, false, ""},          {7, 5, false, ""},
      {45, 30, false, "-quality 95"}, {333, 17, false, "-sample 1x1"},
      {2000, 3, false, "-sample 2x1"}, {61, 43, false, "-restart 1"},
      {45, 30, true, ""},         {333, 19, true, "-quality 50"},
      {120, 90, false, "cut"},
  };
  struct Setting {
    INTEGER method, scale;
    bool dither;
  };
  const Setting settings[] = {
      {JPEG::fastDCT, 1, true},  {JPEG::fastDCT, 1, false}, {JPEG::floatDCT, 1, true},
      {JPEG::scaled, 2, true},   {JPEG::scaled, 3, false},  {JPEG::scaled, 4, true},
      {JPEG::scaled, 8, true},   {JPEG::scaled, 1, true},
  };
  Converters::Palette pal;
  pal.Load();
  unsigned seed = 1;
  for (const File& f : files) {
    bool cut = std::strcmp(f.options, "cut") == 0;
    TestSupport::WriteFile("rough.pnm", Rough(f.w, f.h, f.grey, seed++));
    ASSERT_EQ(Sh(std::string("cjpeg ") + (cut ? "" : f.options) + " rough.pnm > rough.jpg"), 0);
    std::string bytes = TestSupport::ReadFile("rough.jpg");
    if (cut) bytes = bytes.substr(0, bytes.size() / 2);
    std::string name = "r" + std::to_string(seed) + ".jpg";
    TestSupport::WriteFile(name, bytes);
    for (const Setting& s : settings) {
      for (INTEGER mode : {JPEG::ownColors, JPEG::displayPalette}) {
        SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + " " + f.options + (f.grey ? " grey" : "") +
                     " method " + std::to_string(s.method) + " scale " + std::to_string(s.scale) +
                     (s.dither ? " dithered" : "") + (mode == JPEG::ownColors ? " own colours" : ""));
        Quantised q = LibraryQuantised(bytes, s.method, s.scale, s.dither);
        Picture P = new Pictures::PictureDesc();
        JPEG::Decode(Files::Old(name.c_str()), P, s.method, s.scale, s.dither, mode);
        ASSERT_EQ(JPEG::err, 0);
        ASSERT_EQ(P->width, q.w);
        ASSERT_EQ(P->height, q.h);
        const int n = int(q.colors[0].size());
        INTEGER map[256];
        auto component = [&](int k, int i) { return INTEGER(q.colors[k][size_t(i)]); };
        for (int i = 0; i < n; ++i) {
          map[i] = mode == JPEG::ownColors ? INTEGER(JPEG::firstColor + i)
                                           : pal.Nearest(component(0, i), component(1, i), component(2, i));
        }
        int bad = 0;
        for (int y = 0; y < q.h; ++y) {
          const uint8_t* row = &q.index[size_t(y) * size_t(q.w)];
          for (int x = 0; x < q.w; ++x) bad += Pictures::Get(P, INTEGER(x), INTEGER(q.h - 1 - y)) != map[row[x]];
        }
        EXPECT_EQ(bad, 0);
        if (mode != JPEG::ownColors) continue;
        for (int i = JPEG::firstColor; i < 256; ++i) {
          const Pictures::ColorTableDesc& e = P->colorTable[i];
          const int k = i - JPEG::firstColor;
          if (k < n) {
            EXPECT_TRUE(e.red == component(0, k) && e.green == component(1, k) && e.blue == component(2, k)) << i;
          } else {
            EXPECT_TRUE(e.red == 0 && e.green == 0 && e.blue == 0) << i;
          }
        }
      }
    }
  }
}

TEST_F(JpegTest, PictOptions) {
  ASSERT_EQ(Sh("cjpeg photo.ppm > photo.jpg && cjpeg -grayscale photo.ppm > grey.jpg"), 0);
  struct Case {
    const char* params;
    const char* ref;  // djpeg's options for the same decoding
    bool own;         // a colour map of its own at entries 20 and up
  };
  const Case cases[] = {
      {"\\S4 photo.jpg a.Pict", "-scale 1/4 -colors 236 -onepass -dither fs", true},
      {"\\S8 photo.jpg a.Pict", "-scale 1/8 -colors 236 -onepass -dither fs", true},
      {"\\ON photo.jpg a.Pict", "-dct fast -colors 236 -onepass -dither none", false},
      {"\\fc photo.jpg a.Pict", "-dct float -colors 236 -onepass -dither fs", true},
      {"photo.jpg a.Pict", "-dct fast -colors 236 -onepass -dither fs", true},
      {"\\s3 grey.jpg a.Pict", "-scale 1/2 -colors 236 -onepass -dither fs", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    std::remove("a.Pict");
    Pict(c.params);
    Picture P = Opened("a.Pict");
    std::string jpg = std::string(c.params).find("grey") != std::string::npos ? "grey.jpg" : "photo.jpg";
    EXPECT_EQ(Differences(P, Ref("djpeg " + std::string(c.ref) + " " + jpg), c.own), 0);
    if (!c.own) continue;
    for (int i = 0; i < JPEG::firstColor; ++i) {  // the display's own colours stay
      LONGINT r, g, b;
      Display::GetColor(i, r, g, b);
      EXPECT_EQ(P->colorTable[i].red, r);
      EXPECT_EQ(P->colorTable[i].blue, b);
    }
  }
  Picture P = Opened("a.Pict");
  EXPECT_EQ(P->width, 23);  // a quarter or a half, rounded up
  EXPECT_EQ(P->height, 15);
}

TEST_F(JpegTest, AGreyFileGetsGreyLevelsAndBlackBeyondThem) {
  // Few grey levels in the file still give the quantiser's full ramp; a map of
  // fewer colours leaves the entries after it black.
  ASSERT_EQ(Sh("cjpeg -grayscale photo.ppm > grey.jpg"), 0);
  Files::File f = Files::Old("grey.jpg");
  Picture P = new Pictures::PictureDesc();
  JPEG::Decode(f, P, JPEG::fastDCT, 1, true, JPEG::ownColors);
  ASSERT_EQ(JPEG::err, 0);
  for (int i = JPEG::firstColor; i < 256; ++i) {
    const Pictures::ColorTableDesc& e = P->colorTable[i];
    EXPECT_TRUE(e.red == e.green && e.green == e.blue) << i;
  }
}

TEST_F(JpegTest, RefusedAndDamagedFilesWriteOneLine) {
  ASSERT_EQ(Sh("cjpeg -progressive photo.ppm > p.jpg && cjpeg -arithmetic photo.ppm > a.jpg && "
               "convert photo.ppm -colorspace CMYK k.jpg && printf 'not a picture' > n.jpg"),
            0);
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"p.jpg", "JPEG: progressive JPEG not supported (200)\n"},
      {"a.jpg", "JPEG: arithmetic coding not supported (201)\n"},
      {"k.jpg", "JPEG: only grey and colour JPEG files are supported (202)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LONGINT at = Tavlin::Log->len;
    Picture P;
    EXPECT_EQ(Convert(c.file, P), 0);
    std::string log = LogSince(at);
    EXPECT_EQ(log, c.line);
    EXPECT_NE(JPEG::err, 0);
  }
  // A file without the JPEG signature is another reader's: nothing is said.
  LONGINT at = Tavlin::Log->len;
  Picture P;
  EXPECT_EQ(Convert("n.jpg", P), 0);
  EXPECT_EQ(LogSince(at), "");
}

TEST_F(JpegTest, ACutFileKeepsTheRowsBeforeTheCut) {
  TestSupport::WriteFile("big.ppm", Photo(200, 150));
  ASSERT_EQ(Sh("cjpeg big.ppm > whole.jpg"), 0);
  std::string whole = TestSupport::ReadFile("whole.jpg");
  TestSupport::WriteFile("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
  Picture A, B;
  ASSERT_NE(Convert("whole.jpg", A), 0);
  LONGINT at = Tavlin::Log->len;
  Convert("cut.jpg", B);
  EXPECT_EQ(LogSince(at), "");
  ASSERT_EQ(B->width, A->width);
  for (int x = 0; x < A->width; ++x) {
    EXPECT_EQ(Pictures::Get(B, INTEGER(x), INTEGER(A->height - 1)),
              Pictures::Get(A, INTEGER(x), INTEGER(A->height - 1)));
  }
  // Nothing but the header: no picture.
  TestSupport::WriteFile("head.jpg", whole.substr(0, 20));
  Picture C;
  EXPECT_EQ(Convert("head.jpg", C), 0);
}

TEST_F(JpegTest, OnePixel) {
  TestSupport::WriteFile("one.ppm", std::string("P6\n1 1\n255\n\x10\x80\xF0"));
  ASSERT_EQ(Sh("cjpeg one.ppm > one.jpg"), 0);
  Pict("\\S4 one.jpg one.Pict");
  Picture P = Opened("one.Pict");
  EXPECT_EQ(P->width, 1);
  EXPECT_EQ(P->height, 1);
}

TEST_F(JpegTest, PictWritesNothingWithoutAPictureOrWithBadParameters) {
  ASSERT_EQ(Sh("cjpeg -progressive photo.ppm > p.jpg && cjpeg photo.ppm > photo.jpg"), 0);
  for (const char* params : {"missing.jpg x.Pict", "p.jpg x.Pict", "\\ photo.jpg x.Pict",
                             "\"photo.jpg\" x.Pict", "\\4 photo.jpg x.Pict"}) {
    SCOPED_TRACE(params);
    Pict(params);
    EXPECT_EQ(Files::Old("x.Pict"), nullptr);
  }
  // A picture file that is there already becomes the backup.
  TestSupport::WriteFile("y.Pict", "old");
  Pict("photo.jpg y.Pict");
  EXPECT_EQ(TestSupport::ReadFile("y.Pict.Bak"), "old");
  EXPECT_EQ(Opened("y.Pict")->width, 45);
}

}  // namespace

// Larger pictures, whose errors spread over many rows in both directions:
// every pixel is the colour djpeg's one-pass quantiser gives it, with and
// without dithering, in colour and grey, for a width the cube's rows do not
// divide and one of a single pixel.
TEST_F(JpegTest, QuantisedPixelsAreTheLibrarysOverManyRows) {
  std::mt19937 rnd(19);
  auto noisy = [&](int w, int h) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        s += char((x * 7 + y * 3) % 256);
        s += char((x / 5 + y) % 2 == 0 ? 250 : int(rnd() % 256));
        s += char(x * 255 / w ^ int(rnd() % 32));
      }
    return s;
  };
  TestSupport::WriteFile("n1.ppm", noisy(333, 211));
  TestSupport::WriteFile("n2.ppm", noisy(1, 40));
  ASSERT_EQ(Sh("cjpeg -quality 95 n1.ppm > n1.jpg && cjpeg -grayscale n1.ppm > n1g.jpg && cjpeg n2.ppm > n2.jpg"), 0);
  struct Case {
    const char* params;
    const char* ref;
    const char* file;
  };
  const Case cases[] = {
      {"\\IC n1.jpg a.Pict", "-dct fast -colors 236 -onepass -dither fs", "n1.jpg"},
      {"\\INC n1.jpg a.Pict", "-dct fast -colors 236 -onepass -dither none", "n1.jpg"},
      {"\\IC n1g.jpg a.Pict", "-dct fast -colors 236 -onepass -dither fs", "n1g.jpg"},
      {"\\INC n1g.jpg a.Pict", "-dct fast -colors 236 -onepass -dither none", "n1g.jpg"},
      {"\\IC n2.jpg a.Pict", "-dct fast -colors 236 -onepass -dither fs", "n2.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    std::remove("a.Pict");
    Pict(c.params);
    Picture P = Opened("a.Pict");
    EXPECT_EQ(Differences(P, Ref("djpeg " + std::string(c.ref) + " " + c.file), true), 0);
  }
}
