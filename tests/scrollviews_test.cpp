// Scroll views: the bar arithmetic over tables of models, the stored form
// byte for byte, drops, and scrolled images compared with a full redraw of
// the same place.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/ScrollViews.hpp"

namespace {

std::string Num(int64_t x) {
  std::string s;
  Files::EncodeNum(static_cast<LONGINT>(x), [&](LONGINT b) { s.push_back(static_cast<char>(b)); });
  return s;
}
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

Gadgets::Frame root;
void RootHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (IS<Display::FrameMsg>(&M)) {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) c->handle(c, M);
    return;
  }
  Gadgets::framehandle(obj, M);
}
void TreeBroadcast(Display::FrameMsg& M) {
  M.res = -32768;
  Objects::Stamp(M);
  root->handle(root, M);
}

// A model that paints bands of colour by its own rows and columns, so that
// every place of it looks different.
void StripesHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->device == Display::screen &&
                                                        (D->F == nullptr || D->F == F)) {
    INTEGER x = static_cast<INTEGER>(D->x + F->X), y = static_cast<INTEGER>(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (D->id == Display::area) Display3::AdjustMask(R, x + D->u, y + F->H - 1 + D->v, D->w, D->h);
    for (int r = 0; r < F->H; r += 7)
      for (int c = 0; c < F->W; c += 11)
        Display3::ReplConst(R, 16 + (r / 7 * 5 + c / 11) % 200, static_cast<INTEGER>(x + c),
                            static_cast<INTEGER>(y + r), 11, 7, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A tile paints its colour, kept in its ref, through its mask.
void TileHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->res < 0 &&
                                                        D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    INTEGER x = static_cast<INTEGER>(D->x + F->X), y = static_cast<INTEGER>(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (R == nullptr) return;
    if (D->id == Display::area && D->F == F) Display3::AdjustMask(R, x + D->u, y + F->H - 1 + D->v, D->w, D->h);
    Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, F->ref, x, y, F->W, F->H, 1, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

}  // namespace

class ScrollViewsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("snap scrolled.png\n", "System = { InitCommands = { } }\n");
    ScrollViews::Body();
    saved = Display::Broadcast;
    root = new Gadgets::FrameDesc();
    root->handle = &RootHandler;
    Display::Broadcast = &TreeBroadcast;
    mark = Tavlin::Log->len;
  }
  void TearDown() override {
    Display::Broadcast = saved;
    TextFramesTest::TearDown();
  }
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  ScrollViews::View View(INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    ScrollViews::NewView();
    auto* F = AS<ScrollViews::View>(Objects::NewObj);
    F->X = x;
    F->Y = y;
    F->W = w;
    F->H = h;
    F->next = root->dsc;
    root->dsc = F;
    return F;
  }
  static Gadgets::Frame Stripes(INTEGER w, INTEGER h) {
    auto* G = new Gadgets::FrameDesc();
    G->handle = &StripesHandler;
    G->W = w;
    G->H = h;
    return G;
  }
  static void Drop(ScrollViews::View F, Objects::Object obj) {
    Display::ConsumeMsg C{};
    C.id = Display::drop;
    C.F = F;
    C.obj = obj;
    C.res = -1;
    Display::Broadcast(C);
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Redraw(Display::Frame F) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    D.F = F;
    D.res = -1;
    Display::Broadcast(D);
  }
  std::string Pixels(INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    std::string s;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) s += std::to_string(Pixel(i, j)) + ",";
    return s;
  }
  Display::BroadcastProc saved = nullptr;
  LONGINT mark = 0;
};

TEST_F(ScrollViewsTest, ANewViewIsEmptyWithTwoFullKnobs) {
  ScrollViews::View F = View(100, 100, 120, 120);
  EXPECT_EQ(F->border, 1);
  EXPECT_TRUE(F->vBarOn && F->hBarOn);
  EXPECT_EQ(F->vBar.knobLen, 118);
  EXPECT_EQ(F->hBar.knobLen, 100);
  ScrollViews::UpdateBars(F);
  EXPECT_EQ(F->vBar.knobLen, 118);
  EXPECT_EQ(F->hBar.knobLen, 100);
  char gen[64];
  Attributes::GetString(F, "Gen", gen);
  EXPECT_STREQ(gen, "ScrollViews.NewView");
}

