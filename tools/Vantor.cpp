/*
 * Builds and runs an inspector panel that shows an object's attributes, links, coordinates,
 * components or library, and writes edited values back. A command finds the enclosing panel and
 * the object or library meant, and InspectThis records them in the panel's history and builds a
 * new layout. The view table picks the view; its maker queues items or places frames, and
 * MakePanel swaps the finished frames into the panel. The items stay with the panel, so that Apply
 * and its relatives can read the edited models later. The writer, the current layout, the
 * enumerated object and the old values are shared globals, so Body must have run first and the
 * enumeration callbacks work only while their caller has set them.
 */
#include "tools/Vantor.hpp"

#include "desktops/Desktops.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "stdgadgets/BasicFigures.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ListRiders.hpp"
#include "stdgadgets/RefGadgets.hpp"
#include "stdgadgets/ScrollViews.hpp"
#include "stdgadgets/TextFields.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"

namespace Vantor {

using Messages::Send;

// Shared by all log output and text lists. What is written here stays in the buffer until Log or a
// text takes it, so a routine that leaves text behind puts it in front of the next message.
Texts::Writer W;
BOOLEAN msgPrinted = false;
// The layout of the panel being built. EnumAttr and EnumLink receive nothing but a name, so they
// add their items here; InspectThis saves and restores it around a build.
Layout layout;
// The object whose names are being enumerated; set just before the enumeration message is sent and
// cleared right after, because the callbacks have no other way to reach it.
Objects::Object enumObj = nullptr;
// What the object holds at the moment of applying, newest first. Filled and dropped again within
// SetObject, so it holds nothing useful outside that call.
Item oldValues = nullptr;
// Indexed by view number. The order also fixes the order of the buttons and which view is taken
// when neither the wanted one nor the attribute view is available.
ViewGenDesc viewGens[nofViews];

namespace {

// Set by the first call of Body, so that later calls return at once.
bool done = false;

constexpr const char* kBold = "Default10b.Scn.Fnt";
constexpr INTEGER kLabelCol = 15, kCurrentCol = 3;
constexpr INTEGER kCmdW = 50, kCmdH = 25;
// These widths also tell StartsRow and NextSlot what kind of gadget they have before them, so the
// three must stay different from each other.
constexpr INTEGER kBoolSide = 20, kNumW = 100, kStrW = 300, kFieldH = 20;
constexpr INTEGER kRowMin = 20;     // every finished row of items is this high at least
constexpr int kDirectRows = 10;     // longer lists scroll
constexpr INTEGER kScrollH = 205;   // height of a scrolled long list
constexpr INTEGER kListBorder = 2;  // border of the inner panels of lists
constexpr int kCmdLen = 64;         // command texts of buttons

// ---------------------------------------------------------------------------
// Messages

Objects::AttrMsg GetAttr(Objects::Object obj, const char* name) {
  // The result is preset to -1, so an object that does not know the attribute leaves it negative.
  // Callers must look at res before using the class or the value.
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(name, M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  Send(obj, M);
  return M;
}

// Returns the answer's res, which stays -1 when the object ignores the request.
INTEGER SetStrAttr(Objects::Object obj, const char* name, const char* s) {
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(name, M.name);
  M.class_ = Objects::String;
  COPY(s, M.s);
  M.res = -1;
  Send(obj, M);
  return M.res;
}

void SetBoolAttr(Objects::Object obj, const char* name, BOOLEAN b) {
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(name, M.name);
  M.class_ = Objects::Bool;
  M.b = b;
  M.res = -1;
  Send(obj, M);
}

// Null stands both for a link that is not answered and for one that is answered but empty; callers
// cannot tell the two apart.
Objects::Object GetLink(Objects::Object obj, const char* name) {
  Objects::LinkMsg M{};
  M.id = Objects::get;
  COPY(name, M.name);
  M.obj = nullptr;
  M.res = -1;
  Send(obj, M);
  return M.res >= 0 ? M.obj : nullptr;
}

INTEGER SetLink(Objects::Object obj, const char* name, Objects::Object value) {
  Objects::LinkMsg M{};
  M.id = Objects::set;
  COPY(name, M.name);
  M.obj = value;
  M.res = -1;
  Send(obj, M);
  return M.res;
}

// The generator name obj answers, "" when none.
void GenOf(Objects::Object obj, char* g, int cap) {
  Objects::AttrMsg A = GetAttr(obj, "Gen");
  if (A.res >= 0 && A.class_ == Objects::String) COPY(A.s, g, cap);
  else COPY("", g, cap);
}

// The message gets a fresh stamp, so this copy is not mistaken for part of an earlier copying
// pass. The result is null when the object does not answer.
Objects::Object Copy(Objects::Object obj, INTEGER id) {
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = id;
  C.obj = nullptr;
  Send(obj, C);
  return C.obj;
}

// Appends what W holds to the log; without a log it is dropped, so that it
// does not pile up.
void Log() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void Banner() {
  if (!msgPrinted) PrintMsg();
}

// A text field's or caption's value cleared, as after a command.
void ClearValue(Objects::Object obj) {
  // Null is accepted, so the result of a search by name can be passed straight in.
  if (obj == nullptr) return;
  SetStrAttr(obj, "Value", "");
  Gadgets::Update(obj);
}

Texts::Text NewText() {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  return T;
}

// The prefix of name up to its first "." (the whole name without one).
void FirstPart(const char* name, char* s, int cap) {
  // cap counts the terminating zero, so at most cap - 1 characters are taken: "Foo.Lib" gives
  // "Foo".
  int i = 0;
  while (name[i] != 0 && name[i] != '.' && i < cap - 1) {
    s[i] = name[i];
    ++i;
  }
  s[i] = 0;
}

// ---------------------------------------------------------------------------
// Parameters: an attribute scanner on the command's text, so that the
// gadgets' attribute macros are expanded while reading.

struct Params {
  // Successive calls of Name or NameOrString read successive items from the same scanner. S.s is
  // overwritten by the next call, so a name needed longer must be copied first, as RenameObj does.
  Attributes::Scanner S{};
  bool ok = false;
  Params() {
    Tavlin::ParList P = Tavlin::Par;
    // Without a parameter text ok stays false, and both scanning methods answer false without
    // touching the unopened scanner.
    if (P == nullptr || P->text == nullptr) return;
    Attributes::OpenScanner(S, P->text, P->pos);
    ok = true;
  }
  // Scans the next item; true when it is a name.
  bool Name() {
    if (!ok) return false;
    Attributes::Scan(S);
    return S.class_ == Texts::Name;
  }
  bool NameOrString() {
    if (!ok) return false;
    Attributes::Scan(S);
    return S.class_ == Texts::Name || S.class_ == Texts::String;
  }
};

}  // namespace

// ===========================================================================
// Layout engine

INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

// The pen starts at the top left corner, at 0, 0, and y falls as lines are added, so frames get
// negative Y values. A layout whose frames went into another one must be opened again before it is
// reused.
void OpenLayout(Layout& L) {
  L.align = 0;
  L.x = L.y = L.lineH = 0;
  L.list = nullptr;
  L.items = nullptr;
  ClearTabs(L);
  L.lineStart = nullptr;
  L.lineY = 0;
}

void ClearTabs(Layout& L) {
  for (INTEGER& t : L.tabs) t = 0;
}

// The first slot below 1 counts as free, so a tab at 0 cannot be set, and a tab beyond the last
// slot is dropped. Tabs must be set from left to right, since WriteTab takes the first one beyond
// the pen.
void SetTab(Layout& L) {
  for (INTEGER& t : L.tabs) {
    if (t < 1) {
      t = L.x;
      return;
    }
  }
}

void WriteHSpace(Layout& L, INTEGER w) { L.x = static_cast<INTEGER>(L.x + w); }

void WriteVSpace(Layout& L, INTEGER h) { L.y = static_cast<INTEGER>(L.y - h); }

void WriteTab(Layout& L) {
  for (INTEGER t : L.tabs) {
    if (t == 0) break;
    if (t > L.x) {
      L.x = t;
      return;
    }
  }
  // Past the last tab the pen goes to the next multiple of 20: from 45, 65 divided by 20 gives 3,
  // so 60. From 40 it also goes to 60, so the pen moves even when it is on a multiple.
  L.x = static_cast<INTEGER>(DIV<LONGINT>(L.x + 20, 20) * 20);
}

namespace {

// Places F with its left edge at X and its top at top, at the front of the list.
void Place(Layout& L, Display::Frame F, INTEGER X, INTEGER top) {
  // The top row is part of the frame: with top 0 and height 20 the frame gets Y -19 and covers -19
  // to 0. The pen is not moved, so callers that want to go on to the right must advance x
  // themselves.
  F->X = X;
  F->Y = static_cast<INTEGER>(top - F->H + 1);
  F->slink = L.list;
  L.list = F;
  L.lineH = Max(L.lineH, F->H);
}

}  // namespace

void WriteFrame(Layout& L, Display::Frame F) {
  if (F == nullptr) return;
  Place(L, F, L.x, L.y);
  L.x = static_cast<INTEGER>(L.x + F->W);
}

void WriteCaption(Layout& L, const char* s, INTEGER col, BOOLEAN bold) {
  WriteFrame(L, MakeCaption(s, col, bold));
}

void WriteCmd(Layout& L, const char* caption, const char* cmd, BOOLEAN useLook) {
  WriteFrame(L, MakeCmd(caption, cmd, useLook));
}

// Finishes a line: its frames are aligned, nested layouts are dissolved into the list, and the pen
// goes down by the height of the tallest frame. On a line without frames the height is 0, so the
// call merely returns the pen to the left edge.
void WriteLn(Layout& L) {
  // Only the frames placed since the line began can lie on it, unless the
  // pen went up: then the whole list is walked.
  Objects::Object stop = L.y <= L.lineY ? L.lineStart : nullptr;
  Display::Frame prev = nullptr;
  Objects::Object o = L.list;
  while (o != nullptr && o != stop) {
    Objects::Object next = o->slink;
    auto* F = AS<Display::Frame>(o);
    if (F == nullptr) {
      prev = nullptr;
      o = next;
      continue;
    }
    // Only frames whose top lies at the pen's y are moved; those placed higher or lower keep their
    // position.
    if (F->Y + F->H - 1 == L.y) {
      if (L.align == 1) {
        // Centres the frame on the line. With a line height of 25 and a frame of 20 the offset is
        // 12 + 10 = 22, so the frame covers y - 22 to y - 3.
        F->Y = static_cast<INTEGER>(L.y - (L.lineH / 2 + (F->H + 1) / 2));
      } else if (L.align != 0) {
        // With the other alignments the frame's bottom edge goes to the bottom of the line;
        // alignment 0 leaves the tops level.
        F->Y = static_cast<INTEGER>(L.y - L.lineH + 1);
      }
    }
    // Must come after the alignment, as the nested frames take their origin from the placeholder's
    // final position. The walk goes on behind the placeholder, so a placeholder inside the nested
    // list must already have been dissolved by that layout's own WriteLn.
    if (auto* B = AS<LayoutFrame>(F)) {
      // The nested frames take the placeholder's place, in their order, its
      // top left corner becoming their origin.
      const INTEGER dx = B->X, dy = static_cast<INTEGER>(B->Y + B->H - 1);
      Objects::Object first = B->dsc, last = nullptr;
      for (Objects::Object n = first; n != nullptr; n = n->slink) {
        if (auto* f = AS<Display::Frame>(n)) {
          f->X = static_cast<INTEGER>(f->X + dx);
          f->Y = static_cast<INTEGER>(f->Y + dy);
        }
        last = n;
      }
      // An empty nested layout just vanishes: the list is joined to the frame behind the
      // placeholder, and prev stays as it was.
      if (first == nullptr) {
        first = next;
      } else {
        last->slink = next;
      }
      if (prev == nullptr) L.list = static_cast<Display::Frame>(first);
      else prev->slink = first;
      // The frames belong to the outer list now, so the placeholder lets go of them.
      B->dsc = nullptr;
      if (last != nullptr) prev = AS<Display::Frame>(last);
    } else {
      prev = F;
    }
    o = next;
  }
  L.y = static_cast<INTEGER>(L.y - L.lineH);
  L.lineH = 0;
  L.x = 0;
  // Marks the newest frame as the border between finished lines and the next one; the next WriteLn
  // stops there instead of aligning the whole list again.
  L.lineStart = L.list;
  L.lineY = L.y;
}

// Ends the current line and puts a rule 360 wide two units further down. The rule's own line stays
// open, so callers follow with WriteLn.
void WriteLine(Layout& L) {
  WriteLn(L);
  auto* F = new BasicFigures::FigureDesc();
  BasicFigures::InitLine(F, 0, 0, 360, 0);
  const INTEGER t = L.y;
  L.y = static_cast<INTEGER>(t - 2);
  Place(L, F, L.x, static_cast<INTEGER>(t - 2));
  L.x = static_cast<INTEGER>(L.x + F->W);
}

// Stands for a whole layout by one placeholder of the size of its bounding box, so that it can be
// aligned like a single frame. The frames themselves enter the outer list at the next WriteLn.
void WriteLayout(Layout& L, Layout& L2) {
  auto* B = new LayoutFrameDesc();
  INTEGER X = 0, Y = 0, Wd = 0, Ht = 0, count = 0;
  Panels::BoundingBox(L2.list, X, Y, Wd, Ht, count);
  B->W = Wd;
  B->H = Ht;
  B->dsc = L2.list;
  WriteFrame(L, B);
}

void WriteLogo(Layout& L, INTEGER w) {
  Display::Frame logo = nullptr;
  Objects::Object pub = Gadgets::FindPublicObj("Vantor.Logo");
  // The public logo is copied because a frame has one place and one chain link, while the public
  // object may be used by several panels. If there is none, or it gives no frame, a bold caption
  // takes its place.
  if (pub != nullptr) logo = AS<Display::Frame>(Copy(pub, Objects::deep));
  if (logo == nullptr) logo = MakeCaption("VANTOR", kLabelCol, true);
  // Centres the logo in a strip of width w: 64 wide in a strip of 104 it starts 20 to the right of
  // the pen. The pen ends at the logo's edge and not at the strip's, so the caller sets x again.
  const INTEGER X = static_cast<INTEGER>(L.x + (w - logo->W) / 2);
  Place(L, logo, X, L.y);
  L.x = static_cast<INTEGER>(X + logo->W);
}

namespace {

// Puts the item at the front, so the list runs from the newest to the oldest; WriteItems turns it
// round.
void Queue(Layout& L, INTEGER kind, const char* name, Objects::Object obj) {
  auto* I = new ItemDesc();
  I->kind = kind;
  COPY(name, I->name);
  I->obj = obj;
  I->next = L.items;
  L.items = I;
}

}  // namespace

// Until WriteItems has placed it, an item's obj is the gadget itself and the gadget's next is its
// label. F must therefore not be chained to anything else.
void AddItem(Layout& L, const char* name, INTEGER kind, Display::Frame F) {
  F->next = MakeCaption(name, kLabelCol, false);
  Queue(L, kind, name, F);
}

// Here obj is the bold caption and its next the chain of buttons; buttons may be null.
void AddTitleItem(Layout& L, const char* title, Display::Frame buttons) {
  Display::Frame cap = MakeCaption(title, kLabelCol, true);
  cap->next = buttons;
  Queue(L, titleItem, "Title", cap);
}

// The name is the key by which SetNewAttrLink and RemoveAttrLink find the control again; the
// caption is merely shown.
void AddControlItem(Layout& L, const char* name, const char* caption, Display::Frame F) {
  F->next = MakeCaption(caption, kLabelCol, false);
  Queue(L, controlItem, name, F);
}

namespace {

// The column slots: whether an item of gadget width w starts a new row at
// slot c, and the slot after it.
bool StartsRow(int c, INTEGER w) { return c > 4 || (w == kNumW && c == 4) || w == kStrW; }

// A check box takes one slot but skips slot 3, so four fit in a row, at 0, 1, 2 and 4. A number
// takes three, so two fit, at 0 and 3. Any other width moves past slot 4, which ends the row.
int NextSlot(int c, INTEGER w) {
  if (w == kBoolSide) return c == 2 ? 4 : c + 1;
  if (w == kNumW) return c + 3;
  return c + 5;
}

Display::Frame GadgetOf(Item I) { return AS<Display::Frame>(I->obj); }

// Writes a title line with the caption at the left and the buttons at the right, and leaves the
// alignment centred for the rows of items that follow.
void WriteTitle(Layout& L, Item I) {
  WriteLn(L);
  const INTEGER t = L.y;
  L.align = 2;
  L.y = static_cast<INTEGER>(t - 4);
  Display::Frame cap = GadgetOf(I);
  Display::Frame b = cap != nullptr ? cap->next : nullptr;
  if (cap != nullptr) {
    cap->next = nullptr;
    Place(L, cap, L.x, L.y);
  }
  INTEGER h = ruleRight;
  // The buttons go from the right edge to the left with a gap of 5, so the first in the chain is
  // the rightmost. With two of width 50 the first starts at ruleRight - 50 and the second at
  // ruleRight - 105.
  while (b != nullptr) {
    Display::Frame nb = b->next;
    b->next = nullptr;
    Place(L, b, static_cast<INTEGER>(h - b->W), L.y);
    h = static_cast<INTEGER>(h - b->W - 5);
    b = nb;
  }
  L.x = h;
  WriteLn(L);
  L.y = static_cast<INTEGER>(L.y - 2);
  L.align = 1;
  // The caption belongs to the layout now; a title has no model, so nothing is left for the
  // routines that later read the items.
  I->obj = nullptr;
}

}  // namespace

// Places the queued items of the given kinds in rows, with the labels in each column slot right
// aligned. It works in two passes, because the widest label of a slot must be known before the
// first gadget in it can be placed.
void WriteItems(Layout& L, SET kinds) {
  int n = 0;
  for (Item I = L.items; I != nullptr; I = I->next) ++n;
  Item* order = NewArray<Item>(static_cast<size_t>(n));
  int k = n;
  // Filling from the back turns the newest-first list into the order in which the items were
  // queued.
  for (Item I = L.items; I != nullptr; I = I->next) order[--k] = I;

  // Measuring: the widest label of each column slot.
  INTEGER widths[6] = {};
  // Titles have no slot and are not measured. The exclusive or removes them only if kinds contains
  // them, so callers must include titleItem.
  const SET measured = kinds ^ SETOF(titleItem);
  int c = 0;
  for (int i = 0; i < n; ++i) {
    Item I = order[i];
    if (!IN(I->kind, measured)) continue;
    Display::Frame g = GadgetOf(I);
    if (g == nullptr) continue;
    if (StartsRow(c, g->W)) c = 0;
    if (g->next != nullptr) widths[c] = Max(widths[c], g->next->W);
    c = NextSlot(c, g->W);
  }

  // Writing.
  c = 0;
  for (int i = 0; i < n; ++i) {
    Item I = order[i];
    if (!IN(I->kind, kinds)) continue;
    if (I->kind == titleItem) {
      WriteTitle(L, I);
      c = 0;
      continue;
    }
    Display::Frame g = GadgetOf(I);
    if (g == nullptr) continue;
    if (StartsRow(c, g->W)) c = 0;
    if (c != 0) {
      L.x = static_cast<INTEGER>(L.x + 10);
    } else if (L.lineH != 0) {
      L.lineH = Max(L.lineH, kRowMin);
      WriteLn(L);
    }
    // The common right edge of the labels in this slot. With the pen at 0, a widest label of 60
    // and a label of 45, the label starts at 15 and the gadget at 63.
    const INTEGER f = static_cast<INTEGER>(L.x + widths[c]);
    Display::Frame cap = g->next;
    g->next = nullptr;
    if (cap != nullptr) Place(L, cap, static_cast<INTEGER>(f - cap->W), L.y);
    Place(L, g, static_cast<INTEGER>(f + 3), L.y);
    L.x = static_cast<INTEGER>(f + 3 + g->W);
    c = NextSlot(c, g->W);
    auto* gf = AS<Gadgets::Frame>(g);
    // From here on obj is no longer the gadget but its model, which is what SetObject and the
    // others read. A caption cannot be edited, so its item gets null and is passed over when
    // applying.
    I->obj = gf != nullptr && !IS<TextFields::CaptionDesc>(gf) ? gf->obj : nullptr;
  }
}

// Replaces the contents of P by list and fits its size to them, at least as wide as recDocWidth. A
// new panel is simply given its size; one that may be on the screen is emptied and resized by
// messages, so that its displayed images follow.
void MakePanel(Panels::Panel P, Display::Frame list, INTEGER border, BOOLEAN new_) {
  INTEGER X = 0, Y = 0, w = 0, h = 0, count = 0;
  Panels::BoundingBox(list, X, Y, w, h, count);
  if (P->dsc != nullptr) {
    // The children, chained from the last back to the first.
    Objects::Object chain = nullptr;
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next) {
      c->slink = chain;
      chain = c;
    }
    Display::ControlMsg C{};
    C.id = Display::remove;
    C.F = static_cast<Display::Frame>(chain);
    // The removal goes to everyone first, so that visible panels are redrawn. If the children are
    // still there afterwards, the message is sent to P directly.
    Display::Broadcast(C);
    if (P->dsc != nullptr) {
      // Not on the screen: the panel removes them itself.
      C.res = -1;
      Send(P, C);
    }
  }
  const INTEGER Wd = Max(static_cast<INTEGER>(w + 2 * border), Desktops::recDocWidth);
  const INTEGER Ht = static_cast<INTEGER>(h + 2 * border);
  if (new_) {
    P->W = Wd;
    P->H = Ht;
  } else {
    // Keeps the top edge in place, since Y is the bottom: growing from 100 to 140 lowers Y by 40,
    // and dY is -40.
    Display::ModifyMsg M{};
    M.F = P;
    M.id = Display::extend;
    M.mode = Display::display;
    M.X = P->X;
    M.Y = static_cast<INTEGER>(P->Y + P->H - Ht);
    M.W = Wd;
    M.H = Ht;
    M.dX = 0;
    M.dY = static_cast<INTEGER>(P->H - Ht);
    M.dW = static_cast<INTEGER>(Wd - P->W);
    M.dH = static_cast<INTEGER>(Ht - P->H);
    Display::Broadcast(M);
    if (M.res < 0 && (P->W != Wd || P->H != Ht)) {
      // Nobody shows the panel: it takes the size itself.
      P->Y = M.Y;
      P->W = Wd;
      P->H = Ht;
    }
    // The lock left by the previous build comes off before the new frames are dropped in, and is
    // set again at the end.
    SetBoolAttr(P, "Locked", false);
  }
  if (list != nullptr) {
    // The offset is that of the bottom left corner of the frames, measured from the panel's top
    // left. With a border of 2 and a height of 50, v is -51, so the frames cover -51 to -2 and the
    // border rows stay free.
    Display::ConsumeMsg C{};
    C.F = P;
    C.id = Display::drop;
    C.u = border;
    C.v = static_cast<INTEGER>(1 - border - h);
    C.obj = list;
    C.dlink = nullptr;
    C.res = -1;
    Send(P, C);
  }
  SetBoolAttr(P, "Locked", true);
}

// ===========================================================================
// Gadget makers and the log writer

Display::Frame MakeCaption(const char* s, INTEGER col, BOOLEAN bold) {
  // The generator procedures leave their object in the global NewObj, so it must be fetched before
  // another generator runs. The other makers below follow the same rule.
  TextFields::NewCaption();
  auto* F = static_cast<TextFields::Caption>(Objects::NewObj);
  Texts::Text T = nullptr;
  Attributes::StrToTxt(s, T);
  Texts::ChangeLooks(T, 0, T->len, SETOF(Texts::color), nullptr, static_cast<BYTE>(col), 0);
  if (bold) Texts::ChangeLooks(T, 0, T->len, SETOF(Texts::font), Fonts::This(kBold), 0, 0);
  F->text = T;
  // The size is measured after the looks are changed, because the bold font alters the width.
  INTEGER w = 5, h = 5, lines = 0;
  TextFields::CalcSize(F, w, h, lines, true);
  F->W = w;
  F->H = h;
  return F;
}

// With useLook the caption is the name of a public object that serves as the button's face; if it
// is not found the button stays blank but still works. Callers that need another size set it
// afterwards.
Display::Frame MakeCmd(const char* caption, const char* cmd, BOOLEAN useLook) {
  BasicGadgets::NewButton();
  auto* B = static_cast<BasicGadgets::Button>(Objects::NewObj);
  if (useLook) {
    B->caption[0] = 0;
    auto* look = AS<Display::Frame>(Gadgets::FindPublicObj(caption));
    if (look != nullptr) BasicGadgets::ButtonSetLook(B, look);
  } else {
    COPY(caption, B->caption);
  }
  B->val = false;
  B->popout = true;
  SetStrAttr(B, "Cmd", cmd);
  B->W = kCmdW;
  B->H = kCmdH;
  return B;
}

Display::Frame MakeBool(BOOLEAN b) {
  BasicGadgets::NewCheckBox();
  auto* F = static_cast<BasicGadgets::CheckBox>(Objects::NewObj);
  BasicGadgets::NewBoolean();
  auto* m = static_cast<BasicGadgets::Boolean>(Objects::NewObj);
  // The value goes into the model and into the box itself, as no update message is sent here that
  // would carry it over.
  m->val = b;
  F->val = b;
  F->obj = m;
  F->W = F->H = kBoolSide;
  return F;
}

namespace {

// The width passed in also decides how WriteItems arranges the field.
TextFields::TextField NewField(Objects::Object model, const char* text, INTEGER w) {
  TextFields::NewTextField();
  auto* F = static_cast<TextFields::TextField>(Objects::NewObj);
  COPY(text, F->val);
  F->obj = model;
  F->W = w;
  F->H = kFieldH;
  return F;
}

}  // namespace

Display::Frame MakeString(const char* s) {
  BasicGadgets::NewString();
  auto* m = static_cast<BasicGadgets::String>(Objects::NewObj);
  COPY(s, m->val);
  // The field's text is taken from the model and not from s, so that both hold the same string
  // even if it had to be cut to fit.
  return NewField(m, m->val, kStrW);
}

// The number is kept in the model; the text is just its display. SetObject compares and sets
// models, so the formatting does not affect what is written back.
Display::Frame MakeInt(LONGINT i) {
  BasicGadgets::NewInteger();
  auto* m = static_cast<BasicGadgets::Integer>(Objects::NewObj);
  m->val = i;
  char s[64];
  Strings::IntToStr(i, s);
  return NewField(m, s, kNumW);
}

Display::Frame MakeReal(LONGREAL x) {
  BasicGadgets::NewReal();
  auto* m = static_cast<BasicGadgets::Real>(Objects::NewObj);
  m->val = x;
  char s[64];
  Strings::RealToStr(x, s);
  return NewField(m, s, kNumW);
}

// The target is stored in the well and in its Reference model: the model is what the panel's item
// keeps, the well is what is displayed. Running the command inspects the target through the link
// "Value".
Display::Frame MakeLink(Objects::Object obj, BOOLEAN locked) {
  RefGadgets::NewFrame();
  auto* F = static_cast<RefGadgets::Frame>(Objects::NewObj);
  SetStrAttr(F, "Cmd", "Vantor.InspectLink Value");
  RefGadgets::NewReference();
  auto* m = static_cast<RefGadgets::Reference>(Objects::NewObj);
  m->held = obj;
  F->held = obj;
  F->obj = m;
  F->locked = locked;
  F->W = F->H = RefGadgets::wellSize;
  return F;
}

// Writes a reference as "# 42", or "# -7" for a negative one. The digits come out last first and
// are turned round at the end; testing at the bottom of the loop makes 0 give one digit.
void RefToStr(INTEGER ref, char* s, int cap) {
  char d[8];
  int n = 0;
  // Widened before the sign is changed, so that the lowest INTEGER value can be negated too.
  LONGINT r = ref;
  bool neg = r < 0;
  if (neg) r = -r;
  do {
    d[n++] = static_cast<char>('0' + r % 10);
    r /= 10;
  } while (r != 0 && n < 7);
  char out[16];
  int k = 0;
  out[k++] = '#';
  out[k++] = ' ';
  if (neg) out[k++] = '-';
  while (n > 0) out[k++] = d[--n];
  out[k] = 0;
  COPY(out, s, cap);
}

// Appends as much as fits and closes the string; the rest is cut off without notice. cap is the
// size of dst including the terminating zero.
void Append(const char* src, char* dst, int cap) {
  int i = LEN0(dst, cap);
  int j = 0;
  while (src[j] != 0 && i < cap - 1) dst[i++] = src[j++];
  if (i < cap) dst[i] = 0;
}

// Without room for the character and the closing zero, dst stays as it is.
void AppendCh(CHAR ch, char* dst, int cap) {
  int i = LEN0(dst, cap);
  if (i < cap - 1) {
    dst[i] = ch;
    dst[i + 1] = 0;
  }
}

void Char(CHAR ch) { Texts::Write(W, ch); }
void String(const char* s) { Texts::WriteString(W, s); }
void Int(LONGINT i) { Texts::WriteInt(W, i, 0); }
void Ln() { Texts::WriteLn(W); }
void ToLog() { Log(); }

void PrintMsg() {
  Texts::SetFont(W, Fonts::This(kBold));
  Texts::WriteString(W, "Vantor ");
  Texts::WriteString(W, "1.2");
  // The writer is shared, so the font must be set back or all later messages would be bold.
  Texts::SetFont(W, Fonts::Default);
  Texts::WriteLn(W);
  Log();
  msgPrinted = true;
}

// ===========================================================================
// Attribute, link and coordinate views

namespace {

// Chains one or two buttons through next, as AddTitleItem expects them; WriteTitle then puts the
// first at the far right.
Display::Frame Buttons(const char* first, const char* firstCmd, const char* second,
                       const char* secondCmd) {
  Display::Frame a = MakeCmd(first, firstCmd, false);
  if (second != nullptr) a->next = MakeCmd(second, secondCmd, false);
  return a;
}

// Looks for an item by kind and name, in the layout's items as well as in the old values; the
// callbacks use it to keep a name that is enumerated twice from appearing twice.
bool Queued(Item I, INTEGER kind, const char* name) {
  for (; I != nullptr; I = I->next)
    if (I->kind == kind && STREQ(I->name, name)) return true;
  return false;
}

}  // namespace

// L must be the global layout, because EnumAttr adds its items there while the object enumerates
// its attributes.
void MakeAttrView(Objects::Object obj, Objects::Library, Layout& L) {
  AddTitleItem(L, "Attributes", Buttons("Apply", "Vantor.Apply", nullptr, nullptr));
  char g[64];
  GenOf(obj, g, sizeof g);
  // A plain caption, so the generator is shown but cannot be applied.
  AddItem(L, "Generator", attrItem, MakeCaption(g, kLabelCol, false));
  char name[64];
  Gadgets::GetObjName(obj, name);
  // Queued before the enumeration, so that EnumAttr finds it and skips the object's own report of
  // "Name".
  AddItem(L, "Name", attrItem, MakeString(name));
  enumObj = obj;
  Objects::AttrMsg M{};
  M.id = Objects::enum_;
  M.Enum = &EnumAttr;
  M.res = -1;
  Send(obj, M);
  enumObj = nullptr;
  // These two fields serve Add and Del; they are control items, so Apply passes them over.
  AddTitleItem(L, "New Attribute", Buttons("Add", "Vantor.Add", "Del", "Vantor.Remove"));
  AddControlItem(L, "AName", "Attr. Name", MakeString(""));
  AddControlItem(L, "AValue", "Attr. Value", MakeString(""));
  WriteItems(L, SETOF(attrItem) | SETOF(controlItem) | SETOF(titleItem));
}

// Called once for each name the object reports, and chooses the gadget by the class of the value.
// An attribute without a usable value still gets a row, but with a caption in place of a field.
void EnumAttr(const char* name) {
  if (Queued(layout.items, attrItem, name)) return;
  Objects::AttrMsg A = GetAttr(enumObj, name);
  Display::Frame g = nullptr;
  if (A.res < 0) {
    g = MakeCaption("has no value", kLabelCol, false);
  } else {
    switch (A.class_) {
      case Objects::Inval: g = MakeCaption("has no value", kLabelCol, false); break;
      case Objects::String: g = MakeString(A.s); break;
      case Objects::Int: g = MakeInt(A.i); break;
      // Both real classes share one kind of field, so the panel no longer knows which it was;
      // SetObject makes up for that by trying both when setting.
      case Objects::Real: g = MakeReal(static_cast<LONGREAL>(A.x)); break;
      case Objects::LongReal: g = MakeReal(A.y); break;
      // A character is shown as a string of length one; EnumOldAttrValues does the same, so that
      // the two can be compared.
      case Objects::Char: {
        char s[2] = {A.c, 0};
        g = MakeString(s);
        break;
      }
      case Objects::Bool: g = MakeBool(A.b); break;
      default: g = MakeCaption("has unknown type", kLabelCol, false); break;
    }
  }
  AddItem(layout, name, attrItem, g);
}

// Like the attribute view, this needs L to be the global layout, since EnumLink adds the wells
// there.
void MakeLinkView(Objects::Object obj, Objects::Library, Layout& L) {
  AddTitleItem(L, "Links", Buttons("Apply", "Vantor.Apply", nullptr, nullptr));
  enumObj = obj;
  Objects::LinkMsg M{};
  M.id = Objects::enum_;
  M.Enum = &EnumLink;
  M.res = -1;
  Send(obj, M);
  enumObj = nullptr;
  // If the title is still the newest item, the object reported no links, and the empty section is
  // taken out again.
  if (L.items != nullptr && L.items->kind == titleItem) L.items = L.items->next;
  AddTitleItem(L, "New Link", Buttons("Add", "Vantor.Add", "Del", "Vantor.Remove"));
  AddControlItem(L, "LName", "Link Name", MakeString(""));
  AddControlItem(L, "LValue", "Link Value", MakeLink(nullptr, false));
  WriteItems(L, SETOF(linkItem) | SETOF(controlItem) | SETOF(titleItem));
}

void EnumLink(const char* name) {
  if (Queued(layout.items, linkItem, name)) return;
  AddItem(layout, name, linkItem, MakeLink(GetLink(enumObj, name), false));
}

void MakeCoordView(Objects::Object obj, Objects::Library, Layout& L) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (F == nullptr) return;
  AddTitleItem(L, "Coordinates", Buttons("Apply", "Vantor.Apply", nullptr, nullptr));
  AddItem(L, "X", coordItem, MakeInt(F->X));
  AddItem(L, "Y", coordItem, MakeInt(F->Y));
  AddItem(L, "W", coordItem, MakeInt(F->W));
  AddItem(L, "H", coordItem, MakeInt(F->H));
  // Four number fields, two to a row: X and Y in the first, W and H in the second.
  WriteItems(L, SETOF(coordItem) | SETOF(titleItem));
}

