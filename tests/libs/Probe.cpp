// The test probe, a module built as a library of its own: it writes what a
// person would read on the screen into files, as UTF-8 with LF line ends.
//   Probe.DumpLog FILE    the log text
//   Probe.DumpText FILE   the text of the marked viewer
// and drives gadgets by names of its own, reporting in the log:
//   Probe.New N Gen       N := Gadgets.CreateObject(Gen)
//   Probe.Set N Attr K V  sets an attribute of kind K (s i r l b c); logs "N.Attr set res"
//   Probe.Get N Attr      logs "N.Attr class value res"
//   Probe.Link N L M      sets link L of N to M (or NIL); logs "N.L link res"
//   Probe.Store F N       N's own data, as its file message writes it, into file F
//   Probe.Load F N        N reads its own data from the start of file F
//   Probe.Print F N...    prints the frames N... on one page into file F, each
//                         at its own X, Y from the corner of the printable area
//   Probe.Show N X Y [W H]  shows frame N at once with its bottom left corner
//                         at screen X, Y (and size W, H), in a panel of the
//                         probe's own that covers the user track (opened on
//                         first use)
//   Probe.OpenDoc N FILE  N := the main gadget of the document FILE
//   Probe.Find N P NAME   N := the object named NAME in the context P
#include <cstdio>

#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Input.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"
#include "pal/common/CharSet.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Probe {

