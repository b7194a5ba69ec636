/*
 * Reads X pixmaps, which are C source text, into pictures, and keeps a list of colour names
 * defined by the user. LoadXPM takes the parts in the order of the text: magic comment, name,
 * values string, colour lines, pixel strings, each starting where the one before left the rider.
 * After the magic comment they read through ScanChar, whose inString flag tells them where strings
 * begin and end. XpmColor fills the globals charMap (keys) and colorMap (colours) line by line,
 * and a KeyTable built from both turns pixel keys into colours. DefineColors and CopyColors fill
 * the name list, which is searched before the names of ColorModels.
 */
#include "pictures/XPM.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "pictures/ColorModels.hpp"
#include "texts/In.hpp"
#include "texts/Out.hpp"
#include "texts/Strings.hpp"

namespace XPM {

// Head of the list of user colours, the newest first.
ColorEntry colorEntry;
const char* xpmLogo;
const char* noColor;
// The keys of the colour lines one after another without separators: with cpp characters a key,
// key k starts at k * cpp. A 0 ends the list.
char* charMap;
// The picture colour of colour line k, parallel to the keys in charMap.
INTEGER colorMap[256];

namespace {

bool done;

using Pictures::Picture;

constexpr CHAR CR = '\r', LF = '\n', quote = '"';
constexpr int nameCap = 60;    // a picture's name of at most 59 characters
constexpr int maxCpp = 64;     // characters of one key
constexpr int digitsCap = 48;  // hexadecimal digits of one colour value

// Line ends are dropped even inside strings. At the end of the data the result means nothing, so
// callers test r.eof.
CHAR RawChar(Rider& r) {
  CHAR ch = 0;
  do r.Read(ch);
  while (!r.eof && (ch == CR || ch == LF));
  return ch;
}

// Characters up to the end of the current string.
void LeaveString(Rider& r) {
  while (r.inString && !r.eof) ScanChar(r);
}

// The first character inside the next string; 0 at the end.
CHAR EnterString(Rider& r) {
  LeaveString(r);
  CHAR ch = 0;
  while (!r.eof && !r.inString) ch = ScanChar(r);
  return r.eof ? CHAR(0) : ch;
}

bool Blank(CHAR ch) { return ch == ' ' || ch == '\t'; }
bool Alnum(CHAR ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}
int HexDigit(CHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Unknown(const char* name) {
  Out::String("color \"");
  Out::String(name);
  Out::String("\" is unknown.");
  Out::Ln();
}

// Adds a user colour name, or gives the one of that name the new colour.
void Define(const char* name, REAL r, REAL g, REAL b) {
  // An existing entry is changed in place, so a name stands in the list at most once.
  ColorEntry e = FindUserColor(name);
  if (e == nullptr) {
    e = new ColorEntryDesc();
    COPY(name, e->name);
    e->next = colorEntry;
    colorEntry = e;
  }
  e->r = r;
  e->g = g;
  e->b = b;
}

// A colour value "#rgb" or "%hsv" of t DIV 3 digits a component.
void HexColour(Rider& r, REAL c[3]) {
  char d[digitsCap];
  int n = 0;
  CHAR ch = ScanChar(r);
  for (; HexDigit(ch) >= 0 && r.inString; ch = ScanChar(r)) {
    if (n < digitsCap) d[n++] = ch;
  }
  // Six digits give k = 2, three give 1 and twelve give 4. With "#ff8000" top is 255 and the
  // components become 1, 128/255 and 0. Five digits also give k = 2, the last component then
  // having one digit; no digits give k = 0 and three zeros.
  int k = (n + 1) / 3;  // the character that ended the digits counts
  double top = std::pow(16.0, k) - 1;
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    for (int j = i * k; j < (i + 1) * k && j < n; ++j) v = v * 16 + HexDigit(d[j]);
    c[i] = top > 0 ? REAL(v / top) : 0;
  }
}

LONGINT Load(Objects::FileMsg& M, Picture P) {
  return Converters::LoadChars<Rider>(M, P, &OpenRider, &LoadXPM);
}

}  // namespace

void OpenRider(Files::Rider& R, Rider& r, LONGINT start) {
  Converters::OpenCharRider(R, r, start, false);
  // Scanning must start outside a string, or every quote would be taken the wrong way round.
  r.inString = false;
}

// Gives the next character that is not a quote, a line end or, outside strings, part of a comment;
// 0 at the end. A quote flips inString and the character after it is returned, so a caller learns
// of a string's end only together with the first character behind it.
CHAR ScanChar(Rider& r) {
  CHAR ch = RawChar(r);
  for (;;) {
    if (r.eof) return 0;
    if (ch == quote) {
      r.inString = !r.inString;
      ch = RawChar(r);
      continue;
    }
    if (r.inString || ch != '/') return ch;
    // A slash outside a string needs one character of lookahead. If no star follows, the rider
    // goes back so that this character is read again by the next call.
    LONGINT at = r.Pos();
    CHAR next = RawChar(r);
    if (next != '*') {
      r.Set(at);
      return ch;
    }
    CHAR last = 0;
    ch = 0;
    while (!r.eof && !(last == '*' && ch == '/')) {
      last = ch;
      r.Read(ch);
    }
    // The loop then examines this character afresh, as a quote or another comment may follow
    // directly.
    ch = RawChar(r);
  }
}

BOOLEAN MagicString(Rider& r) {
  CHAR ch = RawChar(r);
  for (const char* p = xpmLogo; *p != 0; ++p) {
    if (r.eof || ch != *p) return false;
    // Nothing is read after the last character of the logo, so the rider stands right behind it.
    if (p[1] != 0) r.Read(ch);
  }
  // Skips the line ends after the logo: the first other character is read and then given back. At
  // the end of the data there is none to give back, and the old position is restored.
  LONGINT at = r.Pos();
  RawChar(r);
  r.Set(r.eof ? at : r.Pos() - 1);
  return true;
}

void XpmName(Rider& r, char* name) {
  CHAR ch = ScanChar(r);
  while (!r.eof && ch != '*') ch = ScanChar(r);
  ch = ScanChar(r);
  while (!r.eof && Blank(ch)) ch = ScanChar(r);
  int n = 0;
  while (!r.eof && !Blank(ch) && ch != '[') {
    if (n < nameCap - 1) name[n++] = ch;
    ch = ScanChar(r);
  }
  name[n] = 0;
}

// Values the string does not hold keep what the caller set. For "16 16 2 1", the 1 is ended by the
// comma behind the closing quote, and the method returns there; further values after a fourth are
// skipped up to the next comma.
void XpmAttr(Rider& r, LONGINT& width, LONGINT& height, LONGINT& ncolors, LONGINT& cpp) {
  CHAR ch = ScanChar(r);
  while (!r.eof && ch != '{') ch = ScanChar(r);
  LONGINT* v[4] = {&width, &height, &ncolors, &cpp};
  for (LONGINT* p : v) {
    ch = ScanChar(r);
    while (!r.eof && Blank(ch)) ch = ScanChar(r);
    char s[16];
    int n = 0;
    while (!r.eof && !Blank(ch) && ch != ',') {
      if (n < 15) s[n++] = ch;
      ch = ScanChar(r);
    }
    s[n] = 0;
    *p = Converters::Decimal(s);
    if (ch == ',') return;  // the values string has ended
  }
  while (!r.eof && ch != ',') ch = ScanChar(r);
}

void XpmColor(Rider& r, Picture P, LONGINT ncolors, LONGINT cpp, INTEGER background,
              BOOLEAN remap) {
  // The limit of 256 is the length of colorMap; LoadXPM sizes charMap by the same minimum.
  for (LONGINT k = 0; k < std::min<LONGINT>(256, ncolors) && !r.eof; ++k) {
    charMap[k * cpp] = EnterString(r);
    for (LONGINT i = 1; i < cpp; ++i) charMap[k * cpp + i] = ScanChar(r);
    // Stays in force when the line has no "c" pair or its colour is noColor.
    colorMap[k] = background;
    // The "c" pair of the line.
    CHAR prev = 0, ch = ScanChar(r);
    // Starts behind the key with prev at 0, so a key that ends in c is not mistaken for the
    // keyword.
    while (r.inString && !(prev == 'c' && Blank(ch)) && !r.eof) {
      prev = ch;
      ch = ScanChar(r);
    }
    while (r.inString && Blank(ch)) ch = ScanChar(r);
    if (!r.inString || r.eof) continue;
    REAL c[3] = {1, 1, 1};
    bool hsv = ch == '%';
    if (ch == '#' || ch == '%') {
      HexColour(r, c);
    } else {
      char name[32];
      int n = 0;
      for (; Alnum(ch) && r.inString; ch = ScanChar(r)) {
        if (n < 31) name[n++] = ch;
      }
      name[n] = 0;
      if (Strings::CAPCompare(name, noColor)) {
        LeaveString(r);
        continue;
      }
      BOOLEAN found = false;
      GetColorEntry(name, c[0], c[1], c[2], found);
      if (!found) {
        Unknown(name);
        // An unknown name is reported and shown as white; the load goes on.
        c[0] = c[1] = c[2] = 1;
      }
    }
    LeaveString(r);
    if (remap) {
      if (hsv) ColorModels::HSVToRGB(c[0] * 360, c[1], c[2], c[0], c[1], c[2]);
      INTEGER index, R, G, B;
      ColorModels::RGBToPalette(c[0], c[1], c[2], index, R, G, B, k == 0);
      Pictures::SetColor(P, index, R, G, B);
      colorMap[k] = index;
    } else {
      INTEGER R, G, B;
      ColorModels::RGBToColor(c[0], c[1], c[2], R, G, B);
      Pictures::SetColor(P, INTEGER(k), R, G, B);
      colorMap[k] = INTEGER(k);
    }
  }
}

namespace {

// The next character of a pixel string: an ordinary character inside the
// string is taken at once, anything else (a line end, a quote, the end of
// the data) goes the way of ScanChar.
CHAR PixelChar(Rider& r) {
  CHAR ch = 0;
  r.Read(ch);
  if (r.eof) return 0;
  if (r.inString && ch != quote && ch != CR && ch != LF) return ch;
  // The character is given back because ScanChar has to meet the quote itself to flip inString.
  r.Set(r.Pos() - 1);
  return ScanChar(r);
}

// The colour of each key of the colour lines, looked up in one step: keys
// of one or two characters index a table, longer ones are hashed. Where
// keys repeat, the first line wins, as a search from the first line finds.
class KeyTable {
 public:
  // The keys are not copied, so they must outlive the table, and colorMap must be filled before.
  KeyTable(const char* keys, LONGINT n, LONGINT cpp, INTEGER background)
      : keys_(keys), cpp_(size_t(cpp)), background_(background) {
    if (cpp_ <= 2) {
      direct_.assign(size_t(1) << (8 * cpp_), background);
      // Runs from the last line to the first, so that the first of equal keys is written last and
      // stays.
      for (LONGINT k = n - 1; k >= 0; --k) direct_[Code(keys + k * cpp)] = colorMap[k];
      return;
    }
    // A power of two lets Slot use a mask, and at least twice as many slots as keys leaves empty
    // ones, without which its search for an absent key would not end. For 100 keys the size is
    // 256.
    size_t size = 16;
    while (size < size_t(2 * n)) size *= 2;
    slots_.assign(size, -1);
    for (LONGINT k = 0; k < n; ++k) {
      size_t i = Slot(keys + k * cpp);
      if (slots_[i] < 0) slots_[i] = INTEGER(k);
    }
  }
  INTEGER Colour(const char* key) const {
    if (cpp_ <= 2) return direct_[Code(key)];
    INTEGER k = slots_[Slot(key)];
    return k < 0 ? background_ : colorMap[k];
  }

