// The list view's line list kept in step with its model (fold states kept,
// lines dropped and added), scrolling without drawing, the selection text
// and the view's stored form; the scroll bar's and the string list slider's
// maths over tables of ranges; the string list's insertion, patterns and
// stored forms of every version, data cut before its end included.
#include <vector>

#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListModels.hpp"
#include "stdgadgets/Lists.hpp"
#include "stdgadgets/Scrollbars.hpp"
#include "tests/OpenedNames.hpp"
#include "tests/RunCommand.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"
#include "texts/Links.hpp"

namespace {

using ListRiders::Rider;

ListRiders::Data Str(const char* s) {
  auto* d = new ListRiders::StringDesc();
  COPY(s, d->s);
  return d;
}

class ListViewTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    ListGadgets::Body();
    ListModels::Body();
    Lists::Body();
    Scrollbars::Body();
  }
  Rider Connect(Objects::Object m) {
    ListRiders::ConnectMsg M{};
    Objects::Stamp(M);
    m->handle(m, M);
    return M.rider;
  }
  // A tree of top-level items; "name:kid,kid" gives an item children.
  Objects::Object Tree(std::initializer_list<const char*> items) {
    ListModels::NewTree();
    Objects::Object m = Objects::NewObj;
    Rider R = Connect(m);
    for (const char* item : items) {
      std::string s = item, name = s.substr(0, s.find(':'));
      R->ops->Set(R, -2);
      R->ops->Write(R, Str(name.c_str()));
      if (s.find(':') == std::string::npos) continue;
      R->ops->Set(R, R->ops->Pos(R));
      Rider end = Connect(m);
      end->ops->Seek(end, LastKey(m));
      Rider S = end->ops->Desc(end, nullptr);
      std::string kids = s.substr(s.find(':') + 1);
      size_t at = 0;
      while (at <= kids.size()) {
        size_t comma = kids.find(',', at);
        std::string k = kids.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        S->ops->Write(S, Str(k.c_str()));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
    return m;
  }
  LONGINT LastKey(Objects::Object m) { return AS<ListModels::List>(m)->nextKey - 1; }
  ListGadgets::Frame View(Objects::Object m) {
    ListGadgets::NewFrame();
    auto* F = AS<ListGadgets::Frame>(Objects::NewObj);
    Links::SetLink(F, "Model", m);
    return F;
  }
  // The lines as "text" indented by level, with + folded, - unfolded, * selected.
  std::vector<std::string> Lines(ListGadgets::Frame F) {
    std::vector<std::string> out;
    Rider R = Connect(F->obj);
    LONGINT n = 0;
    for (ListGadgets::Line L = F->lines->next; L != F->lines; L = L->next, ++n) {
      EXPECT_EQ(L->lineNo, n);
      R->ops->Seek(R, L->key);
      char s[64];
      ListGadgets::ValueToStr(R->item, s);
      out.push_back(std::string(2 * L->level, ' ') + s + (L->hasSub ? (L->folded ? "+" : "-") : "") +
                    (L->selected ? "*" : ""));
    }
    return out;
  }
  ListGadgets::Line LineNo(ListGadgets::Frame F, int n) {
    ListGadgets::Line L = F->lines->next;
    while (n-- > 0) L = L->next;
    return L;
  }
  void Changed(Objects::Object m) { Gadgets::Update(m); }
  using V = std::vector<std::string>;
};

TEST_F(ListViewTest, LinesFollowTheModelKeepingFoldStates) {
  Objects::Object m = Tree({"a:a1,a2", "b:b1", "c", "d:d1"});
  ListGadgets::Frame F = View(m);
  EXPECT_EQ(Lines(F), (V{"a+", "b+", "c", "d+"}));
  ListGadgets::ToggleLine(F, LineNo(F, 0));
  ListGadgets::ToggleLine(F, LineNo(F, 5));  // d, after a's two children and b, c
  LineNo(F, 3)->selected = true;             // b
  EXPECT_EQ(Lines(F), (V{"a-", "  a1", "  a2", "b+*", "c", "d-", "  d1"}));
  EXPECT_EQ(F->maxLevel, 1);

  // The model loses a2 and c, gains x before b and a child of c... b's child
  // goes: b no longer owns a sub-list.
  Rider R = Connect(m);
  R->ops->Seek(R, -2147483647 + 2);  // a2
  R->ops->DeleteLink(nullptr, R);
  R->ops->Seek(R, -2147483647 + 3);  // b
  R->ops->Write(R, Str("x"));
  Rider S = R->ops->Desc(R, nullptr);
  S->ops->DeleteLink(R, S);
  R->ops->Set(R, 3);  // c
  R->ops->DeleteLink(nullptr, R);
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"a-", "  a1", "x", "b*", "d-", "  d1"}));

  // The last child of the unfolded last item goes: the item stays, folded
  // away, and the items before it keep their places.
  R->ops->Seek(R, -2147483647 + 7);  // d1
  R->ops->DeleteLink(nullptr, R);
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"a-", "  a1", "x", "b*", "d"}));
  // Folding away removes the lines below and renumbers those after.
  ListGadgets::ToggleLine(F, LineNo(F, 0));
  EXPECT_EQ(Lines(F), (V{"a+", "x", "b*", "d"}));
  EXPECT_EQ(F->maxLevel, 0);
}

