#include "textgadgets/EditTools.hpp"

#include <cstring>

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/ByteMap.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"
#include "texts/Attributes.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace EditTools {

LONGINT lastTime;
Texts::Writer W, WR;

namespace {

bool done;

constexpr CHAR CR = 0x0D, LF = 0x0A, TAB = 0x09;
constexpr CHAR any = '?';
constexpr int backupField = 64;  // the backup name: the document's name and ".Bak"

using Messages::Send;

// ---- The selection a command acts on

struct Selection {
  Texts::Text text = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
};

// The most recent selection, when it is not older than the last one acted on.
bool TakeSelection(Selection& s) {
  Tavlin::GetSelection(s.text, s.beg, s.end, s.time);
  return s.text != nullptr && s.time >= 0 && s.time >= lastTime;
}

// The writer back in the looks of a new writer, for reports and new texts.
void DefaultLooks() {
  Texts::SetFont(W, Fonts::Default);
  Texts::SetColor(W, 15);
  Texts::SetOffset(W, 0);
}

// ---- Runs

// The end of the run from p (before end) of characters whose value of key
// equals that of the character at p, and that value.
template <typename Key>
LONGINT RunEnd(Texts::Text T, LONGINT p, LONGINT end, Key key, decltype(key(Texts::Reader{}))& value) {
  Texts::Reader R;
  Texts::OpenReader(R, T, p);
  CHAR buf[256];
  LONGINT q = p;
  bool first = true;
  while (q < end) {
    LONGINT n = Texts::ReadRun(R, buf, std::min<LONGINT>(sizeof buf, end - q));
    if (n == 0) break;
    auto k = key(R);
    if (first) value = k;
    else if (k != value) break;
    first = false;
    q += n;
  }
  return q;
}

// Calls change(run start, run end, value) for every run of [beg, end) of T
// with one value of key.
template <typename Key, typename Change>
void EachRun(Texts::Text T, LONGINT beg, LONGINT end, Key key, Change change) {
  if (T == nullptr) return;
  end = std::min(end, T->len);
  for (LONGINT p = std::max<LONGINT>(beg, 0); p < end;) {
    decltype(key(Texts::Reader{})) value{};
    LONGINT q = RunEnd(T, p, end, key, value);
    if (q <= p) break;
    change(p, q, value);
    p = q;
  }
}

Objects::Library LibOf(const Texts::Reader& R) { return R.lib; }
INTEGER ColOf(const Texts::Reader& R) { return INTEGER(R.col); }
INTEGER VoffOf(const Texts::Reader& R) { return INTEGER(R.voff); }

// Gives every font run of the stretch the font that rename makes of its
// name, when there is one.
template <typename Rename>
void EachFontRun(Texts::Text T, LONGINT beg, LONGINT end, Rename rename) {
  EachRun(T, beg, end, LibOf, [&](LONGINT p, LONGINT q, Objects::Library lib) {
    if (!IsFont(lib)) return;
    char name[fontNameLen] = {};
    if (!rename(lib->name, name)) return;
    Fonts::Font f = ThisFont(name);
    if (f != nullptr && f != lib) Texts::ChangeLooks(T, p, q, SETOF(Texts::font), f, 0, 0);
  });
}

// A name given as a parameter that fits into a font name.
bool FitsName(const char* s) { return LEN0(s, 64) < fontNameLen; }

}  // namespace

// ---- Font names

void SplitFontName(const char* name, INTEGER& i, INTEGER& j, INTEGER& size) {
  INTEGER n = INTEGER(LEN0(name, fontNameLen));
  i = 0;
  while (i < n && !Strings::IsDigit(name[i])) ++i;
  j = i;
  size = 0;
  while (j < n && Strings::IsDigit(name[j])) {
    size = INTEGER(uint16_t(size * 10 + (name[j] - '0')));
    ++j;
  }
}

