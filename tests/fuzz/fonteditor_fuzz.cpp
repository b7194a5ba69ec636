// FontEditor: a font file read into a font record, every character taken out
// as a picture and drawn, stored back into the record, and the record written
// and read again.
#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "pictures/FontEditor.hpp"

namespace {

// The character's picture at the place the font's extents give it, painted
// from its pattern and drawn on the screen.
Pictures::Picture CharPicture(FontEditor::Font f, int code) {
  INTEGER x, y, w, h;
  FontEditor::CharDim(f, INTEGER(code), x, y, w, h);
  if (w < 1 || h < 1 || w > 160 || h > 160) return nullptr;  // keeps each run short
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, w, h, 8);
  const FontEditor::BoxRec& b = f->boxes[code];
  const INTEGER rowBytes = INTEGER((b.w + 7) / 8);
  for (INTEGER j = 0; j < b.h; ++j)
    for (INTEGER i = 0; i < b.w; ++i)
      if (FontEditor::Get(f, f->offs[code], rowBytes, i, j)) Pictures::Dot(P, 15, INTEGER(x + i), INTEGER(y + j), Display::replace);
  Pictures::DisplayBlock(P, 0, 0, P->width, P->height, INTEGER(4 * (code % 32)), INTEGER(300 + 4 * (code / 32)), Display::replace);
  return P;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  FontEditor::Body();
  FuzzHarness::HostFile("Fuzz.Fnt", data, size);
  Files::File file = Files::Old("Fuzz.Fnt");
  if (file == nullptr) return;
  Files::Rider R{};
  Files::Set(R, file, 0);
  FontEditor::Font f = nullptr;
  FontEditor::LoadFont(f, R);
  if (f == nullptr) return;
  for (int code = 0; code < 256; ++code) {
    if (!FontEditor::InFont(f, INTEGER(code))) continue;
    Pictures::Picture P = CharPicture(f, code);
    if (P == nullptr) continue;
    INTEGER ox, oy;
    FontEditor::CharOrg(f, ox, oy);
    FontEditor::StoreCharPict(f, INTEGER(code), P, 0, 0, f->boxes[code].dx, ox, oy);
  }
  Files::File out = Files::New("");
  Files::Rider W{};
  Files::Set(W, out, 0);
  FontEditor::StoreFont(f, W);
  Files::Set(W, out, 0);
  FontEditor::Font g = nullptr;
  FontEditor::LoadFont(g, W);
}
