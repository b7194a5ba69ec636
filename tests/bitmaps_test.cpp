// Off-screen bitmaps: drawing, block copies and pixel packing.
#include <vector>

#include "tests/TestSupport.hpp"
#include "kernel/Bitmaps.hpp"

namespace {

// Checks off-screen bitmaps by drawing into small ones and reading the pixels back, mostly with
// Get. SetUp runs the base set-up and Bitmaps::Body first, then makes a new 32 by 16 bitmap B, so
// no test depends on pixels drawn by another. Make gives Define a buffer of w * h bytes, one per
// pixel, and the tests count on it starting as zeros. Number gives neighbouring rows different
// values, so the copy tests can tell which source row arrived.
class BitmapsTest : public TempDirTest {
 protected:
  Bitmaps::Bitmap B = nullptr;
  void SetUp() override {
    TempDirTest::SetUp();
    Bitmaps::Body();
    B = Make(32, 16);
  }
  static Bitmaps::Bitmap Make(INTEGER w, INTEGER h) {
    Bitmaps::Bitmap b = new Bitmaps::BitmapDesc();
    Bitmaps::Define(b, w, h, 8, NewBytes(size_t(w * h)));
    return b;
  }
  // Each row y holds y * 10 + x in column x.
  void Number(Bitmaps::Bitmap b) {
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) Bitmaps::Dot(b, (y * 10 + x) & 0xFF, x, y, Display::replace);
  }
};

TEST_F(BitmapsTest, DotsRowsAndModes) {
  EXPECT_EQ(B->bpl, 32);
  Bitmaps::Dot(B, 7, 3, 2, Display::replace);
  EXPECT_EQ(B->data[2 * 32 + 3], 7);  // row 0 is the bottom row
  EXPECT_EQ(Bitmaps::Get(B, 3, 2), 7);
  // Invert is an exclusive or with the stored pixel: 7 xor 5 gives 2.
  Bitmaps::Dot(B, 5, 3, 2, Display::invert);
  EXPECT_EQ(Bitmaps::Get(B, 3, 2), 2);
  // The rectangle covers columns 1 to 4 and rows 1 to 3, so (4, 3) is its last corner and (5, 3)
  // and (1, 4) lie just outside.
  Bitmaps::ReplConst(B, 9, 1, 1, 4, 3, Display::paint);
  EXPECT_EQ(Bitmaps::Get(B, 4, 3), 9);
  EXPECT_EQ(Bitmaps::Get(B, 5, 3), 0);
  EXPECT_EQ(Bitmaps::Get(B, 1, 4), 0);
  Bitmaps::ReplConst(B, 1, 1, 1, 4, 3, Display::invert);
  EXPECT_EQ(Bitmaps::Get(B, 1, 1), 8);
  // Outside the bitmap nothing is read or written.
  Bitmaps::Dot(B, 1, 32, 0, Display::replace);
  Bitmaps::Dot(B, 1, -1, 0, Display::replace);
  Bitmaps::ReplConst(B, 3, 30, 14, 10, 10, Display::replace);
  EXPECT_EQ(Bitmaps::Get(B, 31, 15), 3);
  EXPECT_EQ(Bitmaps::Get(B, 40, 40), 0);
  Bitmaps::Clear(B);
  EXPECT_EQ(Bitmaps::Get(B, 31, 15), 0);
}

