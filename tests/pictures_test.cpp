// Pictures: pixel and rectangle operations, the scaled copy, the picture file
// byte for byte against small hand-written fixtures, bad data refused within
// bounds, the handler, round trips through a library and through Open, and
// foreign files through a tiny converter module built for the tests.
#include <dlfcn.h>

#include <random>
#include <vector>

#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"
#include "tests/TextOf.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    ++i;
  }
  return out;
}

std::string Int(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// The head of a picture file: tag, size, depth and 2^depth colours (i, 2i, 3i).
std::string Head(int w, int h, int depth) {
  std::string s = Hex("03 F0") + Int(w) + Int(h) + Int(depth);
  for (int i = 0; i < (1 << depth); ++i) s += std::string{char(i), char(2 * i), char(3 * i)};
  return s;
}

class PicturesTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictures::Body();
  }
  Picture New(int w, int h) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    return P;
  }
  // The bytes Store writes.
  std::string Stored(Picture P) {
    Files::File f = Files::New("");
    LONGINT len = 0;
    Pictures::Store(P, f, 0, len);
    EXPECT_EQ(len, Files::Length(f));
    std::string out;
    Files::Rider R{};
    Files::Set(R, f, 0);
    for (LONGINT i = 0; i < len; ++i) {
      CHAR c;
      Files::Read(R, c);
      out += c;
    }
    return out;
  }
  // Loads the bytes into P as Load does after the tag; returns len.
  LONGINT Loaded(Picture P, const std::string& bytes) {
    // A new name each time: an open file keeps the bytes it was opened with.
    std::string name = "p" + std::to_string(++files) + ".Pict";
    TestSupport::WriteFile(name, bytes);
    Files::File f = Files::Old(name.c_str());
    LONGINT len = -1;
    std::string err;
    testing::internal::CaptureStderr();
    Pictures::Load(P, f, 2, len);
    halts = testing::internal::GetCapturedStderr();
    return len;
  }
  std::vector<int> Row(Picture P, int y) {
    std::vector<int> r;
    for (int x = 0; x < P->width; ++x) r.push_back(Pictures::Get(P, INTEGER(x), INTEGER(y)));
    return r;
  }
  std::string halts;
  static inline int files = 0;  // names stay unique across tests: Files keeps files by name
};

// ---- Pixels and rectangles

TEST_F(PicturesTest, CreateGivesAnEmptyPictureWithTheDisplayPalette) {
  Display::SetColor(5, 10, 20, 30);
  Picture P = New(3, 2);
  EXPECT_EQ(P->depth, 8);
  EXPECT_EQ(P->rowLength, 3);
  EXPECT_EQ(P->handle, &Pictures::Handle);
  INTEGER r, g, b;
  Pictures::GetColor(P, 5, r, g, b);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(10, 20, 30));
  testing::internal::CaptureStderr();
  Pictures::Create(P, 4, 4, 9);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  EXPECT_EQ(P->depth, 8);
  EXPECT_EQ(P->width, 4);
}

TEST_F(PicturesTest, PixelsRunsAndLines) {
  Picture P = New(6, 3);
  Pictures::Dot(P, 7, 2, 1, Display::replace);
  Pictures::Dot(P, 3, 2, 1, Display::invert);
  EXPECT_EQ(Pictures::Get(P, 2, 1), 4);
  EXPECT_EQ(Pictures::Get(P, 6, 1), 0);
  Pictures::Dot(P, 9, -1, 0, Display::replace);  // outside: nothing
  INTEGER line[6] = {1, 1, 2, 2, 2, 2};
  Pictures::PutLine(P, line, 0, 0, 6);
  INTEGER col = -1, X = 2;
  Pictures::GetRun(P, col, X, 0);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(X, 6);  // one colour to the right edge
  X = 0;
  Pictures::GetRun(P, col, X, 0);
  EXPECT_EQ(X, 2);
  col = -1;
  X = 6;
  Pictures::GetRun(P, col, X, 0);  // outside: unchanged
  EXPECT_EQ(col, -1);
  EXPECT_EQ(X, 6);
  INTEGER back[8];
  Pictures::GetLine(P, back, -1, 0, 8);
  EXPECT_EQ(std::vector<int>(back, back + 8), (std::vector<int>{0, 1, 1, 2, 2, 2, 2, 0}));
}

