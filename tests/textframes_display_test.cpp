// Text frames: line layout, origins, marks, embedded objects, and redisplay
// after changes compared pixel by pixel with a frame drawn from scratch.
#include <random>
#include <string>

#include "tests/TextFramesFixture.hpp"

namespace {

using TF = TextFramesTest;

TEST_F(TF, LinesOfTheText) {
  Start();
  struct Case {
    const char* text;
    const char* ring;  // lengths, "e" for the line that ends the text
  } cases[] = {
      {"", "0e"},
      {"abc", "3e"},
      {"abc\ndef", "4 3e"},
      {"abc\n", "4 0e"},  // after a final CR an empty last line takes the caret
      {"\n\n", "1 1 0e"},
  };
  for (const Case& c : cases) {
    TextFrames::Frame F = Free(TextOf(c.text), 0, 400, 300, 200);
    std::string ring;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next)
      ring += (ring.empty() ? "" : " ") + std::to_string(L->len) + (L->eot ? "e" : "");
    EXPECT_EQ(ring, c.ring) << c.text;
    // Every position of the text can take the caret.
    Texts::Text T = F->text;
    for (LONGINT p = 0; p <= T->len; ++p) {
      TextFrames::SetCaret(F, p);
      EXPECT_TRUE(F->car) << c.text << " at " << p;
      EXPECT_EQ(F->carloc.pos, p) << c.text;
    }
    TextFrames::RemoveCaret(F);
  }
}

TEST_F(TF, LineWiderThanTheFrameIsCutBeforeTheFirstCharacterThatDoesNotFit) {
  Start();
  std::string wide(200, 'm');
  TextFrames::Frame F = Free(TextOf(wide + "\nnext"), 0, 400, 200, 100);
  TextFrames::Line L = F->trailer->next;
  EXPECT_EQ(L->len, 201);  // the whole line belongs to it, CR included
  int textW = L->wid - TextFrames::eolW;
  EXPECT_LE(TextFrames::left + textW, F->W);
  EXPECT_GT(TextFrames::left + textW + 12, F->W);  // no further m would have fit
  EXPECT_EQ(L->next->len, 4);
  // Nothing is drawn right of the frame.
  EXPECT_EQ(Count(200, 400, 40, 100, Palette(15)), 0);
}

TEST_F(TF, ValidateMovesTheOriginToALineStart) {
  Start();
  std::string s = "first line\nsecond line\n" + std::string(150, 'x') + "\nlast";
  Texts::Text T = TextOf(s);
  LONGINT second = 11, third = 23, last = 23 + 151;
  struct Case {
    LONGINT org, want;
  } cases[] = {
      {-5, 0}, {0, 0}, {5, 5},  // no CR in the 100 characters before: left alone
      {11, 11}, {15, second}, {second + 3, second}, {third + 50, second}, {third + 90, third},
      {third + 120, third + 120},  // the CR lies more than 100 before
      {last, last}, {last + 2, last}, {T->len + 40, last},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFrames::Validate(T, c.org), c.want) << c.org;
  // A frame opened in the middle of a line starts after the CR.
  TextFrames::Frame F = Open(T, 200, second + 4);
  EXPECT_EQ(F->org, second);
}

TEST_F(TF, EmbeddedObjectIsShownAsAHollowBox) {
  Start();
  Texts::Text T = TextOf("");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "a");
  WriteObject(W);
  Texts::WriteString(W, "b");
  Texts::Append(T, W.buf);
  TextFrames::Frame F = Free(T, 0, 400, 300, 100);
  TextFrames::Location a{}, o{}, b{};
  TextFrames::LocatePos(F, 0, a);
  TextFrames::LocatePos(F, 1, o);
  TextFrames::LocatePos(F, 2, b);
  EXPECT_EQ(b.x - o.x, 12);
  EXPECT_EQ(o.dx, 12);
  // The box: a square outline of 12 pixels from 3 below the baseline.
  int x = F->X + o.x, y = F->Y + o.y - 3;
  uint32_t ink = Palette(15);
  EXPECT_EQ(Count(x, y, 12, 1, ink), 12);
  EXPECT_EQ(Count(x, y + 11, 12, 1, ink), 12);
  EXPECT_EQ(Count(x, y + 1, 1, 10, ink), 10);
  EXPECT_EQ(Count(x + 11, y + 1, 1, 10, ink), 10);
  EXPECT_EQ(Count(x + 1, y + 1, 10, 10, ink), 0);
}

TEST_F(TF, MarksInSmallFrames) {
  Start();
  TextFrames::Body();
  uint32_t mark = Palette(TextFrames::MarkColor);
  for (int h : {10, 15, 16, 100}) {
    TextFrames::Frame F = Free(TextOf(Lines(50)), 0, 300, 200, h);
    int before = Count(0, 300, 11, h, mark);
    TextFrames::Mark(F, -1);
    int arrow = Count(0, 300, 11, h, mark) - before;
    if (h > 15) EXPECT_GT(arrow, 10) << h;
    else EXPECT_EQ(arrow, 0) << h;
    TextFrames::Mark(F, 1);  // the arrow goes, the scroll mark comes
    EXPECT_EQ(Count(0, 300, 11, h, mark), TextFrames::markW) << h;
    TextFrames::Mark(F, 0);
    EXPECT_EQ(Count(0, 300, 11, h, mark), 0) << h;
  }
}