TEST_F(ScrollViewsTest, BarsOverTablesOfModels) {
  // A 120 by 120 view with a border of 1: content 100 by 100, bars 118 and 100 long.
  struct Case {
    const char* what;
    INTEGER mw, mh, vx, vy;  // the model and the offsets
    LONGINT vmin, vmax, vvalue;
    INTEGER vknob;
    LONGINT hmin, hmax, hvalue;
    INTEGER hknob;
  } cases[] = {
      {"smaller than the window", 50, 40, 19, -1, 0, 0, 0, 118, 0, 0, 0, 100},
      {"three times as high", 60, 300, 19, -1, 0, 200, 0, 39, 0, 0, 0, 100},
      {"scrolled to the bottom", 60, 300, 19, 199, 0, 200, 200, 39, 0, 0, 0, 100},
      {"beyond its range", 60, 50, 19, 99, 0, 100, 100, 59, 0, 0, 0, 100},
      {"wider, scrolled left", 400, 50, -81, -1, 0, 0, 0, 118, -300, 0, -100, 25},
      {"tall enough for the shortest knob", 60, 5000, 19, -1, 0, 4900, 0, 18, 0, 0, 0, 100},
      {"of size 0", 0, 0, 19, -1, 0, 0, 0, 118, 0, 0, 0, 100},
  };
  for (const Case& c : cases) {
    ScrollViews::View F = View(0, 0, 120, 120);
    F->obj = Stripes(c.mw, c.mh);
    F->vx = c.vx;
    F->vy = c.vy;
    ScrollViews::UpdateBars(F);
    EXPECT_EQ(F->vBar.min, c.vmin) << c.what;
    EXPECT_EQ(F->vBar.max, c.vmax) << c.what;
    EXPECT_EQ(F->vBar.value, c.vvalue) << c.what;
    EXPECT_EQ(F->vBar.knobLen, c.vknob) << c.what;
    EXPECT_EQ(F->hBar.min, c.hmin) << c.what;
    EXPECT_EQ(F->hBar.max, c.hmax) << c.what;
    EXPECT_EQ(F->hBar.value, c.hvalue) << c.what;
    EXPECT_EQ(F->hBar.knobLen, c.hknob) << c.what;
    // The knob stays on its track, the value of its end positions is the range's end.
    INTEGER p = ScrollViews::Pos(F->vBar, 0, 118, F->vBar.knobLen);
    EXPECT_GE(p, 0) << c.what;
    EXPECT_LE(p + F->vBar.knobLen, 118) << c.what;
    if (F->vBar.min != F->vBar.max) {
      EXPECT_EQ(ScrollViews::Value(F->vBar, 1000, 0, 118, F->vBar.knobLen), F->vBar.min) << c.what;
      EXPECT_EQ(ScrollViews::Value(F->vBar, -1000, 0, 118, F->vBar.knobLen), F->vBar.max) << c.what;
    }
  }
  // A view too small to have a content area never divides by zero.
  ScrollViews::View T = View(0, 0, 10, 10);
  T->obj = Stripes(0, 0);
  ScrollViews::UpdateBars(T);
  EXPECT_GE(T->vBar.knobLen, 0);
  EXPECT_GE(T->hBar.knobLen, 0);
}

TEST_F(ScrollViewsTest, StoredViews) {
  ScrollViews::View F = View(3, 4, 150, 90);
  F->vx = 19;
  F->vy = -31;
  F->vBar.max = 300;
  F->vBar.value = 30;
  F->hBarOn = false;
  std::string own = Num(2) + LE2(19) + LE2(-31) + LE2(1) + std::string(1, '\1') + LE2(14) + Num(300) +
                    Num(0) + Num(30) + std::string(1, '\0');
  std::string bytes = Store(F);
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  ScrollViews::View G = View(0, 0, 10, 10);
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = static_cast<LONGINT>(bytes.size());
  G->handle(G, M);
  EXPECT_EQ(G->vx, 19);
  EXPECT_EQ(G->vy, -31);
  EXPECT_FALSE(G->hBarOn);
  EXPECT_EQ(G->vBar.max, 300);
  EXPECT_EQ(G->W, 150);
  EXPECT_EQ(Store(G), bytes);
}