// ===========================================================================
// Component and library views

namespace {

// Opens a layout for table rows with tabs at the given positions, which must be listed in rising
// order. The closing WriteLn brings the pen back to the left; as no frame has been placed, it
// costs no height.
void OpenRows(Layout& R, std::initializer_list<INTEGER> tabs) {
  OpenLayout(R);
  R.align = 1;
  for (INTEGER t : tabs) {
    R.x = t;
    SetTab(R);
  }
  WriteLn(R);
}

// A flat panel holding the rows of a list, inside a border of 2.
Panels::Panel RowsPanel(Display::Frame rows) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->options = INCL(P->options, Panels::flat);
  P->borderW = 0;
  MakePanel(P, rows, kListBorder, true);
  return P;
}

// V made w wide and h high, its top edge kept.
void Resize(Display::Frame V, INTEGER w, INTEGER h) {
  // Resizes V by a message sent to it alone, before it is on the screen, so that it can adjust its
  // inside. The size is then stored here too, so it holds whether or not V took it over.
  Display::ModifyMsg M{};
  Objects::Stamp(M);
  M.F = V;
  M.id = Display::extend;
  M.mode = Display::state;
  M.X = V->X;
  M.Y = static_cast<INTEGER>(V->Y + V->H - h);
  M.W = w;
  M.H = h;
  M.dX = 0;
  M.dY = static_cast<INTEGER>(V->H - h);
  M.dW = static_cast<INTEGER>(w - V->W);
  M.dH = static_cast<INTEGER>(h - V->H);
  M.res = -1;
  Send(V, M);
  V->X = M.X;
  V->Y = M.Y;
  V->W = w;
  V->H = h;
}

