/*
 * Gives gadgets their standard behaviour: the default handlers for visual frames and for models,
 * and the services around them for masks, mouse editing, references in files, creation by
 * generator name and running of commands. Almost everything travels as messages. A broadcast
 * reaches FrameHandler, which answers from the frame's own fields or passes control messages to
 * the model, while the dlink path tells a frame which views it is seen through. Execute sets the
 * context, executor, sender and receiver that the macro procedures read while parameters are
 * expanded. Body must run first, since it opens the writers and installs the handlers, mask makers
 * and macros.
 */
#include "gadgets/Gadgets.hpp"

#include "gadgets/Display3.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "pal/common/CharSet.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Viewers.hpp"

namespace Gadgets {

// The default handlers, installed by Body as FrameHandler and ObjectHandler.
Objects::Handler framehandle, objecthandle;
BOOLEAN verbose;
// Raised by RecursiveProbe when a message reaches the probed parent; Recursive saves, clears and
// restores it around each probe.
BOOLEAN recurse;
// W collects log lines and, during Execute, the parameters of a command; WW takes error reports
// made while macros expand, so that they do not mix with parameters half collected in W; mW
// collects the text a macro expands to.
Texts::Writer W, WW, mW;

// What the macros and Set refer to. Execute fills these for one command and its ExecuteState
// leaves them nil afterwards, so they mean something only while a command runs.
Objects::Object context, executorObj, senderObj, receiverObj;
Tavlin::ParList par;
// A linked list in the order of entry; AddAlias keeps each name on it once.
Alias aliases;
Texts::Text emptyText;
// True once "^" has been expanded, which makes further ones expand to nothing until UpArrowMacro
// is called with ch = 0.
BOOLEAN uparrowdone;

// Procedure variables, so that the way masks are made can be replaced; Body installs the standard
// versions.
MakeMaskProc MakeMask, MakePrinterMask;
// These three carry the result and the origin of ScaleMask into its enumeration procedure, which
// is a plain function and cannot capture locals.
Display3::Mask pMask;
INTEGER tmpX, tmpY;

namespace {

bool done;

// Stored after a frame's state when a link list follows; StoreFrame writes 1 when there is none.
constexpr INTEGER kLinksFollow = 8367;
// The first byte of a stored model that has links; without it the attributes begin at once.
constexpr CHAR kModelWithLinks = CHR(0x80);
constexpr int kMaxPath = 4096;  // message paths are never longer than this

using Messages::Send;

// Reports go to the log; before there is one they are dropped, not piled up.
void ToLog(Texts::Writer& w) {
  // When the log does not take the text, the buffer is emptied, or the next report would carry
  // this one along.
  if (!Report::ToLog(w)) Texts::OpenBuf(w.buf);
}

// Accented letters count too, which is why Execute also asks for a code below 0x80 before it takes
// a command as beginning with a plain name.
bool IsLetter(CHAR ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || CharSet::IsAccented(ORD(ch));
}
bool IsDigit(CHAR ch) { return ch >= '0' && ch <= '9'; }

// The name of a library for the log: its name, or "(private)".
const char* LibName(Objects::Library lib) {
  return lib == nullptr || lib->name[0] == 0 ? "(private)" : lib->name;
}

// The name of obj in its library's dictionary, "" when it has none.
void DictName(Objects::Object obj, char* name, int cap) {
  // The result is emptied first, so every early return gives "". A negative ref means that the
  // object has no place in its library.
  name[0] = 0;
  if (obj->lib == nullptr || obj->lib->dict == nullptr || obj->ref < 0) return;
  char n[64];
  Objects::GetName(obj->lib->dict, obj->ref, n, 64);
  COPY(n, name, cap);
}

// An attribute entry of the kind of an attribute class; nullptr for others.
Attributes::Attr NewEntry(INTEGER cls) {
  // Real and LongReal share one entry kind; Answer hands both back as LongReal.
  switch (cls) {
    case Objects::String: return new Attributes::StringDesc();
    case Objects::Int: return new Attributes::IntDesc();
    case Objects::Real:
    case Objects::LongReal: return new Attributes::RealDesc();
    case Objects::Char: return new Attributes::CharDesc();
    case Objects::Bool: return new Attributes::BoolDesc();
    default: return nullptr;
  }
}

// Whether entry a is of the kind that class cls is stored in.
bool SameKind(Attributes::Attr a, INTEGER cls) {
  // Must group the classes exactly as NewEntry does, or SetAttribute would replace entries it
  // could have reused.
  switch (cls) {
    case Objects::String: return IS<Attributes::StringDesc>(a);
    case Objects::Int: return IS<Attributes::IntDesc>(a);
    case Objects::Real:
    case Objects::LongReal: return IS<Attributes::RealDesc>(a);
    case Objects::Char: return IS<Attributes::CharDesc>(a);
    case Objects::Bool: return IS<Attributes::BoolDesc>(a);
    default: return false;
  }
}

// The kind of the entry decides which field of M is read; M.class_ matters only for telling Real
// (M.x) from LongReal (M.y). The caller has made sure that entry and class agree.
void Fill(Attributes::Attr a, const Objects::AttrMsg& M) {
  if (auto* s = AS<Attributes::StringDesc*>(a)) COPY(M.s, s->value);
  else if (auto* i = AS<Attributes::IntDesc*>(a)) i->value = M.i;
  else if (auto* r = AS<Attributes::RealDesc*>(a)) r->value = M.class_ == Objects::Real ? M.x : M.y;
  else if (auto* c = AS<Attributes::CharDesc*>(a)) c->value = M.c;
  else if (auto* b = AS<Attributes::BoolDesc*>(a)) b->value = M.b;
}

// Answers a get from the entry found; false for an entry of an unknown kind.
bool Answer(Attributes::Attr a, Objects::AttrMsg& M) {
  if (auto* b = AS<Attributes::BoolDesc*>(a)) {
    M.class_ = Objects::Bool;
    M.b = b->value;
  } else if (auto* c = AS<Attributes::CharDesc*>(a)) {
    M.class_ = Objects::Char;
    M.c = c->value;
  } else if (auto* i = AS<Attributes::IntDesc*>(a)) {
    M.class_ = Objects::Int;
    M.i = i->value;
  } else if (auto* r = AS<Attributes::RealDesc*>(a)) {
    // An attribute set as Real comes back as LongReal, so a caller has to look at M.y and not at
    // M.x.
    M.class_ = Objects::LongReal;
    M.y = r->value;
  } else if (auto* s = AS<Attributes::StringDesc*>(a)) {
    M.class_ = Objects::String;
    COPY(s->value, M.s);
  } else {
    return false;
  }
  M.res = 0;
  return true;
}

// Set and enumeration, the same for frames and models.
void SetAttribute(Attributes::Attr& list, Objects::AttrMsg& M) {
  // The generator name is no stored attribute: each class has to answer "Gen" in its own handler,
  // and a message that gets this far stops the program.
  if (STREQ(M.name, "Gen")) {
    HALT(99);
    return;
  }
  INTEGER cls = M.class_;
  if (STREQ(M.name, "Name")) {
    // An empty name means no name: the entry is removed instead of being stored empty.
    if (M.s[0] == 0) {
      Attributes::DeleteAttr(list, "Name");
      M.res = 0;
      return;
    }
    // A name is stored as a string whatever class the sender filled in.
    cls = Objects::String;
  }
  Attributes::Attr a = Attributes::FindAttr(M.name, list);
  // An entry of the right kind is changed in place. A changed kind, such as an integer attribute
  // set to a string, needs a new entry below.
  if (a != nullptr && SameKind(a, cls)) {
    // The class is corrected in a copy, so the sender's message keeps the class it came with.
    Objects::AttrMsg V = M;
    V.class_ = cls;
    Fill(a, V);
    M.res = 0;
    return;
  }
  a = NewEntry(cls);
  // For a class without an entry kind M.res stays as it was, which tells the sender that nothing
  // was set.
  if (a == nullptr) return;
  Objects::AttrMsg V = M;
  V.class_ = cls;
  Fill(a, V);
  Attributes::InsertAttr(list, M.name, a);
  M.res = 0;
}

// "Name" is reported even when the list has no such entry, since it can also come from the
// library's dictionary.
void EnumAttributes(Attributes::Attr list, Objects::AttrMsg& M) {
  if (M.Enum != nullptr) {
    M.Enum("Name");
    for (Attributes::Attr a = list; a != nullptr; a = a->next) M.Enum(a->name);
  }
  M.res = 0;
}

// A get of a listed entry; true when answered (or reported).
bool GetListed(Attributes::Attr list, Objects::AttrMsg& M) {
  // Returns false only when the name is not listed, so that the caller can go on to the built-in
  // attributes.
  Attributes::Attr a = Attributes::FindAttr(M.name, list);
  if (a == nullptr) return false;
  if (!Answer(a, M)) HALT(42);
  return true;
}

// The model search of a model or frame: obj itself, then its direct links.
void FindIn(Objects::Object obj, Links::Link list, Objects::FindMsg& M) {
  // Compares names obtained by message, so an object that computes its name is found as well. The
  // search goes one level deep: the links of a linked object are not followed.
  char name[64];
  GetObjName(obj, name, 64);
  if (STREQ(name, M.name)) M.obj = obj;
  for (Links::Link l = list; l != nullptr && M.obj == nullptr; l = l->next) {
    if (l->obj == nullptr) continue;
    GetObjName(l->obj, name, 64);
    // Unnamed objects are skipped, or a search for "" would stop at the first of them.
    if (name[0] != 0 && STREQ(name, M.name)) M.obj = l->obj;
  }
}

// ---------------------------------------------------------------------------
// Stored data

void LoadFrame(Frame F, Objects::FileMsg& M) {
  // Reads in exactly the order StoreFrame writes: rectangle, an empty reference, state, link
  // marker, links if marked, model, attributes. A field changed in one must change in the other.
  Files::Rider& R = M.R;
  Files::ReadInt(R, F->X);
  Files::ReadInt(R, F->Y);
  Files::ReadInt(R, F->W);
  Files::ReadInt(R, F->H);
  // StoreFrame writes an empty reference here; it is read only to keep the place in the file.
  Objects::Object dropped = nullptr;
  ReadRef(R, F->lib, dropped);
  Files::ReadSet(R, F->state);
  // A selection lives only in the session that made it: a frame stored while
  // selected would show as selected in a container that has no selection.
  F->state = EXCL(F->state, selected);
  INTEGER marker = 0;
  Files::ReadInt(R, marker);
  F->link = nullptr;
  if (marker == kLinksFollow) Links::LoadLinks(R, F->lib, F->link);
  ReadRef(R, F->lib, F->obj);
  Attributes::LoadAttributes(R, F->attr);
  // The dictionary name is set after the attributes are loaded, so it replaces a "Name" entry that
  // came with them.
  char name[64];
  DictName(F, name, 64);
  if (name[0] != 0) NameObj(F, name);
}

// F->lib must be the library being stored: the references of the links and the model are written
// relative to it.
void StoreFrame(Frame F, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  Files::WriteInt(R, F->X);
  Files::WriteInt(R, F->Y);
  Files::WriteInt(R, F->W);
  Files::WriteInt(R, F->H);
  // Keeps the place of a reference that LoadFrame reads and drops.
  WriteRef(R, F->lib, nullptr);
  Files::WriteSet(R, F->state);
  if (F->link != nullptr) {
    Files::WriteInt(R, kLinksFollow);
    Links::StoreLinks(R, F->lib, F->link);
  } else {
    Files::WriteInt(R, 1);
  }
  WriteRef(R, F->lib, F->obj);
  Attributes::StoreAttributes(R, F->attr);
}

// The first byte selects the form. 'B' or 'C' already belongs to the attributes, while
// kModelWithLinks is a marker of its own, followed by attributes and then links.
void LoadModel(Object obj, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  CHAR ch = 0;
  Files::Read(R, ch);
  if (ch == 'B' || ch == 'C') {
    // Steps back one byte, because LoadAttributes has to see the byte just read.
    Files::Set(R, Files::Base(R), Files::Pos(R) - 1);
    Attributes::LoadAttributes(R, obj->attr);
  } else if (ch == kModelWithLinks) {
    Attributes::LoadAttributes(R, obj->attr);
    Links::LoadLinks(R, obj->lib, obj->link);
  } else {
    // Any other first byte is not a stored model; the attributes are cleared before the halt.
    obj->attr = nullptr;
    HALT(99);
  }
}

// The marker goes out only when there are links, so a model without them is stored as bare
// attributes, the form LoadModel recognises by its first byte.
void StoreModel(Object obj, Objects::FileMsg& M) {
  if (obj->link != nullptr) {
    Files::Write(M.R, kModelWithLinks);
    Attributes::StoreAttributes(M.R, obj->attr);
    Links::StoreLinks(M.R, obj->lib, obj->link);
  } else {
    Attributes::StoreAttributes(M.R, obj->attr);
  }
}

using Messages::FirstVisit;

}  // namespace

// ---------------------------------------------------------------------------
// Attributes

void HandleFrameAttributes(Frame F, Objects::AttrMsg& M) {
  // Entries in the list come before the built-in names, so a stored "Name" or "Transparent" hides
  // the value computed below. An unknown name leaves M.res untouched.
  if (M.id == Objects::get) {
    if (GetListed(F->attr, M)) return;
    if (STREQ(M.name, "Gen")) {
      HALT(99);
    } else if (STREQ(M.name, "Name")) {
      // Only a library with a name gives its dictionary name; otherwise M stays unanswered, unlike
      // for models, which answer "".
      if (F->lib != nullptr && F->lib->name[0] != 0) {
        DictName(F, M.s, 64);
        M.class_ = Objects::String;
        M.res = 0;
      }
    } else if (STREQ(M.name, "Transparent")) {
      // Derived from the state bit on each get and not kept in the list.
      M.class_ = Objects::Bool;
      M.b = IN(transparent, F->state);
      M.res = 0;
    }
  } else if (M.id == Objects::set) {
    SetAttribute(F->attr, M);
  } else if (M.id == Objects::enum_) {
    EnumAttributes(F->attr, M);
  }
}

// The same order as for frames: list first, then the built-in name.
void HandleObjectAttributes(Object obj, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (GetListed(obj->attr, M)) return;
    if (STREQ(M.name, "Gen")) {
      HALT(99);
    } else if (STREQ(M.name, "Name")) {
      // A model without a name still answers, with an empty string and res 0.
      M.s[0] = 0;
      if (obj->lib != nullptr && obj->lib->name[0] != 0) DictName(obj, M.s, 64);
      M.class_ = Objects::String;
      M.res = 0;
    }
  } else if (M.id == Objects::set) {
    SetAttribute(obj->attr, M);
  } else if (M.id == Objects::enum_) {
    EnumAttributes(obj->attr, M);
  }
}

