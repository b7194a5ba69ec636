/*
 * Fold gadgets for texts: an embedded outline hides the stretch behind it, up to and including its
 * matching end outline, in its own buffer, and puts it back when opened. A middle click reaches
 * Fold through OutlineHandler, and Fold picks the direction from the mode; the whole-text commands
 * reach the same closing and opening routines through ExpandAll and CollapseFromTo. Search and
 * replace unfold the closed folds from the start position on, search the plain text, fold them
 * again and leave open just those around the find. The pattern, its time stamp and the replacement
 * text live in inf and carry over from one command to the next. Body must run first, since it sets
 * the handler given to each new outline and the scratch text and buffer.
 */
#include "textgadgets/Outlines.hpp"

#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Out.hpp"
#include "texts/Tavlin.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextGadgets0.hpp"

namespace Outlines {

Objects::Handler handle;
// Scratch text in which New builds an end outline, to lift it into a buffer; emptied at the start
// of each use.
Texts::Text insertT;
// Scratch copy of a hidden stretch while StoreOutline writes it, so that the gadget's own buffer
// stays with the gadget.
Texts::Buffer saveB;
// Search state. lTime is the time of the selection last used as pattern, find or replacement;
// replace() takes a selection newer than that as new replacement text.
FindInfo inf;
Display::BroadcastProc oldBroadcast;

namespace {

bool done;
// The older form begins with the mode itself, which is not negative; so the sign of the first
// integer tells the two forms apart.
constexpr INTEGER newForm = -1;  // marks the stored form with a mode after it
// FirstOf compares with this value before it looks at the bits, so outlines with a mode outside 0
// .. 31 match as well.
constexpr SET anyMode = ~SET(0);

using Messages::Send;

// The elements point to collected objects. The allocator keeps the vector's storage visible to the
// collector; with the standard one an outline held only in such a list could be reclaimed.
template <typename T>
using List = std::vector<T, traceable_allocator<T>>;

// When nothing matches, o is null and pos is -1.
struct Found {
  Outline o;
  LONGINT pos;
};

Outline AsOutline(Objects::Object o) { return AS<Outline>(o); }

// Calls visit(object, position) for the embedded objects of T from from on,
// in order, while it returns true.
template <typename Visit>
void EachObj(Texts::Text T, LONGINT from, Visit visit) {
  if (T == nullptr) return;
  Texts::Finder F;
  Texts::OpenFinder(F, T, from);
  for (;;) {
    // The position is read before FindObj, which moves the finder on. The visitors in this module
    // only take notes; T is changed after the walk has ended, as edits would shift the positions
    // still to come.
    LONGINT p = F.pos;
    Objects::Object o = nullptr;
    Texts::FindObj(F, o);
    if (F.eot) return;
    if (o == nullptr || p < from) continue;
    if (!visit(o, p)) return;
  }
}

// The first outline from from on whose mode is in modes.
Found FirstOf(Texts::Text T, LONGINT from, SET modes) {
  Found f{nullptr, -1};
  EachObj(T, from, [&](Objects::Object o, LONGINT p) {
    Outline O = AsOutline(o);
    if (O == nullptr) return true;
    // The range is tested before IN because a set has bits for 0 .. 31 only.
    if (modes != anyMode && (O->mode < 0 || O->mode > 31 || !IN(O->mode, modes))) return true;
    f = {O, p};
    return false;
  });
  return f;
}

Texts::Buffer NewBuf() {
  auto* B = new Texts::BufDesc;
  Texts::OpenBuf(B);
  return B;
}

// Display.Broadcast silenced while a guard lives, put back on every way out.
struct Silence {
  // Each guard keeps the procedure it found, so nested guards unwind in the right order.
  Display::BroadcastProc saved;
  Silence() : saved(Display::Broadcast) {
    oldBroadcast = saved;
    Display::Broadcast = &NoBroadcast;
  }
  ~Silence() { Display::Broadcast = saved; }
};

}  // namespace

// ---- The gadget

Outline MakeOutline(INTEGER mode) {
  // A closed outline made here has no buffer yet; Open then supplies the missing end outline
  // itself. The length 1 stands for that end outline.
  auto* F = new OutlineDesc;
  F->mode = mode;
  F->len = 1;
  F->buf = nullptr;
  F->W = outlineW;
  F->H = outlineH;
  F->state = SETOF(Gadgets::fixedSize);
  F->handle = handle;
  return F;
}

void NewOutline() { Objects::NewObj = MakeOutline(modeNew); }

// Makes a closed fold with nothing in it but its end outline, so buf holds exactly one element.
// The outline goes through insertT because a buffer is filled from a text.
void New() {
  Outline F = MakeOutline(modeClosed);
  Texts::Delete(insertT, 0, insertT->len);
  Ins(insertT, 0, MakeOutline(modeEnd));
  F->buf = NewBuf();
  Texts::Save(insertT, 0, 1, F->buf);
  F->len = 1;
  Objects::NewObj = F;
}

void Attr(Outline F, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      // Also the answer for outlines made by New: loading needs only a bare gadget, as LoadOutline
      // fills in mode, length and hidden text.
      Messages::Answer(M, "Outlines.NewOutline");
    } else if (STREQ(M.name, "LineupHY")) {
      Messages::Answer(M, LONGINT(0));
    } else if (STREQ(M.name, "Cmd")) {
      Gadgets::framehandle(F, M);
      // A negative res means that the frame has no such attribute; it then reads as an empty
      // command instead of an unknown one.
      if (M.res < 0) Messages::Answer(M, "");
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) M.Enum("Cmd");
    Gadgets::framehandle(F, M);
  }
}

