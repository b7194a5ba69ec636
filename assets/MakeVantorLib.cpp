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

#include <cstdio>
#include <string>

#include "assets/AssetMaker.hpp"
#include "assets/TangoPictures.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Pictures.hpp"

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

// A button look (a panel showing the icon over the buttons' face colour) or
// the icon itself, bound to L.
Objects::Object Add(const Entry& e, const TangoPictures::Rgba& img, Objects::Library L) {
  Objects::Object obj = nullptr;
  if (e.look) {
    obj = TangoPictures::IconPanel(img, Display3::upC, e.side);
  } else {
    obj = TangoPictures::Convert(img, Display3::groupC, e.side);
  }
  TangoPictures::BindTo(obj, L);
  return obj;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: makevantorlib HEADLESS_DIR TANGO_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  std::string theme = argv[2];
  char scratch[] = "/tmp/makevantorlib.XXXXXX";
  if (!AssetMaker::Start("makevantorlib", scratch, "System = { InitCommands = { } }\n", argv[1])) return 1;
  Panels::Body();
  if (!TangoPictures::MakeLibrary("makevantorlib", "Vantor.Lib", theme, entries, &Add) ||
      !AssetMaker::CopyOut("makevantorlib", "Vantor.Lib", argv + 3, argc - 3)) {
    return 1;
  }
  AssetMaker::Finish(scratch, {"Vantor.Lib"});
  return 0;
}
