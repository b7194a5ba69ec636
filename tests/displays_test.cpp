// The frame-buffer driver operations, read back from the frame buffer.
#include <iterator>
#include <random>
#include <vector>

#include "tests/TestSupport.hpp"
#include "kernel/Displays.hpp"
#include "kernel/QyxPal.hpp"

namespace {

struct UpdateRec {
  int x, y, w, h;
};
std::vector<UpdateRec> updates;
void CountUpdate(int x, int y, int w, int h) { updates.push_back({x, y, w, h}); }

class DisplaysTest : public ::testing::Test {
 protected:
  Displays::Display d = nullptr;

  void Make(LONGINT w, LONGINT h, LONGINT format = 4) {
    d = new Displays::DisplayDesc();
    d->width = w;
    d->height = h;
    d->format = format;
    d->unit = 10000;
    LONGINT len = w * h * format;
    d->InitFrameBuffer(NewBytes(size_t(len)), len);
    updates.clear();
  }
  void SetUp() override {
    QyxPal::update = &CountUpdate;
    Make(16, 8);
  }
  uint32_t Pix(LONGINT x, LONGINT y) {
    uint32_t v;
    std::memcpy(&v, d->fb + (y * d->width + x) * 4, 4);
    return v;
  }
  void SetPix(LONGINT x, LONGINT y, uint32_t v) { std::memcpy(d->fb + (y * d->width + x) * 4, &v, 4); }
};

TEST_F(DisplaysTest, ColourWordStoredBlueGreenRedZero) {
  d->Dot(0x123456, 3, 2);
  const BYTE* p = d->fb + (2 * 16 + 3) * 4;
  EXPECT_EQ(p[0], 0x56);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x12);
  EXPECT_EQ(p[3], 0x00);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].x, 3);
  EXPECT_EQ(updates[0].y, 2);
  EXPECT_EQ(updates[0].w, 1);
}

TEST_F(DisplaysTest, EmptyAndTransparentOperationsChangeNothing) {
  d->Fill(0x00FF00, 1, 1, 3, 3);
  std::vector<BYTE> before(d->fb, d->fb + d->fbLen);
  updates.clear();
  BYTE mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  d->Fill(0xFF0000, 0, 0, 0, 5);
  d->Fill(0xFF0000, 0, 0, 5, 0);
  d->Fill(LONGINT(0x80FF0000u), 0, 0, 5, 5);
  d->Mask(mask, 4, 0, 1, 0xFF0000, 0x0000FF, 0, 0, 0, 4);
  d->Mask(mask, 4, 0, 1, 0xFF0000, 0x0000FF, 0, 0, 4, 0);
  d->Copy(0, 0, 0, 4, 5, 0);
  d->Copy(0, 0, 4, 0, 5, 0);
  d->Dot(LONGINT(0x80FFFFFFu), 2, 2);
  EXPECT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), before);
  EXPECT_TRUE(updates.empty());
}

TEST_F(DisplaysTest, InvertingBlackFlipsAllBits) {
  SetPix(5, 5, 0x00FF00FF);
  d->Dot(Displays::invertBit, 5, 5);
  EXPECT_EQ(Pix(5, 5), 0xFF00FF00u);
  SetPix(6, 5, 0x00000010);
  d->Dot(Displays::invertBit | 0x000011, 6, 5);
  EXPECT_EQ(Pix(6, 5), 0x00000001u);
}

TEST_F(DisplaysTest, FillReplacesAndInverts) {
  d->Fill(0x0000FF, 2, 1, 4, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      EXPECT_EQ(Pix(x, y), inside ? 0x0000FFu : 0u) << x << "," << y;
    }
  d->Fill(Displays::invertBit | 0x0000FF, 4, 0, 4, 8);
  EXPECT_EQ(Pix(4, 2), 0u);        // blue XOR blue
  EXPECT_EQ(Pix(7, 0), 0x0000FFu);  // black XOR blue
  EXPECT_EQ(Pix(2, 2), 0x0000FFu);  // outside the inverted area
}