 private:
  size_t Code(const char* key) const {
    // The key "ab" gives 0x61 << 8 | 0x62 = 0x6162. BYTE keeps characters above 127 from becoming
    // negative indices.
    size_t c = BYTE(key[0]);
    return cpp_ == 1 ? c : c << 8 | BYTE(key[1]);
  }
  static size_t Hash(const char* key, size_t n) {
    size_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ BYTE(key[i])) * 16777619u;
    return h;
  }
  // The slot of key: the first one that is empty or holds the same key.
  size_t Slot(const char* key) const {
    size_t mask = slots_.size() - 1, i = Hash(key, cpp_) & mask;
    while (slots_[i] >= 0 && std::memcmp(keys_ + size_t(slots_[i]) * cpp_, key, cpp_) != 0) {
      i = (i + 1) & mask;
    }
    return i;
  }
  const char* keys_;
  size_t cpp_;
  INTEGER background_;
  std::vector<INTEGER> direct_, slots_;
};

void ReadRow(Rider& r, LONGINT y, LONGINT width, LONGINT cpp, const KeyTable& table, Picture P) {
  BYTE* row = Converters::Row(P, y);
  char key[maxCpp];
  // EnterString has already read the first character of the first key, hence the start at 1 below
  // for x = 0.
  key[0] = EnterString(r);
  for (LONGINT x = 0; x < width && !r.eof; ++x) {
    for (LONGINT i = x == 0 ? 1 : 0; i < cpp; ++i) key[i] = PixelChar(r);
    row[x] = BYTE(table.Colour(key));
  }
  // Passes over characters beyond the width, so that the next row starts with its own string.
  LeaveString(r);
}

}  // namespace

