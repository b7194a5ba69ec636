/*
 * Implements a notebook gadget: a chain of frames linked through next, of which one at a time,
 * F->dsc, is shown below a title strip with two arrows. Handler sorts messages by type; frame
 * messages pass through FrameMsg and OwnFrameMsg, which answer what concerns the notebook and hand
 * the rest to the shown page through SendToPage. Page coordinates count from the notebook's
 * top-left corner, so Y values run downwards from 0 into the negative. Page changes go through a
 * broadcast PageMsg, and HandlePageMsg then prepares the new page before it is drawn. Pages that
 * are not shown receive no resizing, so they are fitted when their turn comes.
 */
#include "stdgadgets/NoteBooks.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Out.hpp"

namespace NoteBooks {

using Messages::Send;

namespace {

bool done;

constexpr INTEGER titleH = 16;  // the title strip above the page area
constexpr INTEGER inset = 4;    // the page area's distance from the sides and the bottom
constexpr INTEGER nameX = 24;   // where the page's name starts
constexpr INTEGER arrowW = 6;   // width of an arrow's hot area
// With width 6 the hot areas cover columns 4 to 9 and 12 to 17. Both end before column 20, where
// UpdateTitle starts clearing, so a new title leaves the arrows alone.
constexpr INTEGER previousX = 4, nextX = 12;
constexpr INTEGER emptyPageCol = 3;

Gadgets::Frame AsGadget(Objects::Object o) { return AS<Gadgets::Frame>(o); }

// A frame that is not a gadget has no state to test and counts as not selected.
bool Selected(Display::Frame f) {
  auto* G = AsGadget(f);
  return G != nullptr && IN(Gadgets::selected, G->state);
}

void Say(const char* s) {
  Out::String(s);
  Out::Ln();
}

// The page area of a notebook of height H, in its own coordinates.
void PageArea(Display::ModifyMsg& M, Display::Frame page, INTEGER W, INTEGER H) {
  M.F = page;
  M.id = Display::extend;
  M.mode = Display::state;
  M.X = inset;
  // The area starts inset rows above the bottom, and the notebook's top row is 0, so Y is 4 - (H -
  // 1). For H = 100 this gives Y = -95 and M.H = 80; the page's top row is then -95 + 80 - 1 =
  // -16, just below the 16 rows of the title strip.
  M.Y = static_cast<INTEGER>(5 - H);
  M.W = static_cast<INTEGER>(W - 2 * inset);
  M.H = static_cast<INTEGER>(H - titleH - inset);
  // The differences are taken from the place the page has now, so they must be worked out before
  // the page receives the message.
  M.dX = static_cast<INTEGER>(M.X - page->X);
  M.dY = static_cast<INTEGER>(M.Y - page->Y);
  M.dW = static_cast<INTEGER>(M.W - page->W);
  M.dH = static_cast<INTEGER>(M.H - page->H);
  M.res = -1;
  Objects::Stamp(M);
}

// Sends M to the page with the notebook's top-left corner as origin and the
// notebook on the message path; all restored afterwards.
void SendToPage(NoteBook F, Display::Frame page, INTEGER x, INTEGER topY, Display::FrameMsg& M) {
  INTEGER ox = M.x, oy = M.y;
  Objects::Object md = M.dlink, fd = F->dlink;
  M.x = x;
  M.y = topY;
  // The notebook takes over the path so far and then becomes its head, so a page that follows
  // dlink from M meets the notebook first and its containers after it. Both links are put back
  // because the same message, and the same notebook, may be on another path next.
  F->dlink = M.dlink;
  M.dlink = F;
  Send(page, M);
  M.x = ox;
  M.y = oy;
  M.dlink = md;
  F->dlink = fd;
}

// Passes M on to the shown page only; without one the message is dropped and M stays as it was.
// The top row is y + H - 1, for example 149 for y = 50 and H = 100.
void ToMain(NoteBook F, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  if (F->dsc == nullptr) return;
  SendToPage(F, F->dsc, x, static_cast<INTEGER>(y + F->H - 1), M);
}

void SetMask(Display::Frame f, Display3::Mask mask) {
  if (f == nullptr) return;
  Display3::OverlapMsg O{};
  O.F = f;
  O.M = mask;
  O.res = -1;
  Send(f, O);
}

// Gives the page the part of the notebook's mask that covers it, in the page's own coordinates.
// With no mask on the notebook the page gets none either.
void SetMainMask(NoteBook F) {
  Display::Frame page = F->dsc;
  if (page == nullptr) return;
  if (F->mask == nullptr) {
    SetMask(page, nullptr);
    return;
  }
  Display3::Mask m = nullptr;
  Display3::Copy(F->mask, m);
  // The intersection uses page->X and page->Y, which count from the notebook's corner, so the
  // copy's origin must be 0 here.
  m->x = m->y = 0;
  Display3::Intersect(m, page->X, page->Y, page->W, page->H);
  // Moves the page's top-left corner to the origin. With Y = -95 and H = 80 the shift is 1 + 95 -
  // 80 = 16, which takes the top row from -16 to 0.
  m->x = static_cast<INTEGER>(-page->X);
  m->y = static_cast<INTEGER>(1 - page->Y - page->H);
  Display3::Shift(m);
  SetMask(page, m);
}

// The page area is computed from the size in M, not from F, because the page is told before
// framehandle has dealt with the notebook's own change.
void Adjust(NoteBook F, Display::ModifyMsg& M) {
  if (Display::Frame page = F->dsc) {
    Display::ModifyMsg P{};
    PageArea(P, page, M.W, M.H);
    Send(page, P);
  }
  Gadgets::framehandle(F, M);
}

// A page that wants another size cannot have it alone: the notebook asks for a size of its own
// that leaves the page the wanted area, the reverse of PageArea. A page of 80 by 80 gives a
// notebook of 88 by 100. The broadcast comes back to this notebook as a message for itself, and
// Adjust then sizes the page.
void AdjustChild(NoteBook F, Display::ModifyMsg& M) {
  // A message that arrives a second time with the same stamp must not resize the notebook again.
  if (M.stamp == F->stamp) return;
  F->stamp = M.stamp;
  Display::ModifyMsg N{};
  N.F = F;
  N.id = Display::extend;
  N.mode = Display::display;
  N.X = static_cast<INTEGER>(F->X + M.dX);
  N.Y = static_cast<INTEGER>(F->Y + M.dY);
  N.W = static_cast<INTEGER>(M.W + 2 * inset);
  N.H = static_cast<INTEGER>(M.H + titleH + inset);
  N.dX = M.dX;
  N.dY = M.dY;
  N.dW = static_cast<INTEGER>(N.W - F->W);
  N.dH = static_cast<INTEGER>(N.H - F->H);
  Display::Broadcast(N);
  M.res = 0;
}

// Makes M.page the shown page, or shows none when it is null. The page is restored, deselected,
// fitted and neutralized before the final update, so that the first drawing already finds it in
// its right state.
void HandlePageMsg(NoteBook F, INTEGER x, INTEGER y, PageMsg& M) {
  // A stamp of 0 marks a message that was never stamped, so it is not taken for a repeat.
  if (M.stamp == F->stamp && M.stamp != 0) return;
  F->stamp = M.stamp;
  INTEGER topY = static_cast<INTEGER>(y + F->H - 1);
  if (M.page == nullptr) {
    F->dsc = nullptr;
  } else {
    Display::Frame p = M.page;
    Display::ControlMsg C{};
    C.id = Display::restore;
    C.res = -1;
    Send(p, C);
    F->dsc = p;
    // Turning to another page does not deselect the old one, so a page can come back with its
    // selected bit still set.
    if (Selected(p)) {
      Display::SelectMsg S{};
      S.id = Display::deselect;
      S.F = p;
      S.res = -1;
      SendToPage(F, p, x, topY, S);
    }
    // The page may have been fitted when the notebook had another size, since Adjust reaches only
    // the page shown at that moment.
    Display::ModifyMsg Mo{};
    PageArea(Mo, p, F->W, F->H);
    SendToPage(F, p, x, topY, Mo);
    Tavlin::ControlMsg N{};
    N.id = Tavlin::neutralize;
    N.res = -1;
    N.dlink = M.dlink;
    Send(p, N);
  }
  Gadgets::Update(F);
  M.res = 0;
}

void Title(NoteBook F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER H) {
  if (F->dsc == nullptr) return;
  char name[64];
  Gadgets::GetObjName(F->dsc, name);
  if (name[0] != 0)
    Display3::String(R, 15, static_cast<INTEGER>(x + nameX),
                     static_cast<INTEGER>(y + H - Fonts::Default->height), Fonts::Default, name,
                     Display::paint);
}

// Redraws only the part of the strip right of the arrows. The width W - 21 ends at column W - 2
// and so spares the one-pixel border.
void UpdateTitle(NoteBook F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER W, INTEGER H) {
  Display3::ReplConst(R, Display3::textbackC, x + 20, y + H - titleH, W - 21, titleH - 1,
                      Display::replace);
  Title(F, R, x, y, H);
}

// Narrows (x, y, w, h) to its intersection with (X, Y, W, H).
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H) {
  // When the rectangles do not meet, the width or height comes out zero or negative: x = 0, w = 10
  // against X = 20, W = 5 gives x = 20, w = -10. Callers must test for that before they draw.
  INTEGER r = std::min<INTEGER>(static_cast<INTEGER>(x + w), static_cast<INTEGER>(X + W));
  INTEGER t = std::min<INTEGER>(static_cast<INTEGER>(y + h), static_cast<INTEGER>(Y + H));
  x = std::max(x, X);
  y = std::max(y, Y);
  w = static_cast<INTEGER>(r - x);
  h = static_cast<INTEGER>(t - y);
}

// Draws the strip, the borders and the arrows, then lets the page draw itself. Nothing here paints
// behind an existing page, so the page must cover its whole area; ConsumeMsg turns away
// transparent gadgets for this reason.
void Restore(NoteBook F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
             Display::DisplayMsg& D) {
  INTEGER fh = Fonts::Default->height;
  Display3::ReplConst(R, Display3::textbackC, x + 1, y + H - titleH, W - 2, titleH - 1, Display::replace);
  // Three pixels here and one for the raised edge below make up the 4 of inset, so the border ends
  // exactly where the page begins.
  Display3::Rect(R, Display3::textbackC, Display::solid, x + 1, y + 1, W - 2, H - 2, 3, Display::replace);
  Display3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, W, H, 1, Display::replace);
  const char prev[2] = {static_cast<char>(previousArrow), 0}, next[2] = {static_cast<char>(nextArrow), 0};
  Display3::String(R, 15, x + previousX, static_cast<INTEGER>(y + H - fh), Fonts::Default, prev, Display::paint);
  Display3::String(R, 15, x + nextX, static_cast<INTEGER>(y + H - fh), Fonts::Default, next, Display::paint);
  if (Display::Frame page = F->dsc) {
    Title(F, R, x, y, H);
    Display::DisplayMsg P{};
    P.device = Display::screen;
    P.F = page;
    P.res = -1;
    P.dlink = D.dlink;
    Objects::Stamp(P);
    if (D.id == Display::area && D.F == F) {
      INTEGER u = D.u, v = D.v, w = D.w, h = D.h;
      ClipAgainst(u, v, w, h, page->X, page->Y, page->W, page->H);
      P.id = Display::area;
      // The area's corner moves from the notebook's coordinates to the page's: the page starts 4
      // columns in and 16 rows down, so u = 10, v = -50 becomes u = 6, v = -34.
      P.u = static_cast<INTEGER>(u - inset);
      P.v = static_cast<INTEGER>(v + titleH);
      P.w = w;
      P.h = h;
      if (w <= 0 || h <= 0) P.id = -1;  // nothing of the page lies in the area
    } else {
      P.id = Display::full;
    }
    if (P.id >= 0) SendToPage(F, page, x, static_cast<INTEGER>(y + H - 1), P);
  } else {
    Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, emptyPageCol, x + inset, y + inset,
                           W - 2 * inset, H - titleH - inset, 1, Display::replace);
  }
  // Comes last, because the pattern has to lie over the page as well.
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, W, H, Display::paint);
}