// ---------------------------------------------------------------------------
// Masks

namespace {

// Drops the cached mask of F: F tells itself it has none.
void DropMask(Frame F) {
  // Sent as a message instead of clearing the field directly, so that a frame's own handler hears
  // of it too; the standard one stores the nil mask in HandleMaskMsg.
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = nullptr;
  O.dlink = nullptr;
  O.x = O.y = 0;
  O.res = -1;
  Send(F, O);
}

// Gives F a cached mask: its container answers the request, or F gets one of
// its own whole rectangle, relative to its top left corner.
void EnsureMask(Frame F) {
  if (F->mask != nullptr) return;
  Display3::UpdateMaskMsg U{};
  U.F = F;
  // A negative res marks a message as unanswered; FrameHandler passes over frame messages whose
  // res is no longer negative.
  U.res = -32768;
  Display::Broadcast(U);
  if (F->mask != nullptr) return;
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  // Mask coordinates count from the top left corner with y growing upwards, so a frame of height
  // 10 covers the rows -9 to 0.
  Display3::Add(R, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H);
  R->x = R->y = 0;
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = R;
  O.res = -1;
  Send(F, O);
  // A handler may ignore the overlap message; the mask is then set directly, because the callers
  // use F->mask without asking again.
  if (F->mask == nullptr) F->mask = R;
}

// Narrows M to what VM lets through of the rectangle (X, Y, W, H): the
// rectangle of a rectangular VM, all of it when VM shows it whole, else the
// intersection with VM, which keeps M's clip box.
void NarrowTo(Display3::Mask& M, Display3::Mask VM, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  // M can be replaced by a new mask object here, so callers have to go on with the reference and
  // not with an earlier copy of it.
  INTEGER rx, ry, rw, rh;
  if (Display3::Rectangular(VM, rx, ry, rw, rh)) {
    Display3::AdjustMask(M, rx, ry, rw, rh);
  } else if (Display3::Visible(VM, X, Y, W, H)) {
    Display3::AdjustMask(M, X, Y, W, H);
  } else {
    Display3::Mask R = nullptr;
    Display3::IntersectMasks(M, VM, R);
    if (R != nullptr) {
      R->cx = M->cx;
      R->cy = M->cy;
      R->cw = M->cw;
      R->ch = M->ch;
      M = R;
    }
  }
}

// Narrows M by a view V on the path above it; F's rectangle is (X, Y, W, H).
void ClipByView(View V, Display3::Mask& M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  // Moves V's cached mask to where V stands on this path and puts it back at the end, since the
  // same mask object serves other calls too. V->absX and V->absY must be those of the message on
  // its way, as Send sets them.
  EnsureMask(V);
  Display3::Mask VM = V->mask;
  INTEGER ox = VM->x, oy = VM->y;
  VM->x = V->absX;
  // The origin of a mask is the top row: a view at absY 100 with height 50 gives 149.
  VM->y = static_cast<INTEGER>(V->absY + V->H - 1);
  NarrowTo(M, VM, X, Y, W, H);
  if (V->ClipMask != nullptr) {
    // A view with its own clipping procedure decides what it lets through; true stands for the
    // screen, false for the printer.
    V->ClipMask(V, M, true);
  } else {
    // Otherwise the border is cut off on all sides: a view 100 wide with border 2 lets through 96,
    // beginning 2 to the right of absX.
    INTEGER b = V->border;
    Display3::AdjustMask(M, static_cast<INTEGER>(V->absX + b), static_cast<INTEGER>(V->absY + b),
                         static_cast<INTEGER>(V->W - 2 * b), static_cast<INTEGER>(V->H - 2 * b));
  }
  VM->x = ox;
  VM->y = oy;
}

// Gives the mask for F with its lower left corner at (X, Y), narrowed by what lies on the path
// dlink. Unless a view replaced it by an intersection, M is F's cached mask itself, so the next
// call for F moves it again and a caller must not keep it.
void StandardMakeMask(Frame F, INTEGER X, INTEGER Y, Objects::Object dlink, Display3::Mask& M) {
  EnsureMask(F);
  M = F->mask;
  M->x = X;
  M->y = static_cast<INTEGER>(Y + F->H - 1);
  // The clip box starts as the whole frame on every call; otherwise the narrowing of the last call
  // would remain.
  M->cx = X;
  M->cy = Y;
  M->cw = F->W;
  M->ch = F->H;
  int n = 0;
  // The count bounds the walk in case the path runs in a circle.
  for (Objects::Object o = dlink; o != nullptr && n < kMaxPath; o = o->dlink, ++n) {
    if (auto* V = AS<View>(o)) {
      ClipByView(V, M, X, Y, F->W, F->H);
    } else if (IS<Viewers::ViewerDesc>(o) || IS<FrameDesc>(o)) {
    } else if (auto* D = AS<Display::Frame>(o)) {
      // Other display frames clip by their own rectangle, taken as screen coordinates; viewers and
      // gadget frames that are no views add nothing.
      Display3::AdjustMask(M, D->X, D->Y, D->W, D->H);
    }
  }
}

// A screen mask in printer units about (ox, oy): both edges of every visible
// rectangle are scaled, so that neighbouring rectangles still touch; the clip
// box is the printable area of the page.
Display3::Mask ScaleMask(Display3::Mask S, INTEGER ox, INTEGER oy) {
  // At 2.5 printer units a pixel, two neighbours one pixel wide have the scaled edges 0, 2 and 5,
  // so they become 2 and 3 wide and touch. Scaling each width alone would give 2 and 2 and leave a
  // gap.
  pMask = new Display3::MaskDesc();
  Display3::Open(pMask);
  // Must be set before EnumRect, whose procedure reads them and adds to pMask.
  tmpX = ox;
  tmpY = oy;
  Display3::EnumRect(S, S->cx, S->cy, S->cw, S->ch, +[](INTEGER rx, INTEGER ry, INTEGER rw, INTEGER rh) {
    INTEGER x0 = P(rx - tmpX), y0 = P(ry - tmpY);
    INTEGER x1 = P(rx + rw - tmpX), y1 = P(ry + rh - tmpY);
    Display3::Add(pMask, static_cast<INTEGER>(tmpX + x0), static_cast<INTEGER>(tmpY + y0),
                  static_cast<INTEGER>(x1 - x0), static_cast<INTEGER>(y1 - y0));
  });
  pMask->cx = Printer::FrameX;
  pMask->cy = Printer::FrameY;
  pMask->cw = Printer::FrameW;
  pMask->ch = Printer::FrameH;
  return pMask;
}

// Here X and Y are printer coordinates while F's size is still in screen units. The screen mask is
// put at (X, Y) and then scaled about that same point, so the corner stays where it is and only
// the extent grows.
void StandardMakePrinterMask(Frame F, INTEGER X, INTEGER Y, Objects::Object dlink, Display3::Mask& M) {
  Display3::Mask S = F->mask;
  if (S == nullptr) {
    Display3::UpdateMaskMsg U{};
    U.F = F;
    U.res = -32768;
    Display::Broadcast(U);
    S = F->mask;
  }
  if (S == nullptr) {
    // This default mask is used for this call only; it is not stored in F->mask.
    S = new Display3::MaskDesc();
    Display3::Open(S);
    Display3::Add(S, 0, static_cast<INTEGER>(1 - F->H), F->W, F->H);
    if (verbose) {
      Texts::WriteString(W, "Warning Gadgets.MakeMask: creating a default mask");
      Texts::WriteLn(W);
      ToLog(W);
    }
  }
  S->x = X;
  S->y = static_cast<INTEGER>(Y + F->H - 1);
  S->cx = X;
  S->cy = Y;
  S->cw = F->W;
  S->ch = F->H;
  M = ScaleMask(S, X, Y);
  int n = 0;
  for (Objects::Object o = dlink; o != nullptr && n < kMaxPath; o = o->dlink, ++n) {
    auto* V = AS<View>(o);
    // A view without a cached mask is passed over: none is requested for it here, unlike on the
    // screen.
    if (V == nullptr || V->mask == nullptr) continue;
    Display3::Mask VM = V->mask;
    INTEGER ox = VM->x, oy = VM->y;
    VM->x = V->absX;
    VM->y = static_cast<INTEGER>(V->absY + V->H - 1);
    // Scaled about the view's own corner, because absX and absY are already printer coordinates
    // when printing.
    Display3::Mask R = ScaleMask(VM, V->absX, V->absY);
    NarrowTo(M, R, X, Y, P(F->W), P(F->H));
    if (V->ClipMask != nullptr) {
      V->ClipMask(V, M, false);
    } else {
      INTEGER b = P(V->border);
      Display3::AdjustMask(M, static_cast<INTEGER>(V->absX + b), static_cast<INTEGER>(V->absY + b),
                           P(V->W - 2 * V->border), P(V->H - 2 * V->border));
    }
    VM->x = ox;
    VM->y = oy;
  }
}

// The screen branch of the display message: the frame fills its rectangle.
void DrawFrame(Frame F, Display::DisplayMsg& M, INTEGER x, INTEGER y) {
  // On the printer M.x and M.y are the place of the frame itself; F->X and F->Y are not added.
  if (M.device == Display::printer) {
    Display3::Mask R = nullptr;
    MakePrinterMask(F, M.x, M.y, M.dlink, R);
    Printer3::Rect(R, 15, Display::solid, M.x, M.y, P(F->W), P(F->H), 1, Display::replace);
    return;
  }
  if (M.device != Display::screen) return;
  // A message addressed to no frame draws every frame whole; an area is drawn only by the frame it
  // names.
  bool whole = M.F == nullptr || (M.F == F && M.id == Display::full);
  bool area = M.F == F && M.id == Display::area;
  if (!whole && !area) return;
  Display3::Mask R = nullptr;
  MakeMask(F, x, y, M.dlink, R);
  if (R == nullptr) return;
  // u and v count from the top left corner. For y = 100, H = 50, v = -9 and a height of 10 the
  // bottom is 100 + 49 - 9 = 140, so the ten top rows 140 to 149 are drawn.
  if (area) Display3::AdjustMask(R, static_cast<INTEGER>(x + M.u), static_cast<INTEGER>(y + F->H - 1 + M.v), M.w, M.h);
  Display3::ReplConst(R, 1, x, y, F->W, F->H, Display::replace);
}

// Returns true for every overlap message, also one meant for another frame, so that the handler
// looks no further. One addressed to no frame is taken by all that receive it.
bool HandleMaskMsg(Frame F, Display::FrameMsg& M) {
  auto* O = AS<Display3::OverlapMsg*>(&M);
  if (O == nullptr) return false;
  if (O->F == nullptr || O->F == F) {
    F->mask = O->M;
    O->res = 0;
  }
  return true;
}

// Mask requests travel the whole display and may reach the parent by another
// way: they are no sign of a cycle.
void RecursiveProbe(Objects::Object, Objects::ObjMsg& M) {
  // Stands in for the parent's handler during Recursive; being called at all is the answer.
  if (!IS<Display3::UpdateMaskMsg>(M)) recurse = true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mouse editing

BOOLEAN IsLocked(Frame, Objects::Object dlink) {
  // Asks the context for its boolean attribute "Locked". No context, or a gadget frame as the
  // context, counts as not locked, and so does any answer of another class.
  if (dlink == nullptr || IS<FrameDesc>(dlink) || dlink->handle == nullptr) return false;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("Locked", M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  dlink->handle(dlink, M);
  return M.res >= 0 && M.class_ == Objects::Bool && M.b;
}

// The area where a click works the gadget instead of editing it. In a locked context that includes
// the border, as nothing can be moved there; a selected frame has no active area.
BOOLEAN InActiveArea(Frame F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  return Effects::Inside(M.X, M.Y, x, y, F->W, F->H) && !IN(selected, F->state) &&
         (IsLocked(F, M.dlink) || !Effects::InBorder(M.X, M.Y, x, y, F->W, F->H));
}

namespace {

// What key combinations mean when the mouse is released: middle alone edits in place, with left it
// moves into the frame below, with right it copies there, and all three together cancel.
constexpr SET kMiddle = SETOF(Input::middle);
constexpr SET kMoveInto = SETOF(Input::middle) | SETOF(Input::left);
constexpr SET kCopyInto = SETOF(Input::middle) | SETOF(Input::right);
constexpr SET kAllKeys = SETOF(Input::middle) | SETOF(Input::left) | SETOF(Input::right);

// Puts a handler back on every way out.
struct HandlerSwap {
  // obj has to live until the end of the block, since the destructor writes to it.
  Objects::Object obj;
  Objects::Handler saved;
  HandlerSwap(Objects::Object o, Objects::Handler h) : obj(o), saved(o->handle) { o->handle = h; }
  ~HandlerSwap() { obj->handle = saved; }
};

// x and y are screen coordinates, while the message wants them relative to the container, whose
// origin is M.x, M.y. With M.x = 100, x = 130 and F->X = 20 the new X is 30 and dX is 10.
void BroadcastModify(Display::Frame F, INTEGER id, const Tavlin::InputMsg& M, INTEGER x, INTEGER y,
                     INTEGER w, INTEGER h) {
  Display::ModifyMsg D{};
  D.id = id;
  D.mode = Display::display;
  D.F = F;
  D.X = static_cast<INTEGER>(x - M.x);
  D.Y = static_cast<INTEGER>(y - M.y);
  D.W = w;
  D.H = h;
  D.dX = static_cast<INTEGER>(D.X - F->X);
  D.dY = static_cast<INTEGER>(D.Y - F->Y);
  D.dW = static_cast<INTEGER>(w - F->W);
  D.dH = static_cast<INTEGER>(h - F->H);
  D.res = -32768;
  Display::Broadcast(D);
}

// Broadcast and not sent to T directly, so that the message collects the path down to T on its
// way.
void Drop(Display::Frame T, Objects::Object obj, INTEGER u, INTEGER v) {
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = T;
  C.obj = obj;
  C.u = u;
  C.v = v;
  C.res = -32768;
  Display::Broadcast(C);
}

}  // namespace

// Decides by the place of the click: inside, a "Cmd" attribute is run or else the frame is moved;
// a corner resizes it; the border moves it. Selected frames and clicks without the middle key are
// left to others, with M unanswered.
void TrackFrame(Display::Frame F0, Tavlin::InputMsg& M) {
  auto* F = AS<Frame>(F0);
  if (F == nullptr || IN(selected, F->state) || !IN(Input::middle, M.keys)) return;
  INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  INTEGER w = F->W, h = F->H;
  if (InActiveArea(F, M)) {
    if (HasCmdAttr(F, "Cmd")) {
      Display3::Mask R = nullptr;
      MakeMask(F, x, y, M.dlink, R);
      // Tracking works on copies; only the final mouse position goes back into M, where
      // InActiveArea then tests it.
      SET keys = M.keys;
      INTEGER X = M.X, Y = M.Y;
      Effects::TrackHighlight(R, keys, X, Y, x, y, w, h);
      M.X = X;
      M.Y = Y;
      // The command runs only when the mouse is released inside and no other key joined in. The
      // click counts as handled either way.
      if (InActiveArea(F, M) && keys == kMiddle) ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
      M.res = 0;
      return;
    }
    // In a locked context a frame without a command does nothing and leaves M unanswered.
    if (IsLocked(F, M.dlink)) return;
  } else if (Effects::InCorner(M.X, M.Y, x, y, w, h) && !IN(fixedSize, F->state)) {
    SizeFrame(F, M);
    // The corner is tested again because one of a fixed-size frame gets here: it cannot resize, so
    // it moves the frame like the border does.
    return;
  } else if (!Effects::InBorder(M.X, M.Y, x, y, w, h) && !Effects::InCorner(M.X, M.Y, x, y, w, h)) {
    return;
  }
  MoveFrame(F, M);
}

// Tracks the outline, looks for the frame under the mouse and then acts on the keys. M.res tells
// the outcome: 0 moved or dropped, 1 nothing done, 2 copying was asked for.
void MoveFrame(Display::Frame F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  INTEGER w = F->W, h = F->H;
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  Effects::MoveRect(nullptr, keys, X, Y, x, y, w, h);
  Display::LocateMsg L{};
  L.X = X;
  L.Y = Y;
  L.F = nullptr;
  L.loc = nullptr;
  L.res = -32768;
  {
    HandlerSwap quiet(F, &EmptyHandler);  // F cannot find itself
    Display::Broadcast(L);
  }
  Display::Frame T = L.loc;
  // The located offset belongs to the mouse; adding the distance from mouse to corner gives the
  // place of the corner. With L.u = 40, X = 200 and x = 190, u is 30.
  INTEGER u = static_cast<INTEGER>(L.u + x - X), v = static_cast<INTEGER>(L.v + y - Y);
  if (keys == kCopyInto) {
    if (T != nullptr) {
      // A shallow copy, so how the model is treated is left to the copy message.
      Objects::Object copy = Clone(F, false);
      if (copy != nullptr) {
        // slink chains objects into lists; it is cut so that this one object is dropped without
        // followers.
        copy->slink = nullptr;
        Drop(T, copy, u, v);
      }
    }
    M.res = 2;
  } else if (keys == kMoveInto) {
    if (T != nullptr) {
      F->slink = nullptr;
      Drop(T, F, u, v);
    }
    M.res = 0;
  } else if (keys == kMiddle || keys == SETOF(Input::left)) {
    // Without a second key the frame stays in its container and only changes place there.
    BroadcastModify(F, Display::move, M, x, y, w, h);
    M.res = 0;
  } else {
    M.res = 1;
  }
}

// SizeRect changes x, y, w and h in place. All three keys give up with res 1; any other
// combination applies the new rectangle.
void SizeFrame(Display::Frame F, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  INTEGER w = F->W, h = F->H;
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  Effects::SizeRect(nullptr, keys, X, Y, x, y, w, h, nullptr);
  if (keys == kAllKeys) {
    M.res = 1;
    return;
  }
  BroadcastModify(F, Display::extend, M, x, y, w, h);
  M.res = 0;
}

namespace {

// Frame messages that reach the standard handler unanswered.
void HandleFrameMsg(Frame F, Display::FrameMsg& M) {
  // The sums are held in LONGINT until the range check has passed, so the narrowing to INTEGER
  // below it loses nothing.
  LONGINT x = F->X + M.x, y = F->Y + M.y;
  INTEGER w = F->W, h = F->H;
  if (x > 20000 || x < -20000 || y > 20000 || y < -20000) HALT(99);
  INTEGER sx = static_cast<INTEGER>(x), sy = static_cast<INTEGER>(y);
  if (auto* dm = AS<Display::DisplayMsg*>(&M)) {
    DrawFrame(F, *dm, sx, sy);
  } else if (auto* um = AS<UpdateMsg*>(&M)) {
    // An update can name a chain of frames linked by slink, as ChangeAttr sends for a selection.
    // The frame redraws itself if it is on the chain; updates for a model are not answered here.
    if (IN(transparent, F->state) || !IS<FrameDesc>(um->obj)) return;
    int n = 0;
    for (Objects::Object o = um->obj; o != nullptr && n < kMaxPath; o = o->slink, ++n) {
      if (o != F) continue;
      Display::DisplayMsg D{};
      D.device = Display::screen;
      D.id = Display::full;
      D.F = F;
      D.x = M.x;
      D.y = M.y;
      D.dlink = M.dlink;
      D.res = -1;
      // Goes through the frame's own handler, so that a derived class draws itself and not just
      // the standard rectangle.
      F->handle(F, D);
    }
  } else if (HandleMaskMsg(F, M)) {
    // the overlap message gave or took the cached mask
  } else if (auto* mm = AS<Display::ModifyMsg*>(&M)) {
    if (mm->F == F) Adjust(F, *mm);
  } else if (auto* lm = AS<Display::LocateMsg*>(&M)) {
    // The first frame to answer keeps the hit, so a container has to ask its contents before it
    // answers for itself.
    if (lm->loc == nullptr && Effects::Inside(lm->X, lm->Y, sx, sy, w, h)) {
      lm->loc = F;
      lm->u = static_cast<INTEGER>(lm->X - x);
      // Counted from the top row: 0 at the top and 1 - h at the bottom.
      lm->v = static_cast<INTEGER>(lm->Y - (y + h - 1));
      lm->res = 0;
    }
  } else if (auto* sm = AS<Display::SelectMsg*>(&M)) {
    if (sm->F != F) return;
    if (sm->id == Display::select) {
      // Only the state bit changes; nothing is redrawn here.
      F->state = INCL(F->state, selected);
      sm->res = 0;
    } else if (sm->id == Display::deselect) {
      F->state = EXCL(F->state, selected);
      sm->res = 0;
    }
  } else if (auto* cm = AS<Display::ConsumeMsg*>(&M)) {
    if (cm->id == Display::drop && cm->F == F && HasCmdAttr(F, "ConsumeCmd")) {
      // The frame is both executor and receiver and the dropped object is the sender, which is how
      // the command reaches them. res = 0 marks the object as taken, whatever the command did.
      ExecuteAttr(F, "ConsumeCmd", cm->dlink, cm->obj, F);
      cm->res = 0;
    }
  } else if (auto* ctl = AS<Display::ControlMsg*>(&M)) {
    ToModel(F, *ctl);
  } else if (auto* im = AS<Tavlin::InputMsg*>(&M)) {
    if (im->id == Tavlin::track) TrackFrame(F, *im);
  }
}

}  // namespace

// The fallback for visual gadgets: their own handlers pass on what they do not answer. The message
// kinds are tested one after the other, and one of an unknown kind is ignored.
void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Frame F = AS<Frame>(obj);
  if (F == nullptr) return;
  // Frame messages first: broadcasts bring them to every frame on the screen.
  if (auto* frm = AS<Display::FrameMsg*>(&M)) {
    if (frm->res < 0) HandleFrameMsg(F, *frm);
  } else if (auto* fm = AS<Objects::FileMsg*>(&M)) {
    if (fm->id == Objects::load) LoadFrame(F, *fm);
    else if (fm->id == Objects::store) StoreFrame(F, *fm);
  } else if (auto* cm = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *cm, [&](FrameDesc* copy) {
      CopyFrame(*cm, F, copy);
    });
  } else if (auto* bm = AS<Objects::BindMsg*>(&M)) {
    // An object already reached by this message stops here, which ends the walk through shared or
    // circular structures.
    if (!FirstVisit(F, *bm)) return;
    BindObj(F, bm->lib);
    if (F->obj != nullptr) {
      // A model too deep below the object being bound stays outside.
      Objects::Nesting nest;
      if (nest.ok()) Send(F->obj, *bm);
    }
    Links::BindLinks(F->link, *bm);
  } else if (auto* am = AS<Objects::AttrMsg*>(&M)) {
    HandleFrameAttributes(F, *am);
  } else if (auto* lm = AS<Objects::LinkMsg*>(&M)) {
    // The model is kept in F->obj and not in the link list, but is offered as a link named
    // "Model"; it is therefore caught before the list is asked and reported first when links are
    // enumerated.
    if (lm->id == Objects::get && STREQ(lm->name, "Model")) {
      lm->obj = F->obj;
      lm->res = 0;
    } else if (lm->id == Objects::set && STREQ(lm->name, "Model")) {
      F->obj = lm->obj;
      lm->res = 0;
    } else {
      if (lm->id == Objects::enum_ && lm->Enum != nullptr) lm->Enum("Model");
      Links::HandleLinkMsg(F->link, *lm);
    }
  } else if (auto* fd = AS<Objects::FindMsg*>(&M)) {
    // The model is tried first, but FindIn lets the frame's own name replace that hit. The links
    // are searched only if neither matched.
    if (F->obj != nullptr) {
      char name[64];
      GetObjName(F->obj, name, 64);
      if (STREQ(name, fd->name)) fd->obj = F->obj;
    }
    FindIn(F, F->link, *fd);
  }
}

// The fallback for models, built like FrameHandler but without display messages.
void ObjectHandler(Objects::Object o, Objects::ObjMsg& M) {
  Object obj = AS<Object>(o);
  if (obj == nullptr) return;
  if (auto* fm = AS<Objects::FileMsg*>(&M)) {
    if (fm->id == Objects::store) StoreModel(obj, *fm);
    else if (fm->id == Objects::load) LoadModel(obj, *fm);
  } else if (auto* am = AS<Objects::AttrMsg*>(&M)) {
    HandleObjectAttributes(obj, *am);
  } else if (auto* bm = AS<Objects::BindMsg*>(&M)) {
    if (!FirstVisit(obj, *bm)) return;
    BindObj(obj, bm->lib);
    Links::BindLinks(obj->link, *bm);
  } else if (auto* cm = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ObjDesc>(obj, *cm, [&](ObjDesc* copy) {
      CopyObject(*cm, obj, copy);
    });
  } else if (auto* lm = AS<Objects::LinkMsg*>(&M)) {
    Links::HandleLinkMsg(obj->link, *lm);
  } else if (auto* fd = AS<Objects::FindMsg*>(&M)) {
    FindIn(obj, obj->link, *fd);
  }
}

// Answers nothing. MoveFrame gives it to the dragged frame so that the search for a target looks
// past it.
void EmptyHandler(Objects::Object, Objects::ObjMsg&) {}

// ---------------------------------------------------------------------------
// Copying and binding

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F0) {
  // Library, reference and cached mask are not copied: the copy starts unbound and gets a mask of
  // its own when it is first drawn. The message decides through CopyPtr what becomes of the model.
  F0->handle = F->handle;
  F0->X = F->X;
  F0->Y = F->Y;
  F0->W = F->W;
  F0->H = F->H;
  F0->state = F->state;
  Attributes::CopyAttributes(F->attr, F0->attr);
  Links::CopyLinks(M, F->link, F0->link);
  F0->obj = CopyPtr(M, F->obj);
}

