#include "gadgets/Panels.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/TavlinKeys.hpp"
#include "texts/Viewers.hpp"

namespace Panels {

Methods methods = nullptr;
INTEGER defaultgrid = 2;
Objects::Object recall = nullptr;
INTEGER newfocusX = 0, newfocusY = 0;
Texts::Writer W;
Panel tmpP = nullptr;
Display3::Mask tmpM = nullptr, tmpR = nullptr;
Objects::Object tmpdlink = nullptr;
INTEGER px = 0, py = 0, sx = 0, sy = 0, sw = 0, sh = 0;

namespace {

using Messages::Send;

constexpr INTEGER kEmptyLo = 32000, kEmptyHi = -32000;
constexpr INTEGER kDefaultBorder = 2;
constexpr INTEGER kNewSize = 128;
constexpr INTEGER kCaretRadius = 5;     // the caret cross is 11 by 11
constexpr INTEGER kMaskByRect = 9;      // up to this many frames masks change rectangle by rectangle
constexpr INTEGER kFocusGap = 5;        // the caret goes this far right of an insertion
constexpr INTEGER kStripCol = 15;       // the pattern beside a backdrop drawn once
constexpr INTEGER kPrintEdge = 5;       // printer dots of a raised box's edge
constexpr int kMaxChildren = 32767;     // children linked in a list that is walked
constexpr int kMaxIndexed = 1 << 22;    // children walked and indexed; a longer list is damaged
constexpr int kPlaceFrom = 2;           // moving this many children places them first
constexpr INTEGER kOldestVersion = 3;

Panel moving = nullptr;  // the panel whose selection TranslateChildren moves

// While many children of one panel are moved: the child before each child,
// so that every moved child is found, and brought to the front, without a
// walk of the list. Any other change to the list ends it.
struct Placement {
  Panel F = nullptr;  // none once ended
  Display::Frame last = nullptr;
  std::unordered_map<Display::Frame, Display::Frame, std::hash<Display::Frame>, std::equal_to<>,
                     traceable_allocator<std::pair<const Display::Frame, Display::Frame>>>
      before;  // nullptr for the first child
  Placement* outer = nullptr;  // of a panel whose move is under way around this one
};
Placement* placing = nullptr;

// The list of F was changed other than by bringing a placed child to the front.
void Relinked(Panel F) {
  for (Placement* p = placing; p != nullptr; p = p->outer)
    if (p->F == F) p->F = nullptr;
}

// Whether a placement of F's children finds f among them, with the link that
// leads to f; else the list is walked as without one. A placement that no
// longer matches the list ends.
bool Placed(Panel F, Display::Frame f, Display::Frame*& link) {
  Placement* p = placing;
  if (p == nullptr || p->F != F) return false;
  if (p->last->next != nullptr) {
    p->F = nullptr;
    return false;
  }
  auto it = p->before.find(f);
  if (it == p->before.end()) return false;
  link = it->second == nullptr ? &F->dsc : &it->second->next;
  if (*link == f) return true;
  p->F = nullptr;
  return false;
}

// Brings the placed child f, which link leads to, to the front.
void PlacedToFront(Display::Frame f, Display::Frame* link) {
  Placement* p = placing;
  Display::Frame next = f->next, prev = p->before[f];
  *link = next;
  p->before[next] = prev;
  p->last->next = f;
  p->before[f] = p->last;
  p->last = f;
  f->next = nullptr;
}

// Places the children of F for as long as it stands, when there are some and
// the list is sound (a damaged list is left to the walks).
struct Placing {
  Placement here;
  explicit Placing(Panel F) {
    Relinked(F);  // a move of F under way around this one walks from now on
    here.outer = placing;
    placing = &here;
    Display::Frame prev = nullptr, c = F->dsc;
    for (int n = 0; c != nullptr && n < kMaxIndexed; c = c->next, ++n) {
      if (!here.before.emplace(c, prev).second) return;
      prev = c;
    }
    if (c != nullptr || prev == nullptr) return;
    here.F = F;
    here.last = prev;
  }
  ~Placing() { placing = here.outer; }
  Placing(const Placing&) = delete;
  Placing& operator=(const Placing&) = delete;
};

void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

INTEGER Clamp16(LONGINT v) {
  return static_cast<INTEGER>(std::clamp<LONGINT>(v, -32000, 32000));
}

INTEGER Top(Panel F, INTEGER y) { return static_cast<INTEGER>(y + F->H - 1); }

bool Overlap(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  return x < X + W && X < x + w && y < Y + H && Y < y + h;
}

bool IsGadget(Objects::Object o) { return IS<Gadgets::FrameDesc>(o); }
bool Transparent(Display::Frame f) {
  auto* g = AS<Gadgets::Frame>(f);
  return g != nullptr && IN(Gadgets::transparent, g->state);
}
bool Opaque(Display::Frame f) { return IsGadget(f) && !Transparent(f); }
bool Selected(Display::Frame f) {
  auto* g = AS<Gadgets::Frame>(f);
  return g != nullptr && IN(Gadgets::selected, g->state);
}

// Puts back the message's coordinates and path and the panel's dlink on every
// way out of a call that passes a message down.
struct PathGuard {
  Panel F;
  Display::FrameMsg& M;
  INTEGER x, y;
  Objects::Object mdlink, fdlink;
  PathGuard(Panel F_, Display::FrameMsg& M_)
      : F(F_), M(M_), x(M_.x), y(M_.y), mdlink(M_.dlink), fdlink(F_->dlink) {}
  ~PathGuard() {
    M.x = x;
    M.y = y;
    M.dlink = mdlink;
    F->dlink = fdlink;
  }
};

// Sends M to child c with the origin (ox, oy), the panel's top left corner.
void Deliver(Panel F, Display::Frame c, Display::FrameMsg& M, INTEGER ox, INTEGER oy) {
  PathGuard g(F, M);
  M.x = ox;
  M.y = oy;
  F->dlink = M.dlink;
  M.dlink = F;
  Send(c, M);
}

Display3::Mask RectMask(INTEGER W, INTEGER H) {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, static_cast<INTEGER>(1 - H), W, H);
  R->x = R->y = 0;
  return R;
}

void Interior(Panel F, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  x = F->borderW;
  y = static_cast<INTEGER>(F->borderW + 1 - F->H);
  w = static_cast<INTEGER>(F->W - 2 * F->borderW);
  h = static_cast<INTEGER>(F->H - 2 * F->borderW);
}

Display3::Mask PanelMask(Panel F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  return R;
}

void AreaMsg(Display::DisplayMsg& D, Display::Frame c, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
  D.device = Display::screen;
  D.id = Display::area;
  D.F = c;
  D.u = u;
  D.v = v;
  D.w = w;
  D.h = h;
  D.res = -1;
}

// Sends the part of the area (u, v, w, h) that lies on c to c.
void RedrawChildArea(Panel F, Display::Frame c, INTEGER x, INTEGER top, INTEGER u, INTEGER v,
                     INTEGER w, INTEGER h, Objects::Object dlink) {
  INTEGER ox = u, oy = v, ow = w, oh = h;
  ClipAgainst(ox, oy, ow, oh, c->X, c->Y, c->W, c->H);
  if (ow <= 0 || oh <= 0) return;
  Display::DisplayMsg D{};
  AreaMsg(D, c, static_cast<INTEGER>(ox - c->X), static_cast<INTEGER>(oy + 1 - c->Y - c->H), ow, oh);
  D.dlink = dlink;
  Deliver(F, c, D, x, top);
}

void DrawSelection(Panel F, Display3::Mask M, INTEGER x, INTEGER y) {
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
}

void SelectOne(Panel F, Display::Frame c, INTEGER id, INTEGER x, INTEGER top, LONGINT stamp) {
  Display::SelectMsg S{};
  S.id = id;
  S.F = c;
  S.stamp = stamp;
  S.res = -1;
  Deliver(F, c, S, x, top);
}

}  // namespace

// The children in list order with their rectangles in one array: an area is
// matched against the array instead of against every child's record. It
// stands while the list keeps its ends and nothing else reached the panel.
struct ChildIndex : gc {
  Display::Frame first = nullptr, last = nullptr;
  int n = 0, cap = 0;  // children and room in the arrays
  Display::Frame* frames = nullptr;
  INTEGER* rects = nullptr;  // X, Y, W, H of each child
  // The rows the children take, from top up to bottom, cut into bands of
  // bandH rows; band b lists, in list order, the children that reach into it.
  // An area within one or two bands is matched against those children alone.
  int top = 0, bandH = 0, bands = 0;  // no bands when 0
  int banded = 0;                     // the children the bands were cut for
  int* bandStart = nullptr;           // bands + 1 offsets into bandItems
  int* bandItems = nullptr;
};

namespace {

constexpr int kIndexFrom = 16;  // smaller panels are simply walked

void DropIndex(Panel F) { F->index = nullptr; }

ChildIndex* ValidIndex(Panel F) {
  ChildIndex* ix = F->index;
  if (ix != nullptr && (ix->first != F->dsc || ix->last->next != nullptr)) ix = F->index = nullptr;
  return ix;
}

// Cuts the children's rows into bands, unless they are too few for bands to
// pay for their making (the index is made again after every move), a child
// has no area (it can still meet an area that runs across it) or the
// children stand so tall that the bands would hold each of them many times.
void BuildBands(ChildIndex* ix) {
  constexpr int kBandsFrom = 512, kPerBand = 32, kMaxBands = 4096, kMaxRepeats = 4;
  if (ix->n < kBandsFrom) return;
  int lo = 0, hi = 0;
  for (int i = 0; i < ix->n; ++i) {
    const INTEGER* r = ix->rects + 4 * i;
    if (r[2] <= 0 || r[3] <= 0) return;
    lo = i == 0 ? r[1] : std::min<int>(lo, r[1]);
    hi = i == 0 ? r[1] + r[3] : std::max<int>(hi, r[1] + r[3]);
  }
  int bands = std::clamp(ix->n / kPerBand, 1, kMaxBands), bandH = (hi - lo + bands - 1) / bands;
  bands = (hi - lo + bandH - 1) / bandH;
  int64_t total = 0;
  for (int i = 0; i < ix->n; ++i) {
    const INTEGER* r = ix->rects + 4 * i;
    total += (r[1] + r[3] - 1 - lo) / bandH - (r[1] - lo) / bandH + 1;
  }
  if (total > int64_t(kMaxRepeats) * ix->n) return;
  auto* start = reinterpret_cast<int*>(NewBytes(sizeof(int) * size_t(bands + 1)));
  auto* items = reinterpret_cast<int*>(NewBytes(sizeof(int) * size_t(total)));
  for (int i = 0; i < ix->n; ++i) {
    const INTEGER* r = ix->rects + 4 * i;
    for (int b = (r[1] - lo) / bandH, e = (r[1] + r[3] - 1 - lo) / bandH; b <= e; ++b) ++start[b + 1];
  }
  for (int b = 0; b < bands; ++b) start[b + 1] += start[b];
  std::vector<int> fill(start, start + bands);
  for (int i = 0; i < ix->n; ++i) {
    const INTEGER* r = ix->rects + 4 * i;
    for (int b = (r[1] - lo) / bandH, e = (r[1] + r[3] - 1 - lo) / bandH; b <= e; ++b) items[fill[size_t(b)]++] = i;
  }
  ix->top = lo;
  ix->bandH = bandH;
  ix->bands = bands;
  ix->banded = ix->n;
  ix->bandStart = start;
  ix->bandItems = items;
}

void BuildIndex(Panel F, int n) {
  auto* ix = new ChildIndex();
  ix->frames = NewArray<Display::Frame>(size_t(n));
  ix->rects = reinterpret_cast<INTEGER*>(NewBytes(sizeof(INTEGER) * 4 * size_t(n)));
  ix->cap = n;
  int i = 0;
  for (Display::Frame c = F->dsc; c != nullptr && i < n; c = c->next, ++i) {
    ix->frames[i] = c;
    INTEGER* r = ix->rects + 4 * i;
    r[0] = c->X;
    r[1] = c->Y;
    r[2] = c->W;
    r[3] = c->H;
    ix->last = c;
  }
  if (i < n || ix->last == nullptr || ix->last->next != nullptr) return;
  ix->first = F->dsc;
  ix->n = n;
  BuildBands(ix);
  F->index = ix;
}

// Adds f, just linked after the last child, to the index: the arrays grow
// by doubling; f is matched on its own until the bands are cut again.
void AddToIndex(ChildIndex* ix, Display::Frame f) {
  if (ix->n == ix->cap) {
    int cap = 2 * ix->cap + 16;
    auto* frames = NewArray<Display::Frame>(size_t(cap));
    auto* rects = reinterpret_cast<INTEGER*>(NewBytes(sizeof(INTEGER) * 4 * size_t(cap)));
    std::copy(ix->frames, ix->frames + ix->n, frames);
    std::copy(ix->rects, ix->rects + 4 * ix->n, rects);
    ix->frames = frames;
    ix->rects = rects;
    ix->cap = cap;
  }
  ix->frames[ix->n] = f;
  INTEGER* r = ix->rects + 4 * ix->n;
  r[0] = f->X;
  r[1] = f->Y;
  r[2] = f->W;
  r[3] = f->H;
  ++ix->n;
  ix->last = f;
  // The bands are cut again once the children after them are many.
  constexpr int kTailFrom = 64;
  if (ix->n - ix->banded > std::max(kTailFrom, ix->banded / 8)) {
    ix->bands = 0;
    ix->banded = ix->n;  // also when no bands are cut: tried again after as many more
    ix->bandStart = ix->bandItems = nullptr;
    BuildBands(ix);
  }
}

// Calls fn with the index of every child, in list order after the one at
// after, whose rectangle meets the area (u, v, w, h). The children appended
// since the bands were cut (from banded on) are matched one by one.
template <typename Fn>
void EachIndexed(const ChildIndex* ix, int after, INTEGER u, INTEGER v, INTEGER w, INTEGER h, Fn fn) {
  auto test = [&](int i) {
    const INTEGER* r = ix->rects + 4 * i;
    if (i > after && Overlap(r[0], r[1], r[2], r[3], u, v, w, h)) fn(i);
  };
  auto tail = [&] {
    for (int i = std::max(after + 1, ix->banded); i < ix->n; ++i) test(i);
  };
  int b0 = 0, b1 = 0;
  if (ix->bands > 0 && w > 0 && h > 0) {
    int r0 = std::max<int>(v, ix->top), r1 = std::min<int>(v + h - 1, ix->top + ix->bands * ix->bandH - 1);
    if (r0 > r1) {  // no banded child reaches into these rows
      tail();
      return;
    }
    b0 = (r0 - ix->top) / ix->bandH;
    b1 = (r1 - ix->top) / ix->bandH;
  }
  if (ix->bands == 0 || w <= 0 || h <= 0 || b1 - b0 > 1) {
    for (int i = after + 1; i < ix->n; ++i) test(i);
    return;
  }
  // One band, or two merged: both lists ascend, a child in both comes once.
  const int *p = ix->bandItems + ix->bandStart[b0], *pe = ix->bandItems + ix->bandStart[b0 + 1];
  const int *q = ix->bandItems + ix->bandStart[b1], *qe = ix->bandItems + ix->bandStart[b1 + 1];
  if (b1 == b0) q = qe;
  while (p < pe || q < qe) {
    int i;
    if (q == qe || (p < pe && *p < *q)) {
      i = *p++;
    } else if (p == pe || *q < *p) {
      i = *q++;
    } else {
      i = *p++;
      ++q;
    }
    test(i);
  }
  tail();
}

// Calls fn, in list order, for every child that overlaps the area (u, v, w,
// h) and comes after the child after (all children when it is none).
template <typename Fn>
void EachOverlapping(Panel F, Display::Frame after, INTEGER u, INTEGER v, INTEGER w, INTEGER h, Fn fn) {
  if (ChildIndex* ix = ValidIndex(F)) {
    int i = -1;
    if (after != nullptr) {
      i = 0;
      while (i < ix->n && ix->frames[i] != after) ++i;
    }
    EachIndexed(ix, i, u, v, w, h, [&](int k) { fn(ix->frames[k]); });
    return;
  }
  int n = 0;
  Display::Frame c = F->dsc;
  if (after != nullptr) {
    while (c != nullptr && c != after) c = c->next, ++n;
    if (c != nullptr) c = c->next, ++n;
  }
  for (; c != nullptr && n < kMaxIndexed; c = c->next, ++n)
    if (Overlap(c->X, c->Y, c->W, c->H, u, v, w, h)) fn(c);
  if (n >= kIndexFrom && n < kMaxIndexed) BuildIndex(F, n);
}

}  // namespace

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// The record

