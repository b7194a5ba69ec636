/*
 * Pops up a text as a menu near the mouse, follows the mouse while a key is held and runs the line
 * under it on release. ShowCmd finds the named text in the cache or loads it into the oldest slot;
 * CmdMenu lets Show draw and track it, then turns the chosen line into a Tavlin::Call. The choice
 * travels by reference through sel, so it ends up in the cache slot and decides where the menu
 * stands next time. Body has to run first, since it opens W and gives the cache slots their
 * starting values.
 */
#include "editors/Menu.hpp"

#include <algorithm>

#include "kernel/Display.hpp"
#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Viewers.hpp"

namespace Menu {

Cache cache[kCacheSize];
Texts::Writer W;

namespace {

bool done;

constexpr CHAR CR = 0x0D;
constexpr int kCmdLen = 64;  // a command name, its 0X included

// CmdMenu takes this character at the start of a line as the wish to run the command on the
// viewer's main frame. Measure and Write skip it wherever it stands, so it takes no width on the
// screen.
bool MainFrame(CHAR ch) { return ch == '/'; }

// A wait for the keys' release also ends when the window is closed.
bool Closed(SET keys) { return keys != 0 && Display::ProcessEvents(); }

// The display's clip, the whole screen while a menu stands, put back on
// every way out.
struct WholeScreen {
  LONGINT x, y, w, h;
  WholeScreen() {
    Display::GetClip(x, y, w, h);
    Display::ResetClip();
  }
  ~WholeScreen() { Display::SetClip(x, y, w, h); }
};

// The pixels under the menu, kept in memory: the frame buffer has no rows
// off the screen to keep them in.
struct SavedArea {
  LONGINT x = 0, y = 0, w = 0, h = 0, stride = 0;
  BYTE* buf = nullptr;
  LONGINT len = 0;
};

// Saving clips the area to the screen, so that no pixels are asked for that do not exist. The
// clipped rectangle is kept in a, and the restoring call uses that and ignores x, y, w and h. len
// stays 0 when nothing could be saved, which turns the restore into a no-op.
void CopyArea(SavedArea& a, LONGINT x, LONGINT y, LONGINT w, LONGINT h, bool save) {
  if (save) {
    LONGINT x1 = std::min<LONGINT>(x + w, Display::Width), y1 = std::min<LONGINT>(y + h, Display::Height);
    a.x = std::max<LONGINT>(x, 0);
    a.y = std::max<LONGINT>(y, 0);
    a.w = std::max<LONGINT>(x1 - a.x, 0);
    a.h = std::max<LONGINT>(y1 - a.y, 0);
    LONGINT bpp = Display::TransferFormat(0) / 8;
    a.stride = a.w * bpp;
    a.len = a.stride * a.h;
    if (a.len <= 0) return;
    a.buf = static_cast<BYTE*>(GC_MALLOC_ATOMIC(static_cast<size_t>(a.len)));
    if (a.buf == nullptr) {
      a.len = 0;
      return;
    }
    Display::TransferBlock(a.buf, a.len, 0, a.stride, a.x, a.y, a.w, a.h, 0);
  } else if (a.len > 0) {
    Display::TransferBlock(a.buf, a.len, 0, a.stride, a.x, a.y, a.w, a.h, 1);
  }
}

// Draws the characters of the text, line by line from top down, "/" left out.
void Write(const Area& A, INTEGER x0, INTEGER top, Texts::Text T) {
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  // base is the bottom of the current line, so the first line starts one line height below top.
  LONGINT pen = x0, base = top - A.h;
  CHAR ch = 0;
  for (LONGINT i = 0; i < T->len; ++i) {
    Texts::Read(R, ch);
    if (ch == CR) {
      base -= A.h;
      pen = x0;
    } else if (!MainFrame(ch)) {
      INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(A.font, ch, dx, x, y, w, h, pat);
      if (pat != nullptr) Display::CopyPattern(R.col, pat, pen + x, base + y - A.font->minY, Display::replace);
      pen += dx;
    }
  }
}

// The box is A.W + 4 by A.H + 4 with its lower left corner at (x, y + 2); the lines below and to
// the right of it, each shifted by one pixel, make a shadow. Together they take A.W + 6 by A.H + 6
// pixels, the size Show saves and restores, so the two have to change together.
void MenuDraw(const Area& A, Texts::Text T, INTEGER x, INTEGER y) {
  const LONGINT w = A.W + 4, hgt = A.H + 4;
  Display::ReplConst(0, x, y + 2, w, hgt, Display::replace);
  Display::ReplConst(15, x, y + 2, w, 1, Display::replace);
  Display::ReplConst(15, x, y + 2, 1, hgt, Display::replace);
  Display::ReplConst(15, x + w - 1, y + 2, 1, hgt, Display::replace);
  Display::ReplConst(15, x, y + hgt + 1, w, 1, Display::replace);
  Display::ReplConst(15, x + 1, y + 1, w, 1, Display::replace);
  Display::ReplConst(15, x + w, y + 1, 1, hgt, Display::replace);
  Display::ReplConst(15, x + 2, y, w, 1, Display::replace);
  Display::ReplConst(15, x + w + 1, y, 1, hgt, Display::replace);
  Write(A, static_cast<INTEGER>(x + 2), static_cast<INTEGER>(y + hgt), T);
}

// Inverts the bar of one line, counted from 0 at the top. A second call for the same line brings
// the old pixels back, which is how Show removes a highlight.
void Flip(const Area& A, INTEGER X, LONGINT top, INTEGER line) {
  Display::ReplConst(15, X + 2, top - static_cast<LONGINT>(A.h) * (line + 1), A.W, A.h, Display::invert);
}

}  // namespace

void Measure(Texts::Text T, Area& A) {
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  Texts::Read(R, ch);
  // The first character's font serves the whole menu, here and in Write, whatever fonts follow.
  A.font = IS<Fonts::FontDesc>(R.lib) ? static_cast<Fonts::Font>(R.lib) : Fonts::Default;
  A.h = static_cast<INTEGER>(A.font->height + 3);
  Texts::OpenReader(R, T, 0);
  // items starts at 1 because the last line needs no CR; a CR at the very end adds an empty line.
  LONGINT widest = 0, line = 0, items = 1;
  for (LONGINT i = 0; i < T->len; ++i) {
    Texts::Read(R, ch);
    if (ch == CR) {
      ++items;
      line = 0;
    } else if (!MainFrame(ch)) {
      INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(A.font, ch, dx, x, y, w, h, pat);
      line += dx;
      widest = std::max(widest, line);
    }
  }
  // A menu never grows beyond what the display's coordinates hold.
  A.W = static_cast<INTEGER>(std::min<LONGINT>(widest, 30000));
  // The cap keeps A.H within 30000: with a line height of 15, at most 2000 lines count.
  A.items = static_cast<INTEGER>(std::min<LONGINT>(items, 30000 / std::max<INTEGER>(A.h, 1)));
  A.H = static_cast<INTEGER>(A.h * A.items);
}

void AdjustCoords(INTEGER dx, INTEGER dy, INTEGER& X, INTEGER& Y, INTEGER W, INTEGER H) {
  LONGINT y = static_cast<LONGINT>(Y) + dy;
  // The upper edge is tested first, so an area taller than the screen keeps its top in view and
  // loses rows at the bottom.
  if (y + H > Display::Height) y = Display::Height - H;
  else if (y < 0) y = 0;
  // x is clamped relative to its column and base is added back at the end, so a menu called in the
  // column at ColLeft stays there.
  LONGINT base = X >= Display::ColLeft ? Display::ColLeft : 0;
  LONGINT x = static_cast<LONGINT>(X) - base + dx;
  if (x + W > Display::Width) x = Display::Width - W;
  else if (x < 0) x = 0;
  X = static_cast<INTEGER>(base + x);
  Y = static_cast<INTEGER>(y);
}

void Show(Texts::Text T, INTEGER X, INTEGER Y, INTEGER& sel, BOOLEAN& cancelled) {
  if (T == nullptr || T->len == 0) return;
  Area A{};
  Measure(T, A);
  if (sel >= A.items) sel = -1;
  const INTEGER w = static_cast<INTEGER>(A.W + 6), hgt = static_cast<INTEGER>(A.H + 6);
  Tavlin::RemoveMarks(X, Y, w, hgt);
  AdjustCoords(-20, static_cast<INTEGER>(A.h * (sel + 1) - A.H - 6), X, Y, w, hgt);
  WholeScreen whole;
  SavedArea saved;
  CopyArea(saved, X, Y, w, hgt, true);
  MenuDraw(A, T, X, Y);
  const LONGINT top = static_cast<LONGINT>(Y) + A.H + 4;
  if (sel >= 0) Flip(A, X, top, sel);
  cancelled = false;
  SET keys = 0;
  do {
    INTEGER mx = 0, my = 0;
    Input::Mouse(keys, mx, my);
    if (IN(Input::left, keys) || IN(Input::right, keys) || Closed(keys)) cancelled = true;
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, mx, my);
    if (cancelled) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      CopyArea(saved, X, Y, w, hgt, false);
      WaitRelease();
      sel = -1;
      return;
    }
    // The lower bound keeps the line number in range: the lowest row let through is Y + 5, where
    // top - my is A.H - 1 and the division still gives the last line.
    if (mx < X || mx > X + A.W + 4 || my <= Y + 4 || my > top) {
      if (sel >= 0) Flip(A, X, top, sel);
      sel = -1;
    } else {
      INTEGER t = static_cast<INTEGER>((top - my) / A.h);
      if (t != sel) {
        if (sel >= 0) Flip(A, X, top, sel);
        Flip(A, X, top, t);
        sel = t;
      }
    }
  } while (keys != 0);
  Tavlin::FadeCursor(Tavlin::Mouse);
  CopyArea(saved, X, Y, w, hgt, false);
}

