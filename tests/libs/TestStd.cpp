// A panel in a viewer with the standard gadgets of scrolling, pages and icons,
// for whole runs of the headless program, loaded as a module of its own:
//   TestStd.Show FILE   opens a viewer whose panel holds the icons of the
//                       shipped library, a popup menu iconizer, a notebook, a
//                       scrolled view of a larger panel and an animated icon,
//                       and writes to FILE, one line each, the name and the
//                       screen rectangle (x y w h) of each of them
//                       (the popup's entries, "entry0" to "entry2", relative
//                       to the popup's top left corner)
//   TestStd.Alarm H M S installs an alarm due today at H:M:S that is never
//                       served, so that the clocks blink once it is due
//   TestStd.Chosen NAME appends NAME and a line end to the file "chosen.txt":
//                       the command of the popup's entries
#include <cstdio>
#include <initializer_list>
#include <string>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/Clocks.hpp"
#include "stdgadgets/Icons.hpp"
#include "stdgadgets/NoteBooks.hpp"
#include "stdgadgets/ScrollViews.hpp"
#include "texts/Dates.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"

namespace TestStd {

namespace {

Panels::Panel NewPanel(INTEGER w, INTEGER h) {
  auto* P = AS<Panels::Panel>(Gadgets::CreateObject("Panels.NewPanel"));
  P->W = w;
  P->H = h;
  return P;
}

void Insert(Panels::Panel P, Objects::Object obj, INTEGER u, INTEGER v) {
  obj->slink = nullptr;
  P->methods->InsertFrames(P, u, v, obj);
}

Icons::Icon LibraryIcon(const char* caption, const char* picture) {
  auto* I = new Icons::IconDesc();
  Icons::CreateIcon(I, caption, picture);
  return I;
}

Display::Frame Make(const char* gen) { return AS<Display::Frame>(Gadgets::CreateObject(gen)); }

}  // namespace

void Show() {
  char file[64] = "where.txt";
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) {
    Texts::Scanner S;
    Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
    Texts::Scan(S);
    if (S.class_ == Texts::Name) COPY(S.s, file);
  }
  Make("Icons.NewIcon");  // brings the module up before its procedures are called
  Panels::Panel P = NewPanel(600, 700);
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  MenuViewers::New(TextFrames::NewMenu("TestStd", "System.Close"), P, TextFrames::menuH, X, Y);
  struct Placed {
    const char* name;
    Display::Frame f;
  } placed[8];
  Display::Frame entries[3] = {nullptr, nullptr, nullptr};
  int n = 0;
  // The icons of the shipped library.
  INTEGER u = 20;
  for (const char* pic : {"Icons.Moon", "Icons.Text", "Icons.Panel", "Icons.Picture", "Icons.EmptyDoc"}) {
    Icons::Icon I = LibraryIcon(pic + 6, pic);
    Insert(P, I, u, -80);
    u = static_cast<INTEGER>(u + I->W + 16);
  }
  // A popup menu: the closed face an icon, the open face a panel of entries.
  Panels::Panel menu = NewPanel(140, 110);
  for (int i = 0; i < 3; ++i) {
    auto* e = Make("BasicGadgets.NewButton");
    if (e == nullptr) e = LibraryIcon("Entry", "Icons.Text");
    const char* caption = i == 0 ? "Open" : i == 1 ? "Store" : "Close";
    Attributes::SetString(e, "Caption", caption);
    Attributes::SetString(e, "Cmd", (std::string("TestStd.Chosen ") + caption).c_str());
    Insert(menu, e, 40, static_cast<INTEGER>(-35 - 30 * i));
    entries[i] = e;
  }
  auto* Z = AS<Icons::Iconizer>(Make("Icons.NewIconizer"));
  Icons::MakeIconizer(Z, LibraryIcon("Menu", "Icons.Moon"), menu);
  Z->popup = Z->menu = true;
  Z->pin = false;
  Insert(P, Z, 20, -200);
  placed[n++] = {"iconizer", Z};
  // A notebook of two pages.
  auto* B = AS<NoteBooks::NoteBook>(Make("NoteBooks.New"));
  B->W = 200;
  B->H = 150;
  Panels::Panel page1 = NewPanel(192, 130), page2 = NewPanel(192, 130);
  Gadgets::NameObj(page1, "First");
  Gadgets::NameObj(page2, "Second");
  Insert(page1, LibraryIcon("Notes", "Icons.Text"), 20, -70);
  Insert(page2, LibraryIcon("Sketch", "Icons.Picture"), 40, -70);
  NoteBooks::InsertPage(B, page1);
  NoteBooks::InsertPage(B, page2);
  B->dsc = page2;
  page2->X = 4;
  page2->Y = static_cast<INTEGER>(5 - B->H);
  Insert(P, B, 200, -260);
  placed[n++] = {"notebook", B};
  // A scrolled view of a panel larger than its window.
  Panels::Panel big = NewPanel(500, 500);
  Insert(big, LibraryIcon("Far", "Icons.Panel"), 300, -200);
  Insert(big, LibraryIcon("Near", "Icons.Moon"), 130, -90);
  Insert(big, Make("Sisiphus.New"), 180, -160);
  Make("ScrollViews.NewView");
  ScrollViews::View V = ScrollViews::ViewOf(big);
  V->W = 240;
  V->H = 200;
  V->vx = static_cast<INTEGER>(V->vx - 100);
  V->vy = static_cast<INTEGER>(V->vy + 40);
  ScrollViews::UpdateBars(V);
  Insert(P, V, 20, -500);
  placed[n++] = {"scrollview", V};
  // The animated icon of the screen saver.
  Display::Frame S = Make("Sisiphus.New");
  Insert(P, S, 320, -500);
  placed[n++] = {"sisiphus", S};
  Gadgets::Update(P);
  FILE* f = std::fopen(file, "w");
  if (f == nullptr) return;
  for (int i = 0; i < n; ++i) {
    Display::Frame c = placed[i].f;
    std::fprintf(f, "%s %d %d %d %d\n", placed[i].name, P->X + c->X, P->Y + P->H - 1 + c->Y, c->W, c->H);
  }
  for (int i = 0; i < 3; ++i)
    if (Display::Frame e = entries[i]) std::fprintf(f, "entry%d %d %d %d %d\n", i, e->X, e->Y, e->W, e->H);
  std::fclose(f);
  Objects::NewObj = nullptr;
}