TEST_F(ScrollViewsTest, DropsAndBars) {
  ScrollViews::View F = View(100, 100, 120, 120);
  Gadgets::Frame m = Stripes(300, 400);
  m->X = 55;
  m->state = SETOF(Gadgets::transparent) | SETOF(Gadgets::selected);
  F->state = SETOF(Gadgets::contentsLocked);
  Drop(F, m);
  EXPECT_EQ(F->obj, m);
  EXPECT_EQ(m->X, 0);
  EXPECT_EQ(F->vx, 19);
  EXPECT_EQ(F->vy, -1);
  // The view takes the model's transparency alone.
  EXPECT_EQ(F->state, SETOF(Gadgets::transparent));
  EXPECT_EQ(F->vBar.max, 300);
  // A second drop changes nothing; a view cannot take itself.
  Drop(F, Stripes(10, 10));
  EXPECT_EQ(F->obj, m);
  ScrollViews::View E = View(0, 0, 120, 120);
  Drop(E, E);
  EXPECT_EQ(E->obj, nullptr);
  EXPECT_EQ(NewLog(), "Not allowed, will cause recursive structures");
  // Switching the vertical bar off moves the model with the content area.
  Attributes::SetBool(F, "VScrollBar", false);
  EXPECT_EQ(F->vx, 1);
  ScrollViews::SetBars(F, true, true);
  EXPECT_EQ(F->vx, 19);
}

TEST_F(ScrollViewsTest, AScrolledImageIsTheFullRedrawOfTheSamePlace) {
  Display::ReplConst(Display3::textbackC, 0, 0, Display::Width, Display::Height, Display::replace);
  ScrollViews::View F = View(100, 100, 220, 200);
  Drop(F, Stripes(700, 900));
  Redraw(F);
  INTEGER X, Y, w, h;
  // Steps of 10 pixels down, then a jump, on the vertical bar; then the horizontal one.
  struct Step {
    bool vertical;
    LONGINT value;
  } steps[] = {{true, 10}, {true, 20}, {true, 25}, {true, 400}, {true, 390}, {false, -10}, {false, -200}, {false, -190}};
  for (const Step& s : steps) {
    ScrollViews::Bar& bar = s.vertical ? F->vBar : F->hBar;
    if (s.vertical) {
      X = 101, Y = 101, w = 18, h = 198;
    } else {
      X = 119, Y = 101, w = 200, h = 18;
    }
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, F->X, F->Y, nullptr, R);
    bar.value = s.value;
    ScrollViews::MoveContent(bar, R, X, Y, w, h, F, nullptr);
    std::string scrolled = Pixels(119, 119, 200, 180);
    Redraw(F);
    EXPECT_EQ(Pixels(119, 119, 200, 180), scrolled) << s.value;
  }
  Display::ProcessEvents();
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/scrolled.png", TestSupport::ReadFile("scrolled.png"));
}

