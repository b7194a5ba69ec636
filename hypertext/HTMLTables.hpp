// Tables of HTML pages as extension tags of the page builder: a table is
// framed by horizontal rules, every row starts a line and every cell ends
// with a TAB, so that the cells of a row line up on the tab stops of the
// page style. "HTMLTags" names the commands below for the tag names.
#pragma once

#include "hypertext/HTMLDocs.hpp"

namespace HTMLTables {

void Dummy(HTMLDocs::Page page);
void TABLE(HTMLDocs::Scanner& S, BOOLEAN on);
void TR(HTMLDocs::Scanner& S, BOOLEAN on);
void TH(HTMLDocs::Scanner& S, BOOLEAN on);
void TD(HTMLDocs::Scanner& S, BOOLEAN on);
void CAPTION(HTMLDocs::Scanner& S, BOOLEAN on);

// Each leaves a new extension tag in HTMLDocs::newTag.
void NewTABLE();
void NewTR();
void NewTH();
void NewTD();
void NewCAPTION();

void Body();
PROC Commands(const char* name);

}  // namespace HTMLTables
