/*
 * Keeps one shared current colour and the palette commands around it, shows that colour in patch
 * frames, and reduces pictures to the display's colours by error diffusion. Body creates the
 * colour object that commands and handlers then use; SetColor and the resets announce it through
 * Gadgets::Update, on which linked patch frames redraw. Reduce adjusts a working copy's colour
 * table, and Floyd then turns its pixels into display colour numbers through tables built by
 * InitFloyd. Those tables, the error rows and the random state Z are globals, so calls share and
 * overwrite them.
 */
#include "pictures/Pictavo0.hpp"

#include <algorithm>
#include <cmath>

#include "gadgets/Display3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Converters.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"
#include "texts/Strings.hpp"

namespace Pictavo0 {

Color color;
// Searched by NearestColor. Body makes all entries equal, so the search answers 0 until
// ChangeColor or a reset stores real colours.
RGB coltable[256];
// Must not exceed 256: the resets and ReadPalette index arrays of 256 entries with it.
INTEGER maxnoc;
INTEGER noc;
Floyd_ floyd;
// The display palette as it was when InitFloyd last ran. The entries of floyd->cube are indices
// into it, so both must be rebuilt together.
INTEGER rpal[256], gpal[256], bpal[256];
// The source picture's colour table, refilled at each Floyd call.
INTEGER r[256], g[256], b[256];
// State of the random generator, kept in 1..modulus-1.
LONGINT Z;

namespace {

bool done;

constexpr INTEGER startColor = 3;
constexpr INTEGER patchSize = 50;
// Quotient and remainder of modulus by multiplier, 16807 * 127773 + 2836 = 2147483647, which let
// Uniform multiply modulo modulus without large intermediate products.
constexpr LONGINT modulus = 2147483647, multiplier = 16807, quotient = 127773, remainder_ = 2836;

using Pictures::Picture;

// ---- Parameters

// The next integer of the parameters; false when the item is none.
bool NextInt(Texts::Scanner& S, LONGINT& v) {
  if (S.class_ != Texts::Int) return false;
  v = S.i;
  Texts::Scan(S);
  return true;
}

// ---- The palette file

// Reads the maxnoc entries of the paint palette. Without a whole file (one
// missing or shorter than its entries) the system palette stands in, so that
// a reset never turns the screen black.
bool ReadPalette(RGB* pal) {
  LONGINT need = LONGINT(maxnoc) * 3;
  Files::File f = Files::Old(paletteFile);
  // The length is tested before anything is read, so pal is either filled for maxnoc entries or
  // left untouched.
  if (f == nullptr || Files::Length(f) < need) f = Files::Old(defaultPalette);
  if (f == nullptr || Files::Length(f) < need) return false;
  Files::Rider R{};
  Files::Set(R, f, 0);
  for (INTEGER i = 0; i < maxnoc; ++i) {
    CHAR c[3] = {};
    for (CHAR& ch : c) Files::Read(R, ch);
    pal[i] = {INTEGER(ORD(c[0])), INTEGER(ORD(c[1])), INTEGER(ORD(c[2]))};
  }
  return true;
}

// Works on the colours the display has now, so repeated calls add up. Flooring in Gamma loses a
// little each time: a component of 64 goes to 84 with 0.8 and back to 63 with 1.25.
void ScaleDisplayPalette(REAL gamma) {
  for (INTEGER i = 0; i < maxnoc; ++i) {
    LONGINT cr = 0, cg = 0, cb = 0;
    Display::GetColor(i, cr, cg, cb);
    Display::SetColor(i, Gamma(INTEGER(cr), gamma), Gamma(INTEGER(cg), gamma), Gamma(INTEGER(cb), gamma));
  }
}

// ---- Dithering

void ClearErrors(LONGINT width) {
  // Column x uses cell x + 1, so a row needs width + 1 cells; the rows are replaced only when too
  // short. floyd must exist already.
  LONGINT need = std::max<LONGINT>(width + 2, 1024);
  if (floyd->errLen < need) {
    floyd->errR = static_cast<LONGINT*>(GC_MALLOC_ATOMIC(size_t(need) * sizeof(LONGINT)));
    floyd->errG = static_cast<LONGINT*>(GC_MALLOC_ATOMIC(size_t(need) * sizeof(LONGINT)));
    floyd->errB = static_cast<LONGINT*>(GC_MALLOC_ATOMIC(size_t(need) * sizeof(LONGINT)));
    floyd->errLen = need;
  }
  // GC_MALLOC_ATOMIC does not clear its memory, and reused rows still hold errors of the previous
  // picture.
  std::fill(floyd->errR, floyd->errR + floyd->errLen, 0);
  std::fill(floyd->errG, floyd->errG + floyd->errLen, 0);
  std::fill(floyd->errB, floyd->errB + floyd->errLen, 0);
}

// The error of one component spread over the neighbours: 7/16 to the right,
// 3/16 below-left, 5/16 below and 1/16 below-right, floored.
struct Spread {
  LONGINT right = 0, pending1 = 0, pending2 = 0;
  // Cell x belongs to column x - 1 of the next row, one behind the cell just read, so one array
  // serves both rows. The pending sums carry the shares for below and below-right until their
  // cells come up. An error of 16 gives 7 right, 3 below-left, 5 below and 1 below-right.
  void Add(LONGINT* err, LONGINT x, LONGINT e) {
    err[x] = FloorDiv(3 * e, 16) + pending1;
    pending1 = FloorDiv(5 * e, 16) + pending2;
    pending2 = FloorDiv(e, 16);
    right = FloorDiv(7 * e, 16);
  }
  // Plain division would round negative errors towards zero; here -3 / 16 gives -1.
  static LONGINT FloorDiv(LONGINT a, LONGINT d) { return a >= 0 ? a / d : -((-a + d - 1) / d); }
};

// Sums inside the table's range are looked up, those beyond it are decided by sign. The result
// stays in 0..255, which the cube index in Floyd relies on.
LONGINT Clamp(LONGINT v) {
  if (v < -clampBias || v >= clampSize - clampBias) return v < 0 ? 0 : 255;
  return floyd->clamp[v + clampBias];
}

INTEGER ClampByte(REAL v) { return INTEGER(std::clamp<REAL>(std::floor(v), 0, 255)); }

}  // namespace

// ---------------------------------------------------------------------------
// Colours

INTEGER Gamma(INTEGER c, REAL gamma) {
  // The logarithm of 0 is not finite, so black is answered directly.
  if (c <= 0) return 0;
  // Raises c / 256 to the power gamma and scales back. For c = 64, gamma 0.8 gives 84 (lighter)
  // and 1.25 gives 45 (darker).
  return INTEGER(std::floor(std::exp(std::log(REAL(c) * 0.00390625f) * gamma) * 256));
}

INTEGER NearestColor(INTEGER R, INTEGER G, INTEGER B) {
  INTEGER best = 0;
  LONGINT d = -1;
  for (INTEGER i = 0; i < std::min<INTEGER>(noc, 256); ++i) {
    LONGINT dr = R - coltable[i].r, dg = G - coltable[i].g, db = B - coltable[i].b;
    LONGINT e = dr * dr + dg * dg + db * db;
    // Compares squared distances; d = -1 marks that none is taken yet. On a tie the lower index
    // wins.
    if (d < 0 || e < d) {
      d = e;
      best = i;
    }
  }
  return best;
}

void HandleColor(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Color>(obj);
  if (C == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    LONGINT cr = 0, cg = 0, cb = 0;
    // Read before the message is examined, so setting one component writes the other two back
    // unchanged.
    Display::GetColor(C->col, cr, cg, cb);
    if (A->id == Objects::get) {
      if (STREQ(A->name, "Gen")) Messages::Answer(*A, "Pictavo0.NewColorObj");
      else if (STREQ(A->name, "col")) Messages::Answer(*A, LONGINT(C->col));
      else if (STREQ(A->name, "red")) Messages::Answer(*A, cr);
      else if (STREQ(A->name, "green")) Messages::Answer(*A, cg);
      else if (STREQ(A->name, "blue")) Messages::Answer(*A, cb);
      else Gadgets::objecthandle(obj, M);
    } else if (A->id == Objects::set) {
      bool component = STREQ(A->name, "red") || STREQ(A->name, "green") || STREQ(A->name, "blue");
      if (STREQ(A->name, "col")) {
        C->col = INTEGER(std::clamp<LONGINT>(A->i, 0, 255));
        A->res = 0;
      } else if (component) {
        LONGINT v = A->i;
        if (A->class_ == Objects::String) Strings::StrToInt(A->s, v);
        v = std::clamp<LONGINT>(v, 0, 255);
        // component has already limited the name to three words, so the first letter is enough to
        // tell them apart.
        if (A->name[0] == 'r') cr = v;
        else if (A->name[0] == 'g') cg = v;
        else cb = v;
        Display::SetColor(C->col, cr, cg, cb);
        A->res = 0;
      } else {
        Gadgets::objecthandle(obj, M);
      }
    } else {
      if (A->Enum != nullptr)
        for (const char* n : {"col", "red", "green", "blue"}) A->Enum(n);
      Gadgets::objecthandle(obj, M);
    }
  } else if (auto* K = AS<Objects::CopyMsg*>(&M)) {
    // A copy is the object itself, so copied documents keep sharing the one current colour.
    K->obj = C;
  } else {
    Gadgets::objecthandle(obj, M);
  }
}

void HandleColFrame(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<ColFrame>(obj);
  if (F == nullptr) return;
  auto redraw = [&](Display::FrameMsg& FM) {
    INTEGER x = INTEGER(FM.x + F->X), y = INTEGER(FM.y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, FM.dlink, R);
    // The patch is filled with the shared colour; F->col serves just the attribute Color.
    Display3::ReplConst(R, color->col, x, y, F->W, F->H, Display::replace);
  };
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    // Gadgets::Update(color) reaches this branch only for a frame whose obj is the colour object.
    // The frame handler runs first and the patch is painted over its result.
    redraw(*D);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M); U != nullptr && U->obj != nullptr && U->obj == F->obj) {
    Gadgets::framehandle(F, M);
    redraw(*U);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      Messages::Answer(*A, "Pictavo0.NewColFrame");
    } else if (A->id == Objects::get && STREQ(A->name, "Color")) {
      Messages::Answer(*A, LONGINT(F->col));
    } else if (A->id == Objects::set && STREQ(A->name, "Color")) {
      if (A->class_ == Objects::Int) {
        F->col = INTEGER(std::clamp<LONGINT>(A->i, 0, 255));
        A->res = 0;
      }
    } else {
      if (A->id == Objects::enum_ && A->Enum != nullptr) {
        A->Enum("Color");
        A->Enum("Cmd");
      }
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColFrameDesc>(F, *C, [&](ColFrame F1) { Gadgets::CopyFrame(*C, F, F1); });
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Dithering and colour reduction

void InitFloyd() {
  floyd = new FloydDesc();
  for (int i = 0; i < 256; ++i) {
    LONGINT cr = 0, cg = 0, cb = 0;
    Display::GetColor(i, cr, cg, cb);
    rpal[i] = INTEGER(cr);
    gpal[i] = INTEGER(cg);
    bpal[i] = INTEGER(cb);
  }
  for (int v = -clampBias; v < clampSize - clampBias; ++v) floyd->clamp[v + clampBias] = std::clamp(v, 0, 255);
  // Finds the nearest palette entry for the low corner of each 16 x 16 x 16 cell, 4096 in all, so
  // that Floyd needs one lookup per pixel. Colour (200, 100, 50) falls in cell 12 * 256 + 6 * 16 +
  // 3 = 3171, matched for (192, 96, 48).
  for (int R = 0; R < 256; R += 16)
    for (int G = 0; G < 256; G += 16)
      for (int B = 0; B < 256; B += 16) {
        int best = 0;
        LONGINT d = -1;
        for (int i = 0; i < 256; ++i) {
          LONGINT dr = R - rpal[i], dg = G - gpal[i], db = B - bpal[i];
          LONGINT e = dr * dr + dg * dg + db * db;
          if (d < 0 || e < d) {
            d = e;
            best = i;
          }
        }
        floyd->cube[(R / 16) * 256 + (G / 16) * 16 + B / 16] = CHAR(best);
      }
}

void Floyd(Picture src, Picture dst) {
  if (src == nullptr || dst == nullptr || src->pixels == nullptr || dst->pixels == nullptr) return;
  if (floyd == nullptr) InitFloyd();
  // Pictures of different size are handled over their common width and height.
  LONGINT W = std::min(src->width, dst->width), H = std::min(src->height, dst->height);
  ClearErrors(W);
  for (int i = 0; i < 256; ++i) {
    r[i] = src->colorTable[i].red;
    g[i] = src->colorTable[i].green;
    b[i] = src->colorTable[i].blue;
  }
  for (LONGINT y = 0; y < H; ++y) {
    Spread sr, sg, sb;
    const BYTE* in = Converters::Row(src, y);
    BYTE* out = Converters::Row(dst, y);
    for (LONGINT x = 0; x < W; ++x) {
      INTEGER i = in[x];
      LONGINT R = Clamp(r[i] + floyd->errR[x + 1] + sr.right);
      LONGINT G = Clamp(g[i] + floyd->errG[x + 1] + sg.right);
      LONGINT B = Clamp(b[i] + floyd->errB[x + 1] + sb.right);
      // The cell has been used for this row; cleared, it can take the error for the next one.
      floyd->errR[x + 1] = floyd->errG[x + 1] = floyd->errB[x + 1] = 0;
      INTEGER k = ORD(floyd->cube[(R / 16) * 256 + (G / 16) * 16 + B / 16]);
      out[x] = BYTE(k);
      // The error is measured against the palette colour actually written, not the cell's corner,
      // so the coarse lookup is also evened out by the neighbours.
      sr.Add(floyd->errR, x, R - rpal[k]);
      sg.Add(floyd->errG, x, G - gpal[k]);
      sb.Add(floyd->errB, x, B - bpal[k]);
    }
  }
}

// a is the brightness factor and bb the saturation factor; 1 leaves either as it is, and bb above
// 1 has no effect.
void Reduce(Picture src, Picture dst, REAL a, REAL bb) {
  if (src == nullptr || dst == nullptr) return;
  Picture work = nullptr;
  AllocatePictureMem(work, src->width, src->height, src->depth);
  if (work == nullptr) return;
  // The colour table is altered below, so a copy is used and src stays as it was.
  Pictures::CopyBlock(src, work, 0, 0, src->width, src->height, 0, 0, Display::replace);
  int n = 1 << std::clamp<INTEGER>(src->depth, 1, 8);
  for (int j = 0; j < n; ++j) {
    INTEGER c[3] = {src->colorTable[j].red, src->colorTable[j].green, src->colorTable[j].blue};
    if (bb < 1) {
      REAL h = 0, s = 0, v = 0, R = 0, G = 0, B = 0;
      RGBtoHSV(c[0], c[1], c[2], h, s, v);
      s = std::clamp<REAL>(bb * s, 0, 255);
      HSVtoRGB(h, s, v, R, G, B);
      c[0] = ClampByte(R);
      c[1] = ClampByte(G);
      c[2] = ClampByte(B);
    }
    // With a = 1.25, 64 becomes 64 + 64 + 1 = 129 and 200 becomes 200 + 32 + 1 = 233. With a =
    // 0.5, 100 becomes 100 - 50 - 1 = 49.
    for (INTEGER& k : c) {
      // Brighter: a step of (a - 1) x 256 below 128 and half of it above;
      // darker: a step of (1 - a) times the component itself.
      if (a > 1) k = INTEGER(k + std::floor((a - 1) * REAL(256 / (k / 128 + 1))) + 1);
      else if (a < 1) k = INTEGER(k - std::floor((1 - a) * REAL(k)) - 1);
      // The extra step of 1 takes a darkened 0 to -1, and bright components can pass 255.
      k = std::clamp<INTEGER>(k, 0, 255);
    }
    work->colorTable[j] = {c[0], c[1], c[2]};
  }
  Floyd(work, dst);
  // The pixels of dst are now display colour numbers, so its table is taken from the display and
  // not from src.
  for (int j = 0; j < n; ++j) {
    LONGINT cr = 0, cg = 0, cb = 0;
    Display::GetColor(j, cr, cg, cb);
    Pictures::SetColor(dst, INTEGER(j), INTEGER(cr), INTEGER(cg), INTEGER(cb));
  }
}

// v keeps the scale of the input while s lies in 0..1. Hue 361 marks greys and black, which have
// none. (200, 100, 50) gives v = 200, s = 0.75, h = 20.
void RGBtoHSV(REAL R, REAL G, REAL B, REAL& h, REAL& s, REAL& v) {
  v = std::max({R, G, B});
  if (v == 0) {
    s = 0;
    h = 361;
    return;
  }
  REAL delta = v - std::min({R, G, B});
  s = delta / v;
  if (s == 0) {
    h = 361;
    return;
  }
  REAL hh = R == v ? (G - B) / delta : G == v ? 2 + (B - R) / delta : 4 + (R - G) / delta;
  h = 60 * hh;
  if (h < 0) h += 360;
}

void HSVtoRGB(REAL h, REAL s, REAL v, REAL& R, REAL& G, REAL& B) {
  // Greys leave here, so their hue mark 361 never reaches the switch, where no case would set the
  // result.
  if (s == 0) {
    R = G = B = v;
    return;
  }
  // 360 / 60 would select sector 6, which the switch lacks; the hue is the same red as 0.
  if (h == 360) {
    R = v;
    G = B = v * (1 - s);
    return;
  }
  REAL hh = h / 60;
  int i = int(std::floor(hh));
  // For h = 20, s = 0.375, v = 200: sector 0, f = 1/3, p = 125 and t = 150, giving (200, 150,
  // 125).
  REAL f = hh - REAL(i), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: R = v, G = t, B = p; break;
    case 1: R = q, G = v, B = p; break;
    case 2: R = p, G = v, B = t; break;
    case 3: R = p, G = q, B = v; break;
    case 4: R = t, G = p, B = v; break;
    case 5: R = v, G = p, B = q; break;
    default: break;
  }
}

