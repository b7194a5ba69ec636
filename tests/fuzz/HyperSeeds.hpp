// Seeds of the hypertext fuzz targets, written by the system's own writers:
// a B-tree of each key class, URL databases of a few links (some of them
// chained by their shared beginning), a stored link
// control and a message header.
#pragma once

#include <string>

#include "hypertext/BTrees.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"

namespace HyperSeeds {

using PutProc = void (*)(const char* target, const char* name, const std::string& bytes);

// Builds each structure through the library's own calls, or takes literal bytes, and hands the
// result to put under a target and a seed name. It needs FuzzHarness::Init to have run, since
// URL.DB is looked up by bare name in the working directory. FreeMod is called before each reading
// of URL.DB, so keep that order when adding links.
inline void Write(PutProc put) {
  Runtime::LoadModule("HyperDocs");
  Files::File f = FuzzHarness::ScratchFile();
  BTrees::Tree T = BTrees::NewLInt(f, 0, 100);
  INTEGER res = 0;
  // Keys 1 to 200 go in ascending order with a hundred times the key beside them, so key 7 carries
  // 700.
  for (LONGINT k = 1; k <= 200; ++k) BTrees::InsertLInt(T, k, 100 * k, res);
  // Contents reads the file and not the tree object, so the flush has to come first.
  BTrees::Flush(T);
  put("btree", "lint", FuzzHarness::Contents(f));
  Files::File g = FuzzHarness::ScratchFile();
  BTrees::Tree S = BTrees::NewStr(g, 0, 100);
  // The string keys run from file:page0.Text to file:page39.Text, which differ only in their
  // number.
  for (int k = 0; k < 40; ++k) BTrees::InsertStr(S, ("file:page" + std::to_string(k) + ".Text").c_str(), k, res);
  BTrees::Flush(S);
  put("btree", "str", FuzzHarness::Contents(g));
  HyperDocs::FreeMod();
  HyperDocs::keepurls = true;
  for (const char* l : {"file:a.Text", "file:b.Text#top", "file:Docs/c.html"}) HyperDocs::RegisterLink(l);
  HyperDocs::FreeMod();
  if (Files::File db = Files::Old("URL.DB")) put("urldb", "three", FuzzHarness::Contents(db));
  // URLs that agree in their first 63 characters, chained from one record.
  const std::string site = "http://www.example.org/a/long/site/with/an/index/of/its/pages/p";
  // The empty ending registers the shared beginning by itself, a URL with nothing left after its
  // first 63 characters.
  for (const char* l : {"1.html", "2.html", "", "3.html"}) HyperDocs::RegisterLink((site + l).c_str());
  HyperDocs::FreeMod();
  if (Files::File db = Files::Old("URL.DB")) put("urldb", "chain", FuzzHarness::Contents(db));
  put("linkcontrol", "control",
      FuzzHarness::StoredObject(HyperDocs::LinkControl(HyperDocs::RegisterLink("file:Target.Text"))));
  HyperDocs::FreeMod();
  // The page mixes closed and unclosed tags, quoted and bare attribute values, known entities and
  // an unknown one, and a comment with a stray > and -- inside. It ends in a plaintext element
  // that is not closed, so a reader meets the end of its input there.
  const char* page =
      "<!DOCTYPE html><html><head><title>A page</title><base href=\"sub/\"></head>\r\n"
      "<body bgcolor=\"#FFFFFF\" text=000000 link=#0000FF background=back.gif>\n"
      "<h1 align=center>Heading</h1><p align=right>Text <b>bold <i>both</i></b> <tt>code</tt>\n"
      "<font size=+2 color=#FF0000>big</font><basefont size=2><big>b</big><small>s</small>\n"
      "<sup>up</sup><sub>down</sub> &amp; &lt;&gt; &Auml;&#945;&#8594;&#169;&trade;&nbsp;&bogus;\n"
      "<a href=\"#x\">in</a> <a name=x href=\"other.html#y\" target=_top>out</a> <a id=z>\n"
      "<ul><li>one<li>two<ul><li>three</ul></ul><ol><li>a</ol><dl><dt>t<dd>d</dl><ul></ul>\n"
      "<hr size=3 width=50%><blockquote>q</blockquote><center>c</center><div align=left>d</div>\n"
      "<pre>  pre\n  formatted</pre><xmp><b></xmp><address>addr</address><q>quote</q>\n"
      "<table><caption>cap</caption><tr><th>h</th><td>c</td></tr><tr><td>e</td></tr></table>\n"
      "<frame src=f.html><noframes>no</noframes><call cmd=\"System.Time\">call</call>\n"
      "<tab align=center><blink>x</blink><green>g</green><!-- comment > -- --><br><br><br>\n"
      "<plaintext><p>plain";
  // The length is given because the literal begins with a zero byte; without it the string would
  // be empty and the page would lose its first byte.
  put("htmlscan", "page", std::string("\0", 1) + page);
  put("htmlscan", "attrs", std::string("\x08", 1) + page);
  put("htmlpage", "page", std::string("\1", 1) + page);
  put("htmlpage", "noheader", std::string("\0", 1) + page);
  // The subject holds an encoded word and goes on in a second line that starts with a tab. The
  // blank line ends the header, and body follows it.
  put("mime", "header",
      "Content-Type: text/html; charset=\"ISO-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n"
      "Subject: =?ISO-8859-1?Q?Gr=FCn?= and\r\n\tfolded\r\nFrom: Ann <ann@example.org>\r\n\r\nbody");
  put("http", "page",
      "HTTP/1.0 200 OK\r\nDate: Mon, 3 Jun 1996 14:05:09 PST\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
      "Content-Length: 20\r\nSet-Cookie: Sid=42; path=/docs; domain=.example\r\n\r\n<html>caf\xE9</html>\r\n");
  put("http", "moved", "HTTP/1.0 302 Found\r\nLocation: /other?x=1\r\nContent-Type: text/plain\r\n\r\n");
  // This answer has no status line and no header fields; it begins with the page itself.
  put("http", "old", "<HTML><BODY>an answer of the old kind\r\n</BODY></HTML>");
  // The three parts differ in their encoding: none named, base64 and quoted-printable. The line of
  // two dots and the single dot at the end follow the way mail protocols escape and end a message.
  put("multipart", "parts",
      "--b\r\nContent-Type: text/plain; name=\"notes\"\r\n\r\ncaf=E9 =\r\nsoft\r\n..dots\r\n"
      "--b\r\nContent-Type: image/gif\r\nContent-Disposition: attachment; filename=\"a.gif\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--b\r\nContent-Type: application/x-thing\r\nContent-Disposition: inline\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\nx=3Dy\r\n--b--\r\n.\r\n");
}

}  // namespace HyperSeeds
