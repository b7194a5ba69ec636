// What the modules of extension tags share: the record a tag's command
// leaves for the page builder, and the lines their tags write to the log.
#pragma once

#include "hypertext/HTMLDocs.hpp"
#include "texts/Report.hpp"

namespace TagSupport {

// Leaves the extension tag record of handle, start and stop in
// HTMLDocs.newTag, where the page builder takes it.
inline void Leave(HTMLDocs::TagProc handle, HTMLDocs::PageProc start, HTMLDocs::PageProc stop) {
  auto* e = new HTMLDocs::ExtTagDesc();
  e->handle = handle;
  e->start = start;
  e->stop = stop;
  HTMLDocs::newTag = e;
}

// Writes a, b and c as one line to the log through HTMLDocs.Wr.
inline void Log(const char* a, const char* b = "", const char* c = "") {
  Texts::WriteString(HTMLDocs::Wr, a);
  Texts::WriteString(HTMLDocs::Wr, b);
  Texts::WriteString(HTMLDocs::Wr, c);
  Texts::WriteLn(HTMLDocs::Wr);
  if (!Report::ToLog(HTMLDocs::Wr)) Texts::OpenBuf(HTMLDocs::Wr.buf);
}

}  // namespace TagSupport
