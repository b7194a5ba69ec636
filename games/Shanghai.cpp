#include "games/Shanghai.hpp"

#include <algorithm>
#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "games/Cards.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Texts.hpp"

namespace Shanghai {

LONGINT seed = 1;
LONGINT DoubleClick = 250;
Fonts::Font faceFnt = nullptr, textFnt = nullptr;
Texts::Writer W;

namespace {

bool done = false;

constexpr LONGINT kModulus = 2147483647, kMultiplier = 16807, kQuotient = 127773, kRemainder = 2836;
constexpr INTEGER kOriginX = 3, kOriginY = 3;  // the board origin within the frame
constexpr INTEGER kCountRight = 940, kCountTop = 492;
constexpr INTEGER kNoPlace = -32768;
const char* const kMenu = "Shanghai.Undo[Undo] Shanghai.Start[New]";

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// The milliseconds from then to now; the clock goes round modulo 2^32.
LONGINT Since(LONGINT then) { return LONGINT(uint32_t(Tavlin::Time()) - uint32_t(then)); }

// A row of the layout: count tiles from number first, 64 pixels apart.
struct Row {
  INTEGER layer, y, first, count, x;
};
constexpr Row kRows[] = {
    {5, 224, 1, 1, 416},
    {4, 192, 2, 2, 384},   {4, 256, 4, 2, 384},
    {3, 128, 6, 4, 320},   {3, 192, 10, 4, 320},  {3, 256, 14, 4, 320},  {3, 320, 18, 4, 320},
    {2, 64, 22, 6, 256},   {2, 128, 28, 6, 256},  {2, 192, 34, 6, 256},  {2, 256, 40, 6, 256},
    {2, 320, 46, 6, 256},  {2, 384, 52, 6, 256},
    {1, 0, 58, 12, 64},    {1, 64, 70, 8, 192},   {1, 128, 78, 10, 128}, {1, 192, 88, 12, 64},
    {1, 224, 100, 1, 0},   {1, 256, 101, 12, 64}, {1, 224, 113, 1, 832}, {1, 224, 114, 1, 896},
    {1, 320, 115, 10, 128}, {1, 384, 125, 8, 192}, {1, 448, 133, 12, 64},
};
constexpr INTEGER kColours[6] = {0, 79, 126, 249, 228, 243};  // by layer

INTEGER LayerOf(INTEGER t) {
  if (t == 1) return 5;
  if (t <= 5) return 4;
  if (t <= 21) return 3;
  if (t <= 57) return 2;
  return 1;
}

// The tiles on the bottom layer's middle row that lie beside its ends.
void JoinMiddleRow(Frame F) {
  Tile* T = F->tiles;
  T[100].left = 0;
  T[100].right = 88;
  T[88].left = T[101].left = 100;
  T[99].right = T[112].right = 113;
  T[113].left = 99;
  T[113].right = 114;
  T[114].left = 113;
  T[114].right = 0;
}

bool Present(Frame F, INTEGER t) { return t >= 1 && t <= nofTiles && F->tiles[t].present; }

void Origin(Frame F, const Display::FrameMsg& M, INTEGER& x0, INTEGER& y0) {
  x0 = I16(M.x + F->X + kOriginX);
  y0 = I16(M.y + F->Y + kOriginY);
}

}  // namespace

// ---------------------------------------------------------------------------
// The board and its rules

void InitBoard(Frame F) {
  F->tiles[0] = Tile{};
  F->tiles[0].x = F->tiles[0].y = kNoPlace;
  for (const Row& r : kRows)
    for (INTEGER i = 0; i < r.count; ++i) {
      Tile& t = F->tiles[r.first + i];
      t = Tile{};
      t.x = I16(r.x + i * tileSize);
      t.y = r.y;
      t.left = i > 0 ? I16(r.first + i - 1) : 0;
      t.right = i + 1 < r.count ? I16(r.first + i + 1) : 0;
      t.colour = kColours[r.layer];
    }
  JoinMiddleRow(F);
  for (INTEGER t = 6; t <= nofTiles; ++t) {
    INTEGER up = LayerOf(t) + 1;
    for (INTEGER u = 1; u < t; ++u)
      if (LayerOf(u) == up && F->tiles[u].x == F->tiles[t].x && F->tiles[u].y == F->tiles[t].y) {
        F->tiles[t].above = u;
        break;
      }
  }
  for (INTEGER t = 2; t <= 5; ++t) F->tiles[t].above = 1;
}

INTEGER Random(INTEGER n) {
  if (seed <= 0 || seed >= kModulus) seed = 1;
  LONGINT s = kMultiplier * (seed % kQuotient) - kRemainder * (seed / kQuotient);
  if (s <= 0) s += kModulus;
  seed = s;
  return I16(static_cast<LONGINT>(static_cast<LONGREAL>(seed) * n / kModulus));
}

void NewGame(Frame F) {
  INTEGER pool[nofTiles];
  INTEGER k = 0;
  for (INTEGER f = firstFace; f <= lastPairFace; ++f)
    for (int i = 0; i < 4; ++i) pool[k++] = f;
  for (INTEGER f = lastPairFace + 1; f <= lastFace; ++f) pool[k++] = f;
  F->over = false;
  F->count = nofTiles;
  F->first = F->second = 0;
  for (k = nofTiles - 1; k >= 0; --k) {
    INTEGER r = Random(k);
    Tile& t = F->tiles[nofTiles - k];
    t.present = true;
    t.face = pool[r];
    pool[r] = pool[k];
  }
}

BOOLEAN IsFree(Frame F, INTEGER t) {
  if (!Present(F, t)) return false;
  const Tile& T = F->tiles[t];
  if (Present(F, T.above)) return false;
  return !Present(F, T.right) || !Present(F, T.left);
}

BOOLEAN IsSame(INTEGER a, INTEGER b) {
  if (a <= lastPairFace && b <= lastPairFace) return a == b;
  if (a > lastPairFace && b > lastPairFace) return (a - lastPairFace - 1) / 4 == (b - lastPairFace - 1) / 4;
  return false;
}

INTEGER FindTile(Frame F, INTEGER x0, INTEGER y0, INTEGER X, INTEGER Y) {
  LONGINT dx = LONGINT{X} - x0, dy = LONGINT{Y} - y0;
  for (INTEGER t = 1; t <= nofTiles; ++t) {
    const Tile& T = F->tiles[t];
    if (T.present && T.x <= dx && dx <= T.x + tileSize - 1 && T.y <= dy && dy <= T.y + tileSize - 1) return t;
  }
  return noTile;
}

INTEGER GetTile(Frame F, INTEGER x0, INTEGER y0, INTEGER X, INTEGER Y) {
  INTEGER t = FindTile(F, x0, y0, X, Y);
  return t <= nofTiles && IsFree(F, t) ? t : noTile;
}

void FindSame(Frame F, INTEGER t, INTEGER (&list)[4], INTEGER& n) {
  n = 0;
  if (t < 1 || t > nofTiles) return;
  for (INTEGER i = 1; i <= nofTiles && n < 4; ++i)
    if (i != t && IsFree(F, i) && IsSame(F->tiles[i].face, F->tiles[t].face)) list[n++] = i;
}

BOOLEAN IsOver(Frame F) {
  INTEGER list[4];
  INTEGER n = 0;
  for (INTEGER t = 1; t <= nofTiles && n == 0; ++t)
    if (IsFree(F, t)) FindSame(F, t, list, n);
  F->over = n == 0;
  return F->over;
}

// ---------------------------------------------------------------------------
// Drawing

// A face as large as the tile is drawn with its ground in one pass.
void DrawTile(Display3::Mask M, INTEGER colour, INTEGER x0, INTEGER y0, const Tile& tile) {
  INTEGER X = I16(x0 + tile.x), Y = I16(y0 + tile.y);
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  if (faceFnt != nullptr) Fonts::GetChar(faceFnt, CHR(tile.face), dx, x, y, w, h, pat);
  if (pat != nullptr && pat[0] == tileSize && pat[1] == tileSize) {
    Display3::FillPatternOn(M, Display3::black, colour, pat, X, Y, X, Y, tileSize, tileSize);
    return;
  }
  Display3::ReplConst(M, colour, X, Y, tileSize, tileSize, Display::replace);
  if (pat != nullptr) Display3::CopyPattern(M, Display3::black, pat, X, Y, Display::paint);
}

namespace {

void Sunken(Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, Display3::groupC, x, y, w, h, 1, Display::replace);
}

void Draw(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0, INTEGER t) {
  if (t < 1 || t > nofTiles) return;
  DrawTile(M, t == F->first || t == F->second ? Display3::white : F->tiles[t].colour, x0, y0, F->tiles[t]);
}

}  // namespace