bool CombineFontName(const char* prefix, const char* suffix, INTEGER i, INTEGER j, INTEGER size,
                     char (&name)[fontNameLen]) {
  size = std::clamp<INTEGER>(size, 6, 128);
  char digits[8];
  Strings::IntToStr(size, digits);
  int plen = LEN0(prefix, 64), slen = LEN0(suffix, 64);
  int head = std::min<int>(i, plen), tail = slen - std::min<int>(j, slen);
  name[0] = 0;
  if (head + LEN0(digits) + tail >= fontNameLen) return false;
  int k = 0;
  for (int m = 0; m < head; ++m) name[k++] = prefix[m];
  for (int m = 0; digits[m] != 0; ++m) name[k++] = digits[m];
  for (int m = std::min<int>(j, slen); m < slen; ++m) name[k++] = suffix[m];
  name[k] = 0;
  return true;
}

Fonts::Font ThisFont(const char* name) {
  Fonts::Font f = Fonts::This(name);
  // A font without a file of its own only shows the default font's characters.
  if (f == nullptr || f->type == Fonts::SubstituteType) return nullptr;
  if (STREQ(f->name, name) || Strings::Prefix("Default", name)) return f;
  return nullptr;
}

BOOLEAN IsFont(Objects::Library lib) { return lib != nullptr && IS<Fonts::FontDesc>(lib); }

// ---- Looks, run by run

void IncFontSize(Texts::Text T, LONGINT beg, LONGINT end, INTEGER n) {
  EachFontRun(T, beg, end, [n](const char* old, char (&name)[fontNameLen]) {
    INTEGER i, j, s;
    SplitFontName(old, i, j, s);
    int to = s + n;
    return i < j && 6 <= to && to <= 96 && CombineFontName(old, old, i, j, INTEGER(to), name);
  });
}

void ChangeFontSize(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to) {
  EachFontRun(T, beg, end, [from, to](const char* old, char (&name)[fontNameLen]) {
    INTEGER i, j, s;
    SplitFontName(old, i, j, s);
    return i < j && (s == from || from == -1) && CombineFontName(old, old, i, j, to, name);
  });
}

void ChangeFontStyle(Texts::Text T, LONGINT beg, LONGINT end, CHAR from, CHAR to) {
  EachFontRun(T, beg, end, [from, to](const char* old, char (&name)[fontNameLen]) {
    INTEGER i, j, s;
    SplitFontName(old, i, j, s);
    if (i >= j) return false;
    CHAR st = old[j];
    if (st != from && from != any) return false;
    if (st == to) return false;
    COPY(old, name);
    int n = LEN0(name);
    if (st == '.' || st == 0) {  // no style letter: to goes in after the size
      if (n + 1 >= fontNameLen) return false;
      for (int k = n; k >= j; --k) name[k + 1] = name[k];
      name[j] = to;
    } else if (to == '.') {
      for (int k = j; k < n; ++k) name[k] = name[k + 1];
    } else {
      name[j] = to;
    }
    return true;
  });
}

void ChangeFontFamily(Texts::Text T, LONGINT beg, LONGINT end, const char* from, const char* to) {
  EachFontRun(T, beg, end, [from, to](const char* old, char (&name)[fontNameLen]) {
    INTEGER i, j, s;
    SplitFontName(old, i, j, s);
    if (i >= j) return false;
    char family[fontNameLen];
    COPY(old, family);
    family[i] = 0;
    if (!STREQ(family, from) && from[0] != any) return false;
    INTEGER i2, j2, s2;
    SplitFontName(to, i2, j2, s2);
    return CombineFontName(to, old, i2, j, s, name);
  });
}

void ChangeFont(Texts::Text T, LONGINT beg, LONGINT end, const char* from, const char* to) {
  EachFontRun(T, beg, end, [from, to](const char* old, char (&name)[fontNameLen]) {
    if (!STREQ(old, from) && !STREQ(from, "?")) return false;
    COPY(to, name);
    return true;
  });
}

void ChangeCol(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to) {
  EachRun(T, beg, end, ColOf, [&](LONGINT p, LONGINT q, INTEGER col) {
    if (col == from || from == -1) Texts::ChangeLooks(T, p, q, SETOF(Texts::color), nullptr, BYTE(to), 0);
  });
}

void Changevoff(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to) {
  EachRun(T, beg, end, VoffOf, [&](LONGINT p, LONGINT q, INTEGER voff) {
    if (voff == from || from == -1)
      Texts::ChangeLooks(T, p, q, SETOF(Texts::offset), nullptr, 0, SHORTINT(to));
  });
}