void XpmLine(Rider& r, LONGINT y, LONGINT width, LONGINT cpp, INTEGER background, Picture P) {
  // The table is built anew on each call; LoadXPM builds one for all rows instead.
  KeyTable table(charMap, LEN0(charMap) / cpp, cpp, background);
  ReadRow(r, y, width, cpp, table, P);
}

ColorEntry FindUserColor(const char* name) {
  for (ColorEntry e = colorEntry; e != nullptr; e = e->next) {
    if (Strings::CAPCompare(e->name, name)) return e;
  }
  return nullptr;
}

void GetColorEntry(const char* name, REAL& r, REAL& g, REAL& b, BOOLEAN& found) {
  if (ColorEntry e = FindUserColor(name)) {
    r = e->r;
    g = e->g;
    b = e->b;
    found = true;
    return;
  }
  ColorModels::StrToRGB(name, r, g, b, found);
}

void LoadXPM(Rider& r, INTEGER background, BOOLEAN remap, Picture P) {
  LONGINT start = r.Pos();
  if (!MagicString(r)) {
    r.Set(start);
    return;
  }
  char name[nameCap];
  XpmName(r, name);
  LONGINT w = 0, h = 0, ncolors = 0, cpp = 0;
  XpmAttr(r, w, h, ncolors, cpp);
  Out::String("X PixMap \"");
  Out::String(name);
  Out::String("\" ");
  Out::Int(w, 0);
  Out::Char('*');
  Out::Int(h, 0);
  Out::String(", ");
  Out::Int(ncolors, 0);
  Out::String(" colors.");
  Out::Ln();
  if (!Converters::Fits(w, h)) {
    Converters::Refuse(Converters::tooLarge);
    return;
  }
  // The upper limit is the size of the key buffer in ReadRow; a cpp of 0 would divide by zero
  // where the keys are counted.
  if (cpp < 1 || cpp > maxCpp || ncolors < 0) {
    Converters::Refuse("characters per pixel not supported");
    return;
  }
  // Must come before XpmColor, which sets colours in P.
  Pictures::Create(P, INTEGER(w), INTEGER(h), Pictures::colorD);
  if (P->depth == 0) {
    Converters::Refuse("not enough memory");
    return;
  }
  LONGINT lines = std::min<LONGINT>(256, ncolors);
  charMap = static_cast<char*>(static_cast<void*>(NewBytes(size_t(lines * cpp + 1))));
  XpmColor(r, P, ncolors, cpp, background, remap);
  // A key cut by the end of the data must not end the key list early.
  for (LONGINT i = 0; i < lines * cpp; ++i) {
    if (charMap[i] == 0) charMap[i] = CHR(1);
  }
  KeyTable table(charMap, LEN0(charMap) / cpp, cpp, background);
  // The first pixel string is the top row, which has the highest y. If the data ends early, the
  // remaining rows stay as Create left them.
  for (LONGINT y = h - 1; y >= 0 && !r.eof; --y) ReadRow(r, y, w, cpp, table, P);
}

