/*
 * Keeps named, typed values in lists and in other objects, and reads texts as tokens with macros
 * expanded. A list entry is one of five kinds, which the store and load code marks by a byte;
 * object attributes travel in get and set messages and are converted when the classes differ.
 * Reading works on a chain of readers: Read pushes one for an expansion and goes back to the next
 * when it ends, and Scan forms tokens from Read with one character of lookahead. OpenReader or
 * OpenScanner must come first. The macro chain and its state are shared by all readers.
 */
#include "texts/Attributes.hpp"

#include <cmath>

#include "kernel/Fonts.hpp"
#include "kernel/Reals.hpp"
#include "kernel/Messages.hpp"
#include "pal/common/CharSet.hpp"
#include "texts/NamedList.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Strings.hpp"

namespace Attributes {

Texts::Writer W;
Macro macros;
// True once the selection macro has been used since the last OpenReader; see StandardMacros.
BOOLEAN uparrowdone;

namespace {
bool done;

// Kind bytes of the stored form.
constexpr CHAR kBool = 1, kString = 2, kInt = 3, kReal = 4, kChar = 6;
constexpr CHAR kTag = 'C', kOldTag = 'B';

// Readers nested deeper than this expand no further macros, so an expansion
// that keeps producing macro characters cannot exhaust the stack.
constexpr int kMaxNesting = 64;
int readDepth;

// Appends the module writer's buffer to the log; without a log the text is
// dropped, so it does not pile up in the writer.
void AppendToLog() {
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

using Messages::Send;

// The largest integer not above x, held within the range of LONGINT.
LONGINT Entier(LONGREAL x) {
  // -2.5 gives -3 and 1.0E12 gives the largest LONGINT. The limits are tested before the cast,
  // which is undefined for values outside the range.
  if (std::isnan(x)) return 0;
  LONGREAL f = std::floor(x);
  if (f <= -2147483648.0) return INT32_MIN;
  if (f >= 2147483647.0) return INT32_MAX;
  return static_cast<LONGINT>(f);
}

void InitMsg(Objects::AttrMsg& M, INTEGER id, const char* name) {
  M.id = id;
  COPY(name, M.name);
  // Stays -1 unless the receiver answers, so silence counts as refusal.
  M.res = -1;
}

// A new entry of the same kind and value as a; nullptr for another kind.
Attr Duplicate(Attr a) {
  if (auto* b = AS<BoolDesc*>(a)) {
    auto* n = new BoolDesc();
    n->value = b->value;
    return n;
  }
  if (auto* s = AS<StringDesc*>(a)) {
    auto* n = new StringDesc();
    COPY(s->value, n->value);
    return n;
  }
  if (auto* i = AS<IntDesc*>(a)) {
    auto* n = new IntDesc();
    n->value = i->value;
    return n;
  }
  if (auto* r = AS<RealDesc*>(a)) {
    auto* n = new RealDesc();
    n->value = r->value;
    return n;
  }
  if (auto* c = AS<CharDesc*>(a)) {
    auto* n = new CharDesc();
    n->value = c->value;
    return n;
  }
  return nullptr;
}

void AppendAttr(Attr& list, Attr& last, Attr a) {
  a->next = nullptr;
  if (last == nullptr) list = a;
  else last->next = a;
  last = a;
}

// No library counts as a font. Scan can therefore use lib without a null test once this returns
// false.
bool IsFontChar(Objects::Library lib) { return lib == nullptr || IS<Fonts::FontDesc>(lib); }
bool IsLetter(CHAR ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsAccented(CHAR ch) { return CharSet::IsAccented(ORD(ch)); }
int HexValue(CHAR ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

int ChainLength(Reader R) {
  int n = 0;
  for (; R != nullptr && n <= kMaxNesting; R = R->next) ++n;
  return n;
}

// Switches macro expansion on or off for every reader of the chain.
void Substitute(Reader R, bool on) {
  // The whole chain is switched, because a string can begin in an expansion and go on in the text
  // below it.
  for (; R != nullptr; R = R->next) R->substitute = on;
}

// Reads a string up to the closing quote q, a control character, the end of
// the text or 127 characters. With literal, macro characters inside it stay
// as they are; the character after the string is read with expansion on.
void ScanString(Scanner& S, CHAR& ch, CHAR q, bool literal) {
  // Must precede the first Read, or a macro character right after the quote would be expanded.
  if (literal) Substitute(S.reader, false);
  int n = 0;
  Read(S.reader, ch);
  while (ch != q && !S.reader->eot && ORD(ch) >= ' ' && n < 127) {
    S.s[n++] = ch;
    Read(S.reader, ch);
  }
  S.s[n] = 0;
  S.len = static_cast<SHORTINT>(n);
  if (literal) Substitute(S.reader, true);
  Read(S.reader, ch);  // the character that ended the string
  S.class_ = Texts::String;
}

// Expects ch to be the first digit and leaves it on the first character after the number. Three
// forms are told apart by what follows the digits: 'H' makes them hexadecimal, '.' a real,
// anything else a decimal integer.
void ScanNumber(Scanner& S, CHAR& ch, bool neg) {
  Reader& R = S.reader;
  int d[32];
  int n = 0;
  bool hex = false, tooLong = false;
  // A to F are taken as digits here, so an exponent is recognised only after a point: "1.2E3" is a
  // real, "12E3" is Inval.
  while (HexValue(ch) >= 0) {
    if (!Strings::IsDigit(ch)) hex = true;
    // Digits beyond 32 are read but not kept, and the number becomes Inval as a whole instead of
    // falling into two tokens.
    if (n < 32) d[n++] = HexValue(ch);
    else tooLong = true;
    Read(R, ch);
  }
  if (ch == 'H') {
    Read(R, ch);
    uint32_t v = 0;
    // The last eight digits fill the 32 bits: "1FH" is 31, and "0FFFFFFFFH" is -1. Negation is
    // done unsigned, where it cannot overflow.
    for (int k = n > 8 ? n - 8 : 0; k < n; ++k) v = v * 16 + static_cast<uint32_t>(d[k]);
    if (neg) v = 0u - v;
    S.class_ = tooLong ? Texts::Inval : Texts::Int;
    S.i = static_cast<LONGINT>(v);
  } else if (ch == '.') {
    Read(R, ch);
    // h counts the digits before the point. The digits are treated as a fraction scaled by 10 to
    // the h: "12.5" becomes 12500000 in g[0], v = 0.125, and with h = 2 the result is 12.5.
    int h = n;
    while (Strings::IsDigit(ch)) {
      if (n < 32) d[n++] = ch - '0';
      else tooLong = true;
      Read(R, ch);
    }
    while (n % 8 != 0) d[n++] = 0;
    bool dExp = false;
    LONGINT e = 0;
    if (ch == 'D' || ch == 'E') {
      dExp = ch == 'D';
      Read(R, ch);
      bool eneg = false;
      if (ch == '-' || ch == '+') {
        eneg = ch == '-';
        Read(R, ch);
      }
      while (Strings::IsDigit(ch)) {
        // The cap keeps e below 1000000, so long exponents cannot overflow it.
        if (e < 100000) e = e * 10 + (ch - '0');
        Read(R, ch);
      }
      if (eneg) e = -e;
    }
    long double g[4] = {0, 0, 0, 0};
    // Groups of eight digits, which is why d was padded with zeros to a multiple of eight; with at
    // most 32 digits the padding stays inside d.
    for (int k = 0; k < n && k < 32; ++k) g[k / 8] = g[k / 8] * 10 + d[k];
    // Added from the smallest group up to lose less in rounding.
    LONGREAL t = static_cast<LONGREAL>(g[3] * Reals::Ten(-32) + g[2] * Reals::Ten(-24));
    LONGREAL u = static_cast<LONGREAL>(g[1] * Reals::Ten(-16) + t);
    long double v = g[0] * Reals::Ten(-8) + u;
    LONGREAL y = 0;
    bool overflow = false;
    if (e + h >= -307 && e + h <= 307) {
      y = static_cast<LONGREAL>(v / Reals::Ten(-e - h));
    } else {
      LONGREAL w = static_cast<LONGREAL>(v * Reals::Ten(h));
      // Here the combined power is outside the range tested above, so h and e are applied one
      // after the other. "1.0E308" has h = 1: w is 1.0, below 1.79769, and y becomes 1.0E308;
      // "2.0E308" fails the test and counts as overflow.
      if (e <= 276 || (e <= 308 && w < 1.79769E308 / Reals::Ten(e))) {
        y = w * Reals::Ten(e);
      } else {
        overflow = true;
      }
    }
    if (dExp) {
      S.class_ = Texts::LongReal;
      // Overflow differs by type: a long real gets the largest value, a real the not-a-number
      // pattern below.
      S.y = overflow ? 1.79769E308 : y;
      if (neg) S.y = -S.y;
      if (Reals::ExpoL(S.y) == 0) S.y = 0;
    } else {
      S.class_ = Texts::Real;
      if (overflow || y > 3.40282E38) {
        S.x = Reals::Real(-1);  // all 32 bits set: not a number
      } else {
        S.x = static_cast<REAL>(y);
        if (neg) S.x = -S.x;
      }
      if (Reals::Expo(S.x) == 0) S.x = 0;
      if (hex) S.class_ = Texts::Inval;
    }
    if (tooLong) S.class_ = Texts::Inval;
  } else {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v * 10 + static_cast<uint32_t>(d[k]);
    // Unsigned, so that "-2147483648" comes out right: 2147483648 negated is the same bit pattern,
    // the smallest LONGINT.
    if (neg) v = 0u - v;
    S.class_ = hex || tooLong ? Texts::Inval : Texts::Int;
    S.i = static_cast<LONGINT>(v);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists

void InsertAttr(Attr& list, const char* name, Attr attr) {
  if (attr == nullptr) return;
  // The name goes in first, because Insert gets nothing but the list and the entry.
  COPY(name, attr->name);
  NamedList::Insert(list, attr);
}

Attr FindAttr(const char* name, Attr list) { return NamedList::Find(name, list); }

void DeleteAttr(Attr& list, const char* name) { NamedList::Delete(list, name); }

void CopyAttributes(Attr list, Attr& copy) {
  // list is passed by value, so copy may be the very variable that held it.
  copy = nullptr;
  Attr last = nullptr;
  for (Attr a = list; a != nullptr; a = a->next) {
    Attr n = Duplicate(a);
    if (n == nullptr) {
      HALT(42);
      continue;
    }
    COPY(a->name, n->name);
    AppendAttr(copy, last, n);
  }
}

void StoreAttributes(Files::Rider& R, Attr list) {
  // The form is the tag, then name, kind byte and value for each entry, then a 0 that reads back
  // as an empty name. LoadAttributes must follow any change here.
  Files::Write(R, kTag);
  for (Attr a = list; a != nullptr; a = a->next) {
    // An entry of another kind, or without a name (which would end the list
    // when it is read back), is not written.
    CHAR kind = 0;
    if (IS<BoolDesc>(a)) kind = kBool;
    else if (IS<StringDesc>(a)) kind = kString;
    else if (IS<IntDesc>(a)) kind = kInt;
    else if (IS<RealDesc>(a)) kind = kReal;
    else if (IS<CharDesc>(a)) kind = kChar;
    if (kind == 0 || a->name[0] == 0) {
      HALT(42);
      continue;
    }
    Files::WriteString(R, a->name);
    Files::Write(R, kind);
    switch (kind) {
      case kBool: Files::Write(R, static_cast<BoolDesc*>(a)->value ? 1 : 0); break;
      case kString: Files::WriteString(R, static_cast<StringDesc*>(a)->value); break;
      case kInt: Files::WriteLInt(R, static_cast<IntDesc*>(a)->value); break;
      case kReal: Files::WriteLReal(R, static_cast<RealDesc*>(a)->value); break;
      default: Files::Write(R, static_cast<CharDesc*>(a)->value); break;
    }
  }
  Files::Write(R, 0);
}

void LoadAttributes(Files::Rider& R, Attr& list) {
  list = nullptr;
  Attr last = nullptr;
  CHAR tag = 0;
  Files::Read(R, tag);
  if (tag != kTag && tag != kOldTag) {
    HALT(42);
    return;
  }
  for (;;) {
    char name[32];
    Files::ReadString(R, name);
    if (name[0] == 0 || R.eof) return;
    // The old form has no kind bytes; its entries are read as strings.
    CHAR kind = kString;
    if (tag == kTag) Files::Read(R, kind);
    Attr a = nullptr;
    switch (kind) {
      case kBool: {
        auto* b = new BoolDesc();
        CHAR v = 0;
        Files::Read(R, v);
        // Only 1 loads as true, the value StoreAttributes writes.
        b->value = v == 1;
        a = b;
        break;
      }
      case kString: {
        auto* s = new StringDesc();
        Files::ReadString(R, s->value);
        a = s;
        break;
      }
      case kInt: {
        auto* i = new IntDesc();
        Files::ReadLInt(R, i->value);
        a = i;
        break;
      }
      case kReal: {
        auto* r = new RealDesc();
        Files::ReadLReal(R, r->value);
        a = r;
        break;
      }
      case kChar: {
        auto* c = new CharDesc();
        Files::Read(R, c->value);
        a = c;
        break;
      }
      default:
        // The bytes that follow cannot be told apart any more: the list
        // ends here with the entries read so far.
        HALT(42);
        return;
    }
    if (R.eof) return;  // an entry cut off by the end of the data
    COPY(name, a->name);
    AppendAttr(list, last, a);
  }
}

// ---------------------------------------------------------------------------
// Any object's attributes

namespace {
// Asks obj for the attribute name; true when it answered with result 0.
bool Ask(Objects::Object obj, const char* name, Objects::AttrMsg& M) {
  if (obj == nullptr) return false;
  InitMsg(M, Objects::get, name);
  Send(obj, M);
  return M.res == 0;
}

// Sends a set request of class cls with the value that fill puts in; when the
// object refuses it, asks in the same message for the attribute's class and,
// when convert gives a value of that class, sets that instead.
template <typename Fill, typename Convert>
void SetAttr(Objects::Object obj, const char* name, INTEGER cls, Fill fill, Convert convert) {
  if (obj == nullptr) return;
  Objects::AttrMsg M{};
  InitMsg(M, Objects::set, name);
  M.class_ = cls;
  fill(M);
  Send(obj, M);
  if (M.res == 0) return;
  M.id = Objects::get;
  Send(obj, M);
  // M still holds class cls if the object did not answer the get. No convert accepts the class its
  // setter already tried, so the same set is not sent twice.
  if (convert(M)) {
    M.id = Objects::set;
    Send(obj, M);
  }
}
}  // namespace

void GetBool(Objects::Object obj, const char* name, BOOLEAN& b) {
  // A refusal, or a class that has no conversion, leaves false.
  b = false;
  Objects::AttrMsg M{};
  if (!Ask(obj, name, M)) return;
  if (M.class_ == Objects::String) {
    Strings::StrToBool(M.s, b);
  } else if (M.class_ == Objects::Char) {
    char s[2] = {M.c, 0};
    Strings::StrToBool(s, b);
  } else if (M.class_ == Objects::Bool) {
    b = M.b;
  }
}

void GetInt(Objects::Object obj, const char* name, LONGINT& i) {
  i = 0;
  Objects::AttrMsg M{};
  if (!Ask(obj, name, M)) return;
  switch (M.class_) {
    case Objects::String: Strings::StrToInt(M.s, i); break;
    case Objects::Int: i = M.i; break;
    // Rounds down, not towards zero: -2.7 gives -3.
    case Objects::Real: i = Entier(M.x); break;
    case Objects::LongReal: i = Entier(M.y); break;
    default: break;
  }
}

void GetReal(Objects::Object obj, const char* name, REAL& x) {
  LONGREAL y;
  GetLongReal(obj, name, y);  // every class widens to LONGREAL exactly
  x = static_cast<REAL>(y);
}

void GetLongReal(Objects::Object obj, const char* name, LONGREAL& y) {
  y = 0;
  Objects::AttrMsg M{};
  if (!Ask(obj, name, M)) return;
  switch (M.class_) {
    case Objects::String: Strings::StrToReal(M.s, y); break;
    case Objects::Int: y = M.i; break;
    case Objects::Real: y = M.x; break;
    case Objects::LongReal: y = M.y; break;
    default: break;
  }
}

void GetString(Objects::Object obj, const char* name, char* s, int cap) {
  // s is empty when the object refuses; after that it is written only through COPY, which is given
  // cap.
  if (cap > 0) s[0] = 0;
  Objects::AttrMsg M{};
  if (!Ask(obj, name, M)) return;
  char t[64];
  t[0] = 0;
  switch (M.class_) {
    case Objects::String: COPY(M.s, s, cap); return;
    case Objects::Int: Strings::IntToStr(M.i, t); break;
    case Objects::Real: Strings::RealToStr(M.x, t); break;
    case Objects::LongReal: Strings::RealToStr(M.y, t); break;
    case Objects::Char: t[0] = M.c; t[1] = 0; break;
    case Objects::Bool: Strings::BoolToStr(M.b, t); break;
    default: return;
  }
  COPY(t, s, cap);
}

void SetBool(Objects::Object obj, const char* name, BOOLEAN b) {
  SetAttr(obj, name, Objects::Bool, [b](Objects::AttrMsg& M) { M.b = b; },
          [b](Objects::AttrMsg& M) {
            char t[4];
            Strings::BoolToStr(b, t);
            if (M.class_ == Objects::String) COPY(t, M.s);
            else if (M.class_ == Objects::Char) M.c = t[0];
            else return false;
            return true;
          });
}

void SetInt(Objects::Object obj, const char* name, LONGINT i) {
  // A String attribute that refuses the Int 7 gets "7" in a second set request.
  SetAttr(obj, name, Objects::Int, [i](Objects::AttrMsg& M) { M.i = i; },
          [i](Objects::AttrMsg& M) {
            if (M.class_ == Objects::String) Strings::IntToStr(i, M.s);
            else if (M.class_ == Objects::Real) M.x = static_cast<REAL>(i);
            else if (M.class_ == Objects::LongReal) M.y = i;
            else return false;
            return true;
          });
}

void SetReal(Objects::Object obj, const char* name, REAL x) {
  SetAttr(obj, name, Objects::Real, [x](Objects::AttrMsg& M) { M.x = x; },
          [x](Objects::AttrMsg& M) {
            if (M.class_ == Objects::String) Strings::RealToStr(x, M.s);
            else if (M.class_ == Objects::Int) M.i = Entier(x);
            else if (M.class_ == Objects::LongReal) M.y = x;
            else return false;
            return true;
          });
}

void SetLongReal(Objects::Object obj, const char* name, LONGREAL y) {
  SetAttr(obj, name, Objects::LongReal, [y](Objects::AttrMsg& M) { M.y = y; },
          [y](Objects::AttrMsg& M) {
            if (M.class_ == Objects::String) Strings::RealToStr(y, M.s);
            else if (M.class_ == Objects::Int) M.i = Entier(y);
            else if (M.class_ == Objects::Real) M.x = static_cast<REAL>(y);
            else return false;
            return true;
          });
}

void SetString(Objects::Object obj, const char* name, const char* s) {
  char v[64];
  COPY(s, v);  // cut to 63 characters
  SetAttr(obj, name, Objects::String, [&v](Objects::AttrMsg& M) { COPY(v, M.s); },
          [&v](Objects::AttrMsg& M) {
            LONGREAL y;
            switch (M.class_) {
              case Objects::Int: Strings::StrToInt(v, M.i); break;
              case Objects::Real: Strings::StrToReal(v, y); M.x = static_cast<REAL>(y); break;
              case Objects::LongReal: Strings::StrToReal(v, M.y); break;
              case Objects::Char: M.c = v[0]; break;
              case Objects::Bool: Strings::StrToBool(v, M.b); break;
              default: return false;
            }
            return true;
          });
}

void WriteAttr(Objects::Object obj, const char* name, Texts::Writer& W) {
  if (obj == nullptr) return;
  Objects::AttrMsg M{};
  InitMsg(M, Objects::get, name);
  // Inval makes an object that does not answer write nothing; M.res is not looked at. W is the
  // caller's writer here and hides the module's.
  M.class_ = Objects::Inval;
  Send(obj, M);
  char t[64];
  switch (M.class_) {
    case Objects::String: Texts::WriteString(W, M.s); break;
    case Objects::Int: Strings::IntToStr(M.i, t); Texts::WriteString(W, t); break;
    case Objects::Real: Strings::RealToStr(M.x, t); Texts::WriteString(W, t); break;
    case Objects::LongReal: Strings::RealToStr(M.y, t); Texts::WriteString(W, t); break;
    case Objects::Char: Texts::Write(W, M.c); break;
    case Objects::Bool: Strings::BoolToStr(M.b, t); Texts::WriteString(W, t); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Texts and strings

void StrToTxt(const char* s, Texts::Text& T) {
  // Builds the text through the module writer, so its buffer must be empty on entry or older
  // characters would come first in T.
  for (int i = 0; s[i] != 0; ++i) Texts::Write(W, s[i]);
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
}

void TxtToStr(Texts::Text T, char* s, int cap) {
  if (cap <= 0) return;
  int n = 0;
  if (T != nullptr && T->len > 0) {
    Texts::Reader R{};
    Texts::OpenReader(R, T, 0);
    // Copies at most cap - 1 characters and leaves room for the closing 0. A null or empty text
    // gives an empty string.
    while (n < cap - 1 && n < T->len) {
      CHAR ch;
      Texts::Read(R, ch);
      s[n++] = ch;
    }
  }
  s[n] = 0;
}

// ---------------------------------------------------------------------------
// Reading and scanning

BOOLEAN IsAscii(CHAR ch) {
  // These characters can continue a name in Scan. Digits, '_' and '@' can do so but cannot start
  // one.
  return IsLetter(ch) || Strings::IsDigit(ch) || ch == '_' || ch == ':' || ch == '/' || ch == '.' || ch == '@' ||
         IsAccented(ch);
}

void OpenR(Reader& R, Texts::Text T, LONGINT pos) {
  // Pushes a reader in front of R; when its text ends, Read returns to the one behind it. A null R
  // starts a new chain.
  Reader n = new ReaderDesc();
  n->substitute = true;
  n->next = R;
  n->text = T;
  Texts::OpenReader(n->reader, T, pos);
  n->eot = n->reader.eot;
  R = n;
}

void OpenReader(Reader& R, Texts::Text T, LONGINT pos) {
  R = nullptr;
  OpenR(R, T, pos);
  for (Macro m = macros; m != nullptr; m = m->next) {
    if (m->handler == nullptr) continue;
    Texts::Text text = nullptr;
    LONGINT p = 0;
    m->handler(0, R, text, p);  // the reset call
  }
}

void Read(Reader& R, CHAR& ch) {
  for (;;) {
    if (R->eot) {
      ch = 0;
      return;
    }
    Texts::Read(R->reader, ch);
    R->eot = R->reader.eot;
    R->lib = R->reader.lib;
    if (!R->eot) break;
    if (R->next == nullptr) return;
    // The expansion is used up; the text that held the macro goes on after it.
    R = R->next;
  }
  // Only characters of fonts are macro characters or escapes; an embedded
  // object is delivered whatever its number.
  if (ch == '_' && R->substitute && IsFontChar(R->lib)) {
    // Looks one character ahead. With a macro for '^', "_^" yields a plain '^' that is not
    // expanded. Otherwise the reader goes back to after - 1, the place of the '_', and delivers
    // that, and the next call reads the following character normally.
    LONGINT after = Texts::Pos(R->reader);
    CHAR next;
    Texts::Read(R->reader, next);
    bool isMacro = false;
    if (!R->reader.eot && IsFontChar(R->reader.lib)) {
      for (Macro m = macros; m != nullptr && !isMacro; m = m->next) isMacro = m->ch == next;
    }
    if (isMacro) {
      ch = next;
      R->eot = false;
      R->lib = R->reader.lib;
    } else {
      Texts::OpenReader(R->reader, R->text, after - 1);
      Texts::Read(R->reader, ch);
      R->eot = R->reader.eot;
      R->lib = R->reader.lib;
    }
    return;
  }
  if (readDepth >= kMaxNesting || ChainLength(R) >= kMaxNesting) return;
  ++readDepth;
  for (Macro m = macros; m != nullptr; m = m->next) {
    if (m->ch != ch || !R->substitute || m->handler == nullptr || !IsFontChar(R->lib)) continue;
    Texts::Text text = nullptr;
    LONGINT pos = 0;
    m->handler(ch, R, text, pos);
    // No text leaves ch as it is. An empty text makes the macro vanish, since Read goes on in the
    // same reader. Otherwise the first character of the expansion replaces ch, and it may be a
    // macro itself.
    if (text != nullptr) {
      if (text->len > 0) OpenR(R, text, pos);
      Read(R, ch);
    }
  }
  --readDepth;
}

// Refers to the text of the front reader, which during an expansion need not be the text that was
// opened.
LONGINT Pos(Reader R) { return Texts::Pos(R->reader); }

void OpenScanner(Scanner& S, Texts::Text T, LONGINT pos) {
  OpenReader(S.reader, T, pos);
  S.eot = false;
  // Scan starts from nextCh, so one character must be waiting.
  Read(S.reader, S.nextCh);
}

void Scan(Scanner& S) {
  CHAR ch = S.nextCh;
  while (IsFontChar(S.reader->lib) && (ch == ' ' || ch == 0x09 || ch == 0x0A || ch == 0x0D)) {
    Read(S.reader, ch);
    // nextCh keeps the blank, so a further Scan ends here again.
    if (S.reader->eot) {
      S.eot = true;
      S.class_ = Texts::Inval;
      return;
    }
  }
  S.eot = S.reader->eot;
  if (S.eot) {
    S.class_ = Texts::Inval;
    return;
  }
  Reader& R = S.reader;
  if (!IsFontChar(R->lib)) {
    Objects::Library lib = R->lib;
    S.obj = nullptr;
    if (lib->GetObj != nullptr) lib->GetObj(lib, static_cast<INTEGER>(ORD(ch)), S.obj);
    S.class_ = Texts::Object;
    Read(R, ch);
  } else if (IsLetter(ch) || ch == ':' || ch == '/' || ch == '.' || IsAccented(ch)) {
    int n = 0;
    while (IsAscii(ch) && n < 127) {
      S.s[n++] = ch;
      Read(R, ch);
    }
    S.s[n] = 0;
    S.len = static_cast<SHORTINT>(n);
    // A lone ':', '/', '.' or accented letter is a Char, while a lone "a" is a Name.
    if (n == 1 && !IsLetter(S.s[0])) {
      S.class_ = Texts::Char;
      S.c = S.s[0];
    } else {
      S.class_ = Texts::Name;
    }
  } else if (ch == '"') {
    // Macros stay as written between double quotes and are expanded between single ones.
    ScanString(S, ch, '"', true);
  } else if (ch == '\'') {
    ScanString(S, ch, '\'', false);
  } else if (ch == '-') {
    // "-5" is the Int -5; "- 5" is the Char '-' and then the Int 5.
    Read(R, ch);
    if (Strings::IsDigit(ch)) {
      ScanNumber(S, ch, true);
    } else {
      S.class_ = Texts::Char;
      S.c = '-';
    }
  } else if (Strings::IsDigit(ch)) {
    ScanNumber(S, ch, false);
  } else {
    S.class_ = Texts::Char;
    S.c = ch;
    Read(R, ch);
  }
  // Each branch has left ch on the first character after the token.
  S.nextCh = ch;
}

void AddMacro(CHAR ch, MacroHandler handler) {
  Macro m = new MacroDesc();
  m->ch = ch;
  m->handler = handler;
  // The newest macro goes to the front, so Read tries it first.
  m->next = macros;
  macros = m;
}

void StandardMacros(CHAR ch, Reader& R, Texts::Text& text, LONGINT& pos) {
  (void)R;
  if (ch == 0) {
    uparrowdone = false;
  } else if (ch == Params::selected) {
    text = nullptr;
    // One use for each OpenReader: a selection that contains the macro character would otherwise
    // expand itself until the nesting limit. Later ones are left as plain characters.
    if (!uparrowdone) {
      Texts::Text T;
      LONGINT beg, end;
      if (Params::Selection(T, beg, end)) {
        text = T;
        pos = beg;
      }
      uparrowdone = true;
    }
  }
}

void Echo() {
  Texts::Text T;
  LONGINT pos;
  if (!Params::Text(T, pos)) return;
  Texts::Reader R{};
  Texts::OpenReader(R, T, pos);
  CHAR ch;
  Texts::Read(R, ch);
  // Drops one leading blank; further ones are echoed. The plain reader is used, so macros are not
  // expanded.
  if (ch == ' ') Texts::Read(R, ch);
  while (!R.eot && ch != Params::stop) {
    Texts::Write(W, ch);
    Texts::Read(R, ch);
  }
  Texts::WriteLn(W);
  AppendToLog();
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Objects::Body();
  Fonts::Body();
  Reals::Body();
  Texts::Body();
  Tavlin::Body();
  Strings::Body();
  // Must come before AddMacro below, or the standard macro would be lost.
  macros = nullptr;
  uparrowdone = false;
  Texts::OpenWriter(W);
  AddMacro(Params::selected, &StandardMacros);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Echo", &Echo}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Attributes
