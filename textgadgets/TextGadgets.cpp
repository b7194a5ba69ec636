// Text gadgets: line formatting with fonts, styles, tabs and embedded
// gadgets, drawing and locating through the shared method block, the text
// gadget's handler, the paragraph style gadget and the command control.
#include "textgadgets/TextGadgets.hpp"

#include <cstdio>

#include <algorithm>
#include <optional>
#include <vector>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/TextRuns.hpp"

namespace TextGadgets {

namespace TG0 = TextGadgets0;
using TG0::Line;
using TG0::Box;
using TG0::Loc;
using Messages::Send;

TG0::MethodBlock methods;
Hook popupHook, macroHook;
Fonts::Font lastfont, lastlib;
Fonts::CharDesc dummy;
SET BoxPat[12];
Fonts::Font stylefnt;

namespace {

constexpr CHAR CR = 0x0D, TAB = 0x09, BLANK = 0x20, NEWSTYLE = 0x0A;
constexpr INTEGER kBoxW = 12, kBoxDsr = 3, kBoxAsr = 12;
constexpr INTEGER kLineDsr = 3, kLineAsr = 10;  // an empty line: 13 pixels high
constexpr INTEGER kDefaultWidth = 1024;
constexpr INTEGER kEndW = 5;      // width of the end of a line when located
constexpr INTEGER kBlack = 15;
constexpr INTEGER kPastEdge = 64;  // a glyph starting this far right of an edge cannot reach it
constexpr INTEGER kMarkerW = 7, kMarkerH = 4;
constexpr SET kStyleMarker = 0x0010FFFF;

bool done = false;

// No object: the stand-in a font gives for a code it lacks.
Fonts::CharDesc none{};

// The answer of a dynamic cast, kept for the last object asked: the lines of
// a frame ask for the same frame and style again and again (the kept pointer
// holds its object, so no other object takes its address).
template <typename T, typename O>
T Cached(O* o) {
  static O* last = nullptr;
  static T answer = nullptr;
  if (o != last) {
    last = o;
    answer = AS<T>(o);
  }
  return answer;
}

Frame Gadget(TG0::Frame F) { return Cached<Frame>(F); }
Style AsStyle(Objects::Object o) { return Cached<Style>(o); }
INTEGER Bottom(Line L) { return INTEGER(L->y - L->dsr); }

// The next box of a line being formatted, reusing the list.
Box NextBox(Line L, Box used) {
  Box b = used == nullptr ? L->box : used->next;
  if (b != nullptr) return b;
  b = new TG0::BoxDesc;
  if (used == nullptr) L->box = b;
  else used->next = b;
  return b;
}

void CutAfter(Line L, Box b) {
  if (b == nullptr) L->box = nullptr;
  else b->next = nullptr;
}

// A line's fields before its layout, the style's mode, left and width found.
void StartLine(TG0::Frame F, Line L, INTEGER asr, INTEGER dsr, SET& mode, INTEGER& left, INTEGER& W) {
  L->blanks = 0;
  L->w = 0;
  L->asr = asr;
  L->dsr = dsr;
  L->len = 0;
  L->eot = false;
  L->styleLine = false;
  CurStyle(F, L, mode, left, W);
}

// The last place where a line being laid out can break, after a blank or a
// tab: what the line held up to there.
struct BreakPoint {
  LONGINT len = -1;
  INTEGER w = 0, asr, dsr;
  Box box = nullptr;
  bool broke = false;  // the line ended at a character or gadget that did not fit
  BreakPoint(INTEGER a, INTEGER d) : asr(a), dsr(d) {}
  // The line can break after its first n characters, width wide, used its last box.
  void At(Line L, INTEGER width, LONGINT n, Box used) {
    w = width;
    asr = L->asr;
    dsr = L->dsr;
    len = n;
    ++L->blanks;
    box = used;
  }
  // Ends the line: one that broke goes back to its last break, or without a
  // place to break loses what did not fit; the boxes after its last are cut.
  void End(Line L, Box used) const {
    if (broke) {
      if (len > 0) {
        --L->blanks;
        L->w = w;
        L->asr = asr;
        L->dsr = dsr;
        L->len = len;
        used = box;
      } else {
        --L->len;
      }
    }
    CutAfter(L, used);
    L->h = INTEGER(L->asr + L->dsr);
  }
};

bool HidesControls(TG0::Frame F) {
  Frame G = Gadget(F);
  return G != nullptr && IN(hideControls, G->control);
}

// What a character of a text is.
enum class Kind { none, ch, frame, other };
struct Item {
  Kind kind = Kind::none;
  TextRuns::Glyph g{};
  Display::Frame f = nullptr;
  Fonts::Font font = nullptr;
};

// The font a library is, or none. The answers for the last few libraries
// are kept, as the characters of a run share their library and the pieces of
// a text mix a few (the kept pointers hold their libraries, so none of them
// is collected and its address taken by another library).
Fonts::Font FontOf(Objects::Library lib) {
  constexpr int kKept = 4;
  static Objects::Library libs[kKept];
  static Fonts::Font fonts[kKept];
  static int next = 0, hit = 0;
  if (libs[hit] == lib) return fonts[hit];
  for (int k = 0; k < kKept; ++k)
    if (libs[k] == lib) return fonts[hit = k];
  hit = next;
  libs[hit] = lib;
  fonts[hit] = AS<Fonts::Font>(lib);
  next = (next + 1) % kKept;
  return fonts[hit];
}

// The advances of the characters of printer metric fonts, asked of each
// font once per character code; a few fonts are kept, as lines mix them.
class MetricAdvances {
 public:
  // Character ch's advance in metric font lib; false when lib has none.
  bool Get(Objects::Library lib, CHAR ch, INTEGER& dx) {
    Entry& e = EntryOf(lib);
    int k = ORD(ch);
    if (e.state[k] == kUnknown) {
      Objects::Object obj = nullptr;
      lib->GetObj(lib, INTEGER(k), obj);
      auto* c = AS<Fonts::Char>(obj);
      e.state[k] = c != nullptr ? kKnown : kNone;
      e.dx[k] = c != nullptr ? c->dx : INTEGER(0);
    }
    dx = e.dx[k];
    return e.state[k] == kKnown;
  }
  void Clear() {
    for (Entry& e : entries_) e.lib = nullptr;
  }

 private:
  static constexpr BYTE kUnknown = 0, kKnown = 1, kNone = 2;
  struct Entry {
    Objects::Library lib = nullptr;
    BYTE state[256] = {};
    INTEGER dx[256] = {};
  };
  Entry& EntryOf(Objects::Library lib) {
    for (Entry& e : entries_)
      if (e.lib == lib) return e;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    e = Entry{};
    e.lib = lib;
    return e;
  }
  static constexpr int kEntries = 4;
  Entry entries_[kEntries];
  int next_ = 0;
};

MetricAdvances advances;

// The printer widths of the characters of one raster font as the layout
// counts them: the advance of its printer metric font where that has the
// character, else the screen advance scaled; found for every code at once,
// kept while the font, its metric font and the units stay.
class PrinterWidths {
 public:
  // The widths for the characters of table, metric the font's metric font.
  const INTEGER* For(const Fonts::Box* table, Objects::Library metric) {
    if (table != table_ || metric != metric_ || Display::Unit != dUnit_ || Printer::Unit != pUnit_) {
      table_ = table;
      metric_ = metric;
      dUnit_ = Display::Unit;
      pUnit_ = Printer::Unit;
      for (int k = 0; k < 256; ++k) {
        INTEGER dx = 0;
        pw_[k] = metric != nullptr && advances.Get(metric, CHR(k), dx) ? dx : Dev(table[k].dx);
      }
    }
    return pw_;
  }
  void Clear() { table_ = nullptr; }

 private:
  const Fonts::Box* table_ = nullptr;
  Objects::Library metric_ = nullptr;
  LONGINT dUnit_ = 0, pUnit_ = 0;
  INTEGER pw_[256] = {};
};

PrinterWidths printerWidthsOf;

// What character ch of library lib is, face the metrics of lib.
Item Classify(Objects::Library lib, const TextRuns::Face& face, CHAR ch) {
  Item it;
  if (lib == nullptr) return it;
  if (auto* font = FontOf(lib)) {
    it.g = face.Get(ch);
    if (it.g.pat == nullptr && it.g.dx == 0 && it.g.w == 0) return it;
    it.kind = Kind::ch;
    it.font = font;
    return it;
  }
  Objects::Object obj = nullptr;
  lib->GetObj(lib, INTEGER(ORD(ch)), obj);
  if (obj == nullptr) return it;
  if (auto* f = AS<Display::Frame>(obj)) {
    it.kind = Kind::frame;
    it.f = f;
  } else if (auto* c = AS<Fonts::Char>(obj)) {
    it.kind = Kind::ch;
    it.g = TextRuns::Of(c);
  } else {
    it.kind = Kind::other;
  }
  return it;
}

Item Classify(const TextRuns::Reader& rd, CHAR ch) { return Classify(rd.Lib(), rd.Looks(), ch); }

// The looks of a run of characters of one library, colour and offset, found
// once for the run; a character of a raster font is taken from its table.
struct RunLooks {
  Objects::Library lib;
  Fonts::Font font;
  const Fonts::Box* table;  // only a font has one
  const TextRuns::Face& face;
  BYTE col;
  SHORTINT voff;
  explicit RunLooks(const TextRuns::Reader& rd)
      : lib(rd.Lib()), font(lib != nullptr ? FontOf(lib) : nullptr), table(rd.Looks().Table()),
        face(rd.Looks()), col(rd.Col()), voff(rd.Voff()) {}
  Item Of(CHAR ch) const {
    if (table != nullptr) {
      const Fonts::Box& b = table[ORD(ch)];
      if (b.pat != nullptr) return {Kind::ch, {b.dx, b.x, b.y, b.pat[0], b.pat[1], b.pat}, nullptr, font};
    }
    return Classify(lib, face, ch);
  }
};

// One reader kept for the lines of a text read one after another: the
// layout of a frame's lines, and then their drawing, each go on where the
// line before ended, or near it, without searching the text's pieces again,
// while no text changes. Lines read while it is in use (an embedded gadget
// drawn from within a line) get a reader of their own.
class SharedReader {
 public:
  bool Busy() const { return busy_; }
  TextRuns::Reader& Take(Texts::Text T, LONGINT pos) {
    busy_ = true;
    if (rd_.has_value() && T_ == T && changes_ == Texts::changes) {
      rd_->SeekNear(pos);
    } else {
      rd_.emplace(T, pos, &none);
      T_ = T;
      changes_ = Texts::changes;
    }
    return *rd_;
  }
  void Give() { busy_ = false; }
  void Clear() { T_ = nullptr; }

