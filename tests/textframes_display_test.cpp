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

// Runs of text in several fonts and colours with an embedded object.
Texts::Text MixedText(const std::string& line, int runs) {
  Texts::Text T = TextOf("");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Fonts::Font fonts[] = {Fonts::Default, Fonts::This("Tavlin10i.Scn.Fnt"), Fonts::This("Tavlin12b.Scn.Fnt")};
  for (int i = 0; i < runs; ++i) {
    Texts::SetFont(W, fonts[i % 3]);
    Texts::SetColor(W, static_cast<BYTE>(i % 2 == 0 ? 15 : 3));
    Texts::WriteString(W, line.c_str());
    if (i % 4 == 3) WriteObject(W);
  }
  Texts::WriteLn(W);
  Texts::WriteString(W, "after");
  Texts::Append(T, W.buf);
  return T;
}

TEST_F(TF, LinesLookAsDrawnByDefinition) {
  Start();
  TextFrames::Body();
  // A frame exactly as wide as a line of ten m: the last one ends on its edge.
  Fonts::Box m = static_cast<Fonts::FontIndex>(Fonts::Default->ind)->box[ORD('m')];
  const int exact = TextFrames::left + 9 * m.dx + m.x + m.pat[0];
  std::string words;
  for (int i = 0; words.size() < 10000; ++i) words += "word" + std::to_string(i) + (i % 7 == 0 ? "\t" : " ");
  std::string lf;  // the bytes of a file with LF line ends: one line of the text
  for (int i = 0; i < 10000; ++i) lf += "a line of a plain file " + std::to_string(i) + "\x0A";
  struct Case {
    const char* what;
    Texts::Text T;
    int w;
  } cases[] = {
      {"a line of 10,000 characters", TextOf(words + "\nshort\n" + words), 400},
      {"a plain file with LF line ends", TextOfBytes(lf), 500},
      {"ten m on a frame as wide", TextOf("mmmmmmmmmm\nmmmmmmmmmmm\nmmmmmmmmm"), exact},
      {"ten m on a frame one pixel narrower", TextOf("mmmmmmmmmm\nmmmmmmmmmmm\nmmmmmmmmm"), exact - 1},
      {"mixed fonts past the edge", MixedText("Mixed looks jfg ", 200), 450},
      {"mixed fonts in the frame", MixedText("ab", 8), 450},
  };
  for (const Case& c : cases) {
    TextFrames::Frame F = Free(c.T, 0, 300, c.w, 200);
    ExpectAsDefined(F, c.what);
    ExpectAsDefined(F, std::string(c.what) + ", restored");
  }
  // The exact frame holds all ten m, the narrower one nine.
  TextFrames::Frame F = Free(cases[2].T, 0, 300, exact, 100);
  EXPECT_EQ(F->trailer->next->wid, 10 * m.dx + TextFrames::eolW);
  F = Free(cases[3].T, 0, 300, exact - 1, 100);
  EXPECT_EQ(F->trailer->next->wid, 9 * m.dx + TextFrames::eolW);
}

// A line in the default font whose last character ends exactly at frame-relative x w.
std::string EdgeLine(int w) {
  const Fonts::Box* box = static_cast<Fonts::FontIndex>(Fonts::Default->ind)->box;
  const Fonts::Box &m = box[ORD('m')], &i = box[ORD('i')];
  for (int km = (w - TextFrames::left) / m.dx; km >= 0; --km)
    for (int ki = 0; ki < 30; ++ki)
      for (int c = 'a'; c <= 'z'; ++c) {
        const Fonts::Box& b = box[c];
        if (TextFrames::left + km * m.dx + ki * i.dx + b.x + b.pat[0] == w)
          return std::string(km, 'm') + std::string(ki, 'i') + char(c);
      }
  return "";
}

