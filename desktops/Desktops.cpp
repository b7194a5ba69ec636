/*
 * Shows documents on screen in two kinds of holder: a viewer with a menu bar above the document,
 * and a gadget of the same build that lives in a desktop. A desktop is itself a document viewer
 * whose menu slot holds a dummy. Both holders chain their children as dsc, the menu, and its next,
 * the document, and their handlers route messages to these two. The commands read Tavlin::Par,
 * find their target by walking dlink upwards from the context, and act through viewer calls or
 * broadcasts. Body has to run first, since it sets the menu sizes and opens the log writer W.
 */
#include "desktops/Desktops.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Pictures.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace Desktops {

// Collects report text until ToLog hands it over, so a line may be built by several calls before
// it is sent.
Texts::Writer W;
// Set by Body from the display's width; they are zero before that, and menu bars made then would
// have no height.
INTEGER menuH, menuC, recDocWidth, namePlateW, menuButtonW;
// The holder that CloseDoc closed last; while it is null, Recall falls back to the viewers' own
// record.
Display::Frame recall;

namespace {

// Lets Body do its work once, however often it is called through the command lookup.
bool done;

using Display::Frame;
using Documents::Document;
using Messages::Send;

constexpr int nameLen = 128;
constexpr INTEGER dragStrip = 5;   // rows of a desktop's drag feedback
constexpr INTEGER dragZone = 4;    // top rows of a desktop that start a drag
constexpr INTEGER lowestTop = 20;  // a viewer's top never ends below this row

// Brings the result of int arithmetic back to INTEGER. No range is checked, so the callers have to
// keep their sums within INTEGER.
INTEGER I(int v) { return static_cast<INTEGER>(v); }
// Rounded down: a display 1366 wide gives 170, so three eighths come to 510 and not 512.
INTEGER Eighth() { return I(Display::Width / 8); }

// When the report is not taken, the writer is opened afresh, so the refused text does not turn up
// in front of the next message.
void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

// Text already waiting in W goes out first: Open writes a file's name into W and then calls this,
// and both land on one line.
void Say(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  ToLog();
}

// This test is what tells a desktop from an ordinary document viewer wherever V->dsc is passed to
// it.
bool IsDummy(Objects::Object F) { return AS<Dummy>(F) != nullptr; }

bool IsDoc(Objects::Object F) { return AS<Document>(F) != nullptr; }

// Follows path links from F (F first) to the first object that pred accepts.
template <typename Pred>
Objects::Object Up(Objects::Object F, Pred pred) {
  while (F != nullptr) {
    if (pred(F)) return F;
    // The path has to end in null or in an object linked to itself. The second case is caught
    // here, after pred has had its chance, as the loop would otherwise stay on that object.
    if (F->dlink == F) return nullptr;
    F = F->dlink;
  }
  return nullptr;
}

// Used with Up, this yields the nearest holder: for something inside a document gadget that is the
// gadget, and not the desktop viewer further up the path.
bool IsHolder(Objects::Object F) {
  return AS<DocViewer>(F) != nullptr || AS<DocGadget>(F) != nullptr;
}

// The document of a document gadget, when its document frame is one.
Document GadgetDoc(DocGadget G) {
  // The result is null as well when the gadget has a menu but no document behind it, so callers
  // have to expect that.
  if (G == nullptr || G->dsc == nullptr) return nullptr;
  return AS<Document>(G->dsc->next);
}

// TRUE while the running command was started in a document viewer's menu bar.
DocViewer FromMenuBar() {
  if (Tavlin::Par == nullptr || Tavlin::Par->vwr == nullptr) return nullptr;
  auto* V = AS<DocViewer>(Tavlin::Par->vwr);
  // The frame that ran the command has to be the menu itself. A command started in the main frame
  // gives null, and the callers then search the path from their context instead.
  if (V == nullptr || V->dsc == nullptr || Tavlin::Par->frame != V->dsc) return nullptr;
  return V;
}

// With F null the message is meant for every frame. Sent to a document viewer it ends in Restore,
// which lays out and draws both children anew.
void SendRestore(Objects::Object F) {
  Display::ControlMsg C{};
  C.id = Display::restore;
  C.F = nullptr;
  C.res = -1;
  Send(F, C);
}

// Asks D for "Adaptive": 1 TRUE, 0 FALSE, -1 no boolean answer.
int Adaptive(Document D) {
  // The three answers matter: with -1, ShowDoc puts the document in a view, while
  // ReplaceCurrentDoc uses the document itself as the main frame.
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Adaptive", A.name);
  // Messages go out with res at -1 and a handler that answers raises it to 0 or more, so a
  // negative res afterwards means that nobody replied.
  A.res = -1;
  A.b = false;
  Send(D, A);
  if (A.res < 0 || A.class_ != Objects::Bool) return -1;
  return A.b ? 1 : 0;
}

// The view starts with the document's size. ViewerDoc undoes this wrapping by way of the view's
// obj.
Frame ViewAround(Document D) {
  Views::View v = Views::ViewOf(D);
  v->W = D->W;
  v->H = D->H;
  return v;
}

// Traps when D belongs to a library that has a name; a document with no library or a nameless one
// passes. It has to run before D is linked into a new holder.
void CheckLibrary(Document D) {
  if (D->lib != nullptr && D->lib->name[0] != 0) HALT(99);
}

// Defined further down in the same unnamed namespace; ShowDoc and ReplaceCurrentDoc need them
// earlier.
DocViewer CurrentDesktop();
bool IntoDesktop(DocViewer S, Document D);
void ReplaceInGadget(DocGadget G, Document D);

// ---- document viewers ----

void InvertStrip(DocViewer V, INTEGER h) {
  // Inverting twice brings back the old pixels, so Change calls this in pairs with the same
  // height, and V must not move in between. A height of 0 draws nothing.
  if (h > 0) Display::ReplConst(3, V->X, I(V->Y + V->H - h), V->W, h, Display::invert);
}

// Lays out the children by V's present size. With Y 100, H 300 and a menu of 20 rows, the menu
// gets rows 380 to 399 and the main frame 100 to 379. At a height of 21 or less the menu takes the
// whole viewer and the main frame gets height 0.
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

// Works from the Y and H of the message while V still has its old place, which is how the rows
// gained or lost are found for RemoveMarks. The frame that gives up rows goes first: when growing,
// the menu shrinks to its strip before the main frame fills the rest; when shrinking, the main
// frame withdraws before the menu takes its rows.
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
  // A desktop's dummy has height 0, so it borrows five rows for the length of the drag to give the
  // feedback something to invert. The height goes back to 0 below, before any layout.
  if (dummy) menu->H = dragStrip;
  INTEGER strip = menu != nullptr ? menu->H : 0;
  Tavlin::FadeCursor(Tavlin::Mouse);
  InvertStrip(V, strip);
  INTEGER y0 = y;
  SET sum = keys;
  do {
    Input::Mouse(keys, x, y);
    // When the loop ends keys is empty, so what the user pressed on the way can be read from sum
    // alone.
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, x, y);
  } while (keys != 0);
  Tavlin::FadeCursor(Tavlin::Mouse);
  InvertStrip(V, strip);
  if (dummy) menu->H = 0;
  // The right key, pressed at any time during the drag, cancels it. Only the check against
  // lowestTop at the end still runs.
  if (IN(Input::right, sum)) {
  } else if (IN(Input::middle, sum)) {
    auto* U = AS<DocViewer>(Viewers::This(x, y));
    // A release within another viewer's menu bar counts as its top edge: with Y 100, H 300 and a
    // menu of 20, a release at row 390 becomes 400.
    if (U != nullptr && y > U->Y + U->H - U->menuHeight) y = I(U->Y + U->H);
    Viewers::Close(V);
    Viewers::Open(V, x, y);
    Restore(V);
  } else if (y > y0) {
    int d = y - y0;
    Viewers::Viewer U = Viewers::Next(V);
    auto* UD = AS<DocViewer>(U);
    if (U->state > 1 && UD != nullptr) {
      // The viewer above keeps its menu and two rows more. With 100 rows and a menu of 20, d is at
      // most 78 and 22 rows remain, just enough for PlaceFrames to show both of its children.
      d = UD->menuHeight + 1 >= U->H ? 0 : std::min(d, U->H - 2 - UD->menuHeight);
    } else if (U->state > 1) {
      if (d >= U->H) d = U->H - 1;
    } else {
      d = std::min<int>(d, U->H);
    }
    // When growing, the viewer changes first, because PlaceFrames reads the new Y and H from V.
    Viewers::Change(V, I(V->Y + V->H + d));
    Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
    PlaceFrames(V, Display::extend);
  } else if (y < y0 && V->H > V->menuHeight + 1) {
    int d = std::min(y0 - y, V->H - 2 - V->menuHeight);
    Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
    INTEGER h = I(V->H - d);
    // When shrinking, the frames withdraw while V still owns the rows, and the viewer is cut
    // afterwards. The limit on d leaves the menu's height plus two rows.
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
  // The copy starts with the original's fields, menu and main pointers included; these are
  // replaced below by copies of the two frames. State 0 marks it as not yet open.
  auto* C = new DocViewerDesc(*V);
  C->state = 0;
  Objects::CopyMsg M{};
  M.id = Objects::shallow;
  Objects::Stamp(M);
  M.obj = nullptr;
  Send(Menu(V), M);
  C->dsc = static_cast<Frame>(M.obj);
  // Cleared between the two sends, so that a main frame that gives no copy leaves null here and
  // not the menu's copy. Both sends share one stamp and so count as one copy operation.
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

// Bit 0 of the state is the selected mark; a frame that is not a gadget frame counts as not
// selected.
bool Selected(Frame F) {
  auto* G = AS<Gadgets::Frame>(F);
  return G != nullptr && IN(0, G->state);
}

void Neutralize(DocViewer V) {
  Frame main = Main(V);
  if (!Selected(main)) return;
  // With the time at 0 the viewer no longer wins when a later message asks for the latest
  // selection.
  V->time = 0;
  Select(main, Display::deselect);
}

// Follows the mouse until every key is up; the right key with the middle one
// as interclick, after a select, puts a deep copy of main at the caret.
void TrackCopyAtCaret(Frame main, Tavlin::InputMsg& M, INTEGER id) {
  SET keys = M.keys, sum = M.keys;
  INTEGER x = M.X, y = M.Y;
  do {
    Effects::TrackMouse(keys, x, y, Effects::Arrow);
    sum |= keys;
  } while (keys != 0);
  // Marks the click as used up, so that Track does not go on to draw the mouse cursor for it.
  M.res = 0;
  // The set of keys has to match exactly: right plus middle makes the copy, and a left key pressed
  // at any moment prevents it.
  if (sum == (SETOF(Input::right) | SETOF(Input::middle)) && id == Display::select) {
    Objects::CopyMsg C{};
    C.id = Objects::deep;
    C.obj = nullptr;
    Objects::Stamp(C);
    Send(main, C);
    if (C.obj != nullptr) Gadgets::Integrate(C.obj);
  }
}

void HandleSelect(DocViewer V, Tavlin::InputMsg& M) {
  Frame main = Main(V);
  INTEGER id = Display::select;
  if (Selected(main)) {
    id = Display::deselect;
    V->time = 0;
  } else {
    // The time of the click lets the newest selection win when several holders answer the same
    // question.
    V->time = Tavlin::Time();
  }
  Select(main, id);
  TrackCopyAtCaret(main, M, id);
}

// Sends a click to one of three zones. In a viewer from row 0 with 600 rows and a menu of 20, rows
// below 580 go to the main frame, 580 to 598 to the menu, and row 599 to neither. In a desktop the
// left key in rows 596 to 599 starts a drag instead.
void Track(DocViewer V, Tavlin::InputMsg& M) {
  INTEGER top = I(V->Y + V->H);
  if (M.Y >= top - dragZone && IsDummy(V->dsc) && IN(Input::left, M.keys)) {
    Change(V, M.X, M.Y, M.keys);
  } else if (M.Y < top - V->menuHeight) {
    Send(Main(V), M);
    if (M.res >= 0) return;
    // Reached when the main frame left the click unanswered. The right key alone, in the border of
    // the main area, then selects the document as a whole.
    if (M.keys == SETOF(Input::right) &&
        Effects::InBorder(M.X, M.Y, V->X, V->Y, V->W, I(V->H - V->menuHeight)))
      HandleSelect(V, M);
  } else if (M.Y < top - 1) {
    Send(Menu(V), M);
    if (M.res >= 0) return;
    // A left click that no button of the menu took becomes a drag of the viewer.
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
  // Moves i past the token and the blanks behind it. From "Desktops.CloseDoc[Close] " the first
  // call returns Desktops.CloseDoc and stops at the bracket, the second returns Close and stops at
  // the end. A call made before the end moves i on, which lets the loop in newMenu finish.
  int n = 0;
  auto put = [&](char c) {
    // A token longer than the field is cut, but its remaining characters are still consumed.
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
  // "Desktops.Grow" gives Grow, and "Edit.Show X.Mod" gives Show, as the search for the dot stops
  // at the first blank. Without a dot in that first word the whole string is the caption, blanks
  // included.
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

// Puts the new button at the head of the slink list and moves x on by its width. If no button can
// be made, list and x stay as they are and the bar has no gap.
void Button(Objects::Object& list, INTEGER& x, const char* caption, const char* cmd) {
  auto* B = AS<Frame>(Gadgets::CreateObject("BasicGadgets.NewButton"));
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

// A copy message is the one thing a dummy answers. The fresh dummy it returns keeps the copy of a
// desktop viewer a desktop.
void DummyHandler(Objects::Object, Objects::ObjMsg& M) {
  if (auto* C = AS<Objects::CopyMsg*>(&M)) C->obj = NewDummy();
}

DocViewer NewDocViewer(Frame menu, Frame main, INTEGER mH, INTEGER X, INTEGER Y) {
  auto* V = new DocViewerDesc();
  V->handle = &DocViewerHandle;
  // Passing no menu is how a desktop is asked for: a dummy takes the slot, so that main stays
  // reachable through dsc->next, and the menu height is 0.
  if (menu == nullptr) {
    menu = NewDummy();
    mH = 0;
  }
  V->dsc = menu;
  menu->next = main;
  V->menuHeight = mH;
  Viewers::Open(V, X, Y);
  // Comes after the opening, since it places both frames by the position and size the viewer has
  // then.
  Restore(V);
  return V;
}

BOOLEAN HasMenu(Viewers::Viewer V) { return !IsDummy(V->dsc); }
Frame Menu(Viewers::Viewer V) { return V->dsc; }
// The main frame hangs on the menu's next link, so a viewer without a menu frame has no main frame
// either.
Frame Main(Viewers::Viewer V) { return V->dsc != nullptr ? V->dsc->next : nullptr; }

// Looks through a view to the document inside it. The result is null without a viewer, or when the
// main frame holds something other than a document.
Document ViewerDoc(Viewers::Viewer V) {
  Frame main = V != nullptr ? Main(V) : nullptr;
  if (auto* view = AS<Views::View>(main)) return AS<Document>(view->obj);
  return AS<Document>(main);
}

void ModifyFrame(DocViewer V, Frame F, INTEGER id, INTEGER Y, INTEGER H) {
  if (F == nullptr) return;
  // A frame that keeps its place while its viewer shrinks (the menu bar when
  // the viewer loses rows at its bottom) shows what it showed: nothing to do.
  if (id == Display::reduce && F->Y == Y && F->H == H) return;
  // Sends F one modify message with the new place and its distance from the place F still records.
  // That is why F->Y is changed after a step and not before it.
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
  // A change of both top edge and height goes in two steps, one for each.
  if (F->Y + F->H != Y + H && F->H != H) {
    if (F->H > H) {
      // From Y 100 and H 200 to Y 50 and H 100, the frame is first cut to its top rows, at Y 200,
      // without drawing. The last step then moves it down by 150.
      INTEGER y1 = I(F->Y + F->H - H);
      step(y1, H, I(F->H - H), I(H - F->H), Display::state);
      F->Y = y1;
    } else {
      // From Y 100 and H 100 to Y 50 and H 250, the frame first moves up to Y 200, where its top
      // edge is right at 300. The last step then extends it downwards by 150 rows.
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
    // Both frames start with no height at the top edge they are to have. ModifyFrame then finds
    // the top edges equal and needs a single step that grows each frame downwards.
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
  // Set again, because a handler may leave its own link in the message, as DocViewerHandle does.
  C.dlink = V;
  Send(main, C);
  PlaceFrames(V, Display::extend);
}

// Folds both frames to height 0 at their top edges, the same state from which Restore builds them
// up again.
void Suspend(DocViewer V) {
  INTEGER top = I(V->Y + V->H);
  ModifyFrame(V, Main(V), Display::reduce, I(top - V->menuHeight), 0);
  ModifyFrame(V, Menu(V), Display::reduce, top, 0);
}

void DocViewerHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = AS<DocViewer>(obj);
  if (V == nullptr) return;
  M.dlink = V;
  // The viewer is the top of the message path, so a walk upwards from its children has to end
  // here.
  V->dlink = nullptr;
  Frame menu = Menu(V), main = Main(V);
  if (auto* in = AS<Tavlin::InputMsg*>(&M)) {
    if (in->id == Tavlin::track) Track(V, *in);
    else ToBoth(V, M);
  } else if (auto* tc = AS<Tavlin::ControlMsg*>(&M)) {
    if (tc->id == Tavlin::mark) {
      if (V->X <= tc->X && tc->X < V->X + V->W && V->Y <= tc->Y && tc->Y < V->Y + V->H) {
        Tavlin::FadeCursor(Tavlin::Mouse);
        Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, tc->X, tc->Y);
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, tc->X, tc->Y);
      }
    } else {
      ToBoth(V, M);
      // The children hear of it first; the selection of the main frame as a whole goes after that.
      if (tc->id == Tavlin::neutralize) Neutralize(V);
    }
  } else if (auto* sel = AS<Display::SelectMsg*>(&M)) {
    // Answers when its selection is newer than the one found so far. The message then still goes
    // to both children, where a newer selection may replace this one.
    if (sel->id == Display::get && V->time > sel->time && Selected(main)) {
      sel->time = V->time;
      sel->sel = V;
      sel->obj = main;
    }
    ToBoth(V, M);
  } else if (auto* loc = AS<Display::LocateMsg*>(&M)) {
    if (loc->F == nullptr) ToBoth(V, M);
  } else if (auto* mod = AS<Display::ModifyMsg*>(&M)) {
    if (mod->F == V) {
      ModifyDocViewer(V, mod->id, mod->Y, mod->H);
    } else if (mod->F == menu || mod->F == main) {
      // A message addressed to one of the two frames reaches that frame.
      Send(mod->F, M);
    } else {
      ToBoth(V, M);
    }
  } else if (auto* cp = AS<Objects::CopyMsg*>(&M)) {
    cp->obj = CopyDocViewer(V);
  } else if (auto* lk = AS<Objects::LinkMsg*>(&M)) {
    if (lk->id == Objects::get && STREQ(lk->name, "Model")) {
      lk->obj = main;
      lk->res = 0;
    }
  } else if (auto* at = AS<Objects::AttrMsg*>(&M)) {
    if (at->id == Objects::get && (STREQ(at->name, "Locked") || STREQ(at->name, "Absolute"))) {
      at->res = 0;
      at->class_ = Objects::Bool;
      at->b = true;
    }
  } else if (auto* dc = AS<Display::ControlMsg*>(&M)) {
    if (dc->id == Display::restore) Restore(V);
    else if (dc->id == Display::suspend) Suspend(V);
    else ToBoth(V, M);
  } else if (auto* dl = AS<Documents::LocateMsg*>(&M)) {
    // The main frame is asked first, so a document nested deeper wins. The viewer names its own
    // document when none was found and the point lies inside it.
    Send(main, M);
    if (dl->doc == nullptr && Effects::Inside(dl->X, dl->Y, V->X, V->Y, V->W, V->H))
      dl->doc = ViewerDoc(V);
  } else {
    ToBoth(V, M);
  }
}

// ---- menu bars ----

Frame NewMenu(const char* items) { return newMenu("", items); }

// Builds a panel with a name plate, three fixed buttons and one button for each entry of items.
// With a plate of 110 and buttons of 39, Close stands at 110, Hide at 149, Grow at 188 and the
// first item at 227. The result is null when no panel can be made.
Frame newMenu(const char* title, const char* items) {
  auto* P = AS<Frame>(Gadgets::CreateObject("Panels.NewPanel"));
  if (P == nullptr) return nullptr;
  P->W = Display::Width;
  P->H = menuH;
  Objects::Object list = nullptr;
  if (auto* plate = AS<Frame>(Gadgets::CreateObject("NamePlates.NewNamePlate"))) {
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
    // A caption in brackets is optional; without one the command's own name is shortened to make
    // it.
    if (items[i] == '[') GetString(items, i, caption);
    else GenTitle(cmd, caption);
    Button(list, x, caption, cmd);
  }
  if (list != nullptr) {
    Display::ConsumeMsg C{};
    C.F = P;
    C.id = Display::drop;
    C.u = 0;
    // Places inside a panel count down from its top row, which is 0, so the bottom row of a panel
    // 20 high is -19.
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

// The document may supply its own bar under one of three link names; desk takes precedence over
// system. Without a usable answer the plain bar is built, and that can be null too.
Frame CreateMenu(Document D, BOOLEAN desk, BOOLEAN system) {
  Objects::LinkMsg L{};
  L.id = Objects::get;
  L.res = -1;
  L.obj = nullptr;
  COPY(desk ? "DeskMenu" : system ? "SystemMenu" : "UserMenu", L.name);
  Send(D, L);
  if (L.res >= 0 && AS<Frame>(L.obj) != nullptr) return static_cast<Frame>(L.obj);
  return newMenu("", "");
}

// ---- showing documents ----

void ShowDoc(Document D) {
  if (D == nullptr) return;
  if (Tavlin::Par != nullptr && Tavlin::Par->vwr == nullptr)
    Tavlin::Par->vwr = Viewers::This(0, 0);
  // On a desktop the document becomes a gadget. It gets a viewer of its own when there is no
  // desktop or when nobody accepted the drop.
  if (DocViewer S = CurrentDesktop(); S != nullptr && IntoDesktop(S, D)) return;
  INTEGER ref = Tavlin::Par != nullptr && Tavlin::Par->vwr != nullptr ? Tavlin::Par->vwr->X : 0;
  INTEGER X = 0, Y = 0;
  // The document's width picks the track: on a display 1600 wide, anything wider than 600 goes to
  // the user track. The menu below follows the place in the same way, with the system menu from
  // column 1000 on.
  if (D->W > 3 * Eighth()) Tavlin::AllocateUserViewer(ref, X, Y);
  else Tavlin::AllocateSystemViewer(ref, X, Y);
  Frame main = Adaptive(D) == 1 ? static_cast<Frame>(D) : ViewAround(D);
  CheckLibrary(D);
  Frame menu = CreateMenu(D, false, X >= 5 * Eighth());
  NewDocViewer(menu, main, menu != nullptr ? menu->H : 0, X, Y);
}

void ReplaceCurrentDoc(Document D) {
  if (D == nullptr) return;
  // The nearest holder on the path decides, so a command run inside a document gadget changes that
  // gadget and leaves the desktop around it alone.
  Objects::Object H = Up(Gadgets::context, IsHolder);
  if (auto* G = AS<DocGadget>(H)) {
    ReplaceInGadget(G, D);
    return;
  }
  auto* V = AS<DocViewer>(H);
  if (V == nullptr) return;
  // A desktop gets a new dummy and so remains a desktop.
  Frame menu = IsDummy(V->dsc) ? static_cast<Frame>(NewDummy())
                               : CreateMenu(D, false, V->X >= 5 * Eighth());
  Frame main = Adaptive(D) == 0 ? ViewAround(D) : static_cast<Frame>(D);
  V->dsc = menu;
  menu->next = main;
  V->menuHeight = menu->H;
  Restore(V);
}

Document CurDoc(Objects::Object F) {
  // The menu bar has to be checked first: it stands beside the document and not inside it, so the
  // path from one of its buttons leads past the document to the viewer.
  if (DocViewer V = FromMenuBar()) return ViewerDoc(V);
  Objects::Object R = Up(F, [](Objects::Object o) {
    return IsDoc(o) || AS<DocGadget>(o) != nullptr;
  });
  if (auto* G = AS<DocGadget>(R)) return GadgetDoc(G);
  return AS<Document>(R);
}

Frame CurMenu(Objects::Object F) {
  Objects::Object H = Up(F, IsHolder);
  if (auto* G = AS<DocGadget>(H)) return G->dsc;
  if (auto* V = AS<DocViewer>(H)) return IsDummy(V->dsc) ? nullptr : V->dsc;
  return nullptr;
}

// Walks upwards and remembers the object it came from. F is in a menu when the step into the first
// holder came from that holder's menu frame.
BOOLEAN IsInMenu(Objects::Object F) {
  Objects::Object left = nullptr;
  while (F != nullptr) {
    if (auto* G = AS<DocGadget>(F)) return G->dsc != nullptr && G->dsc == left;
    if (auto* V = AS<DocViewer>(F)) return !IsDummy(V->dsc) && V->dsc == left;
    if (F->dlink == F) return false;
    left = F;
    F = F->dlink;
  }
  return false;
}

void ParentHandler(Objects::Object F, Objects::ObjMsg& M) {
  auto* P = AS<ParentMsg*>(&M);
  if (P == nullptr || P->F != F) return;
  // The message's dlink is the path by which it reached the document, so the holder found is the
  // one that passed it down.
  P->holder = static_cast<Frame>(Up(P->dlink, IsHolder));
  P->res = 0;
}

void CloseThisDoc(Document D) {
  if (D == nullptr) return;
  ParentMsg P{};
  P.F = D;
  P.res = -1;
  P.holder = nullptr;
  // For one broadcast the document answers with ParentHandler, which spares document types from
  // knowing ParentMsg. The own handler has to be back before D gets any other message.
  Objects::Handler own = D->handle;
  D->handle = &ParentHandler;
  Display::Broadcast(P);
  D->handle = own;
  if (auto* V = AS<DocViewer>(P.holder)) {
    // A desktop viewer stays open here; other document viewers are closed, and a gadget is removed
    // by a message.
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
    // State 0 means the viewer is still closed. It is opened again with its top edge where it was
    // before.
    if (V != nullptr && V->state == 0) {
      Viewers::Open(V, V->X, I(V->Y + V->H));
      SendRestore(V);
    }
  } else if (auto* V = AS<DocViewer>(recall)) {
    // The closed holder only supplies its document; ShowDoc builds a new viewer or gadget around
    // it.
    ShowDoc(ViewerDoc(V));
  } else if (auto* G = AS<DocGadget>(recall)) {
    ShowDoc(GadgetDoc(G));
  }
}

// ---- document gadgets ----

namespace {

constexpr INTEGER gadgetH = 200;  // height of a fresh gadget and of the document part without one
// Written in front of the gadget's data and compared on loading, where another number traps. A
// change to the stored layout has to go together with a change here.
constexpr INTEGER docGadgetVersion = 1;
constexpr INTEGER notFoundX = 5, notFoundY = 20;

Frame GadgetMain(DocGadget G) { return G->dsc != nullptr ? G->dsc->next : nullptr; }
INTEGER GadgetMenuH(DocGadget G) { return G->dsc != nullptr ? G->dsc->H : 0; }

bool IsDocGadget(Objects::Object o) { return AS<DocGadget>(o) != nullptr; }

// Passes M to child with G's top-left corner as the origin and G on the
// message path; the message's and G's fields come back on every way out.
void ToChild(DocGadget G, Frame child, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  if (child == nullptr) return;
  // The destructor puts the fields back, also when the child's handler leaves by an exception.
  struct Back {
    DocGadget G;
    Display::FrameMsg& M;
    INTEGER x, y;
    Objects::Object mdl, gdl;
    ~Back() {
      M.x = x;
      M.y = y;
      M.dlink = mdl;
      G->dlink = gdl;
    }
  } back{G, M, M.x, M.y, M.dlink, G->dlink};
  M.x = x;
  // Children count rows down from the gadget's top row. For a gadget at row 100 with 200 rows the
  // origin is 299, and a child at Y -199 starts at row 100.
  M.y = I(G->H + y - 1);
  G->dlink = M.dlink;
  M.dlink = G;
  Send(child, M);
}

void ToMain(DocGadget G, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  ToChild(G, GadgetMain(G), x, y, M);
}
void ToMenu(DocGadget G, INTEGER x, INTEGER y, Display::FrameMsg& M) { ToChild(G, G->dsc, x, y, M); }

void ToBoth(DocGadget G, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  ToMain(G, x, y, M);
  ToMenu(G, x, y, M);
}

// A modify message that places F at (X, Y, W, H) inside its gadget, without drawing.
void Place(Frame F, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, Objects::Object dlink) {
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::move;
  M.mode = Display::state;
  M.res = -1;
  M.x = 0;
  M.y = 0;
  M.dlink = dlink;
  M.X = X;
  M.Y = Y;
  M.W = W;
  M.H = H;
  M.dX = I(X - F->X);
  M.dY = I(Y - F->Y);
  M.dW = I(W - F->W);
  M.dH = I(H - F->H);
  Objects::Stamp(M);
  Send(F, M);
}

void SetMask(Frame F, Display3::Mask mask) {
  if (F == nullptr) return;
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = mask;
  O.x = 0;
  O.y = 0;
  O.res = -1;
  Send(F, O);
}

// Gives child the part of G's mask that covers it, in its own coordinates.
void SetChildMask(DocGadget G, Frame child) {
  if (child == nullptr) return;
  if (G->mask == nullptr) {
    SetMask(child, nullptr);
    return;
  }
  Display3::Mask m = nullptr;
  // A copy is cut and shifted, because G's own mask is needed unchanged for the other child.
  Display3::Copy(G->mask, m);
  m->x = 0;
  m->y = 0;
  Display3::Intersect(m, child->X, child->Y, child->W, child->H);
  m->x = I(-child->X);
  // A document at Y -199 with 180 rows has its top row at -20, and the offset of 20 brings that
  // row to 0 of the child's own coordinates.
  m->y = I(1 - child->Y - child->H);
  Display3::Shift(m);
  SetMask(child, m);
}

bool GadgetSelected(DocGadget G) { return IN(Gadgets::selected, G->state); }

void SelectDoc(DocGadget G, Frame main, INTEGER id, INTEGER x, INTEGER y) {
  Display::SelectMsg S{};
  S.F = main;
  S.id = id;
  S.res = -1;
  S.dlink = nullptr;
  ToMain(G, x, y, S);
  Gadgets::Update(main);
}

}  // namespace

INTEGER GadgetSide() { return I(3 * Eighth()); }

namespace {

// D takes the place of G's document under a new menu bar; the gadget's top
// stays where it is.
void ReplaceInGadget(DocGadget G, Document D) {
  // Kept aside because Init gives the gadget the size of the new document.
  INTEGER oX = G->X, oY = G->Y, oW = G->W, oH = G->H;
  Init(G, CreateMenu(D, true, false), D, true);
  Display::ModifyMsg M{};
  M.F = G;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = oX;
  // Keeps the top edge: from Y -300 and H 200 to a height of 250 gives Y -350, and both reach up
  // to the same row.
  M.Y = I(oY + oH - G->H);
  M.W = G->W;
  M.H = G->H;
  M.dX = 0;
  M.dY = I(M.Y - oY);
  M.dW = I(G->W - oW);
  M.dH = I(G->H - oH);
  M.res = -1;
  // The old size goes back, so that those who handle the broadcast find the gadget as it stands
  // and the differences in the message fit.
  G->W = oW;
  G->H = oH;
  Display::Broadcast(M);
}

}  // namespace

// The new gadget is handed over in Objects::NewObj. It has neither menu nor document until Init or
// a load supplies them.
void NewDocGadget() {
  auto* G = new DocGadgetDesc();
  G->handle = &DocGadgetHandler;
  G->W = GadgetSide();
  G->H = gadgetH;
  Objects::NewObj = G;
}

void Init(DocGadget G, Frame menu, Frame doc, BOOLEAN size) {
  // The document hangs on the menu's next link, so a gadget without a menu could not hold one.
  if (menu == nullptr) {
    HALT(99);
    return;
  }
  INTEGER menuHt = menu->H;
  // The gadget takes its size from its parts: a menu of 20 and a document of 300 by 180 make 300
  // by 200. Without a document that has a height, the default width and 200 rows below the menu
  // are used.
  if (size) {
    G->W = 0;
    G->H = menuHt;
    if (doc != nullptr && doc->H >= 1) {
      G->W = doc->W;
      G->H = I(menuHt + doc->H);
    } else {
      G->W = I(G->W + GadgetSide());
      G->H = I(G->H + gadgetH);
    }
  }
  G->dsc = menu;
  menu->next = doc;
  if (doc != nullptr) G->kept = nullptr;
  // Shrink the menu to nothing at its top, then give it the gadget's top strip.
  Place(menu, menu->X, I(menu->Y + menu->H - 1), menu->W, 0, nullptr);
  menu->X = 0;
  menu->Y = 0;
  Place(menu, 0, I(1 - menuHt), G->W, menuHt, nullptr);
  if (doc != nullptr) {
    auto* d = AS<Gadgets::Frame>(doc);
    if (d != nullptr && IN(Gadgets::fixedSize, d->state)) G->state = INCL(G->state, Gadgets::fixedSize);
    // The document gets the rows under the menu: with 200 rows and a menu of 20 it covers -199 to
    // -20, and the menu covers -19 to 0.
    Place(doc, 0, I(1 - G->H), G->W, I(G->H - menuHt), nullptr);
  }
  G->state = INCL(G->state, Gadgets::contentsLocked);
}

void LinkMenu(DocGadget G, Objects::Object F) {
  auto* menu = AS<Gadgets::Frame>(F);
  INTEGER h = menu != nullptr ? menu->H : 0;
  // The gadget grows or shrinks by the difference between the two bars, so the document keeps its
  // height: from a bar of 20 to one of 30, a height of 200 becomes 210.
  G->H = I(G->H + h - GadgetMenuH(G));
  Init(G, menu, GadgetMain(G), false);
}

Documents::Document DocGadgetDoc(DocGadget G) { return GadgetDoc(G); }

void PositionMain(DocGadget G, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  X = 0;
  Y = I(1 - G->H);
  W = G->W;
  H = I(G->H - GadgetMenuH(G));
}

namespace {

// The menu bar a loaded gadget gets: the document's "DeskMenu", else a bar
// built from a Close button and the document's "Menu" attribute; gone is a
// bar that is no more the gadget's.
void RebuildMenu(DocGadget G, Objects::Object ref, Objects::Object gone = nullptr) {
  auto* doc = AS<Gadgets::Frame>(ref);
  char cmds[2 * fieldLen + 32] = "Desktops.CloseDoc[Close] ";
  if (doc != nullptr) {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("DeskMenu", L.name);
    L.res = -1;
    L.obj = nullptr;
    Send(doc, L);
    // A document may answer with the very bar that is leaving the gadget. Taking it back would
    // leave the bar in two containers, so it counts as no answer.
    if (L.res >= 0 && AS<Gadgets::Frame>(L.obj) != nullptr && L.obj != gone) {
      Init(G, static_cast<Frame>(L.obj), doc, false);
      return;
    }
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Menu", A.name);
    A.res = -1;
    Send(doc, A);
    if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) APPEND(A.s, cmds);
  }
  if (Frame menu = newMenu("", cmds)) Init(G, menu, doc, false);
}

void StoreDocGadget(DocGadget G, Objects::FileMsg& M) {
  Files::WriteInt(M.R, docGadgetVersion);
  Files::WriteSet(M.R, 0);
  Objects::Object doc = GadgetMain(G);
  Gadgets::WriteRef(M.R, G->lib, doc != nullptr ? doc : G->kept);
  Gadgets::framehandle(G, M);
}

void LoadDocGadget(DocGadget G, Objects::FileMsg& M) {
  INTEGER version = 0;
  Files::ReadInt(M.R, version);
  if (version != docGadgetVersion) HALT(99);
  SET reserved = 0;
  Files::ReadSet(M.R, reserved);
  Objects::Object ref = nullptr;
  Gadgets::ReadRef(M.R, G->lib, ref);
  Gadgets::framehandle(G, M);
  G->dsc = nullptr;
  // A document whose generator is missing shows as not found and is stored
  // again as it came.
  G->kept = IS<Objects::DummyDesc>(ref) ? ref : nullptr;
  // Damaged data may name the gadget itself, or something holding it, as its document.
  if (AS<Gadgets::Frame>(ref) == nullptr || Gadgets::Recursive(G, ref)) ref = nullptr;
  // The menu bar is not stored with the gadget but made anew from the document, or as a plain bar
  // when there is none.
  RebuildMenu(G, ref);
}

void CopyDocGadget(Objects::CopyMsg& M, DocGadget G, DocGadget copy) {
  Gadgets::CopyFrame(M, G, copy);
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  C.obj = nullptr;
  Objects::Stamp(C);
  Send(GadgetMain(G), C);
  auto* doc = AS<Frame>(C.obj);
  C.obj = nullptr;
  Objects::Stamp(C);
  Send(G->dsc, C);
  auto* menu = AS<Frame>(C.obj);
  if (menu != nullptr) {
    copy->dsc = menu;
    menu->next = doc;
  } else {
    copy->dsc = doc;
  }
  // The copied document must not carry a next link over from the original, as it ends the chain of
  // children.
  if (doc != nullptr) doc->next = nullptr;
  copy->kept = G->kept;
  // With time 0 the copy does not count as a holder of the latest selection.
  copy->time = 0;
}

void DocGadgetAttr(DocGadget G, Objects::AttrMsg& M) {
  // The answer names the command that makes such a gadget; it has to agree with the entries in
  // Commands and IsGenerator.
  if (M.id == Objects::get && STREQ(M.name, "Gen")) Messages::Answer(M, "Desktops.NewDocGadget");
  else Gadgets::framehandle(G, M);
}

void DocGadgetLink(DocGadget G, Objects::LinkMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Model")) {
    M.obj = GadgetMain(G);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Menu")) {
    M.obj = G->dsc;
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Menu")) {
    LinkMenu(G, M.obj);
    M.res = 0;
  }
}

// Draws G into mask at its screen place (x, y, w, h): the document, then the menu.
void RestoreDocGadget(DocGadget G, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      Display::DisplayMsg& M) {
  Tavlin::RemoveMarks(x, y, w, h);
  Frame main = GadgetMain(G), menu = G->dsc;
  INTEGER mh = GadgetMenuH(G);
  if (main == nullptr) {
    Display3::FilledRect3D(mask, Display3::FG, Display3::FG, Display3::BG, x, y, w, I(h - mh), 1,
                           Display::replace);
    Display3::String(mask, Display3::FG, I(x + notFoundX), I(y + h - mh - notFoundY), Fonts::Default,
                     "Document not found", Display::paint);
  }
  auto draw = [&](Frame child, INTEGER dv) {
    if (child == nullptr) return;
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.F = child;
    D.res = -1;
    D.dlink = M.dlink;
    D.x = x;
    D.y = y;
    Objects::Stamp(D);
    if (M.id == Display::area) {
      // The document's rows count from its own top, which lies mh rows below the gadget's. With a
      // menu of 20, row -50 of the gadget is row -30 of the document; the menu needs no shift.
      INTEGER u = M.u, v = I(M.v + dv), cw = M.w, ch = M.h;
      Views::ClipAgainst(u, v, cw, ch, 0, I(1 - child->H), child->W, child->H);
      D.id = Display::area;
      D.u = u;
      D.v = v;
      D.w = cw;
      D.h = ch;
    } else {
      D.id = Display::full;
    }
    ToChild(G, child, x, y, D);
  };
  draw(main, mh);
  draw(menu, 0);
  // Painted last, so that the pattern lies over both children.
  if (GadgetSelected(G))
    Display3::FillPattern(mask, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

void PrintDocGadget(DocGadget G, Display::DisplayMsg& M) {
  if (M.id != Display::full) return;
  Frame main = GadgetMain(G);
  INTEGER mh = GadgetMenuH(G);
  // Converts screen dots to printer dots by the ratio of their units: were a screen dot four times
  // a printer dot, 20 rows would become 80.
  auto P = [](LONGINT a) { return I(static_cast<int>(a * Display::Unit / Printer::Unit)); };
  Display::DisplayMsg D{};
  D.device = Display::printer;
  D.id = Display::full;
  D.res = -1;
  D.dlink = M.dlink;
  if (main != nullptr) {
    D.x = M.x;
    D.y = M.y;
    Send(main, D);
  } else {
    Display3::Mask R = nullptr;
    Gadgets::MakePrinterMask(G, M.x, M.y, M.dlink, R);
    Printer3::FilledRect3D(R, Display3::FG, Display3::FG, Display3::BG, M.x, M.y, P(G->W),
                           I(P(G->H) - P(mh)), 1, Display::replace);
    Printer3::String(R, Display3::FG, I(M.x + notFoundX), I(M.y + P(G->H) - P(mh + notFoundY)),
                     Fonts::Default, "Document not found", Display::paint);
  }
  D.x = M.x;
  // M.x and M.y are the gadget's lower left corner, so the menu is printed above the document's
  // height.
  D.y = I(M.y + P(G->H - mh));
  D.res = -1;
  Send(G->dsc, D);
}

// The desktop moves or resizes G: both children take the new size first.
void AdjustDocGadget(DocGadget G, INTEGER x, INTEGER y, Display::ModifyMsg& M) {
  // The menu keeps its height and the document takes up the whole change. For a new height of 250
  // with a menu of 20, the document gets Y -249 and 230 rows. The children change without drawing,
  // and the gadget's own handling follows.
  INTEGER mh = GadgetMenuH(G);
  auto place = [&](Frame child, INTEGER Y, INTEGER H) {
    if (child == nullptr) return;
    Display::ModifyMsg C{};
    C.F = child;
    C.id = Display::move;
    C.mode = Display::state;
    C.res = -1;
    C.X = 0;
    C.Y = Y;
    C.W = M.W;
    C.H = H;
    C.dX = I(0 - child->X);
    C.dY = I(Y - child->Y);
    C.dW = I(M.W - child->W);
    C.dH = I(H - child->H);
    Objects::Stamp(C);
    C.dlink = M.dlink;
    ToChild(G, child, x, y, C);
  };
  place(GadgetMain(G), I(1 - M.H), I(M.H - mh));
  place(G->dsc, I(1 - mh), mh);
  Gadgets::framehandle(G, M);
}

// The document asks for a new size: the gadget asks its container for it.
void AdjustChildDocGadget(DocGadget G, Display::ModifyMsg& M) {
  // The same message can arrive more than once; the stamp makes the gadget pass the wish on a
  // single time.
  if (M.stamp == G->stamp) return;
  G->stamp = M.stamp;
  INTEGER mh = GadgetMenuH(G);
  Display::ModifyMsg N{};
  N.F = G;
  N.id = Display::move;
  N.mode = M.mode;
  N.dX = M.dX;
  N.dY = M.dY;
  N.X = I(G->X + M.dX);
  N.Y = I(G->Y + M.dY);
  N.W = M.W;
  // The document asks for its own height, so the menu's rows are added to get the gadget's.
  N.H = I(M.H + mh);
  N.dW = I(N.W - G->W);
  N.dH = I(N.H - G->H);
  N.res = -1;
  Display::Broadcast(N);
}

void Neutralize(DocGadget G) {
  Frame main = GadgetMain(G);
  auto* g = AS<Gadgets::Frame>(main);
  if (g == nullptr || !IN(Gadgets::selected, g->state)) return;
  G->time = 0;
  Display::SelectMsg S{};
  S.F = main;
  S.id = Display::deselect;
  S.x = 0;
  S.y = I(G->H - 1);
  S.res = -1;
  S.dlink = G;
  Send(main, S);
  Gadgets::Update(main);
}

// A right click on the document selects or deselects it as a whole; the
// middle key as interclick puts a copy of it at the caret.
void HandleSelect(DocGadget G, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Frame main = GadgetMain(G);
  if (main == nullptr) return;
  auto* g = AS<Gadgets::Frame>(main);
  bool was = g != nullptr && IN(Gadgets::selected, g->state);
  INTEGER id = was ? Display::deselect : Display::select;
  G->time = was ? 0 : Tavlin::Time();
  SelectDoc(G, main, id, x, y);
  TrackCopyAtCaret(main, M, id);
}

void TrackDocGadget(DocGadget G, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER mh,
                    Tavlin::InputMsg& M) {
  (void)w;
  auto front = [&] {
    // Runs before the child sees the click, and only for the left key alone.
    if (M.keys != SETOF(Input::left)) return;
    Gadgets::PriorityMsg P{};
    P.F = G;
    P.id = 2;
    P.passon = true;
    P.res = -1;
    Display::Broadcast(P);
  };
  if (M.Y < y + h - mh) {
    front();
    // A middle click in the gadget's border belongs to the gadget and not to the document.
    if (!Gadgets::InActiveArea(G, M) && M.keys == SETOF(Input::middle)) {
      Gadgets::framehandle(G, M);
      return;
    }
    ToMain(G, x, y, M);
    if (M.res >= 0) return;
    if (M.keys == SETOF(Input::right)) HandleSelect(G, x, y, M);
  } else {
    front();
    ToMenu(G, x, y, M);
  }
  // A click that neither child answered falls to the gadget itself when it lies outside the active
  // area.
  if (M.res < 0 && !Gadgets::InActiveArea(G, M)) Gadgets::framehandle(G, M);
}

// The remove sent for frames about to go into another container: the
// gadget's own menu bar or document among them no longer belongs to it, so
// that neither is held in two places (the container relinks it, and the
// gadget would reach itself through it). A menu bar that goes is replaced by
// a new one; a document that goes leaves the gadget without one.
void ReleaseMoved(DocGadget G, Objects::Object list) {
  Frame menu = G->dsc, main = GadgetMain(G);
  bool menuGoes = false, mainGoes = false;
  for (Objects::Object o = list; o != nullptr; o = o->slink) {
    menuGoes = menuGoes || (o == menu && menu != nullptr);
    mainGoes = mainGoes || (o == main && main != nullptr);
  }
  if (!menuGoes && !mainGoes) return;
  if (mainGoes) {
    // Cut loose before a new menu is built, so that RebuildMenu gets no document and does not link
    // the leaving one again. The menu exists here, since the document was found through it.
    menu->next = nullptr;
    main = nullptr;
  }
  if (menuGoes) {
    // The leaving bar must not take the document along on its next link; main still holds the
    // document for the new bar.
    menu->next = nullptr;
    G->dsc = nullptr;
    RebuildMenu(G, main, menu);
  }
  Gadgets::Update(G);
}

// Messages addressed to another frame, passed down.
void OtherFrameMsg(DocGadget G, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  if (auto* Ct = AS<Display::ControlMsg*>(&M); Ct != nullptr && Ct->id == Display::remove) ReleaseMoved(G, Ct->F);
  Frame main = GadgetMain(G);
  if (IS<Display3::UpdateMaskMsg>(M)) {
    if (M.F == main && main != nullptr) {
      // The document asked for a mask while the gadget had none. It is made at origin 0, 0, as the
      // children's masks are derived from the gadget's own coordinates.
      if (G->mask == nullptr) Gadgets::MakeMask(G, 0, 0, M.dlink, G->mask);
      SetChildMask(G, main);
      SetChildMask(G, G->dsc);
    } else {
      ToMain(G, x, y, M);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    // A document gadget never goes into another one's document.
    for (Objects::Object o = C->obj; o != nullptr; o = o->slink)
      if (IsDocGadget(o)) return;
    ToMain(G, x, y, M);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    // A document's wish for a new size is not passed down to it. The gadget asks its container,
    // and the document gets its size from AdjustDocGadget when the container agrees.
    if (M.F == main) AdjustChildDocGadget(G, *Mo);
    else ToBoth(G, x, y, M);
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen && M.F == main) Tavlin::RemoveMarks(x, y, G->W, G->H);
    ToBoth(G, x, y, M);
  } else {
    ToBoth(G, x, y, M);
  }
}

void OwnDisplayMsg(DocGadget G, INTEGER x, INTEGER y, Display::DisplayMsg& D) {
  if (D.device == Display::printer) {
    PrintDocGadget(G, D);
    return;
  }
  if (D.device != Display::screen) return;
  if (D.F == G && D.id != Display::full && D.id != Display::area) return;
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(G, x, y, D.dlink, R);
  // The area's rows count down from the gadget's top row: with y 100 and a height of 200, v -50 is
  // screen row 249.
  if (D.F == G && D.id == Display::area)
    Display3::AdjustMask(R, I(x + D.u), I(y + G->H - 1 + D.v), D.w, D.h);
  RestoreDocGadget(G, R, x, y, G->W, G->H, D);
}

void OwnSelectMsg(DocGadget G, INTEGER x, INTEGER y, Display::SelectMsg& S) {
  Frame main = GadgetMain(G);
  if (S.id == Display::select) {
    // Selecting the gadget as a whole first clears selections inside it, that of the document and
    // then those further down.
    Neutralize(G);
    Tavlin::ControlMsg N{};
    N.id = Tavlin::neutralize;
    N.F = nullptr;
    N.res = -1;
    ToBoth(G, x, y, N);
  } else if (S.id == Display::get) {
    auto* g = AS<Gadgets::Frame>(main);
    if (S.time < G->time && g != nullptr && IN(Gadgets::selected, g->state)) {
      S.time = G->time;
      S.sel = G;
      S.obj = main;
    }
  }
  if (S.F == nullptr) ToBoth(G, x, y, S);
  else Gadgets::framehandle(G, S);
}

// Messages addressed to G or to every frame.
void OwnFrameMsg(DocGadget G, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  Frame main = GadgetMain(G);
  INTEGER w = G->W, h = G->H, mh = GadgetMenuH(G);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    OwnDisplayMsg(G, x, y, *D);
  } else if (auto* In = AS<Tavlin::InputMsg*>(&M)) {
    // A selected gadget handles input itself, so clicks do not reach its contents.
    if (GadgetSelected(G)) Gadgets::framehandle(G, M);
    else if (In->id == Tavlin::track) TrackDocGadget(G, x, y, w, h, mh, *In);
    else ToBoth(G, x, y, M);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (M.F == G) AdjustDocGadget(G, x, y, *Mo);
    else Gadgets::framehandle(G, M);
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc != nullptr || !Effects::Inside(L->X, L->Y, x, y, w, h)) return;
    if (L->Y < y + h - mh) ToMain(G, x, y, M);
    else ToMenu(G, x, y, M);
    // The child under the point was asked first. The gadget names itself when nothing inside
    // answered, with v counted from its top row: for y 100 and h 200, row 299 gives 0 and row 100
    // gives -199.
    if (L->loc == nullptr) {
      L->loc = G;
      L->u = I(L->X - x);
      L->v = I(L->Y - (y + h - 1));
      L->res = 0;
    }
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    OwnSelectMsg(G, x, y, *S);
  } else if (IS<Display3::UpdateMaskMsg>(M)) {
    if (M.F != G) return;
    // The gadget starts again with one rectangle over its whole area and hands each child its
    // part.
    auto* R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, 0, I(1 - h), w, h);
    G->mask = R;
    SetChildMask(G, main);
    SetChildMask(G, G->dsc);
    M.res = 0;
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M)) {
    G->mask = O->M;
    SetChildMask(G, main);
    SetChildMask(G, G->dsc);
  } else if (auto* T = AS<Tavlin::ControlMsg*>(&M)) {
    ToBoth(G, x, y, M);
    if (T->id == Tavlin::neutralize) Neutralize(G);
  } else if (auto* DL = AS<Documents::LocateMsg*>(&M)) {
    ToMain(G, x, y, M);
    if (DL->doc == main || !IsDoc(main) || !Effects::Inside(DL->X, DL->Y, x, y, w, h)) return;
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(G, x, y, M.dlink, R);
    // The document counts as hit when the point is visible, and not where another frame covers the
    // gadget.
    if (R != nullptr && Display3::Visible(R, DL->X, DL->Y, 1, 1)) DL->doc = static_cast<Document>(main);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    // A change of the document as a whole redraws the complete gadget, with the menu and the
    // selection pattern.
    if (U->obj != nullptr && U->obj == main) {
      Display::DisplayMsg D{};
      D.device = Display::screen;
      D.id = Display::full;
      D.F = G;
      D.dlink = M.dlink;
      D.res = -1;
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(G, x, y, M.dlink, R);
      RestoreDocGadget(G, R, x, y, w, h, D);
    } else {
      ToBoth(G, x, y, M);
    }
    auto* g = AS<Gadgets::Frame>(main);
    // The document may have changed this property since Init, so the gadget follows it in both
    // directions.
    if (g != nullptr && IN(Gadgets::fixedSize, g->state)) G->state = INCL(G->state, Gadgets::fixedSize);
    else G->state = EXCL(G->state, Gadgets::fixedSize);
  } else if (M.F == nullptr) {
    ToBoth(G, x, y, M);
  } else {
    Gadgets::framehandle(G, M);
  }
}

}  // namespace

void DocGadgetHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* G = AS<DocGadget>(obj);
  if (G == nullptr) return;
  if (auto* F = AS<Display::FrameMsg*>(&M)) {
    // Adds the gadget's place in its container to the container's origin, which gives the lower
    // left corner on the screen.
    INTEGER x = I(F->x + G->X), y = I(F->y + G->Y);
    if (F->F != nullptr && F->F != G) OtherFrameMsg(G, x, y, *F);
    else OwnFrameMsg(G, x, y, *F);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    DocGadgetAttr(G, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    DocGadgetLink(G, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) StoreDocGadget(G, *Fi);
    else if (Fi->id == Objects::load) LoadDocGadget(G, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<DocGadgetDesc>(G, *C, [&](DocGadgetDesc* copy) {
      copy->handle = G->handle;
      CopyDocGadget(*C, G, copy);
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    // The gadget first, so that a main gadget leading back ends here.
    if (Messages::Visited(G, *B)) return;
    Gadgets::framehandle(G, M);
    Send(GadgetMain(G), M);
    Gadgets::BindObj(G->kept, B->lib);
  } else {
    Gadgets::framehandle(G, M);
  }
}

// ---- document commands ----

namespace {

void Option(Attributes::Scanner& S, char (&gen)[fieldLen], bool scanFirst) {
  // The result stays empty unless an opening bracket, a name and a closing bracket all follow:
  // "(PanelDocs.NewDoc)" gives PanelDocs.NewDoc.
  gen[0] = 0;
  if (scanFirst) Attributes::Scan(S);
  if (S.class_ != Texts::Char || S.c != '(') return;
  Attributes::Scan(S);
  if (S.class_ != Texts::Name) return;
  char kept[fieldLen];
  // Put aside, because scanning for the closing bracket overwrites S.s.
  COPY(S.s, kept);
  Attributes::Scan(S);
  if (S.class_ == Texts::Char && S.c == ')') COPY(kept, gen);
}

void Alias(char (&gen)[fieldLen]) {
  if (gen[0] == 0) return;
  char alias[fieldLen] = {};
  Gadgets::GetAlias(gen, alias, fieldLen);
  // A name without an alias stays as the user wrote it.
  if (alias[0] != 0) COPY(alias, gen);
}

// Makes a document with a generator named by the user: only a name its
// module lists as a generator is run, with empty parameters, so that naming
// an ordinary command runs nothing; the command's own context and parameters
// stay what they were.
Document Generate(const char* gen) {
  Document D = AS<Document>(Gadgets::CreateObject(gen));
  Objects::NewObj = D;
  return D;
}

void Load(Document D) {
  if (D->Load != nullptr) D->Load(D);
}

void StoreOne(Document D) {
  if (D == nullptr) {
    Say("[Document not found]");
    return;
  }
  SyncPlate(D);
  if (D->Store != nullptr) D->Store(D);
}

// The caller has to make sure that Tavlin::Par and its text exist.
void OpenParams(Attributes::Scanner& S) {
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
}

// Whether the item S scanned last lies in T before end (an item read from a
// macro's expansion counts as in place).
bool Before(Attributes::Scanner& S, Texts::Text T, LONGINT end) {
  return S.reader == nullptr || S.reader->text != T || Attributes::Pos(S.reader) <= end + 1;
}

Objects::Object CurDocOrGadget() {
  return Up(Gadgets::context,
            [](Objects::Object o) { return IsDoc(o) || AS<DocGadget>(o) != nullptr; });
}

}  // namespace

Document LoadDoc(char (&name)[nameLen]) {
  name[0] = 0;
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return nullptr;
  Attributes::Scanner S{};
  OpenParams(S);
  char gen[fieldLen];
  Document D = nullptr;
  // The bracket form makes a document from a generator alone, and its name comes from the document
  // after loading. The other form begins with a name and may add a generator.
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
      // Says why the opening failed, unless the cause has already been reported.
      if ((D == nullptr || D->dsc == nullptr) && !Documents::causeSaid) Say(Documents::errMsg);
    } else {
      D = Generate(gen);
      if (D != nullptr) {
        // Load gets nothing but the document, so the name has to be in it beforehand.
        COPY(name, D->name);
        Load(D);
      }
    }
  }
  // A document without contents counts as not loaded, so the callers need to test for null alone.
  return D != nullptr && D->dsc != nullptr ? D : nullptr;
}

void OpenDoc() {
  char name[nameLen];
  Document D = LoadDoc(name);
  if (D != nullptr) ShowDoc(D);
  // Cleared so that the document does not stay behind as the result of a generator.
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

// The document is looked for in this order: the menu bar the command came from, the marked one for
// a star, the selected ones for an at sign, and else the nearest on the context's path.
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
    // The question starts with time 0 and an answer raises it, so 0 means that nothing is
    // selected.
    if (M.time <= 0) {
      Say("[No selection]");
      return;
    }
    for (Objects::Object o = M.obj; o != nullptr; o = o->slink)
      if (auto* D = AS<Document>(o)) StoreOne(D);
  } else {
    Objects::Object R = CurDocOrGadget();
    if (R == nullptr) {
      Say("[Document not found]");
      return;
    }
    if (auto* G = AS<DocGadget>(R)) StoreOne(GadgetDoc(G));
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
    if (AS<DocGadget>(o) != nullptr) return true;
    auto* V = AS<DocViewer>(o);
    // Desktop viewers are passed over, so closing something on a desktop removes the gadget around
    // it and leaves the desktop open.
    return V != nullptr && !IsDummy(V->dsc);
  });
  if (H == nullptr) H = R;
  recall = static_cast<Frame>(H);
  if (auto* V = AS<DocViewer>(H)) {
    Viewers::Close(V);
  } else {
    Display::ControlMsg C{};
    C.F = static_cast<Frame>(H);
    C.id = Display::remove;
    C.res = -1;
    Display::Broadcast(C);
  }
}

// Closes the command's viewer whatever it holds, desktops included, and leaves recall untouched.
void Close() {
  if (Tavlin::Par != nullptr && Tavlin::Par->vwr != nullptr) Viewers::Close(Tavlin::Par->vwr);
}

void Grow() {
  Objects::Object H = Up(Gadgets::executorObj, IsHolder);
  if (auto* V = AS<DocViewer>(H)) {
    INTEGER h = Tavlin::DisplayHeight(V->X);
    Viewers::Viewer bottom = Viewers::This(V->X, 0);
    // True when the track holds one viewer at most, as a viewer in state 1 stands for free space.
    // V can then simply be raised to the full height.
    bool alone = bottom->state == 1 || Viewers::Next(bottom)->state == 1;
    if (V->H < h && alone) {
      Viewers::Change(V, h);
      SendRestore(V);
      return;
    }
    INTEGER w = Tavlin::DisplayWidth(V->X);
    // Otherwise a new track is opened over the old one: of the same width while V is clearly lower
    // than the display, or else of full width. A copy of V fills it.
    if (V->H < h - Viewers::minH) Tavlin::OpenTrack(V->X, V->W);
    else if (V->W < w) Tavlin::OpenTrack(Tavlin::UserTrack(V->X), w);
    else return;
    DocViewer C = CopyDocViewer(V);
    Viewers::Open(C, V->X, h);
    SendRestore(C);
  } else if (auto* G = AS<DocGadget>(H)) {
    Document M = GadgetDoc(G);
    if (M == nullptr) return;
    // A second document is loaded just to learn the size it asks for; the gadget grows towards it
    // and never shrinks. From 300 by 180 to 400 by 250, dW is 100 and dH 70, and Y goes down by 70
    // so that the top stays.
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
  if (auto* V = AS<DocViewer>(H)) {
    auto* copy = AS<DocViewer>(C.obj);
    if (copy == nullptr) return;
    // The copy's top edge goes to the middle of the original.
    Viewers::Open(copy, V->X, I(V->Y + V->H / 2));
    SendRestore(copy);
  } else if (auto* copy = AS<DocGadget>(C.obj)) {
    // A copy of a document gadget goes into the desktop the command runs in.
    auto* S = Tavlin::Par != nullptr ? AS<DocViewer>(Tavlin::Par->vwr) : nullptr;
    if (S == nullptr) return;
    Frame F = nullptr;
    INTEGER u = 0, v = 0;
    AllocateDocGadget(S, copy->W, copy->H, F, u, v);
    if (F == nullptr) return;
    Display::ConsumeMsg M{};
    M.F = F;
    M.id = Display::drop;
    M.u = u;
    M.v = v;
    M.obj = copy;
    M.res = -1;
    Display::Broadcast(M);
    SendRestore(copy);
  }
}

// Takes two parameters: the name of a document, looked up from the context, and the command to run
// with that document passed along.
void MenuCmd() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Attributes::Scanner S{};
  OpenParams(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  auto* D = AS<Document>(Gadgets::FindObj(Gadgets::context, S.s));
  if (D == nullptr) return;
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Gadgets::Execute(S.s, Gadgets::executorObj, D, nullptr, nullptr);
}

// ---- desktops ----

namespace {

constexpr int desktopState = 30;  // marks a desktop's panel document
constexpr INTEGER toolSide = 36, toolH = 31, toolStep = 35, toolX = 10;
constexpr INTEGER firstX = 75, scrolledX = 50, firstDown = 50, cascadeX = 20, cascadeY = 30;

// The star's or the command's viewer when it is a desktop.
DocViewer CurrentDesktop() {
  Viewers::Viewer cand = nullptr;
  // The star has precedence even when it marks something that is no desktop; the result is then
  // null, and the command's viewer is not tried.
  if (Tavlin::Pointer.on) cand = Tavlin::MarkedViewer();
  else if (Tavlin::Par != nullptr) cand = Tavlin::Par->vwr;
  auto* V = AS<DocViewer>(cand);
  return V != nullptr && IsDummy(V->dsc) ? V : nullptr;
}

// Like NewDocGadget, but leaves Objects::NewObj as it is.
DocGadget MakeDocGadget() {
  auto* G = new DocGadgetDesc();
  G->handle = &DocGadgetHandler;
  G->W = GadgetSide();
  G->H = gadgetH;
  return G;
}

// Drops D as a document gadget into desktop S; false when nobody took it.
bool IntoDesktop(DocViewer S, Document D) {
  DocGadget G = MakeDocGadget();
  Frame menu = CreateMenu(D, true, false);
  CheckLibrary(D);
  Init(G, menu, D, true);
  SendRestore(G);
  Frame F = nullptr;
  INTEGER u = 0, v = 0;
  AllocateDocGadget(S, G->W, G->H, F, u, v);
  if (F == nullptr) return false;
  Display::ConsumeMsg C{};
  C.F = F;
  C.id = Display::drop;
  C.x = 0;
  C.y = 0;
  C.u = u;
  C.v = v;
  C.obj = G;
  C.res = -1;
  Display::Broadcast(C);
  // Still negative when no frame took the gadget.
  return C.res >= 0;
}

// A generator of a tool that may not exist yet: made only when its module
// lists it, else left out without a report.
Frame MakeTool(const char* module, const char* gen) {
  if (!Runtime::IsGenerator(module, gen)) return nullptr;
  char name[fieldLen];
  COPY(module, name);
  APPEND(".", name);
  APPEND(gen, name);
  return AS<Frame>(Gadgets::CreateObject(name));
}

void Chain(Objects::Object& list, Frame f, INTEGER x, INTEGER y) {
  f->X = x;
  f->Y = y;
  f->slink = list;
  list = f;
}

// The standard things, chained last made first; Y runs down from 0.
void Title(Objects::Object& list, INTEGER& y) {
  Frame plate = MakeTool("NamePlates", "NewNamePlate");
  if (plate == nullptr) return;
  y = I(y - plate->H - 4);
  Chain(list, plate, 0, y);
}

void Navigator(Objects::Object& list, INTEGER& y) {
  // The row is used up even when there is no navigator, so the buttons keep their distance. Title
  // and Finder, in contrast, take no rows when they are missing.
  y = I(y - toolStep);
  Frame nav = MakeTool("Navigators", "NewNavigator");
  if (nav == nullptr) return;
  nav->W = toolSide;
  nav->H = toolH;
  Chain(list, nav, toolX, y);
}

void ToolButton(Objects::Object& list, INTEGER& y, const char* caption, const char* cmd) {
  y = I(y - toolStep);
  auto* B = AS<Frame>(Gadgets::CreateObject("BasicGadgets.NewButton"));
  if (B == nullptr) return;
  B->W = toolSide;
  B->H = toolH;
  Attributes::SetString(B, "Caption", caption);
  Attributes::SetString(B, "Cmd", cmd);
  Attributes::SetBool(B, "Popout", true);
  Chain(list, B, toolX, y);
}

void Finder(Objects::Object& list, INTEGER& y) {
  Frame finder = MakeTool("Finder", "NewFrame");
  if (finder == nullptr) return;
  y = I(y - finder->H - 4);
  Chain(list, finder, toolX, y);
}

bool IsDesktopFile(Files::File f) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER tag = 0;
  Files::ReadInt(R, tag);
  // A file that is too short or carries another tag is no document. Below, the generator has to be
  // that of panels and the size larger than the display in both directions, which fits the double
  // size NewDesktop gives.
  if (R.eof || (tag != Documents::Id && tag != Documents::oldId)) return false;
  char gen[fieldLen];
  Files::ReadString(R, gen);
  INTEGER x = 0, y = 0, w = 0, h = 0;
  Files::ReadInt(R, x);
  Files::ReadInt(R, y);
  Files::ReadInt(R, w);
  Files::ReadInt(R, h);
  return !R.eof && STREQ(gen, "PanelDocs.NewDoc") && w > Display::Width && h > Display::Height;
}

Document NewPanelDoc() {
  return AS<Document>(Gadgets::CreateObject("PanelDocs.NewDoc"));
}

// A new desktop: a borderless panel twice the display's size with the backdrop and the standard things.
Document NewDesktop() {
  Document D = NewPanelDoc();
  if (D == nullptr) return nullptr;
  D->W = I(2 * Display::Width);
  D->H = I(2 * Display::Height);
  auto* P = AS<Frame>(Gadgets::CreateObject("Panels.NewPanel"));
  if (P == nullptr) return nullptr;
  P->W = D->W;
  P->H = D->H;
  Attributes::SetInt(P, "Border", 0);
  if (Files::Old("Backdrop.Pict") != nullptr) {
    auto* pict = new Pictures::PictureDesc();
    Pictures::Open(pict, "Backdrop.Pict", true);
    Objects::LinkMsg L{};
    L.id = Objects::set;
    COPY("Picture", L.name);
    L.obj = pict;
    L.res = -1;
    Send(P, L);
  }
  Attributes::SetBool(P, "Texture", true);
  Attributes::SetInt(P, "Color", Display3::textbackC);
  Objects::Library lib = Objects::NewLibrary();
  Objects::OpenLibrary(lib);
  Objects::BindMsg B{};
  B.lib = lib;
  // The panel gets its own nameless library before the standard things are dropped into it.
  Send(P, B);
  AddStandardThings(P);
  Documents::Init(D, P);
  return D;
}

bool ReadName(char (&name)[nameLen]) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Attributes::Scanner S{};
  OpenParams(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  COPY(S.s, name);
  return true;
}

}  // namespace

void AllocateDocGadget(DocViewer V, INTEGER W, INTEGER H, Frame& F, INTEGER& u, INTEGER& v) {
  (void)W;
  // F stays null when the main frame shows no document or an empty one; callers have to test it
  // before they send anything.
  F = nullptr;
  u = 0;
  v = 0;
  Frame main = Main(V), doc = main;
  INTEGER vx = 0, vy = 0;
  if (auto* view = AS<Views::View>(main)) {
    doc = AS<Frame>(view->obj);
    vx = view->vx;
    vy = view->vy;
  }
  if (!IsDoc(doc)) return;
  F = doc->dsc;
  if (F == nullptr) return;
  if (Tavlin::Pointer.on) {
    // With the star set, the gadget's top left corner goes there. In a viewer from row 0 with 600
    // rows, unscrolled, a star at 100, 400 and a height of 200 give u 100 and v -400, so the top
    // is at row 400.
    u = I(Tavlin::Pointer.X - V->X - vx);
    v = I(Tavlin::Pointer.Y - H - (V->Y + V->H) - vy);
    return;
  }
  u = std::max<INTEGER>(firstX, I(scrolledX - vx));
  // Without a star the top lies 50 rows below the visible edge. A height of 200 gives v -250, and
  // with vy at 300 it is -550; u follows vx in the same manner.
  v = std::min<INTEGER>(I(-firstDown), I(-firstDown - H - vy));
  for (Frame c = F->dsc; c != nullptr; c = c->next) {
    // A frame with the same top left corner moves the new place 20 to the right and 30 down: 75,
    // -250 becomes 95, -280.
    if (c->X == u && c->Y + c->H == v + H) {
      u = I(u + cascadeX);
      v = I(v - cascadeY);
    }
  }
}

void AddStandardThings(Frame P) {
  Objects::Object list = nullptr;
  INTEGER y = 0;
  Title(list, y);
  Navigator(list, y);
  ToolButton(list, y, "Close", "Desktops.Close");
  ToolButton(list, y, "Grow", "Desktops.Grow");
  ToolButton(list, y, "Copy", "System.Copy");
  ToolButton(list, y, "Store", "Desktops.Store");
  Finder(list, y);
  if (list == nullptr) return;
  INTEGER lowest = 0;
  for (Objects::Object o = list; o != nullptr; o = o->slink)
    lowest = std::min(lowest, static_cast<Frame>(o)->Y);
  Display::ConsumeMsg C{};
  C.F = P;
  C.id = Display::drop;
  C.x = 0;
  C.y = 0;
  C.u = toolX;
  // The list is placed by its lowest corner. With no title and no finder the last button stands at
  // -175, so v is -180 and the whole list keeps five rows from the top.
  C.v = I(-5 + lowest);
  C.obj = list;
  C.res = -1;
  Send(P, C);
}

void Open() {
  char name[nameLen];
  if (!ReadName(name)) return;
  char file[fieldLen];
  COPY(name, file);
  Document D = nullptr;
  if (Files::File f = Files::Old(file)) {
    if (!IsDesktopFile(f)) {
      Texts::WriteString(W, name);
      Say("  not a desktop");
      return;
    }
    D = NewPanelDoc();
    if (D == nullptr) return;
    COPY(name, D->name);
    Load(D);
    Documents::Init(D, D->dsc);
  } else {
    // A name without a file starts a new desktop, which gets a file when it is stored.
    D = NewDesktop();
    if (D == nullptr) return;
    COPY(name, D->name);
  }
  D->state = INCL(D->state, desktopState);
  Views::View V = Views::ViewOf(D);
  V->state = INCL(V->state, Gadgets::contentsLocked);
  // The view needs no size of its own here, as the viewer gives it one when it lays out its
  // frames.
  V->W = 0;
  V->H = 0;
  INTEGER ref = Tavlin::Par->vwr != nullptr ? Tavlin::Par->vwr->X : 0;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(ref, X, Y);
  // No menu frame is passed, and that makes this viewer a desktop.
  NewDocViewer(nullptr, V, 0, X, Y);
}

void SyncPlate(Document D) {
  Tavlin::CaretMsg C{};
  C.id = Tavlin::get;
  C.F = nullptr;
  C.car = nullptr;
  C.res = -1;
  Objects::Stamp(C);
  Display::Broadcast(C);
  auto* plate = AS<Gadgets::Frame>(C.car);
  // The focus is taken away when the caret stands in a gadget whose model is D itself, before D is
  // stored. A caret anywhere else is left alone.
  if (C.res >= 0 && plate != nullptr && plate->obj == D) Tavlin::Defocus();
}

// Takes no parameters: it stores the document of the viewer in which the command was started.
void Store() {
  if (Tavlin::Par == nullptr) return;
  auto* V = AS<DocViewer>(Tavlin::Par->vwr);
  if (V == nullptr) return;
  Document D = ViewerDoc(V);
  if (D == nullptr) {
    Say("[Desktop not found]");
    return;
  }
  SyncPlate(D);
  if (D->Store != nullptr) D->Store(D);
}

void ChangeBackdrop() {
  char name[nameLen];
  if (!ReadName(name)) return;
  auto* V = AS<DocViewer>(Tavlin::MarkedViewer());
  Document D = ViewerDoc(V);
  if (D == nullptr || D->dsc == nullptr) return;
  Objects::AttrMsg A{};
  A.id = Objects::set;
  // The picture goes to the panel by name as an attribute, whereas NewDesktop links a picture it
  // has already opened.
  COPY("Picture", A.name);
  A.class_ = Objects::String;
  COPY(name, A.s, fieldLen);
  A.res = -1;
  Send(D->dsc, A);
  Gadgets::Update(D);
}

// ---- printing ----

namespace {

constexpr int printerLen = 192, printerNameLen = 64;
constexpr INTEGER printContents = 2;  // DisplayMsg id: print the contents

void PrinterErr() {
  if (Printer::res == 0) return;
  Texts::WriteString(W, Printer::Refusal(Printer::res, " unknown error"));
  Texts::WriteLn(W);
  ToLog();
}

void OpenPrinter(const char* printer, const char* options, Document D) {
  char name[printerNameLen];
  COPY(printer, name);
  // "Default" stands for the name set in the configuration; if that entry is no name or string,
  // the word itself is passed on.
  if (STREQ(printer, "Default")) {
    Texts::Scanner S{};
    Tavlin::OpenScanner(S, "Printer.DefaultName");
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, name);
  }
  char opts[printerLen];
  COPY(options, opts);
  // The printer gets one string: the options, the option character, then the document's name when
  // there is one.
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
  // Written before printing, so that the outcome follows on the same line of the log.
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
    Say(" [no selection]");
    return;
  }
  for (Objects::Object o = S.obj; o != nullptr; o = o->slink)
    if (auto* D = AS<Document>(o)) PrintOne(D);
}