 private:
  std::optional<TextRuns::Reader> rd_;
  Texts::Text T_ = nullptr;
  LONGINT changes_ = 0;
  bool busy_ = false;
};

SharedReader shared;

// The reader of one line at pos of T: the shared one when it is free.
class LineReader {
 public:
  LineReader(Texts::Text T, LONGINT pos) {
    if (shared.Busy()) {
      own_.emplace(T, pos, &none);
      rd_ = &*own_;
    } else {
      rd_ = &shared.Take(T, pos);
    }
  }
  ~LineReader() {
    if (!own_.has_value()) shared.Give();
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  TextRuns::Reader& operator*() const { return *rd_; }
  TextRuns::Reader* operator->() const { return rd_; }

 private:
  TextRuns::Reader* rd_ = nullptr;
  std::optional<TextRuns::Reader> own_;
};

// The style found last and the piece its search started from: a search from
// a later piece of the same text ends there while no text changes, so the
// lines of a frame, formatted one after another, find theirs in a few steps.
struct StyleMemo {
  Texts::Text T = nullptr;
  LONGINT changes = 0;
  Texts::Piece from = nullptr;
  Style style = nullptr;
};

StyleMemo styleMemo;

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

INTEGER Dev(LONGINT x) { return Gadgets::P(x); }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }
INTEGER Below(INTEGER a, INTEGER b) { return a < b ? INTEGER(b - a) : INTEGER(0); }
INTEGER Above(INTEGER a, INTEGER b) { return a > b ? INTEGER(a - b) : INTEGER(0); }

void ClearCache() {
  lastfont = nullptr;
  lastlib = nullptr;
  advances.Clear();
  printerWidthsOf.Clear();
  shared.Clear();
  styleMemo = StyleMemo{};
}

BOOLEAN Visible(TG0::Frame F, Objects::Object f) {
  if (IS<ControlDesc>(f)) return !HidesControls(F);
  if (auto* S = AS<Style>(f)) return IN(pageBreak, S->mode) || !HidesControls(F);
  return true;
}

BOOLEAN PrintVisible(TG0::Frame, Objects::Object f) { return !IS<ControlDesc>(f); }

// The object of an embedded piece, as the text's finder hands it out.
Objects::Object PieceObj(Texts::Piece p) {
  if (p->obj != nullptr || p->lib == nullptr) return p->obj;
  Files::Rider r{};
  CHAR c = 0;
  Files::Set(r, p->file, p->off);
  Files::Read(r, c);
  Objects::Object obj = nullptr;
  p->lib->GetObj(p->lib, INTEGER(ORD(c)), obj);
  return obj;
}

namespace {

// Walks back from piece start of T to the first piece that is a style: the
// layout of a line finds its style in the pieces before it, however long the
// text before them is.
Style StyleFrom(Texts::Text T, Texts::Piece start) {
  const bool memo = styleMemo.T == T && styleMemo.changes == Texts::changes;
  Style found = nullptr;
  for (Texts::Piece p = start; p != nullptr; p = p->prev) {
    if (memo && p == styleMemo.from) {
      found = styleMemo.style;
      break;
    }
    if (p != T->trailer && p->lib != nullptr && FontOf(p->lib) == nullptr) {
      if (auto* S = AsStyle(PieceObj(p))) {
        found = S;
        break;
      }
    }
    if (p->prev == T->trailer || p->prev == start) break;
  }
  styleMemo = {T, Texts::changes, start, found};
  return found;
}

}  // namespace

Style FindStyle(Texts::Text T, LONGINT pos) {
  if (T == nullptr || pos < 0) return nullptr;
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  return StyleFrom(T, R.piece);
}

void CurStyle(TG0::Frame, Line L, SET& mode, INTEGER& left, INTEGER& width) {
  if (auto* S = AsStyle(L->style)) {
    mode = S->mode;
    left = S->left;
    width = S->width;
  } else {
    mode = SETOF(flushLeft);
    left = 0;
    width = kDefaultWidth;
  }
}

void Lookup(Fonts::Font fnt, CHAR ch, INTEGER& minY, INTEGER& maxY, INTEGER& dx, INTEGER& y,
            INTEGER& h) {
  if (fnt != lastfont) {
    lastfont = fnt;
    lastlib = Printer::GetMetric(fnt);
  }
  Objects::Object obj = nullptr;
  if (lastlib != nullptr) {
    lastlib->GetObj(lastlib, INTEGER(ORD(ch)), obj);
    if (auto* c = AS<Fonts::Char>(obj)) {
      minY = lastlib->minY;
      maxY = lastlib->maxY;
      dx = c->dx;
      y = c->y;
      h = c->h;
    }
    return;
  }
  if (fnt == nullptr) return;
  fnt->GetObj(fnt, INTEGER(ORD(ch)), obj);
  if (auto* c = AS<Fonts::Char>(obj)) {
    minY = Dev(fnt->minY);
    maxY = Dev(fnt->maxY);
    dx = Dev(c->dx);
    y = Dev(c->y);
    h = Dev(c->h);
  }
}

INTEGER Voff(Display::Frame f) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("LineupHY", A.name);
  A.res = -1;
  Send(f, A);
  if (A.res >= 0 && A.class_ == Objects::Int) return INTEGER(-A.i);
  return 0;
}

void TabSize(Objects::Object style, INTEGER x, INTEGER& dx, INTEGER& pdx) {
  auto* S = AS<Style>(style);
  if (S == nullptr || S->noTabs <= 0 || !IN(flushLeft, S->mode)) return;
  for (int k = 0; k < S->noTabs; ++k) {
    if (S->tabs[k] >= x) {
      dx = INTEGER(S->tabs[k] - x + 1);
      pdx = Dev(dx);
      return;
    }
  }
}

void PrinterTabSize(Objects::Object style, INTEGER px, INTEGER& dx, INTEGER& pdx) {
  auto* S = AS<Style>(style);
  if (S == nullptr || S->noTabs <= 0 || !IN(flushLeft, S->mode)) return;
  INTEGER x = Display::Unit == 0 ? px : INTEGER(LONGINT(px) * Printer::Unit / Display::Unit);
  for (int k = 0; k < S->noTabs; ++k) {
    if (S->tabs[k] > x) {
      dx = INTEGER(S->tabs[k] - x + 1);
      pdx = Dev(dx);
      return;
    }
  }
}

BOOLEAN InSync(TG0::Frame, Line L1, Line L2) {
  return L1->style == L2->style || L2->styleLine;
}

// ---------------------------------------------------------------------------
// Line layout

void Format(TG0::Frame F, LONGINT pos, Line L) {
  if (Gadget(F) == nullptr) return;
  Texts::Text T = F->text;
  if (pos < 0 || pos > T->len) HALT(99);
  LineReader rd(T, pos);
  L->style = StyleFrom(T, rd->Piece());
  SET mode = 0;
  INTEGER left = 0, W = 0;
  StartLine(F, L, kLineAsr, kLineDsr, mode, left, W);
  auto* style = AsStyle(L->style);
  bool wys = style != nullptr && IN(wysiwyg, style->mode);
  const bool printerWidths = style == nullptr || wys;
  LONGINT pW = Dev(W), px = 0;
  Fonts::Font prev = nullptr;
  BreakPoint br(kLineAsr, kLineDsr);
  Box used = nullptr;
  // One character of a run; true where the line ends.
  auto step = [&](CHAR ch, const Item& it, INTEGER voff) -> bool {
    if (it.kind == Kind::none) return false;
    if (it.kind == Kind::ch) {
      INTEGER w = INTEGER(it.g.dx);
      if (voff != 0) {
        if (voff + it.g.y < 0) L->dsr = Max(L->dsr, INTEGER(-(voff + it.g.y)));
        L->asr = Max(Max(L->asr, 0), INTEGER(voff + it.g.y + it.g.h));
      }
      // The printer's width counts only where the style asks for it.
      INTEGER pw = 0;
      if (it.font != nullptr && it.font != prev) {
        L->dsr = Max(L->dsr, INTEGER(-it.font->minY));
        L->asr = Max(L->asr, INTEGER(it.font->maxY * 120 / 100));
        prev = it.font;
        if (printerWidths) {
          pw = Dev(w);
          INTEGER a = 0, b = 0, y = 0, h = 0;
          Lookup(it.font, ch, a, b, pw, y, h);
        }
      } else if (printerWidths) {
        pw = Dev(w);
        INTEGER dx = 0;
        if (lastlib != nullptr && advances.Get(lastlib, ch, dx)) pw = dx;
      }
      if (ch == CR) {
        L->blanks = 0;
        return true;
      }
      if (w <= 0) {
        L->dsr = Max(L->dsr, kBoxDsr);
        L->asr = Max(L->asr, kBoxAsr);
        L->w = INTEGER(L->w + kBoxW);
        px += Dev(kBoxW);
        return false;
      }
      if (ch == TAB) {
        TabSize(style, L->w, w, pw);
        px = Dev(L->w + w) - pw;
      }
      if ((L->w + w > W || px + pw > pW) && L->len != 1) {
        br.broke = true;
        return true;
      }
      if (ch == BLANK || ch == TAB) {
        br.At(L, L->w, L->len, used);
      }
      L->w = INTEGER(L->w + w);
      px += pw;
    } else if (it.kind == Kind::frame) {
      Display::Frame f = it.f;
      INTEGER w = Visible(F, f) ? f->W : INTEGER(0);
      auto* S = AS<Style>(f);
      if (S != nullptr && L->len != 1) {
        --L->len;
        return true;
      }
      LONGINT pw = wys ? Dev(w) : 0;
      if (S == nullptr && L->len != 1 && (L->w + w > W || px + pw > pW)) {
        br.broke = true;
        return true;
      }
      Box b = NextBox(L, used);
      used = b;
      b->offset = L->len - 1;
      b->frame = f;
      px += pw;
      L->w = INTEGER(L->w + w);
      INTEGER v = INTEGER(Voff(f) + voff);
      b->y = v;
      L->dsr = Max(L->dsr, v < 0 ? INTEGER(kBoxDsr - v) : kBoxDsr);
      L->asr = Max(Max(L->asr, 0), INTEGER(v + f->H));
      if (S != nullptr) {
        S->text = T;
        L->blanks = 0;
        L->styleLine = true;
        L->style = S;
        if (HidesControls(F) && !IN(pageBreak, S->mode)) L->dsr = L->asr = 0;
        return true;
      }
    } else {
      L->dsr = Max(L->dsr, kBoxDsr);
      L->asr = Max(L->asr, kBoxAsr);
      L->w = INTEGER(L->w + kBoxW);
      px += Dev(kBoxW);
    }
    return false;
  };
  // Run by run; the reader is left after the last character the line took.
  for (bool ended = false; !ended;) {
    const CHAR* s = nullptr;
    LONGINT n = 0;
    if (!rd->Run(s, n)) {
      ++L->len;
      L->blanks = 0;
      L->eot = true;
      break;
    }
    const RunLooks looks(*rd);
    const Fonts::Box* table = looks.voff == 0 ? looks.table : nullptr;
    LONGINT k = 0;
    while (k < n) {
      if (table != nullptr && looks.font == prev) {
        // Characters and blanks that only widen the line, as long as it has
        // room, counted as step counts them. The font was met before on
        // this line, so the metric font at hand is its own.
        const INTEGER* pws = printerWidths ? printerWidthsOf.For(table, lastlib) : nullptr;
        INTEGER w = L->w;
        LONGINT len = L->len, x = px;
        for (; k < n; ++k) {
          const CHAR ch = s[k];
          const Fonts::Box& b = table[ORD(ch)];
          if (b.pat == nullptr || b.dx <= 0 || ch == CR || ch == TAB) break;
          const INTEGER pw = pws != nullptr ? pws[ORD(ch)] : INTEGER(0);
          if (w + b.dx > W || x + pw > pW) break;
          ++len;
          if (ch == BLANK) {
            br.At(L, w, len, used);
          }
          w = INTEGER(w + b.dx);
          x += pw;
        }
        L->w = w;
        L->len = len;
        px = x;
        if (k == n) break;
      }
      const CHAR ch = s[k++];
      ++L->len;
      if (step(ch, looks.Of(ch), looks.voff)) {
        ended = true;
        break;
      }
    }
    rd->Skip(k);
  }
  br.End(L, used);
}

void PrintFormat(TG0::Frame F, LONGINT pos, Line L, BOOLEAN& pagebreak) {
  pagebreak = false;
  if (Gadget(F) == nullptr) return;
  Texts::Text T = F->text;
  if (pos < 0 || pos > T->len) HALT(99);
  L->style = FindStyle(T, pos);
  SET mode = 0;
  INTEGER left = 0, W = 0;
  StartLine(F, L, Dev(kLineAsr), Dev(kLineDsr), mode, left, W);
  auto* style = AsStyle(L->style);
  bool wys = style != nullptr && IN(wysiwyg, style->mode);
  LONGINT pW = Dev(W), sx = 0;
  BreakPoint br(L->asr, L->dsr);
  Box used = nullptr;
  TextRuns::Reader rd(T, pos, &none);
  CHAR ch = 0;
  for (;;) {
    if (!rd.Next(ch)) {
      ++L->len;
      L->blanks = 0;
      L->eot = true;
      break;
    }
    ++L->len;
    Item it = Classify(rd, ch);
    INTEGER voff = rd.Voff();
    if (it.kind == Kind::none) continue;
    if (it.kind == Kind::ch) {
      INTEGER minY = 0, maxY = 0, dx = Dev(it.g.dx), y = Dev(it.g.y), h = Dev(it.g.h);
      if (it.font != nullptr) {
        minY = Dev(it.font->minY);
        maxY = Dev(it.font->maxY);
        Lookup(it.font, ch, minY, maxY, dx, y, h);
      }
      INTEGER pv = Dev(voff);
      L->dsr = Max(L->dsr, INTEGER(-minY));
      if (pv + y < 0) L->dsr = Max(L->dsr, INTEGER(-(pv + y)));
      L->asr = Max(L->asr, Max(maxY, 0));
      L->asr = Max(L->asr, INTEGER(pv + y + h));
      if (ch == CR) {
        L->blanks = 0;
        break;
      }
      INTEGER sw = wys ? INTEGER(it.g.dx) : INTEGER(0);
      if (ch == TAB) {
        INTEGER tdx = INTEGER(it.g.dx);
        PrinterTabSize(style, L->w, tdx, dx);
        sw = tdx;
      }
      if ((L->w + dx > pW || sx + sw > W) && L->len != 1) {
        br.broke = true;
        break;
      }
      if (ch == BLANK || ch == TAB) {
        br.At(L, L->w, rd.Pos() - pos, used);
      }
      L->w = INTEGER(L->w + dx);
      sx += sw;
    } else if (it.kind == Kind::frame) {
      Display::Frame f = it.f;
      if (IS<ControlDesc>(f)) continue;
      auto* S = AS<Style>(f);
      if (S != nullptr && L->len != 1) {
        --L->len;
        break;
      }
      INTEGER pw = S != nullptr ? INTEGER(0) : Dev(f->W);
      INTEGER sw = wys && S == nullptr ? f->W : INTEGER(0);
      if (S == nullptr && L->len != 1 && (L->w + pw > pW || sx + sw > W)) {
        br.broke = true;
        break;
      }
      Box b = NextBox(L, used);
      used = b;
      b->offset = L->len - 1;
      b->frame = f;
      L->w = INTEGER(L->w + pw);
      sx += sw;
      if (S != nullptr) {
        S->text = T;
        L->blanks = 0;
        L->styleLine = true;
        L->style = S;
        L->asr = L->dsr = 0;
        if (IN(pageBreak, S->mode)) pagebreak = true;
        break;
      }
      INTEGER v = Dev(Voff(f) + voff);
      b->y = v;
      L->dsr = Max(L->dsr, v < 0 ? INTEGER(Dev(kBoxDsr) - v) : Dev(kBoxDsr));
      L->asr = Max(L->asr, INTEGER(v + Dev(f->H)));
    } else {
      L->dsr = Max(L->dsr, Dev(kBoxDsr));
      L->asr = Max(L->asr, Dev(kBoxAsr));
      L->w = INTEGER(L->w + Dev(kBoxW));
      sx += kBoxW;
    }
  }
  br.End(L, used);
}

namespace {

void Param(INTEGER width, INTEGER w, INTEGER n, SET mode, bool clamp, INTEGER& dx, INTEGER& spc,
           INTEGER& rest) {
  INTEGER free = INTEGER(width - w);
  if (IN(centred, mode)) dx = DIV<INTEGER>(free, 2);
  else if (IN(flushRight, mode)) dx = free;
  else dx = 0;
  if (clamp && dx < 0) dx = 0;
  if (IN(block, mode) && n > 0) {
    spc = DIV<INTEGER>(free, n);
    rest = MOD<INTEGER>(free, n);
  } else {
    spc = 0;
    rest = 0;
  }
}

}  // namespace

void DisplayParam(TG0::Frame F, Line L, INTEGER& left, INTEGER& dx, INTEGER& width, INTEGER& spc,
                  INTEGER& rest) {
  SET mode = 0;
  CurStyle(F, L, mode, left, width);
  Param(width, L->w, L->blanks, mode, true, dx, spc, rest);
  if (L->styleLine) {
    left = 0;
    dx = 0;
  }
  LONGINT n = L->blanks > 0 ? L->blanks : 0;
  L->startX = INTEGER(F->left + left + dx);
  L->endX = INTEGER(std::min<LONGINT>(F->W - F->right, LONGINT(F->left) + left + dx + L->w + spc * n + rest + 5));
}

void PrintParam(TG0::Frame F, Line L, INTEGER& left, INTEGER& dx, INTEGER& width, INTEGER& spc,
                INTEGER& rest) {
  SET mode = 0;
  CurStyle(F, L, mode, left, width);
  width = Dev(width);
  Param(width, L->w, L->blanks, mode, false, dx, spc, rest);
  if (L->styleLine) {
    left = 0;
    dx = 0;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER cx, INTEGER cy,
                 INTEGER cw, INTEGER ch) {
  TG0::ClipAgainst(X, Y, W, H, cx, cy, cw, ch);
}

void Background(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                INTEGER W, INTEGER H) {
  if (IN(Gadgets::transparent, F->state) || M == nullptr) return;
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  Display3::AdjustMask(M, INTEGER(x + X), INTEGER(y + F->H - 1 + Y), W, H);
  if (M->cw > 0 && M->ch > 0) {
    Tavlin::RemoveMarks(M->cx, M->cy, M->cw, M->ch);
    INTEGER R = F->W, S = F->H;
    bool isFlat = IN(TG0::flat, F->options);
    if (IN(TG0::scrollBar, F->options)) {
      if (isFlat) {
        Display3::ReplConst(M, Display3::textbackC, x, y, TG0::barW, S, Display::replace);
        Display3::ReplConst(M, F->col, INTEGER(x + 15), y, INTEGER(R - 15), S, Display::replace);
      } else {
        Display3::ReplConst(M, Display3::textbackC, INTEGER(x + 1), INTEGER(y + 1), TG0::barW, INTEGER(S - 1), Display::replace);
        Display3::ReplConst(M, F->col, INTEGER(x + 15), y, INTEGER(R - 16), S, Display::replace);
        Display3::Rect3D(M, Display3::topC, Display3::bottomC, x, y, R, S, 1, Display::replace);
      }
    } else if (isFlat) {
      Display3::ReplConst(M, F->col, x, y, R, S, Display::replace);
    } else {
      Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, F->col, x, y, R, S, 1, Display::replace);
    }
  }
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

void RestoreFrame(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                  Display::Frame f, Objects::Object dlink) {
  Display3::EnumRect(M, X, Y, f->W, f->H, [&](INTEGER X1, INTEGER Y1, INTEGER W1, INTEGER H1) {
    ClipAgainst(X1, Y1, W1, H1, M->cx, M->cy, M->cw, M->ch);
    if (W1 <= 0 || H1 <= 0) return;
    Display::DisplayMsg D{};
    D.F = f;
    D.x = INTEGER(X - f->X);
    D.y = INTEGER(Y - f->Y);
    D.res = -1;
    D.device = Display::screen;
    D.id = Display::area;
    D.u = INTEGER(X1 - X);
    D.v = INTEGER(Y1 + 1 - Y - f->H);
    D.w = W1;
    D.h = H1;
    D.dlink = dlink;
    Objects::Stamp(D);
    Gadgets::Send(F, x, y, f, D);
  });
}

namespace {

// A part of a line to draw: len characters from pos, the pen at pen there,
// drawn from the character at from on (0: all of them, on the background
// of the whole line); for lines without embedded objects or widened blanks.
struct Part {
  LONGINT pos;
  INTEGER pen;
  LONGINT len, from;
};

// Draws line L at org as DisplayLine does, or only the part given.
void DrawLine(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
              Objects::Object dlink, const Part* part) {
  if (M == nullptr) return;
  INTEGER cx0 = M->cx, cy0 = M->cy, cw0 = M->cw, ch0 = M->ch;
  INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
  DisplayParam(F, L, left, dx, width, spc, rest);
  INTEGER base = INTEGER(x + F->left + left + dx);
  INTEGER cx = base, by = INTEGER(y + F->H - 1 + L->y);
  auto* style = AsStyle(L->style);
  LONGINT d = (L->from > 0 && spc + rest == 0 && (style == nullptr || IN(flushLeft, style->mode))) ? L->from : 0;
  LONGINT p = org, count = L->len;
  if (part != nullptr) {
    p = part->pos;
    cx = part->pen;
    count = part->len;
    d = part->from;
  }
  // The characters go to the screen in runs of one colour, drawn before
  // anything else is.
  Display::PatternRun run;
  auto flush = [&]() { Display3::CopyPatterns(M, run); };
  auto pattern = [&](LONGINT col, Display::Pattern pat, INTEGER px, INTEGER py) {
    if (pat == nullptr) return;
    if (!run.Takes(col, Display::paint)) flush();
    run.Add(col, Display::paint, pat, px, py);
  };
  // The line's strip is drawn as the frame draws its background (a page's
  // picture, say), so that a line drawn alone looks as the frame drawn whole.
  auto backFromPen = [&]() {
    flush();
    F->methods->Background(F, M, x, y, INTEGER(cx - x), Bottom(L), F->W, L->h);
  };
  if (d == 0 && !F->backDrawn) F->methods->Background(F, M, x, y, F->left, Bottom(L), F->W, L->h);
  Display3::AdjustMask(M, INTEGER(x + F->left), y, INTEGER(F->W - F->right - F->left), F->H);
  const INTEGER clipL = M->cx, clipR = INTEGER(M->cx + M->cw);
  INTEGER n = L->blanks;
  Box b = L->box;
  bool ended = false;
  // One character of a run at p; true where the line ends.
  auto step = [&](CHAR ch, const Item& it, BYTE col, SHORTINT voff) -> bool {
    if (it.kind == Kind::ch && ch == CR && it.font != nullptr) {
      if (p == d) backFromPen();
      ended = true;
      return true;
    }
    if (it.kind == Kind::none) return false;
    if (it.kind == Kind::ch) {
      if (ch == BLANK) {
        if (p == d) backFromPen();
        cx = INTEGER(cx + it.g.dx);
        if (n > 0) cx = INTEGER(cx + spc);
        --n;
        if (rest > 0) {
          ++cx;
          --rest;
        }
        return false;
      }
      if (it.g.dx <= 0) {
        if (p == d) backFromPen();
        pattern(kBlack, dummy.pat, cx, INTEGER(by - kBoxDsr));
        cx = INTEGER(cx + kBoxW);
        return false;
      }
      INTEGER adv = INTEGER(it.g.dx);
      if (ch == TAB) {
        INTEGER pdx = 0;
        TabSize(L->style, INTEGER(cx - base), adv, pdx);
      }
      if (p == d) backFromPen();
      if (p >= d && it.g.pat != nullptr)
        pattern(col % 256, it.g.pat, INTEGER(cx + it.g.x), INTEGER(by + voff + it.g.y));
      cx = INTEGER(cx + adv);
    } else if (it.kind == Kind::frame) {
      Display::Frame f = it.f;
      if (b == nullptr || b->frame != f) {
        HALT(99);
        return false;
      }
      flush();
      if (Visible(F, f)) {
        Display::ControlMsg C{};
        C.id = Display::restore;
        C.res = -1;
        C.F = nullptr;
        C.x = INTEGER(cx - f->X);
        C.y = INTEGER(by + b->y - f->Y);
        C.dlink = dlink;
        Objects::Stamp(C);
        Gadgets::Send(F, x, y, f, C);
        b->x = INTEGER(cx - x);
        if (p >= d) {
          if (p == d) backFromPen();
          RestoreFrame(F, M, x, y, cx, INTEGER(by + b->y), f, dlink);
        }
        cx = INTEGER(cx + f->W);
      } else {
        b->x = -1;
        if (p == d) backFromPen();
      }
      b = b->next;
    } else {
      pattern(kBlack, dummy.pat, cx, INTEGER(by - kBoxDsr));
      cx = INTEGER(cx + kBoxW);
    }
    return false;
  };
  // Past the right edge nothing more of the line can show: the walk ends
  // there unless an embedded frame is still to come, whose place is kept.
  const INTEGER edge = INTEGER(std::min<LONGINT>(LONGINT(M->cx) + M->cw + kPastEdge, 32767));
  {
    LineReader rd(F->text, p);
    for (LONGINT left = count; left > 0 && !ended && (cx <= edge || b != nullptr);) {
      const CHAR* s = nullptr;
      LONGINT m = 0;
      if (!rd->Run(s, m)) {
        if (p == d) backFromPen();
        ended = true;
        break;
      }
      const RunLooks looks(*rd);
      if (m > left) m = left;
      LONGINT k = 0;
      while (k < m && (cx <= edge || b != nullptr)) {
        if (looks.table != nullptr) {
          // Characters drawn as they are; before the place drawing starts
          // they only move the pen, and at it step clears the rest.
          INTEGER pen = cx;
          const LONGINT p0 = p - k;
          const LONGINT py = LONGINT(by) + looks.voff;
          if (!run.Takes(looks.col, Display::paint)) flush();
          for (; k < m; ++k) {
            const CHAR ch = s[k];
            const Fonts::Box& g = looks.table[ORD(ch)];
            if (g.pat == nullptr || p0 + k == d) break;
            if (ch == BLANK && spc + rest == 0) {
              // A blank that is not widened only moves the pen.
              pen = INTEGER(pen + g.dx);
              --n;
              continue;
            }
            if (g.dx <= 0 || ch == CR || ch == TAB || ch == BLANK) break;
            // Glyphs wholly beside the clip would draw nothing.
            const INTEGER gx = INTEGER(pen + g.x);
            if (p0 + k > d && gx < clipR && gx + g.pat[0] > clipL) {
              if (run.n == Display::PatternRun::kMax) flush();  // an empty run takes any colour
              run.Add(looks.col, Display::paint, g.pat, gx, INTEGER(py + g.y));
            }
            pen = INTEGER(pen + g.dx);
          }
          cx = pen;
          p = p0 + k;
          if (k == m) break;
        }
        const CHAR ch = s[k++];
        bool stop = step(ch, looks.Of(ch), looks.col, looks.voff);
        ++p;
        if (stop) break;
      }
      rd->Skip(k);
      left -= k;
    }
  }
  if (!ended) backFromPen();
  flush();
  M->cx = cx0;
  M->cy = cy0;
  M->cw = cw0;
  M->ch = ch0;
}

// Whether glyph g, drawn at a pen on a base line, stays inside its advance
// and the strip asr above and dsr below the base line.
bool InCell(const Fonts::Box& g, INTEGER asr, INTEGER dsr) {
  return g.x >= 0 && g.x + g.pat[0] <= g.dx && g.y >= -dsr && g.y + g.pat[1] <= asr;
}

// Moves pen over the characters of rd up to to as DisplayLine moves it on a
// line whose blanks are not widened, stopping before a line end or before
// the first character whose advance would end right of limit; rd is left at
// the character it stopped before. False where a character on the way is no
// glyph of a raster font at no vertical offset drawn inside its cell
// (InCell): a tab, an embedded object or a missing glyph moves the pen
// otherwise.
bool PlainPen(TextRuns::Reader& rd, LONGINT to, INTEGER limit, INTEGER asr, INTEGER dsr, INTEGER& pen) {
  while (rd.Pos() < to) {
    const CHAR* s = nullptr;
    LONGINT n = 0;
    if (!rd.Run(s, n)) return false;
    const Fonts::Box* table = rd.Looks().Table();
    if (table == nullptr || rd.Voff() != 0 || FontOf(rd.Lib()) == nullptr) return false;
    n = std::min(n, to - rd.Pos());
    LONGINT k = 0;
    for (; k < n; ++k) {
      const CHAR ch = s[k];
      const Fonts::Box& g = table[ORD(ch)];
      if (ch == CR) break;
      if (g.pat == nullptr || g.dx <= 0 || ch == TAB || !InCell(g, asr, dsr)) return false;
      if (pen + g.dx > limit) break;
      pen = INTEGER(pen + g.dx);
    }
    rd.Skip(k);
    if (k < n) return true;
  }
  return true;
}

// Whether the next character of rd, drawn on its line, reaches no pixel
// left of its pen: a line end, or a glyph of a raster font that starts
// inside its cell.
bool StartsAtPen(TextRuns::Reader& rd) {
  const CHAR* s = nullptr;
  LONGINT n = 0;
  if (!rd.Run(s, n)) return true;
  const Fonts::Box* table = rd.Looks().Table();
  if (table == nullptr || rd.Voff() != 0 || FontOf(rd.Lib()) == nullptr) return false;
  const Fonts::Box& g = table[ORD(s[0])];
  return s[0] == CR || (g.pat != nullptr && g.x >= 0);
}

}  // namespace

void DisplayLine(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
                 Objects::Object dlink) {
  DrawLine(F, M, x, y, org, L, dlink, nullptr);
}

BOOLEAN ShiftLine(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
                  LONGINT oldOrg, Line O, LONGINT same, Objects::Object dlink) {
  const TG0::MethodBlock m = F->methods;
  if (M == nullptr || m->DisplayLine != &DisplayLine || m->Background != &Background) return false;
  if (L->box != nullptr || O->box != nullptr || L->styleLine || O->styleLine || L->style != O->style) return false;
  if (L->y != O->y || L->asr != O->asr || L->dsr != O->dsr || L->h != O->h) return false;
  // The strip of the line lies inside the frame's border.
  if (Bottom(L) < 2 - F->H || Bottom(L) + L->h > 0) return false;
  auto* style = AsStyle(L->style);
  if (style != nullptr && !IN(flushLeft, style->mode)) return false;
  // Pens as DisplayLine sets them, no blank widened, both lines at one start.
  INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
  DisplayParam(F, O, left, dx, width, spc, rest);
  const INTEGER oldBase = INTEGER(x + F->left + left + dx);
  if (spc + rest != 0) return false;
  DisplayParam(F, L, left, dx, width, spc, rest);
  const INTEGER base = INTEGER(x + F->left + left + dx);
  if (spc + rest != 0 || base != oldBase || base < x + 1) return false;
  // [a, b): the unchanged text both lines hold.
  Texts::Text T = F->text;
  const LONGINT a = std::max({org, oldOrg, same}), b = std::min({org + L->len, oldOrg + O->len, T->len});
  if (a >= b) return false;
  INTEGER xn = base, xo = base;
  {
    TextRuns::Reader rn(T, org, &none), ro(T, oldOrg, &none);
    if (!PlainPen(rn, a, 32767, L->asr, L->dsr, xn) || rn.Pos() != a) return false;
    if (!PlainPen(ro, a, 32767, L->asr, L->dsr, xo) || ro.Pos() != a) return false;
  }
  // What moves: the cells from a on that both lines show whole.
  const INTEGER R = INTEGER(std::min(x + F->W - F->right, x + F->W - 1)), s = INTEGER(xn - xo);
  INTEGER xc = xo;
  TextRuns::Reader rd(T, a, &none);
  if (!PlainPen(rd, b, INTEGER(R - std::max<INTEGER>(s, 0)), L->asr, L->dsr, xc)) return false;
  const LONGINT c = rd.Pos();
  if (c == a) return false;
  if (c < oldOrg + O->len && !StartsAtPen(rd)) return false;
  Effects::FadeMouse();
  const INTEGER by = INTEGER(y + F->H - 1 + Bottom(L));
  // The frame shows whole, and the strip lies inside it.
  if (s != 0) Display::CopyBlock(xo, by, xc - xo, L->h, xo + s, by, Display::replace);
  // The characters before a, through a clip that ends where the moved ones
  // begin, and the line from c on.
  if (a > org) {
    const INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
    Display3::AdjustMask(M, x, by, INTEGER(xn - x), L->h);
    const Part before{org, base, a - org, 0};
    DrawLine(F, M, x, y, org, L, dlink, &before);
    M->cx = cx;
    M->cy = cy;
    M->cw = cw;
    M->ch = ch;
  }
  const Part after{c, INTEGER(xc + s), org + L->len - c, c};
  DrawLine(F, M, x, y, org, L, dlink, &after);
  return true;
}

// ---------------------------------------------------------------------------
// Locating

namespace {

// Widths of the characters of one line, as locating counts them.
struct Walker {
  TG0::Frame F;
  Line L;
  INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
  TextRuns::Reader rd;
  CHAR ch = 0;
  Item it;
  bool end = false;     // the end of the text or a CR of a font
  bool styleStop = false;
  Walker(TG0::Frame F0, Line L0, LONGINT org) : F(F0), L(L0), rd(F0->text, org, &none) {
    L->style = FindStyle(F->text, org);
    DisplayParam(F, L, left, dx, width, spc, rest);
  }
  INTEGER Start() const { return INTEGER(F->left + left + dx); }
  // The width of the next character; x is the pen relative to the frame.
  INTEGER Next(INTEGER x) {
    styleStop = false;
    if (!rd.Next(ch)) {
      end = true;
      return kEndW;
    }
    it = Classify(rd, ch);
    switch (it.kind) {
      case Kind::none:
        return 0;
      case Kind::ch:
        if (ch == CR && it.font != nullptr) {
          end = true;
          return kEndW;
        }
        if (ch == BLANK) {
          INTEGER w = INTEGER(it.g.dx + spc);
          if (rest > 0) {
            ++w;
            --rest;
          }
          return w;
        }
        if (ch == TAB) {
          INTEGER w = INTEGER(it.g.dx), pdx = 0;
          TabSize(L->style, INTEGER(x - Start()), w, pdx);
          return w;
        }
        return it.g.dx <= 0 ? kBoxW : INTEGER(it.g.dx);
      case Kind::frame:
        if (!Visible(F, it.f)) return 0;
        styleStop = IS<StyleDesc>(it.f);
        return it.f->W;
      default:
        return kBoxW;
    }
  }
};

Line LineAt(TG0::Frame F, LONGINT t, LONGINT& org) {
  org = F->org;
  Line L = F->lines->next;
  while (L->next != F->lines && org + L->len <= t) {
    org += L->len;
    L = L->next;
  }
  return L;
}

}  // namespace

void LocatePos(TG0::Frame F, LONGINT pos, Loc& loc) {
  if (F->lines == nullptr) TG0::FormatFrame(F);
  LONGINT t = std::min(std::max(pos, F->org), F->text->len);
  LONGINT org = 0;
  Line L = LineAt(F, t, org);
  loc.org = loc.pos = org;
  loc.line = L;
  Walker w(F, L, org);
  INTEGER x = w.Start(), dw = 0;
  for (;;) {
    dw = w.Next(x);
    if (w.end || w.styleStop || loc.pos == t) break;
    ++loc.pos;
    x = INTEGER(x + dw);
  }
  loc.x = x;
  loc.dx = dw;
  loc.y = INTEGER(L->y + w.rd.Voff());
}

void LocateChar(TG0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, Loc& loc) {
  if (F->lines == nullptr) TG0::FormatFrame(F);
  LONGINT org = F->org;
  Line L = F->lines->next;
  while (Y < y + F->H + L->y - L->dsr - 1 && L->next != F->lines) {
    org += L->len;
    L = L->next;
  }
  loc.org = loc.pos = org;
  loc.line = L;
  Walker w(F, L, org);
  INTEGER cx = INTEGER(x + w.Start()), dw = 0;
  for (LONGINT i = 0;; ++i) {
    if (i >= L->len) {
      dw = kEndW;
      break;
    }
    dw = w.Next(INTEGER(cx - x));
    if (w.end) {
      dw = kEndW;
      break;
    }
    if (w.it.kind == Kind::ch && w.ch == BLANK && i == L->len - 1 && L->blanks > 0) {
      dw = kEndW;
      break;
    }
    if (X < cx + dw) break;
    ++loc.pos;
    cx = INTEGER(cx + dw);
  }
  loc.x = INTEGER(cx - x);
  loc.dx = dw;
  loc.y = INTEGER(L->y + w.rd.Voff());
}

void LocateString(TG0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, Loc& loc) {
  loc.pos = -1;
  loc.x = 0;
  loc.dx = 0;
  if (F->lines == nullptr) TG0::FormatFrame(F);
  if (Y >= y + F->H) return;
  LONGINT org = F->org;
  Line L = F->lines->next;
  while (Y < y + F->H - 1 + Bottom(L)) {
    if (L->next == F->lines) return;
    org += L->len;
    L = L->next;
  }
  Walker w(F, L, org);
  INTEGER s = w.Start(), e = INTEGER(X - x);
  LONGINT n = L->blanks > 0 ? L->blanks : 0;
  if (e < s || e > s + L->w + w.spc * n + w.rest) return;
  LONGINT endPos = std::min<LONGINT>(org + L->len, F->text->len);
  LONGINT wordPos = org, p = org;
  INTEGER wordX = s, wordEnd = s, cx = s;
  bool inWord = true, afterSep = false;
  while (p < endPos) {
    INTEGER dw = w.Next(cx);
    bool sep = w.it.kind == Kind::ch && ORD(w.ch) <= 0x20;
    if (sep) {
      if (inWord) wordEnd = cx;
      inWord = false;
      afterSep = true;
    } else if (afterSep) {
      if (cx > e) break;
      wordPos = p;
      wordX = cx;
      inWord = true;
      afterSep = false;
    }
    cx = INTEGER(cx + dw);
    if (inWord) wordEnd = cx;
    ++p;
  }
  loc.pos = wordPos;
  loc.line = L;
  loc.x = wordX;
  loc.y = L->y;
  loc.dx = INTEGER(wordEnd - wordX);
  loc.org = org;
}

namespace {

constexpr int kRunMax = 1023;  // characters of one printed run

// Characters of equal looks collected for one printer string.
struct Run {
  char buf[kRunMax + 1];
  int n = 0;
  INTEGER x = 0;
  Fonts::Font font = nullptr;
  SHORTINT voff = 0;
  BYTE col = 0;
  Display3::Mask M = nullptr;
  INTEGER base = 0;
  void Flush() {
    if (n > 0 && font != nullptr) {
      buf[n] = 0;
      Printer3::String(M, col, x, INTEGER(base + Dev(voff)), font, buf, Display::paint);
    }
    n = 0;
  }
  void Start(INTEGER px) {
    Flush();
    x = px;
  }
};

}  // namespace

void PrintLine(TG0::Frame F, Display3::Mask M, INTEGER x, INTEGER, LONGINT org, Line L,
               Objects::Object dlink) {
  L->style = FindStyle(F->text, org);
  INTEGER left = 0, dx = 0, width = 0, spc = 0, rest = 0;
  PrintParam(F, L, left, dx, width, spc, rest);
  INTEGER px = INTEGER(x + dx + Dev(left));
  static Run run;
  Run saved = run;  // a gadget printed in the line may print text of its own
  run.n = 0;
  run.M = M;
  run.base = L->y;
  run.x = px;
  run.font = nullptr;
  INTEGER n = L->blanks;
  Box b = L->box;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, org);
  for (LONGINT i = 0; i < L->len; ++i) {
    Texts::Read(R, ch);
    if (R.eot) break;
    if (auto* font = AS<Fonts::Font>(R.lib)) {
      if (ch == CR) break;
      Objects::Object obj = nullptr;
      font->GetObj(font, INTEGER(ORD(ch)), obj);
      auto* c = AS<Fonts::Char>(obj);
      INTEGER sdx = c != nullptr ? c->dx : INTEGER(0), a = 0, bb = 0, yy = 0, hh = 0;
      INTEGER pdx = Dev(sdx);
      Lookup(font, ch, a, bb, pdx, yy, hh);
      if (font != run.font || R.voff != run.voff || R.col != run.col) {
        run.Start(px);
        run.font = font;
        run.voff = R.voff;
        run.col = R.col;
      }
      if (ch == TAB) {
        run.Flush();
        PrinterTabSize(L->style, INTEGER(px - x - Dev(left)), sdx, pdx);
        px = INTEGER(px + pdx);
        run.x = px;
      } else if (ch == BLANK) {
        run.buf[run.n++] = ' ';
        px = INTEGER(px + pdx);
        run.Flush();
        if (n > 0) px = INTEGER(px + spc);
        --n;
        if (rest > 0) {
          ++px;
          --rest;
        }
        run.x = px;
      } else {
        if (run.n >= kRunMax) run.Start(px);
        run.buf[run.n++] = char(ch);
        px = INTEGER(px + pdx);
      }
      continue;
    }
    Objects::Object obj = nullptr;
    if (R.lib != nullptr) R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
    auto* f = AS<Display::Frame>(obj);
    if (f == nullptr) {
      run.Flush();
      px = INTEGER(px + Dev(kBoxW));
      run.x = px;
      continue;
    }
    if (IS<ControlDesc>(f)) continue;
    if (b == nullptr || b->frame != f) {
      HALT(99);
      continue;
    }
    b->x = px;
    if (!IS<StyleDesc>(f)) {
      run.Flush();
      Display3::OverlapMsg O{};
      Display3::Mask Q = new Display3::MaskDesc;
      Display3::Open(Q);
      Display3::Add(Q, 0, INTEGER(1 - f->H), f->W, f->H);
      O.M = Q;
      O.F = f;
      O.res = -1;
      f->handle(f, O);
      Display::DisplayMsg D{};
      D.device = Display::printer;
      D.id = Display::full;
      D.res = -1;
      D.F = nullptr;
      D.x = px;
      D.y = INTEGER(L->y + b->y);
      D.dlink = F;
      Objects::Object keep = F->dlink;
      F->dlink = dlink;
      Objects::Stamp(D);
      f->handle(f, D);
      F->dlink = keep;
      px = INTEGER(px + Dev(f->W));
      run.x = px;
    }
    b = b->next;
  }
  run.Flush();
  run = saved;
}

// A coloured stretch of text followed by a command control runs the
// control's command when clicked; everything else is the frame's call.
void Call(TG0::Frame F, LONGINT pos, SET keys, Objects::Object dlink) {
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, pos);
  Texts::Read(R, ch);
  while (!R.eot && !IS<Fonts::FontDesc>(R.lib)) Texts::Read(R, ch);
  if (!R.eot && R.col != kBlack) {
    Objects::Object obj = nullptr;
    for (Texts::Read(R, ch); !R.eot; Texts::Read(R, ch)) {
      if (R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib)) {
        R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
        break;
      }
      if (R.col == kBlack) break;
    }
    if (auto* C = AS<Control>(obj)) {
      Objects::AttrMsg A{};
      A.id = Objects::get;
      COPY("Cmd", A.name);
      A.res = -1;
      C->handle(C, A);
      if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) {
        F->dlink = dlink;
        Gadgets::ExecuteAttr(C, "Cmd", F, nullptr, nullptr);
        return;
      }
    }
  }
  TG0::Call(F, pos, keys, dlink);
}

