// Text documents: any file read as a text, with or without a document header,
// shown in a document whose main gadget has the text as its model.
#pragma once

#include "gadgets/Documents.hpp"

namespace TextDocs {

constexpr INTEGER InitW = 400, InitH = 300;  // the size of a new text document

void InitDoc(Documents::Document D);
void NewDoc();
void LoadTextDocument(Documents::Document D);
void DocHandler(Objects::Object D, Objects::ObjMsg& M);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TextDocs