TEST_F(ListViewTest, ModelLinkAndRangeModels) {
  Objects::Object m = Tree({"a", "b", "c"});
  ListGadgets::Frame F = View(m);
  Objects::Object range = Gadgets::CreateObject("BasicGadgets.NewInteger");
  ASSERT_NE(range, nullptr);
  Links::SetLink(F, "VRange", range);
  LONGINT v = -1;
  Attributes::GetInt(range, "Value", v);
  EXPECT_EQ(v, 2);
  Links::SetLink(F, "Model", nullptr);
  EXPECT_EQ(F->lines->next, F->lines);
  EXPECT_EQ(ListGadgets::GetStandardRider(F, false), nullptr);
  // An empty model reports a range of 0.
  ListModels::NewList();
  Links::SetLink(F, "Model", Objects::NewObj);
  Attributes::GetInt(range, "Value", v);
  EXPECT_EQ(v, 0);
}

TEST_F(ListViewTest, ScrollingSilently) {
  std::vector<const char*> names;
  static const char* const n[] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9",
                                  "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"};
  ListModels::NewList();
  Objects::Object m = Objects::NewObj;
  Rider R = Connect(m);
  for (const char* s : n) R->ops->Write(R, Str(s));
  ListGadgets::Frame F = View(m);
  INTEGER h = F->lines->next->h;
  ASSERT_GT(h, 0);
  LONGINT dy = 0;
  // Forward with the end limit: stops once the last line shows.
  ListGadgets::ScrollSilent(F, 100, true, dy);
  LONGINT fit = (F->H - F->topMargin) / h;
  EXPECT_EQ(F->top->lineNo, 20 - fit);
  EXPECT_EQ(dy, (20 - fit) * h);
  // Back, not before the first line.
  ListGadgets::ScrollSilent(F, -100, false, dy);
  EXPECT_EQ(F->top->lineNo, 0);
  ListGadgets::ScrollSilent(F, 1, false, dy);
  ListGadgets::ScrollSilent(F, -5, false, dy);
  EXPECT_EQ(dy, -h);
  EXPECT_EQ(F->top->lineNo, 0);
  // A list that fits moves nothing.
  F->H = 1000;
  ListGadgets::ScrollSilent(F, 3, true, dy);
  EXPECT_EQ(dy, 0);
  // Without the limit, not past the last line.
  ListGadgets::ScrollSilent(F, 100, false, dy);
  EXPECT_EQ(F->top->lineNo, 19);
}

TEST_F(ListViewTest, SelectionTextOfElevenItems) {
  ListModels::NewList();
  Objects::Object m = Objects::NewObj;
  Rider R = Connect(m);
  for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "two words", "k"}) R->ops->Write(R, Str(s));
  ListGadgets::Frame F = View(m);
  for (ListGadgets::Line L = F->lines->next; L != F->lines; L = L->next) L->selected = true;
  Texts::Text T = nullptr;
  ListGadgets::GetSelection(F, T);
  EXPECT_EQ(Chars(T), "a b c d e f g h i \"two words\"\nk \n");
  // With paths: one quoted line each.
  Objects::Object t = Tree({"p:q"});
  ListGadgets::Frame G = View(t);
  ListGadgets::ToggleLine(G, LineNo(G, 0));
  LineNo(G, 1)->selected = true;
  Attributes::SetBool(G, "InclPath", true);
  ListGadgets::GetSelection(G, T);
  EXPECT_EQ(Chars(T), "\"p/q\"\n");
}

