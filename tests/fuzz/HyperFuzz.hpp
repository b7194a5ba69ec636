// What the hypertext fuzz targets share: drawing a text in a text gadget, so
// that what a reader loaded is laid out and shown as well.
#pragma once

#include <string>

#include "gadgets/Display3.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/Texts.hpp"

namespace HyperFuzz {

// A text of the given characters (line feeds become line ends).
inline Texts::Text TextOf(const std::string& s) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : s) Texts::Write(W, c == '\n' ? CHAR(0x0D) : CHAR(c));
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  return T;
}

// Lays T out in a text gadget and draws it on the screen.
inline void Draw(Texts::Text T) {
  static bool up = Runtime::LoadModule("TextGadgets") != nullptr;
  if (!up) return;
  auto* F = new TextGadgets::FrameDesc();
  TextGadgets::Init(F, T, false);
  F->W = 500;
  F->H = 400;
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, 0, 0, F->W, F->H);
  TextGadgets0::RestoreFrame(F, M, 0, 0, F->W, F->H, nullptr);
}

}  // namespace HyperFuzz
