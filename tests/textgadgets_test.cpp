// Text gadgets in the test's own process: the lines a text is formatted
// into (breaks, tabs, styles, hidden controls), changes of the text drawn
// against a full redraw pixel for pixel, the paragraph style's attributes and
// the stored forms of frames and styles byte for byte.
#include <functional>
#include <string>
#include <vector>

#include "kernel/Input.hpp"
#include "tests/StoredBytes.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "tests/TextGadgetsFixture.hpp"

namespace {


std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}


// ---------------------------------------------------------------------------
// Line formatting

TEST_F(TextGadgetsTest, AnEmptyTextIsOneLineOfTheEnd) {
  TextGadgets::Frame F = Gadget(TextOf(""));
  TG0::LineDesc L;
  TextGadgets::Format(F, 0, &L);
  EXPECT_EQ(L.len, 1);
  EXPECT_TRUE(L.eot);
  EXPECT_EQ(L.h, 13);
  EXPECT_EQ(L.dsr, 3);
  EXPECT_EQ(L.asr, 10);
  EXPECT_EQ(L.w, 0);
}

TEST_F(TextGadgetsTest, LineBreaksTabsAndStyleLines) {
  const int a = Adv('a'), sp = Adv(' ');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, INTEGER>> parts;  // text, or a style of that width (0: text)
    std::string lines;
  };
  const INTEGER w10 = static_cast<INTEGER>(10 * a);
  std::vector<Case> cases = {
      {"lines end after their CR", {{"ab\ncd", 0}},
       "3:" + std::to_string(2 * a) + " 3e:" + std::to_string(Width("cd"))},
      {"no style: only 1024 pixels break",
       {{std::string(1024 / a + 1, 'a'), 0}},
       std::to_string(1024 / a) + ":" + std::to_string(1024 / a * a) + " 2e:" + std::to_string(a)},
      {"a wrapped line keeps its blank, which does not count",
       {{"", w10}, {"aaaa aaaa aaaa", 0}},
       "1s:" + std::to_string(w10) + " 10:" + std::to_string(8 * a + sp) + " 5e:" + std::to_string(4 * a)},
      {"a word longer than the width breaks where it does not fit",
       {{"", w10}, {std::string(12, 'a'), 0}},
       "1s:" + std::to_string(w10) + " 10:" + std::to_string(10 * a) + " 3e:" + std::to_string(2 * a)},
      {"a style in a paragraph ends the line before it",
       {{"ab", 0}, {"", w10}, {"cd", 0}},
       "2:" + std::to_string(2 * a) + " 1s:" + std::to_string(w10) + " 3e:" + std::to_string(Width("cd"))},
  };
  for (const Case& c : cases) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (auto& [s, width] : c.parts) {
      if (width > 0) {
        TextGadgets::Style S = Style(width);
        S->W = width;
        Texts::WriteObj(W, S);
      } else {
        for (char ch : s) Texts::Write(W, ch == '\n' ? CHAR(0x0D) : CHAR(ch));
      }
    }
    Texts::Append(T, W.buf);
    TextGadgets::Frame F = Gadget(T);
    F->control = 0;
    EXPECT_EQ(Lines(F), c.lines) << c.what;
  }
}

TEST_F(TextGadgetsTest, WrappedLineWidthStopsBeforeTheBlank) {
  const int a = Adv('a');
  TextGadgets::Style S = Style(static_cast<INTEGER>(10 * a));
  S->W = S->width;
  TextGadgets::Frame F = Gadget(Build({{nullptr, S}, {"aaaa aaaa aaaa", nullptr}}));
  F->control = 0;
  TG0::LineDesc L;
  TextGadgets::Format(F, 1, &L);
  EXPECT_EQ(L.len, 10);  // "aaaa aaaa ": the second blank ends the line but is not counted
  EXPECT_EQ(L.w, 8 * a + Adv(' '));
  EXPECT_EQ(L.blanks, 1);
}

TEST_F(TextGadgetsTest, TabsGoToTheNextStopOnlyInFlushLeftStyles) {
  const int a = Adv('a'), tab = Adv('\t');
  struct Case {
    SET mode;
    int width;
  };
  for (Case c : {Case{SETOF(TextGadgets::flushLeft), 100 - 2 * a + 1},
                 Case{SETOF(TextGadgets::centred), tab}, Case{SETOF(TextGadgets::flushRight), tab}}) {
    TextGadgets::Style S = Style(400, c.mode);
    S->W = 400;
    S->noTabs = 1;
    S->tabs[0] = 100;
    TextGadgets::Frame F = Gadget(Build({{nullptr, S}, {"aa\tb", nullptr}}));
    F->control = 0;
    TG0::LineDesc L;
    TextGadgets::Format(F, 1, &L);
    EXPECT_EQ(L.w, 2 * a + c.width + Adv('b')) << c.mode;
  }
  // Beyond the last stop a tab keeps its own advance.
  TextGadgets::Style S = Style(400);
  S->noTabs = 1;
  S->tabs[0] = 1;
  TextGadgets::Frame F = Gadget(Build({{nullptr, S}, {"aa\tb", nullptr}}));
  TG0::LineDesc L;
  TextGadgets::Format(F, 1, &L);
  EXPECT_EQ(L.w, 2 * a + tab + Adv('b'));
}

TEST_F(TextGadgetsTest, HiddenControlsTakeNoRoomAndPlainStylesNoHeight) {
  TextGadgets::NewControl();
  Objects::Object C = Objects::NewObj;
  TextGadgets::Style S = Style(300), P = Style(300, SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::pageBreak));
  TextGadgets::Frame F = Gadget(Build({{"ab", nullptr}, {nullptr, C}, {"\r", nullptr}, {nullptr, S}, {nullptr, P}, {"x", nullptr}}));
  // Controls hidden: the control takes no room, the plain style no height.
  TG0::LineDesc L;
  TextGadgets::Format(F, 0, &L);
  EXPECT_EQ(L.w, 2 * Adv('a') + 0);
  TextGadgets::Format(F, 4, &L);
  EXPECT_TRUE(L.styleLine);
  EXPECT_EQ(L.h, 0);
  TextGadgets::Format(F, 5, &L);
  EXPECT_TRUE(L.styleLine);
  EXPECT_GT(L.h, 0);  // a page break stays visible
  F->control = 0;
  TextGadgets::Format(F, 0, &L);
  EXPECT_EQ(L.w, 2 * Adv('a') + 10);
  TextGadgets::Format(F, 4, &L);
  EXPECT_GT(L.h, 0);
}

TEST_F(TextGadgetsTest, AdjustModesPlaceTheLine) {
  const int a = Adv('a'), sp = Adv(' ');
  struct Case {
    SET mode;
    int dx, spc;
  };
  const int w = 3 * a + sp;
  for (Case c : {Case{SETOF(TextGadgets::flushLeft), 0, 0}, Case{SETOF(TextGadgets::centred), (200 - w) / 2, 0},
                 Case{SETOF(TextGadgets::flushRight), 200 - w, 0},
                 Case{SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::block), 0, 200 - w}}) {
    TextGadgets::Style S = Style(200, c.mode);
    TextGadgets::Frame F = Gadget(Build({{nullptr, S}, {"aa a", nullptr}}));
    TG0::LineDesc L;
    TextGadgets::Format(F, 1, &L);
    L.blanks = 1;  // as for a wrapped line
    INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
    TextGadgets::DisplayParam(F, &L, left, dx, width, spc, rest);
    EXPECT_EQ(dx, c.dx) << c.mode;
    EXPECT_EQ(spc, c.spc) << c.mode;
    EXPECT_EQ(L.startX, F->left + c.dx) << c.mode;
  }
}