ScrollViews::View ScrollerOf(Display::Frame content, INTEGER h) {
  ScrollViews::View V = ScrollViews::ViewOf(content);
  ScrollViews::SetBars(V, true, false);
  V->state = INCL(V->state, Gadgets::contentsLocked);
  // The view is 20 wider than its content to leave room for the bar, while its height is fixed,
  // whatever the length of the content.
  Resize(V, static_cast<INTEGER>(content->W + 20), h);
  return V;
}

// Rows of a long list in a scrolling view placed at the pen.
void WriteScrolled(Layout& L, Display::Frame rows) {
  Panels::Panel P = RowsPanel(rows);
  ScrollViews::View V = ScrollerOf(P, kScrollH);
  Place(L, V, L.x, L.y);
  L.x = static_cast<INTEGER>(L.x + V->W);
}

// The text of an attribute cut to 32 characters, whatever its class; an
// unanswered request leaves the text of the previous one.
void Describe(Objects::Object C, Objects::AttrMsg& A, const char* name, char* d) {
  A.id = Objects::get;
  COPY(name, A.name);
  A.res = -1;
  Send(C, A);
  COPY(A.s, d, 32);
}

}  // namespace

// Lists the direct children of a frame, one row each, with generator, link and a short
// description. The rows are built in a layout of their own, so that their number can decide
// whether they are placed directly or in a scrolling view.
void MakeDscView(Objects::Object obj, Objects::Library, Layout& L) {
  auto* F = AS<Display::Frame>(obj);
  if (F == nullptr) return;
  Layout R;
  OpenRows(R, {150});
  INTEGER dx = 0;
  int count = 0;
  for (Display::Frame C = F->dsc; C != nullptr; C = C->next) {
    ++count;
    char g[32];
    GenOf(C, g, sizeof g);
    WriteFrame(R, MakeCaption(g, kLabelCol, false));
    WriteTab(R);
    WriteFrame(R, MakeLink(C, true));
    WriteTab(R);
    // The column where the descriptions start, remembered for placing the heading; the value of
    // the last row counts.
    dx = R.x;
    Objects::AttrMsg A{};
    char d[32] = " ";
    bool found = false;
    // The first text that is neither empty nor the generator name describes the child. A text left
    // over from an unanswered request was rejected once already, so it is rejected again here.
    for (const char* name : {"Caption", "Name", "Cmd", "Value"}) {
      char t[32];
      Describe(C, A, name, t);
      if (t[0] != 0 && !STREQ(t, g)) {
        COPY(t, d);
        found = true;
        break;
      }
    }
    if (!found) COPY(" ", d);
    WriteFrame(R, MakeCaption(d, kLabelCol, false));
    WriteLn(R);
  }
  // Ten rows are still placed directly; from eleven on they go into the scrolling view, and the
  // headings move right by 17.
  if (count > kDirectRows) L.x = static_cast<INTEGER>(L.x + 17);
  Display::Frame head = MakeCaption("Generator", kLabelCol, true);
  WriteFrame(L, head);
  L.x = static_cast<INTEGER>(L.x + dx - 50);
  WriteCaption(L, "Name/Caption/Cmd/Value", kLabelCol, true);
  WriteLn(L);
  if (count > kDirectRows) WriteScrolled(L, R.list);
  else WriteLayout(L, R);
}