TEST_F(BitmapsTest, CopyPatternModesAndClipping) {
  SET rows[8];
  for (SET& r : rows) r = 0xF0;  // left four columns clear, right four set
  Display::Pattern p = Display::NewPattern(8, 8, rows);
  Bitmaps::ReplConst(B, 6, 0, 0, 32, 16, Display::replace);
  // Bit 0 of a row is its leftmost column. Replace also writes the clear bits, as 0, so the
  // background of 6 survives only outside the pattern.
  Bitmaps::CopyPattern(B, 2, p, 10, 4, Display::replace);
  EXPECT_EQ(Bitmaps::Get(B, 10, 4), 0);
  EXPECT_EQ(Bitmaps::Get(B, 14, 11), 2);
  EXPECT_EQ(Bitmaps::Get(B, 18, 4), 6);
  // Invert leaves pixels under clear bits alone and turns the others into 6 xor 3 = 5.
  Bitmaps::CopyPattern(B, 3, p, 20, 4, Display::invert);
  EXPECT_EQ(Bitmaps::Get(B, 20, 4), 6);
  EXPECT_EQ(Bitmaps::Get(B, 24, 4), 5);
  // At x = -3 only the five right-hand columns are drawn, at columns 0 to 4.
  Bitmaps::Clear(B);
  for (SET& r : rows) r = 0xFF;
  Display::Pattern full = Display::NewPattern(8, 8, rows);
  Bitmaps::CopyPattern(B, 4, full, -3, 12, Display::paint);
  EXPECT_EQ(Bitmaps::Get(B, 4, 12), 4);
  EXPECT_EQ(Bitmaps::Get(B, 5, 12), 0);
  EXPECT_EQ(Bitmaps::Get(B, 0, 15), 4);
  SET none[1] = {0};
  Bitmaps::CopyPattern(B, 4, Display::NewPattern(0, 0, none), 0, 0, Display::replace);
  // Far positions draw nothing, however near the end of the number range.
  Bitmaps::Clear(B);
  // Adding the pattern size of 8 to INT32_MAX - 3 passes the 32-bit range, so clipping must not
  // depend on that sum wrapping.
  for (LONGINT far : {INT32_MAX - 3, INT32_MIN + 3}) {
    Bitmaps::CopyPattern(B, 4, full, far, 0, Display::replace);
    Bitmaps::CopyPattern(B, 4, full, 0, far, Display::replace);
  }
  for (LONGINT i = 0; i < B->bpl * B->height; ++i) ASSERT_EQ(B->data[i], 0) << i;
}

TEST_F(BitmapsTest, ReplPatternRowsStartAtTheRectangle) {
  SET rows[2] = {0xFFFF, 0x0000};  // 16 by 2: bottom row set, top row clear
  Display::Pattern p = Display::NewPattern(16, 2, rows);
  // Rows 3 to 8 are filled, with pattern row (y - 3) mod 2. Row 9 would be a set row again, so its
  // 0 proves the height limit.
  Bitmaps::ReplPattern(B, 9, p, 0, 3, 32, 6, Display::paint);
  EXPECT_EQ(Bitmaps::Get(B, 0, 3), 9);
  EXPECT_EQ(Bitmaps::Get(B, 0, 4), 0);
  EXPECT_EQ(Bitmaps::Get(B, 31, 5), 9);
  EXPECT_EQ(Bitmaps::Get(B, 0, 9), 0);
  // Columns are in phase with the bitmap's origin.
  SET one[1] = {0x1};
  // Pixels are set where x is a multiple of 4, here 4 and 8; counting from the rectangle's left
  // edge would give 2, 6 and 10.
  Bitmaps::ReplPattern(B, 7, Display::NewPattern(4, 1, one), 2, 12, 10, 1, Display::replace);
  EXPECT_EQ(Bitmaps::Get(B, 4, 12), 7);
  EXPECT_EQ(Bitmaps::Get(B, 2, 12), 0);
  EXPECT_EQ(Bitmaps::Get(B, 8, 12), 7);
}

TEST_F(BitmapsTest, CopyBlockOverlapsWithoutRepeatedRows) {
  Number(B);
  // Copying upwards must take the top rows first; bottom first would spread row 0 over all the
  // others.
  Bitmaps::CopyBlock(B, B, 0, 0, 32, 15, 0, 1);  // one row up onto itself
  for (int y = 1; y < 16; ++y) ASSERT_EQ(Bitmaps::Get(B, 5, y), ((y - 1) * 10 + 5) & 0xFF) << y;
  Number(B);
  Bitmaps::CopyBlock(B, B, 0, 1, 32, 15, 0, 0);  // and down
  for (int y = 0; y < 15; ++y) ASSERT_EQ(Bitmaps::Get(B, 5, y), ((y + 1) * 10 + 5) & 0xFF) << y;
  // Large overlapping copies go through several strips.
  Bitmaps::Bitmap big = Make(1000, 300);
  Number(big);
  Bitmaps::CopyBlock(big, big, 0, 0, 1000, 299, 0, 1);
  for (int y = 1; y < 300; ++y) ASSERT_EQ(Bitmaps::Get(big, 3, y), ((y - 1) * 10 + 3) & 0xFF) << y;
}

