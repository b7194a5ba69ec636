// The styled-text frame: lines as the formatter breaks and measures them,
// and every incremental update pixel for pixel against a full redraw.
#include <gtest/gtest.h>

#include "tests/ScriptFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"

namespace {

using ScriptFrames::Line;

// Screen and document measures of a run of default-font characters.
INTEGER Px(const std::string& s) {
  INTEGER w = 0;
  for (char c : s) w = static_cast<INTEGER>(w + Styles::Advance(Fonts::Default, c));
  return w;
}
LONGINT Units(const std::string& s) {
  LONGINT unit = 0;
  Fonts::Font m = nullptr;
  Styles::MetricFnt(Fonts::Default, unit, m);
  LONGINT w = 0;
  for (char c : s) w += Styles::Advance(m, c) * unit;
  return w;
}
// A paragraph width in pixels that holds s by both measures, and no more
// than a little beyond it.
LONGINT Holding(const std::string& s) { return std::max<LONGINT>(Px(s), (Units(s) + 9999) / 10000) + 1; }

// Every line from the start of F's text.
std::vector<Line> Lines(ScriptFrames::Frame F) {
  std::vector<Line> out;
  ScriptFrames::InitFormatter(F, 0);
  for (int n = 0; n < 100; ++n) {
    Line L = nullptr;
    ScriptFrames::FormatLine(L);
    out.push_back(L);
    if (L->eot) break;
  }
  return out;
}

std::string Lens(const std::vector<Line>& ls) {
  std::string s;
  for (Line L : ls) s += (s.empty() ? "" : " ") + std::to_string(L->len) + (L->eol ? "p" : "") + (L->eot ? "e" : "");
  return s;
}

TEST_F(ScriptFramesTest, LinesAsTheFormatterBreaksThem) {
  struct Case {
    const char* what;
    std::string text;
    std::string fits;  // what the paragraph holds
    const char* lens;  // lengths of the lines: p ends a paragraph, e the text
  };
  const Case cases[] = {
      {"empty", "", "x", "1pe"},
      {"after the last blank that fits", "aaa bbb ccc", "aaa bbb c", "8 4pe"},
      {"a word longer than the line is cut", "aaaaaaaaaa", "aaaa", "4 4 3pe"},
      {"paragraphs", "ab\ncd", "abcdef", "3p 3pe"},
      {"a hyphenation point", "abc\x1F" "defgh", "abcdef", "4 6pe"},
  };
  for (const Case& c : cases) {
    Styles::Style S = Style(Holding(c.fits));
    Texts::Text T = Obj(S).Str(c.text).Done();
    ScriptFrames::Frame F = ScriptFrames::NewText(T, 0);
    std::vector<Line> ls = Lines(F);
    ls.erase(ls.begin());  // the style's own line
    EXPECT_EQ(Lens(ls), c.lens) << c.what;
  }
  // The blank that ends a line adds neither to its width nor to its blanks.
  Styles::Style S = Style(Holding("aa bb cc d"));
  ScriptFrames::Frame F = ScriptFrames::NewText(Obj(S).Str("aa bb cc dddd").Done(), 0);
  Line L = Lines(F)[1];
  EXPECT_EQ(L->w, Px("aa bb cc"));
  EXPECT_EQ(L->blanks, 2);
  EXPECT_EQ(L->wid, Units("aa bb cc"));
  // A line ending at a hyphenation point is one "_" wider.
  F = ScriptFrames::NewText(Obj(Style(Holding("abcdef"))).Str("abc\x1F" "defgh").Done(), 0);
  EXPECT_EQ(Lines(F)[1]->w, Px("abc_"));
}

TEST_F(ScriptFramesTest, TheEmptyTextAndStyleLines) {
  ScriptFrames::Frame F = ScriptFrames::NewText(Done(), 0);
  std::vector<Line> ls = Lines(F);
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(Lens(ls), "1pe");
  EXPECT_EQ(ls[0]->h, ScriptFrames::Asr + ScriptFrames::Dsr);
  EXPECT_EQ(ls[0]->style, Styles::defStyle);
  // A style ends the line before it and stands on a line of its own, as high
  // as its gap and the ruler (only the gap, at least one pixel, when thin).
  Styles::Style S = Style(300);
  S->gap = 5 * Styles::screenUnit;
  Texts::Text T = Str("ab").Obj(S).Str("cd").Done();
  F = ScriptFrames::NewText(T, 0);
  ls = Lines(F);
  EXPECT_EQ(Lens(ls), "2p 1 3pe");
  EXPECT_EQ(ls[1]->style, S);
  EXPECT_EQ(ls[0]->style, Styles::defStyle);
  EXPECT_EQ(ls[1]->asr, 5 + Styles::RulerH);
  EXPECT_EQ(ls[1]->dsr, 0);
  F->thinRulers = true;
  EXPECT_EQ(Lines(F)[1]->asr, 5);
  S->gap = 0;
  EXPECT_EQ(Lines(F)[1]->h, 1);
}

TEST_F(ScriptFramesTest, HeightsOnTheGridAndRaisedCharacters) {
  Styles::Style S = Style(40);  // narrow: each word on a line of its own
  S->options |= SETOF(Styles::grid);
  S->line = 7 * Styles::screenUnit;
  S->lineDescent = 2 * Styles::screenUnit;
  ScriptFrames::Frame F = ScriptFrames::NewText(Obj(S).Str("one two three four").Done(), 0);
  for (Line L : Lines(F)) {
    if (L->style != S || L->len == 1) continue;
    EXPECT_EQ(L->h % 7, 0);
    EXPECT_EQ((L->dsr - 2) % 7, 0);
  }
  // +50 percent lifts a character by half its height.
  INTEGER a = 0, d = 0;
  ScriptFrames::Height(Fonts::Default, a, d);
  Texts::SetOffset(W, 50);
  Texts::Text T = Str("x").Done();
  F = ScriptFrames::NewText(T, 0);
  ScriptFrames::InitFormatter(F, 0);
  EXPECT_EQ(ScriptFrames::a, a + 50 * (a + d) / 100);
  EXPECT_EQ(ScriptFrames::d, d - 50 * (a + d) / 100);
}

TEST_F(ScriptFramesTest, AFrameWiderThanTheParagraphStandsAlone) {
  Display::Frame G = new Display::FrameDesc();
  G->W = 200;
  G->H = 20;
  ScriptFrames::Frame F = ScriptFrames::NewText(Obj(Style(100)).Str("ab ").Obj(G).Str(" cd").Done(), 0);
  EXPECT_EQ(Lens(Lines(F)), "1 3 1 4pe");
}

// ---- Updates compared with full redraws

class ScriptUpdateTest : public ScriptFramesTest {
 protected:
  // A text of several paragraphs under two styles, long enough to fill the frame.
  Texts::Text Long() {
    Styles::Style A = Style(300), B = Style(420, SETOF(Styles::flushLeft) | SETOF(Styles::flushRight));
    B->gap = 4 * Styles::screenUnit;
    B->tabCount = 1;
    B->tabs[0] = 600000;
    Obj(A);
    for (int i = 0; i < 30; ++i) {
      if (i == 10) Obj(B);
      Str("Paragraph " + std::to_string(i) + " holds words that wrap\tover lines of the frame.\n");
    }
    return Done();
  }
  // After the change: the pixels and lines of F are those of a full redraw.
  void ExpectAsRedrawn(ScriptFrames::Frame F, const char* what) {
    std::vector<uint32_t> now = Pixels(F);
    const std::string ring = Ring(F);
    const LONGINT org = F->org;
    Redraw(F);
    EXPECT_EQ(F->org, org) << what;
    EXPECT_EQ(Ring(F), ring) << what;
    EXPECT_TRUE(now == Pixels(F)) << what;
  }
};

TEST_F(ScriptUpdateTest, EditsAsAFullRedrawWouldShowThem) {
  Texts::Text T = Long();
  ScriptFrames::Frame F = Open(T, 300);
  ASSERT_FALSE(Ring(F).empty());
  const LONGINT mid = ScriptFrames::Lim(F) / 2;
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::SetFont(K, Fonts::Default);
  Texts::WriteString(K, "typed");
  Texts::Insert(T, mid, K.buf);
  ExpectAsRedrawn(F, "typing in the middle");
  Texts::WriteString(K, "a word long enough to wrap the line after it ");
  Texts::Insert(T, 30, K.buf);
  ExpectAsRedrawn(F, "a wrapping insertion");
  Texts::Delete(T, 20, 90);
  ExpectAsRedrawn(F, "a deletion over lines");
  Texts::Write(K, '\r');
  Texts::Insert(T, 5, K.buf);
  ExpectAsRedrawn(F, "a new paragraph");
  Texts::ChangeLooks(T, 40, 60, SETOF(Texts::font), Fonts::This("Tavlin14.Scn.Fnt"), 0, 0);
  ExpectAsRedrawn(F, "a change of looks");
}

TEST_F(ScriptUpdateTest, EditsBeforeTheOriginAndShortScrolls) {
  Texts::Text T = Long();
  ScriptFrames::Frame F = Open(T, 300);
  LONGINT pos = 200;
  ScriptFrames::Validate(F, pos);
  ScriptFrames::Show(F, pos);
  ASSERT_EQ(F->org, pos);
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::SetFont(K, Fonts::Default);
  Texts::WriteString(K, "earlier\r");
  Texts::Insert(T, 10, K.buf);
  EXPECT_EQ(F->org, pos + 8);  // an earlier paragraph shifts the origin
  ExpectAsRedrawn(F, "an insertion before the origin");
  Texts::Delete(T, 10, 18);
  EXPECT_EQ(F->org, pos);
  ExpectAsRedrawn(F, "a deletion before the origin");
  // An edit in the line just before the origin may move it.
  Texts::WriteString(K, "x");
  Texts::Insert(T, F->org - 3, K.buf);
  ExpectAsRedrawn(F, "an edit in the line before the origin");
  const LONGINT second = F->org + F->trailer->next->len;
  ScriptFrames::Show(F, second);
  ExpectAsRedrawn(F, "one line down");
  ScriptFrames::Show(F, 0);
  ExpectAsRedrawn(F, "back up");
  ScriptFrames::Show(F, T->len);
  ExpectAsRedrawn(F, "to the end");
}

TEST_F(ScriptUpdateTest, StyleChangesAsAFullRedrawWouldShowThem) {
  Texts::Text T = Long();
  ScriptFrames::Frame F = Open(T, Display::Height - 40);
  Styles::Style B = nullptr;
  for (Line L = F->trailer->next; L != F->trailer; L = L->next)
    if (L->style != Styles::defStyle && L->style->gap > 0) B = L->style;
  ASSERT_NE(B, nullptr);
  struct Change {
    const char* what;
    void (*apply)(Styles::Style S);
    INTEGER mode, shift;
  };
  const Change changes[] = {
      {"width", [](Styles::Style S) { S->width -= 600000; }, Styles::widthChanged, 0},
      {"left, width kept", [](Styles::Style S) { S->left += 200000; }, Styles::leftMoved, -20},
      {"alignment", [](Styles::Style S) { S->options = SETOF(Styles::flushRight); }, Styles::adjust, 1},
      {"tabs", [](Styles::Style S) { S->tabs[0] = 900000; }, Styles::tabsChanged, 0},
      {"spacing", [](Styles::Style S) { S->line = 200000; }, Styles::spacing, 0},
  };
  for (const Change& c : changes) {
    c.apply(B);
    Styles::Update(B, c.mode, c.shift);
    ExpectAsRedrawn(F, c.what);
  }
}

}  // namespace