TEST_F(PicturesTest, RectanglesNeedTheirCornerInside) {
  Picture P = New(5, 4);
  Pictures::ReplConst(P, 3, -1, 0, 100, 100, Display::replace);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{0, 0, 0, 0, 0}));
  Pictures::ReplConst(P, 3, 4, 1, 100, 100, Display::replace);  // one column
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(P, y), (std::vector<int>{0, 0, 0, 0, y >= 1 ? 3 : 0}));
  // A pattern drawn only when wholly inside.
  SET rows[2] = {0x3, 0x1};
  Display::Pattern pat = Display::NewPattern(2, 2, rows);
  Pictures::CopyPattern(P, 9, pat, 4, 0, Display::paint);
  EXPECT_EQ(Pictures::Get(P, 4, 0), 0);
  Pictures::CopyPattern(P, 9, pat, 0, 0, Display::paint);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{9, 9, 0, 0, 0}));
  EXPECT_EQ(Row(P, 1), (std::vector<int>{9, 0, 0, 0, 3}));
  // Blocks: cut to both pictures, always replacing.
  Picture Q = New(3, 3);
  Pictures::ReplConst(Q, 1, 0, 0, 3, 3, Display::replace);
  Pictures::CopyBlock(P, Q, 3, 0, 10, 10, 1, 1, Display::invert);
  EXPECT_EQ(Row(Q, 1), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Row(Q, 2), (std::vector<int>{1, 0, 3}));
  Pictures::CopyBlock(P, Q, -1, 0, 2, 2, 0, 0, Display::replace);  // corner outside
  EXPECT_EQ(Row(Q, 0), (std::vector<int>{1, 1, 1}));
  Pictures::Clear(Q);
  for (LONGINT i = 0; i < 3 * 3 + 10; ++i) EXPECT_EQ(Q->pixels[i], 0);
}

TEST_F(PicturesTest, ScaledCopyStepsThroughTheSource) {
  Picture S = New(4, 1);
  INTEGER v[4] = {1, 2, 3, 4};
  Pictures::PutLine(S, v, 0, 0, 4);
  struct Case {
    int sw, dw;
    std::vector<int> row;
  };
  const std::vector<Case> cases = {
      {4, 4, {1, 2, 3, 4}},
      {4, 2, {1, 3}},                     // shrinking takes every second, the first first
      {2, 4, {1, 1, 2, 2}},               // enlarging takes each twice
      {4, 0, {}},                         // nothing for an empty destination
  };
  for (const Case& c : cases) {
    Picture D = New(std::max(c.dw, 1), 1);
    Pictures::Copy(S, D, 0, 0, INTEGER(c.sw), 1, 0, 0, INTEGER(c.dw), 1, Display::replace);
    std::vector<int> got = Row(D, 0);
    got.resize(c.row.size());
    EXPECT_EQ(got, c.row) << c.sw << " to " << c.dw;
  }
  // Pixels outside the source read as 0; outside the destination are skipped.
  Picture D = New(3, 1);
  Pictures::ReplConst(D, 9, 0, 0, 3, 1, Display::replace);
  Pictures::Copy(S, D, 3, 0, 2, 1, 1, 0, 2, 1, Display::replace);
  EXPECT_EQ(Row(D, 0), (std::vector<int>{9, 4, 0}));
  // Rows step as columns do; invert mode combines with what is there, and a
  // destination row below the picture is left out.
  Picture T = New(2, 2);
  INTEGER r0[2] = {1, 2}, r1[2] = {4, 8};
  Pictures::PutLine(T, r0, 0, 0, 2);
  Pictures::PutLine(T, r1, 0, 1, 2);
  Picture E = New(4, 3);
  Pictures::ReplConst(E, 3, 0, 0, 4, 3, Display::replace);
  Pictures::Copy(T, E, 0, 0, 2, 2, 0, -1, 4, 4, Display::invert);
  EXPECT_EQ(Row(E, 0), (std::vector<int>{2, 2, 1, 1}));
  EXPECT_EQ(Row(E, 1), (std::vector<int>{7, 7, 11, 11}));
  EXPECT_EQ(Row(E, 2), (std::vector<int>{7, 7, 11, 11}));
}

// ---- The picture file

