// The index of a graph's boxes, by which a frame finds what it shows: after
// each step of a table of editing sequences (nudges and moves that stretch
// touching lines, deletes, copies within and between graphs, a graph loaded
// from its file, macros, typing, width and font changes, objects linked in
// by other code, a drag with the mouse, a rectangle resized by its handle)
// the index agrees with the list and the frame restored through it shows the
// pixels of a frame drawn by walking the whole list.
#include <functional>
#include <string>
#include <vector>

#include "tests/GraphicsFixture.hpp"
#include "kernel/Input.hpp"

namespace {

constexpr int kCell = 48;  // the lattice of touching lines
constexpr CHAR DEL = 0x7F, BS = 0x08;

class GraphicsIndexTest : public GraphicsTest {
 protected:
  // The graph G over three times the frame's width and height, shown in a
  // frame with the grid on: a lattice of lines whose ends touch, captions,
  // curves, rectangles, a spline and macro instances, many of them across
  // the frame's edges.
  void Build(const std::string& script = "") {
    if (!begun) Begin(script);
    begun = true;
    CloseViewers();
    GraphicFrames::newcap = nullptr;
    G = new Graphics::GraphDesc();
    H = new Graphics::GraphDesc();
    F = OpenFrame(G);
    F->ticked = true;
    x0 = F->X - F->x, y0 = F->Y - F->y, x1 = F->X1 - F->x, y1 = F->Y1 - F->y;
    const int w = x1 - x0, h = y1 - y0;
    for (int y = y0 - h; y < y1 + h; y += kCell) {
      for (int x = x0 - w; x < x1 + w; x += kCell) {
        Line(G, x, y, kCell, 1);
        Line(G, x, y, 1, kCell);
      }
    }
    mac = new Graphics::MacHeadDesc();
    mac->w = 24, mac->h = 24;
    for (int i = 0; i < 3; ++i) {
      auto* e = new Graphics::LineDesc();
      e->methods = Graphics::LineMethod;
      e->x = I(4 * i), e->y = I(6 * i), e->w = 20, e->h = 2, e->col = 3;
      e->next = mac->first;
      mac->first = e;
    }
    unsigned seed = 7;
    auto next = [&](int range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 40; ++i) {
      const int x = x0 - w + next(3 * w), y = y0 - h + next(3 * h);
      switch (i % 5) {
        case 0: Caption(G, x, y, "Caption " + std::to_string(i)); break;
        case 1: {
          auto* c = Put<Curves::CurveDesc>(G, Curves::method, x, y, 20 + next(60), 20 + next(40));
          c->kind = I(i % 4);
          break;
        }
        case 2: {
          auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, x, y, 30 + next(50), 20 + next(30));
          r->lw = I(1 + i % 3);
          r->shade = I(i % 2);
          break;
        }
        case 3: Put<Graphics::MacroDesc>(G, Graphics::MacMethod, x, y, mac->w, mac->h)->mac = mac; break;
        default: {
          auto* s = Put<Splines::SplineDesc>(G, Splines::method, x, y, 61, 41);
          s->n = 3, s->u[1] = 30, s->v[1] = 40, s->u[2] = 60, s->v[2] = 5;
          break;
        }
      }
    }
    // Objects just past each edge of the frame and across it.
    for (auto [x, y] : {std::pair{x0 - 30, y0 + 100}, {x1 + 3, y0 + 100}, {x0 + 100, y0 - 12}, {x0 + 100, y1 + 2},
                        {x1 - 10, y0 + 200}, {x0 + 200, y1 - 5}}) {
      Line(G, x, y, 24, 3);
    }
    GraphicFrames::Restore(F);  // the index is made from the list here
  }

  void Key(int ch) {
    Tavlin::InputMsg M{};
    M.F = F;
    M.id = Tavlin::consume;
    M.ch = static_cast<CHAR>(ch);
    M.fnt = Fonts::Default;
    M.col = 15;
    M.res = -1;
    F->focused = true;
    F->handle(F, M);
  }

  // Selects what lies wholly within the graph area, nothing else.
  void Select(int ax, int ay, int bx, int by) {
    Graphics::Deselect(G);
    Graphics::SelectArea(G, I(ax), I(ay), I(bx), I(by));
  }

  // True when the operations on G kept its index in step with the list.
  static bool Kept(Graphics::Graph G) {
    Graphics::Index X = G->index;
    return X != nullptr && X->n == Count(G) && (X->n == 0 ? G->first == nullptr : X->objs[X->n - 1] == G->first);
  }