void CmdMenu(Texts::Text T, INTEGER X, INTEGER Y, INTEGER& sel) {
  BOOLEAN cancelled = false;
  Show(T, X, Y, sel, cancelled);
  // A cancelled menu has set sel to -1, so the cache forgets the earlier choice too.
  if (sel < 0 || cancelled) return;
  // The start of line sel.
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  LONGINT pos = 0;
  CHAR ch = 0;
  // pos counts the characters passed, each CR included, and ends at the first character of line
  // sel.
  for (INTEGER line = 0; line < sel && pos < T->len; ++pos) {
    Texts::Read(R, ch);
    if (ch == CR) ++line;
  }
  Texts::OpenReader(R, T, pos);
  Texts::Read(R, ch);
  bool main = !R.eot && MainFrame(ch);
  if (main) {
    ++pos;
    Texts::Read(R, ch);
  }
  char name[kCmdLen];
  int n = 0;
  while (!R.eot && ORD(ch) > ' ') {
    // A name longer than its field is never cut onto another command's.
    if (n == kCmdLen - 1) return;
    name[n++] = static_cast<char>(ch);
    ++pos;
    Texts::Read(R, ch);
  }
  name[n] = 0;
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr) P = new Tavlin::ParRec();
  if (main && P->vwr != nullptr && P->vwr->dsc != nullptr) P->frame = P->vwr->dsc->next;
  P->text = T;
  // pos is right behind the name, where the parameters begin. If the line "/Foo.Bar x" starts the
  // text, the slash is at 0, the name at 1 to 7, and pos is 8.
  P->pos = pos;
  INTEGER res = 0;
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Call(name, P, false, res);
  Tavlin::Par = saved;
  if (res > 0) {
    Texts::WriteString(W, "Error: ");
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteLn(W);
    // If the log does not take the message, W is emptied so that the text does not turn up before
    // the next one.
    if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
  }
}