// On paper a line may come out wider than its paragraph: centring and block
// spacing then round down, and centring is not held at the left edge.
TEST_F(TextGadgetsTest, APrintedLineWiderThanItsParagraphRoundsDown) {
  struct Case {
    SET mode;
    INTEGER dx, spc, rest;
  };
  for (Case c : {Case{SETOF(TextGadgets::centred), -2, 0, 0},
                 Case{SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::block), 0, -2, 1}}) {
    TextGadgets::Style S = Style(200, c.mode);
    TextGadgets::Frame F = Gadget(Build({{nullptr, S}, {"aa a", nullptr}}));
    TG0::LineDesc L;
    TextGadgets::Format(F, 1, &L);
    L.w = INTEGER(TextGadgets::Dev(200) + 3);
    L.blanks = 2;
    INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
    TextGadgets::PrintParam(F, &L, left, dx, width, spc, rest);
    EXPECT_EQ(width, TextGadgets::Dev(200)) << c.mode;
    EXPECT_EQ(dx, c.dx) << c.mode;
    EXPECT_EQ(spc, c.spc) << c.mode;
    EXPECT_EQ(rest, c.rest) << c.mode;
  }
}

TEST_F(TextGadgetsTest, FindStyleTakesTheLastStyleAtOrBefore) {
  TextGadgets::Style A = Style(100), B = Style(200);
  Texts::Text T = Build({{"ab", nullptr}, {nullptr, A}, {"cd", nullptr}, {nullptr, B}, {"e", nullptr}});
  struct Case {
    LONGINT pos;
    TextGadgets::Style want;
  };
  for (Case c : {Case{0, nullptr}, Case{1, nullptr}, Case{2, A}, Case{4, A}, Case{5, B}, Case{7, B}})
    EXPECT_EQ(TextGadgets::FindStyle(T, c.pos), c.want) << c.pos;
  // After edits that split and join pieces, every position finds what a scan
  // of the embedded objects from the start finds.
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "xyz");
  Texts::Insert(T, 3, W.buf);
  Texts::WriteObj(W, Style(50));
  Texts::Insert(T, 1, W.buf);
  Texts::Delete(T, 6, 7);
  Texts::SetFont(W, Fonts::This("Tavlin12b.Scn.Fnt"));
  Texts::WriteString(W, "bold");
  Texts::Insert(T, 8, W.buf);
  for (LONGINT pos = 0; pos <= T->len; ++pos) {
    TextGadgets::Style want = nullptr;
    Texts::Finder fd;
    Objects::Object o = nullptr;
    Texts::OpenFinder(fd, T, 0);
    for (;;) {
      LONGINT at = fd.pos;
      Texts::FindObj(fd, o);
      if (fd.eot || at > pos) break;
      if (auto* S = AS<TextGadgets::Style>(o)) want = S;
    }
    EXPECT_EQ(TextGadgets::FindStyle(T, pos), want) << pos;
  }
}

// The layout goes on reading where the line before it ended and finds its
// style from there: each line is as when it is formatted alone, in a text
// whose lines end inside runs of one font, at font changes, before and after
// styles and embedded gadgets, and after edits.
TEST_F(TextGadgetsTest, LinesInTurnAreAsEachFormattedAlone) {
  const int a = Adv('a');
  Fonts::Font bold = Fonts::This("Tavlin12b.Scn.Fnt"), big = Fonts::This("Courier16b.Scn.Fnt");
  Texts::Writer W;
  Texts::OpenWriter(W);
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  for (int i = 0; i < 12; ++i) {
    if (i % 4 == 0) Texts::WriteObj(W, Style(static_cast<INTEGER>((12 + 3 * i) * a)));
    Texts::SetFont(W, Fonts::Default);
    Texts::WriteString(W, "words that wrap ");
    Texts::SetFont(W, i % 2 == 0 ? bold : big);
    Texts::SetOffset(W, static_cast<SHORTINT>(i % 3 - 1));
    Texts::WriteString(W, "inside a run of one font\t");
    Texts::SetOffset(W, 0);
    Texts::SetFont(W, Fonts::Default);
    Texts::WriteString(W, "acrossfontswithoutblanks");
    Texts::SetFont(W, bold);
    Texts::WriteString(W, "stilloneword ");
    if (i % 3 == 0) {
      TextGadgets::Frame inner = Gadget(TextOf("inner"));
      inner->W = static_cast<INTEGER>(3 * a);
      inner->H = 20;
      Texts::WriteObj(W, inner);
    }
    Texts::WriteString(W, "end\r");
  }
  Texts::Append(T, W.buf);
  TextGadgets::Frame F = Gadget(T);
  F->control = 0;
  auto line = [&](LONGINT pos) {
    TG0::LineDesc L;
    TextGadgets::Format(F, pos, &L);
    std::string s = std::to_string(L.len) + (L.eot ? "e" : "") + (L.styleLine ? "s" : "") + ":" +
                    std::to_string(L.w) + "," + std::to_string(L.asr) + "," + std::to_string(L.dsr) + "," +
                    std::to_string(L.blanks) + " style " + std::to_string(reinterpret_cast<uintptr_t>(L.style));
    for (TG0::Box b = L.box; b != nullptr; b = b->next) s += " box " + std::to_string(b->offset);
    return std::make_pair(s, L.len);
  };
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {  // a style and a gadget put in, a font changed, a line end taken out
      line(T->len);
      Texts::WriteObj(W, Style(static_cast<INTEGER>(20 * a)));
      Texts::Insert(T, 30, W.buf);
      // A style put in well before the piece the last line's search started from.
      Texts::WriteObj(W, Style(static_cast<INTEGER>(15 * a)));
      Texts::Insert(T, T->len - 100, W.buf);
      std::string after = line(T->len).first;
      TextGadgets::ClearCache();
      EXPECT_EQ(after, line(T->len).first) << "after a style was put in";
      TextGadgets::Frame inner = Gadget(TextOf("x"));
      inner->W = 10;
      inner->H = 30;
      Texts::WriteObj(W, inner);
      Texts::Insert(T, 100, W.buf);
      Texts::ChangeLooks(T, 50, 140, SETOF(Texts::font), big, 0, 0);
      Texts::Delete(T, 200, 210);
    }
    std::vector<std::pair<LONGINT, std::string>> inTurn;
    for (LONGINT pos = 0;;) {
      auto [s, len] = line(pos);
      inTurn.emplace_back(pos, s);
      if (s.find('e') < s.find(':')) break;
      pos += len;
    }
    ASSERT_GT(inTurn.size(), 40u);
    // Alone: from a fresh reader each, and from the last line to the first.
    for (auto it = inTurn.rbegin(); it != inTurn.rend(); ++it) {
      TextGadgets::ClearCache();
      EXPECT_EQ(line(it->first).first, it->second) << "round " << round << " alone at " << it->first;
      EXPECT_EQ(line(it->first).first, it->second) << "round " << round << " again at " << it->first;
    }
    for (auto it = inTurn.rbegin(); it != inTurn.rend(); ++it)
      EXPECT_EQ(line(it->first).first, it->second) << "round " << round << " backwards at " << it->first;
  }
}

