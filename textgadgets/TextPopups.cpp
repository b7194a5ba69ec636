/*
 * Pops up a list of commands and recent document names where the middle button is pressed on white
 * space in a text, and runs the line chosen. Install sets the hooks; PopupHandler then checks
 * clicks, and Popup builds the list through NewList, CreateMenuItems and ReadMenu. While a button
 * is down, mouse messages go to the list, whose command runs Do, and Do records the match in
 * doItem. After the list has been taken off the screen, Call acts on that item. The menu, the
 * choice and the document sit in module variables, so the code handles one popup at a time.
 */
#include "textgadgets/TextPopups.hpp"

#include <algorithm>

#include "desktops/Desktops.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"

namespace TextPopups {

FileHistory fileHistory;
// itemList is the empty head, lastItem the tail that Append extends. doItem carries the choice
// from Do to Call, which clears it.
MenuItem itemList, lastItem, doItem;
INTEGER nofLines, width;
BOOLEAN called;
Texts::Writer W;

namespace {

using Messages::Send;
namespace TG0 = TextGadgets0;

constexpr CHAR CR = 0x0D, LF = 0x0A, TAB = 0x09;
constexpr int listStrLen = 64;    // what a list string holds
constexpr INTEGER marginX = 14;   // the scroll bar strip at the gadget's left edge
constexpr INTEGER extraW = 25;    // the list's width beyond its widest line
constexpr INTEGER maxH = 250, borderH = 8, edge = 10;
constexpr const char* kListCmd = "TextPopups.Do '#Point'";

Documents::Document popupDoc;  // the document of the open popup

void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void Append(MenuItem item, const char* text) {
  COPY(text, item->text);
  lastItem->next = item;
  lastItem = item;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One line of a section.
void AddLine(const char* line) {
  if (line[0] == 0 || STREQ(line, "<Procedures>") || STREQ(line, "<Types>")) return;
  if (line[0] == '<') {
    int n = 0;
    // Stopping once n passes historyMax keeps a long number from overflowing. "<5>" asks for 5
    // names; in "<1500>" the loop stops at 150, which is then cut to 21.
    for (int i = 1; IsDigit(line[i]) && n < historyMax + 1; ++i) n = n * 10 + (line[i] - '0');
    ExtractHistory(static_cast<INTEGER>(std::min(n, historyMax)));
    return;
  }
  Append(new CmdMenuItemDesc(), line);
}

// Reads the text a character at a time; 0X with eot at its end.
struct Chars {
  Texts::Reader R;
  LONGINT left;
  CHAR ch = 0;
  bool eot = false;
  // ch holds nothing yet: Next must be called once before the first character is looked at.
  explicit Chars(Texts::Text T) : left(T->len) { Texts::OpenReader(R, T, 0); }
  void Next() {
    if (left <= 0) {
      eot = true;
      ch = 0;
      return;
    }
    Texts::Read(R, ch);
    --left;
  }
};

bool LineEnd(CHAR c) { return c == CR || c == LF; }

// Reads up to a character in stops or the end into buf (cut to its capacity).
template <typename Stop>
void ReadUpTo(Chars& C, char (&buf)[lineLen], Stop stop) {
  int n = 0;
  while (!C.eot && !stop(C.ch)) {
    // Characters beyond the 127th are dropped but still read, so the rest of a long line does not
    // become a line of its own. The stop character stays in C.ch for the caller to test.
    if (n < lineLen - 1) buf[n++] = static_cast<char>(C.ch);
    C.Next();
  }
  buf[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The history

void InsertIntoHistory(Documents::Document& D) {
  if (D == nullptr) return;
  // A name already present keeps its place; it is not moved to the front.
  for (FileHistory h = fileHistory; h != nullptr; h = h->next)
    if (STREQ(h->name, D->name)) return;
  auto* h = new FileHistoryDesc();
  COPY(D->name, h->name);
  h->next = fileHistory;
  fileHistory = h;
  // Counts from the new front entry and cuts the chain behind the 21st, so a 22nd name pushes out
  // the oldest.
  int n = 1;
  for (FileHistory p = fileHistory; p != nullptr; p = p->next, ++n)
    if (n == historyMax) p->next = nullptr;
}

void ExtractHistory(INTEGER n) {
  for (FileHistory h = fileHistory; h != nullptr && n > 0; h = h->next, --n)
    Append(new FileMenuItemDesc(), h->name);
}

void ExtractProcTypeNames() {}

// ---------------------------------------------------------------------------
// The menu

void GetFileExtension(const char* name, char (&ext)[extLen]) {
  // The last dot counts: "Draft.v2.Text" gives "Text". A name without a dot gives the empty
  // extension, and a blank or control character ends the extension early.
  int dot = -1;
  for (int i = 0; name[i] != 0; ++i)
    if (name[i] == '.') dot = i;
  int n = 0;
  if (dot >= 0)
    for (int i = dot + 1; ORD(name[i]) > ' ' && n < extLen - 1; ++i) ext[n++] = name[i];
  ext[n] = 0;
}

BOOLEAN ReadMenu(Texts::Text menu, const char* ext) {
  // A new head is made even when the menu turns out to be missing, so Match cannot find items of
  // an earlier popup.
  itemList = new MenuItemDesc();
  lastItem = itemList;
  nofLines = 0;
  width = 0;
  if (menu == nullptr) return false;
  Chars C(menu);
  C.Next();
  for (;;) {
    while (!C.eot && C.ch != '[') C.Next();
    if (C.eot) return false;
    C.Next();
    char name[lineLen];
    // A '[' also ends the name, and the outer loop then takes it as the start of the next header:
    // in "[[Text]" the second one counts.
    ReadUpTo(C, name, [](CHAR c) { return c == ']' || c == '[' || LineEnd(c); });
    if (STREQ(name, ext)) break;
  }
  // The section's lines, up to the next "[": the rest of the header line
  // after its "]" is the first of them.
  if (C.ch == '[') return true;
  if (!C.eot) C.Next();
  for (;;) {
    char line[lineLen];
    // CR followed by LF yields an empty line between them, which AddLine skips. A '[' ends the
    // section even in the middle of a command line, so commands in the menu cannot contain one.
    ReadUpTo(C, line, [](CHAR c) { return c == ']' || c == '[' || LineEnd(c); });
    AddLine(line);
    if (C.eot || C.ch == '[') return true;
    C.Next();
  }
}

BOOLEAN CreateMenuItems(ListRiders::Rider R, Texts::Text T, const char* ext) {
  (void)T;
  auto* menu = new Texts::TextDesc();
  Texts::Open(menu, menuFile);
  if (!ReadMenu(menu, ext)) return false;
  ExtractProcTypeNames();
  for (MenuItem m = itemList->next; m != nullptr; m = m->next) {
    auto* d = new ListRiders::StringDesc();
    COPY(m->text, d->s, listStrLen);
    R->ops->Write(R, d);
    ++nofLines;
    INTEGER w = 0, h = 0, dsr = 0;
    Display3::StringSize(m->text, Fonts::Default, w, h, dsr);
    width = std::max<INTEGER>(width, static_cast<INTEGER>(w + extraW));
  }
  return true;
}

Display::Frame NewList(TextGadgets::Frame F, Documents::Document D) {
  char ext[extLen];
  GetFileExtension(D->name, ext);
  Objects::Object model = Gadgets::CreateObject("ListModels.NewList");
  if (model == nullptr) return nullptr;
  Attributes::SetBool(model, "Sorted", false);
  ListRiders::ConnectMsg C{};
  C.rider = nullptr;
  Send(model, C);
  if (C.rider == nullptr) return nullptr;
  // Without a matching section or without lines there is no list, and Popup returns with M.res
  // unchanged.
  if (!CreateMenuItems(C.rider, F->text, ext) || nofLines == 0) return nullptr;
  auto* list = AS<Display::Frame>(Gadgets::CreateObject("ListGadgets.NewFrame"));
  if (list == nullptr) return nullptr;
  int h = std::min<int>(maxH, Fonts::Default->height * nofLines + borderH);
  if (h >= Display::Height - 49) h = Display::Height - 50;
  list->H = static_cast<INTEGER>(h);
  list->W = width;
  Attributes::SetBool(list, "MultiSel", false);
  Attributes::SetString(list, "Cmd", kListCmd);
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = model;
  L.res = -1;
  Send(list, L);
  return list;
}

void CalcPlace(INTEGER X, INTEGER Y, INTEGER& px, INTEGER& py, INTEGER w, INTEGER h) {
  // Centred on the mouse, then moved inside the screen. With w = 200 and a screen 1024 wide, X =
  // 50 gives -50 and so 10; X = 1000 gives 900 and so 823. The right and top limits are applied
  // last and win if both cannot hold.
  int x = X - w / 2, y = Y - h / 2;
  if (x <= edge - 1) x = edge;
  if (x + w >= Display::Width) x = Display::Width - w - 1;
  y = std::max<int>(edge, y);
  if (y + h >= Display::Height) y = Display::Height - h - 1;
  px = static_cast<INTEGER>(x);
  py = static_cast<INTEGER>(y);
}

// ---------------------------------------------------------------------------
// Showing, choosing and running

void Popup(TextGadgets::Frame F, INTEGER X, INTEGER Y, Tavlin::InputMsg& M) {
  auto* D = AS<Documents::Document>(M.dlink);
  if (D == nullptr) return;
  popupDoc = D;
  Display::Frame list = NewList(F, D);
  if (list == nullptr) return;
  INTEGER px = 0, py = 0;
  CalcPlace(X, Y, px, py, list->W, list->H);
  // Marks must go before GetBlock saves the background, or RestoreBlock would paint them back.
  Tavlin::RemoveMarks(px, py, list->W, list->H);
  Views::Block block = nullptr;
  Views::GetBlock(px, py, list->W, list->H, D, block);
  auto dx = static_cast<INTEGER>(px - list->X), dy = static_cast<INTEGER>(py - list->Y);
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = nullptr;
  C.res = -1;
  Send(list, C);
  Display3::OverlapMsg O{};
  O.F = list;
  O.M = nullptr;
  O.res = -1;
  Send(list, O);
  Display::DisplayMsg Dm{};
  Dm.device = Display::screen;
  Dm.id = Display::full;
  Dm.F = list;
  Dm.dlink = D;
  Dm.x = dx;
  Dm.y = dy;
  Dm.res = -1;
  Objects::Stamp(Dm);
  Send(list, Dm);
  // Do runs inside the Send of the loop below, so the old choice must be cleared first.
  called = false;
  doItem = nullptr;
  Display3::Mask mask = nullptr;
  if (auto* g = AS<Gadgets::Frame>(list)) Gadgets::MakeMask(g, px, py, D, mask);
  Input::Mouse(M.keys, M.X, M.Y);
  M.x = dx;
  M.y = dy;
  M.dlink = D;
  // Ends when all buttons are up or the list has set M.res to 0 or more.
  while (M.keys != 0 && M.res < 0) {
    Send(list, M);
    Input::Mouse(M.keys, M.X, M.Y);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  // The background comes back before Call, since a command may draw there and a later restore
  // would overwrite its output.
  Views::RestoreBlock(block);
  if (called) Call(F, F->text, X, Y);
  M.res = 0;
}

void PopupHandler(TextGadgets::Frame F, Tavlin::InputMsg& M) {
  if (M.id != Tavlin::track || M.keys != SETOF(Input::middle)) return;
  auto* D = AS<Documents::Document>(M.dlink);
  if (D == nullptr || !Documents::IsLocal(D)) return;
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  auto x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  if (X <= x + marginX) return;
  if (F->lines == nullptr) TG0::FormatFrame(F);
  TG0::Loc loc;
  F->methods->LocateChar(F, x, y, X, Y, loc);
  // Past the end of the text ch stays 0 and counts as white space. An embedded object does not,
  // even if its number equals that of a blank.
  CHAR ch = 0;
  bool font = true;
  if (loc.pos < F->text->len) {
    Texts::Reader R;
    Texts::OpenReader(R, F->text, loc.pos);
    Texts::Read(R, ch);
    font = R.lib != nullptr && IS<Fonts::FontDesc>(R.lib);
  }
  if (!font || (ch != ' ' && ch != TAB && ch != CR && ch != 0)) return;
  Popup(F, X, Y, M);
}

MenuItem Match(const char* s) {
  if (itemList == nullptr) return nullptr;
  for (MenuItem m = itemList->next; m != nullptr; m = m->next) {
    // A '^' in the item stands for any rest of the chosen line: "Edit.Show ^" fits "Edit.Show
    // Notes" but not "Edit.Show *". The first fitting item wins, and Call uses the item's text,
    // not s.
    const char* t = m->text;
    int i = 0;
    while (s[i] != 0 && s[i] == t[i]) ++i;
    if ((s[i] == 0 && t[i] == 0) || (t[i] == '^' && s[i] != '*')) return m;
  }
  return nullptr;
}

void Do() {
  // Set even when nothing matches; Call then finds doItem null and does nothing.
  called = true;
  doItem = nullptr;
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Texts::Scanner S{};
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Name || S.class_ == Texts::String) doItem = Match(S.s);
}

void Call(TextGadgets::Frame F, Texts::Text T, INTEGER X, INTEGER Y) {
  MenuItem item = doItem;
  doItem = nullptr;
  if (item == nullptr) return;
  if (auto* m = AS<TMarkerMenuItemDesc*>(item)) {
    TextDocs::SetCaret(F, T, m->pos);
  } else if (auto* p = AS<PMarkerMenuItemDesc*>(item)) {
    TextDocs::SetCaret(F, T, p->pos);
  } else if (AS<FileMenuItemDesc*>(item) != nullptr) {
    Desktops::ShowDoc(Documents::Open(item->text));
  } else {
    Texts::Writer w;
    Texts::OpenWriter(w);
    Texts::WriteString(w, item->text);
    Texts::WriteLn(w);
    auto* line = new Texts::TextDesc();
    Texts::Open(line, "");
    Texts::Append(line, w.buf);
    char name[cmdNameLen];
    int n = 0;
    while (ORD(item->text[n]) > ' ') ++n;
    // A name too long for a command name names no command.
    if (n == 0 || n >= cmdNameLen) return;
    // The size n + 1 leaves room for n characters and the closing 0: "Edit.Open ^" gives n = 9,
    // the name "Edit.Open", and parameters that start at position 9, the blank.
    COPY(item->text, name, n + 1);
    Tavlin::FadeCursor(Tavlin::Pointer);
    Tavlin::Pointer.X = X;
    Tavlin::Pointer.Y = Y;
    auto* par = new Tavlin::ParRec();
    par->vwr = Viewers::This(X, Y);
    par->frame = nullptr;
    par->obj = F;
    par->text = line;
    par->pos = n;
    // The command runs on behalf of the document the popup was opened in.
    Objects::Object context = Gadgets::context;
    Gadgets::context = popupDoc != nullptr ? static_cast<Objects::Object>(popupDoc) : F;
    INTEGER res = 0;
    Tavlin::Call(name, par, false, res);
    Gadgets::context = context;
    if (res != 0) {
      Texts::WriteString(W, "Call error: ");
      Texts::WriteString(W, Modules::resMsg);
      Texts::WriteLn(W);
      ToLog();
    }
  }
}

// ---------------------------------------------------------------------------
// The module

void Install() {
  TextGadgets::popupHook = &PopupHandler;
  Documents::historyHook = &InsertIntoHistory;
}

void Remove() {
  // Remove is also registered in Body as the termination handler, so that no hook is left pointing
  // into this module.
  TextGadgets::popupHook = nullptr;
  Documents::historyHook = nullptr;
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Documents::Body();
  TextGadgets::Body();
  TextDocs::Body();
  Desktops::Body();
  Views::Body();
  ListRiders::Body();
  fileHistory = nullptr;
  itemList = lastItem = doItem = nullptr;
  nofLines = width = 0;
  called = false;
  Texts::OpenWriter(W);
  Modules::InstallTermHandler(&Remove);
  Texts::WriteString(W, "TextPopups using ");
  Texts::WriteString(W, menuFile);
  Texts::WriteLn(W);
  ToLog();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Install", &Install}, {"Remove", &Remove}, {"Do", &Do}};
  return CommandLookup(name, &Body, table);
}

}  // namespace TextPopups