void InitPanel(Panel F) {
  F->handle = &PanelHandler;
  F->methods = methods;
  F->dsc = nullptr;
  DropIndex(F);
  F->W = F->H = kNewSize;
  F->focused = false;
  F->time = 0;
  ResetHull(F);
  F->borderW = kDefaultBorder;
  F->grid = defaultgrid;
  F->col = Display3::groupC;
}

void NewPanel() {
  auto* F = new PanelDesc();
  InitPanel(F);
  Objects::NewObj = F;
}

namespace {

Pictures::Picture OpenPicture(const char* name) {
  Files::File f = Files::Old(name);
  if (f == nullptr) return nullptr;
  auto* P = new Pictures::PictureDesc();
  Pictures::Open(P, name, true);
  return P->width > 0 && P->height > 0 ? P : nullptr;
}

// A new backdrop, or none, replaces a kept one too: what is cleared stays
// cleared when the panel is stored.
void SetBackdrop(Panel F, Pictures::Picture P) {
  F->pict = P;
  F->keptPict = nullptr;
}

}  // namespace

void NewPictPanel() {
  NewPanel();
  auto* F = static_cast<Panel>(Objects::NewObj);
  F->pict = OpenPicture("Default.Pict");
  Objects::NewObj = F;
}

BOOLEAN IsChild(Panel F, Display::Frame f) {
  if (f == nullptr) return false;
  if (Display::Frame* link = nullptr; Placed(F, f, link)) return true;
  if (ChildIndex* ix = ValidIndex(F)) {
    // Of the children only the last has no next one.
    if (f->next == nullptr) return f == ix->last;
    return std::find(ix->frames, ix->frames + ix->n, f) != ix->frames + ix->n;
  }
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next)
    if (c == f) return true;
  return false;
}

void ToChildren(Panel F, Objects::ObjMsg& M) {
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    if (fm->res >= 0) return;
    PathGuard g(F, *fm);
    F->dlink = fm->dlink;
    fm->dlink = F;
    fm->x = static_cast<INTEGER>(fm->x + F->X);
    fm->y = static_cast<INTEGER>(fm->y + F->Y + F->H - 1);
    for (Display::Frame c = F->dsc; c != nullptr && fm->res < 0; c = c->next) Send(c, *fm);
  } else {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) Send(c, M);
  }
}

void ToChild(Panel F, Display::Frame f, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  if (M.res >= 0 || f == nullptr) return;
  Deliver(F, f, M, x, Top(F, y));
}

namespace {

// The children containing the point answer a fresh locate message; the last
// one in list order wins. skipSelected leaves out selected gadgets.
bool LocateChildren(Panel F, INTEGER x, INTEGER y, Display::LocateMsg& M, bool skipSelected) {
  INTEGER top = Top(F, y);
  bool found = false;
  Display::LocateMsg best{};
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (skipSelected && Selected(c)) continue;
    if (!Effects::Inside(M.X, M.Y, static_cast<INTEGER>(x + c->X), static_cast<INTEGER>(top + c->Y), c->W, c->H))
      continue;
    Display::LocateMsg L{};
    L.X = M.X;
    L.Y = M.Y;
    L.x = x;
    L.y = top;
    L.F = nullptr;
    L.dlink = nullptr;
    L.loc = nullptr;
    L.res = -1;
    Send(c, L);
    if (L.loc != nullptr) {
      best = L;
      found = true;
    }
  }
  if (found) {
    M.loc = best.loc;
    M.x = best.x;
    M.y = best.y;
    M.u = best.u;
    M.v = best.v;
  }
  return found;
}

}  // namespace

Display::Frame ThisChild(Panel F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  INTEGER top = Top(F, y);
  Display::Frame result = nullptr;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (!Effects::Inside(MX, MY, static_cast<INTEGER>(x + c->X), static_cast<INTEGER>(top + c->Y), c->W, c->H))
      continue;
    Display::LocateMsg L{};
    L.X = MX;
    L.Y = MY;
    L.x = x;
    L.y = top;
    L.res = -1;
    Send(c, L);
    if (L.loc != nullptr) result = c;
  }
  return result;
}

void Locate(Panel F, Display::LocateMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  if (!LocateChildren(F, x, y, M, false)) {
    M.loc = F;
    M.u = static_cast<INTEGER>(M.X - x);
    M.v = static_cast<INTEGER>(M.Y - Top(F, y));
  }
}

void Explain() { Kept::Explain(W); }

void FindObj(Panel F, Objects::FindMsg& M) {
  Gadgets::framehandle(F, M);
  if (M.name[0] == 0 || M.obj != nullptr) return;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    char name[64];
    Gadgets::GetObjName(c, name);
    if (STREQ(name, M.name)) {
      M.obj = c;
      return;
    }
  }
  for (Display::Frame c = F->dsc; c != nullptr && M.obj == nullptr; c = c->next) Send(c, M);
}

// ---------------------------------------------------------------------------
// Attributes