TEST_F(ListViewTest, InsertingWordsAfterALine) {
  ListModels::NewList();
  Objects::Object m = Objects::NewObj;
  Rider R = Connect(m);
  for (const char* s : {"first", "last"}) R->ops->Write(R, Str(s));
  ListGadgets::Frame F = View(m);
  Texts::Text T = TextOf("alpha \"beta gamma\" 12 x");
  ListGadgets::InsertItems(F, T, 0, T->len - 2, LineNo(F, 0));  // the last word starts at the end
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"first", "alpha", "beta gamma", "12", "last"}));
}

TEST_F(ListViewTest, AStoredFontIsOpenedByItsPlainName) {
  ListGadgets::Frame F = View(Tree({"a"}));
  F->font = Fonts::This("Tavlin12b.Scn.Fnt");
  ASSERT_NE(F->font, nullptr);
  std::string bytes = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    F->handle(F, M);
    R = M.R;
  });
  const size_t at = bytes.find("Tavlin12b.Scn.Fnt");
  ASSERT_NE(at, std::string::npos);
  bytes.insert(at, "../");
  Objects::FreeLibrary("Tavlin12b.Scn.Fnt");
  ListGadgets::NewFrame();
  auto* G = AS<ListGadgets::Frame>(Objects::NewObj);
  OpenedNames opened;
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  G->handle(G, M);
  EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
  ASSERT_NE(G->font, nullptr);
  EXPECT_STREQ(G->font->name, "Tavlin12b.Scn.Fnt");
}

TEST_F(ListViewTest, StoredFrameByteForByteAndBack) {
  Objects::Object m = Tree({"a:a1", "b"});
  ListGadgets::Frame F = View(m);
  ListGadgets::ToggleLine(F, LineNo(F, 0));
  auto store = [](ListGadgets::Frame G) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      G->handle(G, M);
      R = M.R;
    });
  };
  std::string all = store(F);
  ListGadgets::NewFrame();
  auto* E = AS<ListGadgets::Frame>(Objects::NewObj);
  E->lines->next = E->lines;
  std::string common = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    Gadgets::framehandle(F, M);
    R = M.R;
  });
  auto I16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  auto I32 = [&](int32_t v) { return I16(v & 0xFFFF) + I16((uint32_t(v) >> 16) & 0xFFFF); };
  std::string font = std::string(Fonts::Default->name) + std::string(1, '\0');
  std::string want = common + "\x01" + I32(0x0A) + I16(Display3::textbackC) + I16(Display3::textC) +
                     I16(Display3::textC) + I16(10) + I16(0) + I16(1) + font + I16(4) + I16(2) + I16(4) +
                     I16(2) + I16(0) + I16(0) + I32(-2147483647) + "\x01" + std::string(1, '\0') + I16(1) +
                     I16(1) + I32(-2147483646) + std::string(1, '\0') + "\x01" + I16(2) + I16(0) + I32(-2147483645) +
                     std::string(1, '\0') + "\x01" + I16(-1) + I16(0) + std::string(4 * 2, '\0');
  // References to no object are written as such; compare the part before them.
  ASSERT_GE(all.size(), want.size() - 8);
  EXPECT_EQ(all.substr(0, want.size() - 8), want.substr(0, want.size() - 8));

  auto load = [](const std::string& bytes) {
    ListGadgets::NewFrame();
    auto* G = AS<ListGadgets::Frame>(Objects::NewObj);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(bytes);
    G->handle(G, M);
    return G;
  };
  ListGadgets::Frame B = load(all);
  EXPECT_EQ(store(B), all);
  Links::SetLink(B, "Model", m);
  // Version 0: the common data alone.
  ListGadgets::Frame Z = load(common + std::string(1, '\0'));
  EXPECT_EQ(Z->lines->next, Z->lines);
  // Cut anywhere: the lines read whole stay, nothing waits for the mark.
  for (size_t cut = common.size(); cut < all.size(); ++cut) {
    ListGadgets::Frame C = load(all.substr(0, cut));
    int n = 0;
    for (ListGadgets::Line L = C->lines->next; L != C->lines; L = L->next) ++n;
    EXPECT_LE(n, 3);
  }
}

// --- The scroll bar's maths.

