#include "desktops/Desktops.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace Desktops {

Texts::Writer W;
INTEGER menuH, menuC, recDocWidth, namePlateW, menuButtonW;
Display::Frame recall;

namespace {

bool done;

using Display::Frame;
using Documents::Document;
using Messages::Send;

constexpr int nameLen = 128;
constexpr INTEGER dragStrip = 5;   // rows of a desktop's drag feedback
constexpr INTEGER dragZone = 4;    // top rows of a desktop that start a drag
constexpr INTEGER lowestTop = 20;  // a viewer's top never ends below this row

INTEGER I(int v) { return static_cast<INTEGER>(v); }
INTEGER Eighth() { return I(Display::Width / 8); }

void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void Say(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  ToLog();
}

bool IsDummy(Objects::Object F) { return dynamic_cast<Dummy>(F) != nullptr; }

bool IsDoc(Objects::Object F) { return dynamic_cast<Document>(F) != nullptr; }

// Follows path links from F (F first) to the first object that pred accepts.
template <typename Pred>
Objects::Object Up(Objects::Object F, Pred pred) {
  while (F != nullptr) {
    if (pred(F)) return F;
    if (F->dlink == F) return nullptr;
    F = F->dlink;
  }
  return nullptr;
}

bool IsHolder(Objects::Object F) {
  return dynamic_cast<DocViewer>(F) != nullptr || dynamic_cast<DocGadget>(F) != nullptr;
}

// The document of a document gadget, when its document frame is one.
Document GadgetDoc(DocGadget G) {
  if (G == nullptr || G->dsc == nullptr) return nullptr;
  return dynamic_cast<Document>(G->dsc->next);
}

// TRUE while the running command was started in a document viewer's menu bar.
DocViewer FromMenuBar() {
  if (Tavlin::Par == nullptr || Tavlin::Par->vwr == nullptr) return nullptr;
  auto* V = dynamic_cast<DocViewer>(Tavlin::Par->vwr);
  if (V == nullptr || V->dsc == nullptr || Tavlin::Par->frame != V->dsc) return nullptr;
  return V;
}

void SendRestore(Objects::Object F) {
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = nullptr;
  C.res = -1;
  Send(F, C);
}

// Asks D for "Adaptive": 1 TRUE, 0 FALSE, -1 no boolean answer.
int Adaptive(Document D) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Adaptive", A.name);
  A.res = -1;
  A.b = false;
  Send(D, A);
  if (A.res < 0 || A.class_ != Objects::Bool) return -1;
  return A.b ? 1 : 0;
}

Frame ViewAround(Document D) {
  Views::View v = Views::ViewOf(D);
  v->W = D->W;
  v->H = D->H;
  return v;
}

void CheckLibrary(Document D) {
  if (D->lib != nullptr && D->lib->name[0] != 0) HALT(99);
}

// ---- document viewers ----

void InvertStrip(DocViewer V, INTEGER h) {
  if (h > 0) Display::ReplConst(3, V->X, I(V->Y + V->H - h), V->W, h, Display::invert);
}

void PlaceFrames(DocViewer V, INTEGER id) {
  Frame menu = Menu(V), main = Main(V);
  INTEGER top = I(V->Y + V->H);
  if (V->H > V->menuHeight + 1) {
    ModifyFrame(V, menu, id, I(top - V->menuHeight), V->menuHeight);
    ModifyFrame(V, main, id, V->Y, I(V->H - V->menuHeight));
  } else {
    ModifyFrame(V, menu, id, V->Y, V->H);
    ModifyFrame(V, main, id, I(top - V->menuHeight), 0);
  }
}

void ModifyDocViewer(DocViewer V, INTEGER id, INTEGER Y, INTEGER H) {
  Frame menu = Menu(V), main = Main(V);
  INTEGER T = I(Y + H);
  bool room = V->menuHeight + 1 < H;
  INTEGER menuY = room ? I(T - V->menuHeight) : Y, menuHt = room ? V->menuHeight : H;
  INTEGER mainY = room ? Y : I(T - V->menuHeight), mainHt = room ? I(H - V->menuHeight) : 0;
  if (id == Display::extend) {
    Tavlin::RemoveMarks(V->X, Y, V->W, I(V->Y - Y));
    ModifyFrame(V, menu, id, menuY, menuHt);
    ModifyFrame(V, main, id, mainY, mainHt);
  } else if (id == Display::reduce) {
    Tavlin::RemoveMarks(V->X, Y, V->W, I(Y - V->Y));
    ModifyFrame(V, main, id, mainY, mainHt);
    ModifyFrame(V, menu, id, menuY, menuHt);
  }
}