TEST_F(PicturesTest, OnePixelIn778Bytes) {
  Picture P = New(1, 1);
  Pictures::Dot(P, 7, 0, 0, Display::replace);
  std::string s = Stored(P);
  ASSERT_EQ(s.size(), 778u);
  EXPECT_EQ(s.substr(0, 8), Hex("03 F0 01 00 01 00 08 00"));
  EXPECT_EQ(s.substr(776), Hex("00 07"));
  LONGINT r, g, b;
  Display::GetColor(200, r, g, b);
  EXPECT_EQ(s.substr(8 + 600, 3), (std::string{char(r), char(g), char(b)}));
}

TEST_F(PicturesTest, RowsCodeIntoGroups) {
  struct Case {
    const char* what;
    std::string row, code;
  };
  const std::string a = "\x11", b = "\x22", c = "\x33", hi = "\xF0";
  std::string distinct127, distinct128;
  for (int i = 0; i < 127; ++i) distinct127 += char(i % 2 == 0 ? 0x40 + i % 50 : 0x90 + i % 60);
  distinct128 = distinct127 + "\x01";
  const std::vector<Case> cases = {
      {"130 equal", std::string(130, 'v'), Hex("82") + "v" + Hex("FE") + "v"},
      {"a b b", a + b + b, Hex("00") + a + Hex("FF") + b},
      {"a b c", a + b + c, Hex("02") + a + b + c},
      {"high bytes repeat", hi + hi + hi, Hex("FE") + hi},
      {"127 literals", distinct127, Hex("7E") + distinct127},
      {"128 literals", distinct128, Hex("7E") + distinct127 + Hex("00 01")},
      {"a taken byte then 128 equal", a + std::string(129, 'b'), Hex("00") + a + Hex("81") + "b" + Hex("00") + "b"},
      {"one byte", a, Hex("00") + a},
      {"a plain repetition after a taken one", a + b + b + std::string(128, 'c'),
       Hex("00") + a + Hex("FF") + b + Hex("82") + "c" + Hex("00") + "c"},
  };
  for (const Case& k : cases) {
    Picture P = New(int(k.row.size()), 2);
    for (size_t x = 0; x < k.row.size(); ++x) {
      Pictures::Dot(P, INTEGER(BYTE(k.row[x])), INTEGER(x), 0, Display::replace);
      Pictures::Dot(P, INTEGER(BYTE(k.row[x])), INTEGER(x), 1, Display::replace);
    }
    std::string s = Stored(P).substr(8 + 768);
    EXPECT_EQ(s, k.code + k.code) << k.what;  // each row coded by itself
    Picture Q = new Pictures::PictureDesc();
    EXPECT_GT(Loaded(Q, Stored(P)), 0) << k.what;
    EXPECT_EQ(Row(Q, 0), Row(P, 0)) << k.what;
    EXPECT_EQ(Row(Q, 1), Row(P, 1)) << k.what;
  }
}

// The writer's rules byte by byte, as a reference for rows of any mix.
std::string ReferenceCode(const std::string& row) {
  std::string out, g;  // g: the bytes of the current group
  bool rep = false, taken = false;
  auto write = [&] {
    if (g.empty()) return;
    if (rep) out += char(257 - int(g.size())), out += g[0];
    else out += char(g.size() - 1), out += g;
    g.clear();
    rep = taken = false;
  };
  for (char b : row) {
    if (!g.empty() && ((g.size() == 127 && !(rep && taken)) || (rep && taken && g.size() == 128))) write();
    if (g.empty()) {
      g = b;
    } else if (b == g.back()) {
      if (rep || g.size() == 1) {
        rep = true;
        g += b;
      } else {
        g.pop_back();
        write();
        g = std::string(2, b);
        rep = taken = true;
      }
    } else if (!rep) {
      g += b;
    } else {
      write();
      g = b;
    }
  }
  write();
  return out;
}

TEST_F(PicturesTest, RandomRowsCodeByTheRulesAndReadBack) {
  std::mt19937 rng(3);
  for (int t = 0; t < 200; ++t) {
    int w = int(rng() % 700) + 1;
    std::string row;
    while (int(row.size()) < w) {
      char v = char(rng() % 4 == 0 ? rng() : rng() % 3);
      row += std::string(rng() % 3 == 0 ? rng() % 300 + 1 : 1, v);
    }
    row.resize(size_t(w));
    Picture P = New(w, 1);
    for (int x = 0; x < w; ++x) Pictures::Dot(P, INTEGER(BYTE(row[size_t(x)])), INTEGER(x), 0, Display::replace);
    std::string s = Stored(P);
    ASSERT_EQ(s.substr(8 + 768), ReferenceCode(row)) << "row " << t;
    Picture Q = new Pictures::PictureDesc();
    ASSERT_GT(Loaded(Q, s), 0);
    ASSERT_EQ(Row(Q, 0), Row(P, 0));
  }
}