// Lists all objects of a library by reference number, those without a name included. Numbers
// without an object are skipped, and the count of rows found, not maxref, decides about scrolling.
void MakeLibView(Objects::Object obj, Objects::Library lib, Layout& L) {
  if (lib == nullptr) return;
  const bool named = lib->name[0] != 0;
  Layout R;
  OpenRows(R, {150, 190, 310});
  int rows = 0;
  for (INTEGER k = 0; k < lib->maxref; ++k) {
    Objects::Object o = nullptr;
    lib->GetObj(lib, k, o);
    if (o == nullptr) continue;
    ++rows;
    // The row of the object that is being inspected gets its own colour.
    const INTEGER col = o == obj ? kCurrentCol : kLabelCol;
    char g[64];
    GenOf(o, g, sizeof g);
    WriteCaption(R, g, col, false);
    WriteTab(R);
    char ref[16];
    RefToStr(k, ref);
    WriteCaption(R, ref, col, false);
    WriteTab(R);
    // A library without a name gets no name column. In a named one the tab is written even for an
    // object without a name, so that the wells stay in one column.
    if (named) {
      char name[32];
      Objects::GetName(lib->dict, k, name);
      if (name[0] != 0) WriteCaption(R, name, col, false);
      WriteTab(R);
    }
    WriteFrame(R, MakeLink(o, true));
    WriteLn(R);
  }
  const INTEGER t = L.y;
  L.y = static_cast<INTEGER>(t - 2);
  if (rows > 0) {
    if (rows > kDirectRows) L.x = static_cast<INTEGER>(L.x + 17);
    Display::Frame gen = MakeCaption("Generator", kLabelCol, true);
    WriteFrame(L, gen);
    L.x = static_cast<INTEGER>(L.x + 98);
    WriteCaption(L, "Ref", kLabelCol, true);
    if (named) {
      L.x = static_cast<INTEGER>(L.x + 23);
      WriteCaption(L, "Name", kLabelCol, true);
    }
    WriteLn(L);
    if (rows > kDirectRows) WriteScrolled(L, R.list);
    else WriteLayout(L, R);
  } else {
    // The place is computed from the old t again, so the message stands 6 below the former line
    // and not 6 below the heading line that is not shown.
    L.y = static_cast<INTEGER>(t - 6);
    WriteCaption(L, "(empty library)", kLabelCol, false);
  }
}

// ===========================================================================
// Library editor view

namespace {

// An empty field of the narrow width that carries an object name, so that commands find it with
// FindObj and command texts can refer to its value.
Display::Frame NamedField(const char* name) {
  Display::Frame F = MakeString("");
  F->W = kNumW;
  Gadgets::NameObj(F, name);
  return F;
}

}  // namespace

// Builds the editor for a named library. Its buttons carry commands with macros that refer to the
// fields beside them, so the object names given here must agree with those in the command texts
// and in UpdateObjList, SetCurrent and GetObject.
void MakeLibEditor(Objects::Object, Objects::Library lib, Layout& L) {
  if (lib == nullptr) return;
  char b[kCmdLen], r[kCmdLen], cmd[kCmdLen];
  // For "Foo.Lib", b becomes "Foo.&" and r "Foo.&theobj.Value". When the command is scanned the
  // macro gives way to the field's contents, so with "Ok" in the field the command reads the name
  // "Foo.Ok".
  FirstPart(lib->name, b, sizeof b);
  Append(".&", b);
  COPY(b, r);
  Append("theobj", r);
  Append(".Value", r);

  L.x = static_cast<INTEGER>(L.x + 200);
  WriteCmd(L, "Unload", "Vantor.UnloadLib", false);
  WriteCmd(L, "Cleanup", "Vantor.CleanupLib", false);
  WriteCmd(L, "Store", "Vantor.StoreLib", false);
  WriteLn(L);

  L.y = static_cast<INTEGER>(L.y - 8);
  L.x = static_cast<INTEGER>(L.x + 20);
  Display::Frame gen = MakeCaption("Generator", kLabelCol, true);
  WriteFrame(L, gen);
  L.x = static_cast<INTEGER>(L.x + 98);
  Display::Frame ref = MakeCaption("Ref", kLabelCol, true);
  WriteFrame(L, ref);
  L.x = static_cast<INTEGER>(L.x + 23);
  WriteCaption(L, "Name", kLabelCol, true);
  WriteLn(L);

  Panels::Panel contents = MakeLibContentsPanel(lib);
  ScrollViews::View V = ScrollerOf(contents, 104);
  // Under this name UpdateObjList finds the view again and exchanges its contents after a change.
  Gadgets::NameObj(V, "objlist");
  WriteFrame(L, V);
  WriteLn(L);

  WriteLine(L);
  WriteLn(L);
  L.y = static_cast<INTEGER>(L.y - 2);

  Display::Frame obj = MakeCaption("Object", kLabelCol, true);
  WriteFrame(L, obj);
  L.x = static_cast<INTEGER>(L.x + 4);
  // This tab, just behind the caption "Object", is where all the buttons below line up.
  SetTab(L);
  WriteFrame(L, NamedField("theobj"));
  WriteLn(L);
  L.y = static_cast<INTEGER>(L.y - 6);

  COPY("Vantor.GetObj ", cmd);
  Append(r, cmd);
  WriteTab(L);
  WriteCmd(L, "Retrieve", cmd, false);
  L.x = static_cast<INTEGER>(L.x + 8);
  // Ends the line itself, so the Rename button starts on a new one.
  WriteCopyStyles(L);

  // Passes two names: the old one with its library prefix and the new one bare, as RenameObj looks
  // the new one up in the old object's library.
  COPY("Vantor.RenameObj ", cmd);
  Append(r, cmd);
  Append("  &", cmd);
  Append("rname", cmd);
  Append(".Value", cmd);
  WriteTab(L);
  WriteCmd(L, "Rename", cmd, false);
  L.x = static_cast<INTEGER>(L.x + 8);
  WriteFrame(L, NamedField("rname"));
  WriteLn(L);

  COPY("Vantor.AddObj ", cmd);
  Append(b, cmd);
  Append("nname", cmd);
  Append(".Value", cmd);
  WriteTab(L);
  WriteCmd(L, "Install", cmd, false);
  L.x = static_cast<INTEGER>(L.x + 8);
  WriteFrame(L, NamedField("nname"));
  L.x = static_cast<INTEGER>(L.x + 4);
  Display::Frame well = MakeLink(nullptr, false);
  // GetObject looks for a well of this name before it considers the selection.
  Gadgets::NameObj(well, "value");
  WriteFrame(L, well);
  WriteLn(L);

  COPY("Vantor.FreeObj ", cmd);
  Append(r, cmd);
  WriteTab(L);
  // The last line stays open; InspectThis ends it.
  WriteCmd(L, "Free", cmd, false);
}

// Lists the named objects of a library; those without a name can't be addressed by the editor's
// commands. A null library gives an empty panel, which UnloadLib uses to clear the list.
Panels::Panel MakeLibContentsPanel(Objects::Library lib) {
  Layout R;
  OpenRows(R, {150, 190, 307});
  if (lib != nullptr) {
    char first[32];
    FirstPart(lib->name, first, sizeof first);
    for (INTEGER k = 0; k < lib->maxref; ++k) {
      char name[32];
      Objects::GetName(lib->dict, k, name);
      if (name[0] == 0) continue;
      Objects::Object o = nullptr;
      lib->GetObj(lib, k, o);
      if (o == nullptr) continue;
      char g[64];
      GenOf(o, g, sizeof g);
      WriteCaption(R, g, kLabelCol, false);
      WriteTab(R);
      char ref[16];
      RefToStr(k, ref);
      WriteCaption(R, ref, kLabelCol, false);
      WriteTab(R);
      char cmd[kCmdLen];
      COPY("Vantor.SetCurrent ", cmd);
      Append(first, cmd);
      Append(".", cmd);
      Append(name, cmd);
      // Each name is a button with a command such as "Vantor.SetCurrent Foo.Ok", which puts the
      // name into the editor's field.
      Display::Frame B = MakeCmd(name, cmd, false);
      B->W = 115;
      B->H = 20;
      Place(R, B, R.x, R.y);
      R.x = static_cast<INTEGER>(R.x + 115);
      R.lineH = Max(R.lineH, 20);
      WriteTab(R);
      WriteFrame(R, MakeLink(o, true));
      WriteLn(R);
    }
  }
  Panels::Panel P = RowsPanel(R.list);
  // A short list is widened and heightened so that the panel still fills the view.
  if (P->W <= 333) P->W = 334;
  if (P->H <= 101) P->H = 102;
  return P;
}

// Three check boxes on one Integer model work as a choice: they set it to -1, 0 or 1. The model
// starts at 1, so the box with i = 2, "DCopy", is shown as checked.
void WriteCopyStyles(Layout& L) {
  BasicGadgets::NewInteger();
  auto* m = static_cast<BasicGadgets::Integer>(Objects::NewObj);
  m->val = 1;
  Gadgets::NameObj(m, "copystyle");
  const char* captions[] = {"Ref", "SCopy", "DCopy"};
  for (int i = 0; i < 3; ++i) {
    BasicGadgets::NewCheckBox();
    auto* C = static_cast<BasicGadgets::CheckBox>(Objects::NewObj);
    C->W = C->H = kBoolSide;
    C->SetVal = static_cast<INTEGER>(i - 1);
    C->obj = m;
    C->val = i == 2;
    Place(L, C, L.x, L.y);
    L.x = static_cast<INTEGER>(L.x + 22);
    L.lineH = Max(L.lineH, kRowMin);
    Display::Frame cap = MakeCaption(captions[i], kLabelCol, false);
    Place(L, cap, L.x, L.y);
    L.x = static_cast<INTEGER>(L.x + cap->W + 7);
  }
  WriteLn(L);
}

// Answers -1 for using the object itself, or 0 or 1, which GetObj hands on as the id of the copy
// message. Without a model in reach, or with a value outside that range, it answers 1.
INTEGER GetCopyStyle() {
  Objects::Object m = Gadgets::FindObj(Gadgets::context, "copystyle");
  if (m == nullptr) return 1;
  Objects::AttrMsg A = GetAttr(m, "Value");
  if (A.res >= 0 && A.class_ == Objects::Int && A.i >= -1 && A.i <= 1) return static_cast<INTEGER>(A.i);
  return 1;
}

// Called after a library has changed. Within the editor the list is rebuilt and the input cleared;
// elsewhere the names are shown in a new text, but only if report is set. A null lib empties the
// list.
void UpdateObjList(Objects::Library lib, BOOLEAN report) {
  auto* V = AS<ScrollViews::View>(Gadgets::FindObj(Gadgets::context, "objlist"));
  if (V != nullptr) {
    Panels::Panel P = MakeLibContentsPanel(lib);
    // The new panel is made at least as large as the inside of the view, so that no part of the
    // view is left uncovered.
    P->W = Max(P->W, static_cast<INTEGER>(V->W - 20));
    P->H = Max(P->H, static_cast<INTEGER>(V->H - 2));
    V->obj = P;
    V->state = INCL(V->state, Gadgets::contentsLocked);
    V->vx = static_cast<INTEGER>(1 + ScrollViews::barW);
    V->vy = -1;
    ScrollViews::SetBars(V, true, false);
    // The fields and the well may refer to an object that was just renamed, freed or installed, so
    // they are emptied along with the old list.
    for (const char* f : {"theobj", "rname", "nname"}) ClearValue(Gadgets::FindObj(Gadgets::context, f));
    if (Objects::Object well = Gadgets::FindObj(Gadgets::context, "value")) {
      SetLink(well, "Value", nullptr);
      Gadgets::Update(well);
    }
  } else if (report && lib != nullptr) {
    Texts::WriteString(W, "List of named objects in ");
    Texts::WriteString(W, lib->name);
    Texts::WriteLn(W);
    for (INTEGER k = 0; k < lib->maxref; ++k) {
      Objects::Object o = nullptr;
      lib->GetObj(lib, k, o);
      if (o == nullptr) continue;
      char name[32];
      Objects::GetName(lib->dict, k, name);
      if (name[0] == 0) continue;
      Texts::WriteString(W, name);
      Texts::WriteLn(W);
    }
    Texts::Text T = NewText();
    // Moves the lines collected in the shared writer into the text, so they do not turn up in the
    // next log message.
    Texts::Append(T, W.buf);
    OpenText("Vantor.ShowObjs", T);
  }
}

// ===========================================================================
// The panel and its view table

BOOLEAN CanViewAttr(Objects::Object obj, Objects::Library) { return obj != nullptr; }
BOOLEAN CanViewLink(Objects::Object obj, Objects::Library) { return obj != nullptr; }
BOOLEAN CanViewCoord(Objects::Object obj, Objects::Library) { return IS<Gadgets::FrameDesc>(obj); }
// The component view needs a frame with at least one child.
BOOLEAN CanViewDsc(Objects::Object obj, Objects::Library) {
  auto* F = AS<Display::Frame>(obj);
  return F != nullptr && F->dsc != nullptr;
}
BOOLEAN CanViewDef(Objects::Object obj, Objects::Library) { return obj != nullptr; }
BOOLEAN CanViewLib(Objects::Object, Objects::Library lib) { return lib != nullptr; }
// The editor's commands address the library by its name, so a private library without one is
// refused.
BOOLEAN CanViewEditor(Objects::Object, Objects::Library lib) {
  return lib != nullptr && lib->name[0] != 0;
}

namespace {

// The view buttons share one Integer model. Pressing one stores its index there and runs
// InspectCurrent, which reads the index back through GetViewMode; the button of the view shown is
// down from the start.
Display::Frame ViewButton(const char* caption, INTEGER index, Objects::Object model) {
  auto* B = static_cast<BasicGadgets::Button>(MakeCmd(caption, "Vantor.InspectCurrent", false));
  B->popout = false;
  B->SetVal = index;
  B->obj = model;
  auto* m = AS<BasicGadgets::Integer>(model);
  B->val = m != nullptr && m->val == index;
  return B;
}

}  // namespace

Display::Frame AttrViewButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Attr", attrView, model);
}
Display::Frame LinkViewButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Link", linkView, model);
}
Display::Frame CoordViewButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Coords", coordView, model);
}
Display::Frame DscViewButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Comp", dscView, model);
}
Display::Frame LibViewButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Lib", libView, model);
}
Display::Frame LibEditorButton(Objects::Object model, Objects::Object, Objects::Library) {
  return ViewButton("Editor", editorView, model);
}

