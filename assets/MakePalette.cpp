// Writes the system's colour palette "Default.Pal": 256 entries of three bytes
// (red, green, blue), no header, and the paint editor's palette "Pictavo0.Pal",
// a copy of it that the paint colours are reset from.
//
// The entries are those of assets/PaletteEntries.hpp.
//
// Usage: makepalette OUT_DIR...

#include <cstdio>
#include <string>

#include "assets/PaletteEntries.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: makepalette OUT_DIR...\n");
    return 2;
  }
  unsigned char pal[256][3];
  PaletteEntries::Entries(pal);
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
