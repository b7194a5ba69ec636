// Writing a styled text as an HTML 2.0 page. The looks of the text carry the
// structure: the colour and font of a paragraph's first character make it the
// page title, a heading, preformatted text, a list item or a rule; blue text
// followed by a blue {URL} becomes a link; a 12-point italic font becomes
// italics. Show writes the page into a scratch file and shows its source;
// Compile writes each text into the file its title paragraph names.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace HTML {

// Paragraph kinds.
constexpr SHORTINT none = -1, normal = 0, title = 1, heading = 2, item = 3, rule = 4, pre = 5;
constexpr int prefixLen = 64;  // a title prefix, the destination file name
constexpr int urlLen = 512;    // a link's URL with its 0X

extern Files::Rider out;  // where the page is written
extern CHAR sep;          // the line end of the page: CR for Show, LF for Compile
extern BOOLEAN italic;    // italics are open

void S(const char* s);
void C(CHAR ch);
void L();  // also a command: writes sep

// Whether a font of the given name has the size and style of pattern: the
// name's digits from its first one on equal the pattern's, and the first
// character after them equals the pattern's character there.
BOOLEAN MatchFont(const char* name, const char* pattern);
// The next paragraph from R's position: [beg, end) and its kind (none, with
// beg = end = the text's length, when only white space is left). R is left
// after the paragraph.
void GetPara(Texts::Reader& R, LONGINT& beg, LONGINT& end, SHORTINT& kind);
// The prefix before the first ":" of [beg, end), its characters above " ";
// beg moves past the ":". Without a ":" prefix is empty and beg stays.
void GetPrefix(Texts::Text T, LONGINT& beg, LONGINT end, char* prefix, int cap);
// A paragraph's text, blue text before a blue {URL} as a link.
void WritePara(Texts::Text T, LONGINT beg, LONGINT end);
// Text with entities, escapes and italics.
void WriteStretch(Texts::Text T, LONGINT beg, LONGINT end);
// The page of T from beg to its end; prefix receives the title's prefix.
void ConvertText(Texts::Text T, LONGINT beg, char* prefix, int cap);

void Show();
void Compile();

void Body();
PROC Commands(const char* name);

}  // namespace HTML
