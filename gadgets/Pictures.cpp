#include "gadgets/Pictures.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Out.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Pictures {

Objects::Handler handler;
INTEGER colorD;
BOOLEAN first;
Picture cP;
char cName[128];
INTEGER cRes;
BOOLEAN cSaid;

namespace {

bool done;

constexpr INTEGER kDocumentId = 2039;
constexpr LONGINT kSpare = 10;  // bytes after the last row

bool Inside(Picture P, int X, int Y) { return X >= 0 && Y >= 0 && X < P->width && Y < P->height; }

// A new pixel array of W * H + 10 bytes with its bitmap: all zero, or with
// only the 10 after the last row zero when the caller sets every pixel.
void NewPixels(Picture P, INTEGER W, INTEGER H, bool cleared = true) {
  P->width = W;
  P->height = H;
  P->rowLength = W;
  const size_t n = size_t(W) * size_t(H);
  if (cleared) {
    P->pixels = NewBytes(n + kSpare);
  } else {
    P->pixels = static_cast<BYTE*>(GC_MALLOC_ATOMIC(n + kSpare));
    std::memset(P->pixels + n, 0, kSpare);
  }
  P->bitmap = new Bitmaps::BitmapDesc();
  Bitmaps::Define(P->bitmap, W, H, 8, P->pixels);
}

ColorTable NewTable() { return NewArray<ColorTableDesc>(256); }

// Bytes of one packed row of the file for a depth.
LONGINT RowBytes(LONGINT width, LONGINT depth) {
  if (depth == 8) return width;
  if (depth == 4) return (width + 1) / 2;
  return (width + 7) / 8;
}

// ---- Writing groups

// Eight bytes at p, as one number (the first byte lowest).
inline uint64_t Load8(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The first j from j on, below lim, where row[j] differs from b; eight bytes
// are compared at a time.
LONGINT RunEnd(const BYTE* row, LONGINT j, LONGINT lim, BYTE b) {
  const uint64_t all = 0x0101010101010101ull * b;
  for (; j + 8 <= lim; j += 8) {
    uint64_t x = Load8(row + j) ^ all;
    if (x != 0) return j + __builtin_ctzll(x) / 8;
  }
  while (j < lim && row[j] == b) ++j;
  return j;
}

// The first j from j on (j at least 1), below lim, where row[j] equals
// row[j - 1]: a zero byte of the difference of the two stretches, eight at a
// time. The lowest flagged byte of the test is always a zero byte.
LONGINT LiteralEnd(const BYTE* row, LONGINT j, LONGINT lim) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  for (; j + 8 <= lim; j += 8) {
    uint64_t x = Load8(row + j) ^ Load8(row + j - 1);
    uint64_t zero = (x - ones) & ~x & highs;
    if (zero != 0) return j + __builtin_ctzll(zero) / 8;
  }
  while (j < lim && row[j] != row[j - 1]) ++j;
  return j;
}

// Codes the len packed bytes of one row into groups at out; returns the
// number of bytes written. A group is a stretch of the row: literal bytes,
// or one byte repeated; the last byte of a group is always the byte before
// the one being coded.
LONGINT CodeRow(const BYTE* row, LONGINT len, BYTE* out) {
  LONGINT o = 0, start = 0;
  int n = 0;           // bytes in the group
  bool rep = false;    // a repetition of row[start]
  bool taken = false;  // the repetition began with a byte taken from a literal group
  auto flush = [&] {
    if (n == 0) return;
    if (rep) {
      out[o++] = BYTE(257 - n);
      out[o++] = row[start];
    } else {
      out[o++] = BYTE(n - 1);
      std::memcpy(out + o, row + start, size_t(n));
      o += n;
    }
    n = 0;
  };
  LONGINT k = 0;
  while (k < len) {
    int cap = rep && taken ? 128 : 127;
    if (n == 0 || n == cap) {
      flush();  // a full group is closed; the byte opens a literal group
      start = k++;
      n = 1;
      rep = taken = false;
      continue;
    }
    // Extend the group over the bytes that keep its kind, up to its limit.
    LONGINT lim = std::min<LONGINT>(len, k + (cap - n)), j = k;
    j = rep ? RunEnd(row, k, lim, row[start]) : LiteralEnd(row, k, lim);
    n += int(j - k);
    k = j;
    if (k >= len || n == cap) continue;
    if (rep) {
      flush();  // a different byte ends the repetition
      start = k++;
      n = 1;
      rep = taken = false;
    } else if (n == 1) {
      rep = true;  // a single literal byte becomes a repetition
      taken = false;
      ++n;
      ++k;
    } else {
      --n;  // the last literal byte opens the repetition
      flush();
      start = k - 1;
      n = 2;
      rep = taken = true;
      ++k;
    }
  }
  flush();
  return o;
}

// ---- Reading groups

// The bytes of a file from a rider on up to a limit, read a block at a time.
struct Source {
  Source(Files::Rider& r, LONGINT limit) : R(r), start(Files::Pos(r)), limit(limit) {}
  Files::Rider& R;
  LONGINT start, limit;  // limit: the position where the data ends
  LONGINT used = 0;  // bytes taken so far
  BYTE buf[4096];
  LONGINT n = 0, i = 0;
  bool end = false;