// Unlike the others this button does not switch the view: it carries a complete command with the
// object's generator name. The table therefore has no view maker for defView.
Display::Frame DefViewButton(Objects::Object, Objects::Object obj, Objects::Library) {
  char g[64];
  GenOf(obj, g, sizeof g);
  char cmd[kCmdLen] = {};
  Append("Delvin.ShowObj ", cmd);
  AppendCh(Tavlin::OptionChar, cmd);
  Append("TMD ", cmd);
  Append(g, cmd);
  return MakeCmd("Vantor.Def", cmd, true);
}

// Replaces one entry of the view table; an index out of range is ignored. It has to come after
// Body, which fills the table and would overwrite the entry.
void InitViewDesc(int index, CanViewProc canView, MakeViewProc makeView, MakeButtonProc makeButton) {
  if (index < 0 || index >= nofViews) return;
  viewGens[index].canView = canView;
  viewGens[index].makeView = makeView;
  viewGens[index].makeButton = makeButton;
}

void InitPanel(Panel P) {
  Panels::InitPanel(P);
  P->items = nullptr;
  P->history = nullptr;
  // Set after the general initialization, so that this handler stays in force and passes on what
  // it does not treat.
  P->handle = &PanelHandler;
}

void WriteGeneralObjInfo(Objects::Object obj, Layout& L) {
  Display::Frame cap = MakeCaption("Current Object", kLabelCol, true);
  const INTEGER x0 = L.x;
  Place(L, cap, x0, L.y);
  L.x = static_cast<INTEGER>(x0 + cap->W + 4);
  SetTab(L);
  auto* well = static_cast<RefGadgets::Frame>(MakeLink(obj, false));
  SetStrAttr(well, "ConsumeCmd", "Vantor.InspectLink Value");
  // Here the well has no model and shows just what it holds itself. An object dropped on it is
  // inspected through its consume command.
  well->obj = nullptr;
  WriteFrame(L, well);
  WriteLn(L);
  L.y = static_cast<INTEGER>(L.y - 2);
}

void WriteGeneralLibInfo(Objects::Library lib, Layout& L) {
  Display::Frame cap = MakeCaption("Current Library", kLabelCol, true);
  const INTEGER x0 = L.x;
  Place(L, cap, x0, L.y);
  L.x = static_cast<INTEGER>(x0 + cap->W + 3);
  const char* name = lib != nullptr && lib->name[0] != 0 ? lib->name : "(Private)";
  WriteCaption(L, name, kLabelCol, false);
}

namespace {

// Keeps the newest entry equal to what is shown. An empty view on top is replaced, not buried:
// after inspecting A, then nothing, then A again, the history holds A once. An entry equal to the
// newest adds nothing, which lets Back and rebuilding call InspectThis freely.
void UpdateHistory(Panel P, Objects::Object obj, Objects::Library lib, INTEGER mode) {
  HistoryItem h = P->history;
  auto fresh = [&] {
    auto* n = new HistoryItemDesc();
    n->obj = obj;
    n->lib = lib;
    n->mode = mode;
    n->next = P->history;
    P->history = n;
  };
  if (h == nullptr) {
    fresh();
  } else if (h->mode == noView) {
    HistoryItem s = h->next;
    if (s != nullptr && s->obj == obj && s->lib == lib) {
      P->history = s;
      if (s->mode == noView) s->mode = mode;
    } else {
      h->obj = obj;
      h->lib = lib;
      h->mode = mode;
    }
  } else if (!(h->obj == obj && h->lib == lib && h->mode == mode)) {
    fresh();
  }
}

int HistoryLength(Panel P) {
  int n = 0;
  for (HistoryItem h = P->history; h != nullptr; h = h->next) ++n;
  return n;
}

// Moves the placeholder just written (the front of the list) to end at x.
void RightAlignLast(Layout& L, INTEGER right) {
  if (L.list != nullptr) L.list->X = static_cast<INTEGER>(right - L.list->W);
}

// Writes the line on the current object or library, the row of view buttons and the chosen view.
// If no view can show the pair, nothing is written.
void WriteViews(Layout& L, Objects::Object obj, Objects::Library lib, INTEGER mode) {
  bool available[nofViews] = {};
  bool any = false;
  for (int j = 0; j < nofViews; ++j) {
    available[j] = viewGens[j].canView != nullptr && viewGens[j].canView(obj, lib);
    any = any || available[j];
  }
  if (!any) return;
  INTEGER m = mode;
  // If the wanted view can't show this object or library, the attribute view is tried, then the
  // first that can. A library without an object thus ends up in a library view though attributes
  // were asked for. The search ends because at least one view is available.
  if (!available[m]) {
    m = attrView;
    if (!available[m]) {
      m = 0;
      while (!available[m]) ++m;
    }
  }
  Layout B;
  OpenLayout(B);
  B.align = 1;
  if (m <= defView) WriteGeneralObjInfo(obj, B);
  else WriteGeneralLibInfo(lib, B);
  WriteLayout(L, B);
  RightAlignLast(L, infoRight);
  WriteLn(L);

  // The frames of the first use belong to L now, so B is opened afresh before it collects the
  // library buttons.
  OpenLayout(B);
  B.align = 1;
  L.y = static_cast<INTEGER>(L.y - 5);
  BasicGadgets::NewInteger();
  auto* model = static_cast<BasicGadgets::Integer>(Objects::NewObj);
  // A new model for each build; GetViewMode finds it by this name. It holds the view really shown,
  // which may not be the one asked for.
  Gadgets::NameObj(model, "ViewMode");
  model->val = m;
  for (int j = 0; j < nofViews; ++j) {
    if (!available[j] || viewGens[j].makeButton == nullptr) continue;
    Display::Frame b = viewGens[j].makeButton(model, obj, lib);
    if (b == nullptr) continue;
    // Object views go to the left at once, library views are gathered in B and moved to the right
    // edge of the same line.
    if (j <= defView) {
      WriteFrame(L, b);
      L.x = static_cast<INTEGER>(L.x + 2);
    } else {
      const INTEGER X = static_cast<INTEGER>(B.x + 2);
      Place(B, b, X, 0);
      B.x = static_cast<INTEGER>(X + b->W);
    }
  }
  if (B.list != nullptr) {
    WriteLayout(L, B);
    RightAlignLast(L, infoRight);
  }
  WriteLine(L);
  WriteLn(L);
  if (viewGens[m].makeView != nullptr) viewGens[m].makeView(obj, lib, L);
}

}  // namespace

// Shows an object or library in P and is the one way by which a panel's contents are built. A null
// P is replaced by a new panel, which the caller gets back through the reference and must still
// put into a document.
Panel InspectThis(Panel& P, Objects::Object obj, Objects::Library lib, INTEGER mode) {
  bool new_ = false;
  if (P == nullptr) {
    P = new PanelDesc();
    InitPanel(P);
    new_ = true;
  }
  if (mode < 0 || mode > noView) mode = noView;
  // Comes before the building, because the Back button appears only if there is an older entry.
  UpdateHistory(P, obj, lib, mode);
  // Building may load objects that build panels of their own (a stored
  // inspector panel in an inspected library): the layout of this build is
  // put back for the one it interrupted.
  const Layout outer = layout;
  OpenLayout(layout);
  layout.align = 1;
  WriteLogo(layout, 104);
  // The pen goes to a fixed place, so the buttons stand in the same column whatever the logo's
  // width.
  layout.x = 104;
  Display::Frame mag = MakeCmd("Vantor.Mag", "Vantor.Inspect", true);
  WriteFrame(layout, mag);
  layout.x = static_cast<INTEGER>(layout.x + 2);
  if (HistoryLength(P) > 1) WriteCmd(layout, "Vantor.Back", "Vantor.Back", true);
  if ((obj != nullptr || lib != nullptr) && mode < noView) WriteViews(layout, obj, lib, mode);
  // Ends the last line of the view, which also dissolves the nested layouts; without it
  // placeholders would get into the panel in place of their frames.
  WriteLn(layout);
  MakePanel(P, layout.list, panelBorder, new_);
  // Keeps the items with their models, as the layout is put back below and Apply needs them later.
  P->items = layout.items;
  layout = outer;
  return P;
}

void PanelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = AS<Panel>(obj);
  if (P == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      Messages::Answer(*A, "Vantor.NewPanel");
      return;
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // A panel met twice in one copying pass answers with the copy made the first time, found
    // through the stamp and dlink.
    if (P->stamp == C->stamp) {
      C->obj = P->dlink;
    } else {
      Panel copy = nullptr;
      // The copy is a fresh, empty inspector; object and history are not carried over.
      InspectThis(copy, nullptr, nullptr, noView);
      P->stamp = C->stamp;
      P->dlink = copy;
      C->obj = copy;
    }
    return;
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    if (F->id == Objects::store) {
      // Stores the frame's own data but none of the children, which are rebuilt on loading.
      Gadgets::framehandle(P, M);
    } else if (F->id == Objects::load) {
      Gadgets::framehandle(P, M);
      // The rebuilt panel starts without history and without children, so that MakePanel has
      // nothing to remove.
      P->history = nullptr;
      P->dsc = nullptr;
      Panel self = P;
      InspectThis(self, nullptr, nullptr, noView);
      // BoundingBox walks along slink, while a panel's children are linked by next, so they are
      // chained that way first. The size then comes from the rebuilt contents, not from the file.
      Objects::Object chain = nullptr, last = nullptr;
      for (Display::Frame c = P->dsc; c != nullptr; c = c->next) {
        c->slink = nullptr;
        if (last == nullptr) chain = c;
        else last->slink = c;
        last = c;
      }
      INTEGER X = 0, Y = 0, w = 0, h = 0, count = 0;
      Panels::BoundingBox(chain, X, Y, w, h, count);
      P->W = static_cast<INTEGER>(w + 2 * panelBorder);
      P->H = static_cast<INTEGER>(h + 2 * panelBorder);
    }
    return;
  }
  Panels::PanelHandler(P, M);
}

void NewPanel() {
  auto* P = new PanelDesc();
  InitPanel(P);
  Objects::NewObj = P;
}

// ===========================================================================
// Commands that choose what a panel shows

namespace {

Objects::Object FirstSelected() {
  Objects::Object objs = nullptr;
  LONGINT time = -1;
  Gadgets::GetSelection(objs, time);
  return objs;
}

// "Foo.Ok" is taken as a public object first. If there is none, the part before the dot names a
// library, here "Foo.Lib", and obj stays null.
void GetNamed(const char* name, Objects::Object& obj, Objects::Library& lib) {
  obj = Gadgets::FindPublicObj(name);
  if (obj != nullptr) {
    lib = obj->lib;
    return;
  }
  char file[64];
  FirstPart(name, file, 32);
  Append(".Lib", file);
  lib = Objects::ThisLibrary(file);
}

bool IsNameOrString(const Attributes::Scanner& S) {
  return S.class_ == Texts::Name || S.class_ == Texts::String;
}

// A new inspector document around P, shown.
void ShowPanel(Panel P) {
  NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  D->W = P->W;
  D->H = P->H;
  Documents::Init(D, P);
  COPY("Objects.Panel", D->name);
  Desktops::ShowDoc(D);
}

void FadeStar() {
  if (Tavlin::Pointer.on) Tavlin::FadeCursor(Tavlin::Pointer);
}

}  // namespace

// Finds what a command is meant for, in this order: the name in its parameters, the newer of the
// gadget and the text selection, and the frame under the marker. Both results may stay null.
void GetObjLib(Objects::Object& obj, Objects::Library& lib) {
  obj = nullptr;
  lib = nullptr;
  Params p;
  if (p.NameOrString()) {
    GetNamed(p.S.s, obj, lib);
    return;
  }
  LONGINT gTime = -1;
  Gadgets::GetSelection(obj, gTime);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, tTime = -1;
  Tavlin::GetSelection(T, beg, end, tTime);
  Attributes::Scanner S{};
  S.class_ = Texts::Inval;
  if (tTime >= 0 && T != nullptr) {
    Attributes::OpenScanner(S, T, beg);
    Attributes::Scan(S);
  }
  // A missing selection has the time -1. With equal times the text selection is preferred, as the
  // gadgets must be strictly newer.
  if (gTime >= 0 && tTime < gTime) {
    obj = FirstSelected();
    lib = obj != nullptr ? obj->lib : nullptr;
    return;
  }
  if (IsNameOrString(S)) {
    GetNamed(S.s, obj, lib);
    return;
  }
  if (Tavlin::Pointer.on) {
    obj = Tavlin::MarkedFrame();
    lib = obj != nullptr ? obj->lib : nullptr;
  }
}

// Goes outwards from the gadget that ran the command and takes the innermost inspector. Null means
// that the command was started elsewhere, for instance from a text.
Panel FindPanel() {
  for (Objects::Object o = Gadgets::context; o != nullptr; o = o->dlink) {
    if (auto* P = AS<Panel>(o)) return P;
  }
  return nullptr;
}

INTEGER GetViewMode(Panel P) {
  if (P == nullptr) return 0;
  auto* m = AS<BasicGadgets::Integer>(Gadgets::FindObj(P, "ViewMode"));
  return m != nullptr ? static_cast<INTEGER>(m->val) : 0;
}