void FindLine(TG0::Frame F, INTEGER y, INTEGER Y, LONGINT& org, Line& line) {
  line = nullptr;
  if (F->lines == nullptr) return;
  org = F->org;
  Line L = F->lines->next;
  while (Y < y + F->H + L->y - L->dsr - 1 && L->next != F->lines) {
    org += L->len;
    L = L->next;
  }
  line = L;
}

void ConvertMsg(const Texts::UpdateMsg& M, INTEGER& id, LONGINT& beg, LONGINT& end) {
  if (M.len == 0) {
    id = 2;
    beg = M.beg;
    end = M.end;
  } else if (M.beg == M.end) {
    id = 1;
    beg = M.beg;
    end = M.beg + M.len;
  } else if (M.len == M.end - M.beg) {
    id = 0;
    beg = M.beg;
    end = M.end;
  } else {
    id = 3;
  }
}

// ---------------------------------------------------------------------------
// The text gadget

void Init(Frame F, Texts::Text T, BOOLEAN note) {
  F->W = 100;
  F->H = 100;
  TG0::InitFrame(F, T);
  F->right = 3;
  F->methods = methods;
  F->control = INCL(F->control, hideControls);
  F->handle = &FrameHandler;
  F->options = INCL(F->options, TG0::formatBefore);
  if (note) {
    F->options |= SETOF(TG0::sizeFollows) | SETOF(TG0::growOnly) | SETOF(TG0::copyText) |
                  SETOF(TG0::formatBefore);
    F->options = EXCL(F->options, TG0::scrollBar);
    F->left = 4;
  }
}

