// Gadgets in a panel that draw themselves while they are used: sliders and
// scroll bars dragged, a text field clicked and typed into, list views whose
// caret, point and selection are dragged out of them. The screen they leave
// is what a redraw of the whole panel shows, the captions and progress meters
// that lie in front of them included, and while they are dragged or pressed a
// caption in front of them keeps its letters at every step.
#include <string>
#include <vector>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListModels.hpp"
#include "stdgadgets/ListRiders.hpp"
#include "stdgadgets/ProgressMeters.hpp"
#include "stdgadgets/Scrollbars.hpp"
#include "stdgadgets/TextFields.hpp"
#include "tests/TextFramesFixture.hpp"
#include "texts/Links.hpp"
#include "tests/TestSupport.hpp"

namespace {

struct Rect {
  int u, v, w, h;  // panel coordinates, v the lower edge
};

class GadgetRedrawTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\nGadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
    Panels::Body();
    TextFields::Body();
    BasicGadgets::Body();
    Scrollbars::Body();
    ProgressMeters::Body();
    ListModels::Body();
    ListGadgets::Body();
    Panels::NewPanel();
    P = static_cast<Panels::Panel>(Objects::NewObj);
    P->options = INCL(P->options, Panels::flat);
    MenuViewers::New(TextFrames::NewMenu("Panel", ""), P, TextFrames::menuH, 0, Display::Height);
  }
  // The gadget a generator made, put into the panel with its lower left corner at (u, v).
  Gadgets::Frame Put(INTEGER u, INTEGER v, INTEGER w = 0, INTEGER h = 0) {
    auto* f = AS<Gadgets::Frame>(Objects::NewObj);
    if (w > 0) f->W = w;
    if (h > 0) f->H = h;
    f->slink = nullptr;
    P->methods->InsertFrames(P, u, v, f);
    return f;
  }
  Gadgets::Frame Caption(const char* s, INTEGER u, INTEGER v) {
    Objects::NewObj = TextOf(s);
    TextFields::MakeCaption();
    AS<TextFields::Caption>(Objects::NewObj)->focused = false;
    return Put(u, v);
  }
  Gadgets::Frame Meter(INTEGER u, INTEGER v, LONGINT value) {
    ProgressMeters::NewFrame();
    AS<ProgressMeters::Frame>(Objects::NewObj)->val = value;
    return Put(u, v);
  }
  static Objects::Object IntegerModel() {
    BasicGadgets::NewInteger();
    return Objects::NewObj;
  }
  // A tree model of n items "item 0", "item 1"...
  static Objects::Object Items(int n) {
    ListModels::NewTree();
    Objects::Object m = Objects::NewObj;
    ListRiders::ConnectMsg C{};
    Objects::Stamp(C);
    m->handle(m, C);
    for (int i = 0; i < n; ++i) {
      auto* d = new ListRiders::StringDesc();
      COPY(("item " + std::to_string(i)).c_str(), d->s);
      C.rider->ops->Set(C.rider, -2);
      C.rider->ops->Write(C.rider, d);
    }
    return m;
  }
  static Rect Of(Gadgets::Frame f) { return {f->X, f->Y, f->W, f->H}; }
  std::string Mouse(int u, int v, const char* keys = "") {
    return "mouse " + std::to_string(P->X + u) + " " + std::to_string(P->Y + P->H - 1 + v) + " " + keys + "\n";
  }
  // A press at from, moves through to, and the release at the last point.
  std::string Drag(const char* keys, std::initializer_list<std::pair<int, int>> path) {
    std::string s;
    for (auto [u, v] : path) s += Mouse(u, v, keys) + "wait 1\n";
    auto last = *(path.end() - 1);
    return s + Mouse(last.first, last.second) + "wait 2\n";
  }
  std::vector<uint32_t> PanelPixels() {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Tavlin::FadeCursor(Tavlin::Pointer);
    std::vector<uint32_t> px;
    for (int y = P->Y; y < P->Y + P->H; ++y)
      for (int x = P->X; x < P->X + P->W; ++x) px.push_back(Pixel(x, y));
    return px;
  }
  // For each rectangle, how many of its pixels a redraw of the whole panel changes.
  std::vector<int> ChangedByRedraw(const std::vector<Rect>& rects) {
    const std::vector<uint32_t> before = PanelPixels();
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    D.F = P;
    D.res = -32768;
    Display::Broadcast(D);
    const std::vector<uint32_t> after = PanelPixels();
    std::vector<int> n;
    for (const Rect& r : rects) {
      int k = 0;
      for (int y = P->Y + P->H - 1 + r.v; y < P->Y + P->H - 1 + r.v + r.h; ++y)
        for (int x = P->X + r.u; x < P->X + r.u + r.w; ++x) {
          const size_t i = size_t(y - P->Y) * size_t(P->W) + size_t(x - P->X);
          k += before[i] != after[i] ? 1 : 0;
        }
      n.push_back(k);
    }
    return n;
  }
  // The letters of a caption put over what the panel shows at (u, v): the
  // pixels that it draws in the text colour where the panel had another.
  using Points = std::vector<std::pair<int, int>>;
  Points CaptionLetters(INTEGER u, INTEGER v) {
    ChangedByRedraw({});
    const std::vector<uint32_t> without = PanelPixels();
    Caption("In front", u, v);
    ChangedByRedraw({});
    const std::vector<uint32_t> with = PanelPixels();
    const uint32_t ink = Palette(15);
    Points letters;
    for (size_t i = 0; i < with.size(); ++i)
      if (with[i] == ink && without[i] != ink)
        letters.push_back({P->X + int(i % size_t(P->W)), P->Y + int(i / size_t(P->W))});
    return letters;
  }
  // Script lines for a drag through the points, with the keys held, that takes
  // a snapshot "stepN.png" at each point after the first.
  std::string SnappedDrag(const char* keys, const std::vector<std::pair<int, int>>& path) {
    std::string s = Mouse(path[0].first, path[0].second, keys) + "wait 1\n";
    for (size_t i = 1; i < path.size(); ++i)
      s += Mouse(path[i].first, path[i].second, keys) + "snap step" + std::to_string(i) + ".png\n";
    return s + Mouse(path.back().first, path.back().second) + "wait 2\n";
  }
  // How many of the letters do not show in the text colour in snapshot n.
  int LostInSnapshot(size_t n, const Points& letters) {
    const std::string file = "step" + std::to_string(n) + ".png";
    TestSupport::Image img;
    if (!TestSupport::ReadPng(file, img)) return -1;
    TestSupport::KeepSnapshot(file);
    int lost = 0;
    for (auto [x, y] : letters) lost += img.Pixel(x, y) != Palette(15) ? 1 : 0;
    return lost;
  }
  Panels::Panel P = nullptr;
};

