// FontEditor: font files read and written byte for byte, characters stored
// into the font record (new, larger, smaller, empty), the extents, the pattern
// bits, the names of character documents, and files that do not fit refused.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "desktops/Desktops.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/FontEditor.hpp"
#include "tests/RunCommand.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using FontEditor::Font;

std::string Int(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

struct Glyph {
  int code, dx, x, y, w, h;
  std::string bits;  // the pattern bytes, rows from the bottom
};

// A font file: header, runs as given, boxes and patterns in code order.
std::string FontFile(int minX, int maxX, int minY, int maxY, const std::vector<std::pair<int, int>>& runs,
                     const std::vector<Glyph>& glyphs) {
  std::string s = "\xDB";
  s += std::string{char(0), char(7), char(1)};
  s += Int(maxY - minY) + Int(minX) + Int(maxX) + Int(minY) + Int(maxY);
  s += Int(int(runs.size()));
  for (auto [b, e] : runs) s += Int(b) + Int(e);
  for (const Glyph& g : glyphs) s += Int(g.dx) + Int(g.x) + Int(g.y) + Int(g.w) + Int(g.h);
  for (const Glyph& g : glyphs) s += g.bits;
  return s;
}

// Three characters A B C (65 to 67) and E (69), patterns of 3, 2, 4 and 2 bytes.
const std::vector<Glyph> kGlyphs = {
    {65, 6, 0, 0, 5, 3, "\x0E\x11\x1F"},
    {66, 6, 0, -1, 9, 1, "\xFF\x01"},
    {67, 5, 1, 0, 4, 4, "\x06\x09\x01\x0F"},
    {69, 4, 0, 0, 3, 2, "\x07\x01"},
};
std::string SmallFont() { return FontFile(0, 9, -1, 4, {{65, 68}, {69, 70}}, kGlyphs); }

class FontEditorTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    FontEditor::Body();
  }
  Font Load(const std::string& bytes) {
    // A new name each time: the file system keeps what it read of an old one.
    const std::string name = "Test" + std::to_string(++files) + ".Fnt";
    TestSupport::WriteFile(name, bytes);
    Files::File f = Files::Old(name.c_str());
    EXPECT_NE(f, nullptr);
    Files::Rider R{};
    Files::Set(R, f, 0);
    Font F = nullptr;
    FontEditor::LoadFont(F, R);
    return F;
  }
  int files = 0;
  std::string Stored(Font F) {
    Files::File f = Files::New("");
    Files::Rider R{};
    Files::Set(R, f, 0);
    FontEditor::StoreFont(F, R);
    std::string out(size_t(Files::Length(f)), 0);
    Files::Set(R, f, 0);
    Files::ReadBytes(R, out.data(), LONGINT(out.size()));
    return out;
  }
  // A picture of w by h with the given pixels set to 15.
  Pictures::Picture Pict(int w, int h, const std::vector<std::pair<int, int>>& on) {
    auto* P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    for (auto [x, y] : on) Pictures::Dot(P, 15, INTEGER(x), INTEGER(y), Display::replace);
    return P;
  }
  // The pattern of code as rows of '#' and '.', top row first.
  std::string Pattern(Font F, int code) {
    const FontEditor::BoxRec& b = F->boxes[code];
    const INTEGER rowBytes = INTEGER((b.w + 7) / 8);
    std::string s;
    for (int j = b.h - 1; j >= 0; --j) {
      for (int i = 0; i < b.w; ++i) s += FontEditor::Get(F, F->offs[code], rowBytes, INTEGER(i), INTEGER(j)) ? '#' : '.';
      s += '/';
    }
    return s;
  }
  std::string LastLogLine() {
    std::string log = TextOfLog();
    if (!log.empty() && log.back() == '\n') log.pop_back();
    return log.substr(log.rfind('\n') + 1);
  }
  std::string TextOfLog() {
    std::string s;
    Texts::Reader r;
    Texts::OpenReader(r, Tavlin::Log, 0);
    CHAR ch;
    for (LONGINT i = 0; i < Tavlin::Log->len; ++i) {
      Texts::Read(r, ch);
      s += ch == '\r' ? '\n' : char(ch);
    }
    return s;
  }
};