// Rows narrower than the frame buffer at every alignment, with the
// processor's masked stores, with AVX2 and without either, over a
// background of noise, narrow ones as many rows high as the stores take
// at a time and more; and long rows, up to whole rows of a wide frame
// buffer (one run in memory).
TEST_F(DisplaysTest, FillsOfEveryWidthAndPlaceSetJustTheirPixels) {
  const bool kept = Displays::maskedStores, keptRows = Displays::vectorRows;
  std::mt19937 rnd(5);
  auto check = [&](LONGINT x, LONGINT w, int way, LONGINT h = 4) {
    const LONGINT W = d->width;
    for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
    std::vector<BYTE> want(d->fb, d->fb + d->fbLen);
    for (LONGINT y = 1; y < 1 + h; ++y)
      for (LONGINT j = x; j < x + w; ++j) std::memcpy(want.data() + (y * W + j) * 4, "\x56\x34\x12\x00", 4);
    d->Fill(0x123456, x, 1, w, h);
    ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), want)
        << "x " << x << " w " << w << " h " << h << " way " << way;
  };
  for (int stores : {0, 1, 2}) {
    Displays::maskedStores = kept && stores == 0;
    Displays::vectorRows = keptRows && stores == 1;
    Make(120, 6);
    for (LONGINT x = 0; x < 17; ++x)
      for (LONGINT w = 1; x + w <= 120; w += w < 40 ? 1 : 7) check(x, w, stores);
    // Rows are stored a few at a time: every count of the last few.
    Make(120, 12);
    for (LONGINT h : {1, 2, 3, 5, 6, 7, 9, 10})
      for (LONGINT x : {0, 3})
        for (LONGINT w = 1; w <= 20; ++w) check(x, w, stores, h);
    Make(1100, 6);
    for (LONGINT x : {0, 1, 3, 7, 9})
      for (LONGINT w : {511, 512, 513, 519, 520, 521, 1024, 1090})
        if (x + w <= 1100) check(x, w, stores);
    check(0, 1100, stores);
  }
  Displays::maskedStores = kept;
  Displays::vectorRows = keptRows;
}

// Images of indices inside their array, with the processor's gathers and
// without: rows of every width up to a few vectors long and at every offset
// within one, each pixel the value of its index and the pixels beside the
// rows untouched.
TEST_F(DisplaysTest, IndexedRowsOfEveryWidthTakeTheirValues) {
  const bool kept = Displays::indexGathers;
  std::mt19937 rnd(3);
  uint32_t values[256];
  for (uint32_t& v : values) v = uint32_t(rnd());
  std::vector<BYTE> data(400);
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7 + i / 256);  // all 256 indices
  for (bool gathers : {true, false}) {
    Displays::indexGathers = kept && gathers;
    Make(90, 4);
    for (LONGINT w = 1; w <= 80; ++w)
      for (LONGINT at : {0, 1, 5, 9, 200}) {
        for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
        std::vector<BYTE> want(d->fb, d->fb + d->fbLen);
        const LONGINT x = at % 7;
        for (LONGINT r = 0; r < 2; ++r)
          for (LONGINT j = 0; j < w; ++j)
            Displays::StorePixel(want.data() + ((1 + r) * 90 + x + j) * 4, values[data[size_t(at + r * w + j)]], 4);
        d->Indexed(data.data(), LONGINT(data.size()), at, w, values, x, 1, w, 2);
        ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), want) << "w " << w << " at " << at << " gathers " << gathers;
      }
  }
  Displays::indexGathers = kept;
}

// Images of indices in runs, as drawings have them: runs of one index up to
// a few vectors long, so that eights and thirty-twos of indices hold one,
// two or more of them and runs cross every vector boundary. Rows of every
// width and start, under several maps of indices to values (indices sharing
// a value included), draw the pixels the plain path draws.
TEST_F(DisplaysTest, IndexedRunsTakeTheValuesOfThePlainPath) {
  const bool kept = Displays::indexGathers;
  std::mt19937 rnd(11);
  std::vector<BYTE> data;
  while (data.size() < 4000) {
    const size_t n = rnd() % 4 == 0 ? 1 + rnd() % 3 : 1 + rnd() % 40;
    data.insert(data.end(), n, BYTE(rnd() % 6 == 0 ? data.empty() ? 0 : data.back() ^ 1 : rnd()));
  }
  std::vector<uint32_t> maps[4];
  for (int i = 0; i < 256; ++i) {
    maps[0].push_back(uint32_t(rnd()));
    maps[1].push_back(uint32_t(i));
    maps[2].push_back(0x00123456u);
    maps[3].push_back(uint32_t(i / 2) * 0x010101u);
  }
  Make(200, 2);
  for (const auto& values : maps)
    for (LONGINT w = 1; w <= 140; w += w < 64 ? 1 : 19)
      for (LONGINT at = 0; at < 3000; at += 1 + LONGINT(rnd() % 97)) {
        const LONGINT x = at % 41;
        Displays::indexGathers = false;
        for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
        std::vector<BYTE> before(d->fb, d->fb + d->fbLen);
        d->Indexed(data.data(), LONGINT(data.size()), at, w, values.data(), x, 0, w, 2);
        std::vector<BYTE> want(d->fb, d->fb + d->fbLen);
        std::copy(before.begin(), before.end(), d->fb);
        Displays::indexGathers = kept;
        d->Indexed(data.data(), LONGINT(data.size()), at, w, values.data(), x, 0, w, 2);
        ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), want) << "w " << w << " at " << at;
      }
  Displays::indexGathers = kept;
}

#if defined(__x86_64__)
// The masked stores are used where the compiler's own probe of the processor
// finds them too.
TEST(DisplaysCpu, MaskedStoresWhereTheProcessorHasThem) {
  __builtin_cpu_init();
  EXPECT_EQ(Displays::maskedStores, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"));
}
#endif

TEST_F(DisplaysTest, FillReportsOneRectanglePerStrip) {
  Make(1024, 40);
  d->Fill(0x808080, 0, 0, 1024, 40);  // 4096 bytes a row: 15 rows a strip
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].y, 0);
  EXPECT_EQ(updates[0].h, 15);
  EXPECT_EQ(updates[1].y, 15);
  EXPECT_EQ(updates[2].y, 30);
  EXPECT_EQ(updates[2].h, 10);
  EXPECT_EQ(Pix(1023, 39), 0x808080u);
}

