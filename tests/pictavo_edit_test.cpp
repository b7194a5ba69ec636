// Editing in paint frames: region selection against a breadth-first
// reference, outlines, freehand shapes, block selections by the mouse, the
// clipboard and the one undo over two frames, the pattern declaration, and
// text written at the caret with its one undo.
#include <queue>
#include <random>
#include <set>
#include <string>

#include "desktops/Desktops.hpp"
#include "kernel/Input.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/Pictavo0.hpp"
#include "pictures/PictavoDocs.hpp"
#include "tests/RunCommand.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;
using Pictavo::Frame;

std::string Pixels(Picture P) {
  std::string s;
  for (int y = 0; y < P->height; ++y)
    for (int x = 0; x < P->width; ++x) s += char(Pictures::Get(P, INTEGER(x), INTEGER(y)));
  return s;
}

// A frame right of x = 300 on the screen that keeps what is dropped on it.
struct DropDesc : Display::FrameDesc {
  Objects::Object got = nullptr;
  INTEGER u = 0, v = 0;
};
DropDesc* dropTarget = nullptr;
Display::BroadcastProc realBroadcast = nullptr;
void HandleDrop(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = static_cast<DropDesc*>(obj);
  if (auto* C = AS<Display::ConsumeMsg*>(&M); C != nullptr && C->id == Display::drop && C->F == D) {
    D->got = C->obj;
    D->u = C->u;
    D->v = C->v;
    C->res = 0;
  }
}
void LocateTarget(Display::FrameMsg& M) {
  if (auto* L = AS<Display::LocateMsg*>(&M); L != nullptr && L->X >= 300) {
    L->loc = dropTarget;
    L->u = INTEGER(L->X - 300);
    L->v = INTEGER(L->Y - 300);
    return;
  }
  realBroadcast(M);
}

class PictavoEditTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Up("");
  }
  void Up(const std::string& script) {
    Start(script);
    PictavoDocs::Body();
    CloseViewers();
    paint = Pictavo0::color->col;
    seltype = Pictavo::seltype;
    Pictavo::clipboard = Pictavo::Clipboard{};
    Pictavo::undo = nullptr;
  }
  void TearDown() override {
    if (realBroadcast != nullptr) Display::Broadcast = realBroadcast;
    Pictavo0::color->col = INTEGER(paint);
    Pictavo::seltype = INTEGER(seltype);
    Pictavo::clipboard = Pictavo::Clipboard{};
    Pictavo::undo = nullptr;
    CloseViewers();
    ViewerSystem::TearDown();
  }
  static Picture NewPict(int w, int h, int col = 0) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    Pictures::ReplConst(P, INTEGER(col), 0, 0, INTEGER(w), INTEGER(h), Display::replace);
    return P;
  }
  static Frame NewFrame(Picture P) {
    auto* F = new Pictavo::FrameDesc();
    F->handle = &Pictavo::Handle;
    Pictavo::NewP(F, P);
    return F;
  }
  // A picture document shown in a viewer; its paint frame.
  static Frame Shown(Picture P) {
    PictavoDocs::NewDoc();
    auto* D = AS<Documents::Document>(Objects::NewObj);
    PictavoDocs::MakeDoc(D, P);
    Desktops::ShowDoc(D);
    return AS<Frame>(D->dsc);
  }
  static void Block(Frame F, int x, int y, int w, int h) {
    F->sx = INTEGER(x);
    F->sy = INTEGER(y);
    F->sw = INTEGER(w);
    F->sh = INTEGER(h);
    Pictavo::SetSelection(F, Pictavo::blockSel);
  }
  static Tavlin::InputMsg Track(SET keys, int X, int Y) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = keys;
    M.X = INTEGER(X);
    M.Y = INTEGER(Y);
    return M;
  }
  int paint = 0, seltype = 0;
};

// ---------------------------------------------------------------------------
// Region selection

// The 4-connected region of the colour at (x, y), breadth first.
std::set<std::pair<int, int>> Region(Picture P, int x0, int y0) {
  std::set<std::pair<int, int>> seen{{x0, y0}};
  std::queue<std::pair<int, int>> q;
  q.push({x0, y0});
  int d = Pictures::Get(P, INTEGER(x0), INTEGER(y0));
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= P->width || ny >= P->height) continue;
      if (Pictures::Get(P, INTEGER(nx), INTEGER(ny)) != d || seen.count({nx, ny}) != 0) continue;
      seen.insert({nx, ny});
      q.push({nx, ny});
    }
  }
  return seen;
}