// Resizes or moves V by dragging its menu bar (or a desktop's top rows).
void Change(DocViewer V, INTEGER x, INTEGER y, SET keys) {
  Frame menu = Menu(V);
  bool dummy = IsDummy(menu);
  if (dummy) menu->H = dragStrip;
  INTEGER strip = menu != nullptr ? menu->H : 0;
  Tavlin::FadeCursor(Tavlin::Mouse);
  InvertStrip(V, strip);
  INTEGER y0 = y;
  SET sum = keys;
  do {
    Input::Mouse(keys, x, y);
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, x, y);
  } while (keys != 0);
  Tavlin::FadeCursor(Tavlin::Mouse);
  InvertStrip(V, strip);
  if (dummy) menu->H = 0;
  if (IN(Input::right, sum)) {
  } else if (IN(Input::middle, sum)) {
    auto* U = dynamic_cast<DocViewer>(Viewers::This(x, y));
    if (U != nullptr && y > U->Y + U->H - U->menuHeight) y = I(U->Y + U->H);
    Viewers::Close(V);
    Viewers::Open(V, x, y);
    Restore(V);
  } else if (y > y0) {
    int d = y - y0;
    Viewers::Viewer U = Viewers::Next(V);
    auto* UD = dynamic_cast<DocViewer>(U);
    if (U->state > 1 && UD != nullptr) {
      d = UD->menuHeight + 1 >= U->H ? 0 : std::min(d, U->H - 2 - UD->menuHeight);
    } else if (U->state > 1) {
      if (d >= U->H) d = U->H - 1;
    } else {
      d = std::min<int>(d, U->H);
    }
    Viewers::Change(V, I(V->Y + V->H + d));
    Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
    PlaceFrames(V, Display::extend);
  } else if (y < y0 && V->H > V->menuHeight + 1) {
    int d = std::min(y0 - y, V->H - 2 - V->menuHeight);
    Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
    INTEGER h = I(V->H - d);
    ModifyFrame(V, Main(V), Display::reduce, V->Y, I(h - V->menuHeight));
    ModifyFrame(V, menu, Display::reduce, I(V->Y + h - V->menuHeight), V->menuHeight);
    Viewers::Change(V, I(V->Y + h));
  }
  if (V->Y + V->H < lowestTop) {
    Viewers::Change(V, lowestTop);
    Restore(V);
  }
}

DocViewer CopyDocViewer(DocViewer V) {
  auto* C = new DocViewerDesc(*V);
  C->state = 0;
  Objects::CopyMsg M{};
  M.id = Objects::shallow;
  Objects::Stamp(M);
  M.obj = nullptr;
  Send(Menu(V), M);
  C->dsc = static_cast<Frame>(M.obj);
  M.obj = nullptr;
  Send(Main(V), M);
  if (C->dsc != nullptr) C->dsc->next = static_cast<Frame>(M.obj);
  return C;
}

void Select(Frame main, INTEGER id) {
  Display::SelectMsg S{};
  S.F = main;
  S.id = id;
  S.res = -1;
  Send(main, S);
  Gadgets::Update(main);
}

bool Selected(Frame F) {
  auto* G = dynamic_cast<Gadgets::Frame>(F);
  return G != nullptr && IN(0, G->state);
}

void Neutralize(DocViewer V) {
  Frame main = Main(V);
  if (!Selected(main)) return;
  V->time = 0;
  Select(main, Display::deselect);
}

void HandleSelect(DocViewer V, Tavlin::InputMsg& M) {
  Frame main = Main(V);
  INTEGER id = Display::select;
  if (Selected(main)) {
    id = Display::deselect;
    V->time = 0;
  } else {
    V->time = Tavlin::Time();
  }
  Select(main, id);
  SET keys = M.keys, sum = M.keys;
  INTEGER x = M.X, y = M.Y;
  do {
    Effects::TrackMouse(keys, x, y, Effects::Arrow);
    sum |= keys;
  } while (keys != 0);
  M.res = 0;
  if (sum == (SETOF(Input::right) | SETOF(Input::middle)) && id == Display::select) {
    Objects::CopyMsg C{};
    C.id = Objects::deep;
    C.obj = nullptr;
    Objects::Stamp(C);
    Send(main, C);
    if (C.obj != nullptr) Gadgets::Integrate(C.obj);
  }
}

void Track(DocViewer V, Tavlin::InputMsg& M) {
  INTEGER top = I(V->Y + V->H);
  if (M.Y >= top - dragZone && IsDummy(V->dsc) && IN(Input::left, M.keys)) {
    Change(V, M.X, M.Y, M.keys);
  } else if (M.Y < top - V->menuHeight) {
    Send(Main(V), M);
    if (M.res >= 0) return;
    if (M.keys == SETOF(Input::right) &&
        Effects::InBorder(M.X, M.Y, V->X, V->Y, V->W, I(V->H - V->menuHeight)))
      HandleSelect(V, M);
  } else if (M.Y < top - 1) {
    Send(Menu(V), M);
    if (M.res >= 0) return;
    if (IN(Input::left, M.keys)) Change(V, M.X, M.Y, M.keys);
  }
  if (M.res < 0) Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
}

