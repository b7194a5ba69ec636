// The inspector's layout engine: tab stops, the five column slots of item
// rows, title rows with their buttons, line alignments, nested blocks and the
// size of the panel a frame list is put into; the gadget makers' sizes and
// the string helpers.
#include <string>
#include <vector>

#include "tests/VantorFixture.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Pictures.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "texts/Strings.hpp"

namespace {

using Vantor::Layout;

Display::Frame Box(INTEGER w, INTEGER h) {
  auto* F = new Display::FrameDesc();
  F->W = w;
  F->H = h;
  return F;
}

using LayoutTest = VantorTest;

TEST_F(LayoutTest, TabsMoveToTheNextStopOrTheNextMultipleOfTwenty) {
  struct Case {
    std::vector<INTEGER> tabs;
    INTEGER from, to;
  };
  const Case cases[] = {
      {{150, 190, 310}, 170, 190}, {{150, 190, 310}, 150, 190}, {{150, 190, 310}, 320, 340},
      {{150, 190, 310}, 0, 150},   {{}, 0, 20},                 {{}, 35, 40},
      {{}, 40, 60},                {{150}, 149, 150},
  };
  for (const Case& c : cases) {
    Layout L;
    Vantor::OpenLayout(L);
    for (INTEGER t : c.tabs) {
      L.x = t;
      Vantor::SetTab(L);
    }
    L.x = c.from;
    Vantor::WriteTab(L);
    EXPECT_EQ(L.x, c.to) << "from " << c.from << " with " << c.tabs.size() << " tabs";
  }
}

TEST_F(LayoutTest, SetTabFillsFreeSlotsOnlyAndAZeroStopEndsTheSearch) {
  Layout L;
  Vantor::OpenLayout(L);
  for (INTEGER x : {10, 20, 30, 40, 50, 60, 70}) {
    L.x = x;
    Vantor::SetTab(L);
  }
  EXPECT_EQ(std::vector<INTEGER>(L.tabs, L.tabs + 6), (std::vector<INTEGER>{10, 20, 30, 40, 50, 60}));
  // A stop set at 0 is free again: the search ends there, stops after it are
  // never reached.
  Vantor::OpenLayout(L);
  L.x = 0;
  Vantor::SetTab(L);
  L.x = 100;
  Vantor::SetTab(L);
  EXPECT_EQ(L.tabs[0], 100);  // the slot holding 0 counted as free
  Vantor::ClearTabs(L);
  L.tabs[1] = 100;
  L.x = 10;
  Vantor::WriteTab(L);
  EXPECT_EQ(L.x, 20);
}

// Queues one attribute item per gadget (labelled "a", "bb", ...), writes them
// and gives each gadget's (X, top) in layout coordinates.
struct Placed {
  INTEGER x, top;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> Rows(const std::vector<Display::Frame>& gadgets) {
  Layout& L = Vantor::layout;
  Vantor::OpenLayout(L);
  Vantor::AddTitleItem(L, "T", nullptr);
  std::string label = "a";
  for (Display::Frame g : gadgets) {
    Vantor::AddItem(L, label.c_str(), Vantor::attrItem, g);
    label += "b";
  }
  Vantor::WriteItems(L, SETOF(Vantor::attrItem) | SETOF(Vantor::titleItem));
  Vantor::WriteLn(L);
  std::vector<Placed> v;
  for (Display::Frame g : gadgets) v.push_back({g->X, static_cast<INTEGER>(g->Y + g->H - 1)});
  return v;
}

TEST_F(LayoutTest, CheckBoxesTakeSlotsZeroToTwoThenFourThenWrap) {
  std::vector<Display::Frame> g;
  for (int i = 0; i < 5; ++i) g.push_back(Vantor::MakeBool(false));
  std::vector<Placed> p = Rows(g);
  EXPECT_EQ(p[0].top, p[3].top);
  EXPECT_LT(p[4].top, p[0].top);  // the fifth starts a row of its own
  for (int i = 1; i < 4; ++i) EXPECT_GT(p[i].x, p[i - 1].x + 20);
  // Each item of a row stands 10 pixels after the previous gadget, its label
  // right-aligned to the widest label of its slot, the gadget 3 after it.
  INTEGER labelW = Vantor::MakeCaption("abbbb", 15, false)->W;  // slot 0 of both rows
  EXPECT_EQ(p[0].x, labelW + 3);
  EXPECT_EQ(p[4].x, p[0].x);
}

TEST_F(LayoutTest, IntegerFieldsShareARowAndFollowAtMostTwoCheckBoxes) {
  // Two integer fields share a row (slots 0 and 3), a third starts the next.
  std::vector<Placed> p = Rows({Vantor::MakeInt(1), Vantor::MakeInt(2), Vantor::MakeInt(3)});
  EXPECT_EQ(p[0].top, p[1].top);
  EXPECT_EQ(p[2].top, p[0].top - 20);
  EXPECT_EQ(p[2].x, p[0].x);
  // After three check boxes the counter stands at 4: an integer field wraps.
  p = Rows({Vantor::MakeBool(true), Vantor::MakeBool(true), Vantor::MakeBool(true), Vantor::MakeInt(4)});
  EXPECT_EQ(p[0].top, p[2].top);
  EXPECT_LT(p[3].top, p[0].top);
  // Two check boxes and an integer field share a row.
  p = Rows({Vantor::MakeBool(true), Vantor::MakeBool(true), Vantor::MakeInt(4)});
  EXPECT_EQ(p[0].top, p[2].top);
  // Strings and captions fill a row each.
  p = Rows({Vantor::MakeString("s"), Vantor::MakeBool(true), Vantor::MakeCaption("c", 15, false),
            Vantor::MakeBool(false)});
  EXPECT_GT(p[0].top, p[1].top);
  EXPECT_GT(p[1].top, p[2].top);
  EXPECT_GT(p[2].top, p[3].top);
}

TEST_F(LayoutTest, TitleButtonsStandRightAlignedAndTheRowIsBottomAligned) {
  Layout& L = Vantor::layout;
  Vantor::OpenLayout(L);
  Display::Frame add = Vantor::MakeCmd("Add", "Vantor.Add", false);
  Display::Frame del = Vantor::MakeCmd("Del", "Vantor.Remove", false);
  add->next = del;
  Vantor::AddTitleItem(L, "New Attribute", add);
  auto* title = static_cast<Display::Frame>(L.items->obj);
  Vantor::WriteItems(L, SETOF(Vantor::titleItem));
  EXPECT_EQ(add->X + add->W, 370);
  EXPECT_EQ(del->X + del->W, add->X - 5);
  // Bottom-aligned: the caption's bottom is the buttons' bottom, 4 pixels of
  // space above the row and 2 below it.
  EXPECT_EQ(title->Y, add->Y);
  EXPECT_EQ(add->Y + add->H - 1, -4);
  EXPECT_EQ(L.y, -4 - 25 - 2);
  EXPECT_EQ(L.align, 1);
  EXPECT_EQ(L.items->obj, nullptr);
}

TEST_F(LayoutTest, AlignmentsOfALine) {
  struct Case {
    INTEGER align;
    INTEGER smallY;  // Y of a 10-high frame on a line with a 20-high one
    INTEGER tallY;
  };
  // Top at y = -5: top alignment keeps both tops there; centre puts the tall
  // frame one pixel below the top; bottom aligns the bottoms.
  const Case cases[] = {{0, -14, -24}, {1, -20, -25}, {2, -24, -24}};
  for (const Case& c : cases) {
    Layout L;
    Vantor::OpenLayout(L);
    L.y = -5;
    L.align = c.align;
    Display::Frame small = Box(30, 10), tall = Box(30, 20);
    Vantor::WriteFrame(L, small);
    Vantor::WriteFrame(L, tall);
    Vantor::WriteLn(L);
    EXPECT_EQ(small->Y, c.smallY) << "align " << c.align;
    EXPECT_EQ(tall->Y, c.tallY) << "align " << c.align;
    EXPECT_EQ(L.y, -25);
    EXPECT_EQ(L.x, 0);
    EXPECT_EQ(small->X, 0);
    EXPECT_EQ(tall->X, 30);
  }
}

TEST_F(LayoutTest, NestedBlocksAreExpandedAtTheirPlaceholdersCorner) {
  Layout inner;
  Vantor::OpenLayout(inner);
  Display::Frame a = Box(40, 10), b = Box(20, 15);
  Vantor::WriteFrame(inner, a);
  Vantor::WriteLn(inner);
  Vantor::WriteHSpace(inner, 5);
  Vantor::WriteFrame(inner, b);
  Vantor::WriteLn(inner);

  Layout outer;
  Vantor::OpenLayout(outer);
  Display::Frame before = Box(50, 30);
  Vantor::WriteFrame(outer, before);
  Vantor::WriteLayout(outer, inner);
  Display::Frame holder = outer.list;
  ASSERT_TRUE(IS<Vantor::LayoutFrameDesc>(holder));
  EXPECT_EQ(holder->W, 40);
  EXPECT_EQ(holder->H, 25);
  EXPECT_EQ(outer.x, 90);
  Vantor::WriteLn(outer);
  // The placeholder is gone, its frames in its place in their order.
  std::vector<Display::Frame> list;
  for (Objects::Object o = outer.list; o != nullptr; o = o->slink) list.push_back(static_cast<Display::Frame>(o));
  EXPECT_EQ(list, (std::vector<Display::Frame>{b, a, before}));
  EXPECT_EQ(a->X, 50);
  EXPECT_EQ(a->Y + a->H - 1, 0);
  EXPECT_EQ(b->X, 55);
  EXPECT_EQ(b->Y + b->H - 1, -10);
  EXPECT_EQ(outer.y, -30);
}

TEST_F(LayoutTest, TheRuleStandsOnALineOfItsOwn) {
  Layout L;
  Vantor::OpenLayout(L);
  Vantor::WriteFrame(L, Box(30, 10));
  Vantor::WriteLine(L);
  Display::Frame rule = L.list;
  EXPECT_EQ(rule->X, 0);
  EXPECT_EQ(rule->Y + rule->H - 1, -12);
  EXPECT_GE(rule->W, 360);
}

TEST_F(LayoutTest, PanelsAreAtLeastTheRecommendedDocumentWidth) {
  struct Case {
    INTEGER contentW;
    INTEGER border;
    INTEGER panelW;
  };
  const INTEGER rec = Desktops::recDocWidth;
  const Case cases[] = {{10, 7, rec}, {static_cast<INTEGER>(rec - 14), 7, rec},
                        {static_cast<INTEGER>(rec - 13), 7, static_cast<INTEGER>(rec + 1)},
                        {400, 2, 404}};
  for (const Case& c : cases) {
    Panels::NewPanel();
    auto* P = static_cast<Panels::Panel>(Objects::NewObj);
    Layout L;
    Vantor::OpenLayout(L);
    Display::Frame a = Vantor::MakeCmd("A", "", false);
    a->W = c.contentW;
    Vantor::WriteFrame(L, a);
    Vantor::WriteLn(L);
    Vantor::MakePanel(P, L.list, c.border, true);
    EXPECT_EQ(P->W, c.panelW) << c.contentW;
    EXPECT_EQ(P->H, 25 + 2 * c.border);
    // The block's top left corner lands border pixels inside the panel's.
    EXPECT_EQ(a->X, c.border);
    EXPECT_EQ(a->Y + a->H - 1, -c.border);
    EXPECT_EQ(Children(P).size(), 1u);
  }
}

TEST_F(LayoutTest, APanelFilledAgainLosesItsOldChildren) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  for (int round = 0; round < 2; ++round) {
    Layout L;
    Vantor::OpenLayout(L);
    for (int i = 0; i <= round; ++i) Vantor::WriteFrame(L, Vantor::MakeCmd("A", "", false));
    Vantor::MakePanel(P, L.list, 7, round == 0);
    EXPECT_EQ(Children(P).size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(P->H, 25 + 14);
  }
}

TEST_F(LayoutTest, MakersGiveTheSizesTheColumnsRelyOn) {
  struct Case {
    Display::Frame F;
    INTEGER w, h;
  };
  const Case cases[] = {{Vantor::MakeCmd("Apply", "Vantor.Apply", false), 50, 25},
                        {Vantor::MakeCmd("Vantor.Missing", "Vantor.Inspect", true), 50, 25},
                        {Vantor::MakeBool(true), 20, 20},
                        {Vantor::MakeString("text"), 300, 20},
                        {Vantor::MakeInt(-7), 100, 20},
                        {Vantor::MakeReal(0.5), 100, 20},
                        {Vantor::MakeLink(nullptr, true), 20, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.F->W, c.w);
    EXPECT_EQ(c.F->H, c.h);
  }
  // A look that is missing leaves an empty face.
  auto* B = static_cast<BasicGadgets::Button>(cases[1].F);
  EXPECT_EQ(B->caption[0], 0);
  EXPECT_EQ(B->look, nullptr);
  char cmd[64];
  Attributes::GetString(B, "Cmd", cmd);
  EXPECT_STREQ(cmd, "Vantor.Inspect");
  auto* I = static_cast<TextFields::TextField>(cases[4].F);
  EXPECT_STREQ(I->val, "-7");
  EXPECT_EQ(static_cast<BasicGadgets::Integer>(I->obj)->val, -7);
  // Real values show their true digits.
  auto* R = static_cast<TextFields::TextField>(Vantor::MakeReal(0.1));
  LONGREAL back = 0;
  Strings::StrToReal(R->val, back);
  EXPECT_EQ(back, 0.1);
  // A bold caption is measured in the bold font.
  EXPECT_GT(Vantor::MakeCaption("Generator", 15, true)->W, Vantor::MakeCaption("Generator", 15, false)->W);
}

TEST_F(LayoutTest, StringHelpersCutToCapacity) {
  char s[4] = "ab";
  Vantor::Append("cdef", s);
  EXPECT_STREQ(s, "abc");
  Vantor::AppendCh('x', s);
  EXPECT_STREQ(s, "abc");
  char t[8] = "ab";
  Vantor::AppendCh('x', t);
  EXPECT_STREQ(t, "abx");
  struct Case {
    INTEGER ref;
    const char* s;
  };
  for (const Case& c : {Case{7, "# 7"}, Case{305, "# 305"}, Case{0, "# 0"}, Case{12, "# 12"}}) {
    char r[16];
    Vantor::RefToStr(c.ref, r);
    EXPECT_STREQ(r, c.s);
  }
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheShippedLibraryHoldsTheLooksAndTheIcon) {
  for (const char* look : {"Vantor.Mag", "Vantor.Back", "Vantor.Def"}) {
    auto* F = AS<Gadgets::Frame>(Gadgets::FindPublicObj(look));
    ASSERT_NE(F, nullptr) << look;
    EXPECT_LE(F->W, 50 - 4) << look;  // fits the face of a 50 by 25 button
    EXPECT_LE(F->H, 25 - 2) << look;
    auto* B = static_cast<BasicGadgets::Button>(Vantor::MakeCmd(look, "Vantor.Inspect", true));
    EXPECT_EQ(B->look, F) << look;
  }
  auto* icon = AS<Pictures::Picture>(Gadgets::FindPublicObj("Vantor.Icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(icon->height, 16);
  EXPECT_EQ(Gadgets::FindPublicObj("Vantor.Logo"), nullptr);
}

}  // namespace