TEST_F(PictavoEditTest, RegionSelectionMatchesABreadthFirstFillAndLeavesThePicture) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    Picture P = NewPict(23, 17);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) Pictures::Dot(P, INTEGER(rng() % 3), INTEGER(x), INTEGER(y), 0);
    std::string before = Pixels(P);
    Frame F = NewFrame(P);
    int x0 = int(rng() % 23), y0 = int(rng() % 17);
    // Half the rounds paint in the region's own colour.
    Pictavo0::color->col = INTEGER(round % 2 == 0 ? Pictures::Get(P, INTEGER(x0), INTEGER(y0)) : 9);
    Pictavo::SelectArea(F, P, INTEGER(x0), INTEGER(y0));
    std::set<std::pair<int, int>> got;
    for (Pictavo::Elem e = F->runs; e != nullptr; e = e->next)
      for (int i = 0; i < e->w; ++i) ASSERT_TRUE(got.insert({F->sx + e->x + i, F->sy + e->y}).second);
    auto ref = Region(P, x0, y0);
    EXPECT_EQ(got, ref) << round;
    int minx = 99, miny = 99, maxx = -1, maxy = -1;
    for (auto [x, y] : ref) {
      minx = std::min(minx, x), miny = std::min(miny, y), maxx = std::max(maxx, x), maxy = std::max(maxy, y);
    }
    EXPECT_EQ(F->sx, minx);
    EXPECT_EQ(F->sy, miny);
    EXPECT_EQ(F->sw, maxx - minx + 1);
    EXPECT_EQ(F->sh, maxy - miny + 1);
    EXPECT_EQ(F->objcol, Pictures::Get(P, INTEGER(x0), INTEGER(y0)));
    EXPECT_EQ(Pixels(P), before);
  }
}

TEST_F(PictavoEditTest, AnIsolatedPixelHasOneRunAndAnOutlineOfItsEightNeighbours) {
  Up("mouse 0 0\n");
  Picture P = NewPict(9, 9, 1);
  Pictures::Dot(P, 5, 4, 4, 0);
  Pictures::Dot(P, 5, 5, 5, 0);  // touches only at a corner: another region
  Frame F = NewFrame(P);
  Pictavo::seltype = Pictavo::objectSel;
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 0, 0, 4, 4, X, Y);
  Tavlin::InputMsg M = Track(SETOF(Input::right), X, Y);
  Pictavo::TrackObjectSelection(F, M, 0, 0);
  ASSERT_EQ(F->selkind, Pictavo::objectSel);
  ASSERT_NE(F->runs, nullptr);
  EXPECT_EQ(F->runs->next, nullptr);
  EXPECT_EQ(F->runs->w, 1);
  EXPECT_EQ(F->sw, 1);
  EXPECT_EQ(F->sh, 1);
  std::vector<std::pair<int, int>> pts;
  for (Pictavo::Elem e = F->outline->next; e != nullptr; e = e->next) pts.push_back({e->x, e->y});
  const std::vector<std::pair<int, int>> eight = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  EXPECT_EQ(pts, eight);  // sorted by row, then column
}

TEST_F(PictavoEditTest, ClickingAgainOnAnObjectSelectionOnlyRemovesIt) {
  Up("mouse 0 0\nmouse 0 0\n");
  Picture P = NewPict(6, 6, 2);
  Frame F = NewFrame(P);
  Tavlin::InputMsg M = Track(SETOF(Input::right), 3, 3);
  Pictavo::TrackObjectSelection(F, M, 0, 0);
  EXPECT_EQ(F->selkind, Pictavo::objectSel);
  M = Track(SETOF(Input::right), 3, 3);
  Pictavo::TrackObjectSelection(F, M, 0, 0);
  EXPECT_EQ(F->selkind, 0);
}

// ---------------------------------------------------------------------------
// Freehand shapes

// The mouse script of a polygon drawn with the right key held and the middle
// key pressed at each vertex, released with keys; the frame at 0, 0, zoom 1
// and offset 0 so that pixels are screen points.
std::string Polygon(const std::vector<std::pair<int, int>>& v, const char* release) {
  std::string s;
  for (size_t i = 1; i < v.size(); ++i) {
    s += "mouse " + std::to_string(v[i].first) + " " + std::to_string(v[i].second) + " R\n";
    s += "mouse " + std::to_string(v[i].first) + " " + std::to_string(v[i].second) + " RM\n";
    s += "mouse " + std::to_string(v[i].first) + " " + std::to_string(v[i].second) + " R\n";
  }
  s += std::string("mouse 0 0 ") + release + "\nmouse 0 0\n";
  return s;
}