void DrawCount(Display3::Mask M, INTEGER x0, INTEGER y0, INTEGER n) {
  INTEGER w = I16(textFnt->maxX * 7 / 3), h = textFnt->height;
  Sunken(M, I16(x0 + kCountRight - w), I16(y0 + kCountTop - h), w, h);
  char s[4];
  Strings::IntToStr(std::clamp<INTEGER>(n, 0, 999), s);
  INTEGER sw = 0, sh = 0, d = 0;
  Display3::StringSize(s, textFnt, sw, sh, d);
  Display3::String(M, Display3::black, I16(x0 + kCountRight - w / 2 - sw / 2),
                   I16(y0 + kCountTop - h / 2 - (sh - d) / 2), textFnt, s, Display::paint);
}

void DrawGameOver(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0) {
  const char* s = F->count == 0 ? "Congratulations!" : "Game Over...";
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize(s, textFnt, w, h, d);
  w = I16(w + 8);
  h = I16(h + 4);
  INTEGER x = I16(x0 + boardW / 2 - w / 2), y = I16(y0 + boardH / 2 - h / 2);
  Sunken(M, x, y, w, h);
  Display3::CenterString(M, Display3::black, x, y, w, h, textFnt, s, Display::paint);
}

namespace {

// The frame's ground (x, y, w, h) where no present tile lies, the board at
// (x0, y0): the tiles drawn next cover the rest. Band by band between the
// tiles' lower and upper edges, the gaps between the tiles that span a band.
void Ground(Frame F, Display3::Mask M, int x, int y, int w, int h, int x0, int y0) {
  if (w <= 0 || h <= 0) return;
  int tiles[nofTiles], n = 0;
  int edges[2 * nofTiles + 2], m = 0;
  edges[m++] = y;
  edges[m++] = y + h;
  for (INTEGER t = 1; t <= nofTiles; ++t) {
    if (!F->tiles[t].present) continue;
    tiles[n++] = t;
    for (int e : {y0 + F->tiles[t].y, y0 + F->tiles[t].y + tileSize})
      if (e > y && e < y + h) edges[m++] = e;
  }
  std::sort(tiles, tiles + n, [F](int a, int b) { return F->tiles[a].x < F->tiles[b].x; });
  std::sort(edges, edges + m);
  m = int(std::unique(edges, edges + m) - edges);
  for (int k = 0; k + 1 < m; ++k) {
    const int lo = edges[k], hi = edges[k + 1];
    int from = x;  // the left end of the gap being walked
    for (int i = 0; i < n; ++i) {
      const Tile& T = F->tiles[tiles[i]];
      const int tx = x0 + T.x, ty = y0 + T.y;
      if (ty > lo || ty + tileSize < hi || tx + tileSize <= from) continue;
      if (tx > from) Display3::ReplConst(M, Display3::groupC, I16(from), I16(lo), I16(std::min(tx, x + w) - from), I16(hi - lo), Display::replace);
      from = std::max(from, tx + tileSize);
      if (from >= x + w) break;
    }
    if (from < x + w) Display3::ReplConst(M, Display3::groupC, I16(from), I16(lo), I16(x + w - from), I16(hi - lo), Display::replace);
  }
}

}  // namespace

