// Desktops: where documents are shown. A document viewer holds a menu bar on
// top and the document (or a view of it) below; a document viewer whose menu
// frame is a Dummy is a desktop. The module builds menu bars, decides where a
// document is shown, finds the document a command works on and carries the
// document commands.
#pragma once

#include "gadgets/Documents.hpp"
#include "texts/Viewers.hpp"

namespace Desktops {

// menuHeight: the menu strip at the top (0 for a desktop); time: when the
// document was selected as a whole through this viewer, else 0.
struct DocViewerDesc : Viewers::ViewerDesc {
  INTEGER menuHeight = 0;
  LONGINT time = 0;
};
using DocViewer = DocViewerDesc*;

// Stands in the menu slot of a viewer without menu bar.
struct DummyDesc : Display::FrameDesc {};
using Dummy = DummyDesc*;

// A menu bar (first child) and a document (its next sibling) inside a
// desktop's panel; time as for a document viewer.
struct DocGadgetDesc : Gadgets::FrameDesc {
  LONGINT time = 0;
  Objects::Object kept = nullptr;  // a stored document whose generator is missing
};
using DocGadget = DocGadgetDesc*;

// Asks for the nearest document viewer or document gadget around F.
struct ParentMsg : Display::FrameMsg {
  Display::Frame holder = nullptr;
};

// Broadcast when the name of obj (a document) changed.
struct UpdateNameMsg : Display::FrameMsg {
  Objects::Object obj = nullptr;
};

constexpr int fieldLen = 64;  // commands and captions of menu buttons

extern Texts::Writer W;
extern INTEGER menuH, menuC, recDocWidth, namePlateW, menuButtonW;
extern Display::Frame recall;

// Viewers.
DocViewer NewDocViewer(Display::Frame menu, Display::Frame main, INTEGER menuH, INTEGER X,
                       INTEGER Y);
Dummy NewDummy();
void DummyHandler(Objects::Object F, Objects::ObjMsg& M);
BOOLEAN HasMenu(Viewers::Viewer V);
Display::Frame Menu(Viewers::Viewer V);
Display::Frame Main(Viewers::Viewer V);
Documents::Document ViewerDoc(Viewers::Viewer V);
void DocViewerHandle(Objects::Object V, Objects::ObjMsg& M);
void Restore(DocViewer V);
void Suspend(DocViewer V);
void ModifyFrame(DocViewer V, Display::Frame F, INTEGER id, INTEGER Y, INTEGER H);

// Menu bars.
Display::Frame NewMenu(const char* items);
Display::Frame newMenu(const char* title, const char* items);
Display::Frame CreateMenu(Documents::Document D, BOOLEAN desk, BOOLEAN system);

// Showing and finding documents.
void ShowDoc(Documents::Document D);
void ReplaceCurrentDoc(Documents::Document D);
Documents::Document CurDoc(Objects::Object F);
Display::Frame CurMenu(Objects::Object F);
BOOLEAN IsInMenu(Objects::Object F);
void CloseThisDoc(Documents::Document D);
void ParentHandler(Objects::Object F, Objects::ObjMsg& M);

// Document gadgets.
void NewDocGadget();
void Init(DocGadget G, Display::Frame menu, Display::Frame doc, BOOLEAN size);
void LinkMenu(DocGadget G, Objects::Object F);
Documents::Document DocGadgetDoc(DocGadget G);
// The place of G's document inside G: below the menu strip, at G's width.
void PositionMain(DocGadget G, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void DocGadgetHandler(Objects::Object G, Objects::ObjMsg& M);
// Where a document gadget of size W x H goes in desktop V: the panel F (none
// when V shows no document) and the place (u, v) in it.
void AllocateDocGadget(DocViewer V, INTEGER W, INTEGER H, Display::Frame& F, INTEGER& u, INTEGER& v);

// Desktops: a panel document twice the display's size in a viewer without
// menu bar. The navigator and the finder of a new one come from the
// generators "Navigators.NewNavigator" and "Finder.NewFrame" when their
// modules list them; until then their places stay empty.
void AddStandardThings(Display::Frame P);
void SyncPlate(Documents::Document D);
void Open();
void Store();
void ChangeBackdrop();

// Document commands.
Documents::Document LoadDoc(char (&name)[128]);
void OpenDoc();
void InsertDoc();
void ReplaceDoc();
void StoreDoc();
void CloseDoc();
void Close();
void Grow();
void Copy();
void MenuCmd();
void Recall();
void PrintDoc();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Desktops