// As with frames, library and reference stay out, so the copy is unbound.
void CopyObject(Objects::CopyMsg& M, Object obj, Object obj0) {
  obj0->handle = obj->handle;
  Attributes::CopyAttributes(obj->attr, obj0->attr);
  Links::CopyLinks(M, obj->link, obj0->link);
}

Objects::Object CopyPtr(Objects::CopyMsg& M, Objects::Object obj) { return Links::CopyPtr(M, obj); }

// Each call carries a new stamp, so it counts as a copy operation of its own. The result is nil
// when obj does not answer.
Objects::Object Clone(Objects::Object obj, BOOLEAN deep) {
  if (obj == nullptr) return nullptr;
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = deep ? Objects::deep : Objects::shallow;
  M.obj = nullptr;
  Send(obj, M);
  return M.obj;
}

// An object in a library with a name stays there and is imported by reference. Only an unbound
// one, or one from a library without a name, goes into lib.
void BindObj(Objects::Object obj, Objects::Library lib) {
  if (obj == nullptr || lib == nullptr || obj->lib == lib) return;
  if (obj->lib != nullptr && obj->lib->name[0] != 0) return;
  INTEGER ref = -1;
  lib->GenRef(lib, ref);
  // No reference was given out, so the object remains as it was.
  if (ref < 0) return;
  lib->PutObj(lib, ref, obj);
}

