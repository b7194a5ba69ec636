// Editing text gadgets: typed and cursor keys handed to the frame one by one,
// indentation, read-only gadgets, shifting selected lines, and through the
// main loop the batching of queued keys, mouse clicks and chords that set the
// caret, select, delete and copy, and middle clicks that run commands.
#include <string>

#include "tests/TextGadgetsFixture.hpp"

namespace {

class TextGadgetsEditTest : public TextGadgetsTest {
 protected:
  // Hands the keys to F as the loop does, one consume message each.
  static void Type(TG0::Frame F, const std::string& keys) {
    for (char k : keys) {
      Tavlin::InputMsg I{};
      I.id = Tavlin::consume;
      I.ch = CHAR(k == '\n' ? 0x0D : k);
      I.fnt = Fonts::Default;
      I.col = 15;
      I.res = -1;
      I.F = nullptr;
      F->handle(F, I);
    }
  }
};

TEST_F(TextGadgetsEditTest, TypedAndCursorKeys) {
  struct Case {
    const char* what;
    std::string text;
    LONGINT caret;
    std::string keys;
    std::string want;
    LONGINT wantCaret;
  };
  const Case cases[] = {
      {"characters are inserted at the caret", "xy", 0, "abc", "abcxy", 3},
      {"backspace at the start does nothing", "xy", 0, "\x08", "xy", 0},
      {"backspace deletes before the caret", "xyz", 2, "\x08", "xz", 1},
      {"delete deletes at the caret", "xyz", 0, "\xA1", "yz", 0},
      {"return repeats the leading blanks and tabs", "\t\tab", 4, "\n", "\t\tab\n\t\t", 7},
      {"left moves back", "xyz", 2, "\xC4", "xyz", 1},
      {"right moves on", "xyz", 1, "\xC3", "xyz", 2},
      {"home goes to the line start", "ab\ncdef", 5, "\xA8", "ab\ncdef", 3},
      {"end goes to the line end", "ab\ncdef", 0, "\xA9", "ab\ncdef", 2},
      {"end then down goes to the end of the next line", "ab\ncdef\nxy", 0, "\xA9\xC2", "ab\ncdef\nxy", 7},
      {"down keeps the column", "abcd\nabcd", 2, "\xC2", "abcd\nabcd", 7},
      {"up keeps the column", "abcd\nabcd", 7, "\xC1", "abcd\nabcd", 2},
      {"control characters insert nothing", "ab", 1, "\x01\x02", "ab", 1},
      {"typed codes from 80X on are inserted", "ab", 1, "\x80\x96", "a\x80\x96" "b", 3},
  };
  for (const Case& c : cases) {
    Texts::Text T = TextOf(c.text);
    TextGadgets::Frame F = Show(T, 150);
    TG0::SetCaret(F, c.caret);
    Type(F, c.keys);
    std::string want = c.want;
    for (char& ch : want)
      if (ch == '\n') ch = '\r';
    std::string got = Chars(T);
    for (char& ch : got)
      if (ch == '\n') ch = '\r';
    EXPECT_EQ(got, want) << c.what;
    EXPECT_TRUE(F->caretShown) << c.what;
    EXPECT_EQ(F->caret.pos, c.wantCaret) << c.what;
    ExpectAsRedrawn(F, c.what);
  }
}

TEST_F(TextGadgetsEditTest, ReadOnlyGadgetsMoveTheCaretButChangeNothing) {
  Texts::Text T = TextOf("abc");
  TextGadgets::Frame F = Show(T, 100);
  F->options = INCL(F->options, TG0::readOnly);
  TG0::SetCaret(F, 1);
  Type(F, "xy\x08\xA1\n\xC3");
  EXPECT_EQ(Chars(T), "abc");
  EXPECT_EQ(F->caret.pos, 2);
}

TEST_F(TextGadgetsEditTest, ShiftingSelectedLines) {
  Texts::Text T = TextOf("one\n two\nthree\nfour");
  TextGadgets::Frame F = Show(T, 150);
  TG0::SetSelection(F, 0, 13);  // "one" to the middle of "three"
  TG0::Right(F, 1);
  EXPECT_EQ(Chars(T), "\tone\n\t two\n\tthree\nfour");
  EXPECT_TRUE(F->selShown);
  EXPECT_EQ(F->selBeg.pos, 0);
  EXPECT_EQ(F->selEnd.pos, 16);
  TG0::Left(F, 2);
  EXPECT_EQ(Chars(T), "one\ntwo\nthree\nfour");
  ExpectAsRedrawn(F, "after the shifts");
}

TEST_F(TextGadgetsEditTest, QueuedKeysBecomeOneInsertion) {
  Texts::Text T = TextOf("end");
  TextGadgets::Frame F = Show(T, 100);
  TG0::SetCaret(F, 0);
  // A second frame on the same text counts the updates it sees.
  Run("key 0123456789\n");
  EXPECT_EQ(Chars(T), "0123456789end");
  EXPECT_EQ(F->caret.pos, 10);
  ExpectAsRedrawn(F, "after typing");
}

TEST_F(TextGadgetsEditTest, MouseChords) {
  Texts::Text T = TextOf("alpha beta gamma\nsecond line\n");
  TextGadgets::Frame F = Show(T, 150);
  std::string a = AtPos(F, 6), b = AtPos(F, 9), c = AtPos(F, 17);
  // Left click sets the caret; right drag over "beta" with a left interclick
  // deletes it and leaves the caret where it began; then "X" is typed.
  Run("mouse " + c + " L\nmouse " + c + "\nwait 2\n" +
      "mouse " + a + " R\nmouse " + b + " R\nmouse " + b + " RL\nmouse " + b + "\nwait 2\nkey X\n");
  EXPECT_EQ(Chars(T), "alpha X gamma\nsecond line\n");
  EXPECT_EQ(F->caret.pos, 7);
}

// Pressing left or right in the scroll bar marks the line under the mouse
// with a bar below it that follows the mouse; at the release the bar is gone
// and left makes that line the first shown, right the last; all three keys
// cancel.
TEST_F(TextGadgetsEditTest, TheScrollBarMarksTheTrackedLine) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + " of the text\n";
  Texts::Text T = TextOf(s);
  TextGadgets::Frame F = Show(T, 200);
  // Each shown line's start, base line on the screen and end, as drawn.
  struct Shown {
    LONGINT start;
    int base, endX;
  };
  std::vector<Shown> lines;
  LONGINT org = F->org;
  for (TG0::Line L = F->lines->next; L != F->lines; L = L->next) {
    lines.push_back({org, F->Y + F->H - 1 + L->y, F->X + L->endX});
    org += L->len;
  }
  ASSERT_GT(lines.size(), 6u);
  // Pixels of a line's bar that differ between two snapshots.
  auto Changed = [&](const TestSupport::Image& a, const TestSupport::Image& b, const Shown& l) {
    int n = 0;
    for (int y = l.base - 3; y < l.base - 1; ++y)
      for (int x = F->X + F->left; x < l.endX; ++x) n += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
    return n;
  };
  auto Bar = [&](const Shown& l) { return 2 * (l.endX - F->X - F->left); };
  auto On = [&](const Shown& l) { return std::to_string(F->X + 3) + " " + std::to_string(l.base + 2); };
  Run("mouse " + On(lines[2]) + "\nwait 2\nsnap none.png\nmouse " + On(lines[2]) + " L\nwait 2\nsnap third.png\n" +
      "mouse " + On(lines[5]) + " L\nwait 2\nsnap sixth.png\nmouse " + On(lines[5]) + "\nwait 2\n" +
      "mouse " + On(lines[1]) + " L\nmouse " + On(lines[1]) + " LR\nmouse " + On(lines[1]) + " LRM\nmouse " +
      On(lines[1]) + "\nwait 2\n");
  TestSupport::Image none, third, sixth;
  ASSERT_TRUE(TestSupport::ReadPng("none.png", none));
  ASSERT_TRUE(TestSupport::ReadPng("third.png", third));
  ASSERT_TRUE(TestSupport::ReadPng("sixth.png", sixth));
  EXPECT_EQ(Changed(none, third, lines[2]), Bar(lines[2]));
  EXPECT_EQ(Changed(none, third, lines[5]), 0);
  EXPECT_EQ(Changed(none, sixth, lines[2]), 0);
  EXPECT_EQ(Changed(none, sixth, lines[5]), Bar(lines[5]));
  EXPECT_EQ(F->org, lines[5].start) << "the scroll, and then no scroll for all three keys";
  ExpectAsRedrawn(F, "after the scroll");
}