void CopyOutline(Objects::CopyMsg& M, Outline from, Outline to) {
  Gadgets::CopyFrame(M, from, to);
  to->mode = from->mode;
  to->len = from->len;
  // The copy gets a buffer of its own. With a shared one, opening one of the two would insert the
  // very buffer that the other still relies on.
  to->buf = nullptr;
  if (from->buf != nullptr) {
    to->buf = NewBuf();
    Texts::Copy(from->buf, to->buf);
  }
}

// Draws the triangle as d + 1 columns, each 2 wide, centred on the same line. Size 8 gives d = 4
// and k = 9: pointing right, the heights are 9, 7, 5, 3, 1 with bottoms y .. y + 4; pointing left,
// 1, 3, 5, 7, 9 with bottoms y + 4 down to y.
void DTriangle(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, BOOLEAN right) {
  INTEGER d = DIV<INTEGER>(size, 2), k = INTEGER(2 * d + 1);
  for (INTEGER i = 0; i <= d; ++i) {
    INTEGER h = right ? INTEGER(k - 2 * i) : INTEGER(2 * i + 1);
    INTEGER b = right ? INTEGER(y + i) : INTEGER(y + DIV<INTEGER>(k, 2) - i);
    Display3::ReplConst(M, Display3::black, INTEGER(x + 2 * i), b, 2, h, Display::replace);
  }
}

// The sign fills the middle half of the box, a quarter in from each side. Modes without a branch
// here show the bare background.
void RestoreOutline(Outline F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::ReplConst(M, Display3::groupC, x, y, w, h, Display::replace);
  INTEGER a = INTEGER(x + DIV<INTEGER>(w, 4)), b = INTEGER(y + DIV<INTEGER>(h, 4));
  if (F->mode == modeClosed)
    Display3::ReplConst(M, Display3::black, a, b, DIV<INTEGER>(w, 2), DIV<INTEGER>(h, 2), Display::replace);
  else if (F->mode == modeOpen) DTriangle(M, a, b, DIV<INTEGER>(h, 2), true);
  else if (F->mode == modeEnd) DTriangle(M, a, b, DIV<INTEGER>(h, 2), false);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, 15, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

INTEGER P(INTEGER x) { return Gadgets::P(x); }

// Same geometry as DTriangle in printer units. The columns stay 2 wide, so a larger size gives
// more of them: size 24 gives 13 columns.
void PTriangle(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, BOOLEAN right) {
  INTEGER d = DIV<INTEGER>(size, 2), k = INTEGER(2 * d + 1);
  for (INTEGER i = 0; i <= d; ++i) {
    INTEGER h = right ? INTEGER(k - 2 * i) : INTEGER(2 * i + 1);
    INTEGER b = right ? INTEGER(y + i) : INTEGER(y + DIV<INTEGER>(k, 2) - i);
    Printer3::ReplConst(M, Display3::black, INTEGER(x + 2 * i), b, 2, h, Display::replace);
  }
}

void PrintOutline(Outline F, Display::DisplayMsg& M) {
  // The message's position is used as it comes; only the gadget's width and height are converted
  // by P.
  INTEGER x = M.x, y = M.y;
  Display3::Mask mask = nullptr;
  Gadgets::MakePrinterMask(F, x, y, M.dlink, mask);
  INTEGER w = P(F->W), h = P(F->H);
  Printer3::ReplConst(mask, Display3::textbackC, x, y, w, h, Display::replace);
  INTEGER a = INTEGER(x + DIV<INTEGER>(w, 4)), b = INTEGER(y + DIV<INTEGER>(h, 4));
  if (F->mode == modeOpen) PTriangle(mask, a, b, DIV<INTEGER>(h, 2), true);
  else if (F->mode == modeEnd) PTriangle(mask, a, b, DIV<INTEGER>(h, 2), false);
  else if (F->mode == modeClosed)
    Printer3::ReplConst(mask, Display3::black, a, b, DIV<INTEGER>(w, 2), DIV<INTEGER>(h, 2), Display::replace);
}

// ---- Folding

void Ins(Texts::Text T, LONGINT pos, Objects::Object obj) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, obj);
  Texts::Insert(T, pos, W.buf);
}