// ---------------------------------------------------------------------------
// Names and finding

void GetObjName(Objects::Object obj, char* name, int cap) {
  // Gives "" for nil, for an object that does not answer and for a name that is not a string.
  name[0] = 0;
  if (obj == nullptr) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("Name", M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  Send(obj, M);
  if (M.res >= 0 && M.class_ == Objects::String) COPY(M.s, name, cap);
}

// With an empty name the standard handlers delete the "Name" entry.
void NameObj(Objects::Object obj, const char* name) {
  if (obj == nullptr) return;
  Objects::AttrMsg M{};
  Objects::Stamp(M);
  M.id = Objects::set;
  COPY("Name", M.name);
  M.class_ = Objects::String;
  COPY(name, M.s);
  M.res = -1;
  Send(obj, M);
}

// The context searches itself; how far that goes depends on its handler.
Objects::Object FindObj(Objects::Object ctx, const char* name) {
  if (ctx == nullptr) return nullptr;
  Objects::FindMsg M{};
  COPY(name, M.name);
  M.obj = nullptr;
  Send(ctx, M);
  return M.obj;
}

// The name is split at its first dot: "Demo.Knob" is the object "Knob" in the library "Demo.Lib".
Objects::Object FindPublicObj(const char* name) {
  int dot = 0;
  while (name[dot] != 0 && name[dot] != '.') ++dot;
  if (name[dot] != '.') return nullptr;
  char lname[64], oname[64];
  // 59 characters, ".Lib" and the closing zero make up the 64 of lname.
  int n = dot < 59 ? dot : 59;
  std::memcpy(lname, name, static_cast<size_t>(n));
  lname[n] = 0;
  APPEND(".Lib", lname);
  int i = 0;
  const char* o = name + dot + 1;
  // A blank ends the object name, so a longer command line can be passed as it is.
  while (o[i] != 0 && o[i] != ' ' && i < 63) {
    oname[i] = o[i];
    ++i;
  }
  oname[i] = 0;
  Objects::Library L = Objects::ThisLibrary(lname);
  if (L == nullptr) return nullptr;
  // Stays negative when the dictionary does not have the name.
  INTEGER ref = -32768;
  Objects::GetRef(L->dict, oname, ref);
  if (ref < 0) return nullptr;
  Objects::Object obj = nullptr;
  L->GetObj(L, ref, obj);
  return obj;
}

// A name that is not found gives nil, which Clone passes on.
Objects::Object CopyPublicObject(const char* name, BOOLEAN deep) {
  return Clone(FindPublicObj(name), deep);
}

// The key under which lib's dictionary holds a name; -32768 without a library.
INTEGER Atom(Objects::Library lib, const char* name) {
  INTEGER key = -32768;
  if (lib != nullptr) Objects::GetKey(lib->dict, name, key);
  return key;
}

// ---------------------------------------------------------------------------
// References

void WriteRef(Files::Rider& R, Objects::Library lib, Objects::Object obj) {
  // A reference is either the single integer -1, or the object's number followed by the key of its
  // library's name in lib's dictionary. ReadRef depends on -1 having no key after it.
  if (obj == nullptr) {
    Files::WriteInt(R, -1);
    return;
  }
  if (obj->lib == nullptr) {
    Files::WriteInt(R, -1);
    if (verbose) {
      Texts::WriteString(W, "Warning: Object without library referenced in ");
      Texts::WriteString(W, LibName(lib));
      Texts::WriteLn(W);
      ToLog(W);
    }
    return;
  }
  // Another library without a name could not be found again when loading, so the reference is
  // stored as nil. This is reported even when verbose is off, because data is lost.
  if (lib == nullptr || (obj->lib != lib && obj->lib->name[0] == 0)) {
    Files::WriteInt(R, -1);
    Texts::WriteString(W, "Warning: Object belonging to private library referenced in ");
    Texts::WriteString(W, LibName(lib));
    Texts::WriteLn(W);
    ToLog(W);
    return;
  }
  Files::WriteInt(R, obj->ref);
  // The empty name stands for lib itself, so the library can be renamed without its inner
  // references breaking.
  Files::WriteInt(R, Atom(lib, obj->lib == lib ? "" : obj->lib->name));
  if (verbose && !STREQ(obj->lib->name, lib->name)) {
    Texts::WriteString(W, "Note: ");
    Texts::WriteString(W, LibName(lib));
    Texts::WriteString(W, " imports ");
    Texts::WriteString(W, obj->lib->name);
    Texts::WriteLn(W);
    ToLog(W);
  }
}

// obj is nil on every way out but success; a missing library or object is reported and loading
// goes on.
void ReadRef(Files::Rider& R, Objects::Library lib, Objects::Object& obj) {
  obj = nullptr;
  INTEGER ref = -1;
  Files::ReadInt(R, ref);
  if (ref == -1 || R.eof) return;
  INTEGER key = 0;
  Files::ReadInt(R, key);
  if (R.eof) return;
  char name[32] = {};
  // The key comes from the file, so it is looked up before it is used; an unknown one ends in the
  // "not found" warning.
  bool known = lib != nullptr && Objects::HasKey(lib->dict, key);
  if (known) Objects::GetName(lib->dict, key, name);
  Objects::Library L = nullptr;
  // An empty name is the library being loaded, as WriteRef stores it.
  if (known) L = name[0] == 0 ? lib : Objects::ThisStoredLibrary(name);
  if (L == nullptr) {
    Texts::WriteString(W, "Warning: ");
    Texts::WriteString(W, name);
    Texts::WriteString(W, " not found");
    Texts::WriteLn(W);
    ToLog(W);
    return;
  }
  if (L->GetObj != nullptr) L->GetObj(L, ref, obj);
  if (obj == nullptr) {
    Texts::WriteString(W, "Warning: Object imported from ");
    Texts::WriteString(W, name);
    Texts::WriteString(W, " does not exist (NIL pointer)");
    Texts::WriteLn(W);
    ToLog(W);
  } else if (L != lib && verbose) {
    Texts::WriteString(W, "Note: ");
    Texts::WriteString(W, LibName(lib));
    Texts::WriteString(W, " imports ");
    Texts::WriteString(W, L->name);
    Texts::WriteLn(W);
    ToLog(W);
  }
}

// ---------------------------------------------------------------------------
// Changes and cycles

Frame askingInFront = nullptr;

// Redraws part of F, given relative to its top left corner, while askingInFront names F for those
// who handle the message.
void RedrawInFront(Frame F, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
  if (w <= 0 || h <= 0 || Display::Broadcast == nullptr) return;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::area;
  D.F = F;
  D.u = u;
  D.v = v;
  D.w = w;
  D.h = h;
  D.res = -32768;
  // Remembers the former value when it is created, hence before the assignment below, and restores
  // it at the end, so that calls can nest.
  struct Asking {
    Frame old = askingInFront;
    ~Asking() { askingInFront = old; }
  } guard;
  askingInFront = F;
  Display::Broadcast(D);
}

// A frame is redrawn by a display message addressed to it. For a model an update goes to all
// frames, and those showing it must answer in their own handlers, since FrameHandler reacts only
// to frames.
void Update(Objects::Object obj) {
  if (obj == nullptr) return;
  if (auto* F = AS<Display::Frame>(obj)) {
    Display::DisplayMsg M{};
    M.device = Display::screen;
    M.id = Display::full;
    M.F = F;
    M.res = -32768;
    Display::Broadcast(M);
  } else {
    UpdateMsg M{};
    M.obj = obj;
    M.F = nullptr;
    M.res = -32768;
    Display::Broadcast(M);
  }
}

// Passes a message from a view on to its model. Nothing is sent when there is no model, when F is
// its own model, or when either is already on the path.
void ToModel(Frame F, Display::FrameMsg& M) {
  // Containers on a path are at most this many: deeper ones are refused
  // while loading.
  constexpr int kMaxPath = 4 * Objects::MaxNesting;
  Objects::Object model = F->obj;
  if (model == nullptr || model == F) return;
  // F on the path: the message came back to it through its model already.
  int n = 0;
  for (Objects::Object o = M.dlink; o != nullptr && n < kMaxPath; o = o->dlink, ++n)
    if (o == model || o == F) return;
  // F goes on the path while its model has the message, so that it does not
  // pass it on again when the model passes it back (damaged data again).
  Objects::Object fdl = F->dlink, mdl = M.dlink;
  F->dlink = M.dlink;
  M.dlink = F;
  Send(model, M);
  // Both links are restored even if the model changed them, because the sender goes on using its
  // path.
  F->dlink = fdl;
  M.dlink = mdl;
}

// Tells whether putting newobj into parent would close a circle. The parent's handler is exchanged
// for the probe and a message is sent through newobj; if it arrives at the parent, newobj already
// contains it. Handlers can also report a circle through M.found.
BOOLEAN Recursive(Objects::Object parent, Objects::Object newobj, Texts::Text text) {
  if (parent == nullptr || newobj == nullptr) return false;
  if (parent == newobj) return true;
  // A probe sent on the way (a handler that checks a structure of its own)
  // leaves the flag of this one as it found it.
  bool outer = recurse;
  recurse = false;
  Objects::Handler saved = parent->handle;
  parent->handle = &RecursiveProbe;
  RecursiveMsg M{};
  M.F = nullptr;
  M.dlink = nullptr;
  M.x = M.y = 0;
  M.res = -1;
  M.text = text;
  Send(newobj, M);
  parent->handle = saved;
  bool found = recurse || M.found;
  recurse = outer;
  return found;
}

// ---------------------------------------------------------------------------
// Creation

void GetAlias(const char* name, char* value, int cap) {
  // Gives "" for an unknown name, which CreateObject takes to mean that the name is itself a
  // generator.
  value[0] = 0;
  for (Alias a = aliases; a != nullptr; a = a->next) {
    if (STREQ(a->name, name)) {
      COPY(a->value, value, cap);
      return;
    }
  }
}

// An existing name gets the new value in its old place; a new one goes to the end.
void AddAlias(const char* name, const char* value) {
  Alias last = nullptr;
  for (Alias a = aliases; a != nullptr; a = a->next) {
    if (STREQ(a->name, name)) {
      COPY(value, a->value);
      return;
    }
    last = a;
  }
  Alias a = new AliasDesc();
  COPY(name, a->name);
  COPY(value, a->value);
  if (last == nullptr) aliases = a;
  else last->next = a;
}

namespace {

// Appends to whatever W still holds, using the message the module loader left for the last
// failure.
void CallError() {
  Texts::WriteString(W, "Call error: ");
  Texts::WriteString(W, Modules::resMsg);
  Texts::WriteLn(W);
  ToLog(W);
}

// Runs the generator of a name "Module.Proc" with an empty parameter record.
// Only commands that their module lists as generators are called: any other
// is reported as a command the module does not have. res as Tavlin.Call.
void CallGenerator(const char* gen, INTEGER& res) {
  // The name is split at its last dot, so "A.B.New" is the command "New" of the module "A.B".
  // Without a dot the command name stays empty.
  char mod[144] = {0}, cmd[144] = {0};
  int len = LEN0(gen), dot = -1;
  for (int i = 0; i < len; ++i)
    if (gen[i] == '.') dot = i;
  if (dot > 0) {
    COPY(gen, mod, dot + 1 < 144 ? dot + 1 : 144);
    COPY(gen + dot + 1, cmd);
  } else {
    COPY(gen, mod);
  }
  Modules::Module m = Modules::ThisMod(mod);
  if (Modules::res != 0) {
    res = Modules::res;
    return;
  }
  PROC p = Modules::ThisGenerator(m, cmd);
  if (Modules::res != 0 || p == nullptr) {
    // A failure without a code of its own is given 5, so the caller never takes it for success.
    res = Modules::res != 0 ? Modules::res : 5;
    return;
  }
  // The generator gets an empty record, so it cannot read the parameters of the command that is
  // running; the old record is put back once it returns.
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Par = new Tavlin::ParRec();
  p();
  Tavlin::Par = saved;
  res = 0;
}

}  // namespace

// A generator returns its object through Objects::NewObj. That is cleared first, so that an object
// left from an earlier call is not taken for the result.
Objects::Object CreateObject(const char* name) {
  Objects::NewObj = nullptr;
  char gen[64];
  GetAlias(name, gen, 64);
  // An alias is replaced once; its value is not looked up as an alias again.
  if (gen[0] == 0) COPY(name, gen);
  INTEGER res = 0;
  CallGenerator(gen, res);
  if (res != 0) {
    CallError();
    return nullptr;
  }
  Objects::Object obj = Objects::NewObj;
  if (obj == nullptr) {
    Texts::WriteString(W, name);
    Texts::WriteString(W, " is not a generator procedure or alias");
    Texts::WriteLn(W);
    ToLog(W);
  }
  return obj;
}

// Returns nil only when there is no usable view. If the model cannot be made or set, that is
// reported and the view is returned all the same.
Display::Frame CreateViewModel(const char* viewGen, const char* modelGen) {
  Objects::Object o = CreateObject(viewGen);
  if (o == nullptr) return nullptr;
  auto* F = AS<Display::Frame>(o);
  if (F == nullptr) {
    Texts::WriteString(W, viewGen);
    Texts::WriteString(W, " is not a Display.Frame generator procedure");
    Texts::WriteLn(W);
    ToLog(W);
    return nullptr;
  }
  if (modelGen == nullptr || modelGen[0] == 0) return F;
  Objects::Object model = CreateObject(modelGen);
  // Only gadget frames are given a model; for any other display frame the new model is dropped.
  if (IS<FrameDesc>(F)) {
    Objects::LinkMsg L{};
    L.id = Objects::set;
    COPY("Model", L.name);
    L.obj = model;
    L.res = -1;
    Send(F, L);
    if (L.res < 0) {
      Texts::WriteString(W, " Model could not be set");
      Texts::WriteLn(W);
      ToLog(W);
    }
  } else {
    Texts::WriteString(W, viewGen);
    Texts::WriteString(W, " is not a Gadget");
    Texts::WriteLn(W);
    ToLog(W);
  }
  return F;
}

namespace {

bool IsChar(const Texts::Scanner& S, char c) { return S.class_ == Texts::Char && S.c == c; }

// Reads the alias group at S into a list of entries; false on a syntax error.
bool ReadAliasGroup(Texts::Scanner& S, Attributes::Attr& list) {
  // Reads pairs of the form name = value up to "}". Each round begins with the name already
  // scanned and ends by scanning the next item, so S must stand on the first name at the start.
  list = nullptr;
  Attributes::Attr last = nullptr;
  for (;;) {
    if (S.eot) return false;
    if (IsChar(S, '}')) return true;
    if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
    char name[32];
    COPY(S.s, name);
    Texts::Scan(S);
    if (!IsChar(S, '=') || S.eot) return false;
    Texts::Scan(S);
    // The text ended after "=", so there is no value to take.
    if (S.eot && S.class_ == Texts::Inval) return false;
    Attributes::Attr a = nullptr;
    if (S.class_ == Texts::Name || S.class_ == Texts::String) {
      auto* v = new Attributes::StringDesc();
      COPY(S.s, v->value);
      a = v;
    } else if (S.class_ == Texts::Int) {
      auto* v = new Attributes::IntDesc();
      v->value = S.i;
      a = v;
    } else if (S.class_ == Texts::Real || S.class_ == Texts::LongReal) {
      auto* v = new Attributes::RealDesc();
      v->value = S.class_ == Texts::Real ? S.x : S.y;
      a = v;
    } else {
      return false;
    }
    COPY(name, a->name);
    // Appended at the end, which keeps the order of the text; of two equal names the later one
    // then wins in AddAlias.
    if (last == nullptr) list = a;
    else last->next = a;
    last = a;
    Texts::Scan(S);
  }
}

}  // namespace

// Adds to the aliases already there or changes them; none is removed, so running the command again
// only brings in what is new.
void LoadAliases() {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "Gadgets.Aliases");
  if (S.class_ == Texts::Inval) {
    Texts::WriteString(W, "Tavlin.Text - Gadgets.Aliases not found");
    Texts::WriteLn(W);
    ToLog(W);
  } else {
    Attributes::Attr list = nullptr;
    if (!ReadAliasGroup(S, list)) {
      Texts::WriteString(W, "Error in Gadgets.Aliases");
      Texts::WriteLn(W);
      ToLog(W);
    } else {
      for (Attributes::Attr a = list; a != nullptr; a = a->next) {
        // Numbers are read without complaint but cannot name a generator, so they are skipped.
        if (auto* v = AS<Attributes::StringDesc*>(a)) AddAlias(a->name, v->value);
      }
    }
  }
  Tavlin::OpenScanner(S, "Gadgets.Verbose");
  // Anything that begins with Y or y turns the notes on; a missing entry turns them off.
  if (S.class_ == Texts::Name || S.class_ == Texts::String) verbose = S.s[0] == 'Y' || S.s[0] == 'y';
  else verbose = false;
}