// Each gadget is pressed with the middle key near its left end and dragged to
// its middle, under a caption and a progress meter in front of it, with and
// without a model.
TEST_F(GadgetRedrawTest, GadgetsUsedWithTheMiddleKeyLeaveWhatLiesInFrontOfThem) {
  struct Case {
    const char* what;
    void (*gen)();
    bool model;
  } cases[] = {
      {"slider", &BasicGadgets::NewSlider, false},
      {"slider with a model", &BasicGadgets::NewSlider, true},
      {"scroll bar", &Scrollbars::New, false},
      {"scroll bar with a model", &Scrollbars::New, true},
      {"button", &BasicGadgets::NewButton, false},
      {"check box", &BasicGadgets::NewCheckBox, false},
      {"check box with a model", &BasicGadgets::NewCheckBox, true},
  };
  std::vector<Rect> rects;
  std::string script;
  int v = -60;
  for (const Case& c : cases) {
    c.gen();
    Gadgets::Frame g = Put(10, INTEGER(v), 200, 20);
    if (auto* bar = AS<Scrollbars::Frame>(g)) {
      bar->vertical = false;
      Scrollbars::AdjustKnoblen(bar);
    }
    if (c.model) Links::SetLink(g, "Model", IntegerModel());
    Caption("In front", 40, INTEGER(v + 2));
    Meter(150, INTEGER(v + 2), 60);
    rects.push_back(Of(g));
    script += Drag("M", {{30, v + 10}, {70, v + 10}, {110, v + 10}});
    v -= 60;
  }
  ChangedByRedraw(rects);
  Run(script);
  const std::vector<int> changed = ChangedByRedraw(rects);
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(changed[i], 0) << cases[i].what;
}