Frame Flat(Picture P) {
  auto* F = new Pictavo::FrameDesc();
  F->handle = &Pictavo::Handle;
  Pictavo::NewP(F, P);
  F->ox = 0;
  F->oy = 0;
  F->border = false;
  return F;
}

TEST_F(PictavoEditTest, AFreehandSquareSelectsItsBorderAndInside) {
  // A square from (2, 2) to (8, 8): the selection covers 7 by 7 pixels.
  Up(Polygon({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, "R"));
  Picture P = NewPict(12, 12, 1);
  Frame F = Flat(P);
  // Screen point of pixel (px, py) for this frame: (px, py) itself.
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 0, 0, 2, 2, X, Y);
  ASSERT_EQ(X, 2);
  ASSERT_EQ(Y, 2);
  Tavlin::InputMsg M = Track(SETOF(Input::right), 2, 2);
  Pictavo::TrackFreehandSelection(F, M, 0, 0);
  ASSERT_EQ(F->selkind, Pictavo::freehandSel);
  int n = 0;
  for (Pictavo::Elem e = F->runs; e != nullptr; e = e->next) {
    n += e->w;
    EXPECT_GE(F->sx + e->x, 2);
    EXPECT_LE(F->sx + e->x + e->w - 1, 8);
  }
  EXPECT_EQ(n, 49);
  EXPECT_EQ(F->sx, 2);
  EXPECT_EQ(F->sy, 2);
}

TEST_F(PictavoEditTest, ALeftInterclickDeletesExactlyTheEnclosedPixels) {
  Up(Polygon({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, "RL"));
  Picture P = NewPict(12, 12, 1);
  Frame F = Flat(P);
  Tavlin::InputMsg M = Track(SETOF(Input::right), 2, 2);
  Pictavo::TrackFreehandSelection(F, M, 0, 0);
  EXPECT_EQ(F->selkind, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 2 && x <= 8 && y >= 2 && y <= 8;
      EXPECT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(y)), inside ? Display3::BG : 1) << x << "," << y;
    }
}

TEST_F(PictavoEditTest, AFreehandLineMakesNoSelection) {
  Up(Polygon({{2, 2}, {9, 2}}, "R"));
  Picture P = NewPict(12, 12, 1);
  Frame F = Flat(P);
  Tavlin::InputMsg M = Track(SETOF(Input::right), 2, 2);
  Pictavo::TrackFreehandSelection(F, M, 0, 0);
  EXPECT_EQ(F->selkind, 0);
}

// ---------------------------------------------------------------------------
// Block selections with the mouse

TEST_F(PictavoEditTest, RubberBandsAsATable) {
  struct Case {
    const char* what;
    const char* script;  // after a press at (2, 2)
    int kind, sw, sh;
  };
  // Frame at 0, 0 with offset 0: the screen point is the pixel.
  const Case cases[] = {
      {"a band of 4 by 3", "mouse 6 5 R\nmouse 6 5\n", Pictavo::blockSel, 4, 3},
      {"a band of 1 by 5 selects no block", "mouse 3 7 R\nmouse 3 7\n", Pictavo::wholeSel, 12, 10},
      {"a plain click selects the whole picture", "mouse 2 2\n", Pictavo::wholeSel, 12, 10},
      {"a band beyond the edge is cut there", "mouse 30 30 R\nmouse 30 30\n", Pictavo::blockSel, 10, 8},
  };
  for (const Case& c : cases) {
    Up(c.script);
    Pictavo::seltype = Pictavo::blockSel;
    Picture P = NewPict(12, 10, 1);
    Frame F = Flat(P);
    F->W = 40;
    F->H = 40;
    F->oy = INTEGER(F->H - P->height);  // the picture at the frame's bottom-left
    Tavlin::InputMsg M = Track(SETOF(Input::right), 2, 2);
    Pictavo::TrackSelection(F, M, 0, 0, F->W, F->H);
    EXPECT_EQ(F->selkind, c.kind) << c.what;
    if (c.kind == 0) continue;
    EXPECT_EQ(F->sw, c.sw) << c.what;
    EXPECT_EQ(F->sh, c.sh) << c.what;
  }
}

