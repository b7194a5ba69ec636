// A fixture for styled-text frames: the viewer system up, styled texts built
// from words, styles and frames, frames in menu viewers, and their pixels.
#pragma once

#include <string>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "editors/Script.hpp"
#include "editors/ScriptFrames.hpp"
#include "editors/Styles.hpp"
#include "texts/TextFrames.hpp"

class ScriptFramesTest : public ViewerSystem {
 public:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start("", Config());
    Script::Body();
    Texts::OpenWriter(W);
    Texts::SetFont(W, Fonts::Default);
  }
  void TearDown() override {
    CloseViewers();
    ViewerSystem::TearDown();
  }
  virtual std::string Config() const { return "System = { InitCommands = { } }\n"; }
  // Builds a text: words in the default font, styles and frames as characters.
  ScriptFramesTest& Str(const std::string& s) {
    for (char c : s) Texts::Write(W, c == '\n' ? '\r' : c);
    return *this;
  }
  ScriptFramesTest& Obj(Objects::Object o) {
    Texts::WriteObj(W, o);
    Texts::SetFont(W, Fonts::Default);
    return *this;
  }
  Texts::Text Done() {
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, "");
    Texts::Append(T, W.buf);
    return T;
  }
  static Styles::Style Style(LONGINT widthPx, SET options = SETOF(Styles::flushLeft)) {
    Styles::Style S = Styles::NewStyle();
    S->width = widthPx * Styles::screenUnit;
    S->options = options;
    return S;
  }
  // Opens T in a menu viewer filling the user track and returns its frame.
  ScriptFrames::Frame Open(Texts::Text T, int H = 0) {
    ScriptFrames::Frame F = ScriptFrames::NewText(T, 0);
    const int Y = H > 0 ? H + TextFrames::menuH + 1 : Display::Height;
    MenuViewers::New(TextFrames::NewMenu("Test.Text", ""), F, TextFrames::menuH, 0, static_cast<INTEGER>(Y));
    return F;
  }
  std::vector<uint32_t> Pixels(ScriptFrames::Frame F) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Tavlin::FadeCursor(Tavlin::Pointer);
    std::vector<uint32_t> px;
    for (int y = F->Y; y < F->Y + F->H; ++y)
      for (int x = F->X; x < F->X + F->W; ++x) px.push_back(Pixel(x, y));
    return px;
  }
  // Draws F anew from its origin.
  static void Redraw(ScriptFrames::Frame F) {
    Display::DisplayMsg M{};
    M.F = F;
    M.device = Display::screen;
    M.id = Display::full;
    M.res = -1;
    F->handle(F, M);
  }
  // The lengths of the shown lines, as "4 3e" (e: the text ends there).
  static std::string Ring(ScriptFrames::Frame F) {
    std::string s;
    for (ScriptFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) {
      if (!s.empty()) s += ' ';
      s += std::to_string(L->len) + (L->eot ? "e" : "");
    }
    return s;
  }
  Texts::Writer W;
};