TEST_F(DisplaysTest, MaskDrawsBitsInBothColours) {
  // Two rows of 8 pixels: 0x81 (outer pixels) and 0x0F (left half).
  BYTE mask[2] = {0x81, 0x0F};
  d->Fill(0x00FF00, 0, 0, 16, 8);
  d->Mask(mask, 2, 0, 1, 0xFF0000, LONGINT(0x80000000u), 4, 2, 8, 2);
  EXPECT_EQ(Pix(4, 2), 0xFF0000u);
  EXPECT_EQ(Pix(5, 2), 0x00FF00u);  // transparent background: untouched
  EXPECT_EQ(Pix(11, 2), 0xFF0000u);
  EXPECT_EQ(Pix(7, 3), 0xFF0000u);
  EXPECT_EQ(Pix(8, 3), 0x00FF00u);
  d->Mask(mask, 2, 0, 1, 0xFF0000, 0x0000FF, 4, 2, 8, 2);
  EXPECT_EQ(Pix(5, 2), 0x0000FFu);
}

TEST_F(DisplaysTest, MaskWithNegativeStrideStartsAtTheHighestRow) {
  BYTE mask[3] = {0x01, 0x02, 0x04};  // row k has pixel k set
  d->Mask(mask, 3, 16, -1, 0xFFFFFF, 0, 0, 0, 3, 3);
  EXPECT_EQ(Pix(2, 0), 0xFFFFFFu);  // first drawn row is the last byte
  EXPECT_EQ(Pix(1, 1), 0xFFFFFFu);
  EXPECT_EQ(Pix(0, 2), 0xFFFFFFu);
  EXPECT_EQ(Pix(0, 0), 0u);
}

TEST_F(DisplaysTest, MaskBitsBeyondTheArrayReadAsZero) {
  BYTE mask[1] = {0xFF};
  d->Mask(mask, 1, 0, 1, 0xFFFFFF, 0x0000FF, 0, 0, 12, 2);
  EXPECT_EQ(Pix(7, 0), 0xFFFFFFu);
  EXPECT_EQ(Pix(8, 0), 0x0000FFu);
  EXPECT_EQ(Pix(0, 1), 0x0000FFu);
}

// Each row gets its own colour, so a shifted or repeated row shows.
void PaintRows(Displays::Display d, LONGINT h) {
  for (LONGINT y = 0; y < h; ++y) d->Fill(0x010000 * (y + 1) + 7, 0, y, d->width, 1);
}

TEST_F(DisplaysTest, CopyOneRowDownAcrossStrips) {
  Make(1024, 101);
  PaintRows(d, 100);
  d->Copy(0, 0, 1024, 100, 0, 1);  // 16 rows a strip
  for (LONGINT y = 1; y <= 100; ++y) {
    ASSERT_EQ(Pix(0, y), uint32_t(0x010000 * y + 7)) << y;
    ASSERT_EQ(Pix(1023, y), uint32_t(0x010000 * y + 7)) << y;
  }
}

TEST_F(DisplaysTest, CopyOneRowUpAndSideways) {
  Make(1024, 101);
  PaintRows(d, 101);
  d->Copy(0, 1, 1024, 100, 0, 0);
  for (LONGINT y = 0; y < 100; ++y) ASSERT_EQ(Pix(5, y), uint32_t(0x010000 * (y + 2) + 7)) << y;
  Make(16, 8);
  for (LONGINT x = 0; x < 16; ++x) d->Fill(x + 1, x, 0, 1, 8);
  d->Copy(0, 0, 10, 8, 3, 0);  // overlapping to the right
  for (LONGINT x = 3; x < 13; ++x) EXPECT_EQ(Pix(x, 4), uint32_t(x - 2)) << x;
}