TEST_F(PictavoEditTest, ALeftInterclickClearsTheBandAndASmallOneTheWholePicture) {
  for (auto [script, cleared] : {std::pair{"mouse 6 5 RL\nmouse 6 5\n", 12}, {"mouse 3 2 RL\nmouse 3 2\n", 120}}) {
    Up(script);
    Picture P = NewPict(12, 10, 1);
    Frame F = Flat(P);
    F->H = 40;
    F->W = 40;
    F->oy = INTEGER(F->H - P->height);
    Tavlin::InputMsg M = Track(SETOF(Input::right), 2, 2);
    Pictavo::TrackSelection(F, M, 0, 0, F->W, F->H);
    int n = 0;
    for (char c : Pixels(P)) n += c == char(Display3::BG);
    EXPECT_EQ(n, cleared) << script;
    Pictavo::Undo();
    EXPECT_EQ(Pixels(P), std::string(120, '\1'));
  }
}

// ---------------------------------------------------------------------------
// Undo and the clipboard

TEST_F(PictavoEditTest, UndoTwiceRedoesAndTheLatestSaveWinsOverTwoFrames) {
  Picture A = NewPict(5, 5, 1), B = NewPict(5, 5, 2);
  Pictavo::SavePicture(A, 0, 0, 5, 5);
  Pictures::Dot(A, 7, 1, 1, 0);
  Pictavo::Undo();
  EXPECT_EQ(Pictures::Get(A, 1, 1), 1);
  Pictavo::Undo();
  EXPECT_EQ(Pictures::Get(A, 1, 1), 7);
  Pictavo::SavePicture(B, 2, 2, 2, 2);
  Pictures::Dot(B, 8, 2, 2, 0);
  Pictavo::Undo();
  EXPECT_EQ(Pictures::Get(B, 2, 2), 2);
  EXPECT_EQ(Pictures::Get(A, 1, 1), 7);  // the first frame keeps its change
}

TEST_F(PictavoEditTest, UndoOfABlockMovedPartlyPastTheLowerLeftCornerRestoresThePicture) {
  // The frame's origin at (100, 100): the block of 4 by 3 at (2, 2) is
  // dragged 4 left and 3 down, to (-2, -1).
  Up("mouse 103 103 M\nmouse 101 102 M\nmouse 99 100 M\nmouse 99 100\n");
  Picture P = NewPict(12, 10, 1);
  Pictures::ReplConst(P, 6, 2, 2, 4, 3, Display::replace);
  Frame F = Flat(P);
  F->W = 40;
  F->H = 40;
  F->oy = INTEGER(F->H - P->height);
  Block(F, 2, 2, 4, 3);
  const std::string before = Pixels(P);
  Tavlin::InputMsg M = Track(SETOF(Input::middle), 103, 103);
  Pictavo::HandleMove(F, M, 100, 100);
  ASSERT_EQ(Pictures::Get(P, 0, 0), 6);  // the part that fits
  ASSERT_EQ(Pictures::Get(P, 2, 2), Display3::BG);
  Pictavo::Undo();
  EXPECT_EQ(Pixels(P), before);
}

// A block moved partly past the left or bottom edge saves an area whose
// corner lies outside the picture: what is inside is saved and put back.
TEST_F(PictavoEditTest, UndoOfAnAreaReachingPastTheLeftOrBottomEdgeRestoresWhatIsInside) {
  struct Case {
    const char* name;
    int x, y, w, h;
  } cases[] = {{"left", -3, 1, 6, 3}, {"bottom", 1, -2, 3, 5}, {"both", -2, -2, 5, 5},
               {"past the right and top too", -1, -1, 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture P = NewPict(6, 6, 1);
    Pictures::Dot(P, 4, 0, 0, 0);
    const std::string before = Pixels(P);
    Pictavo::SavePicture(P, INTEGER(c.x), INTEGER(c.y), INTEGER(c.w), INTEGER(c.h));
    Pictures::ReplConst(P, 9, 0, 0, 6, 6, Display::replace);
    Pictavo::Undo();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool saved = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        ASSERT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(y)),
                  saved ? before[size_t(y * 6 + x)] : 9)
            << x << "," << y;
      }
    Pictavo::Undo();  // and the redo puts the change back
    EXPECT_EQ(Pixels(P), std::string(36, '\x09'));
  }
}

