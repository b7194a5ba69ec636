/*
 * Opens, shows, prints and stores documents whose main gadget is one Pictavo frame on a picture.
 * Load reads the named file or makes a blank picture, and MakeDoc puts a frame on it and sizes the
 * document. Store sends the picture back through WriteFile, behind a header that names the
 * generator. Handler answers some attribute, menu link and print messages itself and passes the
 * rest to Documents::Handler. The zoom and grid commands find their frame through
 * Gadgets::context, so they act on the document whose menu was clicked.
 */
#include "pictures/PictavoDocs.hpp"

#include <algorithm>
#include <cstdlib>

#include "desktops/Desktops.hpp"
#include "desktops/NamePlates.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Pictavo0.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"

namespace PictavoDocs {

namespace {

bool done;

using Pictures::Picture;

// Written into the header of each stored file and answered for the attribute "Gen"; the part after
// the dot must stay a name that Commands and IsGenerator know.
constexpr const char* generator = "PictavoDocs.NewDoc";
constexpr const char* fallbackMenu =
    "Desktops.Copy[Copy] PictavoDocs.Inc[+] PictavoDocs.Dec[-] Desktops.StoreDoc[Store]";
constexpr int nameCap = 128;

void Line(const char* s) {
  Out::String(s);
  Out::Ln();
}

void Install(Documents::Document D) {
  D->handle = &Handler;
  D->Load = &Load;
  D->Store = &Store;
}

Pictavo::Frame MainFrame(Documents::Document D) {
  return D != nullptr ? AS<Pictavo::Frame>(D->dsc) : nullptr;
}

// The paint frame of the document whose menu bar holds the clicked button.
Pictavo::Frame CurrentFrame() { return MainFrame(Desktops::CurDoc(Gadgets::context)); }

// Writes the file under D's name: the header and the picture go into a new
// file first; only then does the old one become "<name>.Bak".
bool WriteFile(Documents::Document D, Picture P, bool& backup) {
  backup = false;
  // The name and its terminating zero must fit into nameCap characters, because Store and the
  // backup copy it into buffers of that size.
  if (LEN0(D->name) + 1 >= nameCap) return false;
  Files::File f = Files::New(D->name);
  if (f == nullptr) return false;
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, generator);
  for (INTEGER v : {D->X, D->Y, D->W, D->H}) Files::WriteInt(R, v);
  LONGINT len = 0;
  Pictures::Store(P, f, Files::Pos(R), len);
  // Four characters for ".Bak" and one for the zero: a name of 123 characters still gets a backup,
  // one of 124 does not and is stored without.
  if (LEN0(D->name) + 4 < nameCap) {
    char bak[nameCap];
    COPY(D->name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(D->name, bak, res);
    backup = true;
  }
  // Registering comes after the rename, since both use D->name: the old file has to leave the name
  // before the new one takes it.
  Files::Register(f);
  Files::Close(f);
  return f->registered;
}

// A file that a picture converter read: it begins with neither a document's
// tag nor a picture's. Such a file is never written over.
bool Foreign(const char* name) {
  INTEGER tag = 0;
  bool whole = false;
  return Files::FirstTag(name, tag, whole) && whole && tag != Documents::Id && tag != Pictures::PictFileId;
}

// The name with "Pict" in place of the extension of its file part, or with
// ".Pict" added when it has none. False when that does not fit.
bool PictName(const char* name, char (&out)[nameCap]) { return Files::WithSuffix(name, ".Pict", out, nameCap); }

void PrintPicture(Picture P) {
  // Converts display pixels to printer dots by the ratio of the two units. If a display unit were
  // four printer units, 100 pixels would become 400 dots; the lower bound of 1 prevents a division
  // by zero.
  auto PP = [](LONGINT v) { return INTEGER(v * Display::Unit / std::max<LONGINT>(Printer::Unit, 1)); };
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, Printer::FrameX, Printer::FrameY, Printer::FrameW, Printer::FrameH);
  INTEGER w = PP(P->width), h = PP(P->height);
  // The lower edge is placed h below the top of the printable frame, so the picture hangs from the
  // top; the mask clips what reaches below the frame.
  Printer3::Pict(M, P, Printer::FrameX, INTEGER(Printer::FrameY + Printer::FrameH - h), w, h, Display::replace);
  Printer::Page(1);
}

// Answers a request for one of the three menu links and reports true; on false, Handler leaves the
// message to Documents::Handler. The built-in menu text serves when the public object cannot be
// copied.
bool MenuLink(Objects::LinkMsg& L) {
  if (L.id != Objects::get) return false;
  const char* pub = STREQ(L.name, "DeskMenu")     ? "Pictavo.DeskMenu"
                    : STREQ(L.name, "SystemMenu") ? "Pictavo.SystemMenu"
                    : STREQ(L.name, "UserMenu")   ? "Pictavo.UserMenu"
                                                  : nullptr;
  if (pub == nullptr) return false;
  L.obj = Gadgets::CopyPublicObject(pub, true);
  if (L.obj == nullptr) L.obj = Desktops::NewMenu(fallbackMenu);
  L.res = 0;
  return true;
}

Documents::Document NewDocument() {
  auto* D = new Documents::DocumentDesc();
  Install(D);
  D->W = docW;
  D->H = docH;
  return D;
}

void SetZoomStep(int step) {
  Pictavo::Frame F = CurrentFrame();
  if (F == nullptr) return;
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  // Going up, 1 leads to 4, 7, 10, 13 and 16, and 15 also stops at 16. Going down, values from 4
  // on lose 3 and smaller ones become 1, so the zoom stays at 1 or more.
  int n = step > 0 ? std::min<int>(z + step, maxZoom) : (z >= zoomStep + 1 ? z + step : 1);
  Pictavo::SetZoom(F, INTEGER(n));
}

// An integer parameter as a size, or def when the item is no integer; items
// on a line after the command's are no parameters.
INTEGER Size(Texts::Scanner& S, bool ok, INTEGER def) {
  // Returns without scanning on, so an item on a later line also gives the default to the next
  // call.
  if (!ok || S.line > 0 || S.class_ == Texts::Inval) return def;
  bool isInt = S.class_ == Texts::Int;
  // Class and value are taken before Scan overwrites them with the next item.
  LONGINT v = S.i;
  Texts::Scan(S);
  // The absolute value is formed in the wider type, as the smallest LONGINT has no positive
  // counterpart. Thus -300 gives 300 and 40000 gives 32767.
  return isInt ? INTEGER(std::min<HUGEINT>(std::abs(HUGEINT(v)), 32767)) : def;
}

}  // namespace