// Handles a middle click on an arrow. Clicks elsewhere, or with other keys, leave M.res unchanged
// and so unanswered.
void Edit(NoteBook F, INTEGER x, INTEGER y, INTEGER H, Tavlin::InputMsg& M) {
  if (M.keys != SETOF(Input::middle)) return;
  INTEGER fh = Fonts::Default->height, by = static_cast<INTEGER>(y + H - fh);
  bool prev = Effects::Inside(M.X, M.Y, x + previousX, by, arrowW, fh);
  bool next = Effects::Inside(M.X, M.Y, x + nextX, by, arrowW, fh);
  if (!prev && !next) return;
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  const char s[2] = {static_cast<char>(prev ? previousArrow : nextArrow), 0};
  INTEGER ax = prev ? x + previousX : x + nextX;
  Tavlin::FadeCursor(Tavlin::Mouse);
  Display3::String(R, 15, ax, by, Fonts::Default, s, Display::invert);
  // sum gathers each key pressed until all are released. A second key during the click makes it
  // differ from the middle key alone, which cancels the page turn.
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  // Drawing the same arrow inverted a second time restores the first picture.
  Display3::String(R, 15, ax, by, Fonts::Default, s, Display::invert);
  M.res = 0;
  if (sum != SETOF(Input::middle)) return;
  Display::Frame p = prev ? LocatePage(F, "Previous") : LocatePage(F, "Next");
  // At either end of the chain this gives the page already shown, and nothing happens. If the
  // shown page is not in the chain at all, it leads to the first or last page instead.
  if (p == nullptr) p = prev ? LocatePage(F, "First") : LocatePage(F, "Last");
  if (p != F->dsc) GotoPage(F, p);
  M.res = 0;
}