void ToBoth(DocViewer V, Objects::ObjMsg& M) {
  Frame menu = Menu(V), main = Main(V);
  Send(menu, M);
  Send(main, M);
}

// ---- menu bars ----

// One token of a command string: quoted, bracketed or plain.
void GetString(const char* s, int& i, char* tok) {
  int n = 0;
  auto put = [&](char c) {
    if (n < fieldLen - 1) tok[n++] = c;
  };
  while (s[i] == ' ') ++i;
  if (s[i] == '\'' || s[i] == '[') {
    char close = s[i] == '\'' ? '\'' : ']';
    ++i;
    while (s[i] != 0 && s[i] != close) put(s[i++]);
    if (s[i] == close) ++i;
  } else {
    while (s[i] != 0 && s[i] != ' ' && s[i] != '[' && s[i] != '\'') put(s[i++]);
  }
  tok[n] = 0;
  while (s[i] == ' ') ++i;
}

// The caption of a command without one: after its first dot, up to a blank.
void GenTitle(const char* cmd, char* title) {
  int end = 0;
  while (cmd[end] != 0 && cmd[end] != ' ') ++end;
  int dot = 0;
  while (dot < end && cmd[dot] != '.') ++dot;
  int from = dot < end ? dot + 1 : 0;
  int to = dot < end ? end : LEN0(cmd);
  int n = 0;
  for (int k = from; k < to && n < fieldLen - 1; ++k) title[n++] = cmd[k];
  title[n] = 0;
}

void Button(Objects::Object& list, INTEGER& x, const char* caption, const char* cmd) {
  auto* B = dynamic_cast<Frame>(Gadgets::CreateObject("BasicGadgets.NewButton"));
  if (B == nullptr) return;
  B->X = x;
  B->Y = 1;
  B->W = menuButtonW;
  B->H = I(menuH - 2);
  B->slink = list;
  list = B;
  Attributes::SetString(B, "Caption", caption);
  Attributes::SetString(B, "Cmd", cmd);
  Attributes::SetBool(B, "Popout", true);
  x = I(x + B->W);
}

}  // namespace

// ---- viewers ----

Dummy NewDummy() {
  auto* D = new DummyDesc();
  D->handle = &DummyHandler;
  return D;
}

void DummyHandler(Objects::Object, Objects::ObjMsg& M) {
  if (auto* C = dynamic_cast<Objects::CopyMsg*>(&M)) C->obj = NewDummy();
}

DocViewer NewDocViewer(Frame menu, Frame main, INTEGER mH, INTEGER X, INTEGER Y) {
  auto* V = new DocViewerDesc();
  V->handle = &DocViewerHandle;
  if (menu == nullptr) {
    menu = NewDummy();
    mH = 0;
  }
  V->dsc = menu;
  menu->next = main;
  V->menuHeight = mH;
  Viewers::Open(V, X, Y);
  Restore(V);
  return V;
}

BOOLEAN HasMenu(Viewers::Viewer V) { return !IsDummy(V->dsc); }
Frame Menu(Viewers::Viewer V) { return V->dsc; }
Frame Main(Viewers::Viewer V) { return V->dsc != nullptr ? V->dsc->next : nullptr; }

Document ViewerDoc(Viewers::Viewer V) {
  Frame main = V != nullptr ? Main(V) : nullptr;
  if (auto* view = dynamic_cast<Views::View>(main)) return dynamic_cast<Document>(view->obj);
  return dynamic_cast<Document>(main);
}

void ModifyFrame(DocViewer V, Frame F, INTEGER id, INTEGER Y, INTEGER H) {
  if (F == nullptr) return;
  auto step = [&](INTEGER y, INTEGER h, INTEGER dY, INTEGER dH, INTEGER mode) {
    Display::ModifyMsg M{};
    M.F = F;
    M.dlink = V;
    M.x = 0;
    M.y = 0;
    M.res = -32768;
    M.id = id;
    M.mode = mode;
    M.X = F->X;
    M.Y = y;
    M.W = F->W;
    M.H = h;
    M.dX = 0;
    M.dY = dY;
    M.dW = 0;
    M.dH = dH;
    V->dlink = nullptr;
    Objects::Stamp(M);
    Send(F, M);
  };
  if (F->Y + F->H != Y + H && F->H != H) {
    if (F->H > H) {
      INTEGER y1 = I(F->Y + F->H - H);
      step(y1, H, I(F->H - H), I(H - F->H), Display::state);
      F->Y = y1;
    } else {
      INTEGER y1 = I(Y + H - F->H);
      step(y1, F->H, I(y1 - F->Y), 0, Display::display);
      F->Y = y1;
    }
  }
  step(Y, H, I(Y - F->Y), I(H - F->H), Display::display);
  F->Y = Y;
  F->H = H;
}