TEST_F(FontEditorTest, LoadThenStoreGivesTheSameBytes) {
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"two runs", SmallFont()},
      {"a run ending at 256", FontFile(0, 3, 0, 2, {{254, 256}}, {{254, 3, 0, 0, 2, 2, "\x01\x02"}, {255, 3, 0, 0, 3, 1, "\x05"}})},
      {"blank without pattern", FontFile(0, 0, 0, 0, {{32, 33}}, {{32, 4, 0, 0, 0, 0, ""}})},
      {"no characters", FontFile(0, 0, 0, 0, {}, {})},
  };
  for (const Case& c : cases) {
    Font F = Load(c.file);
    ASSERT_NE(F, nullptr) << c.name;
    EXPECT_EQ(Stored(F), c.file) << c.name;
  }
  Load(SmallFont());
  Stored(Load(SmallFont()));
  EXPECT_EQ(LastLogLine(), "   11 Bytes stored");
}

TEST_F(FontEditorTest, LoadFillsTheRecord) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->nofRuns, 2);
  EXPECT_EQ(F->used, 11);
  EXPECT_EQ(F->offs[64], -1);
  EXPECT_EQ(F->offs[65], 0);
  EXPECT_EQ(F->offs[66], 3);
  EXPECT_EQ(F->offs[67], 5);
  EXPECT_EQ(F->offs[68], -1);
  EXPECT_EQ(F->offs[69], 9);
  EXPECT_EQ(F->boxes[66].y, -1);
  EXPECT_EQ(Pattern(F, 65), "#####/#...#/.###./");  // bit 0 is the leftmost pixel
  // A 9-pixel row takes two bytes: pixel 8 is bit 0 of the second byte.
  EXPECT_EQ(Pattern(F, 66), "#########/");
}

TEST_F(FontEditorTest, FilesThatDoNotFitAreNotFonts) {
  const std::string good = SmallFont();
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"wrong tag", with(0, "\xDC")},
      {"empty file", ""},
      {"runs beyond the table", with(14, Int(257))},
      {"negative run count", with(14, Int(-1))},
      {"run past code 255", with(18, Int(300))},
      {"negative run start", with(16, Int(-5))},
      {"negative width", with(24 + 6, Int(-3))},
      {"pattern wider than a font holds", with(24 + 6, Int(256))},
      {"huge height", with(24 + 8, Int(30000))},
      {"patterns cut short", good.substr(0, good.size() - 1)},
      {"boxes cut short", good.substr(0, 30)},
      {"header cut short", good.substr(0, 9)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), nullptr) << c.name;
    EXPECT_EQ(LastLogLine(), "not a font") << c.name;
  }
}

TEST_F(FontEditorTest, StoringCharactersMovesThePatternsAfterThem) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  const std::string a = Pattern(F, 65), c = Pattern(F, 67), e = Pattern(F, 69);
  // B grows to two rows of 10 pixels: 4 bytes instead of 2.
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 66, Pict(20, 20, {{3, 5}, {12, 6}}), 0, 5, 7, 2, 0));
  EXPECT_EQ(F->used, 13);
  EXPECT_EQ(F->offs[67], 7);
  EXPECT_EQ(F->offs[69], 11);
  EXPECT_EQ(Pattern(F, 66), ".........#/#........./");
  EXPECT_EQ(Pattern(F, 65), a);
  EXPECT_EQ(Pattern(F, 67), c);
  EXPECT_EQ(Pattern(F, 69), e);
  const FontEditor::BoxRec& b = F->boxes[66];
  EXPECT_EQ(b.dx, 7);
  EXPECT_EQ(b.x, 1);  // column 3 less the origin at column 0 + 2
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.w, 10);
  EXPECT_EQ(b.h, 2);
  // And back to one pixel: the later patterns move back.
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 66, Pict(20, 20, {{4, 4}}), 0, 5, 7, 2, 0));
  EXPECT_EQ(F->used, 10);
  EXPECT_EQ(F->offs[67], 4);
  EXPECT_EQ(Pattern(F, 66), "#/");
  EXPECT_EQ(Pattern(F, 67), c);
  EXPECT_EQ(Pattern(F, 69), e);
  EXPECT_EQ(F->boxes[66].y, -1);
}