// The writer looks at eight bytes at a time: runs and literal stretches that
// end at every place of such a word, and neighbours that differ in their low
// or high bits, code as the rules say.
TEST_F(PicturesTest, RowsCodeTheSameWhereverAGroupEndsInAWord) {
  std::vector<std::string> rows;
  for (int len = 1; len <= 40; ++len) {
    // Distinct neighbours: a count, and bytes apart in the low bit, the high
    // bit or both.
    std::string lit, alt;
    const char cycle[] = {0x01, char(0x80), 0x00, char(0xFF)};
    for (int i = 0; i < len; ++i) {
      lit += char(i);
      alt += cycle[i % 4];
    }
    for (int pad = 0; pad < 9; ++pad) {
      rows.push_back(std::string(size_t(pad), 'x') + std::string(size_t(len), 'r') + "s" + lit);
      rows.push_back(std::string(size_t(pad), 'x') + alt + alt.back() + std::string(size_t(len), 'q'));
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    const int w = int(row.size());
    Picture P = New(w, 1);
    for (int x = 0; x < w; ++x) Pictures::Dot(P, INTEGER(BYTE(row[size_t(x)])), INTEGER(x), 0, Display::replace);
    ASSERT_EQ(Stored(P).substr(8 + 768), ReferenceCode(row)) << "row " << i;
  }
}

TEST_F(PicturesTest, GroupsMayRunAcrossRowEnds) {
  // 3 by 2 of depth 8: one repetition of 6 bytes fills both rows.
  Picture P = new Pictures::PictureDesc();
  LONGINT len = Loaded(P, Head(3, 2, 8) + Hex("FB 05"));
  EXPECT_EQ(len, LONGINT(Head(3, 2, 8).size() + 2 - 2));
  EXPECT_EQ(Row(P, 0), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(Row(P, 1), (std::vector<int>{5, 5, 5}));
  // A literal group across the row end: top row first.
  LONGINT len2 = Loaded(P, Head(3, 2, 8) + Hex("05 01 02 03 04 05 06"));
  EXPECT_GT(len2, 0);
  EXPECT_EQ(Row(P, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Row(P, 0), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(P->colorTable[2].green, 4);
  // Bytes of a group past the last row are read but not kept.
  LONGINT len3 = Loaded(P, Head(1, 1, 8) + Hex("02 07 08 09"));
  EXPECT_EQ(len3, LONGINT(Head(1, 1, 8).size() + 4 - 2));
  EXPECT_EQ(Row(P, 0), (std::vector<int>{7}));
}

TEST_F(PicturesTest, DepthsOneAndFour) {
  // Depth 1, width 10: two bytes a row, bit 0 the first pixel, set bits 15.
  Picture P = new Pictures::PictureDesc();
  std::string one = Head(10, 2, 1) + Hex("01 A5 02") + Hex("01 03 FF");
  EXPECT_GT(Loaded(P, one), 0);
  EXPECT_EQ(P->depth, 1);
  EXPECT_EQ(Row(P, 1), (std::vector<int>{15, 0, 15, 0, 0, 15, 0, 15, 0, 15}));
  EXPECT_EQ(Row(P, 0), (std::vector<int>{15, 15, 0, 0, 0, 0, 0, 0, 15, 15}));
  EXPECT_EQ(P->colorTable[1].blue, 3);
  EXPECT_EQ(P->colorTable[2].blue, 0);  // beyond the file's two colours
  // Stored again as depth 1, the ten pixels of each row keep their bits.
  std::string again = Stored(P);
  EXPECT_EQ(again.substr(0, 14), one.substr(0, 14));
  Picture Q = new Pictures::PictureDesc();
  EXPECT_GT(Loaded(Q, again), 0);
  EXPECT_EQ(Row(Q, 0), Row(P, 0));
  EXPECT_EQ(Row(Q, 1), Row(P, 1));
  // Depth 4, width 3: two bytes a row, the first pixel in the low half.
  std::string four = Head(3, 1, 4) + Hex("01 21 F3");
  EXPECT_GT(Loaded(P, four), 0);
  EXPECT_EQ(P->depth, 4);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Stored(P).substr(8 + 48), Hex("01 21 03"));
}

TEST_F(PicturesTest, WidthZero) {
  Picture P = New(0, 3);
  std::string s = Stored(P);
  EXPECT_EQ(s.substr(8 + 768), Hex("00 00 00 00 00 00"));
  Picture Q = new Pictures::PictureDesc();
  EXPECT_GT(Loaded(Q, s), 0);
  EXPECT_EQ(Q->width, 0);
  EXPECT_EQ(Q->height, 3);
}

TEST_F(PicturesTest, BadDataIsRefusedWithinBounds) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> refused = {
      {"negative width", Head(1, 1, 8).substr(0, 2) + Int(-3) + Int(2) + Int(8) + std::string(800, '\0')},
      {"negative height", Head(1, 1, 8).substr(0, 2) + Int(3) + Int(-2) + Int(8) + std::string(800, '\0')},
      {"depth 3", Head(1, 1, 8).substr(0, 2) + Int(1) + Int(1) + Int(3) + std::string(800, '\0')},
      {"depth 16", Head(1, 1, 8).substr(0, 2) + Int(1) + Int(1) + Int(16) + std::string(800, '\0')},
      {"huge for its length", Head(30000, 30000, 8) + Hex("81 00")},
      {"no colour table", Head(1, 1, 8).substr(0, 20)},
  };
  for (const Case& c : refused) {
    Picture P = New(2, 2);
    Pictures::Dot(P, 6, 1, 1, Display::replace);
    BYTE* before = P->pixels;
    EXPECT_EQ(Loaded(P, c.bytes), 0) << c.what;
    EXPECT_EQ(P->pixels, before) << c.what;
    EXPECT_EQ(P->width, 2) << c.what;
    EXPECT_EQ(Pictures::Get(P, 1, 1), 6) << c.what;
  }
  // Not a picture: a halt 42, and the picture keeps its contents.
  Picture P = New(2, 2);
  EXPECT_EQ(Loaded(P, "xxxxxxxx"), 0);
  EXPECT_NE(halts.find("HALT(42)"), std::string::npos);
  EXPECT_EQ(P->width, 2);
  // Truncated rows: the rows read are kept, the rest stays 0.
  Picture T = new Pictures::PictureDesc();
  EXPECT_GT(Loaded(T, Head(2, 3, 8) + Hex("01 04 05 01 06")), 0);
  EXPECT_EQ(T->height, 3);
  EXPECT_EQ(Row(T, 2), (std::vector<int>{4, 5}));
  EXPECT_EQ(Row(T, 1), (std::vector<int>{0, 0}));
  EXPECT_EQ(Row(T, 0), (std::vector<int>{0, 0}));
}

// ---- The handler, libraries and Open

TEST_F(PicturesTest, HandlerAnswersGenCopyAndBind) {
  Picture P = New(2, 1);
  Pictures::Dot(P, 4, 1, 0, Display::replace);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  P->handle(P, A);
  EXPECT_EQ(A.res, 0);
  EXPECT_STREQ(A.s, "Pictures.NewPicture");
  Objects::AttrMsg B{};
  B.id = Objects::get;
  COPY("Width", B.name);
  B.res = -1;
  P->handle(P, B);
  EXPECT_EQ(B.res, -1);
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::deep;
  P->handle(P, C);
  Picture Q = AS<Picture>(C.obj);
  ASSERT_NE(Q, nullptr);
  C.obj = nullptr;
  P->handle(P, C);
  EXPECT_EQ(C.obj, Q);  // the same copy for the same message
  EXPECT_EQ(Q->colorTable, P->colorTable);
  EXPECT_EQ(Row(Q, 0), (std::vector<int>{0, 4}));
  EXPECT_NE(Q->pixels, P->pixels);
  Objects::Library L = Objects::NewLibrary();
  Objects::BindMsg M{};
  M.lib = L;
  P->handle(P, M);
  EXPECT_EQ(P->lib, L);
  Objects::Object got = nullptr;
  L->GetObj(L, P->ref, got);
  EXPECT_EQ(got, P);
}

TEST_F(PicturesTest, ALoadThroughTheHandlerStaysWithinTheObjectsData) {
  Picture P = New(1, 2);
  Pictures::Dot(P, 5, 0, 0, Display::replace);
  Pictures::Dot(P, 6, 0, 1, Display::replace);
  std::string bytes = Stored(P);
  TestSupport::WriteFile("two.Pict", bytes + Hex("00 09"));
  Files::File f = Files::Old("two.Pict");
  for (LONGINT len : {LONGINT(bytes.size()), LONGINT(bytes.size() - 2)}) {
    Picture Q = New(1, 1);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.len = len;
    Files::Set(M.R, f, 0);
    Q->handle(Q, M);
    EXPECT_LE(Files::Pos(M.R), len);
    EXPECT_EQ(Pictures::Get(Q, 0, 1), 6);
    EXPECT_EQ(Pictures::Get(Q, 0, 0), len == LONGINT(bytes.size()) ? 5 : 0);  // the cut row is not read
  }
}

TEST_F(PicturesTest, RoundTripThroughALibrary) {
  Objects::Library L = Objects::NewLibrary();
  COPY("Pict.Lib", L->name);
  Picture P = New(40, 3);
  for (int x = 0; x < 40; ++x) Pictures::Dot(P, INTEGER(x / 3), INTEGER(x), INTEGER(x % 3), Display::replace);
  Pictures::SetColor(P, 2, 1, 2, 3);
  Objects::BindMsg M{};
  M.lib = L;
  P->handle(P, M);
  L->Store(L);
  Objects::FreeLibrary("Pict.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Pict.Lib");
  ASSERT_NE(L2, nullptr);
  Objects::Object o = nullptr;
  L2->GetObj(L2, P->ref, o);
  Picture Q = AS<Picture>(o);
  ASSERT_NE(Q, nullptr);
  EXPECT_NE(Q, P);
  EXPECT_EQ(Q->width, 40);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(Q, y), Row(P, y));
  EXPECT_EQ(Q->colorTable[2].blue, 3);
}

TEST_F(PicturesTest, OpenNativeFilesAndDocuments) {
  Picture P = New(3, 2);
  for (int x = 0; x < 3; ++x) Pictures::Dot(P, INTEGER(10 + x), INTEGER(x), 1, Display::replace);
  std::string bytes = Stored(P);
  TestSupport::WriteFile("a.Pict", bytes);
  std::string doc = Int(2039) + std::string("PictureDocs.NewDoc") + '\0' + Int(1) + Int(2) + Int(3) + Int(4) + bytes;
  TestSupport::WriteFile("d.Doc", doc);
  for (const char* name : {"a.Pict", "d.Doc"}) {
    Picture Q = New(1, 1);
    Pictures::Open(Q, name, true);
    EXPECT_EQ(Q->width, 3) << name;
    EXPECT_EQ(Row(Q, 1), (std::vector<int>{10, 11, 12})) << name;
    EXPECT_EQ(Q->handle, &Pictures::Handle);
  }
  // Missing: size and depth 0, nothing else changed.
  Picture M = New(2, 2);
  BYTE* px = M->pixels;
  Pictures::Open(M, "missing.Pict", true);
  EXPECT_EQ(M->depth, 0);
  EXPECT_EQ(M->width, 0);
  EXPECT_EQ(M->pixels, px);
}

TEST_F(PicturesTest, OpenMakesAnEightBitCopyAndKeepsTheObject) {
  TestSupport::WriteFile("four.Pict", Head(3, 1, 4) + Hex("01 21 F3"));
  Objects::Library L = Objects::NewLibrary();
  Picture P = New(1, 1);
  Objects::BindMsg M{};
  M.lib = L;
  P->handle(P, M);
  INTEGER ref = P->ref;
  Pictures::Open(P, "four.Pict", true);
  EXPECT_EQ(P->depth, 8);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{1, 2, 3}));
  LONGINT r, g, b;
  Display::GetColor(2, r, g, b);
  EXPECT_EQ(P->colorTable[2].red, r);  // the display palette, not the file's
  EXPECT_EQ(P->lib, L);
  EXPECT_EQ(P->ref, ref);
  EXPECT_EQ(P->handle, &Pictures::Handle);
  // Asked for at least one bit, it stays as read.
  Picture Q = New(1, 1);
  Pictures::Open(Q, "four.Pict", false);
  EXPECT_EQ(Q->depth, 4);
}