void Restore(DocViewer V) {
  Frame menu = Menu(V), main = Main(V);
  INTEGER top = I(V->Y + V->H);
  Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
  for (Frame F : {menu, main}) {
    if (F == nullptr) continue;
    F->X = V->X;
    F->W = V->W;
    F->H = 0;
  }
  if (menu != nullptr) menu->Y = top;
  if (main != nullptr) main->Y = I(top - V->menuHeight);
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = nullptr;
  C.res = -1;
  Objects::Stamp(C);
  C.dlink = V;
  Send(menu, C);
  C.dlink = V;
  Send(main, C);
  PlaceFrames(V, Display::extend);
}

void Suspend(DocViewer V) {
  INTEGER top = I(V->Y + V->H);
  ModifyFrame(V, Main(V), Display::reduce, I(top - V->menuHeight), 0);
  ModifyFrame(V, Menu(V), Display::reduce, top, 0);
}

void DocViewerHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = dynamic_cast<DocViewer>(obj);
  if (V == nullptr) return;
  M.dlink = V;
  V->dlink = nullptr;
  Frame menu = Menu(V), main = Main(V);
  if (auto* in = dynamic_cast<Tavlin::InputMsg*>(&M)) {
    if (in->id == Tavlin::track) Track(V, *in);
    else ToBoth(V, M);
  } else if (auto* tc = dynamic_cast<Tavlin::ControlMsg*>(&M)) {
    if (tc->id == Tavlin::mark) {
      if (V->X <= tc->X && tc->X < V->X + V->W && V->Y <= tc->Y && tc->Y < V->Y + V->H) {
        Tavlin::FadeCursor(Tavlin::Mouse);
        Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, tc->X, tc->Y);
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, tc->X, tc->Y);
      }
    } else {
      ToBoth(V, M);
      if (tc->id == Tavlin::neutralize) Neutralize(V);
    }
  } else if (auto* sel = dynamic_cast<Display::SelectMsg*>(&M)) {
    if (sel->id == Display::get && V->time > sel->time && Selected(main)) {
      sel->time = V->time;
      sel->sel = V;
      sel->obj = main;
    }
    ToBoth(V, M);
  } else if (auto* loc = dynamic_cast<Display::LocateMsg*>(&M)) {
    if (loc->F == nullptr) ToBoth(V, M);
  } else if (auto* mod = dynamic_cast<Display::ModifyMsg*>(&M)) {
    if (mod->F == V) {
      ModifyDocViewer(V, mod->id, mod->Y, mod->H);
    } else if (mod->F == menu || mod->F == main) {
      // A message addressed to one of the two frames reaches that frame.
      Send(mod->F, M);
    } else {
      ToBoth(V, M);
    }
  } else if (auto* cp = dynamic_cast<Objects::CopyMsg*>(&M)) {
    cp->obj = CopyDocViewer(V);
  } else if (auto* lk = dynamic_cast<Objects::LinkMsg*>(&M)) {
    if (lk->id == Objects::get && STREQ(lk->name, "Model")) {
      lk->obj = main;
      lk->res = 0;
    }
  } else if (auto* at = dynamic_cast<Objects::AttrMsg*>(&M)) {
    if (at->id == Objects::get && (STREQ(at->name, "Locked") || STREQ(at->name, "Absolute"))) {
      at->res = 0;
      at->class_ = Objects::Bool;
      at->b = true;
    }
  } else if (auto* dc = dynamic_cast<Display::ControlMsg*>(&M)) {
    if (dc->id == Display::restore) Restore(V);
    else if (dc->id == Display::suspend) Suspend(V);
    else ToBoth(V, M);
  } else if (auto* dl = dynamic_cast<Documents::LocateMsg*>(&M)) {
    Send(main, M);
    if (dl->doc == nullptr && Effects::Inside(dl->X, dl->Y, V->X, V->Y, V->W, V->H))
      dl->doc = ViewerDoc(V);
  } else {
    ToBoth(V, M);
  }
}

// ---- menu bars ----

Frame NewMenu(const char* items) { return newMenu("", items); }