void PanelAttr(Panel F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr)
      for (const char* n : {"Color", "Border", "GridSnap", "Flat", "Texture", "Locked"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    auto integer = [&M](LONGINT v) {
      M.class_ = Objects::Int;
      M.i = v;
      M.res = 0;
    };
    auto boolean = [&M](bool b) {
      M.class_ = Objects::Bool;
      M.b = b;
      M.res = 0;
    };
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("Panels.NewPanel", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "LineupHY")) {
      integer(F->H - Fonts::Default->height);
    } else if (STREQ(M.name, "Locked")) {
      boolean(IN(locked, F->options));
    } else if (STREQ(M.name, "Color")) {
      integer(F->col);
    } else if (STREQ(M.name, "Flat")) {
      boolean(IN(flat, F->options));
    } else if (STREQ(M.name, "Texture")) {
      boolean(IN(texture, F->options));
    } else if (STREQ(M.name, "FocusX") && F->focused) {
      integer(F->focusX);
    } else if (STREQ(M.name, "FocusY") && F->focused) {
      integer(F->focusY);
    } else if (STREQ(M.name, "Border")) {
      integer(F->borderW);
      F->mask = nullptr;
    } else if (STREQ(M.name, "GridSnap")) {
      integer(F->grid);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    bool isBool = M.class_ == Objects::Bool, isInt = M.class_ == Objects::Int;
    auto option = [&](int bit) {
      if (!isBool) return;
      F->options = M.b ? INCL(F->options, bit) : EXCL(F->options, bit);
      M.res = 0;
    };
    if (STREQ(M.name, "Locked")) {
      if (!isBool) return;
      constexpr SET stateBits = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::contentsLocked);
      constexpr SET optionBits = SETOF(noselect) | SETOF(noinsert) | SETOF(locked);
      if (M.b) {
        F->state |= stateBits;
        F->options |= optionBits;
      } else {
        F->state &= ~stateBits;
        F->options &= ~optionBits;
      }
      M.res = 0;
    } else if (STREQ(M.name, "Color")) {
      if (!isInt) return;
      F->col = static_cast<INTEGER>(M.i);
      M.res = 0;
    } else if (STREQ(M.name, "Flat")) {
      option(flat);
    } else if (STREQ(M.name, "Texture")) {
      option(texture);
    } else if (STREQ(M.name, "Border")) {
      if (!isInt) return;
      if (M.i >= 0) F->borderW = static_cast<INTEGER>(M.i);
      M.res = 0;
    } else if (STREQ(M.name, "GridSnap")) {
      if (!isInt) return;
      if (M.i > 0) F->grid = static_cast<INTEGER>(M.i);
      M.res = 0;
    } else if (STREQ(M.name, "Picture") && M.class_ == Objects::String) {
      SetBackdrop(F, M.s[0] == 0 ? nullptr : OpenPicture(M.s));
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

// ---------------------------------------------------------------------------
// Stored form

namespace {

void WriteChildren(Panel F, Files::Rider& R) {
  int n = 0;
  for (Display::Frame c = F->dsc; c != nullptr && n < kMaxChildren; c = c->next) ++n;
  Files::WriteInt(R, static_cast<INTEGER>(n));
  int i = 0;
  for (Display::Frame c = F->dsc; c != nullptr && i < n; c = c->next, ++i)
    Gadgets::WriteRef(R, F->lib, Kept::Stored(c));
}

// Links f after the last child. The index, when there is one, finds the
// last child and takes f in; else the list is walked and indexed.
void Append(Panel F, Display::Frame f) {
  Relinked(F);
  f->next = nullptr;
  if (ChildIndex* ix = ValidIndex(F); ix != nullptr && ix->n < kMaxIndexed) {
    ix->last->next = f;
    AddToIndex(ix, f);
    return;
  }
  DropIndex(F);
  if (F->dsc == nullptr) {
    F->dsc = f;
    return;
  }
  int n = 1;
  Display::Frame last = F->dsc;
  for (; last->next != nullptr; last = last->next) ++n;
  last->next = f;
  if (n + 1 >= kIndexFrom && n + 1 < kMaxIndexed) BuildIndex(F, n + 1);
}

// The children read back in their order; reading stops at the end of the
// panel's data whatever count it gives.
void ReadChildren(Panel F, Files::Rider& R, LONGINT end) {
  INTEGER n = 0;
  Files::ReadInt(R, n);
  F->dsc = nullptr;
  DropIndex(F);
  Relinked(F);
  for (INTEGER i = 0; i < n && !R.eof && Files::Pos(R) < end; ++i) {
    Objects::Object obj = nullptr;
    Gadgets::ReadRef(R, F->lib, obj);
    if (obj == nullptr) continue;
    if (auto* f = AS<Display::Frame>(obj)) {
      // Damaged data may name the panel inside its own child, or a child
      // twice or in two containers: such a child is left out, so that no
      // frame contains itself and no child list runs into another.
      if (f == F || f->placed || Gadgets::Recursive(F, f)) continue;
      f->placed = true;
      Append(F, f);
    } else if (IS<Objects::DummyDesc>(obj)) {
      // A child whose generator is missing keeps its place, unseen, and is
      // stored again as it came.
      Kept::Log(W, Kept::GenName(obj), true);
      Append(F, Kept::Frame(obj));
    } else {
      HALT(99);
    }
  }
}

void ReadPicture(Panel F, Files::Rider& R) {
  Objects::Object obj = nullptr;
  Gadgets::ReadRef(R, F->lib, obj);
  F->keptPict = nullptr;
  if (auto* P = AS<Pictures::Picture>(obj)) {
    F->pict = P;
  } else if (IS<Objects::DummyDesc>(obj)) {
    Kept::Log(W, "picture", true);
    F->keptPict = obj;
  }
}

}  // namespace

void StorePanel(Panel F, Objects::FileMsg& M) {
  Files::WriteNum(M.R, version);
  Files::WriteSet(M.R, F->options);
  Files::WriteNum(M.R, F->borderW);
  Files::WriteNum(M.R, F->grid);
  WriteChildren(F, M.R);
  Objects::Object pict = F->pict;
  if (pict == nullptr) pict = F->keptPict;
  Gadgets::WriteRef(M.R, F->lib, pict);
  Files::WriteInt(M.R, F->col);
  Gadgets::framehandle(F, M);
}

void LoadPanel(Panel F, Objects::FileMsg& M) {
  LONGINT start = Files::Pos(M.R);
  LONGINT end = M.len > 0 ? start + M.len : 0x7FFFFFFF;
  LONGINT v = 0;
  Files::ReadNum(M.R, v);
  if (v < kOldestVersion || v > version) {
    HALT(99);
    return;
  }
  Files::ReadSet(M.R, F->options);
  LONGINT n = 0;
  if (v >= 4) {
    Files::ReadNum(M.R, n);
    F->borderW = static_cast<INTEGER>(n);
  }
  if (v >= 5) {
    Files::ReadNum(M.R, n);
    F->grid = static_cast<INTEGER>(n);
  } else if (v == 4) {
    F->grid = defaultgrid;
  }
  ReadChildren(F, M.R, end);
  if (v >= 6) ReadPicture(F, M.R);
  if (v >= 7) Files::ReadInt(M.R, F->col);
  Gadgets::framehandle(F, M);
  if (F->col < 0) F->col = Display3::groupC;
  if (F->grid < 1) F->grid = defaultgrid;
  if (F->borderW < 0) F->borderW = kDefaultBorder;
}

// ---------------------------------------------------------------------------
// Copy

void CopyPanel(Objects::CopyMsg& M, Panel from, Panel to) {
  Gadgets::CopyFrame(M, from, to);
  to->dsc = nullptr;
  DropIndex(to);
  Display::Frame last = nullptr;
  for (Display::Frame c = from->dsc; c != nullptr; c = c->next) {
    Objects::CopyMsg C{};
    C.stamp = M.stamp;
    C.id = M.id;
    C.obj = nullptr;
    Send(c, C);
    auto* f = AS<Display::Frame>(C.obj);
    if (f == nullptr || f == to) continue;
    f->next = nullptr;
    if (last == nullptr) to->dsc = f;
    else last->next = f;
    last = f;
  }
  to->focused = false;
  to->time = 0;
  to->grid = from->grid;
  to->borderW = from->borderW;
  to->options = from->options;
  to->methods = from->methods;
  to->col = from->col;
  to->pict = from->pict;
  to->keptPict = Kept::Copy(from->keptPict, M);
  if (M.id == Objects::deep && from->pict != nullptr) {
    Objects::CopyMsg C{};
    C.stamp = M.stamp;
    C.id = Objects::deep;
    Send(from->pict, C);
    if (auto* P = AS<Pictures::Picture>(C.obj)) to->pict = P;
  }
}

// ---------------------------------------------------------------------------
// Masks

void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H) {
  int r = std::min(x + w, X + W), t = std::min(y + h, Y + H);
  x = std::max(x, X);
  y = std::max(y, Y);
  w = static_cast<INTEGER>(r - x);
  h = static_cast<INTEGER>(t - y);
}

namespace {

bool Simple(Panel F) {
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next)
    if (!Transparent(c)) return false;
  return true;
}

void SubtractClipped(Display3::Mask M, Display::Frame c, INTEGER ix, INTEGER iy, INTEGER iw, INTEGER ih) {
  INTEGER x = c->X, y = c->Y, w = c->W, h = c->H;
  ClipAgainst(x, y, w, h, ix, iy, iw, ih);
  if (w > 0 && h > 0) Display3::Subtract(M, x, y, w, h);
}

}  // namespace

namespace {

// True when no part of M shows.
bool Hidden(Display3::Mask M) {
  if (M->simple) return M->W <= 0 || M->H <= 0;
  for (Display3::ScanLine b = M->sl; b != nullptr; b = b->next)
    for (Display3::Run q = b->runs; q != nullptr; q = q->next)
      if (q->value > 0) return false;
  return true;
}

// Gives the child c its mask: the panel's mask within its interior and c,
// less what cut(R) takes away, the opaque children in front of c.
template <typename Cut>
void SendChildMask(Panel F, Display::Frame c, INTEGER ix, INTEGER iy, INTEGER iw, INTEGER ih, Cut cut) {
  Display3::Mask R = nullptr;
  Display3::Copy(F->mask, R);
  Display3::Intersect(R, ix, iy, iw, ih);
  Display3::Intersect(R, c->X, c->Y, c->W, c->H);
  cut(R);
  R->x = static_cast<INTEGER>(-c->X);
  R->y = static_cast<INTEGER>(1 - c->H - c->Y);
  Display3::Shift(R);
  R->x = R->y = 0;
  Display3::OverlapMsg O{};
  O.F = c;
  O.M = R;
  O.dlink = nullptr;
  O.res = -1;
  Send(c, O);
}

// The opaque gadget children that may cover the others, in list order, with
// their rectangles. A grid over the interior lists in each cell, in list
// order, those that reach into it; one that would take many cells is listed
// once among the wide ones. The children in front of c that meet c are found
// from c's cells alone, each list entered after c by a binary search: a
// child's mask costs what lies over it, not how many children the panel has.
class Fronts {
 public:
  Fronts(Panel F, INTEGER ix, INTEGER iy, INTEGER iw, INTEGER ih);
  // Calls cover(X, Y, W, H) with the rectangle of every opaque child after
  // list position pos that overlaps (x, y, w, h), each once, until cover
  // answers false.
  template <typename Cover>
  void Each(int pos, int x, int y, int w, int h, Cover cover);

 private:
  struct Item {
    int pos;         // the child's position in the list
    int x, y, w, h;  // its rectangle
  };
  static constexpr int kGridFrom = 32, kMaxSide = 256, kMaxCells = 64;
  void Place();
  bool Cells(const Item& r, int& c0, int& r0, int& c1, int& r1) const;
  std::vector<Item> items_;
  int gx_, gy_, gw_, gh_;            // the interior, which the grid covers
  int cols_ = 0, rows_ = 0, cellW_ = 1, cellH_ = 1;  // no grid when cols_ is 0
  std::vector<int> start_, cells_;  // cell k lists items cells_[start_[k]] .. before start_[k + 1]
  std::vector<int> wide_;
  std::vector<int> seen_;  // the query that last met each item
  int query_ = 0;
};

Fronts::Fronts(Panel F, INTEGER ix, INTEGER iy, INTEGER iw, INTEGER ih) : gx_(ix), gy_(iy), gw_(iw), gh_(ih) {
  int pos = 0;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next, ++pos)
    if (Opaque(c)) items_.push_back({pos, c->X, c->Y, c->W, c->H});
  if (int(items_.size()) >= kGridFrom && gw_ > 0 && gh_ > 0) Place();
  seen_.assign(items_.size(), 0);
}

// Cells about the size of an average child, at most kMaxSide a side.
void Fronts::Place() {
  int64_t sw = 0, sh = 0;
  for (const Item& r : items_) {
    sw += std::clamp(r.w, 1, gw_);
    sh += std::clamp(r.h, 1, gh_);
  }
  int n = int(items_.size());
  cellW_ = std::max<int>({1, int(sw / n), (gw_ + kMaxSide - 1) / kMaxSide});
  cellH_ = std::max<int>({1, int(sh / n), (gh_ + kMaxSide - 1) / kMaxSide});
  cols_ = (gw_ + cellW_ - 1) / cellW_;
  rows_ = (gh_ + cellH_ - 1) / cellH_;
  start_.assign(size_t(cols_) * rows_ + 1, 0);
  auto each = [&](auto fn) {
    for (int i = 0; i < n; ++i) {
      int c0, r0, c1, r1;
      if (!Cells(items_[size_t(i)], c0, r0, c1, r1)) continue;
      if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCells) {
        fn(i, -1);
        continue;
      }
      for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) fn(i, row * cols_ + col);
    }
  };
  each([&](int, int k) {
    if (k >= 0) ++start_[size_t(k) + 1];
  });
  for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
  cells_.resize(size_t(start_.back()));
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  each([&](int i, int k) {
    if (k < 0) wide_.push_back(i);
    else cells_[size_t(fill[size_t(k)]++)] = i;
  });
}

// The cells the part of r within the interior takes; false when none.
bool Fronts::Cells(const Item& r, int& c0, int& r0, int& c1, int& r1) const {
  int x0 = std::max(r.x, gx_), y0 = std::max(r.y, gy_);
  int x1 = std::min(r.x + r.w, gx_ + gw_) - 1, y1 = std::min(r.y + r.h, gy_ + gh_) - 1;
  if (x0 > x1 || y0 > y1) return false;
  c0 = (x0 - gx_) / cellW_;
  c1 = (x1 - gx_) / cellW_;
  r0 = (y0 - gy_) / cellH_;
  r1 = (y1 - gy_) / cellH_;
  return true;
}

template <typename Cover>
void Fronts::Each(int pos, int x, int y, int w, int h, Cover cover) {
  // The first item after pos: the lists hold items in ascending order.
  auto after = std::upper_bound(items_.begin(), items_.end(), pos,
                                [](int p, const Item& r) { return p < r.pos; });
  int first = int(after - items_.begin());
  ++query_;
  // Walks a list of items from the first after pos; false once cover stops.
  auto walk = [&](const int* b, const int* e) {
    for (const int* p = std::lower_bound(b, e, first); p != e; ++p) {
      const Item& r = items_[size_t(*p)];
      if (seen_[size_t(*p)] == query_ || !Overlap(r.x, r.y, r.w, r.h, x, y, w, h)) continue;
      seen_[size_t(*p)] = query_;
      if (!cover(r.x, r.y, r.w, r.h)) return false;
    }
    return true;
  };
  if (cols_ == 0) {  // few children: they are walked
    for (int i = first; i < int(items_.size()); ++i) {
      const Item& r = items_[size_t(i)];
      if (Overlap(r.x, r.y, r.w, r.h, x, y, w, h) && !cover(r.x, r.y, r.w, r.h)) return;
    }
    return;
  }
  if (!walk(wide_.data(), wide_.data() + wide_.size())) return;
  int c0, r0, c1, r1;
  if (!Cells({pos, x, y, w, h}, c0, r0, c1, r1)) return;
  for (int row = r0; row <= r1; ++row)
    for (int col = c0; col <= c1; ++col) {
      size_t k = size_t(row) * cols_ + col;
      if (!walk(cells_.data() + start_[k], cells_.data() + start_[k + 1])) return;
    }
}

// The work of InvalidateMasks, with each(fn) calling fn, in list order, with
// the children that overlap the clipped area (at least those).
template <typename Each>
void Invalidate(Panel F, Display::Frame f, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, Each each) {
  ClipAgainst(X, Y, W, H, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H);
  if (F->backMask != nullptr && W > 0 && H > 0) {
    F->backMask->x = F->backMask->y = 0;
    Display3::Add(F->backMask, X, Y, W, H);
  }
  INTEGER ix, iy, iw, ih;
  Interior(F, ix, iy, iw, ih);
  Display3::OverlapMsg O{};
  Objects::Stamp(O);
  each(X, Y, W, H, [&](Display::Frame c) {
    if (!Overlap(c->X, c->Y, c->W, c->H, X, Y, W, H) || !IsGadget(c)) return;
    if (F->backMask != nullptr && Opaque(c)) SubtractClipped(F->backMask, c, ix, iy, iw, ih);
    if (c != f) {
      O.F = c;
      O.M = nullptr;
      O.res = -1;
      Send(c, O);
    }
  });
  if (F->backMask != nullptr && F->mask != nullptr) {
    tmpR = F->backMask;
    sx = 0;
    sy = static_cast<INTEGER>(1 - F->H);
    sw = F->W;
    sh = F->H;
    F->mask->x = F->mask->y = 0;
    Display3::EnumInvert(F->mask, +[](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
      ClipAgainst(x, y, w, h, sx, sy, sw, sh);
      if (w > 0 && h > 0) Display3::Subtract(tmpR, x, y, w, h);
    });
    tmpR = nullptr;
  }
}