void InitDoc(Documents::Document D) {
  Install(D);
  D->W = docW;
  D->H = docH;
}

void NewDoc() { Objects::NewObj = NewDocument(); }

// Puts a new frame on P and makes the document 2 larger than the picture each way: 300 by 200
// gives 302 by 202. This replaces a size set before.
void MakeDoc(Documents::Document D, Picture P) {
  auto* F = new Pictavo::FrameDesc();
  F->handle = &Pictavo::Handle;
  Pictavo::NewP(F, P);
  D->W = INTEGER(P->width + 2);
  D->H = INTEGER(P->height + 2);
  Documents::Init(D, F);
}

void Load(Documents::Document D) {
  Picture P = nullptr;
  if (D->name[0] != 0 && Files::Old(D->name) != nullptr) {
    P = new Pictures::PictureDesc();
    Pictures::Open(P, D->name, true);
    if (P->depth == 0 || P->width <= 0 || P->height <= 0 || P->pixels == nullptr) {
      // The reader that knew the file has said why it is not read.
      D->dsc = nullptr;
      // A reader that has already explained the failure is not followed by a second, vaguer
      // message; causeSaid passes the same news on to the caller.
      if (!Pictures::cSaid) {
        Out::String(D->name);
        Line(" is no picture file this system reads");
      }
      Documents::causeSaid = true;
      return;
    }
  } else {
    // An empty name or a file that does not exist is no error: the document starts with a blank
    // picture.
    P = new Pictures::PictureDesc();
    Pictures::Create(P, docW, docH, INTEGER(Display::Depth(0)));
  }
  MakeDoc(D, P);
}