namespace {

// A rectangle Restore paints: the ground (no face) or a tile with its
// colour and face.
struct Layer {
  int x, y, w, h;
  INTEGER colour;
  Display::Pattern face;
};
constexpr int kLayers = nofTiles + 3;

// The tiles Restore draws, in the order it draws them: those no tile lies
// on from the bottom layer up, then those of the top two layers, then the
// chosen pair again in white. Calls draw(t, colour) for each.
template <typename Draw>
void EachDrawn(Frame F, Draw&& draw) {
  for (INTEGER t = nofTiles; t >= 6; --t)
    if (F->tiles[t].present && !Present(F, F->tiles[t].above)) draw(t, F->tiles[t].colour);
  for (INTEGER t = 5; t >= 1; --t)
    if (F->tiles[t].present) draw(t, F->tiles[t].colour);
  for (INTEGER t : {F->first, F->second})
    if (t >= 1 && t <= nofTiles) draw(t, Display3::white);
}

// The ground (x, y, w, h) and the tiles over it, the board at (x0, y0), in
// the order they are painted; false where a face is not a pattern as large
// as its tile (DrawTile draws those another way).
bool Layers(Frame F, int x, int y, int w, int h, int x0, int y0, Layer (&L)[kLayers], int& n) {
  n = 0;
  L[n++] = {x, y, w, h, Display3::groupC, nullptr};
  bool whole = faceFnt != nullptr;
  // The faces straight from the font's table where it has one.
  const Fonts::Box* table = whole ? Fonts::CharTable(faceFnt) : nullptr;
  EachDrawn(F, [&](INTEGER t, INTEGER colour) {
    INTEGER dx = 0, px = 0, py = 0, pw = 0, ph = 0;
    Display::Pattern pat = nullptr;
    if (whole && table != nullptr) pat = table[F->tiles[t].face & 0xFF].pat;
    else if (whole) Fonts::GetChar(faceFnt, CHR(F->tiles[t].face), dx, px, py, pw, ph, pat);
    whole = whole && pat != nullptr && pat[0] == tileSize && pat[1] == tileSize;
    L[n++] = {x0 + F->tiles[t].x, y0 + F->tiles[t].y, tileSize, tileSize, colour, pat};
  });
  return whole;
}

// Paints the layers band by band between their lower and upper edges: in a
// band, each column shows the last layer painted over it, and the runs of
// columns that show one layer are drawn a row at a time across the board,
// so that the stores of each row follow each other in memory and nothing is
// drawn twice. The top band comes first, as the frame buffer's rows do.
// The layers that span each band are listed once, in the order of their left
// edges, so that a band looks only at its own layers and finds its columns'
// edges without sorting them.
void PaintBands(Display3::Mask M, const Layer* L, int n) {
  int edges[2 * kLayers];
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (L[i].w > 0 && L[i].h > 0) {
      edges[m++] = L[i].y;
      edges[m++] = L[i].y + L[i].h;
    }
  std::sort(edges, edges + m);
  m = int(std::unique(edges, edges + m) - edges);
  if (m < 2) return;
  // Band k lies between edges[k] and edges[k + 1]; layer i spans the bands
  // from the one at its lower edge up to the one below its upper edge.
  int byX[kLayers], below[kLayers], above[kLayers];
  int nx = 0;
  for (int i = 0; i < n; ++i)
    if (L[i].w > 0 && L[i].h > 0) {
      byX[nx++] = i;
      below[i] = int(std::lower_bound(edges, edges + m, L[i].y) - edges);
      above[i] = int(std::lower_bound(edges, edges + m, L[i].y + L[i].h) - edges);
    }
  std::stable_sort(byX, byX + nx, [L](int a, int b) { return L[a].x < L[b].x; });
  // The lists of the bands one after the other: counted, then placed.
  int start[2 * kLayers + 1] = {};
  for (int k = 0; k < nx; ++k)
    for (int b = below[byX[k]]; b < above[byX[k]]; ++b) ++start[b + 1];
  for (int b = 0; b < m; ++b) start[b + 1] += start[b];
  static std::vector<int> lists;
  lists.resize(size_t(start[m]));
  int next[2 * kLayers];
  std::copy(start, start + m, next);
  for (int k = 0; k < nx; ++k)
    for (int b = below[byX[k]]; b < above[byX[k]]; ++b) lists[size_t(next[b]++)] = byX[k];
  int xs[2 * kLayers], rights[kLayers], shows[2 * kLayers];
  Display::PatternSpan spans[2 * kLayers];
  for (int k = m - 2; k >= 0; --k) {
    const int lo = edges[k], hi = edges[k + 1];
    const int* in = lists.data() + start[k];
    const int ni = start[k + 1] - start[k];
    // The columns' edges: the left edges in order, merged with the right ones.
    // Layers of one width have their right edges in order too: those of
    // other widths (the ground) are moved into place.
    for (int q = 0; q < ni; ++q) {
      const int r = L[in[q]].x + L[in[q]].w;
      int t = q;
      for (; t > 0 && rights[t - 1] > r; --t) rights[t] = rights[t - 1];
      rights[t] = r;
    }
    int ne = 0;
    for (int a = 0, b = 0; a < ni || b < ni;) {
      const int e = b >= ni || (a < ni && L[in[a]].x <= rights[b]) ? L[in[a++]].x : rights[b++];
      if (ne == 0 || xs[ne - 1] != e) xs[ne++] = e;
    }
    std::fill(shows, shows + ne, -1);  // shows[e]: the layer of columns xs[e] to xs[e + 1] - 1
    for (int q = 0, e = 0; q < ni; ++q) {
      const Layer& l = L[in[q]];
      while (xs[e] < l.x) ++e;  // the left edges come in order
      for (int f = e; xs[f] < l.x + l.w; ++f) shows[f] = std::max(shows[f], in[q]);
    }
    int ns = 0;
    for (int e = 0; e + 1 < ne;) {
      int f = e + 1;
      while (f + 1 < ne && shows[f] == shows[e]) ++f;
      if (shows[e] >= 0) {
        const Layer& l = L[shows[e]];
        spans[ns++] = {Display3::black, l.colour, l.face, l.x, l.y, xs[e], xs[f] - xs[e]};
      }
      e = f;
    }
    Display3::FillPatternsOn(M, spans, ns, I16(lo), I16(hi - lo));
  }
}

}  // namespace