// InvalidateMasks for children just inserted, whose rectangles are in the
// index with those of all the others: only the overlapping ones are visited.
void InvalidateAround(Panel F, Display::Frame f) {
  Invalidate(F, f, f->X, f->Y, f->W, f->H, [F](INTEGER X, INTEGER Y, INTEGER W, INTEGER H, auto fn) {
    EachOverlapping(F, nullptr, X, Y, W, H, fn);
  });
}

// UpdateMasks(F, true, false) after inserting the frames of list: the
// children left without a mask are the inserted ones and those that overlap
// them (InvalidateAround took theirs); only they are given masks again. Any
// other child without one asks for it when it is drawn.
void UpdateMasksAround(Panel F, Display::Frame* list, int n) {
  if (F->mask == nullptr) {
    F->backMask = nullptr;  // the inserted and the overlapping ones have none already
    return;
  }
  F->mask->x = F->mask->y = 0;
  INTEGER ix, iy, iw, ih;
  Interior(F, ix, iy, iw, ih);
  Display::Frame done[kMaskByRect * 8];
  int ndone = 0;
  auto front = [F](Display::Frame c) {
    return [F, c](Display3::Mask R) {
      EachOverlapping(F, c, c->X, c->Y, c->W, c->H, [R](Display::Frame d) {
        if (Opaque(d)) Display3::Subtract(R, d->X, d->Y, d->W, d->H);
      });
    };
  };
  for (int i = 0; i < n; ++i) {
    Display::Frame f = list[i];
    bool many = false;
    auto give = [&](Display::Frame c) {
      auto* g = AS<Gadgets::Frame>(c);
      if (g == nullptr || g->mask != nullptr) return;
      if (std::find(done, done + ndone, c) != done + ndone) return;
      if (ndone == int(std::size(done))) {
        many = true;
        return;
      }
      done[ndone++] = c;
      SendChildMask(F, c, ix, iy, iw, ih, front(c));
    };
    give(f);
    EachOverlapping(F, nullptr, f->X, f->Y, f->W, f->H, give);
    if (many) {
      UpdateMasks(F, true, false);
      return;
    }
  }
}

// Subtracts the rectangle of every opaque child, clipped to the interior,
// from M. They go from the top down: a mask is walked from its lowest band,
// and each rectangle then finds below it only the bands it had before, those
// that the others split lying above, so that a crowded panel's background
// costs what its pieces are, not their number times that.
void SubtractOpaque(Panel F, Display3::Mask M, INTEGER ix, INTEGER iy, INTEGER iw, INTEGER ih) {
  struct Rect {
    INTEGER x, y, w, h;
  };
  std::vector<Rect> rects;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (!Opaque(c)) continue;
    INTEGER x = c->X, y = c->Y, w = c->W, h = c->H;
    ClipAgainst(x, y, w, h, ix, iy, iw, ih);
    if (w > 0 && h > 0) rects.push_back({x, y, w, h});
  }
  std::stable_sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.y > b.y; });
  for (const Rect& r : rects) Display3::Subtract(M, r.x, r.y, r.w, r.h);
}

}  // namespace

void UpdateMasks(Panel F, BOOLEAN partial, BOOLEAN full) {
  if (F->mask == nullptr) {
    F->backMask = nullptr;
    Display3::OverlapMsg O{};
    Objects::Stamp(O);
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
      O.F = c;
      O.M = nullptr;
      O.res = -1;
      Send(c, O);
    }
    return;
  }
  F->mask->x = F->mask->y = 0;
  bool simple = Simple(F);
  INTEGER ix, iy, iw, ih;
  Interior(F, ix, iy, iw, ih);
  if (full) {
    Display3::Copy(F->mask, F->backMask);
    if (!simple) SubtractOpaque(F, F->backMask, ix, iy, iw, ih);
  }
  // A partial update for a few children walks the children in front of each
  // (after one child has moved, say); for more, the opaque ones are put in a
  // grid once, when the first child needs it.
  constexpr int kFewMasks = 8;
  int needing = 0;
  for (Display::Frame c = F->dsc; partial && c != nullptr && needing <= kFewMasks; c = c->next) {
    auto* g = AS<Gadgets::Frame>(c);
    if (g != nullptr && g->mask == nullptr) ++needing;
  }
  bool few = partial && needing <= kFewMasks;
  std::optional<Fronts> fronts;
  int pos = 0;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next, ++pos) {
    if (partial) {
      auto* g = AS<Gadgets::Frame>(c);
      if (g == nullptr || g->mask != nullptr) continue;
    }
    if (!simple && !few && !fronts) fronts.emplace(F, ix, iy, iw, ih);
    SendChildMask(F, c, ix, iy, iw, ih, [&](Display3::Mask R) {
      // Once nothing of c shows, what lies further in front changes nothing.
      if (simple || Hidden(R)) return;
      if (few) {
        for (Display::Frame d = c->next; d != nullptr; d = d->next) {
          if (!Opaque(d) || !Overlap(c->X, c->Y, c->W, c->H, d->X, d->Y, d->W, d->H)) continue;
          Display3::Subtract(R, d->X, d->Y, d->W, d->H);
          if (Hidden(R)) return;
        }
        return;
      }
      fronts->Each(pos, c->X, c->Y, c->W, c->H, [R](int x, int y, int w, int h) {
        Display3::Subtract(R, INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h));
        return !Hidden(R);
      });
    });
  }
}

void InvalidateMasks(Panel F, Display::Frame f, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  Invalidate(F, f, X, Y, W, H, [F](INTEGER, INTEGER, INTEGER, INTEGER, auto fn) {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) fn(c);
  });
}

// ---------------------------------------------------------------------------
// Drawing

void RestoreBackGround(Panel F, INTEGER x, INTEGER y, Display3::Mask M) {
  Pictures::Picture P = F->pict;
  if (P != nullptr && IN(texture, F->options)) {
    Display3::ReplPict(M, P, x, y, x, y, F->W, F->H, Display::replace);
  } else if (P != nullptr) {
    Display3::Pict(M, P, 0, 0, P->width, P->height, x, static_cast<INTEGER>(y + F->H - P->height),
                   Display::replace);
    if (P->width < F->W)
      Display3::FillPattern(M, kStripCol, Display3::selectpat, x, y, static_cast<INTEGER>(x + P->width), y,
                            static_cast<INTEGER>(F->W - P->width), F->H, Display::replace);
    if (P->height < F->H)
      Display3::FillPattern(M, kStripCol, Display3::selectpat, x, y, x, y, F->W,
                            static_cast<INTEGER>(F->H - P->height), Display::replace);
  } else if (IN(flat, F->options)) {
    Display3::ReplConst(M, F->col, x, y, F->W, F->H, Display::replace);
  } else {
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, F->col, x, y, F->W, F->H, 1,
                           Display::replace);
  }
}

void RestoreCaret(Panel F, INTEGER x, INTEGER y, Display3::Mask M) {
  Display3::CopyPattern(M, Display3::textC, Display::cross, static_cast<INTEGER>(x + F->focusX - kCaretRadius),
                        static_cast<INTEGER>(Top(F, y) + F->focusY - kCaretRadius), Display::paint);
}

namespace {

// Restores the clip box of a mask on every way out.
struct ClipGuard {
  Display3::Mask M;
  INTEGER cx, cy, cw, ch;
  explicit ClipGuard(Display3::Mask m) : M(m), cx(m->cx), cy(m->cy), cw(m->cw), ch(m->ch) {}
  ~ClipGuard() {
    M->cx = cx;
    M->cy = cy;
    M->cw = cw;
    M->ch = ch;
  }
};

}  // namespace

