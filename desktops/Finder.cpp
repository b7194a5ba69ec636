/*
 * Draws a small gadget that opens a popup list of documents while the middle mouse key is held.
 * The list shows the document gadgets on the desktop, those hidden in the finder and the templates
 * named in the configuration; choosing a line runs BringToFront, which raises, reinserts or opens
 * the document. Minimize does the reverse: it broadcasts a FindMsg, adds the gadget to the list of
 * the nearest finder and removes it from the desktop. Hidden gadgets live in the list behind
 * F->rider and are stored, loaded and bound together with the finder, while templates are shared
 * by the finders.
 */
#include "desktops/Finder.hpp"

#include "gadgets/Documents.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Viewers.hpp"

namespace Finder {

Texts::Writer W;
ListGadgets::MethodBlock methods;
// Head and tail of one list, either both null or both set. The tail lets AppendTemplate add at the
// end, so the popup keeps the order of the configuration.
Template templates, last;
// One scratch picture serves for the entry icons. It holds the result of the latest EntryIcon call
// and must be drawn before the next one.
Pictures::Picture pict;

namespace {

using Messages::Send;

bool done;
constexpr INTEGER kIconSide = 16;     // entry icons
constexpr INTEGER kTextX = 18;        // where an entry's text starts
constexpr INTEGER kListH = 200;       // the popup's height
constexpr INTEGER kPlaceMargin = 10;  // the popup keeps this far from the left and bottom edges
constexpr INTEGER kMinimisedH = 44;   // viewers lower than this are hidden strips
constexpr INTEGER kShownCol = 3, kHiddenCol = 8, kLetterCol = 9;
constexpr int kMaxModelLinks = 16;    // "Model" links followed to a picture
constexpr char kFaceFont[] = "Tavlin16b.Scn.Fnt";

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void Log() {
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// A picture: obj itself or what its "Model" links lead to.
Pictures::Picture FollowModel(Objects::Object obj) {
  // The bound ends a ring of links. res is preset to -1, so an object that leaves the message
  // unanswered stops the search, as does a link to itself.
  for (int n = 0; obj != nullptr && n < kMaxModelLinks; ++n) {
    if (auto* P = AS<Pictures::Picture>(obj)) return P;
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("Model", L.name);
    L.obj = nullptr;
    L.res = -1;
    Send(obj, L);
    if (L.res < 0 || L.obj == obj) return nullptr;
    obj = L.obj;
  }
  return nullptr;
}

Display::Frame DocFrame(Desktops::DocGadget G) {
  return G == nullptr || G->dsc == nullptr ? nullptr : G->dsc->next;
}

// The two fields tell three cases apart: a gadget with shown true is still on the desktop, one
// with shown false is hidden in the finder, and no gadget means a template. TextCol and
// BringToFront depend on this.
Entry NewEntry(Desktops::DocGadget G, const char* text, BOOLEAN shown) {
  Entry e = new EntryDesc();
  e->frame = G;
  e->shown = shown;
  COPY(text, e->s);
  return e;
}

// Steps a rider over its ring from position 0, calling f with each item.
template <typename Fn>
void ForItems(ListRiders::Rider R, Fn f) {
  if (R == nullptr) return;
  R->ops->Set(R, 0);
  for (LONGINT n = 0; !R->atEnd && n < 0x7FFF; ++n) {
    // When f returns false the rider stays on that item; BringToFront uses this to delete the
    // entry it looked for.
    if (!f(R->item)) return;
    R->ops->Set(R, R->ops->Pos(R) + 1);
  }
}

// Puts R past the last item of its ring, where Write appends.
void ToEnd(ListRiders::Rider R) { R->ops->Set(R, 0x7FFFFFFF); }

// The finder nearest up the path links from obj, obj first.
Frame FinderUp(Objects::Object obj) {
  for (int n = 0; obj != nullptr && n < 64; ++n) {
    if (auto* F = AS<Frame>(obj)) return F;
    if (obj->dlink == obj) break;
    obj = obj->dlink;
  }
  return nullptr;
}

Template FindTemplate(const char* name) {
  Template t = templates;
  while (t != nullptr && !STREQ(t->name, name)) t = t->next;
  return t;
}

void AppendTemplate(const char* name, const char* document) {
  Template t = new TemplateDesc();
  COPY(name, t->name);
  COPY(document, t->document);
  if (last == nullptr) templates = t;
  else last->next = t;
  last = t;
}

// ---- the popup's lines ----

INTEGER TextCol(Entry e) {
  if (e->frame == nullptr) return Display3::textC;
  return e->shown ? kShownCol : kHiddenCol;
}

// The document's icon scaled into pict, or none.
Pictures::Picture EntryIcon(Entry e) {
  Display::Frame doc = DocFrame(e->frame);
  if (doc == nullptr || pict == nullptr) return nullptr;
  char name[64] = {};
  Attributes::GetString(doc, "Icon", name);
  if (name[0] == 0) return nullptr;
  Pictures::Picture P = FollowModel(Gadgets::FindPublicObj(name));
  if (P == nullptr || P->width <= 0 || P->height <= 0) return nullptr;
  Pictures::Copy(P, pict, 0, 0, P->width, P->height, 0, 0, kIconSide, kIconSide, Display::replace);
  return pict;
}

void FormatLine(ListGadgets::Frame F, ListRiders::Rider R, ListGadgets::Line L) {
  ListRiders::Data d = R == nullptr ? nullptr : R->item;
  if (auto* e = AS<Entry>(d)) {
    Display3::StringSize(e->s, F->font, L->w, L->h, L->dsr);
    if (e->frame != nullptr && L->h < kIconSide + 2) {
      // Text of height 12 with dsr 3 gets dsr 3 + (17 - 12) DIV 2 = 5 and then height 18, which
      // centres it beside the icon. dsr must be computed first because it needs the old height.
      L->dsr = I(L->dsr + DIV<LONGINT>(kIconSide + 1 - L->h, 2));
      L->h = kIconSide + 2;
    }
    L->indent = kTextX;
  } else if (AS<SeparatorDesc*>(d) != nullptr) {
    L->w = 0;
    L->h = 6;
    L->dsr = 0;
    L->indent = 0;
  } else {
    ListGadgets::FormatLine(F, R, L);
  }
}

void DisplayLine(ListGadgets::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                 ListRiders::Rider R, ListGadgets::Line L) {
  ListRiders::Data d = R == nullptr ? nullptr : R->item;
  if (auto* e = AS<Entry>(d)) {
    Display3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
    if (e->frame != nullptr) {
      if (Pictures::Picture P = EntryIcon(e)) {
        Display3::Pict(M, P, 0, 0, kIconSide, kIconSide, x, I(y + DIV<LONGINT>(h - kIconSide, 2)),
                       Display::replace);
      }
    }
    Display3::String(M, TextCol(e), I(x + kTextX), I(y + L->dsr), F->font, e->s, Display::paint);
  } else if (AS<SeparatorDesc*>(d) != nullptr) {
    Display3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
    Display3::ReplConst(M, Display3::black, I(x + 5), I(y + 2), I(w - 10), 1, Display::replace);
    Display3::ReplConst(M, Display3::white, I(x + 5), I(y + 3), I(w - 10), 1, Display::replace);
  } else {
    ListGadgets::DisplayLine(F, M, x, y, w, h, R, L);
  }
}

// ---- reading and writing ----

// A hidden document gadget is kept in the finder's stored form, after the
// frame part: the number of them, then one reference each. An empty finder
// stores the frame part alone.
void StoreHidden(Frame F, Objects::FileMsg& M) {
  LONGINT n = 0;
  ForItems(F->rider, [&](ListRiders::Data d) {
    if (auto* e = AS<Entry>(d); e != nullptr && e->frame != nullptr) ++n;
    return true;
  });
  if (n == 0) return;
  // The count must match the references that follow, so both passes use the same test. Names are
  // not stored; LoadHidden asks DocName for them again.
  Files::WriteNum(M.R, n);
  ForItems(F->rider, [&](ListRiders::Data d) {
    if (auto* e = AS<Entry>(d); e != nullptr && e->frame != nullptr) {
      Gadgets::WriteRef(M.R, F->lib, e->frame);
    }
    return true;
  });
}

void LoadHidden(Frame F, Objects::FileMsg& M, LONGINT limit) {
  // An empty finder stored nothing after the frame part, so the data may end here already.
  if (Files::Pos(M.R) >= limit || F->rider == nullptr) return;
  LONGINT n = 0;
  Files::ReadNum(M.R, n);
  // A reference takes two bytes at least: no more than the data can hold.
  if (n <= 0 || n > (limit - Files::Pos(M.R)) / 2) return;
  for (LONGINT i = 0; i < n && Files::Pos(M.R) < limit && !M.R.eof; ++i) {
    Objects::Object obj = nullptr;
    Gadgets::ReadRef(M.R, F->lib, obj);
    // A reference that ran past the limit took bytes of other data, so its object is dropped. One
    // that is no document gadget is skipped and reading goes on.
    if (Files::Pos(M.R) > limit) break;
    auto* G = AS<Desktops::DocGadget>(obj);
    if (G == nullptr) continue;
    char name[64];
    DocName(G, name);
    ToEnd(F->rider);
    F->rider->ops->Write(F->rider, NewEntry(G, name, false));
  }
}

void BindHidden(Frame F, Objects::BindMsg& M) {
  // A hidden gadget has left its container and hangs in this list, so the message must be passed
  // on from here. StoreHidden then writes the gadget as a reference relative to the finder's
  // library.
  ForItems(F->rider, [&](ListRiders::Data d) {
    if (auto* e = AS<Entry>(d); e != nullptr && e->frame != nullptr) Send(e->frame, M);
    return true;
  });
}

// ---- the finder's answers ----

void Consume(Frame, Display::ConsumeMsg& M) {
  // Dropping a document gadget on the finder registers its document as a template; the gadget
  // itself is not added to the hidden ones. The template lasts until UpdateTemplates builds the
  // list anew, and the log shows the line to enter in the configuration to keep it.
  auto* G = AS<Desktops::DocGadget>(M.obj);
  auto* D = AS<Documents::Document>(DocFrame(G));
  if (D == nullptr) return;
  M.res = 0;
  char name[32];
  COPY(D->name, name);
  Template t = FindTemplate(name);
  if (t == nullptr) {
    t = new TemplateDesc();
    COPY(name, t->name);
    t->next = templates;
    templates = t;
    if (last == nullptr) last = t;
  }
  COPY(D->name, t->document);
  Texts::WriteString(W, "Edit Gadgets.FinderTemplates section in Tavlin.Text");
  Texts::WriteLn(W);
  Texts::Write(W, 0x09);
  Texts::WriteString(W, D->name);
  Texts::WriteString(W, " = \"");
  Texts::WriteString(W, D->name);
  Texts::Write(W, '"');
  Texts::WriteLn(W);
  Log();
}

void Answer(Frame F, FindMsg& M) {
  INTEGER count = 0;
  Objects::Object o = M.dlink;
  // Counts the steps up to the viewer: a path of panel, viewer gives 1, and one with a further
  // panel between gives 2 and loses. A finder whose path ends at another viewer does not answer.
  // On a tie the first answer stays, as the distance must be smaller.
  for (; o != nullptr && count < 0x7FFF; o = o->dlink) {
    if (AS<Desktops::DocViewer>(o) != nullptr || o->dlink == o) break;
    ++count;
  }
  if (o != nullptr && o == M.viewer && count < M.distance) {
    M.finder = F;
    M.distance = count;
  }
}

// Shows the popup list over the finder while the mouse keys are held.
void PopupList(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  // While this is set Restore draws nothing, so a redraw of the finder does not paint over the
  // list. It must be cleared on every way out, and before the display message at the end.
  F->popupOpen = true;
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  ListGadgets::Frame L = ListDocs(F, M.dlink);
  if (L == nullptr) {
    F->popupOpen = false;
    return;
  }
  INTEGER lx = 0, ly = 0;
  CalcPlace(x, I(y + F->H), L->W, L->H, lx, ly);
  L->X = lx;
  L->Y = ly;
  Views::Block B = nullptr;
  Views::GetBlock(lx, ly, L->W, L->H, M.dlink, B);
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = L;
  C.res = -1;
  Send(L, C);
  Display3::OverlapMsg O{};
  O.F = L;
  O.M = nullptr;
  O.res = -1;
  Send(L, O);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = L;
  D.dlink = F;
  D.res = -1;
  Send(L, D);
  // Commands run from the list reach the desktop through the finder.
  Objects::Object savedLink = F->dlink;
  Objects::Object msgLink = M.dlink;
  INTEGER mx = M.x, my = M.y;
  Display::Frame mf = M.F;
  F->dlink = msgLink;
  while (M.keys != 0 && M.res < 0) {
    // The list is in no container and its X and Y are screen coordinates, so the message's origin
    // is 0. The address is set anew in each round because the handling may have changed it. The
    // loop ends when the keys are released or the list sets res.
    M.x = 0;
    M.y = 0;
    M.F = L;
    M.dlink = F;
    Send(L, M);
    if (M.res >= 0) break;
    Input::Mouse(M.keys, M.X, M.Y);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  }
  // The sender gets the message back with its own origin, frame and link. The cursor is taken away
  // before the saved screen block returns, and the finder is redrawn last.
  M.x = mx;
  M.y = my;
  M.F = mf;
  M.dlink = msgLink;
  F->dlink = savedLink;
  Tavlin::FadeCursor(Tavlin::Mouse);
  Views::RestoreBlock(B);
  F->popupOpen = false;
  Display::DisplayMsg R{};
  R.device = Display::screen;
  R.id = Display::full;
  R.F = F;
  R.x = mx;
  R.y = my;
  R.dlink = msgLink;
  R.res = -1;
  Send(F, R);
  M.res = 0;
}

void FrameMsg(Frame F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) return;
  INTEGER x = I(M.x + F->X), y = I(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen) {
      if (D->F != nullptr && D->id != Display::full && D->id != Display::area) return;
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      if (D->F == F && D->id == Display::area) {
        // v counts from the top line: with y 100, H 30 and v -9 the area starts at 120. Restore
        // still draws the whole finder, and the mask cuts it to the area.
        Display3::AdjustMask(R, I(x + D->u), I(y + F->H - 1 + D->v), D->w, D->h);
      }
      Restore(F, R, x, y, F->W, F->H);
    } else if (D->device == Display::printer) {
      Print(F, *D);
    }
  } else if (auto* in = AS<Tavlin::InputMsg*>(&M)) {
    // The middle key alone opens the popup; with another key combination or a selected finder the
    // event goes to the standard handling.
    if (in->id == Tavlin::track && in->keys == SETOF(Input::middle) && Gadgets::InActiveArea(F, *in) &&
        !IN(Gadgets::selected, F->state)) {
      PopupList(F, *in, x, y);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* fm = AS<FindMsg*>(&M)) {
    Answer(F, *fm);
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M);
             C != nullptr && C->id == Display::drop && C->F == F &&
             AS<Desktops::DocGadget>(C->obj) != nullptr) {
    Consume(F, *C);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The number of viewers from B up to the filler of its track.
int ViewersAbove(Viewers::Viewer B) {
  int n = 0;
  for (Viewers::Viewer v = B; v != nullptr && v->state > 1 && n < 10000; v = Viewers::Next(v)) ++n;
  return n;
}

void MinimizeViewer(Desktops::DocViewer V) {
  INTEGER strip = I(V->menuHeight + 2);
  Viewers::Viewer B = Viewers::This(V->X, 0);
  if (B == nullptr || B->state == 1 || ViewersAbove(B) <= 1) {
    // Alone in its track, the viewer has nothing to be stacked on, so it is shrunk in place to its
    // menu strip.
    Viewers::Change(V, strip);
  } else {
    INTEGER X = V->X;
    Viewers::Close(V);
    Viewers::Viewer v = Viewers::This(X, 0);
    // Strips already at the bottom are passed over, so the new one goes on top of them: with two
    // strips of 20 and a menu of 18, bottom is 40 and the viewer opens at 60. X is saved and the
    // track looked up again because Close changes the layout.
    for (int n = 0; v != nullptr && v->state > 1 && v->H < kMinimisedH && n < 10000; ++n) v = Viewers::Next(v);
    INTEGER bottom = v != nullptr ? v->Y : 0;
    Viewers::Open(V, X, I(bottom + strip));
  }
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = V;
  C.res = -1;
  Send(V, C);
}

void MinimizeGadget(Desktops::DocGadget G) {
  auto* V = Tavlin::Par == nullptr ? nullptr : AS<Desktops::DocViewer>(Tavlin::Par->vwr);
  if (V == nullptr) return;
  FindMsg M{};
  M.viewer = V;
  M.res = -32768;
  Objects::Stamp(M);
  Display::Broadcast(M);
  // Finders reply through Answer, which leaves the nearest one in M.finder. Without one the
  // function returns before anything has changed, so the gadget stays on the desktop.
  Frame F = M.finder;
  if (F == nullptr || F->rider == nullptr) return;
  char name[64];
  DocName(G, name);
  // The entry is written before the gadget is removed, so the list already holds the gadget when
  // its container lets go of it.
  ToEnd(F->rider);
  F->rider->ops->Write(F->rider, NewEntry(G, name, false));
  RemoveFrame(G);
}

}  // namespace

// ---------------------------------------------------------------------------

void DocName(Desktops::DocGadget G, char (&name)[64]) {
  auto* D = AS<Documents::Document>(DocFrame(G));
  name[0] = 0;
  if (D != nullptr) COPY(D->name, name);
  if (name[0] == 0) COPY(untitled, name);
}

void GetRider(Frame F) {
  // Each finder has a list model of its own, reached through this rider. The rider stays null when
  // the model cannot be made, so its users test it.
  F->rider = nullptr;
  Objects::Object model = Gadgets::CreateObject("ListModels.NewList");
  if (model == nullptr) return;
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  Send(model, C);
  F->rider = C.rider;
}

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy) {
  copy->handle = F->handle;
  copy->icon = F->icon;
  copy->popupOpen = false;
  // The copy starts with an empty list: hidden documents stay with the original finder. The icon
  // picture is shared by both.
  GetRider(copy);
  Gadgets::CopyFrame(M, F, copy);
}

void InsertFrame(Display::Frame frame, Objects::Object container, INTEGER X, INTEGER Y) {
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = frame;
  C.res = -1;
  Send(frame, C);
  Display::ConsumeMsg D{};
  D.id = Display::drop;
  D.F = AS<Display::Frame>(container);
  D.obj = frame;
  D.u = X;
  D.v = Y;
  D.res = -1;
  // slink chains objects that are dropped together; with it cleared, the frame is dropped alone.
  frame->slink = nullptr;
  Objects::Stamp(D);
  Display::Broadcast(D);
}

void RemoveFrame(Display::Frame frame) {
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = frame;
  C.res = -32768;
  Objects::Stamp(C);
  Display::Broadcast(C);
}

void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (F->popupOpen) return;
  Display3::Rect3D(M, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
  Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, I(x + 1), I(y + 1), I(w - 2),
                         I(h - 2), 1, Display::replace);
  if (F->icon != nullptr) {
    Pictures::Picture P = F->icon;
    Display3::Pict(M, P, 0, 0, P->width, P->height, I(x + DIV<LONGINT>(w - P->width, 2)),
                   I(y + DIV<LONGINT>(h - P->height, 2)), Display::replace);
  } else {
    Display3::CenterString(M, kLetterCol, x, y, w, h, Fonts::This(kFaceFont), "F", Display::paint);
  }
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
  }
}