// ---------------------------------------------------------------------------
// Changes against a full redraw

TEST_F(TextGadgetsTest, ChangesLookAsAFullRedraw) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + " of the text\n";
  Texts::Text T = TextOf(s);
  TextGadgets::Frame F = Show(T, 200);
  ASSERT_NE(F->lines, nullptr);
  Texts::Writer W;
  Texts::OpenWriter(W);
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  std::vector<Step> steps = {
      {"a character typed inside a line", [&] { Texts::WriteString(W, "x"); Texts::Insert(T, 3, W.buf); }},
      {"a new line inserted (lines below move down)", [&] { Texts::WriteString(W, "new\r"); Texts::Insert(T, 20, W.buf); }},
      {"a line deleted (lines below move up)", [&] { Texts::Delete(T, 20, 24); }},
      {"a change of looks", [&] { Texts::ChangeLooks(T, 5, 30, SETOF(Texts::color), nullptr, 1, 0); }},
      {"three characters replaced by five", [&] {
         Texts::WriteString(W, "fives");
         Texts::Replace(T, 40, 43, W.buf);
       }},
      {"five characters replaced by two", [&] {
         Texts::WriteString(W, "tw");
         Texts::Replace(T, 40, 45, W.buf);
       }},
      {"everything deleted", [&] { Texts::Delete(T, 0, T->len); }},
  };
  for (const Step& st : steps) {
    st.run();
    ExpectAsRedrawn(F, st.what);
  }
  EXPECT_EQ(Ring(F), "1e:0");
}

// A frame whose method block draws a background of its own (a page's
// picture; stripes here): its lines are drawn on it, whether the frame is
// drawn whole or a line alone after a change.
void Stripes(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER W,
             INTEGER H) {
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  Display3::AdjustMask(M, INTEGER(x + X), INTEGER(y + Y + F->H - 1), W, H);
  for (INTEGER c = 0; c < F->W; c += 3)
    Display3::ReplConst(M, c % 2 == 0 ? Display3::red : Display3::green, INTEGER(x + c), y, 3, F->H,
                        Display::replace);
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

TEST_F(TextGadgetsTest, LinesAreDrawnOnTheFramesOwnBackground) {
  Texts::Text T = TextOf("line one\nline two\nline three\n");
  TextGadgets::Frame F = Show(T, 200);
  auto* striped = new TG0::MethodBlockDesc(*F->methods);
  striped->Background = &Stripes;
  F->methods = striped;
  Redraw(F);
  // Right of the first line's text, in the middle of its strip, the stripes
  // show as they do below the last line.
  TG0::Line L = F->lines->next;
  const int row = F->H - 1 + L->y + L->h / 2, below = 10;  // rows from the frame's bottom
  std::vector<uint32_t> px = PixelsOf(F);
  auto at = [&](int r, int c) { return px[size_t(r * F->W + c)]; };
  EXPECT_NE(at(below, F->W - 9), at(below, F->W - 6));
  for (int c = F->W - 24; c < F->W; ++c) ASSERT_EQ(at(row, c), at(below, c)) << "column " << c;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "typed ");
  Texts::Insert(T, 5, W.buf);
  ExpectAsRedrawn(F, "a line drawn alone after a change");
  Texts::Delete(T, 0, 15);
  ExpectAsRedrawn(F, "lines moved up and drawn");
}

// ---------------------------------------------------------------------------
// Typing at the start of a long paragraph against a layout from scratch

// Lines of the paragraph that moved their pixels along instead of being drawn.
int shifted = 0;
BOOLEAN CountShift(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, TG0::Line L,
                   LONGINT oldOrg, TG0::Line O, LONGINT same, Objects::Object dlink) {
  BOOLEAN ok = TextGadgets::ShiftLine(F, M, x, y, org, L, oldOrg, O, same, dlink);
  shifted += ok ? 1 : 0;
  return ok;
}

// A key through the real key path, with the caret at pos of F.
void KeyAt(TG0::Frame F, LONGINT pos, CHAR ch) {
  Tavlin::Defocus();
  TG0::SetCaret(F, pos);
  Tavlin::InputMsg M{};
  M.F = nullptr;
  M.id = Tavlin::consume;
  M.ch = ch;
  M.fnt = Tavlin::CurFnt;
  M.col = Tavlin::CurCol;
  M.voff = Tavlin::CurOff;
  M.res = -32768;
  Display::Broadcast(M);
}

// n words "abcd " in turn, with a word of its own where given.
std::string Words(int n, int at = -1, const std::string& word = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += i == at ? word : "abcd ";
  return s;
}