namespace {

// The style in force found by walking the text's objects from its start.
Styles::Style StyleFromStart(Texts::Text T, LONGINT pos) {
  Styles::Style s = Styles::defStyle;
  Texts::Finder Fi;
  Texts::OpenFinder(Fi, T, 0);
  while (!Fi.eot && Fi.pos <= pos) {
    Objects::Object obj = nullptr;
    Texts::FindObj(Fi, obj);
    if (auto* S = AS<Styles::Style>(obj)) s = S;
  }
  return s;
}

TEST_F(ScriptFramesTest, TheStyleInForceWhereverThePositionLies) {
  static const char* fonts[] = {"Tavlin10.Scn.Fnt", "Tavlin12i.Scn.Fnt"};
  for (int i = 0; i < 120; ++i) {
    if (i % 40 == 5) Obj(Style(300 + i));
    Texts::SetFont(W, Fonts::This(fonts[i % 2]));
    Str("a line of words\n");
  }
  Texts::Text T = Done();
  // Pieces split at every edit: the style at a piece's first position counts.
  Texts::Writer K;
  Texts::OpenWriter(K);
  for (LONGINT at = 3; at < T->len; at += 97) {
    Texts::WriteString(K, "x");
    Texts::Insert(T, at, K.buf);
  }
  ScriptFrames::Frame F = ScriptFrames::NewText(T, 0);
  for (LONGINT pos = 0; pos <= T->len; ++pos) EXPECT_EQ(ScriptFrames::StyleAt(F, pos), StyleFromStart(T, pos)) << pos;
}

}  // namespace