// The stamp drags the clipboard centred on the mouse and paints it at each
// left interclick while the middle key is held; the release paints nothing.
TEST_F(PictavoEditTest, TheStampPaintsTheClipboardAtEachLeftInterclick) {
  Up("mouse 5 5 M\nmouse 5 5 ML\nmouse 5 5 M\nmouse 9 7 M\nmouse 12 8 M\nmouse 12 8 ML\nmouse 12 8 M\n"
     "mouse 16 3 M\nmouse 16 3\n");
  Picture P = NewPict(20, 12, 1);
  Frame F = Flat(P);  // the screen point is the pixel
  F->W = 40;
  F->H = 40;
  F->oy = INTEGER(F->H - P->height);
  Pictavo::clipboard.kind = Pictavo::clipBlock;
  Pictavo::clipboard.pict = NewPict(3, 2, 5);
  Pictavo::clipboard.w = 3;
  Pictavo::clipboard.h = 2;
  Pictavo::clipboard.draw = &Pictavo::ClipboardDraw;
  const std::string before = Pixels(P);
  Tavlin::InputMsg M = Track(SETOF(Input::middle), 5, 5);
  Pictavo::HandleStamp(F, M, 0, 0);
  EXPECT_EQ(M.keys, 0u);
  std::string want = before;
  for (auto [cx, cy] : {std::pair{5, 5}, {12, 8}})  // the corner 1 left of and 1 below the mouse
    for (int y = cy - 1; y <= cy; ++y)
      for (int x = cx - 1; x <= cx + 1; ++x) want[size_t(y * 20 + x)] = 5;
  EXPECT_EQ(Pixels(P), want);
  Pictavo::Undo();  // one step for the whole stamping
  EXPECT_EQ(Pixels(P), before);
}

// The stamp with an empty clipboard only tracks the mouse, also when it is
// the middle-key tool itself (as "ClipboardStamp" installs it).
TEST_F(PictavoEditTest, TheStampWithAnEmptyClipboardOnlyTracksTheMouse) {
  Up("mouse 5 5 M\nmouse 9 7 M\nmouse 9 7\n");
  Picture P = NewPict(20, 12, 1);
  Frame F = Flat(P);
  F->W = 40;
  F->H = 40;
  F->oy = INTEGER(F->H - P->height);
  Pictavo::clipboard = Pictavo::Clipboard{};
  Pictavo::TrackProc old = Pictavo::trackMM;
  Pictavo::trackMM = &Pictavo::HandleStamp;
  const std::string before = Pixels(P);
  Tavlin::InputMsg M = Track(SETOF(Input::middle), 5, 5);
  Pictavo::TrackEffects(F, M, 0, 0);
  Pictavo::trackMM = old;
  EXPECT_EQ(M.keys, 0u);
  EXPECT_EQ(Pixels(P), before);
}

// The whole picture dragged into another frame drops a copy of the paint
// frame there: deep with a right interclick, shallow with a left one.
TEST_F(PictavoEditTest, AWholePictureDraggedIntoAnotherFrameDropsACopyOfTheFrame) {
  struct Case {
    const char* keys;
    bool deep;
  } cases[] = {{"RM", true}, {"ML", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Up(std::string("mouse 5 5 M\nmouse 200 200 M\nmouse 320 330 M\nmouse 320 330 ") + c.keys + "\nmouse 320 330\n");
    Picture P = NewPict(12, 10, 4);
    Frame F = Flat(P);  // the screen point is the pixel
    F->W = 40;
    F->H = 40;
    F->oy = INTEGER(F->H - P->height);
    F->sx = F->sy = 0;
    F->sw = 12;
    F->sh = 10;
    Pictavo::SetSelection(F, Pictavo::wholeSel);
    auto* target = new DropDesc();
    target->handle = HandleDrop;
    dropTarget = target;
    realBroadcast = Display::Broadcast;
    Display::Broadcast = LocateTarget;
    Tavlin::InputMsg M = Track(SETOF(Input::middle), 5, 5);
    Pictavo::MovePicture(F, M, 0, 0);
    Display::Broadcast = realBroadcast;
    auto* G = AS<Frame>(target->got);
    ASSERT_NE(G, nullptr);
    EXPECT_NE(G, F);
    EXPECT_EQ(G->pict == P, !c.deep);
    EXPECT_EQ(Pixels(G->pict), Pixels(P));
    EXPECT_EQ(std::make_pair(int(G->W), int(G->H)), std::make_pair(12, 10));
    // Dropped where the dragged picture's corner lies in the target.
    EXPECT_EQ(std::make_pair(int(target->u), int(target->v)), std::make_pair(315 - 300, 325 - 300));
    EXPECT_EQ(std::make_pair(int(F->ox), int(F->oy)), std::make_pair(0, 30));  // the frame itself stays
  }
}

TEST_F(PictavoEditTest, CopyingABlockAndPastingItAtTheCaretOfAnotherFrame) {
  Picture A = NewPict(8, 8, 1);
  Pictures::ReplConst(A, 5, 2, 2, 3, 2, Display::replace);
  Frame F = Shown(A);
  ASSERT_NE(F, nullptr);
  Frame G = Shown(NewPict(6, 6, 3));
  ASSERT_NE(G, nullptr);
  Block(F, 2, 2, 3, 2);
  Pictavo::ClipboardCopy();
  EXPECT_EQ(Pictavo::clipboard.kind, Pictavo::clipBlock);
  EXPECT_EQ(Pictavo::clipboard.w, 3);
  EXPECT_EQ(F->selkind, 0);
  Pictavo::SetCaret(G, 4, 4);  // near the top-right corner: the part that fits
  Pictavo::ClipboardPaste();
  EXPECT_EQ(Pictures::Get(G->pict, 4, 4), 5);
  EXPECT_EQ(Pictures::Get(G->pict, 5, 5), 5);
  EXPECT_EQ(Pictures::Get(G->pict, 3, 4), 3);
  EXPECT_EQ(Pictures::Get(A, 2, 2), 5);  // a copy leaves the source
}

TEST_F(PictavoEditTest, CuttingAnObjectLeavesTheBackgroundAndPastesTheShape) {
  Picture A = NewPict(8, 8, 1);
  Pictures::ReplConst(A, 6, 1, 1, 2, 3, Display::replace);
  Frame F = Shown(A);
  ASSERT_NE(F, nullptr);
  Pictavo::SelectArea(F, A, 1, 1);
  Pictavo::SetSelection(F, Pictavo::objectSel);
  Pictavo::ClipboardCut();
  EXPECT_EQ(Pictavo::clipboard.kind, Pictavo::clipObject);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Pictures::Get(A, INTEGER(x), INTEGER(y)), x >= 1 && x <= 2 && y >= 1 && y <= 3 ? Display3::BG : 1);
  Pictavo::SetCaret(F, 5, 4);
  Pictavo::ClipboardPaste();
  EXPECT_EQ(Pictures::Get(A, 5, 4), 6);
  EXPECT_EQ(Pictures::Get(A, 6, 6), 6);
  EXPECT_EQ(Pictures::Get(A, 7, 4), 1);
  Pictavo::clipboard = Pictavo::Clipboard{};
  std::string before = Pixels(A);
  Pictavo::ClipboardPaste();  // an empty clipboard changes nothing
  EXPECT_EQ(Pixels(A), before);
}