// The page after the current one, else the one before it.
Display::Frame Neighbour(NoteBook F) {
  Display::Frame p = LocatePage(F, "Next");
  return p != nullptr ? p : LocatePage(F, "Previous");
}

// Toggles the selection of the shown page on a right click, then watches for a second key: left
// removes the page, middle copies it. Both work only if this click selected the page, not if it
// deselected it.
void HandleSelect(NoteBook F, Tavlin::InputMsg& M) {
  Display::Frame page = F->dsc;
  Display::SelectMsg S{};
  Objects::Stamp(S);
  S.F = page;
  S.res = -1;
  S.id = Selected(page) ? Display::deselect : Display::select;
  Send(page, S);
  Gadgets::Update(page);
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
  }
  M.res = 0;
  SET rightLeft = SETOF(Input::right) | SETOF(Input::left);
  SET rightMiddle = SETOF(Input::right) | SETOF(Input::middle);
  if (sum == rightLeft && S.id == Display::select) {
    // The page that is shown next: the one after a first page, else the one before.
    Tavlin::FadeCursor(Tavlin::Mouse);
    // The successor must be found before RemovePage, which clears page->next. If the page was the
    // only one, p stays null and the PageMsg leaves the notebook empty.
    Display::Frame p = F->pages == page ? LocatePage(F, "Next") : LocatePage(F, "Previous");
    if (p == nullptr) p = Neighbour(F);
    RemovePage(F, page);
    PageMsg P{};
    P.F = F;
    P.page = p;
    Display::Broadcast(P);
  } else if (sum == rightMiddle && S.id == Display::select) {
    Objects::CopyMsg C{};
    C.id = Objects::shallow;
    Objects::Stamp(C);
    Send(page, C);
    if (C.obj != nullptr) {
      // Cuts the copy loose from any chain, so that exactly one object is handed over.
      C.obj->slink = nullptr;
      Gadgets::Integrate(C.obj);
    }
  } else {
    // Read when the current selection is asked for: the page is offered only if this time is later
    // than the time already in that message.
    F->selTime = Tavlin::Time();
  }
}