void Print(Frame F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H), one = P(1);
  Printer3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, w, h, one, Display::replace);
  Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, I(x + one), I(y + one),
                         I(w - 2 * one), I(h - 2 * one), one, Display::replace);
  // On paper the letter takes the place of the icon, whether or not the finder has one. Sizes were
  // turned into printer units with P, while M.x and M.y are used as they come.
  Printer3::CenterString(R, kLetterCol, x, y, w, h, Fonts::This(kFaceFont), "F", Display::paint);
}

void CalcPlace(INTEGER fx, INTEGER ftop, INTEGER w, INTEGER h, INTEGER& x, INTEGER& y) {
  x = fx;
  y = I(ftop - h);
  // The right and top limits are checked last and win for a list too large for the screen. On a
  // display 800 wide, fx 750 and w 100 give x 699; with ftop 120 and h 200, y goes from -80 to 10.
  if (x < kPlaceMargin) x = kPlaceMargin;
  if (x + w >= Display::Width) x = I(Display::Width - 1 - w);
  if (y < kPlaceMargin) y = kPlaceMargin;
  if (y + h >= Display::Height) y = I(Display::Height - 1 - h);
}

ListGadgets::Frame ListDocs(Frame F, Objects::Object container) {
  ListGadgets::NewFrame();
  auto* L = AS<ListGadgets::Frame>(Objects::NewObj);
  Objects::Object model = Gadgets::CreateObject("ListModels.NewList");
  if (L == nullptr || model == nullptr) return nullptr;
  L->methods = methods;
  L->H = kListH;
  Attributes::SetBool(L, "MultiSel", false);
  Attributes::SetBool(L, "ExtendSel", false);
  Attributes::SetString(L, "Cmd", "Finder.BringToFront");
  // The groups must stay in the order written (shown, hidden, templates, with separators between),
  // so sorting is turned off before the first write.
  Attributes::SetBool(model, "Sorted", false);
  Objects::LinkMsg K{};
  K.id = Objects::set;
  COPY("Model", K.name);
  K.obj = model;
  K.res = -1;
  Send(L, K);
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  Send(model, C);
  ListRiders::Rider R = C.rider;
  if (R == nullptr) return nullptr;
  LONGINT widest = 0;
  auto put = [&](ListRiders::Data d) {
    if (auto* e = AS<Entry>(d)) {
      INTEGER w = 0, h = 0, dsr = 0;
      Display3::StringSize(e->s, L->font, w, h, dsr);
      if (w > widest) widest = w;
    }
    ToEnd(R);
    R->ops->Write(R, d);
  };
  // The document gadgets on the desktop.
  bool any = false;
  if (auto* P = AS<Display::Frame>(container)) {
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next) {
      auto* G = AS<Desktops::DocGadget>(c);
      if (G == nullptr) continue;
      char name[64];
      DocName(G, name);
      put(NewEntry(G, name, true));
      any = true;
    }
  }
  if (any) put(new SeparatorDesc());
  // The documents hidden in the finder.
  any = false;
  ForItems(F->rider, [&](ListRiders::Data d) {
    if (auto* e = AS<Entry>(d)) {
      // Fresh entries are written, so the popup's model and the finder's own share gadgets but no
      // entries. BringToFront therefore has to delete a hidden one from the finder's list itself.
      put(NewEntry(e->frame, e->s, false));
      any = true;
    }
    return true;
  });
  if (any) put(new SeparatorDesc());
  for (Template t = templates; t != nullptr; t = t->next) put(NewEntry(nullptr, t->name, false));
  LONGINT w = widest + 20 + L->leftMargin + L->rightMargin;
  L->W = I(w > F->W ? w : F->W);
  return L;
}

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    FrameMsg(F, *fm);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) Messages::Answer(*A, "Finder.NewFrame");
    else Gadgets::framehandle(F, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* copy) { CopyFrame(*C, F, copy); });
  } else if (auto* file = AS<Objects::FileMsg*>(&M)) {
    // The limit must be taken before framehandle moves the reader, as len counts from where the
    // object's data start. The hidden gadgets follow the frame part both when storing and when
    // loading.
    LONGINT limit = file->len > 0 ? Files::Pos(file->R) + file->len : Files::Length(Files::Base(file->R));
    Gadgets::framehandle(F, M);
    if (file->id == Objects::store) StoreHidden(F, *file);
    else if (file->id == Objects::load) LoadHidden(F, *file, limit);
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    if (Messages::Visited(F, *B)) return;  // a hidden frame leading back ends here
    Gadgets::framehandle(F, M);
    BindHidden(F, *B);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Commands

void NewFrame() {
  Frame F = new FrameDesc();
  F->handle = &FrameHandler;
  Pictures::Picture P = FollowModel(Gadgets::FindPublicObj("Icons.Library"));
  if (P != nullptr) {
    Objects::CopyMsg C{};
    C.id = Objects::shallow;
    Objects::Stamp(C);
    Send(P, C);
    F->icon = AS<Pictures::Picture>(C.obj);
  }
  if (F->icon != nullptr) {
    F->W = I(F->icon->width + 4);
    F->H = I(F->icon->height + 4);
  } else {
    F->W = 30;
    F->H = 30;
  }
  GetRider(F);
  F->popupOpen = false;
  Objects::NewObj = F;
}

void BringToFront() {
  auto* L = AS<Gadgets::Frame>(Gadgets::executorObj);
  if (L == nullptr) return;
  Objects::LinkMsg K{};
  K.id = Objects::get;
  COPY("Model", K.name);
  K.obj = nullptr;
  K.res = -1;
  Send(L, K);
  if (K.res < 0 || K.obj == nullptr) return;
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  Send(K.obj, C);
  ListRiders::Rider R = C.rider;
  if (R == nullptr) return;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("PointKey", A.name);
  A.res = -1;
  Send(L, A);
  if (A.res < 0 || A.class_ != Objects::Int) return;
  // PointKey names the line by its key in the popup's model. R comes from a new connection to that
  // model and is moved here to the chosen entry.
  R->ops->Seek(R, A.i);
  auto* e = R->atEnd ? nullptr : AS<Entry>(R->item);
  if (e == nullptr) return;
  if (e->shown && e->frame != nullptr) {
    Gadgets::PriorityMsg P{};
    P.F = e->frame;
    P.id = 0;
    P.res = -32768;
    Objects::Stamp(P);
    Display::Broadcast(P);
  } else if (e->frame != nullptr) {
    Frame F = FinderUp(L->dlink);
    if (F == nullptr) F = FinderUp(Gadgets::context);
    if (F == nullptr) return;
    // PopupList has set F->dlink to the container the list was made for, so the gadget goes back
    // there, at the X and Y it still carries.
    if (F->dlink != nullptr) InsertFrame(e->frame, F->dlink, e->frame->X, e->frame->Y);
    ListRiders::Rider H = F->rider;
    bool found = false;
    ForItems(H, [&](ListRiders::Data d) {
      auto* h = AS<Entry>(d);
      found = h != nullptr && h->frame == e->frame;
      return !found;
    });
    // ForItems stopped on the matching entry, so H stands on the one to delete.
    if (found) H->ops->DeleteLink(nullptr, H);
  } else if (Template t = FindTemplate(e->s)) {
    // Desktops.OpenDoc gets a parameter text of its own, with the document name alone at position
    // 0. Viewer, frame and object are taken over from the running command.
    auto* par = new Tavlin::ParRec();
    if (Tavlin::Par != nullptr) {
      par->vwr = Tavlin::Par->vwr;
      par->frame = Tavlin::Par->frame;
      par->obj = Tavlin::Par->obj;
    }
    par->text = new Texts::TextDesc();
    Texts::Open(par->text, "");
    Texts::Writer P;
    Texts::OpenWriter(P);
    Texts::WriteString(P, t->document);
    Texts::Append(par->text, P.buf);
    par->pos = 0;
    INTEGER res = 0;
    Tavlin::Call("Desktops.OpenDoc", par, false, res);
  }
}

void Minimize() {
  // The nearest holder wins: from a button inside a document gadget the gadget is reached before
  // the viewer around it. The bound and the self-link test end a path that leads to neither.
  Objects::Object o = Gadgets::executorObj;
  for (int n = 0; o != nullptr && n < 64; ++n) {
    if (auto* V = AS<Desktops::DocViewer>(o)) {
      MinimizeViewer(V);
      return;
    }
    if (auto* G = AS<Desktops::DocGadget>(o)) {
      MinimizeGadget(G);
      return;
    }
    if (o->dlink == o) return;
    o = o->dlink;
  }
}

void UpdateTemplates() {
  // Templates dropped on a finder are discarded here too. Reading stops at the first part that
  // does not fit the form name = document; the templates before it stay.
  templates = nullptr;
  last = nullptr;
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "Gadgets.FinderTemplates");
  if (S.class_ == Texts::Inval) {
    Texts::WriteString(W, "Tavlin.Text - Gadgets.FinderTemplates not found");
    Texts::WriteLn(W);
    Log();
    return;
  }
  while (!S.eot && (S.class_ == Texts::Name || S.class_ == Texts::String)) {
    char name[32];
    COPY(S.s, name);
    for (char& c : name) {
      // A colon in a name stands for a blank, so "My:Text" is listed as "My Text".
      if (c == ':') c = ' ';
    }
    Texts::Scan(S);
    if (S.class_ != Texts::Char || S.c != '=') return;
    Texts::Scan(S);
    if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
    char document[64];
    COPY(S.s, document);
    AppendTemplate(name, document);
    Texts::Scan(S);
  }
}