// Asks F for its "Model" link. The result is null when F is null, does not answer, or is linked to
// something other than a text.
Texts::Text GetText(Objects::Object F) {
  if (F == nullptr) return nullptr;
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.obj = nullptr;
  L.res = -1;
  Objects::Stamp(L);
  Send(F, L);
  return AS<Texts::Text>(L.obj);
}

// The neighbour may be any embedded object, not just an outline. prev is null and prevPos -1 both
// when obj is the first object and when it is not in T.
void FindBefore(Texts::Text T, Objects::Object obj, Objects::Object& prev, LONGINT& prevPos) {
  prev = nullptr;
  prevPos = -1;
  Objects::Object last = nullptr;
  LONGINT lastPos = -1;
  bool found = false;
  EachObj(T, 0, [&](Objects::Object o, LONGINT p) {
    if (o == obj) {
      found = true;
      return false;
    }
    last = o;
    lastPos = p;
    return true;
  });
  if (!found) return;
  prev = last;
  prevPos = lastPos;
}

// F stands at pos and opens level 1; each open outline adds a level and each end outline takes one
// away. With F at 0, an open outline at 2 and ends at 4 and 6, n runs 1, 2, 1, 0, so [1, 7) is
// hidden. Closed outlines do not count, as their end is in their own buffer.
void CloseForward(Outline F, Texts::Text T, LONGINT pos) {
  F->len = 0;
  LONGINT n = 1, e = -1;
  EachObj(T, pos + 1, [&](Objects::Object o, LONGINT p) {
    Outline O = AsOutline(o);
    if (O == nullptr) return true;
    if (O->mode == modeOpen) {
      ++n;
    } else if (O->mode == modeEnd && --n == 0) {
      e = p;
      return false;
    }
    return true;
  });
  // No matching end: text and mode stay as they are, only len is left at 0.
  if (e < 0) return;
  F->buf = NewBuf();
  Texts::Save(T, pos + 1, e + 1, F->buf);
  Texts::Delete(T, pos + 1, e + 1);
  F->mode = modeClosed;
  F->len = F->buf->len;
  Gadgets::Update(F);
}

// Mirror of CloseForward: from the end outline at pos, levels are counted backwards until its
// start outline S is met. E goes into S's buffer as the last element, so that opening S brings it
// back. Without a matching start nothing changes.
void CloseBackward(Outline E, Texts::Text T, LONGINT pos) {
  (void)E;
  // The outlines before E, walked back from E.
  List<Found> before;
  // Collected first because the finder runs forward only.
  EachObj(T, 0, [&](Objects::Object o, LONGINT p) {
    if (p >= pos) return false;
    if (Outline O = AsOutline(o)) before.push_back({O, p});
    return true;
  });
  LONGINT n = 1;
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    Outline S = it->o;
    if (S->mode == modeEnd) {
      ++n;
    } else if (S->mode == modeOpen && --n == 0) {
      LONGINT s = it->pos;
      S->buf = NewBuf();
      Texts::Save(T, s + 1, pos + 1, S->buf);
      Texts::Delete(T, s + 1, pos + 1);
      S->mode = modeClosed;
      S->len = S->buf->len;
      Gadgets::Update(S);
      return;
    }
  }
}

void Open(Outline F, Texts::Text T, LONGINT pos) {
  if (F->buf != nullptr && F->buf->len > 0) {
    // Taken before the buffer is handed to Insert. len keeps this value while the fold is open;
    // SPatFound needs it to correct positions.
    F->len = F->buf->len;
    Texts::Insert(T, pos + 1, F->buf);
  } else {  // no hidden text: an empty fold
    Ins(T, pos + 1, MakeOutline(modeEnd));
  }
  // The stretch belongs to T again. A buffer kept here would be a stale second copy.
  F->buf = nullptr;
  F->mode = modeOpen;
  Gadgets::Update(F);
}

