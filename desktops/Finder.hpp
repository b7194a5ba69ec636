// The finder: a small gadget on a desktop that pops up, on a middle click,
// a list of the document gadgets on the desktop, of the documents hidden
// into it and of document templates. Choosing an entry brings its document
// to the front, puts a hidden one back, or opens the template's document.
// Hide (Minimize) shrinks a document viewer to its menu bar or takes a
// document gadget off its desktop into the finder.
#pragma once

#include "desktops/Desktops.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListRiders.hpp"

namespace Finder {

struct FrameDesc : Gadgets::FrameDesc {
  ListRiders::Rider rider = nullptr;  // on the private list of hidden documents
  Pictures::Picture icon = nullptr;   // the face, or none
  BOOLEAN popupOpen = false;          // while the popup is shown; nothing is drawn then
};
using Frame = FrameDesc*;

// An entry of the popup or of the private list; s is the text shown.
struct EntryDesc : ListRiders::StringDesc {
  Desktops::DocGadget frame = nullptr;  // none for a template
  BOOLEAN shown = false;                // the gadget is on the desktop
};
using Entry = EntryDesc*;

// Draws a line between groups of entries.
struct SeparatorDesc : ListRiders::StringDesc {};

struct TemplateDesc : gc {
  TemplateDesc* next = nullptr;
  char name[32] = {};
  char document[128] = {};
};
using Template = TemplateDesc*;

// Asks the finders on viewer for the one nearest to it.
struct FindMsg : Display::FrameMsg {
  Viewers::Viewer viewer = nullptr;
  Frame finder = nullptr;
  INTEGER distance = 0x7FFF;  // container levels between finder and viewer
};

constexpr char untitled[] = "Untitled document";

extern Texts::Writer W;
extern ListGadgets::MethodBlock methods;
extern Template templates, last;
extern Pictures::Picture pict;  // 16 by 16: entry icons are scaled into it

void GetRider(Frame F);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy);
void InsertFrame(Display::Frame frame, Objects::Object container, INTEGER X, INTEGER Y);
void RemoveFrame(Display::Frame frame);
void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Print(Frame F, Display::DisplayMsg& M);
void CalcPlace(INTEGER fx, INTEGER ftop, INTEGER w, INTEGER h, INTEGER& x, INTEGER& y);
ListGadgets::Frame ListDocs(Frame F, Objects::Object container);
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);

// The name a document gadget's entry shows.
void DocName(Desktops::DocGadget G, char (&name)[64]);

// Commands.
void NewFrame();
void BringToFront();
void Minimize();
void UpdateTemplates();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Finder