TEST_F(TextGadgetsTest, TypingAtTheStartOfAParagraphLooksAsLaidOutAnew) {
  const INTEGER full = INTEGER(10 * Width("abcd "));  // ten words to a line, no room left
  constexpr CHAR BS = 0x08, CR = 0x0D;
  const std::string para = Words(300), eight(8, 'x'), back(8, BS);
  const std::string longWord = Words(300, 25, std::string(80, 'w') + " ");
  const std::string tabbed = Words(300, 35, "ab\tcd "), twoParas = Words(25) + "\r" + Words(300);
  std::string lines = ::Lines(8) + para;
  for (char& c : lines) c = c == '\n' ? '\r' : c;
  auto withTab = [&] {
    TextGadgets::Style S = Style(full);
    S->noTabs = 1;
    S->tabs[0] = 200;
    return Build({{"", S}, {tabbed.c_str(), nullptr}});
  };
  auto withObjects = [&] {
    Texts::Text T = Build({{"", Style(full)}, {para.c_str(), nullptr}});
    Texts::Writer W;
    Texts::OpenWriter(W);
    WriteObject(W);
    Texts::Insert(T, 200, W.buf);
    TextGadgets::New();
    auto* inner = AS<TextGadgets::Frame>(Objects::NewObj);
    inner->W = 40;
    inner->H = 20;
    Texts::WriteObj(W, inner);
    Texts::Insert(T, 400, W.buf);
    return T;
  };
  struct Case {
    const char* what;
    std::function<Texts::Text()> text;
    int H;             // of the frame
    LONGINT at;        // where the keys are typed; -1: at the start of the last shown line
    std::string keys;
    bool moves;        // whether lines below move their pixels
  };
  const std::vector<Case> cases = {
      {"slack at the first line", [&] { return Build({{"", Style(INTEGER(full + Width("xx")))}, {para.c_str(), nullptr}}); },
       200, 1, "x", false},
      {"no room: each line gives its last word to the next", [&] { return Build({{"", Style(full)}, {para.c_str(), nullptr}}); },
       200, 1, "x", true},
      {"the word taken back, keys typed and taken back",
       [&] { return Build({{"", Style(full)}, {para.c_str(), nullptr}}); }, 200, 1,
       std::string("x") + BS + "xyz" + BS + BS + "q" + BS + BS, true},
      {"lines wider than the frame", [&] { return TextOf(Words(2000)); }, 200, 0, eight + back, true},
      {"a word longer than the line", [&] { return Build({{"", Style(full)}, {longWord.c_str(), nullptr}}); }, 300, 1,
       std::string("x") + BS, true},
      {"a tab in the paragraph", withTab, 300, 1, std::string("x") + BS, true},
      {"an object and a gadget in lines", withObjects, 300, 1, std::string("x") + BS, true},
      {"italic words, whose j reaches into the cell before it", [&] {
         auto* T = new Texts::TextDesc;
         Texts::Open(T, "");
         Texts::Writer W;
         Texts::OpenWriter(W);
         Texts::WriteObj(W, Style(full));
         Texts::SetFont(W, Fonts::This("Tavlin10i.Scn.Fnt"));
         for (int i = 0; i < 300; ++i) Texts::WriteString(W, "jazz ");
         Texts::Append(T, W.buf);
         return T;
       },
       200, 1, eight + back, false},
      {"typing at the frame's last shown line", [&] { return Build({{"", Style(full)}, {lines.c_str(), nullptr}}); },
       150, -1, std::string("x") + BS, false},
      {"backspace joining two paragraphs", [&] { return Build({{"", Style(full)}, {twoParas.c_str(), nullptr}}); }, 300,
       LONGINT(1 + Words(25).size() + 1), std::string(1, BS) + CR + BS, true},
  };
  for (const Case& c : cases) {
    Texts::Text T = c.text();
    TextGadgets::Frame F = Show(T, c.H);
    ASSERT_NE(F->lines, nullptr) << c.what;
    F->methods = new TG0::MethodBlockDesc(*F->methods);
    F->methods->ShiftLine = &CountShift;
    shifted = 0;
    LONGINT pos = c.at;
    if (pos < 0) {
      pos = F->org;
      for (TG0::Line L = F->lines->next; L->next != F->lines; L = L->next) pos += L->len;
    }
    for (CHAR ch : c.keys) {
      KeyAt(F, pos, ch);
      pos = F->caret.pos;
      ExpectAsLaidOut(F, std::string(c.what) + ", after key " + std::to_string(ORD(ch)));
    }
    if (c.moves) EXPECT_GT(shifted, 0) << c.what;
    else EXPECT_EQ(shifted, 0) << c.what;
  }
}

// The scroll bar's knob stands for the origin over the length: changes of
// the shown text move it by the length alone, changes across the origin by
// both.
TEST_F(TextGadgetsTest, TheKnobFollowsChangesAsAFullRedrawShowsIt) {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "line " + std::to_string(i) + " of the text\n";
  Texts::Text T = TextOf(s);
  TextGadgets::Frame F = Show(T, 200);
  TG0::ScrollTo(F, TG0::LinesUp(T, T->len / 2, 0));
  Texts::Writer W;
  Texts::OpenWriter(W);
  std::string many(600, 'w');
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  std::vector<Step> steps = {
      {"a long insertion in the shown text", [&] {
         Texts::WriteString(W, many.c_str());
         Texts::Insert(T, F->org + 3, W.buf);
       }},
      {"the insertion deleted again", [&] { Texts::Delete(T, F->org + 3, F->org + 603); }},
      {"a deletion across the origin", [&] { Texts::Delete(T, F->org - 30, F->org + 4); }},
      {"a long insertion before the origin", [&] {
         Texts::WriteString(W, many.c_str());
         Texts::Insert(T, 0, W.buf);
       }},
      {"one character typed", [&] {
         Texts::WriteString(W, "x");
         Texts::Insert(T, F->org + 1, W.buf);
       }},
  };
  for (const Step& st : steps) {
    st.run();
    ExpectAsRedrawn(F, st.what);
  }
}

// The size a text needs: its lines' heights and widest line, the margins
// added; a text taller than the largest size gives the largest size.
TEST_F(TextGadgetsTest, DimensionsOfShortAndVeryLongTexts) {
  TextGadgets::Frame F = Show(TextOf("one\nthree words here\ntwo"), 200);
  INTEGER w = 0, h = 0;
  TG0::Dimensions(F, w, h);
  int wantW = 0, wantH = 0;
  for (TG0::Line L = F->lines->next; L != F->lines; L = L->next) {
    wantW = std::max(wantW, L->w + 5);
    wantH += L->h;
  }
  EXPECT_EQ(w, wantW + F->left);
  EXPECT_EQ(h, wantH + F->top + F->bottom + 2);
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "line " + std::to_string(i) + "\n";
  s += "and the widest line of them all, far below the largest size\n";
  TextGadgets::Frame G = Show(TextOf(s), 100);
  TG0::Dimensions(G, w, h);
  EXPECT_EQ(h, 32767);
  EXPECT_GT(w, G->left);
}

// The backward reader walks the text back through its windows of 128
// characters, embedded objects reading as 01X, and finds the line starts.
TEST_F(TextGadgetsTest, TheBackwardReaderAndTheStartsOfTextLines) {
  std::string longLine(300, 'w');  // a line over more than two windows
  Texts::Text T = Build({{"ab\rcd", nullptr}, {nullptr, Style(100)}, {"\r\r", nullptr},
                         {(longLine + "\rend").c_str(), nullptr}});
  // ab CR cd <style> CR CR w...w CR end
  const LONGINT cd = 3, style = 5, empty = 7, wide = 8, last = wide + 301, len = last + 3;
  ASSERT_EQ(T->len, len);
  TG0::BackRd R;
  TG0::OpenBackRd(R, T, len);
  std::string back;
  std::vector<LONGINT> positions;
  for (;;) {
    CHAR ch = 0;
    TG0::Read(R, ch);
    if (R.eot) break;
    back += char(ch);
    positions.push_back(TG0::RdPos(R));
  }
  std::string forward = "ab\rcd\x01\r\r" + longLine + "\rend";
  EXPECT_EQ(back, std::string(forward.rbegin(), forward.rend()));
  ASSERT_EQ(positions.size(), size_t(len));
  for (LONGINT i = 0; i < len; ++i) ASSERT_EQ(positions[size_t(i)], len - 1 - i) << i;
  struct Case {
    LONGINT pos, n, start;
  } cases[] = {
      {0, 0, 0},           {2, 0, 0},         {3, 0, cd},  // right after a CR: that position
      {style + 1, 0, cd},  {empty, 0, empty}, {empty, 1, cd}, {empty, 2, 0}, {empty, 9, 0},
      {last - 1, 0, wide}, {last, 0, last},   {last, 1, wide}, {len, 0, last}, {len, 1, wide},
      {len, 2, empty},     {len, 3, cd},      {len, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TG0::LinesUp(T, c.pos, c.n), c.start) << c.pos << " " << c.n;
}

// An insertion before the first shown line keeps the same text on screen,
// also when it runs past that line and begins where another style is in
// force: a style ahead of the shown lines must not pull the view back.
TEST_F(TextGadgetsTest, InsertionBeforeTheFirstShownLineMovesTheOrigin) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + "\r";
  struct Case {
    int length;
    bool styled;  // a style between the insertion and the shown lines
  };
  for (Case c : {Case{3, false}, Case{3, true}, Case{400, false}, Case{400, true}}) {
    Texts::Text T = c.styled ? Build({{"head\r", nullptr}, {nullptr, Style(300)}, {s.c_str(), nullptr}})
                             : Build({{"head\r", nullptr}, {s.c_str(), nullptr}});
    TextGadgets::Frame F = Show(T, 100);
    LONGINT org = TG0::LinesUp(T, 100, 0);
    TG0::ScrollTo(F, org);
    ASSERT_EQ(F->org, org);
    if (c.length > 100) {
      ASSERT_GT(2 + c.length, org);  // the long one runs past the origin
    }
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, std::string(c.length, 'x').c_str());
    Texts::Insert(T, 2, W.buf);
    EXPECT_EQ(F->org, org + c.length) << c.length << " " << c.styled;
    ExpectAsRedrawn(F, "after an insertion before the origin");
  }
}