void Fold(Outline F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M,
          Display3::Mask mask) {
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Effects::TrackHighlight(mask, keys, X, Y, x, y, w, h);
  M.keys = keys;
  M.res = 0;
  // Releasing the mouse outside the gadget cancels the click; res = 0 has already marked the
  // message as handled.
  if (X < x || X >= x + w || Y < y || Y >= y + h) return;
  if (Texts::Text T = GetText(M.dlink)) {
    LONGINT pos = -1;
    int seen = 0;
    // The position is found by identity, so the same gadget standing twice in T would be
    // ambiguous. The walk stops at the second hit and nothing is folded.
    EachObj(T, 0, [&](Objects::Object o, LONGINT p) {
      if (o != F) return true;
      if (++seen == 1) pos = p;
      return seen < 2;
    });
    if (seen > 1) {
      Out::String("Outliner twice in text");
      Out::Ln();
      return;
    }
    if (seen == 1) {
      // Other modes fold nothing, but the gadget's "Cmd" still runs below, after any folding.
      if (F->mode == modeOpen) CloseForward(F, T, pos);
      else if (F->mode == modeEnd) CloseBackward(F, T, pos);
      else if (F->mode == modeClosed) Open(F, T, pos);
    }
  }
  M.res = 0;
  Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
}

// ---- The handler and the stored form

namespace {

// Layout: newForm, mode, len, then either the hidden text or a 0 byte. OutlineHandler lets the
// frame write its data after that, and loading follows the same order.
void StoreOutline(Outline F, Objects::FileMsg& M) {
  Files::WriteInt(M.R, newForm);
  Files::WriteInt(M.R, F->mode);
  Files::WriteLInt(M.R, F->len);
  if (F->mode == modeClosed && F->buf != nullptr) {
    // Emptied first, since an earlier store may have left text in it. saveB has been appended to T
    // before Texts::Store runs, so outlines inside the hidden text can use it in turn.
    Texts::OpenBuf(saveB);
    Texts::Copy(F->buf, saveB);
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Append(T, saveB);
    Files::File f = Files::Base(M.R);
    LONGINT pos = Files::Pos(M.R), len = 0;
    Texts::Store(T, f, pos, len);
    // Store wrote to the file directly, so the rider has to be moved behind the text before the
    // frame data follows.
    Files::Set(M.R, f, pos + len);
  } else {
    Files::Write(M.R, 0);
  }
}

// Reads the outline's own data, within the length it was stored with; false
// when the hidden text runs past it (the rest cannot be found then).
bool LoadOutline(Outline F, Objects::FileMsg& M) {
  Files::File f = Files::Base(M.R);
  LONGINT start = Files::Pos(M.R);
  // Without a stored length the end of the file is the only bound.
  LONGINT limit = M.len > 0 ? start + M.len : Files::Length(f);
  INTEGER x = 0;
  Files::ReadInt(M.R, x);
  bool older = x >= 0;
  if (older) F->mode = x;
  else Files::ReadInt(M.R, F->mode);
  Files::ReadLInt(M.R, F->len);
  CHAR ch = 0;
  Files::Read(M.R, ch);
  F->buf = nullptr;
  if (F->mode == modeClosed && ch == Texts::TextBlockId) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    LONGINT pos = Files::Pos(M.R), len = 0;
    Texts::Load(T, f, pos, len);
    if (len < 0 || pos + len > limit) {
      // The rider goes to the end of this object's data, so that reading can resume with what
      // follows; the false result makes the handler skip the frame data.
      Files::Set(M.R, f, limit);
      return false;
    }
    Files::Set(M.R, f, pos + len);
    F->buf = NewBuf();
    Texts::Save(T, 0, T->len, F->buf);
  } else if (older) {
    // The older form has no 0 byte for "no hidden text", so the byte just read must be given back.
    Files::Set(M.R, f, Files::Pos(M.R) - 1);  // that byte begins the frame data
  }
  // A mode the gadget does not know shows as a plain start outline.
  if (F->mode < modeNew || F->mode > modeSearch) F->mode = modeOpen;
  // modeSearch marks a fold opened for the length of a search; it has no meaning in a loaded
  // outline.
  if (F->mode == modeSearch) F->mode = modeClosed;
  return Files::Pos(M.R) <= limit;
}

}  // namespace

