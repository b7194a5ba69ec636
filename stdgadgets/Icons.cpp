/*
 * Implements three gadgets: icons with a picture over a caption, views that show another frame
 * without owning it, and iconizers that switch between a closed and an open face. Each handler
 * sorts messages by type and sends frame messages to a function that shifts the origin, so that
 * the frame inside sees coordinates of its own. Size changes are broadcast as ModifyMsg instead of
 * being written into the frame, which lets the container move and redraw it. The global "top"
 * names the iconizer a mouse event passes through, and Flip acts on that one. Body must run before
 * anything is logged, because it opens the writer.
 */
#include "stdgadgets/Icons.hpp"

#include <algorithm>
#include <vector>

#include "gadgets/Documents.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"

namespace Icons {

using Messages::Send;

// Shared by all messages to the log and opened in Body.
Texts::Writer W;
// The head of a chain of StackDesc records that live on the callers' stacks; null when no mouse
// event is passing through an iconizer.
Iconizer top;

namespace {

bool done;

// Version 2 added the remembered positions and version 3 the pin flag; LoadIconizer still reads 1
// and 2.
constexpr INTEGER iconizerVersion = 3;
constexpr INTEGER badVersion = 42;
constexpr INTEGER pinBox = 10;  // side of the pin box
constexpr INTEGER pinHot = 8;   // side of its active square

const char* const recursiveMsg = "Not allowed, will cause recursive structures";
const char* const acrossMsg = "Across library movement not allowed";

void Log(const char* s, bool line) {
  Texts::WriteString(W, s);
  if (line) Texts::WriteLn(W);
  // If the log does not take the text, the buffer is opened afresh, so that the text does not turn
  // up in front of the next message.
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

bool IsFrame(Objects::Object o) { return IS<Display::FrameDesc>(o); }
Display::Frame AsFrame(Objects::Object o) { return AS<Display::Frame>(o); }
Gadgets::Frame AsGadget(Objects::Object o) { return AS<Gadgets::Frame>(o); }

// True when the object comes from a named library other than the taker's.
bool AcrossLibraries(Objects::Object taker, Objects::Object obj) {
  // If either side has no library, or the object's library has no name, the object may move.
  return taker->lib != nullptr && obj->lib != nullptr && taker->lib != obj->lib &&
         obj->lib->name[0] != 0;
}

// Asks whatever container holds the object to give it up. This has to happen before the object
// gets a new place, or two containers would hold it.
void RemoveFromContainer(Objects::Object obj) {
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = AsFrame(obj);
  Display::Broadcast(C);
}

void BindTo(Objects::Object obj, Objects::Library lib) {
  if (lib == nullptr) return;
  Objects::BindMsg B{};
  B.lib = lib;
  Send(obj, B);
}

void AnswerString(Objects::AttrMsg& M, const char* s) {
  M.class_ = Objects::String;
  COPY(s, M.s);
  M.res = 0;
}

void AnswerBool(Objects::AttrMsg& M, BOOLEAN b) {
  M.class_ = Objects::Bool;
  M.b = b;
  M.res = 0;
}

void DrawSelection(Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// Keeps a dummy model (its generator is missing): it is named in the log, not
// shown, and stored again as it came.
void ReportDummy(Objects::Object model) {
  if (IS<Objects::DummyDesc>(model)) Kept::Log(W, Kept::GenName(model), false);
}

// The picture's width and height, 0 without a frame picture.
void PictureSize(Gadgets::Frame F, INTEGER& pw, INTEGER& ph) {
  pw = ph = 0;
  if (Display::Frame P = AsFrame(F->obj)) {
    pw = P->W;
    ph = P->H;
  }
}

// Height of the caption strip, and so the distance from the icon's bottom to its picture. With a
// font height of 12, captionH is 14 and the strip 16; a picture 32 high then makes an icon 48
// high.
INTEGER Strip(Icon F) { return static_cast<INTEGER>(F->captionH + 2); }

// Saves a message's origin and restores it on every way out.
struct Origin {
  Display::FrameMsg& M;
  INTEGER x, y;
  explicit Origin(Display::FrameMsg& m) : M(m), x(m.x), y(m.y) {}
  // Needed because the same message travels on to other frames after this one: a shifted origin
  // left in it would misplace them.
  ~Origin() {
    M.x = x;
    M.y = y;
  }
};

}  // namespace

// ---------------------------------------------------------------- icons

void StringSize(const char* s, INTEGER& w, INTEGER& h) {
  // Starts with 6 pixels of room for the margins and adds the advance width of each character:
  // four characters of 7 pixels give 34.
  w = 6;
  for (int i = 0; s[i] != 0; ++i) {
    INTEGER dx = 0, x = 0, y = 0, cw = 0, ch = 0;
    Display::Pattern p = nullptr;
    Fonts::GetChar(Fonts::Default, s[i], dx, x, y, cw, ch, p);
    w = static_cast<INTEGER>(w + dx);
  }
  h = static_cast<INTEGER>(Fonts::Default->height + 2);
}

// Also stores the caption's height in F->captionH. That must happen before Strip is called, which
// reads it.
void IconSize(Icon F, INTEGER& w, INTEGER& h) {
  INTEGER cw = 0, ch = 0, pw = 0, ph = 0;
  StringSize(F->caption, cw, ch);
  F->captionH = ch;
  PictureSize(F, pw, ph);
  w = std::max(cw, pw);
  h = static_cast<INTEGER>(ph + Strip(F));
}

// Fits the icon to its caption and picture, keeping its top edge and its middle. From X = 100, W =
// 50 to w = 40 the new X is 105, and the middle stays at 125. From Y = 10, H = 60 to h = 48 the
// new Y is 22, and the top row stays 69. The fields of F are not touched here; they change when
// the message comes back to the icon.
void Change(Icon F) {
  INTEGER w = 0, h = 0;
  IconSize(F, w, h);
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = static_cast<INTEGER>(F->X + (F->W - 2 * (w / 2)) / 2);
  M.Y = static_cast<INTEGER>(F->Y + F->H - h);
  M.W = w;
  M.H = h;
  M.dX = static_cast<INTEGER>(M.X - F->X);
  M.dY = static_cast<INTEGER>(M.Y - F->Y);
  M.dW = static_cast<INTEGER>(w - F->W);
  M.dH = static_cast<INTEGER>(h - F->H);
  Display::Broadcast(M);
}

// The caption and the picture must be in place before IconSize measures them. The icon is
// transparent because the space beside a narrow picture or above the caption is not painted.
void MakeIcon(Icon F, const char* caption, Display::Frame picture) {
  F->obj = picture;
  F->captionCol = static_cast<INTEGER>(Display3::groupC);
  F->handle = &IconHandler;
  COPY(caption, F->caption);
  INTEGER w = 0, h = 0;
  IconSize(F, w, h);
  F->W = w;
  F->H = h;
  F->state = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
}

// The view takes the frame's size and refers to it, so one frame can be shown by several views.
View ViewOf(Display::Frame F) {
  auto* V = new ViewDesc();
  V->obj = F;
  V->W = F->W;
  V->H = F->H;
  V->state = SETOF(Gadgets::fixedSize);
  V->handle = &ViewHandle;
  return V;
}

void InitView(View V) {
  V->state |= SETOF(Gadgets::fixedSize);
  V->obj = nullptr;
  V->handle = &ViewHandle;
  V->X = V->Y = 0;
  V->W = V->H = viewSide;
}

// A public picture is shown through a view, which leaves the picture itself free for other icons.
// When the name is not found, the icon has no picture. The default command refers to the caption,
// so the caption also serves as the name of the document to open.
void CreateIcon(Icon F, const char* caption, const char* iconName) {
  Display::Frame picture = nullptr;
  if (auto* P = AsFrame(Gadgets::FindPublicObj(iconName))) picture = ViewOf(P);
  MakeIcon(F, caption, picture);
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Cmd", A.name);
  A.class_ = Objects::String;
  COPY("Desktops.OpenDoc '#Caption '", A.s);
  A.res = -1;
  Send(F, A);
}

// Narrows the icon's rectangle to that of its picture. Without a picture the rectangle stays the
// whole icon, and callers rely on this.
void Size(Icon F, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  if (Display::Frame P = AsFrame(F->obj)) {
    x = static_cast<INTEGER>(x + w / 2 - P->W / 2);
    y = static_cast<INTEGER>(y + F->captionH + 2);
    w = P->W;
    h = P->H;
  }
}

// Cuts the first rectangle to the second. x = 0, w = 10 against X = 5, W = 20 gives x = 5, w = 5.
// Rectangles that do not meet give a width or height of 0 or less, so a caller has to test for
// that before drawing.
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H) {
  INTEGER r = std::min<INTEGER>(static_cast<INTEGER>(x + w - 1), static_cast<INTEGER>(X + W - 1));
  INTEGER t = std::min<INTEGER>(static_cast<INTEGER>(y + h - 1), static_cast<INTEGER>(Y + H - 1));
  x = std::max(x, X);
  y = std::max(y, Y);
  w = static_cast<INTEGER>(r - x + 1);
  h = static_cast<INTEGER>(t - y + 1);
}

// An empty string counts as no command. This matters because IconAttr answers an unset "Cmd" with
// an empty string.
BOOLEAN HasCmdAttr(Objects::Object F, const char* name) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.res = -1;
  A.dlink = nullptr;
  Objects::Stamp(A);
  Send(F, A);
  return A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0;
}

// Gives a frame its mask directly, without a broadcast. A null mask tells it that the old one no
// longer holds.
void SetMasks(Display::Frame F, Display3::Mask mask) {
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = mask;
  O.res = -1;
  O.dlink = nullptr;
  O.x = O.y = 0;
  Send(F, O);
}

// Inverts the rectangle while the mouse is inside and waits until all keys are up. X and Y return
// the place of release, keysum every key seen on the way, so the caller can tell a plain click
// from one cancelled by a second key.
void TrackHighlight(Display3::Mask R, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
                    INTEGER h, SET& keysum) {
  keysum = 0;
  bool lit = false;
  // Inverting twice gives the old picture back, so "lit" must agree with the screen. The cursor is
  // taken away first, or it would be inverted along with the rest.
  auto flip = [&] {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Display3::ReplConst(R, Display3::invertC, x, y, w, h, Display::invert);
    lit = !lit;
  };
  SET keys = 0;
  INTEGER mx = X, my = Y;
  for (;;) {
    Input::Mouse(keys, mx, my);
    keysum |= keys;
    if (keys == 0) break;
    bool inside = Effects::Inside(mx, my, x, y, w, h);
    if (inside != lit) flip();
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, mx, my);
  }
  X = mx;
  Y = my;
  if (lit) flip();
}