  bool Fill() {
    if (end) return false;
    LONGINT p0 = Files::Pos(R), want = std::min<LONGINT>(sizeof buf, limit - p0);
    if (want <= 0) {
      end = true;
      return false;
    }
    Files::ReadBytes(R, buf, want);
    n = Files::Pos(R) - p0;
    i = 0;
    if (n < want || p0 + n >= limit) end = true;
    return n > 0;
  }
  bool Next(BYTE& b) {
    if (i == n && !Fill()) return false;
    b = buf[i++];
    ++used;
    return true;
  }
  // Up to k bytes into p; the number taken.
  LONGINT Take(BYTE* p, LONGINT k) {
    LONGINT got = 0;
    while (got < k) {
      if (i == n && !Fill()) break;
      LONGINT m = std::min(k - got, n - i);
      std::memcpy(p + got, buf + i, size_t(m));
      i += m;
      got += m;
    }
    used += got;
    return got;
  }
};

// ---- Opening through converters

// Runs a converter's installation command on behalf of a file: with an empty
// parameter record, so that it sees nothing of the command that opened it.
void RunInstaller(PROC p) {
  if (Objects::runGenerator != nullptr) Objects::runGenerator(p);
  else p();
}

// Tries one converter "Module.Command" on cP; cRes 0 when it read the file.
void TryConverter(const char* cmd) {
  cRes = 1;
  int dot = 0;
  while (cmd[dot] != 0 && cmd[dot] != '.') ++dot;
  int len = LEN0(cmd);
  if (cmd[dot] != '.' || dot == 0 || dot >= 32 || len - dot - 1 >= 32) return;
  char module[32], proc[32];
  COPY(cmd, module, dot + 1);
  COPY(cmd + dot + 1, proc);
  Modules::Module m = Modules::ThisMod(module);
  if (Modules::res != 0) return;
  PROC p = Modules::ThisGenerator(m, proc);
  if (Modules::res != 0 || p == nullptr) return;
  Objects::NewObj = cP;
  RunInstaller(p);
  Files::File f = Files::Old(cName);
  if (f == nullptr) return;
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.len = 0;
  Files::Set(M.R, f, 0);
  Messages::Send(cP, M);
  cRes = M.len == 0 ? 1 : 0;
}

bool IsName(const Texts::Scanner& S) { return S.class_ == Texts::Name; }

}  // namespace

// ---------------------------------------------------------------------------
// Pixels and rectangles

INTEGER Get(Picture P, INTEGER X, INTEGER Y) {
  if (!Inside(P, X, Y)) return 0;
  return P->pixels[LONGINT(Y) * P->rowLength + X];
}

void Dot(Picture P, INTEGER col, INTEGER X, INTEGER Y, INTEGER mode) {
  if (!Inside(P, X, Y)) return;
  BYTE& p = P->pixels[LONGINT(Y) * P->rowLength + X];
  p = mode == Display::invert ? BYTE(p ^ BYTE(col)) : BYTE(col);
}

void GetRun(Picture P, INTEGER& col, INTEGER& X, INTEGER Y) {
  if (!Inside(P, X, Y)) return;
  const BYTE* row = P->pixels + LONGINT(Y) * P->rowLength;
  col = row[X];
  int x = X + 1;
  while (x < P->width && row[x] == col) ++x;
  X = INTEGER(x);
}