// Display messages end here and do not reach the frame handler. Of the input messages, only a
// track with exactly the middle key, in the active area of an unselected outline, is taken for
// folding; the others go on to Gadgets::framehandle.
void OutlineHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Outline F = AsOutline(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<OutlineDesc>(F, *C, [&](Outline c) { CopyOutline(*C, F, c); });
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    if (Fm->id == Objects::store) {
      StoreOutline(F, *Fm);
      Gadgets::framehandle(F, M);
    } else if (Fm->id == Objects::load) {
      if (LoadOutline(F, *Fm)) Gadgets::framehandle(F, M);
    }
  } else if (auto* Fr = AS<Display::FrameMsg*>(&M)) {
    INTEGER x = INTEGER(F->X + Fr->x), y = INTEGER(F->Y + Fr->y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device == Display::screen) {
        if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
          Display3::Mask mask = nullptr;
          Gadgets::MakeMask(F, x, y, D->dlink, mask);
          RestoreOutline(F, mask, x, y, F->W, F->H);
        } else if (D->F == F && D->id == Display::area) {
          Display3::Mask mask = nullptr;
          Gadgets::MakeMask(F, x, y, D->dlink, mask);
          // u counts from the left edge and v from the top line: with y = 100, H = 12 and v = -5
          // the area's lower edge is at 100 + 12 - 1 - 5 = 106. The whole gadget is then drawn,
          // clipped to that area.
          Display3::AdjustMask(mask, INTEGER(x + D->u), INTEGER(y + F->H - 1 + D->v), D->w, D->h);
          RestoreOutline(F, mask, x, y, F->W, F->H);
        }
      } else if (D->device == Display::printer) {
        PrintOutline(F, *D);
      }
      return;
    }
    if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      if (I->id == Tavlin::track && I->keys == SETOF(Input::middle) && Gadgets::InActiveArea(F, *I) &&
          !IN(Gadgets::selected, F->state)) {
        Display3::Mask mask = nullptr;
        Gadgets::MakeMask(F, x, y, I->dlink, mask);
        Fold(F, x, y, F->W, F->H, *I, mask);
        return;
      }
    }
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---- Whole texts

Display::Frame GetFrame() {
  Tavlin::ParList par = Tavlin::Par;
  if (par != nullptr && par->vwr != nullptr) {
    if (AS<Desktops::DocViewer>(par->vwr) != nullptr && Gadgets::context != nullptr &&
        Desktops::CurMenu(Gadgets::context) == Gadgets::context) {
      Documents::Document D = Desktops::CurDoc(Gadgets::context);
      return D != nullptr ? D->dsc : nullptr;
    }
    if (par->frame != nullptr && par->frame == par->vwr->dsc) return par->frame->next;
  }
  if (Documents::Document D = Documents::MarkedDoc()) return D->dsc;
  Viewers::Viewer V = Tavlin::MarkedViewer();
  if (V != nullptr && V->dsc != nullptr) return V->dsc->next;
  return nullptr;
}

void ExpandAll(Texts::Text T, LONGINT pos, BOOLEAN temporary) {
  // What an unfolding brings to light lies after the outline unfolded, so
  // the walk goes on from there.
  for (LONGINT from = pos;;) {
    Found f = FirstOf(T, from, SETOF(modeClosed));
    if (f.o == nullptr) return;
    Open(f.o, T, f.pos);
    // Open has just set modeOpen. The mark lets CollapseFromTo pick out these folds later and
    // leave alone those that were open before.
    if (temporary) f.o->mode = modeSearch;
    // No step past f.pos is needed: the outline there is no longer closed, so the next search
    // skips it and meets the closed folds it revealed.
    from = f.pos;
  }
}

void CollapseFromTo(Texts::Text T, LONGINT beg, LONGINT end, SET modes) {
  // The outlines to fold, first to last; folded last to first, so that every
  // inner fold is closed when the one around it counts its levels. A fold
  // takes only text after its own outline: the earlier positions stay.
  List<Found> todo;
  // An outline is queued only once another object is seen behind it and before end. The last
  // object cannot have a matching end after it, and an outline at or past end is dropped this way
  // too.
  Found pending{nullptr, -1};
  EachObj(T, beg, [&](Objects::Object o, LONGINT p) {
    if (pending.o != nullptr) {
      if (p >= end) return false;
      todo.push_back(pending);
      pending.o = nullptr;
    }
    Outline O = AsOutline(o);
    if (O != nullptr && O->mode >= 0 && O->mode <= 31 && IN(O->mode, modes)) pending = {O, p};
    return true;
  });
  for (auto it = todo.rbegin(); it != todo.rend(); ++it) CloseForward(it->o, T, it->pos);
}

void CollapseAll(Texts::Text T, SET modes) { CollapseFromTo(T, 0, T->len, modes); }