TEST_F(TextGadgetsTest, TwoViewsOfOneTextBothFollow) {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "row " + std::to_string(i) + "\n";
  Texts::Text T = TextOf(s);
  TextGadgets::Frame A = Show(T, 150), B = Show(T, 150);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "inserted line\r");
  Texts::Insert(T, 12, W.buf);
  ExpectAsRedrawn(A, "first view");
  ExpectAsRedrawn(B, "second view");
}

TEST_F(TextGadgetsTest, MovingTheBottomEdgeKeepsTheLayoutInStep) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "row " + std::to_string(i) + "\n";
  TextGadgets::Frame F = Show(TextOf(s), 200);
  INTEGER lines = TG0::LinesOf(F);
  auto Bottom = [&](int dH) {
    Display::ModifyMsg M{};
    M.F = F;
    M.id = Display::extend;
    M.mode = Display::display;
    M.X = F->X;
    M.Y = static_cast<INTEGER>(F->Y - dH);
    M.W = F->W;
    M.H = static_cast<INTEGER>(F->H + dH);
    M.dY = static_cast<INTEGER>(-dH);
    M.dH = static_cast<INTEGER>(dH);
    M.res = -1;
    F->handle(F, M);
  };
  Bottom(-80);
  EXPECT_LT(TG0::LinesOf(F), lines);
  ExpectAsRedrawn(F, "shrunk at the bottom");
  Bottom(80);
  EXPECT_EQ(TG0::LinesOf(F), lines);
  ExpectAsRedrawn(F, "grown at the bottom");
}

// ---------------------------------------------------------------------------
// The text gadget's attributes and copies

TEST_F(TextGadgetsTest, GadgetAttributes) {
  TextGadgets::Frame F = Gadget(TextOf("x"));
  Objects::AttrMsg G = Attr(F, Objects::get, "Gen");
  F->handle(F, G);
  EXPECT_STREQ(G.s, "TextGadgets.New");
  Objects::AttrMsg L = Attr(F, Objects::set, "Locked");
  L.class_ = Objects::Bool;
  L.b = true;
  F->handle(F, L);
  EXPECT_TRUE(IN(TG0::readOnly, F->options));
  EXPECT_TRUE(IN(Gadgets::fixedSize, F->state));
  Objects::AttrMsg Lw = Attr(F, Objects::set, "Locked");
  Lw.class_ = Objects::String;
  F->handle(F, Lw);
  EXPECT_LT(Lw.res, 0);
  Objects::AttrMsg C = Attr(F, Objects::get, "Cmd");
  F->handle(F, C);
  EXPECT_EQ(C.res, 0);
  EXPECT_STREQ(C.s, "");
}

TEST_F(TextGadgetsTest, CopiesShareTheTextUnlessDeepOrNote) {
  struct Case {
    INTEGER id;
    bool note;  // a note copies its text even in a shallow copy
    bool shared;
  };
  for (Case c : {Case{Objects::shallow, false, true}, Case{Objects::deep, false, false},
                 Case{Objects::shallow, true, false}, Case{Objects::deep, true, false}}) {
    Texts::Text T = TextOf("abc");
    TextGadgets::Frame F = Gadget(T);
    if (c.note) F->options = INCL(F->options, TG0::copyText);
    Objects::CopyMsg C{};
    C.id = c.id;
    Objects::Stamp(C);
    F->handle(F, C);
    auto* F1 = AS<TextGadgets::Frame>(C.obj);
    ASSERT_NE(F1, nullptr);
    EXPECT_EQ(F1->text == T, c.shared) << c.id << " " << c.note;
    EXPECT_EQ(Chars(F1->text), "abc");
    EXPECT_EQ(F1->control, F->control);
    EXPECT_EQ(F1->options, F->options);
  }
}

// ---------------------------------------------------------------------------
// Paragraph styles

TEST_F(TextGadgetsTest, StyleTabsAttribute) {
  struct Case {
    const char* set;
    const char* get;
  };
  for (Case c : {Case{"30,10;10 x200", "10,10,30"}, Case{"", ""}, Case{"123456,20", "20"}, Case{"0 150 149", "149"}}) {
    TextGadgets::Style S = Style(150);
    Objects::AttrMsg M = Attr(S, Objects::set, "Tabs");
    M.class_ = Objects::String;
    COPY(c.set, M.s);
    S->handle(S, M);
    EXPECT_EQ(M.res, 0);
    Objects::AttrMsg G = Attr(S, Objects::get, "Tabs");
    S->handle(S, G);
    EXPECT_STREQ(G.s, c.get) << c.set;
  }
}

TEST_F(TextGadgetsTest, StyleLeftAndWidthRefuseWhatIsOutOfRange) {
  struct Case {
    const char* name;
    LONGINT v;
    bool ok;
  };
  for (Case c : {Case{"Left", 0, true}, Case{"Left", -1, false}, Case{"Width", 1, true}, Case{"Width", 0, false}}) {
    TextGadgets::Style S = Style(150);
    S->left = 5;
    Objects::AttrMsg M = Attr(S, Objects::set, c.name);
    M.class_ = Objects::Int;
    M.i = c.v;
    S->handle(S, M);
    EXPECT_EQ(M.res >= 0, c.ok) << c.name << " " << c.v;
  }
}

TEST_F(TextGadgetsTest, ResizingAStyleBelowItsIndent) {
  TextGadgets::Style S = Style(300);
  S->left = 50;
  S->W = 350;
  Display::ModifyMsg M{};
  M.F = S;
  M.X = S->X;
  M.Y = S->Y;
  M.W = 40;
  M.H = S->H;
  M.dW = -310;
  M.mode = Display::state;
  M.res = -1;
  S->handle(S, M);
  EXPECT_EQ(S->left, 0);
  EXPECT_EQ(S->width, 40);
}

// ---------------------------------------------------------------------------
// Stored forms

