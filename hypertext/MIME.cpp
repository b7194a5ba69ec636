#include "hypertext/MIME.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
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

ContentType contTypes = nullptr;
Content textCont = nullptr;

namespace {

bool done = false;
constexpr CHAR CR = 0x0D, LF = 0x0A;

bool Blank(CHAR c) { return ORD(c) <= ' '; }
bool Control(CHAR c) { return c != 0 && ORD(c) <= ' '; }  // 1X to " "

CHAR LowerASCII(CHAR c) { return c >= 'A' && c <= 'Z' ? CHAR(c - 'A' + 'a') : c; }

bool Inside(Header h, LONGINT pos) { return h != nullptr && pos >= 0 && pos < h->len; }

// The character at pos, 0X beyond the buffer.
CHAR At(Header h, LONGINT pos) { return Inside(h, pos) ? h->fields[pos] : CHAR(0); }

// Splits a name of the form type "/" subtype, both in lower case.
void SplitType(const char* name, char (&typ)[32], char (&sub)[64]) {
  char t[32] = {}, s[64] = {};
  int i = 0, n = 0;
  while (name[i] != 0 && name[i] != '/') {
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

void MakeTempName(ContentType t, char* name, int cap) {
  if (cap <= 0) return;
  name[0] = 0;
  if (t == nullptr) return;
  Strings::Append(name, cap, t->prefix);
  Strings::Append(name, cap, "Temp.");
  Strings::Append(name, cap, t->suffix);
}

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
  h = new HeaderDesc();
  h->fields = reinterpret_cast<char*>(NewBytes(size_t(fieldStep)));
  h->len = fieldStep;
  len = 0;
  Builder b{h};
  LONGINT count = 0;
  CHAR cur = LF;  // the next character not yet stored
  bool ended = false;
  auto next = [&] {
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
  for (;;) {
    if (ended) {
      b.Store(0);
      break;
    }
    bool field = false, colon = false, blankSeen = false, empty = false;
    for (;;) {
      if (cur == CR || cur == LF) {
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
    if (!colon) break;
    if (field) {
      anyField = true;
      if (!ended) len = count - 2;
      else if (cur == CR || cur == LF) len = count - 1;
      else len = count;
    }
    if (empty) break;
  }
  b.Store(0);
  if (!anyField) {
    h->fields[0] = 0;
    h->fields[1] = 0;
  }
}

// ---------------------------------------------------------------------------
// Fields and values

void FindFieldPos(Header h, const char* name, LONGINT& pos) {
  for (;;) {
    if (!Inside(h, pos)) {
      pos = -1;
      return;
    }
    int i = 0;
    while (name[i] != 0 && LowerASCII(At(h, pos + i)) == LowerASCII(name[i])) ++i;
    CHAR after = At(h, pos + i);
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
  const int n = LEN0(s, cap);
  int i = 0, j = 0;
  bool inWord = false;
  auto map = [](CHAR c) { return CHAR(Strings::ISOToTavlin[ORD(c)]); };
  while (i < n) {
    CHAR c = s[i];
    if (!inWord) {
      // "=?" charset of ten characters "?" a letter "?" begins an encoded word.
      if (c == '=' && i + 14 < n && s[i + 1] == '?' && s[i + 12] == '?' && s[i + 14] == '?') {
        i += 15;
        inWord = true;
        continue;
      }
      s[j++] = map(c);
      ++i;
    } else if (c == '=' && i + 2 < n && Strings::IsHexDigit(s[i + 1]) &&
               Strings::IsHexDigit(s[i + 2])) {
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
  if (!Inside(h, pos)) return;
  while (Control(At(h, pos))) ++pos;
  int n = 0;
  while (Inside(h, pos) && h->fields[pos] != 0 && n < cap - 1) value[n++] = h->fields[pos++];
  value[n] = 0;
  TrimEnd(value);
  DecodeValue(value, cap);
}

void NextValue(Header h, LONGINT& pos) {
  if (!Inside(h, pos)) return;
  while (Inside(h, pos) && h->fields[pos] != 0 && h->fields[pos] != ';') ++pos;
  if (At(h, pos) == ';') ++pos;
  while (Control(At(h, pos))) ++pos;
}

void FindParam(Header h, LONGINT pos, const char* name, char* value, int cap) {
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
  return 0;
}

void ExtractContentType(Header h, LONGINT pos, Content& cont) {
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
  cont->pos = pos;
  cont->len = untilEnd;
}

void TextEncoding(Header h, LONGINT pos, Content cont) {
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

void Body() {
  if (done) return;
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
  LoadTypes();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"LoadTypes", &LoadTypes}};
  return CommandLookup(name, &Body, table);
}

}  // namespace MIME