TEST_F(ListViewTest, ScrollBarKnobsAndValues) {
  Scrollbars::New();
  auto* F = AS<Scrollbars::Frame>(Objects::NewObj);
  EXPECT_EQ(F->W, 18);
  EXPECT_EQ(F->H, 100);
  EXPECT_EQ(F->knobLen, 18);
  EXPECT_EQ(F->value, 50);
  struct Case {
    LONGINT min, max, value;
    INTEGER H;
    INTEGER knob;
    LONGINT pos;    // on a track from 0, H - 38 long
    LONGINT mouse;  // and the value of this mouse place
    LONGINT valueAt;
  } cases[] = {
      {0, 100, 50, 100, 18, 22, 9 + 22, 50},                 // range 100, track 62
      {0, 10, 5, 100, 52, 5, 26 + 5, 5},                     // a short range: a long knob
      {10, 0, 10, 100, 52, 0, 26, 10},                       // reversed: min at the bottom
      {10, 0, 0, 100, 52, 10, 26 + 10, 0},                   // and max at the top
      {7, 7, 7, 100, 62, 0, 40, 7},                          // empty: min, no division
      {0, 100, 50, 56, 18, 0, 30, 0},                        // track as long as the knob
      {-2000000000, 2000000000, 0, 100, 18, 22, 9 + 22, 0},  // beyond 32 bits
      {-2000000000, 2000000000, 2000000000, 100, 18, 44, 1000, 2000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    F->min = c.min;
    F->max = c.max;
    F->value = c.value;
    F->H = c.H;
    Scrollbars::AdjustKnoblen(F);
    EXPECT_EQ(F->knobLen, c.knob);
    EXPECT_EQ(Scrollbars::Pos(F, 0, c.H - 38), c.pos);
    EXPECT_EQ(Scrollbars::Value(F, c.mouse, 0, c.H - 38), c.valueAt);
  }
}

TEST_F(ListViewTest, ScrollBarStoredForm) {
  Scrollbars::New();
  auto* F = AS<Scrollbars::Frame>(Objects::NewObj);
  F->min = -5;
  F->value = 7;
  std::string bytes = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    F->handle(F, M);
    R = M.R;
  });
  auto I32 = [](int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
  };
  std::string head = "\x01" + I32(-5) + I32(100) + I32(1) + I32(7) +
                     std::string{char(Display3::textbackC & 0xFF), char((Display3::textbackC >> 8) & 0xFF)} +
                     "\x01" + I32(1);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  for (const std::string& version : {std::string("\x01"), std::string("\x09")}) {
    Scrollbars::New();
    auto* G = AS<Scrollbars::Frame>(Objects::NewObj);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(version + bytes.substr(1));
    G->handle(G, M);
    EXPECT_EQ(G->min, -5);
    EXPECT_EQ(G->value, 7);
  }
}

// --- The string list.

TEST_F(ListViewTest, SliderKnobPlaces) {
  Lists::Bar bar;
  bar.boxSize = 20;
  bar.total = 30;
  bar.visible = 10;
  LONGINT m, place;
  struct Case {
    LONGINT position, place;
  } cases[] = {{0, 100 - 20 - 20}, {29, 20}, {10, 20 + (41 * 19) / 30}, {-3, 60}, {40, 20}};
  for (const Case& c : cases) {
    bar.position = c.position;
    Lists::KnobPlace(bar, 0, 0, 18, 100, m, place);
    EXPECT_EQ(m, 20);
    EXPECT_EQ(place, c.place) << c.position;
  }
  bar.total = 100000;  // the knob never gets shorter than 6
  Lists::KnobPlace(bar, 0, 0, 18, 100, m, place);
  EXPECT_EQ(m, 6);
  bar.total = 0;  // nothing divides by zero
  Lists::KnobPlace(bar, 0, 0, 18, 100, m, place);
}