// A knob dragged with the middle key from one end of its slider or scroll bar
// to the other, under a caption that lies in front of the track, the mouse
// held well aside: at every step of the drag the letters of the caption are
// there. (A scroll bar shows the knob's outline while it is dragged.)
TEST_F(GadgetRedrawTest, AKnobDraggedUnderACaptionLeavesItsLetters) {
  struct Case {
    const char* what;
    bool model, vertical;
    bool bar = false;  // a scroll bar, else a slider
  } cases[] = {
      {"slider", false, false},
      {"slider with a model", true, false},
      {"vertical slider", false, true},
      {"scroll bar", false, false, true},
  };
  for (const Case& c : cases) {
    if (c.bar) Scrollbars::New();
    else BasicGadgets::NewSlider();
    Gadgets::Frame g = c.vertical ? Put(10, -280, 20, 200) : Put(10, -100, 200, 20);
    if (auto* bar = AS<Scrollbars::Frame>(g)) {
      bar->vertical = false;
      bar->options = 0;
      Scrollbars::AdjustKnoblen(bar);
    }
    if (c.model) Links::SetLink(g, "Model", IntegerModel());
    const Points letters = c.vertical ? CaptionLetters(12, -180) : CaptionLetters(70, -97);
    ASSERT_GT(letters.size(), 20u) << c.what;
    // Pressed near the start of the track, then along it with the mouse 120
    // pixels above it, or to the right of a vertical one.
    std::vector<std::pair<int, int>> path = {c.vertical ? std::pair{20, -260} : std::pair{20, -90}};
    for (int s : {30, 50, 70, 90, 110, 130, 160, 190})
      path.push_back(c.vertical ? std::pair{140, -280 + s} : std::pair{s, 30});
    Run(SnappedDrag("M", path));
    for (size_t i = 1; i < path.size(); ++i) EXPECT_EQ(LostInSnapshot(i, letters), 0) << c.what << ", step " << i;
    auto* bar = AS<Scrollbars::Frame>(g);
    EXPECT_NE(bar != nullptr ? bar->value : AS<BasicGadgets::Slider>(g)->val, 0) << c.what << ": the knob moved";
    TearDown();
    SetUp();
  }
}

// The arrow boxes of a vertical scroll bar pressed with the middle key away
// from the bar's edge, the mouse moving out of the box and back, with a
// caption over part of each box just above the mouse: the box is lit and unlit
// under the caption's letters.
TEST_F(GadgetRedrawTest, AnArrowBoxPressedUnderACaptionLeavesItsLetters) {
  struct Case {
    const char* what;
    INTEGER captionV;  // the caption's lower edge
    int v;             // where the box is pressed
  } cases[] = {
      // The bar reaches from -280 to -81; its boxes are its first and last 18 rows.
      {"lower box", -273, -274},
      {"upper box", -96, -97},
  };
  for (const Case& c : cases) {
    Scrollbars::New();
    auto* bar = AS<Scrollbars::Frame>(Put(10, -280, 20, 200));
    bar->vertical = true;
    bar->options = SETOF(Scrollbars::arrowBoxes);
    Scrollbars::AdjustKnoblen(bar);
    const Points letters = CaptionLetters(12, c.captionV);
    ASSERT_GT(letters.size(), 20u) << c.what;
    Run(SnappedDrag("M", {{20, c.v}, {20, c.v + 1}, {140, c.v}, {20, c.v}}));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(LostInSnapshot(i, letters), 0) << c.what << ", step " << i;
    TearDown();
    SetUp();
  }
}