namespace {

// Commands of gadgets in a document that did not come from a local file are
// not run.
bool MayRun(Objects::Object dlink) { return Documents::IsLocal(Documents::OnPath(dlink)); }

void IconTrack(Icon F, Display3::Mask R, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  INTEGER tx = x, ty = y, tw = F->W, th = F->H;
  Size(F, tx, ty, tw, th);
  SET keysum = 0;
  INTEGER X = M.X, Y = M.Y;
  TrackHighlight(R, X, Y, tx, ty, tw, th, keysum);
  // The command runs only if the key was released over the picture, no other key joined, and
  // MayRun allows it.
  if (Effects::Inside(X, Y, tx, ty, tw, th) && keysum == SETOF(Input::middle) && MayRun(M.dlink))
    Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
}

// Draws the picture, then the caption strip, then the selection pattern over both. An icon without
// a picture shows a dot of 3 by 3 pixels in the middle of the free space.
void RestoreIcon(Display3::Mask R, Icon F, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                 Display::DisplayMsg& M) {
  INTEGER s = Strip(F);
  if (F->obj == nullptr) {
    Display3::ReplConst(R, Display3::FG, static_cast<INTEGER>(x + w / 2 - 3),
                        static_cast<INTEGER>(y + s + (h - s) / 2 - 3), 3, 3, Display::replace);
  } else if (Display::Frame P = AsFrame(F->obj)) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.F = P;
    D.dlink = M.dlink;
    D.res = -1;
    // A frame draws itself at the message's origin plus its own X and Y, so P->X and P->Y are
    // subtracted to bring the picture to the middle, just above the strip.
    D.x = static_cast<INTEGER>(x - P->X + w / 2 - P->W / 2);
    D.y = static_cast<INTEGER>(y + s - P->Y);
    if (M.F == nullptr || M.id == Display::full) {
      D.id = Display::full;
      Send(P, D);
    } else {
      // The area is given relative to the icon's top left corner, with v negative downwards. For h
      // = 48, s = 16 and a picture 32 high, the picture's bottom row is 16 + 1 - 48 = -31.
      INTEGER rx = static_cast<INTEGER>(w / 2 - P->W / 2), ry = static_cast<INTEGER>(s + 1 - h);
      INTEGER rw = P->W, rh = P->H;
      ClipAgainst(rx, ry, rw, rh, M.u, M.v, M.w, M.h);
      if (rw > 0 && rh > 0) {
        D.id = Display::area;
        // Converts the clipped area into the picture's own coordinates. In the example above, ry =
        // -31 gives v = 48 - 31 - 16 - 32 = -31, the bottom row of a picture 32 high.
        D.u = static_cast<INTEGER>(P->W / 2 + rx - w / 2);
        D.v = static_cast<INTEGER>(h + ry - s - P->H);
        D.w = rw;
        D.h = rh;
        Send(P, D);
      }
    }
  }
  Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, F->captionCol, x, y, w, s, 1,
                         Display::replace);
  Display3::CenterString(R, Display3::textC, x, y, w, s, Fonts::Default, F->caption,
                         Display3::textmode);
  if (IN(Gadgets::selected, F->state)) {
    INTEGER px = x, py = y, pw = w, ph = h;
    if (F->obj != nullptr) Size(F, px, py, pw, ph);
    DrawSelection(R, px, py, pw, ph);
    DrawSelection(R, x, y, w, s);
  }
}

void PrintIcon(Icon F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  INTEGER w = F->W, h = F->H, s = Strip(F), pw = 0, ph = 0;
  PictureSize(F, pw, ph);
  if (F->obj == nullptr) {
    // The same spot as on the screen: captionH - 1 equals s - 3. Offsets are worked out in pixels
    // first and then scaled.
    Printer3::ReplConst(R, Display3::FG, static_cast<INTEGER>(M.x + Gadgets::P(w / 2 - 3)),
                        static_cast<INTEGER>(M.y + Gadgets::P(F->captionH - 1 + (h - s) / 2)),
                        Gadgets::P(3), Gadgets::P(3), Display::replace);
  } else if (Display::Frame P = AsFrame(F->obj)) {
    Display::DisplayMsg D{};
    D.device = Display::printer;
    D.id = Display::full;
    D.res = -1;
    D.dlink = M.dlink;
    D.x = static_cast<INTEGER>(M.x + Gadgets::P(w / 2 - pw / 2));
    D.y = static_cast<INTEGER>(M.y + Gadgets::P(s));
    Send(P, D);
  }
  Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, F->captionCol, M.x, M.y,
                         Gadgets::P(w), Gadgets::P(s), 1, Display::replace);
  // The font's depth below the base line, which lifts the text so that its descenders stay inside
  // the strip.
  INTEGER d = static_cast<INTEGER>(std::abs(Fonts::Default->minY));
  Printer3::String(R, Display3::textC, static_cast<INTEGER>(M.x + Gadgets::P(3)),
                   static_cast<INTEGER>(M.y + Gadgets::P(d + 2)), Fonts::Default, F->caption,
                   Display3::textmode);
}

void CopyIcon(Objects::CopyMsg& M, Icon F, Icon F1) {
  INTEGER id = M.id;
  // The picture is copied along even when a shallow copy was asked for, since an icon holds its
  // picture by itself. The id is put back afterwards, because the message goes on to other
  // objects.
  M.id = Objects::deep;
  Gadgets::CopyFrame(M, F, F1);
  M.id = id;
  COPY(F->caption, F1->caption);
  F1->captionCol = F->captionCol;
  // Copied together with the size, as nothing measures the new icon here.
  F1->captionH = F->captionH;
}

// The picture named by the attribute "Icon".
void PictureByName(Icon F, const char* s) {
  auto* P = AsGadget(Gadgets::FindPublicObj(s));
  if (P != nullptr) {
    auto* V = AS<View>(F->obj);
    // The picture is already the one wanted, so no new view is made and no size change is
    // broadcast.
    if (V != nullptr && V->obj == P) return;
    F->obj = ViewOf(P);
  } else {
    F->obj = nullptr;
  }
  Change(F);
}

void IconAttr(Icon F, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      AnswerString(M, "Icons.NewIcon");
    } else if (STREQ(M.name, "Caption")) {
      AnswerString(M, F->caption);
    } else if (STREQ(M.name, "Icon") || STREQ(M.name, "Cmd") || STREQ(M.name, "ConsumeCmd")) {
      // These are kept in the attribute list. If the list has none, an empty string is answered.
      Gadgets::framehandle(F, M);
      if (M.res < 0) AnswerString(M, "");
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Caption")) {
      if (M.class_ != Objects::String) return;
      // Setting the same caption again causes no broadcast.
      if (!STREQ(M.s, F->caption)) {
        COPY(M.s, F->caption);
        Change(F);
      }
      M.res = 0;
    } else if (STREQ(M.name, "Icon")) {
      if (M.class_ != Objects::String) return;
      // An empty name leaves the picture alone. In both cases framehandle then keeps the name in
      // the attribute list.
      if (M.s[0] != 0) PictureByName(F, M.s);
      Gadgets::framehandle(F, M);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::enum_) {
    M.Enum("Caption");
    M.Enum("Icon");
    M.Enum("Cmd");
    M.Enum("ConsumeCmd");
    Gadgets::framehandle(F, M);
  }
}