void Neutralize(NoteBook F) {
  Display::Frame page = F->dsc;
  if (!Selected(page)) return;
  Display::SelectMsg S{};
  Objects::Stamp(S);
  S.id = Display::deselect;
  S.F = page;
  S.res = -1;
  Send(page, S);
  Gadgets::Update(page);
}

// True if both objects belong to libraries, these differ, and the library of obj has a name.
// Objects without a library, or from a nameless one, may move.
bool AcrossLibraries(Objects::Object taker, Objects::Object obj) {
  return taker->lib != nullptr && obj->lib != nullptr && taker->lib != obj->lib &&
         obj->lib->name[0] != 0;
}

// Appends dropped gadgets as pages and turns to the last one. The whole slink chain is checked
// before anything moves, so one unsuitable gadget refuses them all and leaves everything in place.
// M.res is 0 even then, so the drop counts as answered.
void ConsumeMsg(NoteBook F, Display::ConsumeMsg& M) {
  M.res = 0;
  if (M.obj == nullptr) return;
  for (Objects::Object o = M.obj; o != nullptr; o = o->slink) {
    if (Gadgets::Recursive(F, o)) return Say("Not allowed, will cause recursive structures");
    if (AcrossLibraries(F, o)) return Say("Across library movement not allowed");
    auto* G = AsGadget(o);
    if (G == nullptr) return Say("Only gadgets allowed");
    if (IN(Gadgets::transparent, G->state)) return Say("No transparent gadgets allowed");
  }
  // The gadgets must leave their old container before InsertPage, which overwrites the next link
  // that a container such as this one needs to unhook a frame.
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = AsGadget(M.obj);
  Display::Broadcast(C);
  Display::Frame last = nullptr;
  Objects::Object o = M.obj;
  while (o != nullptr) {
    // Fetched first, because clearing slink would otherwise lose the rest of the chain.
    Objects::Object nextObj = o->slink;
    o->slink = nullptr;
    last = AsGadget(o);
    // A gadget of fixed size is shown through a plain view of the page's size.
    if (IN(Gadgets::fixedSize, AsGadget(o)->state)) last = Views::ViewOf(last);
    InsertPage(F, last);
    o = nextObj;
  }
  if (last != nullptr && last != F->dsc) GotoPage(F, last);
}

