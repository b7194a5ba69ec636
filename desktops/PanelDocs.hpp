// Panel documents: a document whose main gadget is a panel (or what its
// "MainGen" attribute names), read from and written to a panel file: the
// document header, optional attachments, a content kind byte and an object
// library whose object 0 is the main gadget.
#pragma once

#include "gadgets/Documents.hpp"

namespace PanelDocs {

constexpr CHAR contentKind = CHR(0x02);  // written; 04H is read too
constexpr CHAR oldContentKind = CHR(0x04);
constexpr INTEGER newW = 266, newH = 200;

constexpr INTEGER printContents = 2;  // DisplayMsg id: print the contents

// Sent once to a main gadget just loaded from a panel file.
struct EmptyMsg : Display::FrameMsg {};

extern Texts::Writer W;

void InitDoc(Documents::Document D, INTEGER w, INTEGER h);
void NewDoc();
void LoadPanel(Documents::Document D);
Display::Frame OpenPanel(Documents::Document D, const char* name, INTEGER& w, INTEGER& h);
void StorePanel(Documents::Document D);
void DocHandle(Objects::Object D, Objects::ObjMsg& M);
void PrintPanelDoc(Display::Frame P);
void Explain();
void AppendPanel();
void DetachPanel();
// Removes the panel in which the command runs from the stack of panels in its
// container: the frames below it move up and the container shrinks.
void RemovePanel();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PanelDocs