Frame newMenu(const char* title, const char* items) {
  auto* P = dynamic_cast<Frame>(Gadgets::CreateObject("Panels.NewPanel"));
  if (P == nullptr) return nullptr;
  P->W = Display::Width;
  P->H = menuH;
  Objects::Object list = nullptr;
  if (auto* plate = dynamic_cast<Frame>(Gadgets::CreateObject("NamePlates.NewNamePlate"))) {
    plate->X = 0;
    plate->Y = 0;
    plate->W = namePlateW;
    plate->H = menuH;
    if (title[0] != 0) Attributes::SetString(plate, "Value", title);
    plate->slink = nullptr;
    list = plate;
  }
  INTEGER x = namePlateW;
  Button(list, x, "Close", "Desktops.CloseDoc");
  Button(list, x, "Hide", "Finder.Minimize");
  Button(list, x, "Grow", "Desktops.Grow");
  int i = 0;
  while (items[i] != 0) {
    char cmd[fieldLen], caption[fieldLen];
    GetString(items, i, cmd);
    if (items[i] == '[') GetString(items, i, caption);
    else GenTitle(cmd, caption);
    Button(list, x, caption, cmd);
  }
  if (list != nullptr) {
    Display::ConsumeMsg C{};
    C.F = P;
    C.id = Display::drop;
    C.u = 0;
    C.v = I(1 - P->H);
    C.obj = list;
    C.res = -1;
    C.dlink = nullptr;
    Send(P, C);
  }
  Attributes::SetBool(P, "Locked", true);
  Attributes::SetInt(P, "Color", menuC);
  Attributes::SetInt(P, "Border", 0);
  return P;
}

Frame CreateMenu(Document D, BOOLEAN desk, BOOLEAN system) {
  Objects::LinkMsg L{};
  L.id = Objects::get;
  L.res = -1;
  L.obj = nullptr;
  COPY(desk ? "DeskMenu" : system ? "SystemMenu" : "UserMenu", L.name);
  Send(D, L);
  if (L.res >= 0 && dynamic_cast<Frame>(L.obj) != nullptr) return static_cast<Frame>(L.obj);
  return newMenu("", "");
}

// ---- showing documents ----

void ShowDoc(Document D) {
  if (D == nullptr) return;
  if (Tavlin::Par != nullptr && Tavlin::Par->vwr == nullptr)
    Tavlin::Par->vwr = Viewers::This(0, 0);
  INTEGER ref = Tavlin::Par != nullptr && Tavlin::Par->vwr != nullptr ? Tavlin::Par->vwr->X : 0;
  INTEGER X = 0, Y = 0;
  if (D->W > 3 * Eighth()) Tavlin::AllocateUserViewer(ref, X, Y);
  else Tavlin::AllocateSystemViewer(ref, X, Y);
  Frame main = Adaptive(D) == 1 ? static_cast<Frame>(D) : ViewAround(D);
  CheckLibrary(D);
  Frame menu = CreateMenu(D, false, X >= 5 * Eighth());
  NewDocViewer(menu, main, menu != nullptr ? menu->H : 0, X, Y);
}

void ReplaceCurrentDoc(Document D) {
  if (D == nullptr) return;
  auto* V = dynamic_cast<DocViewer>(Up(Gadgets::context, IsHolder));
  if (V == nullptr) return;
  Frame menu = IsDummy(V->dsc) ? static_cast<Frame>(NewDummy())
                               : CreateMenu(D, false, V->X >= 5 * Eighth());
  Frame main = Adaptive(D) == 0 ? ViewAround(D) : static_cast<Frame>(D);
  V->dsc = menu;
  menu->next = main;
  V->menuHeight = menu->H;
  Restore(V);
}

Document CurDoc(Objects::Object F) {
  if (DocViewer V = FromMenuBar()) return ViewerDoc(V);
  Objects::Object R = Up(F, [](Objects::Object o) {
    return IsDoc(o) || dynamic_cast<DocGadget>(o) != nullptr;
  });
  if (auto* G = dynamic_cast<DocGadget>(R)) return GadgetDoc(G);
  return dynamic_cast<Document>(R);
}

Frame CurMenu(Objects::Object F) {
  Objects::Object H = Up(F, IsHolder);
  if (auto* G = dynamic_cast<DocGadget>(H)) return G->dsc;
  if (auto* V = dynamic_cast<DocViewer>(H)) return IsDummy(V->dsc) ? nullptr : V->dsc;
  return nullptr;
}

BOOLEAN IsInMenu(Objects::Object F) {
  Objects::Object left = nullptr;
  while (F != nullptr) {
    if (auto* G = dynamic_cast<DocGadget>(F)) return G->dsc != nullptr && G->dsc == left;
    if (auto* V = dynamic_cast<DocViewer>(F)) return !IsDummy(V->dsc) && V->dsc == left;
    if (F->dlink == F) return false;
    left = F;
    F = F->dlink;
  }
  return false;
}

void ParentHandler(Objects::Object F, Objects::ObjMsg& M) {
  auto* P = dynamic_cast<ParentMsg*>(&M);
  if (P == nullptr || P->F != F) return;
  P->holder = static_cast<Frame>(Up(P->dlink, IsHolder));
  P->res = 0;
}