// Hides [beg, end) in a new closed fold. The end outline goes in first, which leaves beg valid.
// For beg = 5 and end = 9 it lands at 9, [5, 10) with 5 elements moves into the buffer, and O
// takes place 5. An empty stretch gives a fold holding just its end.
void InsertText(Texts::Text T, LONGINT beg, LONGINT end) {
  Outline O = MakeOutline(modeClosed);
  O->buf = NewBuf();
  Outline E = MakeOutline(modeEnd);
  Ins(T, end, E);
  Texts::Save(T, beg, end + 1, O->buf);
  O->len = O->buf->len;
  Texts::Delete(T, beg, end + 1);
  Ins(T, beg, O);
}

void RemoveAll(Texts::Text T) {
  // Deleting a closed outline would delete its hidden text with it, so everything is unfolded
  // first.
  ExpandAll(T, 0, false);
  for (LONGINT from = 0;;) {
    Found f = FirstOf(T, from, anyMode);
    if (f.o == nullptr) return;
    Texts::Delete(T, f.pos, f.pos + 1);
    // The deletion moved the following text up by one, so the next outline may now be at this very
    // place.
    from = f.pos;
  }
}

// ---- Searching

void NoBroadcast(Display::FrameMsg& M) { (void)M; }

namespace {

// The text documents' search run with this module's pattern: their state is
// lent for the call and given back.
struct LentPattern {
  CHAR pat[TextDocs::patMax];
  INTEGER len, dv[TextDocs::patMax + 1];
  LONGINT time;
  LentPattern() {
    std::copy(std::begin(TextDocs::sPat), std::end(TextDocs::sPat), pat);
    std::copy(std::begin(TextDocs::sDv), std::end(TextDocs::sDv), dv);
    len = TextDocs::sPatLen;
    time = TextDocs::lTime;
    std::copy(std::begin(inf.sPat), std::end(inf.sPat), TextDocs::sPat);
    std::copy(std::begin(inf.sDv), std::end(inf.sDv), TextDocs::sDv);
    TextDocs::sPatLen = inf.sPatLen;
  }
  ~LentPattern() {
    std::copy(std::begin(pat), std::end(pat), TextDocs::sPat);
    std::copy(std::begin(dv), std::end(dv), TextDocs::sDv);
    TextDocs::sPatLen = len;
    TextDocs::lTime = time;
  }
};

// LentPattern copies whole arrays in both directions, which needs equal sizes.
static_assert(TextDocs::patMax == patLen, "one pattern length for both searches");

// Asks all frames for the latest selection. time stays -1 when there is none, so callers test it
// before using text, beg and end.
void Selection(Tavlin::SelectMsg& S) {
  S = Tavlin::SelectMsg{};
  S.id = Tavlin::get;
  S.time = -1;
  S.text = nullptr;
  S.res = -32768;
  Display::Broadcast(S);
}

void RemoveMarks(Display::Frame F, Texts::Text T) {
  Tavlin::SelectMsg S{};
  S.id = Tavlin::reset;
  S.F = F;
  S.sel = F;
  S.text = T;
  S.res = -1;
  Display::Broadcast(S);
  Tavlin::CaretMsg C{};
  C.id = Tavlin::reset;
  C.F = F;
  C.car = F;
  C.text = T;
  C.res = -1;
  Display::Broadcast(C);
}

}  // namespace

// inf.sPat and inf.sPatLen must be set before the call. TextDocs computes the table in its own
// variables, so it is copied out while the guard is still alive.
void CalcDispVec(LONGINT time) {
  inf.lTime = time;
  LentPattern lent;
  TextDocs::CalcDispVec(time);
  std::copy(std::begin(TextDocs::sDv), std::end(TextDocs::sDv), inf.sDv);
}