void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER x0 = I16(x + kOriginX), y0 = I16(y + kOriginY);
  Layer L[kLayers];
  int n = 0;
  if (Layers(F, x, y, w, h, x0, y0, L, n)) {
    PaintBands(M, L, n);
  } else {
    Ground(F, M, x, y, w, h, x0, y0);
    EachDrawn(F, [&](INTEGER t, INTEGER colour) { DrawTile(M, colour, x0, y0, F->tiles[t]); });
  }
  DrawCount(M, x0, y0, F->count);
  if (F->over) DrawGameOver(F, M, x0, y0);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, 0, 0, x, y, w, h, Display::paint);
}

void FlashTiles(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0, INTEGER (&list)[4], INTEGER n) {
  n = std::clamp<INTEGER>(n, 0, 3);
  for (INTEGER i = 0; i <= n; ++i) DrawTile(M, flashColour, x0, y0, F->tiles[list[i]]);
  // The hint stays a second; the wait ends early when the window is closed.
  LONGINT start = Tavlin::Time();
  while (Since(start) < flashMs)
    if (Display::ProcessEvents()) break;
  INTEGER last = n;
  if (F->first > 0) {
    Draw(F, M, x0, y0, F->first);
    last = I16(n - 1);
  }
  for (INTEGER i = 0; i <= last; ++i) Draw(F, M, x0, y0, list[i]);
}