// ---- Converters

class ConverterTest : public PicturesTest {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start("",
          "System = { InitCommands = { } }\n"
          "PictureConverters = {\n  Tiny = TinyConv.InitPicture\n  Odd = TinyConv.Other\n"
          "  Bad = NoDot\n  Gone = Missing.InitPicture\n  Last = TinyConv.InitPicture\n}\n");
    Tavlin::conftime = -1;  // read this test's configuration text
    Pictures::Body();
    COPY(TAVLIN_TEST_LIBS "/modules", Runtime::appDir);  // where TinyConv.so is
    TestSupport::WriteFile("x.Tiny", std::string("TINY") + char(2) + char(2) + "\x01\x02\x03\x04");
    TestSupport::WriteFile("x.Odd", std::string("TINY") + char(1) + char(1) + "\x09");
  }
  int Count(const char* name) {
    void* lib = Runtime::LoadLibrary("TinyConv");
    auto f = reinterpret_cast<int (*)()>(dlsym(lib, name));
    return f != nullptr ? f() : -1;
  }
};

TEST_F(ConverterTest, ForeignFilesGoThroughTheirConverter) {
  Picture P = New(1, 1);
  // A command's parameters stand in Tavlin.Par; the converter must not see them.
  Tavlin::ParList before = new Tavlin::ParRec();
  before->text = TextOf("Pictures.Open x.Tiny ~");
  Tavlin::Par = before;
  int installs = Count("TinyConvInstalls");
  testing::internal::CaptureStdout();
  Pictures::Open(P, "x.Tiny", true);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Pictures::cRes, 0);
  EXPECT_EQ(Pictures::cP, nullptr);
  EXPECT_EQ(P->width, 2);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{1, 2}));
  EXPECT_EQ(Row(P, 1), (std::vector<int>{3, 4}));
  EXPECT_EQ(P->handle, &Pictures::Handle);  // the converter's handler only while loading
  EXPECT_EQ(Tavlin::Par, before);
  EXPECT_EQ(Count("TinyConvParEmpty"), 1);
  EXPECT_EQ(Count("TinyConvInstalls"), installs + 1);
}

