/*
 * Converts numbers, sets, truth values, dates and times to strings and back, and searches,
 * compares and edits strings held in arrays of given capacity. Parsers walk a zero-terminated
 * string by index, while the number, set, date and time formatters write through Out, which cuts
 * the text at the capacity and must be closed at the end. Names, display formats and character
 * tables are shared state: Body brings up the modules it uses and then calls Init to fill them.
 * IsAlpha and the date, month and day formatters depend on that having happened.
 */
#include "texts/Strings.hpp"

#include <cmath>

#include "texts/Dates.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Reals.hpp"
#include "pal/common/CharSet.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Strings {

// Display formats from the configuration; while the first character is 0, DateToStr and TimeToStr
// fall back to their built-in formats.
char dateform[32];
char timeform[32];
char sDayName[7][4];
// Indexed from 0 = Monday; the month tables are indexed from 0 = January, so a month number is
// reduced by one first.
char lDayName[7][12];
char sMonthName[12][4];
char lMonthName[12][12];
BOOLEAN isAlpha[256];
CHAR TavlinToISO[256];
CHAR ISOToTavlin[256];
char CRLF[3];

namespace {
bool done;

// The quoted string value of a configuration key, or "" when the key is
// absent or its value is not a string.
void ConfigString(const char* key, char* val, int cap) {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  if (S.class_ == Texts::String) COPY(S.s, val, cap);
  else if (cap > 0) val[0] = 0;
}

// Writes characters into a result array of capacity cap, dropping those
// beyond cap - 1; the array is terminated by Close.
struct Out {
  char* s;
  int cap;
  // Characters written so far. n stays at or below cap - 1, which leaves room for the terminator;
  // with cap 0 neither Put nor Close writes.
  int n = 0;
  Out(char* s_, int cap_) : s(s_), cap(cap_) {}
  bool Full() const { return n >= cap - 1; }
  void Put(char ch) {
    if (n < cap - 1) s[n++] = ch;
  }
  void Str(const char* t) {
    for (int i = 0; t[i] != 0 && !Full(); ++i) Put(t[i]);
  }
  void Close() {
    if (cap > 0) s[n] = 0;
  }
};

// The terminator does not count as blank, so loops that skip blanks stop at the end of the string.
bool Blankish(char ch) { return ch != 0 && ORD(ch) <= ' '; }

// Decimal digits of v (0 <= v) without leading zeros.
void PutInt(Out& o, HUGEINT v) {
  // Digits come out lowest first and are put in reverse: 907 is stored as 7, 0, 9. The loop body
  // runs before its test, so 0 still gives one digit.
  char d[24];
  int k = 0;
  do {
    d[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) o.Put(d[--k]);
}

// Writes exactly width digits, with leading zeros, and drops higher ones: 105 in width 2 gives
// "05". width may not exceed the 16 places of d.
void PutDigits(Out& o, LONGINT v, int width) {
  char d[16];
  for (int k = width - 1; k >= 0; --k) {
    d[k] = static_cast<char>('0' + MOD<LONGINT>(v, 10));
    v = DIV<LONGINT>(v, 10);
  }
  for (int k = 0; k < width; ++k) o.Put(d[k]);
}

// Normalises x > 0 (exponent field not 0 or 2047) to about [1, 10) and gives
// its decimal exponent.
void Normalise(LONGREAL& x, LONGINT& e) {
  // Estimates the decimal exponent as the binary one times log10(2). The estimate can be one too
  // low, which the comparison below corrects: 1000 has binary exponent 9, giving 2, but 1000 >=
  // 10^3, so x becomes 1 and e becomes 3.
  e = DIV<LONGINT>((Reals::ExpoL(x) - 1023) * 301029, 1000000);
  if (x >= Reals::Ten(e + 1)) {
    x = x / Reals::Ten(e + 1);
    ++e;
  } else {
    x = x * Reals::Ten(-e);
  }
}

// The 16 decimal digits of x in [1, 10).
void Digits(LONGREAL x, char d[16]) {
  // Sixteen digits do not fit one LONGINT, so they are taken as two groups of eight: h holds the
  // first digit and seven decimals, l the next eight. An x of 10 or more would give h a ninth
  // digit and lose the leading one.
  x = x * Reals::Ten(7);
  LONGREAL hf = std::floor(x);
  LONGINT h = static_cast<LONGINT>(hf);
  LONGINT l = static_cast<LONGINT>(std::floor((x - hf) * Reals::Ten(8)));
  for (int k = 7; k >= 0; --k) {
    d[k] = static_cast<char>('0' + h % 10);
    h /= 10;
    d[8 + k] = static_cast<char>('0' + l % 10);
    l /= 10;
  }
}

// x multiplied by 10^e: one multiplication or division by a power of ten
// within the range of LONGREAL, in steps beyond it.
LONGREAL Scale(LONGREAL x, LONGINT e) {
  // Steps of 300 keep the powers passed to Ten within its range: e = -320 divides by 10^300 and
  // then by 10^20. Testing x in the loops ends them early once the value has sunk to zero.
  if (x == 0) return 0;
  while (e > 308 && x != 0) {
    x *= Reals::Ten(300);
    e -= 300;
  }
  while (e < -308 && x != 0) {
    x /= Reals::Ten(300);
    e += 300;
  }
  if (e > 0) x *= Reals::Ten(e);
  else if (e < 0) x /= Reals::Ten(-e);
  return x;
}

// Reads an optional minus and digits from pos and returns the position just after them. The number
// is gathered in buf so that StrToInt does the conversion and its overflow check; without digits i
// becomes 0.
int StrToIntAt(const char* s, LONGINT& i, int pos) {
  char buf[16];
  int n = 0;
  int len = LEN0(s);
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;  // a start beyond the string reads nothing
  while (Blankish(s[pos])) ++pos;
  if (s[pos] == '-') {
    buf[n++] = '-';
    ++pos;
    while (Blankish(s[pos])) ++pos;
  }
  while (IsDigit(s[pos])) {
    // Digits that no longer fit buf are still stepped over, so the returned position lies behind
    // the whole number.
    if (n < 15) buf[n++] = s[pos];
    ++pos;
  }
  buf[n] = 0;
  StrToInt(buf, i);
  return pos;
}

// Reads up to three numbers separated by anything that is not a digit.
void ThreeNumbers(const char* s, LONGINT v[3]) {
  // Numbers that are absent stay 0. A minus counts as a separator here, because the skip goes on
  // to the next digit: "2024-05-06" gives 2024, 5 and 6.
  int pos = 0;
  for (int k = 0; k < 3; ++k) {
    v[k] = 0;
    while (s[pos] != 0 && !IsDigit(s[pos])) ++pos;
    if (s[pos] != 0) pos = StrToIntAt(s, v[k], pos);
  }
}

// pos is the index to start from on entry and the index of the match on return, or -1: "ab" in
// "xabab" from 2 gives 3. A negative start counts as 0, and an empty pattern is not found. With
// cap set, both sides are compared through UpperCh.
void DoSearch(const char* pat, const char* s, LONGINT& pos, bool cap) {
  char p[129];
  int m = 0;
  // The pattern is raised once here rather than at each comparison; its first 128 characters take
  // part in the search.
  while (m < 128 && pat[m] != 0) {
    p[m] = cap ? UpperCh(pat[m]) : pat[m];
    ++m;
  }
  LONGINT len = LEN0(s);
  if (m == 0) {
    pos = -1;
    return;
  }
  if (pos < 0) pos = 0;
  for (LONGINT k = pos; k + m <= len; ++k) {
    int j = 0;
    while (j < m && (cap ? UpperCh(s[k + j]) : s[k + j]) == p[j]) ++j;
    if (j == m) {
      pos = k;
      return;
    }
  }
  pos = -1;
}

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
char AsciiCap(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }
}  // namespace

// Stops at cap, so an array without a terminator is not read beyond its capacity.
LONGINT Length(const char* s, LONGINT cap) {
  LONGINT i = 0;
  while (i < cap && s[i] != 0) ++i;
  return i;
}

void Append(char* s, int cap, const char* t) { APPEND(t, s, cap); }

void AppendCh(char* s, int cap, CHAR ch) {
  int n = LEN0(s, cap);
  // Both the character and a new terminator must fit; otherwise s is left as it was.
  if (n + 1 < cap) {
    s[n] = ch;
    s[n + 1] = 0;
  }
}

// The terminator of s differs from a remaining character of p, so a shorter s ends the loop in
// time. An empty p is a prefix of every string.
BOOLEAN Prefix(const char* p, const char* s) {
  int i = 0;
  while (p[i] != 0 && p[i] == s[i]) ++i;
  return p[i] == 0;
}

BOOLEAN CAPPrefix(const char* p, const char* s) {
  int i = 0;
  while (p[i] != 0 && AsciiCap(p[i]) == AsciiCap(s[i])) ++i;
  return p[i] == 0;
}

// Folds the letters a to z and leaves accented ones distinct, unlike CAPSearch, which folds
// through UpperCh. Both strings must end together to be equal.
BOOLEAN CAPCompare(const char* s, const char* t) {
  int i = 0;
  while (s[i] != 0 && AsciiCap(s[i]) == AsciiCap(t[i])) ++i;
  return s[i] == 0 && t[i] == 0;
}

// Each character is read before its own place is written, so s and d may be the same array; the
// same holds for Upper.
void Lower(const char* s, char* d, int cap) {
  int i = 0;
  while (i < cap - 1 && s[i] != 0) {
    d[i] = LowerCh(s[i]);
    ++i;
  }
  if (cap > 0) d[i] = 0;
}

void Upper(const char* s, char* d, int cap) {
  int i = 0;
  while (i < cap - 1 && s[i] != 0) {
    d[i] = UpperCh(s[i]);
    ++i;
  }
  if (cap > 0) d[i] = 0;
}

void Search(const char* pat, const char* s, LONGINT& pos) { DoSearch(pat, s, pos, false); }
void CAPSearch(const char* pat, const char* s, LONGINT& pos) { DoSearch(pat, s, pos, true); }

namespace {
// The index of the "." that starts the suffix of name, or -1.
int SuffixDot(const char* name) {
  // The last dot wins, a path separator after it cancels it, and a dot at the very start of the
  // name is not a suffix: "Note.Old.Text" gives 8.
  int dot = -1;
  for (int i = 0; name[i] != 0; ++i) {
    if (name[i] == '.' && i > 0) dot = i;
    else if (name[i] == FileDir::PathChar) dot = -1;
  }
  return dot;
}
}  // namespace

void GetSuffix(const char* name, char* suf, int cap) {
  int dot = SuffixDot(name);
  if (dot < 0) {
    if (cap > 0) suf[0] = 0;
  } else {
    COPY(name + dot + 1, suf, cap);
  }
}

// suf is given without its dot and is written over the old suffix in place. A name without a
// suffix is left unchanged.
void ChangeSuffix(char* name, int cap, const char* suf) {
  int dot = SuffixDot(name);
  if (dot >= 0 && dot + 1 < cap) COPY(suf, name + dot + 1, cap - dot - 1);
}

// Takes what follows the first colon, without leading blanks: "Size: 12" gives "12". Without a
// colon the result is empty.
void GetPar(const char* s, char* par, int cap) {
  int i = 0;
  while (s[i] != 0 && s[i] != ':') ++i;
  if (s[i] == 0) {
    if (cap > 0) par[0] = 0;
    return;
  }
  ++i;
  while (Blankish(s[i])) ++i;
  COPY(s + i, par, cap);
}

BOOLEAN IsDigit(CHAR ch) { return ch >= '0' && ch <= '9'; }

BOOLEAN IsHexDigit(CHAR ch) {
  return IsDigit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// Reads the table filled by Init; before Body has run, the answer is false for every character.
BOOLEAN IsAlpha(CHAR ch) { return isAlpha[ORD(ch)]; }

// ä, ö and ü have capitals of their own; the other accented letters listed become plain capitals,
// and ß becomes a single S, so lengths do not change. LowerCh cannot undo this: à becomes A and
// then a.
CHAR UpperCh(CHAR ch) {
  int c = ORD(ch);
  if (c >= 'a' && c <= 'z') return CHR(c - 32);
  switch (c) {
    case 0x83: case 0x84: case 0x85: return CHR(c - 3);  // ä ö ü
    case 0x86: case 0x8B: case 0x94: return 'A';         // â à á
    case 0x87: case 0x8C: case 0x90: case 0x91: return 'E';  // ê è é ë
    case 0x88: case 0x8D: case 0x92: return 'I';         // î ì ï
    case 0x89: case 0x8E: return 'O';                    // ô ò
    case 0x8A: case 0x8F: return 'U';                    // û ù
    case 0x93: return 'C';                               // ç
    case 0x95: return 'N';                               // ñ
    case 0x96: return 'S';                               // ß
    default: return ch;
  }
}

CHAR LowerCh(CHAR ch) {
  int c = ORD(ch);
  if (c >= 'A' && c <= 'Z') return CHR(c + 32);
  if (c >= 0x80 && c <= 0x82) return CHR(c + 3);  // Ä Ö Ü
  return ch;
}

// Accepts blanks, a plus, a minus and further blanks in that order, then reads digits up to the
// first other character. Without digits the result is 0.
void StrToInt(const char* s, LONGINT& i) {
  int j = 0;
  while (Blankish(s[j])) ++j;
  if (s[j] == '+') ++j;
  bool neg = false;
  if (s[j] == '-') {
    neg = true;
    ++j;
  }
  while (Blankish(s[j])) ++j;
  // A negative number may reach the magnitude of the most negative LONGINT.
  const HUGEINT limit = neg ? 2147483648LL : 2147483647LL;
  HUGEINT v = 0;
  while (IsDigit(s[j])) {
    int d = s[j] - '0';
    // Tested before multiplying, so that v stays within limit. At v = 214748364 a further 7 is
    // accepted, while an 8 passes for a negative number but halts for a positive one.
    if (v > (limit - d) / 10) HALT(99);
    else v = v * 10 + d;
    ++j;
  }
  i = static_cast<LONGINT>(neg ? -v : v);
}

// pos is moved behind the number read, so repeated calls can pick up successive numbers.
void StrToIntPos(const char* s, LONGINT& i, INTEGER& pos) {
  pos = static_cast<INTEGER>(StrToIntAt(s, i, pos));
}

void IntToStr(LONGINT i, char* s, int cap) {
  Out o(s, cap);
  // The wider type lets the most negative LONGINT be negated without overflow.
  HUGEINT v = i;
  if (v < 0) {
    o.Put('-');
    v = -v;
  }
  PutInt(o, v);
  o.Close();
}

// Reads spaces, an optional minus, digits, a fraction and an exponent marked by a capital D or E.
// Parsing stops at the first character that does not fit, and without digits the result is 0.
void StrToReal(const char* s, LONGREAL& x) {
  int j = 0;
  while (s[j] == ' ' || s[j] == '0') ++j;
  bool neg = false;
  if (s[j] == '-') {
    neg = true;
    ++j;
  }
  while (s[j] == ' ' || s[j] == '0') ++j;
  LONGREAL v = 0;
  while (IsDigit(s[j])) {
    v = v * 10 + (s[j] - '0');
    ++j;
  }
  if (s[j] == '.') {
    ++j;
    // q is the weight of the current decimal: "2.25" adds 2 * 0.1 and then 5 * 0.01 to 2.
    LONGREAL q = 1;
    while (IsDigit(s[j])) {
      q = q / 10;
      v = v + (s[j] - '0') * q;
      ++j;
    }
  }
  if (s[j] == 'D' || s[j] == 'E') {
    ++j;
    bool eneg = false;
    if (s[j] == '-' || s[j] == '+') {
      eneg = s[j] == '-';
      ++j;
    }
    while (s[j] == '0') ++j;
    // Exponents beyond four digits put every value outside the range of
    // reals; the count is held there.
    LONGINT e = 0;
    while (IsDigit(s[j])) {
      if (e < 10000) e = e * 10 + (s[j] - '0');
      ++j;
    }
    v = Scale(v, eneg ? -e : e);
  }
  // Values beyond the range of LONGREAL give the largest one.
  if (v > 1.7976931348623157E308) v = 1.7976931348623157E308;
  x = neg ? -v : v;
}

// Gives up to 15 significant digits without trailing zeros, in one of three forms chosen by the
// decimal exponent e.
void RealToStr(LONGREAL x, char* s, int cap) {
  Out o(s, cap);
  LONGINT E = Reals::ExpoL(x);
  // This exponent field marks infinities as well as NaN, so both print as "NaN".
  if (E == 2047) {
    o.Str("NaN");
    o.Close();
    return;
  }
  if (x < 0 && E != 0) {
    o.Put('-');
    x = -x;
  }
  char d[16];
  LONGINT e = 0;
  // An exponent field of 0 means zero or a denormal number, which Normalise does not accept; it
  // prints as 0 without a sign.
  if (E == 0) {
    for (char& c : d) c = '0';
  } else {
    Normalise(x, e);
    if (x >= 10) {
      x = x / 10 + 0.5 * Reals::Ten(-14);
      ++e;
    } else {
      // Adds half a unit of the fifteenth digit. This can carry into a new leading digit:
      // 9.999999999999999 passes 10, so x is divided by ten again and e goes up by one.
      x = x + 0.5 * Reals::Ten(-14);
      if (x >= 10) {
        x = x / 10;
        ++e;
      }
    }
    Digits(x, d);
  }
  if (e > 8 || e < -8) {
    // The sixteenth digit only carries the rounding, as in the other forms.
    int j = 0;
    for (int k = 1; k <= 14; ++k)
      if (d[k] != '0') j = k;
    // Exponent form: 1.5E10 has e = 10 and gives "1.5D+010".
    o.Put(d[0]);
    if (j > 0) {
      o.Put('.');
      for (int k = 1; k <= j; ++k) o.Put(d[k]);
    }
    o.Put('D');
    o.Put(e < 0 ? '-' : '+');
    PutDigits(o, e < 0 ? -e : e, 3);
  } else if (e >= 0) {
    // Digits 0 to e stand before the point: 123.45 has e = 2. If trimming leaves nothing after the
    // point, the point goes too, so 100 gives "100".
    for (int k = 0; k <= e; ++k) o.Put(d[k]);
    int point = o.n;
    o.Put('.');
    for (int k = e + 1; k <= 14; ++k) o.Put(d[k]);
    // Only digits after a written point are trimmed, so a cut result keeps
    // the leading digits it holds.
    if (o.n > point) {
      while (o.n > point + 1 && s[o.n - 1] == '0') --o.n;
      if (o.n == point + 1) --o.n;
    }
  } else {
    int j = 0;
    for (int k = 0; k <= 14; ++k)
      if (d[k] != '0') j = k;
    o.Put('0');
    o.Put('.');
    // The zeros between point and first digit: 0.00125 has e = -3, so two zeros precede 125.
    for (int k = 0; k < -e - 1; ++k) o.Put('0');
    for (int k = 0; k <= j; ++k) o.Put(d[k]);
  }
  o.Close();
}

// Writes x right-aligned in n characters with f decimals; a D other than 0 shows x / 10^D followed
// by the exponent. For x = 1234.5, n = 12, f = 2, D = 3 the result is three blanks and
// "1.23D+003". A number too wide for n makes the text longer, up to cap.
void RealToFixStr(LONGREAL x, char* s, int cap, LONGINT n, LONGINT f, LONGINT D) {
  Out o(s, cap);
  LONGINT E = Reals::ExpoL(x);
  if (E == 2047 || D > 308 || D < -308) {
    o.Str("NaN");
    o.Close();
    return;
  }
  // Two places go to the sign and the point, five more to "D", its sign and three digits. After
  // the decimals are taken off, w is the room for the integer part and its padding.
  HUGEINT w = D == 0 ? HUGEINT(n) - 2 : HUGEINT(n) - 7;
  if (w < 2) w = 2;
  HUGEINT fr = f < 0 ? 0 : f;
  if (fr + 1 >= w) w = 2;
  else w = w - fr;
  char sign = ' ';
  char d[16];
  HUGEINT k;
  if (E == 0) {
    for (char& c : d) c = '0';
    k = 1 - D;
  } else {
    if (x < 0) {
      sign = '-';
      x = -x;
    }
    LONGINT e;
    Normalise(x, e);
    // k counts the digits before the point: 123.4 with D = 0 gives 3. Zero or less means that -k
    // zeros follow the point before the first digit.
    k = HUGEINT(e) + 1 - D;
    LONGREAL r = 0;
    if (k + fr >= 0) {
      HUGEINT ex = -k - fr;  // below -1000 the term is 0 in double precision
      // Half a unit of the last decimal shown, on the scale of the normalised x. For 0.007 with f
      // = 2, k is -2 and r is 5; 7 + 5 passes 10, k becomes -1 and the text reads 0.01.
      r = 5 * Reals::Ten(static_cast<LONGINT>(ex < -1000 ? -1000 : ex));
    }
    if (x >= 10) {
      x = x / 10 + r;
      ++k;
    } else {
      x = x + r;
      if (x >= 10) {
        x = x / 10;
        ++k;
      }
    }
    Digits(x, d);
  }
  // Positions beyond the 16 computed digits are filled with zeros.
  auto digit = [&](HUGEINT i) { return i <= 15 ? d[i] : '0'; };
  if (k >= 1) {
    if (k >= w) w = k + 1;
    for (HUGEINT i = 0; i < w - k && !o.Full(); ++i) o.Put(' ');
    o.Put(sign);
    for (HUGEINT i = 0; i < k && !o.Full(); ++i) o.Put(digit(i));
    o.Put('.');
    for (HUGEINT i = 0; i < fr && !o.Full(); ++i) o.Put(digit(k + i));
  } else {
    for (HUGEINT i = 0; i < w - 1 && !o.Full(); ++i) o.Put(' ');
    o.Put(sign);
    o.Put('0');
    o.Put('.');
    // Leading zeros use up decimals as well, so the number of places after the point stays f.
    while (k < 0 && fr > 0 && !o.Full()) {
      o.Put('0');
      ++k;
      --fr;
    }
    for (HUGEINT i = 0; i < fr && !o.Full(); ++i) o.Put(digit(i));
  }
  if (D != 0) {
    o.Put('D');
    if (D < 0) {
      o.Put('-');
      D = -D;
    } else {
      o.Put('+');
    }
    PutDigits(o, D, 3);
  }
  o.Close();
}

void StrToBool(const char* s, BOOLEAN& b) {
  int j = 0;
  while (Blankish(s[j])) ++j;
  char c = AsciiCap(s[j]);
  // "Yes", "True" and "On" count as true by their first letters. O needs the N after it, since
  // "Off" starts alike; other text gives false.
  b = c == 'Y' || c == 'T' || (c == 'O' && AsciiCap(s[j + 1]) == 'N');
}

void BoolToStr(BOOLEAN b, char* s, int cap) { COPY(b ? "Yes" : "No", s, cap); }

// Reads numbers with anything between them; a dot after a number makes the next one the end of a
// range. "{1, 3..5}" gives 1, 3, 4 and 5.
void StrToSet(const char* s, SET& set) {
  set = 0;
  int j = 0;
  bool range = false;
  LONGINT prev = 0;
  while (s[j] != 0 && s[j] != '}') {
    while (s[j] != 0 && s[j] != '}' && !IsDigit(s[j])) ++j;
    if (!IsDigit(s[j])) break;
    LONGINT v = 0;
    while (IsDigit(s[j])) {
      // Holding v down avoids overflow on long digit strings; anything above 31 is outside the set
      // anyway.
      if (v < 1000) v = v * 10 + (s[j] - '0');
      ++j;
    }
    if (v <= 31) set = INCL(set, v);
    if (range) {
      // A range is clipped at the last element, so "30..40" gives 30 and 31.
      for (LONGINT k = prev; k <= v && k <= 31; ++k) set = INCL(set, k);
    }
    prev = v;
    while (s[j] == ' ') ++j;
    range = s[j] == '.';
  }
}

void SetToStr(SET set, char* s, int cap) {
  Out o(s, cap);
  o.Put('{');
  bool first = true;
  int i = 0;
  while (i < 32) {
    if (!IN(i, set)) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < 32 && IN(j + 1, set)) ++j;
    if (!first) o.Put(',');
    first = false;
    PutInt(o, i);
    // Runs of three or more are shortened and pairs are written out: 1, 2, 4, 5, 6 give
    // "{1,2,4..6}", which StrToSet reads back.
    if (j - i >= 2) {
      o.Str("..");
      PutInt(o, j);
    } else if (j == i + 1) {
      o.Put(',');
      PutInt(o, j);
    }
    i = j + 1;
  }
  o.Put('}');
  o.Close();
}

void DateToStr(LONGINT date, char* s, int cap) {
  const char* fmt = dateform[0] != 0 ? dateform : "DD.MM.YY";
  // A date packs the day into the low 5 bits, the month into the next 4 and the years since 1900
  // above them: 63599 is 124 * 512 + 3 * 32 + 15, or 15 March 2024.
  LONGINT day = MOD<LONGINT>(date, 32);
  LONGINT month = MOD<LONGINT>(DIV<LONGINT>(date, 32), 16);
  LONGINT y = DIV<LONGINT>(date, 512);
  // A damaged month field still names a month.
  LONGINT mi = MOD<LONGINT>(month - 1, 12);
  Out o(s, cap);
  int i = 0;
  while (fmt[i] != 0) {
    char c = AsciiCap(fmt[i]);
    if (c == 'D' || c == 'M') {
      // The length of the run selects the form: one letter the plain number, two a padded one,
      // three the short name and four the long name.
      int run = 1;
      while (run < 4 && AsciiCap(fmt[i + run]) == c) ++run;
      i += run;
      LONGINT v = c == 'D' ? day : month;
      if (run == 1) PutInt(o, v);
      else if (run == 2) PutDigits(o, v, 2);
      else if (c == 'D') o.Str(run == 3 ? sDayName[Dates::DayOfWeek(date)] : lDayName[Dates::DayOfWeek(date)]);
      else o.Str(run == 3 ? sMonthName[mi] : lMonthName[mi]);
    } else if (c == 'Y') {
      int take;
      // A Y two places on asks for the four-digit year. fmt[i + 1] is tested first so that the
      // look ahead does not pass the terminator.
      if (fmt[i + 1] != 0 && AsciiCap(fmt[i + 2]) == 'Y') {
        PutDigits(o, y + 1900, 4);
        take = 4;
      } else {
        PutDigits(o, y, 2);
        take = 2;
      }
      // Steps over the year letters but halts at the end, since the format may stop after a single
      // Y.
      while (take > 0 && fmt[i] != 0) {
        ++i;
        --take;
      }
    } else {
      o.Put(fmt[i]);
      ++i;
    }
  }
  o.Close();
}

void TimeToStr(LONGINT time, char* s, int cap) {
  const char* fmt = timeform[0] != 0 ? timeform : "HH:MM:SS";
  // The time is packed as hour * 4096 + minute * 64 + second: 13:05:09 is 53577.
  LONGINT hour = MOD<LONGINT>(DIV<LONGINT>(time, 4096), 32);
  LONGINT minute = MOD<LONGINT>(DIV<LONGINT>(time, 64), 64);
  LONGINT second = MOD<LONGINT>(time, 64);
  const LONGINT dayHour = hour;
  // The text is built here because the hours are patched in afterwards. A timeform has at most 31
  // characters and each yields at most two, so buf and the 32 hour slots suffice.
  char buf[128];
  Out o(buf, sizeof buf);
  int hourAt[32];
  bool hourLong[32];
  int nofHours = 0;
  int i = 0;
  while (fmt[i] != 0) {
    char c = fmt[i];
    char cu = AsciiCap(c);
    if ((cu == 'A' || cu == 'P') && AsciiCap(fmt[i + 1]) == 'M') {
      // Hours 0 to 11 are before noon: midnight is 12 am, noon 12 pm.
      bool lower = c == 'a' || c == 'p';
      o.Put(dayHour < 12 ? (lower ? 'a' : 'A') : (lower ? 'p' : 'P'));
      o.Put(lower ? 'm' : 'M');
      // Changes the hour for the whole text, including fields already passed; dayHour keeps the
      // original for a further marker.
      hour = MOD<LONGINT>(dayHour, 12);
      if (hour == 0) hour = 12;
      i += 2;
      while (AsciiCap(fmt[i]) == 'A' || AsciiCap(fmt[i]) == 'P' || AsciiCap(fmt[i]) == 'M') ++i;
    } else if (c == 'H') {
      bool isLong = fmt[i + 1] == 'H';
      i += isLong ? 2 : 1;
      if (nofHours < 32) {
        hourAt[nofHours] = o.n;
        hourLong[nofHours] = isLong;
        ++nofHours;
      }
      // Reserves two places for the hour. With "H:MM PM" at 13:05 the text is first "00:05 PM" and
      // ends as "1:05 PM".
      o.Put('0');
      o.Put('0');
    } else if (c == 'M' || c == 'S') {
      LONGINT v = c == 'M' ? minute : second;
      if (fmt[i + 1] == c) {
        PutDigits(o, v, 2);
        i += 2;
      } else {
        PutInt(o, v);
        ++i;
      }
    } else {
      o.Put(c);
      ++i;
    }
  }
  // Hour fields are filled last, from the right, so a day-half marker anywhere
  // in the format applies and removing a position does not move the others.
  for (int k = nofHours - 1; k >= 0; --k) {
    int at = hourAt[k];
    if (hourLong[k] || hour >= 10) {
      buf[at] = static_cast<char>('0' + hour / 10);
      buf[at + 1] = static_cast<char>('0' + hour % 10);
    } else {
      buf[at] = static_cast<char>('0' + hour);
      // A single H with an hour below 10 needs one place, so the rest of the text moves left over
      // the other.
      for (int j = at + 1; j + 1 < o.n; ++j) buf[j] = buf[j + 1];
      --o.n;
    }
  }
  o.Close();
  COPY(buf, s, cap);
}

// Expects day, month and year in that order, with the year in full: "15.3.2024" gives 63599.
void StrToDate(const char* s, LONGINT& date) {
  LONGINT v[3];
  ThreeNumbers(s, v);
  date = WRAPADD(WRAPADD(WRAPMUL(WRAPADD(v[2], -1900), 512), WRAPMUL(v[1], 32)), v[0]);
}

// Expects hour, minute and second; missing parts count as 0, so "13:05" is 13:05:00.
void StrToTime(const char* s, LONGINT& time) {
  LONGINT v[3];
  ThreeNumbers(s, v);
  time = WRAPADD(WRAPADD(WRAPMUL(v[0], 4096), WRAPMUL(v[1], 64)), v[2]);
}

void MonthToStr(INTEGER month, char* s, int cap, BOOLEAN short_) {
  // The remainder keeps the index inside the table: month 13 names January again.
  int m = MOD<int>(month - 1, 12);
  COPY(short_ ? sMonthName[m] : lMonthName[m], s, cap);
}

void DayToStr(INTEGER day, char* s, int cap, BOOLEAN short_) {
  // Days count from 0 = Monday, and 7 is Monday again.
  int d = MOD<int>(day, 7);
  COPY(short_ ? sDayName[d] : lDayName[d], s, cap);
}

// Also offered as a command, so the formats can be read again from the configuration while the
// system runs.
void Init() {
  ConfigString("System.DateFormat", dateform, sizeof dateform);
  ConfigString("System.TimeFormat", timeform, sizeof timeform);
  static const char* const sd[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const ld[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
  static const char* const sm[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const lm[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
  for (int k = 0; k < 7; ++k) {
    COPY(sd[k], sDayName[k]);
    COPY(ld[k], lDayName[k]);
  }
  for (int k = 0; k < 12; ++k) {
    COPY(sm[k], sMonthName[k]);
    COPY(lm[k], lMonthName[k]);
  }
  // Both maps start as the identity, so codes that the later steps do not touch stand for
  // themselves.
  for (int c = 0; c < 256; ++c) {
    isAlpha[c] = IsAsciiLetter(CHR(c)) || CharSet::IsAccented(c);
    TavlinToISO[c] = CHR(c);
    ISOToTavlin[c] = CHR(c);
  }
  for (int k = 0; k < CharSet::accentedCount; ++k)
    TavlinToISO[CharSet::firstAccented + k] = CHR(CharSet::accentedLatin1[k]);
  // ISO letters without an accented counterpart lose their accent; other
  // signs become the nearest ASCII character.
  static const struct {
    // Unsigned, so that codes above 0x7F are positive when they index the map.
    unsigned char from, to;
  } iso[] = {
      {0x08, 0x7F}, {0x92, '\''}, {0xB4, '\''}, {0xA0, ' '}, {0xA2, 'c'}, {0xA9, 'c'},
      {0xA6, '|'},  {0xA8, '"'},  {0xAA, 'a'},  {0xAB, '<'}, {0xAD, '-'}, {0xAF, '-'},
      {0xAE, 'r'},  {0xB0, 'o'},  {0xB2, '2'},  {0xB3, '3'}, {0xB7, '.'}, {0xB9, '1'},
      {0xBA, '0'},  {0xBB, '>'},  {0xC0, 'A'},  {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'},
      {0xC5, 'A'},  {0xC6, 'A'},  {0xC7, 'C'},  {0xC8, 'E'}, {0xC9, 'E'}, {0xCA, 'E'},
      {0xCB, 'E'},  {0xCC, 'I'},  {0xCD, 'I'},  {0xCE, 'I'}, {0xCF, 'I'}, {0xD0, 'D'},
      {0xD1, 'N'},  {0xD2, 'O'},  {0xD3, 'O'},  {0xD4, 'O'}, {0xD5, 'O'}, {0xD8, 'O'},
      {0xD7, '*'},  {0xD9, 'U'},  {0xDA, 'U'},  {0xDB, 'U'}, {0xDD, 'Y'}, {0xDE, 'P'},
      {0xE3, 'a'},  {0xE5, 'a'},  {0xE6, 'a'},  {0xED, 'i'}, {0xF0, 'd'}, {0xF3, 'o'},
      {0xF5, 'o'},  {0xF8, 'o'},  {0xFA, 'u'},  {0xFD, 'y'}, {0xFF, 'y'}, {0xFE, 'p'},
  };
  // The replacements go in before the accented letters below, which therefore win wherever both
  // set the same code.
  for (const auto& m : iso) ISOToTavlin[m.from] = CHR(m.to);
  // The accented letters of the system's set come back from their ISO codes.
  for (int k = 0; k < CharSet::accentedCount; ++k)
    ISOToTavlin[CharSet::accentedLatin1[k]] = CHR(CharSet::firstAccented + k);
  CRLF[0] = 0x0D;
  CRLF[1] = 0x0A;
  CRLF[2] = 0;
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here during start-up
  // returns at once.
  done = true;
  FileDir::Body();
  Reals::Body();
  Texts::Body();
  Tavlin::Body();
  Dates::Body();
  dateform[0] = 0;
  timeform[0] = 0;
  std::memset(isAlpha, 0, sizeof isAlpha);
  std::memset(TavlinToISO, 0, sizeof TavlinToISO);
  std::memset(ISOToTavlin, 0, sizeof ISOToTavlin);
  // Comes last because it reads the configuration through Tavlin and uses a Texts scanner.
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Strings