// Rows written from an array, with AVX2 and without, up and down the array,
// of every width up to several vectors and at every place: the pixels of the
// rectangle are the array's and no other pixel changes. Rows read from the
// frame buffer itself into it are moved as memmove moves them.
TEST_F(DisplaysTest, TransfersOfEveryWidthWriteJustTheirRows) {
  const bool keptRows = Displays::vectorRows;
  std::mt19937 rnd(31);
  for (bool rows : {true, false}) {
    Displays::vectorRows = keptRows && rows;
    for (LONGINT w = 1; w <= 80; ++w)
      for (LONGINT x : {0, 1, 5, 120 - w})
        for (LONGINT stride : {400, -400}) {
          Make(120, 7);
          for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
          std::vector<BYTE> src(400 * 5);
          for (BYTE& c : src) c = BYTE(rnd());
          const LONGINT ofs = stride > 0 ? 12 : 12 + 4 * 400;
          std::vector<BYTE> want(d->fb, d->fb + d->fbLen);
          for (LONGINT i = 0; i < 5; ++i)
            std::memcpy(want.data() + ((1 + i) * 120 + x) * 4, src.data() + ofs + i * stride, size_t(w) * 4);
          d->Transfer(src.data(), LONGINT(src.size()), ofs, stride, x, 1, w, 5, 1);
          ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), want)
              << "w " << w << " x " << x << " stride " << stride << (rows ? " with AVX2" : "");
        }
    Make(120, 7);
    for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
    std::vector<BYTE> want(d->fb, d->fb + d->fbLen);
    for (LONGINT i = 0; i < 3; ++i) std::memmove(want.data() + (2 + i) * 480 + 8, want.data() + (1 + i) * 480 + 4, 400);
    d->Transfer(d->fb, d->fbLen, 480 + 4, 480, 2, 2, 100, 3, 1);  // a row over the next one's, top first
    EXPECT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), want);
  }
  Displays::vectorRows = keptRows;
}

TEST_F(DisplaysTest, TransferWithNegativeStride) {
  std::vector<BYTE> b(2 * 2 * 4);
  uint32_t vals[4] = {1, 2, 3, 4};
  std::memcpy(b.data(), vals, 16);
  // Row 0 of the rectangle from the second row of the buffer.
  d->Transfer(b.data(), LONGINT(b.size()), 8, -8, 1, 1, 2, 2, 1);
  EXPECT_EQ(Pix(1, 1), 3u);
  EXPECT_EQ(Pix(2, 1), 4u);
  EXPECT_EQ(Pix(1, 2), 1u);
  std::vector<BYTE> back(16);
  d->Transfer(back.data(), 16, 0, 8, 1, 1, 2, 2, 0);
  uint32_t r[4];
  std::memcpy(r, back.data(), 16);
  EXPECT_EQ(r[0], 3u);
  EXPECT_EQ(r[3], 2u);
  ASSERT_EQ(updates.size(), 1u);  // only the write is reported
}

TEST_F(DisplaysTest, ThreeThreeTwoIndices) {
  struct Case {
    LONGINT col, index, back;
  } cases[] = {{0xFFFFFF, 0xFF, 0xE0E0C0}, {0x000000, 0, 0}, {0xE00000, 0xE0, 0xE00000},
               {0x00E000, 0x1C, 0x00E000}, {0x0000C0, 0x03, 0x0000C0}, {0x7F7F7F, 0x6D, 0x606040}};
  for (const Case& c : cases) {
    EXPECT_EQ(d->ColorToIndex(c.col), c.index) << std::hex << c.col;
    EXPECT_EQ(d->IndexToColor(c.index), c.back) << std::hex << c.index;
  }
}

TEST_F(DisplaysTest, OtherFormatsStoreTheirPixelValues) {
  Make(4, 2, 2);
  d->Dot(0xFF8040, 0, 0);  // 5-6-5: 11111 100000 01000
  EXPECT_EQ(d->fb[0] | d->fb[1] << 8, 0xFC08);
  d->Fill(0x0000FF, 0, 1, 4, 1);
  EXPECT_EQ(d->fb[8], 0x1F);
  Make(4, 2, 3);
  d->Fill(0x123456, 0, 0, 4, 2);
  EXPECT_EQ(d->fb[9], 0x56);
  EXPECT_EQ(d->fb[10], 0x34);
  EXPECT_EQ(d->fb[11], 0x12);
  Make(4, 2, 1);
  d->Fill(0xFFFFFF, 0, 0, 3, 1);
  EXPECT_EQ(d->fb[2], 0xFF);
  EXPECT_EQ(d->fb[3], 0x00);
}

// The mask drawn pixel by pixel as its definition says, for comparison with
// the driver's byte-at-a-time drawing.
void ReferenceMask(Displays::Display d, const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride,
                   LONGINT fg, LONGINT bg, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  for (LONGINT i = 0; i < h; ++i)
    for (LONGINT j = 0; j < w; ++j) {
      int64_t b = int64_t(ofs) + int64_t(i) * 8 * stride + j;
      bool set = b >= 0 && (b >> 3) < maskLen && ((mask[b >> 3] >> (b & 7)) & 1) != 0;
      LONGINT col = set ? fg : bg;
      if (col < 0) continue;
      BYTE* p = d->fb + (int64_t(y + i) * d->width + x + j) * d->format;
      uint32_t v = d->PixelValue(col);
      if ((col & Displays::invertBit) != 0) v ^= Displays::LoadPixel(p, d->format);
      Displays::StorePixel(p, v, d->format);
    }
}