// Used when the shown page is taken away by a remove message. The page before it follows; if the
// first page went, the new first one does, or none if the chain is now empty.
void RemoveCurrent(NoteBook F) {
  Display::Frame page = F->dsc;
  Display::Frame p = F->pages == page ? nullptr : LocatePage(F, "Previous");
  RemovePage(F, page);
  if (p == nullptr) p = LocatePage(F, "First");
  // Cleared at once, so that nothing is passed to the removed page before the PageMsg arrives.
  F->dsc = nullptr;
  GotoPage(F, p);
}

void Attr(NoteBook F, Objects::AttrMsg& M) {
  // Setting Locked changes both bits together, while reading it looks at contentsLocked alone.
  SET both = SETOF(Gadgets::contentsLocked) | SETOF(Gadgets::fixedSize);
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    M.class_ = Objects::String;
    // This name must agree with the entry in Commands and IsGenerator.
    COPY("NoteBooks.New", M.s);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Locked")) {
    M.class_ = Objects::Bool;
    M.b = IN(Gadgets::contentsLocked, F->state);
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Locked")) {
    // A value of another type leaves M.res untouched, so the sender can tell that it was not
    // accepted.
    if (M.class_ != Objects::Bool) return;
    F->state = M.b ? (F->state | both) : (F->state & ~both);
    M.res = 0;
  } else if (M.id == Objects::enum_) {
    M.Enum("Locked");
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// A copy of a notebook keeps every page: each page is copied under one stamp,
// so that the copy of the current page is the one in the copied list.
void Copy(Objects::CopyMsg& M, NoteBook F, NoteBook F1) {
  Gadgets::CopyFrame(M, F, F1);
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  // Copies one page under the shared stamp. C.obj is cleared first, so that a page giving no copy
  // yields null and not the copy of the page before it.
  auto copyOf = [&](Display::Frame p) -> Display::Frame {
    Objects::Nesting nest;
    if (!nest.ok()) return nullptr;
    C.obj = nullptr;
    Send(p, C);
    return AS<Display::Frame>(C.obj);
  };
  for (Display::Frame p = F->pages; p != nullptr; p = p->next)
    if (Display::Frame q = copyOf(p)) InsertPage(F1, q);
  // Asking the shown page again under the same stamp relies on its returning the copy made in the
  // loop. A shown page outside the chain is copied here for the first time.
  F1->dsc = F->dsc != nullptr ? copyOf(F->dsc) : nullptr;
  F1->selTime = 0;
}

// Writes the version, the shown page, the count and the references, then the frame's own data;
// Load reads in the same order. Objects that Load could not use as pages are written back as well,
// so that they are not lost.
void Store(NoteBook F, Objects::FileMsg& M) {
  Files::WriteNum(M.R, version);
  Gadgets::WriteRef(M.R, F->lib, F->dsc);
  INTEGER n = 0;
  for (Display::Frame p = F->pages; p != nullptr; p = p->next) ++n;
  for (Kept k = F->kept; k != nullptr; k = k->next) ++n;
  Files::WriteInt(M.R, n);
  Display::Frame p = F->pages;
  Kept k = F->kept;
  for (INTEGER i = 0; i < n; ++i) {
    // Merges the two chains by position. Pages A and B with an object kept at 1 are written as A,
    // object, B. Once the pages run out, the remaining kept objects follow; this needs the kept
    // chain in rising order of at.
    if (k != nullptr && (k->at <= i || p == nullptr)) {
      Gadgets::WriteRef(M.R, F->lib, k->obj);
      k = k->next;
    } else {
      Gadgets::WriteRef(M.R, F->lib, p);
      p = p->next;
    }
  }
  Gadgets::framehandle(F, M);
}

// Rebuilds the page chain and the kept chain from the references. Another version number stops the
// load with a halt, before anything else is read.
void Load(NoteBook F, Objects::FileMsg& M) {
  LONGINT ver = 0;
  Files::ReadNum(M.R, ver);
  if (ver != version) HALT(99);
  Objects::Object cur = nullptr;
  Gadgets::ReadRef(M.R, F->lib, cur);
  F->dsc = AS<Display::Frame>(cur);
  INTEGER n = 0;
  Files::ReadInt(M.R, n);
  F->pages = nullptr;
  F->kept = nullptr;
  Kept* tail = &F->kept;
  // The count comes from the file, so the loop also ends when the data does.
  for (INTEGER i = 0; i < n && !M.R.eof; ++i) {
    Objects::Object o = nullptr;
    Gadgets::ReadRef(M.R, F->lib, o);
    if (auto* p = AS<Display::Frame>(o)) {
      // Damaged data may name a page twice, a frame of another container or
      // the notebook itself or a frame holding it: it is left out, so that no
      // list of frames runs into another and no message goes round for ever.
      if (p == F || p->placed || Gadgets::Recursive(F, p)) continue;
      p->placed = true;
      InsertPage(F, p);
    } else {
      Say(" discarding page");
      if (o != nullptr) {
        *tail = new KeptDesc();
        (*tail)->obj = o;
        (*tail)->at = i;
        // Appending at the tail keeps the objects in rising order of at, which Store depends on. A
        // reference that reads as null is reported but not kept.
        tail = &(*tail)->next;
      }
    }
  }
  // The shown page: one of the pages, checked above, or a frame checked here.
  bool listed = false;
  for (Display::Frame p = F->pages; p != nullptr && !listed; p = p->next) listed = p == F->dsc;
  if (!listed && (F->dsc == F || Gadgets::Recursive(F, F->dsc))) F->dsc = nullptr;
  // If the shown page was missing or rejected, the first page takes its place; without pages the
  // notebook stays empty.
  if (F->dsc == nullptr && F->pages != nullptr) F->dsc = F->pages;
  Gadgets::framehandle(F, M);
}

// The page is asked first, so that the innermost frame answers; the notebook names itself only if
// nothing in the page did. Here v counts from the top row: y = 50, H = 100 and L.Y = 140 give v =
// -9.
void Locate(NoteBook F, Display::LocateMsg& L, INTEGER x, INTEGER y) {
  ToMain(F, x, y, L);
  if (L.loc == nullptr) {
    L.loc = F;
    L.u = static_cast<INTEGER>(L.X - x);
    L.v = static_cast<INTEGER>(L.Y - (y + F->H - 1));
    L.res = 0;
  }
}

// A selected notebook keeps input away from its page. Otherwise messages other than mouse tracking
// go to the page, and mouse tracking depends on where the pointer is.
void Input(NoteBook F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  if (IN(Gadgets::selected, F->state)) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.id != Tavlin::track) {
    ToMain(F, x, y, M);
    return;
  }
  Display::Frame page = F->dsc;
  if (page != nullptr && Effects::Inside(M.X, M.Y, x + inset, y + inset, page->W, page->H)) {
    ToMain(F, x, y, M);
    // The page itself gets the first chance; it is selected only if it left the right click
    // unanswered.
    if (M.res < 0 && M.keys == SETOF(Input::right)) HandleSelect(F, M);
  } else if (Gadgets::InActiveArea(F, M)) {
    Edit(F, x, y, F->H, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Handles messages addressed to this notebook or to no frame in particular; FrameMsg has already
// dealt with those for other frames.
void OwnFrameMsg(NoteBook F, Display::FrameMsg& M, INTEGER x, INTEGER y) {
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device != Display::screen) {
      Gadgets::framehandle(F, M);
    } else if (D->F == nullptr || D->id == Display::full) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      Restore(F, R, x, y, F->W, F->H, *D);
    } else if (D->id == Display::area) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      // Restore draws the whole notebook again, so the mask is narrowed to the area to keep the
      // rest of the picture unchanged.
      Display3::AdjustMask(R, x + D->u, y + F->H - 1 + D->v, D->w, D->h);
      Restore(F, R, x, y, F->W, F->H, *D);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    Input(F, *I, x, y);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) Adjust(F, *Mo);
    else ToMain(F, x, y, M);
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr && Effects::Inside(L->X, L->Y, x, y, F->W, F->H)) Locate(F, *L, x, y);
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    if (C->id == Display::drop && C->F == F && !IN(Gadgets::contentsLocked, F->state))
      ConsumeMsg(F, *C);
    else
      ToMain(F, x, y, M);
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M)) {
    // Kept because SetMainMask works from it again whenever the page asks for a new mask.
    F->mask = O->M;
    SetMainMask(F);
    O->res = 0;
  } else if (auto* T = AS<Tavlin::ControlMsg*>(&M)) {
    ToMain(F, x, y, M);
    if (T->id == Tavlin::neutralize) Neutralize(F);
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if (S->id == Display::get) {
      // The page answers first, so that S->time holds any later selection inside it before the
      // notebook compares its own.
      ToMain(F, x, y, M);
      if (F->selTime > S->time && Selected(F->dsc)) {
        S->time = F->selTime;
        S->obj = F->dsc;
        S->sel = F;
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    // The title is drawn again with the page because the update may come from a change of its
    // name. The null test keeps an update without an object from matching an empty notebook.
    if (U->obj != nullptr && U->obj == F->dsc) {
      ToMain(F, x, y, M);
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, M.dlink, R);
      UpdateTitle(F, R, x, y, F->W, F->H);
    } else if (U->obj == F) {
      Gadgets::framehandle(F, M);
    } else {
      ToMain(F, x, y, M);
    }
  } else if (auto* P = AS<PageMsg*>(&M)) {
    if (P->F == F) HandlePageMsg(F, x, y, *P);
    else ToMain(F, x, y, M);
  } else if (M.F == F) {
    Gadgets::framehandle(F, M);
  } else {
    ToMain(F, x, y, M);
  }
}