TEST_F(ListViewTest, StringListInsertionAndPatterns) {
  Lists::NewList();
  auto* L = AS<Lists::List>(Objects::NewObj);
  EXPECT_EQ(L->W, 100);
  EXPECT_TRUE(L->sorted && L->scrollBar);
  for (const char* s : {"b", "a", "b"}) Lists::InsertItem(L, s);
  EXPECT_EQ(L->count, 2);
  EXPECT_STREQ(L->items->s, "a");
  Lists::NewList();
  auto* U = AS<Lists::List>(Objects::NewObj);
  Attributes::SetBool(U, "Sorted", false);
  for (const char* s : {"b", "a", "b"}) Lists::InsertItem(U, s);
  EXPECT_EQ(U->count, 3);
  Attributes::SetBool(U, "Sorted", true);
  EXPECT_EQ(U->count, 2);
  EXPECT_EQ(U->point, nullptr);
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {{"x.Text", "*.Text", true}, {"x.Text.Bak", "*.Text", false}, {"axb", "a*b", true},
               {"axbc", "a*b", false},     {"a.Mod.Mod", "*.Mod", false},   {"abc", "abc", true},
               {"1st.Text", "*.Text", true}, {"ab", "a*", true},            {"b", "a*", false}};
  for (const Case& c : cases) EXPECT_EQ(Lists::Match(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(ListViewTest, StringListStoredForms) {
  Lists::NewList();
  auto* L = AS<Lists::List>(Objects::NewObj);
  Attributes::SetBool(L, "Sorted", false);
  for (const char* s : {"b", "", "a"}) Lists::InsertItem(L, s);
  COPY("Cmd1", L->cmd);
  auto store = [](Lists::List F) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      F->handle(F, M);
      R = M.R;
    });
  };
  std::string bytes = store(L);
  std::string own = std::string("\x04") + "Cmd1" + '\0' + "\x03" + "b" + '\0' + '\0' + "a" + '\0' + "\x01" + '\0';
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  std::string common = bytes.substr(own.size());
  auto load = [](const std::string& data) {
    Lists::NewList();
    auto* F = AS<Lists::List>(Objects::NewObj);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(data);
    F->handle(F, M);
    return F;
  };
  auto items = [](Lists::List F) {
    std::string s;
    for (Lists::Item i = F->items; i != nullptr; i = i->next) s += std::string(i->s) + "|";
    return s;
  };
  EXPECT_EQ(items(load(bytes)), "b||a|");  // version 4 keeps the empty string
  struct Case {
    std::string data;
    std::string items;
    bool scrollBar, sorted;
  } cases[] = {
      {std::string("\x01") + "c" + '\0' + "y" + '\0' + "x" + '\0' + '\0', "y|x|", false, true},
      {std::string("\x02") + "c" + '\0' + "y" + '\0' + '\0' + "x" + '\0' + "\x01", "y|", true, true},
      {std::string("\x03") + "c" + '\0' + "y" + '\0' + '\0' + "\x01" + '\0', "y|", true, false},
  };
  for (const Case& c : cases) {
    Lists::List F = load(c.data + common);
    EXPECT_EQ(items(F), c.items);
    EXPECT_EQ(F->scrollBar, c.scrollBar);
    EXPECT_EQ(F->sorted, c.sorted);
    EXPECT_STREQ(F->cmd, "c");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(items(load(std::string("\x05") + common)), "");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  // A count larger than the data, and data cut anywhere, stop at the end.
  testing::internal::CaptureStderr();
  EXPECT_EQ(items(load(std::string("\x04") + "c" + '\0' + "\x05" + "q" + '\0')), "q|");
  for (size_t cut = 1; cut < own.size(); ++cut) load(bytes.substr(0, cut));
  testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

TEST_F(ListViewTest, ASimpleListWithBarsInAPanel) {
  Gadgets::AddAlias("Organizer", "Panels.NewPanel");
  Gadgets::AddAlias("Integer", "BasicGadgets.NewInteger");
  Gadgets::Frame panel = nullptr, bar = nullptr;
  ListGadgets::Frame list = nullptr;
  ListGadgets::MakeSimpleList("ListGadgets.NewFrame", "ListModels.NewList", panel, list, bar);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(list->slink, bar);
  EXPECT_EQ(panel->W, list->W + bar->W);
  EXPECT_EQ(bar->X, list->W);
  EXPECT_NE(list->vPos, nullptr);
  Objects::Object min = nullptr;
  Links::GetLink(bar, "Min", min);
  EXPECT_EQ(min, list->vRange);
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = panel;
  C.u = 0;
  C.v = static_cast<INTEGER>(-panel->H);
  C.obj = list;
  C.res = -1;
  panel->handle(panel, C);
  int n = 0;
  for (Display::Frame f = panel->dsc; f != nullptr; f = f->next) ++n;
  EXPECT_EQ(n, 2);
}

}  // namespace

namespace {

TEST_F(ListViewTest, MovingSelectedItemsInAndOut) {
  Objects::Object m = Tree({"a:a1", "b", "c"});
  ListGadgets::Frame F = View(m);
  // b goes into the sub-list of its previous sibling a, as its last child.
  LineNo(F, 1)->selected = true;
  F->hasSel = true;
  ListGadgets::DescSelection(F);
  ListGadgets::UpdateModel(F);
  ListGadgets::ToggleLine(F, LineNo(F, 0));
  EXPECT_EQ(Lines(F), (V{"a-", "  a1", "  b", "c"}));
  // a1 comes out again: the last item of the top level.
  LineNo(F, 1)->selected = true;
  ListGadgets::AscSelection(F);
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"a-", "  b", "c", "a1"}));
  // Copying the selection below an unfolded item puts copies at its end.
  for (ListGadgets::Line L = F->lines->next; L != F->lines; L = L->next) L->selected = false;
  LineNo(F, 2)->selected = true;  // c
  ListGadgets::InsertLink(F, LineNo(F, 0));
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"a-", "  b", "  c", "c*", "a1"}));
  // Deleting the selection removes the items from the model.
  ListGadgets::DeleteSelection(F);
  ListGadgets::UpdateModel(F);
  EXPECT_EQ(Lines(F), (V{"a-", "  b", "  c", "a1"}));
}