namespace {

void MakeGadget(BOOLEAN note) {
  Texts::Text T = new Texts::TextDesc;
  Texts::Open(T, "");
  Frame F = new FrameDesc;
  Init(F, T, note);
  Objects::NewObj = F;
}

}  // namespace

void New() { MakeGadget(false); }
void NewNote() { MakeGadget(true); }

void ForceString(Display::Frame F, Objects::AttrMsg& M) {
  Gadgets::framehandle(F, M);
  if (M.res < 0) {
    M.class_ = Objects::String;
    M.s[0] = 0;
    M.res = 0;
  }
}

void FrameAttr(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Color", "Flat", "Point", "Locked", "Cmd"}) M.Enum(n);
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("TextGadgets.New", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Color")) {
      M.class_ = Objects::Int;
      M.i = F->col;
      M.res = 0;
    } else if (STREQ(M.name, "Locked") || STREQ(M.name, "Flat")) {
      M.class_ = Objects::Bool;
      M.b = IN(STREQ(M.name, "Locked") ? TG0::readOnly : TG0::flat, F->options);
      M.res = 0;
    } else if (STREQ(M.name, "LineupHY")) {
      Fonts::Font d = Fonts::Default;
      M.class_ = Objects::Int;
      M.i = d != nullptr ? F->H - d->height - F->top - d->minY - 1 : 0;
      M.res = 0;
    } else if (STREQ(M.name, "Cmd") || STREQ(M.name, "Point")) {
      ForceString(F, M);
    } else {
      Gadgets::framehandle(F, M);
    }
    return;
  }
  if (M.id == Objects::set) {
    if (STREQ(M.name, "Color")) {
      if (M.class_ != Objects::Int) return;
      F->col = M.i < 0 ? Display3::textbackC : INTEGER(M.i);
      F->invCol = 15 - F->col > 0 ? INTEGER(15 - F->col) : INTEGER(15);
      M.res = 0;
    } else if (STREQ(M.name, "Locked")) {
      if (M.class_ != Objects::Bool) return;
      SET bits = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::contentsLocked);
      if (M.b) {
        F->options = INCL(F->options, TG0::readOnly);
        F->state |= bits;
      } else {
        F->options = EXCL(F->options, TG0::readOnly);
        F->state &= ~bits;
      }
      M.res = 0;
    } else if (STREQ(M.name, "Flat")) {
      if (M.class_ != Objects::Bool) return;
      F->options = M.b ? INCL(F->options, TG0::flat) : EXCL(F->options, TG0::flat);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1) {
  TG0::CopyFrame(M, F, F1);
  F1->control = F->control;
}