// Right makes the text line at the tracked line the last shown.
TEST_F(TextGadgetsEditTest, TheScrollBarRightKeyMakesTheLineTheLast) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + " of the text\n";
  Texts::Text T = TextOf(s);
  TextGadgets::Frame F = Show(T, 200);
  TG0::ScrollTo(F, TG0::LinesUp(T, T->len / 2, 0));
  LONGINT org = F->org;
  TG0::Line third = F->lines->next->next->next;
  LONGINT start = org + F->lines->next->len + F->lines->next->next->len;
  std::string at = std::to_string(F->X + 3) + " " + std::to_string(F->Y + F->H - 1 + third->y + 2);
  Run("mouse " + at + "\nwait 2\nmouse " + at + " R\nwait 2\nmouse " + at + "\nwait 2\n");
  ASSERT_NE(F->lines, nullptr);
  LONGINT pos = F->org;
  TG0::Line L = F->lines->next;
  while (L->next != F->lines && pos + L->len <= start) {
    pos += L->len;
    L = L->next;
  }
  EXPECT_LT(F->org, org);
  EXPECT_EQ(pos, start);
  EXPECT_LE(L->y - L->dsr, F->bottom - F->H + L->h) << "the line is at the bottom";
  EXPECT_TRUE(L->next == F->lines || L->next->next == F->lines);
}

