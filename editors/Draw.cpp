#include "editors/Draw.hpp"

#include <algorithm>
#include <cstdlib>

#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"

namespace Draw {

INTEGER BackCol;
Texts::Writer W;

namespace {

bool done;

constexpr const char* kMenuFile = "Draw.Menu.Text";
constexpr const char* kMenu = "System.Close  System.Copy  System.Grow  Draw.Delete  Draw.Store";
constexpr int kBackupNameMax = 27;  // longest name whose backup name is kept
constexpr int kFileNameMax = 63;
constexpr int kMacroStringMax = 8;  // a macro name given as a string
constexpr INTEGER kMaxWidth = 6;
constexpr INTEGER kColours = 16;
constexpr INTEGER kTopMargin = 32;  // pixels above the graph origin on a printed page

using GraphicFrames::Frame;

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }

void Log(const char* s0, const char* s1 = "") {
  Texts::WriteString(W, s0);
  Texts::WriteString(W, s1);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// True when the running command was clicked in the menu frame of its viewer.
bool FromMenu() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr && P->frame != nullptr && P->frame == P->vwr->dsc;
}

// Opens S at the first item of the parameters, which stands on the command's
// own line; "^" stands for the first item of the most recent selection (and
// stays when there is none).
bool Argument(Texts::Scanner& S) {
  LONGINT end = 0;
  if (!Params::OpenOwnLine(S, end)) return false;
  if (Params::IsChar(S, Params::selected)) {
    Texts::Scanner T;
    if (Params::FromSelection(T, end)) S = T;
  }
  return true;
}

bool IntArgument(LONGINT& n) {
  Texts::Scanner S;
  if (!Argument(S) || S.class_ != Texts::Int) return false;
  n = S.i;
  return true;
}

// The first word of a viewer's menu, which names its graph.
bool MenuName(Viewers::Viewer V, Texts::Scanner& S) {
  auto* menu = V != nullptr ? AS<TextFrames::Frame>(V->dsc) : nullptr;
  if (menu == nullptr) return false;
  Texts::OpenScanner(S, menu->text, 0);
  Texts::Scan(S);
  return S.class_ == Texts::Name;
}

Frame MarkedFrame() { return MainFrame(Tavlin::MarkedViewer()); }

// Writes a new file name through write (which fills it and says whether all
// went in), keeping the old one as its backup, and reports in the log. The
// new file is complete before the old one gives up its name; when it cannot
// take the name, the old file gets its name back.
template <typename Write>
void Save(const char* name, Write write) {
  Texts::WriteString(W, name);
  Texts::WriteString(W, " storing");
  Files::File f = LEN0(name, kFileNameMax + 2) > kFileNameMax ? nullptr : Files::New(name);
  Graphics::ContextDesc C;
  Graphics::InitContext(C);
  if (f == nullptr || !write(f, C)) {
    Texts::WriteString(W, " failed");
    if (C.full != nullptr) {
      Texts::WriteString(W, ": more than ");
      Texts::WriteString(W, C.full);
    }
    Log("");
    return;
  }
  const bool backup = LEN0(name) <= kBackupNameMax;
  char bak[kFileNameMax + 1];
  COPY(name, bak);
  APPEND(".Bak", bak);
  INTEGER res = 1;
  if (backup && Files::Old(name) != nullptr) Files::Rename(name, bak, res);
  Files::Register(f);
  if (!f->registered) {
    if (backup && res == 0) Files::Rename(bak, name, res);
    Log(" failed");
    return;
  }
  Log(backup ? "" : " without backup");
}

}  // namespace

GraphicFrames::Frame MainFrame(Viewers::Viewer V) {
  if (V == nullptr || V->dsc == nullptr) return nullptr;
  return AS<GraphicFrames::FrameDesc>(V->dsc->next);
}

// ---- Opening and storing

void Open() {
  Texts::Scanner S;
  if (!Argument(S) || S.class_ != Texts::Name) return;
  char name[kFileNameMax + 1];
  COPY(S.s, name);
  // A name of no file opens a new, empty graph. A file that is there but is
  // no graph, is cut short or cannot be opened (Files says so) opens no
  // viewer: storing from it would put a graph in the file's place.
  if (Files::Unopenable(name)) return;
  auto* G = new Graphics::GraphDesc();
  Graphics::Open(G, name);
  if (Graphics::res == Graphics::notAGraph) {
    Log(name, " is no graph file");
    return;
  }
  if (Graphics::res == Graphics::cutShort) {
    Log(name, ": graph file cut short");
    return;
  }
  auto* F = new GraphicFrames::FrameDesc();
  GraphicFrames::Open(F, G, -1, 0, BackCol, true);
  Tavlin::ParList P = Tavlin::Par;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(P != nullptr && P->vwr != nullptr ? P->vwr->X : 0, X, Y);
  TextFrames::Frame menu = nullptr;
  if (Files::Old(kMenuFile) != nullptr) {
    menu = TextFrames::NewMenu(name, "");
    Texts::Text T = TextFrames::Text(kMenuFile);
    auto* B = new Texts::BufDesc();
    Texts::OpenBuf(B);
    Texts::Save(T, 0, T->len, B);
    Texts::Append(menu->text, B);
  } else {
    menu = TextFrames::NewMenu(name, kMenu);
  }
  MenuViewers::New(menu, F, TextFrames::menuH, X, Y);
}