void RestoreArea(Panel F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                 Display3::Mask M, Objects::Object dlink) {
  INTEGER top = Top(F, y);
  Tavlin::RemoveMarks(static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  if (M == nullptr) return;
  ClipGuard guard(M);
  // The ground and the children side by side are drawn band by band of rows.
  Display::Gathering gather;
  Display3::Mask B = nullptr;
  if (F->backMask == nullptr) {
    B = M;
  } else if (M == F->mask) {
    B = F->backMask;
  } else {
    F->backMask->x = x;
    F->backMask->y = top;
    Display3::IntersectMasks(M, F->backMask, B);
    F->backMask->x = F->backMask->y = 0;
  }
  Display3::AdjustMask(M, static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  if (B != M) {
    B->cx = M->cx;
    B->cy = M->cy;
    B->cw = M->cw;
    B->ch = M->ch;
    B->x = x;
    B->y = top;
  }
  F->methods->RestoreBackGround(F, x, y, B);
  if (B == F->backMask) B->x = B->y = 0;
  EachOverlapping(F, nullptr, u, v, w, h,
                  [&](Display::Frame c) { RedrawChildArea(F, c, x, top, u, v, w, h, dlink); });
  if (F->focused) {
    Display3::Mask C = PanelMask(F, x, y, dlink);
    if (C != nullptr) {
      ClipGuard cg(C);
      Display3::AdjustMask(C, static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
      F->methods->RestoreCaret(F, x, y, C);
    }
  }
  DrawSelection(F, M, x, y);
}

void UpdateCaret(Panel F) {
  GrowHull(F, static_cast<INTEGER>(F->focusX - kCaretRadius), static_cast<INTEGER>(F->focusY - kCaretRadius),
           2 * kCaretRadius + 1, 2 * kCaretRadius + 1);
  DrawHull(F);
}

void RestoreAboveArea(Panel F, Display::Frame f, INTEGER x, INTEGER y, INTEGER u, INTEGER v,
                      INTEGER w, INTEGER h, Objects::Object dlink, Display3::Mask M) {
  INTEGER top = Top(F, y);
  Tavlin::RemoveMarks(static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  if (f != nullptr)
    EachOverlapping(F, f, u, v, w, h, [&](Display::Frame c) {
      if (Transparent(c)) RedrawChildArea(F, c, x, top, u, v, w, h, dlink);
    });
  if (M == nullptr) return;
  if (F->focused) F->methods->RestoreCaret(F, x, y, M);
  DrawSelection(F, M, x, y);
}

void RestoreRegion(Panel F, INTEGER x, INTEGER y, Objects::Object dlink, Display3::Mask R) {
  if (R == nullptr) return;
  Panel oldP = tmpP;
  INTEGER opx = px, opy = py;
  tmpP = F;
  px = x;
  py = y;
  tmpdlink = dlink;
  tmpM = PanelMask(F, x, y, dlink);
  struct Restore {
    Panel p;
    INTEGER x, y;
    ~Restore() {
      tmpP = p;
      px = x;
      py = y;
      tmpM = nullptr;
      tmpdlink = nullptr;
    }
  } restore{oldP, opx, opy};
  if (tmpM == nullptr) return;
  R->x = R->y = 0;
  // The rectangles are gathered first: redrawing changes the scratch masks.
  constexpr int kMaxRects = 256;
  struct Rect { INTEGER x, y, w, h; };
  Rect rects[kMaxRects];
  int n = 0;
  bool overflow = false;
  Display3::Enum(R, [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    if (n < kMaxRects) rects[n++] = {X, Y, W, H};
    else overflow = true;
  });
  if (overflow) {
    INTEGER X, Y, W, H;
    GetHull(F, X, Y, W, H);
    F->methods->RestoreArea(F, x, y, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H, tmpM, dlink);
    return;
  }
  for (int i = 0; i < n; ++i) F->methods->RestoreArea(F, x, y, rects[i].x, rects[i].y, rects[i].w, rects[i].h, tmpM, dlink);
}

// ---------------------------------------------------------------------------
// The hull

void ResetHull(Panel F) {
  F->hullX1 = F->hullY1 = kEmptyLo;
  F->hullX2 = F->hullY2 = kEmptyHi;
}

void GrowHull(Panel F, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  F->hullX1 = Min(F->hullX1, X);
  F->hullY1 = Min(F->hullY1, Y);
  F->hullX2 = Max(F->hullX2, Clamp16(LONGINT(X) + W - 1));
  F->hullY2 = Max(F->hullY2, Clamp16(LONGINT(Y) + H - 1));
}

void GetHull(Panel F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  if (F->hullX1 >= F->hullX2 || F->hullY1 >= F->hullY2) {
    X = Y = W = H = 0;
    return;
  }
  X = F->hullX1;
  Y = F->hullY1;
  W = Clamp16(LONGINT(F->hullX2) - F->hullX1 + 1);
  H = Clamp16(LONGINT(F->hullY2) - F->hullY1 + 1);
}

void DrawHull(Panel F) {
  if (F->hullX1 >= F->hullX2 || F->hullY1 >= F->hullY2) return;
  LONGINT w = LONGINT(F->hullX2) - F->hullX1, h = LONGINT(F->hullY2) - F->hullY1;
  if (w >= 32767 || h >= 32767) return;
  Display::DisplayMsg D{};
  AreaMsg(D, F, F->hullX1, F->hullY1, static_cast<INTEGER>(w + 1), static_cast<INTEGER>(h + 1));
  ResetHull(F);
  D.res = -32768;
  Display::Broadcast(D);
}

// ---------------------------------------------------------------------------
// Child geometry

namespace {

void SendModify(Panel F, Display::Frame c, Display::ModifyMsg& M, INTEGER ox, INTEGER top) {
  if (M.res >= 0) return;
  Deliver(F, c, M, ox, top);
  DropIndex(F);
}

}  // namespace

void HandleChildAdjust(Panel F, Display::ModifyMsg& M) {
  auto* c = M.F;
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  INTEGER top = Top(F, y);
  INTEGER oX = static_cast<INTEGER>(M.X - M.dX), oY = static_cast<INTEGER>(M.Y - M.dY);
  INTEGER oW = static_cast<INTEGER>(M.W - M.dW), oH = static_cast<INTEGER>(M.H - M.dH);
  INTEGER nx = M.X, ny = M.Y, nw = M.W, nh = M.H;
  ClipAgainst(nx, ny, nw, nh, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H);
  if ((nw <= 0 || nh <= 0) && M.id != 3) {
    M.res = 0;
    return;
  }
  // The message was for c, a direct child: its siblings have nothing to do
  // with it, so it is answered here rather than passed round all of them.
  auto answered = [&] { M.res = 0; };
  if (IN(adjusting, F->options)) {
    F->options = INCL(F->options, pending);
    INTEGER mode = M.mode;
    M.mode = Display::state;
    SendModify(F, c, M, x, top);
    M.mode = mode;
    InvalidateMasks(F, c, oX, oY, oW, oH);
    InvalidateMasks(F, c, M.X, M.Y, M.W, M.H);
    GrowHull(F, oX, oY, oW, oH);
    GrowHull(F, M.X, M.Y, M.W, M.H);
    answered();
    return;
  }
  PromoteChild(F, c);
  F->options = EXCL(F->options, pending);
  F->options = INCL(F->options, adjusting);
  struct Clear {
    Panel F;
    ~Clear() { F->options = EXCL(F->options, adjusting); }
  } clear{F};
  // An unstamped message is stamped here, so that it is known when it comes by again.
  if (M.stamp == 0) Objects::Stamp(M);
  LONGINT prev = F->stamp;
  F->stamp = M.stamp;
  bool invalidate = prev != M.stamp && F != moving;
  bool overlapping = Overlap(oX, oY, oW, oH, M.X, M.Y, M.W, M.H);
  // Overlapping old and new places are invalidated as one rectangle.
  auto invalidateBoth = [&] {
    if (!invalidate) return;
    if (overlapping || Overlap(oX, oY, oW, oH, c->X, c->Y, c->W, c->H)) {
      INTEGER ux = Min(oX, c->X), uy = Min(oY, c->Y);
      InvalidateMasks(F, c, ux, uy, static_cast<INTEGER>(Max(oX + oW, c->X + c->W) - ux),
                      static_cast<INTEGER>(Max(oY + oH, c->Y + c->H) - uy));
    } else {
      InvalidateMasks(F, c, oX, oY, oW, oH);
      InvalidateMasks(F, c, c->X, c->Y, c->W, c->H);
    }
  };
  if (M.mode == Display::state) {
    SendModify(F, c, M, x, top);
    GrowHull(F, oX, oY, oW, oH);
    GrowHull(F, c->X, c->Y, c->W, c->H);
    invalidateBoth();
  } else if (overlapping && Transparent(c)) {
    GrowHull(F, oX, oY, oW, oH);
    GrowHull(F, M.X, M.Y, M.W, M.H);
    M.mode = Display::state;
    SendModify(F, c, M, x, top);
    invalidateBoth();
    M.mode = Display::display;
  } else {
    SendModify(F, c, M, x, top);
    invalidateBoth();
    UpdateMasks(F, true, false);
    Display3::Mask R = PanelMask(F, x, y, M.dlink);
    RestoreAboveArea(F, c, x, y, c->X, c->Y, c->W, c->H, M.dlink, R);
    if (overlapping) {
      auto* D = new Display3::MaskDesc();
      Display3::Open(D);
      Display3::Add(D, oX, oY, oW, oH);
      Display3::Subtract(D, c->X, c->Y, c->W, c->H);
      RestoreRegion(F, x, y, M.dlink, D);
    } else if (R != nullptr) {
      F->methods->RestoreArea(F, x, y, oX, oY, oW, oH, R, M.dlink);
    }
  }
  answered();
  INTEGER hx, hy, hw, hh;
  GetHull(F, hx, hy, hw, hh);
  if (M.mode == Display::display && hw > 0 && hh > 0) {
    if (IN(pending, F->options)) {
      F->options = EXCL(F->options, pending);
      DrawHull(F);
    } else {
      ResetHull(F);
      Display3::Mask R = PanelMask(F, x, y, M.dlink);
      if (R != nullptr) {
        UpdateMasks(F, true, false);
        F->methods->RestoreArea(F, x, y, hx, hy, hw, hh, R, M.dlink);
      }
    }
  }
}

void Adjust(Panel F, INTEGER x, INTEGER y, Display::ModifyMsg& M) {
  bool topMoves = M.dH != 0 && M.Y + M.H != F->Y + F->H;
  bool leftMoves = M.dW != 0 && M.X != F->X;
  if (topMoves || leftMoves) {
    Display::ModifyMsg C{};
    Objects::Stamp(C);
    INTEGER dX = static_cast<INTEGER>(F->X - M.X), dY = static_cast<INTEGER>((F->Y + F->H) - (M.Y + M.H));
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
      C.F = c;
      C.id = Display::move;
      C.mode = Display::state;
      C.dX = dX;
      C.dY = dY;
      C.dW = C.dH = 0;
      C.X = static_cast<INTEGER>(c->X + dX);
      C.Y = static_cast<INTEGER>(c->Y + dY);
      C.W = c->W;
      C.H = c->H;
      C.x = x;
      C.y = Top(F, y);
      C.dlink = F;
      C.res = -1;
      Send(c, C);
    }
    DropIndex(F);
  }
  Gadgets::Adjust(F, M);
}

namespace {

void Unlink(Panel F, Display::Frame f) {
  DropIndex(F);
  Relinked(F);
  if (F->dsc == f) {
    F->dsc = f->next;
  } else {
    Display::Frame p = F->dsc;
    while (p->next != f) p = p->next;
    p->next = f->next;
  }
  f->next = nullptr;
}

}  // namespace

// Coming to the front changes what covers what, not what is to be redrawn:
// the hull is left alone.
void PromoteChild(Panel F, Display::Frame f) {
  if (f == nullptr || f->next == nullptr) return;  // the last child, or no child
  Display::Frame* link = nullptr;
  if (Placed(F, f, link)) {
    PlacedToFront(f, link);
    DropIndex(F);
    return;
  }
  // One walk finds f, takes it out and goes on to the last child.
  link = &F->dsc;
  while (*link != nullptr && *link != f) link = &(*link)->next;
  if (*link == nullptr) return;
  *link = f->next;
  Display::Frame last = f->next;
  while (last->next != nullptr) last = last->next;
  last->next = f;
  f->next = nullptr;
  DropIndex(F);
  Relinked(F);
}

void DemoteChild(Panel F, Display::Frame f) {
  if (!IsChild(F, f)) return;
  RemoveChild(F, f);
  f->next = F->dsc;
  F->dsc = f;
  DropIndex(F);
  Relinked(F);
}

void Priority(Panel F, Display::Frame f, INTEGER id, BOOLEAN passon) {
  bool changed = false;
  if (IsChild(F, f)) {
    if (id == 0) {
      changed = f->next != nullptr;
      PromoteChild(F, f);
    } else if (id == 1) {
      changed = F->dsc != f;
      DemoteChild(F, f);
    } else if (id == 2) {
      for (Display::Frame d = f->next; d != nullptr; d = d->next)
        if (Overlap(f->X, f->Y, f->W, f->H, d->X, d->Y, d->W, d->H)) changed = true;
      if (changed) PromoteChild(F, f);
    }
    if (changed) {
      InvalidateMasks(F, nullptr, f->X, f->Y, f->W, f->H);
      ResetHull(F);
      Gadgets::Update(f);
    }
  }
  if (passon) {
    Gadgets::PriorityMsg P{};
    P.F = F;
    P.id = id;
    P.passon = true;
    P.res = -32768;
    Display::Broadcast(P);
  }
}

// ---------------------------------------------------------------------------
// Printing

void PrintPanel(Panel F, INTEGER x, INTEGER y, Objects::Object dlink) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, x, y, dlink, R);
  Pictures::Picture pic = F->pict;
  INTEGER pw = P(F->W), ph = P(F->H);
  if (pic != nullptr && IN(texture, F->options)) {
    Printer3::ReplPict(R, pic, x, y, x, y, pw, ph, Display::replace);
  } else if (pic != nullptr) {
    if (pic->width < F->W)
      Printer3::FillPattern(R, kStripCol, Display3::selectpat, x, y, static_cast<INTEGER>(x + P(pic->width)), y,
                            P(F->W - pic->width), ph, Display::replace);
    if (pic->height < F->H)
      Printer3::FillPattern(R, kStripCol, Display3::selectpat, x, y, x, y, pw, P(F->H - pic->height),
                            Display::replace);
    Printer3::Pict(R, pic, x, static_cast<INTEGER>(y + P(F->H - pic->height)), P(pic->width), P(pic->height),
                   Display::replace);
  } else if (IN(flat, F->options)) {
    Printer3::ReplConst(R, F->col, x, y, pw, ph, Display::replace);
  } else {
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, F->col, x, y, pw, ph, kPrintEdge,
                           Display::replace);
  }
  for (Display::Frame c = F->dsc; c != nullptr && Printer::res == 0; c = c->next) {
    Display::DisplayMsg D{};
    Objects::Stamp(D);
    D.device = Display::printer;
    D.id = Display::full;
    D.F = c;
    D.x = static_cast<INTEGER>(x + P(c->X));
    D.y = static_cast<INTEGER>(y + ph - 1 + P(c->Y));
    D.dlink = F;
    D.res = -1;
    Objects::Object saved = F->dlink;
    F->dlink = dlink;
    Send(c, D);
    F->dlink = saved;
  }
}

// ---------------------------------------------------------------------------
// Selection helpers

void GetPanelSelection(Panel F, Objects::Object& list) {
  list = nullptr;
  Objects::Object last = nullptr;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (!Selected(c)) continue;
    c->slink = nullptr;
    if (last == nullptr) list = c;
    else last->slink = c;
    last = c;
  }
}

void GetSelection(Objects::Object& obj, Display::Frame& sel, LONGINT& time) {
  Display::SelectMsg S{};
  S.id = Display::get;
  S.F = nullptr;
  S.time = 0;
  S.obj = nullptr;
  S.sel = nullptr;
  S.res = -32768;
  Display::Broadcast(S);
  if (S.time >= 1 && S.obj != nullptr) {
    obj = S.obj;
    sel = S.sel;
    time = S.time;
  } else {
    obj = nullptr;
    sel = nullptr;
    time = -1;
  }
}

void SetChildren(Panel F, INTEGER x, INTEGER y, INTEGER id) {
  ResetHull(F);
  Display::SelectMsg S{};
  Objects::Stamp(S);
  LONGINT stamp = S.stamp;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (!IsGadget(c) || (id == Display::deselect && Selected(c)) || (id == Display::select && !Selected(c)))
      GrowHull(F, c->X, c->Y, c->W, c->H);
    SelectOne(F, c, id, x, Top(F, y), stamp);
  }
  DrawHull(F);
}

void SelectArea(Panel F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
  ResetHull(F);
  bool any = false;
  for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
    if (!IsGadget(c)) continue;
    bool inside = c->X >= u && c->Y >= v && c->X + c->W <= u + w && c->Y + c->H <= v + h;
    if (inside) any = true;
    if (inside && !Selected(c)) {
      SelectOne(F, c, Display::select, x, Top(F, y), 0);
      GrowHull(F, c->X, c->Y, c->W, c->H);
    } else if (!inside && Selected(c)) {
      SelectOne(F, c, Display::deselect, x, Top(F, y), 0);
      GrowHull(F, c->X, c->Y, c->W, c->H);
    }
  }
  DrawHull(F);
  F->time = any ? Tavlin::Time() : 0;
}

