// Seeds of the hypertext fuzz targets, written by the system's own writers:
// a B-tree of each key class, a URL database of a few links, a stored link
// control and a message header.
#pragma once

#include <string>

#include "hypertext/BTrees.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"

namespace HyperSeeds {

using PutProc = void (*)(const char* target, const char* name, const std::string& bytes);

inline void Write(PutProc put) {
  Runtime::LoadModule("HyperDocs");
  Files::File f = FuzzHarness::ScratchFile();
  BTrees::Tree T = BTrees::NewLInt(f, 0, 100);
  INTEGER res = 0;
  for (LONGINT k = 1; k <= 200; ++k) BTrees::InsertLInt(T, k, 100 * k, res);
  BTrees::Flush(T);
  put("btree", "lint", FuzzHarness::Contents(f));
  Files::File g = FuzzHarness::ScratchFile();
  BTrees::Tree S = BTrees::NewStr(g, 0, 100);
  for (int k = 0; k < 40; ++k) BTrees::InsertStr(S, ("file:page" + std::to_string(k) + ".Text").c_str(), k, res);
  BTrees::Flush(S);
  put("btree", "str", FuzzHarness::Contents(g));
  HyperDocs::FreeMod();
  HyperDocs::keepurls = true;
  for (const char* l : {"file:a.Text", "file:b.Text#top", "file:Docs/c.html"}) HyperDocs::RegisterLink(l);
  HyperDocs::FreeMod();
  if (Files::File db = Files::Old("URL.DB")) put("urldb", "three", FuzzHarness::Contents(db));
  put("linkcontrol", "control",
      FuzzHarness::StoredObject(HyperDocs::LinkControl(HyperDocs::RegisterLink("file:Target.Text"))));
  HyperDocs::FreeMod();
  put("mime", "header",
      "Content-Type: text/html; charset=\"ISO-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n"
      "Subject: =?ISO-8859-1?Q?Gr=FCn?= and\r\n\tfolded\r\nFrom: Ann <ann@example.org>\r\n\r\nbody");
  put("http", "page",
      "HTTP/1.0 200 OK\r\nDate: Mon, 3 Jun 1996 14:05:09 PST\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
      "Content-Length: 20\r\nSet-Cookie: Sid=42; path=/docs; domain=.example\r\n\r\n<html>caf\xE9</html>\r\n");
  put("http", "moved", "HTTP/1.0 302 Found\r\nLocation: /other?x=1\r\nContent-Type: text/plain\r\n\r\n");
  put("http", "old", "<HTML><BODY>an answer of the old kind\r\n</BODY></HTML>");
  put("multipart", "parts",
      "--b\r\nContent-Type: text/plain; name=\"notes\"\r\n\r\ncaf=E9 =\r\nsoft\r\n..dots\r\n"
      "--b\r\nContent-Type: image/gif\r\nContent-Disposition: attachment; filename=\"a.gif\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--b\r\nContent-Type: application/x-thing\r\nContent-Disposition: inline\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\nx=3Dy\r\n--b--\r\n.\r\n");
}

}  // namespace HyperSeeds