void CloseThisDoc(Document D) {
  if (D == nullptr) return;
  ParentMsg P{};
  P.F = D;
  P.res = -1;
  P.holder = nullptr;
  Objects::Handler own = D->handle;
  D->handle = &ParentHandler;
  Display::Broadcast(P);
  D->handle = own;
  if (auto* V = dynamic_cast<DocViewer>(P.holder)) {
    if (!IsDummy(V->dsc)) Viewers::Close(V);
  } else if (P.holder != nullptr) {
    Display::ControlMsg C{};
    C.F = P.holder;
    C.id = Display::remove;
    C.res = -1;
    Display::Broadcast(C);
  }
}

void Recall() {
  if (recall == nullptr) {
    Viewers::Viewer V = nullptr;
    Viewers::Recall(V);
    if (V != nullptr && V->state == 0) {
      Viewers::Open(V, V->X, I(V->Y + V->H));
      SendRestore(V);
    }
  } else if (auto* V = dynamic_cast<DocViewer>(recall)) {
    ShowDoc(ViewerDoc(V));
  } else if (auto* G = dynamic_cast<DocGadget>(recall)) {
    ShowDoc(GadgetDoc(G));
  }
}

// ---- document commands ----

namespace {

void Option(Attributes::Scanner& S, char (&gen)[fieldLen], bool scanFirst) {
  gen[0] = 0;
  if (scanFirst) Attributes::Scan(S);
  if (S.class_ != Texts::Char || S.c != '(') return;
  Attributes::Scan(S);
  if (S.class_ != Texts::Name) return;
  char kept[fieldLen];
  COPY(S.s, kept);
  Attributes::Scan(S);
  if (S.class_ == Texts::Char && S.c == ')') COPY(kept, gen);
}

void Alias(char (&gen)[fieldLen]) {
  if (gen[0] == 0) return;
  char alias[fieldLen] = {};
  Gadgets::GetAlias(gen, alias, fieldLen);
  if (alias[0] != 0) COPY(alias, gen);
}

Document Generate(const char* gen) {
  Objects::NewObj = nullptr;
  Gadgets::Execute(gen, Gadgets::executorObj, Gadgets::context, nullptr, nullptr);
  return dynamic_cast<Document>(Objects::NewObj);
}

void Load(Document D) {
  if (D->Load != nullptr) D->Load(D);
}

void StoreOne(Document D) {
  if (D == nullptr) {
    Say("[Document not found]");
    return;
  }
  if (D->Store != nullptr) D->Store(D);
}

void OpenParams(Attributes::Scanner& S) {
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
}

Objects::Object CurDocOrGadget() {
  return Up(Gadgets::context,
            [](Objects::Object o) { return IsDoc(o) || dynamic_cast<DocGadget>(o) != nullptr; });
}

}  // namespace

Document LoadDoc(char (&name)[nameLen]) {
  name[0] = 0;
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return nullptr;
  Attributes::Scanner S{};
  OpenParams(S);
  char gen[fieldLen];
  Document D = nullptr;
  if (S.class_ == Texts::Char && S.c == '(') {
    Option(S, gen, false);
    Alias(gen);
    if (gen[0] == 0) return nullptr;
    D = Generate(gen);
    if (D == nullptr) return nullptr;
    D->name[0] = 0;
    Load(D);
    COPY(D->name, name);
  } else {
    if (S.class_ != Texts::Name && S.class_ != Texts::String) return nullptr;
    COPY(S.s, name);
    Option(S, gen, true);
    Alias(gen);
    if (gen[0] == 0) {
      D = Documents::Open(name);
      if (D == nullptr || D->dsc == nullptr) Say(Documents::errMsg);
    } else {
      D = Generate(gen);
      if (D != nullptr) {
        COPY(name, D->name);
        Load(D);
      }
    }
  }
  return D != nullptr && D->dsc != nullptr ? D : nullptr;
}

void OpenDoc() {
  char name[nameLen];
  Document D = LoadDoc(name);
  if (D != nullptr) ShowDoc(D);
  Objects::NewObj = nullptr;
}

void InsertDoc() {
  char name[nameLen];
  Document D = LoadDoc(name);
  if (D != nullptr) Gadgets::Integrate(D);
  Objects::NewObj = nullptr;
}

void ReplaceDoc() {
  char name[nameLen];
  Document D = LoadDoc(name);
  if (D != nullptr) ReplaceCurrentDoc(D);
  Objects::NewObj = nullptr;
}