void RemoveTiles(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0) {
  if (F->first <= 0 || F->second <= 0) return;
  INTEGER pair[2] = {F->first, F->second};
  F->first = F->second = 0;
  for (INTEGER t : pair) F->tiles[t].present = false;
  for (INTEGER t : pair) {
    if (t == 1) {
      for (INTEGER u = 2; u <= 5; ++u) Draw(F, M, x0, y0, u);
      continue;
    }
    const Tile& T = F->tiles[t];
    INTEGER u = FindTile(F, x0, y0, I16(x0 + T.x), I16(y0 + T.y));
    if (u <= nofTiles) Draw(F, M, x0, y0, u);
    else Display3::ReplConst(M, Display3::groupC, I16(x0 + T.x), I16(y0 + T.y), tileSize, tileSize, Display::replace);
  }
  F->count = I16(F->count - 2);
  DrawCount(M, x0, y0, F->count);
  F->removed[F->count] = pair[0];
  F->removed[F->count + 1] = pair[1];
  if (IsOver(F)) DrawGameOver(F, M, x0, y0);
}

// ---------------------------------------------------------------------------
// The mouse

namespace {

void Cursor(Frame F, INTEGER x0, INTEGER y0, INTEGER X, INTEGER Y, INTEGER& t) {
  t = noTile;
  if (!Effects::Inside(X, Y, x0, y0, boardW, boardH)) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
    return;
  }
  t = GetTile(F, x0, y0, X, Y);
  bool hand = t <= nofTiles && (F->first == 0 || IsSame(F->tiles[t].face, F->tiles[F->first].face));
  Tavlin::DrawCursor(Tavlin::Mouse, hand ? Effects::PointHand : Effects::Arrow, X, Y);
}