TEST_F(DisplaysTest, MaskFillAndCopyMatchTheirDefinitionInEveryFormat) {
  std::mt19937 rnd(11);
  const LONGINT none = LONGINT(0x80000000u), inv = Displays::invertBit;
  const LONGINT colours[] = {0x123456, none, inv | 0x00FF00, inv, 0xFFFFFF};
  for (LONGINT format = 1; format <= 4; ++format) {
    for (int step = 0; step < 300; ++step) {
      Make(40, 30, format);
      for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
      Displays::Display ref = new Displays::DisplayDesc(*d);
      ref->fb = NewBytes(size_t(d->fbLen));
      std::memcpy(ref->fb, d->fb, size_t(d->fbLen));
      std::vector<BYTE> mask(1 + rnd() % 24);
      for (BYTE& b : mask) b = BYTE(rnd() % 3 == 0 ? 0 : rnd());
      LONGINT w = 1 + LONGINT(rnd() % 25), h = 1 + LONGINT(rnd() % 12);
      LONGINT x = LONGINT(rnd() % (40 - w + 1)), y = LONGINT(rnd() % (30 - h + 1));
      LONGINT ofs = LONGINT(rnd() % 200) - 20, stride = LONGINT(rnd() % 7) - 3;
      LONGINT fg = colours[rnd() % 5], bg = colours[rnd() % 5];
      d->Mask(mask.data(), LONGINT(mask.size()), ofs, stride, fg, bg, x, y, w, h);
      ReferenceMask(ref, mask.data(), LONGINT(mask.size()), ofs, stride, fg, bg, x, y, w, h);
      ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
          << "format " << format << " step " << step << " ofs " << ofs << " stride " << stride << " w " << w;
      // A fill and an overlapping copy, each against the same done pixel by pixel.
      LONGINT col = colours[rnd() % 5];
      d->Fill(col, x, y, w, h);
      if (col >= 0)
        for (LONGINT i = 0; i < h; ++i)
          for (LONGINT j = 0; j < w; ++j) ref->Dot(col, x + j, y + i);
      LONGINT dx = LONGINT(rnd() % (40 - w + 1)), dy = LONGINT(rnd() % (30 - h + 1));
      std::vector<BYTE> src(ref->fb, ref->fb + ref->fbLen);
      d->Copy(x, y, w, h, dx, dy);
      for (LONGINT i = 0; i < h; ++i)
        std::memcpy(ref->fb + ((dy + i) * 40 + dx) * format, src.data() + ((y + i) * 40 + x) * format,
                    size_t(w * format));
      ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
          << "format " << format << " step " << step << " fill and copy";
      // An image of indices, its rows going up or down the array and reaching beyond it.
      uint32_t values[256];
      for (uint32_t& v : values) v = uint32_t(rnd());
      int64_t first = int64_t(rnd() % 60) - 10, step2 = int64_t(rnd() % 13) - 6;
      d->Indexed(mask.data(), LONGINT(mask.size()), first, step2, values, x, y, w, h);
      for (LONGINT i = 0; i < h; ++i)
        for (LONGINT j = 0; j < w; ++j) {
          int64_t k = first + i * step2 + j;
          BYTE index = k >= 0 && k < int64_t(mask.size()) ? mask[size_t(k)] : 0;
          Displays::StorePixel(ref->fb + ((y + i) * 40 + x + j) * format, values[index], format);
        }
      ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
          << "format " << format << " step " << step << " indexed image";
    }
  }
}

// Masks whose rows start on bytes, drawn the vector ways (AVX2, masked
// stores) and without, as the reference draws them: rows of every width up
// to ten groups of eight pixels, at every place within a group, going up and
// down the array, in each ink, over a background of noise.
TEST_F(DisplaysTest, ByteAlignedMasksOfEveryWidthDrawAsTheirDefinition) {
  const bool keptStores = Displays::maskedStores, keptRows = Displays::vectorRows;
  std::mt19937 rnd(13);
  const LONGINT none = LONGINT(0x80000000u), inv = Displays::invertBit;
  const struct {
    LONGINT fg, bg;
  } inks[] = {{0x123456, 0xABCDEF}, {0x123456, none}, {inv | 0x00FF00, none}};
  std::vector<BYTE> mask(200);
  for (BYTE& b : mask) b = BYTE(rnd() % 4 == 0 ? 0 : rnd() % 4 == 0 ? 0xFF : rnd());
  for (int way = 0; way < 3; ++way) {
    Displays::maskedStores = keptStores && way == 0;
    Displays::vectorRows = keptRows && way == 1;
    for (const auto& ink : inks)
      for (LONGINT w = 1; w <= 80; ++w)
        for (LONGINT x : {0, 1, 3, 7, 8}) {
          Make(100, 6);
          for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
          Displays::Display ref = new Displays::DisplayDesc(*d);
          ref->fb = NewBytes(size_t(d->fbLen));
          std::memcpy(ref->fb, d->fb, size_t(d->fbLen));
          const LONGINT stride = w % 2 == 0 ? 11 : -11, ofs = stride > 0 ? 8 * 3 : 8 * 50;
          d->Mask(mask.data(), LONGINT(mask.size()), ofs, stride, ink.fg, ink.bg, x, 1, w, 4);
          ReferenceMask(ref, mask.data(), LONGINT(mask.size()), ofs, stride, ink.fg, ink.bg, x, 1, w, 4);
          ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
              << "way " << way << " fg " << ink.fg << " w " << w << " x " << x;
        }
  }
  Displays::maskedStores = keptStores;
  Displays::vectorRows = keptRows;
}