void PrintAndClose(const char* printer, const char* options, Document D) {
  OpenPrinter(printer, options, D);
  // When the printer did not open there is nothing to close. After a print, the result is looked
  // at once more behind Close, which may fail too.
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
  // The list ends where its text ended when the command began: clicked in the
  // log, the command would otherwise read its own reports as names without end.
  Texts::Text T = Tavlin::Par != nullptr ? Tavlin::Par->text : nullptr;
  LONGINT end = T != nullptr ? T->len : 0;
  Texts::WriteString(W, "Desktops.PrintDoc ");
  ToLog();
  Attributes::Scanner S{};
  if (T != nullptr) OpenParams(S);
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
    else Say("");
  } else if (S.class_ == Texts::Char && S.c == '@') {
    // All selected documents go into one print job, so the printer is opened once and without a
    // document's name.
    OpenPrinter(printer, options, nullptr);
    if (Printer::res == 0) {
      PrintSelected();
      Printer::Close();
    }
    PrinterErr();
  } else if (S.class_ == Texts::Name) {
    // Cleared because the loop goes on only while it is 0. A document that cannot be opened leaves
    // it alone and the next name is tried; a printer failure ends the list.
    Printer::res = 0;
    do {
      Document D = Documents::Open(S.s);
      if (D == nullptr || D->dsc == nullptr) {
        if (!Documents::causeSaid) Say(Documents::errMsg);
      } else {
        PrintAndClose(printer, options, D);
      }
      Attributes::Scan(S);
    } while (S.class_ == Texts::Name && Printer::res == 0 && Before(S, T, end));
  } else if (Document D = CurDoc(Gadgets::context)) {
    PrintAndClose(printer, options, D);
  } else {
    Say("");  // nothing to print: the line ends here
  }
}

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back here from one of them returns
  // at once.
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
  Display3::Body();
  Pictures::Body();
  Printer::Body();
  Texts::OpenWriter(W);
  menuH = 20;
  menuC = 13;
  // Read after Display::Body has run, as the widths of name plate and buttons depend on the
  // display.
  bool narrow = Display::Width <= 800;
  recDocWidth = narrow ? 183 : 227;
  namePlateW = narrow ? 75 : 110;
  menuButtonW = narrow ? 36 : 39;
  recall = nullptr;
}

PROC Commands(const char* name) {
  // The commands that can be called by name; a lookup also gets Body, so that the module can be
  // set up before a command runs.
  static const CmdEntry table[] = {
      {"OpenDoc", &OpenDoc},   {"InsertDoc", &InsertDoc}, {"ReplaceDoc", &ReplaceDoc},
      {"StoreDoc", &StoreDoc}, {"CloseDoc", &CloseDoc},   {"Close", &Close},
      {"Grow", &Grow},         {"Copy", &Copy},           {"MenuCmd", &MenuCmd},
      {"Recall", &Recall},     {"PrintDoc", &PrintDoc},   {"Open", &Open},
      {"Store", &Store},       {"ChangeBackdrop", &ChangeBackdrop},
      {"NewDocGadget", &NewDocGadget},
  };
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // Only names listed here count as generators, which keeps ordinary commands such as Close from
  // being run to make an object.
  static const char* const generators[] = {"NewDocGadget"};
  return GeneratorLookup(name, generators);
}

}  // namespace Desktops
