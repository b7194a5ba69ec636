// Writes "Icons.Lib", the icon library: public objects Moon, Text, Panel,
// Picture, EmptyDoc and Library, each a 32 by 32 panel whose backdrop is a
// picture converted from an icon of the Tango theme (public domain) into the
// system's picture format, its colours mapped onto the palette "Default.Pal"
// and its translucent pixels laid over the panels' grey. The document faces
// Library, Text and Panel also lead to their picture through their "Model"
// link, where the finder looks for them.
//
// Writes "Symbols.Lib", the pictures of directory lines: None, Removable,
// Fixed, Remote, CDROM, RAMDisk and Floppy (drives) and FoldC and FoldO (a
// closed and an open folder), 16 by 16 pictures laid over the lists' white.
//
// The library is made by the system's own modules, run on the headless layer
// in a scratch directory, so that it holds exactly what panels and pictures
// store.
//
// Usage: makeiconlib HEADLESS_DIR TANGO_DIR OUT_DIR...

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
  const char* file;  // the icon, relative to the theme's directory of its size
  bool model;        // an icon whose "Model" link is its picture
};
const Entry icons[] = {{"Moon", "status/weather-clear-night.png", false},
                       {"Text", "mimetypes/text-x-generic.png", true},
                       {"Panel", "apps/preferences-desktop-theme.png", true},
                       {"Picture", "mimetypes/image-x-generic.png", true},
                       {"EmptyDoc", "mimetypes/empty.png", false},
                       {"Library", "apps/system-file-manager.png", true}};
const Entry symbols[] = {{"None", "devices/computer.png", false},
                         {"Removable", "devices/drive-removable-media.png", false},
                         {"Fixed", "devices/drive-harddisk.png", false},
                         {"Remote", "places/network-server.png", false},
                         {"CDROM", "devices/drive-optical.png", false},
                         {"RAMDisk", "devices/media-flash.png", false},
                         {"Floppy", "devices/media-floppy.png", false},
                         {"FoldC", "places/folder.png", false},
                         {"FoldO", "status/folder-open.png", false}};
constexpr int kIconSide = 32, kSymbolSide = 16;

using TangoPictures::Rgba;

// A panel showing the icon as its backdrop, bound to L.
Objects::Object AddIcon(const Entry& e, const Rgba& img, Objects::Library L) {
  Panels::Panel F = TangoPictures::IconPanel(img, Display3::groupC, kIconSide);
  if (e.model) F->obj = F->pict;
  TangoPictures::BindTo(F, L);
  return F;
}

// The picture itself, laid over the white of list lines.
Objects::Object AddSymbol(const Entry&, const Rgba& img, Objects::Library L) {
  Pictures::Picture P = TangoPictures::Convert(img, Display3::textbackC, kSymbolSide);
  Gadgets::BindObj(P, L);
  return P;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: makeiconlib HEADLESS_DIR TANGO_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  std::string theme = argv[2];
  char scratch[] = "/tmp/makeiconlib.XXXXXX";
  if (!AssetMaker::Start("makeiconlib", scratch, "System = { InitCommands = { } }\n", argv[1])) return 1;
  Panels::Body();
  if (!TangoPictures::MakeLibrary("makeiconlib", "Icons.Lib", theme + "/32x32", icons, &AddIcon) ||
      !TangoPictures::MakeLibrary("makeiconlib", "Symbols.Lib", theme + "/16x16", symbols, &AddSymbol)) {
    return 1;
  }
  for (const char* lib : {"Icons.Lib", "Symbols.Lib"}) {
    if (!AssetMaker::CopyOut("makeiconlib", lib, argv + 3, argc - 3)) return 1;
  }
  AssetMaker::Finish(scratch, {"Icons.Lib", "Symbols.Lib"});
  return 0;
}
