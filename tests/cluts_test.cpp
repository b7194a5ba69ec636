// Colour lookup tables: the inverse colour map, matching and the table file.
#include "tests/TestSupport.hpp"
#include "kernel/CLUTs.hpp"
#include "kernel/DisplayLinear.hpp"

namespace {

// Checks colour tables of packed 0xRRGGBB entries: the inverse cube, matching by cube or by
// search, copying, the triples on file, and the one-byte display format that matches through a
// table. This helper builds most of the tables, putting the colours at indices 0, 1, 2 in list
// order. A test then calls Init for the cube it wants; a later Set drops that cube, so the order
// of Set and Init decides which way Match works.
CLUTs::CLUT Table(std::initializer_list<LONGINT> cols) {
  CLUTs::CLUT c = new CLUTs::CLUTDesc();
  LONGINT i = 0;
  for (LONGINT col : cols) CLUTs::Set(c, i++, col);
  return c;
}

TEST(CLUTs, BlackAndWhiteCubeOfOneBit) {
  CLUTs::CLUT c = Table({0x000000, 0xFFFFFF});
  CLUTs::Init(c, 2, 1);
  ASSERT_EQ(c->bits, 1);
  // One bit per component gives 2 * 2 * 2 = 8 cells. With two bits set, the centre (192, 192, 64)
  // has the squared distance 77824 to black and 44419 to white, so white wins.
  for (int cell = 0; cell < 8; ++cell) {
    int ones = (cell & 1) + (cell >> 1 & 1) + (cell >> 2 & 1);
    EXPECT_EQ(c->cube[cell], ones >= 2 ? 1 : 0) << cell;
  }
  // 0x7F and 0x80 differ in the top bit, which is all that a one-bit cube looks at.
  EXPECT_EQ(CLUTs::Match(c, 0x7F7F7F), 0);
  EXPECT_EQ(CLUTs::Match(c, 0x808080), 1);
}

TEST(CLUTs, EqualEntriesMapToTheLowerIndex) {
  CLUTs::CLUT c = Table({0x102030, 0xFFFFFF, 0x102030});
  CLUTs::Init(c, 3, 4);
  // Four bits per component make 4096 cells. Entry 2 equals entry 0, so no cell may name it.
  for (int cell = 0; cell < 4096; ++cell) ASSERT_NE(c->cube[cell], 2) << cell;
  EXPECT_EQ(CLUTs::Match(c, 0x102030), 0);
}

TEST(CLUTs, SixBitCubeMatchesTheNearestEntry) {
  CLUTs::CLUT c = new CLUTs::CLUTDesc();
  // The odd factors make each component run through all 256 values once, so no two entries are
  // equal.
  for (int i = 0; i < 256; ++i) CLUTs::Set(c, i, (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256));
  CLUTs::Init(c, 256, 8);
  // Eight bits were asked for but the cube stops at six: 64 * 64 * 64 = 262144 cells.
  EXPECT_EQ(c->bits, 6);
  EXPECT_GE(c->cubeLen, 262144);
  // A cell's index is the entry nearest to the cell's centre.
  for (LONGINT col : {0x000000, 0x123456, 0xFEDCBA, 0x808080, 0x03FC7F}) {
    // Clearing two bits gives the cell's lower corner and adding 2 its centre: 0x123456 becomes
    // (18, 54, 86).
    LONGINT r = (col >> 16 & 0xFC) + 2, g = (col >> 8 & 0xFC) + 2, b = (col & 0xFC) + 2;
    LONGINT best = 0, bestD = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
      LONGINT e = c->col[i], dr = (e >> 16) - r, dg = (e >> 8 & 0xFF) - g, db = (e & 0xFF) - b;
      // The strict comparison keeps the lowest index among equally near entries.
      if (dr * dr + dg * dg + db * db < bestD) {
        bestD = dr * dr + dg * dg + db * db;
        best = i;
      }
    }
    EXPECT_EQ(CLUTs::Match(c, col), best) << std::hex << col;
  }
}