// ---------------------------------------------------------------------------
// Execution

namespace {

// What Execute changes for the time of a command, put back on every way out.
struct ExecuteState {
  LONGINT cx, cy, cw, ch;
  Objects::Object executor;
  Objects::Object dlink;
  // Saves the executor's dlink before Execute overwrites it, and lifts the clipping so that the
  // command can draw outside the area its caller was limited to.
  ExecuteState(Objects::Object ex) : executor(ex), dlink(ex != nullptr ? ex->dlink : nullptr) {
    Display::GetClip(cx, cy, cw, ch);
    Display::ResetClip();
  }
  ~ExecuteState() {
    if (par != nullptr) par->obj = nullptr;
    if (executor != nullptr) executor->dlink = dlink;
    Display::SetClip(cx, cy, cw, ch);
    executorObj = context = senderObj = receiverObj = nullptr;
    par = nullptr;
  }
};

// The frame of a command's parameters: the top of the path from start, just
// inside a viewer.
Display::Frame PathFrame(Objects::Object start) {
  // Climbs until the next step would be a viewer or the path ends. The result is nil if the object
  // reached is not a display frame.
  Objects::Object o = start;
  for (int n = 0; o->dlink != nullptr && !IS<Viewers::ViewerDesc>(o->dlink) && n < kMaxPath; ++n)
    o = o->dlink;
  return AS<Display::Frame>(o);
}

// The closing zero counts as blank as well, so loops over a string must test for it first.
bool Blank(CHAR ch) { return ORD(ch) <= ' '; }

// Copies the parameters from the macro-expanding reader into W, starting with
// ch, up to a "~" outside double quotes or the end; macros are not expanded
// inside double quotes.
void CopyParameters(Attributes::Reader& R, CHAR ch) {
  // The reader changes when a macro starts or ends. The text is finished only when the present
  // reader is at its end and there is none to go back to.
  bool quote = false;
  for (;;) {
    if (R->eot && R->next == nullptr) break;
    if (ch == '~' && !quote) break;
    Texts::Write(W, ch);
    if (ch == '"') {
      quote = !quote;
      // Expansion is switched before the next character is read, so a macro character right after
      // an opening quote is copied as it is.
      R->substitute = !quote;
    }
    Attributes::Read(R, ch);
  }
}

// Puts the parameters written into W after the text T, and makes them the
// parameters of the command.
void SetParameters(Texts::Text T) {
  // The length before appending is where the parameters begin, behind the original command text.
  par->pos = T->len;
  Texts::Append(T, W.buf);
  par->text = T;
}

void NoParameters() {
  par->text = emptyText;
  par->pos = 0;
}

}  // namespace