void Store() {
  Texts::Scanner S;
  Viewers::Viewer V = nullptr;
  if (FromMenu()) {
    V = Tavlin::Par->vwr;
    if (!MenuName(V, S)) return;
  } else {
    if (!Argument(S)) return;
    V = Tavlin::MarkedViewer();
  }
  Frame F = MainFrame(V);
  if (F == nullptr || S.class_ != Texts::Name) return;
  Graphics::Graph G = F->graph;
  Save(S.s, [G](Files::File f, Graphics::Context C) { return Graphics::WriteGraph(G, f, C); });
}

void Delete() {
  if (!FromMenu()) return;
  Frame F = MainFrame(Tavlin::Par->vwr);
  if (F == nullptr) return;
  GraphicFrames::Erase(F);
  Graphics::Delete(F->graph);
}

// ---- Looks

void SetWidth() {
  LONGINT n = 0;
  if (IntArgument(n) && n > 0 && n <= kMaxWidth) Graphics::width = I(n);
}

void ChangeColor() {
  LONGINT n = 0;
  if (!IntArgument(n)) return;
  Graphics::ColorMsg msg;
  msg.col = I(MODL(n, kColours));
  GraphicFrames::Change(GraphicFrames::Selected(), msg);
}

void ChangeWidth() {
  LONGINT n = 0;
  if (!IntArgument(n)) return;
  Graphics::WidMsg msg;
  msg.w = I(n);
  GraphicFrames::Change(GraphicFrames::Selected(), msg);
}

void ChangeFont() {
  Texts::Scanner S;
  if (!Argument(S) || S.class_ != Texts::Name) return;
  Fonts::Font fnt = Fonts::This(S.s);
  if (fnt == nullptr || fnt->type == Fonts::SubstituteType) return;
  Graphics::FontMsg msg;
  msg.fnt = fnt;
  GraphicFrames::Change(GraphicFrames::Selected(), msg);
}

void ChangeBackgroundColor() {
  LONGINT n = 0;
  if (!IntArgument(n)) return;
  Frame F = MarkedFrame();
  if (F == nullptr) return;
  F->col = I(MODL(n, kColours));
  GraphicFrames::Restore(F);
}

void ToggleTicks() {
  Frame F = MarkedFrame();
  if (F == nullptr) return;
  F->ticked = !F->ticked;
  GraphicFrames::Restore(F);
}

// ---- Printing

namespace {

// The copies asked for after the item just scanned: the option character
// and one digit, the rest of the option passed over; 0 when none were asked.
int Copies(Texts::Scanner& S) {
  if (S.nextCh != Tavlin::OptionChar) return 0;
  int copies = 1;
  CHAR ch = 0;
  Texts::Read(S, ch);
  if (ch >= '0' && ch <= '9') copies = ch - '0';
  while (ORD(ch) > ' ' && !S.eot) Texts::Read(S, ch);
  S.nextCh = ch;
  return copies;
}

void PrintGraph(const char* name, Graphics::Graph G, int copies) {
  Texts::WriteString(W, name);
  Texts::WriteString(W, " printing");
  if (copies > 0) Texts::WriteInt(W, copies, 3);
  Log("");
  Graphics::Print(G, 0, I(Printer::Height - kTopMargin * Graphics::scale));
  Printer::Page(I(copies > 0 ? copies : 1));
}

}  // namespace

void Print() {
  Graphics::SetScale();
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Name) {
    Log("");
    return;
  }
  char printer[64], option[64] = "";
  COPY(S.s, printer);
  if (S.nextCh == Tavlin::OptionChar) {
    Texts::Scan(S);
    Texts::Scan(S);
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, option);
  }
  Printer::Open(printer, option);
  if (Printer::res != 0) {
    Log(Printer::Refusal(Printer::res, " no such printer"));
    return;
  }
  bool any = false;
  Texts::Scanner M;
  if (FromMenu()) {
    Frame F = MainFrame(Tavlin::Par->vwr);
    if (F != nullptr && MenuName(Tavlin::Par->vwr, M)) {
      PrintGraph(M.s, F->graph, 0);
      any = true;
    }
  } else {
    Texts::Scan(S);
    if (Params::IsChar(S, Params::marked)) {
      int copies = Copies(S);
      Viewers::Viewer V = Tavlin::MarkedViewer();
      Frame F = MainFrame(V);
      if (F != nullptr && MenuName(V, M)) {
        PrintGraph(M.s, F->graph, copies);
        any = true;
      }
    } else {
      while (S.class_ == Texts::Name && Texts::Pos(S) - 1 - S.len < end) {
        char name[kFileNameMax + 1];
        COPY(S.s, name);
        int copies = Copies(S);
        auto* G = new Graphics::GraphDesc();
        Graphics::Open(G, name);
        if (Graphics::res != Graphics::opened && Graphics::res != Graphics::cutShort) {
          Log(name, " not found");
        } else {
          PrintGraph(name, G, copies);
        }
        any = true;
        Texts::Scan(S);
      }
    }
  }
  Printer::Close();
  if (!any) Log("");
  // Closing hands the file over; one the host would not take is no finished
  // job, and the log says so.
  if (Printer::res != 0) {
    Log(Printer::Refusal(Printer::res, " no such printer"));
  }
}

