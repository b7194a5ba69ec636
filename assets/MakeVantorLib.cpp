// Writes "Vantor.Lib", the inspector's library: the button looks Mag (a
// magnifier), Back (a left arrow) and Def (a help sign), each a 22 by 22 panel
// whose backdrop is a picture converted from an icon of the Tango theme
// (public domain) laid over the buttons' face colour, and Icon, the 16 by 16
// picture of the inspector document.
//
// The library is made by the system's own modules, run on the headless layer
// in a scratch directory, so that it holds exactly what panels and pictures
// store.
//
// Usage: makevantorlib HEADLESS_DIR TANGO_DIR OUT_DIR...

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
  const char* file;  // the icon, relative to the theme's directory
  int side;
  bool look;         // a panel fit to be a button's look, else a picture
};
const Entry entries[] = {{"Mag", "22x22/actions/system-search.png", 22, true},
                         {"Back", "22x22/actions/go-previous.png", 22, true},
                         {"Def", "22x22/apps/help-browser.png", 22, true},
                         {"Icon", "16x16/actions/system-search.png", 16, false}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: makevantorlib HEADLESS_DIR TANGO_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  std::string theme = argv[2];
  char scratch[] = "/tmp/makevantorlib.XXXXXX";
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) {
    std::perror("makevantorlib: scratch directory");
    return 1;
  }
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  std::ofstream("script") << "close\n";
  if (std::freopen("script", "r", stdin) == nullptr) return 1;
  COPY(argv[1], Runtime::appDir);
  Startup::RegisterModules();
  Tavlin::Body();
  Panels::Body();
  // A new library, not the one an earlier build left in the application
  // directory.
  Objects::Library L = Objects::NewLibrary();
  COPY("Vantor.Lib", L->name);
  for (const Entry& e : entries) {
    TangoPictures::Rgba img;
    if (!TangoPictures::ReadPng(theme + "/" + e.file, img)) {
      std::fprintf(stderr, "makevantorlib: cannot read %s/%s\n", theme.c_str(), e.file);
      return 1;
    }
    Objects::Object obj = nullptr;
    if (e.look) {
      Panels::NewPanel();
      auto* F = static_cast<Panels::Panel>(Objects::NewObj);
      F->W = F->H = static_cast<INTEGER>(e.side);
      Attributes::SetInt(F, "Border", 0);
      F->pict = TangoPictures::Convert(img, Display3::upC, e.side);
      obj = F;
    } else {
      obj = TangoPictures::Convert(img, Display3::groupC, e.side);
    }
    Gadgets::BindObj(obj, L);
    Objects::BindMsg B{};
    B.lib = L;
    obj->handle(obj, B);
    Objects::PutName(L->dict, obj->ref, e.name);
  }
  L->Store(L);
  for (int i = 3; i < argc; ++i) {
    std::string to = std::string(argv[i]) + "/Vantor.Lib";
    if (!TangoPictures::CopyFile("Vantor.Lib", to)) {
      std::fprintf(stderr, "makevantorlib: cannot write %s\n", to.c_str());
      return 1;
    }
  }
  unlink("Vantor.Lib");
  unlink("Tavlin.Text");
  unlink("script");
  if (chdir("/") == 0) rmdir(scratch);
  return 0;
}