// Setting "Model" replaces the picture. A refused object leaves M.res as it was, so the sender can
// see that nothing changed.
void IconLink(Icon F, Objects::LinkMsg& M) {
  if (M.id != Objects::set || !STREQ(M.name, "Model")) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.obj == nullptr) {
    F->obj = nullptr;
    Change(F);
    M.res = 0;
  } else if (M.obj == F->obj) {
    M.res = 0;
  } else if (IsFrame(M.obj)) {
    // Both checks come before the object is taken from its container, so a refused object stays
    // where it is.
    if (Gadgets::Recursive(F, M.obj)) {
      Log(recursiveMsg, true);
    } else if (AcrossLibraries(F, M.obj)) {
      Log(acrossMsg, false);
    } else {
      RemoveFromContainer(M.obj);
      BindTo(M.obj, F->lib);
      if (auto* G = AsGadget(M.obj)) G->state = EXCL(G->state, Gadgets::selected);
      // Sent while F->obj is still the old picture, so the old picture loses its mask too.
      SetMasks(F, nullptr);
      F->obj = M.obj;
      Change(F);
      M.res = 0;
    }
  }
}

// An icon that has a picture does not take the dropped object; it runs "ConsumeCmd" with it, if
// MayRun agrees, and counts the drop as handled either way. An icon without a picture takes a copy
// of the object as its picture.
void ConsumeIcon(Icon F, Display::ConsumeMsg& M) {
  Objects::Object obj = M.obj;
  if (!IsFrame(obj)) return;
  if (F->obj != nullptr) {
    if (MayRun(M.dlink)) Gadgets::ExecuteAttr(F, "ConsumeCmd", M.dlink, M.obj, F);
    M.res = 0;
    return;
  }
  // Cuts the object out of the list it was dropped with, so that the rest of the list is not taken
  // along.
  obj->slink = nullptr;
  if (Gadgets::Recursive(F, obj)) {
    Log(recursiveMsg, true);
    return;
  }
  if (AcrossLibraries(F, obj)) {
    Log(acrossMsg, false);
    return;
  }
  // The original leaves its container here, and the icon shows the copy made below.
  RemoveFromContainer(obj);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  Send(obj, C);
  F->obj = C.obj;
  if (auto* G = AsGadget(C.obj)) {
    G->state = EXCL(G->state, Gadgets::selected);
    SetMasks(F, nullptr);
  }
  if (C.obj != nullptr) BindTo(C.obj, F->lib);
  Change(F);
  M.res = 0;
}

// The icons passing new masks on to what they show. Damaged data can make an
// icon show a panel that holds the icon: the masks then come round to it while
// it passes them on, and it does not pass them again.
std::vector<Icon, traceable_allocator<Icon>> overlapping;

void IconOverlap(Icon F, Display3::OverlapMsg& M) {
  F->mask = M.M;
  M.res = 0;
  // The mask is already stored at this point; only passing it on is skipped.
  if (std::find(overlapping.begin(), overlapping.end(), F) != overlapping.end()) return;
  overlapping.push_back(F);
  // Takes F off the list again on every way out, also when passing on the mask fails with an
  // exception.
  struct Passed {
    ~Passed() { overlapping.pop_back(); }
  } passed;
  if (auto* P = AsGadget(F->obj)) {
    if (F->mask == nullptr) {
      SetMasks(P, nullptr);
    } else {
      Display3::Mask m = nullptr;
      Display3::Copy(F->mask, m);
      // Brings the mask from the icon's coordinates into the picture's. For an icon 60 by 48 with
      // a strip of 16 and a picture of 32 by 32, the mask is cut to the rectangle at 14, -31 and
      // then shifted by -14. No vertical shift is needed, since picture and icon share the top
      // row.
      m->x = m->y = 0;
      INTEGER s = Strip(F);
      Display3::Intersect(m, static_cast<INTEGER>(F->W / 2 - P->W / 2),
                          static_cast<INTEGER>(s + 1 - F->H), P->W, P->H);
      m->x = static_cast<INTEGER>(P->W / 2 - F->W / 2);
      m->y = 0;
      Display3::Shift(m);
      SetMasks(P, m);
    }
  }
}

void IconLocate(Icon F, Display::LocateMsg& M, INTEGER x, INTEGER y) {
  INTEGER w = F->W, h = F->H, s = Strip(F);
  if (!Effects::Inside(M.X, M.Y, x, y, w, h)) return;
  INTEGER px = x, py = y, pw = w, ph = h;
  Size(F, px, py, pw, ph);
  // The empty space beside the picture does not count as part of the icon, so a click there
  // reaches what lies behind. Without a picture the whole rectangle counts.
  bool hit = F->obj == nullptr || Effects::Inside(M.X, M.Y, x, y, w, s) ||
             (IsFrame(F->obj) && Effects::Inside(M.X, M.Y, px, py, pw, ph));
  if (!hit) return;
  M.loc = F;
  M.u = static_cast<INTEGER>(M.X - x);
  M.v = static_cast<INTEGER>(M.Y - (y + h - 1));
  M.res = 0;
}

// Works out the icon's place on the screen and acts on the message there. M.x and M.y are changed
// when the message goes on to the picture, and "keep" puts them back.
void IconFrameMsg(Icon F, Display::FrameMsg& M) {
  Origin keep(M);
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  INTEGER w = F->W, h = F->H;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintIcon(F, *D);
    } else if (D->device == Display::screen) {
      // A display message without a target is meant for every frame. One for another frame is not
      // passed to the picture.
      if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        RestoreIcon(R, F, x, y, w, h, *D);
      } else if (D->F == F && D->id == Display::area) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        Display3::AdjustMask(R, x + D->u, y + h - 1 + D->v, D->w, D->h);
        RestoreIcon(R, F, x, y, w, h, *D);
      }
    }
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr) IconLocate(F, *L, x, y);
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M); O != nullptr && (O->F == nullptr || O->F == F)) {
    IconOverlap(F, *O);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    auto* P = AsFrame(F->obj);
    if (Mo->F == F) {
      Gadgets::framehandle(F, M);
    } else if (P != nullptr && Mo->F == P) {
      INTEGER mode = Mo->mode;
      // The picture takes its new size without drawing, because the icon itself has to change as
      // well; Change then has the whole icon redrawn. The mode is put back for the other receivers
      // of the message.
      Mo->mode = Display::state;
      M.x = static_cast<INTEGER>(x - P->X + w / 2 - P->W / 2);
      M.y = static_cast<INTEGER>(y + F->captionH + 2 - P->Y);
      Send(P, M);
      Mo->mode = mode;
      Change(F);
    } else if (P != nullptr) {
      // The target may lie deeper inside the picture, so the message goes on with the picture's
      // origin.
      M.x = static_cast<INTEGER>(x - P->X + w / 2 - P->W / 2);
      M.y = static_cast<INTEGER>(y + F->captionH + 2 - P->Y);
      Send(P, M);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M); C != nullptr && C->F == F && C->id == Display::drop) {
    ConsumeIcon(F, *C);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M); I != nullptr && I->id == Tavlin::track &&
                                                             I->keys == SETOF(Input::middle) &&
                                                             !IN(Gadgets::selected, F->state)) {
    // The middle key moves the icon when pressed on the caption strip of an icon that is not
    // locked. Elsewhere it runs the command, if there is one.
    if (Effects::Inside(I->X, I->Y, x, y, w, Strip(F)) && !Gadgets::IsLocked(F, I->dlink)) {
      Gadgets::MoveFrame(F, *I);
    } else if (Icons::HasCmdAttr(F, "Cmd")) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, I->dlink, R);
      IconTrack(F, R, *I, x, y);
      I->res = 0;
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The copy made for a stamp, or a new one filled by fill.
template <typename T, typename Fill>
void CopyOnce(T* F, Objects::CopyMsg& M, Fill fill) {
  // The stamp shows that this object was already copied in the same operation, and dlink holds the
  // copy. Objects that refer to one frame twice therefore share one copy.
  if (M.stamp == F->stamp) {
    M.obj = F->dlink;
    return;
  }
  auto* F1 = new T();
  // Stamp and copy are noted before fill runs. If the contents lead back to F, the copy is found
  // here instead of the copying going on without end.
  F->stamp = M.stamp;
  F->dlink = F1;
  fill(F1);
  M.obj = F1;
}

}  // namespace

void IconHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Icon>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    IconAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) {
      // The order in the stream is version, caption, a spare number, then the frame's data.
      // Loading reads in the same order, so both sides must change together.
      Files::WriteNum(Fi->R, iconVersion);
      Files::WriteString(Fi->R, F->caption);
      Files::WriteNum(Fi->R, 0);
      Gadgets::framehandle(F, M);
    } else if (Fi->id == Objects::load) {
      LONGINT ver = 0, reserved = 0;
      Files::ReadNum(Fi->R, ver);
      // One version is accepted; any other stops the load before the caption is read.
      if (ver != iconVersion) HALT(badVersion);
      Files::ReadString(Fi->R, F->caption);
      Files::ReadNum(Fi->R, reserved);
      Gadgets::framehandle(F, M);
      ReportDummy(F->obj);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyOnce(F, *C, [&](Icon F1) { CopyIcon(*C, F, F1); });
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    IconLink(F, *L);
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    IconFrameMsg(F, *FM);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------- icon views

namespace {

// Asks for the model's size at the view's present place. Without a frame as model nothing is sent.
void FollowModel(View F) {
  auto* P = AsFrame(F->obj);
  if (P == nullptr) return;
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = F->X;
  M.Y = F->Y;
  M.W = P->W;
  M.H = P->H;
  Display::Broadcast(M);
}

void RestoreView(View F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                 Display::DisplayMsg& M) {
  if (auto* P = AsGadget(F->obj)) {
    SET state = P->state;
    // The view shows its own selection, so the model is drawn as if it were not selected and gets
    // its state back afterwards.
    P->state = EXCL(P->state, Gadgets::selected);
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.res = -1;
    D.dlink = M.dlink;
    if (M.F == nullptr || M.id == Display::full) {
      D.id = Display::full;
    } else {
      D.id = Display::area;
      // Area coordinates need no change, since view and model share the same corner and size.
      D.F = P;
      D.u = M.u;
      D.v = M.v;
      D.w = M.w;
      D.h = M.h;
    }
    // Cancels the model's own position, so that it appears at the view's corner wherever it says
    // it lies.
    D.x = static_cast<INTEGER>(x - P->X);
    D.y = static_cast<INTEGER>(y - P->Y);
    Gadgets::Send(F, x, y, P, D);
    P->state = state;
  } else {
    Display3::FilledRect3D(R, 15, 15, 0, x, y, w, h, 2, Display::paint);
  }
  if (IN(Gadgets::selected, F->state)) DrawSelection(R, x, y, w, h);
}

void ViewFrameMsg(View F, Display::FrameMsg& M) {
  Origin keep(M);
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  INTEGER w = F->W, h = F->H;
  auto* P = AsFrame(F->obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      Display3::Mask R = nullptr;
      Gadgets::MakePrinterMask(F, D->x, D->y, D->dlink, R);
      if (P != nullptr) Gadgets::Send(F, D->x, D->y, P, *D);
    } else if (D->device == Display::screen) {
      if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        RestoreView(F, R, x, y, w, h, *D);
      } else if (D->F == F && D->id == Display::area) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        Display3::AdjustMask(R, x + D->u, y + h - 1 + D->v, D->w, D->h);
        RestoreView(F, R, x, y, w, h, *D);
      } else {
        Gadgets::framehandle(F, M);
      }
    }
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) {
      Gadgets::framehandle(F, M);
    } else if (P != nullptr && Mo->F == P) {
      // As with icons: the model changes without drawing, then FollowModel resizes the view and
      // has it drawn. The model's position is cancelled in the origin.
      INTEGER mode = Mo->mode;
      Mo->mode = Display::state;
      M.x = static_cast<INTEGER>(x - P->X);
      M.y = static_cast<INTEGER>(y - P->Y);
      Gadgets::Send(F, x, y, P, M);
      Mo->mode = mode;
      FollowModel(F);
    } else if (P != nullptr) {
      Send(P, M);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void ViewHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<View>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    // A view answers its generator's name; other attribute messages end here.
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      COPY("Icons.NewView", A->s);
      A->res = 0;
    }
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    Gadgets::framehandle(F, M);
    if (Fi->id == Objects::load) {
      F->state |= SETOF(Gadgets::fixedSize);
      ReportDummy(F->obj);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyOnce(F, *C, [&](View F1) {
      Objects::CopyMsg S{};
      // A copied view refers to the same model. A deep copy of an icon therefore gets a view of
      // its own that still shows the shared picture.
      S.id = Objects::shallow;
      S.stamp = C->stamp;
      Gadgets::CopyFrame(S, F, F1);
    });
  } else if (IS<Objects::BindMsg>(&M)) {
    Gadgets::framehandle(F, M);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::set &&
                                                            STREQ(L->name, "Model")) {
    // The view takes its size from the model, so an object without one is refused and the old
    // model stays.
    if (IS<Gadgets::FrameDesc>(L->obj)) {
      Gadgets::framehandle(F, M);
      FollowModel(F);
    } else {
      Log("  sorry, model is not a Display.Frame", true);
    }
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    ViewFrameMsg(F, *FM);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void NewIcon() {
  auto* F = new IconDesc();
  MakeIcon(F, "Icon", nullptr);
  Objects::NewObj = F;
}

void NewView() {
  auto* V = new ViewDesc();
  InitView(V);
  Objects::NewObj = V;
}

// ---------------------------------------------------------------- iconizers

namespace {

// The visible face, or null when that side is empty. It does not take an open popup into account;
// To does.
Display::Frame Shown(Iconizer F) { return F->closedShown ? F->closed : F->open; }

// The iconizer takes over the shown face's transparency and size lock.
void AdoptState(Iconizer F) {
  auto* G = AsGadget(F->obj);
  if (G == nullptr) return;
  F->state = IN(Gadgets::transparent, G->state) ? INCL(F->state, Gadgets::transparent)
                                                : EXCL(F->state, Gadgets::transparent);
  // Locking the iconizer also fixes its size, so a locked one keeps its size lock whatever the
  // face says.
  if (!IN(Gadgets::contentsLocked, F->state))
    F->state = IN(Gadgets::fixedSize, G->state) ? INCL(F->state, Gadgets::fixedSize)
                                                : EXCL(F->state, Gadgets::fixedSize);
}

// Faces are placed relative to the iconizer's top left corner. A face 30 high gets Y = -29 and so
// covers rows -29 to 0. Top corners thus stay together when the two faces differ in height.
void PlaceFace(Display::Frame f) {
  if (f == nullptr) return;
  f->X = 0;
  f->Y = static_cast<INTEGER>(1 - f->H);
}

// The remembered places are top left corners, which do not depend on a face's height.
void RememberBoth(Iconizer F, INTEGER left, INTEGER topY) {
  F->openX = F->closedX = left;
  F->openY = F->closedY = topY;
}

// A ModifyMsg for F: new place and size, the differences filled in.
void ModifyTo(Display::ModifyMsg& M, Display::Frame F, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  M.F = F;
  M.id = Display::extend;
  M.X = X;
  M.Y = Y;
  M.W = W;
  M.H = H;
  // The differences are taken from F's present fields, so they have to be worked out before F
  // itself is changed.
  M.dX = static_cast<INTEGER>(X - F->X);
  M.dY = static_cast<INTEGER>(Y - F->Y);
  M.dW = static_cast<INTEGER>(W - F->W);
  M.dH = static_cast<INTEGER>(H - F->H);
}

// A copy of F's mask relative to its top-left corner, less the pin box.
Display3::Mask FaceMask(Iconizer F) {
  Display3::Mask m = nullptr;
  Display3::Copy(F->mask, m);
  m->x = m->y = 0;
  // Leaves the pin box out, so that a face drawing itself later does not paint over it. Row -11
  // from the top is the same row as y + h - 12 in DrawPin. F->mask must not be null here; both
  // callers check that.
  if (F->pin) Display3::Subtract(m, 2, -11, pinBox, pinBox);
  return m;
}

}  // namespace

// S must live until the matching Pop, and the calls have to be nested: Pop puts back whatever S
// remembers, so leaving out one of them would leave "top" pointing at the wrong iconizer.
void Push(StackDesc& S, Iconizer F) {
  S.prev = top;
  top = F;
}
void Pop(StackDesc& S) { top = S.prev; }
Iconizer Top() { return top; }

namespace {

// Icons::top names F while a message passes through it.
struct TopIs {
  // Ties Pop to the end of the block, so "top" is right again even if a command leaves with an
  // exception.
  StackDesc S;
  explicit TopIs(Iconizer F) { Push(S, F); }
  ~TopIs() { Pop(S); }
};

}  // namespace

// Passes a message to the visible face, or to the open face while its popup is up. x and y are the
// iconizer's top left corner, the point faces are placed against. Without a face nothing happens.
void To(Iconizer F, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  Display::Frame face = (!F->closedShown || F->popupActive) ? F->open : F->closed;
  if (face == nullptr) return;
  Origin keep(M);
  Objects::Object mdlink = M.dlink, fdlink = F->dlink;
  M.x = x;
  M.y = y;
  if (F->popupActive) {
    M.x = static_cast<INTEGER>(M.x + F->popX);
    M.y = static_cast<INTEGER>(M.y + F->popY);
  }
  // Puts the iconizer into the message's path, so that a gadget in the face finds it on the way
  // up. The old links come back at the end, because F may already be on a path in a call further
  // out.
  F->dlink = M.dlink;
  M.dlink = F;
  struct Restore {
    Display::FrameMsg& M;
    Iconizer F;
    Objects::Object md, fd;
    ~Restore() {
      M.dlink = md;
      F->dlink = fd;
    }
  } restore{M, F, mdlink, fdlink};
  Send(face, M);
}

// The iconizer starts closed and takes the size of the closed face, or a default size when there
// is none.
void MakeIconizer(Iconizer F, Display::Frame closed, Display::Frame open) {
  F->closedShown = true;
  F->popupActive = false;
  F->closed = closed;
  F->open = open;
  F->obj = closed;
  F->pin = true;
  F->W = F->H = newIconizerSide;
  if (closed != nullptr) {
    F->W = closed->W;
    F->H = closed->H;
  }
  PlaceFace(closed);
  PlaceFace(open);
}

// Gives the iconizer a new face and returns false, with nothing changed, if the face is refused.
// Replacing the hidden face needs no redrawing; replacing the visible one resizes the iconizer
// with its top left corner held in place.
BOOLEAN SetLinkObject(Iconizer F, Display::Frame face, BOOLEAN closed) {
  if (Gadgets::Recursive(F, face)) {
    Log(recursiveMsg, true);
    return false;
  }
  if (AcrossLibraries(F, face)) {
    Log(acrossMsg, true);
    return false;
  }
  RemoveFromContainer(face);
  BindTo(face, F->lib);
  // The face leaves the sibling list of its old container.
  face->next = nullptr;
  PlaceFace(face);
  if (closed) {
    F->closed = face;
    // An object kept for a face whose generator was missing gives way to the new face; otherwise
    // StoreIconizer could write it again later.
    F->keptClosed = nullptr;
  } else {
    F->open = face;
    F->keptOpen = nullptr;
  }
  if (closed != F->closedShown) return true;
  F->obj = face;
  Display::ModifyMsg M{};
  M.mode = Display::display;
  ModifyTo(M, F, F->X, static_cast<INTEGER>(F->Y + F->H - face->H), face->W, face->H);
  if (F->freePos) RememberBoth(F, F->X, static_cast<INTEGER>(F->Y + F->H - 1));
  if (auto* G = AsGadget(face)) {
    // The old mask belongs to the place the face came from.
    G->mask = nullptr;
    G->state = EXCL(G->state, Gadgets::selected);
    AdoptState(F);
  }
  // Comes last, as the redrawing it causes already needs the new face, its state and its position.
  Display::Broadcast(M);
  return true;
}

// Switches the iconizer named by "top" to its other face; with no iconizer on the way it does
// nothing. The steps are: remember the place, switch, bring the new face up to date, drop old
// masks, then resize and redraw.
void Flip() {
  Iconizer F = top;
  if (F == nullptr) return;
  INTEGER left = F->X, topY = static_cast<INTEGER>(F->Y + F->H - 1);
  // With free positions each face has a place of its own, so the present corner is saved for the
  // face about to be hidden.
  if (F->freePos) {
    if (F->closedShown) {
      F->closedX = left;
      F->closedY = topY;
    } else {
      F->openX = left;
      F->openY = topY;
    }
  }
  if (F->closedShown) {
    Gadgets::PriorityMsg P{};
    P.F = F;
    P.id = 0;
    P.passon = false;
    Display::Broadcast(P);
    F->closedShown = false;
  } else {
    F->closedShown = true;
  }
  F->obj = Shown(F);
  Display::Frame face = Shown(F);
  if (face == nullptr) {
    // An empty side has no size to give, so the iconizer keeps its own and may be resized freely.
    F->state = EXCL(F->state, Gadgets::fixedSize);
    face = F;
  }
  if (IS<Gadgets::FrameDesc>(Shown(F))) {
    AdoptState(F);
    // A hidden face misses updates, because To sends them to the visible one. The restore message
    // gives it the chance to read its model again.
    Display::ControlMsg C{};
    C.id = Display::restore;
    C.res = -1;
    Objects::Stamp(C);
    Send(face, C);
  }
  SetMasks(F, nullptr);
  Display::ModifyMsg M{};
  M.mode = Display::display;
  // Holds the top edge: with Y = 100 and H = 20, a face 80 high gives Y = 40, and both tops lie at
  // row 119.
  INTEGER X = F->X, Y = static_cast<INTEGER>(F->Y + F->H - face->H);
  if (F->freePos) {
    X = F->closedShown ? F->closedX : F->openX;
    // The remembered value is the top row, so the bottom is that plus 1 minus the height.
    Y = static_cast<INTEGER>((F->closedShown ? F->closedY : F->openY) + 1 - face->H);
  }
  ModifyTo(M, F, X, Y, face->W, face->H);
  Display::Broadcast(M);
  if (Shown(F) != nullptr) {
    Tavlin::ControlMsg N{};
    N.id = Tavlin::neutralize;
    N.res = -1;
    Objects::Stamp(N);
    Send(Shown(F), N);
  }
}

namespace {

void IconizerAttr(Iconizer F, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) AnswerString(M, "Icons.NewIconizer");
    else if (STREQ(M.name, "Popup")) AnswerBool(M, F->popup);
    else if (STREQ(M.name, "Menu")) AnswerBool(M, F->menu);
    else if (STREQ(M.name, "FixedViews")) AnswerBool(M, !F->freePos);
    else if (STREQ(M.name, "Pin")) AnswerBool(M, F->pin);
    else if (STREQ(M.name, "Locked")) AnswerBool(M, IN(Gadgets::contentsLocked, F->state));
    else if (STREQ(M.name, "LineupHY")) {
      // Gives the line for aligning with neighbours at the same distance from the top in both
      // states. A closed face 20 high gives 10 - 5 = 5, which is 15 below the top; opened to 100
      // it gives 100 - 10 - 5 = 85, again 15 below.
      M.class_ = Objects::Int;
      M.i = (!F->closedShown && F->closed != nullptr) ? F->H - (F->closed->H + 1) / 2 - 5 : F->H / 2 - 5;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    bool mine = STREQ(M.name, "Popup") || STREQ(M.name, "Menu") || STREQ(M.name, "FixedViews") ||
                STREQ(M.name, "Pin") || STREQ(M.name, "Locked");
    if (!mine) {
      Gadgets::framehandle(F, M);
      return;
    }
    // A value of another type changes nothing, and M.res stays as it was.
    if (M.class_ != Objects::Bool) return;
    if (STREQ(M.name, "Popup")) {
      F->popup = M.b;
    } else if (STREQ(M.name, "Menu")) {
      F->menu = M.b;
      // A menu is a kind of popup, so switching it on switches the popup on too. Switching it off
      // leaves the popup on.
      if (M.b) F->popup = true;
    } else if (STREQ(M.name, "FixedViews")) {
      if (!M.b) {
        // Both faces start from the present corner, but only when free positions are newly
        // switched on. Setting the attribute again does not lose the places already remembered.
        if (!F->freePos) RememberBoth(F, F->X, static_cast<INTEGER>(F->Y + F->H - 1));
        F->freePos = true;
      } else {
        F->freePos = false;
      }
    } else if (STREQ(M.name, "Pin")) {
      F->pin = M.b;
      // The face's mask leaves out the pin box, so it no longer fits once the pin comes or goes.
      F->mask = nullptr;
    } else {
      // Both bits go together, as AdoptState takes the size lock from the face only when the
      // iconizer is not locked.
      SET both = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::contentsLocked);
      F->state = M.b ? (F->state | both) : (F->state & ~both);
    }
    M.res = 0;
  } else if (M.id == Objects::enum_) {
    for (const char* n : {"Popup", "Menu", "FixedViews", "Pin", "Locked"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  }
}

void IconizerLink(Iconizer F, Objects::LinkMsg& M) {
  bool isClosed = STREQ(M.name, "Closed"), isOpen = STREQ(M.name, "Open");
  if (M.id == Objects::get) {
    if (isClosed || isOpen) {
      M.obj = isClosed ? F->closed : F->open;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
    return;
  }
  if (M.id == Objects::set && (isClosed || isOpen)) {
    // A reference, so that clearing the face below changes the iconizer itself.
    Display::Frame& slot = isClosed ? F->closed : F->open;
    if (M.obj == slot && M.obj != nullptr) {
      M.res = 0;
    } else if (M.obj == nullptr) {
      // F->obj must not go on naming a face that was taken away.
      if (F->obj == slot) F->obj = nullptr;
      slot = nullptr;
      (isClosed ? F->keptClosed : F->keptOpen) = nullptr;
      M.res = 0;
    } else if (IsFrame(M.obj)) {
      if (SetLinkObject(F, AsFrame(M.obj), isClosed)) M.res = 0;
    }
    return;
  }
  // "Model" stands for the face visible at the moment, and setting it works like setting "Closed"
  // or "Open".
  if (M.id == Objects::set && STREQ(M.name, "Model")) {
    if (M.obj == F->obj && M.obj != nullptr) {
      M.res = 0;
    } else if (M.obj == nullptr) {
      F->obj = nullptr;
      (F->closedShown ? F->closed : F->open) = nullptr;
      M.res = 0;
    } else if (IsFrame(M.obj)) {
      if (SetLinkObject(F, AsFrame(M.obj), F->closedShown)) M.res = 0;
    }
    return;
  }
  if (M.id == Objects::enum_) {
    M.Enum("Closed");
    M.Enum("Open");
  }
  Links::HandleLinkMsg(F->link, M);
}

void WriteFlag(Files::Rider& R, BOOLEAN b) { Files::WriteNum(R, b ? 1 : 0); }
// Any number other than 1 reads as false.
BOOLEAN ReadFlag(Files::Rider& R) {
  LONGINT n = 0;
  Files::ReadNum(R, n);
  return n == 1;
}

// Writes the fields in the order LoadIconizer reads them, then the frame's data. New fields need a
// new version number and a check for it when loading.
void StoreIconizer(Iconizer F, Objects::FileMsg& M) {
  Files::WriteNum(M.R, iconizerVersion);
  // If a face could not be shown because it was not a frame, the object that came in its place is
  // written again, so nothing is lost by loading and storing.
  Gadgets::WriteRef(M.R, F->lib, F->closed != nullptr ? F->closed : F->keptClosed);
  Gadgets::WriteRef(M.R, F->lib, F->open != nullptr ? F->open : F->keptOpen);
  WriteFlag(M.R, F->closedShown);
  WriteFlag(M.R, F->popup);
  WriteFlag(M.R, F->menu);
  WriteFlag(M.R, F->pin);
  Files::WriteBool(M.R, F->freePos);
  Files::WriteInt(M.R, F->closedX);
  Files::WriteInt(M.R, F->closedY);
  Files::WriteInt(M.R, F->openX);
  Files::WriteInt(M.R, F->openY);
  Gadgets::framehandle(F, M);
}

void LoadIconizer(Iconizer F, Objects::FileMsg& M) {
  LONGINT ver = 0;
  Files::ReadNum(M.R, ver);
  if (ver < 1 || ver > iconizerVersion) {
    HALT(badVersion);
    return;
  }
  Objects::Object c = nullptr, o = nullptr;
  Gadgets::ReadRef(M.R, F->lib, c);
  Gadgets::ReadRef(M.R, F->lib, o);
  if (IsFrame(c)) F->closed = AsFrame(c);
  if (IsFrame(o)) F->open = AsFrame(o);
  // The object is not a frame, for instance because its generator is missing. It is kept aside for
  // storing, and that side stays empty.
  if (c != nullptr && !IsFrame(c)) {
    ReportDummy(c);
    F->keptClosed = c;
  }
  if (o != nullptr && !IsFrame(o)) {
    ReportDummy(o);
    F->keptOpen = o;
  }
  F->closedShown = ReadFlag(M.R);
  F->popup = ReadFlag(M.R);
  F->menu = ReadFlag(M.R);
  // The pin flag stands between the menu flag and the positions, so the test has to stay at this
  // place. Older data get a pin.
  F->pin = ver >= 3 ? ReadFlag(M.R) : true;
  F->freePos = false;
  if (ver >= 2) {
    Files::ReadBool(M.R, F->freePos);
    Files::ReadInt(M.R, F->closedX);
    Files::ReadInt(M.R, F->closedY);
    Files::ReadInt(M.R, F->openX);
    Files::ReadInt(M.R, F->openY);
  }
  Gadgets::framehandle(F, M);
  // Done after framehandle, so that the face has the last word on F->obj.
  if (F->closedShown && F->closed != nullptr) F->obj = F->closed;
  else if (F->open != nullptr) F->obj = F->open;
  ReportDummy(F->obj);
}

void CopyIconizer(Objects::CopyMsg& M, Iconizer F, Iconizer F1) {
  Gadgets::CopyFrame(M, F, F1);
  F1->freePos = F->freePos;
  F1->closedShown = F->closedShown;
  F1->popup = F->popup;
  F1->pin = F->pin;
  F1->menu = F->menu;
  auto deep = [&](Display::Frame f) -> Display::Frame {
    if (f == nullptr) return nullptr;
    // Counts how deep the copying goes; beyond the limit the face is left out.
    Objects::Nesting nest;
    if (!nest.ok()) return nullptr;
    Objects::CopyMsg C{};
    C.id = Objects::deep;
    // The same stamp as for the iconizer, so an object reached in two ways is copied once.
    C.stamp = M.stamp;
    Send(f, C);
    return AsFrame(C.obj);
  };
  F1->open = deep(F->open);
  F1->closed = deep(F->closed);
  // The copy's model has to be one of its own faces, not one of the original's.
  F1->obj = F1->closedShown ? F1->closed : F1->open;
}

// The box stands 2 pixels from the left and top edges. The cross that marks the open state runs
// over the 8 inner pixels, from 3 to 10.
void DrawPin(Iconizer F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER h) {
  if (!F->pin) return;
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::groupC, x + 2, y + h - 12,
                         pinBox, pinBox, 1, Display::replace);
  if (!F->closedShown) {
    Display3::Line(R, 15, Display::solid, x + 3, y + h - 11, x + 10, y + h - 4, 1, Display::replace);
    Display3::Line(R, 15, Display::solid, x + 3, y + h - 4, x + 10, y + h - 11, 1, Display::replace);
  }
}

// Draws the visible face through To, or the word for the empty side, then the pin box and the
// selection on top. The order matters, as the face would otherwise cover them.
void RestoreIconizer(Iconizer F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                     Display::DisplayMsg& M, bool area) {
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER topY = static_cast<INTEGER>(y + h - 1);
  if (Display::Frame face = Shown(F)) {
    Display::DisplayMsg D{};
    if (area) {
      // The area can be passed on unchanged, since the face has the same top left corner as the
      // iconizer.
      D = M;
    } else {
      D.device = Display::screen;
      D.id = Display::full;
      D.dlink = M.dlink;
      Objects::Stamp(D);
    }
    D.F = face;
    D.res = -1;
    To(F, x, topY, D);
  } else {
    Display3::FilledRect3D(R, Display3::FG, Display3::FG, Display3::textbackC, x, y, w, h, 1,
                           Display::replace);
    Display3::CenterString(R, Display3::textC, x, y, w, h, Fonts::Default,
                           F->closedShown ? "Closed" : "Open", Display3::textmode);
  }
  DrawPin(F, R, x, y, h);
  if (IN(Gadgets::selected, F->state)) DrawSelection(R, x, y, w, h);
}

void PrintIconizer(Iconizer F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  INTEGER w = F->W, h = F->H;
  if (Display::Frame face = Shown(F)) {
    Display::DisplayMsg D{};
    D.device = Display::printer;
    D.id = Display::full;
    D.res = -1;
    D.x = M.x;
    D.y = M.y;
    Objects::Object fd = F->dlink;
    // The path is linked by hand because To works with the screen position and may choose the
    // popup. M.x and M.y are already the face's place on the page.
    F->dlink = M.dlink;
    D.dlink = F;
    Send(face, D);
    F->dlink = fd;
  } else {
    Printer3::FilledRect3D(R, Display3::FG, Display3::FG, Display3::textbackC, M.x, M.y,
                           Gadgets::P(w), Gadgets::P(h), 1, Display::replace);
    Printer3::CenterString(R, Display3::textC, M.x, M.y, Gadgets::P(w), Gadgets::P(h),
                           Fonts::Default, F->closedShown ? "Closed" : "Open", Display3::textmode);
  }
  if (F->pin) {
    INTEGER bx = static_cast<INTEGER>(M.x + Gadgets::P(2));
    INTEGER by = static_cast<INTEGER>(M.y + Gadgets::P(h) - Gadgets::P(12));
    Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::groupC, bx, by,
                           Gadgets::P(10), Gadgets::P(10), 2, Display::replace);
    if (!F->closedShown) {
      INTEGER p1 = Gadgets::P(1), p8 = Gadgets::P(8);
      Printer3::Line(R, 15, Display::solid, bx + p1, by + p1, bx + p8, by + p8, p1, Display::replace);
      Printer3::Line(R, 15, Display::solid, bx + p1, by + p8, bx + p8, by + p1, p1, Display::replace);
    }
  }
}

void LocateIconizer(Iconizer F, Display::LocateMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (M.loc != nullptr) return;
  bool located = false;
  if (Shown(F) == nullptr) {
    located = Effects::Inside(M.X, M.Y, x, y, w, h);
  } else if (Effects::Inside(M.X, M.Y, x + 2, y + h - 12, pinBox, pinBox)) {
    located = true;
  } else {
    To(F, x, static_cast<INTEGER>(y + h - 1), M);
  }
  if (located) {
    M.loc = F;
    M.u = static_cast<INTEGER>(M.X - x);
    M.v = static_cast<INTEGER>(M.Y - y);
    M.res = 0;
  }
}

// Supplies a face with a mask when it asks for one. Requests about the iconizer itself are left to
// its container, and those for other frames go on into the face.
void UpdateMask(Iconizer F, Display3::UpdateMaskMsg& M, INTEGER x, INTEGER topY) {
  if (M.F == F) return;
  bool face = M.F != nullptr && (M.F == F->closed || M.F == F->open);
  if (!face) {
    To(F, x, topY, M);
    return;
  }
  Display3::Mask m = nullptr;
  if (F->popupActive) {
    // A popup lies over everything else, so its mask is its whole rectangle, whatever covers the
    // iconizer.
    m = new Display3::MaskDesc();
    Display3::Open(m);
    Display3::Add(m, 0, static_cast<INTEGER>(1 - M.F->H), M.F->W, M.F->H);
  } else if (F->mask == nullptr) {
    // The iconizer has no mask to cut from, so it first asks for its own. When that arrives,
    // IconizerFrameMsg passes it on to the face.
    Display3::UpdateMaskMsg U{};
    U.F = F;
    Display::Broadcast(U);
    return;
  } else {
    m = FaceMask(F);
  }
  Display3::OverlapMsg O{};
  O.F = M.F;
  O.M = m;
  O.res = -1;
  Send(M.F, O);
  M.res = 0;
}

// The face gets the new size first, without drawing. Gadgets::Adjust then changes the iconizer and
// shows both together.
void AdjustIconizer(Iconizer F, Display::ModifyMsg& M) {
  if (Display::Frame face = Shown(F)) {
    Display::ModifyMsg C{};
    C.dlink = M.dlink;
    C.res = -1;
    C.mode = Display::state;
    Objects::Stamp(C);
    ModifyTo(C, face, 0, static_cast<INTEGER>(1 - M.H), M.W, M.H);
    To(F, F->X, static_cast<INTEGER>(F->Y + F->H - 1), C);
    AdoptState(F);
  }
  if (F->freePos) {
    INTEGER left = M.X, topY = static_cast<INTEGER>(M.Y + M.H - 1);
    // A side without a face has no place of its own yet, so its remembered corner follows the
    // iconizer.
    if (F->open == nullptr) {
      F->openX = left;
      F->openY = topY;
    }
    if (F->closed == nullptr) {
      F->closedX = left;
      F->closedY = topY;
    }
  }
  Gadgets::Adjust(F, M);
}

// A face that wants another size cannot change alone: the request becomes one for the iconizer,
// with the top edge held. The face itself is resized when that request comes back through
// AdjustIconizer.
void AdjustIconizerChild(Iconizer F, Display::ModifyMsg& M) {
  M.res = 0;
  AdoptState(F);
  Display::ModifyMsg C{};
  C.mode = M.mode;
  ModifyTo(C, F, F->X, static_cast<INTEGER>(F->Y + F->H - M.H), M.W, M.H);
  Display::Broadcast(C);
}

// An empty side takes a dropped frame as its face. Otherwise the drop is for the face.
void ConsumeIconizer(Iconizer F, Display::ConsumeMsg& M, INTEGER x, INTEGER topY) {
  if (Shown(F) == nullptr) {
    if (auto* f = AsFrame(M.obj)) {
      if (SetLinkObject(F, f, F->closedShown)) M.res = 0;
    }
    return;
  }
  To(F, x, topY, M);
}

void TrackPopup(Iconizer F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);

// Sorts a mouse event by place: outside the iconizer, on the pin box, on a closed iconizer with a
// popup, or on the face. The pin comes before the popup, so it still works when the popup is on.
void TrackIconizer(Iconizer F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  INTEGER topY = static_cast<INTEGER>(y + h - 1);
  if (IN(Gadgets::selected, F->state)) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (!Effects::Inside(M.X, M.Y, x, y, w, h)) {
    {
      // The inner block ends before the default handler is called, so "top" names F just while the
      // face has the event.
      TopIs t(F);
      To(F, x, topY, M);
    }
    if (M.res < 0) Gadgets::framehandle(F, M);
    return;
  }
  bool middle = M.keys == SETOF(Input::middle);
  if (middle && F->pin && Effects::Inside(M.X, M.Y, x + 2, y + h - 12, pinBox, pinBox)) {
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, M.dlink, R);
    INTEGER X = M.X, Y = M.Y;
    SET keys = 0;
    TrackHighlight(R, X, Y, x + 3, y + h - 11, pinHot, pinHot, keys);
    // Reports all keys that were pressed on the way, so that M tells the caller how the click
    // ended.
    M.keys = keys;
    if (Effects::Inside(X, Y, x + 3, y + h - 11, pinHot, pinHot) && keys == SETOF(Input::middle)) {
      // Flip finds its iconizer through "top".
      TopIs t(F);
      Flip();
    }
    M.res = 0;
    return;
  }
  if (F->popup && middle && F->closedShown && Gadgets::InActiveArea(F, M)) {
    TrackPopup(F, M, x, y, w, h);
    return;
  }
  if (Shown(F) != nullptr && Gadgets::InActiveArea(F, M)) {
    // Lets a gadget in the face run Icons.Flip as its command and turn this iconizer.
    TopIs t(F);
    To(F, x, topY, M);
    return;
  }
  Gadgets::framehandle(F, M);
}