void BoundingBox(Objects::Object list, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER& count) {
  LONGINT x1 = 32000, y1 = 32000, x2 = -32000, y2 = -32000;
  count = 0;
  int n = 0;
  for (Objects::Object o = list; o != nullptr && n < kMaxChildren; o = o->slink, ++n) {
    auto* f = AS<Display::Frame>(o);
    if (f == nullptr) continue;
    x1 = std::min<LONGINT>(x1, f->X);
    y1 = std::min<LONGINT>(y1, f->Y);
    x2 = std::max<LONGINT>(x2, LONGINT(f->X) + f->W);
    y2 = std::max<LONGINT>(y2, LONGINT(f->Y) + f->H);
    ++count;
  }
  X = static_cast<INTEGER>(x1);
  Y = static_cast<INTEGER>(y1);
  if (count > 0) {
    W = Clamp16(x2 - x1);
    H = Clamp16(y2 - y1);
  }
}

void CopyObjList(INTEGER id, Objects::Object list, Objects::Object& copy) {
  Objects::CopyMsg C{};
  C.id = id;
  // A stamp of its own: two copies made within one tick of the clock would
  // otherwise share one, and the second would answer the first one's frames.
  Objects::Stamp(C);
  copy = nullptr;
  Objects::Object last = nullptr;
  int n = 0;
  for (Objects::Object o = list; o != nullptr && n < kMaxChildren; o = o->slink, ++n) {
    C.obj = nullptr;
    Send(o, C);
    if (C.obj == nullptr) continue;
    C.obj->slink = nullptr;
    if (last == nullptr) copy = C.obj;
    else last->slink = C.obj;
    last = C.obj;
  }
}

void KillChildren(Panel F, Objects::Object list) {
  auto* first = AS<Display::Frame>(list);
  if (first == nullptr) return;
  F->time = 0;
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = first;
  C.res = -32768;
  Display::Broadcast(C);
  recall = list;
  if (F->lib == nullptr || F->lib->name[0] == 0) return;
  Objects::Library L = F->lib;
  for (Objects::Object o = list; o != nullptr; o = o->slink) {
    if (o->lib != L) continue;
    Objects::PutName(L->dict, o->ref, "");
    if (L->FreeObj != nullptr) L->FreeObj(L, o->ref);
    o->lib = nullptr;
    o->ref = -1;
  }
}

// ---------------------------------------------------------------------------
// Insertion and removal

void TranslateToGadget(Panel, Objects::Object& obj) {
  auto* P = AS<Pictures::Picture>(obj);
  if (P == nullptr) return;
  auto* g = AS<Gadgets::Frame>(Gadgets::CreateObject("Pictavo.New"));
  if (g == nullptr) return;
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = P;
  L.res = -1;
  Send(g, L);
  g->W = P->width;
  g->H = P->height;
  Attributes::SetBool(g, "Locked", true);
  Attributes::SetBool(g, "Border", false);
  obj = g;
}

BOOLEAN AcceptChild(Panel, Objects::Object&) { return true; }

BOOLEAN NewChildrenOK(Panel F, Objects::Object& list) {
  Objects::Object result = nullptr, last = nullptr;
  int n = 0;
  for (Objects::Object o = list; o != nullptr && n < kMaxChildren; ++n) {
    Objects::Object next = o->slink;
    Objects::Object obj = o;
    if (!IsGadget(obj)) F->methods->TranslateToGadget(F, obj);
    if (!F->methods->AcceptChild(F, obj)) return false;
    if (IsGadget(obj)) {
      if (Gadgets::Recursive(F, obj)) {
        Texts::WriteString(W, "Not allowed, will cause recursive structures");
        ToLog();
        return false;
      }
      if (obj->lib != nullptr && obj->lib->name[0] != 0 && obj->lib != F->lib) {
        Texts::WriteString(W, " sorry, cannot insert public object directly in panel; make a copy first");
        Texts::WriteLn(W);
        ToLog();
        return false;
      }
      obj->slink = nullptr;
      if (last == nullptr) result = obj;
      else last->slink = obj;
      last = obj;
    }
    o = next;
  }
  list = result;
  return true;
}

void InsertChild(Panel F, Display::Frame f, INTEGER u, INTEGER v) {
  if (F->lib != nullptr && F->lib->name[0] != 0) {
    Objects::BindMsg B{};
    B.lib = F->lib;
    Send(f, B);
  }
  Display::ModifyMsg M{};
  Objects::Stamp(M);
  M.F = f;
  M.id = Display::move;
  M.mode = Display::state;
  M.X = u;
  M.Y = v;
  M.W = f->W;
  M.H = f->H;
  M.res = -1;
  Send(f, M);
  f->X = u;
  f->Y = v;
  GrowHull(F, f->X, f->Y, f->W, f->H);
  Append(F, f);
}

void InsertFrames(Panel F, INTEGER u, INTEGER v, Objects::Object list) {
  newfocusX = F->focusX;
  newfocusY = F->focusY;
  if (!NewChildrenOK(F, list) || list == nullptr) return;
  INTEGER X = 0, Y = 0, Wd = 0, Ht = 0, count = 0;
  BoundingBox(list, X, Y, Wd, Ht, count);
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = static_cast<Display::Frame>(list);
  C.res = -32768;
  Display::Broadcast(C);
  ResetHull(F);
  Display3::OverlapMsg O{};
  Objects::Stamp(O);
  Display::Frame inserted[kMaskByRect];
  int n = 0;
  for (Objects::Object o = list; o != nullptr;) {
    Objects::Object next = o->slink;
    auto* f = static_cast<Display::Frame>(o);
    if (f != F && !IsChild(F, f)) {
      F->methods->InsertChild(F, f, static_cast<INTEGER>(f->X + u - X), static_cast<INTEGER>(f->Y + v - Y));
      if (count <= kMaskByRect && n < kMaskByRect) {
        InvalidateAround(F, f);
        inserted[n++] = f;
      }
      O.F = f;
      O.M = nullptr;
      O.res = -1;
      Send(f, O);
    }
    o->slink = next;
    o = next;
  }
  if (count <= kMaskByRect) UpdateMasksAround(F, inserted, n);
  else UpdateMasks(F, false, true);
  DrawHull(F);
  newfocusX = static_cast<INTEGER>(u + Wd + kFocusGap);
  newfocusY = v;
}

void RemoveChild(Panel F, Display::Frame f) {
  if (!IsChild(F, f)) return;
  GrowHull(F, f->X, f->Y, f->W, f->H);
  Unlink(F, f);
}

namespace {

// RemoveChild for every frame of the list, in one walk of the children: each
// child is looked up among the list's frames, sorted, so that taking many of
// many children away does not walk the children once for each.
void RemoveListed(Panel F, Display::Frame list) {
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> gone;
  int n = 0;
  for (Objects::Object o = list; o != nullptr && n < kMaxChildren; o = o->slink, ++n)
    if (auto* f = AS<Display::Frame>(o)) gone.push_back(f);
  std::sort(gone.begin(), gone.end(), std::less<>());
  bool any = false;
  for (Display::Frame* link = &F->dsc; *link != nullptr;) {
    Display::Frame c = *link;
    if (!std::binary_search(gone.begin(), gone.end(), c, std::less<>())) {
      link = &c->next;
      continue;
    }
    GrowHull(F, c->X, c->Y, c->W, c->H);
    *link = c->next;
    c->next = nullptr;
    any = true;
  }
  if (any) {
    DropIndex(F);
    Relinked(F);
  }
}

}  // namespace

void RemoveFrames(Panel F, Display::Frame list) {
  ResetHull(F);
  if (F->methods->RemoveChild == &RemoveChild) {
    RemoveListed(F, list);
  } else {
    int n = 0;
    for (Objects::Object o = list; o != nullptr && n < kMaxChildren; o = o->slink, ++n)
      if (auto* f = AS<Display::Frame>(o)) F->methods->RemoveChild(F, f);
  }
  UpdateMasks(F, false, true);
  DrawHull(F);
}

void TranslateChildren(Panel F, Objects::Object list, INTEGER count, INTEGER dX, INTEGER dY) {
  // The masks are dropped below or given anew after the loop: the panel
  // leaves them alone as each child moves, so that moving many overlapping
  // children does not drop every overlapping mask once for each of them.
  struct Moving {
    Panel saved = moving;
    explicit Moving(Panel F) { moving = F; }
    ~Moving() { moving = saved; }
  } guard(F);
  // Each moved child is found in the panel on the message's way in and comes
  // to the front: for many of them the children are placed once for all.
  std::optional<Placing> placed;
  if (count >= kPlaceFrom) placed.emplace(F);
  int n = 0;
  for (Objects::Object o = list; o != nullptr && n < kMaxChildren; o = o->slink, ++n) {
    auto* p = AS<Display::Frame>(o);
    if (p == nullptr) continue;
    INTEGER oX = p->X, oY = p->Y;
    Display::ModifyMsg M{};
    M.F = p;
    M.id = Display::move;
    M.mode = Display::state;
    M.dX = dX;
    M.dY = dY;
    M.X = static_cast<INTEGER>(p->X + dX);
    M.Y = static_cast<INTEGER>(p->Y + dY);
    M.W = p->W;
    M.H = p->H;
    M.res = -32768;
    Display::Broadcast(M);
    DropIndex(F);
    GrowHull(F, p->X, p->Y, p->W, p->H);
    if (count <= kMaskByRect) {
      InvalidateMasks(F, p, oX, oY, p->W, p->H);
      InvalidateMasks(F, p, p->X, p->Y, p->W, p->H);
    }
  }
  if (count <= kMaskByRect) UpdateMasks(F, true, false);
  else UpdateMasks(F, false, true);
  DrawHull(F);
}

// ---------------------------------------------------------------------------
// Mouse and keyboard

namespace {

SET Keys(int a) { return SETOF(a); }
SET Keys(int a, int b) { return SETOF(a) | SETOF(b); }

// Follows the mouse until every key is released; returns all keys pressed.
SET FollowMouse(SET keys, INTEGER& X, INTEGER& Y, bool stayNear, bool& left) {
  SET sum = keys;
  INTEGER X0 = X, Y0 = Y;
  left = false;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
    if (stayNear && !Effects::Invicinity(X, Y, X0, Y0) && keys != 0) {
      left = true;
      break;
    }
  }
  return sum;
}

void InterclickAction(Panel F, SET sum) {
  Objects::Object list = nullptr;
  GetPanelSelection(F, list);
  if (sum == Keys(Input::right, Input::left)) {
    KillChildren(F, list);
  } else if (sum == Keys(Input::right, Input::middle) && list != nullptr) {
    Objects::Object copy = nullptr;
    CopyObjList(Objects::shallow, list, copy);
    Gadgets::Integrate(copy);
  }
}

struct SnapGuard {
  SnapGuard(INTEGER x, INTEGER top, INTEGER grid) { Effects::SetSnap(x, top, grid, grid); }
  ~SnapGuard() { Effects::SetSnap(0, 0, 1, 1); }
};

Texts::Text CopyStretch(Texts::Text text, LONGINT beg, LONGINT end) {
  auto* B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Save(text, beg, end, B);
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Insert(T, 0, B);
  return T;
}

}  // namespace

void TrackMouse(Panel F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y), top = Top(F, y);
  Display::Frame child = ThisChild(F, x, y, M.X, M.Y);
  if (child != nullptr && M.res < 0) {
    SnapGuard snap(x, top, F->grid);
    Deliver(F, child, M, x, top);
  }
  if (M.res >= 0) return;
  SnapGuard snap(x, top, F->grid);
  if (IN(Input::left, M.keys)) {
    if (!IN(noinsert, F->options)) F->methods->TrackCaret(F, M);
  } else if (IN(Input::middle, M.keys)) {
    auto* g = AS<Gadgets::Frame>(child);
    if (g == nullptr || !Selected(g)) return;
    if (Effects::InCorner(M.X, M.Y, static_cast<INTEGER>(x + g->X), static_cast<INTEGER>(top + g->Y), g->W, g->H) &&
        !IN(Gadgets::fixedSize, g->state)) {
      PathGuard pg(F, M);
      M.x = x;
      M.y = top;
      F->dlink = M.dlink;
      M.dlink = F;
      Gadgets::SizeFrame(g, M);
      M.res = 0;
    } else {
      F->methods->DragSelection(F, M);
    }
  } else if (IN(Input::right, M.keys)) {
    if (IN(noselect, F->options)) return;
    if (auto* g = AS<Gadgets::Frame>(child)) F->methods->TrackSelectChild(F, M, g);
    else F->methods->TrackSelection(F, M);
  }
}

void TrackCaret(Panel F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y), top = Top(F, y);
  Tavlin::Defocus();
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Effects::TrackCross(nullptr, keys, X, Y, x, y, F->W, F->H);
  F->focused = true;
  F->focusX = static_cast<INTEGER>(X - x);
  F->focusY = static_cast<INTEGER>(Y - top);
  F->methods->UpdateCaret(F);
  M.res = 0;
  if (keys != Keys(Input::left, Input::middle)) return;
  Objects::Object obj = nullptr;
  Display::Frame sel = nullptr;
  LONGINT objTime = -1, textTime = -1, beg = 0, end = 0;
  Texts::Text text = nullptr;
  GetSelection(obj, sel, objTime);
  Tavlin::GetSelection(text, beg, end, textTime);
  if (obj != nullptr && objTime > textTime) {
    Objects::Object copy = nullptr;
    CopyObjList(Objects::shallow, obj, copy);
    F->methods->InsertFrames(F, F->focusX, F->focusY, copy);
  } else if (textTime > 0 && objTime < textTime && text != nullptr) {
    Objects::NewObj = CopyStretch(text, beg, end);
    Gadgets::Execute("TextFields.MakeCaption", nullptr, M.dlink, nullptr, nullptr);
    Objects::Object cap = Objects::NewObj;
    Objects::NewObj = nullptr;
    if (IsGadget(cap)) Gadgets::Integrate(cap);
  }
}