void Incvoff(Texts::Text T, LONGINT beg, LONGINT end, INTEGER n) {
  EachRun(T, beg, end, VoffOf, [&](LONGINT p, LONGINT q, INTEGER voff) {
    Texts::ChangeLooks(T, p, q, SETOF(Texts::offset), nullptr, 0, SHORTINT(uint8_t(voff + n)));
  });
}

void SkipArrow(Texts::Scanner& S) {
  Texts::Scan(S);
  if (Params::IsChar(S, '=')) {
    Texts::Scan(S);
    if (Params::IsChar(S, '>')) {
      Texts::Scan(S);
      return;
    }
  }
  S.class_ = Texts::Inval;
}

// ---- The commands on the selection

namespace {

// An integer from lo to hi, or "?" (-1) when wildcard.
bool IntItem(const Texts::Scanner& S, INTEGER lo, INTEGER hi, bool wildcard, INTEGER& v) {
  if (wildcard && Params::IsChar(S, any)) {
    v = -1;
    return true;
  }
  if (S.class_ != Texts::Int || S.i < lo || S.i > hi) return false;
  v = INTEGER(S.i);
  return true;
}

// A name that fits into a font name, or "?" when wildcard.
bool NameItem(const Texts::Scanner& S, bool wildcard, char (&s)[fontNameLen]) {
  if (wildcard && Params::IsChar(S, any)) {
    COPY("?", s);
    return true;
  }
  if (S.class_ != Texts::Name || !FitsName(S.s)) return false;
  COPY(S.s, s);
  return true;
}

// A style: the first character of a name, or a single character.
bool StyleItem(const Texts::Scanner& S, CHAR& c) {
  if (S.class_ == Texts::Name) c = S.s[0];
  else if (S.class_ == Texts::Char) c = S.c;
  else return false;
  return true;
}

// Reads "from => to" pairs and applies each to the whole selection; a from
// that does not fit ends the command, a to that does not fit becomes the
// from of the next pair.
template <typename Value, typename From, typename To, typename Apply>
void Pairs(From from, To to, Apply apply) {
  Texts::Scanner S;
  LONGINT parEnd = 0;
  if (!Params::Open(S, parEnd) || S.line != 0) return;
  Selection sel;
  if (!TakeSelection(sel)) return;
  for (;;) {
    Value a{}, b{};
    if (!from(S, a)) return;
    SkipArrow(S);
    if (to(S, b)) {
      apply(sel, a, b);
      lastTime = sel.time;
      Texts::Scan(S);
    }
  }
}

// Takes one integer n from lo to hi and applies it to the selection.
template <typename Apply>
void Increment(INTEGER lo, INTEGER hi, Apply apply) {
  Texts::Scanner S;
  LONGINT parEnd = 0;
  if (!Params::Open(S, parEnd) || S.line != 0) return;
  INTEGER n = 0;
  Selection sel;
  if (!IntItem(S, lo, hi, false, n) || !TakeSelection(sel)) return;
  apply(sel, n);
  lastTime = sel.time;
}

using Name = char[fontNameLen];

}  // namespace

void IncSize() {
  Increment(-6, 6, [](Selection& s, INTEGER n) { IncFontSize(s.text, s.beg, s.end, n); });
}

void ChangeSize() {
  Pairs<INTEGER>([](Texts::Scanner& S, INTEGER& v) { return IntItem(S, 6, 96, true, v); },
                 [](Texts::Scanner& S, INTEGER& v) { return IntItem(S, 6, 96, false, v); },
                 [](Selection& s, INTEGER a, INTEGER b) { ChangeFontSize(s.text, s.beg, s.end, a, b); });
}

void ChangeStyle() {
  Pairs<CHAR>(StyleItem, StyleItem,
              [](Selection& s, CHAR a, CHAR b) { ChangeFontStyle(s.text, s.beg, s.end, a, b); });
}