REAL Uniform() {
  if (Z <= 0 || Z >= modulus) Z = 1;
  // Computes 16807 * Z modulo modulus by way of the quotient and remainder; a result not above 0
  // is brought back into range by adding modulus. From Z = 1 the next state is 16807.
  Z = multiplier * (Z % quotient) - remainder_ * (Z / quotient);
  if (Z <= 0) Z += modulus;
  return REAL(double(Z) / double(modulus));
}

// Equal seeds repeat the same sequence; a seed outside 1..modulus-1 counts as 1.
void InitSeed(LONGINT s) { Z = s > 0 && s < modulus ? s : 1; }

// ---------------------------------------------------------------------------
// Pictures

void AllocatePictureMem(Picture& P, INTEGER w, INTEGER h, INTEGER depth) {
  if (!Converters::Fits(w, h)) {
    Out::String("Not enough free memory");
    Out::Ln();
    P = nullptr;
    return;
  }
  if (P == nullptr) P = new Pictures::PictureDesc();
  Pictures::Create(P, w, h, depth);
  if (P->depth == 0) {
    Out::String("Not enough free memory");
    Out::Ln();
    P = nullptr;
  }
}

void CopyBlock(Picture src, Picture dst, INTEGER sx, INTEGER sy, INTEGER w, INTEGER h, INTEGER dx,
               INTEGER dy, INTEGER mode) {
  if (src == nullptr || dst == nullptr) return;
  // What is cut off at the left or top of dst is skipped in src too: dx = -5, sx = 10, w = 20
  // becomes dx = 0, sx = 15, w = 15.
  if (dx < 0) {
    w = INTEGER(w + dx);
    sx = INTEGER(sx - dx);
    dx = 0;
  }
  if (dy < 0) {
    h = INTEGER(h + dy);
    sy = INTEGER(sy - dy);
    dy = 0;
  }
  if (w <= 0 || h <= 0) return;
  Pictures::CopyBlock(src, dst, sx, sy, w, h, dx, dy, mode);
}

