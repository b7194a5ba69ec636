// The graphic object model as tables: hit tests on the edges of boxes and
// handles, area selection, moves that stretch lines or do not, copies,
// deletion, messages to the selection and macros.
#include <string>

#include "tests/GraphicsFixture.hpp"

namespace {

class GraphicsModelTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Begin();
  }
  static Graphics::Graph NewGraph() { return new Graphics::GraphDesc(); }
};

// The table calls the selectable method of the object itself, not a search of the graph, so the
// overlapping boxes and the order of the list play no part.
TEST_F(GraphicsModelTest, HitTestsOnTheEdgesOfBoxesAndHandles) {
  Graphics::Graph G = NewGraph();
  // The box is half open: x 10 and width 20 take the points 10 to 29, so 29 hits and 30 misses;
  // height 5 likewise ends at y 14.
  Graphics::Object line = Line(G, 10, 10, 20, 5);
  Graphics::Object cap = Caption(G, 10, 10, "x");
  // The measured size of the caption is overwritten, so that the expected edges do not depend on
  // the font.
  cap->w = 20, cap->h = 5;
  // A macro is hit near its lower left corner, not over its whole box: 8 past the corner in both
  // directions still hits, 9 in either direction misses.
  Graphics::Object mac = Put<Graphics::MacroDesc>(G, Graphics::MacMethod, 10, 10, 40, 40);
  // A rising curve is hit close to its diagonal. At x 20 of a box 40 by 20 the diagonal stands at
  // y 10, so y 13 hits and y 14 misses.
  auto* rise = Put<Curves::CurveDesc>(G, Curves::method, 0, 0, 40, 20);
  rise->kind = Curves::rising;
  auto* fall = Put<Curves::CurveDesc>(G, Curves::method, 0, 0, 40, 20);
  fall->kind = Curves::falling;
  // The handle of a circle sits at the bottom middle. Width 17 puts the middle at x 8, so x 12 is
  // within reach and x 13 is not; y 4 hits, y 5 misses, and so does the top at y 16.
  auto* circle = Put<Curves::CurveDesc>(G, Curves::method, 0, 0, 17, 17);
  circle->kind = Curves::circle;
  // The handle of a rectangle is at its lower right corner, from x 16 to 20 and y 0 to 4; x 20
  // counts although the width is 20.
  Graphics::Object rect = Put<Rectangles::RectDesc>(G, Rectangles::method, 0, 0, 20, 10);
  auto* spline = Put<Splines::SplineDesc>(G, Splines::method, 100, 100, 20, 20);
  // The points are relative to the box, so the first one lies at (104, 106). An offset of 4 from
  // it hits and 5 misses; the last point, at (119, 119), is no handle.
  spline->n = 2, spline->u[0] = 4, spline->v[0] = 6, spline->u[1] = 19, spline->v[1] = 19;
  struct Case {
    Graphics::Object obj;
    int x, y;
    bool hit;
  };
  const Case cases[] = {
      {line, 10, 10, true},     {line, 29, 14, true},   {line, 30, 10, false},  {line, 10, 15, false},
      {line, 9, 12, false},     {cap, 29, 14, true},    {cap, 30, 14, false},   {cap, 29, 15, false},
      {mac, 18, 18, true},      {mac, 19, 10, false},   {mac, 10, 19, false},   {mac, 30, 30, false},
      {rise, 20, 10, true},     {rise, 20, 13, true},   {rise, 20, 14, false},  {rise, 40, 20, false},
      {rise, 0, 0, true},       {fall, 20, 10, true},   {fall, 0, 20, true},    {fall, 0, 0, false},
      {circle, 8, 0, true},     {circle, 12, 4, true},  {circle, 13, 0, false}, {circle, 8, 5, false},
      {circle, 8, 16, false},   {rect, 16, 0, true},    {rect, 20, 4, true},    {rect, 15, 0, false},
      {rect, 20, 5, false},     {rect, 21, 0, false},   {spline, 108, 110, true}, {spline, 109, 106, false},
      {spline, 119, 119, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.obj->methods->selectable(c.obj, I(c.x), I(c.y)), c.hit) << c.x << "," << c.y;
  }
}