// A knob step that finds the bar as the step before left it draws only where
// the knob changed. Whatever it draws, the bar must then be what drawing it
// whole gives: after steps both ways, jumps, the knob at either end and
// beyond, a selected view (its selection lies over the bar) and a view drawn
// anew with its knob elsewhere between two steps.
TEST_F(ScrollViewsTest, AKnobStepLeavesTheBarAsDrawingItWholeDoes) {
  Display::ReplConst(Display3::textbackC, 0, 0, Display::Width, Display::Height, Display::replace);
  ScrollViews::View F = View(100, 100, 220, 200);
  Drop(F, Stripes(700, 900));
  Redraw(F);
  enum Act { step, select, deselect, redrawAt };
  struct Case {
    Act act;
    bool vertical;
    LONGINT value;
  } cases[] = {{step, true, 10},    {step, true, 20},      {step, true, 12},     {step, true, 0},
               {step, true, -40},   {step, true, 3},       {step, true, 400},    {step, true, 401},
               {step, true, 720},   {step, true, 900},     {step, true, 700},    {step, false, -10},
               {step, false, -1},   {step, false, 30},     {step, false, -300},  {step, false, -500},
               {step, false, -650}, {step, false, -480},   {select, true, 0},    {step, true, 690},
               {step, true, 680},   {step, false, -470},   {deselect, true, 0},  {step, true, 670},
               {step, true, 660},   {redrawAt, true, 200}, {step, true, 210},    {step, true, 220},
               {redrawAt, false, -100}, {step, false, -110}, {step, false, -100}};
  for (const Case& c : cases) {
    if (c.act == select || c.act == deselect) {
      F->state = c.act == select ? SETOF(Gadgets::selected) : SET(0);
      Redraw(F);
      continue;
    }
    if (c.act == redrawAt) {
      if (c.vertical) F->vy = static_cast<INTEGER>(c.value - 1);
      else F->vx = static_cast<INTEGER>(c.value + 19);
      ScrollViews::UpdateBars(F);
      Redraw(F);
      continue;
    }
    ScrollViews::Bar& bar = c.vertical ? F->vBar : F->hBar;
    INTEGER X = c.vertical ? 101 : 119, Y = 101, w = c.vertical ? 18 : 200, h = c.vertical ? 198 : 18;
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, F->X, F->Y, nullptr, R);
    bar.value = c.value;
    ScrollViews::MoveContent(bar, R, X, Y, w, h, F, nullptr);
    std::string stepped = Pixels(X, Y, w, h);
    // The step's drawing has clipped the view's mask to the strip it drew.
    Gadgets::MakeMask(F, F->X, F->Y, nullptr, R);
    ScrollViews::DrawBar(R, bar, X, Y, w, h);
    EXPECT_EQ(Pixels(X, Y, w, h), stepped) << (c.vertical ? "vertical " : "horizontal ") << c.value;
  }
}

TEST_F(ScrollViewsTest, AScrolledPanelOfManyGadgetsIsTheFullRedrawOfTheSamePlace) {
  Panels::Body();
  ScrollViews::View F = View(100, 100, 300, 260);
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = 900;
  P->H = 1000;
  // Overlapping tiles of many colours, in rows that stick out of each other.
  for (int i = 0; i < 600; ++i) {
    auto* t = new Gadgets::FrameDesc();
    t->handle = &TileHandler;
    t->W = 41;
    t->H = 27;
    t->ref = static_cast<INTEGER>(16 + (i * 53) % 200);
    t->slink = nullptr;
    P->methods->InsertFrames(P, static_cast<INTEGER>(4 + (i % 25) * 35), static_cast<INTEGER>(-30 - (i / 25) * 40 - i % 3 * 6), t);
  }
  Drop(F, P);
  Redraw(F);
  INTEGER cw = 280, ch = 240;  // the content area
  struct Step {
    bool vertical;
    LONGINT value;
  } steps[] = {{true, 10}, {true, 20}, {true, 33}, {true, 500}, {true, 490}, {false, -10}, {false, -300}, {false, -291}, {true, 0}};
  for (const Step& s : steps) {
    ScrollViews::Bar& bar = s.vertical ? F->vBar : F->hBar;
    // Two steps in a row through a copy of the view's mask, as a drag makes
    // them: the second one finds what the panel learnt of its children in
    // the first.
    Display3::Mask R = nullptr, C = nullptr;
    Gadgets::MakeMask(F, F->X, F->Y, nullptr, R);
    Display3::Copy(R, C);
    for (LONGINT v : {s.value + (s.vertical ? 4 : -4), s.value}) {
      bar.value = v;
      if (s.vertical) ScrollViews::MoveContent(bar, C, 101, 101, 18, 258, F, nullptr);
      else ScrollViews::MoveContent(bar, C, 119, 101, 280, 18, F, nullptr);
    }
    std::string scrolled = Pixels(119, 119, cw, ch);
    Redraw(F);
    EXPECT_EQ(Pixels(119, 119, cw, ch), scrolled) << (s.vertical ? "vertical " : "horizontal ") << s.value;
  }
}