TEST_F(FontEditorTest, NewCharactersJoinTheRunsAndKeepTheOthers) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  const std::string c = Pattern(F, 67), e = Pattern(F, 69);
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 68, Pict(8, 8, {{1, 1}, {2, 2}}), 0, 0, 4, 0, 0));
  EXPECT_EQ(Pattern(F, 68), ".#/#./");
  // Growing the new character again must not touch its neighbours.
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 68, Pict(8, 8, {{0, 0}, {2, 3}, {1, 1}}), 0, 0, 4, 0, 0));
  EXPECT_EQ(Pattern(F, 68), "..#/.../.#./#../");
  EXPECT_EQ(Pattern(F, 67), c);
  EXPECT_EQ(Pattern(F, 69), e);
  const std::string out = Stored(F);
  EXPECT_EQ(out.substr(14, 6), Int(1) + Int(65) + Int(70));  // one run 65 to 69
  Font G = Load(out);
  ASSERT_NE(G, nullptr);
  for (int code : {65, 66, 67, 68, 69}) EXPECT_EQ(Pattern(G, code), Pattern(F, code)) << code;
}

// A stored character's pattern holds its own bits and nothing else: the bytes
// it takes over (a gap opened before the next character, the bytes of a
// pattern of the same length, bytes left behind past the end) are cleared.
TEST_F(FontEditorTest, StoredPatternsHoldOnlyTheirOwnBits) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::vector<std::pair<int, int>>>> stores;  // code, pixels
    int code;
    std::string bytes;  // of code in the stored font
  } cases[] = {
      {"a new character before E takes E's old place", {{68, {{0, 0}, {0, 1}}}}, 68, "\x01\x01"},
      {"B in as many bytes, narrower", {{66, {{0, 0}, {2, 1}}}}, 66, "\x01\x04"},
      {"appended over bytes a smaller A left behind", {{65, {{0, 0}}}, {200, {{0, 0}, {0, 1}}}}, 200, "\x01\x01"},
  };
  for (const Case& c : cases) {
    Font F = Load(SmallFont());
    ASSERT_NE(F, nullptr) << c.what;
    for (const auto& [code, on] : c.stores)
      ASSERT_TRUE(FontEditor::StoreCharPict(F, INTEGER(code), Pict(8, 8, on), 0, 0, 4, 0, 0)) << c.what;
    Font G = Load(Stored(F));
    ASSERT_NE(G, nullptr) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(G->raster + G->offs[c.code]), c.bytes.size()), c.bytes)
        << c.what;
    for (int code = 0; code < 256; ++code) {
      if (G->offs[code] < 0) continue;
      const FontEditor::BoxRec& b = G->boxes[code];
      const int rowBytes = (b.w + 7) / 8;
      for (int j = 0; j < b.h && b.w % 8 != 0; ++j) {
        const BYTE last = G->raster[G->offs[code] + j * rowBytes + rowBytes - 1];
        EXPECT_EQ(last >> (b.w % 8), 0) << c.what << ": padding of " << code << " row " << j;
      }
    }
  }
}

TEST_F(FontEditorTest, EmptyCharactersKeepTheirPlace) {
  Font F = Load(FontFile(0, 4, 0, 3, {{32, 34}}, {{32, 4, 0, 0, 2, 1, "\x03"}, {33, 3, 1, 0, 1, 3, "\x01\x01\x01"}}));
  ASSERT_NE(F, nullptr);
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 32, Pict(10, 10, {}), 2, 3, 7, 1, 1));
  EXPECT_TRUE(FontEditor::InFont(F, 32));
  EXPECT_EQ(F->boxes[32].dx, 5);
  EXPECT_EQ(F->boxes[32].w, 0);
  EXPECT_EQ(F->boxes[32].h, 0);
  // An empty code that is not in the font stays out of it.
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 40, Pict(10, 10, {}), 0, 0, 3, 0, 0));
  EXPECT_FALSE(FontEditor::InFont(F, 40));
  Font G = Load(Stored(F));
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(FontEditor::InFont(G, 32));
  EXPECT_EQ(G->boxes[32].dx, 5);
  EXPECT_EQ(Pattern(G, 33), "#/#/#/");
  // A later character in the empty one's place gets bytes of its own.
  ASSERT_TRUE(FontEditor::StoreCharPict(G, 32, Pict(10, 10, {{5, 5}, {6, 5}}), 0, 0, 3, 0, 0));
  EXPECT_EQ(Pattern(G, 32), "##/");
  EXPECT_EQ(Pattern(G, 33), "#/#/#/");
}