void Store(Documents::Document D) {
  if (D->name[0] == 0) {
    Line("[Untitled document]");
    return;
  }
  Pictavo::Frame F = MainFrame(D);
  if (F == nullptr || F->pict == nullptr) return;
  // A picture read from a foreign format is stored as a picture document
  // beside it, under the name it then takes.
  char name[nameCap];
  COPY(D->name, name);
  // The test must come before WriteFile, which moves the file now under this name away.
  bool renamed = Foreign(D->name);
  if (renamed && !PictName(D->name, name)) {
    Out::String("Store ");
    Out::String(D->name);
    Out::String(" failed");
    Out::Ln();
    return;
  }
  char old[nameCap];
  COPY(D->name, old);
  // WriteFile writes under D->name, so the document takes the new name first and gets the old one
  // back if writing fails.
  COPY(name, D->name);
  bool backup = false;
  bool ok = WriteFile(D, F->pict, backup);
  if (!ok) COPY(old, D->name);
  Out::String("Store ");
  Out::String(name);
  if (!ok) Out::String(" failed");
  else if (!backup) Out::String(" (no backup: name too long)");
  Out::Ln();
  if (ok && renamed) NamePlates::Update(D);
}

void Handler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  // A get request for another attribute skips the branches below and ends at Documents::Handler.
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get) {
    if (STREQ(A->name, "Gen")) return Messages::Answer(*A, generator);
    if (STREQ(A->name, "Adaptive")) return Messages::AnswerBool(*A, true);
    if (STREQ(A->name, "Icon")) return Messages::Answer(*A, "Icons.Picture");
  } else if (auto* P = AS<Display::DisplayMsg*>(&M);
             P != nullptr && P->device == Display::printer && P->id == printContents) {
    if (Pictavo::Frame F = MainFrame(D)) {
      if (F->pict == nullptr) HALT(99);
      else PrintPicture(F->pict);
      return;
    }
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && MenuLink(*L)) {
    return;
  }
  Documents::Handler(D, M);
}

// Shows P in a new document. With an empty name the document is untitled, and Store refuses it
// until it has a name.
void OpenPict(Picture P, const char* name) {
  if (P == nullptr) return;
  Documents::Document D = NewDocument();
  Objects::NewObj = D;
  COPY(name, D->name);
  MakeDoc(D, P);
  Desktops::ShowDoc(D);
}

Pictavo::Frame MarkedFrame() { return MainFrame(Documents::MarkedDoc()); }

void Inc() { SetZoomStep(zoomStep); }
void Dec() { SetZoomStep(-zoomStep); }

void Grid() {
  Pictavo::Frame F = CurrentFrame();
  if (F == nullptr) return;
  BOOLEAN b = false;
  Pictavo::GetGrid(F, b);
  Pictavo::SetGrid(F, !b);
}

void Open() {
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  Pictavo::GetSelectedPict(P, x, y, w, h);
  if (P == nullptr) {
    Texts::Scanner S;
    LONGINT end = 0;
    bool ok = Params::Open(S, end);
    // Both calls read from the same scanner, so width must come before height.
    w = Size(S, ok, openW);
    h = Size(S, ok, openH);
    INTEGER depth = INTEGER(Display::Depth(0));
    Pictavo0::AllocatePictureMem(P, w, h, depth);
    if (P == nullptr) return;
    // Copies one display colour for each value a pixel can have: 2 at depth 1, 256 at depth 8 or
    // more.
    for (int i = 0; i < (1 << std::clamp<int>(P->depth, 1, 8)); ++i) {
      LONGINT r = 0, g = 0, b = 0;
      Display::GetColor(i, r, g, b);
      Pictures::SetColor(P, INTEGER(i), INTEGER(r), INTEGER(g), INTEGER(b));
    }
  }
  OpenPict(P, "");
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Files::Body();
  Texts::Body();
  Out::Body();
  Display3::Body();
  Gadgets::Body();
  Pictures::Body();
  Printer::Body();
  Printer3::Body();
  Documents::Body();
  Desktops::Body();
  Pictavo0::Body();
  Pictavo::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Inc", &Inc}, {"Dec", &Dec}, {"Grid", &Grid}, {"NewDoc", &NewDoc}, {"Open", &Open}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewDoc"};
  return GeneratorLookup(name, generators);
}

}  // namespace PictavoDocs