void DefineColors() {
  Out::String("XPM.DefineColors");
  Out::Ln();
  In::Open();
  for (;;) {
    char name[32];
    REAL c[3];
    In::String(name);
    for (REAL& x : c) In::Real(x);
    if (!In::Done) return;
    // A component outside 0 to 1 drops this entry without a message, and reading goes on with the
    // next.
    if (std::any_of(c, c + 3, [](REAL x) { return x < 0 || x > 1; })) continue;
    Define(name, c[0], c[1], c[2]);
    Out::String(name);
    Out::String(" defined");
    Out::Ln();
  }
}

void CopyColors() {
  Out::String("XPM.CopyColors");
  Out::Ln();
  In::Open();
  for (;;) {
    char from[32], to[32];
    In::String(from);
    CHAR ch = ' ';
    while (In::Done && Blank(ch)) In::Char(ch);
    // The list of pairs "from => to" ends at the first text that does not have this form.
    if (ch != '=') return;
    In::Char(ch);
    if (ch != '>') return;
    In::String(to);
    if (!In::Done) return;
    REAL r, g, b;
    BOOLEAN found = false;
    GetColorEntry(from, r, g, b, found);
    if (!found) {
      Unknown(from);
      continue;
    }
    // The components are copied, so a later change of the source name leaves the new one as it is.
    Define(to, r, g, b);
    Out::String(from);
    Out::String(" => ");
    Out::String(to);
    Out::String(" copying");
    Out::Ln();
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  // A second run would empty the list of user colours and drop the keys.
  if (done) return;
  done = true;
  Files::Body();
  Texts::Body();
  Pictures::Body();
  In::Body();
  Out::Body();
  ColorModels::Body();
  colorEntry = nullptr;
  xpmLogo = "/* XPM */";
  noColor = "None";
  charMap = nullptr;
  for (INTEGER& c : colorMap) c = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InitPicture", &InitPicture},
                                   {"NewPicture", &NewPicture},
                                   {"DefineColors", &DefineColors},
                                   {"CopyColors", &CopyColors}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace XPM