namespace {

// Writes T into the file name; characters of embedded objects are left out.
void Dump(Texts::Text T, const char* name) {
  Files::File f = Files::New(name);
  if (f == nullptr) return;
  Files::Rider R{};
  Files::Set(R, f, 0);
  if (T != nullptr) {
    Texts::Reader rd;
    Texts::OpenReader(rd, T, 0);
    CHAR ch = 0;
    for (LONGINT i = 0; i < T->len; ++i) {
      Texts::Read(rd, ch);
      int c = ORD(ch);
      if (rd.lib != nullptr && AS<Fonts::Font>(rd.lib) == nullptr) continue;
      if (c == 0x0D) {
        Files::Write(R, '\n');
      } else if (c >= 0x80) {
        // Accented letters as what they are, other codes as the Latin-1
        // letters of the same number.
        unsigned cp = CharSet::IsAccented(c) ? CharSet::Unicode(c) : static_cast<unsigned>(c);
        Files::Write(R, CHR(0xC0 | (cp >> 6)));
        Files::Write(R, CHR(0x80 | (cp & 0x3F)));
      } else {
        Files::Write(R, ch);
      }
    }
  }
  Files::Register(f);
}

// The file name parameter, or false when there is none.
bool FileName(char* name, int cap) {
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  if (!Params::Text(T, pos)) return false;
  Texts::Scanner S;
  Texts::OpenScanner(S, T, pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  COPY(S.s, name, cap);
  return true;
}

// Objects named by the probe's commands. The table is a root of the collector.
constexpr int kNames = 128;
struct Named {
  char name[32];
  Objects::Object obj;
};
Named* names;
Texts::Writer W;

Named* Table() {
  if (names == nullptr) names = static_cast<Named*>(GC_MALLOC_UNCOLLECTABLE(sizeof(Named) * kNames));
  return names;
}

Objects::Object Lookup(const char* name) {
  Named* t = Table();
  for (int i = 0; i < kNames; ++i)
    if (t[i].obj != nullptr && STREQ(t[i].name, name)) return t[i].obj;
  return nullptr;
}

void Keep(const char* name, Objects::Object obj) {
  Named* t = Table();
  int free = -1;
  for (int i = 0; i < kNames; ++i) {
    if (t[i].obj != nullptr && STREQ(t[i].name, name)) {
      t[i].obj = obj;
      return;
    }
    if (t[i].obj == nullptr && free < 0) free = i;
  }
  if (free >= 0 && obj != nullptr) {
    COPY(name, t[free].name);
    t[free].obj = obj;
  }
}

// The parameters of the running command as tokens.
struct Params {
  Texts::Scanner S;
  bool ok = false;
  Params() {
    Tavlin::ParList P = Tavlin::Par;
    if (P == nullptr || P->text == nullptr) return;
    Texts::OpenScanner(S, P->text, P->pos);
    ok = true;
  }
  // The next name or string, or false.
  bool Word(char* s, int cap) {
    if (!ok) return false;
    Texts::Scan(S);
    if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
    COPY(S.s, s, cap);
    return true;
  }
};

void Line(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  if (Tavlin::Log != nullptr) Texts::Append(Tavlin::Log, W.buf);
}

void Send(Objects::Object obj, Objects::ObjMsg& M) {
  if (obj != nullptr && obj->handle != nullptr) obj->handle(obj, M);
}

}  // namespace

void New() {
  Gadgets::Body();
  Params p;
  char name[32], gen[64];
  if (!p.Word(name, 32) || !p.Word(gen, 64)) return;
  Keep(name, Gadgets::CreateObject(gen));
}

void Set() {
  Params p;
  char name[32], attr[32], kind[8];
  if (!p.Word(name, 32) || !p.Word(attr, 32) || !p.Word(kind, 8)) return;
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(attr, M.name);
  M.res = -1;
  Texts::Scan(p.S);
  const Texts::Scanner& S = p.S;
  bool num = S.class_ == Texts::Int || S.class_ == Texts::Real || S.class_ == Texts::LongReal;
  double v = S.class_ == Texts::Int ? S.i : S.class_ == Texts::Real ? S.x : S.y;
  switch (kind[0]) {
    case 's': M.class_ = Objects::String; COPY(S.s, M.s); break;
    case 'i': M.class_ = Objects::Int; M.i = S.i; break;
    case 'r': M.class_ = Objects::Real; M.x = num ? static_cast<REAL>(v) : 0; break;
    case 'l': M.class_ = Objects::LongReal; M.y = num ? v : 0; break;
    case 'b': M.class_ = Objects::Bool; M.b = S.s[0] == 'T' || S.s[0] == 'Y' || S.s[0] == 'y' || S.s[0] == 't'; break;
    case 'c': M.class_ = Objects::Char; M.c = S.class_ == Texts::Char ? S.c : S.s[0]; break;
    default: return;
  }
  Objects::Object obj = Lookup(name);
  Send(obj, M);
  if (obj != nullptr && M.res >= 0) Gadgets::Update(obj);
  char line[128];
  std::snprintf(line, sizeof line, "%s.%s set %d", name, attr, M.res);
  Line(line);
}

void Get() {
  Params p;
  char name[32], attr[32];
  if (!p.Word(name, 32) || !p.Word(attr, 32)) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(attr, M.name);
  M.res = -1;
  Send(Lookup(name), M);
  char value[96];
  switch (M.class_) {
    case Objects::String: std::snprintf(value, sizeof value, "\"%s\"", M.s); break;
    case Objects::Int: std::snprintf(value, sizeof value, "%d", M.i); break;
    case Objects::Real: std::snprintf(value, sizeof value, "%.9g", static_cast<double>(M.x)); break;
    case Objects::LongReal: std::snprintf(value, sizeof value, "%.17g", M.y); break;
    case Objects::Char: std::snprintf(value, sizeof value, "%c", M.c); break;
    case Objects::Bool: std::snprintf(value, sizeof value, "%s", M.b ? "TRUE" : "FALSE"); break;
    default: value[0] = 0; break;
  }
  char line[192];
  std::snprintf(line, sizeof line, "%s.%s %d %s %d", name, attr, M.class_, value, M.res);
  Line(line);
}

void Link() {
  Params p;
  char name[32], link[32], target[32];
  if (!p.Word(name, 32) || !p.Word(link, 32) || !p.Word(target, 32)) return;
  Objects::LinkMsg M{};
  M.id = Objects::set;
  COPY(link, M.name);
  M.obj = STREQ(target, "NIL") ? nullptr : Lookup(target);
  M.res = -1;
  Send(Lookup(name), M);
  char line[128];
  std::snprintf(line, sizeof line, "%s.%s link %d", name, link, M.res);
  Line(line);
}

void Store() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64) || !p.Word(name, 32)) return;
  Objects::Object obj = Lookup(name);
  Files::File f = Files::New(file);
  if (obj == nullptr || f == nullptr) return;
  Objects::FileMsg M{};
  Objects::Stamp(M);
  M.id = Objects::store;
  Files::Set(M.R, f, 0);
  Send(obj, M);
  Files::Register(f);
}

