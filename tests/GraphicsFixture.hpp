// A fixture for the graphics editor in the test's own process: the viewer
// system on the headless layer, the editor's modules loaded, graphs built
// object by object, shown in graphic frames of menu viewers, and commands run
// as if clicked in a text. The module variables the tests change are put back.
#pragma once

#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"
#include "editors/Curves.hpp"
#include "editors/Draw.hpp"
#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"
#include "editors/Rectangles.hpp"
#include "editors/Splines.hpp"
#include "kernel/Runtime.hpp"
#include "texts/TextFrames.hpp"

class GraphicsTest : public ViewerSystem {
 protected:
  void Begin(const std::string& script = "",
             const std::string& config = "System = { InitCommands = { } }\n") {
    Start(script, config);
    for (const char* m : {"Draw", "Curves", "Rectangles", "Splines"}) ASSERT_NE(Runtime::LoadModule(m), nullptr);
    Graphics::FirstLib = nullptr;
    Graphics::width = 1;
    Rectangles::shade = 0;
    GraphicFrames::newcap = nullptr;
    savedCol = Tavlin::CurCol;
    Tavlin::CurCol = 15;
    logStart = Tavlin::Log->len;
  }
  void TearDown() override {
    Graphics::FirstLib = nullptr;
    Graphics::width = 1;
    Rectangles::shade = 0;
    GraphicFrames::newcap = nullptr;
    Tavlin::CurCol = savedCol;
    CloseViewers();
    ViewerSystem::TearDown();
  }

  // Makes a file through the file system of the system, so that what the
  // system holds of an older file of that name is replaced.
  static void PutFile(const char* name, const std::string& bytes) {
    Files::File F = Files::New(name);
    Files::Rider R{};
    Files::Set(R, F, 0);
    Files::WriteBytes(R, bytes.data(), static_cast<LONGINT>(bytes.size()));
    Files::Register(F);
  }

  std::string NewLog() const { return TextFrom(Tavlin::Log, logStart); }

  // Runs a command line from a text frame that is not on the screen.
  static void Run(const std::string& line) {
    TextFrames::Call(TextFrames::NewText(TextOf(line + "\n"), 0), 0, false);
  }

  // A graph viewer as Draw.Open makes it, its top at Y, marked by the star.
  GraphicFrames::Frame OpenFrame(Graphics::Graph G, INTEGER X = 0, INTEGER Y = 768, const char* name = "T.Graph",
                                 INTEGER Xg = -1, INTEGER Yg = 0) {
    auto* F = new GraphicFrames::FrameDesc();
    GraphicFrames::Open(F, G, Xg, Yg, 14, false);
    Viewers::Viewer V = MenuViewers::New(TextFrames::NewMenu(name, "Draw.Store"), F, TextFrames::menuH, X, Y);
    Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, I(V->X + 10), I(V->Y + 10));
    return F;
  }

  static INTEGER I(int v) { return static_cast<INTEGER>(v); }

  template <typename D>
  static D* Put(Graphics::Graph G, Graphics::Method m, int x, int y, int w, int h, int col = 15) {
    auto* o = new D();
    o->methods = m;
    o->x = I(x), o->y = I(y), o->w = I(w), o->h = I(h), o->col = I(col);
    o->next = G->first;
    G->first = o;
    return o;
  }

  static Graphics::Object Line(Graphics::Graph G, int x, int y, int w, int h) {
    return Put<Graphics::LineDesc>(G, Graphics::LineMethod, x, y, w, h);
  }

  // A caption of s in fnt (the default font when none), its box as typing
  // would give it.
  static Graphics::CaptionDesc* Caption(Graphics::Graph G, int x, int y, const std::string& s,
                                        Fonts::Font fnt = nullptr) {
    if (fnt == nullptr) fnt = Fonts::Default;
    auto* c = Put<Graphics::CaptionDesc>(G, Graphics::CapMethod, x, y, 0, fnt->height);
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::SetFont(W, fnt);
    Texts::Write(W, 0x0D);
    c->pos = Graphics::T->len + 1;
    int w = 0;
    for (char ch : s) {
      Texts::Write(W, ch);
      INTEGER dx = 0, px = 0, py = 0, pw = 0, ph = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(fnt, ch, dx, px, py, pw, ph, pat);
      w += dx;
    }
    Texts::Append(Graphics::T, W.buf);
    c->len = I(static_cast<int>(s.size()));
    c->w = I(w);
    return c;
  }

  // The characters of a caption.
  static std::string Text(Graphics::CaptionDesc* c) {
    return TextFrom(Graphics::T, c->pos).substr(0, static_cast<size_t>(c->len));
  }

  static int Count(Graphics::Graph G) {
    int n = 0;
    for (Graphics::Object o = G->first; o != nullptr; o = o->next) ++n;
    return n;
  }

  // The graph's objects, newest first.
  static Graphics::Object Nth(Graphics::Graph G, int i) {
    Graphics::Object o = G->first;
    while (o != nullptr && i-- > 0) o = o->next;
    return o;
  }

  // Sets the frame's mark and secondary marks at screen points, as clicks do.
  static void Mark(GraphicFrames::Frame F, std::initializer_list<std::pair<int, int>> points) {
    GraphicFrames::Unmark(F);
    bool first = true;
    GraphicFrames::Location* link = &F->mark.next;
    for (auto [x, y] : points) {
      if (first) {
        F->mark.x = I(x);
        F->mark.y = I(y);
        F->marked = true;
        first = false;
      } else {
        auto* l = new GraphicFrames::LocDesc();
        l->x = I(x);
        l->y = I(y);
        *link = l;
        link = &l->next;
      }
    }
  }

  LONGINT logStart = 0;
  SHORTINT savedCol = 0;
};

// Bytes from a list of numbers and strings: Bytes({0xF9, 1}) + "name" + Z.
inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v & 0xFF);
  return s;
}
inline std::string Int(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
inline const std::string Z(1, '\0');

// The ten bytes of x, y, w, h, col after a class byte.
inline std::string Box(int x, int y, int w, int h, int col) {
  return Int(x) + Int(y) + Int(w) + Int(h) + Int(col);
}