void HandleStyleAdjust(Frame F, Style S) {
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, F->text, 0);
  LONGINT p = -1;
  for (;;) {
    LONGINT at = fd.pos;
    Texts::FindObj(fd, o);
    if (fd.eot) break;
    if (p < 0) {
      if (o == S) p = at;
    } else if (IS<StyleDesc>(o)) {
      Texts::ChangeLooks(F->text, p, at, 0, nullptr, 0, 0);
      return;
    }
  }
  if (p >= 0) Texts::ChangeLooks(F->text, p, F->text->len, 0, nullptr, 0, 0);
}

namespace {

// The first shown position after a change that began before it, as the
// frame's own update would move it.
LONGINT MovedOrg(Frame F, const Texts::UpdateMsg& U) {
  INTEGER op = 0;
  LONGINT beg = 0, end = 0;
  TG0::ConvertMsg(U, op, beg, end);
  LONGINT delta = op == TG0::insert ? end - beg : op == TG0::delete_ ? beg - end : 0;
  // An insertion moves it by its length however far it runs; a deletion
  // that reaches it leaves it at the deletion's start.
  if (op == TG0::insert || end < F->org) return F->org + delta;
  return std::max<LONGINT>(beg, 0);
}

// Shows F from the start of the formatted line that holds p.
void Reanchor(Frame F, LONGINT p) {
  LONGINT s = TG0::LinesUp(F->text, p, 1);
  Line S = new TG0::LineDesc;
  for (;;) {
    F->methods->Format(F, s, S);
    if (S->eot || s + S->len > p) break;
    s += S->len;
  }
  F->org = s;
  F->lines = nullptr;
  F->caretShown = false;
  F->selShown = false;
  Gadgets::Update(F);
}

void SendUpdate(Frame F, Texts::UpdateMsg& U, LONGINT beg, LONGINT end, LONGINT len) {
  Texts::UpdateMsg P = U;
  P.beg = beg;
  P.end = end;
  P.len = len;
  P.res = -1;
  Objects::Stamp(P);
  F->handle(F, P);
}

bool HandleUpdate(Frame F, Texts::UpdateMsg& U) {
  if (U.res >= 0) HALT(99);
  if (U.text != F->text) return false;
  LONGINT span = U.end - U.beg;
  if (U.len != 0 && U.beg != U.end && U.len != span) {
    if (U.len < span) {
      SendUpdate(F, U, U.beg, U.beg + U.len, U.len);
      SendUpdate(F, U, U.beg + U.len, U.end, 0);
    } else {
      SendUpdate(F, U, U.beg, U.end, span);
      SendUpdate(F, U, U.end, U.end, U.len - span);
    }
    return true;
  }
  if (F->lines == nullptr) return false;
  if (U.len == span && U.beg < F->org && F->org < U.end) {
    Reanchor(F, F->org);
    return true;
  }
  if (U.beg < F->org) {
    LONGINT p = MovedOrg(F, U);
    if (FindStyle(F->text, p) != F->lines->next->style) {
      Reanchor(F, p);
      return true;
    }
  }
  return false;
}

void InsertStyle(Frame F) {
  Style S = newStyle();
  if (S->width > F->left + F->W) {
    S->width = INTEGER(F->W - 10 - F->left);
    S->W = S->width;
  }
  Gadgets::Integrate(S);
  if (IN(hideControls, F->control)) {
    F->control = EXCL(F->control, hideControls);
    F->caretShown = false;
    F->lines = nullptr;
    F->selShown = false;
    Gadgets::Update(F);
    TG0::SetCaret(F, F->caret.pos);
  }
}

}  // namespace

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    if (C->stamp == F->stamp && F->dlink != nullptr) {
      C->obj = F->dlink;
      return;
    }
    Frame F1 = new FrameDesc;
    F->stamp = C->stamp;
    F->dlink = F1;
    CopyFrame(*C, F, F1);
    C->obj = F1;
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttr(F, *A);
    return;
  }
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    bool readOnly = IN(TG0::readOnly, F->options);
    if (auto* U = AS<Texts::UpdateMsg*>(&M)) {
      if (HandleUpdate(F, *U)) return;
    } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      if (I->id == Tavlin::consume && F->caretShown) {
        if (I->ch == NEWSTYLE && !readOnly) {
          InsertStyle(F);
          I->res = 0;
          return;
        }
        if (macroHook != nullptr && !readOnly) {
          macroHook(F, *I);
          if (I->res >= 0) return;
        }
      } else if (I->id == Tavlin::track && popupHook != nullptr && !readOnly) {
        popupHook(F, *I);
        if (I->res >= 0) return;
      }
    } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
      if (auto* S = AS<Style>(Mo->F)) {
        TG0::FrameHandler(F, M);
        HandleStyleAdjust(F, S);
        return;
      }
    } else if (auto* Dc = AS<Display::ControlMsg*>(&M)) {
      TG0::FrameHandler(F, M);
      if (Dc->id == 3) {
        F->lines = nullptr;
        ClearCache();
      }
      return;
    }
    if (Fm->F != nullptr && Fm->F != F && !Visible(F, Fm->F)) return;
  }
  TG0::FrameHandler(F, M);
}