void Load() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64) || !p.Word(name, 32)) return;
  Objects::Object obj = Lookup(name);
  Files::File f = Files::Old(file);
  if (obj == nullptr || f == nullptr) return;
  Objects::FileMsg M{};
  Objects::Stamp(M);
  M.id = Objects::load;
  M.len = Files::Length(f);
  Files::Set(M.R, f, 0);
  Send(obj, M);
}

void Print() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64)) return;
  Printer::Body();
  Printer::Open(file, "");
  if (Printer::res != 0) {
    Line("Probe.Print: no printer");
    return;
  }
  while (p.Word(name, 32)) {
    auto* F = AS<Display::Frame>(Lookup(name));
    if (F == nullptr) continue;
    Display::DisplayMsg M{};
    M.device = Display::printer;
    M.id = Display::full;
    M.F = F;
    M.x = static_cast<INTEGER>(Printer::FrameX + Gadgets::P(F->X));
    M.y = static_cast<INTEGER>(Printer::FrameY + Gadgets::P(F->Y));
    M.res = -1;
    Send(F, M);
  }
  Printer::Page(1);
  Printer::Close();
}

// ---------------------------------------------------------------------------
// The panel of Show: children in screen coordinates relative to the panel's
// bottom left corner, each drawn through its whole rectangle.

namespace {

Gadgets::View panel;  // a root of the collector through the viewer that shows it

void ToChild(Gadgets::View V, Display::Frame C, Display::FrameMsg& M) {
  const INTEGER x = M.x, y = M.y;
  const INTEGER left = static_cast<INTEGER>(V->X + x), bottom = static_cast<INTEGER>(V->Y + y);
  M.x = left;
  M.y = bottom;
  Gadgets::Send(V, left, bottom, C, M);
  M.x = x;
  M.y = y;
}

Display::Frame ChildAt(Gadgets::View V, const Display::FrameMsg& M, INTEGER X, INTEGER Y) {
  Display::Frame hit = nullptr;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
    const INTEGER x = static_cast<INTEGER>(V->X + M.x + c->X), y = static_cast<INTEGER>(V->Y + M.y + c->Y);
    if (x <= X && X < x + c->W && y <= Y && Y < y + c->H) hit = c;
  }
  return hit;
}

bool IsChild(Gadgets::View V, Objects::Object o) {
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next)
    if (c == o) return true;
  return false;
}

void AnswerMask(Gadgets::View V, Display::Frame C) {
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, static_cast<INTEGER>(1 - C->H), C->W, C->H);
  Display3::OverlapMsg O{};
  O.F = C;
  O.M = R;
  O.res = -1;
  Send(C, O);
  (void)V;
}

void PanelFrameMsg(Gadgets::View V, Display::FrameMsg& M) {
  if (M.F == V && !IS<Display::DisplayMsg>(M)) {
    Gadgets::framehandle(V, M);
    return;
  }
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device != Display::screen) return;
    if (D->F == nullptr || D->F == V) {
      const INTEGER x = static_cast<INTEGER>(V->X + M.x), y = static_cast<INTEGER>(V->Y + M.y);
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(V, x, y, M.dlink, R);
      Display3::ReplConst(R, Display3::groupC, x, y, V->W, V->H, Display::replace);
      Display::DisplayMsg E = *D;
      E.F = nullptr;
      E.id = Display::full;
      for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ToChild(V, c, E);
      return;
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track) {
      Display::Frame C = ChildAt(V, M, I->X, I->Y);
      if (C != nullptr) ToChild(V, C, M);
      if (I->res < 0) {
        SET keys = I->keys;
        INTEGER X = I->X, Y = I->Y;
        while (keys != 0) Input::Mouse(keys, X, Y);
        I->res = 0;
      }
      return;
    }
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    Display::Frame C = L->loc == nullptr ? ChildAt(V, M, L->X, L->Y) : nullptr;
    if (C != nullptr) ToChild(V, C, M);
    if (L->loc == nullptr) Gadgets::framehandle(V, M);
    return;
  } else if (auto* U = AS<Display3::UpdateMaskMsg*>(&M)) {
    if (IsChild(V, U->F)) AnswerMask(V, U->F);
    return;
  } else if (IS<Display3::OverlapMsg>(M)) {
    Gadgets::framehandle(V, M);
    return;
  }
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ToChild(V, c, M);
}