TEST_F(FontEditorTest, ExtentsFollowTheStoredCharacters) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  // A pixel 6 rows above the base line reaches above the old top (4).
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 67, Pict(20, 20, {{5, 8}, {5, 2}}), 0, 2, 5, 0, 0));
  EXPECT_EQ(F->maxY, 7);
  EXPECT_EQ(F->minY, -1);
  EXPECT_EQ(F->height, 8);
  // A pattern larger than a font file holds is refused and changes nothing.
  EXPECT_FALSE(FontEditor::StoreCharPict(F, 67, Pict(300, 2, {{0, 0}, {299, 1}}), 0, 0, 5, 0, 0));
  EXPECT_EQ(F->boxes[67].h, 7);
}

TEST_F(FontEditorTest, PatternBits) {
  Font F = Load(FontFile(0, 10, 0, 1, {{65, 66}}, {{65, 10, 0, 0, 10, 1, std::string("\0\0", 2)}}));
  ASSERT_NE(F, nullptr);
  FontEditor::Put(F, 0, 2, 9, 0, true);
  EXPECT_EQ(F->raster[1], 0x02);  // pixel 9 is bit 1 of the second byte
  EXPECT_TRUE(FontEditor::Get(F, 0, 2, 9, 0));
  FontEditor::Put(F, 0, 2, 9, 0, false);
  EXPECT_EQ(F->raster[1], 0);
}

TEST_F(FontEditorTest, DocumentNames) {
  struct Case {
    int code;
    const char* name;
  } names[] = {{65, "A"}, {200, "C8"}, {7, "07"}, {33, "!"}, {150, "\x96"}, {151, "97"}, {32, "20"}};
  for (const Case& c : names) {
    char s[4];
    FontEditor::ConvertPostoString(INTEGER(c.code), s);
    EXPECT_STREQ(s, c.name) << c.code;
    INTEGER code = 0;
    FontEditor::ConvertStringtoPos(c.name, code);
    EXPECT_EQ(code, c.code) << c.name;
  }
  struct Back {
    const char* name;
    int code;
  } backs[] = {{"", -1}, {"FF", 255}, {"G0", 0}, {"1x", 32}, {"ABC", 171}};
  for (const Back& b : backs) {
    INTEGER code = 0;
    FontEditor::ConvertStringtoPos(b.name, code);
    EXPECT_EQ(code, b.code) << b.name;
  }
}

TEST_F(FontEditorTest, CharacterPictureDimensions) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  INTEGER x, y, w, h;
  FontEditor::CharDim(F, 66, x, y, w, h);
  // height 5: origin (1, 1); B lies one row below it and is 9 wide.
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 9 + 9 - 1);
  EXPECT_EQ(h, 0 + 1 + 1 + 4);
  FontEditor::CharOrg(F, x, y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
}

// ---- the font table and the commands of its panel

// A check box: its "Value".
struct BoxDesc : Objects::ObjDesc {
  BOOLEAN on = false;
};
void HandleBox(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Value")) {
    A->class_ = Objects::Bool;
    A->b = static_cast<BoxDesc*>(obj)->on;
    A->res = 0;
  }
}

// A panel holding a gadget named "table" and, when given, a check box
// named "newviewer".
struct PanelDesc : Objects::ObjDesc {
  Objects::Object table = nullptr;
  Objects::Object newviewer = nullptr;
};
void HandlePanel(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = static_cast<PanelDesc*>(obj);
  if (auto* F = AS<Objects::FindMsg*>(&M); F != nullptr && STREQ(F->name, "table")) F->obj = P->table;
  else if (F != nullptr && STREQ(F->name, "newviewer")) F->obj = P->newviewer;
}

class FontPanelTest : public FontEditorTest {
 protected:
  void SetUp() override {
    FontEditorTest::SetUp();
    panel = new PanelDesc();
    panel->handle = HandlePanel;
    FontEditor::NewFonttable();
    table = AS<FontEditor::Fonttable>(Objects::NewObj);
    panel->table = table;
  }
  PanelDesc* panel = nullptr;
  FontEditor::Fonttable table = nullptr;
};

TEST_F(FontPanelTest, LoadPutsTheFontIntoTheTable) {
  TestSupport::WriteFile("Small.Fnt", SmallFont());
  TestSupport::WriteFile("Bad.Fnt", "not a font at all");
  struct Case {
    const char* params;
    const char* log;
    bool loaded;
  } cases[] = {
      {"", " name expected", false},
      {"Missing.Fnt", " file not found", false},
      {"Bad.Fnt", "not a font", false},
      {"Small.Fnt", "11 Bytes loaded", true},
      {"Bad.Fnt", "not a font", true},  // the table keeps its font
  };
  for (const Case& c : cases) {
    RunWith(FontEditor::Load, panel, c.params);
    EXPECT_EQ(LastLogLine(), c.log) << c.params;
    EXPECT_EQ(table->font != nullptr, c.loaded) << c.params;
  }
  // Without a table the font is loaded and reported all the same.
  RunWith(FontEditor::Load, nullptr, "Small.Fnt");
  EXPECT_EQ(LastLogLine(), "11 Bytes loaded");
}