void ReplConst(Picture P, INTEGER col, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (P == nullptr) return;
  if (x < 0) {
    w = INTEGER(w + x);
    x = 0;
  }
  if (y < 0) {
    h = INTEGER(h + y);
    y = 0;
  }
  if (w <= 0 || h <= 0) return;
  Pictures::ReplConst(P, col, x, y, w, h, Display::replace);
}

// ---------------------------------------------------------------------------
// Commands

void SetColor() {
  Texts::Scanner S;
  LONGINT end = 0, v = 0;
  // Without a number the colour stays, but the update below is still sent.
  if (Params::Open(S, end) && NextInt(S, v)) color->col = INTEGER(std::clamp<LONGINT>(v, 0, 255));
  Gadgets::Update(color);
}

void ChangeColor() {
  Texts::Scanner S;
  LONGINT end = 0, c[3] = {0, 0, 0};
  if (Params::Open(S, end))
    for (LONGINT& v : c)
      if (!NextInt(S, v)) break;
  // Components not given stay 0, so 10 20 sets (10, 20, 0).
  for (LONGINT& v : c) v = std::clamp<LONGINT>(v, 0, 255);
  Display::SetColor(color->col, c[0], c[1], c[2]);
  coltable[color->col] = {INTEGER(c[0]), INTEGER(c[1]), INTEGER(c[2])};
}

