#include "texts/Texts.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "kernel/Reals.hpp"
#include "pal/common/CharSet.hpp"

namespace Texts {

Files::File Wfile;
Buffer DelBuf;
Objects::Handler H;
Files::Rider R;
CHAR TextBlockId, DocBlockId;
SHORTINT NoSpex, TextSpex, NoSpex2;
Objects::Library obs;
BOOLEAN nameChars[256];
LONGINT changes;

namespace {

bool done;

// The font tested last, remembered because texts test the same font for
// character after character.
Objects::Library lastFont;

__attribute__((noinline)) bool IsNewFont(Objects::Library lib) {
  if (lib == nullptr || !IS<Fonts::FontDesc>(lib)) return false;
  lastFont = lib;
  return true;
}

// The test of the font met last is made in place: the scanner makes it for
// every character it reads.
inline bool IsFont(Objects::Library lib) { return lib == lastFont ? lib != nullptr : IsNewFont(lib); }

// ---------------------------------------------------------------------------
// The position index: a treap over the pieces of a text in text order. Every
// node carries the total length and the number of the pieces of its subtree.

uint32_t prioSeed = 2463534242u;

uint32_t NextPrio() {
  prioSeed ^= prioSeed << 13;
  prioSeed ^= prioSeed >> 17;
  prioSeed ^= prioSeed << 5;
  return prioSeed;
}

LONGINT SumOf(Piece p) { return p == nullptr ? 0 : p->sum; }
LONGINT CountOf(Piece p) { return p == nullptr ? 0 : p->count; }

void Fix(Piece p) {
  p->sum = p->len + SumOf(p->left) + SumOf(p->right);
  p->count = 1 + CountOf(p->left) + CountOf(p->right);
}

void FixUp(Piece p) {
  for (; p != nullptr; p = p->up) Fix(p);
}

void Replant(Text T, Piece old, Piece now) {
  Piece u = old->up;
  if (now != nullptr) now->up = u;
  if (u == nullptr) {
    T->root = now;
  } else if (u->left == old) {
    u->left = now;
  } else {
    u->right = now;
  }
}

// Lifts x above its parent.
void Rotate(Text T, Piece x) {
  Piece p = x->up;
  Replant(T, p, x);
  if (p->left == x) {
    p->left = x->right;
    if (p->left != nullptr) p->left->up = p;
    x->right = p;
  } else {
    p->right = x->left;
    if (p->right != nullptr) p->right->up = p;
    x->left = p;
  }
  p->up = x;
  Fix(p);
  Fix(x);
}

// Enters x into the index right after p (p the trailer: first in the text).
void IndexAfter(Text T, Piece p, Piece x) {
  x->left = x->right = x->up = nullptr;
  x->prio = NextPrio();
  Fix(x);
  Piece at;
  bool asLeft;
  if (p == T->trailer) {
    at = T->root;
    if (at != nullptr) {
      while (at->left != nullptr) at = at->left;
    }
    asLeft = true;
  } else if (p->right == nullptr) {
    at = p;
    asLeft = false;
  } else {
    at = p->right;
    while (at->left != nullptr) at = at->left;
    asLeft = true;
  }
  if (at == nullptr) {
    T->root = x;
    return;
  }
  x->up = at;
  if (asLeft) {
    at->left = x;
  } else {
    at->right = x;
  }
  FixUp(at);
  while (x->up != nullptr && x->prio < x->up->prio) Rotate(T, x);
}

// Takes x out of the index.
void Unindex(Text T, Piece x) {
  while (x->left != nullptr && x->right != nullptr) {
    Rotate(T, x->left->prio < x->right->prio ? x->left : x->right);
  }
  Piece child = x->left != nullptr ? x->left : x->right;
  Piece u = x->up;
  Replant(T, x, child);
  FixUp(u);
  x->left = x->right = x->up = nullptr;
  x->sum = x->count = 0;
}

// The 1-based rank of an indexed piece in text order.
LONGINT Rank(Piece x) {
  LONGINT r = CountOf(x->left) + 1;
  for (Piece p = x; p->up != nullptr; p = p->up) {
    if (p->up->right == p) r += CountOf(p->up->left) + 1;
  }
  return r;
}

// The piece holding pos and its start; the trailer at T.len for pos >= T.len.
Piece Locate(Text T, LONGINT pos, LONGINT& start) {
  Piece p = T->root;
  LONGINT base = 0;
  if (pos < 0 || pos >= SumOf(p)) {
    start = T->len;
    return T->trailer;
  }
  for (;;) {
    LONGINT l = SumOf(p->left);
    if (pos < base + l) {
      p = p->left;
    } else if (pos < base + l + p->len) {
      start = base + l;
      return p;
    } else {
      base += l + p->len;
      p = p->right;
    }
  }
}

LONGINT RankAt(Text T, Piece p, LONGINT start) {
  if (p == T->trailer) return start < 0 ? 0 : CountOf(T->root) + 1;
  return Rank(p);
}

// Finds the piece holding pos. The text remembers a piece that lay more than
// 50 pieces past the place where the walk along the ring would have started.
Piece FindPiece(Text T, LONGINT pos, LONGINT& start) {
  if (pos < T->cachePos) {
    T->cachePos = -1;
    T->cachePiece = T->trailer;
  }
  Piece p = Locate(T, pos, start);
  if (RankAt(T, p, start) - RankAt(T, T->cachePiece, T->cachePos) > 50) {
    T->cachePiece = p;
    T->cachePos = start;
  }
  return p;
}

Piece NewPiece() {
  Piece p = new PieceDesc();
  p->ref = -32768;
  return p;
}

// A piece over the same characters with the same looks.
Piece CopyOf(Piece p) {
  Piece q = NewPiece();
  q->file = p->file;
  q->off = p->off;
  q->len = p->len;
  q->obj = p->obj;
  q->lib = p->lib;
  q->col = p->col;
  q->voff = p->voff;
  return q;
}

// Links q into the ring and the index right after p.
void LinkAfter(Text T, Piece p, Piece q) {
  q->prev = p;
  q->next = p->next;
  p->next->prev = q;
  p->next = q;
  IndexAfter(T, p, q);
}

// Splits so that a piece begins at pos and returns it (the trailer at T.len);
// found and start receive the piece that held pos and its position.
Piece Split(Text T, LONGINT pos, Piece& found, LONGINT& start) {
  Piece p = FindPiece(T, pos, start);
  found = p;
  LONGINT d = pos - start;
  if (d <= 0) return p;
  Piece q = CopyOf(p);
  q->obj = nullptr;
  q->off += d;
  q->len -= d;
  p->len = d;
  FixUp(p);
  LinkAfter(T, p, q);
  return q;
}

// After the splits of a change: a remembered piece at or after the piece
// found for the start of the change moves to the piece before it, which the
// change leaves where it is.
void CacheBefore(Text T, Piece found, LONGINT start) {
  if (T->cachePos >= start) {
    T->cachePiece = found->prev;
    T->cachePos = start - found->prev->len;
  }
}

// Splits at beg and end (beg < end) so that whole pieces lie inside the
// stretch: first is its first piece, stop the piece after it.
void SplitStretch(Text T, LONGINT beg, LONGINT end, Piece& first, Piece& stop) {
  Piece pb, pe;
  LONGINT orgb, orge;
  first = Split(T, beg, pb, orgb);
  stop = Split(T, end, pe, orge);
  CacheBefore(T, pb, orgb);
}

// Positions outside the text are taken as its nearest end, so that a wrong
// position can never split the trailer or reach past the pieces.
LONGINT Clamp(Text T, LONGINT pos) { return pos < 0 ? 0 : (pos > T->len ? T->len : pos); }

void Broadcast(Text T, LONGINT beg, LONGINT end, LONGINT len) {
  changes = WRAPADD(changes, 1);
  UpdateMsg M{};
  M.F = nullptr;
  M.res = -32768;
  M.text = T;
  M.beg = beg;
  M.end = end;
  M.len = len;
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

void MakeEmpty(Text T) {
  changes = WRAPADD(changes, 1);
  Piece t = NewPiece();
  t->file = Wfile;
  t->off = 0;
  t->len = 1;
  t->col = 127;
  t->prev = t->next = t;
  T->trailer = t;
  T->root = nullptr;
  T->handle = H;
  T->objs = nullptr;
  T->len = 0;
  T->cachePos = -1;
  T->cachePiece = t;
}

void ClearBuf(Buffer B) {
  B->len = 0;
  B->last = B->header;
  B->header->next = nullptr;
}

void Bind(Text T, Piece p);

// Moves the stretch beg to end (beg < end) out of T into DelBuf and returns
// the piece before the place where it stood.
Piece CutOut(Text T, LONGINT beg, LONGINT end) {
  Piece first, stop;
  SplitStretch(T, beg, end, first, stop);
  Piece before = first->prev;
  Piece last = stop->prev;
  // The pieces leave the text, and with it the private library their objects
  // are fetched from: they are bound now, while that library is known.
  for (Piece p = first; p != stop; p = p->next) {
    Bind(T, p);
    Unindex(T, p);
  }
  before->next = stop;
  stop->prev = before;
  DelBuf = new BufDesc();
  OpenBuf(DelBuf);
  DelBuf->header->next = first;
  first->prev = DelBuf->header;
  last->next = nullptr;
  DelBuf->last = last;
  DelBuf->len = end - beg;
  T->len -= end - beg;
  return before;
}

// Moves the pieces of B between p and its successor, merging B's first piece
// into p when it continues p's characters in p's file with p's looks.
void Splice(Text T, Piece p, Buffer B) {
  Piece f = B->header->next;
  LONGINT n = B->len;
  if (f != nullptr && p != T->trailer && p->file == f->file && p->off + p->len == f->off &&
      IsFont(p->lib) && p->lib == f->lib && p->col == f->col && p->voff == f->voff) {
    p->len += f->len;
    FixUp(p);
    f = f->next;
  }
  while (f != nullptr) {
    Piece nx = f->next;
    LinkAfter(T, p, f);
    p = f;
    f = nx;
  }
  T->len += n;
  ClearBuf(B);
}

// Makes the object of an object piece known through the piece and through the
// piece's library under its character code.
void Bind(Text T, Piece p) {
  if (p->ref < 0 || p->obj != nullptr || IsFont(p->lib) || p->lib == nullptr) return;
  if (T == nullptr || T->objs == nullptr) return;
  Objects::Object obj = nullptr;
  T->objs->GetObj(T->objs, p->ref, obj);
  if (obj == nullptr) return;
  p->obj = obj;
  Files::Rider r{};
  CHAR c = 0;
  Files::Set(r, p->file, p->off);
  Files::Read(r, c);
  p->lib->PutObj(p->lib, ORD(c), obj);
}

}  // namespace

// ---------------------------------------------------------------------------
// The text model.

void New() {
  Text T = new TextDesc();
  MakeEmpty(T);
  Objects::NewObj = T;
}

void OpenBuf(Buffer B) {
  Piece h = NewPiece();
  h->len = 0;
  B->header = h;
  ClearBuf(B);
}

void Insert(Text T, LONGINT pos, Buffer B) {
  pos = Clamp(T, pos);
  Piece found;
  LONGINT start;
  Piece q = Split(T, pos, found, start);
  CacheBefore(T, found, start);
  LONGINT n = B->len;
  Splice(T, q->prev, B);
  Broadcast(T, pos, pos, n);
}

void Append(Text T, Buffer B) { Insert(T, T->len, B); }

void Delete(Text T, LONGINT beg, LONGINT end) {
  beg = Clamp(T, beg);
  end = Clamp(T, end);
  if (beg >= end) return;
  CutOut(T, beg, end);
  Broadcast(T, beg, end, 0);
}

void Replace(Text T, LONGINT beg, LONGINT end, Buffer B) {
  beg = Clamp(T, beg);
  end = Clamp(T, end);
  if (beg >= end) return;
  Piece before = CutOut(T, beg, end);
  LONGINT n = B->len;
  Splice(T, before, B);
  Broadcast(T, beg, end, n);
}

namespace {

// A change of looks: its stretch and the looks it gives.
struct LooksChange {
  Text T;
  LONGINT beg, end;
  SET sel;
  Objects::Library lib;
  BYTE col;
  SHORTINT voff;
  bool operator==(const LooksChange& o) const {
    return T == o.T && beg == o.beg && end == o.end && sel == o.sel && lib == o.lib && col == o.col &&
           voff == o.voff;
  }
};

// The changes of looks under way, innermost first. An embedded object told
// of new looks may change the looks of its own text, which may hold the
// object again (a caption in its own text, or in the text of a caption inside
// its own): a text whose looks are being changed is not changed again until
// that change is done, so such a ring ends. A text's change made last since
// the outermost one began is not made again: an object held twice in a text,
// each level down, would otherwise be told twice as often a level.
class Changing {
 public:
  explicit Changing(const LooksChange& c) : c_(c), outer_(innermost) { innermost = this; }
  ~Changing() {
    innermost = outer_;
    Changes& done = Done();
    if (innermost == nullptr) {
      done.clear();
      return;
    }
    // Only a text's last change is the looks it has now.
    done.erase(std::remove_if(done.begin(), done.end(), [this](const LooksChange& d) { return d.T == c_.T; }),
               done.end());
    done.push_back(c_);
  }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