// ---------------------------------------------------------------------------
// Paragraph styles

Style newStyle() {
  Style S = new StyleDesc;
  // The page width of the printer; before any printer was opened there is no
  // page, and a style as wide as unstyled lines stands in for it.
  LONGINT w = Display::Unit > 0 ? LONGINT(Printer::FrameW) * Printer::Unit / Display::Unit : 0;
  S->W = INTEGER(w > 0 ? w : kDefaultWidth);
  S->H = 10;
  S->state = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
  S->mode = SETOF(flushLeft) | SETOF(adjust);
  S->left = 0;
  S->width = S->W;
  S->noTabs = 0;
  S->handle = &StyleHandler;
  return S;
}

void NewStyleProc() { Objects::NewObj = newStyle(); }

void NewStyle() { Gadgets::Integrate(newStyle()); }

namespace {

void InsertTab(Style S, LONGINT v) {
  if (v <= 0 || v >= S->width || S->noTabs >= maxTabs) return;
  int k = 0;
  while (k < S->noTabs && S->tabs[k] < v) ++k;
  for (int j = S->noTabs; j > k; --j) S->tabs[j] = S->tabs[j - 1];
  S->tabs[k] = INTEGER(v);
  ++S->noTabs;
}

void ReadTabs(Style S, const char* s) {
  S->noTabs = 0;
  int i = 0;
  while (s[i] != 0 && S->noTabs < maxTabs) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    LONGINT v = 0;
    int digits = 0;
    for (; s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
      if (digits < 6) v = v * 10 + (s[i] - '0');
    if (digits <= 5) InsertTab(S, v);
  }
}

void WriteTabs(Style S, char* s, int cap) {
  int n = 0;
  s[0] = 0;
  for (int k = 0; k < S->noTabs; ++k) {
    char num[16];
    std::snprintf(num, sizeof num, k == 0 ? "%d" : ",%d", S->tabs[k]);
    int len = 0;
    while (num[len] != 0) ++len;
    if (n + len >= cap) break;
    for (int j = 0; j < len; ++j) s[n++] = num[j];
    s[n] = 0;
  }
}

constexpr const char* kStyleBools[] = {"Pagebreak", "WYSIWYG", "Adjust"};
constexpr int kStyleBits[] = {pageBreak, wysiwyg, adjust};

}  // namespace