// Works out the notebook's absolute place and picks out the messages about the shown page that its
// container must answer: mask requests, removal and resizing. Others for a different frame go on
// to the page, which may hold that frame.
void FrameMsg(NoteBook F, Display::FrameMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  Display::Frame page = F->dsc;
  if (M.F != nullptr && M.F != F) {
    auto* C = AS<Display::ControlMsg*>(&M);
    if (IS<Display3::UpdateMaskMsg>(&M) && M.F == page) {
      SetMainMask(F);
      M.res = 0;
    } else if (C != nullptr && C->id == Display::remove && page != nullptr && M.F == page) {
      RemoveCurrent(F);
    } else if (IS<Display::ModifyMsg>(&M) && page != nullptr && M.F == page) {
      AdjustChild(F, static_cast<Display::ModifyMsg&>(M));
    } else {
      ToMain(F, x, y, M);
    }
    return;
  }
  OwnFrameMsg(F, M, x, y);
}

}  // namespace

// The four words are tested before page names, so a page named Next cannot be reached by that
// name. Next and Previous give null at the ends, and also when the shown page is not in the chain.
// Of several pages with one name the first is found.
Display::Frame LocatePage(NoteBook F, const char* name) {
  Display::Frame cur = F->dsc;
  if (STREQ(name, "Next")) {
    for (Display::Frame p = F->pages; p != nullptr; p = p->next)
      if (p == cur) return p->next;
    return nullptr;
  }
  if (STREQ(name, "Previous")) {
    // Without the null test an empty notebook, where cur is null, would match the last page of the
    // chain.
    for (Display::Frame p = F->pages; p != nullptr; p = p->next)
      if (p->next != nullptr && p->next == cur) return p;
    return nullptr;
  }
  if (STREQ(name, "First")) return F->pages;
  if (STREQ(name, "Last")) {
    Display::Frame p = F->pages;
    while (p != nullptr && p->next != nullptr) p = p->next;
    return p;
  }
  for (Display::Frame p = F->pages; p != nullptr; p = p->next) {
    char n[64];
    Gadgets::GetObjName(p, n);
    if (STREQ(n, name)) return p;
  }
  return nullptr;
}

