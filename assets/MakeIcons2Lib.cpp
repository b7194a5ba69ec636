// Writes "Icons2.Lib", the icons of the card-game documents: the public
// pictures Solitaire (a fan of three cards), Spider (two overlapping spades)
// and Freecell (four cells over a card), 32 by 32 pictures drawn here in the
// colours of Default.Pal. The library is made by the system's own modules, run
// on the headless layer in a scratch directory, so that it holds exactly what
// pictures store.
//
// Usage: makeicons2lib HEADLESS_DIR OUT_DIR...

#include <cstdio>
#include <string>

#include "assets/AssetMaker.hpp"
#include "assets/TangoPictures.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Objects.hpp"

namespace {

constexpr int kSide = 32;
constexpr INTEGER kWhite = 0, kRed = 1, kBack = 9, kGreen = 8, kGrey = 12, kBlack = 15;

// A small card: white with a grey border, its lower left corner at (x, y),
// and a mark of colour col near its top left corner.
void Card(Pictures::Picture P, INTEGER x, INTEGER y, INTEGER col) {
  Pictures::ReplConst(P, kGrey, x, y, 14, 20, Display::replace);
  Pictures::ReplConst(P, kWhite, static_cast<INTEGER>(x + 1), static_cast<INTEGER>(y + 1), 12, 18,
                      Display::replace);
  Pictures::ReplConst(P, col, static_cast<INTEGER>(x + 3), static_cast<INTEGER>(y + 13), 4, 4, Display::replace);
  Pictures::ReplConst(P, col, static_cast<INTEGER>(x + 5), static_cast<INTEGER>(y + 5), 4, 6, Display::replace);
}

void BackCard(Pictures::Picture P, INTEGER x, INTEGER y) {
  Pictures::ReplConst(P, kGrey, x, y, 14, 20, Display::replace);
  Pictures::ReplConst(P, kBack, static_cast<INTEGER>(x + 1), static_cast<INTEGER>(y + 1), 12, 18, Display::replace);
}

Pictures::Picture Blank() {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, kSide, kSide, 8);
  Pictures::ReplConst(P, kGreen, 0, 0, kSide, kSide, Display::replace);
  return P;
}

Pictures::Picture Solitaire() {
  Pictures::Picture P = Blank();
  BackCard(P, 2, 6);
  Card(P, 9, 8, kBlack);
  Card(P, 16, 10, kRed);
  return P;
}

Pictures::Picture Spider() {
  Pictures::Picture P = Blank();
  Card(P, 4, 10, kBlack);
  Card(P, 14, 4, kBlack);
  return P;
}

Pictures::Picture Freecell() {
  Pictures::Picture P = Blank();
  for (INTEGER i = 0; i < 4; ++i)
    Pictures::ReplConst(P, kGrey, static_cast<INTEGER>(2 + 7 * i), 25, 6, 5, Display::replace);
  Card(P, 9, 2, kRed);
  return P;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makeicons2lib HEADLESS_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  char scratch[] = "/tmp/makeicons2lib.XXXXXX";
  if (!AssetMaker::Start("makeicons2lib", scratch, "System = { InitCommands = { } }\n", argv[1])) return 1;
  Pictures::Body();
  Objects::Library L = Objects::NewLibrary();
  COPY("Icons2.Lib", L->name);
  const struct {
    const char* name;
    Pictures::Picture (*draw)();
  } icons[] = {{"Solitaire", &Solitaire}, {"Spider", &Spider}, {"Freecell", &Freecell}};
  for (const auto& icon : icons) {
    Pictures::Picture P = icon.draw();
    TangoPictures::BindTo(P, L);
    Objects::PutName(L->dict, P->ref, icon.name);
  }
  L->Store(L);
  if (!AssetMaker::CopyOut("makeicons2lib", "Icons2.Lib", argv + 2, argc - 2)) return 1;
  AssetMaker::Finish(scratch, {"Icons2.Lib"});
  return 0;
}