void Body() {
  if (done) return;
  done = true;
  Input::Body();
  Objects::Body();
  Fonts::Body();
  Display::Body();
  Printer::Body();
  Display3::Body();
  Printer3::Body();
  Pictures::Body();
  Viewers::Body();
  Texts::Body();
  Tavlin::Body();
  Effects::Body();
  Gadgets::Body();
  Views::Body();
  ListRiders::Body();
  ListGadgets::Body();
  Documents::Body();
  Desktops::Body();
  Texts::OpenWriter(W);
  pict = new Pictures::PictureDesc();
  Pictures::Create(pict, kIconSide, kIconSide, 8);
  // UpdateTemplates writes to the log when the section is not found, so W must be open by now.
  UpdateTemplates();
  // The block is copied so that plain lists keep their own line methods; the popup gets this one
  // in ListDocs.
  methods = new ListGadgets::MethodBlockDesc(*ListGadgets::methods);
  methods->FormatLine = &FormatLine;
  methods->DisplayLine = &DisplayLine;
  methods->PrintFormatLine = &ListGadgets::PrintFormatLine;
  methods->PrintLine = &ListGadgets::PrintLine;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewFrame", &NewFrame},
                                   {"BringToFront", &BringToFront},
                                   {"Minimize", &Minimize},
                                   {"UpdateTemplates", &UpdateTemplates}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewFrame"};
  return GeneratorLookup(name, generators);
}

}  // namespace Finder