// A band drawn a row at a time across its pieces, with AVX2 and without,
// against the same pieces drawn one after the other by Mask: runs without a
// mask of every width up to a few groups, masks as wide as a tile and of
// other widths, starting on bytes and between them, going up and down their
// array, pieces ending at the display's right edge, overlapping ones (the
// later wins), and inks that invert or leave a side transparent (drawn the
// plain way).
TEST_F(DisplaysTest, BandsDrawAsTheirPiecesOneAfterTheOther) {
  const bool keptRows = Displays::vectorRows;
  std::mt19937 rnd(29);
  const LONGINT none = LONGINT(0x80000000u), inv = Displays::invertBit;
  std::vector<BYTE> mask(300);
  for (BYTE& b : mask) b = BYTE(rnd() % 4 == 0 ? 0 : rnd() % 4 == 0 ? 0xFF : rnd());
  const LONGINT W = 120, H = 9;
  struct Case {
    const char* name;
    LONGINT ofsBits;  // bit of the first row's first pixel, -1 for no mask
    LONGINT fg, bg;
  };
  const Case cases[] = {
      {"runs", -1, 0x445566, 0x123456},       {"masks on bytes", 8 * 140, 0x123456, 0xABCDEF},
      {"masks between bytes", 8 * 140 + 3, 0x123456, 0xABCDEF}, {"transparent ground", 8 * 140, 0x123456, none},
      {"inverting", 8 * 140, inv | 0x00FF00, 0x0000FF},
  };
  for (bool rows : {true, false}) {
    Displays::vectorRows = keptRows && rows;
    for (const Case& c : cases)
      for (int round = 0; round < 40; ++round) {
        Make(W, H);
        for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
        Displays::Display ref = new Displays::DisplayDesc(*d);
        ref->fb = NewBytes(size_t(d->fbLen));
        std::memcpy(ref->fb, d->fb, size_t(d->fbLen));
        // Pieces side by side from a random start, a few overlapping the one before.
        std::vector<Displays::BandPiece> pieces;
        for (LONGINT x = LONGINT(rnd() % 9); x < W;) {
          LONGINT w = std::min<LONGINT>(W - x, 1 + LONGINT(rnd() % 30));
          if (round % 5 == 0) w = W - x;                          // to the right edge
          if (round % 5 == 1) w = std::min<LONGINT>(W - x, 64);  // a tile's width
          const LONGINT stride = round % 2 == 0 ? 13 : -13;
          const BYTE* m = c.ofsBits < 0 ? nullptr : mask.data();
          const LONGINT col = c.ofsBits < 0 ? c.bg + LONGINT(pieces.size()) : c.fg;
          pieces.push_back({m, LONGINT(mask.size()), c.ofsBits + LONGINT(rnd() % 5) * 8, stride, col,
                            c.bg < 0 ? c.bg : c.bg + LONGINT(pieces.size()), x, w});
          x += rnd() % 4 == 0 ? std::max<LONGINT>(1, w - 5) : w;
        }
        const LONGINT y = 2, h = 5;
        d->MaskBand(pieces.data(), LONGINT(pieces.size()), y, h);
        for (const Displays::BandPiece& q : pieces)
          ref->Mask(q.mask, q.mask == nullptr ? 0 : q.maskLen, q.ofs, q.stride, q.fg, q.bg, q.x, y, q.w, h);
        ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
            << c.name << " round " << round << (rows ? " with AVX2" : " plain");
      }
  }
  Displays::vectorRows = keptRows;
}

TEST(DisplaysMove, SourceBeyondItsEndReadsZero) {
  BYTE src[3] = {1, 2, 3};
  BYTE dst[6] = {9, 9, 9, 9, 9, 9};
  Displays::Move(src, 3, 1, dst, 6, 1, 4);
  EXPECT_EQ(dst[0], 9);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], 3);
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(dst[4], 0);
  EXPECT_EQ(dst[5], 9);
}

TEST(DisplaysDeath, WritesOutsideTheFrameBufferStop) {
  Displays::Display d = new Displays::DisplayDesc();
  d->width = 4;
  d->height = 4;
  d->format = 4;
  EXPECT_DEATH(d->InitFrameBuffer(NewBytes(10), 10), "ASSERT");
  d->InitFrameBuffer(NewBytes(64), 64);
  BYTE b[16] = {0};
  EXPECT_DEATH(d->Transfer(b, 16, 0, 0, 0, 4, 1, 1, 1), "ASSERT");
  EXPECT_DEATH(d->Transfer(b, 2, 0, 0, 0, 0, 1, 1, 0), "ASSERT");
}

}  // namespace