namespace {

struct FontName {
  Name s;
};

template <typename Apply>
void NamePairs(Apply apply) {
  Pairs<FontName>([](Texts::Scanner& S, FontName& v) { return NameItem(S, true, v.s); },
                  [](Texts::Scanner& S, FontName& v) { return NameItem(S, false, v.s); },
                  [&](Selection& s, const FontName& a, const FontName& b) { apply(s, a.s, b.s); });
}

}  // namespace

void ChangeFamily() {
  NamePairs([](Selection& s, const char* a, const char* b) { ChangeFontFamily(s.text, s.beg, s.end, a, b); });
}

void Change() {
  NamePairs([](Selection& s, const char* a, const char* b) { ChangeFont(s.text, s.beg, s.end, a, b); });
}

void ChangeColor() {
  Pairs<INTEGER>([](Texts::Scanner& S, INTEGER& v) { return IntItem(S, 0, 255, true, v); },
                 [](Texts::Scanner& S, INTEGER& v) { return IntItem(S, 0, 255, false, v); },
                 [](Selection& s, INTEGER a, INTEGER b) { ChangeCol(s.text, s.beg, s.end, a, b); });
}

void ChangeVoff() {
  Pairs<INTEGER>([](Texts::Scanner& S, INTEGER& v) { return IntItem(S, -32, 32, true, v); },
                 [](Texts::Scanner& S, INTEGER& v) { return IntItem(S, -32, 32, false, v); },
                 [](Selection& s, INTEGER a, INTEGER b) { Changevoff(s.text, s.beg, s.end, a, b); });
}

void IncVoff() {
  Increment(-32, 32, [](Selection& s, INTEGER n) { Incvoff(s.text, s.beg, s.end, n); });
}

// ---- Case

namespace {

// Rewrites [beg, end) of T with map applied to the characters of fonts.
template <typename Map>
void Rewrite(Texts::Text T, LONGINT beg, LONGINT end, Map map) {
  if (T == nullptr) return;
  beg = std::max<LONGINT>(beg, 0);
  end = std::min(end, T->len);
  if (beg >= end) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  CHAR ch = 0;
  for (LONGINT p = beg; p < end; ++p) {
    Texts::Read(R, ch);
    Texts::SetFont(W, R.lib);
    Texts::SetColor(W, R.col);
    Texts::SetOffset(W, R.voff);
    Texts::Write(W, IsFont(R.lib) ? map(ch) : ch);
  }
  Texts::Delete(T, beg, end);
  Texts::Insert(T, beg, W.buf);
  DefaultLooks();
}

template <typename Map>
void CaseCommand(Map map) {
  Selection sel;
  if (!TakeSelection(sel)) return;
  lastTime = sel.time;
  Rewrite(sel.text, sel.beg, sel.end, map);
}

CHAR Flip(CHAR c) {
  CHAR u = Strings::UpperCh(c);
  return u != c ? u : Strings::LowerCh(c);
}

}  // namespace

void upper(Texts::Text T, LONGINT beg, LONGINT end) { Rewrite(T, beg, end, Strings::UpperCh); }
void lower(Texts::Text T, LONGINT beg, LONGINT end) { Rewrite(T, beg, end, Strings::LowerCh); }
void flipCase(Texts::Text T, LONGINT beg, LONGINT end) { Rewrite(T, beg, end, Flip); }

void Upper() { CaseCommand(Strings::UpperCh); }
void Lower() { CaseCommand(Strings::LowerCh); }
void FlipCase() { CaseCommand(Flip); }

// ---- The marked document

namespace {

// The text that the main gadget of D shows, or none.
Texts::Text DocText(Documents::Document D) {
  if (D == nullptr || D->dsc == nullptr) return nullptr;
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.obj = nullptr;
  L.res = -1;
  Send(D->dsc, L);
  return AS<Texts::Text>(L.obj);
}

}  // namespace

void RemoveObjects() {
  Texts::Text T = DocText(Documents::MarkedDoc());
  if (T == nullptr) return;
  Texts::Reader R;
  CHAR ch = 0;
  LONGINT p = 0;
  Texts::OpenReader(R, T, 0);
  while (p < T->len) {
    Texts::Read(R, ch);
    if (IsFont(R.lib)) {
      ++p;
    } else {
      Texts::Delete(T, p, p + 1);
      Texts::OpenReader(R, T, p);
    }
  }
}