  // Whether c is to be left out: its text is being changed, or c is the last
  // change made to it.
  static bool Skips(const LooksChange& c) {
    for (const Changing* r = innermost; r != nullptr; r = r->outer_)
      if (r->c_.T == c.T) return true;
    for (const LooksChange& d : Done())
      if (d == c) return true;
    return false;
  }

 private:
  // The changes made since the outermost one began, in memory the collector
  // scans: a text let go during the change keeps its address from another.
  using Changes = std::vector<LooksChange, traceable_allocator<LooksChange>>;
  static Changes& Done() {
    static Changes done;
    return done;
  }
  static const Changing* innermost;
  LooksChange c_;
  const Changing* outer_;
};
const Changing* Changing::innermost = nullptr;

}  // namespace

void ChangeLooks(Text T, LONGINT beg, LONGINT end, SET sel, Objects::Library lib, BYTE col,
                 SHORTINT voff) {
  beg = Clamp(T, beg);
  end = Clamp(T, end);
  const LooksChange change{T, beg, end, sel, lib, col, voff};
  if (beg >= end || Changing::Skips(change)) return;
  const Changing running(change);
  Piece first, stop;
  SplitStretch(T, beg, end, first, stop);
  for (Piece p = first; p != stop; p = p->next) {
    if (IN(font, sel) && IsFont(p->lib)) p->lib = lib;
    if (!IsFont(p->lib)) {
      Bind(T, p);
      Objects::Object obj = p->obj;
      // The object may pass the new looks on to the objects inside it, and so
      // on down: each level is a nested step, and one nested too deeply keeps
      // its looks.
      Objects::Nesting nest;
      if (nest.ok() && obj != nullptr && obj->handle != nullptr) {
        if (IN(color, sel)) {
          Objects::AttrMsg A{};
          A.id = Objects::get;
          COPY("Color", A.name);
          A.res = -1;
          obj->handle(obj, A);
          if (A.res == 0) {
            Objects::AttrMsg S{};
            S.id = Objects::set;
            COPY("Color", S.name);
            S.class_ = Objects::Int;
            S.i = col;
            S.res = -1;
            obj->handle(obj, S);
          }
        }
        if (IN(font, sel) && IsFont(lib)) {
          Objects::AttrMsg A{};
          A.id = Objects::get;
          COPY("Font", A.name);
          A.res = -1;
          obj->handle(obj, A);
          if (A.res == 0) {
            Objects::AttrMsg S{};
            S.id = Objects::set;
            COPY("Font", S.name);
            S.class_ = Objects::String;
            COPY(lib->name, S.s);
            S.res = -1;
            obj->handle(obj, S);
          }
        }
      }
    }
    if (IN(color, sel)) p->col = col;
    if (IN(offset, sel)) p->voff = voff;
  }
  Broadcast(T, beg, end, end - beg);
}

namespace {

void AddPiece(Buffer B, Piece q) {
  q->prev = B->last;
  q->next = nullptr;
  B->last->next = q;
  B->last = q;
  B->len += q->len;
}

}  // namespace

void Save(Text T, LONGINT beg, LONGINT end, Buffer B) {
  beg = Clamp(T, beg);
  end = Clamp(T, end);
  if (beg >= end) return;
  LONGINT start;
  Piece p = FindPiece(T, beg, start);
  LONGINT pos = beg;
  while (pos < end && p != T->trailer) {
    Bind(T, p);
    Piece q = CopyOf(p);
    LONGINT skip = pos - start;
    q->off += skip;
    q->len -= skip;
    if (pos + q->len > end) q->len = end - pos;
    AddPiece(B, q);
    pos += q->len;
    start += p->len;
    p = p->next;
  }
}

void Copy(Buffer SB, Buffer DB) {
  // Up to the last piece SB has now: copying a buffer into itself doubles it.
  Piece last = SB->last;
  for (Piece p = SB->header; p != last;) {
    p = p->next;
    AddPiece(DB, CopyOf(p));
  }
}

void Recall(Buffer B) { Copy(DelBuf, B); }

// ---------------------------------------------------------------------------
// Readers and the object finder.

namespace {

// Places the reader at the start of piece p, which begins at org.
void EnterPiece(Reader& R, Piece p, LONGINT org) {
  R.piece = p;
  R.org = org;
  R.off = 0;
  if (p->ref >= 0) Bind(R.text, p);
  Files::Set(R.R, p->file, p->off);
}

bool IsDigit(CHAR ch) { return ch >= '0' && ch <= '9'; }

bool IsHexLetter(CHAR ch) { return (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'); }

bool IsLetter(CHAR ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Pieces that hold no embedded object: font characters, and characters whose
// library could not be opened.
bool NoObjectPiece(Text T, Piece p) { return p != T->trailer && (p->lib == nullptr || IsFont(p->lib)); }

}  // namespace

void OpenReader(Reader& R, Text T, LONGINT pos) {
  if (pos < 0) pos = 0;
  if (pos > T->len) pos = T->len;
  LONGINT start;
  Piece p = FindPiece(T, pos, start);
  R.text = T;
  R.lib = nullptr;
  R.eot = false;
  EnterPiece(R, p, start);
  R.off = pos - start;
  Files::Set(R.R, p->file, p->off + R.off);
}

// The character just read ended the reader's piece: the reader moves on to
// the next piece, past the end of the text to its start.
void EnterNext(Reader& R) {
  Piece p = R.piece;
  if (p->file == Wfile) {
    R.eot = true;
    EnterPiece(R, p->next, 0);
  } else {
    EnterPiece(R, p->next, R.org + p->len);
  }
}

LONGINT ReadRun(Reader& R, CHAR* buf, LONGINT max) {
  Piece p = R.piece;
  R.lib = p->lib;
  R.col = p->col;
  R.voff = p->voff;
  if (p->file == Wfile) {
    R.eot = true;
    return 0;
  }
  LONGINT n = std::min(max, p->len - R.off);
  Files::ReadBytes(R.R, buf, n);
  R.off += n;
  if (R.off >= p->len) EnterNext(R);
  return n;
}

LONGINT Pos(Reader& R) { return R.org + R.off; }

void OpenFinder(Finder& F, Text T, LONGINT pos) {
  pos = Clamp(T, pos);
  LONGINT start;
  Piece p = FindPiece(T, pos, start);
  while (NoObjectPiece(T, p)) {
    start += p->len;
    p = p->next;
  }
  F.text = T;
  F.piece = p;
  F.pos = start;
  F.eot = false;
}

void FindObj(Finder& F, Objects::Object& obj) {
  Text T = F.text;
  Piece p = F.piece;
  obj = nullptr;
  if (p == T->trailer) {
    F.eot = true;
    return;
  }
  if (p->obj == nullptr) Bind(T, p);
  obj = p->obj;
  if (obj == nullptr && p->lib != nullptr) {
    // A character of a library of its own: the object under its code.
    Files::Rider r{};
    CHAR c = 0;
    Files::Set(r, p->file, p->off);
    Files::Read(r, c);
    p->lib->GetObj(p->lib, ORD(c), obj);
  }
  F.pos += p->len;
  p = p->next;
  while (NoObjectPiece(T, p)) {
    F.pos += p->len;
    p = p->next;
  }
  F.piece = p;
}

// ---------------------------------------------------------------------------
// The scanner.

void InitScan() {
  for (int i = 0; i < 256; ++i) nameChars[i] = false;
  for (int i = CharSet::firstAccented; i <= CharSet::lastAccented; ++i) nameChars[i] = true;
  for (int i = '0'; i <= '9'; ++i) nameChars[i] = true;
  for (int i = 'A'; i <= 'Z'; ++i) nameChars[i] = true;
  for (int i = 'a'; i <= 'z'; ++i) nameChars[i] = true;
  for (unsigned char c : {'@', '.', '/', ':', '_'}) nameChars[c] = true;
}

void OpenScanner(Scanner& S, Text T, LONGINT pos) {
  OpenReader(S, T, pos);
  S.line = 0;
  S.class_ = Inval;
  Read(S, S.nextCh);
}

namespace {

constexpr int MaxDigits = 32;

// The value 0.d times 10^(n + e) of a real number with the significant digits
// d (the point after n of them) and the decimal exponent e, correctly rounded to the nearest LONGREAL (or, for
// single, REAL); over is set when it exceeds the LONGREAL range. A value too
// small for the range is 0.
LONGREAL RealValue(const char* d, int nd, LONGINT n, LONGINT e, bool single, REAL& x, bool& over) {
  char buf[MaxDigits + 24];
  int k = 0;
  buf[k++] = '0';
  buf[k++] = '.';
  bool zero = true;
  for (int i = 0; i < nd; ++i) {
    buf[k++] = d[i];
    if (d[i] != '0') zero = false;
  }
  if (nd == 0) buf[k++] = '0';
  buf[k++] = 'e';
  auto r = std::to_chars(buf + k, buf + sizeof buf, n + e);
  over = false;
  x = 0;
  if (zero) return 0;
  LONGREAL v = 0;
  auto res = std::from_chars(buf, r.ptr, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the range: overflow when the exponent is large, else zero.
    if (n + e > 0) over = true;
    return 0;
  }
  if (single) {
    auto fr = std::from_chars(buf, r.ptr, x);
    if (fr.ec == std::errc::result_out_of_range) x = 0;
  }
  return v;
}

bool FontDigit(Scanner& S, CHAR ch) { return IsDigit(ch) && IsFont(S.lib); }

void ScanNumber(Scanner& S, CHAR& ch, bool neg) {
  char d[MaxDigits];
  int nd = 0;
  LONGINT n = 0;
  LONGINT lead = 0;  // leading zeros, kept out of d so that d holds significant digits
  bool hex = false;
  uint32_t hv = 0;
  uint64_t dv = 0;
  auto collect = [&](CHAR c) {
    if (nd == 0 && c == '0') {
      if (lead < 1000000) ++lead;
    } else if (nd < MaxDigits) {
      d[nd++] = static_cast<char>(c);
    }
  };
  while (IsFont(S.lib) && (IsDigit(ch) || IsHexLetter(ch))) {
    int v;
    if (IsDigit(ch)) {
      v = ch - '0';
    } else {
      hex = true;
      v = (ch | 0x20) - 'a' + 10;
    }
    hv = (hv << 4) | static_cast<uint32_t>(v);
    if (dv <= 0xFFFFFFFFull) dv = dv * 10 + static_cast<uint64_t>(v);
    collect(ch);
    if (n < 1000000) ++n;
    Read(S, ch);
  }
  if (ch == 'H' && IsFont(S.lib)) {
    Read(S, ch);
    S.class_ = Int;
    S.i = static_cast<LONGINT>(neg ? 0u - hv : hv);
  } else if (ch == '.' && IsFont(S.lib)) {
    Read(S, ch);
    while (FontDigit(S, ch)) {
      collect(ch);
      Read(S, ch);
    }
    LONGINT e = 0;
    CHAR letter = 0;
    if ((ch == 'E' || ch == 'D') && IsFont(S.lib)) {
      letter = ch;
      Read(S, ch);
      bool eneg = false;
      if ((ch == '-' || ch == '+') && IsFont(S.lib)) {
        eneg = ch == '-';
        Read(S, ch);
      }
      while (FontDigit(S, ch)) {
        if (e < 100000) e = e * 10 + (ch - '0');
        Read(S, ch);
      }
      if (eneg) e = -e;
    }
    bool over = false;
    REAL x = 0;
    LONGREAL v = hex ? 0 : RealValue(d, nd, n - lead, e, letter != 'D', x, over);
    if (hex) {
      S.class_ = Inval;
    } else if (over) {
      if (letter == 'D') {
        S.class_ = LongReal;
        S.y = neg ? -1.79769E308 : 1.79769E308;
      } else {
        S.class_ = Inval;
      }
    } else if (letter == 'D') {
      S.class_ = LongReal;
      S.y = Reals::ExpoL(v) == 0 ? 0.0 : (neg ? -v : v);
    } else if (v > 3.40282E38) {
      S.class_ = Inval;
    } else {
      S.class_ = Real;
      S.x = Reals::Expo(x) == 0 ? 0.0f : (neg ? -x : x);
    }
  } else if (hex || dv > (neg ? 2147483648ull : 2147483647ull)) {
    S.class_ = Inval;
  } else {
    S.class_ = Int;
    S.i = static_cast<LONGINT>(neg ? 0u - static_cast<uint32_t>(dv) : static_cast<uint32_t>(dv));
  }
}

}  // namespace

void Scan(Scanner& S) {
  CHAR ch = S.nextCh;
  for (;;) {
    if (S.lib == nullptr) {
      S.class_ = Inval;
      S.eot = true;
      Read(S, ch);
      S.nextCh = ch;
      return;
    }
    if (!IsFont(S.lib)) break;
    if (ch == 0x0D) {
      ++S.line;
    } else if (ch != ' ' && ch != 0x09 && ch != 0x0A) {
      break;
    }
    Read(S, ch);
  }
  if (!IsFont(S.lib)) {
    S.class_ = Object;
    S.obj = nullptr;
    S.lib->GetObj(S.lib, ORD(ch), S.obj);
    Read(S, ch);
  } else if (IsLetter(ch) || ch == '.' || ch == '/' || ch == ':') {
    int n = 0;
    do {
      S.s[n++] = ch;
      Read(S, ch);
    } while (n < 63 && nameChars[ORD(ch)] && IsFont(S.lib));
    S.s[n] = 0;
    S.len = static_cast<SHORTINT>(n);
    if (n == 1 && !IsLetter(S.s[0])) {
      S.class_ = Char;
      S.c = S.s[0];
    } else {
      S.class_ = Name;
    }
  } else if (ch == '"') {
    int n = 0;
    Read(S, ch);
    while (ch != '"' && ORD(ch) >= ' ' && IsFont(S.lib)) {
      if (n < 63) S.s[n++] = ch;
      Read(S, ch);
    }
    // The closing quote, or what ended the string, is consumed; the end of
    // the text is not, or the reader would go on at the start of the text
    // and the scanner would deliver its tokens again without end.
    if (S.lib != nullptr) Read(S, ch);
    S.s[n] = 0;
    S.len = static_cast<SHORTINT>(n);
    S.class_ = String;
  } else if (ch == '-' || ch == '+') {
    CHAR sign = ch;
    Read(S, ch);
    if (FontDigit(S, ch)) {
      ScanNumber(S, ch, sign == '-');
    } else {
      S.class_ = Char;
      S.c = sign;
    }
  } else if (!IsDigit(ch)) {
    S.class_ = Char;
    S.c = ch;
    Read(S, ch);
  } else {
    ScanNumber(S, ch, false);
  }
  S.nextCh = ch;
}

// ---------------------------------------------------------------------------
// Writers.

void OpenWriter(Writer& W) {
  W.buf = new BufDesc();
  OpenBuf(W.buf);
  W.lib = Fonts::Default;
  W.col = 15;
  W.voff = 0;
  Files::Set(W.R, Files::New(""), 0);
}

void SetFont(Writer& W, Objects::Library lib) { W.lib = lib; }
void SetColor(Writer& W, BYTE col) { W.col = col; }
void SetOffset(Writer& W, SHORTINT voff) { W.voff = voff; }

void Write(Writer& W, CHAR ch) {
  Piece last = W.buf->last;
  Files::File f = Files::Base(W.R);
  LONGINT at = Files::Pos(W.R);
  if (IsFont(W.lib) && last != W.buf->header && last->lib == W.lib && last->col == W.col &&
      last->voff == W.voff && last->file == f && last->off + last->len == at) {
    Files::Write(W.R, ch);
    ++last->len;
    ++W.buf->len;
    return;
  }
  Piece q = NewPiece();
  q->file = f;
  q->off = at;
  q->len = 1;
  q->lib = W.lib;
  q->col = W.col;
  q->voff = W.voff;
  if (W.lib != nullptr && !IsFont(W.lib)) W.lib->GetObj(W.lib, ORD(ch), q->obj);
  Files::Write(W.R, ch);
  AddPiece(W.buf, q);
}

void WriteLn(Writer& W) { Write(W, 0x0D); }

void WriteString(Writer& W, const char* s) {
  for (int i = 0; s[i] != 0; ++i) Write(W, s[i]);
}

namespace {

// Widths are computed in 64 bits: a width near the ends of LONGINT must not
// wrap around into billions of blanks.
void Blanks(Writer& W, HUGEINT n) {
  for (; n > 0; --n) Write(W, ' ');
}

// The decimal digits of v, most significant first, at least one; count digits
// are written with leading zeros when count > 0.
void Digits(Writer& W, uint64_t v, int count) {
  char d[24];
  int k = 0;
  do {
    d[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 || k < count);
  while (k > 0) Write(W, d[--k]);
}

}  // namespace

void WriteInt(Writer& W, LONGINT x, LONGINT n) {
  if (x == INT32_MIN) {
    WriteString(W, " -2147483648");
    return;
  }
  uint64_t a = x < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
  int count = 1;
  for (uint64_t v = a; v >= 10; v /= 10) ++count;
  Blanks(W, HUGEINT{n} - count - (x < 0 ? 1 : 0));
  if (x < 0) Write(W, '-');
  Digits(W, a, 0);
}

void WriteHex(Writer& W, LONGINT x) {
  uint32_t v = static_cast<uint32_t>(x);
  Write(W, ' ');
  for (int sh = 28; sh >= 0; sh -= 4) {
    int d = (v >> sh) & 0xF;
    Write(W, static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
  }
}

void WriteRealHex(Writer& W, REAL x) { WriteHex(W, Reals::Int(x)); }

void WriteLongRealHex(Writer& W, LONGREAL x) {
  LONGINT h, l;
  Reals::IntL(x, h, l);
  WriteHex(W, h);
  WriteHex(W, l);
}

namespace {

// The constants that tell the two real formats apart.
struct RealFormat {
  int special;    // exponent field of NaN and infinity
  int m0;         // minimum width
  int maxFrac;    // fraction digits at most
  int sig;        // significant digits computed
  int expDigits;  // digits of the written exponent
  char letter;
  int maxE;       // largest factor exponent of the fixed form
  int expRoom;    // columns for the exponent of the fixed form
  const char* nan;
  const char* ninf;
  const char* pinf;
};

const RealFormat realFmt = {255, 8, 7, 8, 2, 'E', 38, 4, "     NaN", "    -INF", "     INF"};
const RealFormat longFmt = {2047, 9, 15, 16, 3, 'D', 308, 5, "      NaN", "     -INF",
                            "      INF"};

// A real reduced to what the formats need.
struct RealParts {
  bool isLong;
  LONGREAL x;  // the value, LONGREAL for both kinds
  int e;       // the exponent field
  bool nan;    // fraction bits not all 0 (meaningful when e is special)
};

RealParts PartsOf(REAL x) {
  return RealParts{false, x, Reals::Expo(x), Reals::NaNCode(x) != 0};
}

RealParts PartsOf(LONGREAL x) {
  LONGINT h, l;
  Reals::NaNCodeL(x, h, l);
  return RealParts{true, x, Reals::ExpoL(x), h != 0 || l != 0};
}

void WriteSpecial(Writer& W, const RealParts& p, const RealFormat& f, LONGINT n) {
  Blanks(W, HUGEINT{n} - f.m0);
  if (p.nan) {
    WriteString(W, f.nan);
  } else if (p.x < 0) {
    WriteString(W, f.ninf);
  } else {
    WriteString(W, f.pinf);
  }
}

// The significant digits of the finite, non-zero |x|, 8 for REAL and 16 for
// LONGREAL, rounded to the nearest, and its decimal exponent D: |x| is
// d.ddd × 10^D. A value the real holds exactly shows its own digits.
void Decimal(const RealParts& p, const RealFormat& f, char* dig, LONGINT& D) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*e", int(f.sig - 1), p.x < 0 ? -p.x : p.x);
  dig[0] = buf[0];
  for (int i = 1; i < f.sig; ++i) dig[i] = buf[i + 1];
  D = static_cast<LONGINT>(std::strtol(buf + f.sig + 2, nullptr, 10));
}

// Rounds the digits half up to their first n (n < 0 leaves them); the rest
// become 0. True when the rounding carried past the first digit: the digits
// are then those of 1, one decimal place higher.
bool RoundDigits(char* dig, int sig, HUGEINT n) {
  if (n < 0 || n >= sig) return false;
  bool up = dig[n] >= '5';
  for (int i = int(n); i < sig; ++i) dig[i] = '0';
  for (int i = int(n) - 1; up && i >= 0; --i) {
    up = dig[i] == '9';
    dig[i] = up ? '0' : static_cast<char>(dig[i] + 1);
  }
  if (!up) return false;
  dig[0] = '1';
  return true;
}

void WriteExponent(Writer& W, const RealFormat& f, LONGINT D) {
  Write(W, f.letter);
  Write(W, D < 0 ? '-' : '+');
  Digits(W, static_cast<uint64_t>(D < 0 ? -D : D), f.expDigits);
}

void WriteSci(Writer& W, const RealParts& p, LONGINT n) {
  const RealFormat& f = p.isLong ? longFmt : realFmt;
  if (p.e == f.special) {
    WriteSpecial(W, p, f, n);
    return;
  }
  LONGINT m = n > f.m0 ? n : f.m0;
  LONGINT k = m - f.m0 < f.maxFrac ? m - f.m0 : f.maxFrac;
  LONGINT b = m - (f.m0 - 1) - k;
  Blanks(W, b < 1 ? 1 : b);
  char dig[16];
  LONGINT D = 0;
  if (p.e == 0) {
    Write(W, ' ');
    for (int i = 0; i < 16; ++i) dig[i] = '0';
  } else {
    Write(W, p.x < 0 ? '-' : ' ');
    Decimal(p, f, dig, D);
    if (RoundDigits(dig, f.sig, k + 1)) ++D;
  }
  Write(W, dig[0]);
  Write(W, '.');
  for (LONGINT i = 1; i <= k; ++i) Write(W, dig[i]);
  WriteExponent(W, f, D);
}

void WriteFix(Writer& W, const RealParts& p, LONGINT n, LONGINT k, LONGINT E) {
  const RealFormat& f = p.isLong ? longFmt : realFmt;
  if (p.e == f.special || E > f.maxE || E < -f.maxE) {
    WriteSpecial(W, p, f, n);
    return;
  }
  HUGEINT avail = E == 0 ? HUGEINT{n} - 2 : HUGEINT{n} - 2 - f.expRoom;
  if (p.isLong && E != 0 && avail < 2) avail = 2;
  HUGEINT fd = k > 0 ? k : 0;
  HUGEINT w = fd + 1 < avail ? avail - fd : 2;
  char dig[16];
  char sign = ' ';
  LONGINT i;
  if (p.e == 0) {
    for (int j = 0; j < 16; ++j) dig[j] = '0';
    i = 1 - E;
  } else {
    if (p.x < 0) sign = '-';
    LONGINT D;
    Decimal(p, f, dig, D);
    i = D + 1 - E;
    if (RoundDigits(dig, f.sig, i + fd)) ++i;
  }
  HUGEINT next = 0;
  auto digit = [&]() {
    Write(W, next < f.sig ? dig[next] : '0');
    ++next;
  };
  if (i >= w) w = i + 1;
  if (i > 0) {
    Blanks(W, w - i);
    Write(W, sign);
    for (LONGINT j = 0; j < i; ++j) digit();
    Write(W, '.');
    for (HUGEINT j = 0; j < fd; ++j) digit();
  } else {
    Blanks(W, w - 1);
    Write(W, sign);
    Write(W, '0');
    Write(W, '.');
    HUGEINT zeros = 0;
    if (k > 0) {
      zeros = fd < -i ? fd : -i;
      for (HUGEINT j = 0; j < zeros; ++j) Write(W, '0');
    }
    for (HUGEINT j = zeros; j < fd; ++j) digit();
  }
  if (E != 0) WriteExponent(W, f, E);
}

}  // namespace

void WriteReal(Writer& W, REAL x, LONGINT n) { WriteSci(W, PartsOf(x), n); }

void WriteLongReal(Writer& W, LONGREAL x, LONGINT n) { WriteSci(W, PartsOf(x), n); }

void WriteRealFix(Writer& W, REAL x, LONGINT n, LONGINT k, LONGINT E) {
  WriteFix(W, PartsOf(x), n, k, E);
}

void WriteLongRealFix(Writer& W, LONGREAL x, LONGINT n, LONGINT k, LONGINT E) {
  WriteFix(W, PartsOf(x), n, k, E);
}

void WriteDate(Writer& W, LONGINT t, LONGINT d) {
  Write(W, ' ');
  Digits(W, static_cast<uint64_t>(MODL(d, 32)), 2);
  Write(W, '.');
  Digits(W, static_cast<uint64_t>(MODL(DIVL(d, 32), 16)), 2);
  Write(W, '.');
  WriteInt(W, DIVL(d, 512) + 1900, 0);
  Write(W, ' ');
  Digits(W, static_cast<uint64_t>(MODL(DIVL(t, 4096), 32)), 2);
  Write(W, ':');
  Digits(W, static_cast<uint64_t>(MODL(DIVL(t, 64), 64)), 2);
  Write(W, ':');
  Digits(W, static_cast<uint64_t>(MODL(t, 64)), 2);
}

void WriteSet(Writer& W, SET s) {
  Write(W, '{');
  bool first = true;
  int i = 0;
  while (i < 32) {
    if (!IN(i, s)) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < 32 && IN(j + 1, s)) ++j;
    if (!first) WriteString(W, ", ");
    first = false;
    WriteInt(W, i, 0);
    if (j > i) {
      WriteString(W, " .. ");
      WriteInt(W, j, 0);
    }
    i = j + 1;
  }
  Write(W, '}');
}

void WriteObj(Writer& W, Objects::Object obj) {
  if (obj == nullptr) return;
  if (obj->lib == nullptr || obj->ref < 0 || obj->lib->name[0] == 0) {
    if (obs == nullptr) obs = Objects::NewLibrary();
    INTEGER ref = 0;
    obs->GenRef(obs, ref);
    if (ref >= 256) {
      obs = Objects::NewLibrary();
      obs->GenRef(obs, ref);
    }
    obs->PutObj(obs, ref, obj);
  }
  // An object of a named library beyond the 256 codes of a character cannot
  // be written as one; it is left out.
  if (obj->ref < 0 || obj->ref >= 256) return;
  Objects::Library save = W.lib;
  W.lib = obj->lib;
  Write(W, CHR(obj->ref));
  W.lib = save;
}

// ---------------------------------------------------------------------------
// The stored form: the text block.

namespace {

constexpr int MaxLibs = 32;  // library numbers 0 .. 31 of a run table

// Numbers the embedded objects of a text in the order of first occurrence: an
// open hash table from object to number, and the objects by number, both on
// the collected heap.
struct ObjTable {
  Objects::Object* keys = nullptr;
  LONGINT* nums = nullptr;
  LONGINT cap = 0;
  Objects::Object* byNum = nullptr;
  LONGINT count = 0;
  LONGINT numCap = 0;

  static size_t Hash(Objects::Object o) {
    uintptr_t v = reinterpret_cast<uintptr_t>(o);
    return static_cast<size_t>((v >> 4) * 0x9E3779B97F4A7C15ull);
  }

  void Grow() {
    LONGINT oldCap = cap;
    Objects::Object* oldKeys = keys;
    LONGINT* oldNums = nums;
    cap = cap == 0 ? 64 : cap * 2;
    keys = NewArray<Objects::Object>(static_cast<size_t>(cap));
    nums = reinterpret_cast<LONGINT*>(NewBytes(sizeof(LONGINT) * static_cast<size_t>(cap)));
    for (LONGINT i = 0; i < cap; ++i) keys[i] = nullptr;
    for (LONGINT i = 0; i < oldCap; ++i) {
      if (oldKeys[i] != nullptr) Enter(oldKeys[i], oldNums[i]);
    }
  }

  void Enter(Objects::Object o, LONGINT num) {
    size_t i = Hash(o) & static_cast<size_t>(cap - 1);
    while (keys[i] != nullptr) i = (i + 1) & static_cast<size_t>(cap - 1);
    keys[i] = o;
    nums[i] = num;
  }

  void Add(Objects::Object o) {
    if (count == numCap) {
      numCap = numCap == 0 ? 64 : numCap * 2;
      Objects::Object* a = NewArray<Objects::Object>(static_cast<size_t>(numCap));
      for (LONGINT i = 0; i < count; ++i) a[i] = byNum[i];
      byNum = a;
    }
    byNum[count++] = o;
  }

  // The number of o, a new one when o was not seen; a missing object gets a
  // number of its own and stays absent from the library.
  LONGINT NumberOf(Objects::Object o) {
    if (o == nullptr) {
      Add(nullptr);
      return count - 1;
    }
    if (2 * (count + 1) > cap) Grow();
    size_t i = Hash(o) & static_cast<size_t>(cap - 1);
    while (keys[i] != nullptr) {
      if (keys[i] == o) return nums[i];
      i = (i + 1) & static_cast<size_t>(cap - 1);
    }
    keys[i] = o;
    nums[i] = count;
    Add(o);
    return count - 1;
  }
};

bool Unnamed(Objects::Library lib) { return lib != nullptr && lib->name[0] == 0; }

// The library a run names: characters whose library could not be opened are
// kept in the default font.
const char* StoredName(Objects::Library lib) {
  if (lib != nullptr) return lib->name;
  if (Fonts::Default != nullptr) return Fonts::Default->name;
  return "Tavlin10.Scn.Fnt";
}

bool SameLooks(Piece a, Piece b) {
  return a->lib == b->lib && a->col == b->col && a->voff == b->voff;
}

void WriteRun(Files::Rider& r, char (*names)[32], int& nnames, Piece p, LONGINT len) {
  int k = 0;
  if (!Unnamed(p->lib)) {
    const char* name = StoredName(p->lib);
    k = 1;
    while (k < nnames && !STREQ(names[k], name)) ++k;
    if (k == nnames) {
      if (nnames == MaxLibs) {
        // More libraries than a run table can name: the characters are kept
        // in the last library named.
        k = MaxLibs - 1;
      } else {
        COPY(name, names[k], 32);
        ++nnames;
        Files::Write(r, CHR(k));
        Files::WriteString(r, names[k]);
        Files::Write(r, CHR(p->col));
        Files::Write(r, CHR(p->voff));
        Files::WriteLInt(r, len);
        return;
      }
    }
  }
  Files::Write(r, CHR(k));
  Files::Write(r, CHR(p->col));
  Files::Write(r, CHR(p->voff));
  Files::WriteLInt(r, len);
}

}  // namespace

namespace {

// Copies n bytes from src to dst a block at a time; bytes that cannot be
// read are written as 0X, as a byte-wise copy writes them.
// Copies n bytes; false when not all of them could be read.
bool CopyBytes(Files::Rider& src, Files::Rider& dst, LONGINT n) {
  constexpr LONGINT kBlock = 1 << 16;
  BYTE buf[kBlock];
  bool whole = true;
  while (n > 0) {
    LONGINT k = std::min(n, kBlock);
    std::memset(buf, 0, static_cast<size_t>(k));
    Files::ReadBytes(src, buf, k);
    whole = whole && src.res == 0;
    Files::WriteBytes(dst, buf, k);
    n -= k;
  }
  return whole;
}

}  // namespace

void Store(Text T, Files::File f, LONGINT pos, LONGINT& len) {
  // The objects inside are stored one level deeper than the text.
  Objects::Nesting nest(false);
  Files::Rider r{};
  Files::Set(r, f, pos);
  Files::Write(r, TextBlockId);
  Files::Write(r, 0);
  Files::WriteLInt(r, 0);
  char names[MaxLibs][32];
  names[0][0] = 0;
  int nnames = 1;
  Piece trailer = T->trailer;
  for (Piece p = trailer->next; p != trailer;) {
    if (Unnamed(p->lib)) {
      for (LONGINT i = 0; i < p->len; ++i) WriteRun(r, names, nnames, p, 1);
      p = p->next;
      continue;
    }
    LONGINT n = p->len;
    Piece q = p->next;
    if (IsFont(p->lib) || p->lib == nullptr) {
      while (q != trailer && SameLooks(p, q)) {
        n += q->len;
        q = q->next;
      }
    }
    WriteRun(r, names, nnames, p, n);
    p = q;
  }
  Files::Write(r, 0);
  Files::WriteLInt(r, T->len);
  LONGINT h = Files::Pos(r) - pos;
  ObjTable objs;
  LONGINT* seq = nullptr;  // the object number of every object character, in text order
  LONGINT nseq = 0, seqCap = 0;
  Files::Rider src{};
  for (Piece p = trailer->next; p != trailer; p = p->next) {
    Files::Set(src, p->file, p->off);
    bool isObj = Unnamed(p->lib);
    if (isObj) {
      Bind(T, p);
      // The private library is replaced below: a piece whose object could not
      // be fetched must not be bound later against the new one, where its
      // reference names another object.
      p->ref = -32768;
    } else {
      // Characters that cannot be read are never stored in their place:
      // the store fails and the old file stays.
      if (!CopyBytes(src, r, p->len)) Files::Spoil(f);
      continue;
    }
    for (LONGINT i = 0; i < p->len; ++i) {
      CHAR ch = 0;
      Files::Read(src, ch);
      if (src.eof) Files::Spoil(f);
      if (isObj) {
        Objects::Object obj = nullptr;
        p->lib->GetObj(p->lib, ORD(ch), obj);
        if (obj == nullptr && i == 0) obj = p->obj;
        if (i == 0 && obj != nullptr) p->obj = obj;
        LONGINT num = objs.NumberOf(obj);
        if (nseq == seqCap) {
          seqCap = seqCap == 0 ? 64 : seqCap * 2;
          auto* a = reinterpret_cast<LONGINT*>(NewBytes(sizeof(LONGINT) * static_cast<size_t>(seqCap)));
          if (nseq > 0) std::memcpy(a, seq, sizeof(LONGINT) * static_cast<size_t>(nseq));
          seq = a;
        }
        seq[nseq++] = num;
        ch = CHR(static_cast<int>(num & 0xFF));
      }
      Files::Write(r, ch);
    }
  }
  SHORTINT kind = TextSpex;
  LONGINT libLen = 0;
  LONGINT extra = 0;
  if (objs.count > 0) {
    kind = objs.count < 256 ? NoSpex : NoSpex2;
    Objects::Library lib = Objects::NewLibrary();
    for (LONGINT i = 0; i < objs.count; ++i) {
      if (objs.byNum[i] != nullptr) lib->PutObj(lib, static_cast<INTEGER>(i), objs.byNum[i]);
    }
    for (LONGINT i = 0; i < objs.count; ++i) {
      Objects::Object o = objs.byNum[i];
      if (o == nullptr || o->handle == nullptr) continue;
      Objects::BindMsg B{};
      B.lib = lib;
      o->handle(o, B);
    }
    T->objs = lib;
    Objects::StoreLibrary(lib, f, pos + h + T->len, libLen);
    if (kind == NoSpex2) {
      Files::Set(r, f, pos + h + T->len + libLen);
      for (LONGINT i = 0; i < nseq; ++i) Files::WriteInt(r, static_cast<INTEGER>(seq[i]));
      extra = 2 * nseq;
    }
  }
  Files::Set(r, f, pos + 1);
  Files::Write(r, CHR(kind));
  Files::WriteLInt(r, h);
  len = h + T->len + libLen + extra;
}

void LoadAscii(Text T, Files::File f) {
  MakeEmpty(T);
  LONGINT n = Files::Length(f);
  if (n <= 0) return;
  Piece p = NewPiece();
  p->file = f;
  p->off = 0;
  p->len = n;
  p->lib = Fonts::Default;
  p->col = 15;
  p->voff = 0;
  LinkAfter(T, T->trailer, p);
  T->len = n;
}

namespace {

struct Run {
  Objects::Library lib;
  BYTE col;
  SHORTINT voff;
  LONGINT len;
  int k;
};

// Reads the run table between the rider and end; false when it is not sound.
// Runs go to the collected array *runs, their number to nruns.
bool ReadRuns(Files::Rider& r, LONGINT end, Objects::Library priv, Run*& runs, LONGINT& nruns) {
  Objects::Library libs[MaxLibs];
  libs[0] = priv;
  int nlibs = 1;
  LONGINT cap = 16;
  runs = static_cast<Run*>(GC_MALLOC(sizeof(Run) * static_cast<size_t>(cap)));
  nruns = 0;
  while (Files::Pos(r) < end) {
    CHAR c = 0;
    Files::Read(r, c);
    int k = static_cast<SHORTINT>(c);
    if (r.eof || k < 0 || k > nlibs || k >= MaxLibs) return false;
    if (k == nlibs) {
      char name[32];
      Files::ReadString(r, name);
      libs[nlibs++] = Objects::ThisStoredLibrary(name);
    }
    CHAR col = 0, voff = 0;
    LONGINT len = 0;
    Files::Read(r, col);
    Files::Read(r, voff);
    Files::ReadLInt(r, len);
    if (r.eof || len < 0 || Files::Pos(r) > end) return false;
    if (len == 0) continue;
    if (nruns == cap) {
      cap *= 2;
      Run* a = static_cast<Run*>(GC_MALLOC(sizeof(Run) * static_cast<size_t>(cap)));
      for (LONGINT i = 0; i < nruns; ++i) a[i] = runs[i];
      runs = a;
    }
    runs[nruns++] = Run{libs[k], static_cast<BYTE>(col), static_cast<SHORTINT>(voff), len, k};
  }
  return true;
}

}  // namespace

void Load(Text T, Files::File f, LONGINT pos, LONGINT& len) {
  // The objects inside are loaded one level deeper than the text.
  Objects::Nesting nest(false);
  LONGINT P = pos - 1;
  LONGINT flen = Files::Length(f);
  Files::Rider r{};
  Files::Set(r, f, pos);
  CHAR kindCh = 0;
  LONGINT h = 0, n = 0;
  Files::Read(r, kindCh);
  Files::ReadLInt(r, h);
  int kind = ORD(kindCh) == 0xF0 ? 1 : ORD(kindCh);
  // A header that does not fit the file, or a kind not known, cannot be read
  // as a text block: the file is taken as plain text.
  if (r.eof || kind > 2 || h < 11 || h > flen - P) {
    LoadAscii(T, f);
    len = flen - pos;
    return;
  }
  Files::Set(r, f, P + h - 4);
  Files::ReadLInt(r, n);
  if (n < 0) n = 0;
  // The characters present in the file; a block cut short keeps what is there.
  LONGINT avail = flen - (P + h);
  if (n > avail) n = avail;
  Objects::Library priv = nullptr;
  LONGINT libLen = 0;
  if (kind != 1) {
    priv = Objects::NewLibrary();
    libLen = 1;
    if (P + h + n < flen) {
      Files::Set(r, f, P + h + n);
      CHAR tag = 0;
      Files::Read(r, tag);
      if (tag == Objects::LibBlockId) {
        LONGINT l = 0;
        Objects::LoadLibrary(priv, f, P + h + n + 1, l);
        libLen = l + 1;
      }
    }
  }
  Run* runs = nullptr;
  LONGINT nruns = 0;
  Files::Set(r, f, pos + 5);
  if (!ReadRuns(r, P + h - 5, priv, runs, nruns)) {
    LoadAscii(T, f);
    len = flen - pos;
    return;
  }
  MakeEmpty(T);
  T->objs = priv;
  Piece last = T->trailer;
  LONGINT off = P + h;
  LONGINT covered = 0;
  Files::Rider cr{};
  for (LONGINT i = 0; i < nruns && covered < n; ++i) {
    Piece p = NewPiece();
    p->file = f;
    p->off = off;
    p->len = runs[i].len < n - covered ? runs[i].len : n - covered;
    p->lib = runs[i].lib;
    p->col = runs[i].col;
    p->voff = runs[i].voff;
    if (runs[i].k == 0 && priv != nullptr) {
      CHAR c = 0;
      Files::Set(cr, f, off);
      Files::Read(cr, c);
      p->ref = ORD(c);
    }
    LinkAfter(T, last, p);
    last = p;
    off += p->len;
    covered += p->len;
  }
  if (covered < n) {
    // Characters without a run keep the default looks.
    Piece p = NewPiece();
    p->file = f;
    p->off = off;
    p->len = n - covered;
    p->lib = Fonts::Default;
    p->col = 15;
    LinkAfter(T, last, p);
  }
  T->len = n;
  LONGINT extra = 0;
  if (kind == 2) {
    Objects::Library blocks[128] = {};
    Files::Set(r, f, P + h + n + libLen);
    for (Piece p = T->trailer->next; p != T->trailer; p = p->next) {
      if (p->lib != priv || p->ref < 0) continue;
      INTEGER k = 0;
      Files::ReadInt(r, k);
      if (r.eof) break;
      extra += 2;
      if (k < 0) continue;
      int b = k / 256;
      if (blocks[b] == nullptr) blocks[b] = Objects::NewLibrary();
      p->lib = blocks[b];
      p->ref = k;
      p->obj = nullptr;
    }
  }
  len = h + n + libLen + extra - 1;
}

void ReadDocHeader(Files::Rider& r) {
  CHAR ch = 0;
  char name[32];
  INTEGER x = 0;
  Files::Read(r, ch);
  Files::ReadString(r, name);
  for (int i = 0; i < 4; ++i) Files::ReadInt(r, x);
}

void Open(Text T, const char* name) {
  OpenFile(T, Files::Old(name));
}

void OpenFile(Text T, Files::File f) {
  obs = nullptr;
  if (f == nullptr) {
    MakeEmpty(T);
    return;
  }
  Files::Rider r{};
  Files::Set(r, f, 0);
  CHAR ch = 0;
  Files::Read(r, ch);
  if (ch == DocBlockId) {
    ReadDocHeader(r);
    Files::Read(r, ch);
    if (ch == DocBlockId) {
      Files::Read(r, ch);
      if (ch == 0x08) {
        LONGINT m = 0;
        Files::ReadLInt(r, m);
        if (m >= 0 && m <= Files::Length(f) - Files::Pos(r)) {
          Files::Set(r, f, Files::Pos(r) + m);
          Files::Read(r, ch);
        } else {
          ch = 0;
        }
      }
    }
  }
  if ((ch == TextBlockId || ch == 0x01) && !r.eof) {
    LONGINT len = 0;
    Load(T, f, Files::Pos(r), len);
  } else {
    LoadAscii(T, f);
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  Text T = AS<Text>(obj);
  if (T == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (STREQ(A->name, "Gen")) {
      A->class_ = Objects::String;
      COPY("Texts.New", A->s);
      A->res = 0;
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Buffer B = new BufDesc();
    OpenBuf(B);
    Save(T, 0, T->len, B);
    Text t = new TextDesc();
    MakeEmpty(t);
    Insert(t, 0, B);
    C->obj = t;
  } else if (auto* Bm = AS<Objects::BindMsg*>(&M)) {
    Objects::Library lib = Bm->lib;
    if (lib == nullptr) return;
    if (T->lib != nullptr && (T->lib->name[0] != 0 || T->lib == lib)) return;
    INTEGER ref = 0;
    lib->GenRef(lib, ref);
    lib->PutObj(lib, ref, T);
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    Files::File f = Files::Base(F->R);
    if (F->id == Objects::store) {
      LONGINT pos = Files::Pos(F->R), len = 0;
      Store(T, f, pos, len);
      Files::Set(F->R, f, pos + len);
    } else if (F->id == Objects::load) {
      CHAR ch = 0;
      Files::Read(F->R, ch);
      if (ch == DocBlockId) {
        ReadDocHeader(F->R);
        Files::Read(F->R, ch);
      }
      if (ch != TextBlockId && ch != 0x01) return;
      LONGINT pos = Files::Pos(F->R), len = 0;
      Load(T, f, pos, len);
      Files::Set(F->R, f, pos + len);
    }
  }
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Objects::Body();
  Display::Body();
  Fonts::Body();
  Reals::Body();
  Wfile = Files::New("");
  Files::Set(R, Wfile, 0);
  Files::Write(R, 0);
  H = &Handle;
  DelBuf = new BufDesc();
  OpenBuf(DelBuf);
  TextBlockId = CHR(0xF0);
  DocBlockId = CHR(0xF7);
  NoSpex = 0;
  TextSpex = 1;
  NoSpex2 = 2;
  InitScan();
  obs = nullptr;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"InitScan", &InitScan}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Texts
