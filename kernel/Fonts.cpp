#include "kernel/Fonts.hpp"

#include "kernel/Kernel.hpp"

namespace Fonts {

CHAR FontId;
char default_[32];
BOOLEAN conv;
Char theChar;
Font Default;

namespace {

bool done;

// The hollow 12 by 12 box of codes a font does not have. A metric font has
// no raster: its box gives only the size, with clear rows behind it (as its
// other characters have), so that drawing it reads no byte past its end.
Display::Pattern MissingBox(bool raster) {
  if (!raster) {
    Display::Pattern p = NewBytes(2 + 2 * 12);
    p[0] = 12;
    p[1] = 12;
    return p;
  }
  Display::Pattern p = NewBytes(2 + 2 * 12);
  p[0] = 12;
  p[1] = 12;
  for (int i = 0; i < 12; ++i) {
    int row = (i == 0 || i == 11) ? 0x0FFF : 0x0801;
    p[2 + 2 * i] = BYTE(row);
    p[3 + 2 * i] = BYTE(row >> 8);
  }
  return p;
}

void SetMissing(Box& b, Display::Pattern pat) {
  b.dx = 12;
  b.x = 0;
  b.y = -3;
  b.pat = pat;
}

LONGINT ReadInt(Files::Rider& R) {
  INTEGER v = 0;
  Files::ReadInt(R, v);
  return v;
}

// Reads the font file f into F; metric forces a metric font. False when the
// file is not a font file or does not fit the format: a wrong tag or type,
// more than 32 runs or 256 characters, a run outside the codes 0 to 255, a
// character larger than a pattern can hold, or a file shorter than it says.
bool Internalize(Font F, Files::File f, bool metric) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  const LONGINT len = Files::Length(f);
  CHAR tag = 0, type = 0, skip = 0;
  Files::Read(R, tag);
  Files::Read(R, type);
  if (R.eof || tag != FontId || ORD(type) >= 2) return false;
  if (metric) type = 1;
  Files::Read(R, skip);
  Files::Read(R, skip);
  LONGINT height = ReadInt(R), minX = ReadInt(R), maxX = ReadInt(R), minY = ReadInt(R),
          maxY = ReadInt(R), nofRuns = ReadInt(R);
  if (nofRuns < 0 || nofRuns > MaxRuns) return false;
  RunRec runs[MaxRuns];
  LONGINT count = 0;
  for (LONGINT i = 0; i < nofRuns; ++i) {
    runs[i].beg = INTEGER(ReadInt(R));
    runs[i].end = INTEGER(ReadInt(R));
    if (runs[i].beg < 0 || runs[i].end > 256 || runs[i].beg > runs[i].end) return false;
    count += runs[i].end - runs[i].beg;
  }
  if (count > 256) return false;
  BoxRec boxes[256];
  int64_t rasterBytes = 0;
  for (LONGINT k = 0; k < count; ++k) {
    BoxRec& b = boxes[k];
    b.dx = INTEGER(ReadInt(R));
    b.x = INTEGER(ReadInt(R));
    b.y = INTEGER(ReadInt(R));
    b.w = INTEGER(ReadInt(R));
    b.h = INTEGER(ReadInt(R));
    if (b.w < 0 || b.w > 255 || b.h < 0 || b.h > 255) return false;
    rasterBytes += (b.w + 7) / 8 * b.h;
  }
  if (R.eof || Files::Pos(R) > len) return false;
  const bool raster = ORD(type) == 0;
  if (raster && Files::Pos(R) + rasterBytes > len) return false;