// Does nothing if the page is already shown. A null page is still broadcast, so that the notebook
// is redrawn empty.
void GotoPage(NoteBook F, Display::Frame page) {
  if (page == F->dsc && page != nullptr) return;
  PageMsg M{};
  M.F = F;
  M.page = page;
  Display::Broadcast(M);
}

// Unhooks the page but leaves F->dsc alone, so the caller must turn to another page if the shown
// one was removed. Its next link is cleared even if it was not in this chain.
void RemovePage(NoteBook F, Display::Frame page) {
  if (page == nullptr) return;
  if (F->pages == page) {
    F->pages = page->next;
  } else {
    for (Display::Frame p = F->pages; p != nullptr; p = p->next)
      if (p->next == page) {
        p->next = page->next;
        break;
      }
  }
  page->next = nullptr;
}

// Appends at the end. The page must be in no chain yet: inserting B of A, B, C again would drop C
// and link B to itself, and later walks would not end.
void InsertPage(NoteBook F, Display::Frame page) {
  if (page == nullptr) return;
  page->next = nullptr;
  if (F->pages == nullptr) {
    F->pages = page;
    return;
  }
  Display::Frame p = F->pages;
  while (p->next != nullptr) p = p->next;
  p->next = page;
}

void Handler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<NoteBook>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    FrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (IS<Objects::BindMsg>(&M)) {
    if (Messages::Visited(F, M)) return;  // a page leading back ends here
    Gadgets::framehandle(F, M);
    // All pages are bound, not just the shown one, and the kept objects too, because Store writes
    // references to every one of them relative to the notebook's library.
    for (Display::Frame p = F->pages; p != nullptr; p = p->next) {
      Objects::Nesting nest;
      if (nest.ok()) Send(p, M);
    }
    for (Kept k = F->kept; k != nullptr; k = k->next) {
      Objects::Nesting nest;
      if (nest.ok()) Send(k->obj, M);
    }
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) Store(F, *Fi);
    else if (Fi->id == Objects::load) Load(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<NoteBookDesc>(F, *C, [&](NoteBookDesc* F1) {
      Copy(*C, F, F1);
    });
  } else {
    Gadgets::framehandle(F, M);
  }
}