TEST_F(FontPanelTest, StoreWritesTheWholeFontBeforeKeepingTheOldOne) {
  TestSupport::WriteFile("Small.Fnt", SmallFont());
  RunWith(FontEditor::Load, panel, "Small.Fnt");
  ASSERT_NE(table->font, nullptr);
  ASSERT_TRUE(FontEditor::StoreCharPict(table->font, 68, Pict(8, 8, {{1, 1}}), 0, 0, 3, 0, 0));
  RunWith(FontEditor::Store, panel, "Small.Fnt");
  EXPECT_EQ(LastLogLine(), "   12 Bytes stored");
  EXPECT_EQ(TestSupport::ReadFile("Small.Fnt.Bak"), SmallFont());
  Font F = Load(TestSupport::ReadFile("Small.Fnt"));
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Pattern(F, 68), "#/");
  EXPECT_EQ(Pattern(F, 69), Pattern(table->font, 69));
  // A new name is written without a backup; no name, no table or no font writes nothing.
  RunWith(FontEditor::Store, panel, "Other.Fnt");
  EXPECT_EQ(TestSupport::ReadFile("Other.Fnt"), TestSupport::ReadFile("Small.Fnt"));
  RunWith(FontEditor::Store, panel, "");
  EXPECT_EQ(LastLogLine(), " name expected");
  RunWith(FontEditor::Store, nullptr, "Third.Fnt");
  table->font = nullptr;
  RunWith(FontEditor::Store, panel, "Third.Fnt");
  EXPECT_FALSE(Files::Old("Third.Fnt"));
}

TEST_F(FontPanelTest, TableLayoutAndHits) {
  INTEGER columns = 0, rows = 0;
  FontEditor::BoxesinTable(290, 200, columns, rows);
  EXPECT_EQ(columns, 16);
  EXPECT_EQ(rows, 11);
  struct Hit {
    int mx, my, code;
  } hits[] = {
      {1, 199, 0}, {18, 199, 0}, {19, 199, 1}, {289, 199, 15}, {1, 181, 16}, {0, 199, -1},
      {100, 2, 16 * 10 + 5}, {100, 300, -1},
  };
  for (const Hit& h : hits)
    EXPECT_EQ(FontEditor::Selected(nullptr, 0, 0, 290, 200, INTEGER(h.mx), INTEGER(h.my)), h.code)
        << h.mx << "," << h.my;
  // A table of 20 by 20 rows of cells covers codes past 255: none there.
  EXPECT_EQ(FontEditor::Selected(nullptr, 0, 0, 362, 362, 361, 1), -1);
}

TEST_F(FontPanelTest, TableAttributesAndCopies) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  Messages::Send(table, A);
  EXPECT_STREQ(A.s, "FontEditor.NewFonttable");
  EXPECT_EQ(table->W, 100);
  EXPECT_EQ(table->col, Display3::upC);
  table->font = Load(SmallFont());
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  C.obj = nullptr;
  Messages::Send(table, C);
  auto* T1 = AS<FontEditor::Fonttable>(C.obj);
  ASSERT_NE(T1, nullptr);
  ASSERT_NE(T1->font, nullptr);
  EXPECT_NE(T1->font, table->font);
  EXPECT_EQ(T1->font->raster, table->font->raster);
  EXPECT_EQ(T1->font->offs[69], table->font->offs[69]);
}

}  // namespace

