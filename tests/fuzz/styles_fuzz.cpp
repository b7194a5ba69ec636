// Stored paragraph styles: the input is handed to a new style as its stored
// data; the style is then drawn as a ruler, lays out and draws a text in a
// styled-text frame, and is stored and loaded again, which must give the same
// parameters.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "editors/ScriptFrames.hpp"
#include "editors/Styles.hpp"
#include "kernel/Display.hpp"

namespace {

// Shows a text under the style in a frame of the screen's lower half.
void DrawText(Styles::Style S) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, S);
  Texts::SetFont(W, Fonts::Default);
  Texts::WriteString(W, "Words\tand a tab over the paragraph, long enough\x1F to wrap at least once.\r");
  Texts::WriteObj(W, S);
  Texts::WriteString(W, "\t1\t2\t3\r");
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  ScriptFrames::Frame F = ScriptFrames::NewText(T, 0);
  F->X = 0;
  F->Y = 0;
  F->W = static_cast<INTEGER>(Display::Width);
  F->H = static_cast<INTEGER>(Display::Height / 2);
  Display::DisplayMsg M{};
  M.F = F;
  M.device = Display::screen;
  M.id = Display::full;
  M.res = -1;
  F->handle(F, M);
  ScriptFrames::SetCaret(F, T->len);
  ScriptFrames::SetSelection(F, 0, T->len);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  ScriptFrames::Body();
  Styles::Style S = Styles::NewStyle();
  FuzzHarness::LoadObject(S, data, size);
  if (S->tabCount < 0 || S->tabCount > Styles::MaxTabs) std::abort();  // the table was overrun
  for (int i = S->tabCount; i < Styles::MaxTabs; ++i)
    if (S->tabs[i] != 0) std::abort();
  Styles::Frame R = Styles::NewFrame(S);
  R->X = 10;
  R->Y = static_cast<INTEGER>(Display::Height - 20);
  Styles::Restore(R, 0, 0);
  R->H = 1;
  Styles::Restore(R, 0, 0);
  DrawText(S);
  Styles::Style C = Styles::NewStyle();
  const std::string stored = FuzzHarness::StoredObject(S);
  FuzzHarness::LoadObject(C, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  C->options = S->options & 0xFFu;
  S->options &= 0xFFu;
  if (!Styles::Similar(S, C)) std::abort();  // a stored style came back changed
}