// Runs a command string in one of four forms. "%" runs the name without parameters and "$" passes
// the rest unexpanded; a name starting with a plain letter is taken literally and its parameters
// are expanded; anything else, such as a leading macro, is expanded to get the name as well.
void Execute(const char* cmd, Objects::Object executor, Objects::Object dlink,
             Objects::Object sender, Objects::Object receiver) {
  if (cmd == nullptr || cmd[0] == 0) return;
  int len = LEN0(cmd);
  // The closing zero is not copied: the code needs NewBytes to deliver cleared storage. The copy
  // stays valid if the command changes the string it came from.
  char* c = reinterpret_cast<char*>(NewBytes(static_cast<size_t>(len) + 1));
  std::memcpy(c, cmd, static_cast<size_t>(len));
  // Must come before the globals are set, so that they are cleared on every way out.
  ExecuteState keep(executor);
  executorObj = executor;
  context = dlink;
  senderObj = sender;
  receiverObj = receiver;
  par = new Tavlin::ParRec();
  par->obj = executor;
  Objects::Object start = dlink != nullptr ? dlink : executor;
  // Without a path the executor is its own context.
  if (dlink == nullptr) context = executor;
  Display::Frame frame = start != nullptr ? PathFrame(start) : nullptr;
  if (frame != nullptr) par->frame = frame;
  else if (Tavlin::Par != nullptr) par->frame = Tavlin::Par->frame;

  char name[128];
  int i = 0;
  if (c[0] == '%' || c[0] == '$') {
    int j = 1;
    while (c[j] != 0 && !Blank(c[j])) {
      if (i < 127) name[i++] = c[j];
      ++j;
    }
    name[i] = 0;
    if (c[0] == '%') {
      NoParameters();
    } else {
      Texts::WriteString(W, name);
      Texts::WriteString(W, c + j);
      Texts::Text T = new Texts::TextDesc();
      Texts::Open(T, "");
      Texts::Append(T, W.buf);
      par->text = T;
      // The text holds the name as well and pos points behind it: "$Demo.Run a b" gives the text
      // "Demo.Run a b" with pos 8.
      par->pos = LEN0(name);
    }
  } else if (IsLetter(c[0]) && ORD(c[0]) < 0x80) {
    int j = 0;
    while (c[j] != 0 && !Blank(c[j])) {
      if (i < 127) name[i++] = c[j];
      ++j;
    }
    name[i] = 0;
    while (c[j] != 0 && Blank(c[j])) ++j;
    if (c[j] == 0) {
      NoParameters();
    } else {
      Texts::Text T = nullptr;
      Attributes::StrToTxt(c, T);
      Attributes::Scanner S{};
      Attributes::OpenScanner(S, T, 0);
      Attributes::Scan(S);
      CHAR ch = 0;
      // The scanner has already read the character after the name into nextCh; copying starts with
      // the one after that.
      Attributes::Read(S.reader, ch);
      CopyParameters(S.reader, ch);
      SetParameters(T);
    }
  } else {
    Texts::Text T = nullptr;
    Attributes::StrToTxt(c, T);
    Attributes::Scanner S{};
    Attributes::OpenScanner(S, T, 0);
    Attributes::Scan(S);
    COPY(S.s, name);
    // The expansion gave no name, so the call below is made with an empty one and its failure is
    // reported.
    if (S.class_ != Texts::Name && S.class_ != Texts::String) name[0] = 0;
    CHAR ch = S.nextCh;
    while (Blank(ch) && !(S.reader->eot && S.reader->next == nullptr)) Attributes::Read(S.reader, ch);
    if ((S.reader->eot && S.reader->next == nullptr) || name[0] == 0) {
      NoParameters();
    } else {
      CopyParameters(S.reader, ch);
      SetParameters(T);
    }
  }
  // Set only now, when the parameters are complete, and put back by ExecuteState.
  if (executor != nullptr) executor->dlink = context;
  INTEGER res = 0;
  Tavlin::ParList p = par;
  Tavlin::Call(name, p, false, res);
  if (res != 0) CallError();
}

// Asks by message, so an attribute the object computes counts too; an empty string counts as no
// command.
BOOLEAN HasCmdAttr(Objects::Object F, const char* name) {
  if (F == nullptr) return false;
  Objects::AttrMsg M{};
  Objects::Stamp(M);
  M.id = Objects::get;
  COPY(name, M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  M.dlink = nullptr;
  Send(F, M);
  return M.res >= 0 && M.class_ == Objects::String && M.s[0] != 0;
}

void ExecuteAttr(Objects::Object F, const char* name, Objects::Object dlink,
                 Objects::Object sender, Objects::Object receiver) {
  if (F == nullptr) return;
  Objects::AttrMsg M{};
  Objects::Stamp(M);
  M.id = Objects::get;
  COPY(name, M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  Send(F, M);
  if (M.res >= 0 && M.class_ == Objects::String && M.s[0] != 0) {
    char cmd[64];
    // Copied out of the message before the command runs.
    COPY(M.s, cmd);
    Execute(cmd, F, dlink, sender, receiver);
  }
}

// ---------------------------------------------------------------------------
// Macros

namespace {

// Reads a name of letters, digits and "." from R with expansion off; the
// character that ends it is consumed.
void ReadMacroName(Attributes::Reader& R, CHAR& ch, char* name, int cap) {
  // Characters beyond cap are read but dropped, so the reader still ends up behind the whole name.
  int n = 0;
  while (IsLetter(ch) || IsDigit(ch) || ch == '.') {
    if (n < cap - 1) name[n++] = ch;
    if (R->eot && R->next == nullptr) break;
    Attributes::Read(R, ch);
  }
  name[n] = 0;
}

// Reads with substitution off, restoring the flag of the reader it began on.
struct NoSubstitution {
  // Reading can move R on to another reader, so the first one is remembered here together with its
  // flag.
  Attributes::Reader r;
  BOOLEAN was;
  explicit NoSubstitution(Attributes::Reader R) : r(R), was(R->substitute) { r->substitute = false; }
  ~NoSubstitution() { r->substitute = was; }
};

void ReadName(Attributes::Reader& R, char* name, int cap) {
  NoSubstitution off(R);
  CHAR ch = 0;
  Attributes::Read(R, ch);
  ReadMacroName(R, ch, name, cap);
}

// Gives each expansion a text of its own, as the next macro empties mW again.
Texts::Text Expansion() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, mW.buf);
  return T;
}

// Expands "&Object.Attribute". Every further "&" starts the search one step higher on the path:
// "&&Slider.Value" looks for "Slider" from context->dlink and writes its "Value".
void ExpandAnd(Attributes::Reader& R) {
  NoSubstitution off(R);
  Objects::Object lookup = context;
  CHAR ch = 0;
  Attributes::Read(R, ch);
  while (ch == '&') {
    // Surplus "&" stay at the top of the path.
    if (lookup != nullptr && lookup->dlink != nullptr) lookup = lookup->dlink;
    Attributes::Read(R, ch);
  }
  char name[64];
  ReadMacroName(R, ch, name, 64);
  if (name[0] == 0) return;
  int dot = -1;
  for (int i = 0; name[i] != 0; ++i)
    if (name[i] == '.') dot = i;
  if (dot < 0) {
    Texts::WriteLn(WW);
    Texts::WriteString(WW, "Syntax error: ");
    Texts::WriteString(WW, name);
    Texts::WriteLn(WW);
    ToLog(WW);
    return;
  }
  name[dot] = 0;
  Objects::Object obj = FindObj(lookup, name);
  if (obj == nullptr) {
    Texts::WriteLn(WW);
    Texts::WriteString(WW, "Object not found: ");
    Texts::WriteString(WW, name);
    Texts::WriteLn(WW);
    ToLog(WW);
    return;
  }
  Attributes::WriteAttr(obj, name + dot + 1, mW);
}

}  // namespace