TEST_F(TextGadgetsTest, StoredStyleWithMarkerAndTheOlderForm) {
  TextGadgets::Style S = Style(150, SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::pageBreak));
  S->left = 7;
  S->noTabs = 2;
  S->tabs[0] = 10;
  S->tabs[1] = 30;
  std::string bytes = StoreOf(S);
  std::string own = LE4(0x0010FFFF) + LE4(SETOF(1) | SETOF(5)) + LE2(7) + LE2(150) + LE2(2) + LE2(10) + LE2(30);
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  TextGadgets::Style R = TextGadgets::newStyle();
  LoadInto(R, bytes);
  EXPECT_EQ(R->mode, S->mode);
  EXPECT_EQ(R->left, 7);
  EXPECT_EQ(R->width, 150);
  ASSERT_EQ(R->noTabs, 2);
  EXPECT_EQ(R->tabs[1], 30);
  // The older form: mode, left, width and no stops.
  std::string common = bytes.substr(own.size());
  TextGadgets::Style O = TextGadgets::newStyle();
  LoadInto(O, LE4(SETOF(2)) + LE2(3) + LE2(90) + common);
  EXPECT_EQ(O->mode, SETOF(2));
  EXPECT_EQ(O->left, 3);
  EXPECT_EQ(O->width, 90);
  EXPECT_EQ(O->noTabs, 0);
  // A count above what a style holds takes the first 32 and reads past the rest.
  std::string many = LE4(0x0010FFFF) + LE4(SETOF(1)) + LE2(0) + LE2(900) + LE2(40);
  for (int k = 0; k < 40; ++k) many += LE2(k + 1);
  TextGadgets::Style Mn = TextGadgets::newStyle();
  LoadInto(Mn, many + common);
  EXPECT_EQ(Mn->noTabs, 32);
  EXPECT_EQ(Mn->tabs[31], 32);
}

TEST_F(TextGadgetsTest, StoredFrameVersionFourAndReadingThree) {
  Texts::Text T = TextOf("hello");
  TextGadgets::Frame F = Gadget(T);
  F->org = 2;
  F->col = 5;
  F->W = 123;
  std::string bytes = StoreOf(F);
  // version, options, org, margins left right bottom top, the text (no
  // library: no reference), colour, then the frame data
  std::string fields = LE4(F->options) + LE4(2) + LE2(20) + LE2(3) + LE2(4) + LE2(4) + LE2(-1);
  std::string own = std::string(1, 4) + fields + LE2(5);
  ASSERT_GT(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  const std::string frame = bytes.substr(own.size());
  struct Case {
    std::string bytes;
    INTEGER col;  // version 3 has no colour: the gadget keeps its own
  };
  for (const Case& c : {Case{bytes, 5}, Case{std::string(1, 3) + fields + frame, 9}}) {
    TextGadgets::Frame R = Gadget(TextOf("other text"));
    INTEGER inv = R->invCol;
    R->col = 9;
    LoadInto(R, c.bytes);
    EXPECT_EQ(R->options, F->options) << c.col;
    EXPECT_EQ(R->org, 2) << c.col;
    EXPECT_EQ(R->left, 20) << c.col;
    EXPECT_EQ(R->right, 3) << c.col;
    EXPECT_EQ(R->bottom, 4) << c.col;
    EXPECT_EQ(R->col, c.col);
    EXPECT_EQ(R->invCol, inv) << c.col;
    EXPECT_EQ(R->W, 123) << c.col;  // the frame data is read after the gadget's own
    EXPECT_EQ(Chars(R->text), "other text") << c.col;  // no text in the reference: kept
  }
}

TEST_F(TextGadgetsTest, ModelLinkShowsTheNewTextFromItsStart) {
  TextGadgets::Frame F = Gadget(TextOf("abc"));
  F->org = 2;
  Texts::Text T = TextOf("new");
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = T;
  L.res = -1;
  F->handle(F, L);
  EXPECT_EQ(L.res, 0);
  EXPECT_EQ(F->text, T);
  EXPECT_EQ(F->org, 0);
  Objects::LinkMsg N{};
  N.id = Objects::set;
  COPY("Model", N.name);
  N.obj = F;
  N.res = -1;
  F->handle(F, N);
  EXPECT_LT(N.res, 0);
}

}  // namespace

namespace {

// A styled gadget with a centred heading, a block paragraph, tab stops, a
// visible control, an embedded gadget and a selection over lines, for a look
// by eye (TAVLIN_KEEP_SNAPSHOTS=DIR keeps the PNG).
TEST_F(TextGadgetsTest, Snapshot) {
  TestSupport::WriteFile("script", "snap textgadgets.png\n");
  ASSERT_NE(std::freopen("script", "r", stdin), nullptr);
  ReadScript();
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  TextGadgets::Style head = Style(400, SETOF(TextGadgets::centred));
  TextGadgets::Style body = Style(400, SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::block));
  TextGadgets::Style tabs = Style(400);
  tabs->noTabs = 2;
  tabs->tabs[0] = 120;
  tabs->tabs[1] = 240;
  Texts::WriteObj(W, head);
  Texts::SetFont(W, Fonts::This("Tavlin14b.Scn.Fnt"));
  Texts::WriteString(W, "A styled text gadget\r");
  Texts::SetFont(W, Fonts::Default);
  Texts::WriteObj(W, body);
  Texts::WriteString(W, "This paragraph is set as a block: its lines are stretched at their blanks to the "
                        "full width of the paragraph, except for the last line, which ends with its CR.\r");
  Texts::WriteObj(W, tabs);
  Texts::WriteString(W, "name\tkind\tsize\rTavlin\tfont\t10\r");
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "a coloured link");
  TextGadgets::NewControl();
  Texts::WriteObj(W, Objects::NewObj);
  Texts::SetColor(W, 15);
  Texts::WriteString(W, " and an embedded gadget ");
  TextGadgets::New();
  auto* inner = AS<TextGadgets::Frame>(Objects::NewObj);
  inner->W = 120;
  inner->H = 40;
  Texts::WriteString(W, "");
  Texts::Writer IW;
  Texts::OpenWriter(IW);
  Texts::WriteString(IW, "inner gadget");
  Texts::Append(inner->text, IW.buf);
  Texts::WriteObj(W, inner);
  Texts::WriteString(W, " in a line.\r");
  Texts::Append(T, W.buf);
  TextGadgets::Frame F = Gadget(T);
  F->control = 0;
  int Y = 400 + TextFrames::menuH + 1;
  MenuViewers::New(TextFrames::NewMenu("Test.Text", ""), F, TextFrames::menuH, 0, static_cast<INTEGER>(Y));
  TG0::SetSelection(F, 30, 120);
  TG0::SetCaret(F, 10);
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("textgadgets.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/textgadgets.png", TestSupport::ReadFile("textgadgets.png"));
  EXPECT_GT(TG0::LinesOf(F), 6);
  // Typed into the block paragraph: its lines are set again around the
  // selection, the gadget below moves down.
  TG0::SetCaret(F, 45);
  Run("key  (typed here, the block set again)\nwait 60\nsnap textgadgets-edited.png\n");
  ASSERT_TRUE(TestSupport::ReadPng("textgadgets-edited.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/textgadgets-edited.png", TestSupport::ReadFile("textgadgets-edited.png"));
  EXPECT_NE(Chars(T).find("(typed here, the block set again)"), std::string::npos);
  ExpectAsRedrawn(F, "after typing into the styled text");
}

}  // namespace