// ---- Counting

void Count(Texts::Text T, LONGINT beg, LONGINT end, LONGINT& words, LONGINT& crs,
           LONGINT& objects) {
  words = crs = objects = 0;
  if (T == nullptr) return;
  beg = std::max<LONGINT>(beg, 0);
  end = std::min(end, T->len);
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  CHAR buf[256];
  bool inWord = false;
  for (LONGINT p = beg; p < end;) {
    LONGINT n = Texts::ReadRun(R, buf, std::min<LONGINT>(sizeof buf, end - p));
    if (n == 0) break;
    bool font = IsFont(R.lib);
    for (LONGINT k = 0; k < n; ++k) {
      CHAR c = buf[k];
      if (ORD(c) > ' ') {
        if (!inWord) ++words;
        inWord = true;
        continue;
      }
      inWord = false;
      if (!font) ++objects;
      else if (c == CR) ++crs;
    }
    p += n;
  }
}

void GetMainArg(Texts::Scanner& S, LONGINT& beg, LONGINT& end) {
  Texts::Text T = nullptr;
  S.class_ = Texts::Inval;
  if (!Params::Text(T, beg)) return;
  end = T->len;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  if (Params::IsChar(S, Params::selected) && S.line == 0) {
    Texts::Text ST = nullptr;
    LONGINT sbeg = 0, send = 0;
    if (Params::Selection(ST, sbeg, send)) {
      beg = sbeg;
      end = send;
      Texts::OpenScanner(S, ST, beg);
      Texts::Scan(S);
    }
  }
}

void Plural(LONGINT n, const char* word) {
  Texts::WriteInt(W, n, 0);
  Texts::Write(W, ' ');
  Texts::WriteString(W, word);
  if (n != 1) Texts::Write(W, 's');
  Report::ToLog(W);
}

void Words() {
  Texts::Scanner S;
  LONGINT beg = 0, end = 0;
  GetMainArg(S, beg, end);
  Texts::Text T = nullptr;
  LONGINT chars = 0;
  if (Params::IsChar(S, Params::marked)) {
    T = DocText(Documents::MarkedDoc());
    if (T == nullptr) return;
    beg = 0;
    end = chars = T->len;
  } else if (Params::IsChar(S, '@')) {
    if (!Params::Selection(T, beg, end)) return;
    chars = end - beg;
  } else {
    return;
  }
  LONGINT words = 0, crs = 0, objects = 0;
  Count(T, beg, end, words, crs, objects);
  DefaultLooks();
  Plural(crs, "CR");
  Texts::WriteString(W, ", ");
  Plural(words, "word");
  Texts::WriteString(W, ", ");
  Plural(chars, "char");
  Texts::WriteString(W, ", ");
  Plural(objects, "object");
  Texts::WriteLn(W);
  Report::ToLog(W);
}

// ---- Locating a line

void LocateLine() {
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Params::Selection(ST, beg, end)) return;
  Attributes::Scanner S;
  Attributes::OpenScanner(S, ST, beg);
  Attributes::Scan(S);
  if (S.class_ != Texts::Int) return;
  Display::Frame F = Tavlin::MarkedFrame();
  Texts::Text T = Tavlin::MarkedText();
  if (F == nullptr || T == nullptr) return;
  LONGINT n = S.i, pos = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  while (pos < T->len && n > 1) {
    Texts::Read(R, ch);
    ++pos;
    if (ch != CR) continue;
    if (pos < T->len) {  // a line feed after the return belongs to the same line end
      Texts::Read(R, ch);
      if (ch == LF) ++pos;
      else Texts::OpenReader(R, T, pos);
    }
    --n;
  }
  Tavlin::CaretMsg C{};
  C.id = Tavlin::set;
  C.F = F;
  C.car = F;
  C.text = T;
  C.pos = pos;
  C.res = -32768;
  Display::Broadcast(C);
}

// ---- Showing looks

namespace {

// The vertical offset an embedded object stands at: its "LineupHY" negated.
LONGINT ObjVoff(Objects::Object obj) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("LineupHY", A.name);
  A.res = -1;
  Send(obj, A);
  return A.res >= 0 && A.class_ == Objects::Int ? -A.i : 0;
}

}  // namespace