// ---- Macros

void Macro() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Name) return;
  char lib[Graphics::kNameLen * 4];
  COPY(S.s, lib);
  Texts::Scan(S);
  if (Params::IsChar(S, Params::selected)) {
    Texts::Scanner T;
    if (Params::FromSelection(T, end)) S = T;
  }
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  char mac[Graphics::kNameLen];
  COPY(S.s, mac);
  GraphicFrames::Macro(lib, mac);
}

void OpenMacro() {
  Frame F = GraphicFrames::Selected();
  if (F == nullptr) return;
  auto* inst = AS<Graphics::MacroDesc>(F->graph->sel);
  if (inst == nullptr) return;
  GraphicFrames::Deselect(F);
  if (inst->mac == nullptr) return;
  Graphics::OpenMac(inst->mac, F->graph, I(F->mark.x - F->x), I(F->mark.y - F->y));
  GraphicFrames::Draw(F);
}

void MakeMacro() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Name) return;
  char libName[Graphics::kNameLen * 4];
  COPY(S.s, libName);
  Texts::Scan(S);
  if (S.class_ != Texts::Name && !(S.class_ == Texts::String && LEN0(S.s) <= kMacroStringMax)) return;
  char macName[Graphics::kNameLen];
  COPY(S.s, macName);
  Frame F = GraphicFrames::Focus();
  // The box needs both corners: the mark and a secondary mark.
  if (F == nullptr || F->graph->sel == nullptr || F->mark.next == nullptr) return;
  Graphics::Library lib = Graphics::ThisLib(libName, false);
  if (lib == nullptr) lib = Graphics::NewLib(libName);
  const GraphicFrames::LocDesc& a = F->mark;
  const GraphicFrames::LocDesc& b = *F->mark.next;
  Graphics::MacHead mac = Graphics::MakeMac(F->graph, I(std::min(a.x, b.x) - F->x), I(std::min(a.y, b.y) - F->y),
                                            I(std::abs(a.x - b.x)), I(std::abs(a.y - b.y)), macName);
  BOOLEAN isNew = false;
  Graphics::InsertMac(mac, lib, isNew);
  Texts::WriteString(W, macName);
  Texts::WriteString(W, isNew ? " inserted in " : " replaced in ");
  Log(lib->name);
}

void LoadLibrary() {
  Texts::Scanner S;
  if (!Argument(S) || S.class_ != Texts::Name) return;
  Graphics::ThisLib(S.s, true);
  Log(S.s, " loaded");
}

void StoreLibrary() {
  Texts::Scanner S;
  if (!Argument(S) || S.class_ != Texts::Name) return;
  char key[Graphics::kNameLen];
  int k = 0;
  while (k < Graphics::kNameLen - 1 && ORD(S.s[k]) >= '0') {
    key[k] = S.s[k];
    ++k;
  }
  key[k] = 0;
  Graphics::Library lib = Graphics::ThisLib(key, false);
  if (lib == nullptr) return;
  Save(S.s, [lib](Files::File f, Graphics::Context C) { return Graphics::WriteLib(lib, f, C); });
}

// ---- The module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Fonts::Body();
  Viewers::Body();
  Printer::Body();
  Texts::Body();
  Tavlin::Body();
  Display::Body();
  TextFrames::Body();
  MenuViewers::Body();
  Graphics::Body();
  GraphicFrames::Body();
  Texts::OpenWriter(W);
  Log("Draw  vz 27.12.26");
  BackCol = Display::Depth(0) == 1 ? 0 : 14;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Open", &Open},
                                   {"Delete", &Delete},
                                   {"SetWidth", &SetWidth},
                                   {"ChangeColor", &ChangeColor},
                                   {"ChangeWidth", &ChangeWidth},
                                   {"ChangeFont", &ChangeFont},
                                   {"ChangeBackgroundColor", &ChangeBackgroundColor},
                                   {"ToggleTicks", &ToggleTicks},
                                   {"Store", &Store},
                                   {"Print", &Print},
                                   {"Macro", &Macro},
                                   {"OpenMacro", &OpenMacro},
                                   {"MakeMacro", &MakeMacro},
                                   {"LoadLibrary", &LoadLibrary},
                                   {"StoreLibrary", &StoreLibrary}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Draw