// Inside an inspector the panel is reused; otherwise InspectThis makes one, and it is shown in a
// document of its own. With no target an empty inspector appears.
void Inspect() {
  Panel P = FindPanel();
  const bool fresh = P == nullptr;
  Objects::Object obj = nullptr;
  Objects::Library lib = nullptr;
  GetObjLib(obj, lib);
  if (obj != nullptr || lib != nullptr) InspectThis(P, obj, lib, attrView);
  else InspectThis(P, nullptr, nullptr, noView);
  if (fresh) {
    FadeStar();
    ShowPanel(P);
  }
  Banner();
}

void InspectObj(Objects::Object obj) {
  Panel P = nullptr;
  InspectThis(P, obj, nullptr, attrView);
  FadeStar();
  ShowPanel(P);
  Banner();
}

// The parameter names a link of the gadget that runs the command, usually "Value". Its target is
// shown in the enclosing panel or a new one; an empty link gives an empty view.
void InspectLink() {
  Tavlin::ParList par = Tavlin::Par;
  Objects::Object exec = par != nullptr ? par->obj : nullptr;
  Params p;
  if (exec != nullptr && p.NameOrString()) {
    Panel P = FindPanel();
    const bool fresh = P == nullptr;
    Objects::Object o = GetLink(exec, p.S.s);
    if (o != nullptr) InspectThis(P, o, o->lib, attrView);
    else InspectThis(P, nullptr, nullptr, noView);
    if (fresh) ShowPanel(P);
  }
  Banner();
}

void InspectCurrent() {
  Panel P = FindPanel();
  if (P == nullptr || P->history == nullptr) return;
  HistoryItem h = P->history;
  // Object and library stay the same; just the view changes, to the one that the pressed button
  // stored in the model.
  InspectThis(P, h->obj, h->lib, GetViewMode(P));
}

void Back() {
  Panel P = FindPanel();
  if (P == nullptr || P->history == nullptr || P->history->next == nullptr) return;
  // The newest entry goes first. InspectThis then finds exactly its own arguments on top and adds
  // nothing, so repeated calls walk further back.
  P->history = P->history->next;
  HistoryItem h = P->history;
  InspectThis(P, h->obj, h->lib, h->mode);
}

void SetCurrent() {
  Params p;
  if (!p.Name()) return;
  Objects::Object o = Gadgets::FindPublicObj(p.S.s);
  if (o == nullptr) {
    String(" could not find object '");
    String(p.S.s);
    String("'");
    Ln();
    Log();
    return;
  }
  char name[32] = {};
  if (o->lib != nullptr) Objects::GetName(o->lib->dict, o->ref, name);
  Objects::Object where = Gadgets::context;
  // The button lies inside the scrolling list, but the field to be filled is outside it. The
  // search therefore starts from what encloses the view; without a view it starts from the
  // context.
  for (Objects::Object c = Gadgets::context; c != nullptr; c = c->dlink) {
    if (IS<ScrollViews::ViewDesc>(c)) {
      where = c->dlink;
      break;
    }
  }
  Objects::Object field = Gadgets::FindObj(where, "theobj");
  if (field == nullptr) return;
  SetStrAttr(field, "Value", name);
  Gadgets::Update(field);
}

// ===========================================================================
// Setting attributes and links back

namespace {

Objects::Object Model(const char* alias) { return Gadgets::CreateObject(alias); }

void QueueOld(INTEGER kind, const char* name, Objects::Object obj) {
  auto* E = new ItemDesc();
  E->kind = kind;
  COPY(name, E->name);
  E->obj = obj;
  E->next = oldValues;
  oldValues = E;
}

// a and b must have the same class, which HasValue checks beforehand. An unknown class counts as
// equal, so it is never set.
bool SameValue(const Objects::AttrMsg& a, const Objects::AttrMsg& b) {
  switch (a.class_) {
    case Objects::String: return STREQ(a.s, b.s);
    case Objects::Int: return a.i == b.i;
    case Objects::Real: return a.x == b.x;  // unordered values compare unequal
    case Objects::LongReal: return a.y == b.y;
    case Objects::Char: return a.c == b.c;
    case Objects::Bool: return a.b == b.b;
    default: return true;
  }
}

// Tells whether the item differs from what the object holds now. The old values are read when
// applying, not when the panel was built, so on a selection each object receives just the values
// in which it differs. A name the object did not report gives false.
bool HasValue(Item I) {
  Item E = oldValues;
  while (E != nullptr && !(E->kind == I->kind && STREQ(E->name, I->name))) E = E->next;
  if (E == nullptr) return false;
  if (I->kind == linkItem) {
    auto* r = AS<RefGadgets::Reference>(I->obj);
    // Links are compared by identity: the same target object or not. An emptied well counts as a
    // change if there was a target.
    return E->obj != (r != nullptr ? r->held : nullptr);
  }
  if (I->kind != attrItem || E->obj == nullptr || I->obj == nullptr) return false;
  Objects::AttrMsg a{};
  a.id = Objects::get;
  COPY("Value", a.name);
  a.res = -1;
  Objects::AttrMsg b = a;
  Send(E->obj, a);
  Send(I->obj, b);
  if (a.res < 0 || b.res < 0 || a.class_ != b.class_) return false;
  return !SameValue(a, b);
}

void CouldNotSet(const char* what, const char* name, const char* tail) {
  String(what);
  String(name);
  String(" could not be set");
  String(tail);
  Ln();
  Log();
}

}  // namespace

// Makes the same kind of model for each class as EnumAttr does for the panel, so that both answer
// "Value" with the same class. An attribute without a value is queued with null and is then not
// set.
void EnumOldAttrValues(const char* name) {
  if (Queued(oldValues, attrItem, name)) return;
  Objects::AttrMsg A = GetAttr(enumObj, name);
  Objects::Object m = nullptr;
  if (A.res >= 0) {
    switch (A.class_) {
      case Objects::Int:
        if (auto* v = AS<BasicGadgets::Integer>(m = Model("Integer"))) v->val = A.i;
        break;
      case Objects::Real:
        if (auto* v = AS<BasicGadgets::Real>(m = Model("Real"))) v->val = A.x;
        break;
      case Objects::LongReal:
        if (auto* v = AS<BasicGadgets::Real>(m = Model("Real"))) v->val = A.y;
        break;
      case Objects::String:
        if (auto* v = AS<BasicGadgets::String>(m = Model("String"))) COPY(A.s, v->val);
        break;
      case Objects::Char:
        if (auto* v = AS<BasicGadgets::String>(m = Model("String"))) {
          v->val[0] = A.c;
          v->val[1] = 0;
        }
        break;
      case Objects::Bool:
        if (auto* v = AS<BasicGadgets::Boolean>(m = Model("Boolean"))) v->val = A.b;
        break;
      default: break;
    }
  }
  QueueOld(attrItem, name, m);
}

void EnumOldLinkValues(const char* name) {
  if (Queued(oldValues, linkItem, name)) return;
  QueueOld(linkItem, name, GetLink(enumObj, name));
}

// Writes the edited values of the panel to obj and tells whether the caller should update. First
// the present values are collected, then the items are compared with them, so that unchanged ones
// are not set again.
BOOLEAN SetObject(Objects::Object obj, Panel P) {
  oldValues = nullptr;
  enumObj = obj;
  {
    // Queued before the enumeration for the same reason as in MakeAttrView: the object's own
    // "Name" is then skipped.
    auto* s = AS<BasicGadgets::String>(Model("String"));
    if (s != nullptr) Attributes::GetString(obj, "Name", s->val);
    QueueOld(attrItem, "Name", s);
  }
  Objects::AttrMsg A{};
  A.id = Objects::enum_;
  A.Enum = &EnumOldAttrValues;
  A.res = -1;
  Send(obj, A);
  Objects::LinkMsg Lm{};
  Lm.id = Objects::enum_;
  Lm.Enum = &EnumOldLinkValues;
  Lm.res = -1;
  Send(obj, Lm);
  enumObj = nullptr;
  if (P->items == nullptr) {
    oldValues = nullptr;
    return false;
  }
  bool changed = false, coords = false;
  auto* F = AS<Display::Frame>(obj);
  // The present position and size serve as defaults, so a missing field leaves its coordinate
  // unchanged.
  INTEGER X = F != nullptr ? F->X : 0, Y = F != nullptr ? F->Y : 0;
  INTEGER Wd = F != nullptr ? F->W : 0, Ht = F != nullptr ? F->H : 0;
  for (Item I = P->items; I != nullptr; I = I->next) {
    if (I->kind == attrItem && HasValue(I)) {
      Objects::AttrMsg S{};
      S.id = Objects::set;
      COPY(I->name, S.name);
      S.res = -1;
      if (auto* b = AS<BasicGadgets::Boolean>(I->obj)) {
        S.class_ = Objects::Bool;
        S.b = b->val;
      } else if (auto* i = AS<BasicGadgets::Integer>(I->obj)) {
        S.class_ = Objects::Int;
        S.i = i->val;
      } else if (auto* r = AS<BasicGadgets::Real>(I->obj)) {
        S.class_ = Objects::LongReal;
        S.y = r->val;
      } else if (auto* s = AS<BasicGadgets::String>(I->obj)) {
        S.class_ = Objects::String;
        COPY(s->val, S.s);
      } else {
        continue;
      }
      Send(obj, S);
      // The panel holds both real classes in the same model, so the long form is offered first and
      // the short one if that is refused.
      if (S.res < 0 && S.class_ == Objects::LongReal) {
        S.class_ = Objects::Real;
        S.x = static_cast<REAL>(S.y);
        S.res = -1;
        Send(obj, S);
      }
      if (S.res >= 0) changed = true;
      else CouldNotSet("Attribute ", I->name, "");
    } else if (I->kind == linkItem && HasValue(I)) {
      auto* r = AS<RefGadgets::Reference>(I->obj);
      Objects::Object t = r != nullptr ? r->held : nullptr;
      // A link to an object that itself leads back to obj would close a cycle, so it is refused
      // with a message. Null is allowed and clears the link.
      if (t != nullptr && Gadgets::Recursive(obj, t)) {
        CouldNotSet("Link ", I->name, " (recursion)");
      } else if (SetLink(obj, I->name, t) >= 0) {
        changed = true;
      } else {
        CouldNotSet("Link ", I->name, "");
      }
    } else if (I->kind == coordItem && F != nullptr) {
      auto* m = AS<BasicGadgets::Integer>(I->obj);
      if (m == nullptr) continue;
      const auto v = static_cast<INTEGER>(m->val);
      if (STREQ(I->name, "X")) X = v;
      else if (STREQ(I->name, "Y")) Y = v;
      else if (STREQ(I->name, "W")) Wd = v;
      else if (STREQ(I->name, "H")) Ht = v;
      coords = true;
    }
  }
  oldValues = nullptr;
  // The four coordinates go out in one message after all items are read, so the frame moves once.
  // If all differences are 0 nothing is sent.
  if (coords) {
    Display::ModifyMsg M{};
    M.F = F;
    M.id = Display::move;
    M.mode = Display::display;
    M.res = -1;
    M.X = X;
    M.Y = Y;
    M.W = Wd;
    M.H = Ht;
    M.dX = static_cast<INTEGER>(X - F->X);
    M.dY = static_cast<INTEGER>(Y - F->Y);
    M.dW = static_cast<INTEGER>(Wd - F->W);
    M.dH = static_cast<INTEGER>(Ht - F->H);
    if (M.dX != 0 || M.dY != 0 || M.dW != 0 || M.dH != 0) {
      Display::Broadcast(M);
      // No one carried out the change, for instance because the frame is not displayed, so the
      // fields are set directly.
      if (M.res < 0) {
        F->X = X;
        F->Y = Y;
        F->W = Wd;
        F->H = Ht;
      }
    }
  }
  return changed || coords;
}

// Sets the attribute or link named in the control fields. A panel holds the controls of one view,
// so the other pair stays empty and is skipped. An empty value leaves the class at Inval, and no
// attribute is set.
void SetNewAttrLink(Objects::Object obj, Panel P) {
  Objects::AttrMsg A{};
  A.class_ = Objects::Inval;
  Objects::LinkMsg Lm{};
  Lm.obj = nullptr;
  for (Item I = P->items; I != nullptr; I = I->next) {
    if (auto* s = AS<BasicGadgets::String>(I->obj)) {
      if (STREQ(I->name, "AName")) {
        COPY(s->val, A.name);
      } else if (STREQ(I->name, "LName")) {
        COPY(s->val, Lm.name);
      } else if (STREQ(I->name, "AValue") && s->val[0] != 0) {
        Texts::Text T = nullptr;
        Attributes::StrToTxt(s->val, T);
        Texts::Scanner S;
        Texts::OpenScanner(S, T, 0);
        // The class of a new attribute follows from the first item in the text: "12" makes an
        // integer, "Yes" or "No" a Boolean, other names a string.
        Texts::Scan(S);
        switch (S.class_) {
          case Texts::Int: A.class_ = Objects::Int; A.i = S.i; break;
          case Texts::Real: A.class_ = Objects::Real; A.x = S.x; break;
          case Texts::LongReal: A.class_ = Objects::LongReal; A.y = S.y; break;
          case Texts::Char:
            // A lone special character becomes a character value; if more follows, the whole text
            // is taken as a string.
            if (LEN0(s->val) == 1) {
              A.class_ = Objects::Char;
              A.c = S.c;
            } else {
              A.class_ = Objects::String;
              COPY(s->val, A.s);
            }
            break;
          case Texts::Name:
          case Texts::String:
            if (STREQ(S.s, "Yes") || STREQ(S.s, "No")) {
              A.class_ = Objects::Bool;
              Strings::StrToBool(S.s, A.b);
            } else {
              A.class_ = Objects::String;
              COPY(S.s, A.s);
            }
            break;
          default:
            A.class_ = Objects::String;
            COPY(s->val, A.s);
            break;
        }
      }
    } else if (auto* r = AS<RefGadgets::Reference>(I->obj)) {
      if (STREQ(I->name, "LValue")) Lm.obj = r->held;
    }
  }
  if (A.name[0] != 0 && A.class_ != Objects::Inval) {
    A.id = Objects::set;
    A.res = -1;
    Send(obj, A);
    if (A.res < 0) CouldNotSet("Attribute ", A.name, "");
  }
  if (Lm.name[0] != 0 && Lm.obj != nullptr) {
    if (Gadgets::Recursive(obj, Lm.obj)) {
      CouldNotSet("Link ", Lm.name, " (recursion)");
    } else {
      Lm.id = Objects::set;
      Lm.res = -1;
      Send(obj, Lm);
      if (Lm.res < 0) CouldNotSet("Link ", Lm.name, "");
    }
  }
}