void SelectHandler(INTEGER, INTEGER, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, SET) {
  if (tmpP == nullptr) return;
  INTEGER top = Top(tmpP, py);
  SelectArea(tmpP, px, py, static_cast<INTEGER>(X - px), static_cast<INTEGER>(Y - top), W, H);
  sx = X;
  sy = Y;
  sw = W;
  sh = H;
}

void TrackSelection(Panel F, Tavlin::InputMsg& M) {
  Panel oldP = tmpP;
  tmpP = F;
  px = static_cast<INTEGER>(M.x + F->X);
  py = static_cast<INTEGER>(M.y + F->Y);
  sx = M.X;
  sy = M.Y;
  sw = sh = 2;
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  {
    struct Back {
      Panel p;
      ~Back() { tmpP = p; }
    } back{oldP};
    Effects::SizeRect(nullptr, keys, X, Y, sx, sy, sw, sh, &SelectHandler);
  }
  M.res = 0;
  InterclickAction(F, keys);
}

void TrackSelectChild(Panel F, Tavlin::InputMsg& M, Gadgets::Frame child) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y), top = Top(F, y);
  ResetHull(F);
  if (Selected(child)) {
    SelectOne(F, child, Display::deselect, x, top, 0);
    Objects::Object rest = nullptr;
    GetPanelSelection(F, rest);
    if (rest == nullptr) F->time = 0;
  } else {
    SelectOne(F, child, Display::select, x, top, 0);
    F->time = Tavlin::Time();
  }
  GrowHull(F, child->X, child->Y, child->W, child->H);
  DrawHull(F);
  M.res = 0;
  INTEGER X = M.X, Y = M.Y;
  bool left = false;
  SET sum = FollowMouse(M.keys, X, Y, true, left);
  if (left) {
    M.X = X;
    M.Y = Y;
    M.keys = sum;
    F->methods->TrackSelection(F, M);
    return;
  }
  InterclickAction(F, sum);
}

void NewLocateMsg(Panel F, INTEGER x, INTEGER y, Display::LocateMsg& M) {
  if (LocateChildren(F, x, y, M, true)) return;
  if (Effects::Inside(M.X, M.Y, x, y, F->W, F->H)) {
    M.loc = F;
    M.u = static_cast<INTEGER>(M.X - x);
    M.v = static_cast<INTEGER>(M.Y - Top(F, y));
    M.res = 0;
  }
}

void NewHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Panel>(obj);
  if (F == nullptr) return;
  if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr)
      NewLocateMsg(F, static_cast<INTEGER>(L->x + F->X), static_cast<INTEGER>(L->y + F->Y), *L);
  } else {
    HALT(42);
  }
}

void DragSelection(Panel F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y), top = Top(F, y);
  Objects::Object list = nullptr;
  GetPanelSelection(F, list);
  INTEGER X = 0, Y = 0, Wd = 0, Ht = 0, count = 0;
  BoundingBox(list, X, Y, Wd, Ht, count);
  if (count == 0 || Wd == 0 || Ht == 0) return;
  INTEGER rx = static_cast<INTEGER>(x + X), ry = static_cast<INTEGER>(top + Y);
  INTEGER ox = rx, oy = ry;
  // MoveRect reads and snaps the mouse where the drag starts.
  SET keys = 0;
  INTEGER MX = 0, MY = 0;
  Effects::MoveRect(nullptr, keys, MX, MY, rx, ry, Wd, Ht);
  M.res = 0;
  Display::Frame target = nullptr;
  INTEGER u = 0, v = 0;
  {
    Objects::Handler saved = F->handle;
    struct Back {
      Panel F;
      Objects::Handler h;
      ~Back() { F->handle = h; }
    } back{F, saved};
    F->handle = &NewHandler;
    Gadgets::ThisFrame(MX, MY, target, u, v);
  }
  if (target == nullptr) return;
  auto drop = [&](Objects::Object what) {
    Display::ConsumeMsg C{};
    C.id = Display::drop;
    C.F = target;
    C.u = static_cast<INTEGER>(u + rx - MX);
    C.v = static_cast<INTEGER>(v + ry - MY);
    C.obj = what;
    C.res = -32768;
    Display::Broadcast(C);
  };
  if (keys == Keys(Input::middle, Input::right)) {
    Objects::Object copy = nullptr;
    CopyObjList(Objects::shallow, list, copy);
    drop(copy);
  } else if (keys == Keys(Input::middle, Input::left)) {
    drop(list);
  } else if (keys == Keys(Input::middle)) {
    F->hullX1 = Clamp16(X);
    F->hullY1 = Clamp16(Y);
    F->hullX2 = Clamp16(LONGINT(X) + Wd - 1);
    F->hullY2 = Clamp16(LONGINT(Y) + Ht - 1);
    TranslateChildren(F, list, count, static_cast<INTEGER>(rx - ox), static_cast<INTEGER>(ry - oy));
  }
}

void ConsumeChar(Panel F, Tavlin::InputMsg& M) {
  int ch = ORD(M.ch);
  M.res = 0;
  using Tavlin::keyUp, Tavlin::keyDown, Tavlin::keyRight, Tavlin::keyLeft;
  if (ch == keyUp || ch == keyDown || ch == keyRight || ch == keyLeft) {
    Objects::Object list = nullptr;
    GetPanelSelection(F, list);
    if (list == nullptr) return;
    INTEGER X = 0, Y = 0, Wd = 0, Ht = 0, count = 0;
    BoundingBox(list, X, Y, Wd, Ht, count);
    F->hullX1 = Clamp16(X);
    F->hullY1 = Clamp16(Y);
    F->hullX2 = Clamp16(LONGINT(X) + Wd - 1);
    F->hullY2 = Clamp16(LONGINT(Y) + Ht - 1);
    INTEGER dX = ch == keyRight ? 1 : ch == keyLeft ? -1 : 0;
    INTEGER dY = ch == keyUp ? 1 : ch == keyDown ? -1 : 0;
    TranslateChildren(F, list, count, dX, dY);
    return;
  }
  Objects::NewObj = nullptr;
  Tavlin::Defocus();
  Gadgets::Execute("TextFields.MakeCaption", F, M.dlink, nullptr, nullptr);
  auto* cap = AS<Gadgets::Frame>(Objects::NewObj);
  Objects::NewObj = nullptr;
  if (cap == nullptr) return;
  cap->slink = nullptr;
  F->methods->InsertFrames(F, F->focusX, F->focusY, cap);
  if (!IsChild(F, cap)) return;
  Tavlin::InputMsg I = M;
  I.F = cap;
  I.res = -1;
  Deliver(F, cap, I, static_cast<INTEGER>(M.x + F->X), Top(F, static_cast<INTEGER>(M.y + F->Y)));
}

void CopyOver(Panel F, Texts::Text text, LONGINT beg, LONGINT end) {
  Texts::Text T = CopyStretch(text, beg, end);
  Tavlin::Defocus();
  Objects::NewObj = T;
  Gadgets::Execute("TextFields.MakeCaption", nullptr, nullptr, nullptr, nullptr);
  auto* cap = AS<Gadgets::Frame>(Objects::NewObj);
  Objects::NewObj = nullptr;
  if (cap == nullptr) return;
  cap->slink = nullptr;
  F->methods->InsertFrames(F, F->focusX, F->focusY, cap);
}

// ---------------------------------------------------------------------------
// The handler

namespace {

void CaretOff(Panel F) {
  if (!F->focused) return;
  F->focused = false;
  F->methods->UpdateCaret(F);
}

// The gadgets that show an announced model have drawn themselves again: what
// lies in front of each of them is drawn again too.
void RestoreAboveViews(Panel F, const Gadgets::UpdateMsg& U, INTEGER x, INTEGER y) {
  if (U.obj == nullptr || IS<Display::FrameDesc>(U.obj)) return;
  Display3::Mask R = nullptr;
  int n = 0;
  for (Display::Frame c = F->dsc; c != nullptr && n < kMaxChildren; c = c->next, ++n) {
    auto* g = AS<Gadgets::Frame>(c);
    if (g == nullptr || Transparent(g) || g->obj == nullptr) continue;
    bool shown = false;
    int k = 0;
    for (Objects::Object o = U.obj; o != nullptr && !shown && k < kMaxChildren; o = o->slink, ++k)
      shown = g->obj == o;
    if (!shown) continue;
    if (R == nullptr) R = PanelMask(F, x, y, U.dlink);
    if (R == nullptr) return;
    RestoreAboveArea(F, g, x, y, g->X, g->Y, g->W, g->H, U.dlink, R);
  }
}

void ChildTarget(Panel F, Display::FrameMsg& M, INTEGER x, INTEGER y) {
  auto* c = M.F;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen && Transparent(c)) {
      Display3::Mask R = PanelMask(F, x, y, M.dlink);
      if (R != nullptr) F->methods->RestoreArea(F, x, y, c->X, c->Y, c->W, c->H, R, M.dlink);
      D->res = 0;
    } else if (D->device == Display::screen && IsGadget(c)) {
      // The child draws over what lies in front of it: that is drawn again.
      INTEGER u = c->X, v = c->Y, w = c->W, h = c->H;
      if (D->id == Display::area)
        ClipAgainst(u, v, w, h, static_cast<INTEGER>(c->X + D->u), static_cast<INTEGER>(c->Y + c->H - 1 + D->v),
                    D->w, D->h);
      ToChildren(F, M);
      Display3::Mask R = PanelMask(F, x, y, M.dlink);
      if (R != nullptr && w > 0 && h > 0) RestoreAboveArea(F, c, x, y, u, v, w, h, M.dlink, R);
    } else {
      ToChildren(F, M);
    }
  } else if (IS<Display3::UpdateMaskMsg>(M)) {
    if (F->mask != nullptr) {
      UpdateMasks(F, true, false);
      M.res = 0;
    } else {
      Display3::UpdateMaskMsg U{};
      U.F = F;
      U.res = -32768;
      Display::Broadcast(U);
      if (F->mask != nullptr) M.res = 0;
    }
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    HandleChildAdjust(F, *Mo);
  } else if (auto* P = AS<Gadgets::PriorityMsg*>(&M)) {
    Priority(F, P->F, P->id, P->passon);
    P->res = 0;
  } else if (auto* C = AS<Display::ControlMsg*>(&M)) {
    ToChildren(F, M);
    if (C->id == Display::remove) {
      F->methods->RemoveFrames(F, C->F);
      C->res = 0;
    }
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if (S->id == Display::select) {
      F->time = Tavlin::Time();
      ToChildren(F, M);
    } else if (S->id == Display::deselect) {
      ToChildren(F, M);
      Objects::Object rest = nullptr;
      GetPanelSelection(F, rest);
      if (rest == nullptr) F->time = 0;
    }
  } else if (auto* Cm = AS<Display::ConsumeMsg*>(&M)) {
    ToChildren(F, M);
    if (Cm->res < 0 && !IN(noinsert, F->options)) {
      F->methods->InsertFrames(F, static_cast<INTEGER>(c->X + Cm->u), static_cast<INTEGER>(c->Y + c->H - 1 + Cm->v),
                               Cm->obj);
      Cm->res = 0;
    }
  } else {
    ToChildren(F, M);
  }
}

