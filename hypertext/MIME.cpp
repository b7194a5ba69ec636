/*
 * Keeps a registry of content types, parses message headers and dates, and turns message bodies
 * into texts and texts into bodies. A header goes through ReadHeader into one buffer of
 * 0X-terminated lines; the field finders return positions in it, and the extractors take such a
 * position, where a negative one means the field is missing. The Content built from the type and
 * encoding fields then steers ReadText and WriteText. A multipart body is first copied to a file,
 * cut at its boundary and decoded part by part into a single text with an index in front. Body has
 * to run first, as it loads the type list and makes textCont.
 */
#include "hypertext/MIME.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Objects.hpp"
#include "stdgadgets/BasicFigures.hpp"
#include "texts/Attributes.hpp"
#include "texts/Dates.hpp"
#include "texts/Out.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextStreams.hpp"
#include "texts/Texts.hpp"

namespace MIME {

// Head of the list of known types, newest first. LoadTypes starts it anew and GetContentType adds
// to it whatever name it does not find.
ContentType contTypes = nullptr;
// Plain eight-bit text, null until LoadTypes has run. It is one shared object, so a change to its
// fields is seen by everyone who uses it.
Content textCont = nullptr;

namespace {

bool done = false;
constexpr CHAR CR = 0x0D, LF = 0x0A;

// 0X counts as blank here, so loops that stop at a blank also stop at the end of a header line.
// Control leaves 0X out, so loops that skip with it cannot run on into the next line.
bool Blank(CHAR c) { return ORD(c) <= ' '; }
bool Control(CHAR c) { return c != 0 && ORD(c) <= ' '; }  // 1X to " "

CHAR LowerASCII(CHAR c) { return c >= 'A' && c <= 'Z' ? CHAR(c - 'A' + 'a') : c; }

// Accepts a null header and a negative position, which lets the result of a failed search be
// passed on without a test.
bool Inside(Header h, LONGINT pos) { return h != nullptr && pos >= 0 && pos < h->len; }

// The character at pos, 0X beyond the buffer.
CHAR At(Header h, LONGINT pos) { return Inside(h, pos) ? h->fields[pos] : CHAR(0); }

// Splits a name of the form type "/" subtype, both in lower case.
void SplitType(const char* name, char (&typ)[32], char (&sub)[64]) {
  char t[32] = {}, s[64] = {};
  int i = 0, n = 0;
  while (name[i] != 0 && name[i] != '/') {
    // Characters beyond the array are dropped while i still moves on, so the "/" is found even
    // after an overlong type.
    if (n < 31) t[n++] = name[i];
    ++i;
  }
  n = 0;
  if (name[i] == '/') {
    ++i;
    while (name[i] != 0) {
      if (n < 63) s[n++] = name[i];
      ++i;
    }
  }
  Strings::Lower(t, typ);
  Strings::Lower(s, sub);
}

// A word of value from i: the characters above " ", cut to cap - 1; i moves
// past the whole word.
void Word(const char* value, int& i, char* out, int cap) {
  int n = 0;
  while (value[i] != 0 && !Blank(value[i])) {
    if (n < cap - 1) out[n++] = value[i];
    ++i;
  }
  out[n] = 0;
}

void SkipBlanks(const char* value, int& i) {
  while (value[i] != 0 && Blank(value[i])) ++i;
}

// Removes trailing characters at or below " ", never the first one.
void TrimEnd(char* s) {
  // The first character stays even when it is blank, so a value of blanks alone shrinks to one
  // character and not to none.
  int n = LEN0(s);
  while (n > 1 && Blank(s[n - 1])) --n;
  s[n] = 0;
}

bool NameOrString(const Texts::Scanner& S) {
  return S.class_ == Texts::Name || S.class_ == Texts::String;
}

// The header buffer under construction: it grows before the last three
// places are used, in whole steps of fieldStep, larger ones (up to 64 of them)
// as it gets long, so that long headers are still read in about linear time.
struct Builder {
  Header h;
  LONGINT w = 0;
  void Store(CHAR c) {
    if (w >= h->len - 3) {
      // The step equals the present length until that reaches 64 steps: a buffer of 3 steps grows
      // by 3, which doubles it, and one of 200 steps grows by 64. Growing replaces h->fields, so
      // positions into the header stay valid where pointers would not.
      LONGINT grow = std::clamp<LONGINT>(h->len / fieldStep, 1, 64) * fieldStep;
      auto* bigger = reinterpret_cast<char*>(NewBytes(size_t(h->len + grow)));
      std::memcpy(bigger, h->fields, size_t(h->len));
      h->fields = bigger;
      h->len += grow;
    }
    h->fields[w++] = c;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The registry

void EnumMIME(const char* key, const char* value) {
  // One entry of the type section: key is the type name, and value holds the suffix and then an
  // optional prefix. Types entered here are marked as supported, unlike those GetContentType adds.
  // The entry goes to the front of the list, so of two entries with the same name the later one is
  // found.
  auto* t = new ContentTypeDesc();
  SplitType(key, t->typ, t->subTyp);
  int i = 0;
  SkipBlanks(value, i);
  Word(value, i, t->suffix, sizeof t->suffix);
  SkipBlanks(value, i);
  Word(value, i, t->prefix, sizeof t->prefix);
  t->support = true;
  t->next = contTypes;
  contTypes = t;
}

// Does not return null. A missing type becomes "text" and a missing subtype "plain", so "text", an
// empty name and a null name all give text/plain. An unknown name is entered in the list, and
// asking for it again gives the same object until LoadTypes drops the list.
ContentType GetContentType(const char* name) {
  char typ[32], sub[64];
  SplitType(name != nullptr ? name : "", typ, sub);
  if (typ[0] == 0) COPY("text", typ);
  if (sub[0] == 0) COPY("plain", sub);
  for (ContentType t = contTypes; t != nullptr; t = t->next)
    if (STREQ(t->typ, typ) && STREQ(t->subTyp, sub)) return t;
  auto* t = new ContentTypeDesc();
  COPY(typ, t->typ);
  COPY(sub, t->subTyp);
  t->next = contTypes;
  contTypes = t;
  return t;
}

// Builds prefix, "Temp." and suffix in this order: with the prefix "My" and the suffix "txt" the
// name is "MyTemp.txt". A null type gives an empty name.
void MakeTempName(ContentType t, char* name, int cap) {
  if (cap <= 0) return;
  name[0] = 0;
  if (t == nullptr) return;
  Strings::Append(name, cap, t->prefix);
  Strings::Append(name, cap, "Temp.");
  Strings::Append(name, cap, t->suffix);
}

// Starts a new list, so ContentType pointers taken earlier still point to their objects, but these
// are no longer the ones GetContentType returns. When the section is missing this is logged, and
// the list then holds just the text/plain made for textCont.
void LoadTypes() {
  contTypes = nullptr;
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "MIME");
  if (S.class_ == Texts::Inval) {
    Out::String("Tavlin.Text - MIME not found");
    Out::Ln();
  } else {
    while (NameOrString(S) && !S.eot) {
      char key[64];
      COPY(S.s, key);
      Texts::Scan(S);
      // Entries have the form name = value. The first one without "=" ends the reading, and the
      // entries before it stay registered.
      if (!(S.class_ == Texts::Char && S.c == '=')) break;
      Texts::Scan(S);
      if (NameOrString(S)) {
        EnumMIME(key, S.s);
        Texts::Scan(S);
      }
    }
  }
  textCont = new ContentDesc();
  textCont->contType = GetContentType("text/plain");
  textCont->encoding = eightBit;
}

// ---------------------------------------------------------------------------
// Reading a header

void ReadHeader(Streams::Stream S, Streams::Stream echo, Header& h, LONGINT& len) {
  // Reads up to and including the empty line. Each line ends in 0X in the buffer, with a further
  // 0X after the last; line ends and blanks of folded lines become one blank. The header text is
  // also written to echo when there is one. len is 0 when no line had a field name followed by a
  // colon.
  h = new HeaderDesc();
  h->fields = reinterpret_cast<char*>(NewBytes(size_t(fieldStep)));
  h->len = fieldStep;
  len = 0;
  Builder b{h};
  LONGINT count = 0;
  CHAR cur = LF;  // the next character not yet stored
  bool ended = false;
  auto next = [&] {
    // At the end of the stream cur keeps the last character read and count does not move; the
    // computation of len further down relies on both.
    if (S == nullptr || S->eos) {
      ended = true;
      return;
    }
    CHAR c = 0;
    Streams::Read(S, c);
    if (S->res != 0) {
      ended = true;
      return;
    }
    cur = c;
    ++count;
  };
  auto echoCh = [&](CHAR c) {
    if (echo != nullptr) TextStreams::Write(echo, c);
  };
  bool anyField = false;
  next();
  // A header of no fields is its empty line alone: what follows it is the
  // body's, and is not read.
  if (!ended && (cur == CR || cur == LF)) {
    if (cur == CR) {
      echoCh(CR);
      next();
    }
    ended = true;
  }
  for (;;) {
    if (ended) {
      b.Store(0);
      break;
    }
    bool field = false, colon = false, blankSeen = false, empty = false;
    for (;;) {
      if (cur == CR || cur == LF) {
        // Lines may end in CR LF, LF or a single CR. lineEnd is the character that has to be met
        // for the next line to count as empty. After CR LF it is LF, and the CR of the empty line
        // is skipped as a blank on the way to it.
        CHAR lineEnd = LF;
        if (cur == CR) {
          echoCh(CR);
          next();
          if (!ended && cur == LF) next();
          else lineEnd = CR;
        } else {
          next();
        }
        if (ended || !Blank(cur)) break;
        while (!ended && Blank(cur) && cur != lineEnd) {
          if (cur != LF) echoCh(cur);
          next();
        }
        if (ended) break;
        if (cur == lineEnd) {
          // A line of nothing but blanks ends the header like an empty one. Its end has been read
          // but nothing after it, so the stream now stands at the body.
          empty = true;
          break;
        }
        // A folded line: one blank stands for the line end and the blanks.
        b.Store(' ');
        blankSeen = true;
        continue;
      }
      if (cur == ':') {
        colon = true;
        // A colon makes a field only if no blank came before it. A line such as "From x 10:30"
        // therefore has a colon and lets the reading go on, but is not counted in len.
        if (!blankSeen) field = true;
      }
      if (Blank(cur)) {
        blankSeen = true;
        b.Store(' ');
      } else {
        b.Store(cur);
      }
      echoCh(cur);
      next();
      if (ended) break;
    }
    b.Store(0);
    // A line without any colon cannot belong to a header, so the reading ends with it.
    if (!colon) break;
    if (field) {
      anyField = true;
      // After the empty line len is two less than the characters read: "A:b" CR LF CR LF has 7
      // characters and gives 5. When the stream ended early, at most one line end character is
      // taken off.
      if (!ended) len = count - 2;
      else if (cur == CR || cur == LF) len = count - 1;
      else len = count;
    }
    if (empty) break;
  }
  b.Store(0);
  if (!anyField) {
    // Without a field the buffer is made to begin with two 0X, so that a caller can tell an empty
    // header by its first character.
    h->fields[0] = 0;
    h->fields[1] = 0;
  }
}

// ---------------------------------------------------------------------------
// Fields and values

void FindFieldPos(Header h, const char* name, LONGINT& pos) {
  // Searches from pos on, line by line and without regard to case. On success pos is at the first
  // character of the value, or at the 0X of an empty one; otherwise it is -1. The text at pos is
  // itself compared with the name, so a search has to start at the beginning of a line.
  for (;;) {
    if (!Inside(h, pos)) {
      pos = -1;
      return;
    }
    int i = 0;
    while (name[i] != 0 && LowerASCII(At(h, pos + i)) == LowerASCII(name[i])) ++i;
    CHAR after = At(h, pos + i);
    // The character after the match has to end the name, otherwise "Content-Type" would also be
    // found in a longer name that begins with it. Blanks before the colon are allowed.
    if (name[i] == 0 && (Blank(after) || after == ':')) {
      pos += i;
      while (Inside(h, pos) && h->fields[pos] != 0 && h->fields[pos] != ':') ++pos;
      if (At(h, pos) == ':') {
        ++pos;
        while (Control(At(h, pos))) ++pos;
      }
      return;
    }
    while (Inside(h, pos) && h->fields[pos] != 0) ++pos;
    ++pos;
  }
}

LONGINT FindField(Header h, const char* name) {
  LONGINT pos = 0;
  FindFieldPos(h, name, pos);
  return pos;
}

void DecodeValue(char* s, int cap) {
  if (cap <= 0) return;
  // Decodes in place, which works because a character written never takes more room than what was
  // read for it, so j cannot overtake i. Text outside encoded words is mapped to the character set
  // of texts as well.
  const int n = LEN0(s, cap);
  int i = 0, j = 0;
  bool inWord = false;
  auto map = [](CHAR c) { return CHAR(Strings::ISOToTavlin[ORD(c)]); };
  while (i < n) {
    CHAR c = s[i];
    if (!inWord) {
      // "=?" charset of ten characters "?" a letter "?" begins an encoded word.
      if (c == '=' && i + 14 < n && s[i + 1] == '?' && s[i + 12] == '?' && s[i + 14] == '?') {
        // The 15 characters skipped are "=?", a charset name of ten such as ISO-8859-1, "?", the
        // letter and "?". A name of another length does not match, and the word then stays as it
        // is written.
        i += 15;
        inWord = true;
        continue;
      }
      s[j++] = map(c);
      ++i;
    } else if (c == '=' && i + 2 < n && Strings::IsHexDigit(s[i + 1]) &&
               Strings::IsHexDigit(s[i + 2])) {
      // Two hex digits give one byte: "=41" is 16 * 4 + 1 = 65, which is then mapped.
      s[j++] = map(CHR(16 * HexVal(s[i + 1]) + HexVal(s[i + 2])));
      i += 3;
    } else if (c == '?' && i + 1 < n && s[i + 1] == '=') {
      i += 2;
      inWord = false;
    } else {
      s[j++] = map(c);
      ++i;
    }
  }
  s[j] = 0;
}

void ExtractValue(Header h, LONGINT pos, char* value, int cap) {
  if (cap <= 0) return;
  value[0] = 0;
  // A negative pos, as from a failed FindField, gives an empty value.
  if (!Inside(h, pos)) return;
  while (Control(At(h, pos))) ++pos;
  int n = 0;
  while (Inside(h, pos) && h->fields[pos] != 0 && n < cap - 1) value[n++] = h->fields[pos++];
  value[n] = 0;
  // Blanks are trimmed before decoding, so a blank that was written as an escape at the end of the
  // value survives.
  TrimEnd(value);
  DecodeValue(value, cap);
}

void NextValue(Header h, LONGINT& pos) {
  // Moves to the next part of a value, past the ";" and the blanks after it. Without a further ";"
  // pos stays on the 0X of the line, which FindParam takes as its sign to stop.
  if (!Inside(h, pos)) return;
  while (Inside(h, pos) && h->fields[pos] != 0 && h->fields[pos] != ';') ++pos;
  if (At(h, pos) == ';') ++pos;
  while (Control(At(h, pos))) ++pos;
}

void FindParam(Header h, LONGINT pos, const char* name, char* value, int cap) {
  // Looks for name at pos and after each ";" of the same line, without regard to case, and copies
  // what follows the "=" without its quotes. The result is empty when the parameter is missing or
  // has no "=".
  if (cap <= 0) return;
  value[0] = 0;
  if (!Inside(h, pos)) return;
  while (Control(At(h, pos))) ++pos;
  const int nameLen = LEN0(name);
  for (;;) {
    if (At(h, pos) == 0) return;
    int i = 0;
    while (i < nameLen && LowerASCII(At(h, pos + i)) == LowerASCII(name[i])) ++i;
    if (i == nameLen) break;
    NextValue(h, pos);
  }
  pos += nameLen;
  while (Control(At(h, pos))) ++pos;
  if (At(h, pos) != '=') return;
  ++pos;
  while (Control(At(h, pos))) ++pos;
  if (At(h, pos) == '"') ++pos;
  int n = 0;
  for (CHAR c = At(h, pos); c != 0 && c != '"' && c != ';' && n < cap - 1; c = At(h, ++pos))
    value[n++] = c;
  value[n] = 0;
  TrimEnd(value);
}

void ExtractEMail(Header h, LONGINT pos, char* addr, int cap) {
  if (cap <= 0) return;
  addr[0] = 0;
  if (!Inside(h, pos)) return;
  while (Inside(h, pos) && h->fields[pos] != 0 && h->fields[pos] != '@') ++pos;
  if (At(h, pos) != '@') return;
  // The address is found from its "@": back to a blank or "<", then forward to a blank, or to ">"
  // if a "<" came before it. The 0X between lines counts as blank, so the way back does not enter
  // the previous field.
  LONGINT beg = pos;
  while (beg > 0 && !Blank(h->fields[beg - 1]) && h->fields[beg - 1] != '<') --beg;
  const bool bracket = beg > 0 && h->fields[beg - 1] == '<';
  int n = 0;
  for (CHAR c = At(h, beg); !Blank(c) && !(bracket && c == '>') && n < cap - 1; c = At(h, ++beg))
    addr[n++] = c;
  addr[n] = 0;
}

INTEGER HexVal(CHAR ch) {
  if (ch >= '0' && ch <= '9') return INTEGER(ch - '0');
  if (ch >= 'A' && ch <= 'F') return INTEGER(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') return INTEGER(ch - 'a' + 10);
  // A character that is no hex digit counts as 0, so it cannot be told from "0"; the callers here
  // test with IsHexDigit first.
  return 0;
}

void ExtractContentType(Header h, LONGINT pos, Content& cont) {
  // Makes a new Content in any case. When pos is outside the header, it stays text/plain with that
  // pos, and later searches for parameters find nothing.
  cont = new ContentDesc();
  cont->contType = GetContentType("text/plain");
  cont->h = h;
  cont->pos = pos;
  if (!Inside(h, pos)) return;
  while (Control(At(h, pos))) ++pos;
  char word[96];
  int n = 0;
  for (CHAR c = At(h, pos); !Blank(c) && c != ';'; c = At(h, ++pos))
    if (n < 95) word[n++] = c;
  word[n] = 0;
  cont->contType = GetContentType(word);
  // pos is left at the end of the type name, on the ";" if parameters follow, which is where
  // FindParam can start.
  cont->pos = pos;
  cont->len = untilEnd;
}

void TextEncoding(Header h, LONGINT pos, Content cont) {
  // Chooses the encoding by what the value contains: "quoted" in any case, else a "7", else
  // eight-bit, which is also the choice for a missing field. It sets len to untilEnd, so a known
  // length has to be stored after this call.
  if (cont == nullptr) return;
  char value[64];
  ExtractValue(h, pos, value);
  LONGINT at = 0;
  Strings::CAPSearch("quoted", value, at);
  if (at >= 0) {
    cont->encoding = quotedPrintable;
  } else {
    at = 0;
    Strings::Search("7", value, at);
    cont->encoding = at >= 0 ? sevenBit : eightBit;
  }
  cont->len = untilEnd;
}

// ---------------------------------------------------------------------------
// Dates

namespace {

// With 4 bits for the month and 5 for the day below it, the year has 12 bits, which hold values up
// to 4095.
constexpr LONGINT kMaxYear = 4095;  // of the packed date, counted from 1900

bool Blank1(CHAR c) { return c != 0 && ORD(c) <= ' '; }

// The number at p of the header's line (its 0X ends it), p moving past it;
// blanks and commas before it are skipped (a date may have a comma after
// its year).
LONGINT NumberAt(Header h, LONGINT& p) {
  while (Inside(h, p) && (Blank1(h->fields[p]) || h->fields[p] == ',')) ++p;
  LONGINT end = p;
  while (Inside(h, end) && h->fields[end] != 0) ++end;
  // The conversion needs a string of its own, so up to 63 characters of the line are copied; the
  // number of characters it used then moves p.
  char line[64];
  int n = 0;
  LONGINT q = p;
  while (q < end && n < 63) line[n++] = h->fields[q++];
  line[n] = 0;
  LONGINT v = 0;
  INTEGER at = 0;
  Strings::StrToIntPos(line, v, at);
  p += at;
  return v;
}

void WordAt(Header h, LONGINT& p, char (&word)[16]) {
  int n = 0;
  while (Inside(h, p) && ORD(h->fields[p]) > ' ') {
    // A word is cut to 15 characters, but p moves past the whole of it so that the next item is
    // read from the right place.
    if (n < 15) word[n++] = h->fields[p];
    ++p;
  }
  word[n] = 0;
}

void SkipBlanksAt(Header h, LONGINT& p) {
  while (Inside(h, p) && Blank1(h->fields[p])) ++p;
}

// The offset of a named zone in hours east of Greenwich; false for a name
// that is none, which means local time.
bool ZoneHours(const char* z, LONGINT& hours) {
  // Names are compared in capitals, so z has to be in capitals already. "AM" is listed with 0
  // hours to leave a morning time as it is; GMTTime handles "PM" before it comes here.
  static const struct {
    const char* name;
    LONGINT hours;
  } kZones[] = {{"UT", 0},   {"GMT", 0},  {"AM", 0},   {"EST", -5}, {"EDT", -4}, {"CST", -6},
                {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}, {"MET", 1}};
  for (const auto& zone : kZones) {
    if (STREQ(z, zone.name)) {
      hours = zone.hours;
      return true;
    }
  }
  // The one-letter military zones are too often written with the wrong sign
  // to be trusted: each of them is taken as Greenwich time.
  if (z[0] >= 'A' && z[0] <= 'Z' && z[0] != 'J' && z[1] == 0) {
    hours = 0;
    return true;
  }
  return false;
}

}  // namespace

INTEGER StrToMonth(const char* s) {
  // Tells a month by at most three letters, which covers names of several languages: "Mar" gives 3
  // and "May" 5, "Jul" 7 and "Jun" 6. The rest of the word is not checked, and 0 means that no
  // month begins with that letter. A letter is read only if the one before it was not 0X, so short
  // strings are not overrun.
  CHAR a = Strings::UpperCh(s[0]);
  CHAR b = a != 0 ? Strings::UpperCh(s[1]) : CHAR(0);
  CHAR c = b != 0 ? Strings::UpperCh(s[2]) : CHAR(0);
  switch (a) {
    case 'A': return b == 'P' || b == 'V' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'G': return b == 'E' ? 1 : 6;
    case 'J': return b == 'A' ? 1 : c == 'L' ? 7 : 6;
    case 'L': return 7;
    case 'M': return c == 'R' || c == 'Z' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

BOOLEAN GMTTime(LONGINT h, LONGINT m, LONGINT s, char* zone, int cap, LONGINT& time,
                LONGINT& date) {
  // Turns a time of the given zone into Greenwich time, packed into time, and moves date by a day
  // where midnight is crossed. date is therefore an input too and has to be set before the call.
  // zone is put in capitals in place.
  char z[16];
  Strings::Upper(zone, z);
  COPY(z, zone, cap);
  h = std::clamp<LONGINT>(h, 0, 99);
  m = std::clamp<LONGINT>(m, 0, 99);
  s = std::clamp<LONGINT>(s, 0, 59);
  LONGINT hours = 0, minutes = 0;
  if (z[0] == '+' || z[0] == '-') {
    LONGINT v = 0;
    // The number keeps its minus sign, and the split is made on its absolute value so that hours
    // and minutes get the same sign: "-0800" gives -8 and 0, "+0530" gives 5 and 30.
    Strings::StrToInt(z[0] == '+' ? z + 1 : z, v);
    v = std::clamp<LONGINT>(v, -9999, 9999);
    LONGINT sign = v < 0 ? -1 : 1;
    v = v < 0 ? -v : v;
    hours = sign * (v / 100);
    minutes = sign * (v % 100);
  } else if (STREQ(z, "PM")) {
    // A time of the 12-hour clock: 1 to 11 PM are the hours after noon.
    if (h >= 1 && h <= 11) h += 12;
  } else if (!ZoneHours(z, hours)) {
    // An unknown or empty zone means local time, whose offset is TimeDiff in minutes.
    hours = DIVL(Dates::TimeDiff, 60);
    minutes = MODL(Dates::TimeDiff, 60);
  }
  // The offset is subtracted: 20:15 at -0800 becomes hour 28, which is 04:15 of the next day, and
  // 02:00 at +0530 becomes 20:30 of the day before.
  LONGINT hour = h - hours, minute = m - minutes;
  while (minute < 0) {
    minute += 60;
    --hour;
  }
  LONGINT carry = minute / 60;
  minute %= 60;
  // The division has to round down, so that hour -4 gives day -1 and hour 20, not day 0 and a
  // negative hour.
  LONGINT days = DIVL(hour + carry, 24);
  date = Dates::AddDay(date, INTEGER(days));
  hour = MODL(hour + carry, 24);
  // Minutes and seconds take 6 bits each: 04:15:00 is 4 * 4096 + 15 * 64 = 17344.
  time = hour * 4096 + minute * 64 + s;
  return true;
}

void ExtractGMTDate(Header h, LONGINT pos, LONGINT& time, LONGINT& date) {
  // Both results are 0 when the field is missing. When the month cannot be read they are the
  // present time, so a caller cannot tell such a date from a fresh one.
  time = 0;
  date = 0;
  if (!Inside(h, pos)) return;
  LONGINT p = pos;
  while (Inside(h, p) && h->fields[p] != 0 && h->fields[p] != ',') ++p;
  // A weekday before a comma is skipped; without a comma the date begins at pos.
  p = At(h, p) == ',' ? p + 1 : pos;
  LONGINT day = std::clamp<LONGINT>(NumberAt(h, p), 0, 31);
  SkipBlanksAt(h, p);
  char word[16];
  WordAt(h, p, word);
  INTEGER month = StrToMonth(word);
  if (month < 1 || month > 12) {
    GetClock(time, date);
    return;
  }
  LONGINT year = NumberAt(h, p);
  // Two-digit years: 00 to 49 are of the 2000s, 50 to 99 of the 1900s.
  LONGINT y = year > 99 ? year - 1900 : year < 50 ? year + 100 : year;
  y = std::clamp<LONGINT>(y, 0, kMaxYear);
  // The year counted from 1900, the month and the day share one number: year 124, month 3 and day
  // 5 give (124 * 16 + 3) * 32 + 5 = 63589.
  date = ((y * 16) + month) * 32 + day;
  LONGINT hour = NumberAt(h, p), minute = 0, second = 0;
  while (Inside(h, p) && h->fields[p] != 0 && h->fields[p] != ':') ++p;
  if (At(h, p) == ':') {
    ++p;
    minute = NumberAt(h, p);
  }
  SkipBlanksAt(h, p);
  if (At(h, p) == ':') {
    ++p;
    second = NumberAt(h, p);
  }
  SkipBlanksAt(h, p);
  char zone[16];
  WordAt(h, p, zone);
  // date has to be complete by now, because the conversion may move it to the day before or after.
  // A missing zone leaves the word empty, so the time is taken as local.
  GMTTime(hour, minute, second, zone, sizeof zone, time, date);
}

void GetClock(LONGINT& time, LONGINT& date) {
  // The clock gives local time; taking TimeDiff off, in seconds, makes it Greenwich time.
  Tavlin::GetClock(time, date);
  Dates::AddTime(time, date, -Dates::TimeDiff * 60);
}

// ---------------------------------------------------------------------------
// Bodies

LONGINT waitLimit = 60000;
// Asked with 0 before each block and with the idle time in ms while waiting; an answer of true
// ends the body. Null means that a wait ends by itself alone.
BOOLEAN (*breakWait)(LONGINT idle) = nullptr;

namespace {

constexpr LONGINT kReadBlock = 1022, kCopyBlock = 1024, kWriteBuf = 1024;
constexpr LONGINT kMailLine = 995;  // mail lines are broken past so many characters

bool Converts(Content cont) {
  // The encodings whose bytes are mapped between ISO and the character set of texts. Others, such
  // as base64, pass unmapped, unless ReadText finds a charset parameter.
  return cont->encoding == eightBit || cont->encoding == sevenBit ||
         cont->encoding == quotedPrintable;
}

// Waits for data on S: false when the stream has ended, holds nothing back,
// or sent nothing new for waitLimit ms, or the wait was broken off. The
// break is looked for also while data keeps coming, before every block: a
// body that never ends is ended by the user.
bool AwaitData(Streams::Stream S, LONGINT& avail) {
  // The clock starts anew with each call, so waitLimit bounds the silence before one block and not
  // the time of the whole body.
  const LONGINT since = Input::Time();
  if (breakWait != nullptr && breakWait(0)) return false;
  while (avail < 1) {
    if (S->eos) return false;
    if (!S->buffer) {
      // A stream that reads one byte ahead counts that byte as not
      // available: it is there until the stream has ended.
      avail = 1;
      return true;
    }
    LONGINT idle = Input::Time() - since;
    if (idle > waitLimit) return false;
    if (breakWait != nullptr && breakWait(idle)) return false;
    avail = S->Available(S);
  }
  return true;
}

// The reader of one body: a block of the stream and the bytes still to come.
struct BodyReader {
  Streams::Stream S;
  LONGINT remaining;
  CHAR block[kReadBlock + 1];
  LONGINT n = 0, i = 0;
  // The next byte of the block, else one more from the stream while the body
  // has bytes left.
  bool Next(CHAR& c) {
    if (i < n) {
      c = block[i++];
      return true;
    }
    // An escape may be cut by the end of a block, so its last characters are taken straight from
    // the stream and counted off remaining here.
    if (remaining < 1 || S->eos) return false;
    Streams::Read(S, c);
    --remaining;
    return S->res == 0;
  }
};

}  // namespace

void ReadText(Streams::Stream S, Texts::Writer& W, Content cont, BOOLEAN mail) {
  // Reads at most cont->len bytes of S into W, so len has to be set. The result stays in W's
  // buffer, and the caller has to append or insert it into a text. With mail, a line of one dot
  // ends the body and a dot that begins a line is taken off.
  bool convert = Converts(cont);
  if (cont->h != nullptr) {
    char charset[1024];
    FindParam(cont->h, cont->pos, "charset", charset);
    if (!convert) convert = charset[0] != 0;
  }
  const bool qp = convert && cont->encoding == quotedPrintable;
  BodyReader B{S, cont->len, {}};
  S->mode = Streams::raw;
  LONGINT col = 0;
  CHAR last = 0;
  LONGINT avail = S->Available(S);
  while (B.remaining >= 1) {
    if (!AwaitData(S, avail)) return;
    B.n = std::min({avail, B.remaining, kReadBlock});
    B.remaining -= B.n;
    S->ReadBytes(S, B.block, B.n);
    // A positive res is taken as the number of bytes that were asked for but did not come.
    if (S->res > 0 && S->res <= B.n) B.n -= S->res;  // the stream ended within the block
    if (B.n <= 0) return;
    B.i = 0;
    CHAR c = 0;
    bool again = false;  // c is already taken: the byte after a soft line break
    while (again || B.i < B.n) {
      if (!again) c = B.block[B.i++];
      again = false;
      // CR is dropped and LF ends the line, so bodies with CR LF and with LF alone give the same
      // text.
      if (c == CR) continue;
      if (c == LF) {
        // The dot that began the line was held back with col set to 1. If the line ends right
        // there it was the end mark; otherwise the text goes on without it, so ".." comes out as
        // ".".
        if (mail && col == 1 && last == '.') return;  // the line of one dot ends the body
        Texts::WriteLn(W);
        col = 0;
      } else if (c == '=' && qp) {
        CHAR c1 = 0, c2 = 0;
        if (!B.Next(c1)) {
          Texts::Write(W, '=');
          continue;
        }
        if (c1 == LF) {  // "=" LF: a soft line break, the next line goes on
          ++col;
          if (B.Next(c2)) {
            // The byte after the soft break goes through the loop again because it may itself be a
            // line end or another "=". The flag keeps the loop running even when the block is used
            // up.
            c = c2;
            again = true;
          }
          continue;
        }
        if (!B.Next(c2)) {
          Texts::Write(W, '=');
          Texts::Write(W, c1);
          continue;
        }
        if (Strings::IsHexDigit(c1) && Strings::IsHexDigit(c2)) {
          Texts::Write(W, Strings::ISOToTavlin[16 * HexVal(c1) + HexVal(c2)]);
          // A dot written as an escape must not look like the end mark, so last is cleared.
          last = 0;
          ++col;
        } else if (c2 == LF) {
          // "=" CR LF is a soft line break too: nothing is written and the line goes on.
          ++col;
        } else {
          Texts::Write(W, '=');
          Texts::Write(W, c1);
          Texts::Write(W, c2);
          last = c2;
          col += 3;
        }
      } else {
        if (convert) c = Strings::ISOToTavlin[ORD(c)];
        last = c;
        if (mail && col == 0 && c == '.') {
          // The first dot of a mail line is held back here until the next character shows what it
          // was.
          col = 1;
        } else {
          Texts::Write(W, c);
          ++col;
        }
      }
    }
    avail -= B.n;
    if (avail < 1) avail = S->Available(S);
  }
}

namespace {

// The output of WriteText: a buffer handed to the stream a buffer at a time.
struct TextOut {
  Streams::Stream S;
  CHAR buf[kWriteBuf];
  LONGINT n = 0;
  void Flush() {
    if (n > 0) S->WriteBytes(S, buf, n);
    n = 0;
  }
  void CRLF() { S->WriteBytes(S, Strings::CRLF, 2); }
  void Put(const CHAR* s, LONGINT k) {
    // Room for an escape is made before it is stored, so its characters stay together in the
    // buffer. Together with the test below this keeps n under the size of the buffer.
    if (k > 1 && n >= kWriteBuf - 3) Flush();
    for (LONGINT j = 0; j < k; ++j) buf[n++] = s[j];
    if (n > kWriteBuf - 2) Flush();
  }
  // Breaks a mail line after its last blank in the buffer, else after all of it.
  void BreakLine(LONGINT& col) {
    LONGINT k = n - 1;
    while (k >= 1 && ORD(buf[k]) > ' ') --k;
    if (k >= 1) {
      S->WriteBytes(S, buf, k + 1);
      CRLF();
      // What follows the blank moves to the front and begins the new line. With "aaa bb" in the
      // buffer, 4 characters are written and 2 stay.
      LONGINT rest = n - (k + 1);
      std::memmove(buf, buf + k + 1, size_t(rest));
      n = rest;
      col = rest + 1;
    } else {
      Flush();
      CRLF();
      col = 1;
    }
  }
};

}  // namespace

CHAR HexDigit(LONGINT i) { return i < 10 ? CHAR('0' + i) : CHAR('A' + i - 10); }

void WriteText(Texts::Text T, LONGINT beg, LONGINT end, Streams::Stream S, Content cont,
               BOOLEAN mail, BOOLEAN lineEnd) {
  // The counterpart of ReadText. CR, the line end of texts, becomes CR LF, LF is dropped and
  // embedded objects are passed over, though they count as positions between beg and end.
  const bool convert = Converts(cont);
  const bool qp = convert && cont->encoding == quotedPrintable;
  S->mode = Streams::raw;
  TextOut out{S, {}};
  LONGINT col = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  for (LONGINT pos = beg; pos < end; ++pos) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (R.eot) break;
    if (!IS<Fonts::FontDesc>(R.lib)) continue;  // an embedded object
    if (ch == CR) {
      out.Flush();
      out.CRLF();
      col = 0;
      continue;
    }
    if (ch == LF) continue;
    if (mail && col == 0 && ch == '.') {
      // A dot at the start of a mail line is doubled so that it cannot be read as the end mark;
      // ReadText takes the extra one off.
      out.Put("..", 2);
      col = 2;
    } else {
      if (convert) ch = Strings::TavlinToISO[ORD(ch)];
      if (qp && (ORD(ch) >= 0x80 || ch == '=')) {
        // "=" itself has to be escaped as well, or the reader would take it for the start of an
        // escape. Byte 228 gives 228 / 16 = 14 and 228 % 16 = 4, hence "=E4".
        const CHAR esc[3] = {'=', HexDigit(ORD(ch) / 16), HexDigit(ORD(ch) % 16)};
        out.Put(esc, 3);
        col += 3;
      } else {
        out.Put(&ch, 1);
        ++col;
      }
    }
    if (mail && col > kMailLine) out.BreakLine(col);
  }
  out.Flush();
  if (lineEnd) out.CRLF();
}

void WriteISOMime(Streams::Stream S, Content cont) {
  // Writes the fields that describe a text body as WriteText sends it. The length is left out when
  // it is 0 or open. No empty line follows, so the caller can add fields and has to end the header
  // itself.
  S->mode = Streams::iso;
  TextStreams::WriteString(S, "Mime-Version: 1.0");
  TextStreams::WriteLn(S);
  TextStreams::WriteString(S, "Content-Type: ");
  TextStreams::WriteString(S, "text/plain");
  TextStreams::WriteString(S, "; charset=");
  TextStreams::WriteString(S, "ISO-8859-1");
  TextStreams::WriteLn(S);
  TextStreams::WriteString(S, cont->encoding == quotedPrintable ? "Content-Transfer-Encoding: quoted-printable"
                              : cont->encoding == sevenBit      ? "Content-Transfer-Encoding: 7bit"
                                                                : "Content-Transfer-Encoding: 8bit");
  TextStreams::WriteLn(S);
  if (cont->len > 0 && cont->len < untilEnd) {
    TextStreams::WriteString(S, "Content-Length: ");
    TextStreams::WriteInt(S, cont->len, 0);
    TextStreams::WriteLn(S);
  }
}

// ---------------------------------------------------------------------------
// Multipart messages

BOOLEAN SearchBoundary(Files::File F, const char* boundary, LONGINT& pos) {
  // Finds the next line that begins with boundary, which has to include its leading dashes,
  // without stepping back in the file. On success pos is just past the boundary, ready for the
  // next search. An empty boundary is not found.
  char b[128];
  COPY(boundary, b);
  const int m = LEN0(b);
  if (m < 1 || F == nullptr) return false;
  // d[j]: how far the pattern moves after j characters matched and the next
  // failed (j minus the longest proper border of its first j characters).
  int d[129];
  int border[129];
  border[0] = -1;
  // For "--ab" the moves are d[1] = 1, d[2] = 1 and d[3] = 3: after "--" one dash can still be the
  // start of a new match, after "--a" nothing can.
  for (int j = 1, k = -1; j <= m; ++j) {
    while (k >= 0 && b[k] != b[j - 1]) k = border[k];
    border[j] = ++k;
    d[j] = j - border[j];
  }
  if (pos < 0) pos = 0;
  const LONGINT len = Files::Length(F);
  Files::Rider R;
  Files::Set(R, F, pos);
  // prev starts as 0X, which passes for a line end, so a boundary directly at the starting
  // position counts.
  CHAR prev = 0, ch = 0;
  Files::Read(R, ch);
  ++pos;
  int j = 0;
  auto next = [&] {
    prev = ch;
    Files::Read(R, ch);
    ++pos;
  };
  while (pos <= len) {
    if (j == 0) {
      // A delimiter counts only where it begins a line (or the file).
      while (pos <= len && !(ORD(prev) < ' ' && ch == b[0])) next();
      if (pos > len) break;
    }
    if (ch == b[j]) {
      ++j;
      if (j == m) return true;
      next();
    } else {
      // j is at least 1 here, since the scan above stops where the first character fits. The same
      // ch is then compared again at the shorter match.
      j -= d[j];
    }
  }
  return j == m;
}

void HorzRule(Texts::Writer& W, const char* name) {
  BasicFigures::Figure F = new BasicFigures::FigureDesc();
  BasicFigures::InitRect3D(F, Display::Width, 2);
  // The name lets the rule be found in the text later; DecodePart uses the number of the part.
  Gadgets::NameObj(F, name);
  Texts::WriteObj(W, F);
  Texts::WriteLn(W);
}

void PlainFileName(const char* s, char* name, int cap) { Files::PlainName(s, name, cap); }

namespace {

// The decoding command line written in front of an encoded body.
void DecodeCommand(Texts::Writer& W, Texts::Text T, const char* cmd, const char* file) {
  char plain[64];
  PlainFileName(file, plain, sizeof plain);
  Texts::WriteString(W, cmd);
  Texts::WriteString(W, plain);
  Texts::WriteString(W, " ~");
  Texts::WriteLn(W);
  // Appended at once, so that the command stands in the text before the body, which ReadText has
  // yet to put into W.
  Texts::Append(T, W.buf);
}

bool BeginsNoCase(const char* s, const char* p) { return Strings::CAPPrefix(p, s); }

}  // namespace

void DecodePart(Files::File F, LONGINT beg, LONGINT end, Texts::Text T, Texts::Writer& W,
                Part& parts, BOOLEAN mail) {
  // Adds one part to the end of T: a rule, the header, a decoding command where needed, and the
  // body, which stays in W until the next call or the caller appends it. beg is just past a
  // delimiter and end is where the body ends.
  Files::Rider R;
  Files::Set(R, F, beg);
  LONGINT a = beg;
  CHAR ch = 0;
  Files::Read(R, ch);
  while (a < end && !R.eof && ORD(ch) <= ' ') {
    ++a;
    Files::Read(R, ch);
  }
  if (ch == '-') return;  // the closing delimiter
  Part p = new PartDesc();
  p->nr = parts != nullptr ? parts->nr + 1 : 0;
  p->next = parts;
  parts = p;
  // The body of the previous part is still in W. It has to be in T before ins is taken, or the
  // rule would land in front of that body.
  Texts::Append(T, W.buf);
  const LONGINT ins = T->len;
  Streams::Stream in = Streams::OpenFileReader(F, a);
  in->mode = Streams::iso;
  Streams::Stream echo = TextStreams::OpenWriter(T);
  Header h = nullptr;
  LONGINT n = 0;
  ReadHeader(in, echo, h, n);
  LONGINT body = a;
  if (n > 0 && h->fields[0] != 0) {
    echo->Flush(echo);
    // The body is read from the LF that ends the empty line, which gives a line break after the
    // header: with n = 5 from a header of 7 characters, a + 6 is that LF. A part without fields
    // begins its body at a.
    body = a + 1 + n;
  }
  LONGINT c = 0;
  FindFieldPos(h, "Content-Type", c);
  Content cont = nullptr;
  ExtractContentType(h, c, cont);
  FindParam(h, cont->pos, "name", p->name);
  char nr[16];
  Strings::IntToStr(p->nr, nr, sizeof nr);
  HorzRule(W, nr);
  // The rule goes to ins, in front of the header that was echoed to the end of T.
  Texts::Insert(T, ins, W.buf);
  Streams::Stream bodyIn = Streams::OpenFileReader(F, body);
  bodyIn->mode = Streams::raw;
  LONGINT disp = FindField(h, "Content-Disposition");
  LONGINT enc = FindField(h, "Content-Transfer-Encoding");
  // Without a disposition the part is shown as text. With one, base64 and quoted-printable bodies
  // that are no text are left encoded, with a command line in front that names the file to decode
  // to.
  if (disp < 0) {
    TextEncoding(h, enc, cont);
  } else if (enc >= 0) {
    char v[64];
    ExtractValue(h, enc, v);
    char file[64];
    FindParam(h, disp, "filename", file);
    if (BeginsNoCase(v, "Base64")) {
      if (p->name[0] == 0) PlainFileName(file, p->name, sizeof p->name);
      DecodeCommand(W, T, "Base64.Decode ", file);
      cont->encoding = base64;
    } else if (STREQ(cont->contType->typ, "text")) {
      TextEncoding(h, enc, cont);
    } else if (BeginsNoCase(v, "Quoted")) {
      DecodeCommand(W, T, "QuotedPrintable.DecodeFile ", file);
      // This keeps ReadText from undoing the quoted-printable form, which the command in front
      // still needs.
      cont->encoding = unknownEnc;
    } else {
      cont->encoding = unknownEnc;
    }
  } else {
    cont->encoding = unknownEnc;
  }
  if (p->name[0] == 0) {
    COPY(cont->contType->typ, p->name);
    Strings::Append(p->name, "/");
    Strings::Append(p->name, cont->contType->subTyp);
  }
  // Set last, because TextEncoding stores untilEnd in the same field.
  cont->len = end - body;
  ReadText(bodyIn, W, cont, mail);
}

void DecodeMultipartFile(Files::File F, Texts::Text& T, const char* boundary, BOOLEAN mail) {
  // Makes T from the parts of F and puts an index of their names in front. What comes before the
  // first delimiter is not shown, and without any delimiter T holds empty lines alone.
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Part parts = nullptr;
  const LONGINT len = Files::Length(F);
  const LONGINT blen = LEN0(boundary, 128);
  LONGINT pos = 0;
  if (SearchBoundary(F, boundary, pos) && len > 0) {
    LONGINT end = 0;
    do {
      LONGINT beg = pos;
      // The part ends before the delimiter and the two characters of the line end ahead of it: a
      // boundary of 10 characters at 100 leaves pos at 110 and end at 98. When none follows, end
      // is past the file, which also ends the loop.
      end = SearchBoundary(F, boundary, pos) ? pos - blen - 2 : len + 1;
      DecodePart(F, beg, end, T, W, parts, mail);
    } while (end < len);
    Texts::Append(T, W.buf);
    if (parts != nullptr) {
      // The parts were linked newest first; the list is turned round so that the index names them
      // in the order of the text.
      Part ordered = nullptr;
      while (parts != nullptr) {
        Part next = parts->next;
        parts->next = ordered;
        ordered = parts;
        parts = next;
      }
      Texts::WriteLn(W);
      for (Part p = ordered; p != nullptr; p = p->next) {
        Texts::WriteString(W, "[ ");
        Texts::SetColor(W, BYTE(Display3::blue));
        Texts::WriteString(W, p->name);
        Texts::SetColor(W, BYTE(Display3::textC));
        Objects::Object ctl = Gadgets::CreateObject("TextGadgets.NewControl");
        if (ctl != nullptr) {
          // The command carries the number that is also the name of the rule above the part.
          char cmd[64] = "HTMLDocs.Locate '";
          char nr[16];
          Strings::IntToStr(p->nr, nr, sizeof nr);
          Strings::Append(cmd, nr);
          Attributes::SetString(ctl, "Cmd", cmd);
          Texts::WriteObj(W, ctl);
        }
        Texts::WriteString(W, " ] ");
      }
    } else {
      Texts::WriteLn(W);
    }
  } else {
    Texts::Append(T, W.buf);
    Texts::WriteLn(W);
  }
  Texts::WriteLn(W);
  Texts::WriteLn(W);
  Texts::Insert(T, 0, W.buf);
}

void ReadMultipartText(Streams::Stream S, Texts::Text& T, Content cont, BOOLEAN mail) {
  // The body is copied to a file first because the search for boundaries and the reading of parts
  // need to go to positions at will, which a stream does not offer.
  Files::File F = Files::New("");
  Files::Rider R;
  Files::Set(R, F, 0);
  S->mode = Streams::raw;
  LONGINT remaining = cont->len;
  LONGINT avail = S->Available(S);
  int state = 1;  // 1 at a line start, 0 within a line, 2 past the line of one dot
  CHAR block[kCopyBlock];
  while (remaining > 0) {
    if (avail < 1) {
      if (!AwaitData(S, avail)) break;
      continue;
    }
    LONGINT n = std::min({avail, remaining, kCopyBlock});
    remaining -= n;
    S->ReadBytes(S, block, n);
    if (S->res > 0 && S->res <= n) n -= S->res;
    if (n <= 0) break;  // the stream delivered nothing more
    LONGINT k = n;
    if (mail) {
      for (LONGINT i = 0; i < n && state != 2; ++i) {
        CHAR c = block[i];
        if (c == CR || c == LF) {
          state = 1;
        } else if (c == '.' && state >= 1) {
          // Doubled dots are recognised but stay doubled in the file; ReadText takes the extra one
          // off when the part is decoded with the same mail flag.
          if (i + 1 < n && block[i + 1] == '.') {
            state += 2;
            ++i;
          } else {
            state += 1;
          }
          if (state > 2) state = 0;  // dots at a line start, more than one
          if (state == 2) k = i + 1;  // nothing after the end line is kept
        } else {
          state = 0;
        }
      }
    }
    Files::WriteFixString(R, block, k);
    if (state == 2) {
      S->Available(S);
      break;
    }
    avail -= n;
    if (avail < 1) avail = S->Available(S);
  }
  char boundary[128] = "--";
  // 125 characters and the two dashes in front just fill the 127 that boundary can hold. The
  // dashes belong to each delimiter line but not to the parameter.
  char b[126];
  FindParam(cont->h, cont->pos, "boundary", b);
  Strings::Append(boundary, b);
  DecodeMultipartFile(F, T, boundary, mail);
}

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call that comes back here while they do returns
  // at once.
  done = true;
  Streams::Body();
  TextStreams::Body();
  Files::Body();
  Dates::Body();
  Strings::Body();
  Fonts::Body();
  Texts::Body();
  Display::Body();
  Display3::Body();
  Objects::Body();
  Attributes::Body();
  Gadgets::Body();
  BasicFigures::Body();
  Out::Body();
  Tavlin::Body();
  Input::Body();
  // Comes last because it scans the configuration and may write to the log, for which the modules
  // above have to be ready.
  LoadTypes();
}

PROC Commands(const char* name) {
  // Loading the types can be called by name, which reads the section again after it was edited.
  static const CmdEntry table[] = {{"LoadTypes", &LoadTypes}};
  return CommandLookup(name, &Body, table);
}

}  // namespace MIME