void ResetAll() {
  RGB pal[256];
  if (ReadPalette(pal)) {
    for (INTEGER i = 0; i < maxnoc; ++i) {
      coltable[i] = pal[i];
      Display::SetColor(i, pal[i].r, pal[i].g, pal[i].b);
    }
  }
  Gadgets::Update(color);
}

void ResetOne() {
  RGB pal[256];
  INTEGER i = color->col;
  // Colours from maxnoc on have no entry in the palette file and are left alone.
  if (ReadPalette(pal) && i >= 0 && i < maxnoc) {
    coltable[i] = pal[i];
    Display::SetColor(i, pal[i].r, pal[i].g, pal[i].b);
  }
  Gadgets::Update(color);
}

void Lighten() { ScaleDisplayPalette(0.8f); }
void Darken() { ScaleDisplayPalette(1.25f); }

// Hands out the shared object instead of making a new one.
void NewColorObj() { Objects::NewObj = color; }

void NewColFrame() {
  auto* F = new ColFrameDesc();
  F->handle = &HandleColFrame;
  F->W = F->H = patchSize;
  F->col = Display3::black;
  Objects::NewObj = F;
}

void Body() {
  if (done) return;
  // Set before the other bodies run, so a call coming back here returns at once.
  done = true;
  Files::Body();
  Texts::Body();
  Strings::Body();
  Display3::Body();
  Gadgets::Body();
  Pictures::Body();
  Out::Body();
  color = new ColorDesc();
  color->col = startColor;
  color->handle = &HandleColor;
  for (RGB& e : coltable) e = RGB{};
  maxnoc = paletteEntries;
  noc = paletteEntries;
  // Leaves the dithering tables to the first Floyd call, which then sees the palette in use at
  // that time.
  floyd = nullptr;
  Z = 1;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"SetColor", &SetColor},       {"ChangeColor", &ChangeColor}, {"ResetAll", &ResetAll},
      {"ResetOne", &ResetOne},       {"Lighten", &Lighten},         {"Darken", &Darken},
      {"NewColorObj", &NewColorObj}, {"NewColFrame", &NewColFrame}, {"InitFloyd", &InitFloyd}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewColorObj", "NewColFrame"};
  return GeneratorLookup(name, generators);
}

}  // namespace Pictavo0