void StoreDoc() {
  if (DocViewer V = FromMenuBar()) {
    StoreOne(ViewerDoc(V));
    return;
  }
  Attributes::Scanner S{};
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) OpenParams(S);
  if (S.class_ == Texts::Char && S.c == '*') {
    StoreOne(Documents::MarkedDoc());
  } else if (S.class_ == Texts::Char && S.c == '@') {
    Display::SelectMsg M{};
    M.id = Display::get;
    M.F = nullptr;
    M.time = 0;
    M.obj = nullptr;
    M.res = -1;
    Display::Broadcast(M);
    if (M.time <= 0) {
      Say("[No selection]");
      return;
    }
    for (Objects::Object o = M.obj; o != nullptr; o = o->slink)
      if (auto* D = dynamic_cast<Document>(o)) StoreOne(D);
  } else {
    Objects::Object R = CurDocOrGadget();
    if (R == nullptr) {
      Say("[Document not found]");
      return;
    }
    if (auto* G = dynamic_cast<DocGadget>(R)) StoreOne(GadgetDoc(G));
    else StoreOne(static_cast<Document>(R));
  }
}

void CloseDoc() {
  if (DocViewer V = FromMenuBar()) {
    recall = V;
    Viewers::Close(V);
    return;
  }
  Objects::Object R = CurDocOrGadget();
  if (R == nullptr) {
    Say("[Document not found]");
    return;
  }
  Objects::Object H = Up(R, [](Objects::Object o) {
    if (dynamic_cast<DocGadget>(o) != nullptr) return true;
    auto* V = dynamic_cast<DocViewer>(o);
    return V != nullptr && !IsDummy(V->dsc);
  });
  if (H == nullptr) H = R;
  recall = static_cast<Frame>(H);
  if (auto* V = dynamic_cast<DocViewer>(H)) {
    Viewers::Close(V);
  } else {
    Display::ControlMsg C{};
    C.F = static_cast<Frame>(H);
    C.id = Display::remove;
    C.res = -1;
    Display::Broadcast(C);
  }
}

void Close() {
  if (Tavlin::Par != nullptr && Tavlin::Par->vwr != nullptr) Viewers::Close(Tavlin::Par->vwr);
}

void Grow() {
  Objects::Object H = Up(Gadgets::executorObj, IsHolder);
  if (auto* V = dynamic_cast<DocViewer>(H)) {
    INTEGER h = Tavlin::DisplayHeight(V->X);
    Viewers::Viewer bottom = Viewers::This(V->X, 0);
    bool alone = bottom->state == 1 || Viewers::Next(bottom)->state == 1;
    if (V->H < h && alone) {
      Viewers::Change(V, h);
      SendRestore(V);
      return;
    }
    INTEGER w = Tavlin::DisplayWidth(V->X);
    if (V->H < h - Viewers::minH) Tavlin::OpenTrack(V->X, V->W);
    else if (V->W < w) Tavlin::OpenTrack(Tavlin::UserTrack(V->X), w);
    else return;
    DocViewer C = CopyDocViewer(V);
    Viewers::Open(C, V->X, h);
    SendRestore(C);
  } else if (auto* G = dynamic_cast<DocGadget>(H)) {
    Document M = GadgetDoc(G);
    if (M == nullptr) return;
    auto* N = new Documents::DocumentDesc(*M);
    N->name[0] = 0;
    N->dsc = nullptr;
    Load(N);
    INTEGER dW = M->W < N->W ? I(N->W - M->W) : 0;
    INTEGER dH = M->H < N->H ? I(N->H - M->H) : 0;
    Display::ModifyMsg Mm{};
    Mm.F = G;
    Mm.X = G->X;
    Mm.Y = I(G->Y - dH);
    Mm.W = I(G->W + dW);
    Mm.H = I(G->H + dH);
    Mm.dX = 0;
    Mm.dY = I(-dH);
    Mm.dW = dW;
    Mm.dH = dH;
    Mm.id = Display::reduce;
    Mm.mode = Display::display;
    Mm.res = -1;
    Display::Broadcast(Mm);
  }
}

void Copy() {
  Objects::Object H = Up(Gadgets::executorObj, IsHolder);
  if (H == nullptr) return;
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  C.obj = nullptr;
  Objects::Stamp(C);
  Send(H, C);
  if (auto* V = dynamic_cast<DocViewer>(H)) {
    auto* copy = dynamic_cast<DocViewer>(C.obj);
    if (copy == nullptr) return;
    Viewers::Open(copy, V->X, I(V->Y + V->H / 2));
    SendRestore(copy);
  }
}

void MenuCmd() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Attributes::Scanner S{};
  OpenParams(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  auto* D = dynamic_cast<Document>(Gadgets::FindObj(Gadgets::context, S.s));
  if (D == nullptr) return;
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Gadgets::Execute(S.s, Gadgets::executorObj, D, nullptr, nullptr);
}

// ---- printing ----