TEST_F(PictavoEditTest, CommandsWithoutASelectionOrCaretDoNothing) {
  Frame F = Shown(NewPict(4, 4, 1));
  ASSERT_NE(F, nullptr);
  std::string before = Pixels(F->pict);
  Pictavo::ClipboardCut();
  Pictavo::ClipboardPaste();
  Pictavo::MakePattern();
  Pictavo::Undo();
  EXPECT_EQ(Pixels(F->pict), before);
  EXPECT_EQ(Pictavo::clipboard.kind, Pictavo::clipEmpty);
}

TEST_F(PictavoEditTest, MakePatternWritesTheDeclarationLineByLine) {
  Picture A = NewPict(3, 2, Display3::BG);
  Pictures::Dot(A, 4, 0, 0, 0);
  Pictures::Dot(A, 4, 1, 0, 0);
  Pictures::Dot(A, 4, 2, 1, 0);
  Frame F = Shown(A);
  ASSERT_NE(F, nullptr);
  Block(F, 0, 0, 3, 2);
  size_t at = Chars(Tavlin::Log).size();
  Pictavo::MakePattern();
  EXPECT_EQ(Chars(Tavlin::Log).substr(at),
            "VAR pattern: ARRAY  2 OF SET;\n"
            "       pat: LONGINT;\n"
            "pattern[ 0]:={0..1};\n"
            "pattern[ 1]:={2};\n"
            "pat:= Display.NewPattern( 3, 2, pattern);\n");
  for (auto [w, lines] : {std::pair{32, 0}, {31, 31}}) {
    Frame G = Shown(NewPict(w, 31, 1));
    Block(G, 0, 0, w, 31);
    at = Chars(Tavlin::Log).size();
    Pictavo::MakePattern();
    std::string out = Chars(Tavlin::Log).substr(at);
    if (lines == 0) {
      EXPECT_EQ(out, "Patternsize too big\n");
    } else {
      size_t n = 0;
      for (size_t p = out.find("pattern["); p != std::string::npos; p = out.find("pattern[", p + 1)) ++n;
      EXPECT_EQ(n, size_t(lines));
    }
  }
}

// ---------------------------------------------------------------------------
// Text writing