Clocks::Alarm alarm;  // the one TestStd.Alarm installs

namespace {
void NeverServed(Clocks::Alarm, BOOLEAN& done) { done = false; }
}  // namespace

void Alarm() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  LONGINT hms[3] = {0, 0, 0};
  for (LONGINT& v : hms) {
    Texts::Scan(S);
    if (S.class_ != Texts::Int) return;
    v = S.i;
  }
  Clocks::Body();
  LONGINT time, date;
  Tavlin::GetClock(time, date);
  if (alarm == nullptr) alarm = new Clocks::AlarmDesc();
  Clocks::InstallAlarm(alarm, Dates::ToTime(static_cast<INTEGER>(hms[0]), static_cast<INTEGER>(hms[1]),
                                            static_cast<INTEGER>(hms[2])),
                       date, &NeverServed);
}

void Chosen() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Name) return;
  if (FILE* f = std::fopen("chosen.txt", "a")) {
    std::fprintf(f, "%s\n", S.s);
    std::fclose(f);
  }
}

void Body() {}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Show", &Show}, {"Alarm", &Alarm}, {"Chosen", &Chosen}};
  return CommandLookup(name, &Body, table);
}

}  // namespace TestStd

extern "C" PROC TestStd$cmd$(const char* name) { return TestStd::Commands(name); }