// Many boxes filled at once, band by band, against the same boxes filled one
// by one: tall thin boxes across several bands, narrow ones of every width
// below a vector's and wide ones, whole rows of a display wide enough to fill
// them as one run, inverting, transparent and empty ones, overlapping in
// different colours.
TEST_F(DisplaysTest, FillsMatchFillsOneByOneAndReportTheirBounds) {
  std::mt19937 rnd(5);
  const LONGINT none = LONGINT(0x80000000u), inv = Displays::invertBit;
  const LONGINT colours[] = {0x123456, none, inv | 0x00FF00, inv, 0xFFFFFF, 0x0000FF};
  struct Size {
    LONGINT format, width, height;
  };
  for (const Size size : {Size{4, 200, 300}, Size{2, 200, 300}, Size{4, 300, 200}}) {
    const LONGINT format = size.format, W = size.width, H = size.height;
    for (int round = 0; round < 20; ++round) {
      Make(W, H, format);
      for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(rnd());
      Displays::Display ref = new Displays::DisplayDesc(*d);
      ref->fb = NewBytes(size_t(d->fbLen));
      std::memcpy(ref->fb, d->fb, size_t(d->fbLen));
      std::vector<Displays::Box> boxes;
      const int n = round == 0 ? 15 : 400;
      for (int i = 0; i < n; ++i) {
        const LONGINT widths[] = {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, W};
        LONGINT w = widths[rnd() % std::size(widths)], h = LONGINT(rnd() % 120);
        if (rnd() % 2 == 0) std::swap(w, h);
        w = std::min<LONGINT>(w, W), h = std::min<LONGINT>(h, H);
        LONGINT x = LONGINT(rnd() % (W - w + 1)), y = LONGINT(rnd() % (H - h + 1));
        boxes.push_back({colours[rnd() % 6], x, y, w, h});
      }
      for (const Displays::Box& b : boxes) ref->Fill(b.col, b.x, b.y, b.w, b.h);
      updates.clear();
      d->Fills(boxes.data(), LONGINT(boxes.size()));
      ASSERT_EQ(std::vector<BYTE>(d->fb, d->fb + d->fbLen), std::vector<BYTE>(ref->fb, ref->fb + d->fbLen))
          << "format " << format << " width " << W << " round " << round;
      // Every pixel filled lies in a rectangle reported (a fill of a tall box
      // reports it strip by strip): each row of a box in one of them.
      for (const Displays::Box& b : boxes) {
        if (b.w <= 0 || b.h <= 0 || b.col < 0) continue;
        for (LONGINT y = b.y; y < b.y + b.h; ++y) {
          bool covered = false;
          for (const UpdateRec& u : updates)
            covered |= u.x <= b.x && u.y <= y && u.x + u.w >= b.x + b.w && u.y + u.h > y;
          ASSERT_TRUE(covered) << "format " << format << " width " << W << " round " << round << " row " << y;
        }
      }
    }
  }
}

// A display 4096 bytes a row, drawn eight rows a band: columns of every
// height from every row of a band, spans of every width from 8 to 40, whole
// rows and inverting boxes, each box overlapping the ones before it in
// another colour, so that only filling them in their given order gives the
// pixels of filling them one by one.
TEST_F(DisplaysTest, FillsOfOverlappingBoxesInOneBandKeepTheirOrder) {
  const LONGINT W = 1024, H = 64, inv = Displays::invertBit;
  Make(W, H);
  for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(i * 7 + i / 4096);
  Displays::Display ref = new Displays::DisplayDesc(*d);
  ref->fb = NewBytes(size_t(d->fbLen));
  std::memcpy(ref->fb, d->fb, size_t(d->fbLen));
  std::vector<Displays::Box> boxes;
  LONGINT col = 0x010203;
  auto add = [&](LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
    boxes.push_back({col, x, y, w, h});
    col = (col * 5 + 0x0F1F2F) & 0xFFFFFF;
  };
  for (LONGINT top = 0; top < 8; ++top)
    for (LONGINT h = 1; h <= 20; ++h) {
      add(top * 40 + h, top + 3, 1, h);          // a column
      add(top * 40 + h, top + 5, 1, h / 2 + 1);  // another over it
    }
  for (LONGINT w = 8; w <= 40; ++w) {
    add(400 + w, w % 8 + 10, w, 1 + w % 3);  // spans over each other
    add(404 + w, w % 8 + 11, w, 1);
    add(402 + w, 30 - w % 8, 1, 9);          // a column across them
  }
  add(0, 40, W, 9);    // whole rows
  add(10, 38, 3, 14);  // a narrow box across them
  boxes.push_back({inv | 0x00FF00, 5, 41, 700, 20});  // inverting over both
  add(600, 0, 2, 64);
  for (const Displays::Box& b : boxes) ref->Fill(b.col, b.x, b.y, b.w, b.h);
  d->Fills(boxes.data(), LONGINT(boxes.size()));
  for (LONGINT y = 0; y < H; ++y)
    ASSERT_EQ(std::vector<BYTE>(d->fb + y * 4096, d->fb + (y + 1) * 4096),
              std::vector<BYTE>(ref->fb + y * 4096, ref->fb + (y + 1) * 4096))
        << "row " << y;
}

