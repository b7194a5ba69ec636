#include "pictures/XBM.hpp"

#include <cstring>
#include <memory>

#include "gadgets/Display3.hpp"
#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace XBM {

namespace {

bool done;

using Pictures::Picture;

enum Kind { none, ident, number, keyStatic, keyChar, keyUnsigned, define, punct };

constexpr int identCap = 64;
constexpr LONGINT kBlock = 1 << 16;  // bytes taken from the rider at a time

// Character classes of the scanner, and the value of each hexadecimal digit.
enum Class : BYTE { other, space, letter, digit, slash, hash, punctuation };
struct Tables {
  BYTE cls[256] = {};
  signed char hex[256] = {};  // -1 for no hexadecimal digit
  bool inIdent[256] = {};
  constexpr Tables() {
    for (int c = 0; c < 256; ++c) {
      bool lt = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), dg = c >= '0' && c <= '9';
      cls[c] = c <= ' '  ? space
               : lt      ? letter
               : dg      ? digit
               : c == '/' ? slash
               : c == '#' ? hash
               : c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' ? punctuation
                          : other;
      inIdent[c] = lt || dg || c == '-' || c == '_' || c == '.';
      const int lower = c | 0x20;
      hex[c] = static_cast<signed char>(dg ? c - '0' : lt && lower <= 'f' ? lower - 'a' + 10 : -1);
    }
  }
};
constexpr Tables tables;

// The tokens of the text: identifiers, numbers, the keywords, "#define" and
// punctuation, with white space and comments between them. The bytes come
// from the rider in blocks; ch is the character read last, 0 once the text
// has ended.
struct Scanner {
  Files::Rider& R;
  BYTE* buf;
  const BYTE* p = nullptr;
  const BYTE* end = nullptr;
  LONGINT taken = 0;  // bytes taken from the rider
  bool eof = false;
  CHAR ch = 0;
  Kind kind = none;
  char id[identCap] = {};
  LONGINT value = 0;
  CHAR sym = 0;  // the punctuation character

  Scanner(Files::Rider& r, BYTE* b) : R(r), buf(b) {}

  // The bytes read so far, the one in ch included.
  LONGINT Consumed() const { return taken - LONGINT(end - p); }
  [[gnu::noinline]] void Refill() {
    LONGINT at = Files::Pos(R);
    if (!eof && Files::Base(R) != nullptr) Files::ReadBytes(R, buf, kBlock);
    LONGINT n = Files::Pos(R) - at;
    p = buf;
    end = buf + n;
    taken += n;
    if (n == 0) eof = true;
  }
  void NextCh() {
    if (p == end) Refill();
    if (p == end) {
      ch = 0;
      return;
    }
    ch = CHAR(*p++);
  }
  static BYTE Cls(CHAR c) { return tables.cls[BYTE(c)]; }
  void SkipComment() {  // after "/"
    NextCh();
    if (ch != '*') return;
    CHAR last = 0;
    NextCh();
    while (!eof && !(last == '*' && ch == '/')) {
      last = ch;
      NextCh();
    }
    NextCh();
  }
  void GetIdent() {
    int n = 0;
    while (tables.inIdent[BYTE(ch)]) {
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
        for (int d; (d = tables.hex[BYTE(ch)]) >= 0; NextCh()) v = v * 16 + uint32_t(d);
        value = LONGINT(v & 0x7FFFFFFF);
        return;
      }
    }
    for (; Cls(ch) == digit; NextCh()) v = v * 10 + uint32_t(ch - '0');
    value = LONGINT(v & 0x7FFFFFFF);
  }
  void Next() {
    for (;;) {
      while (!eof && Cls(ch) == space) NextCh();
      if (ch == '/') {
        SkipComment();
        continue;
      }
      break;
    }
    kind = none;
    if (eof) return;
    switch (Cls(ch)) {
      case letter: GetIdent(); break;
      case digit: GetNumber(); break;
      case hash:
        NextCh();
        GetIdent();
        kind = STREQ(id, "define") ? define : none;
        break;
      case punctuation:
        kind = punct;
        sym = ch;
        NextCh();
        break;
      default: break;
    }
  }
  // The common token of the data, white space and then a hexadecimal
  // number, read as Next reads it when it lies wholly in the block taken;
  // false, with nothing read, for anything else.
  bool HexNumber() {
    const BYTE* q = p;
    BYTE c = BYTE(ch);
    while (tables.cls[c] == space) {
      if (q == end) return false;
      c = *q++;
    }
    if (c != '0' || q == end || (*q != 'x' && *q != 'X')) return false;
    ++q;
    uint32_t v = 0;
    for (; q != end && tables.hex[*q] >= 0; ++q) v = v * 16 + uint32_t(tables.hex[*q]);
    if (q == end) return false;
    ch = CHAR(*q++);
    p = q;
    kind = number;
    value = LONGINT(v & 0x7FFFFFFF);
    return true;
  }
  // Leaves the rider after the bytes read, as reading them one by one does.
  void Settle(LONGINT start) {
    Files::File f = Files::Base(R);
    if (f == nullptr) return;
    Files::Set(R, f, start + Consumed());
    if (eof) {
      CHAR c;
      Files::Read(R, c);
    }
  }
};

// Eight pixels of each byte, the lowest bit the leftmost pixel.
struct Patterns {
  BYTE of[256][8];
  void Make(BYTE on, BYTE off) {
    for (int v = 0; v < 256; ++v) {
      for (int i = 0; i < 8; ++i) of[v][i] = (v >> i & 1) != 0 ? on : off;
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
  std::unique_ptr<BYTE[]> buf(new BYTE[kBlock]);
  const LONGINT start = Files::Pos(R);
  Scanner S{R, buf.get()};
  bool error = false;
  auto check = [&](bool ok) {
    if (!ok) error = true;
    S.Next();
  };
  auto isPunct = [&](CHAR c) { return S.kind == punct && S.sym == c; };
  auto fail = [&] {
    Empty(P);
    S.Settle(start);
  };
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
  if (error) return fail();
  const LONGINT w = size[0], h = size[1];
  if (!Converters::Fits(w, h)) {
    Converters::Refuse(Converters::tooLarge);
    return fail();
  }
  // Every pixel is written once: by the numbers, else by the background
  // filled in after them.
  Pictures::CreateToFill(P, INTEGER(w), INTEGER(h), 1);
  if (P->depth == 0) return S.Settle(start);
  const BYTE on = BYTE(Display3::textC), off = BYTE(Display3::textbackC);
  Patterns pat;
  pat.Make(on, off);
  S.Next();
  LONGINT x = 0, y = h - 1;
  BYTE* row = Converters::Row(P, y);
  while (S.kind == number) {
    if (y >= 0) {
      const BYTE* eight = pat.of[S.value & 0xFF];
      if (x + 8 <= w) {
        std::memcpy(row + x, eight, 8);
      } else {
        for (LONGINT i = 0; x + i < w; ++i) row[x + i] = eight[i];
      }
    }
    x += 8;
    if (x >= w) {
      --y;
      x = 0;
      if (y >= 0) row = Converters::Row(P, y);
    }
    if (!S.HexNumber()) S.Next();
    if (S.kind == punct && S.sym == ',' && !S.HexNumber()) S.Next();
  }
  if (y >= 0) {
    std::memset(row + x, off, size_t(w - x));
    std::memset(P->pixels, off, size_t(y) * size_t(w));
  }
  if (!isPunct('}')) return fail();
  S.Next();
  S.Settle(start);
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