// Searches from pos on. After a find, pos is the position just behind it, valid for T as it is
// folded then. An empty pattern or no text is not found.
BOOLEAN SPatFound(Texts::Text T, LONGINT& pos) {
  if (inf.sPatLen <= 0 || T == nullptr) return false;
  LONGINT start = std::max<LONGINT>(pos, 0);
  {
    Silence quiet;
    ExpandAll(T, start, true);
  }
  bool found = false;
  {
    LentPattern lent;
    found = TextDocs::SPatFound(T, pos);
  }
  if (!found) {
    Silence quiet;
    CollapseFromTo(T, start, T->len, SETOF(modeSearch));
    return false;
  }
  // The start outlines around the find, outermost first; a fold that closes
  // before the find and is folded again moves the find back by its length.
  List<Outline> around;
  // The walk compares with the position in the unfolded text, while pos is corrected to the folded
  // one. A fold of length 5 that ends before a find at 20 leaves pos at 15.
  LONGINT match = pos;
  EachObj(T, start, [&](Objects::Object o, LONGINT p) {
    if (p >= match) return false;
    Outline O = AsOutline(o);
    if (O == nullptr) return true;
    if (O->mode == modeOpen || O->mode == modeSearch) {
      // Folds that were already open go on the stack too, or the end outlines would be paired with
      // the wrong starts; only the temporary ones move pos.
      around.push_back(O);
    } else if (O->mode == modeEnd && !around.empty()) {
      Outline last = around.back();
      around.pop_back();
      if (last->mode == modeSearch) pos -= last->len;
    }
    return true;
  });
  {
    Silence quiet;
    CollapseFromTo(T, start, T->len, SETOF(modeSearch));
  }
  // Open for good the folds around the find, outermost first.
  size_t next = 0;
  // Outermost first, because an inner fold is in T only after the one around it has been opened.
  // No guard is alive here, so these openings are broadcast as usual.
  for (LONGINT from = start; next < around.size();) {
    Outline want = around[next];
    LONGINT at = -1;
    EachObj(T, from, [&](Objects::Object o, LONGINT p) {
      if (o != want) return true;
      at = p;
      return false;
    });
    if (at < 0) break;
    ++next;
    if (want->mode == modeClosed) Open(want, T, at);
    from = at;
  }
  return true;
}

void MarkPatPos(Display::Frame F, Texts::Text T, LONGINT pos) {
  Tavlin::Defocus();
  if (auto* G = AS<TextGadgets0::Frame>(F); G != nullptr && G->text == T) TextGadgets0::locate(G, pos);
  Tavlin::CaretMsg C{};
  C.id = Tavlin::set;
  C.F = F;
  C.car = F;
  C.text = T;
  C.pos = pos;
  C.res = -1;
  Display::Broadcast(C);
  Tavlin::SelectMsg S{};
  S.id = Tavlin::set;
  S.F = F;
  S.sel = F;
  S.text = T;
  S.beg = pos - inf.sPatLen;
  S.end = pos;
  S.res = -1;
  Display::Broadcast(S);
  // Fetches the time of the selection just set. Without it, replace() would see the marked find as
  // a newer selection and take it for the replacement text.
  Tavlin::SelectMsg G{};
  G.id = Tavlin::get;
  G.F = F;
  G.time = -1;
  G.res = -1;
  Display::Broadcast(G);
  inf.lTime = G.time;
}

namespace {

// The pattern from [beg, end) of T: at least one character, at most patLen.
void PatternFrom(Texts::Text T, LONGINT beg, LONGINT end) {
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  int n = 0;
  CHAR ch = 0;
  // Reads before testing, so even an empty stretch yields one character. For [10, 13) it stops
  // after n = 3, since 10 + 3 is no longer below end.
  do {
    Texts::Read(R, ch);
    inf.sPat[n++] = ch;
  } while (n < patLen && beg + n < end && beg + n < T->len);
  inf.sPatLen = INTEGER(n);
}

// The frame that holds the caret, its text and the caret's position.
Display::Frame CaretFrame(LONGINT& pos) {
  Tavlin::CaretMsg C{};
  C.id = Tavlin::get;
  C.F = nullptr;
  C.car = nullptr;
  C.text = nullptr;
  C.pos = -1;
  C.res = -32768;
  Display::Broadcast(C);
  pos = C.pos;
  return C.car;
}

}  // namespace

// The pattern is the string after the command, else the latest selection, else the one from the
// last search. The search starts at the caret in F, or at 0 without one; after a find the caret is
// behind it, so repeating the command goes on to the next.
void Search() {
  Display::Frame F = GetFrame();
  if (F == nullptr) {
    LONGINT p = 0;
    F = CaretFrame(p);
  }
  if (F == nullptr) return;
  Texts::Text T = GetText(F);
  if (T == nullptr) return;
  Attributes::Scanner S;
  S.class_ = Texts::Inval;
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) {
    Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
    Attributes::Scan(S);
  }
  if (S.class_ == Texts::String) {
    int n = std::min<int>(LEN0(S.s, sizeof S.s), patLen);
    for (int i = 0; i < n; ++i) inf.sPat[i] = S.s[i];
    inf.sPatLen = INTEGER(n);
    CalcDispVec(Tavlin::SelectionTime());
  } else {
    Tavlin::SelectMsg Sel;
    Selection(Sel);
    if (Sel.text != nullptr && Sel.time >= 0) {
      PatternFrom(Sel.text, Sel.beg, Sel.end);
      CalcDispVec(Sel.time);
    }
  }
  Tavlin::CaretMsg C{};
  C.id = Tavlin::get;
  C.F = F;
  C.pos = -1;
  C.res = -1;
  Display::Broadcast(C);
  LONGINT pos = C.pos >= 0 ? C.pos : 0;
  if (SPatFound(T, pos)) MarkPatPos(F, T, pos);
  else RemoveMarks(F, T);
}