// Where the popup P of an iconizer at (x, y, h) stands: its top-left corner
// at the iconizer's, pushed inside the screen and every view on the path.
void CalcPlace(Display::Frame P, Objects::Object dlink, INTEGER x, INTEGER y, INTEGER h,
               INTEGER& px, INTEGER& py) {
  // The area starts at 0, so its width also includes what lies left of the display's first column.
  INTEGER ax = 0, ay = 0, aw = static_cast<INTEGER>(Display::ColLeft + Display::Width);
  INTEGER ah = Display::Height;
  constexpr int kMaxPath = 64;
  int n = 0;
  for (Objects::Object o = dlink; o != nullptr && n < kMaxPath; o = o->dlink, ++n)
    if (auto* V = AS<Gadgets::View>(o)) ClipAgainst(ax, ay, aw, ah, V->absX, V->absY, V->W, V->H);
  px = std::max(x, ax);
  // With an area 800 wide and a popup of 200, x = 700 moves to 599.
  if (px + P->W >= ax + aw) px = static_cast<INTEGER>(ax + aw - 1 - P->W);
  py = std::max(static_cast<INTEGER>(y + h - P->H), ay);
  if (py + P->H >= ay + ah) py = static_cast<INTEGER>(ay + ah - 1 - P->H);
}

