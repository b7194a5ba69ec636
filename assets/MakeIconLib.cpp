// Writes "Icons.Lib", the icon library: public objects Moon, Text, Panel,
// Picture and EmptyDoc, each a 32 by 32 panel whose backdrop is a picture
// converted from an icon of the Tango theme (public domain) into the system's
// picture format, its colours mapped onto the palette "Default.Pal" and its
// translucent pixels laid over the panels' grey.
//
// The library is made by the system's own modules, run on the headless layer
// in a scratch directory, so that it holds exactly what panels and pictures
// store.
//
// Usage: makeiconlib HEADLESS_DIR TANGO_32x32_DIR OUT_DIR...

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/TangoPictures.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

struct Entry {
  const char* name;  // the public name in the library
  const char* file;  // the icon, relative to the theme's 32x32 directory
};
const Entry entries[] = {{"Moon", "status/weather-clear-night.png"},
                         {"Text", "mimetypes/text-x-generic.png"},
                         {"Panel", "apps/preferences-desktop-theme.png"},
                         {"Picture", "mimetypes/image-x-generic.png"},
                         {"EmptyDoc", "mimetypes/empty.png"}};
constexpr int kSide = 32;

using TangoPictures::Rgba;

Pictures::Picture Convert(const Rgba& img, int back) { return TangoPictures::Convert(img, back, kSide); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: makeiconlib HEADLESS_DIR TANGO_32x32_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  std::string theme = argv[2];
  char scratch[] = "/tmp/makeiconlib.XXXXXX";
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) {
    std::perror("makeiconlib: scratch directory");
    return 1;
  }
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  std::ofstream("script") << "close\n";
  if (std::freopen("script", "r", stdin) == nullptr) return 1;
  COPY(argv[1], Runtime::appDir);
  Startup::RegisterModules();
  Tavlin::Body();
  Panels::Body();
  Objects::Library L = Objects::ThisLibrary("Icons.Lib");
  if (L == nullptr) {
    std::fprintf(stderr, "makeiconlib: no library\n");
    return 1;
  }
  for (const Entry& e : entries) {
    Rgba img;
    if (!TangoPictures::ReadPng(theme + "/" + e.file, img)) {
      std::fprintf(stderr, "makeiconlib: cannot read %s/%s\n", theme.c_str(), e.file);
      return 1;
    }
    Panels::NewPanel();
    auto* F = static_cast<Panels::Panel>(Objects::NewObj);
    F->W = F->H = kSide;
    Attributes::SetInt(F, "Border", 0);
    F->pict = Convert(img, Display3::groupC);
    Gadgets::BindObj(F, L);
    Objects::BindMsg B{};
    B.lib = L;
    F->handle(F, B);
    Objects::PutName(L->dict, F->ref, e.name);
  }
  L->Store(L);
  for (int i = 3; i < argc; ++i) {
    std::string to = std::string(argv[i]) + "/Icons.Lib";
    if (!TangoPictures::CopyFile("Icons.Lib", to)) {
      std::fprintf(stderr, "makeiconlib: cannot write %s\n", to.c_str());
      return 1;
    }
  }
  unlink("Icons.Lib");
  unlink("Tavlin.Text");
  unlink("script");
  if (chdir("/") == 0) rmdir(scratch);
  return 0;
}