void StyleAttr(Style S, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Pagebreak", "WYSIWYG", "Adjust", "Tabs", "Left", "Width"}) M.Enum(n);
    Gadgets::framehandle(S, M);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    if (!STREQ(M.name, kStyleBools[k])) continue;
    if (M.id == Objects::get) {
      M.class_ = Objects::Bool;
      M.b = IN(kStyleBits[k], S->mode);
      M.res = 0;
    } else if (M.id == Objects::set && M.class_ == Objects::Bool) {
      S->mode = M.b ? INCL(S->mode, kStyleBits[k]) : EXCL(S->mode, kStyleBits[k]);
      M.res = 0;
    }
    return;
  }
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("TextGadgets.NewStyleProc", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Tabs")) {
      M.class_ = Objects::String;
      WriteTabs(S, M.s, sizeof M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Left") || STREQ(M.name, "Width")) {
      M.class_ = Objects::Int;
      M.i = STREQ(M.name, "Left") ? S->left : S->width;
      M.res = 0;
    } else {
      Gadgets::framehandle(S, M);
    }
    return;
  }
  if (M.id == Objects::set) {
    if (STREQ(M.name, "Tabs")) {
      if (M.class_ != Objects::String) return;
      ReadTabs(S, M.s);
      M.res = 0;
      StyleChange(S);
    } else if (STREQ(M.name, "Left")) {
      if (M.class_ != Objects::Int || M.i < 0) return;
      S->left = INTEGER(M.i);
      M.res = 0;
      StyleChange(S);
    } else if (STREQ(M.name, "Width")) {
      if (M.class_ != Objects::Int || M.i <= 0) return;
      S->width = INTEGER(M.i);
      M.res = 0;
      StyleChange(S);
    } else {
      Gadgets::framehandle(S, M);
    }
  }
}

void RestoreStyle(Style S, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER, INTEGER h) {
  INTEGER m = INTEGER(y + h / 2), l = INTEGER(x + S->left);
  if (IN(pageBreak, S->mode))
    Display3::ReplConst(Q, Display3::FG, l, m, S->width, 1, Display::replace);
  else
    Display3::FillPattern(Q, Display3::FG, Display::grey1, x, y, l, m, S->width, 1, Display::replace);
  if (IN(flushLeft, S->mode)) {
    Display3::ReplConst(Q, Display3::FG, l, m, kMarkerW, kMarkerH, Display::replace);
    if (IN(block, S->mode))
      Display3::ReplConst(Q, Display3::FG, INTEGER(l + S->width - 6), m, kMarkerW, kMarkerH, Display::replace);
    for (int k = 0; k < S->noTabs; ++k)
      Display3::ReplConst(Q, Display3::FG, INTEGER(l + S->tabs[k]), INTEGER(m - 4), 2, kMarkerH, Display::replace);
  } else if (IN(flushRight, S->mode)) {
    Display3::ReplConst(Q, Display3::FG, INTEGER(l + S->width - 6), m, kMarkerW, kMarkerH, Display::replace);
  }
  char name[32] = {};
  if (S->lib != nullptr && S->lib->name[0] != 0) {
    Objects::GetName(S->lib->dict, S->ref, name);
    if (name[0] != 0) {
      char tag[96];
      int n = 0;
      for (int i = 0; S->lib->name[i] != 0 && S->lib->name[i] != '.' && n < 60; ++i) tag[n++] = S->lib->name[i];
      tag[n++] = '.';
      for (int i = 0; name[i] != 0 && n < 95; ++i) tag[n++] = name[i];
      tag[n] = 0;
      if (stylefnt == nullptr) stylefnt = Fonts::This("Default8.Scn.Fnt");
      INTEGER tw = 0, th = 0, td = 0;
      Display3::StringSize(tag, stylefnt, tw, th, td);
      INTEGER tx = INTEGER(l + S->width - tw - 10);
      Display3::ReplConst(Q, Display3::textbackC, tx, y, tw, h, Display::replace);
      Display3::String(Q, kBlack, tx, INTEGER(y + td), stylefnt, tag, Display::paint);
    }
  }
  if (IN(Gadgets::selected, S->state))
    Display3::FillPattern(Q, Display3::white, Display3::selectpat, x, y, l, y, S->width, h, Display::paint);
}

namespace {

// Drags a block of the whole screen with the mouse; bx ends as its last x.
void TrackButton(INTEGER& bx, SET& keys, INTEGER by, INTEGER bw, INTEGER bh, Tavlin::InputMsg& M) {
  Effects::FadeMouse();
  INTEGER X = M.X, Y = M.Y, dx = INTEGER(M.X - bx);
  SET k = M.keys;
  keys = k;
  Display3::ReplConst(nullptr, Display3::invertC, bx, by, bw, bh, Display::invert);
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
    INTEGER nx = INTEGER(X - dx);
    if (nx != bx) {
      Display3::ReplConst(nullptr, Display3::invertC, bx, by, bw, bh, Display::invert);
      bx = nx;
      Display3::ReplConst(nullptr, Display3::invertC, bx, by, bw, bh, Display::invert);
    }
  }
  Display3::ReplConst(nullptr, Display3::invertC, bx, by, bw, bh, Display::invert);
}

void RemoveTab(Style S, int k) {
  for (int j = k; j < S->noTabs - 1; ++j) S->tabs[j] = S->tabs[j + 1];
  --S->noTabs;
}

const SET kMid = SETOF(Input::middle), kMidLeft = SETOF(Input::middle) | SETOF(Input::left);

// The alignment after a click on the left or the right half.
SET Toggled(SET mode, bool leftHalf) {
  SET align = SETOF(flushLeft) | SETOF(centred) | SETOF(flushRight) | SETOF(block);
  SET a = mode & align, rest = mode & ~align;
  SET L = SETOF(flushLeft), C = SETOF(centred), R = SETOF(flushRight), B = L | SETOF(block);
  if (leftHalf) {
    if (a == L) a = C;
    else if (a == C) a = L;
    else if (a == B) a = R;
    else if (a == R) a = B;
  } else {
    if (a == L) a = B;
    else if (a == B) a = L;
    else if (a == C) a = R;
    else if (a == R) a = C;
  }
  return rest | a;
}

}  // namespace

BOOLEAN Highlight(Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                  const Tavlin::InputMsg* start) {
  Display3::ReplConst(Q, Display3::FG, x, y, w, h, Display::invert);
  SET keys = 0, k = 0;
  INTEGER X = 0, Y = 0;
  if (start != nullptr) {
    k = start->keys;
    X = start->X;
    Y = start->Y;
  } else {
    Input::Mouse(k, X, Y);
  }
  keys = k;
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
  }
  Display3::ReplConst(Q, Display3::FG, x, y, w, h, Display::invert);
  return keys == kMid;
}

void TrackStyle(Style S, INTEGER x, INTEGER y, Display3::Mask Q, Tavlin::InputMsg& M) {
  INTEGER X = M.X, Y = M.Y, h = S->H, l = INTEGER(x + S->left), m = INTEGER(y + h / 2);
  SET keys = 0;
  if (Y < m) {
    int hit = -1;
    for (int k = 0; k < S->noTabs && hit < 0; ++k)
      if (l + S->tabs[k] - 2 <= X && X <= l + S->tabs[k] + 4) hit = k;
    if (hit >= 0) {
      INTEGER bx = INTEGER(l + S->tabs[hit]);
      TrackButton(bx, keys, INTEGER(m - 4), 3, kMarkerH, M);
      if (keys == kMid) {
        RemoveTab(S, hit);
        InsertTab(S, bx - x - S->left);
        StyleChange(S);
      }
    } else if (S->noTabs < maxTabs) {
      INTEGER bx = X;
      TrackButton(bx, keys, INTEGER(m - 4), 3, kMarkerH, M);
      if (keys == kMidLeft) {
        InsertTab(S, bx - x - S->left);
        StyleChange(S);
      }
    }
    M.res = 0;
    return;
  }
  if (l <= X && X <= l + kMarkerW) {
    INTEGER bx = l;
    TrackButton(bx, keys, m, kMarkerW, kMarkerH, M);
    if (keys == kMid) {
      INTEGER oldLeft = S->left, oldWidth = S->width;
      S->left = Max(0, INTEGER(bx - x));
      S->width = Max(10, INTEGER(oldLeft + oldWidth - S->left));
      StyleChange(S);
    }
  } else if (l + S->width - 6 <= X && X < l + S->width) {
    INTEGER bx = INTEGER(l + S->width - 6);
    TrackButton(bx, keys, m, kMarkerW, kMarkerH, M);
    if (keys == kMid) {
      S->width = Max(10, INTEGER(bx - x - S->left + 7));
      StyleChange(S);
    }
  } else if (l + kMarkerW < X && X <= l + S->width / 2) {
    if (Highlight(Q, l, m, kMarkerW, kMarkerH, &M)) {
      S->mode = Toggled(S->mode, true);
      StyleChange(S);
    }
  } else if (l + S->width / 2 < X && X < l + S->width - 6) {
    if (Highlight(Q, INTEGER(l + S->width - 6), m, kMarkerW, kMarkerH, &M)) {
      S->mode = Toggled(S->mode, false);
      StyleChange(S);
    }
  } else {
    Gadgets::framehandle(S, M);
    return;
  }
  M.res = 0;
}