void SelfTarget(Panel F, Display::FrameMsg& M, INTEGER x, INTEGER y) {
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen) {
      Display3::Mask R = PanelMask(F, x, y, M.dlink);
      if (R == nullptr) return;
      if (D->id == Display::area && D->F == F)
        F->methods->RestoreArea(F, x, y, D->u, D->v, D->w, D->h, R, M.dlink);
      else
        F->methods->RestoreArea(F, x, y, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H, R, M.dlink);
    } else if (D->device == Display::printer) {
      PrintPanel(F, D->x, D->y, M.dlink);
    }
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M)) {
    F->mask = O->M;
    UpdateMasks(F, false, true);
    O->res = 0;
  } else if (IS<Display3::UpdateMaskMsg>(M)) {
    F->mask = RectMask(F->W, F->H);
    UpdateMasks(F, false, true);
    M.res = 0;
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr && Effects::Inside(L->X, L->Y, x, y, F->W, F->H)) Locate(F, *L);
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if (S->id == Display::get) {
      Objects::Object list = nullptr;
      if (F->time != 0 && F->time > S->time) GetPanelSelection(F, list);
      if (list != nullptr) {
        S->obj = list;
        S->sel = F;
        S->time = F->time;
      } else {
        ToChildren(F, M);
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    if (IN(noinsert, F->options)) {
      ToChildren(F, M);
    } else if (C->id == Display::drop && C->F == F) {
      F->methods->InsertFrames(F, C->u, C->v, C->obj);
      C->res = 0;
    } else if (C->id == Display::integrate && F->focused) {
      Tavlin::Defocus();
      F->methods->InsertFrames(F, F->focusX, F->focusY, C->obj);
      C->res = 0;
      F->focusX = newfocusX;
      F->focusY = newfocusY;
      F->focused = true;
      F->methods->UpdateCaret(F);
    } else {
      ToChildren(F, M);
    }
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) Adjust(F, x, y, *Mo);
    else ToChildren(F, M);
  } else if (IS<Display::ControlMsg>(M)) {
    ToChildren(F, M);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    auto* f = AS<Display::Frame>(U->obj);
    if (U->obj == F) {
      Gadgets::framehandle(F, M);
    } else if (IsGadget(f) && IsChild(F, f)) {
      ToChildren(F, M);
      int n = 0;
      for (Objects::Object o = f; o != nullptr && n < kMaxChildren; o = o->slink, ++n) {
        auto* g = AS<Display::Frame>(o);
        if (g == nullptr || !IsChild(F, g)) continue;
        Display3::Mask R = PanelMask(F, x, y, M.dlink);
        if (R == nullptr) break;
        if (Transparent(g)) F->methods->RestoreArea(F, x, y, g->X, g->Y, g->W, g->H, R, M.dlink);
        else RestoreAboveArea(F, g, x, y, g->X, g->Y, g->W, g->H, M.dlink, R);
      }
    } else {
      ToChildren(F, M);
      RestoreAboveViews(F, *U, x, y);
    }
  } else if (auto* TC = AS<Tavlin::ControlMsg*>(&M)) {
    if (TC->id == Tavlin::neutralize) {
      SetChildren(F, x, y, Display::deselect);
      F->time = 0;
      CaretOff(F);
    } else if (TC->id == Tavlin::defocus) {
      CaretOff(F);
    }
    ToChildren(F, M);
  } else if (auto* TCo = AS<Tavlin::ConsumeMsg*>(&M)) {
    if (F->focused) {
      CopyOver(F, TCo->text, TCo->beg, TCo->end);
      M.res = 0;
    } else {
      ToChildren(F, M);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track && Effects::Inside(I->X, I->Y, x, y, F->W, F->H)) {
      bool border = Effects::InBorder(I->X, I->Y, x, y, F->W, F->H);
      if (I->keys == 0 || I->keys == SETOF(Input::left) || !border) {
        if (!IN(Gadgets::selected, F->state)) F->methods->TrackMouse(F, *I);
      } else {
        Gadgets::framehandle(F, M);
      }
    } else if (I->id == Tavlin::consume && F->focused) {
      F->methods->ConsumeChar(F, *I);
    } else {
      ToChildren(F, M);
    }
  } else if (M.F == F) {
    Gadgets::framehandle(F, M);
  } else {
    ToChildren(F, M);
  }
}

void LinkMsg(Panel F, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) M.Enum("Picture");
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get || M.id == Objects::set) {
    if (!STREQ(M.name, "Picture")) {
      Gadgets::framehandle(F, M);
    } else if (M.id == Objects::get) {
      M.obj = F->pict;
      M.res = 0;
    } else if (M.obj == nullptr) {
      SetBackdrop(F, nullptr);
      M.res = 0;
    } else if (auto* P = AS<Pictures::Picture>(M.obj)) {
      SetBackdrop(F, P);
      M.res = 0;
    }
  } else {
    HALT(99);
  }
}

}  // namespace

namespace {

// Messages after which the children are as they were: redrawing an area of
// the panel itself, locating and masks. Any other one may have moved, sized,
// added or taken away children, by whatever way, so the index goes.
bool KeepsChildren(Panel F, Objects::ObjMsg& M) {
  if (auto* D = AS<Display::DisplayMsg*>(&M)) return D->F == F && D->id == Display::area;
  return IS<Display::LocateMsg>(M) || IS<Display3::UpdateMaskMsg>(M) || IS<Display3::OverlapMsg>(M);
}

void Handle(Panel F, Objects::ObjMsg& M);

}  // namespace

void PanelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Panel>(obj);
  if (F == nullptr) return;
  if (KeepsChildren(F, M)) {
    Handle(F, M);
    return;
  }
  DropIndex(F);
  Handle(F, M);
  DropIndex(F);
}

namespace {

void Handle(Panel F, Objects::ObjMsg& M) {
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    if (fm->res >= 0) return;
    INTEGER mx = fm->x, my = fm->y;
    INTEGER x = static_cast<INTEGER>(mx + F->X), y = static_cast<INTEGER>(my + F->Y);
    if (fm->F != nullptr && fm->F != F && !IsChild(F, fm->F)) ToChildren(F, *fm);
    else if (fm->F != nullptr && fm->F != F) ChildTarget(F, *fm, x, y);
    else SelfTarget(F, *fm, x, y);
    fm->x = mx;
    fm->y = my;
  } else if (auto* am = AS<Objects::AttrMsg*>(&M)) {
    PanelAttr(F, *am);
  } else if (auto* file = AS<Objects::FileMsg*>(&M)) {
    if (file->id == Objects::load) LoadPanel(F, *file);
    else if (file->id == Objects::store) StorePanel(F, *file);
  } else if (auto* cm = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<PanelDesc>(F, *cm, [&](PanelDesc* copy) {
      CopyPanel(*cm, F, copy);
    });
  } else if (auto* bm = AS<Objects::BindMsg*>(&M)) {
    // Binding is stamped on its way: a panel met again passes it on no more.
    bool seen = bm->stamp != 0 && F->stamp == bm->stamp;
    Gadgets::framehandle(F, M);
    if (seen) return;
    Objects::Nesting nest;
    if (!nest.ok()) return;
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) Send(c, *bm);
    if (F->pict != nullptr) Send(F->pict, *bm);
    else Gadgets::BindObj(F->keptPict, bm->lib);
  } else if (auto* lm = AS<Objects::LinkMsg*>(&M)) {
    LinkMsg(F, *lm);
  } else if (auto* fd = AS<Objects::FindMsg*>(&M)) {
    FindObj(F, *fd);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands

namespace {

bool ScanName(char* name, int cap) {
  Attributes::Scanner S{};
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name) return false;
  COPY(S.s, name, cap);
  return true;
}

void Prioritise(INTEGER id) {
  Objects::Object obj = nullptr;
  Display::Frame sel = nullptr;
  LONGINT time = -1;
  GetSelection(obj, sel, time);
  if (time <= 0) return;
  int n = 0;
  for (Objects::Object o = obj; o != nullptr && n < kMaxChildren; ++n) {
    Objects::Object next = o->slink;
    if (auto* f = AS<Display::Frame>(o)) {
      Gadgets::PriorityMsg P{};
      P.F = f;
      P.id = id;
      P.passon = true;
      P.res = -32768;
      Display::Broadcast(P);
    }
    o = next;
  }
}

}  // namespace

void ToFront() { Prioritise(0); }
void ToBack() { Prioritise(1); }

void ChangeBackdrop() {
  char name[128];
  if (!ScanName(name, 128)) return;
  Pictures::Picture P = OpenPicture(name);
  if (P == nullptr) {
    Texts::WriteString(W, "  picture not found");
    Texts::WriteLn(W);
    ToLog();
  }
  Objects::Object obj = nullptr;
  Display::Frame sel = nullptr;
  LONGINT time = -1;
  GetSelection(obj, sel, time);
  if (time <= 0 || obj == nullptr) {
    Texts::WriteString(W, "  no selection");
    Texts::WriteLn(W);
    ToLog();
    return;
  }
  int n = 0;
  for (Objects::Object o = obj; o != nullptr && n < kMaxChildren; ++n) {
    Objects::Object next = o->slink;
    if (auto* F = AS<Panel>(o)) {
      SetBackdrop(F, P);
      Gadgets::Update(F);
    }
    o = next;
  }
}

void Align() {
  char key[32];
  if (!ScanName(key, 32)) key[0] = 0;
  Objects::Object obj = nullptr;
  Display::Frame sel = nullptr;
  LONGINT time = -1;
  GetSelection(obj, sel, time);
  if (time <= 0 || obj == nullptr) {
    Texts::WriteString(W, "  no selection ");
    Texts::WriteLn(W);
    ToLog();
    return;
  }
  INTEGER bX = 0, bY = 0, bW = 0, bH = 0, count = 0;
  BoundingBox(obj, bX, bY, bW, bH, count);
  bool vertical = STREQ(key, "vertical") || STREQ(key, "verticalcenter");
  constexpr int kMaxAlign = 1024;
  Display::Frame order[kMaxAlign];
  int n = 0;
  INTEGER maxW = 0, maxH = 0;
  for (Objects::Object o = obj; o != nullptr && n < kMaxAlign; o = o->slink) {
    auto* f = AS<Display::Frame>(o);
    if (f == nullptr) continue;
    maxW = Max(maxW, f->W);
    maxH = Max(maxH, f->H);
    // Before every placed frame with an equal key.
    int at = 0;
    while (at < n && (vertical ? order[at]->Y > f->Y : order[at]->X < f->X)) ++at;
    for (int k = n; k > at; --k) order[k] = order[k - 1];
    order[at] = f;
    ++n;
  }
  LONGINT c = STREQ(key, "vertical") ? LONGINT(bY) + bH - 1 : bX;
  for (int i = 0; i < n; ++i) {
    Display::Frame f = order[i];
    LONGINT X = f->X, Y = f->Y, Wn = f->W, Hn = f->H;
    if (STREQ(key, "left")) X = bX;
    else if (STREQ(key, "right")) X = LONGINT(bX) + bW - f->W;
    else if (STREQ(key, "top")) Y = LONGINT(bY) + bH - f->H;
    else if (STREQ(key, "bottom")) Y = bY;
    else if (STREQ(key, "width")) Wn = maxW;
    else if (STREQ(key, "height")) Hn = maxH;
    else if (STREQ(key, "size")) Wn = maxW, Hn = maxH;
    else if (STREQ(key, "verticalcenter")) X = bX + DIV<LONGINT>(maxW, 2) - DIV<LONGINT>(f->W, 2);
    else if (STREQ(key, "horizontalcenter")) Y = LONGINT(bY) + bH - DIV<LONGINT>(maxH, 2) - DIV<LONGINT>(f->H, 2);
    else if (STREQ(key, "horizontal")) X = c, c += f->W;
    else if (STREQ(key, "vertical")) c -= f->H, Y = c + 1;
    Display::ModifyMsg M{};
    M.F = f;
    M.id = Display::move;
    M.mode = Display::display;
    M.X = Clamp16(X);
    M.Y = Clamp16(Y);
    M.W = Clamp16(Wn);
    M.H = Clamp16(Hn);
    M.dX = static_cast<INTEGER>(M.X - f->X);
    M.dY = static_cast<INTEGER>(M.Y - f->Y);
    M.dW = static_cast<INTEGER>(M.W - f->W);
    M.dH = static_cast<INTEGER>(M.H - f->H);
    M.res = -32768;
    Display::Broadcast(M);
  }
}

void Recall() {
  if (recall == nullptr) return;
  Objects::Object copy = nullptr;
  CopyObjList(Objects::deep, recall, copy);
  if (copy == nullptr) return;
  Display::ConsumeMsg C{};
  C.id = Display::integrate;
  C.F = nullptr;
  C.obj = copy;
  C.res = -32768;
  Display::Broadcast(C);
}

// ---------------------------------------------------------------------------
// The module

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Effects::Body();
  Gadgets::Body();
  Printer3::Body();
  Pictures::Body();
  Texts::OpenWriter(W);
  defaultgrid = 2;
  methods = new MethodsDesc();
  methods->RestoreBackGround = &RestoreBackGround;
  methods->RestoreCaret = &RestoreCaret;
  methods->RestoreArea = &RestoreArea;
  methods->UpdateCaret = &UpdateCaret;
  methods->TrackCaret = &TrackCaret;
  methods->TrackSelection = &TrackSelection;
  methods->TrackSelectChild = &TrackSelectChild;
  methods->DragSelection = &DragSelection;
  methods->TrackMouse = &TrackMouse;
  methods->ConsumeChar = &ConsumeChar;
  methods->TranslateToGadget = &TranslateToGadget;
  methods->AcceptChild = &AcceptChild;
  methods->InsertChild = &InsertChild;
  methods->InsertFrames = &InsertFrames;
  methods->RemoveChild = &RemoveChild;
  methods->RemoveFrames = &RemoveFrames;
}

namespace {
const char* const generators[] = {"NewPanel", "NewPictPanel"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Explain", &Explain},         {"NewPanel", &NewPanel},
                                   {"NewPictPanel", &NewPictPanel}, {"ToFront", &ToFront},
                                   {"ToBack", &ToBack},           {"ChangeBackdrop", &ChangeBackdrop},
                                   {"Align", &Align},             {"Recall", &Recall}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Panels
