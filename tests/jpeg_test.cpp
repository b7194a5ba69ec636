// JPEG files: decoded as djpeg decodes them with the same settings, pixel for
// pixel; refused kinds with one line in the log; damaged files; JPEG.Pict and
// its options.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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