void ShowAttrs() {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(T, beg, end, time);
  if (T == nullptr || time <= 0) return;
  DefaultLooks();
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  CHAR ch = 0;
  Objects::Library lastLib = nullptr;
  LONGINT lastCol = -1, lastVoff = 0;
  for (LONGINT p = beg; p <= end && p < T->len; ++p) {
    Texts::Read(R, ch);
    Objects::Object obj = nullptr;
    LONGINT voff = R.voff;
    if (!IsFont(R.lib) && R.lib != nullptr) {
      R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
      voff = ObjVoff(obj);
    }
    if (p > beg && R.lib == lastLib && R.col == lastCol && voff == lastVoff) continue;
    lastLib = R.lib;
    lastCol = R.col;
    lastVoff = voff;
    Texts::WriteInt(W, p, 6);
    Texts::Write(W, TAB);
    if (IsFont(R.lib)) {
      Texts::WriteString(W, R.lib->name);
    } else {
      char s[64];
      if (R.lib != nullptr && R.lib->name[0] != 0) {
        Texts::WriteString(W, R.lib->name);
        Texts::Write(W, '.');
        Attributes::GetString(obj, "Name", s);
        Texts::WriteString(W, s);
      } else {
        Texts::WriteString(W, "(private)");
      }
      Texts::Write(W, TAB);
      Attributes::GetString(obj, "Gen", s);
      Texts::WriteString(W, s);
    }
    Texts::Write(W, TAB);
    Texts::WriteInt(W, R.col, 3);
    Texts::Write(W, TAB);
    Texts::WriteInt(W, voff, 3);
    Texts::WriteLn(W);
  }
  Report::ToLog(W);
}

// ---- Plain files

namespace {

constexpr LONGINT kBlock = 1 << 16;       // characters stored at a time

// The text of the plain file name: its bytes in the system's character set,
// a line feed becoming lfAs (0X: dropped). The text holds the file as one
// piece read through the conversion, so nothing is copied to open it.
void LoadPlain(Texts::Text T, const char* name, CHAR lfAs) {
  Files::ByteMap map;
  for (int c = 0; c < 256; ++c) {
    map.to[c] = BYTE(Strings::ISOToTavlin[c]);
    map.drop[c] = false;
  }
  map.eol = BYTE(LF);
  map.to[ORD(LF)] = BYTE(Strings::ISOToTavlin[ORD(lfAs)]);
  map.drop[ORD(LF)] = lfAs == 0;
  map.Check();
  if (Files::File f = Files::OldConverted(name, map)) Texts::LoadAscii(T, f);
}

// The line ends of the plain file name, the form its text is stored back
// in: own, the form of the command that opened it, unless the file ends its
// lines with returns alone (no line feed at all).
INTEGER PlainForm(const char* name, INTEGER own) {
  Files::File f = Files::Old(name);
  if (f == nullptr) return own;
  LARGE_STATIC static BYTE buf[kBlock];
  Files::Rider r{};
  Files::Set(r, f, 0);
  bool returns = false;
  for (LONGINT left = Files::Length(f); left > 0;) {
    LONGINT n = std::min(kBlock, left);
    Files::ReadBytes(r, buf, n);
    left -= n;
    if (std::memchr(buf, LF, size_t(n)) != nullptr) return own;
    returns = returns || std::memchr(buf, CR, size_t(n)) != nullptr;
  }
  return returns ? cr : own;
}

void StoreAsciiDoc(Documents::Document D);
void StoreUnixDoc(Documents::Document D);
void StoreMacDoc(Documents::Document D);

const char* const kAsciiGen = "EditTools.NewAsciiDoc";
const char* const kUnixGen = "EditTools.NewUnixDoc";

// The width of a plain file's document.
INTEGER PlainW() { return INTEGER(3 * (Display::Width / 8) + 20); }

// Reads the plain file D.name into a new text gadget, the main gadget of D;
// a line feed becomes lfAs (0X: dropped). D's Store writes the text back as
// the plain file it came from, in its line ends.
void LoadPlainDoc(Documents::Document D, CHAR lfAs) {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  LoadPlain(T, D->name, lfAs);
  auto* F = new TextGadgets::FrameDesc();
  TextGadgets::Init(F, T, false);
  D->W = PlainW();
  D->H = TextDocs::InitH;
  D->state = EXCL(D->state, TextDocs::changed);
  Documents::Init(D, F);
  switch (PlainForm(D->name, lfAs == 0 ? crlf : lf)) {
    case crlf: D->Store = &StoreAsciiDoc; break;
    case lf: D->Store = &StoreUnixDoc; break;
    default: D->Store = &StoreMacDoc; break;
  }
}

void LoadAsciiDoc(Documents::Document D) { LoadPlainDoc(D, 0); }
void LoadUnixDoc(Documents::Document D) { LoadPlainDoc(D, CR); }

// A plain file's document is a text document that names the generator of its
// own kind, so that a container storing it (a desktop) opens it again as the
// plain file it is, read as its open command read it.
void PlainDocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, D->Load == &LoadUnixDoc ? kUnixGen : kAsciiGen);
    return;
  }
  TextDocs::DocHandler(obj, M);
}