namespace {

// ---- characters as pictures and back

TEST_F(FontEditorTest, EveryCharacterTakenOutAndStoredBackKeepsTheFont) {
  const std::string file = TestSupport::ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Tavlin10.Scn.Fnt");
  Font F = Load(file);
  ASSERT_NE(F, nullptr);
  int stored = 0;
  for (int code = 0; code < 256; ++code) {
    if (!FontEditor::InFont(F, INTEGER(code))) continue;
    Pictures::Picture P = FontEditor::CreateCharPict(F, INTEGER(code));
    ASSERT_NE(P, nullptr) << code;
    FontEditor::Char C = FontEditor::NewCharacter(P, F, INTEGER(code));
    ASSERT_TRUE(FontEditor::StoreCharPict(F, INTEGER(code), C->pict, C->orgX, C->baseY, C->advX, C->shiftX, C->shiftY));
    ++stored;
  }
  EXPECT_GT(stored, 90);
  // Boxes and patterns come back as they were; the extents become those of
  // the boxes, tighter than the line the font file gives.
  const std::string out = Stored(F);
  EXPECT_EQ(out.substr(14), file.substr(14));
  EXPECT_EQ(F->height, F->maxY - F->minY);
}

TEST_F(FontEditorTest, MovedLinesChangeTheStoredBox) {
  Font F = Load(SmallFont());
  ASSERT_NE(F, nullptr);
  Pictures::Picture P = FontEditor::CreateCharPict(F, 65);
  FontEditor::Char C = FontEditor::NewCharacter(P, F, 65);
  EXPECT_EQ(C->advX, 6);
  C->advX = INTEGER(C->advX + 2);  // the advance line two columns to the right
  C->orgX = INTEGER(C->orgX - 1);  // the origin one to the left
  ASSERT_TRUE(FontEditor::StoreCharPict(F, 65, P, C->orgX, C->baseY, C->advX, C->shiftX, C->shiftY));
  EXPECT_EQ(F->boxes[65].dx, 6 + 2 + 1);
  EXPECT_EQ(F->boxes[65].x, 1);
  EXPECT_EQ(Pattern(F, 65), "#####/#...#/.###./");
  // A code that is not in the font opens as an empty picture of the font's size.
  Pictures::Picture E = FontEditor::CreateCharPict(F, 90);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->width, 4 * ((9 - 0 + 4) / 3));
  EXPECT_EQ(E->height, 4 * ((4 + 1 + 4) / 3));
}

}  // namespace

namespace {

// ---- messages between the table, character frames and the preview

// A font file holds at most 32 runs of codes: the system's font reader
// refuses more, so a font that would need more is not written.
TEST_F(FontPanelTest, AFontOfMoreThan32RunsIsNotWrittenAndTheOldFileStays) {
  TestSupport::WriteFile("Scattered.Fnt", SmallFont());  // runs [65, 68) and [69, 70)
  RunWith(FontEditor::Load, panel, "Scattered.Fnt");
  ASSERT_NE(table->font, nullptr);
  // Codes 100, 102, ... each a run of their own: 2 + 30 runs stores.
  for (int code = 100; code < 160; code += 2)
    ASSERT_TRUE(FontEditor::StoreCharPict(table->font, INTEGER(code), Pict(8, 8, {{1, 1}}), 0, 0, 3, 0, 0));
  RunWith(FontEditor::Store, panel, "Scattered.Fnt");
  EXPECT_NE(LastLogLine().find(" Bytes stored"), std::string::npos) << LastLogLine();
  const std::string stored = TestSupport::ReadFile("Scattered.Fnt");
  EXPECT_EQ(stored.substr(14, 2), Int(32));  // the number of runs
  Fonts::Font F = Fonts::This("Scattered.Fnt");
  ASSERT_NE(F, nullptr);
  EXPECT_NE(F->type, Fonts::SubstituteType);
  // One run more is refused, and said so; the old file and its backup stay.
  const std::string backup = TestSupport::ReadFile("Scattered.Fnt.Bak");
  ASSERT_TRUE(FontEditor::StoreCharPict(table->font, 200, Pict(8, 8, {{1, 1}}), 0, 0, 3, 0, 0));
  RunWith(FontEditor::Store, panel, "Scattered.Fnt");
  EXPECT_EQ(LastLogLine(), " failed: more than 32 runs of character codes");
  EXPECT_EQ(TestSupport::ReadFile("Scattered.Fnt"), stored);
  EXPECT_EQ(TestSupport::ReadFile("Scattered.Fnt.Bak"), backup);
  RunWith(FontEditor::Store, panel, "New.Fnt");
  EXPECT_FALSE(Files::Old("New.Fnt"));
}

// A store that could not be registered says "failed" and never "stored".
TEST_F(FontPanelTest, AStoreThatIsNotRegisteredSaysFailedOnly) {
  TestSupport::WriteFile("Small.Fnt", SmallFont());
  RunWith(FontEditor::Load, panel, "Small.Fnt");
  ASSERT_NE(table->font, nullptr);
  // Neither the name nor its backup can be taken: both are directories in use.
  ASSERT_EQ(std::system("mkdir -p Held.Fnt/x Held.Fnt.Bak/x"), 0);
  LONGINT at = Tavlin::Log->len;
  RunWith(FontEditor::Store, panel, "Held.Fnt");
  EXPECT_EQ(TextOfLog().substr(size_t(at)), " failed\n");
}

// The table of the test lies in no viewer: the broadcast reaches it here as
// it reaches a table shown in a panel.
Objects::Object shownTable = nullptr;
Display::BroadcastProc realBroadcast = nullptr;
void ReachTable(Display::FrameMsg& M) {
  if (IS<FontEditor::StoreMsg>(M)) Messages::Send(shownTable, M);
  realBroadcast(M);
}

// Character documents shown on the screen, the marked one transformed in
// place or stored into the table's font.
class CharDocTest : public FontPanelTest {
 protected:
  void SetUp() override {
    FontPanelTest::SetUp();
    seltype = Pictavo::seltype;
    table->font = Load(SmallFont());
    auto* box = new BoxDesc();
    box->handle = HandleBox;
    panel->newviewer = box;  // off: in place
  }
  void TearDown() override {
    if (Display::Broadcast == ReachTable) Display::Broadcast = realBroadcast;
    Pictavo::seltype = seltype;
    CloseViewers();
    FontPanelTest::TearDown();
  }
  // Opens P as the document of code and marks its viewer; its frame.
  FontEditor::Char OpenMarked(Pictures::Picture P, int code) {
    char name[4];
    FontEditor::ConvertPostoString(INTEGER(code), name);
    FontEditor::OpenDoc(P, table->font, INTEGER(code), name);
    for (int x = 1; x < Display::Width; x += 16)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (Documents::Document D = Desktops::ViewerDoc(V))
            if (auto* C = AS<FontEditor::Char>(D->dsc); C != nullptr && C->pict == P) {
              Tavlin::Pointer.X = INTEGER(x);
              Tavlin::Pointer.Y = INTEGER(y);
              return C;
            }
    return nullptr;
  }
  static std::set<std::pair<int, int>> On(Pictures::Picture P) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < P->height; ++y)
      for (int x = 0; x < P->width; ++x)
        if (Pictures::Get(P, INTEGER(x), INTEGER(y)) == 15) s.insert({x, y});
    return s;
  }
  INTEGER seltype = 0;
};