namespace {

// Embedded gadgets that change their look or size.
TEST_F(TextGadgetsTest, EmbeddedGadgetsThatChangeOrResize) {
  TextGadgets::Frame inner = Gadget(TextOf("inner"));
  inner->W = 60;
  inner->H = 30;
  TextGadgets::NewControl();
  auto* glass = AS<TextGadgets::Control>(Objects::NewObj);
  Texts::Text T = Build({{"before ", nullptr}, {nullptr, inner}, {" after\rnext line\r", nullptr}, {nullptr, glass}, {"\rend", nullptr}});
  TextGadgets::Frame F = Show(T, 200);
  F->control = 0;
  Redraw(F);
  INTEGER h = F->lines->next->h;
  // Resizing the embedded gadget formats its line again.
  Display::ModifyMsg M{};
  M.F = inner;
  M.id = Display::extend;
  M.mode = Display::display;
  M.W = 60;
  M.H = 50;
  M.dH = 20;
  M.res = -32768;
  Display::Broadcast(M);
  EXPECT_EQ(inner->H, 50);
  EXPECT_EQ(F->lines->next->h, h + 20);
  ExpectAsRedrawn(F, "after resizing an embedded gadget");
  // A transparent gadget that changes has the text behind it drawn again.
  Gadgets::Update(glass);
  ExpectAsRedrawn(F, "after a transparent gadget changed");
}

}  // namespace

namespace {

// Scrolling keeps the lines that stay visible and looks as a full redraw,
// on a wholly visible frame and on one partly covered.
TEST_F(TextGadgetsTest, ScrollingLooksAsAFullRedraw) {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "scrolled line " + std::to_string(i) + "\n";
  Texts::Text T = TextOf(s);
  for (bool covered : {false, true}) {
    TextGadgets::Frame F = Show(T, 200);
    if (covered) {
      Display3::Mask M = new Display3::MaskDesc;
      Display3::Open(M);
      Display3::Add(M, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H);
      Display3::Subtract(M, 40, -90, 60, 40);  // relative to the top left corner
      F->mask = M;
      Redraw(F);
    }
    for (int line : {3, 4, 40, 38, 1, 0, 99}) {
      LONGINT to = line == 0 ? 0 : TG0::LinesUp(T, TG0::LinesUp(T, T->len, 0), 99 - line) ;
      TG0::Line second = F->lines->next->next;
      bool byOne = line == 4;
      TG0::ScrollTo(F, to);
      EXPECT_EQ(F->org, to);
      if (byOne) {
        EXPECT_EQ(F->lines->next, second) << "the lines that stay are kept";
      }
      ExpectAsRedrawn(F, std::string(covered ? "covered, " : "") + "scrolled to line " + std::to_string(line));
    }
  }
}

}  // namespace