  // What of the index of G disagrees with its list: its entries are the
  // objects from the oldest to the newest with their boxes, and the span of
  // each block holds the boxes of its entries.
  static std::string Disagreement(Graphics::Graph G) {
    Graphics::Index X = G->index;
    if (X == nullptr) return "no index";
    LONGINT i = X->n;
    for (Graphics::Object o = G->first; o != nullptr; o = o->next) {
      if (--i < 0) return "fewer entries than objects";
      const INTEGER* b = X->boxes + 4 * i;
      if (X->objs[i] != o) return "entry " + std::to_string(i) + " is another object";
      if (b[0] != o->x || b[1] != o->y || b[2] != o->w || b[3] != o->h) return "box of entry " + std::to_string(i);
      const LONGINT* s = X->spans + 4 * (i / Graphics::kIndexBlock);
      if (s[0] > o->x || s[1] > o->y || s[2] < o->x + o->w || s[3] < o->y + o->h) {
        return "span of entry " + std::to_string(i);
      }
    }
    return i == 0 ? "" : "more entries than objects";
  }

  // The pixels of the frame F.
  std::vector<uint32_t> Shot() {
    std::vector<uint32_t> p;
    for (int y = F->Y; y < F->Y1; ++y)
      for (int x = F->X; x < F->X1; ++x) p.push_back(Pixel(x, y));
    return p;
  }

  // Pixels of a shot that do not show the background.
  static int Ink(const std::vector<uint32_t>& shot, uint32_t back) {
    int n = 0;
    for (uint32_t p : shot) n += p != back ? 1 : 0;
    return n;
  }

  // The frame restored, showing graph S, agrees pixel for pixel with the
  // frame drawn by walking every object of S over the background and the
  // grid that restoring an empty graph leaves, and it shows objects.
  void SameAsPlain(Graphics::Graph S) {
    F->graph = S;
    GraphicFrames::Restore(F);
    const std::vector<uint32_t> fast = Shot();
    F->graph = new Graphics::GraphDesc();
    GraphicFrames::Restore(F);
    const int grid = Ink(Shot(), Palette(14));
    F->graph = S;
    {
      GraphicFrames::FrameClip clip(F);
      GraphicFrames::DrawMsg M{};
      M.f = F, M.x = F->x, M.y = F->y, M.col = 0, M.mode = GraphicFrames::asSelected;
      Graphics::Draw(S, M);
    }
    const std::vector<uint32_t> plain = Shot();
    ASSERT_EQ(fast.size(), plain.size());
    int differ = 0;
    for (size_t i = 0; i < fast.size(); ++i) differ += fast[i] != plain[i] ? 1 : 0;
    EXPECT_EQ(differ, 0);
    EXPECT_GT(Ink(fast, Palette(14)), grid + 500);
    F->graph = G;
    GraphicFrames::Restore(F);
  }

  Graphics::Graph G = nullptr, H = nullptr;
  GraphicFrames::Frame F = nullptr;
  Graphics::MacHead mac = nullptr;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the frame's area in graph coordinates
  bool begun = false;
};

// v moved down onto the grid of graph coordinates.
int OnGrid(int v) { return v - ((v % GraphicFrames::grid) + GraphicFrames::grid) % GraphicFrames::grid; }