// Replaces the find before the caret, if there is one, and moves on to the next. The result tells
// whether another find is now marked.
BOOLEAN replace() {
  Display::Frame F = GetFrame();
  Texts::Text T = GetText(F);
  if (T == nullptr) return false;
  Tavlin::SelectMsg Sel;
  Selection(Sel);
  if (Sel.text != nullptr && Sel.time > inf.lTime) {
    inf.lTime = Sel.time;
    inf.rBuf = NewBuf();
    Texts::Save(Sel.text, Sel.beg, Sel.end, inf.rBuf);
  }
  LONGINT pos = -1;
  Display::Frame car = CaretFrame(pos);
  if (car == nullptr || inf.sPatLen <= 0 || inf.rBuf == nullptr) return false;
  // MarkPatPos puts the caret behind the find, so the find begins sPatLen characters earlier.
  LONGINT p = pos - inf.sPatLen;
  if (p < 0) return false;
  Texts::Reader R;
  Texts::OpenReader(R, T, p);
  // The text may have changed since the search, or the caret may have been moved; it is replaced
  // only when it still equals the pattern.
  bool same = p + inf.sPatLen <= T->len;
  for (int i = 0; same && i < inf.sPatLen; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    same = ch == inf.sPat[i];
  }
  if (same) {
    Texts::Delete(T, p, pos);
    Texts::Buffer B = NewBuf();
    // A copy is inserted because rBuf is needed again for the next replacement.
    Texts::Copy(inf.rBuf, B);
    LONGINT n = B->len;
    Texts::Insert(T, p, B);
    // The search resumes behind the inserted text. Replacing "ab" at 10 by "abab" continues at 14,
    // so the new text is not searched and ReplaceAll cannot loop on its own insertions.
    pos = p + n;
  }
  if (SPatFound(T, pos)) {
    MarkPatPos(F, T, pos);
    return true;
  }
  RemoveMarks(F, T);
  return false;
}

void Replace() { replace(); }

// Each round works on the find that the previous one marked; the loop ends when nothing more is
// found or a precondition of replace() fails.
void ReplaceAll() {
  while (replace()) {
  }
}

// ---- Commands on whole texts

namespace {

Texts::Text TargetText() {
  Texts::Text T = GetText(GetFrame());
  if (T == nullptr) {
    Out::String("no text found");
    Out::Ln();
  }
  return T;
}

}  // namespace

void Expand() {
  if (Texts::Text T = TargetText()) ExpandAll(T, 0, false);
}

void Collapse() {
  if (Texts::Text T = TargetText()) CollapseFromTo(T, 0, T->len, SETOF(modeOpen) | SETOF(modeSearch));
}

void Remove() {
  if (Texts::Text T = TargetText()) RemoveAll(T);
}

// Without a selection the new outline has no buffer; the first Open gives it its end outline.
void Insert() {
  Tavlin::SelectMsg Sel;
  Selection(Sel);
  if (Sel.text != nullptr && Sel.time >= 0) InsertText(Sel.text, Sel.beg, Sel.end);
  else Gadgets::Integrate(MakeOutline(modeClosed));
}

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here through them returns
  // at once.
  done = true;
  Files::Body();
  Texts::Body();
  Objects::Body();
  Display::Body();
  Display3::Body();
  Printer::Body();
  Printer3::Body();
  Effects::Body();
  Attributes::Body();
  Gadgets::Body();
  Tavlin::Body();
  Documents::Body();
  Desktops::Body();
  Out::Body();
  TextDocs::Body();
  // From here on MakeOutline can be used; an outline made earlier would have no handler.
  handle = &OutlineHandler;
  inf = FindInfo{};
  insertT = new Texts::TextDesc;
  Texts::Open(insertT, "");
  saveB = NewBuf();
}

namespace {
// These two leave their gadget in Objects::NewObj. A further generator has to be entered here and
// in the command table below.
const char* const generators[] = {"NewOutline", "New"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewOutline", &NewOutline}, {"New", &New},
                                   {"Remove", &Remove},         {"Insert", &Insert},
                                   {"Search", &Search},         {"Replace", &Replace},
                                   {"ReplaceAll", &ReplaceAll}, {"Expand", &Expand},
                                   {"Collapse", &Collapse}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Outlines