void InitNoteBook(NoteBook F) {
  F->handle = &Handler;
  F->W = F->H = newSide;
}

void New() {
  auto* F = new NoteBookDesc();
  InitNoteBook(F);
  Objects::NewObj = F;
}

// Takes a page in quotes, or a notebook's name followed by a page in quotes. Without a page the
// command does nothing; an unknown page name is passed over without a message.
void Show() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Attributes::Scanner S;
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  char book[64] = {}, page[64] = {};
  bool named = false;
  if (S.class_ == Texts::String) {
    COPY(S.s, page);
  } else if (S.class_ == Texts::Name) {
    COPY(S.s, book);
    named = true;
    Attributes::Scan(S);
    if (S.class_ == Texts::String) COPY(S.s, page);
  }
  if (page[0] == 0) return;
  Objects::Object o = nullptr;
  if (named) {
    o = Gadgets::FindObj(Gadgets::context, book);
  } else {
    // Climbs from the place where the command was called to the nearest notebook around it, so a
    // button on a page can turn that notebook's pages.
    o = Gadgets::context;
    while (o != nullptr && !IS<NoteBookDesc>(o)) o = o->dlink;
  }
  auto* F = AS<NoteBook>(o);
  if (F == nullptr) {
    Say(" [NoteBook not found]");
    return;
  }
  Display::Frame p = LocatePage(F, page);
  if (p == nullptr) {
    // Next on the last page and Previous on the first lead back to the same page, which the test
    // below then ignores.
    if (STREQ(page, "Next")) p = LocatePage(F, "Last");
    else if (STREQ(page, "Previous")) p = LocatePage(F, "First");
    else return;
  }
  if (p == nullptr || p == F->dsc) return;
  GotoPage(F, p);
}

void Body() {
  if (done) return;
  // Set before the calls, so that a module that comes back here during its own start finds the
  // work already taken.
  done = true;
  Display3::Body();
  Effects::Body();
  Gadgets::Body();
  Views::Body();
  Out::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"Show", &Show}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace NoteBooks
