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

#include <png.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
  const char* file;  // the icon, relative to the theme's directory of its size
  bool model;        // an icon whose "Model" link is its picture
};
const Entry icons[] = {{"Moon", "status/weather-clear-night.png", false},
                       {"Text", "mimetypes/text-x-generic.png", true},
                       {"Panel", "apps/preferences-desktop-theme.png", true},
                       {"Picture", "mimetypes/image-x-generic.png", false},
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

struct Rgba {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // rows from the top
};

bool ReadPng(const std::string& path, Rgba& img) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
  im.format = PNG_FORMAT_RGBA;
  img.w = static_cast<int>(im.width);
  img.h = static_cast<int>(im.height);
  img.px.resize(PNG_IMAGE_SIZE(im));
  bool ok = png_image_finish_read(&im, nullptr, img.px.data(), 0, nullptr) != 0;
  png_image_free(&im);
  return ok;
}

// The palette entry nearest to a colour.
int Nearest(int r, int g, int b) {
  int best = 0;
  long bestD = LONG_MAX;
  for (int i = 0; i < 256; ++i) {
    LONGINT pr, pg, pb;
    Display::GetColor(i, pr, pg, pb);
    long d = (r - pr) * (r - pr) * 3 + (g - pg) * (g - pg) * 4 + (b - pb) * (b - pb) * 2;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

Pictures::Picture Convert(const Rgba& img, int side, int back) {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, static_cast<INTEGER>(side), static_cast<INTEGER>(side), 8);
  LONGINT br, bg, bb;
  Display::GetColor(back, br, bg, bb);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int col = back;
      if (x < img.w && y < img.h) {
        const unsigned char* p = &img.px[(static_cast<size_t>(y) * img.w + x) * 4];
        int a = p[3];
        int r = (p[0] * a + br * (255 - a)) / 255, g = (p[1] * a + bg * (255 - a)) / 255,
            b = (p[2] * a + bb * (255 - a)) / 255;
        col = Nearest(r, g, b);
      }
      Pictures::Dot(P, static_cast<INTEGER>(col), static_cast<INTEGER>(x),
                    static_cast<INTEGER>(side - 1 - y), Display::replace);
    }
  return P;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

// A panel showing the icon as its backdrop, bound to L.
Objects::Object AddIcon(const Entry& e, const Rgba& img, Objects::Library L) {
  Panels::NewPanel();
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = F->H = kIconSide;
  Attributes::SetInt(F, "Border", 0);
  F->pict = Convert(img, kIconSide, Display3::groupC);
  if (e.model) F->obj = F->pict;
  Gadgets::BindObj(F, L);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  return F;
}

// The picture itself, laid over the white of list lines.
Objects::Object AddSymbol(const Entry&, const Rgba& img, Objects::Library L) {
  Pictures::Picture P = Convert(img, kSymbolSide, Display3::textbackC);
  Gadgets::BindObj(P, L);
  return P;
}

template <size_t N>
bool MakeLibrary(const char* name, const std::string& dir, const Entry (&entries)[N],
                 Objects::Object (*add)(const Entry&, const Rgba&, Objects::Library)) {
  // A new library, not the one of that name an earlier build left in the
  // application directory.
  Objects::Library L = Objects::NewLibrary();
  COPY(name, L->name);
  for (const Entry& e : entries) {
    Rgba img;
    if (!ReadPng(dir + "/" + e.file, img)) {
      std::fprintf(stderr, "makeiconlib: cannot read %s/%s\n", dir.c_str(), e.file);
      return false;
    }
    Objects::Object obj = add(e, img, L);
    Objects::PutName(L->dict, obj->ref, e.name);
  }
  L->Store(L);
  return true;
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
  if (!MakeLibrary("Icons.Lib", theme + "/32x32", icons, &AddIcon) ||
      !MakeLibrary("Symbols.Lib", theme + "/16x16", symbols, &AddSymbol)) {
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    for (const char* lib : {"Icons.Lib", "Symbols.Lib"}) {
      std::string to = std::string(argv[i]) + "/" + lib;
      if (!CopyFile(lib, to)) {
        std::fprintf(stderr, "makeiconlib: cannot write %s\n", to.c_str());
        return 1;
      }
    }
  }
  unlink("Icons.Lib");
  unlink("Symbols.Lib");
  unlink("Tavlin.Text");
  unlink("script");
  if (chdir("/") == 0) rmdir(scratch);
  return 0;
}