// Shows the open face over the screen while the keys are held. As a plain popup the face receives
// the mouse events itself. As a menu, the entry under the mouse is marked and its command runs
// after release. Without an open face the default handler takes the event.
void TrackPopup(Iconizer F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display::Frame P = F->open;
  if (P == nullptr) {
    Gadgets::framehandle(F, M);
    return;
  }
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER px = 0, py = 0;
  CalcPlace(P, M.dlink, x, y, h, px, py);
  Views::Block B = nullptr;
  // Must be taken before the popup is drawn, as it holds the picture to be put back.
  Views::GetBlock(px, py, P->W, P->H, M.dlink, B);
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.res = -1;
  // The open face was hidden and may have missed updates, so it is refreshed before it is drawn.
  Send(P, C);
  F->popupActive = true;
  // The offsets To adds for a popup. From the iconizer's top left corner, row y + h - 1, adding
  // popY and P->Y gives exactly py, and adding popX and P->X to x gives px.
  F->popX = static_cast<INTEGER>(px - x - P->X);
  F->popY = static_cast<INTEGER>(py + 1 - y - h - P->Y);
  auto* G = AsGadget(P);
  // The face's mask fits its place in the iconizer, not the popup's.
  if (G != nullptr) G->mask = nullptr;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = P;
  D.dlink = M.dlink;
  D.res = -1;
  D.x = static_cast<INTEGER>(px - P->X);
  D.y = static_cast<INTEGER>(py - P->Y);
  Send(P, D);
  Display3::Mask R = nullptr, R2 = nullptr;
  if (G != nullptr) Gadgets::MakeMask(G, px, py, M.dlink, R);
  if (R != nullptr) Display3::Copy(R, R2);
  Input::Mouse(M.keys, M.X, M.Y);
  SET sum = M.keys;
  Display::Frame entry = nullptr;
  SET state = F->state;
  // Locks the contents while the popup is tracked; the old state is put back at the end.
  F->state = INCL(F->state, Gadgets::contentsLocked);
  Objects::Object mdlink = M.dlink, fdlink = F->dlink;
  F->dlink = M.dlink;
  M.dlink = F;
  // An entry is marked by a grey frame and unmarked by having the popup draw that part again. E->X
  // and E->Y count from the popup's top left corner.
  auto highlight = [&](Display::Frame E, bool on) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    if (on) {
      Display3::Rect(R2, 15, Display::grey1, static_cast<INTEGER>(px + E->X),
                     static_cast<INTEGER>(py + P->H - 1 + E->Y), E->W, E->H, 2, Display3::textmode);
      return;
    }
    Display::DisplayMsg A{};
    A.device = Display::screen;
    A.id = Display::area;
    A.F = P;
    A.dlink = mdlink;
    A.res = -1;
    A.x = static_cast<INTEGER>(px - P->X);
    A.y = static_cast<INTEGER>(py - P->Y);
    A.u = E->X;
    A.v = E->Y;
    A.w = E->W;
    A.h = E->H;
    Objects::Stamp(A);
    Send(P, A);
  };
  struct Restore {
    Tavlin::InputMsg& M;
    Iconizer F;
    SET state;
    Objects::Object md, fd;
    Display::Frame P;
    Views::Block B;
    // Undoes everything on every way out of the tracking. The cursor goes before the block is put
    // back, or a piece of it would stay on the screen; the mask is dropped because it was made for
    // the popup's place.
    ~Restore() {
      F->state = state;
      M.dlink = md;
      F->dlink = fd;
      Tavlin::FadeCursor(Tavlin::Mouse);
      F->popupActive = false;
      if (auto* G = AS<Gadgets::Frame>(P)) G->mask = nullptr;
      Views::RestoreBlock(B);
    }
  };
  {
    Restore restore{M, F, state, mdlink, fdlink, P, B};
    // Ends when the keys are up or when the face has answered the event.
    while (M.keys != 0 && M.res < 0) {
      if (!F->menu) {
        // M's origin is set for each call and put back, since the receiver works with the popup's
        // place.
        INTEGER ox = M.x, oy = M.y;
        M.x = static_cast<INTEGER>(px - P->X);
        M.y = static_cast<INTEGER>(py - P->Y);
        Send(P, M);
        M.x = ox;
        M.y = oy;
      } else if (!Effects::Inside(M.X, M.Y, px, py, P->W, P->H)) {
        if (entry != nullptr) highlight(entry, false);
        entry = nullptr;
      } else {
        Display::LocateMsg L{};
        L.X = M.X;
        L.Y = M.Y;
        L.res = -1;
        L.x = static_cast<INTEGER>(px - P->X);
        L.y = static_cast<INTEGER>(py - P->Y);
        Objects::Stamp(L);
        Send(P, L);
        Display::Frame E = L.loc;
        // The popup itself and entries without a command cannot be chosen.
        bool usable = E != nullptr && E != P && Icons::HasCmdAttr(E, "Cmd");
        if (!usable) {
          if (entry != nullptr) highlight(entry, false);
          entry = nullptr;
        } else if (E != entry) {
          if (entry != nullptr) highlight(entry, false);
          entry = E;
          highlight(entry, true);
        }
      }
      if (M.res >= 0) break;
      Input::Mouse(M.keys, M.X, M.Y);
      sum |= M.keys;
      Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
      // ProcessEvents can ask for the tracking to end while a key is still held.
      if (M.keys != 0 && Display::ProcessEvents()) break;
    }
    if (entry != nullptr) highlight(entry, false);
  }
  // The popup is gone by now, so the command works on the restored screen. "entry" still names the
  // last marked one, and it runs only when no key other than the middle one was pressed.
  if (entry != nullptr && sum == SETOF(Input::middle) && MayRun(M.dlink)) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Cmd", A.name);
    A.res = -1;
    Send(entry, A);
    if (A.res >= 0 && A.class_ == Objects::String) Gadgets::Execute(A.s, entry, M.dlink, nullptr, nullptr);
  }
  M.res = 0;
}

