#include "pictures/PPM.hpp"

#include <vector>

#include "texts/Out.hpp"

namespace PPM {

BOOLEAN credit;
CHAR mode;
INTEGER depth;
INTEGER delta;
INTEGER r0[256], g0[256], b0[256];
INTEGER r1[256], g1[256], b1[256];
INTEGER map[256];

namespace {

bool done;

using Pictures::Picture;

constexpr int valueCap = 71;  // a value of at most 70 characters
LONGINT maxValue;             // of the file's samples
Converters::Palette pal;

// The file colours met so far: the slot of each colour in PPM.map, found by
// a hash of the colour, and the nearest display colour of colours met after
// all 256 slots were taken, kept so that they are not searched again.
struct Met {
  static constexpr int size = 4096;  // a power of two, far above the 256 slots
  uint64_t keys[size];
  int16_t slots[size];
  uint64_t farKeys[size];
  INTEGER far[size];
  int taken = 0;

  static unsigned Hash(uint64_t k) { return unsigned((k * 0x9E3779B97F4A7C15ull) >> 52) & (size - 1); }
  void Clear() {
    taken = 0;
    for (int i = 0; i < size; ++i) {
      slots[i] = -1;
      farKeys[i] = 0;
    }
  }
  int Find(uint64_t k) const {
    for (unsigned h = Hash(k);; h = (h + 1) & (size - 1)) {
      if (slots[h] < 0) return -1;
      if (keys[h] == k) return slots[h];
    }
  }
  void Add(uint64_t k, int slot) {
    unsigned h = Hash(k);
    while (slots[h] >= 0) h = (h + 1) & (size - 1);
    keys[h] = k;
    slots[h] = int16_t(slot);
    ++taken;
  }
  INTEGER Nearest(uint64_t k, LONGINT R, LONGINT G, LONGINT B) {
    unsigned h = Hash(k);
    if (farKeys[h] != k + 1) {
      farKeys[h] = k + 1;
      far[h] = pal.Nearest(R, G, B);
    }
    return far[h];
  }
};
LARGE_STATIC Met met;

uint64_t Key(LONGINT r, LONGINT g, LONGINT b) {
  return uint64_t(uint16_t(r)) << 32 | uint64_t(uint16_t(g)) << 16 | uint16_t(b);
}

void Line(const char* s) {
  Out::String(s);
  Out::Ln();
}

// A sample of the file as a level of 0 to 255, held within the maximum.
LONGINT Level(LONGINT v) {
  v = std::clamp<LONGINT>(v, 0, maxValue);
  return LONGINT((HUGEINT(v) * depth + maxValue / 2) / maxValue);
}

// The index of a grey sample into map.
LONGINT GreyIndex(LONGINT v) {
  v = std::clamp<LONGINT>(v, 0, maxValue);
  return maxValue <= depth ? v : Level(v);
}

LONGINT RawByte(Rider& r) {
  CHAR ch = 0;
  r.Read(ch);
  return ORD(ch);
}

void Info(const char* kind, LONGINT w, LONGINT h, LONGINT n, const char* what) {
  Out::String(kind);
  Out::Int(w, 0);
  Out::Char('*');
  Out::Int(h, 0);
  if (what != nullptr) {
    Out::String(", ");
    Out::Int(n, 0);
    Out::String(what);
  }
  Out::Ln();
}

// The next value; false when the data end before one.
bool Sample(Rider& r, LONGINT& v) {
  if (r.eof) return false;
  CHAR ch = 0;
  r.Read(ch);
  while (WhiteSpace(ch) && !r.eof) r.Read(ch);
  SkipComment(r, ch);
  if (r.eof) return false;
  char s[valueCap];
  int n = 0;
  while (!r.eof && !WhiteSpace(ch)) {
    if (n < valueCap - 1) s[n++] = ch;
    r.Read(ch);
  }
  s[n] = 0;
  v = Converters::Decimal(s);
  return true;
}

// The rows of P5 and P6, a row of bytes at a time; missing bytes read as 0.
void RawRows(Rider& r, Picture P, bool grey, BOOLEAN remap) {
  const LONGINT w = P->width, n = grey ? w : 3 * w;
  std::vector<BYTE> buf(static_cast<size_t>(n));
  for (LONGINT y = P->height - 1; y >= 0; --y) {
    LONGINT got = r.eof ? 0 : r.ReadBytes(buf.data(), n);
    std::fill(buf.begin() + got, buf.end(), BYTE(0));
    BYTE* row = Converters::Row(P, y);
    if (grey) {
      for (LONGINT x = 0; x < w; ++x) row[x] = BYTE(map[GreyIndex(buf[size_t(x)])]);
      continue;
    }
    const BYTE* c = buf.data();
    INTEGER col = ScanColor(P, c[0], c[1], c[2], remap);
    for (LONGINT x = 0; x < w; ++x, c += 3) {
      // A run of one colour is looked up once.
      if (x > 0 && (c[0] != c[-3] || c[1] != c[-2] || c[2] != c[-1])) {
        col = ScanColor(P, c[0], c[1], c[2], remap);
      }
      row[x] = BYTE(col);
    }
  }
}

LONGINT Load(Objects::FileMsg& M, Picture P) {
  return Converters::LoadChars<Rider>(M, P, &OpenRider, &LoadPPM);
}

}  // namespace

void OpenRider(Files::Rider& R, Rider& r, LONGINT start) { Converters::OpenCharRider(R, r, start, true); }

BOOLEAN WhiteSpace(CHAR ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

void SkipComment(Rider& r, CHAR& ch) {
  while (ch == '#' && !r.eof) {
    while (ch != '\n' && ch != '\r' && !r.eof) r.Read(ch);
    while (WhiteSpace(ch) && !r.eof) r.Read(ch);
  }
}

BOOLEAN MagicNumber(Rider& r) {
  CHAR ch = 0;
  r.Read(ch);
  while (!r.eof && (WhiteSpace(ch) || ch == '#')) {
    SkipComment(r, ch);
    while (WhiteSpace(ch) && !r.eof) r.Read(ch);
  }
  if (r.eof || ch != 'P') return false;
  r.Read(ch);
  if (r.eof || ch < '2' || ch > '6') return false;
  mode = ch;
  return true;
}

LONGINT Value(Rider& r) {
  LONGINT v = 0;
  return Sample(r, v) ? v : -1;
}

void ScanGrayMap(Picture P, INTEGER n, BOOLEAN remap) {
  for (int i = 0; i <= n; ++i) {
    LONGINT g = n == 0 ? 0 : (LONGINT(i) * depth + n / 2) / n;
    if (remap) {
      map[i] = pal.Nearest(g, g, g);
      Pictures::SetColor(P, INTEGER(i), r0[i], g0[i], b0[i]);
    } else {
      map[i] = INTEGER(i);
      Pictures::SetColor(P, INTEGER(i), INTEGER(g), INTEGER(g), INTEGER(g));
    }
  }
}

INTEGER ScanColor(Picture P, INTEGER r, INTEGER g, INTEGER b, BOOLEAN remap) {
  // The slots are found by their colour through the index; the first empty
  // slot is the next one after those taken.
  uint64_t key = Key(r, g, b);
  int slot = met.Find(key);
  if (slot >= 0) return map[slot];
  slot = met.taken;
  LONGINT R = Level(r), G = Level(g), B = Level(b);
  INTEGER m;
  if (slot < 256) {
    m = remap ? pal.Nearest(R, G, B) : INTEGER(slot);
    r1[slot] = r;
    g1[slot] = g;
    b1[slot] = b;
    map[slot] = m;
    met.Add(key, slot);
  } else {
    m = remap ? met.Nearest(key, R, G, B) : INTEGER(255);
  }
  if (remap) Pictures::SetColor(P, m, r0[m], g0[m], b0[m]);
  else Pictures::SetColor(P, m, INTEGER(R), INTEGER(G), INTEGER(B));
  return m;
}

void LoadPPM(Rider& r, INTEGER background, BOOLEAN remap, Picture P) {
  LONGINT start = r.Pos();
  if (!MagicNumber(r)) {
    r.Set(start);
    return;
  }
  if (!credit) {
    Line("Portable Picture File Format Release 4.1");
    credit = true;
  }
  LONGINT w = Value(r), h = Value(r);
  if (!Converters::Fits(w, h)) {
    Converters::Refuse(Converters::tooLarge);
    return;
  }
  const bool ascii = mode == '2' || mode == '3', grey = mode == '2' || mode == '5';
  // The maximum is checked before the picture is made: a refused file leaves
  // no picture behind.
  if (mode != '4') {
    maxValue = Value(r);
    // A maximum of 0 leaves nothing to scale by; raw samples are single bytes.
    if (maxValue <= 0 || (!ascii && maxValue > depth)) {
      Converters::Refuse("Bad maximum value.");
      return;
    }
  }
  Pictures::Create(P, INTEGER(w), INTEGER(h), Pictures::colorD);
  if (P->depth == 0) {
    Converters::Refuse("not enough memory");
    return;
  }
  LONGINT n = 1;
  if (mode != '4') {
    n = std::min<LONGINT>(maxValue, depth);
    delta = INTEGER(depth / n);
    pal.Load();
    for (int i = 0; i < 256; ++i) {
      r0[i] = INTEGER(pal.r[i]);
      g0[i] = INTEGER(pal.g[i]);
      b0[i] = INTEGER(pal.b[i]);
      map[i] = -1;
    }
    met.Clear();
  }
  if (mode == '4') Info("Portable Bitmap ", w, h, 0, nullptr);
  else if (grey) Info("Portable Graymap ", w, h, n, " grayscales.");
  else Info("Portable Pixmap ", w, h, n, " colorscales.");
  if (grey) ScanGrayMap(P, INTEGER(n), remap);
  if (mode == '5' || mode == '6') {
    RawRows(r, P, grey, remap);
    return;
  }
  for (LONGINT y = h - 1; y >= 0; --y) {
    BYTE* row = Converters::Row(P, y);
    for (LONGINT x = 0; x < w; ++x) {
      if (mode == '4') {
        LONGINT b = RawByte(r);
        for (int k = 0; k < 8 && x < w; ++k, ++x) row[x] = BYTE((b & (0x80 >> k)) != 0 ? 15 : 0);
        --x;
        continue;
      }
      // A sample of each component.
      LONGINT v[3] = {0, 0, 0};
      bool cut = false;
      for (int c = 0; c < (grey ? 1 : 3); ++c) cut = cut || !Sample(r, v[c]);
      if (cut) {
        // The rest of the row and the rows below take the background.
        for (LONGINT yy = y; yy >= 0; --yy) {
          BYTE* line = Converters::Row(P, yy);
          for (LONGINT xx = yy == y ? x : 0; xx < w; ++xx) line[xx] = BYTE(background);
        }
        return;
      }
      INTEGER col;
      if (grey) {
        col = map[GreyIndex(v[0])];
      } else {
        for (LONGINT& c : v) c = std::clamp<LONGINT>(c, 0, maxValue);
        col = ScanColor(P, INTEGER(v[0]), INTEGER(v[1]), INTEGER(v[2]), remap);
      }
      row[x] = BYTE(col);
    }
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Texts::Body();
  Pictures::Body();
  Out::Body();
  credit = false;
  mode = 0;
  depth = 255;
  delta = 1;
  for (int i = 0; i < 256; ++i) map[i] = -1;
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace PPM