TEST_F(BitmapsTest, CopyBlockClipsToTheDestination) {
  Number(B);
  Bitmaps::Bitmap d = Make(20, 8);
  // The first five source columns fall off the left edge, so column 0 receives source pixel (7,
  // 1), which is 17, and the copy ends at column 14.
  Bitmaps::CopyBlock(B, d, 2, 1, 20, 3, -5, 0);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(Bitmaps::Get(d, x, 0), 10 + 2 + 5 + x) << x;
  EXPECT_EQ(Bitmaps::Get(d, 15, 0), 0);
  // Only columns 10 to 19 and rows 5 to 7 fit; (19, 7) comes from source (9, 2).
  Bitmaps::CopyBlock(B, d, 0, 0, 40, 40, 10, 5);
  EXPECT_EQ(Bitmaps::Get(d, 19, 7), 2 * 10 + 9);
  Bitmaps::CopyBlock(B, d, 0, 0, 5, 5, 20, 0);  // wholly outside: nothing
}

TEST_F(BitmapsTest, PixelPacking) {
  // The first pixel goes into the lowest bits. At depth 1 only a pixel's lowest bit counts, so 1,
  // 2, 3 and a final 5 set bits 0, 2 and 7, giving 0x85; set bits unpack as 15, which is why
  // unpacked can differ from pixels.
  struct Case {
    LONGINT depth;
    std::vector<BYTE> pixels;
    BYTE packed;
    std::vector<BYTE> unpacked;
  } cases[] = {
      {1, {15, 0, 0, 0, 0, 0, 0, 0}, 0x01, {15, 0, 0, 0, 0, 0, 0, 0}},
      {1, {1, 2, 3, 0, 0, 0, 0, 5}, 0x85, {15, 0, 15, 0, 0, 0, 0, 15}},
      {4, {3, 12}, 0xC3, {3, 12}},
      {4, {0x13, 0xFC}, 0xC3, {3, 12}},
      {8, {200}, 200, {200}},
  };
  for (const Case& c : cases) {
    LONGINT pos = 0;
    BYTE b = 0;
    Bitmaps::GetPix(c.pixels.data(), LONGINT(c.pixels.size()), pos, b, c.depth);
    EXPECT_EQ(b, c.packed) << c.depth;
    EXPECT_EQ(pos, LONGINT(c.pixels.size()));
    // The 0xAA filling makes a byte that PutPix fails to write show up in the comparison.
    std::vector<BYTE> out(c.unpacked.size(), 0xAA);
    pos = 0;
    Bitmaps::PutPix(out.data(), pos, LONGINT(out.size()), c.packed, c.depth);
    EXPECT_EQ(out, c.unpacked) << c.depth;
  }
  // With three places left before the limit, three bytes are written and pos
  // still moves over all eight.
  std::vector<BYTE> out(8, 0xAA);
  LONGINT pos = 2;
  // The limit 5 is an index into the buffer, not a count: from pos 2 it allows indices 2, 3 and 4.
  Bitmaps::PutPix(out.data(), pos, 5, 0xFF, 1);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(out, (std::vector<BYTE>{0xAA, 0xAA, 15, 15, 15, 0xAA, 0xAA, 0xAA}));
}

TEST_F(BitmapsTest, DisplayBlockShowsThroughThePalette) {
  Display::SetColor(4, 1, 2, 3);
  Bitmaps::ReplConst(B, 4, 0, 0, 32, 16, Display::replace);
  Bitmaps::DisplayBlock(B, 0, 0, 32, 16, 0, 0, Display::replace);
  uint32_t v;
  std::memcpy(&v, Display::disp->fb + (767 * 1024 + 31) * 4, 4);
  EXPECT_EQ(v, 0x010203u);
}

}  // namespace