// A new untitled plain file's document whose Load reads the file through load.
Documents::Document NewPlainDoc(void (*load)(Documents::Document)) {
  auto* D = new Documents::DocumentDesc();
  TextDocs::InitDoc(D);
  D->handle = &PlainDocHandler;
  D->Load = load;
  D->Store = load == &LoadUnixDoc ? &StoreUnixDoc : &StoreAsciiDoc;
  D->W = PlainW();
  return D;
}

// Opens the file named by the parameter as a new plain file's document.
void OpenPlain(void (*load)(Documents::Document)) {
  Texts::Text PT = nullptr;
  LONGINT pos = 0;
  if (!Params::Text(PT, pos)) return;
  Attributes::Scanner S;
  Attributes::OpenScanner(S, PT, pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Documents::Document D = NewPlainDoc(load);
  COPY(S.s, D->name);
  D->Load(D);
  Desktops::ShowDoc(D);
}

// Writes the characters of T to w as a plain file a block at a time: a line
// end becomes the bytes of mode, the others their ISO codes; embedded objects
// are not part of a plain file.
void StorePlain(Texts::Text T, Files::Rider& w, INTEGER mode) {
  Files::ByteMap map;
  for (int c = 0; c < 256; ++c) {
    map.to[c] = BYTE(Strings::TavlinToISO[c]);
    map.drop[c] = false;
  }
  map.eol = BYTE(CR);
  map.to[ORD(CR)] = BYTE(mode == crlf ? CR : Strings::TavlinToISO[ORD(mode == lf ? LF : CR)]);
  map.Check();
  BYTE second = BYTE(Strings::TavlinToISO[ORD(LF)]);  // after the return of crlf
  LARGE_STATIC static CHAR in[kBlock];
  LARGE_STATIC static BYTE out[2 * kBlock];
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (LONGINT p = 0; p < T->len;) {
    LONGINT n = Texts::ReadRun(R, in, std::min(kBlock, T->len - p));
    if (n == 0) break;
    p += n;
    if (!IsFont(R.lib)) continue;
    const BYTE* b = reinterpret_cast<const BYTE*>(in);
    if (mode != crlf) {
      Files::WriteBytes(w, out, map.Convert(b, n, out));
      continue;
    }
    // Each return gains a line feed: the runs between returns go as they are.
    LONGINT k = 0;
    for (LONGINT i = 0; i < n;) {
      const void* cr = std::memchr(b + i, CR, size_t(n - i));
      LONGINT j = cr != nullptr ? LONGINT(static_cast<const BYTE*>(cr) - b) : n;
      k += map.Convert(b + i, j - i, out + k);
      if (j < n) {
        out[k++] = CR;
        out[k++] = second;
        ++j;
      }
      i = j;
    }
    Files::WriteBytes(w, out, k);
  }
}

}  // namespace

void OpenAscii() { OpenPlain(&LoadAsciiDoc); }
void OpenUnix() { OpenPlain(&LoadUnixDoc); }
void NewAsciiDoc() { Objects::NewObj = NewPlainDoc(&LoadAsciiDoc); }
void NewUnixDoc() { Objects::NewObj = NewPlainDoc(&LoadUnixDoc); }

