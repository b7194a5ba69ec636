// PictavoDocs: picture documents. A document whose main gadget is one paint
// frame on a picture; it opens any picture file the picture converters read
// and stores the picture in the native format behind a document header. It
// also offers the zoom and grid commands of the document's menu bar and a
// command that opens a new, untitled picture.
#pragma once

#include "gadgets/Documents.hpp"
#include "gadgets/Pictures.hpp"
#include "pictures/Pictavo.hpp"

namespace PictavoDocs {

constexpr INTEGER docW = 384, docH = 250;   // a new document and its blank picture
constexpr INTEGER openW = 284, openH = 200;  // the picture of Open without sizes
constexpr INTEGER zoomStep = 3, maxZoom = 16;
constexpr INTEGER printContents = 2;  // DisplayMsg id: print the contents

void NewDoc();
void InitDoc(Documents::Document D);
void Load(Documents::Document D);
void Store(Documents::Document D);
void Handler(Objects::Object D, Objects::ObjMsg& M);
void MakeDoc(Documents::Document D, Pictures::Picture P);
void OpenPict(Pictures::Picture P, const char* name);
Pictavo::Frame MarkedFrame();

void Inc();
void Dec();
void Grid();
void Open();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PictavoDocs