// Follows the mouse until every key is released: the keys pressed meanwhile
// and the free tile under the mouse at the end.
SET Follow(Frame F, INTEGER x0, INTEGER y0, Tavlin::InputMsg& M, INTEGER& t) {
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  t = noTile;
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    Cursor(F, x0, y0, X, Y, t);
  }
  return sum;
}

Display3::Mask FrameMask(Frame F, Tavlin::InputMsg& M) {
  Display3::Mask R = nullptr;
  Tavlin::RemoveMarks(I16(M.x + F->X), I16(M.y + F->Y), F->W, F->H);
  Gadgets::MakeMask(F, I16(M.x + F->X), I16(M.y + F->Y), M.dlink, R);
  return R;
}

bool Matches(Frame F, INTEGER a, INTEGER b) { return a > 0 && b > 0 && IsSame(F->tiles[a].face, F->tiles[b].face); }

// A right click on the free tile t selects, deselects or removes.
void Select(Frame F, Tavlin::InputMsg& M, INTEGER x0, INTEGER y0, INTEGER t) {
  Display3::Mask R = FrameMask(F, M);
  bool quick = Since(F->lastClick) < DoubleClick;
  if (t == F->first) {
    if (quick && F->second > 0) {
      RemoveTiles(F, R, x0, y0);
    } else {
      F->first = 0;
      Draw(F, R, x0, y0, t);
    }
  } else if (t == F->second) {
    if (quick && F->first > 0) {
      RemoveTiles(F, R, x0, y0);
    } else {
      F->second = 0;
      Draw(F, R, x0, y0, t);
    }
  } else if (F->first == 0) {
    if (F->second == 0 || Matches(F, t, F->second)) {
      F->first = t;
      Draw(F, R, x0, y0, t);
    }
  } else if (Matches(F, t, F->first)) {
    INTEGER old = F->second;
    F->second = t;
    if (old > 0) Draw(F, R, x0, y0, old);
    Draw(F, R, x0, y0, t);
  }
  F->lastClick = Tavlin::Time();
}

// A middle click on the free tile t removes it with the selected tile, or
// shows the tiles that match it.
void Hint(Frame F, Tavlin::InputMsg& M, INTEGER x0, INTEGER y0, INTEGER t) {
  if (F->first > 0 && t != F->first) {
    if (!Matches(F, t, F->first)) return;
    Display3::Mask R = FrameMask(F, M);
    F->second = t;
    RemoveTiles(F, R, x0, y0);
    return;
  }
  INTEGER list[4];
  INTEGER n = 0;
  FindSame(F, t, list, n);
  if (n == 0) return;
  Display3::Mask R = FrameMask(F, M);
  n = std::min<INTEGER>(n, 3);
  list[n] = t;
  FlashTiles(F, R, x0, y0, list, n);
}

}  // namespace

