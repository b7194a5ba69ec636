/*
 * Shows a styled text in a frame and lets the user edit it. Formatting turns text positions into a
 * ring of lines hung on the frame's trailer, drawing and locating walk those lines again, and a
 * change of the text comes back as an update message that formats again from just before the
 * change until old and new lines meet. One formatter with one character of look-ahead is shared by
 * the screen, by scrolling and by line-by-line printing, so a run of FormatLine calls needs
 * InitFormatter first and no other formatting in between. Caret and selection are drawn by
 * inverting pixels, so they must be flipped back before the lines or locations beneath them
 * change. The handler at the end sends messages to these routines and on to frames embedded in the
 * text. Body must have run first, as it sets margins, colours and writers.
 */
#include "editors/ScriptFrames.hpp"

#include <algorithm>

#include "gadgets/Printer.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Report.hpp"

namespace ScriptFrames {

Formatter R;
CHAR ch;
// Widths are kept twice: dx in screen pixels and dX in document units. FormatLine needs room in
// both before it takes a character.
INTEGER dx;
LONGINT dX;
INTEGER a, d;
// The style in force at the look-ahead character. Read changes it as soon as it meets a style,
// before the current line is closed, and FormatLine detects a paragraph change by comparing it
// with the line's own style.
Styles::Style style;
// Shared by drawing, measuring and locating. DisplayLine expects it to be opened at the line's
// start, so whatever reopens it in between spoils the walk.
Texts::Reader R1;
// With unit below, the cache of GetWidth: the font asked for last and its metric font, so that a
// run of characters in one font looks the metric up once.
Fonts::Font fnt, mfnt;
LONGINT unit;
// W holds log messages, KW typed characters with the looks chosen by SetAttributes, and XW objects
// and copied stretches on their way into a text.
Texts::Writer W, KW, XW;
// The line measured before the current one while printing; LineExtend compares styles with it.
Line pL;
// The hook through which SetCaret and SetSelection scroll a position into view. Body sets it to
// Show, and it must not be called before that.
void (*show)(Frame F, LONGINT pos);
INTEGER BackCol, FullColor, BarCol;
INTEGER left, right, top, bot;
INTEGER barW, markW, eolW;
INTEGER Asr, Dsr;

namespace {

bool done;

constexpr CHAR TAB = 0x09, CR = 0x0D, HYPH = 0x1F, BLANK = ' ', DEL = 0x7F, BS = 0x08;
constexpr CHAR INSERT_STYLE = CHR(0xAC);
constexpr int kKeyBuf = 64;  // typed characters gathered at once, with the closing 0X

using Styles::Screen;

// Saturates instead of wrapping, so a coordinate sum such as 40000 becomes 32767 and keeps its
// sign.
INTEGER I(HUGEINT v) { return static_cast<INTEGER>(std::clamp<HUGEINT>(v, -32768, 32767)); }

// The trailer is the sentinel of the ring, so a trailer that follows itself means that nothing is
// laid out. Most routines below return early on this.
bool NoLines(Frame F) { return F->trailer == nullptr || F->trailer->next == F->trailer; }

Line NewRing() {
  Line t = new LineDesc();
  t->next = t;
  return t;
}

// The ruler of a style, as wide as its paragraph or the room left.
Styles::Frame StyleFrame(Frame F, Styles::Style S, INTEGER relX) {
  Styles::Frame r = Styles::NewFrame(S);
  r->W = I(std::min<HUGEINT>(Screen(S->width), HUGEINT(F->W) - F->right - relX));
  // A style met to the right of the margin leaves negative room; its ruler then gets no width.
  if (r->W < 0) r->W = 0;
  r->background = F->col;
  if (F->thinRulers) r->H = 1;
  return r;
}

Objects::Object ObjOf(Objects::Library lib, CHAR c) {
  Objects::Object obj = nullptr;
  // A font is a library too, but its codes are characters and not objects, so it is left out here.
  // The result is null for a font, for no library and for a library without GetObj.
  if (lib != nullptr && lib->GetObj != nullptr && !IS<Fonts::FontDesc>(lib)) lib->GetObj(lib, ORD(c), obj);
  return obj;
}

// Null for a library that is not a font; callers use this as the test that tells a character from
// an object. The end of the text also gives null, so Ended has to be asked where that matters.
Fonts::Font FontOf(Objects::Library lib) { return AS<Fonts::Font>(lib); }

// Fills after taking the mouse marks away from the rectangle.
void Fill(INTEGER col, LONGINT X, LONGINT Y, LONGINT W, LONGINT H) {
  if (W <= 0 || H <= 0) return;
  Tavlin::RemoveMarks(I(X), I(Y), I(W), I(H));
  Display::ReplConst(col, X, Y, W, H, Display::replace);
}

// Two calls with the same rectangle restore the pixels, which the marks rely on.
void Invert(LONGINT X, LONGINT Y, LONGINT W, LONGINT H) {
  if (W <= 0 || H <= 0) return;
  Tavlin::RemoveMarks(I(X), I(Y), I(W), I(H));
  Display::ReplConst(FullColor, X, Y, W, H, Display::invert);
}

}  // namespace

// ---- Frames

void Open(Frame F, Objects::Handler handle, Texts::Text text, LONGINT org, INTEGER col,
          INTEGER l, INTEGER r, INTEGER t, INTEGER b) {
  F->handle = handle;
  F->text = text;
  F->org = org;
  F->col = col;
  F->left = l;
  F->right = r;
  F->top = t;
  F->bot = b;
  F->reserved = 0;
  F->hasCar = F->hasSel = F->thinRulers = false;
  // With a fresh ring the frame counts as not laid out until ShowText fills it.
  F->trailer = NewRing();
}

Frame NewText(Texts::Text text, LONGINT org) {
  Frame F = new FrameDesc();
  Open(F, &Handle, text, org, BackCol, left, right, top, bot);
  return F;
}

Display::Frame Mask(Frame F, INTEGER x, INTEGER y) {
  // One mask frame is kept in F->dsc and overwritten by each call. It describes the text area in
  // screen coordinates: a frame 200 wide with margins 20 and 10 gives a mask 170 wide.
  if (F->dsc == nullptr) F->dsc = new Display::FrameDesc();
  Display::Frame m = F->dsc;
  m->X = I(x + F->X + F->left);
  m->Y = I(y + F->Y + F->bot);
  m->W = I(F->W - F->left - F->right);
  m->H = I(F->H - F->bot - F->top);
  return m;
}

INTEGER FrameDsr(Display::Frame frame) {
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("LineupHY", M.name);
  // The negative result tells an unanswered question from an answer. Without an integer answer the
  // descent is 0 and the frame stands on the base line.
  M.res = -1;
  Messages::Send(frame, M);
  return M.res >= 0 && M.class_ == Objects::Int ? I(M.i) : 0;
}

BOOLEAN Transparent(Display::Frame frame) {
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("Transparent", M.name);
  M.res = -1;
  Messages::Send(frame, M);
  return M.b;
}

void Height(Fonts::Font font, INTEGER& asc, INTEGER& dsc) {
  // Adds a fifth for leading. The descent is taken from the rounded total, so that both parts add
  // up to it: with maxY 8 and height 10 the ascent is 48 / 5 = 9 and the descent 12 - 9 = 3.
  asc = I(font->maxY * 6 / 5);
  dsc = I(font->height * 6 / 5 - asc);
}

// ---- Measuring

void Read() {
  Formatter& F = R;
  if (F.text == nullptr || F.pos >= F.text->len) {
    // The end of the text reads as a character without library, width or height. FormatLine
    // recognises it by the null library and gives it a position of its own.
    ch = 0;
    F.lib = nullptr;
    F.eot = true;
    dx = 0;
    dX = 0;
    a = 0;
    d = 0;
    return;
  }
  Texts::Read(F, ch);
  ++F.pos;
  if (Fonts::Font f = FontOf(F.lib)) {
    Height(f, a, d);
    // Control characters have no width here; a tab is measured in FormatLine, where the place in
    // the line is known.
    if (ORD(ch) < ORD(BLANK)) {
      dx = 0;
      dX = 0;
    } else {
      dx = Styles::Advance(f, ch);
      if (F.lastFont != f) {
        Styles::MetricFnt(f, F.unit, F.metric);
        F.lastFont = f;
      }
      dX = Styles::Advance(F.metric, ch) * F.unit;
    }
  } else {
    Objects::Object obj = ObjOf(F.lib, ch);
    if (auto* S = AS<Styles::Style>(obj)) {
      dx = I(Screen(S->width));
      dX = Styles::pageW;
      a = I(Screen(S->gap) + (F.thin ? 0 : Styles::RulerH));
      if (F.thin) a = std::max<INTEGER>(a, 1);
      d = 0;
      // The style takes force although its character is not in a line yet. On screen that
      // character is exactly as wide as a line of its own style, so at the start of such a line
      // the strict width test fails and FormatLine puts it on a line by itself.
      style = S;
    } else if (auto* fr = AS<Display::Frame>(obj)) {
      dx = fr->W;
      dX = fr->W * Display::Unit;
      d = FrameDsr(fr);
      a = I(fr->H - d);
    } else {
      dx = 2;
      dX = 2 * Printer::Unit;
      Height(Fonts::Default, a, d);
    }
  }
  // The vertical offset is a percentage of the full height. With a = 9, d = 3 and an offset of 50,
  // k is 6: the ascent grows to 15 and the descent becomes -3, the height staying 12.
  if (F.voff != 0) {
    const INTEGER k = I(DIV<int>(F.voff * (a + d), 100));
    a = I(a + k);
    d = I(d - k);
  }
}

Styles::Style StyleAt(Frame F, LONGINT pos) {
  // The pieces of the text are walked back from pos to the nearest style, so
  // that the style in force costs the pieces of one paragraph style at most.
  Texts::Text T = F->text;
  pos = std::clamp<LONGINT>(pos, 0, T->len);
  Texts::Reader Rd;
  Texts::OpenReader(Rd, T, pos);
  Texts::Piece p = Rd.piece;
  LONGINT start = pos - Rd.off;
  while (p != T->trailer && pos >= start + p->len) {  // a reader may stand at its piece's end
    start += p->len;
    p = p->next;
  }
  // At the end of the text the walk starts from the last piece. In an empty text that is the
  // trailer itself, and the default style is returned.
  if (p == T->trailer) {
    p = p->prev;
    start = T->len - p->len;
  }
  for (; p != T->trailer; p = p->prev, start -= p->len) {
    if (p->lib != nullptr && !IS<Fonts::FontDesc>(p->lib)) {
      // The search begins at pos itself, so a position that holds a style already belongs to that
      // style.
      for (LONGINT q = std::min(pos, start + p->len - 1); q >= start; --q) {
        Texts::Reader Q;
        Texts::OpenReader(Q, T, q);
        CHAR c = 0;
        Texts::Read(Q, c);
        if (auto* S = AS<Styles::Style>(ObjOf(Q.lib, c))) return S;
      }
    }
    if (p->prev == T->trailer) break;
  }
  return Styles::defStyle;
}

void InitFormatter(Frame F, LONGINT pos) {
  pos = std::clamp<LONGINT>(pos, 0, F->text->len);
  Texts::OpenReader(R, F->text, pos);
  // Set before the first Read, which moves it one past the look-ahead character.
  R.pos = pos;
  R.eot = false;
  // Forgetting the font makes Read fetch the metric font again, so nothing is carried over from an
  // earlier run.
  R.lastFont = nullptr;
  R.thin = F->thinRulers;
  Read();
  R.wordLen = 0;
  R.wordUnits = 0;
  R.wordW = 0;
  R.wordAsr = a;
  R.wordDsr = d;
  R.blanks = 0;
  // Must follow Read: the first character sets style only when it is itself a style, and otherwise
  // the value of an earlier run would remain.
  style = StyleAt(F, pos);
}

namespace {

enum class Break { none, blank, hyphen, other };

// The characters that build words: objects and printable characters beyond the blank. Blank, tab,
// carriage return and the hyphen mark are below or at the blank's code and so end a word.
bool Ordinary() { return R.lib != nullptr && (FontOf(R.lib) == nullptr || ORD(ch) > ORD(BLANK)); }

bool Ended() { return R.lib == nullptr; }

}  // namespace

// Fills one line word by word. A word is gathered in R and joins the line when the character that
// ends it is read; a word that no longer fits stays in R and opens the next line, which is why
// successive calls continue without a gap. The line's length includes the character that ended its
// last word, so the lengths of successive lines add up to text positions.
void FormatLine(Line& L) {
  L = new LineDesc();
  L->style = style;
  const HUGEINT P = Screen(L->style->width), U = L->style->width;
  HUGEINT w = 0, units = 0;
  LONGINT len = 0;
  INTEGER asr = 0, dsr = 0, blanks = R.blanks;
  INTEGER bw = 0;
  LONGINT bX = 0;
  Break last = Break::none;
  bool appended = false, ended = false;
  Fonts::Font hyphFont = nullptr;
  // The width of the last break character is held back in bw and bX and counts only when something
  // follows it. With a width of 100, words of 40 and 45 and blanks of 5, the second blank is
  // tested as 40 + 5 + 45 + 5 = 95 and fits; a next character of 7 gives 90 + 5 + 7 = 102, and the
  // line closes at 90 without its trailing blank.
  auto fits = [&] { return w + bw + R.wordW + dx < P && units + bX + R.wordUnits + dX < U; };
  auto appendWord = [&] {
    w += bw + R.wordW;
    units += bX + R.wordUnits;
    len += R.wordLen;
    asr = std::max(asr, R.wordAsr);
    dsr = std::max(dsr, R.wordDsr);
    R.wordLen = 0;
    R.wordW = 0;
    R.wordUnits = 0;
    appended = true;
  };
  while (!ended && fits()) {
    ++R.wordLen;
    if (Ordinary()) {
      R.wordW = I(R.wordW + dx);
      R.wordUnits += dX;
      R.wordAsr = std::max(R.wordAsr, a);
      R.wordDsr = std::max(R.wordDsr, d);
      Read();
      continue;
    }
    appendWord();
    R.wordAsr = a;
    R.wordDsr = d;
    // Remembered because the end of the text is consumed like a character but must not be read
    // past. It adds one to the length, so the last line covers the position text->len, where the
    // caret can stand; an empty text has one line of length 1.
    const bool textEnded = Ended();
    if (textEnded || ch == CR) {
      L->eol = true;
      L->eot = textEnded;
      // The closing character's own height counts, so a paragraph with nothing but its carriage
      // return gets the height of that font.
      asr = std::max(asr, a);
      dsr = std::max(dsr, d);
      R.wordAsr = 0;
      R.wordDsr = 0;
      ended = true;
      last = Break::other;
    } else if (ch == BLANK) {
      bw = dx;
      bX = dX;
      ++blanks;
      last = Break::blank;
    } else if (ch == HYPH) {
      // The hyphen mark takes no room inside a line. If the line breaks here, the width of the
      // sign drawn for it is added below.
      bw = 0;
      bX = 0;
      last = Break::hyphen;
      hyphFont = FontOf(R.lib);
    } else if (ch == TAB) {
      INTEGER tdx = 0;
      // The tab's width depends on where it stands, so it is measured from what the line holds so
      // far, in pixels and in document units.
      Styles::Tab(L->style, FontOf(R.lib), I(w), static_cast<LONGINT>(units), tdx, bX);
      bw = tdx;
      L->hasTab = true;
      last = Break::other;
    }
    if (!textEnded) Read();
  }
  bool single = false;
  // A new style begins a new paragraph: the word gathered before it is placed in this line at
  // once, and the line is closed like the last one of a paragraph.
  if (!ended && style != L->style) {
    appendWord();
    L->eol = true;
    if (len == 0) single = true;
    else R.wordAsr = R.wordDsr = 0;
  } else if (!ended && !appended) {
    // No break was found in the whole width, so the word is cut. With a width of 100 and
    // characters of 8, twelve fit with 96; the thirteenth, already read ahead, is made the start
    // of the next word, and reading goes on behind it.
    if (R.wordLen > 0) {
      len = R.wordLen;
      w = R.wordW;
      units = R.wordUnits;
      asr = R.wordAsr;
      dsr = R.wordDsr;
      blanks = 0;
      last = Break::none;
      R.wordLen = 1;
      R.wordW = dx;
      R.wordUnits = dX;
      R.wordAsr = a;
      R.wordDsr = d;
      if (!Ended()) Read();
    } else {
      single = true;
    }
  }
  // Not even one character fits, as with a style's ruler or a frame wider than the line. It gets a
  // line of its own, so the formatter moves on and the loops over lines come to an end.
  if (single) {
    len = 1;
    w = dx;
    units = dX;
    asr = a;
    dsr = d;
    blanks = 0;
    last = Break::none;
    R.wordLen = 0;
    R.wordW = 0;
    R.wordUnits = 0;
    if (Ended()) {
      L->eol = true;
      L->eot = true;
    } else {
      if (ch == CR) L->eol = true;
      Read();
      R.wordAsr = a;
      R.wordDsr = d;
    }
  }
  // A break at a hyphen mark shows a sign in its place; DisplayLine draws the same character at
  // the line's last position, so the width has to count here.
  if (last == Break::hyphen && hyphFont != nullptr) {
    w += Styles::Advance(hyphFont, '_');
    LONGINT u = 0;
    Fonts::Font m = nullptr;
    Styles::MetricFnt(hyphFont, u, m);
    units += HUGEINT(Styles::Advance(m, '_')) * u;
  }
  // A blank at the line's end has no visible room behind it and must not take a share of the
  // stretching in Offsets.
  if (blanks > 0 && last == Break::blank) --blanks;
  R.blanks = 0;
  L->len = len;
  L->w = I(w);
  L->wid = static_cast<LONGINT>(std::clamp<HUGEINT>(units, INT32_MIN, INT32_MAX));
  L->blanks = blanks;
  // The height by the line spacing of the style.
  const INTEGER S = I(Screen(L->style->line)), Q = I(Screen(L->style->lineDescent));
  INTEGER h = 0;
  // On the grid, descent and height grow in steps of the line spacing. With S = 10, Q = 2, dsr = 3
  // and asr = 9, ds goes from 2 to 12, the sum 21 is rounded up to 30, and 18 remain for the
  // ascent. The test for a positive S keeps the loop and the modulus from running with a step of
  // zero.
  if (IN(Styles::grid, L->style->options) && S > 0) {
    INTEGER ds = Q;
    while (ds < dsr) ds = I(ds + S);
    L->dsr = ds;
    h = std::max<INTEGER>(I(ds + asr), S);
    h = I(h + MOD<int>(-h, S));
  } else {
    L->dsr = std::max(Q, dsr);
    h = std::max<INTEGER>(S, I(L->dsr + asr));
  }
  // A style without spacing at an empty line gives no height at all; the default font's measures
  // then stand in, so that the line can be seen and hit.
  if (h > 0) {
    L->h = h;
    L->asr = I(h - L->dsr);
  } else {
    L->dsr = Dsr;
    L->asr = Asr;
    L->h = I(Asr + Dsr);
  }
}

void GetWidth(Objects::Library lib, CHAR c, Objects::Object& obj, INTEGER& w, LONGINT& Wd) {
  if (Fonts::Font f = FontOf(lib)) {
    obj = nullptr;
    w = Styles::Advance(f, c);
    // The metric font is looked up again only when the font differs from that of the previous
    // call.
    if (fnt != f) {
      Styles::MetricFnt(f, unit, mfnt);
      fnt = f;
    }
    Wd = Styles::Advance(mfnt, c) * unit;
    return;
  }
  obj = ObjOf(lib, c);
  if (auto* S = AS<Styles::Style>(obj)) {
    w = I(Screen(S->width));
    Wd = S->width;
  } else if (auto* fr = AS<Display::Frame>(obj)) {
    w = fr->W;
    Wd = fr->W * Display::Unit;
  } else {
    w = 2;
    Wd = 2 * Printer::Unit;
  }
}

// Places a line by its alignment and stores the result in L->x and L->hw, the width that a
// selection marks. Neither flush bit centres the line, and both stretch the blanks.
void Offsets(Line L, INTEGER& add, INTEGER& extra) {
  const INTEGER P = I(Screen(L->style->width));
  const INTEGER D = I(P - L->w);
  L->hw = I(L->eol ? L->w + eolW : L->w + 3);
  L->x = I(Screen(L->style->left));
  add = 0;
  extra = 0;
  const SET flush = L->style->options & (SETOF(Styles::flushLeft) | SETOF(Styles::flushRight));
  if (flush == SETOF(Styles::flushLeft)) return;
  if (flush == 0) {
    L->x = I(L->x + DIV<int>(D, 2));
  } else if (flush == SETOF(Styles::flushRight)) {
    // A line flush right is moved by the whole remaining room D.
    L->x = I(L->x + D);
  } else if (!L->eol && L->blanks != 0) {
    L->hw = I(P + 3);
    // The room is shared in whole pixels: with D = 10 and 3 blanks add is 3 and extra is 1, so the
    // first blank grows by 4 and the others by 3. A paragraph's last line and a line without
    // blanks stay at the left.
    add = I(DIV<int>(D, L->blanks));
    extra = I(MOD<int>(D, L->blanks));
  }
}

namespace {

// Walks the positions of a line as they are drawn: each step reads one
// position and gives its widths, blanks stretched and tabs measured.
struct Walk {
  Line L;
  Texts::Reader& Rd;
  INTEGER add = 0, extra = 0;
  INTEGER pen = 0;    // pixels from the line's start
  LONGINT units = 0;  // document units from the line's start
  CHAR c = 0;
  Objects::Object obj = nullptr;
  INTEGER w = 0;
  LONGINT u = 0;
  bool end = false;  // the end of the text
  // Calling Offsets here also sets L->x, so callers may read it once the walk is constructed.
  Walk(Line l, Texts::Reader& r) : L(l), Rd(r) { Offsets(L, add, extra); }
  // Leaves pen at the start of the character just read, so a caller can draw there or replace w,
  // as DisplayLine does for rulers. Advance must follow before the next Step.
  void Step() {
    if (Rd.text == nullptr || Texts::Pos(Rd) >= Rd.text->len) {
      end = true;
      c = 0;
      obj = nullptr;
      w = 0;
      u = 0;
      Rd.lib = nullptr;
      return;
    }
    Texts::Read(Rd, c);
    GetWidth(Rd.lib, c, obj, w, u);
    if (Fonts::Font f = FontOf(Rd.lib)) {
      if (c == TAB) {
        Styles::Tab(L->style, f, pen, units, w, u);
      } else if (c == BLANK) {
        // Only the pixel width is stretched; the document units keep the natural width of the
        // blank.
        w = I(w + add);
        if (extra > 0) {
          ++w;
          --extra;
        }
      } else if (ORD(c) < ORD(BLANK)) {
        w = 0;
        u = 0;
      }
    }
  }
  void Advance() {
    pen = I(pen + w);
    // Tab stops come from stored styles: the sum saturates as the formatter's does.
    units = static_cast<LONGINT>(std::clamp<HUGEINT>(HUGEINT(units) + u, INT32_MIN, INT32_MAX));
  }
};

}  // namespace

void Width(Frame F, Line L, LONGINT beg, LONGINT end, INTEGER& px, LONGINT& pX) {
  Texts::OpenReader(R1, F->text, beg);
  Walk k(L, R1);
  for (LONGINT i = beg; i < end; ++i) {
    k.Step();
    k.Advance();
  }
  px = k.pen;
  pX = k.units;
}

// ---- Drawing

LONGINT Lim(Frame F) {
  // When the last shown line reaches the end of the text the result is text->len + 1, because that
  // line counts the end as a position. This is what makes a caret behind the last character count
  // as shown.
  LONGINT p = F->org;
  for (Line L = F->trailer->next; L != F->trailer; L = L->next) p += L->len;
  return p;
}

void Erase(Frame F, INTEGER x, INTEGER y, INTEGER relY, INTEGER h) {
  // Leaves the left margin alone, so the scroll bar and its tick survive when lines are redrawn;
  // Bar clears the full width.
  Fill(F->col, x + F->X + F->left, y + F->Y + relY, F->W - F->left, h);
}

namespace {

void Bar(Frame F, INTEGER x, INTEGER y, INTEGER relY, INTEGER h) {
  Fill(F->col, x + F->X, y + F->Y + relY, F->W, h);
  if (F->left >= barW && h > 0) {
    Tavlin::RemoveMarks(I(x + F->X + barW - 1), I(y + F->Y + relY), 1, h);
    Display::ReplConst(BarCol, x + F->X + barW - 1, y + F->Y + relY, 1, h, Display::replace);
  }
}

void TickLine(Frame F, INTEGER x, INTEGER y, INTEGER col) {
  if (F->H <= 0) return;
  const LONGINT Y = y + F->Y + F->H - F->tick - 1;
  Tavlin::RemoveMarks(I(x + F->X), I(Y), markW, 1);
  Display::ReplConst(col, x + F->X, Y, markW, 1, Display::replace);
}

void ShowTick(Frame F, INTEGER x, INTEGER y) {
  // The tick's distance from the top is the origin's share of the text: height 300, origin 500 and
  // length 999 give 150. The added 1 avoids a division by zero for an empty text. The distance is
  // stored, so RemTick has to run before the tick or the height changes.
  F->tick = I(HUGEINT(F->H) * F->org / (HUGEINT(F->text->len) + 1));
  TickLine(F, x, y, 15);
}

void RemTick(Frame F, INTEGER x, INTEGER y) { TickLine(F, x, y, F->col); }

void ShowBrk(Frame F, INTEGER col, INTEGER x, INTEGER y) {
  // The marks are chained through slink with the text position in stamp. Both the lines and the
  // chain are walked once, so the chain must be in rising order, and a mark shows only where a
  // line begins exactly at its position.
  Objects::Object mark = F->slink;
  if (mark == nullptr || NoLines(F)) return;
  LONGINT pos = F->org;
  INTEGER t = I(F->H - F->top);
  for (Line L = F->trailer->next; L != F->trailer && mark != nullptr; L = L->next) {
    while (mark != nullptr && mark->stamp < pos) mark = mark->slink;
    if (mark != nullptr && mark->stamp == pos) {
      const LONGINT X = x + F->X + F->left, Y = y + F->Y + t - 1, Wd = F->W - F->left - F->right;
      if (Wd > 0) {
        Tavlin::RemoveMarks(I(X), I(Y), I(Wd), 1);
        Display::FillPattern(col, Display::grey2, 0, 0, X, Y, Wd, 1, Display::paint);
      }
    }
    pos += L->len;
    t = I(t - L->h);
  }
}

// Copies a band of drawn lines by dy, upwards when positive, from the left margin to the frame's
// right edge. Mouse marks are taken off both source and target, or they would be copied along or
// overwritten.
void Move(Frame F, INTEGER x, INTEGER y, INTEGER relY, INTEGER h, INTEGER dy) {
  if (h <= 0 || dy == 0) return;
  const LONGINT X = x + F->X + F->left, Wd = F->W - F->left;
  Tavlin::RemoveMarks(I(X), I(y + F->Y + relY), I(Wd), h);
  Tavlin::RemoveMarks(I(X), I(y + F->Y + relY + dy), I(Wd), h);
  Display::CopyBlock(X, y + F->Y + relY, Wd, h, X, y + F->Y + relY + dy, Display::replace);
}

void DrawFrame(Frame F, Display::Frame frame, INTEGER x, INTEGER y, INTEGER relX, INTEGER relY) {
  if (relX >= F->W - F->right) return;
  Display::Frame mask = Mask(F, x, y);
  LONGINT cx = 0, cy = 0, cw = 0, chh = 0;
  Display::GetClip(cx, cy, cw, chh);
  Display::AdjustClip(mask->X, mask->Y, mask->W, mask->H);
  Display::ControlMsg C{};
  C.F = frame;
  C.id = Display::restore;
  C.res = -1;
  C.dlink = mask;
  // The offset is chosen so that the frame's own X lands at relX: with x + F->X = 100, relX = 30
  // and frame->X = 5, C.x is 125, and 125 + 5 = 130.
  C.x = I(x + F->X + relX - frame->X);
  C.y = I(y + F->Y + relY - frame->Y);
  Objects::Stamp(C);
  Messages::Send(frame, C);
  Display::DisplayMsg D{};
  D.F = frame;
  D.device = Display::screen;
  D.id = Display::full;
  D.res = -1;
  D.dlink = mask;
  D.x = C.x;
  D.y = C.y;
  Objects::Stamp(D);
  Messages::Send(frame, D);
  // The clip was narrowed to the text area for the embedded frame; the old one must return before
  // further lines are drawn.
  Display::SetClip(cx, cy, cw, chh);
}

void InsertBox(Line L, INTEGER x, INTEGER v, LONGINT pos, Display::Frame frame, INTEGER& dy) {
  if (L->boxes == nullptr) {
    L->boxes = new BoxDesc();
    // The ring's sentinel has the largest x. Boxes are kept in rising x, which InvertArea needs to
    // work from left to right.
    L->boxes->x = 32767;
    L->boxes->next = L->boxes;
  }
  Box b = new BoxDesc();
  b->frame = frame;
  b->pos = pos;
  b->x = x;
  // How far the frame's lower edge lies below the base line: its own descent less the vertical
  // offset.
  b->dy = dy = I(FrameDsr(frame) - v);
  Box p = L->boxes;
  while (p->next != L->boxes && p->next->x < x) p = p->next;
  b->next = p->next;
  p->next = b;
}

// Draws line L, R1 standing at its start; top is the line's top above F's
// bottom.
void DisplayLine(Frame F, INTEGER x, INTEGER y, INTEGER top, Line L) {
  Walk k(L, R1);
  L->boxes = nullptr;
  const LONGINT X0 = x + F->X;
  const LONGINT start = X0 + F->left + L->x;
  const LONGINT limit = X0 + F->W - F->right;
  const LONGINT base = y + F->Y + top - L->asr;
  // A line that reaches below the bottom margin shows its embedded frames but none of its
  // characters.
  const bool charsShown = top - L->h >= F->bot;
  Display::PatternRun run;
  auto flush = [&] {
    if (run.n > 0) Display::CopyPatterns(run);
    run.n = 0;
  };
  for (LONGINT i = 0; i < L->len; ++i) {
    k.Step();
    if (k.end) break;
    const LONGINT pen = start + k.pen;
    if (auto* S = AS<Styles::Style>(k.obj)) {
      // The ruler may be narrower than its style near the right edge. The walk takes over the
      // ruler's width, and the ruler is then drawn like any other embedded frame.
      Styles::Frame r = StyleFrame(F, S, I(pen - X0));
      k.w = r->W;
      k.u = r->W * Printer::Unit;
      k.obj = r;
    }
    if (pen <= limit) {
      if (auto* frame = AS<Display::Frame>(k.obj)) {
        // Characters gathered so far are drawn before the frame, which keeps the drawing in text
        // order.
        flush();
        INTEGER dy = 0;
        const INTEGER v = I(DIV<int>(k.Rd.voff * frame->H, 100));
        InsertBox(L, I(pen - X0), v, i, frame, dy);
        DrawFrame(F, frame, x, y, I(pen - X0), I(top - L->asr - dy));
      } else if (Fonts::Font f = FontOf(k.Rd.lib)) {
        const Fonts::Box* boxes = Fonts::CharTable(f);
        CHAR c = k.c;
        if (c == HYPH && i == L->len - 1) c = '_';
        if (boxes != nullptr && ORD(c) > ORD(BLANK) && charsShown) {
          const Fonts::Box& b = boxes[ORD(c)];
          // The walk gave the hyphen mark no width, so the sign drawn in its place is tested with
          // its own advance against the right margin.
          const LONGINT adv = c == '_' && k.c == HYPH ? b.dx : k.w;
          if (b.pat != nullptr && pen + adv <= limit) {
            const LONGINT yy = base + b.y + DIV<int>(k.Rd.voff * (f->height * 6 / 5), 100);
            const LONGINT col = k.Rd.col;
            // Patterns are gathered as long as the run can take them, and drawn together when it
            // cannot or when the line ends.
            if (!run.Takes(col, Display::paint)) flush();
            run.Add(col, Display::paint, b.pat, pen + b.x, yy);
          }
        }
      }
    }
    k.Advance();
  }
  flush();
}

// Draws the lines from `from` up to `to`, the first starting at pos and its
// top at top; each band is cleared first.
void DisplaySec(Frame F, INTEGER x, INTEGER y, INTEGER top, LONGINT pos, Line from, Line to) {
  for (Line L = from; L != to && L != F->trailer; L = L->next) {
    Erase(F, x, y, I(top - L->h), L->h);
    Texts::OpenReader(R1, F->text, pos);
    DisplayLine(F, x, y, top, L);
    pos += L->len;
    top = I(top - L->h);
  }
}

// Formats and links lines after L from pos while they fit above the bottom
// margin; L becomes the last fitting line, pos and t its end and bottom.
void NewLines(Frame F, Line& L, INTEGER& t, LONGINT& pos) {
  InitFormatter(F, pos);
  for (;;) {
    if (L != F->trailer && L->eot) break;
    Line N = nullptr;
    FormatLine(N);
    // The line that does not fit is dropped, but the formatter has already run past it. To go on
    // from pos, InitFormatter must be called again, as BottomLine does.
    if (t < N->h + F->bot) break;
    N->next = F->trailer;
    L->next = N;
    L = N;
    pos += N->len;
    t = I(t - N->h);
  }
  L->next = F->trailer;
}

// Below the last line that fits (L, ending at pos, its bottom at t): the
// next line is kept, shown in part, when an embedded frame stands in it; only
// its frames are drawn, clipped to the text area.
void BottomLine(Frame F, INTEGER x, INTEGER y, INTEGER t, Line L, LONGINT pos, bool erase) {
  if (erase) Erase(F, x, y, F->bot, I(t - F->bot));
  L->next = F->trailer;
  if ((L != F->trailer && L->eot) || pos >= F->text->len) return;
  Texts::Finder Fi;
  Texts::OpenFinder(Fi, F->text, pos);
  Objects::Object obj = nullptr;
  LONGINT at = -1;
  while (!Fi.eot) {
    at = Fi.pos;
    Texts::FindObj(Fi, obj);
    // Objects before pos are passed over; the search ends at the first one from pos on.
    if (at >= pos) break;
    obj = nullptr;
  }
  if (obj == nullptr || !IS<Display::FrameDesc>(obj)) return;
  InitFormatter(F, pos);
  Line N = nullptr;
  FormatLine(N);
  // The object stands beyond the next line, so there is nothing to show in part.
  if (at >= pos + N->len) return;
  // The partly shown line joins the ring and counts in Lim, but LocateLine does not step onto it.
  L->next = N;
  N->next = F->trailer;
  Tavlin::FadeCursor(Tavlin::Mouse);
  Texts::OpenReader(R1, F->text, pos);
  DisplayLine(F, x, y, t, N);
}

// Fills the frame below L (ending at pos, its bottom at t) with new lines.
void AppendLines(Frame F, INTEGER x, INTEGER y, LONGINT pos, Line L, INTEGER& t) {
  Erase(F, x, y, F->bot, I(t - F->bot));
  Line first = L;
  const INTEGER t0 = t;
  const LONGINT p0 = pos;
  // Moves L, t and pos on to the last line that fits, which is why the starting values were saved
  // for drawing.
  NewLines(F, L, t, pos);
  DisplaySec(F, x, y, t0, p0, first->next, F->trailer);
  BottomLine(F, x, y, t, L, pos, false);
}

}  // namespace

void ParaBeg(Texts::Text text, LONGINT pos, LONGINT& start) {
  // Read back a block at a time: the paragraph begins after a CR of a font
  // or after a style.
  constexpr LONGINT kBlock = 256;
  // The search starts at the character before pos, so a position right behind a carriage return is
  // its own paragraph start. In a text of two letters, a return and two more letters, position 4
  // gives 3. Without a break the result is 0.
  start = std::clamp<LONGINT>(pos, 0, text->len);
  CHAR buf[kBlock];
  Objects::Library libs[kBlock];
  while (start > 0) {
    const LONGINT from = std::max<LONGINT>(start - kBlock, 0);
    Texts::Reader Rd;
    Texts::OpenReader(Rd, text, from);
    const LONGINT n = start - from;
    for (LONGINT i = 0; i < n; ++i) {
      Texts::Read(Rd, buf[i]);
      libs[i] = Rd.lib;
    }
    for (LONGINT i = n - 1; i >= 0; --i) {
      if (FontOf(libs[i]) != nullptr ? buf[i] == CR : AS<Styles::Style>(ObjOf(libs[i], buf[i])) != nullptr) {
        start = from + i + 1;
        return;
      }
    }
    start = from;
  }
}

void Validate(Frame F, LONGINT& pos) {
  // Among the shown lines the start is found by adding lengths. Elsewhere lines have to be
  // formatted from the start of the paragraph, since a line's start depends on the ones before it.
  if (!NoLines(F) && pos >= F->org) {
    LONGINT p = F->org;
    for (Line L = F->trailer->next; L != F->trailer; L = L->next) {
      if (pos < p + L->len) {
        pos = p;
        return;
      }
      p += L->len;
    }
  }
  pos = std::min(pos, F->text->len);
  if (pos <= 0) {
    pos = 0;
    return;
  }
  LONGINT start = 0;
  ParaBeg(F->text, pos, start);
  InitFormatter(F, start);
  LONGINT p = start;
  for (;;) {
    Line L = nullptr;
    FormatLine(L);
    // The end of the text or an empty line stops the search, even if pos was not reached.
    if (pos < p + L->len || L->eot || L->len == 0) break;
    p += L->len;
  }
  pos = p;
}

// Makes pos the origin and redraws as little as it can: lines that are in both the old and the new
// view are moved as pixels, and the rest is formatted. pos must be the start of a line, as
// Validate returns it. With the ring emptied beforehand, everything is drawn anew.
void ShowText(Frame F, INTEGER x, INTEGER y, LONGINT pos) {
  if (F->H <= 0) return;
  RemTick(F, x, y);
  const INTEGER top0 = I(F->H - F->top);
  INTEGER t = top0;
  if (!NoLines(F) && pos < F->org) {
    // Backwards: the new lines above, the old ones that still fit moved down.
    const LONGINT oldOrg = F->org;
    Line oldFirst = F->trailer->next;
    Line L = F->trailer;
    LONGINT p = pos;
    InitFormatter(F, p);
    bool full = false;
    while (p < oldOrg) {
      Line N = nullptr;
      FormatLine(N);
      if (t < N->h + F->bot) {
        full = true;
        break;
      }
      L->next = N;
      L = N;
      p += N->len;
      t = I(t - N->h);
      if (N->eot) break;
    }
    L->next = F->trailer;
    F->org = pos;
    // The old lines can be kept only when the new ones end exactly at the old origin; if they run
    // past it, the line breaks differ and everything is drawn anew.
    if (!full && p == oldOrg) {
      const INTEGER newH = I(top0 - t);
      INTEGER keptH = 0;
      Line last = L;
      for (Line o = oldFirst; o != F->trailer && t - o->h >= F->bot; o = o->next) {
        last->next = o;
        last = o;
        t = I(t - o->h);
        keptH = I(keptH + o->h);
        p += o->len;
        if (o->eot) break;
      }
      last->next = F->trailer;
      // The kept block stood at the top and goes down by the height of the new lines. It must be
      // moved before DisplaySec draws over its old place.
      Move(F, x, y, I(top0 - keptH), keptH, I(-newH));
      DisplaySec(F, x, y, top0, pos, F->trailer->next, last == L ? F->trailer : oldFirst);
      if (!last->eot) AppendLines(F, x, y, p, last, t);
      else Erase(F, x, y, F->bot, I(t - F->bot));
    } else {
      DisplaySec(F, x, y, top0, pos, F->trailer->next, F->trailer);
      if (!full && !L->eot) AppendLines(F, x, y, p, L, t);
      else BottomLine(F, x, y, t, L, p, true);
    }
  } else {
    Line keep = nullptr;
    LONGINT p = F->org;
    INTEGER oldTop = top0;
    // Looks for the shown line that begins at pos. Found, it and the whole lines below it move up
    // by the distance it had from the top; not found, keep stays null and the frame is filled from
    // the top.
    for (Line L = F->trailer->next; L != F->trailer; L = L->next) {
      if (p == pos) {
        keep = L;
        break;
      }
      p += L->len;
      oldTop = I(oldTop - L->h);
    }
    Line last = F->trailer;
    LONGINT q = pos;
    if (keep != nullptr) {
      INTEGER keptH = 0;
      for (Line o = keep; o != F->trailer && t - o->h >= F->bot; o = o->next) {
        if (oldTop - keptH - o->h < F->bot) break;  // shown in part: drawn anew below
        last->next = o;
        last = o;
        t = I(t - o->h);
        keptH = I(keptH + o->h);
        q += o->len;
        if (o->eot) break;
      }
      if (keptH > 0) Move(F, x, y, I(oldTop - keptH), keptH, I(top0 - oldTop));
    }
    last->next = F->trailer;
    F->org = pos;
    if (last == F->trailer || !last->eot) AppendLines(F, x, y, q, last, t);
    else Erase(F, x, y, F->bot, I(t - F->bot));
  }
  ShowTick(F, x, y);
  ShowBrk(F, 15, x, y);
}

void Show(Frame F, LONGINT pos) {
  if (NoLines(F)) return;
  // ShowText needs a line start, so the position is corrected before the message goes out.
  Validate(F, pos);
  DisplayMsg M{};
  M.F = F;
  M.device = Display::screen;
  M.id = Display::full;
  M.pos = pos;
  M.res = -32768;
  // The message brings the frame's coordinates with it, so Restore can draw wherever F is shown.
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

// ---- Keeping in step with the text

namespace {

// Shows F anew from its origin, all lines formatted again.
void Redisplay(Frame F, INTEGER x, INTEGER y) {
  // With the ring emptied, ShowText finds no lines to keep and formats the whole frame.
  F->trailer->next = F->trailer;
  Bar(F, x, y, 0, F->H);
  ShowText(F, x, y, F->org);
}

// After a change near the origin: true when the origin still starts a line
// of the same style; otherwise the origin moves to a line start.
bool OriginStands(Frame F) {
  if (F->org <= 0) return true;
  LONGINT p = F->org - 1;
  LONGINT start = 0;
  ParaBeg(F->text, p, start);
  InitFormatter(F, start);
  Line L = nullptr;
  p = start;
  for (;;) {
    FormatLine(L);
    if (F->org - 1 < p + L->len || L->eot) break;
    p += L->len;
  }
  // After the last FormatLine the formatter's style is the one in force at the following line,
  // which is the line at the origin.
  const Styles::Style next = style;
  const Line first = F->trailer->next;
  if (p + L->len == F->org && (first == F->trailer || next == first->style)) return true;
  const LONGINT n = L->len;
  // If the origin is no longer a line start it goes to one nearby: for a line of 30 from position
  // 100, an origin of 112 is at least a third in and moves to 130, while 105 falls back to 100.
  LONGINT org = F->org - p >= n / 3 ? p + n : p;
  F->org = std::clamp<LONGINT>(org, 0, F->text->len);
  return false;
}

bool SameLine(Line A, Line B) {
  return A->len == B->len && A->w == B->w && A->h == B->h && A->asr == B->asr && A->style == B->style &&
         A->eol == B->eol && A->eot == B->eot && A->blanks == B->blanks && A->x == B->x;
}

// Formats the shown lines again from the one before beg. The text changed
// from beg: positions from oldEnd on (before the change) hold the same
// characters, delta further on.
void Reformat(Frame F, INTEGER x, INTEGER y, LONGINT beg, LONGINT oldEnd, LONGINT delta) {
  if (NoLines(F)) return;
  if (beg < F->org) {
    // A change wholly before the origin shifts it with its character: origin 500 with delta 3
    // becomes 503. Otherwise the origin's character may be gone, and the start of the change takes
    // its place.
    if (oldEnd <= F->org) F->org += delta;
    else F->org = beg;
    const bool before = oldEnd <= F->org - delta;
    if (!OriginStands(F) || !before) {
      LONGINT o = F->org;
      Validate(F, o);
      F->org = o;
      Redisplay(F, x, y);
      return;
    }
    return;  // the change lies wholly before the origin's paragraph
  }
  // A change in the first shown line can let a word move up to the line above the origin, so the
  // origin has to be checked although the change lies below it.
  if (F->org > 0 && beg < F->org + F->trailer->next->len && !OriginStands(F)) {
    Redisplay(F, x, y);
    return;
  }
  if (beg > Lim(F)) return;
  // The shown line before the one that holds beg: a word may move up to it.
  Line prev = F->trailer, L = F->trailer->next;
  LONGINT p = F->org;
  INTEGER t = I(F->H - F->top);
  Line before = F->trailer;
  LONGINT bp = p;
  INTEGER bt = t;
  while (L->next != F->trailer && beg >= p + L->len) {
    before = prev;
    bp = p;
    bt = t;
    prev = L;
    p += L->len;
    t = I(t - L->h);
    L = L->next;
  }
  Line from = L;  // the first old line formatted again
  Line link = prev;
  // Formatting starts one line early, because the changed line's first word may now fit on the
  // line before.
  if (prev != F->trailer) {
    from = prev;
    link = before;
    p = bp;
    t = bt;
  }
  // Old lines from `from` on: their old starts and tops.
  Line o = from;
  LONGINT op = p;
  INTEGER ot = t;
  InitFormatter(F, p);
  LONGINT q = p;
  INTEGER nt = t;
  Line last = link;
  Line firstNew = nullptr;
  Line resync = nullptr;
  bool full = false;
  bool first = true, keptHead = false;
  for (;;) {
    Line N = nullptr;
    FormatLine(N);
    if (nt < N->h + F->bot) {
      full = true;
      break;
    }
    if (first && from == prev && from != L && SameLine(N, from)) {
      // If that earlier line comes out the same, the old descriptor stays in the ring with its
      // boxes, and its pixels are not touched.
      N = from;  // unchanged: kept as drawn
      keptHead = true;
    }
    first = false;
    last->next = N;
    last = N;
    if (firstNew == nullptr && N != from) firstNew = N;
    q += N->len;
    nt = I(nt - N->h);
    if (N->eot) break;
    // Passes over old lines that start within the change or before the position now reached; ot
    // follows their tops, so the kept lines can be found on the screen.
    while (o != F->trailer && (op <= oldEnd || op + delta < q)) {
      op += o->len;
      ot = I(ot - o->h);
      o = o->next;
    }
    // Old and new lines meet here: an old line at 150 with delta 3 matches a new line ending at
    // 153. With the same characters and style from there on, the line breaks are the same and the
    // old lines can be reused.
    if (o != F->trailer && op + delta == q && o->style == style) {
      resync = o;
      break;
    }
  }
  last->next = F->trailer;
  // The one line formatted proved unchanged and ends the text, so just the area below it needs
  // clearing.
  if (firstNew == nullptr && resync == nullptr && !full && last != link && last->eot) {
    Erase(F, x, y, F->bot, I(nt - F->bot));
    return;
  }
  // The first line drawn anew, below the one kept as it was.
  INTEGER drawTop = t;
  LONGINT drawPos = p;
  Line drawFrom = link == F->trailer ? F->trailer->next : link->next;
  if (keptHead) {
    drawTop = I(drawTop - from->h);
    drawPos += from->len;
    drawFrom = from->next;
  }
  if (resync != nullptr) {
    const INTEGER shift = I(nt - ot);
    INTEGER keptH = 0, tt = nt;
    LONGINT kp = q;
    for (Line k = resync; k != F->trailer && tt - k->h >= F->bot; k = k->next) {
      if (ot - keptH - k->h < F->bot) break;  // shown in part: its characters were never drawn
      last->next = k;
      last = k;
      tt = I(tt - k->h);
      keptH = I(keptH + k->h);
      kp += k->len;
      if (k->eot) break;
    }
    last->next = F->trailer;
    Line stop = resync;
    // The kept lines are copied before the new ones are drawn, since the new ones may cover the
    // place they are copied from.
    if (keptH > 0) Move(F, x, y, I(ot - keptH), keptH, shift);
    else stop = F->trailer;
    if (drawFrom != stop) DisplaySec(F, x, y, drawTop, drawPos, drawFrom, stop);
    if (!last->eot) AppendLines(F, x, y, kp, last, tt);
    else Erase(F, x, y, F->bot, I(tt - F->bot));
  } else {
    DisplaySec(F, x, y, drawTop, drawPos, drawFrom, F->trailer);
    BottomLine(F, x, y, nt, last, q, true);
  }
}

}  // namespace

void UpdateSection(Frame F, INTEGER x, INTEGER y, LONGINT beg, LONGINT end, LONGINT delta) {
  // For an insertion end counts in the changed text, while Reformat wants the old end: an
  // insertion of 3 ending at 123 is passed as 120.
  Reformat(F, x, y, beg, delta > 0 ? end - delta : end, delta);
  ShowBrk(F, 15, x, y);
}

void Update(Frame F, Texts::UpdateMsg& msg) {
  if (msg.text != F->text || NoLines(F)) return;
  const INTEGER x = msg.x, y = msg.y;
  // Caret and selection are flipped back while the old lines are still linked, because the
  // selection marks are drawn from those line descriptors.
  RemoveMarks(F);
  if (F->slink != nullptr) {
    ShowBrk(F, 0, x, y);
    // Page marks are bound to text positions, which the change makes stale, so the chain is
    // dropped.
    F->slink = nullptr;
  }
  RemTick(F, x, y);
  // The growth of the text: 5 characters replaced by 8 give a delta of 3.
  Reformat(F, x, y, msg.beg, msg.end, msg.len - (msg.end - msg.beg));
  ShowTick(F, x, y);
}

void UpdateStyle(Frame F, Styles::UpdateMsg& msg) {
  if (NoLines(F) || msg.mode < 0) return;
  const INTEGER x = msg.x, y = msg.y;
  RemoveMarks(F);
  // Reformat replaces line descriptors, so the scan starts over after each call; done keeps it
  // from formatting the same run twice.
  LONGINT done = -1;  // runs that end before here are in step already
  for (bool again = true; again;) {
    again = false;
    LONGINT p = F->org;
    INTEGER t = I(F->H - F->top);
    Line L = F->trailer->next;
    while (L != F->trailer && !again) {
      if (L->style != msg.style || p < done) {
        p += L->len;
        t = I(t - L->h);
        L = L->next;
        continue;
      }
      const LONGINT runBeg = p;
      const INTEGER runTop = t;
      Line first = L;
      bool tabs = false;
      while (L != F->trailer && L->style == msg.style) {
        tabs = tabs || L->hasTab;
        p += L->len;
        t = I(t - L->h);
        L = L->next;
      }
      // A moved left edge or a new alignment leaves the line breaks alone, so drawing is enough.
      // Changed tab stops matter only to runs that hold a tab; other modes format the run again.
      const bool redraw =
          (msg.mode == Styles::leftMoved && msg.shift != 0) || msg.mode == Styles::adjust;
      if (redraw) {
        DisplaySec(F, x, y, runTop, runBeg, first, L);
      } else if (msg.mode != Styles::tabsChanged || tabs) {
        Reformat(F, x, y, runBeg, p, 0);
        done = p;
        again = true;
      }
    }
  }
  ShowBrk(F, 15, x, y);
}

// ---- Redraw and size

void Resize(Frame F, INTEGER x, INTEGER y, INTEGER newY) {
  // The top edge stays in place and the bottom edge goes to newY. When growing, the bar is drawn
  // for the new band before the text is laid out.
  if (newY < F->Y) {
    const INTEGER band = I(F->Y - newY);
    F->H = I(F->Y + F->H - newY);
    F->Y = newY;
    Bar(F, x, y, 0, band);
  } else {
    F->H = I(F->Y + F->H - newY);
    F->Y = newY;
  }
  if (F->H <= 0) {
    F->trailer->next = F->trailer;
    return;
  }
  ShowText(F, x, y, F->org);
}

void Restore(Frame F, INTEGER x, INTEGER y, Display::DisplayMsg& msg) {
  RemoveMarks(F);
  if (auto* m = AS<DisplayMsg*>(&msg)) {
    ShowText(F, x, y, m->pos);
    return;
  }
  const INTEGER oldY = F->Y;
  // Collapses the frame to height 0 at its top edge and lets Resize open it again, so the whole
  // area counts as new: Y = 100 and H = 300 become 400 and 0, and Resize clears a band of 300.
  F->Y = I(F->Y + F->H);
  F->H = 0;
  F->trailer->next = F->trailer;
  Resize(F, x, y, oldY);
}

void Modify(Frame F, Display::ModifyMsg& msg) {
  const INTEGER x = msg.x, y = msg.y;
  // Tick and marks are removed while F still has the old position and size they were drawn with.
  RemTick(F, x, y);
  RemoveMarks(F);
  // The lines are laid out anew at the new size; the top edge stays.
  F->X = msg.X;
  F->W = msg.W;
  F->trailer->next = F->trailer;
  F->Y = I(msg.Y + msg.H);
  F->H = 0;
  if (msg.mode == Display::display) {
    Resize(F, x, y, msg.Y);
  } else {
    // Without the display mode just the new measures are stored; the ring stays empty until a
    // display message lays the text out.
    F->H = msg.H;
    F->Y = msg.Y;
  }
  msg.res = 0;
}

// ---- Locating

void LocateLine(Frame F, INTEGER y, Location& loc) {
  Line L = F->trailer->next;
  LONGINT p = F->org;
  INTEGER t = I(F->H - F->top);
  // y counts from F's lower edge. The search stops at the last wholly visible line, so a point
  // below the text finds that line.
  while (L != F->trailer && y < t - L->h && L->next != F->trailer && t - L->h - L->next->h >= F->bot) {
    p += L->len;
    t = I(t - L->h);
    L = L->next;
  }
  loc.lin = L;
  loc.org = p;
  loc.y = I(t - (L != F->trailer ? L->asr : 0));
}

void LocateObj(Frame F, INTEGER x, INTEGER y, Location& loc, Objects::Object& obj) {
  obj = nullptr;
  LocateLine(F, y, loc);
  Line L = loc.lin;
  if (L == F->trailer) {
    loc.pos = F->org;
    loc.x = F->left;
    loc.dx = 0;
    return;
  }
  Texts::OpenReader(R1, F->text, loc.org);
  Walk k(L, R1);
  const INTEGER start = I(F->left + L->x);
  LONGINT i = 0;
  for (;; ++i) {
    k.Step();
    // The last position of the line takes whatever lies to its right, so a point beyond the line's
    // end still finds a position in it.
    if (i >= L->len - 1 || start + k.pen + k.w > x) break;
    k.Advance();
  }
  loc.pos = loc.org + i;
  loc.x = I(start + k.pen);
  obj = k.obj;
  loc.dx = k.w;
  if (i == L->len - 1) {
    // Line ends have no drawn width; they get one here so that a selected line end can be seen.
    if (k.end || k.c == CR) loc.dx = eolW;
    else if (k.c == BLANK || k.c == TAB) loc.dx = 3;
  }
}

LONGINT Pos(Frame F, INTEGER x, INTEGER y) {
  Location loc;
  Objects::Object obj = nullptr;
  LocateObj(F, x, y, loc, obj);
  return loc.pos;
}

void LocatePos(Frame F, LONGINT pos, Location& loc) {
  // Positions outside the shown lines are pulled to the nearest shown one. loc.pos can therefore
  // differ from the position asked for, which TrackSelection tests to recognise the end of the
  // text.
  pos = std::max(pos, F->org);
  Line L = F->trailer->next;
  LONGINT p = F->org;
  INTEGER t = I(F->H - F->top);
  while (L->next != F->trailer && pos >= p + L->len) {
    p += L->len;
    t = I(t - L->h);
    L = L->next;
  }
  if (L == F->trailer) {
    loc = Location{};
    loc.org = loc.pos = F->org;
    loc.x = F->left;
    loc.lin = L;
    return;
  }
  pos = std::min(pos, p + L->len - 1);
  loc.org = p;
  loc.lin = L;
  loc.y = I(t - L->asr);
  loc.pos = pos;
  INTEGER px = 0;
  LONGINT pX = 0;
  Width(F, L, p, pos, px, pX);
  INTEGER add = 0, extra = 0;
  Offsets(L, add, extra);
  loc.x = I(F->left + L->x + px);
}

namespace {

// Rd comes by reference, so in calls such as WordChar(Rd, CharAt(T, pos, Rd)) the library tested
// is that of the character just read.
bool WordChar(const Texts::Reader& Rd, CHAR c) { return FontOf(Rd.lib) == nullptr || ORD(c) > ORD(BLANK); }

CHAR CharAt(Texts::Text T, LONGINT pos, Texts::Reader& Rd) {
  Texts::OpenReader(Rd, T, pos);
  CHAR c = 0;
  Texts::Read(Rd, c);
  return c;
}

}  // namespace

void LocateString(Frame F, INTEGER x, INTEGER y, Location& loc) {
  Objects::Object obj = nullptr;
  LocateObj(F, x, y, loc, obj);
  if (loc.lin == F->trailer) return;
  const LONGINT lineBeg = loc.org, lineEnd = std::min(loc.org + loc.lin->len, F->text->len);
  Texts::Reader Rd;
  LONGINT end = loc.pos;
  // On a gap, or at the end of the text, the word to the left is taken; on a word, its end is
  // sought. In a line of two letters, two blanks and three letters, a hit on position 3 steps back
  // to 2, and the word found is 0 to 2. Both searches stay within the line.
  if (end >= F->text->len || !WordChar(Rd, CharAt(F->text, end, Rd))) {
    while (end > lineBeg) {
      const CHAR c = CharAt(F->text, end - 1, Rd);
      if (WordChar(Rd, c)) break;
      --end;
    }
  } else {
    while (end < lineEnd && WordChar(Rd, CharAt(F->text, end, Rd))) ++end;
  }
  LONGINT beg = end;
  while (beg > lineBeg && WordChar(Rd, CharAt(F->text, beg - 1, Rd))) --beg;
  Location e;
  LocatePos(F, beg, loc);
  LocatePos(F, end, e);
  loc.dx = I(e.x - loc.x);
}

// ---- Caret and selection

namespace {

void FlipCaret(Frame F, INTEGER x, INTEGER y) {
  // Near the lower or right edge the caret is not drawn at all. The test depends on carloc, so
  // carloc must be the same for both flips of a pair.
  if (F->carloc.y > 9 && F->carloc.x + 12 < F->W) {
    const LONGINT X = x + F->X + F->carloc.x, Y = y + F->Y + F->carloc.y - 10;
    Tavlin::RemoveMarks(I(X), I(Y), 16, 16);
    Display::CopyPattern(FullColor, Display::hook, X, Y, Display::invert);
  }
}

void InvertRect(Frame F, INTEGER x, INTEGER y, INTEGER relX, INTEGER relY, INTEGER w, INTEGER h) {
  w = I(std::min<int>(w, F->W - relX));
  Invert(x + F->X + relX, y + F->Y + relY, w, h);
}

// The top of shown line L above F's bottom.
INTEGER TopOf(Frame F, Line L) {
  INTEGER t = I(F->H - F->top);
  for (Line q = F->trailer->next; q != L && q != F->trailer; q = q->next) t = I(t - q->h);
  return t;
}

// Inverts a band of line L, leaving out the embedded frames that are not
// transparent.
void InvertArea(Frame F, Line L, INTEGER x, INTEGER y, INTEGER relX, INTEGER relY, INTEGER w) {
  const INTEGER base = I(relY + L->dsr);
  INTEGER from = relX;
  const INTEGER to = I(relX + w);
  if (L->boxes != nullptr) {
    for (Box b = L->boxes->next; b != L->boxes; b = b->next) {
      Display::Frame fr = b->frame;
      // A transparent frame is inverted with the line, while others keep their picture. With a
      // band from 0 to 100 and an opaque frame from 40 to 60, the stretches 0 to 40 and 60 to 100
      // are inverted in full height, and between them what lies above and below the frame.
      if (b->x + fr->W <= from || b->x >= to || Transparent(fr)) continue;
      const INTEGER bx = std::max(from, b->x), ex = I(std::min<int>(to, b->x + fr->W));
      InvertRect(F, x, y, from, relY, I(bx - from), L->h);
      const INTEGER fb = I(base - b->dy), ft = I(fb + fr->H);
      if (fb > relY) InvertRect(F, x, y, bx, relY, I(ex - bx), I(std::min<int>(fb, relY + L->h) - relY));
      if (ft < relY + L->h) InvertRect(F, x, y, bx, std::max(ft, relY), I(ex - bx), I(relY + L->h - std::max(ft, relY)));
      from = ex;
    }
  }
  InvertRect(F, x, y, from, relY, I(to - from), L->h);
}

void FlipSelection(Frame F, INTEGER x, INTEGER y, const Location& beg, const Location& end) {
  Line L = beg.lin;
  if (L == nullptr || L == F->trailer) return;
  INTEGER t = TopOf(F, L);
  // Lines are compared by descriptor, so both locations must come from the present layout.
  if (beg.lin == end.lin) {
    InvertArea(F, L, x, y, beg.x, I(t - L->h), I(end.x - beg.x));
    return;
  }
  // From the start of the selection to the marked end of its first line; the lines between are
  // marked over their full hw, and the last one up to end.x.
  InvertArea(F, L, x, y, beg.x, I(t - L->h), I(F->left + L->x + L->hw - beg.x));
  t = I(t - L->h);
  for (L = L->next; L != end.lin && L != F->trailer; L = L->next) {
    InvertArea(F, L, x, y, I(F->left + L->x), I(t - L->h), L->hw);
    t = I(t - L->h);
  }
  if (L == end.lin) InvertArea(F, L, x, y, I(F->left + L->x), I(t - L->h), I(end.x - F->left - L->x));
}

bool Shown(Frame F, LONGINT pos) { return !NoLines(F) && pos >= F->org && pos < Lim(F); }

}  // namespace

// Asks F by a broadcast to flip its marks, because the coordinates for drawing come with the
// message.
void Marks(Frame F, INTEGER id) {
  MarkMsg M{};
  M.F = F;
  M.id = id;
  M.res = -32768;
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

void Mark(Frame F, INTEGER id) { Marks(F, id); }

void SetAttributes(Frame F, LONGINT pos) {
  Texts::Text T = F->text;
  // At the end of the text the looks come from the last character. An object has no font, and
  // there, as in an empty text, the current font, colour and offset are used.
  if (pos >= T->len && T->len > 0) pos = T->len - 1;
  Texts::Reader Rd;
  if (pos < T->len) CharAt(T, pos, Rd);
  if (pos < T->len && FontOf(Rd.lib) != nullptr) {
    Texts::SetFont(KW, Rd.lib);
    Texts::SetColor(KW, Rd.col);
    Texts::SetOffset(KW, Rd.voff);
  } else {
    Texts::SetFont(KW, Tavlin::CurFnt != nullptr ? Tavlin::CurFnt : Fonts::Default);
    Texts::SetColor(KW, static_cast<BYTE>(Tavlin::CurCol));
    Texts::SetOffset(KW, Tavlin::CurOff);
  }
}

void RemoveCaret(Frame F) {
  if (F->hasCar) {
    Marks(F, flipCaret);
    F->hasCar = false;
  }
}

void SetCaret(Frame F, LONGINT pos) {
  pos = std::clamp<LONGINT>(pos, 0, F->text->len);
  if (F->hasCar && F->carloc.pos == pos) return;
  // The old caret has to be flipped back before carloc is overwritten, as the flip draws at
  // carloc.
  RemoveCaret(F);
  if (!Shown(F, pos)) show(F, pos);
  if (NoLines(F)) return;
  LocatePos(F, pos, F->carloc);
  Marks(F, flipCaret);
  F->hasCar = true;
  SetAttributes(F, F->carloc.pos);
}

void RemoveSelection(Frame F) {
  if (F->hasSel) {
    Marks(F, flipSelection);
    F->hasSel = false;
  }
}

void SetSelection(Frame F, LONGINT beg, LONGINT end) {
  RemoveSelection(F);
  if (!Shown(F, beg)) show(F, beg);
  if (NoLines(F)) return;
  LocatePos(F, beg, F->selbeg);
  LocatePos(F, end, F->selend);
  // An empty range only removes the old selection and leaves hasSel false.
  if (beg >= end) return;
  Marks(F, flipSelection);
  F->hasSel = true;
  F->time = Tavlin::SelectionTime();
}

void RemoveMarks(Frame F) {
  RemoveCaret(F);
  RemoveSelection(F);
}

void Neutralize(Frame F) { RemoveMarks(F); }

void GetSelection(Frame F, Tavlin::SelectMsg& msg) {
  if (!F->hasSel) return;
  const LONGINT len = F->text->len;
  if (F->time > msg.time) {
    msg.time = F->time;
    msg.sel = F;
    msg.text = F->text;
    msg.beg = F->selbeg.pos;
    msg.end = std::min(F->selend.pos, len);
  } else if (msg.text == F->text) {
    // On the same text, selections in several frames are joined. The end grows only when this
    // frame's selection starts at its origin, where it can continue one from a frame above.
    msg.beg = std::min(msg.beg, F->selbeg.pos);
    if (F->selend.pos > msg.end && F->selbeg.pos == F->org) msg.end = F->selend.pos;
    msg.end = std::min(msg.end, len);
  }
}

// ---- The mouse

namespace {

void DrawCursor(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y); }

void TrackMouse(INTEGER& X, INTEGER& Y, SET& keys, SET& sum) {
  Input::Mouse(keys, X, Y);
  // sum gathers the buttons pressed at some time during the gesture, so the action can be chosen
  // after their release.
  sum |= keys;
  DrawCursor(X, Y);
}

void Located(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, Location& loc) {
  Objects::Object obj = nullptr;
  LocateObj(F, I(X - x - F->X), I(Y - y - F->Y), loc, obj);
}

void TrackCaret(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET& sum) {
  SET keys = sum;
  for (;;) {
    Location loc;
    Located(F, x, y, X, Y, loc);
    SetCaret(F, loc.pos);
    if (keys == 0) break;
    TrackMouse(X, Y, keys, sum);
  }
}

// Flips the selection marks between two locations of F.
void FlipBetween(Frame F, const Location& b, const Location& e) {
  if (e.pos <= b.pos) return;
  // The flip works from F->selbeg and F->selend, so these hold the stretch for the moment and are
  // then put back.
  const Location sb = F->selbeg, se = F->selend;
  F->selbeg = b;
  F->selend = e;
  Marks(F, flipSelection);
  F->selbeg = sb;
  F->selend = se;
}

void TrackSelection(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET& sum) {
  const bool had = F->hasSel;
  const Location oldBeg = F->selbeg, oldEnd = F->selend;
  RemoveSelection(F);
  Location loc;
  Located(F, x, y, X, Y, loc);
  Location beg = loc;
  // A second press on a position that was the whole selection widens it to the start of its line.
  if (had && oldEnd.pos == oldBeg.pos + 1 && oldBeg.pos == loc.pos) LocatePos(F, loc.org, beg);
  Location end;
  LocatePos(F, loc.pos + 1, end);
  if (end.pos <= loc.pos) {
    // The end of the text: the selection reaches past its last position.
    end = loc;
    end.pos = loc.pos + 1;
    end.x = I(loc.x + loc.dx);
  }
  FlipBetween(F, beg, end);
  SET keys = sum;
  while (keys != 0) {
    TrackMouse(X, Y, keys, sum);
    Located(F, x, y, X, Y, loc);
    Location ne;
    const LONGINT p = std::max(loc.pos, beg.pos) + 1;
    LocatePos(F, p, ne);
    if (ne.pos < p) {
      ne = loc;
      ne.pos = p;
      ne.x = I(loc.x + loc.dx);
    }
    // Just the difference is flipped: dragging the end from 12 to 15 inverts 12 to 15, and
    // dragging it back inverts the same stretch again.
    if (ne.pos != end.pos) {
      if (ne.pos > end.pos) FlipBetween(F, end, ne);
      else FlipBetween(F, ne, end);
      end = ne;
    }
  }
  // With the shift key held, the selection joins another frame's on the same text.
  SET mods = 0;
  Input::KeyState(mods);
  if (IN(Input::shift, mods)) {
    Tavlin::SelectMsg M{};
    M.id = Tavlin::get;
    M.time = -1;
    M.res = -32768;
    Display::Broadcast(M);
    auto* G = AS<Frame>(M.sel);
    // Applies when the latest selection belongs to another frame on the same text. The range is
    // then widened over both, the marks here are flipped off and on around the new locations, and
    // the other frame is told to take the same range.
    if (M.time > 0 && M.text == F->text && G != nullptr && G != F) {
      const LONGINT b = std::min(M.beg, beg.pos), e = std::max(M.end, end.pos);
      FlipBetween(F, beg, end);
      LocatePos(F, b, beg);
      LocatePos(F, e, end);
      FlipBetween(F, beg, end);
      Tavlin::SelectMsg S{};
      S.F = G;
      S.id = Tavlin::set;
      S.sel = G;
      S.text = F->text;
      S.beg = b;
      S.end = e;
      S.res = -32768;
      Display::Broadcast(S);
    }
  }
  F->selbeg = beg;
  F->selend = end;
  F->hasSel = true;
  F->time = Tavlin::SelectionTime();
}

void TrackBar(Frame F, INTEGER x, INTEGER y, const Location& loc, INTEGER relX, INTEGER w) {
  if (loc.lin == nullptr || loc.lin == F->trailer) return;
  const INTEGER t = TopOf(F, loc.lin);
  // A line two pixels high at the lower edge of the text line; calling it again with the same
  // location removes it.
  InvertRect(F, x, y, relX, I(t - loc.lin->h), w, 2);
}

void LineBar(Frame F, INTEGER x, INTEGER y, const Location& loc) {
  INTEGER add = 0, extra = 0;
  Offsets(loc.lin, add, extra);
  TrackBar(F, x, y, loc, I(F->left + loc.lin->x), loc.lin->hw);
}

LONGINT TrackLine(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET& sum) {
  if (NoLines(F)) return -1;
  Location loc;
  LocateLine(F, I(Y - y - F->Y), loc);
  LineBar(F, x, y, loc);
  SET keys = sum;
  while (keys != 0) {
    TrackMouse(X, Y, keys, sum);
    Location n;
    LocateLine(F, I(Y - y - F->Y), n);
    if (n.lin != loc.lin) {
      LineBar(F, x, y, loc);
      loc = n;
      LineBar(F, x, y, loc);
    }
  }
  LineBar(F, x, y, loc);
  return loc.org;
}

LONGINT TrackWord(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET& sum) {
  if (NoLines(F)) return -1;
  Location loc;
  LocateString(F, I(X - x - F->X), I(Y - y - F->Y), loc);
  TrackBar(F, x, y, loc, loc.x, loc.dx);
  SET keys = sum;
  while (keys != 0) {
    TrackMouse(X, Y, keys, sum);
    Location n;
    LocateString(F, I(X - x - F->X), I(Y - y - F->Y), n);
    if (n.pos != loc.pos || n.dx != loc.dx) {
      TrackBar(F, x, y, loc, loc.x, loc.dx);
      loc = n;
      TrackBar(F, x, y, loc, loc.x, loc.dx);
    }
  }
  TrackBar(F, x, y, loc, loc.x, loc.dx);
  return loc.pos;
}

}  // namespace

void CallCmd(const char* name, Frame F, LONGINT pos, BOOLEAN new_) {
  Tavlin::ParList par = new Tavlin::ParRec();
  par->frame = F;
  par->text = F->text;
  par->pos = pos;
  INTEGER res = 0;
  Tavlin::Call(name, par, new_, res);
  if (res > 0) {
    Texts::WriteString(W, "Call error: ");
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteLn(W);
    // If the log does not take the message, the buffer is emptied so that its words do not turn up
    // in front of the next one.
    if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
  }
}

void Call(Frame F, LONGINT pos, BOOLEAN new_) {
  Texts::Scanner S;
  Texts::OpenScanner(S, F->text, pos);
  Texts::Scan(S);
  // Anything but a name at pos is ignored.
  if (S.class_ == Texts::Name) CallCmd(S.s, F, pos + S.len, new_);
}

namespace {

bool Selection(Texts::Text& T, LONGINT& beg, LONGINT& end) {
  // The time stays negative when no selection is found, which is the test on return.
  LONGINT time = -1;
  T = nullptr;
  Tavlin::GetSelection(T, beg, end, time);
  return time >= 0 && T != nullptr;
}

void ScrollBar(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys) {
  SET sum = keys;
  if (keys == SETOF(Input::left)) {
    const LONGINT org = TrackLine(F, x, y, X, Y, sum);
    // The line pointed at becomes the first; adding the right button during the press cancels the
    // scroll.
    if (org >= 0 && !IN(Input::right, sum) && org != F->org) Show(F, org);
    return;
  }
  SET k = keys;
  while (k != 0) TrackMouse(X, Y, k, sum);
  const SET L = SETOF(Input::left), M = SETOF(Input::middle), Rk = SETOF(Input::right);
  const LONGINT len = F->text->len;
  if (sum == (L | M)) {
    Show(F, len);
  } else if (sum == M) {
    const HUGEINT top = HUGEINT(y) + F->Y + F->H;
    // The distance from the top gives the share of the text: height 300, mouse 75 below the top
    // and length 2000 show position 500.
    Show(F, Y < top && F->H > 0 ? static_cast<LONGINT>((top - Y) * len / F->H) : 0);
  } else if (sum == Rk) {
    // Scrolls back by an estimate in characters, 25 for each line height: a height of 300 with a
    // font of 10 goes back 750. Show then corrects this to a line start.
    const HUGEINT back = F->org - HUGEINT(F->H) * 25 / std::max<INTEGER>(Fonts::Default->height, 1);
    Show(F, static_cast<LONGINT>(std::max<HUGEINT>(back, 0)));
  } else if (sum == (M | Rk)) {
    Show(F, 0);
  }
}

}  // namespace

void Edit(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys) {
  DrawCursor(X, Y);
  if (NoLines(F)) return;
  if (X < x + F->X + std::min(F->left, barW)) {
    ScrollBar(F, x, y, X, Y, keys);
    return;
  }
  SET sum = keys;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  // The button pressed first chooses the gesture, and those added before release, collected in
  // sum, choose what is done with the result.
  if (IN(Input::right, keys)) {
    TrackSelection(F, x, y, X, Y, sum);
    if (!F->hasSel) return;
    // Right with left deletes the selection; right with middle offers it to the frame that holds
    // the caret.
    if (sum == (SETOF(Input::right) | SETOF(Input::left))) {
      Tavlin::Defocus();
      if (Selection(T, beg, end)) {
        Texts::Delete(T, beg, end);
        if (T == F->text) SetCaret(F, beg);
      }
    } else if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
      if (Selection(T, beg, end)) {
        Tavlin::ConsumeMsg M{};
        M.text = T;
        M.beg = beg;
        M.end = end;
        M.res = -32768;
        Display::Broadcast(M);
      }
    }
  } else if (IN(Input::middle, keys)) {
    const LONGINT pos = TrackWord(F, x, y, X, Y, sum);
    if (pos < 0) return;
    if (!IN(Input::right, sum)) Call(F, pos, IN(Input::left, sum));
    else if (!IN(Input::left, sum)) CallCmd("Script.Open", F, pos, false);
  } else if (IN(Input::left, keys)) {
    Tavlin::Defocus();
    TrackCaret(F, x, y, X, Y, sum);
    if (!F->hasCar) return;
    if (sum == (SETOF(Input::left) | SETOF(Input::middle))) {
      // Left with middle copies the selection to the new caret; left with right gives the
      // selection the looks of the character at the caret.
      if (Selection(T, beg, end)) CopyOver(F, T, beg, end);
    } else if (sum == (SETOF(Input::left) | SETOF(Input::right))) {
      const LONGINT pos = F->carloc.pos;
      if (Selection(T, beg, end) && pos < F->text->len) {
        Texts::Reader Rd;
        CharAt(F->text, pos, Rd);
        if (FontOf(Rd.lib) != nullptr)
          Texts::ChangeLooks(T, beg, end, SETOF(Texts::font) | SETOF(Texts::color) | SETOF(Texts::offset),
                             Rd.lib, Rd.col, Rd.voff);
      }
    }
  }
}

namespace {

// Passes a press to the embedded frame under the mouse; true when taken.
bool TouchFrame(Frame F, Tavlin::InputMsg& msg) {
  const INTEGER x = msg.x, y = msg.y;
  const INTEGER ry = I(msg.Y - y - F->Y), rx = I(msg.X - x - F->X);
  Location loc;
  LocateLine(F, ry, loc);
  Line L = loc.lin;
  if (L == F->trailer) return false;
  INTEGER t = TopOf(F, L);
  // LocateLine stops above a partly shown line, but frames in that line are visible and must
  // receive presses, so one more line is tried.
  if (ry < t - L->h && L->next != F->trailer) {
    t = I(t - L->h);
    L = L->next;
  }
  if (L->boxes == nullptr) return false;
  const INTEGER base = I(t - L->asr);
  for (Box b = L->boxes->next; b != L->boxes; b = b->next) {
    Display::Frame fr = b->frame;
    const INTEGER fb = I(base - b->dy);
    if (rx >= b->x && rx < b->x + fr->W && ry >= fb && ry < fb + fr->H) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      msg.x = I(x + F->X + b->x - fr->X);
      msg.y = I(y + F->Y + fb - fr->Y);
      msg.dlink = Mask(F, x, y);
      // A result that is still negative after sending means that the embedded frame declined, and
      // the press is then handled by the text.
      msg.res = -1;
      Messages::Send(fr, msg);
      return msg.res >= 0;
    }
  }
  return false;
}

// Passes a message to the frames of the shown lines.
void Broadcast(Frame F, Display::FrameMsg& msg) {
  if (msg.res >= 0 || NoLines(F)) return;
  const INTEGER x = msg.x, y = msg.y;
  Objects::Object dlink = msg.dlink;
  Display::Frame mask = Mask(F, x, y);
  INTEGER t = I(F->H - F->top);
  for (Line L = F->trailer->next; L != F->trailer; L = L->next) {
    if (L->boxes != nullptr) {
      const INTEGER base = I(t - L->asr);
      for (Box b = L->boxes->next; b != L->boxes; b = b->next) {
        // Place and path are set anew for each box, as each frame has its own offset and may have
        // altered the message. The originals are put back at the end.
        msg.dlink = mask;
        msg.x = I(x + F->X + b->x - b->frame->X);
        msg.y = I(y + F->Y + base - b->dy - b->frame->Y);
        Messages::Send(b->frame, msg);
      }
      if (msg.res >= 0) break;
    }
    t = I(t - L->h);
  }
  msg.x = x;
  msg.y = y;
  msg.dlink = dlink;
}

// The position of an embedded frame's character, or -1.
LONGINT FrameChar(Texts::Text T, Objects::Object frame) {
  if (frame == nullptr) return -1;
  Texts::Finder Fi;
  Texts::OpenFinder(Fi, T, 0);
  while (!Fi.eot) {
    const LONGINT pos = Fi.pos;
    Objects::Object obj = nullptr;
    Texts::FindObj(Fi, obj);
    if (obj == frame) return pos;
  }
  return -1;
}

void Control(Frame F, Display::ControlMsg& msg) {
  if (msg.id == Display::remove && msg.F != nullptr && msg.F != F) {
    // Removing an embedded frame means deleting the character that stands for it in the text.
    const LONGINT pos = FrameChar(F->text, msg.F);
    if (pos >= 0) {
      Texts::Delete(F->text, pos, pos + 1);
      msg.res = 0;
      return;
    }
  }
  if (msg.F != F) Broadcast(F, msg);
}

void ModifyDsc(Frame F, Display::ModifyMsg& msg) {
  Display::Frame target = msg.F;
  const LONGINT pos = FrameChar(F->text, target);
  if (pos < 0) {
    // The target is not directly in this text, so the message goes down to the embedded frames,
    // which may hold it.
    Broadcast(F, msg);
    return;
  }
  if (msg.dW == 0 && msg.dH == 0 && (msg.dX != 0 || msg.dY != 0)) {
    msg.res = 0;  // an embedded frame moves only with its text
    return;
  }
  if (msg.id == Display::extend && msg.W > MaxFrameW) {
    msg.dW = I(msg.dW - (msg.W - MaxFrameW));
    msg.W = MaxFrameW;
  }
  const INTEGER mode = msg.mode;
  const Objects::Object dlink = msg.dlink;
  // The frame just takes its new measures and does not draw; its line may change height or break
  // elsewhere, so Reformat does the drawing.
  msg.mode = Display::state;
  msg.dlink = Mask(F, msg.x, msg.y);
  Messages::Send(target, msg);
  msg.mode = mode;
  msg.dlink = dlink;
  RemoveMarks(F);
  Reformat(F, msg.x, msg.y, pos, pos + 1, 0);
  msg.res = 0;
}

bool TextChar(CHAR c) {
  const int o = ORD(c);
  return c == TAB || c == CR || c == HYPH || (o >= 0x20 && o <= 0x7E) || (o >= 0x80 && o <= 0x96);
}

void DropPending() {
  while (Input::Available() > 0) {
    CHAR c = 0;
    Input::Read(c);
  }
}

// True when obj is F or holds it: taking it in would nest F in itself.
bool Contains(Objects::Object obj, Frame F, int depth = 0) {
  if (obj == F) return true;
  auto* fr = AS<Display::Frame>(obj);
  if (fr == nullptr || depth > Objects::MaxNesting) return false;
  for (Display::Frame c = fr->dsc; c != nullptr; c = c->next) {
    if (Contains(c, F, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// ---- Keys and editing

void Write(Frame F, CHAR c) {
  LONGINT pos = F->carloc.pos;
  Texts::Text T = F->text;
  if (c == DEL || c == BS) {
    // Nothing is deleted at the origin, since the character before it is not shown.
    if (F->org < pos) {
      Texts::Delete(T, pos - 1, pos);
      --pos;
    }
    DropPending();
  } else if (TextChar(c)) {
    CHAR buf[kKeyBuf];
    int n = 0;
    buf[n++] = c;
    // Keys beyond the buffer stay queued for the next turn of the loop.
    bool stop = false;
    // Waiting text keys are gathered, up to 63 characters with the first, so fast typing leads to
    // one insertion and one update of the lines.
    while (n < kKeyBuf - 1 && Input::Available() > 0) {
      CHAR k = 0;
      Input::Read(k);
      if (!TextChar(k)) {
        stop = true;
        break;
      }
      buf[n++] = k;
    }
    if (stop) DropPending();
    for (int i = 0; i < n; ++i) Texts::Write(KW, buf[i]);
    Texts::Insert(T, pos, KW.buf);
    pos += n;
  } else if (c == CHR(Tavlin::keyLeft)) {
    pos = std::max<LONGINT>(pos - 1, 0);
    DropPending();
  } else if (c == CHR(Tavlin::keyRight)) {
    pos = std::min(pos + 1, T->len);
    DropPending();
  } else if (c == INSERT_STYLE) {
    Objects::CopyMsg M{};
    M.id = Objects::deep;
    Objects::Stamp(M);
    // The new style is a deep copy of the one in force. Its slink is cleared because Integrate
    // follows that chain and would insert further objects.
    Messages::Send(StyleAt(F, pos), M);
    if (M.obj != nullptr) {
      M.obj->slink = nullptr;
      Integrate(F, pos, M.obj, true);
    }
    return;
  } else {
    DropPending();
  }
  if (pos < T->len) {
    // Scrolls on by one line at a time until the new position is shown; an origin that no longer
    // moves ends the loop.
    while (!NoLines(F) && pos >= Lim(F)) {
      const LONGINT before = F->org;
      Show(F, F->org + F->trailer->next->len);
      if (F->org == before) break;
    }
  }
  if (pos < F->org) Show(F, pos);
  SetCaret(F, pos);
}

void Integrate(Frame F, LONGINT pos, Objects::Object list, BOOLEAN setCaret) {
  for (Objects::Object o = list; o != nullptr; o = o->slink) {
    // A frame that holds F, or is F, cannot be taken in: drawing and messages would run round in a
    // circle.
    if (Contains(o, F)) {
      Warning("Not allowed, will cause recursive structures");
      continue;
    }
    auto* fr = AS<Display::Frame>(o);
    // A dropped frame may still stand somewhere else, so it is asked to be removed there before it
    // is inserted here.
    if (fr != nullptr && !setCaret) {
      Display::ControlMsg C{};
      C.F = fr;
      C.id = Display::remove;
      C.res = -32768;
      Display::Broadcast(C);
    }
    if (fr != nullptr) {
      Display::SelectMsg S{};
      S.F = fr;
      S.id = Display::deselect;
      S.sel = F;
      S.obj = fr;
      S.dlink = F->dsc;
      S.res = -1;
      Messages::Send(fr, S);
      Texts::WriteObj(XW, o);
    } else if (IS<Styles::StyleDesc>(o)) {
      Texts::WriteObj(XW, o);
    } else {
      Warning("cannot insert object: not a frame");
    }
  }
  if (XW.buf->len == 0) return;
  const LONGINT len = XW.buf->len;
  // The removal above may have deleted a character of this same text, so the position is brought
  // back into range.
  pos = std::clamp<LONGINT>(pos, 0, F->text->len);
  Texts::Insert(F->text, pos, XW.buf);
  if (setCaret) SetCaret(F, pos + len);
}

void SaveAndCopy(Frame F, Texts::Text text, LONGINT beg, LONGINT end, Texts::Writer& Wr) {
  (void)F;
  end = std::min(end, text->len);
  LONGINT p = beg;
  Texts::Finder Fi;
  Texts::OpenFinder(Fi, text, beg);
  while (!Fi.eot && Fi.pos < end) {
    const LONGINT at = Fi.pos;
    Objects::Object obj = nullptr;
    Texts::FindObj(Fi, obj);
    auto* fr = AS<Display::Frame>(obj);
    // Plain characters and styles stay in the stretch that is saved as it is. Embedded frames are
    // copied one by one, as a frame has one place on the screen: with a range of 10 to 20 and a
    // frame at 14, 10 to 14 is saved, the frame copied, and 15 to 20 saved.
    if (at < beg || fr == nullptr) continue;
    if (at > p) Texts::Save(text, p, at, Wr.buf);
    Objects::CopyMsg M{};
    M.id = Objects::shallow;
    Objects::Stamp(M);
    Messages::Send(fr, M);
    if (M.obj != nullptr) Texts::WriteObj(Wr, M.obj);
    p = at + 1;
  }
  if (end > p) Texts::Save(text, p, end, Wr.buf);
}

void CopyOver(Frame F, Texts::Text text, LONGINT beg, LONGINT end) {
  if (!F->hasCar) return;
  SaveAndCopy(F, text, beg, end, XW);
  const LONGINT len = XW.buf->len;
  // Taken before the insertion, because Update removes the caret when the change is announced.
  const LONGINT pos = F->carloc.pos;
  Texts::Insert(F->text, pos, XW.buf);
  SetCaret(F, pos + len);
}

void Recall(Frame F) {
  if (!F->hasCar) return;
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  const LONGINT len = B->len;
  const LONGINT pos = F->carloc.pos;
  Texts::Insert(F->text, pos, B);
  SetCaret(F, pos + len);
}

void Copy(Frame F, Frame& F1) {
  F1 = new FrameDesc();
  // The copy is a second view on the same text, with its own empty ring and without marks.
  Open(F1, F->handle, F->text, F->org, F->col, F->left, F->right, F->top, F->bot);
  F1->thinRulers = F->thinRulers;
}

void Warning(const char* s) {
  Texts::SetFont(W, Fonts::Default);
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// ---- The handler

namespace {

// Handles a frame message addressed to F or to every frame; true when the
// embedded frames are to see it too.
bool HandleFrameMsg(Frame F, Display::FrameMsg& fm) {
  const INTEGER x = fm.x, y = fm.y;
  if (auto* in = AS<Tavlin::InputMsg*>(&fm)) {
    if (in->id == Tavlin::track) {
      // An embedded frame gets the press first, and the text handles it only if the frame
      // declines.
      if (in->keys != 0 && TouchFrame(F, *in)) return false;
      Edit(F, x, y, in->X, in->Y, in->keys);
      in->res = 0;
    } else if (in->id == Tavlin::consume && F->hasCar) {
      Write(F, in->ch);
      in->res = 0;
    }
    return false;
  }
  if (auto* tc = AS<Tavlin::ControlMsg*>(&fm)) {
    if (tc->id == Tavlin::defocus) RemoveCaret(F);
    else if (tc->id == Tavlin::neutralize) RemoveMarks(F);
    return true;
  }
  if (auto* dm = AS<Display::DisplayMsg*>(&fm)) {
    if (dm->device == Display::screen) Restore(F, x, y, *dm);
    // Restore already draws the embedded frames with their lines, so a message meant for F alone
    // ends here.
    return fm.F == nullptr;
  }
  if (auto* cm = AS<Display::ConsumeMsg*>(&fm)) {
    if (F->hasCar && cm->id == Display::integrate) {
      Integrate(F, F->carloc.pos, cm->obj, true);
      cm->res = 0;
      return false;
    }
    if (cm->F == F && cm->id == Display::drop) {
      Integrate(F, Pos(F, cm->u, cm->v), cm->obj, false);
      cm->res = 0;
      return false;
    }
    return true;
  }
  if (auto* lm = AS<Display::LocateMsg*>(&fm)) {
    // Embedded frames are asked first, so the innermost one at the point answers; F claims it only
    // if loc is still null.
    Broadcast(F, *lm);
    if (lm->loc == nullptr) {
      const INTEGER u = I(lm->X - (x + F->X)), v = I(lm->Y - (y + F->Y));
      if (u >= 0 && u <= F->W && v >= 0 && v <= F->H) {
        lm->u = u;
        lm->v = v;
        lm->loc = F;
        lm->res = 0;
      }
    }
    return false;
  }
  if (auto* um = AS<Texts::UpdateMsg*>(&fm)) {
    if (um->text == F->text) Update(F, *um);
    return true;
  }
  if (auto* sm = AS<Tavlin::SelectMsg*>(&fm)) {
    if (sm->id == Tavlin::get) {
      GetSelection(F, *sm);
    } else if (sm->sel == F && sm->text == F->text) {
      if (sm->id == Tavlin::set) SetSelection(F, sm->beg, sm->end);
      else if (sm->id == Tavlin::reset) RemoveSelection(F);
    }
    return true;
  }
  if (auto* ca = AS<Tavlin::CaretMsg*>(&fm)) {
    if (ca->id == Tavlin::get) {
      if (F->hasCar) {
        ca->car = F;
        ca->text = F->text;
        ca->pos = F->carloc.pos;
        ca->res = 0;
      }
    } else if (ca->car == F && ca->text == F->text) {
      if (ca->id == Tavlin::set) SetCaret(F, ca->pos);
      else if (ca->id == Tavlin::reset) RemoveCaret(F);
    }
    return true;
  }
  if (auto* co = AS<Tavlin::ConsumeMsg*>(&fm)) {
    if (F->hasCar) {
      CopyOver(F, co->text, co->beg, co->end);
      co->res = 0;
    }
    return true;
  }
  if (IS<Tavlin::RecallMsg>(&fm)) {
    if (F->hasCar) Recall(F);
    return true;
  }
  if (auto* mk = AS<MarkMsg*>(&fm)) {
    if (mk->F == F) {
      if (mk->id == flipCaret) {
        FlipCaret(F, x, y);
      } else if (mk->id == flipSelection) {
        FlipSelection(F, x, y, F->selbeg, F->selend);
      } else if (mk->id == flipBar && F->H > 15) {
        Tavlin::RemoveMarks(I(x + F->X), I(y + F->Y), 16, 16);
        Display::CopyPattern(FullColor, Display::downArrow, x + F->X, y + F->Y, Display::invert);
      }
      mk->res = 0;
    }
    return false;
  }
  if (auto* su = AS<Styles::UpdateMsg*>(&fm)) {
    UpdateStyle(F, *su);
    return true;
  }
  return true;
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  // Size and control messages are tested before the general frame messages, because those
  // addressed to an embedded frame need work in this text as well.
  if (auto* m = AS<Display::ModifyMsg*>(&M)) {
    if (m->F == F) Modify(F, *m);
    else ModifyDsc(F, *m);
    return;
  }
  if (auto* c = AS<Display::ControlMsg*>(&M)) {
    Control(F, *c);
    return;
  }
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    if (fm->F != nullptr && fm->F != F) {
      Broadcast(F, *fm);
      return;
    }
    // The message leaves with the place and path it came with, on every way out.
    struct Keep {
      Display::FrameMsg& m;
      INTEGER x, y;
      Objects::Object dlink;
      ~Keep() {
        m.x = x;
        m.y = y;
        m.dlink = dlink;
      }
    } keep{*fm, fm->x, fm->y, fm->dlink};
    // Noted before handling. Only a message without an addressee is passed on afterwards, and then
    // with its original place.
    const bool broadcast = fm->F == nullptr;
    if (HandleFrameMsg(F, *fm) && broadcast) {
      fm->x = keep.x;
      fm->y = keep.y;
      Broadcast(F, *fm);
    }
    return;
  }
  if (auto* cp = AS<Objects::CopyMsg*>(&M)) {
    Frame F1 = nullptr;
    // Shallow and deep copies are treated alike: both share the text.
    Copy(F, F1);
    cp->obj = F1;
    return;
  }
  if (auto* at = AS<Objects::AttrMsg*>(&M)) {
    if (at->id == Objects::get && STREQ(at->name, "Gen")) Messages::Answer(*at, "ScriptFrames.New");
    return;
  }
  if (auto* lk = AS<Objects::LinkMsg*>(&M)) {
    if (lk->id == Objects::get) {
      lk->obj = F->text;
      lk->res = 0;
    }
  }
}

// ---- Printing, line by line

void LineExtend(Line L, INTEGER& w, INTEGER& asr, INTEGER& dsr, BOOLEAN& eol) {
  w = I(L->wid / Printer::Unit);
  // A line of one character whose style differs from the line before is taken as the style's own
  // character. No ruler is printed, so it takes up the style's gap and nothing more.
  if (L->len == 1 && pL != nullptr && L->style != pL->style) {
    asr = I(L->style->gap / Printer::Unit);
    dsr = 0;
    eol = true;
  } else {
    eol = L->eol;
    asr = I(HUGEINT(L->asr) * Display::Unit / Printer::Unit);
    dsr = I(HUGEINT(L->dsr) * Display::Unit / Printer::Unit);
  }
}

namespace {

Frame printFrame;

void Measures(Line L, INTEGER& w, INTEGER& asr, INTEGER& dsr, INTEGER& blanks, LONGINT& len, BOOLEAN& eol,
              BOOLEAN& eot) {
  len = L->len;
  eot = L->eot;
  blanks = L->blanks;
  LineExtend(L, w, asr, dsr, eol);
  pL = L;
}

}  // namespace

// Starts the printing sequence on a frame without margins. NextLine goes on from the shared
// formatter, so nothing else may format text until the last line has been fetched.
void FirstLine(Texts::Text text, INTEGER& w, INTEGER& asr, INTEGER& dsr, INTEGER& blanks, LONGINT& len,
               BOOLEAN& eol, BOOLEAN& eot) {
  printFrame = new FrameDesc();
  Open(printFrame, &Handle, text, 0, BackCol, 0, 0, 0, 0);
  pL = new LineDesc();
  // A made-up line before the first, so that a text opening with a style other than the default is
  // recognised as starting with a style line.
  pL->style = Styles::defStyle;
  InitFormatter(printFrame, 0);
  Line L = nullptr;
  FormatLine(L);
  Measures(L, w, asr, dsr, blanks, len, eol, eot);
}

void NextLine(INTEGER& w, INTEGER& asr, INTEGER& dsr, INTEGER& blanks, LONGINT& len, BOOLEAN& eol,
              BOOLEAN& eot) {
  Line L = nullptr;
  FormatLine(L);
  Measures(L, w, asr, dsr, blanks, len, eol, eot);
}

// ---- The module

void New() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Objects::NewObj = NewText(T, 0);
}

void Body() {
  if (done) return;
  // Set before the other modules are initialised, so a call that comes back here returns at once.
  done = true;
  Texts::Body();
  Fonts::Body();
  Objects::Body();
  Tavlin::Body();
  Styles::Body();
  Input::Body();
  Display::Body();
  Modules::Body();
  Printer::Body();
  // From here on the caret and the selection can scroll the text.
  show = &Show;
  if (Display::Depth(0) == 1) {
    BackCol = 0;
    FullColor = 15;
    BarCol = 15;
  } else {
    BackCol = 14;
    FullColor = 1;
    BarCol = 13;
  }
  const INTEGER h = Fonts::Default->height;
  // The margins follow the default font: with a height of 12 the bar is 14 wide, the small margins
  // are 6 and the left one is 20, which leaves 6 between bar and text.
  barW = I(h + 2);
  markW = eolW = top = bot = right = I(h / 2);
  left = I(barW + h / 2);
  Asr = Fonts::Default->maxY;
  Dsr = I(-Fonts::Default->minY);
  Texts::OpenWriter(W);
  Texts::OpenWriter(KW);
  Texts::OpenWriter(XW);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"Read", &Read}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace ScriptFrames
