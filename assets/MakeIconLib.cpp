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
  const char* file;  // the icon, relative to the theme's 32x32 directory
};
const Entry entries[] = {{"Moon", "status/weather-clear-night.png"},
                         {"Text", "mimetypes/text-x-generic.png"},
                         {"Panel", "apps/preferences-desktop-theme.png"},
                         {"Picture", "mimetypes/image-x-generic.png"},
                         {"EmptyDoc", "mimetypes/empty.png"}};
constexpr int kSide = 32;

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

Pictures::Picture Convert(const Rgba& img, int back) {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, kSide, kSide, 8);
  LONGINT br, bg, bb;
  Display::GetColor(back, br, bg, bb);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int col = back;
      if (x < img.w && y < img.h) {
        const unsigned char* p = &img.px[(static_cast<size_t>(y) * img.w + x) * 4];
        int a = p[3];
        int r = (p[0] * a + br * (255 - a)) / 255, g = (p[1] * a + bg * (255 - a)) / 255,
            b = (p[2] * a + bb * (255 - a)) / 255;
        col = Nearest(r, g, b);
      }
      Pictures::Dot(P, static_cast<INTEGER>(col), static_cast<INTEGER>(x),
                    static_cast<INTEGER>(kSide - 1 - y), Display::replace);
    }
  return P;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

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
    if (!ReadPng(theme + "/" + e.file, img)) {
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
    if (!CopyFile("Icons.Lib", to)) {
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