namespace {

constexpr int printerLen = 192, printerNameLen = 64;
constexpr INTEGER printContents = 2;  // DisplayMsg id: print the contents

void PrinterErr() {
  static const char* const texts[] = {nullptr, " no such printer", " no link", " printer not ready",
                                      " no permission"};
  if (Printer::res == 0) return;
  bool known = Printer::res > 0 && Printer::res < 5;
  Texts::WriteString(W, known ? texts[Printer::res] : " unknown error");
  Texts::WriteLn(W);
  ToLog();
}

void OpenPrinter(const char* printer, const char* options, Document D) {
  char name[printerNameLen];
  COPY(printer, name);
  if (STREQ(printer, "Default")) {
    Texts::Scanner S{};
    Tavlin::OpenScanner(S, "Printer.DefaultName");
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, name);
  }
  char opts[printerLen];
  COPY(options, opts);
  char oc[2] = {static_cast<char>(Tavlin::OptionChar), 0};
  APPEND(oc, opts);
  if (D != nullptr) APPEND(D->name, opts);
  Texts::WriteString(W, name);
  Texts::Write(W, ' ');
  ToLog();
  Printer::Open(name, opts);
}

void PrintOne(Document D) {
  if (D == nullptr) {
    Say("[Document not found]");
    return;
  }
  Texts::WriteString(W, D->name[0] != 0 ? D->name : "Untitled document");
  ToLog();
  Display::DisplayMsg M{};
  M.device = Display::printer;
  M.id = printContents;
  M.F = nullptr;
  M.x = 0;
  M.y = 0;
  M.dlink = nullptr;
  M.res = -1;
  Send(D, M);
  if (Printer::res == 0) {
    Texts::WriteString(W, " Ok");
    Texts::WriteLn(W);
    ToLog();
  } else {
    PrinterErr();
  }
}

void PrintSelected() {
  Display::SelectMsg S{};
  S.id = Display::get;
  S.F = nullptr;
  S.time = 0;
  S.sel = nullptr;
  S.obj = nullptr;
  S.res = -1;
  Display::Broadcast(S);
  if (S.time <= 0) {
    Texts::WriteString(W, " [no selection]");
    ToLog();
    return;
  }
  for (Objects::Object o = S.obj; o != nullptr; o = o->slink)
    if (auto* D = dynamic_cast<Document>(o)) PrintOne(D);
}

void PrintAndClose(const char* printer, const char* options, Document D) {
  OpenPrinter(printer, options, D);
  if (Printer::res != 0) {
    PrinterErr();
    return;
  }
  PrintOne(D);
  Printer::Close();
  PrinterErr();
}

}  // namespace

void PrintDoc() {
  Texts::WriteString(W, "Desktops.PrintDoc ");
  ToLog();
  Attributes::Scanner S{};
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) OpenParams(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) {
    Say(" unknown printer");
    return;
  }
  char printer[printerLen], options[printerLen] = {};
  COPY(S.s, printer);
  Attributes::Scan(S);
  if (S.class_ == Texts::Char && S.c == Tavlin::OptionChar) {
    Attributes::Scan(S);
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, options);
    Attributes::Scan(S);
  }
  if (S.class_ == Texts::Char && S.c == '*') {
    if (Document D = Documents::MarkedDoc()) PrintAndClose(printer, options, D);
  } else if (S.class_ == Texts::Char && S.c == '@') {
    OpenPrinter(printer, options, nullptr);
    if (Printer::res == 0) {
      PrintSelected();
      Printer::Close();
    }
    PrinterErr();
  } else if (S.class_ == Texts::Name) {
    Printer::res = 0;
    do {
      Document D = Documents::Open(S.s);
      if (D == nullptr || D->dsc == nullptr) {
        Say(Documents::errMsg);
      } else {
        PrintAndClose(printer, options, D);
      }
      Attributes::Scan(S);
    } while (S.class_ == Texts::Name && Printer::res == 0);
  } else if (Document D = CurDoc(Gadgets::context)) {
    PrintAndClose(printer, options, D);
  }
}

void Body() {
  if (done) return;
  done = true;
  Input::Body();
  Objects::Body();
  Display::Body();
  Viewers::Body();
  Tavlin::Body();
  Gadgets::Body();
  Attributes::Body();
  Documents::Body();
  Views::Body();
  Effects::Body();
  Printer::Body();
  Texts::OpenWriter(W);
  menuH = 20;
  menuC = 13;
  bool narrow = Display::Width <= 800;
  recDocWidth = narrow ? 183 : 227;
  namePlateW = narrow ? 75 : 110;
  menuButtonW = narrow ? 36 : 39;
  recall = nullptr;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"OpenDoc", &OpenDoc},   {"InsertDoc", &InsertDoc}, {"ReplaceDoc", &ReplaceDoc},
      {"StoreDoc", &StoreDoc}, {"CloseDoc", &CloseDoc},   {"Close", &Close},
      {"Grow", &Grow},         {"Copy", &Copy},           {"MenuCmd", &MenuCmd},
      {"Recall", &Recall},     {"PrintDoc", &PrintDoc},
  };
  return CommandLookup(name, &Body, table);
}

}  // namespace Desktops