TEST_F(ListViewTest, AutoRepeatIsPacedByTheClock) {
  Scrollbars::mayscroll = Tavlin::Time() + 100000;
  EXPECT_FALSE(Scrollbars::TimeOk());
  Scrollbars::mayscroll = Tavlin::Time() - 1;
  EXPECT_TRUE(Scrollbars::TimeOk());
  EXPECT_GE(Scrollbars::mayscroll, Tavlin::Time() + Scrollbars::WaitTime - 1);
  EXPECT_FALSE(Scrollbars::TimeOk());
  ListGadgets::mayscroll = Tavlin::Time() - 1;
  EXPECT_TRUE(ListGadgets::TimeOk());
  EXPECT_FALSE(ListGadgets::TimeOk());
  EXPECT_EQ(ListGadgets::WaitTime, 75);
  EXPECT_EQ(Lists::waittime, 100);
}

}  // namespace

#include "gadgets/Panels.hpp"

namespace {

TEST_F(ListViewTest, FillingStringListsFromDirectoriesAndLibraries) {
  Panels::Body();
  Panels::NewPanel();
  auto* P = AS<Panels::Panel>(Objects::NewObj);
  Lists::NewList();
  auto* L = AS<Lists::List>(Objects::NewObj);
  Gadgets::NameObj(L, "names");
  P->methods->InsertFrames(P, 0, -100, L);
  for (const char* f : {"x.Text", "9lives.Text", "y.Text.Bak", "z.Mod", "Ab.Text", "Abc.Mod", "a[1].Text"})
    TestSupport::WriteFile(f, "");
  auto items = [L] {
    std::string s;
    for (Lists::Item i = L->items; i != nullptr; i = i->next) s += std::string(i->s) + "|";
    return s;
  };
  // The part of a mask before its first "*" is a literal prefix of the names.
  struct Case {
    const char* mask;
    const char* names;
  } cases[] = {
      {"*.Text", "9lives.Text|Ab.Text|Tavlin.Text|a[1].Text|x.Text|"},
      {"A*.Text", "Ab.Text|"},
      {"A*", "Ab.Text|Abc.Mod|"},
      {"Ab.Text", "Ab.Text|"},
      {"Ab", ""},
      {"a[1]*", "a[1].Text|"},
      {"x.*/y", "x.Text|"},
  };
  for (const Case& c : cases) {
    RunWith(&Lists::Directory, P, ("\"" + std::string(c.mask) + "\" names").c_str());
    EXPECT_EQ(items(), c.names) << c.mask;
  }
  // A long mask is cut to its buffer; nothing is read past it.
  RunWith(&Lists::Directory, P, "\"*.Textaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" names");
  EXPECT_EQ(L->count, 0);
  // The capitalised object names of a library.
  Objects::Library lib = Objects::ThisLibrary("Things.Lib");
  ASSERT_NE(lib, nullptr);
  for (const char* name : {"Beta", "alpha", "Gamma"}) {
    INTEGER ref = 0;
    lib->GenRef(lib, ref);
    ListModels::NewList();
    lib->PutObj(lib, ref, Objects::NewObj);
    Objects::PutName(lib->dict, ref, name);
  }
  RunWith(&Lists::Library, P, "Things.Anything names");
  EXPECT_EQ(items(), "Things.Beta|Things.Gamma|");
  // A list that is not found is left alone; so is a missing parameter.
  RunWith(&Lists::Library, P, "Things.Lib nothing");
  RunWith(&Lists::Directory, P, "\"*.Text\"");
  EXPECT_EQ(L->count, 2);
}

}  // namespace