TEST_F(CharDocTest, FlipsAndTheQuarterTurnOfTheMarkedCharacter) {
  using Pixels = std::set<std::pair<int, int>>;
  struct Case {
    const char* name;
    PROC cmd;
    Pixels want;  // from (1, 1), (2, 1) and (1, 3) of a 5 by 5 picture
  } cases[] = {
      {"FlipH", FontEditor::FlipH, {{3, 1}, {2, 1}, {3, 3}}},
      {"FlipV", FontEditor::FlipV, {{1, 3}, {2, 3}, {1, 1}}},
      {"Turn", FontEditor::Turn, {{3, 1}, {3, 2}, {1, 1}}},  // a quarter counter-clockwise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pictures::Picture P = Pict(5, 5, {{1, 1}, {2, 1}, {1, 3}});
    FontEditor::Char C = OpenMarked(P, 65);
    ASSERT_NE(C, nullptr);
    RunWith(c.cmd, panel, "");
    EXPECT_EQ(On(P), c.want);
    CloseViewers();
  }
  // With the new viewer box on, the turned character opens in a document of
  // its own and the marked one stays.
  static_cast<BoxDesc*>(panel->newviewer)->on = true;
  Pictures::Picture P = Pict(5, 5, {{1, 1}, {2, 1}, {1, 3}});
  ASSERT_NE(OpenMarked(P, 65), nullptr);
  RunWith(FontEditor::FlipH, panel, "");
  EXPECT_EQ(On(P), (Pixels{{1, 1}, {2, 1}, {1, 3}}));
}