TEST_F(TF, ScrollMarkFollowsTheOrigin) {
  Start();
  Texts::Text T = TextOf(Lines(400));
  TextFrames::Frame F = Open(T, 300);
  EXPECT_EQ(F->mark, 1);
  TextFrames::Show(F, T->len / 2);
  EXPECT_EQ(F->markH, F->H * F->org / (T->len + 1));
  uint32_t mark = Palette(TextFrames::MarkColor);
  EXPECT_EQ(Count(F->X, F->Y + F->H - 1 - F->markH, TextFrames::markW, 1, mark), TextFrames::markW);
  EXPECT_EQ(Count(F->X, F->Y, TextFrames::markW, F->H, mark), TextFrames::markW);
}

TEST_F(TF, ResizingLooksAsAFullRedraw) {
  Start();
  Texts::Text T = TextOf(Lines(60, "resized lines "));
  TextFrames::Frame F = Open(T, 500);
  TextFrames::Show(F, 100);
  TextFrames::SetSelection(F, F->org + 3, F->org + 40);
  struct Case {
    const char* what;
    INTEGER id, dY, dBottom;  // dBottom: how far the bottom edge moves up
  } cases[] = {
      {"bottom up", 0, 0, 100},       {"bottom down", 1, 0, -100}, {"top down", 0, 60, 0},
      {"top up", 1, 60, 0},           {"bottom up a little", 0, 0, 7}, {"bottom back", 1, 0, -7},
      {"nearly nothing left", 0, 0, 480}, {"back again", 1, 0, -480}, {"nothing left", 0, 0, 500},
      {"all back", 1, 0, -500},
  };
  for (const Case& c : cases) {
    int top = F->Y + F->H;
    int Y = F->Y + c.dBottom, H = top - (c.id == 0 ? c.dY : -c.dY) - Y;
    TextFrames::Modify(F, c.id, c.dY, static_cast<INTEGER>(Y), static_cast<INTEGER>(H));
    ASSERT_EQ(F->Y, Y) << c.what;
    ASSERT_EQ(F->H, H) << c.what;
    EXPECT_FALSE(F->sel);
    if (F->H > 0) ExpectSameAsRedraw(F, c.what);
  }
}

TEST_F(TF, ChangesLookAsAFullRedraw) {
  Start();
  std::mt19937 rnd(7);
  const std::string words[] = {"a", "bc", "word ", "\n", "jfj\n", "lines\nand\nmore\n", std::string(40, 'm'), "\t"};
  Texts::Text T = TextOf(Lines(60, "some text j f "));
  // Two frames on the text, a wide one and a narrow one that cuts long lines.
  TextFrames::Frame frames[] = {Open(T, 300), Open(T, 200, 0, Display::Width - 10)};
  Fonts::Font fonts[] = {Fonts::This("Tavlin10i.Scn.Fnt"), Fonts::Default};
  for (int step = 0; step < 300; ++step) {
    TextFrames::Frame F = frames[rnd() % 2];
    LONGINT shown = F->org;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shown += L->len;
    // Mostly inside the frame, sometimes before or after it.
    LONGINT lo = std::max<LONGINT>(F->org - 40, 0), hi = std::min<LONGINT>(shown + 40, T->len);
    LONGINT pos = lo + static_cast<LONGINT>(rnd() % (hi - lo + 1));
    std::string what = "step " + std::to_string(step) + " at " + std::to_string(pos);
    switch (rnd() % 6) {
      case 0:
      case 1: {
        const std::string& w = words[rnd() % 8];
        Insert(T, pos, w);
        what += " insert " + w;
        break;
      }
      case 2:
      case 3:
        Texts::Delete(T, pos, pos + static_cast<LONGINT>(rnd() % 30));
        what += " delete";
        break;
      case 4:
        Texts::ChangeLooks(T, pos, pos + static_cast<LONGINT>(rnd() % 20), SETOF(Texts::font), fonts[rnd() % 2], 0, 0);
        what += " looks";
        break;
      default:
        TextFrames::Show(F, static_cast<LONGINT>(rnd() % (T->len + 1)));
        what += " show";
        break;
    }
    if (T->len < 200) Insert(T, T->len, Lines(20));
    for (TextFrames::Frame G : frames) {
      // A deletion from before the origin into the frame leaves it within a
      // line, where a redraw would not start.
      if (TextFrames::Validate(T, G->org) != G->org) TextFrames::Show(G, 0);
      ExpectSameAsRedraw(G, what);
    }
    if (HasFailure()) break;
  }
}

}  // namespace
