// Text fields: for now the caption, a transparent gadget that shows a text
// and takes the characters typed at it; a panel makes one when a letter is
// typed at its caret.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "texts/Texts.hpp"

namespace TextFields {

// A caption: its model (obj) is the text it shows. It takes the characters
// sent to it, and those typed after, until the next defocus.
struct CaptionDesc : Gadgets::FrameDesc {
  BOOLEAN focused = false;  // takes the characters typed anywhere
};
using Caption = CaptionDesc*;

void CaptionHandler(Objects::Object F, Objects::ObjMsg& M);
void MakeCaption();
void NewCaption();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TextFields