TEST_F(ConverterTest, OnlyListedConvertersRunAndOthersFail) {
  // "Odd" names a command that is not a generator: it is never called, and
  // trying every entry then finds the listed converter under "Tiny".
  Picture P = New(1, 1);
  int others = Count("TinyConvOthers");
  testing::internal::CaptureStdout();
  Pictures::Open(P, "x.Odd", true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count("TinyConvOthers"), others);
  EXPECT_EQ(Pictures::cRes, 0);
  EXPECT_EQ(Row(P, 0), (std::vector<int>{9}));
  // A file no converter reads: an empty 8-bit picture.
  TestSupport::WriteFile("junk", "not a picture at all");
  Picture J = New(4, 4);
  testing::internal::CaptureStdout();
  Pictures::Open(J, "junk", true);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Pictures::cRes, 1);
  EXPECT_EQ(J->width, 0);
  EXPECT_EQ(J->height, 0);
  EXPECT_EQ(J->depth, 8);
  // Run as a command with no conversion under way: nothing happens.
  Pictures::cRes = 7;
  Pictures::Commands("ConverterOpen")();
  EXPECT_EQ(Pictures::cRes, 7);
}

class NoConvertersTest : public PicturesTest {};

TEST_F(NoConvertersTest, AMissingSectionIsReportedOnceAndTheFileIsRefused) {
  TestSupport::WriteFile("y.BMP", "BM not really");
  Texts::Text log = Tavlin::Log;
  Picture P = New(2, 2);
  Tavlin::conftime = -1;
  Pictures::Init();
  Pictures::Open(P, "y.BMP", true);
  EXPECT_EQ(P->width, 0);
  EXPECT_EQ(P->depth, 8);
  EXPECT_FALSE(Pictures::first);
  Pictures::Open(P, "y.BMP", true);
  if (log != nullptr) {
    std::string s = Chars(log);
    size_t at = s.find("Tavlin.Text - PictureConverters not found");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(s.find("PictureConverters not found", at + 20), std::string::npos);
  }
}

}  // namespace
