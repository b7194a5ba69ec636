// Shared by the programs that make icon libraries: reading an icon of the
// Tango theme (PNG) and converting it into a picture of the system, its
// colours mapped onto the palette and its translucent pixels laid over a
// background colour; a panel showing such a picture; a library of one object
// made from each icon of a list.
#pragma once

#include <png.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "texts/Attributes.hpp"

namespace TangoPictures {

struct Rgba {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // rows from the top
};

inline bool ReadPng(const std::string& path, Rgba& img) {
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
inline int Nearest(int r, int g, int b) {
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

// A side by side picture of img over the colour back.
inline Pictures::Picture Convert(const Rgba& img, int back, int side) {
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

// A borderless side by side panel whose backdrop is img over the colour back.
inline Panels::Panel IconPanel(const Rgba& img, int back, int side) {
  Panels::NewPanel();
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = F->H = static_cast<INTEGER>(side);
  Attributes::SetInt(F, "Border", 0);
  F->pict = Convert(img, back, side);
  return F;
}

// Binds obj to L and tells it so, as a library does with what it loads.
inline void BindTo(Objects::Object obj, Objects::Library L) {
  Gadgets::BindObj(obj, L);
  Objects::BindMsg B{};
  B.lib = L;
  obj->handle(obj, B);
}

// Makes and stores the library name (in the working directory): one object
// for each of entries (each with a name and a file below dir), made from its
// icon by add, which binds it to the library, and named there by its name.
// False, with a message of prog, where an icon cannot be read.
template <class Entries, class Add>
bool MakeLibrary(const char* prog, const char* name, const std::string& dir, const Entries& entries, Add add) {
  // A new library, not the one of that name an earlier build left in the
  // application directory.
  Objects::Library L = Objects::NewLibrary();
  COPY(name, L->name);
  for (const auto& e : entries) {
    Rgba img;
    if (!ReadPng(dir + "/" + e.file, img)) {
      std::fprintf(stderr, "%s: cannot read %s/%s\n", prog, dir.c_str(), e.file);
      return false;
    }
    Objects::Object obj = add(e, img, L);
    Objects::PutName(L->dict, obj->ref, e.name);
  }
  L->Store(L);
  return true;
}

}  // namespace TangoPictures
