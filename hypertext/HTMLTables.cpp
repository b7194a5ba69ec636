/*
 * Lays out HTML tables as running text: each tag handler adds rules, line ends or TABs to the page
 * as its tag is met, and keeps no state about the table between calls.
 */
#include "hypertext/HTMLTables.hpp"

#include "kernel/Display.hpp"

namespace HTMLTables {

namespace {

bool done = false;
constexpr CHAR TAB_ = 0x09;

void Rule(HTMLDocs::Page page) { HTMLDocs::HorzRule(page, INTEGER(Display::Width), 1); }

// The tag is handed over in the shared HTMLDocs::newTag, so it must be taken before the next call
// replaces it.
void Make(HTMLDocs::TagProc handle) {
  auto* e = new HTMLDocs::ExtTagDesc();
  e->handle = handle;
  e->start = &Dummy;
  e->stop = &Dummy;
  HTMLDocs::newTag = e;
}

}  // namespace

void Dummy(HTMLDocs::Page page) { (void)page; }

void TABLE(HTMLDocs::Scanner& S, BOOLEAN on) {
  (void)on;
  Rule(S.page);
}

void TR(HTMLDocs::Scanner& S, BOOLEAN on) {
  if (on) HTMLDocs::WriteLn(S.page);
}

void TH(HTMLDocs::Scanner& S, BOOLEAN on) {
  if (!on) Texts::Write(S.page->W, TAB_);
}

void TD(HTMLDocs::Scanner& S, BOOLEAN on) { TH(S, on); }

void CAPTION(HTMLDocs::Scanner& S, BOOLEAN on) {
  if (!on) return;
  Rule(S.page);
  HTMLDocs::WriteLn(S.page);
}

void NewTABLE() { Make(&TABLE); }
void NewTR() { Make(&TR); }
void NewTH() { Make(&TH); }
void NewTD() { Make(&TD); }
void NewCAPTION() { Make(&CAPTION); }

void Body() {
  if (done) return;
  // Set before the calls below, so that one leading back here returns at once.
  done = true;
  Display::Body();
  Texts::Body();
  HTMLDocs::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewTABLE", &NewTABLE}, {"NewTR", &NewTR}, {"NewTH", &NewTH},
                                   {"NewTD", &NewTD},       {"NewCAPTION", &NewCAPTION}};
  return CommandLookup(name, &Body, table);
}

}  // namespace HTMLTables