// Looks up an attribute according to the macro character and returns it as a text to be read from
// its beginning. A failed lookup gives an empty text and not nil.
void StandardMacros(CHAR ch, Attributes::Reader& R, Texts::Text& T, LONGINT& beg) {
  if (ch == 0) return;
  Texts::OpenBuf(mW.buf);
  char name[64];
  switch (ch) {
    case '&': ExpandAnd(R); break;
    case '#':
      ReadName(R, name, 64);
      Attributes::WriteAttr(executorObj, name, mW);
      break;
    case '!':
      // Without a sender the name after "!" is not read and stays in the parameters.
      if (senderObj == nullptr) break;
      ReadName(R, name, 64);
      // Several senders are chained by slink, and their values follow each other separated by
      // blanks.
      for (Objects::Object o = senderObj; o != nullptr; o = o->slink) {
        Attributes::WriteAttr(o, name, mW);
        Texts::Write(mW, ' ');
      }
      Texts::Write(mW, ' ');
      break;
    // Gives a double quote, which lets a command stored inside quotes contain quotes itself.
    case '\'': Texts::Write(mW, '"'); break;
    case '?':
      ReadName(R, name, 64);
      Attributes::WriteAttr(receiverObj, name, mW);
      break;
    default: break;
  }
  T = Expansion();
  beg = 0;
}

namespace {

struct ObjSelection {
  Objects::Object objs = nullptr;
  LONGINT time = -1;
  Display::Frame sel = nullptr;
};

// The time stays -1 when no container answers the broadcast.
ObjSelection GetObjSelection() {
  Display::SelectMsg M{};
  M.id = Display::get;
  M.F = nullptr;
  M.time = -1;
  M.sel = nullptr;
  M.obj = nullptr;
  M.res = -32768;
  Display::Broadcast(M);
  ObjSelection s;
  s.time = M.time;
  s.objs = M.obj;
  s.sel = M.sel;
  return s;
}

bool Separator(CHAR ch) { return ch == ' ' || ch == 0x09 || ch == 0x0D; }

// The selected stretch from beg, with macros expanded outside double quotes,
// completed to the end of the word or quoted string the selection ends in.
Texts::Text CopySelection(Texts::Text text, LONGINT beg, LONGINT end) {
  // Selecting "Edit.Open De" in "Edit.Open Demo.Text" gives the whole "Edit.Open Demo.Text". If
  // the last selected character is a separator, copying ends exactly at end.
  CHAR last = 0;
  if (end > beg) {
    Texts::Reader r;
    Texts::OpenReader(r, text, end - 1);
    Texts::Read(r, last);
  }
  bool endsInSeparator = Separator(last);
  Attributes::Reader R2 = nullptr;
  Attributes::OpenReader(R2, text, beg);
  // Set after the reader is opened, so that a "^" within the selection expands to nothing instead
  // of to the selection again.
  uparrowdone = true;
  Attributes::Reader base = R2;
  Texts::OpenBuf(mW.buf);
  bool quote = false;
  for (;;) {
    // Positions can be compared only while reading the selected text itself; inside an expansion
    // the position belongs to another text.
    bool past = R2 == base && Texts::Pos(base->reader) >= end;
    if (past && endsInSeparator) break;
    CHAR ch = 0;
    Attributes::Read(R2, ch);
    if (R2->eot && R2->next == nullptr) break;
    // Beyond the end, a separator inside an open quote does not stop the copying; the quoted
    // string is completed first.
    if (past && !quote && Separator(ch)) break;
    if (ch == '"') {
      quote = !quote;
      R2->substitute = !quote;
    }
    Texts::SetFont(mW, R2->lib);
    Texts::Write(mW, ch);
  }
  Texts::SetFont(mW, Fonts::Default);
  // Keeps the selection apart from what follows the "^".
  Texts::Write(mW, ' ');
  return Expansion();
}

}  // namespace

// Replaces "^" by the latest selection: with a name after it, by that attribute of the selected
// gadgets if they were selected last, else by the selected text. A nil T means no expansion.
void UpArrowMacro(CHAR ch, Attributes::Reader& R, Texts::Text& T, LONGINT& beg) {
  if (ch == 0) {
    // A call with ch = 0 allows the next "^" again.
    uparrowdone = false;
    return;
  }
  if (ch != '^') return;
  T = nullptr;
  beg = 0;
  if (uparrowdone) return;
  uparrowdone = true;
  char name[64] = {};
  {
    NoSubstitution off(R);
    CHAR c = 0;
    Attributes::Read(R, c);
    if (IsLetter(c)) {
      int n = 0;
      while (IsLetter(c) || c == '.') {
        if (n < 63) name[n++] = c;
        if (R->eot && R->next == nullptr) break;
        Attributes::Read(R, c);
      }
      name[n] = 0;
    }
  }
  Texts::Text text = nullptr;
  LONGINT tbeg = 0, tend = 0, ttime = -1;
  Tavlin::GetSelection(text, tbeg, tend, ttime);
  ObjSelection os = GetObjSelection();
  // With objects selected at time 500 and text at 300, "^Value" gives the "Value" of each gadget;
  // a plain "^" still gives the text.
  if (os.time > ttime && os.objs != nullptr && name[0] != 0) {
    if (os.time <= 0) return;
    Texts::OpenBuf(mW.buf);
    for (Objects::Object o = os.objs; o != nullptr; o = o->slink) {
      if (!IS<FrameDesc>(o)) continue;
      Attributes::WriteAttr(o, name, mW);
      Texts::Write(mW, ' ');
    }
    T = Expansion();
  } else if (ttime > 0 && text != nullptr) {
    T = CopySelection(text, tbeg, tend);
  }
}

// ---------------------------------------------------------------------------
// Display messages

void ModifySize(Display::Frame F, INTEGER W, INTEGER H) {
  // Nothing is sent for an unchanged size.
  if (F == nullptr || (F->W == W && F->H == H)) return;
  Display::ModifyMsg M{};
  Objects::Stamp(M);
  M.id = Display::extend;
  M.mode = Display::state;
  M.F = F;
  M.X = F->X;
  // The top edge stays in place: from Y = 10 and H = 30, a new height of 20 gives Y = 20, and both
  // rectangles end at 40.
  M.Y = static_cast<INTEGER>(F->Y + F->H - H);
  M.W = W;
  M.H = H;
  M.dX = 0;
  M.dY = static_cast<INTEGER>(F->H - H);
  M.dW = static_cast<INTEGER>(W - F->W);
  M.dH = static_cast<INTEGER>(H - F->H);
  M.dlink = nullptr;
  M.x = M.y = 0;
  M.res = -1;
  // Sent to F directly with an empty path and in state mode, so Adjust changes the rectangle
  // without drawing.
  Send(F, M);
}

// The mask is dropped before drawing, since it was made for the old rectangle; drawing then
// fetches a new one. If the rectangle is unchanged the mask is kept.
void Adjust(Display::Frame F, Display::ModifyMsg& M) {
  if (M.X != F->X || M.Y != F->Y || M.W != F->W || M.H != F->H) {
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
    if (auto* G = AS<Frame>(F)) DropMask(G);
  }
  // A frame without extent has nothing to draw.
  if (M.mode == Display::display && F->W >= 1 && F->H >= 1) {
    Display::DisplayMsg D{};
    Objects::Stamp(D);
    D.device = Display::screen;
    D.id = Display::full;
    D.F = F;
    D.x = M.x;
    D.y = M.y;
    D.dlink = M.dlink;
    D.res = -1;
    Send(F, D);
  }
}

// Names no target frame, so a container that is willing takes the object. Nil is ignored, which
// Insert and Copy use.
void Integrate(Objects::Object obj) {
  if (obj == nullptr) return;
  Display::ConsumeMsg M{};
  M.id = Display::integrate;
  M.F = nullptr;
  M.obj = obj;
  M.res = -32768;
  Display::Broadcast(M);
}

// Unlike Drop this goes straight to F with an empty path, and it cuts obj from any list it was on.
void Consume(Display::Frame F, Objects::Object obj, INTEGER u, INTEGER v) {
  if (F == nullptr || obj == nullptr) return;
  obj->slink = nullptr;
  Display::ConsumeMsg M{};
  M.id = Display::drop;
  M.F = F;
  M.obj = obj;
  M.u = u;
  M.v = v;
  M.dlink = nullptr;
  M.x = M.y = 0;
  M.res = -1;
  Send(F, M);
}

// F is nil when no frame lies at the point.
void ThisFrame(INTEGER X, INTEGER Y, Display::Frame& F, INTEGER& u, INTEGER& v) {
  Display::LocateMsg M{};
  M.X = X;
  M.Y = Y;
  M.F = nullptr;
  M.loc = nullptr;
  M.res = -32768;
  Display::Broadcast(M);
  F = M.loc;
  u = M.u;
  v = M.v;
}

// Gives both results or neither: an answer without objects counts as no selection.
void GetSelection(Objects::Object& objs, LONGINT& time) {
  ObjSelection s = GetObjSelection();
  if (s.time >= 0 && s.objs != nullptr) {
    objs = s.objs;
    time = s.time;
  } else {
    objs = nullptr;
    time = -1;
  }
}

// ---------------------------------------------------------------------------
// Printer units

INTEGER P(LONGINT x) {
  // Without a printer unit there is nothing to scale by.
  if (Printer::Unit <= 0) return static_cast<INTEGER>(x);
  // Multiplied in HUGEINT, as the product of a coordinate and a unit can exceed the smaller types.
  // With units of 10000 and 4000, 3 becomes 30000 / 4000 = 7.
  return static_cast<INTEGER>(DIV<HUGEINT>(static_cast<HUGEINT>(x) * Display::Unit, Printer::Unit));
}

// ---------------------------------------------------------------------------
// Routing through a view

void Send(View V, INTEGER x, INTEGER y, Display::Frame F, Display::FrameMsg& M) {
  // Hands M to F inside V. During the call V is on the path and knows its place, which is what the
  // mask makers read. The old values come back afterwards, so a view can be on its way in several
  // messages at once.
  Objects::Object mdlink = M.dlink, vdlink = V->dlink;
  INTEGER ax = V->absX, ay = V->absY;
  V->dlink = M.dlink;
  M.dlink = V;
  V->absX = x;
  V->absY = y;
  if (F != nullptr && F->handle != nullptr) F->handle(F, M);
  M.dlink = mdlink;
  V->dlink = vdlink;
  V->absX = ax;
  V->absY = ay;
}

// The first half of what Send does, for callers that address their contents themselves. It leaves
// absX and absY alone: the caller sets them before sending anything on.
void Push(Stack& S, View V, Display::FrameMsg& M) {
  S.Mdlink = M.dlink;
  S.Vdlink = V->dlink;
  S.absX = V->absX;
  S.absY = V->absY;
  V->dlink = M.dlink;
  M.dlink = V;
}