namespace {

// The model f of a view moved by dX, dY pixels: the view keeps the model's
// place (vx, vy) and redraws it.
void MoveIn(Display::Frame f, INTEGER dX, INTEGER dY) {
  Display::ModifyMsg D{};
  D.id = Display::move;
  D.mode = Display::display;
  D.F = f;
  D.X = I16(f->X + dX);
  D.Y = I16(f->Y + dY);
  D.W = f->W;
  D.H = f->H;
  D.dX = dX;
  D.dY = dY;
  D.dW = D.dH = 0;
  D.res = -32768;
  Display::Broadcast(D);
}

// The view that shows the board: the frame's own, or its document's.
Views::View ViewAround(Frame F, const Tavlin::InputMsg& M) {
  Objects::Object o = M.dlink;
  for (int up = 0; up < 2 && o != nullptr; ++up, o = o->dlink) {
    if (auto* V = AS<Views::View>(o)) return V->obj == F || V->obj == M.dlink ? V : nullptr;
  }
  return nullptr;
}

// The left key drags the board through the view that shows it, for a board
// wider or higher than its viewer: its edges go no further than the view's,
// and another key stops the drag.
void Pan(Frame F, Tavlin::InputMsg& M) {
  Views::View V = ViewAround(F, M);
  auto* f = V != nullptr ? AS<Display::Frame>(V->obj) : nullptr;
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    INTEGER lastX = X, lastY = Y;
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
    if (f == nullptr || sum != SETOF(Input::left) || keys == 0) continue;
    // vx: the model's left edge from the view's, at most 0; vy: its top
    // above the view's, at least 0.
    const INTEGER loX = std::min<INTEGER>(0, I16(V->W - f->W)), hiY = std::max<INTEGER>(0, I16(f->H - V->H));
    INTEGER vx = std::clamp<INTEGER>(I16(V->vx + X - lastX), std::min(loX, V->vx), std::max<INTEGER>(0, V->vx));
    INTEGER vy = std::clamp<INTEGER>(I16(V->vy + Y - lastY), std::min<INTEGER>(0, V->vy), std::max(hiY, V->vy));
    if (vx != V->vx || vy != V->vy) MoveIn(f, I16(vx - V->vx), I16(vy - V->vy));
  }
}

}  // namespace

void Track(Frame F, Tavlin::InputMsg& M) {
  INTEGER x0 = 0, y0 = 0;
  Origin(F, M, x0, y0);
  M.res = 0;
  INTEGER t = noTile;
  if (M.keys == SETOF(Input::left)) {
    Pan(F, M);
  } else if (M.keys == SETOF(Input::right)) {
    if (Follow(F, x0, y0, M, t) == SETOF(Input::right) && t <= nofTiles) Select(F, M, x0, y0, t);
  } else if (M.keys == SETOF(Input::middle)) {
    if (Follow(F, x0, y0, M, t) == SETOF(Input::middle) && t <= nofTiles) Hint(F, M, x0, y0, t);
  } else {
    Cursor(F, x0, y0, M.X, M.Y, t);
  }
}

// ---------------------------------------------------------------------------
// Printing, attributes, copies and the handler

void Print(Frame F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  auto P = [](LONGINT v) { return I16(v * Display::Unit / Printer::Unit); };
  INTEGER w = P(F->W), h = P(F->H);
  Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, M.x, M.y, w, h,
                         P(1), Display::replace);
  Printer3::CenterString(R, Display3::black, M.x, M.y, w, h, textFnt, "- | Shanghai | -", Display::paint);
}

void Attributes(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) Messages::Answer(M, "Shanghai.New");
  else Gadgets::framehandle(F, M);
}

void Copy(Objects::CopyMsg& M, Frame F, Frame F1) {
  Gadgets::CopyFrame(M, F, F1);
  F1->count = F->count;
  std::copy(std::begin(F->removed), std::end(F->removed), std::begin(F1->removed));
  std::copy(std::begin(F->tiles), std::end(F->tiles), std::begin(F1->tiles));
  F1->first = F1->second = 0;
  F1->over = false;
  F1->lastClick = 0;
}

