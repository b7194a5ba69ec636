#include "pictures/XBM.hpp"

#include <cstring>

#include "gadgets/Display3.hpp"
#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace XBM {

namespace {

bool done;

using Pictures::Picture;

enum Kind { none, ident, number, keyStatic, keyChar, keyUnsigned, define, punct };

constexpr int identCap = 64;

// The value of each character as a hexadecimal digit, -1 for none.
constexpr struct HexDigits {
  signed char v[256];
  constexpr HexDigits() : v() {
    for (int c = 0; c < 256; ++c)
      v[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
             : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
             : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                    : static_cast<signed char>(-1);
  }
  int operator[](CHAR c) const { return v[c]; }
} kHex;

// The tokens of the text: identifiers, numbers, the keywords, "#define" and
// punctuation, with white space and comments between them.
struct Scanner {
  Files::Rider& R;
  CHAR ch = 0;
  Kind kind = none;
  char id[identCap] = {};
  LONGINT value = 0;
  CHAR sym = 0;  // the punctuation character

  void NextCh() {
    Files::Read(R, ch);
    if (R.eof) ch = 0;
  }
  bool Letter(CHAR c) const { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  bool Digit(CHAR c) const { return c >= '0' && c <= '9'; }
  int Hex(CHAR c) const { return kHex[c]; }
  void SkipComment() {  // after "/"
    NextCh();
    if (ch != '*') return;
    CHAR last = 0;
    NextCh();
    while (!R.eof && !(last == '*' && ch == '/')) {
      last = ch;
      NextCh();
    }
    NextCh();
  }
  void GetIdent() {
    int n = 0;
    while (Letter(ch) || Digit(ch) || ch == '-' || ch == '_' || ch == '.') {
      if (n < identCap - 1) id[n++] = ch;
      NextCh();
    }
    id[n] = 0;
    kind = STREQ(id, "static")     ? keyStatic
           : STREQ(id, "char")     ? keyChar
           : STREQ(id, "unsigned") ? keyUnsigned
                                   : ident;
  }
  void GetNumber() {
    uint32_t v = 0;
    kind = number;
    if (ch == '0') {
      NextCh();
      if (ch == 'x' || ch == 'X') {
        NextCh();
        for (int d; (d = Hex(ch)) >= 0; NextCh()) v = v * 16 + uint32_t(d);
        value = LONGINT(v & 0x7FFFFFFF);
        return;
      }
    }
    for (; Digit(ch); NextCh()) v = v * 10 + uint32_t(ch - '0');
    value = LONGINT(v & 0x7FFFFFFF);
  }
  void Next() {
    for (;;) {
      while (!R.eof && ORD(ch) <= ' ') NextCh();
      if (ch == '/') {
        SkipComment();
        continue;
      }
      break;
    }
    kind = none;
    if (R.eof) return;
    if (Letter(ch)) {
      GetIdent();
    } else if (Digit(ch)) {
      GetNumber();
    } else if (ch == '#') {
      NextCh();
      GetIdent();
      kind = STREQ(id, "define") ? define : none;
    } else if (ch == '=' || ch == '[' || ch == ']' || ch == '{' || ch == '}' || ch == ',') {
      kind = punct;
      sym = ch;
      NextCh();
    }
  }
};

LONGINT LoadMsg(Objects::FileMsg& M, Picture P) {
  LONGINT start = Files::Pos(M.R);
  P->depth = 0;
  Load(M.R, P);
  return P->depth != 0 ? Files::Pos(M.R) - start : 0;
}

void Empty(Picture P) {
  P->width = P->height = P->depth = 0;
  P->rowLength = 0;
  P->pixels = nullptr;
  P->bitmap = nullptr;
}

}  // namespace

void Load(Files::Rider& R, Picture P) {
  Scanner S{R};
  bool error = false;
  auto check = [&](bool ok) {
    if (!ok) error = true;
    S.Next();
  };
  auto isPunct = [&](CHAR c) { return S.kind == punct && S.sym == c; };
  S.NextCh();
  S.Next();
  LONGINT size[2] = {0, 0};
  for (LONGINT& v : size) {
    check(S.kind == define);
    check(S.kind == ident);
    v = S.value;
    check(S.kind == number);
  }
  if (S.kind == keyStatic) S.Next();
  if (S.kind == keyUnsigned) S.Next();
  check(S.kind == keyChar);
  check(S.kind == ident);
  check(isPunct('['));
  check(isPunct(']'));
  check(isPunct('='));
  if (!isPunct('{')) error = true;
  if (error) {
    Empty(P);
    return;
  }
  const LONGINT w = size[0], h = size[1];
  if (!Converters::Fits(w, h)) {
    Converters::Refuse(Converters::tooLarge);
    Empty(P);
    return;
  }
  Pictures::Create(P, INTEGER(w), INTEGER(h), 1);
  if (P->depth == 0) return;
  Pictures::ReplConst(P, Display3::textbackC, 0, 0, INTEGER(w), INTEGER(h), Display::replace);
  // The eight pixels of each byte value, the leftmost from bit 0: set bits
  // in the text colour, clear ones in the ground just laid.
  const BYTE ground = Converters::Row(P, 0)[0], ink = BYTE(Display3::textC);
  BYTE eight[256][8];
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) eight[b][i] = (b >> i & 1) != 0 ? ink : ground;
  S.Next();
  LONGINT x = 0, y = h - 1;
  BYTE* row = Converters::Row(P, y);
  while (S.kind == number) {
    if (y >= 0) {
      const BYTE* px = eight[S.value & 0xFF];
      if (x + 8 <= w) std::memcpy(row + x, px, 8);
      else std::memcpy(row + x, px, size_t(w - x));
    }
    x += 8;
    if (x >= w) {
      --y;
      x = 0;
      if (y >= 0) row = Converters::Row(P, y);
    }
    S.Next();
    if (isPunct(',')) S.Next();
  }
  if (!isPunct('}')) {
    Empty(P);
    return;
  }
  S.Next();
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &LoadMsg); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Display3::Body();
  Pictures::Body();
  Out::Body();
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace XBM
