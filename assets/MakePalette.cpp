// Writes the system's colour palette "Default.Pal": 256 entries of three bytes
// (red, green, blue), no header, and the paint editor's palette "Pictavo0.Pal",
// a copy of it that the paint colours are reset from.
//
// Entries 0 to 15 are the colours the system names by number: 0 white (the
// background), 1 red, 2 green, 3 blue, 4 magenta, 5 yellow, 6 cyan, 7 dark red,
// 8 dark green, 9 dark blue, 10 purple, 11 brown, 12 to 14 the greys of borders
// and shadows, faces and text fields (dark to light), 15 black. Entries 16 to
// 231 are a 6 x 6 x 6 colour cube and 232 to 255 a ramp of greys.
//
// The pointer is drawn inverted, so each of the greys 12 to 14 lies at least
// 80 levels away from its inverse (255 - level): the pointer stays visible
// over every border, face and field.
//
// Usage: makepalette OUT_DIR...

#include <cstdio>
#include <string>

namespace {

const unsigned char first[16][3] = {
    {255, 255, 255}, {255, 0, 0},   {0, 192, 0},     {0, 0, 255},     {255, 0, 255}, {255, 255, 0},
    {0, 255, 255},   {170, 0, 0},   {0, 120, 0},     {0, 0, 160},     {128, 0, 160}, {160, 96, 32},
    {85, 85, 85},    {192, 192, 192}, {224, 224, 224}, {0, 0, 0}};

void Entries(unsigned char pal[256][3]) {
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) pal[i][k] = first[i][k];
  static const unsigned char level[6] = {0, 51, 102, 153, 204, 255};
  int n = 16;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++n) {
        pal[n][0] = level[r];
        pal[n][1] = level[g];
        pal[n][2] = level[b];
      }
  for (int i = 0; i < 24; ++i, ++n) {
    unsigned char v = static_cast<unsigned char>(8 + i * 10);
    pal[n][0] = pal[n][1] = pal[n][2] = v;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: makepalette OUT_DIR...\n");
    return 2;
  }
  unsigned char pal[256][3];
  Entries(pal);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    for (const char* name : {"/Default.Pal", "/Pictavo0.Pal"}) {
      std::string path = std::string(argv[i]) + name;
      std::string tmp = path + ".tmp";
      FILE* out = std::fopen(tmp.c_str(), "wb");
      bool ok = out != nullptr && std::fwrite(pal, 1, sizeof pal, out) == sizeof pal;
      if (out != nullptr) ok = std::fclose(out) == 0 && ok;
      if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
      if (!ok) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "makepalette: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  }
  return status;
}
