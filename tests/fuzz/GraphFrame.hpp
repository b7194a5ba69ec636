// What the graph and macro-library targets share: the editor's modules and
// one graphic frame in a viewer that draws whatever a run loaded, in every
// look, and a graph's stored bytes.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"
#include "kernel/Runtime.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"

namespace GraphFrame {

// The frame, made on first use with the editor's modules loaded.
inline GraphicFrames::Frame Frame() {
  static GraphicFrames::Frame F = [] {
    for (const char* m : {"Draw", "Curves", "Rectangles", "Splines"}) {
      if (Runtime::LoadModule(m) == nullptr) std::abort();
    }
    auto* f = new GraphicFrames::FrameDesc();
    GraphicFrames::Open(f, new Graphics::GraphDesc(), -1, 0, 14, true);
    MenuViewers::New(TextFrames::NewMenu("Fuzz.Graph", ""), f, TextFrames::menuH, 0, 768);
    return f;
  }();
  return F;
}

// What an earlier run left: its libraries and the characters of its captions.
inline void Begin() {
  Frame();
  Graphics::RemoveLibraries();
  if (Graphics::T->len > 0) Texts::Delete(Graphics::T, 0, Graphics::T->len);
  GraphicFrames::newcap = nullptr;
}

// Shows G with its origin at (Xg, Yg), plain, all selected, and erased.
inline void Show(Graphics::Graph G, INTEGER Xg = -1, INTEGER Yg = 0) {
  GraphicFrames::Frame F = Frame();
  F->graph = G;
  F->Xg = Xg;
  F->Yg = Yg;
  GraphicFrames::Restore(F);
  Graphics::SelectArea(G, -32768, -32768, 32767, 32767);
  GraphicFrames::Draw(F);
  GraphicFrames::DrawNorm(F);
  GraphicFrames::Erase(F);
  Graphics::Deselect(G);
  F->graph = new Graphics::GraphDesc();
}

// The bytes of G stored as a graph file; empty when it could not be stored.
inline std::string Stored(Graphics::Graph G) {
  Files::File f = FuzzHarness::ScratchFile();
  Graphics::ContextDesc C;
  Graphics::InitContext(C);
  return Graphics::WriteGraph(G, f, C) ? FuzzHarness::Contents(f) : std::string();
}

}  // namespace GraphFrame