// A display gathering its fills and copies draws what one that does not
// draws, whatever comes between them: fills of every width across bands,
// copies from an array with rows upwards and downwards, each over the
// others, and between them an inverting fill, a dot, a mask, a block copied
// inside the frame buffer and the frame buffer read back, each of which
// must see what was gathered before it.
TEST_F(DisplaysTest, GatheringDrawsWhatDrawingAtOnceDraws) {
  std::mt19937 rnd(11);
  const LONGINT W = 300, H = 200;
  std::vector<BYTE> card(size_t(60 * 4) * 90);
  for (BYTE& b : card) b = BYTE(rnd());
  const BYTE mask[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E, 0x55, 0xAA};
  enum Kind { fill, copyDown, copyUp, invert, dot, masked, block, readBack };
  struct Step {
    Kind kind;
    LONGINT x, y, w, h;
  };
  // Each list of steps is drawn gathered and not; the steps between the
  // gathered ones are those that must see them.
  const std::vector<std::vector<Step>> cases = {
      {{fill, 0, 0, W, H}, {fill, 5, 3, 50, 150}, {fill, 55, 3, 1, 150}, {fill, 56, 3, 3, 150}},
      {{copyDown, 10, 20, 50, 68}, {copyUp, 40, 50, 50, 30}, {fill, 30, 10, 7, 100}, {copyDown, 0, 0, 5, 90}},
      {{fill, 0, 0, 100, 100}, {invert, 10, 10, 50, 50}, {fill, 20, 20, 50, 50}},
      {{fill, 0, 0, 40, 40}, {dot, 5, 5, 1, 1}, {copyDown, 0, 0, 8, 8}},
      {{copyUp, 3, 4, 40, 40}, {masked, 8, 8, 16, 4}, {fill, 9, 9, 2, 2}},
      {{fill, 0, 0, 80, 80}, {block, 0, 0, 40, 40}, {fill, 50, 50, 10, 10}},
      {{copyDown, 100, 60, 60, 90}, {readBack, 90, 50, 80, 110}, {fill, 100, 60, 60, 90}},
  };
  int n = 0;
  for (const auto& steps : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n++);
    std::vector<BYTE> read[2];
    std::vector<BYTE> drawn[2];
    for (int gathered = 0; gathered < 2; ++gathered) {
      Make(W, H);
      std::mt19937 ground(3);
      for (LONGINT i = 0; i < d->fbLen; ++i) d->fb[i] = BYTE(ground());
      if (gathered != 0) d->BeginGather();
      LONGINT col = 0x102030;
      for (const Step& s : steps) {
        col = (col * 7 + 0x0F1F2F) & 0xFFFFFF;
        switch (s.kind) {
          case fill: d->Fill(col, s.x, s.y, s.w, s.h); break;
          case copyDown: d->Transfer(card.data(), LONGINT(card.size()), 0, 60 * 4, s.x, s.y, s.w, s.h, 1); break;
          case copyUp:
            d->Transfer(card.data(), LONGINT(card.size()), 89 * 60 * 4, -60 * 4, s.x, s.y, s.w, s.h, 1);
            break;
          case invert: d->Fill(Displays::invertBit | col, s.x, s.y, s.w, s.h); break;
          case dot: d->Dot(col, s.x, s.y); break;
          case masked: d->Mask(mask, LONGINT(sizeof mask), 0, 2, col, 0x445566, s.x, s.y, s.w, s.h); break;
          case block: d->Copy(s.x, s.y, s.w, s.h, s.x + 100, s.y + 20); break;
          case readBack:
            read[gathered].assign(size_t(s.w * 4 * s.h), 0);
            d->Transfer(read[gathered].data(), LONGINT(read[gathered].size()), 0, s.w * 4, s.x, s.y, s.w, s.h, 0);
            break;
        }
      }
      if (gathered != 0) d->EndGather();
      drawn[gathered].assign(d->fb, d->fb + d->fbLen);
    }
    EXPECT_EQ(read[1], read[0]);
    for (LONGINT y = 0; y < H; ++y)
      ASSERT_EQ(std::vector<BYTE>(drawn[1].begin() + y * W * 4, drawn[1].begin() + (y + 1) * W * 4),
                std::vector<BYTE>(drawn[0].begin() + y * W * 4, drawn[0].begin() + (y + 1) * W * 4))
          << "row " << y;
  }
}

// Nested pairs draw when the outermost one ends, and every piece is
// reported as changed once it is drawn.
TEST_F(DisplaysTest, GatheredPiecesAreDrawnWhenTheOutermostPairEnds) {
  d->BeginGather();
  d->BeginGather();
  d->Fill(0x00FF00, 1, 1, 3, 3);
  d->EndGather();
  EXPECT_EQ(Pix(2, 2), 0u);
  EXPECT_TRUE(updates.empty());
  d->EndGather();
  EXPECT_EQ(Pix(2, 2), 0x00FF00u);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].x, 1);
  EXPECT_EQ(updates[0].w, 3);
}