TEST_F(GraphicsModelTest, TheNewestObjectUnderAPointIsFound) {
  Graphics::Graph G = NewGraph();
  // New objects go to the front of the list, so the second line comes first. Both cover x 10, but
  // x 2 lies before the newer one and falls through to the older.
  Line(G, 0, 0, 20, 4);
  Graphics::Object newer = Line(G, 5, 0, 20, 4);
  EXPECT_EQ(Graphics::ThisObj(G, 10, 2), newer);
  EXPECT_EQ(Graphics::ThisObj(G, 2, 2), newer->next);
  EXPECT_EQ(Graphics::ThisObj(G, 50, 50), nullptr);
}

TEST_F(GraphicsModelTest, AnAreaSelectsWhatLiesWhollyInside) {
  // The corners may come in any order: the same area is given from three different pairs of
  // opposite corners.
  for (auto [x0, y0, x1, y1] : {std::array<int, 4>{0, 0, 30, 30}, {30, 30, 0, 0}, {0, 30, 30, 0}}) {
    Graphics::Graph G = NewGraph();
    // This line fills the area exactly, its right end x + w being 30; the other one reaches 31 in
    // both directions and so sticks out by one.
    Graphics::Object in = Line(G, 0, 0, 30, 1);
    Graphics::Object out = Line(G, 0, 29, 31, 2);
    Graphics::SelectArea(G, I(x0), I(y0), I(x1), I(y1));
    EXPECT_TRUE(in->selected);
    EXPECT_FALSE(out->selected);
    EXPECT_EQ(G->sel, in);
    EXPECT_NE(G->time, 0);
  }
  Graphics::Graph G = NewGraph();
  Line(G, 0, 0, 30, 1);
  // An area that catches nothing leaves no selection and the time at zero, which is how a graph
  // without a selection is told.
  Graphics::SelectArea(G, 100, 100, 200, 200);
  EXPECT_EQ(G->sel, nullptr);
  EXPECT_EQ(G->time, 0);
}

// A rectangle of four lines: bottom, top, left and right side.
struct Frame4 {
  Graphics::Object bottom, top, left, right;
};

class MoveTest : public GraphicsModelTest {
 protected:
  // The horizontal lines cover x 0 to 39 and the right side stands at x 40, just past their ends;
  // the move cases show that this still counts as touching. The sides are 21 high to take in the
  // top line at y 20.
  Frame4 Rect(Graphics::Graph G) {
    Frame4 r;
    r.bottom = Line(G, 0, 0, 40, 1);
    r.top = Line(G, 0, 20, 40, 1);
    r.left = Line(G, 0, 0, 1, 21);
    r.right = Line(G, 40, 0, 1, 21);
    return r;
  }
  // A line still marked gets an exclamation mark, so a mark left behind by a move fails the
  // comparison just as a wrong box does.
  static std::string Boxes(const Frame4& r) {
    std::string s;
    for (Graphics::Object o : {r.bottom, r.top, r.left, r.right}) {
      s += std::to_string(o->x) + " " + std::to_string(o->y) + " " + std::to_string(o->w) + " " +
           std::to_string(o->h) + (o->marked ? "!" : "") + "; ";
    }
    return s;
  }
};