// Handles the messages that concern the iconizer's own frame and passes the others on to the face
// through To, with topY as the face's point of reference.
void IconizerFrameMsg(Iconizer F, Display::FrameMsg& M) {
  Origin keep(M);
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  INTEGER w = F->W, h = F->H, topY = static_cast<INTEGER>(y + h - 1);
  Display::Frame face = Shown(F);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    auto* G = AsGadget(face);
    if (D->device == Display::printer) {
      PrintIconizer(F, *D);
    } else if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      RestoreIconizer(F, R, x, y, w, h, *D, false);
    } else if (D->F == F && D->id == Display::area) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      Display3::AdjustMask(R, x + D->u, topY + D->v, D->w, D->h);
      RestoreIconizer(F, R, x, y, w, h, *D, true);
    } else if (G != nullptr && D->F == G && IN(Gadgets::transparent, G->state)) {
      // A transparent face does not paint its background, so the whole iconizer is redrawn along
      // with what lies behind it.
      F->state = INCL(F->state, Gadgets::transparent);
      Gadgets::Update(F);
    } else {
      To(F, x, topY, M);
    }
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    LocateIconizer(F, *L, x, y, w, h);
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    if (C->id == Display::drop && C->F == F) ConsumeIconizer(F, *C, x, topY);
    else To(F, x, topY, M);
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M); O != nullptr && (O->F == nullptr || O->F == F)) {
    F->mask = O->M;
    // The face gets its own copy without the pin box, or null when the iconizer's mask was
    // dropped.
    if (face != nullptr) SetMasks(face, F->mask == nullptr ? nullptr : FaceMask(F));
    O->res = 0;
  } else if (IS<Gadgets::UpdateMsg>(&M)) {
    To(F, x, topY, M);
    Gadgets::framehandle(F, M);
  } else if (auto* U = AS<Display3::UpdateMaskMsg*>(&M)) {
    UpdateMask(F, *U, x, topY);
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if ((S->F == nullptr || S->F == F) && (S->id == Display::select || S->id == Display::deselect))
      Gadgets::framehandle(F, M);
    else
      To(F, x, topY, M);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track) TrackIconizer(F, *I, x, y, w, h);
    else To(F, x, topY, M);
  } else if (auto* P = AS<Gadgets::PriorityMsg*>(&M); P != nullptr && face != nullptr && P->F == face) {
    // The face has no place of its own among the container's frames, so the request is repeated
    // for the iconizer.
    Gadgets::PriorityMsg Q{};
    Q.F = F;
    Q.id = P->id;
    Q.passon = P->passon;
    Display::Broadcast(Q);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) AdjustIconizer(F, *Mo);
    else if (Mo->F != nullptr && (Mo->F == F->closed || Mo->F == F->open)) AdjustIconizerChild(F, *Mo);
    else To(F, x, topY, M);
  } else {
    To(F, x, topY, M);
  }
}

}  // namespace

void IconizerHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Iconizer>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    IconizerAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) StoreIconizer(F, *Fi);
    else if (Fi->id == Objects::load) LoadIconizer(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyOnce(F, *C, [&](Iconizer F1) { CopyIconizer(*C, F, F1); });
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    IconizerLink(F, *L);
  } else if (IS<Objects::BindMsg>(&M)) {
    if (Messages::Visited(F, M)) return;  // a face leading back ends here
    Gadgets::framehandle(F, M);
    // Both faces are bound, the hidden one too, since both are stored with the iconizer. The
    // nesting count limits how deep this goes.
    for (Display::Frame face : {F->closed, F->open}) {
      Objects::Nesting nest;
      if (nest.ok()) Send(face, M);
    }
  } else if (auto* Fd = AS<Objects::FindMsg*>(&M)) {
    Gadgets::framehandle(F, M);
    // The iconizer's own answer comes first, then the closed face, then the open one.
    if (Fd->obj == nullptr) Send(F->closed, M);
    if (Fd->obj == nullptr) Send(F->open, M);
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    IconizerFrameMsg(F, *FM);
  } else {
    // Any other message is for the visible face.
    Send(F->closedShown ? F->closed : F->open, M);
  }
}

void NewIconizer() {
  auto* F = new IconizerDesc();
  F->handle = &IconizerHandler;
  F->closedShown = true;
  F->pin = true;
  F->W = F->H = newIconizerSide;
  Objects::NewObj = F;
}

// ---------------------------------------------------------------- commands



void InsertIcon() {
  Documents::Document D = Documents::MarkedDoc();
  if (D == nullptr) return;
  // Used when the document has no "Icon" attribute of its own.
  char picture[64] = "Icons.Moon";
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Icon", A.name);
  A.res = -1;
  Send(D, A);
  if (A.res >= 0 && A.class_ == Objects::String) COPY(A.s, picture);
  // The caption holds what fits of the document's name.
  char caption[64];
  COPY(D->name, caption);
  auto* F = new IconDesc();
  CreateIcon(F, caption, picture);
  if (!Documents::IsLocal(D)) {
    // Its name came from elsewhere: the icon shows it and runs nothing.
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY("Cmd", A.name);
    A.class_ = Objects::String;
    // Replaces the command CreateIcon has set. HasCmdAttr takes an empty one for none, so a middle
    // click on the picture does nothing.
    A.s[0] = 0;
    A.res = -1;
    Send(F, A);
  }
  Gadgets::Integrate(F);
}

// Takes a selected icon or iconizer apart and inserts what it showed as separate frames. Nothing
// happens without a selection or when there is nothing inside.
void Break() {
  Display::SelectMsg S{};
  S.id = Display::get;
  S.time = -1;
  S.obj = nullptr;
  S.res = -1;
  Display::Broadcast(S);
  if (S.time <= 0 || S.obj == nullptr) return;
  if (auto* I = AS<Icon>(S.obj)) {
    auto* P = AsFrame(I->obj);
    if (P == nullptr) return;
    // The icon lets go of its picture before the picture is inserted elsewhere, so that it does
    // not belong to both.
    I->obj = nullptr;
    Gadgets::Update(I);
    P->slink = nullptr;
    Gadgets::Integrate(P);
  } else if (auto* Z = AS<Iconizer>(S.obj)) {
    Display::Frame c = Z->closed, o = Z->open;
    if (c == nullptr && o == nullptr) return;
    Display::Frame head = nullptr;
    if (c != nullptr && o != nullptr) {
      // Both faces are inserted together, linked through slink, the closed one to the right: with
      // an open face 100 wide it starts at 105.
      c->X = static_cast<INTEGER>(o->W + 5);
      c->Y = 0;
      o->X = o->Y = 0;
      c->slink = o;
      o->slink = nullptr;
      head = c;
    } else {
      head = c != nullptr ? c : o;
      head->X = head->Y = 0;
      head->slink = nullptr;
    }
    Z->closed = Z->open = nullptr;
    Z->obj = nullptr;
    Gadgets::Update(Z);
    Gadgets::Integrate(head);
  }
}

void Body() {
  if (done) return;
  done = true;
  Display3::Body();
  Effects::Body();
  Printer3::Body();
  Gadgets::Body();
  Views::Body();
  Documents::Body();
  // Log and ReportDummy write with W, so it has to be open before an object is loaded or refused.
  Texts::OpenWriter(W);
  top = nullptr;
}

// The generator names must agree with those answered for "Gen", because stored objects are made
// again by name.
PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewIcon", &NewIcon},         {"NewView", &NewView},
                                   {"InsertIcon", &InsertIcon},   {"Break", &Break},
                                   {"NewIconizer", &NewIconizer}, {"Flip", &Flip}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewIcon", "NewView", "NewIconizer"};
  return GeneratorLookup(name, generators);
}

}  // namespace Icons