void CopyStyle(Objects::CopyMsg& M, Style S, Style S1) {
  S1->mode = S->mode;
  S1->left = S->left;
  S1->width = S->width;
  S1->noTabs = S->noTabs;
  for (int k = 0; k < maxTabs; ++k) S1->tabs[k] = S->tabs[k];
  Gadgets::CopyFrame(M, S, S1);
}

void StyleChange(Style S) {
  Display::ModifyMsg M{};
  M.F = S;
  M.id = Display::move;
  M.mode = Display::display;
  M.X = S->X;
  M.Y = S->Y;
  M.W = INTEGER(S->left + S->width);
  M.H = S->H;
  M.dW = INTEGER(M.W - S->W);
  M.res = -32768;
  Display::Broadcast(M);
}

namespace {

void StoreStyle(Style S, Objects::FileMsg& M) {
  Files::WriteSet(M.R, kStyleMarker);
  Files::WriteSet(M.R, S->mode);
  Files::WriteInt(M.R, S->left);
  Files::WriteInt(M.R, S->width);
  Files::WriteInt(M.R, S->noTabs);
  for (int k = 0; k < S->noTabs; ++k) Files::WriteInt(M.R, S->tabs[k]);
}

void LoadStyle(Style S, Objects::FileMsg& M) {
  SET first = 0;
  Files::ReadSet(M.R, first);
  if (first != kStyleMarker) {
    S->mode = first;
    Files::ReadInt(M.R, S->left);
    Files::ReadInt(M.R, S->width);
    return;
  }
  Files::ReadSet(M.R, S->mode);
  Files::ReadInt(M.R, S->left);
  Files::ReadInt(M.R, S->width);
  INTEGER n = 0;
  Files::ReadInt(M.R, n);
  // Stops beyond what a style holds are read past and dropped.
  S->noTabs = 0;
  for (INTEGER k = 0; k < n && !M.R.eof; ++k) {
    INTEGER v = 0;
    Files::ReadInt(M.R, v);
    if (k < maxTabs) S->tabs[S->noTabs++] = v;
  }
}

// Answers a copy message for obj: copies made for one stamp are handed out
// again for the same stamp; otherwise a new Desc becomes the stamp's copy
// before copy fills it.
template <typename Desc, typename T, typename Copy>
void AnswerCopy(T* obj, Objects::CopyMsg& M, Copy copy) {
  if (M.stamp == obj->stamp && obj->dlink != nullptr) {
    M.obj = obj->dlink;
    return;
  }
  auto* c = new Desc;
  obj->stamp = M.stamp;
  obj->dlink = c;
  copy(M, obj, c);
  M.obj = c;
}

}  // namespace

void StyleHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* S = AS<Style>(obj);
  if (S == nullptr) return;
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    if (Fm->F != nullptr && Fm->F != S) return;
    INTEGER x = INTEGER(S->X + Fm->x), y = INTEGER(S->Y + Fm->y), w = S->W, h = S->H;
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device != Display::screen) {
        Gadgets::framehandle(S, M);
      } else if (D->id == Display::full || D->F == nullptr) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(S, x, y, D->dlink, Q);
        RestoreStyle(S, Q, x, y, w, h);
      } else if (D->id == Display::area) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(S, x, y, D->dlink, Q);
        Display3::AdjustMask(Q, INTEGER(x + D->u), INTEGER(y + h - 1 + D->v), D->w, D->h);
        RestoreStyle(S, Q, x, y, w, h);
      }
      return;
    }
    if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      if (I->id == Tavlin::track && I->keys == SETOF(Input::middle)) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(S, x, y, I->dlink, Q);
        TrackStyle(S, x, y, Q, *I);
        return;
      }
    }
    if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
      if (S->left + S->width > Mo->W) {
        if (S->left < Mo->W) {
          S->width = INTEGER(Mo->W - S->left);
        } else {
          S->width = Mo->W;
          S->left = 0;
        }
      }
    }
    Gadgets::framehandle(S, M);
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    StyleAttr(S, *A);
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    if (Fm->id == Objects::store) StoreStyle(S, *Fm);
    else if (Fm->id == Objects::load) LoadStyle(S, *Fm);
    else return;
    Gadgets::framehandle(S, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    AnswerCopy<StyleDesc>(S, *C, CopyStyle);
  } else {
    Gadgets::framehandle(S, M);
  }
}

// ---------------------------------------------------------------------------
// Command controls

void NewControl() {
  Control C = new ControlDesc;
  C->W = 10;
  C->H = 10;
  C->state = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
  C->handle = &ControlHandler;
  Objects::NewObj = C;
}

void ControlAttr(Control C, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    M.Enum("Cmd");
    Gadgets::framehandle(C, M);
  } else if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    M.class_ = Objects::String;
    COPY("TextGadgets.NewControl", M.s);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Cmd")) {
    ForceString(C, M);
  } else {
    Gadgets::framehandle(C, M);
  }
}

void RestoreControl(Control C, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER) {
  Display::Pattern pat = IN(Gadgets::selected, C->state) ? Display3::selectpat : Display::solid;
  Display3::Circle(Q, kBlack, pat, INTEGER(x + w / 2), INTEGER(y + w / 2), INTEGER(w / 2 - 2), 1,
                   SETOF(Display3::filled), Display::replace);
}

void CopyControl(Objects::CopyMsg& M, Control C, Control C1) { Gadgets::CopyFrame(M, C, C1); }

namespace {

void SelectControl(Control C, INTEGER id) {
  Display::SelectMsg S{};
  S.id = id;
  S.F = C;
  S.res = -32768;
  Objects::Stamp(S);
  Display::Broadcast(S);
}

void TrackControl(Control C, Tavlin::InputMsg& I, INTEGER x, INTEGER y) {
  Display3::Mask Q = nullptr;
  Gadgets::MakeMask(C, x, y, I.dlink, Q);
  Tavlin::RemoveMarks(x, y, C->W, C->H);
  Display3::Circle(Q, Display3::red, Display::solid, INTEGER(x + C->W / 2), INTEGER(y + C->W / 2),
                   INTEGER(C->W / 2 - 2), 1, SETOF(Display3::filled), Display::replace);
  SET keys = I.keys, k = I.keys;
  INTEGER X = I.X, Y = I.Y;
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
  }
  Tavlin::RemoveMarks(x, y, C->W, C->H);
  RestoreControl(C, Q, x, y, C->W, C->H);
  if (keys == SETOF(Input::middle)) {
    SelectControl(C, Display::select);
    Gadgets::Execute("Vantor.Inspect", C, I.dlink, nullptr, nullptr);
    SelectControl(C, Display::deselect);
  }
  I.res = 0;
}

}  // namespace

void ControlHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Control>(obj);
  if (C == nullptr) return;
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    if (Fm->F != nullptr && Fm->F != C) return;
    INTEGER x = INTEGER(C->X + Fm->x), y = INTEGER(C->Y + Fm->y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device != Display::screen) {
        Gadgets::framehandle(C, M);
      } else if (D->id == Display::full || D->F == nullptr) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(C, x, y, D->dlink, Q);
        RestoreControl(C, Q, x, y, C->W, C->H);
      } else if (D->id == Display::area) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(C, x, y, D->dlink, Q);
        Display3::AdjustMask(Q, INTEGER(x + D->u), INTEGER(y + C->H - 1 + D->v), D->w, D->h);
        RestoreControl(C, Q, x, y, C->W, C->H);
      }
      return;
    }
    if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      if (I->id == Tavlin::track && I->keys == SETOF(Input::middle) && Gadgets::InActiveArea(C, *I)) {
        TrackControl(C, *I, x, y);
        return;
      }
    }
    Gadgets::framehandle(C, M);
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ControlAttr(C, *A);
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    if (Fm->id == Objects::store || Fm->id == Objects::load) Gadgets::framehandle(C, M);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    AnswerCopy<ControlDesc>(C, *Cp, CopyControl);
  } else {
    Gadgets::framehandle(C, M);
  }
}

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  done = true;
  TG0::Body();
  Printer::Body();
  Input::Body();
  Attributes::Body();
  for (int r = 0; r < 12; ++r) BoxPat[r] = (r == 0 || r == 11) ? 0xFFF : (SETOF(0) | SETOF(11));
  dummy.dx = kBoxW;
  dummy.x = 0;
  dummy.y = -kBoxDsr;
  dummy.w = kBoxW;
  dummy.h = kBoxW;
  dummy.pat = Display::NewPattern(kBoxW, kBoxW, BoxPat);
  methods = new TG0::MethodBlockDesc;
  methods->Background = &Background;
  methods->Format = &Format;
  methods->InSync = &InSync;
  methods->DisplayLine = &DisplayLine;
  methods->LocateChar = &LocateChar;
  methods->LocatePos = &LocatePos;
  methods->LocateString = &LocateString;
  methods->PrintFormat = &PrintFormat;
  methods->PrintLine = &PrintLine;
  methods->Call = &Call;
  methods->ShiftLine = &ShiftLine;
  stylefnt = nullptr;
  lastfont = nullptr;
  lastlib = nullptr;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"ClearCache", &ClearCache}, {"New", &New},
                                   {"NewNote", &NewNote},       {"NewStyleProc", &NewStyleProc},
                                   {"NewStyle", &NewStyle},     {"NewControl", &NewControl}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New", "NewNote", "NewStyleProc", "NewControl"};
  return GeneratorLookup(name, generators);
}

}  // namespace TextGadgets