namespace {

TEST_F(ScriptUpdateTest, ALastLineWithAFrameIsShownInPart) {
  auto* tall = AS<Display::Frame>(Gadgets::CreateObject("BasicGadgets.NewButton"));
  ASSERT_NE(tall, nullptr);
  tall->W = 60;
  tall->H = 80;
  Obj(Style(400));
  for (int i = 0; i < 10; ++i) Str("line " + std::to_string(i) + "\n");
  Str("a frame ").Obj(tall).Str(" in the last line\nand more\n");
  Texts::Text T = Done();
  ScriptFrames::Frame F = Open(T, 230);
  // Lines until the one with the frame fits no more; that one is kept.
  Line last = F->trailer->next;
  INTEGER t = static_cast<INTEGER>(F->H - F->top);
  while (last->next != F->trailer) {
    t = static_cast<INTEGER>(t - last->h);
    last = last->next;
  }
  ASSERT_NE(last->boxes, nullptr) << Ring(F) << " t " << t << " h " << last->h;
  EXPECT_LT(t - last->h, F->bot);
  // The frame's upper part is on the screen, nothing below the text area.
  const uint32_t back = Palette(F->col);
  int drawn = 0, below = 0;
  const int bx = F->X + last->boxes->next->x;
  for (int y = F->Y; y < F->Y + t; ++y)
    for (int x = bx; x < bx + tall->W; ++x) (y < F->Y + F->bot ? below : drawn) += Pixel(x, y) != back;
  EXPECT_GT(drawn, 50);
  EXPECT_EQ(below, 0);
  ExpectAsRedrawn(F, "shown in part");
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::SetFont(K, Fonts::Default);
  Texts::WriteString(K, "x\r");
  Texts::Insert(T, 10, K.buf);
  ExpectAsRedrawn(F, "a new line above pushes it down");
  Texts::Delete(T, 10, 30);
  ExpectAsRedrawn(F, "a deletion pulls it up");
  ScriptFrames::Show(F, F->org + F->trailer->next->len);
  ExpectAsRedrawn(F, "scrolled by a line");
}

// The formatter's reader run as a command steps one character on and stands
// still at the end of the text.
TEST_F(ScriptFramesTest, ReadStepsTheFormatterOneCharacterOn) {
  ScriptFrames::Frame F = ScriptFrames::NewText(Str("ab").Done(), 0);
  ScriptFrames::InitFormatter(F, 0);
  EXPECT_EQ(ScriptFrames::ch, 'a');
  INTEGER res = -1;
  Tavlin::Call("ScriptFrames.Read", new Tavlin::ParRec(), false, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(ScriptFrames::ch, 'b');
  INTEGER adv = 0, cx = 0, cy = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(Fonts::Default, 'b', adv, cx, cy, w, h, pat);
  EXPECT_EQ(ScriptFrames::dx, adv);
  EXPECT_EQ(ScriptFrames::R.pos, 2);
  for (int i = 0; i < 2; ++i) {
    Tavlin::Call("ScriptFrames.Read", new Tavlin::ParRec(), false, res);
    EXPECT_TRUE(ScriptFrames::R.eot);
    EXPECT_EQ(ScriptFrames::ch, 0);
    EXPECT_EQ(ScriptFrames::dx, 0);
    EXPECT_EQ(ScriptFrames::R.pos, 2);
  }
}

}  // namespace