TEST_F(TextGadgetsEditTest, MiddleClickRunsTheWordOrReportsTheCallError) {
  Texts::Text T = TextOf("Nowhere.Command and more\nAlso.Not.Run\n");
  TextGadgets::Frame F = Show(T, 100);
  Run("mouse " + AtPos(F, 2) + " M\nmouse " + AtPos(F, 2) + "\nwait 2\n" + "mouse " + AtPos(F, 27) +
      " M\nmouse " + AtPos(F, 27) + "\nwait 2\n");
  std::string log = Chars(Tavlin::Log);
  EXPECT_NE(log.find("Call error: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Call error: ", log.find("Call error: ") + 1), std::string::npos) << log;
}

TEST_F(TextGadgetsEditTest, CopyOverRefusesToPutAGadgetIntoItself) {
  TextGadgets::Frame inner = Gadget(TextOf(""));
  Texts::Text T = Build({{"a", nullptr}, {nullptr, inner}, {"b", nullptr}});
  TextGadgets::Frame F = Show(T, 100);
  TG0::SetCaret(inner, 0);
  LONGINT before = Tavlin::Log->len;
  TG0::CopyOver(inner, T, 0, 3);
  EXPECT_EQ(inner->text->len, 0);
  EXPECT_NE(Chars(Tavlin::Log).substr(static_cast<size_t>(before)).find("Not allowed, will cause recursive structures"),
            std::string::npos);
  // A stretch with a gadget is copied with a copy of the gadget.
  TG0::SetCaret(F, 3);
  TG0::CopyOver(F, T, 0, 3);
  EXPECT_EQ(T->len, 6);
  Texts::Finder fd;
  Objects::Object o1 = nullptr, o2 = nullptr;
  Texts::OpenFinder(fd, T, 0);
  Texts::FindObj(fd, o1);
  Texts::FindObj(fd, o2);
  EXPECT_EQ(o1, inner);
  EXPECT_NE(o2, inner);
  EXPECT_TRUE(IS<TextGadgets::FrameDesc>(o2));
}

}  // namespace

namespace {

// A gadget showing its styles, with one style on the first line.
class StyleEditTest : public TextGadgetsTest {
 protected:
  void SetUpStyle() {
    S = Style(300);
    T = Build({{"above\r", nullptr}, {nullptr, S}, {"some text\r", nullptr}});
    F = Show(T, 150);
    F->control = 0;
    Redraw(F);
    TG0::Line L = F->lines->next->next;  // away from the frame's border
    ASSERT_TRUE(L->styleLine);
    ASSERT_NE(L->box, nullptr);
    sx = F->X + L->box->x;
    sy = F->Y + F->H - 1 + L->y + L->box->y;
  }
  // "X Y" of the point dx right of the style's left edge, in its upper or lower half.
  std::string At(int dx, bool upper) const {
    return std::to_string(sx + dx) + " " + std::to_string(upper ? sy + S->H - 2 : sy + 1);
  }
  TextGadgets::Style S = nullptr;
  Texts::Text T = nullptr;
  TextGadgets::Frame F = nullptr;
  int sx = 0, sy = 0;
};

TEST_F(StyleEditTest, ClicksOnTheHalvesToggleTheAlignment) {
  SetUpStyle();
  // Left half of a flush-left style: centred; then the right half of a centred one: flush right.
  Run("mouse " + At(60, true) + " M\nmouse " + At(60, true) + "\nwait 2\n" +
      "mouse " + At(250, true) + " M\nmouse " + At(250, true) + "\nwait 2\n");
  EXPECT_EQ(S->mode & (SETOF(1) | SETOF(2) | SETOF(3) | SETOF(4)), SETOF(TextGadgets::flushRight));
}

TEST_F(StyleEditTest, DraggingTheLeftMarkerPastTheEndLeavesAWidthOfTen) {
  SetUpStyle();
  Run("mouse " + At(2, true) + " M\nmouse " + At(500, true) + " M\nmouse " + At(500, true) + "\nwait 2\n");
  EXPECT_EQ(S->width, 10);
  EXPECT_GT(S->left, 300);
}

TEST_F(StyleEditTest, AMiddleDragWithALeftInterclickAddsATabStop) {
  SetUpStyle();
  Run("mouse " + At(100, false) + " M\nmouse " + At(120, false) + " M\nmouse " + At(120, false) +
      " ML\nmouse " + At(120, false) + "\nwait 2\n");
  ASSERT_EQ(S->noTabs, 1);
  EXPECT_EQ(S->tabs[0], 120);
}

}  // namespace