// The name of the control that is present decides whether an attribute or a link goes. It is taken
// straight out of the object's list, without a message, so only the two gadget kinds with such
// lists are handled.
void RemoveAttrLink(Objects::Object obj, Panel P) {
  char name[32] = {};
  bool attr = false;
  for (Item I = P->items; I != nullptr; I = I->next) {
    auto* s = AS<BasicGadgets::String>(I->obj);
    if (s == nullptr) continue;
    if (STREQ(I->name, "AName")) {
      COPY(s->val, name);
      attr = true;
    } else if (STREQ(I->name, "LName")) {
      COPY(s->val, name);
      attr = false;
    }
  }
  if (name[0] == 0) return;
  if (auto* o = AS<Gadgets::Object>(obj)) {
    if (attr) Attributes::DeleteAttr(o->attr, name);
    else Links::DeleteLink(o->link, name);
  } else if (auto* f = AS<Gadgets::Frame>(obj)) {
    if (attr) Attributes::DeleteAttr(f->attr, name);
    else Links::DeleteLink(f->link, name);
  }
}

namespace {

enum class Op { apply, add, remove };

// True means that the object's views must be updated: applying reports whether something was set,
// while adding and removing always ask for it.
bool RunOp(Op op, Objects::Object obj, Panel P) {
  switch (op) {
    case Op::apply: return SetObject(obj, P);
    case Op::add: SetNewAttrLink(obj, P); return true;
    case Op::remove: RemoveAttrLink(obj, P); return true;
  }
  return false;
}

void Broadcast(Objects::Object obj) {
  Gadgets::UpdateMsg U{};
  // Without a particular frame as destination the message goes to all, so that every view of obj
  // can react.
  U.F = nullptr;
  U.obj = obj;
  Display::Broadcast(U);
}

// The common frame of the six commands.
void OnCurrent(Op op) {
  Panel P = FindPanel();
  Tavlin::Defocus();
  if (P == nullptr || P->history == nullptr) return;
  HistoryItem h = P->history;
  if (h->obj == nullptr) {
    String("[No current object]");
    Ln();
    Log();
    return;
  }
  Objects::Object O = h->obj;
  if (!RunOp(op, O, P)) return;
  // An update message can carry a list linked by slink, as OnSelection sends it; cutting the link
  // limits this one to a single object.
  O->slink = nullptr;
  Broadcast(O);
  // Builds the panel anew from the object, so the fields show what it really accepted.
  InspectThis(P, h->obj, h->lib, h->mode);
}

void OnSelection(Op op) {
  Panel P = FindPanel();
  Tavlin::Defocus();
  if (P == nullptr || P->history == nullptr) return;
  Display::SelectMsg S{};
  S.id = Display::get;
  S.F = nullptr;
  S.time = -1;
  S.obj = nullptr;
  Display::Broadcast(S);
  if (S.time < 0 || S.obj == nullptr) {
    String("[No selection]");
    Ln();
    Log();
    return;
  }
  bool any = false;
  int n = 0;
  // The count keeps a selection chained into a ring from running for ever.
  for (Objects::Object o = S.obj; o != nullptr && n < 32767; o = o->slink, ++n) {
    // The operation may send messages that use slink, so the successor is saved first and put back
    // before going on.
    Objects::Object next = o->slink;
    if (RunOp(op, o, P)) any = true;
    o->slink = next;
  }
  // One message for the whole list; after applying it is sent only if some object was changed.
  if (op != Op::apply || any) Broadcast(S.obj);
}

}  // namespace

void Apply() { OnCurrent(Op::apply); }
void ApplyTo() { OnSelection(Op::apply); }
void Add() { OnCurrent(Op::add); }
void AddTo() { OnSelection(Op::add); }
void Remove() { OnCurrent(Op::remove); }
void RemoveFrom() { OnSelection(Op::remove); }

// ===========================================================================
// Library listing and object commands

void EnumLib(Objects::Library lib) {
  // Fonts are loaded as libraries too, but are left out of the list.
  if (lib == nullptr || IS<Fonts::FontDesc>(lib)) return;
  Texts::WriteString(W, lib->name);
  Texts::WriteLn(W);
}

// Replaces the entries of a list model by the names in T. Everything goes through the rider the
// model hands out; a model that gives none is left alone. Reading stops at the first item that is
// neither a name nor a string.
void SetTextToList(Objects::Object model, Texts::Text T) {
  ListRiders::ConnectMsg C{};
  C.rider = nullptr;
  Send(model, C);
  ListRiders::Rider R = C.rider;
  if (R == nullptr || R->ops == nullptr) return;
  while (!R->atEnd) {
    // Item and key are noted so that after the deletion it can be seen whether the rider has moved
    // on.
    ListRiders::Data before = R->item;
    const LONGINT key = R->ops->Key != nullptr ? R->ops->Key(R) : 0;
    R->ops->DeleteLink(nullptr, R);
    // A model that keeps the item would be emptied for ever.
    if (!R->atEnd && R->item == before && (R->ops->Key == nullptr || R->ops->Key(R) == key)) break;
  }
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  while (!S.eot && (S.class_ == Texts::Name || S.class_ == Texts::String)) {
    auto* d = new ListRiders::StringDesc();
    COPY(S.s, d->s);
    R->ops->Write(R, d);
    Texts::Scan(S);
  }
  Gadgets::Update(model);
}

void OpenText(const char* title, Texts::Text T) {
  auto* D = AS<Documents::Document>(Gadgets::CreateObject("TextDocs.NewDoc"));
  if (D == nullptr) return;
  COPY(title, D->name);
  auto* F = new TextGadgets::FrameDesc();
  TextGadgets::Init(F, T, false);
  Documents::Init(D, F);
  Desktops::ShowDoc(D);
}

void ShowLibs() {
  // The callback writes the names into the shared writer; they are moved to the text before
  // anything else is written.
  Objects::Enumerate(&EnumLib);
  Texts::Text T = NewText();
  Texts::Append(T, W.buf);
  Params p;
  if (p.Name()) {
    // With a parameter the names go into the list gadget of that name in the context. If there is
    // none, they are opened as a text with a heading.
    Objects::Object list = Gadgets::FindObj(Gadgets::context, p.S.s);
    if (list != nullptr) {
      SetTextToList(list, T);
      return;
    }
  }
  Texts::WriteString(W, "List of loaded libraries");
  Texts::WriteLn(W);
  Texts::Insert(T, 0, W.buf);
  OpenText("Vantor.ShowLibs", T);
}

void ShowObjs() {
  Params p;
  if (p.Name()) {
    Objects::Library lib = Objects::ThisLibrary(p.S.s);
    if (lib == nullptr) {
      String(" could not find library '");
      String(p.S.s);
      String("'");
      Ln();
      Log();
    } else {
      UpdateObjList(lib, true);
    }
    if (Objects::Object thelib = Gadgets::FindObj(Gadgets::context, "thelib")) {
      char first[32];
      // The field is filled even when the library was not found; for "Foo.Lib" it shows "Foo".
      FirstPart(p.S.s, first, sizeof first);
      SetStrAttr(thelib, "Value", first);
      Gadgets::Update(thelib);
    }
  }
}

namespace {

void Quoted(const char* before, const char* name, const char* after) {
  String(before);
  String(name);
  String(after);
  Ln();
  Log();
}

}  // namespace

// What happens depends on the object's kind: a document is copied and opened, another gadget frame
// is inserted, itself or as a copy according to the copy style, and anything else is linked as
// model to the selected gadgets.
void GetObj() {
  Params p;
  if (p.Name()) {
    const char* name = p.S.s;
    Objects::Object o = Gadgets::FindPublicObj(name);
    if (o == nullptr) {
      Quoted(" could not find object '", name, "'");
    } else if (auto* D = AS<Documents::Document>(o)) {
      auto* copy = AS<Documents::Document>(Copy(D, Objects::deep));
      if (copy != nullptr) Desktops::ShowDoc(copy);
      else Quoted(" could not make a copy of '", name, "'");
    } else if (IS<Gadgets::FrameDesc>(o)) {
      const INTEGER style = GetCopyStyle();
      Objects::Object f = style < 0 ? o : Copy(o, style);
      if (f != nullptr) {
        // The list link is cleared so that this one frame is inserted, without anything it was
        // chained to.
        f->slink = nullptr;
        Gadgets::Integrate(f);
      } else {
        Quoted(" could not make a copy of '", name, "'");
      }
    } else {
      Objects::Object sel = FirstSelected();
      if (sel == nullptr) {
        Quoted(" could not link model '", name, "' - check selection");
      } else {
        int n = 0;
        for (Objects::Object s = sel; s != nullptr && n < 32767; s = s->slink, ++n) SetLink(s, "Model", o);
        Gadgets::Update(o);
      }
    }
  }
  Banner();
}

void FreeObj() {
  Params p;
  if (p.Name()) {
    Objects::Object o = Gadgets::FindPublicObj(p.S.s);
    if (o == nullptr || o->lib == nullptr) {
      Quoted(" could not find object '", p.S.s, "'");
    } else {
      Quoted(" free object '", p.S.s, "'");
      // The library is kept in a local variable, since the object is about to leave it. The name
      // goes first, so that no entry in the dictionary points to a freed number.
      Objects::Library lib = o->lib;
      Objects::PutName(lib->dict, o->ref, "");
      lib->FreeObj(lib, o->ref);
      ClearValue(Gadgets::FindObj(Gadgets::context, "theobj"));
      UpdateObjList(lib, false);
    }
  }
  Banner();
}

// "Foo.Ok" gives "Foo.Lib" and "Ok". Without a dot the whole name is taken as the library and the
// object name is empty, which AddObj reports. The object name ends at a blank.
void SplitName(const char* name, char* libName, int libCap, char* objName, int objCap) {
  int i = 0;
  while (name[i] != 0 && name[i] != '.') ++i;
  if (name[i] == 0) {
    COPY(name, libName, libCap);
    COPY("", objName, objCap);
    return;
  }
  char first[64];
  // The capacity cuts the copy right before the dot: i characters and the closing zero.
  COPY(name, first, i + 1 < 64 ? i + 1 : 64);
  COPY(first, libName, libCap);
  Append(".Lib", libName, libCap);
  int j = i + 1, k = 0;
  while (name[j] != 0 && name[j] != ' ' && k < objCap - 1) objName[k++] = name[j++];
  objName[k] = 0;
}

// Within the editor the well alone counts: if it is empty the answer is null, even when gadgets
// are selected.
Objects::Object GetObject() {
  Objects::Object well = Gadgets::FindObj(Gadgets::context, "value");
  if (well != nullptr) return GetLink(well, "Value");
  return FirstSelected();
}

void AddObj() {
  Tavlin::Defocus();
  Params p;
  if (p.Name()) {
    char libName[64], objName[32];
    SplitName(p.S.s, libName, sizeof libName, objName, sizeof objName);
    Objects::Library lib = Objects::ThisLibrary(libName);
    Objects::Object o = nullptr;
    if (objName[0] == 0) {
      String(" no name for object");
      Ln();
      Log();
    } else if (lib == nullptr) {
      Quoted(" could not find library '", libName, "'");
    } else if ((o = GetObject()) == nullptr) {
      String(" no object to install");
      Ln();
      Log();
    } else {
      // The start value shows whether GetRef found the name, since an unknown name leaves it
      // untouched.
      INTEGER ref = -32768;
      Objects::GetRef(lib->dict, objName, ref);
      Objects::Object there = nullptr;
      if (ref >= 0) lib->GetObj(lib, ref, there);
      const char* report = " replace object '";
      // An existing name keeps its number and the new object takes the old one's place. A new
      // name, or one without an object, gets a new number; if that is negative the library is
      // full.
      if (ref < 0 || there == nullptr) {
        lib->GenRef(lib, ref);
        report = " add object '";
        if (ref < 0) {
          String("Library is full, sorry");
          Ln();
          Log();
          return;
        }
      }
      Quoted(report, p.S.s, "'");
      lib->PutObj(lib, ref, o);
      Objects::PutName(lib->dict, ref, objName);
      // Binding comes after the object has its number and name in the library; it lets the object
      // bring the objects it uses into the library as well.
      Objects::BindMsg B{};
      B.lib = lib;
      Send(o, B);
      UpdateObjList(lib, false);
    }
  }
  Banner();
}