namespace {

// Lines drawn one by one (not moved along as pixels) since the count was reset.
int drawnLines = 0;
TG0::MethodBlock plainMethods = nullptr;
void CountDisplayLine(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, TG0::Line L,
                      Objects::Object dlink) {
  ++drawnLines;
  plainMethods->DisplayLine(F, M, x, y, org, L, dlink);
}

// A press and release at X, Y, sent as the main loop sends it to the viewer
// under the mouse; the tracking loop reads the release from the script.
void Click(SET keys, INTEGER X, INTEGER Y) {
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = keys;
  M.X = X;
  M.Y = Y;
  M.res = -32768;
  Objects::Stamp(M);
  Objects::Object V = Viewers::This(X, Y);
  ASSERT_NE(V, nullptr);
  V->handle(V, M);
}

// Lines of three heights and a paragraph style between them.
Texts::Text LinesOfThreeHeights(int n, TextGadgets::Style S) {
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Fonts::Font big = Fonts::This("Courier16b.Scn.Fnt"), bold = Fonts::This("Tavlin12b.Scn.Fnt");
  for (int i = 0; i < n; ++i) {
    if (i == n / 3) Texts::WriteObj(W, S);
    Texts::SetFont(W, i % 7 == 3 ? big : i % 5 == 2 ? bold : Fonts::Default);
    Texts::WriteString(W, ("line " + std::to_string(i) + " of the scrolled text\r").c_str());
  }
  Texts::Append(T, W.buf);
  return T;
}

// Scrolling by lines, by pages, by the scroll bar, up and down and by more
// than a frame, and lines put in and taken out in the middle of the frame,
// on a frame wholly visible and on frames partly covered: after each step the
// frame shows what it shows when laid out and drawn anew from its origin. On
// the wholly visible frame the lines that stay are moved as pixels, not drawn;
// frames without margins hold lines on their edges, which a move cannot give.
TEST_F(TextGadgetsTest, ScrollsAndMovedLinesLookAsLaidOutAnew) {
  constexpr CHAR CR = 0x0D, BS = 0x08;
  // A gadget as the main frame of a viewer, whose mask the test sets.
  Texts::Text shownText = LinesOfThreeHeights(150, Style(500));
  TextGadgets::Frame shown = Show(shownText, 203);
  // A gadget in a panel in the other track, under a button inserted after it.
  Texts::Text panelText = LinesOfThreeHeights(150, Style(500));
  TextGadgets::Frame inPanel = Gadget(panelText);
  inPanel->W = 300;
  inPanel->H = 191;
  Panels::Body();
  BasicGadgets::Body();
  Panels::NewPanel();
  auto* panel = AS<Panels::Panel>(Objects::NewObj);
  ASSERT_NE(panel, nullptr);
  panel->methods->InsertChild(panel, inPanel, 10, -220);
  BasicGadgets::NewButton();
  auto* button = AS<Gadgets::Frame>(Objects::NewObj);
  button->W = 80;
  button->H = 30;
  panel->methods->InsertChild(panel, button, 200, -110);
  MenuViewers::New(TextFrames::NewMenu("Test.Panel", ""), panel, TextFrames::menuH, INTEGER(Display::Width - 10),
                   INTEGER(400 + TextFrames::menuH));
  ASSERT_GT(panel->H, 250);
  plainMethods = shown->methods;
  for (TextGadgets::Frame G : {shown, inPanel}) {
    G->methods = new TG0::MethodBlockDesc(*G->methods);
    G->methods->DisplayLine = &CountDisplayLine;
  }
  // The frame the steps drive, its text and its lower left corner on the screen.
  TextGadgets::Frame F = shown;
  Texts::Text T = shownText;
  INTEGER X0 = F->X, Y0 = F->Y;
  const INTEGER W = F->W, H = F->H;
  const INTEGER panelX = INTEGER(panel->X + inPanel->X), panelY = INTEGER(panel->Y + panel->H - 1 + inPanel->Y);
  auto barX = [&] { return INTEGER(X0 + 5); };
  auto top = [&] { return INTEGER(Y0 + F->H - 1); };
  Texts::Writer Wr;
  Texts::OpenWriter(Wr);
  // The start of the text line n lines from the one at pos (lines do not wrap here).
  auto linesOn = [&](LONGINT pos, int n) {
    if (n < 0) return TG0::LinesUp(T, pos, -n);
    Texts::Reader R;
    Texts::OpenReader(R, T, pos);
    for (CHAR ch = 0; n > 0 && !R.eot;) {
      Texts::Read(R, ch);
      if (ch == CR) --n;
    }
    return R.eot ? TG0::LinesUp(T, T->len, 0) : Texts::Pos(R);
  };
  auto lineAt = [&](int shown) {  // the start of the shown-th line of the frame
    LONGINT pos = F->org;
    TG0::Line L = F->lines->next;
    for (int i = 0; i < shown && L->next != F->lines; ++i, L = L->next) pos += L->len;
    return pos;
  };
  auto scroll = [&](int n) { return [&, n] { TG0::ScrollTo(F, linesOn(F->org, n)); }; };
  auto key = [&](CHAR ch) { return [&, ch] { KeyAt(F, F->org, ch); }; };
  auto bar = [&](SET keys, int below) { return [&, keys, below] { Click(keys, barX(), INTEGER(top() - below)); }; };
  auto put = [&](int shown, const char* s, Fonts::Font fnt) {
    return [&, shown, s, fnt] {
      Texts::SetFont(Wr, fnt);
      Texts::WriteString(Wr, s);
      Texts::Insert(T, lineAt(shown), Wr.buf);
    };
  };
  auto cut = [&](int shown, int lines) {
    return [&, shown, lines] {
      LONGINT from = lineAt(shown);
      Texts::Delete(T, from, linesOn(from, lines));
    };
  };
  const SET L = SETOF(Input::left), M = SETOF(Input::middle), R = SETOF(Input::right);
  struct Step {
    const char* what;
    std::function<void()> run;
    bool moves;  // some lines that stay move as pixels on a wholly visible frame
    bool scrolls = false;  // the origin changes
  };
  const std::vector<Step> steps = {
      {"down by a line", scroll(1), true, true},
      {"down by a line again", scroll(1), true, true},
      {"down by three lines", scroll(3), true, true},
      {"up by a line", scroll(-1), true, true},
      {"up by two lines", scroll(-2), true, true},
      {"down by a page: the line cut at the bottom goes to the top", key(Tavlin::keyPageDown), false, true},
      {"up by a page", key(Tavlin::keyPageUp), true, true},
      {"down by more than a frame", scroll(40), false, true},
      {"up by more than a frame", scroll(-30), false, true},
      {"the bar, left on a line: it goes to the top", bar(L, 80), true, true},
      {"the bar, right on a line: it goes to the bottom", bar(R, 50), true, true},
      {"the bar, middle: a jump", bar(M, 120), false, true},
      {"a line typed in the middle: the lines below move down", [&] { KeyAt(F, lineAt(5) + 4, CR); }, true},
      {"the line taken back: the lines below move up", [&] { KeyAt(F, lineAt(6), BS); }, true},
      {"two lines put in", put(4, "new\rnew\r", Fonts::Default), true},
      {"the two lines taken out", cut(4, 2), true},
      {"a taller line put in", put(3, "tall\r", Fonts::This("Courier16b.Scn.Fnt")), true},
      {"the taller line taken out", cut(3, 1), true},
      {"the first shown line taken out", cut(0, 1), true},
      {"the last shown lines taken out", [&] { cut(TG0::LinesOf(F) - 2, 2)(); }, false},
      {"to the text's end", [&] { TG0::ScrollTo(F, TG0::LinesUp(T, T->len, 8)); }, false, true},
      {"down by a line at the text's end", scroll(1), true, true},
      {"up by a line at the text's end", scroll(-1), true, true},
      {"a line put in at the text's end", put(3, "more\r", Fonts::Default), true},
      {"the line taken out at the text's end", cut(3, 1), true},
      {"back to the start", [&] { TG0::ScrollTo(F, 0); }, false, true},
  };
  struct Hole {
    int x, y, w, h;  // relative to the frame's top left corner
  };
  struct Cover {
    const char* what;
    std::vector<Hole> holes;
    INTEGER bottom = 4, top = 4;  // the frame's margins: lines reach its edges without them
  };
  const std::vector<Cover> covers = {
      {"wholly visible", {}},
      {"wholly visible, no bottom margin", {}, 0},
      {"wholly visible, no margin at the top and the bottom", {}, 0, 0},
      {"a gadget over the middle", {{40, -90, 60, 40}}},
      {"a viewer over the bottom rows", {{0, 1 - H, W, 12}}},
      {"a gadget over the top right corner", {{W - 60, -19, 60, 20}}},
      {"one pixel hidden at the bottom left", {{0, 1 - H, 1, 1}}},
      {"two gadgets over the left and the right edge", {{0, -150, 30, 20}, {W - 40, -70, 40, 30}}},
  };
  // Every click of the run in one script: each press is followed by its release.
  std::string script;
  auto clicks = [&](INTEGER x, INTEGER t) {
    for (const char* k : {"L", "R", "M"}) {
      int below = k[0] == 'L' ? 80 : k[0] == 'R' ? 50 : 120;
      std::string at = std::to_string(x + 5) + " " + std::to_string(t - below);
      script += "mouse " + at + " " + k + "\nmouse " + at + "\n";
    }
  };
  for (size_t c = 0; c < covers.size(); ++c) clicks(X0, top());
  clicks(panelX, INTEGER(panelY + inPanel->H - 1));
  Script(script);
  auto run = [&](const std::string& where, bool wholly) {
    TG0::ScrollTo(F, 0);
    Redraw(F);
    for (const Step& st : steps) {
      std::string what = where + ", " + st.what;
      drawnLines = 0;
      LONGINT org = F->org;
      st.run();
      if (st.scrolls) {
        EXPECT_NE(F->org, org) << what;
      }
      if (wholly && st.moves) {
        EXPECT_LT(drawnLines, TG0::LinesOf(F)) << what;
      }
      ExpectAsLaidOut(F, X0, Y0, what);
    }
  };
  for (const Cover& cover : covers) {
    Display3::Mask Mk = new Display3::MaskDesc;
    Display3::Open(Mk);
    Display3::Add(Mk, 0, INTEGER(1 - H), W, H);
    for (const Hole& h : cover.holes) Display3::Subtract(Mk, INTEGER(h.x), INTEGER(h.y), INTEGER(h.w), INTEGER(h.h));
    F->mask = Mk;
    F->bottom = cover.bottom;
    F->top = cover.top;
    F->lines = nullptr;
    // What covers the frame has a colour of its own, which nothing of the frame may take.
    for (const Hole& h : cover.holes)
      Display::ReplConst(3, INTEGER(X0 + h.x), INTEGER(top() + h.y), INTEGER(h.w), INTEGER(h.h), Display::replace);
    // Lines at an edge are drawn after a move: the count is for frames with margins.
    run(cover.what, cover.holes.empty() && cover.top > 0 && cover.bottom > 0);
  }
  F = inPanel;
  T = panelText;
  X0 = panelX;
  Y0 = panelY;
  run("in a panel under a button", false);
}

}  // namespace