// A turn in place of a selected block turns that block where it lies and
// leaves the pixels around it: the block's old place that its turned form no
// longer covers becomes background.
TEST_F(CharDocTest, ATurnOfASelectedBlockKeepsTheRestOfTheCharacter) {
  using Pixels = std::set<std::pair<int, int>>;
  const Pixels around = {{0, 7}, {7, 0}, {7, 7}, {6, 6}};
  struct Case {
    const char* name;
    INTEGER x, y, w, h;  // the selected block
    Pixels inside, want;  // its pixels before, and the picture's after
  } cases[] = {
      {"square", 4, 4, 2, 2, {{4, 4}, {5, 4}}, {{5, 4}, {5, 5}}},
      {"wide", 1, 1, 3, 1, {{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, int>> on(around.begin(), around.end());
    on.insert(on.end(), c.inside.begin(), c.inside.end());
    Pictures::Picture P = Pict(8, 8, on);
    FontEditor::Char C = OpenMarked(P, 65);
    ASSERT_NE(C, nullptr);
    C->selkind = Pictavo::blockSel;
    C->seltime = 1;
    C->sx = c.x, C->sy = c.y, C->sw = c.w, C->sh = c.h;
    RunWith(FontEditor::Turn, panel, "");
    Pixels want = around;
    want.insert(c.want.begin(), c.want.end());
    EXPECT_EQ(On(P), want);
    CloseViewers();
  }
}

TEST_F(CharDocTest, StoreCharacterPutsTheMarkedCharacterIntoTheTablesFont) {
  FontEditor::Char C = OpenMarked(Pict(12, 12, {{4, 4}, {4, 5}}), 66);
  ASSERT_NE(C, nullptr);
  shownTable = table;
  realBroadcast = Display::Broadcast;
  Display::Broadcast = ReachTable;
  RunWith(FontEditor::StoreCharacter, panel, "");
  Display::Broadcast = realBroadcast;
  EXPECT_EQ(Pattern(table->font, 66), "#/#/");
  EXPECT_EQ(LastLogLine(), "Store B[66]");
  // Without a marked character document nothing is stored or said.
  Tavlin::Pointer.X = Tavlin::Pointer.Y = 0;
  CloseViewers();
  LONGINT at = Tavlin::Log->len;
  RunWith(FontEditor::StoreCharacter, panel, "");
  EXPECT_EQ(Tavlin::Log->len, at);
}

TEST_F(FontPanelTest, TheTableStoresCharactersOfItsOwnFont) {
  table->font = Load(SmallFont());
  Font other = Load(SmallFont());
  auto store = [&](Font f, int code) {
    FontEditor::Char C = FontEditor::NewCharacter(Pict(12, 12, {{4, 4}, {4, 5}}), f, INTEGER(code));
    FontEditor::StoreMsg S{};
    S.F = nullptr;
    S.res = -1;
    S.charF = C;
    S.code = INTEGER(code);
    Messages::Send(table, S);
    return S.res;
  };
  EXPECT_EQ(store(other, 66), -1);  // another font's character
  EXPECT_EQ(Pattern(table->font, 66), "#########/");
  EXPECT_EQ(store(table->font, 66), 0);
  EXPECT_EQ(Pattern(table->font, 66), "#/#/");
}

TEST_F(FontPanelTest, MovedLinesReachEveryFrameOfThePicture) {
  Font f = Load(SmallFont());
  Pictures::Picture P = Pict(12, 12, {}), Q = Pict(12, 12, {});
  FontEditor::Char A = FontEditor::NewCharacter(P, f, 65), B = FontEditor::NewCharacter(P, f, 65),
                   C = FontEditor::NewCharacter(Q, f, 65);
  FontEditor::ChangeMsg M{};
  M.F = nullptr;
  M.res = -1;
  M.id = FontEditor::advanceLine;
  M.val = 9;
  M.pict = P;
  for (FontEditor::Char X : {A, B, C}) Messages::Send(X, M);
  EXPECT_EQ(A->advX, 9);
  EXPECT_EQ(B->advX, 9);
  EXPECT_EQ(C->advX, 6);
}

TEST_F(FontPanelTest, ThePreviewTakesSmallPicturesOnly) {
  FontEditor::NewPreview();
  auto* V = AS<FontEditor::Preview>(Objects::NewObj);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->pict->width, 50);
  EXPECT_EQ(V->code, -1);
  auto update = [&](Pictures::Picture P) {
    Pictures::UpdateMsg U{};
    U.F = nullptr;
    U.res = -1;
    U.id = Pictures::changedArea;
    U.pict = P;
    U.w = U.h = 1;
    Messages::Send(V, U);
  };
  Pictures::Picture big = Pict(120, 120, {}), small = Pict(100, 100, {});
  update(big);
  EXPECT_NE(V->pict, big);
  update(small);
  EXPECT_EQ(V->pict, small);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  Messages::Send(V, A);
  EXPECT_STREQ(A.s, "FontEditor.NewPreview");
}

}  // namespace