TEST_F(PictavoEditTest, TypingAdvancesACarriageReturnGoesBackAndOneUndoTakesItAll) {
  Picture P = NewPict(200, 60, 0);
  Frame F = Shown(P);
  ASSERT_NE(F, nullptr);
  Pictavo0::color->col = 3;
  Pictavo::SetCaret(F, 10, 40);
  auto type = [&](CHAR ch) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::consume;
    M.ch = ch;
    M.fnt = Fonts::Default;
    Pictavo::Write(F, M);
  };
  INTEGER adv = 0, gx = 0, gy = 0, gw = 0, gh = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(Fonts::Default, 'A', adv, gx, gy, gw, gh, pat);
  type('A');
  EXPECT_EQ(F->cx, 10 + adv);
  type('B');
  type(0x0D);
  EXPECT_EQ(F->cx, 10);
  EXPECT_EQ(F->cy, 40 - Fonts::Default->height);
  type('C');
  EXPECT_TRUE(F->caret);
  int painted = 0;
  for (char c : Pixels(P)) painted += c == 3;
  EXPECT_GT(painted, 0);
  // The glyphs are painted in the paint colour only.
  for (char c : Pixels(P)) ASSERT_TRUE(c == 0 || c == 3);
  Pictavo::Undo();
  EXPECT_EQ(Pixels(P), std::string(200 * 60, '\0'));
}

TEST_F(PictavoEditTest, CopyTextWritesTheStretchInItsFontAndPutsTheCaretAfterIt) {
  Picture P = NewPict(80, 30, 0);
  Frame F = Shown(P);
  ASSERT_NE(F, nullptr);
  Pictavo0::color->col = 3;
  Pictavo::SetCaret(F, 10, 12);
  Texts::Text T = TextOf("xHiy");
  Pictavo::CopyText(F, T, 1, 3);
  // The glyphs of H and i side by side from the caret, nothing of x and y.
  Picture want = NewPict(80, 30, 0);
  int x = 10;
  for (CHAR ch : {CHAR('H'), CHAR('i')}) {
    INTEGER dx = 0, gx = 0, gy = 0, gw = 0, gh = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, ch, dx, gx, gy, gw, gh, pat);
    Pictures::CopyPattern(want, 3, pat, INTEGER(x + gx), INTEGER(12 + gy), Display::paint);
    x += dx;
  }
  EXPECT_EQ(Pixels(P), Pixels(want));
  EXPECT_TRUE(F->caret);
  EXPECT_EQ(F->cx, x);
  EXPECT_EQ(F->cy, 12);
  // A stretch reaching past the text's end stops there.
  Pictavo::CopyText(F, T, 3, 99);
  INTEGER dx = 0, gx = 0, gy = 0, gw = 0, gh = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(Fonts::Default, 'y', dx, gx, gy, gw, gh, pat);
  EXPECT_EQ(F->cx, x + dx);
}

TEST_F(PictavoEditTest, AGlyphThatWouldTouchTheRightEdgeIsSkippedButAdvances) {
  INTEGER adv = 0, gx = 0, gy = 0, gw = 0, gh = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(Fonts::Default, 'M', adv, gx, gy, gw, gh, pat);
  ASSERT_GT(gw, 0);
  Picture P = NewPict(40, 30, 0);
  Frame F = NewFrame(P);
  Pictavo0::color->col = 3;
  INTEGER x = INTEGER(40 - gw), y = 5;
  Pictavo::WriteChar(F, Fonts::Default, 0, 'M', x, y);  // x + w = width: not drawn
  EXPECT_EQ(x, 40 - gw + adv);
  EXPECT_EQ(Pixels(P), std::string(40 * 30, '\0'));
  x = INTEGER(40 - gw - 1);
  F->textrec.lx = -1;
  Pictavo::WriteChar(F, Fonts::Default, 0, 'M', x, y);
  EXPECT_NE(Pixels(P), std::string(40 * 30, '\0'));
}

TEST_F(PictavoEditTest, APictureIntegratedAtTheCaretReplacesThePixelsAndIsClipped) {
  Picture P = NewPict(10, 10, 1);
  Frame F = Shown(P);
  ASSERT_NE(F, nullptr);
  Pictavo::SetCaret(F, 8, 8);
  Picture Q = NewPict(4, 4, 0);
  Pictavo::CopyOver(F, Q, 0, 0);
  EXPECT_EQ(Pictures::Get(P, 8, 8), 0);
  EXPECT_EQ(Pictures::Get(P, 9, 9), 0);
  EXPECT_EQ(Pictures::Get(P, 7, 8), 1);
  EXPECT_TRUE(F->caret);
}

