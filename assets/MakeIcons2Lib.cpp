// Writes the icons of the game documents, 32 by 32 pictures drawn here in the
// colours of Default.Pal: "Icons2.Lib" of the card games with the public
// pictures Solitaire (a fan of three cards), Spider (two overlapping spades)
// and Freecell (four cells over a card), and "Icons3.Lib" with Tetris (a well
// of blocks with a figure falling into it) and Asteroids (a ship among rocks
// in space). The library is made by the system's own modules, run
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

// A block of the falling-blocks well: a square with a dark lower right edge.
void Block(Pictures::Picture P, INTEGER x, INTEGER y, INTEGER col) {
  Pictures::ReplConst(P, kBlack, x, y, 5, 5, Display::replace);
  Pictures::ReplConst(P, col, x, static_cast<INTEGER>(y + 1), 4, 4, Display::replace);
}

Pictures::Picture Tetris() {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, kSide, kSide, 8);
  Pictures::ReplConst(P, kGrey, 0, 0, kSide, kSide, Display::replace);
  Pictures::ReplConst(P, kWhite, 3, 2, 26, 29, Display::replace);
  // The filled rows at the bottom, one gap each, and a T figure coming down.
  static const struct {
    INTEGER x, y, col;
  } blocks[] = {{4, 3, 1},   {9, 3, 3},   {14, 3, 3},  {24, 3, 11}, {4, 8, 9},   {9, 8, 9},   {19, 8, 4},
                {24, 8, 11}, {4, 13, 7}, {24, 13, 8}, {9, 24, 4},  {14, 24, 4}, {19, 24, 4}, {14, 19, 4}};
  for (const auto& b : blocks) Block(P, b.x, b.y, b.col);
  return P;
}

Pictures::Picture Asteroids() {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, kSide, kSide, 8);
  Pictures::ReplConst(P, kBlack, 0, 0, kSide, kSide, Display::replace);
  static const INTEGER stars[][2] = {{3, 28}, {12, 30}, {27, 26}, {30, 12}, {2, 9}, {17, 3}, {24, 19}};
  for (const auto& s : stars) Pictures::Dot(P, kWhite, s[0], s[1], Display::replace);
  // Two rough rocks: discs with dents.
  auto rock = [&](INTEGER cx, INTEGER cy, INTEGER r) {
    for (INTEGER y = static_cast<INTEGER>(cy - r); y <= cy + r; ++y)
      for (INTEGER x = static_cast<INTEGER>(cx - r); x <= cx + r; ++x) {
        INTEGER dx = static_cast<INTEGER>(x - cx), dy = static_cast<INTEGER>(y - cy);
        INTEGER rr = static_cast<INTEGER>(r * r - ((x * 5 + y * 3) % 4) * r / 2);
        if (dx * dx + dy * dy <= rr)
          Pictures::Dot(P, dx + dy > 0 ? kGrey : 13, x, y, Display::replace);
      }
  };
  rock(22, 23, 6);
  rock(8, 20, 4);
  // The ship: a white arrowhead pointing up and right, with its flame.
  static const INTEGER ship[][3] = {{8, 6, 1}, {9, 7, 2}, {10, 8, 3}, {11, 9, 4}, {12, 10, 3}, {13, 11, 2}};
  for (const auto& s : ship) Pictures::ReplConst(P, kWhite, s[0], s[1], s[2], 1, Display::replace);
  Pictures::ReplConst(P, kWhite, 13, 12, 2, 2, Display::replace);
  Pictures::Dot(P, 5, 6, 4, Display::replace);
  Pictures::Dot(P, kRed, 7, 5, Display::replace);
  return P;
}

struct Icon {
  const char* name;
  Pictures::Picture (*draw)();
};

// Stores the icons as the public pictures of the library name and copies it
// into the directories dirs[0..n-1].
bool WriteLibrary(const char* name, std::initializer_list<Icon> icons, char** dirs, int n) {
  Objects::Library L = Objects::NewLibrary();
  COPY(name, L->name);
  for (const Icon& icon : icons) {
    Pictures::Picture P = icon.draw();
    TangoPictures::BindTo(P, L);
    Objects::PutName(L->dict, P->ref, icon.name);
  }
  L->Store(L);
  return AssetMaker::CopyOut("makeicons2lib", name, dirs, n);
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
  bool ok = WriteLibrary("Icons2.Lib", {{"Solitaire", &Solitaire}, {"Spider", &Spider}, {"Freecell", &Freecell}},
                         argv + 2, argc - 2) &&
            WriteLibrary("Icons3.Lib", {{"Tetris", &Tetris}, {"Asteroids", &Asteroids}}, argv + 2, argc - 2);
  if (!ok) return 1;
  AssetMaker::Finish(scratch, {"Icons2.Lib", "Icons3.Lib"});
  return 0;
}