namespace {

void PutBack(Frame F, Display::FrameMsg& M) {
  if (F->count > nofTiles - 2 || F->count < 0) return;
  INTEGER x = I16(M.x + F->X), y = I16(M.y + F->Y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  INTEGER a = F->removed[F->count];
  F->tiles[a].present = true;
  ++F->count;
  INTEGER b = F->removed[F->count];
  F->tiles[b].present = true;
  ++F->count;
  if (F->over) {
    F->over = false;
    Restore(F, R, x, y, F->W, F->H);
  } else {
    INTEGER x0 = I16(x + kOriginX), y0 = I16(y + kOriginY);
    Draw(F, R, x0, y0, a);
    Draw(F, R, x0, y0, b);
    DrawCount(R, x0, y0, F->count);
  }
}

void FrameMsg(Frame F, Display::FrameMsg& M) {
  INTEGER x = I16(M.x + F->X), y = I16(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      Print(F, *D);
    } else if (D->device == Display::screen) {
      Display3::Mask R = nullptr;
      if (D->F == nullptr || D->id == Display::full) {
        Gadgets::MakeMask(F, x, y, D->dlink, R);
      } else if (D->id == Display::area) {
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        Display3::AdjustMask(R, I16(x + D->u), I16(y + F->H - 1 + D->v), D->w, D->h);
      } else {
        return;
      }
      Restore(F, R, x, y, F->W, F->H);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track && Gadgets::InActiveArea(F, *I)) Track(F, *I);
    else Gadgets::framehandle(F, M);
  } else if (IS<UndoMsg>(&M)) {
    PutBack(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void Handler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<Frame>(obj);
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    if (FM->F != nullptr && FM->F != F) return;
    FrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attributes(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* F1) { Copy(*C, F, F1); });
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Init(Frame F) {
  F->W = frameW;
  F->H = frameH;
  F->handle = &Handler;
  InitBoard(F);
  NewGame(F);
}

void New() {
  auto* F = new FrameDesc();
  Init(F);
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// Commands and the document

namespace {

Frame Current() {
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  return D == nullptr ? nullptr : AS<Frame>(D->dsc);
}

}  // namespace

void Start() {
  Frame F = Current();
  if (F == nullptr) return;
  NewGame(F);
  Gadgets::Update(F);
}

void Undo() {
  Frame F = Current();
  if (F == nullptr || F->count > nofTiles - 1) return;
  UndoMsg M{};
  M.F = F;
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = static_cast<Documents::Document>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get) {
    if (STREQ(A->name, "Gen")) return Messages::Answer(*A, "Shanghai.NewDoc");
    if (STREQ(A->name, "Adaptive")) return Messages::AnswerBool(*A, false);
    if (STREQ(A->name, "Icon")) return Messages::Answer(*A, "Icons.EmptyDoc");
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                                  (STREQ(L->name, "DeskMenu") || STREQ(L->name, "SystemMenu") ||
                                                   STREQ(L->name, "UserMenu"))) {
    L->obj = Desktops::NewMenu(kMenu);
    L->res = 0;
    return;
  } else if (auto* P = AS<Display::DisplayMsg*>(&M);
             P != nullptr && P->device == Display::printer && P->id == 2 && D->dsc != nullptr) {
    return;
  }
  Documents::Handler(D, M);
}

void Load(Documents::Document D) {
  // The game is not stored: an opened document deals anew.
  auto* F = new FrameDesc();
  Init(F);
  // A name given for a file that does not exist yet is kept, so that every
  // new game is stored where the user asked.
  if (D->name[0] == 0) COPY("Shanghai.Game", D->name);
  Documents::Init(D, F);
}

void Store(Documents::Document D) {
  Texts::WriteString(W, "Store ");
  if (D->name[0] == 0) {
    Texts::WriteString(W, "[Untitled document]");
  } else {
    Files::File f = Files::New(D->name);
    bool ok = f != nullptr;
    if (ok) {
      Files::Rider R{};
      Files::Set(R, f, 0);
      Files::WriteInt(R, Documents::Id);
      Files::WriteString(R, "Shanghai.NewDoc");
      Files::WriteInt(R, D->X);
      Files::WriteInt(R, D->Y);
      Files::WriteInt(R, D->W);
      Files::WriteInt(R, D->H);
      ok = Cards::Commit(f, D->name);
    }
    Texts::Write(W, '"');
    Texts::WriteString(W, D->name);
    Texts::Write(W, '"');
    if (!ok) Texts::WriteString(W, " failed");
  }
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->handle = &DocHandler;
  D->Load = &Load;
  D->Store = &Store;
  D->W = frameW;
  D->H = frameH;
  Objects::NewObj = D;
}

void Body() {
  if (done) return;
  done = true;
  Cards::Body();
  Printer3::Body();
  Effects::Body();
  seed = MODL(Tavlin::Time(), 32133) * 2 + 2;
  DoubleClick = 1000 / 4;
  faceFnt = Fonts::This("Shanghai.Scn.Fnt");
  textFnt = Fonts::This("Tavlin24b.Scn.Fnt");
  Texts::OpenWriter(W);
  Texts::WriteString(W, "Shanghai / the Tavlin developers V 1.0");
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

namespace {
const char* const generators[] = {"New", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"NewDoc", &NewDoc}, {"Start", &Start}, {"Undo", &Undo}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Shanghai
