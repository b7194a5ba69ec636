// The form tags of HTML pages: FORM, INPUT, SELECT with its OPTION elements
// and TEXTAREA become gadgets and models in the page text, entered in the
// form object of the open FORM element (the page's link "CurForm") with the
// attributes through which the form is composed, reset and submitted.
#pragma once

#include "hypertext/HTMLDocs.hpp"

namespace HTMLForms {

constexpr INTEGER selectW = 150, selectH = 100;       // an option list
constexpr INTEGER areaW = 200, areaH = 80;            // a text area
constexpr INTEGER charW = 6, lineH = 14;              // SIZE, COLS and ROWS steps
constexpr INTEGER rangeMinW = 40, rangeMaxW = 200, rangeH = 20;

void InitForms(HTMLDocs::Page page);
void Dummy(HTMLDocs::Page page);
void FORM(HTMLDocs::Scanner& S, BOOLEAN on);
void INPUT(HTMLDocs::Scanner& S, BOOLEAN on);
void SELECT(HTMLDocs::Scanner& S, BOOLEAN on);
void TEXTAREA(HTMLDocs::Scanner& S, BOOLEAN on);
// Gives a button the ALT text of attrs as its caption, else caption, and
// widens it to fit.
void GetButCap(HTMLDocs::TagAttr attrs, Objects::Object button, const char* caption);

void NewFORM();
void NewINPUT();
void NewSELECT();
void NewTEXTAREA();

void Body();
PROC Commands(const char* name);

}  // namespace HTMLForms