namespace {

// Stores the text of D as a plain file with the line ends of mode.
void StoreDoc(Documents::Document D, INTEGER mode) {
  static const char* const names[] = {"EditTools.StoreAscii ", "EditTools.StoreUnix ",
                                      "EditTools.StoreMac "};
  if (D == nullptr || D->dsc == nullptr) return;
  DefaultLooks();
  if (D->name[0] == 0) {
    Texts::WriteString(W, "  untitled document");
    Texts::WriteLn(W);
    Report::ToLog(W);
    return;
  }
  Texts::Text T = DocText(D);
  if (T == nullptr) return;
  Texts::WriteString(W, names[mode]);
  Report::ToLog(W);
  // The new file is written completely before the old one becomes the backup.
  Files::File f = Files::New(D->name);
  if (f != nullptr) {
    Files::Rider r{};
    Files::Set(r, f, 0);
    StorePlain(T, r, mode);
  }
  bool backup = LEN0(D->name, 128) + 4 < backupField;
  if (f != nullptr && backup) {
    char bak[backupField];
    COPY(D->name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(D->name, bak, res);
  }
  if (f != nullptr) Files::Register(f);
  Texts::WriteString(W, D->name);
  if (f == nullptr || !f->registered) Texts::WriteString(W, " failed");
  else if (!backup) Texts::WriteString(W, " without backup");
  Texts::WriteLn(W);
  Report::ToLog(W);
  if (f != nullptr && f->registered) {
    // Its viewers drop the mark of a changed text.
    TextDocs::StoreMsg M{};
    M.text = T;
    M.F = nullptr;
    M.res = -1;
    Display::Broadcast(M);
  }
}

void StoreAsciiDoc(Documents::Document D) { StoreDoc(D, crlf); }
void StoreUnixDoc(Documents::Document D) { StoreDoc(D, lf); }
void StoreMacDoc(Documents::Document D) { StoreDoc(D, cr); }

}  // namespace

void store(INTEGER mode) {
  if (mode < crlf || mode > cr) return;
  // A "*" on a later line belongs to the next command.
  Texts::Scanner S;
  LONGINT end = 0;
  bool marked = Params::OpenOwnLine(S, end) && S.class_ == Texts::Char && S.c == Params::marked;
  StoreDoc(marked ? Documents::MarkedDoc() : Desktops::CurDoc(Gadgets::context), mode);
}

void StoreAscii() { store(crlf); }
void StoreUnix() { store(lf); }
void StoreMac() { store(cr); }

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  done = true;
  Objects::Body();
  Texts::Body();
  Tavlin::Body();
  Fonts::Body();
  Files::Body();
  Display::Body();
  Attributes::Body();
  Gadgets::Body();
  Documents::Body();
  TextGadgets::Body();
  TextDocs::Body();
  Desktops::Body();
  Strings::Body();
  lastTime = 0;
  Texts::OpenWriter(W);
  Texts::OpenWriter(WR);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"IncSize", &IncSize},       {"ChangeSize", &ChangeSize}, {"ChangeStyle", &ChangeStyle},
      {"ChangeFamily", &ChangeFamily}, {"Change", &Change},     {"ChangeColor", &ChangeColor},
      {"ChangeVoff", &ChangeVoff}, {"IncVoff", &IncVoff},       {"OpenAscii", &OpenAscii},
      {"OpenUnix", &OpenUnix},     {"StoreAscii", &StoreAscii}, {"StoreUnix", &StoreUnix},
      {"StoreMac", &StoreMac},     {"Upper", &Upper},           {"Lower", &Lower},
      {"FlipCase", &FlipCase},     {"RemoveObjects", &RemoveObjects}, {"Words", &Words},
      {"LocateLine", &LocateLine}, {"ShowAttrs", &ShowAttrs},   {"NewAsciiDoc", &NewAsciiDoc},
      {"NewUnixDoc", &NewUnixDoc}};
  return CommandLookup(name, &Body, table);
}

namespace {
const char* const generators[] = {"NewAsciiDoc", "NewUnixDoc"};
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace EditTools