// The pictures of the picture documents shown in viewers, as sizes.
std::set<std::pair<int, int>> ShownPictures() {
  std::set<std::pair<int, int>> out;
  for (INTEGER x : {INTEGER(10), INTEGER(Display::Width - 10)})
    for (INTEGER y = INTEGER(Display::Height - 1); y >= 0; y = INTEGER(y - 4)) {
      Documents::Document D = Desktops::ViewerDoc(Viewers::This(x, y));
      if (auto* F = D != nullptr ? AS<Frame>(D->dsc) : nullptr) out.insert({F->pict->width, F->pict->height});
    }
  return out;
}

TEST_F(PictavoEditTest, OpenMakesANewPictureOfTheSizesGiven) {
  struct Case {
    const char* params;
    int w, h;
  };
  for (Case c : {Case{"300 -100", 300, 100}, Case{"", 284, 200}, Case{"x 50", 284, 50}}) {
    CloseViewers();
    RunWith(&PictavoDocs::Open, nullptr, c.params);
    EXPECT_EQ(ShownPictures(), (std::set<std::pair<int, int>>{{c.w, c.h}})) << c.params;
  }
  // A size beyond what any picture may have is refused before anything is made.
  CloseViewers();
  RunWith(&PictavoDocs::Open, nullptr, "20000 20000");
  EXPECT_TRUE(ShownPictures().empty());
  EXPECT_NE(Chars(Tavlin::Log).find("Not enough free memory"), std::string::npos);
}

TEST_F(PictavoEditTest, InsertWithoutANameBringsTheDefaultPictureToTheCaret) {
  Picture P = NewPict(270, 270, 1);  // room for the 256 x 256 default picture
  Frame F = Shown(P);
  ASSERT_NE(F, nullptr);
  Pictavo::SetCaret(F, 2, 3);
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Par = new Tavlin::ParRec();
  Tavlin::Par->text = TextOf("");
  Pictavo::Insert();
  Tavlin::Par = saved;
  Picture D = new Pictures::PictureDesc();
  Pictures::Open(D, "Default.Pict", true);
  ASSERT_GT(D->width, 0);
  // The inserted frame's picture replaced the pixels at the caret.
  EXPECT_EQ(Pictures::Get(P, 2, 3), Pictures::Get(D, 0, 0));
  EXPECT_EQ(Pictures::Get(P, INTEGER(2 + D->width - 1), INTEGER(3 + D->height - 1)),
            Pictures::Get(D, INTEGER(D->width - 1), INTEGER(D->height - 1)));
  EXPECT_EQ(Pictures::Get(P, 1, 3), 1);
}

}  // namespace

namespace {

// A picture document at zoom 5 with the grid, a block selection and text
// typed at the caret, for a look by eye (TAVLIN_KEEP_SNAPSHOTS=DIR keeps
// paint.png, the README's picture).
TEST_F(PictavoEditTest, Snapshot) {
  TestSupport::WriteFile("script2", "snap paint.png\n");
  ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
  ReadScript();
  Picture P = NewPict(64, 44, 0);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 64; ++x) {
      int dx = x - 20, dy = y - 22;
      int col = dx * dx + dy * dy < 120 ? 5 : 16 + (x / 11) * 36 + (y / 8) * 6 % 36;
      Pictures::Dot(P, INTEGER(col), INTEGER(x), INTEGER(y), 0);
    }
  Frame F = Shown(P);
  ASSERT_NE(F, nullptr);
  Pictavo0::color->col = 15;
  Pictavo::SetCaret(F, 36, 30);
  for (CHAR ch : {'T', 'a', 'v'}) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::consume;
    M.ch = ch;
    M.fnt = Fonts::Default;
    Pictavo::Write(F, M);
  }
  Pictavo::FocusMsg Fo{};
  Fo.F = nullptr;
  Fo.res = -1;
  Display::Broadcast(Fo);
  ASSERT_EQ(Fo.F, F);
  Pictavo::Defocus(F);
  Pictavo::SetZoom(F, 5);
  Pictavo::SetGrid(F, true);
  Block(F, 14, 16, 12, 12);
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("paint.png", img));
  TestSupport::KeepSnapshot("paint.png");
  // Zoomed pixels of 5 by 5 with an inverted grid line on the right and the
  // bottom of each.
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, Fo.fx, Fo.fy, 40, 2, X, Y);
  uint32_t inside = img.Pixel(X + 1, Y + 2);
  EXPECT_EQ(inside, Palette(Pictures::Get(P, 40, 2)));
  EXPECT_NE(img.Pixel(X + 4, Y + 2), inside);
}

}  // namespace