  FontIndex ind = new FontIndexDesc();
  Display::Pattern missing = MissingBox(raster);
  for (Box& b : ind->box) SetMissing(b, missing);
  // Each box reads its raster into its own pattern: runs may name a code
  // twice, and then the later box is the character's.
  Display::Pattern pats[256];
  LONGINT k = 0;
  for (LONGINT i = 0; i < nofRuns; ++i) {
    for (LONGINT code = runs[i].beg; code < runs[i].end; ++code, ++k) {
      const BoxRec& r = boxes[k];
      Box& b = ind->box[code];
      b.dx = r.dx;
      b.x = r.x;
      b.y = r.y;
      LONGINT n = (r.w + 7) / 8 * r.h;
      pats[k] = b.pat = NewBytes(size_t(n + 2));
      b.pat[0] = BYTE(r.w);
      b.pat[1] = BYTE(r.h);
    }
  }
  if (raster) {
    for (k = 0; k < count; ++k) {
      const BoxRec& r = boxes[k];
      Files::ReadBytes(R, pats[k] + 2, (r.w + 7) / 8 * r.h);
    }
    if (R.eof) return false;
  }
  F->type = BYTE(ORD(type));
  F->height = INTEGER(height);
  F->minX = INTEGER(minX);
  F->maxX = INTEGER(maxX);
  F->minY = INTEGER(minY);
  F->maxY = INTEGER(maxY);
  F->ind = ind;
  return true;
}

// Reads the file of that name when there is one: the font is loaded, or it
// becomes a substitute when the file cannot be read. False when there is no
// such file.
bool ReadFile(Font F, const char* name, bool metric);

// The font shares the characters and metrics of the default font.
void Substitute(Font F) {
  F->type = SubstituteType;
  if (Default != nullptr && Default != F && Default->ind != nullptr) {
    F->height = Default->height;
    F->minX = Default->minX;
    F->maxX = Default->maxX;
    F->minY = Default->minY;
    F->maxY = Default->maxY;
    F->ind = Default->ind;
  } else {
    // No default font to share: every code shows the missing-character box.
    FontIndex ind = new FontIndexDesc();
    Display::Pattern missing = MissingBox(true);
    for (Box& b : ind->box) SetMissing(b, missing);
    F->height = 12;
    F->minX = 0;
    F->maxX = 12;
    F->minY = -3;
    F->maxY = 9;
    F->ind = ind;
  }
  Kernel::WriteString("Missing: ");
  Kernel::WriteString(F->name);
  Kernel::WriteLn();
}

// The name a font without a file is looked for under, in mapped; false when
// the name has no mapping.
bool MapName(const char* name, char (&mapped)[32]) {
  if (std::strncmp(name, "Default", 7) == 0) {
    COPY(default_, mapped);
    APPEND(name + 7, mapped);
    return true;
  }
  if (conv && std::strncmp(name, "Syntax", 6) == 0) {
    COPY("Tavlin", mapped);
    int i = 6, j = 6;
    while (name[i] >= '0' && name[i] <= '9' && j < 31) mapped[j++] = name[i++];
    if (j < 31 && name[i] == 'j') {
      mapped[j++] = 'i';
      ++i;
    } else if (j < 31 && name[i] == 'm') {
      mapped[j++] = 'b';
      ++i;
    }
    mapped[j] = 0;
    APPEND(name + i, mapped);
    return true;
  }
  return false;
}

// A font is never written back: storing it would put a library block over
// its font file.
void KeepFile(Objects::Library L) { (void)L; }

}  // namespace

Font This(const char* name) {
  Objects::Library L = Objects::ThisLibrary(name);
  return IS<FontDesc>(L) ? static_cast<Font>(L) : nullptr;
}

Font ThisStored(const char* name) {
  Objects::Library L = Objects::ThisStoredLibrary(name);
  return IS<FontDesc>(L) ? static_cast<Font>(L) : nullptr;
}

void GetChar(Font F, CHAR ch, INTEGER& dx, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h,
             Display::Pattern& pat) {
  if (F == nullptr || F->GetObj == nullptr) return;
  Objects::Object obj = nullptr;
  F->GetObj(F, INTEGER(ORD(ch)), obj);
  if (Char c = AS<Char>(obj)) {
    dx = c->dx;
    x = c->x;
    y = c->y;
    w = c->w;
    h = c->h;
    pat = c->pat;
  }
}

void GetCharObj(Objects::Library L, INTEGER ref, Objects::Object& obj) {
  obj = nullptr;
  FontIndex ind = AS<FontIndex>(L->ind);
  if (ind == nullptr || ref < 0 || ref > 255) return;
  const Box& b = ind->box[ref];
  if (b.pat == nullptr) return;
  theChar->dx = b.dx;
  theChar->x = b.x;
  theChar->y = b.y;
  theChar->w = b.pat[0];
  theChar->h = b.pat[1];
  theChar->pat = b.pat;
  obj = theChar;
}

const Box* CharTable(Objects::Library L) {
  if (L == nullptr || L->GetObj != &GetCharObj || !IS<FontDesc>(L)) return nullptr;
  FontIndex ind = AS<FontIndex>(L->ind);
  return ind != nullptr ? ind->box : nullptr;
}

void Load(Objects::Library L) {
  Font F = AS<Font>(L);
  if (F == nullptr) return;
  char name[32];
  COPY(F->name, name);
  if (ReadFile(F, name, false)) return;
  char mapped[32];
  if (MapName(name, mapped)) {
    COPY(mapped, F->name);
    COPY(mapped, name);
    if (ReadFile(F, name, false)) return;
  }
  int n = LEN0(name, 32);
  if (n > 7 && name[n - 8] == '.' && name[n - 7] == 'M' && name[n - 6] == 'd') {
    char printer[32];
    COPY(name, printer);
    printer[n - 7] = 'P';
    printer[n - 6] = 'r';
    if (ReadFile(F, printer, true)) return;
  }
  Substitute(F);
}

namespace {

bool ReadFile(Font F, const char* name, bool metric) {
  Files::File f = Files::Old(name);
  if (f == nullptr) return false;
  if (!Internalize(F, f, metric)) Substitute(F);
  return true;
}

}  // namespace

Objects::Library New() {
  Font F = new FontDesc();
  Objects::OpenLibrary(F);
  F->Load = &Load;
  F->GetObj = &GetCharObj;
  F->Store = &KeepFile;
  F->ind = new FontIndexDesc();
  return F;
}

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  Files::Body();
  Objects::Body();
  Display::Body();
  FontId = CHR(0xDB);
  theChar = new CharDesc();
  char val[32] = {0};
  Kernel::GetConfig("FontConv", val);
  conv = val[0] != '0';
  COPY("Tavlin", default_);
  Objects::Register("Fnt", &New);
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Fonts