TEST_F(GraphicsIndexTest, EditingKeepsTheIndexAndTheFrameShowsWhatTheListHolds) {
  using Step = std::function<void()>;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool byHand = false;  // objects linked in without the graph's operations
  };
  const int mid = kCell * 4;
  const std::vector<Case> cases = {
      {"nudges stretch the lines touching the selection",
       {[&] { Select(x0 - 2 * kCell - 2, y0 + kCell - 2, x0 + kCell + 2, y0 + 3 * kCell + 2); },
        [&] { Key(Tavlin::keyRight), Key(Tavlin::keyRight), Key(Tavlin::keyUp); },
        [&] { Key(Tavlin::keyLeft), Key(Tavlin::keyDown), Key(Tavlin::keyDown); }}},
      {"straight moves stretch lines across the edges",
       {[&] { Select(x0 - 2, y0 + kCell - 2, x0 + 2, y1 + 2); }, [&] { Graphics::Move(G, 0, I(-mid)); },
        [&] { Graphics::Move(G, I(x1 - x0 + 40), 0); }}},
      {"a move brings far objects into the frame and others out",
       {[&] { Select(x1 + 20, y0 - 300, x1 + 2 * mid, y1 + 300); }, [&] { Graphics::Move(G, I(x0 - x1 - 100), 36); },
        [&] { Select(x0, y0, x0 + mid, y0 + mid); }, [&] { Graphics::Move(G, I(-3 * (x1 - x0)), 0); }}},
      {"deleting the selection",
       {[&] { Select(x0 + 10, y0 + 10, x0 + 3 * mid, y0 + 2 * mid); }, [&] { Key(DEL); },
        [&] { Select(x0 - 100, y0 - 100, x1 + 100, y0 + 60); }, [&] { Key(BS); }}},
      {"copies within the graph",
       {[&] { Select(x1 + 10, y0, x1 + mid, y1); }, [&] { Graphics::Copy(G, G, I(x0 - x1 + 20), 8); },
        [&] { Graphics::Copy(G, G, 4, 4); }}},
      {"copies into another graph",
       {[&] { Select(x0 - mid, y0 - mid, x0 + 2 * mid, y0 + 2 * mid); },
        [&] { Graphics::Copy(G, H, 16, -16); },
        [&] { Select(x1 - mid, y1 - mid, x1 + mid, y1 + mid); }, [&] { Graphics::Copy(G, H, I(x0 - x1 + mid), 0); }}},
      {"a graph stored and loaded",
       {[&] {
          ASSERT_TRUE(Graphics::WriteFile(G, "Index.Graph"));
          Graphics::Open(H, "Index.Graph");
          ASSERT_EQ(Graphics::res, Graphics::opened);
        },
        [&] { Graphics::Open(H, "Missing.Graph"); },
        [&] { Graphics::Open(H, "Index.Graph"); }}},
      {"macros opened at the edges",
       {[&] { Graphics::OpenMac(mac, G, I(x0 - 10), I(y0 + 40)); },
        [&] { Graphics::OpenMac(mac, G, I(x1 - 10), I(y1 - 10)); }, [&] { Graphics::Move(G, 30, 0); }}},
      {"a caption typed and rubbed out",
       {[&] {
          F->mark.x = I(F->X + 300), F->mark.y = I(F->Y + 200), F->marked = true;
          GraphicFrames::FlipMark(F->mark.x, F->mark.y);
          for (char ch : std::string("Typed text")) Key(ch);
        },
        [&] { Key(BS), Key(BS), Key(DEL); }, [&] { Key('!'); }}},
      {"widths and fonts of the selection",
       {[&] { Select(x0 - 2 * mid, y0 - 2 * mid, x1, y1); },
        [&] {
          Graphics::WidMsg m;
          m.w = 5;
          GraphicFrames::Change(F, m);
        },
        [&] {
          Graphics::FontMsg m;
          m.fnt = Fonts::This("Courier16.Scn.Fnt");
          ASSERT_NE(m.fnt, nullptr);
          GraphicFrames::Change(F, m);
        }}},
      {"objects linked in by other code",
       {[&] { Line(G, x0 + 20, y0 + 20, 200, 6); }, [&] { G->first = G->first->next->next; },
        [&] { Line(H, x0 + 40, y0 + 40, 300, 8); }},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(n++);
      step();
      for (Graphics::Graph S : {G, H}) {
        // An index is made when the graph is first shown (and G was) and
        // again when other code changed the list.
        if (S->first == nullptr && S->index == nullptr) continue;
        if (c.byHand || S->index == nullptr) Graphics::IndexOf(S);
        EXPECT_TRUE(Kept(S));
        EXPECT_EQ(Disagreement(S), "");
        if (S->first != nullptr) SameAsPlain(S);
      }
    }
  }
}

// A drag with the middle key moves the selection; a rectangle whose handle
// is dragged takes its new box into the index.
TEST_F(GraphicsIndexTest, MouseEditsKeepTheIndex) {
  INTEGER ax = 400, ay = 300;  // screen points
  Build("mouse " + std::to_string(ax + 120) + " " + std::to_string(ay - 80) + " M\n" + "mouse " +
        std::to_string(ax + 120) + " " + std::to_string(ay - 80) + "\n" + "mouse " + std::to_string(ax + 200) +
        " " + std::to_string(ay - 150) + "\n");
  GraphicFrames::Snap(F, ax, ay);  // as the frame takes a press; the drag goes 120 and 80 further
  Select(ax - F->x - kCell, ay - F->y - kCell, ax - F->x + kCell, ay - F->y + kCell);
  Graphics::Object moved = G->sel;
  ASSERT_NE(moved, nullptr);
  const int before = moved->x;
  GraphicFrames::Edit(F, ax, ay, SETOF(Input::middle));
  EXPECT_EQ(moved->x, before + 120);
  EXPECT_TRUE(Kept(G));
  EXPECT_EQ(Disagreement(G), "");
  SameAsPlain(G);

  auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, OnGrid(ax - F->x), OnGrid(ay - F->y - 40), 80, 40);
  r->lw = 2;
  GraphicFrames::Restore(F);
  Graphics::Deselect(G);
  const INTEGER hx = I(F->x + r->x + r->w - 4), hy = I(F->y + r->y + 4);
  ASSERT_EQ(Graphics::ThisObj(G, I(hx - F->x), I(hy - F->y)), r);
  GraphicFrames::Edit(F, hx, hy, SETOF(Input::middle));
  EXPECT_GT(r->w, 80);
  EXPECT_GT(r->h, 40);
  EXPECT_TRUE(Kept(G));
  EXPECT_EQ(Disagreement(G), "");
  SameAsPlain(G);
}

}  // namespace
