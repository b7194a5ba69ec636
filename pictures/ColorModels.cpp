/*
 * Finds colours by name, converts between RGB, HSV and CMY, and picks the nearest display colour.
 * The StrTo functions share Lookup, which fills a model's list from the configuration at first use
 * and then searches it. RGBToPalette searches the copy of the display palette in dr, dg and db,
 * which LoadPalette makes when depth is -1 or a reload is asked for. Body must run first: with
 * depth still 0, the search would take the palette as copied and see one entry.
 */
#include "pictures/ColorModels.hpp"

#include <algorithm>

#include "kernel/Display.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace ColorModels {

ColorSym RGBcolor, HSVcolor, CMYcolor;
INTEGER dr[256], dg[256], db[256];
INTEGER depth;

namespace {

bool done;

bool IsReal(const Texts::Scanner& S) {
  return S.class_ == Texts::Real || S.class_ == Texts::LongReal;
}
REAL RealOf(const Texts::Scanner& S) { return S.class_ == Texts::Real ? S.x : REAL(S.y); }

// The named colour of a model's list, reading the list first when it is empty.
void Lookup(ColorSym& list, const char* model, const char* name, REAL& a, REAL& b, REAL& c,
            BOOLEAN& found) {
  // A list that stays empty is read again at each lookup. When the name is missing, a, b and c
  // keep the caller's values.
  if (list == nullptr) LoadColorSymbols(list, model);
  ColorSym e = FindColorSymbol(list, name);
  found = e != nullptr;
  if (found) {
    a = e->a;
    b = e->b;
    c = e->c;
  }
}

}  // namespace

void LoadColorSymbols(ColorSym& list, const char* model) {
  char key[48] = "ColorSystem.";
  APPEND(model, key);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  list = nullptr;
  ColorSym last = nullptr;
  REAL comp[3] = {0, 0, 0};
  // Each entry is a name and up to three reals. Any other symbol, a whole number such as 1
  // included, ends the list.
  while (S.class_ == Texts::Name && !S.eot) {
    ColorSym e = new ColorSymDesc();
    COPY(S.s, e->name);
    Texts::Scan(S);
    for (int i = 0; i < 3 && IsReal(S); ++i) {
      comp[i] = RealOf(S);
      Texts::Scan(S);
    }
    e->a = comp[0];
    e->b = comp[1];
    e->c = comp[2];
    // Appending keeps the order of the configuration, so of two equal names FindColorSymbol
    // answers the earlier.
    if (last == nullptr) list = e;
    else last->next = e;
    last = e;
  }
}

ColorSym FindColorSymbol(ColorSym list, const char* name) {
  for (ColorSym e = list; e != nullptr; e = e->next) {
    if (Strings::CAPCompare(e->name, name)) return e;
  }
  return nullptr;
}

void StrToRGB(const char* name, REAL& r, REAL& g, REAL& b, BOOLEAN& found) {
  Lookup(RGBcolor, "RGB", name, r, g, b, found);
}
void StrToHSV(const char* name, REAL& h, REAL& s, REAL& v, BOOLEAN& found) {
  Lookup(HSVcolor, "HSV", name, h, s, v, found);
}
void StrToCMY(const char* name, REAL& c, REAL& m, REAL& y, BOOLEAN& found) {
  Lookup(CMYcolor, "CMY", name, c, m, y, found);
}

void RGBToHSV(REAL r, REAL g, REAL b, REAL& h, REAL& s, REAL& v) {
  v = std::max({r, g, b});
  REAL m = std::min({r, g, b});
  h = 0;
  s = v == 0 ? 0 : (v - m) / v;
  // Greys and black keep hue 0; going on would divide by v - m = 0.
  if (s == 0) return;
  REAL rc = (v - r) / (v - m), gc = (v - g) / (v - m), bc = (v - b) / (v - m);
  // Each branch spans two sixths of the circle: (1, 0.5, 0) has gc = 0.5, so h = 0.5 and 30
  // degrees. Pure red gives 5 + 1 = 6, that is 360 and not 0.
  if (r == v) h = g == m ? 5 + bc : 1 - gc;
  else if (g == v) h = b == m ? 1 + rc : 3 - bc;
  else h = r == m ? 3 + gc : 5 - rc;
  h = h * 60;
}

void HSVToRGB(REAL h, REAL s, REAL v, REAL& r, REAL& g, REAL& b) {
  // RGBToHSV does produce 360, which would be sector 6 and fall to the default below.
  if (h == 360) {
    r = v;
    g = b = v * (1 - s);
    return;
  }
  REAL hh = h / 60;
  // i is the sector of 60 degrees and f the way through it: h = 90 gives i = 1, f = 0.5, and with
  // s = v = 1 the colour (0.5, 1, 0).
  LONGINT i = FloorClamped(hh);
  REAL f = hh - REAL(i);
  REAL p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    // A hue outside 0..360 leaves r, g and b unchanged.
    default: break;
  }
}

void RGBToCMY(REAL r, REAL g, REAL b, REAL& c, REAL& m, REAL& y) {
  c = 1 - r;
  m = 1 - g;
  y = 1 - b;
}

void CMYToRGB(REAL c, REAL m, REAL y, REAL& r, REAL& g, REAL& b) {
  r = 1 - c;
  g = 1 - m;
  b = 1 - y;
}

void RGBToColor(REAL r, REAL g, REAL b, INTEGER& R, INTEGER& G, INTEGER& B) {
  // Rounds down: 0.5 becomes 127, and within 0..1 only 1 itself reaches 255.
  R = INTEGER(FloorClamped(r * 255));
  G = INTEGER(FloorClamped(g * 255));
  B = INTEGER(FloorClamped(b * 255));
}

void LoadPalette(INTEGER& d) {
  for (int i = 0; i < 256; ++i) {
    LONGINT r, g, b;
    Display::GetColor(i, r, g, b);
    dr[i] = INTEGER(r);
    dg[i] = INTEGER(g);
    db[i] = INTEGER(b);
  }
  // RGBToPalette passes depth here, which marks the copy as made; with another variable depth
  // stays as it was.
  d = 255;
}

void RGBToPalette(REAL r, REAL g, REAL b, INTEGER& index, INTEGER& R, INTEGER& G, INTEGER& B,
                  BOOLEAN reload) {
  index = R = G = B = -1;
  if (reload || depth == -1) LoadPalette(depth);
  REAL best = 3.4e38f;
  for (int i = 0; i <= depth; ++i) {
    REAL er = std::abs(r - REAL(dr[i]) / 255), eg = std::abs(g - REAL(dg[i]) / 255),
         eb = std::abs(b - REAL(db[i]) / 255);
    // The largest difference counts twice: 0.2 in one component costs 0.08, 0.12 in all three only
    // 0.0576, so the even error wins.
    REAL m = std::max({er, eg, eb});
    REAL d = er * er + eg * eg + eb * eb + m * m;
    // Strictly less, so the lowest index wins among equals.
    if (d < best) {
      best = d;
      index = INTEGER(i);
    }
  }
  if (index >= 0) {
    R = dr[index];
    G = dg[index];
    B = db[index];
  }
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  Display::Body();
  RGBcolor = HSVcolor = CMYcolor = nullptr;
  // Makes the first RGBToPalette copy the palette.
  depth = -1;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace ColorModels