TEST_F(MoveTest, LinesTouchingTheSelectionFollowAStraightMove) {
  struct Case {
    const char* what;
    int side;  // 0 bottom, 1 top, 2 left, 3 right
    int dx, dy;
    const char* boxes;
  };
  // The end touching the moved side follows and the other end stays. Moving the left side by -8
  // takes the horizontals from x 0 to -8 and widens them to 48, so they still end at 40. A
  // diagonal move stretches nothing, as the lines would have to slant.
  const Case cases[] = {
      {"right side to the right", 3, 8, 0, "0 0 48 1; 0 20 48 1; 0 0 1 21; 48 0 1 21; "},
      {"left side to the left", 2, -8, 0, "-8 0 48 1; -8 20 48 1; -8 0 1 21; 40 0 1 21; "},
      {"top up", 1, 0, 4, "0 0 40 1; 0 24 40 1; 0 0 1 25; 40 0 1 25; "},
      {"bottom down", 0, 0, -4, "0 -4 40 1; 0 20 40 1; 0 -4 1 25; 40 -4 1 25; "},
      {"right side diagonally", 3, 8, 8, "0 0 40 1; 0 20 40 1; 0 0 1 21; 48 8 1 21; "},
      {"no move at all", 3, 0, 0, "0 0 40 1; 0 20 40 1; 0 0 1 21; 40 0 1 21; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graphics::Graph G = NewGraph();
    Frame4 r = Rect(G);
    Graphics::Object sides[] = {r.bottom, r.top, r.left, r.right};
    Graphics::SelectObj(G, sides[c.side]);
    Graphics::Move(G, I(c.dx), I(c.dy));
    EXPECT_EQ(Boxes(r), c.boxes);  // and no line stays marked
  }
}

TEST_F(MoveTest, ASelectedCaptionStretchesNothing) {
  Graphics::Graph G = NewGraph();
  Frame4 r = Rect(G);
  // The caption starts over the right end of the bottom line, where a selected line would pull it
  // along.
  Graphics::Object cap = Caption(G, 38, 0, "x");
  Graphics::SelectObj(G, cap);
  Graphics::Move(G, 8, 0);
  EXPECT_EQ(Boxes(r), "0 0 40 1; 0 20 40 1; 0 0 1 21; 40 0 1 21; ");
  EXPECT_EQ(cap->x, 46);
}

TEST_F(GraphicsModelTest, DeletingTakesTheSelectionAlone) {
  Graphics::Graph G = NewGraph();
  Graphics::Object a = Line(G, 0, 0, 9, 1), b = Line(G, 0, 5, 9, 1), c = Line(G, 0, 9, 9, 1);
  // Setting sel without the selected flag of the object deletes nothing, since the flag decides
  // what goes; the call still clears sel.
  G->sel = b;
  Graphics::Delete(G);
  EXPECT_EQ(Count(G), 3);
  EXPECT_EQ(G->sel, nullptr);
  Graphics::SelectObj(G, b);
  // Deleting leaves the time of the selection as it was; Deselect is what sets it back to zero.
  LONGINT t = G->time;
  Graphics::Delete(G);
  EXPECT_EQ(Count(G), 2);
  EXPECT_EQ(Nth(G, 0), c);
  EXPECT_EQ(Nth(G, 1), a);
  EXPECT_EQ(G->time, t);
  Graphics::Deselect(G);
  EXPECT_EQ(G->time, 0);
}

TEST_F(GraphicsModelTest, WidthAndColourMessagesReachTheSelection) {
  Graphics::Graph G = NewGraph();
  Graphics::Object thick = Line(G, 0, 0, 40, 10);
  Graphics::Object vertical = Line(G, 0, 0, 3, 40);
  Graphics::Object plain = Line(G, 0, 0, 40, 2);
  for (Graphics::Object o : {thick, vertical}) Graphics::SelectObj(G, o);
  Graphics::WidMsg w;
  // The new width goes to the thickness of a line, not its length: the vertical line changes w and
  // keeps h. The line already 10 thick is left alone, though the colour message below reaches it.
  w.w = 5;
  Graphics::Handle(G, w);
  EXPECT_EQ(thick->h, 10);
  EXPECT_EQ(vertical->w, 5);
  EXPECT_EQ(vertical->h, 40);
  EXPECT_EQ(plain->h, 2);
  Graphics::ColorMsg c;
  c.col = 3;
  Graphics::Handle(G, c);
  EXPECT_EQ(thick->col, 3);
  EXPECT_EQ(plain->col, 15);
}

TEST_F(GraphicsModelTest, ACopiedCaptionHasCharactersOfItsOwn) {
  Graphics::Graph G = NewGraph();
  Graphics::CaptionDesc* c = Caption(G, 0, 0, "Gate");
  Graphics::SelectObj(G, c);
  Graphics::Graph H = NewGraph();
  Graphics::Copy(G, H, 4, 8);
  auto* copy = AS<Graphics::CaptionDesc>(H->first);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(c->selected);
  EXPECT_TRUE(copy->selected);
  EXPECT_EQ(H->sel, copy);
  EXPECT_EQ(copy->x, 4);
  EXPECT_EQ(copy->y, 8);
  // The copied characters are appended to the shared text T, so the four of the copy are its last
  // four.
  EXPECT_EQ(copy->pos, Graphics::T->len - 4);
  EXPECT_EQ(Text(copy), "Gate");
  EXPECT_EQ(Graphics::new_, nullptr);
  Fonts::Font big = Fonts::This("Courier16.Scn.Fnt");
  ASSERT_NE(big, nullptr);
  Graphics::FontMsg f;
  f.fnt = big;
  Graphics::Handle(H, f);
  EXPECT_EQ(Graphics::CaptionFont(copy), big);
  EXPECT_EQ(Graphics::CaptionFont(c), Fonts::Default);
  EXPECT_EQ(copy->h, big->height);
  // The base line stays in place when the font changes: y minus minY is the same before and after,
  // so y shifts by the difference of the two minY values.
  EXPECT_EQ(copy->y, 8 - Fonts::Default->minY + big->minY);
}

TEST_F(GraphicsModelTest, CopiesIntoTheSameGraphAreNotCopiedAgain) {
  Graphics::Graph G = NewGraph();
  Graphics::SelectObj(G, Line(G, 0, 0, 9, 1));
  Graphics::SelectObj(G, Line(G, 0, 4, 9, 1));
  // The copies join the list being copied from. Two selected lines must give four objects in all,
  // with the selection passed to the copies at y 20 and 24.
  Graphics::Copy(G, G, 0, 20);
  ASSERT_EQ(Count(G), 4);
  int selected = 0;
  for (Graphics::Object o = G->first; o != nullptr; o = o->next) selected += o->selected && o->y >= 20 ? 1 : 0;
  EXPECT_EQ(selected, 2);
}

TEST_F(GraphicsModelTest, MacrosAreMadeInsertedAndOpened) {
  Graphics::Graph G = NewGraph();
  Graphics::Object a = Line(G, 10, 10, 9, 1);
  Graphics::Object b = Line(G, 10, 20, 1, 9);
  Line(G, 50, 50, 9, 1);  // not selected
  Graphics::SelectObj(G, a);
  Graphics::SelectObj(G, b);
  // The box origin (10, 10) is subtracted from the elements, so the line at y 20 gets y 10. The
  // elements are copies and do not take over the selected flag.
  Graphics::MacHead m = Graphics::MakeMac(G, 10, 10, 20, 20, "Gate");
  // The elements run in reverse order of the graph, relative to the box.
  ASSERT_NE(m->first, nullptr);
  EXPECT_EQ(m->first->y, 0);
  EXPECT_EQ(m->first->next->y, 10);
  EXPECT_EQ(m->first->next->next, nullptr);
  EXPECT_FALSE(m->first->selected);
  Graphics::Library L = Graphics::NewLib("Logic");
  BOOLEAN isNew = false;
  Graphics::InsertMac(m, L, isNew);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(m->lib, L);
  // This adds the newest line, at x 50, to the two still selected, so the second macro has three
  // elements; with origin 0 they keep their graph coordinates.
  Graphics::SelectObj(G, Nth(G, 0));
  Graphics::MacHead again = Graphics::MakeMac(G, 0, 0, 5, 5, "Gate");
  // A macro of a name already in the library replaces the contents of the old head, not the head
  // itself, so pointers to m stay good and see the new size and elements.
  Graphics::InsertMac(again, L, isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(L->first, m);
  EXPECT_EQ(m->next, nullptr);
  EXPECT_EQ(m->w, 5);
  EXPECT_EQ(m->first->x, 10);
  EXPECT_EQ(m->first->next->next->x, 50);
  Graphics::Graph H = NewGraph();
  // Opening adds the given position to the elements and puts them in front one by one, so the last
  // element, at x 50, comes first in H, at 150.
  Graphics::OpenMac(m, H, 100, 200);
  ASSERT_EQ(Count(H), 3);
  EXPECT_TRUE(H->first->selected);
  EXPECT_EQ(H->first->x, 150);
  EXPECT_EQ(H->sel, H->first);
}

}  // namespace