TEST_F(TF, EditsOfLongLinesAndMixedFontsLookAsAFullRedraw) {
  Start();
  std::mt19937 rnd(5);
  // A wide frame and a narrow one, each with lines that end on its edge.
  Texts::Text T = MixedText(std::string(3000, 'x') + "\nsome words of text ", 6);
  TextFrames::Frame frames[] = {Open(T, 300, 0), Open(T, 250, 0, Display::Width - 10)};
  const std::string edges[] = {EdgeLine(frames[0]->W) + "\n", EdgeLine(frames[1]->W) + "\n"};
  ASSERT_GT(edges[0].size(), 1u);
  ASSERT_GT(edges[1].size(), 1u);
  for (int k = 0; k < 10; ++k) Insert(T, T->len, edges[k % 2] + "line\n");
  const std::string words[] = {"a", "m", "word ", "\n", "jf\n", "two\nlines\n", std::string(300, 'w'), edges[0], edges[1]};
  Fonts::Font fonts[] = {Fonts::This("Tavlin10i.Scn.Fnt"), Fonts::Default, Fonts::This("Tavlin12b.Scn.Fnt")};
  for (int step = 0; step < 200; ++step) {
    TextFrames::Frame F = frames[rnd() % 2];
    LONGINT shown = F->org;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shown += L->len;
    LONGINT lo = std::max<LONGINT>(F->org - 40, 0), hi = std::min<LONGINT>(shown + 40, T->len);
    LONGINT pos = lo + static_cast<LONGINT>(rnd() % (hi - lo + 1));
    std::string what = "step " + std::to_string(step) + " at " + std::to_string(pos);
    switch (rnd() % 5) {
      case 0:
      case 1: {
        const std::string& w = words[rnd() % 9];
        Insert(T, pos, w);
        what += " insert " + w.substr(0, 12);
        break;
      }
      case 2:
        Texts::Delete(T, pos, pos + static_cast<LONGINT>(rnd() % 40));
        what += " delete";
        break;
      case 3:
        Texts::ChangeLooks(T, pos, pos + static_cast<LONGINT>(rnd() % 400), SETOF(0), fonts[rnd() % 3], 0, 0);
        what += " looks";
        break;
      default:
        TextFrames::Show(F, static_cast<LONGINT>(rnd() % (T->len + 1)));
        what += " show";
        break;
    }
    if (T->len < 4000) Insert(T, T->len, std::string(2000, 'y') + "\n" + edges[0] + edges[1] + Lines(10));
    for (TextFrames::Frame G : frames) {
      if (TextFrames::Validate(T, G->org) != G->org) TextFrames::Show(G, 0);
      ExpectSameAsRedraw(G, what);
      if (step % 10 == 0) ExpectAsDefined(G, what + ", by definition");
    }
    if (HasFailure()) break;
  }
}

TEST_F(TF, CaretAndSelectionPastTheEdgeOfAVeryLongLine) {
  Start();
  std::string line;
  for (int i = 0; line.size() < 100000; ++i) line += "word" + std::to_string(i) + " ";
  Texts::Text T = TextOf(line + "\nnext line\n");
  TextFrames::Frame F = Open(T, 300);
  std::vector<uint32_t> plain = Pixels(F);
  // However far along the line, a caret past the edge is not shown.
  for (LONGINT pos = 200; pos < static_cast<LONGINT>(line.size()); pos += 997) {
    TextFrames::SetCaret(F, pos);
    ASSERT_TRUE(F->car);
    ASSERT_EQ(F->carloc.pos, pos);
    ASSERT_TRUE(Pixels(F) == plain) << "caret shown for " << pos;
  }
  TextFrames::RemoveCaret(F);
  // A selection from the fifth character to far along the line is a band to
  // the frame's edge; one to the next line also covers that line's start.
  TextFrames::Location beg{}, second{};
  TextFrames::LocatePos(F, 5, beg);
  TextFrames::LocatePos(F, static_cast<LONGINT>(line.size()) + 5, second);
  struct Case {
    LONGINT end;
    bool nextLine;
  } cases[] = {{50000, false}, {static_cast<LONGINT>(line.size()), false}, {static_cast<LONGINT>(line.size()) + 5, true}};
  for (const Case& c : cases) {
    TextFrames::SetSelection(F, 5, c.end);
    std::vector<uint32_t> selected = Pixels(F);
    TextFrames::RemoveSelection(F);
    ASSERT_TRUE(Pixels(F) == plain);
    TextFrames::ReplConst(TextFrames::FullColor, F, F->X + beg.x, F->Y + beg.y - 2, F->W - beg.x,
                          TextFrames::selH, Display::invert);
    if (c.nextLine)
      TextFrames::ReplConst(TextFrames::FullColor, F, F->X + F->left, F->Y + second.y - 2,
                            second.x - F->left, TextFrames::selH, Display::invert);
    EXPECT_TRUE(Pixels(F) == selected) << c.end;
    TextFrames::Restore(F);
  }
  // The word under the mouse on a word wider than the frame is that word.
  Texts::Text W = TextOf(std::string(20000, 'w') + " next");
  TextFrames::Frame G = Open(W, 200, 0, Display::Width / 2);
  TextFrames::Location loc{};
  TextFrames::LocateString(G, static_cast<INTEGER>(G->W / 2), static_cast<INTEGER>(G->H - 10), loc);
  EXPECT_EQ(loc.pos, 0);
  EXPECT_EQ(loc.x, G->left);
  EXPECT_GE(loc.x + loc.dx, G->W);
}

}  // namespace