void GetLine(Picture P, INTEGER* buf, INTEGER X, INTEGER Y, INTEGER W) {
  for (int i = 0; i < W; ++i) buf[i] = Get(P, INTEGER(X + i), Y);
}

void PutLine(Picture P, const INTEGER* buf, INTEGER X, INTEGER Y, INTEGER W) {
  for (int i = 0; i < W; ++i) Dot(P, buf[i], INTEGER(X + i), Y, Display::replace);
}

void ReplConst(Picture P, INTEGER col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode) {
  if (!Inside(P, X, Y) || W <= 0 || H <= 0) return;
  W = std::min<INTEGER>(W, INTEGER(P->width - X));
  H = std::min<INTEGER>(H, INTEGER(P->height - Y));
  Bitmaps::ReplConst(P->bitmap, BYTE(col), X, Y, W, H, mode);
}

void ReplPattern(Picture P, INTEGER col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H, INTEGER mode) {
  if (!Inside(P, X, Y) || W <= 0 || H <= 0) return;
  W = std::min<INTEGER>(W, INTEGER(P->width - X));
  H = std::min<INTEGER>(H, INTEGER(P->height - Y));
  Bitmaps::ReplPattern(P->bitmap, BYTE(col), pat, X, Y, W, H, mode);
}

void CopyPattern(Picture P, INTEGER col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER mode) {
  if (pat == nullptr) return;
  int w = pat[0], h = pat[1];
  if (X < 0 || Y < 0 || X + w > P->width || Y + h > P->height) return;
  Bitmaps::CopyPattern(P->bitmap, BYTE(col), pat, X, Y, mode);
}

void CopyBlock(Picture sP, Picture dP, INTEGER SX, INTEGER SY, INTEGER W, INTEGER H, INTEGER DX,
               INTEGER DY, INTEGER /*mode*/) {
  if (!Inside(sP, SX, SY) || !Inside(dP, DX, DY) || W <= 0 || H <= 0) return;
  int w = std::min({int(W), sP->width - SX, dP->width - DX});
  int h = std::min({int(H), sP->height - SY, dP->height - DY});
  Bitmaps::CopyBlock(sP->bitmap, dP->bitmap, SX, SY, w, h, DX, DY);
}

void Copy(Picture sP, Picture dP, INTEGER SX, INTEGER SY, INTEGER SW, INTEGER SH, INTEGER DX,
          INTEGER DY, INTEGER DW, INTEGER DH, INTEGER mode) {
  if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  // The source column of each destination column, stepped once for all rows;
  // pixels outside the source read as 0, those outside the destination are
  // left out, in the order of a pixel at a time.
  std::vector<int> cols(static_cast<size_t>(DW));
  for (int i = 0, sx = SX, ex = 2 * SW - DW; i < DW; ++i) {
    cols[static_cast<size_t>(i)] = sx;
    while (ex > 0) {
      ++sx;
      ex -= 2 * DW;
    }
    ex += 2 * SW;
  }
  int sy = SY, ey = 2 * SH - DH;
  for (int dy = DY; dy < DY + DH; ++dy) {
    if (Inside(dP, 0, dy)) {
      BYTE* to = dP->pixels + LONGINT(dy) * dP->rowLength;
      const BYTE* from = Inside(sP, 0, sy) ? sP->pixels + LONGINT(sy) * sP->rowLength : nullptr;
      for (int i = 0; i < DW; ++i) {
        const int dx = DX + i, sx = cols[static_cast<size_t>(i)];
        if (dx < 0 || dx >= dP->width) continue;
        const BYTE col = from != nullptr && sx >= 0 && sx < sP->width ? from[sx] : BYTE(0);
        to[dx] = mode == Display::invert ? BYTE(to[dx] ^ col) : col;
      }
    }
    while (ey > 0) {
      ++sy;
      ey -= 2 * DH;
    }
    ey += 2 * SH;
  }
}

void SetColor(Picture P, INTEGER col, INTEGER red, INTEGER green, INTEGER blue) {
  if (col < 0 || col > 255) return;
  P->colorTable[col] = {red, green, blue};
}

void GetColor(Picture P, INTEGER col, INTEGER& red, INTEGER& green, INTEGER& blue) {
  if (col < 0 || col > 255) return;
  red = P->colorTable[col].red;
  green = P->colorTable[col].green;
  blue = P->colorTable[col].blue;
}