TEST(CLUTs, MatchAfterSetSearchesTheTable) {
  CLUTs::CLUT c = Table({0x000000, 0xFFFFFF});
  CLUTs::Init(c, 2, 1);
  CLUTs::Set(c, 1, 0x0000FF);
  EXPECT_EQ(c->bits, 0);
  EXPECT_EQ(CLUTs::Match(c, 0x0000F0), 1);  // a stale cube would answer 0
  EXPECT_EQ(CLUTs::Match(c, 0xFF0000), 0);
  // An exact entry is found even when an earlier one is as near as a later one.
  CLUTs::CLUT d = Table({0x000010, 0x000030, 0x000020});
  CLUTs::Init(d, 3, 0);
  EXPECT_EQ(CLUTs::Match(d, 0x000020), 2);
  // 0x18 lies 8 away from both 0x10 and 0x20.
  EXPECT_EQ(CLUTs::Match(d, 0x000018), 0);  // ties go to the first
}

TEST(CLUTs, CopyDuplicatesTheCube) {
  CLUTs::CLUT c = Table({0x000000, 0xFFFFFF});
  CLUTs::Init(c, 2, 2);
  CLUTs::CLUT d = new CLUTs::CLUTDesc();
  CLUTs::Copy(c, d);
  EXPECT_EQ(d->size, 2);
  EXPECT_EQ(d->bits, 2);
  ASSERT_NE(d->cube, c->cube);
  EXPECT_EQ(std::memcmp(d->cube, c->cube, 64), 0);
  LONGINT col = 0;
  CLUTs::Get(d, 1, col);
  EXPECT_EQ(col, 0xFFFFFF);
}

class CLUTsFileTest : public TempDirTest {};

TEST_F(CLUTsFileTest, WriteAndReadTriples) {
  Files::Body();
  CLUTs::CLUT c = Table({0x102030, 0xA0B0C0, 0x000001});
  CLUTs::Init(c, 3, 0);
  Files::File f = Files::New("Test.Pal");
  Files::Rider R{};
  Files::Set(R, f, 0);
  CLUTs::Write(R, c);
  Files::Register(f);
  // The explicit length is needed because the expected bytes contain zeros.
  EXPECT_EQ(TestSupport::ReadFile("Test.Pal"), std::string("\x10\x20\x30\xA0\xB0\xC0\x00\x00\x01", 9));
  CLUTs::CLUT d = new CLUTs::CLUTDesc();
  // A nonzero entry beforehand shows that Read really overwrites it with zero.
  CLUTs::Set(d, 4, 0x777777);
  Files::Set(R, Files::Old("Test.Pal"), 0);
  CLUTs::Read(R, d, 5);  // two triples beyond the end read as zeros
  EXPECT_EQ(d->col[1], 0xA0B0C0);
  EXPECT_EQ(d->col[4], 0);
  EXPECT_EQ(d->bits, 0);
}

TEST(DisplayLinearPalette, OneByteDisplaysMatchThroughTheTable) {
  DisplayLinear::Display d = new DisplayLinear::DisplayDesc();
  d->format = 1;
  d->clut = Table({0x000000, 0xFF0000, 0x00FF00});
  for (int i = 3; i < 16; ++i) CLUTs::Set(d->clut, i, 0x0000FF);
  CLUTs::Init(d->clut, 16, 6);
  EXPECT_EQ(d->ColorToIndex(0xF01010), 1);
  EXPECT_EQ(d->ColorToIndex(0x000000), 0);
  EXPECT_EQ(d->ColorToIndex(Displays::invertBit), 15);  // inverting with entry 0
  EXPECT_EQ(d->IndexToColor(2), 0x00FF00);
  d->format = 4;  // other formats keep the 3-3-2 conversion
  EXPECT_EQ(d->ColorToIndex(0xFFFFFF), 0xFF);
}

class DisplayLinearTest : public TempDirTest {};

TEST_F(DisplayLinearTest, BodyInstallsTheLinearDisplay) {
  DisplayLinear::Body();
  DisplayLinear::Display d = DisplayLinear::display;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Displays::main, d);
  EXPECT_EQ(d->width, 1024);
  EXPECT_EQ(d->height, 768);
  EXPECT_EQ(d->format, 4);
  EXPECT_EQ(d->offscreen, 0);
  EXPECT_EQ(d->unit, 10000);
  EXPECT_EQ(d->bpl, 4096);
  EXPECT_EQ(d->clut, nullptr);
  DisplayLinear::Init();
  EXPECT_NE(DisplayLinear::display, d);
  EXPECT_EQ(Displays::main, d);  // only Install makes the new one current
  DisplayLinear::Install();
  EXPECT_EQ(Displays::main, DisplayLinear::display);
}

}  // namespace