// The panel's search for an object: itself, then its children by name, then
// what each child finds.
void FindObj(Gadgets::View V, Objects::FindMsg& M) {
  Gadgets::framehandle(V, M);
  if (M.name[0] == 0 || M.obj != nullptr) return;
  for (Display::Frame c = V->dsc; c != nullptr && M.obj == nullptr; c = c->next) {
    char name[64];
    Gadgets::GetObjName(c, name);
    if (STREQ(name, M.name)) M.obj = c;
  }
  for (Display::Frame c = V->dsc; c != nullptr && M.obj == nullptr; c = c->next) Send(c, M);
}

void PanelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = AS<Gadgets::View>(obj);
  if (V == nullptr) return;
  if (auto* F = AS<Display::FrameMsg*>(&M)) {
    if (F->res < 0) PanelFrameMsg(V, *F);
  } else if (auto* fd = AS<Objects::FindMsg*>(&M)) {
    FindObj(V, *fd);
  } else {
    Gadgets::framehandle(V, M);
  }
}

void OpenPanel() {
  TextFrames::Body();
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  auto* V = new Gadgets::ViewDesc();
  V->handle = &PanelHandler;
  V->W = 100;
  V->H = 100;
  panel = V;
  MenuViewers::New(TextFrames::NewMenu("Probe.Panel", "System.Close"), V, TextFrames::menuH, X,
                   static_cast<INTEGER>(Display::Height));
}

}  // namespace

void Show() {
  Params p;
  char name[32];
  if (!p.Word(name, 32)) return;
  Texts::Scan(p.S);
  const LONGINT X = p.S.i;
  Texts::Scan(p.S);
  const LONGINT Y = p.S.i;
  auto* F = AS<Display::Frame>(Lookup(name));
  if (F == nullptr) return;
  Texts::Scan(p.S);
  if (p.S.class_ == Texts::Int) {
    F->W = static_cast<INTEGER>(p.S.i);
    Texts::Scan(p.S);
    if (p.S.class_ == Texts::Int) F->H = static_cast<INTEGER>(p.S.i);
  }
  if (panel == nullptr) OpenPanel();
  Gadgets::View V = panel;
  bool known = false;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) known |= c == F;
  if (!known) {
    F->next = V->dsc;
    V->dsc = F;
  }
  F->X = static_cast<INTEGER>(X - V->X);
  F->Y = static_cast<INTEGER>(Y - V->Y);
  if (auto* G = AS<Gadgets::Frame>(F)) {
    Display3::OverlapMsg O{};
    O.F = G;
    O.M = nullptr;
    O.res = -1;
    Send(G, O);
  }
  Gadgets::Update(F);
}

void OpenDoc() {
  Params p;
  char name[32], file[64];
  if (!p.Word(name, 32) || !p.Word(file, 64)) return;
  Documents::Document D = Documents::Open(file);
  Keep(name, D != nullptr ? D->dsc : nullptr);
}

void Find() {
  Params p;
  char name[32], ctx[32], obj[32];
  if (!p.Word(name, 32) || !p.Word(ctx, 32) || !p.Word(obj, 32)) return;
  Keep(name, Gadgets::FindObj(Lookup(ctx), obj));
}

void DumpLog() {
  char name[64];
  if (FileName(name, 64)) Dump(Tavlin::Log, name);
}

void DumpText() {
  char name[64];
  Texts::Text T = Tavlin::MarkedText();
  if (T != nullptr && FileName(name, 64)) Dump(T, name);
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Tavlin::Body();
  Texts::OpenWriter(W);
}

}  // namespace Probe

extern "C" PROC Probe$cmd$(const char* name) {
  static const CmdEntry table[] = {{"DumpLog", &Probe::DumpLog}, {"DumpText", &Probe::DumpText},
                                   {"New", &Probe::New},         {"Set", &Probe::Set},
                                   {"Get", &Probe::Get},         {"Link", &Probe::Link},
                                   {"Store", &Probe::Store},     {"Load", &Probe::Load},
                                   {"Print", &Probe::Print},       {"Show", &Probe::Show},
                                   {"OpenDoc", &Probe::OpenDoc},   {"Find", &Probe::Find}};
  return CommandLookup(name, &Probe::Body, table);
}