// Must get the same S, V and M as its Push, in reverse order when several are nested.
void Pop(Stack& S, View V, Display::FrameMsg& M) {
  M.dlink = S.Mdlink;
  V->dlink = S.Vdlink;
  V->absX = S.absX;
  V->absY = S.absY;
}

// ---------------------------------------------------------------------------
// Commands

namespace {

// Leaves the first parameter scanned in S; false when no command parameters are at hand.
bool OpenParameters(Attributes::Scanner& S) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
  return true;
}

// S has scanned an item; true when the next item begins on the same line.
// An optional item on a later line belongs to the next command of the text
// (a tool text holds one command a line).
bool NextOnSameLine(Attributes::Scanner& S) {
  // Only characters of a font can be blanks; where the library is not a font, the text holds an
  // object.
  while (!S.reader->eot && (S.reader->lib == nullptr || IS<Fonts::FontDesc>(S.reader->lib)) &&
         (S.nextCh == ' ' || S.nextCh == 0x09)) {
    Attributes::Read(S.reader, S.nextCh);
  }
  bool font = S.reader->lib == nullptr || IS<Fonts::FontDesc>(S.reader->lib);
  // The end of the text also gives true; the scan that follows then finds no name.
  return S.reader->eot || !font || (S.nextCh != 0x0D && S.nextCh != 0x0A);
}

bool IsNameOrString(const Attributes::Scanner& S) {
  return S.class_ == Texts::Name || S.class_ == Texts::String;
}

// model is set in every case, nil included.
bool HasModel(Display::Frame F, Objects::Object& model) {
  auto* G = AS<Frame>(F);
  model = G != nullptr ? G->obj : nullptr;
  return model != nullptr;
}

void LogLine(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  ToLog(W);
}

// The value of an attribute set from the scanner's token: name or string,
// integer, and "Yes"/"No" as booleans; reals too when withReals.
bool ValueFromToken(const Attributes::Scanner& S, Objects::AttrMsg& M, bool withReals) {
  // "Yes" and "No" become booleans, so a string attribute cannot be given either word this way.
  if (IsNameOrString(S)) {
    if (STREQ(S.s, "Yes") || STREQ(S.s, "No")) {
      M.class_ = Objects::Bool;
      Strings::StrToBool(S.s, M.b);
    } else {
      M.class_ = Objects::String;
      COPY(S.s, M.s);
    }
  } else if (S.class_ == Texts::Int) {
    M.class_ = Objects::Int;
    M.i = S.i;
  } else if (withReals && S.class_ == Texts::Real) {
    M.class_ = Objects::Real;
    M.x = S.x;
  } else if (withReals && S.class_ == Texts::LongReal) {
    M.class_ = Objects::LongReal;
    M.y = S.y;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void Insert() {
  Attributes::Scanner S{};
  if (!OpenParameters(S) || S.class_ != Texts::Name) return;
  char viewGen[32], modelGen[32];
  COPY(S.s, viewGen);
  // Must be asked before the next scan, which would pass over the line end.
  bool sameLine = NextOnSameLine(S);
  Attributes::Scan(S);
  if (sameLine && S.class_ == Texts::Name) {
    COPY(S.s, modelGen);
    Display::Frame F = CreateViewModel(viewGen, modelGen);
    Integrate(F);
    Objects::Object model = nullptr;
    // The view is on the display only after Integrate, so the update comes afterwards to make it
    // show its model.
    if (F != nullptr && HasModel(F, model)) Update(model);
  } else {
    Integrate(CreateViewModel(viewGen, ""));
  }
  // Lets go of the last generated object.
  Objects::NewObj = nullptr;
}

// Replaces every selected frame by a new view of the given kind that takes over place and model,
// and the size too unless the new one is fixed.
void Change() {
  ObjSelection sel = GetObjSelection();
  if (sel.time < 1) return;
  Attributes::Scanner S{};
  if (!OpenParameters(S) || S.class_ != Texts::Name) return;
  char viewGen[32];
  COPY(S.s, viewGen);
  Display::Frame N = CreateViewModel(viewGen, "");
  if (N == nullptr || !IS<Display::FrameDesc>(sel.objs)) return;
  int n = 0;
  for (Objects::Object s = sel.objs; s != nullptr && n < kMaxPath; ++n) {
    // Read before the old frame is removed, since its slink may change when it leaves the
    // container.
    Objects::Object next = s->slink;
    auto* old = AS<Display::Frame>(s);
    if (old != nullptr) {
      N->X = old->X;
      N->Y = old->Y;
      auto* NG = AS<Frame>(N);
      auto* OG = AS<Frame>(old);
      if (NG != nullptr && OG != nullptr) {
        NG->obj = OG->obj;
        if (!IN(fixedSize, NG->state)) {
          N->W = old->W;
          N->H = old->H;
        }
      }
      Display::ControlMsg C{};
      C.id = Display::remove;
      C.F = old;
      C.res = -32768;
      // The old frame is removed first, so both never stand in the container together.
      Display::Broadcast(C);
      Display::ConsumeMsg D{};
      D.id = Display::drop;
      D.F = sel.sel;
      D.obj = N;
      D.u = N->X;
      D.v = N->Y;
      D.res = -32768;
      Display::Broadcast(D);
      Objects::Object model = nullptr;
      if (HasModel(N, model)) Update(model);
    }
    s = next;
    if (s == nullptr) break;
    // Each frame needs a view of its own; the next is made only when another frame follows.
    N = CreateViewModel(viewGen, "");
    if (N == nullptr) break;
  }
}

namespace {

bool OnList(Objects::Object list, Objects::Object o) {
  for (; list != nullptr; list = list->slink) {
    if (list == o) return true;
  }
  return false;
}

}  // namespace

void Copy() {
  ObjSelection sel = GetObjSelection();
  if (sel.time < 1) return;
  Objects::CopyMsg C{};
  // One stamp serves the whole selection, so objects that share a part also share its copy.
  Objects::Stamp(C);
  C.id = Objects::deep;
  Objects::Object list = nullptr;
  int n = 0;
  for (Objects::Object s = sel.objs; s != nullptr && n < kMaxPath; s = s->slink, ++n) {
    C.obj = nullptr;
    Send(s, C);
    // One copy answers every object that leads to it (a game's field answers
    // for its views): it goes on the list once, or the list would loop.
    if (C.obj == nullptr || OnList(list, C.obj)) continue;
    // Put in front, so the copies are chained in reverse order of the selection.
    C.obj->slink = list;
    list = C.obj;
  }
  Integrate(list);
}

void ChangeAttr() {
  Attributes::Scanner S{};
  if (!OpenParameters(S) || !IsNameOrString(S)) return;
  Objects::AttrMsg A{};
  COPY(S.s, A.name);
  Attributes::Scan(S);
  // Real numbers are refused here, unlike in Set.
  if (!ValueFromToken(S, A, false)) return;
  ObjSelection sel = GetObjSelection();
  if (sel.time <= 0) {
    LogLine("No selection");
    return;
  }
  int n = 0;
  for (Objects::Object s = sel.objs; s != nullptr && n < kMaxPath; s = s->slink, ++n) {
    // Each object gets a fresh message, as the last one may have changed it.
    Objects::AttrMsg M = A;
    M.id = Objects::set;
    M.res = -1;
    M.stamp = 0;
    M.dlink = nullptr;
    Send(s, M);
    if (M.res == -1) LogLine("Attribute not set");
  }
  UpdateMsg U{};
  // Carries the whole chain, in which every frame looks for itself; one message redraws the
  // selection.
  U.obj = sel.objs;
  U.F = nullptr;
  U.res = -32768;
  Display::Broadcast(U);
}

// Each leading dot of the name climbs one step from the command's context: "..Slider.Value 5"
// starts two steps up, finds "Slider" and sets its "Value" to the integer 5.
void Set() {
  Attributes::Scanner S{};
  if (!OpenParameters(S) || !IsNameOrString(S)) return;
  char full[64];
  COPY(S.s, full);
  const char* f = full;
  while (*f == '.') {
    if (context != nullptr && context->dlink != nullptr) context = context->dlink;
    ++f;
  }
  Objects::AttrMsg A{};
  Attributes::Scan(S);
  if (!ValueFromToken(S, A, true)) return;
  int dot = -1;
  for (int i = 0; f[i] != 0; ++i)
    if (f[i] == '.') dot = i;
  if (dot < 0) return;
  char objName[64];
  // The limit of dot + 1 characters includes the closing zero, so just the part before the dot is
  // copied.
  COPY(f, objName, dot + 1);
  COPY(f + dot + 1, A.name);
  Objects::Object obj = FindObj(context, objName);
  if (obj == nullptr) return;
  A.id = Objects::set;
  A.res = -1;
  Send(obj, A);
  if (A.res != -1) Update(obj);
  else LogLine("Attribute not set");
}

void Link() {
  Attributes::Scanner S{};
  if (!OpenParameters(S) || !IsNameOrString(S)) return;
  char gen[64];
  COPY(S.s, gen);
  ObjSelection sel = GetObjSelection();
  Objects::Object model = CreateObject(gen);
  if (model == nullptr || sel.time < 1) return;
  // The new model goes into the library of the first selected object, so that references to it can
  // be stored.
  if (sel.objs != nullptr && sel.objs->lib != nullptr) {
    Objects::BindMsg B{};
    B.lib = sel.objs->lib;
    Send(model, B);
  }
  int n = 0;
  // All selected gadgets get the same model and so show the same value.
  for (Objects::Object s = sel.objs; s != nullptr && n < kMaxPath; s = s->slink, ++n) {
    if (!IS<FrameDesc>(s)) continue;
    Objects::LinkMsg L{};
    L.id = Objects::set;
    COPY("Model", L.name);
    L.obj = model;
    L.res = -1;
    Send(s, L);
    if (L.res < 0) LogLine(" Model could not be set");
  }
  Update(model);
}

void Log() { ToLog(W); }

void Body() {
  if (done) return;
  // Set at once, so that a module started below that calls back here does not begin again.
  done = true;
  Files::Body();
  Objects::Body();
  Display::Body();
  Input::Body();
  Modules::Body();
  Texts::Body();
  Tavlin::Body();
  Viewers::Body();
  Strings::Body();
  Links::Body();
  Attributes::Body();
  Display3::Body();
  Effects::Body();
  Printer::Body();
  Printer3::Body();
  // The writers must be open before LoadAliases, which can already write to the log.
  Texts::OpenWriter(W);
  Texts::OpenWriter(WW);
  Texts::OpenWriter(mW);
  emptyText = new Texts::TextDesc();
  Texts::Open(emptyText, "");
  aliases = nullptr;
  LoadAliases();
  if (Display::Width < 800) LogLine("Higher resolution recommended for Gadgets");
  Attributes::AddMacro('&', &StandardMacros);
  Attributes::AddMacro('#', &StandardMacros);
  Attributes::AddMacro('!', &StandardMacros);
  Attributes::AddMacro('\'', &StandardMacros);
  Attributes::AddMacro('^', &UpArrowMacro);
  framehandle = &FrameHandler;
  objecthandle = &ObjectHandler;
  MakeMask = &StandardMakeMask;
  MakePrinterMask = &StandardMakePrinterMask;
  Tavlin::Collect();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Insert", &Insert}, {"Change", &Change},
                                   {"Copy", &Copy},     {"ChangeAttr", &ChangeAttr},
                                   {"Set", &Set},       {"Link", &Link},
                                   {"LoadAliases", &LoadAliases}, {"Log", &Log}};
  // Body is passed along with the table, since the commands need what it sets up.
  return CommandLookup(name, &Body, table);
}

}  // namespace Gadgets