void ShowCmd() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, P->text, P->pos);
  Texts::Scan(S);
  // Without a menu to show, the keys that called for one are let go.
  if (S.class_ != Texts::Name || LEN0(S.s) >= kNameLen) {
    WaitRelease();
    return;
  }
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  int oldest = 0, found = -1;
  for (int i = 0; i < kCacheSize; ++i) {
    if (STREQ(cache[i].name, S.s)) {
      found = i;
      break;
    }
    cache[i].age = std::min(cache[i].age + 1, kAgeMax);
    // Only a greater age moves oldest, so the lowest index wins a tie. After Reset the first menu
    // goes to slot 0; for the second one slot 0 has age 1 against 1000 elsewhere, and slot 1 is
    // taken.
    if (cache[i].age > cache[oldest].age) oldest = i;
  }
  if (found >= 0) {
    Cache& c = cache[found];
    c.age = 0;
    CmdMenu(c.text, X, Y, c.sel);
    // The search aged the slots before found and stopped there; this loop ages the rest, so one
    // use counts once for each slot.
    for (int i = found; i < kCacheSize; ++i) cache[i].age = std::min(cache[i].age + 1, kAgeMax);
    return;
  }
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, S.s);
  // An empty text is not cached, and the menu in the oldest slot stays.
  if (T->len == 0) {
    WaitRelease();
    return;
  }
  Cache& c = cache[oldest];
  c.sel = -1;
  c.text = T;
  c.age = 0;
  COPY(S.s, c.name);
  CmdMenu(T, X, Y, c.sel);
}

void Reset() {
  for (Cache& c : cache) {
    COPY("zzz", c.name);
    c.age = kAgeMax;
    c.sel = -1;
  }
}

void WaitRelease() {
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  do {
    Input::Mouse(keys, X, Y);
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y);
  } while (keys != 0 && !Closed(keys));
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here returns at once.
  done = true;
  Input::Body();
  Modules::Body();
  Display::Body();
  Fonts::Body();
  Texts::Body();
  Viewers::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  Reset();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"ShowCmd", &ShowCmd}, {"Reset", &Reset}, {"WaitRelease", &WaitRelease}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Menu