// The caret set by a click, typed characters, backspace and Enter, in a field
// with and without a model, under a caption in front of it.
TEST_F(GadgetRedrawTest, ATextFieldTypedIntoLeavesTheCaptionInFrontOfIt) {
  struct Case {
    const char* what;
    const char* keys;  // as the script writes them
    bool model;
  } cases[] = {
      {"a click", "", false},
      {"typing", "abcdefghijklmnopqrstuvwxyz0123456789", false},
      {"typing and backspace", "abcd\\x08\\x08", false},
      {"typing and Enter", "abcd\\r", false},
      {"typing and Enter with a model", "abcd\\r", true},
  };
  std::vector<Rect> rects;
  std::string script;
  int v = -60;
  for (const Case& c : cases) {
    TextFields::NewTextField();
    Gadgets::Frame f = Put(10, INTEGER(v), 160, 24);
    if (c.model) {
      BasicGadgets::NewString();
      Links::SetLink(f, "Model", Objects::NewObj);
    }
    Caption("In front", 30, INTEGER(v + 4));
    rects.push_back(Of(f));
    script += Drag("L", {{20, v + 12}});
    if (c.keys[0] != 0) script += std::string("key ") + c.keys + "\nwait 60\n";
    v -= 40;
  }
  ChangedByRedraw(rects);
  Run(script);
  const std::vector<int> changed = ChangedByRedraw(rects);
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(changed[i], 0) << cases[i].what;
}

// A press inside a list view, a drag out above its top edge and a release
// there, with each key, with no model and with a tree of four items.
TEST_F(GadgetRedrawTest, AListViewDraggedOutAboveItsTopLeavesNoMarks) {
  struct Case {
    const char* what;
    const char* keys;
    int items;
  } cases[] = {
      {"caret without a model", "L", -1},
      {"caret with four items", "L", 4},
      {"point with four items", "M", 4},
      {"selection with four items", "R", 4},
  };
  std::vector<Rect> rects;
  std::string script;
  int u = 10;
  for (const Case& c : cases) {
    ListGadgets::NewFrame();
    Gadgets::Frame L = Put(INTEGER(u), -300, 100, 80);
    if (c.items >= 0) Links::SetLink(L, "Model", Items(c.items));
    rects.push_back({u, -300, 100, 120});  // the view and the strip above it
    const int top = -300 + 80 - 1;
    script += Drag(c.keys, {{u + 20, top - 30}, {u + 20, top - 10}, {u + 20, top + 5}, {u + 20, top + 31}});
    u += 120;
  }
  ChangedByRedraw(rects);
  Run(script);
  const std::vector<int> changed = ChangedByRedraw(rects);
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(changed[i], 0) << cases[i].what;
}

// A list view of four items with a caption in front of its second and third,
// pressed on its first item with each key and dragged down through the
// caption, the mouse to the right of the view: the caret, the point and the
// selection, drawn at every step, leave the caption's letters, and so does
// the list when the key is released.
TEST_F(GadgetRedrawTest, AListViewTrackedUnderACaptionLeavesItsLetters) {
  for (const char* keys : {"L", "M", "R"}) {
    ListGadgets::NewFrame();
    Gadgets::Frame L = Put(10, -300, 150, 80);
    Links::SetLink(L, "Model", Items(4));
    const Points letters = CaptionLetters(30, -258);
    ASSERT_GT(letters.size(), 20u) << keys;
    std::vector<std::pair<int, int>> path = {{20, -230}};
    for (int v = -235; v >= -270; v -= 5) path.push_back({250, v});
    path.push_back({250, -251});  // released under the caption
    Run(SnappedDrag(keys, path));
    for (size_t i = 1; i < path.size(); ++i) EXPECT_EQ(LostInSnapshot(i, letters), 0) << keys << ", step " << i;
    int lost = 0;
    for (auto [x, y] : letters) lost += Pixel(x, y) != Palette(15) ? 1 : 0;
    EXPECT_EQ(lost, 0) << keys << ", released";
    TearDown();
    SetUp();
  }
}

}  // namespace