void RenameObj() {
  Tavlin::Defocus();
  Params p;
  if (p.Name()) {
    char old[32];
    // Copied, because scanning the second name overwrites the first.
    COPY(p.S.s, old);
    Objects::Object o = Gadgets::FindPublicObj(p.S.s);
    if (o == nullptr || o->lib == nullptr) {
      Quoted(" could not find object '", p.S.s, "'");
    } else if (p.Name()) {
      char now[32];
      COPY(p.S.s, now);
      Objects::Library lib = o->lib;
      INTEGER ref = -32768;
      Objects::GetRef(lib->dict, now, ref);
      // The untouched start value means that the new name is free in this library; otherwise the
      // rename is refused, so two objects cannot end up with one name.
      if (ref == -32768) {
        Objects::PutName(lib->dict, o->ref, now);
        String(" rename object '");
        String(old);
        String("' to '");
        String(now);
        String("'");
        Ln();
        Log();
        UpdateObjList(lib, false);
      } else {
        String(" could not rename object '");
        String(old);
        String("' - name '");
        String(now);
        String("' already exists");
        Ln();
        Log();
      }
    }
  }
  Banner();
}

// ===========================================================================
// Storing, unloading and cleaning up libraries

BOOLEAN Backup(const char* name) {
  // The suffix and the closing zero must fit into 64: a name of 59 characters is the longest
  // accepted. The result tells just that; having no older file to rename is no failure.
  if (LEN0(name) + 4 >= 64) return false;
  char bak[64];
  COPY(name, bak);
  Append(".Bak", bak);
  INTEGER res = 0;
  Files::Rename(name, bak, res);
  return true;
}

namespace {

// Writes lib into a new file of its name; the old file becomes the backup
// only once the new one is complete. Objects not loaded yet are read from the
// new file afterwards, so that storing again gives the same file.
bool WriteLibrary(Objects::Library lib, Objects::Library contents) {
  Files::File f = Files::New(lib->name);
  if (f == nullptr) return false;
  // Storing changes the library's file, rider, index origin and name table. They are noted
  // beforehand, so that after a failure the library goes on reading from its old file.
  Files::File oldF = contents->f;
  Files::Rider oldR = contents->R;
  auto* a = AS<Objects::ArrayIndex>(contents->ind);
  const LONGINT oldOrg = a != nullptr ? a->org : 0;
  Objects::GenName* oldNames = contents->genNames;
  const INTEGER oldCount = contents->nofGen;
  LONGINT len = 0;
  // contents supplies the objects and lib the file name. They are the same when storing, while a
  // cleanup writes its new library under the old one's name.
  Objects::StoreLibrary(contents, f, 0, len);
  Backup(lib->name);
  Files::Register(f);
  Files::File stored = f->registered ? Files::Old(lib->name) : nullptr;
  if (stored != nullptr) {
    contents->f = stored;
    Files::Set(contents->R, stored, 15);
    return true;
  }
  // The new file could not be registered or reopened, so everything noted above is put back.
  contents->f = oldF;
  contents->R = oldR;
  if (a != nullptr) a->org = oldOrg;
  contents->genNames = oldNames;
  contents->nofGen = oldCount;
  return false;
}

// With end false the line stays open, so that the caller can add the outcome to it.
void LibLine(const char* verb, const char* name, bool end) {
  String(verb);
  Char('"');
  String(name);
  Char('"');
  if (end) Ln();
  Log();
}

void StoreThis(Objects::Library lib) {
  if (lib == nullptr) return;
  LibLine("Store ", lib->name, false);
  Objects::BindMsg B{};
  Objects::Stamp(B);
  B.lib = lib;
  // All objects are loaded and bound before the file is written. The limit is read anew each time,
  // so objects that binding adds to the end are visited too.
  for (INTEGER k = 0; k < lib->maxref; ++k) {
    Objects::Object o = nullptr;
    lib->GetObj(lib, k, o);
    if (o != nullptr) Send(o, B);
  }
  if (!WriteLibrary(lib, lib)) String(" failed");
  Ln();
  Log();
}

// Removes what no named object needs: the named ones are copied into an empty library, binding
// brings along the objects they use, and the result is stored under the old name. Fonts are left
// alone.
void CleanupThis(Objects::Library lib) {
  if (lib == nullptr || IS<Fonts::FontDesc>(lib)) return;
  LibLine("Cleanup ", lib->name, false);
  Objects::Library N = Objects::NewLibrary();
  COPY(lib->name, N->name);
  Objects::CopyMsg C{};
  // One stamp serves the whole loop, so an object shared by several named ones is copied once and
  // stays shared.
  Objects::Stamp(C);
  C.id = Objects::deep;
  LONGINT count = 0;
  for (INTEGER k = 0; k < lib->maxref; ++k) {
    Objects::Object o = nullptr;
    lib->GetObj(lib, k, o);
    if (o == nullptr) continue;
    ++count;
    char name[32];
    Objects::GetName(lib->dict, k, name);
    if (name[0] == 0) continue;
    C.obj = nullptr;
    Send(o, C);
    Objects::Object c = C.obj;
    if (c == nullptr) {
      HALT(99);
      continue;
    }
    Objects::BindMsg B{};
    B.lib = N;
    Send(c, B);
    if (c->lib == N) Objects::PutName(N->dict, c->ref, name);
  }
  LONGINT held = 0;
  for (INTEGER k = 0; k < lib->maxref; ++k) {
    Objects::Object o = nullptr;
    N->GetObj(N, k, o);
    if (o != nullptr) ++held;
  }
  String(" - ");
  // The difference is what was left behind: with 12 objects before and 9 after, 3 are reported.
  Int(count - held);
  String(" objects collected");
  const bool written = WriteLibrary(lib, N);
  if (!written) String(" (store failed)");
  Ln();
  Log();
  // The next use loads the cleaned file; a library that could not be
  // written stays as it is.
  if (written) Objects::FreeLibrary(lib->name);
}

// The library of the enclosing panel's shown item; false without one.
bool PanelLib(Panel P, Objects::Library& lib) {
  lib = P->history != nullptr ? P->history->lib : nullptr;
  return lib != nullptr;
}

}  // namespace

// In an inspector the library shown there is stored and parameters are not read; elsewhere each
// name in the command's parameters is treated in turn.
void StoreLib() {
  if (Panel P = FindPanel()) {
    Objects::Library lib = nullptr;
    if (PanelLib(P, lib)) StoreThis(lib);
  } else {
    Params p;
    while (p.Name()) {
      Objects::Library lib = Objects::ThisLibrary(p.S.s);
      if (lib != nullptr) StoreThis(lib);
    }
  }
  Banner();
}

void UnloadLib() {
  if (Panel P = FindPanel()) {
    Objects::Library lib = nullptr;
    if (PanelLib(P, lib)) {
      char name[32];
      // The name is copied first, since it belongs to the library that is being released.
      COPY(lib->name, name);
      LibLine("Unload ", name, true);
      Objects::FreeLibrary(name);
      // The history refers to objects of the unloaded library, so all of it is dropped and the
      // panel is left empty.
      P->history = nullptr;
      InspectThis(P, nullptr, nullptr, noView);
    }
  } else {
    Params p;
    while (p.Name()) {
      LibLine("Unload ", p.S.s, true);
      Objects::FreeLibrary(p.S.s);
    }
    // Without an inspector around, the object list and the library field in the context are
    // cleared, if they exist.
    UpdateObjList(nullptr, false);
    ClearValue(Gadgets::FindObj(Gadgets::context, "thelib"));
  }
  Banner();
}

void CleanupLib() {
  if (Panel P = FindPanel()) {
    Objects::Library lib = nullptr;
    if (PanelLib(P, lib)) {
      char name[32];
      COPY(lib->name, name);
      CleanupThis(lib);
      P->history = nullptr;
      // Asking for the library again loads the cleaned file, and the editor opens on it with a new
      // history.
      InspectThis(P, nullptr, Objects::ThisLibrary(name), editorView);
    }
  } else {
    Params p;
    while (p.Name()) CleanupThis(Objects::ThisLibrary(p.S.s));
  }
  Banner();
}

// ===========================================================================
// Inspector documents

void LoadDoc(Documents::Document D) {
  // The document's name decides what is shown: none or the standard name gives an empty inspector,
  // while "Foo.Bar" opens the editor on "Foo.Lib", if that can be found.
  char n[64];
  COPY(D->name, n);
  Panel P = nullptr;
  if (n[0] == 0 || STREQ(n, "Objects.Panel")) {
    InspectThis(P, nullptr, nullptr, noView);
  } else {
    int dot = -1;
    // Finds the last dot; one at the very start does not count. For "a.b.c" the text is cut after
    // the second dot, which gives "a.b.Lib".
    for (int i = LEN0(n) - 1; i >= 1; --i) {
      if (n[i] == '.') {
        dot = i;
        break;
      }
    }
    if (dot >= 1) {
      n[dot + 1] = 0;
      Append("Lib", n);
      Objects::Library lib = Objects::ThisLibrary(n);
      if (lib != nullptr) InspectThis(P, nullptr, lib, editorView);
      else InspectThis(P, nullptr, nullptr, noView);
    } else {
      InspectThis(P, nullptr, nullptr, noView);
    }
  }
  // The standard name replaces the one that chose the library, and the size follows the panel just
  // built.
  COPY("Objects.Panel", D->name);
  D->W = P->W;
  D->H = P->H;
  Documents::Init(D, P);
}

// Writes a header only: identification, generator, place and size. The shown object is not stored,
// in keeping with LoadDoc, which goes by the name.
void StoreDoc(Documents::Document D) {
  String("Store ");
  Log();
  if (D->name[0] == 0) {
    String("[Untitled document] failed");
    Ln();
    Log();
    return;
  }
  Files::File f = Files::New(D->name);
  if (f == nullptr) {
    String("\"");
    String(D->name);
    String("\" failed");
    Ln();
    Log();
    return;
  }
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, "Vantor.NewDoc");
  Files::WriteInt(R, D->X);
  Files::WriteInt(R, D->Y);
  Files::WriteInt(R, D->W);
  Files::WriteInt(R, D->H);
  // The old file must be renamed before the new one is registered under the same name. If the
  // backup name is too long the document is stored all the same, and the message says so.
  const bool backup = Backup(D->name);
  Files::Register(f);
  Char('"');
  String(D->name);
  Char('"');
  if (!f->registered) String(" failed");
  else if (!backup) String(" (no backup: name too long)");
  Ln();
  Log();
}

// Answers the few requests in which this document differs and passes all others to the general
// handler.
void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get) {
      if (STREQ(A->name, "Gen")) {
        Messages::Answer(*A, "Vantor.NewDoc");
        return;
      }
      if (STREQ(A->name, "Adaptive")) {
        Messages::AnswerBool(*A, false);
        return;
      }
      if (STREQ(A->name, "Icon")) {
        Messages::Answer(*A, "Vantor.Icon");
        return;
      }
    }
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (STREQ(L->name, "SystemMenu") || STREQ(L->name, "UserMenu") || STREQ(L->name, "DeskMenu")) {
      // Answers the three menu links with an empty menu.
      L->obj = Desktops::NewMenu("");
      L->res = 0;
      return;
    }
  }
  Documents::Handler(D, M);
}

// The document has no contents yet; they come from LoadDoc or, through Documents::Init, from
// ShowPanel. The size is a start value that both replace.
void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->Load = &LoadDoc;
  D->Store = &StoreDoc;
  D->handle = &DocHandler;
  D->W = D->H = 200;
  Objects::NewObj = D;
}

// ===========================================================================
// Module

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back from one of them returns at
  // once.
  done = true;
  Files::Body();
  Objects::Body();
  Fonts::Body();
  Texts::Body();
  Strings::Body();
  Attributes::Body();
  Links::Body();
  Display::Body();
  Tavlin::Body();
  Gadgets::Body();
  Panels::Body();
  TextFields::Body();
  BasicGadgets::Body();
  BasicFigures::Body();
  RefGadgets::Body();
  ScrollViews::Body();
  TextGadgets::Body();
  ListRiders::Body();
  Documents::Body();
  Desktops::Body();
  // Writer and layout need the modules started above; the view table is complete only after the
  // lines below.
  Texts::OpenWriter(W);
  OpenLayout(layout);
  viewGens[attrView] = {&CanViewAttr, &MakeAttrView, &AttrViewButton};
  viewGens[linkView] = {&CanViewLink, &MakeLinkView, &LinkViewButton};
  viewGens[coordView] = {&CanViewCoord, &MakeCoordView, &CoordViewButton};
  viewGens[dscView] = {&CanViewDsc, &MakeDscView, &DscViewButton};
  viewGens[defView] = {&CanViewDef, nullptr, &DefViewButton};
  viewGens[libView] = {&CanViewLib, &MakeLibView, &LibViewButton};
  viewGens[editorView] = {&CanViewEditor, &MakeLibEditor, &LibEditorButton};
  msgPrinted = false;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Inspect", &Inspect},       {"InspectLink", &InspectLink}, {"InspectCurrent", &InspectCurrent},
      {"Back", &Back},             {"SetCurrent", &SetCurrent},   {"Apply", &Apply},
      {"ApplyTo", &ApplyTo},       {"Add", &Add},                 {"AddTo", &AddTo},
      {"Remove", &Remove},         {"RemoveFrom", &RemoveFrom},   {"ShowLibs", &ShowLibs},
      {"ShowObjs", &ShowObjs},     {"GetObj", &GetObj},           {"FreeObj", &FreeObj},
      {"AddObj", &AddObj},         {"RenameObj", &RenameObj},     {"StoreLib", &StoreLib},
      {"UnloadLib", &UnloadLib},   {"CleanupLib", &CleanupLib},   {"NewPanel", &NewPanel},
      {"NewDoc", &NewDoc},         {"Ln", &Ln},                   {"ToLog", &ToLog},
      {"PrintMsg", &PrintMsg}};
  return CommandLookup(name, &Body, table);
}

// Of all the commands, these two leave a new object in NewObj and can therefore serve as
// generators.
BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewPanel", "NewDoc"};
  return GeneratorLookup(name, generators);
}

}  // namespace Vantor