void Clear(Picture P) {
  std::memset(P->pixels, 0, size_t(P->width) * size_t(P->height) + kSpare);
}

void Update(Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  UpdateMsg M{};
  M.id = changedArea;
  M.u = X;
  M.v = Y;
  M.w = W;
  M.h = H;
  M.pict = P;
  M.F = nullptr;
  M.x = M.y = 0;
  M.res = -1;
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

void DisplayBlock(Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER DX, INTEGER DY,
                  INTEGER mode) {
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  LONGINT x0 = std::max<LONGINT>(DX, cx), y0 = std::max<LONGINT>(DY, cy);
  LONGINT w = std::min<LONGINT>(DX + W, cx + cw) - x0, h = std::min<LONGINT>(DY + H, cy + ch) - y0;
  if (w <= 0 || h <= 0) return;
  LONGINT sx = X + (x0 - DX), sy = Y + (y0 - DY);
  if (sx < 0 || sy < 0 || sx >= P->width || sy >= P->height) return;
  w = std::min<LONGINT>(w, P->width - sx);
  h = std::min<LONGINT>(h, P->height - sy);
  Bitmaps::DisplayBlock(P->bitmap, sx, sy, w, h, x0, y0, mode);
}

// ---------------------------------------------------------------------------
// Creation and storage

namespace {

void Make(Picture P, INTEGER W, INTEGER H, INTEGER depth, bool cleared) {
  if (depth > 8) HALT(99);
  P->depth = 8;
  P->handle = handler;
  NewPixels(P, std::max<INTEGER>(W, 0), std::max<INTEGER>(H, 0), cleared);
  P->colorTable = NewTable();
  for (int i = 0; i < 256; ++i) {
    LONGINT r, g, b;
    Display::GetColor(i, r, g, b);
    P->colorTable[i] = {INTEGER(r), INTEGER(g), INTEGER(b)};
  }
}

}  // namespace

void Create(Picture P, INTEGER W, INTEGER H, INTEGER depth) { Make(P, W, H, depth, true); }
void CreateToFill(Picture P, INTEGER W, INTEGER H, INTEGER depth) { Make(P, W, H, depth, false); }

void NewPicture() {
  Picture P = new PictureDesc();
  Create(P, 1, 1, 8);
  Objects::NewObj = P;
}

void Store(Picture P, Files::File F, LONGINT pos, LONGINT& len) {
  Files::Rider R{};
  Files::Set(R, F, pos);
  INTEGER depth = P->depth == 1 || P->depth == 4 ? P->depth : INTEGER(8);
  Files::WriteInt(R, PictFileId);
  Files::WriteInt(R, P->width);
  Files::WriteInt(R, P->height);
  Files::WriteInt(R, depth);
  for (int i = 0; i < (1 << depth); ++i) {
    Files::Write(R, CHR(P->colorTable[i].red & 0xFF));
    Files::Write(R, CHR(P->colorTable[i].green & 0xFF));
    Files::Write(R, CHR(P->colorTable[i].blue & 0xFF));
  }
  // An empty row still codes one byte, so that every row has a group.
  LONGINT rowBytes = std::max<LONGINT>(RowBytes(P->width, depth), 1);
  LONGINT total = LONGINT(P->width) * P->height + kSpare;
  // A row codes into at most one count byte for every byte, and one more;
  // rows are gathered and written in large blocks.
  constexpr LONGINT kBlock = 65536;
  std::vector<BYTE> out(static_cast<size_t>(kBlock + 2 * rowBytes + 2));
  std::vector<BYTE> packed(static_cast<size_t>(rowBytes));
  LONGINT used = 0;
  for (int y = P->height - 1; y >= 0; --y) {
    LONGINT at = LONGINT(y) * P->rowLength;
    const BYTE* row = P->pixels + at;
    if (depth != 8 || rowBytes > P->width) {
      for (LONGINT k = 0; k < rowBytes; ++k) {
        Bitmaps::GetPix(P->pixels, total, at, packed[size_t(k)], depth);
      }
      row = packed.data();
    }
    used += CodeRow(row, rowBytes, out.data() + used);
    if (used >= kBlock || y == 0) {
      Files::WriteBytes(R, out.data(), used);
      used = 0;
    }
  }
  len = Files::Pos(R) - pos;
}

namespace {

// Load, reading nothing at or beyond the position limit.
void LoadWithin(Picture P, Files::File F, LONGINT pos, LONGINT limit, LONGINT& len) {
  Files::Rider R{};
  Files::Set(R, F, pos - 2);
  INTEGER tag = 0, width = 0, height = 0, depth = 0;
  Files::ReadInt(R, tag);
  len = 0;
  P->handle = handler;
  if (tag != PictFileId) {
    HALT(42);
    return;
  }
  Files::ReadInt(R, width);
  Files::ReadInt(R, height);
  Files::ReadInt(R, depth);
  // Sizes and depth are bounded before anything is allocated: a row needs at
  // least one byte, and two bytes of the file give at most 128 of them.
  limit = std::min(limit, Files::Length(F));
  LONGINT room = limit - Files::Pos(R);
  if (R.eof || width < 0 || height < 0 || (depth != 1 && depth != 4 && depth != 8)) return;
  LONGINT colours = 3 * (LONGINT(1) << depth);
  LONGINT rowBytes = std::max<LONGINT>(RowBytes(width, depth), 1);
  if (room < colours || HUGEINT(rowBytes) * height > HUGEINT(room - colours) * 64 + 64) return;
  ColorTable table = NewTable();
  for (int i = 0; i < (1 << depth); ++i) {
    CHAR r, g, b;
    Files::Read(R, r);
    Files::Read(R, g);
    Files::Read(R, b);
    table[i] = {INTEGER(ORD(r)), INTEGER(ORD(g)), INTEGER(ORD(b))};
  }
  NewPixels(P, width, height);
  P->depth = depth;
  P->colorTable = table;
  // Groups are unpacked in turn into the rows, top row first; a file that
  // ends early keeps the rows read so far.
  Source in(R, limit);
  int row = height - 1;
  LONGINT x = 0;
  BYTE* line = P->pixels + LONGINT(row) * width;
  auto next = [&] {
    if (x >= width) {
      --row;
      x = 0;
      line = P->pixels + LONGINT(std::max(row, 0)) * width;
    }
  };
  // n copies of b (rep) or the n bytes at p into the rows.
  auto put = [&](const BYTE* p, BYTE b, LONGINT n, bool rep) {
    while (n > 0 && row >= 0) {
      if (depth == 8 && width > 0) {
        LONGINT k = std::min<LONGINT>(n, width - x);
        if (rep) {
          std::memset(line + x, b, size_t(k));
        } else {
          std::memcpy(line + x, p, size_t(k));
          p += k;
        }
        x += k;
        n -= k;
      } else {
        Bitmaps::PutPix(line, x, width, rep ? b : *p++, depth);
        --n;
      }
      next();
    }
  };
  bool cut = false;
  while (row >= 0 && !cut) {
    BYTE c, b;
    if (!in.Next(c)) break;
    if (c <= 127) {
      BYTE lit[128];
      LONGINT got = in.Take(lit, c + 1);
      put(lit, 0, got, false);
      cut = got < c + 1;
    } else if (in.Next(b)) {
      put(nullptr, b, 257 - c, true);
    } else {
      cut = true;
    }
  }
  // A row the file ended in is not kept in part.
  if (row >= 0 && x > 0) {
    std::memset(P->pixels + LONGINT(row) * width, 0, size_t(std::min<LONGINT>(x, width)));
  }
  len = in.start + in.used - pos;
}

}  // namespace

void Load(Picture P, Files::File F, LONGINT pos, LONGINT& len) {
  LoadWithin(P, F, pos, Files::Length(F), len);
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  Picture P = AS<Picture>(obj);
  if (P == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      A->class_ = Objects::String;
      COPY("Pictures.NewPicture", A->s);
      A->res = 0;
    }
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    Files::File f = Files::Base(F->R);
    LONGINT len = 0;
    if (F->id == Objects::store) {
      Store(P, f, Files::Pos(F->R), len);
      Files::Set(F->R, f, Files::Pos(F->R) + len);
    } else if (F->id == Objects::load) {
      // An object's data in a library is read within its stored length.
      LONGINT at = Files::Pos(F->R);
      LONGINT limit = F->len > 0 ? at + F->len : Files::Length(f);
      LoadWithin(P, f, at + 2, limit, len);
      Files::Set(F->R, f, at + 2 + len);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    if (C->stamp == P->stamp) {
      C->obj = P->dlink;
      return;
    }
    Picture Q = new PictureDesc();
    Create(Q, P->width, P->height, P->depth);
    P->stamp = C->stamp;
    P->dlink = Q;
    CopyBlock(P, Q, 0, 0, P->width, P->height, 0, 0, Display::replace);
    Q->colorTable = P->colorTable;
    Q->handle = handler;
    C->obj = Q;
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    if (B->lib == nullptr) return;
    if (P->lib == nullptr || (P->lib->name[0] == 0 && P->lib != B->lib)) {
      INTEGER ref = 0;
      B->lib->GenRef(B->lib, ref);
      P->ref = ref;
      B->lib->PutObj(B->lib, ref, P);
    }
  }
}

void Open(Picture P, const char* name, BOOLEAN colour) {
  cSaid = false;
  Files::File f = Files::Old(name);
  if (f == nullptr) {
    P->width = P->height = P->depth = 0;
    return;
  }
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER tag = 0;
  Files::ReadInt(R, tag);
  if (tag == kDocumentId) {
    char gen[64];
    INTEGER v;
    Files::ReadString(R, gen);
    for (int i = 0; i < 4; ++i) Files::ReadInt(R, v);
    Files::ReadInt(R, tag);
  }
  if (tag == PictFileId && !R.eof) {
    LONGINT len = 0;
    Load(P, f, Files::Pos(R), len);
    P->handle = handler;
    if (len == 0) {  // refused data is treated as no file
      P->width = P->height = P->depth = 0;
      return;
    }
  } else {
    cP = P;
    COPY(name, cName);
    ConverterOpen();
    cP = nullptr;
    P->handle = handler;
    if (cRes != 0) P->width = P->height = P->depth = 0;
  }
  INTEGER d = colour ? 8 : 1;
  if (P->depth >= d) return;
  // An 8-bit copy with the display palette; the object keeps its library,
  // reference and handler.
  Picture Q = new PictureDesc();
  Create(Q, P->width, P->height, d);
  CopyBlock(P, Q, 0, 0, P->width, P->height, 0, 0, Display::replace);
  P->width = Q->width;
  P->height = Q->height;
  P->depth = Q->depth;
  P->rowLength = Q->rowLength;
  P->bitmap = Q->bitmap;
  P->pixels = Q->pixels;
  P->colorTable = Q->colorTable;
}

void ConverterOpen() {
  if (cP == nullptr) return;  // no conversion under way
  cRes = 0;
  cSaid = false;
  int dot = -1;
  for (int i = 0; cName[i] != 0; ++i) {
    if (cName[i] == '.') dot = i;
  }
  char ext[32];
  COPY(cName + dot + 1, ext);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "PictureConverters");
  if (S.class_ == Texts::Inval && first) {
    first = false;
    Out::String("Tavlin.Text - PictureConverters not found");
    Out::Ln();
  }
  char chosen[64] = {};
  while (IsName(S)) {
    bool match = STREQ(S.s, ext);
    Texts::Scan(S);
    Texts::Scan(S);
    if (match) {
      if (IsName(S)) COPY(S.s, chosen);
      break;
    }
    Texts::Scan(S);
  }
  if (chosen[0] != 0) {
    TryConverter(chosen);
    if (cRes == 0) return;
  }
  cRes = 1;  // no usable entry for the extension: every entry is tried
  // Several extensions name one converter: each converter is tried once.
  constexpr int kTried = 64;
  char tried[kTried][64];
  int n = 0;
  Tavlin::OpenScanner(S, "PictureConverters");
  while (cRes != 0 && IsName(S)) {
    Texts::Scan(S);
    Texts::Scan(S);
    bool again = IsName(S) && STREQ(S.s, chosen);
    for (int i = 0; i < n && !again && IsName(S); ++i) again = STREQ(S.s, tried[i]);
    if (IsName(S) && !again) {
      if (n < kTried) COPY(S.s, tried[n++]);
      TryConverter(S.s);
    }
    Texts::Scan(S);
  }
}

void Init() {
  handler = &Handle;
  colorD = 8;
  first = true;
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  Files::Body();
  Display::Body();
  Objects::Body();
  Bitmaps::Body();
  Modules::Body();
  Out::Body();
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"ConverterOpen", &ConverterOpen}, {"NewPicture", &NewPicture}, {"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewPicture"};
  return GeneratorLookup(name, generators);
}

}  // namespace Pictures
