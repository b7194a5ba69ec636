// The user's commands around hyperlinks in texts: an index of a text's links
// by scheme, the history of a document, what a link's document is, looking
// at and making links, and fetching the documents of links into files. They
// report in the log, or through named gadgets of the panel they were started
// from.
#pragma once

#include "gadgets/Documents.hpp"
#include "hypertext/HyperDocs.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/Texts.hpp"

namespace HyperDocTools {

extern Texts::Writer W;
extern char link[HyperDocs::linkLen];

// The document a command applies to: "*" the marked one, else the current one.
Documents::Document CurDoc();
// The link controls around the most recent selection: the end control (with a
// "Key") and the control before it; none when the selection is in no link.
void ReadControls(TextGadgets::Control& beg, TextGadgets::Control& end);

void LinkIndex();
void History();
void LinkInfo();
void Inspect();
void Apply();
void Fetch();

void Body();
PROC Commands(const char* name);

}  // namespace HyperDocTools
