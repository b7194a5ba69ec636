// Text tools: commands on the most recent selection (font size, style,
// family and whole font, colour and vertical offset, run by run; case),
// on the marked document (removing embedded objects, counting, locating a
// line), listing the looks of a stretch, and plain files in ISO 8859-1 with
// CR LF, LF or CR line ends opened as and stored from text documents.
//
// Font changes rewrite font names: "Tavlin10b.Scn.Fnt" has the family
// "Tavlin", the size 10 (the first run of digits), the style "b" (the
// character after the digits, "." for none) and the rest ".Scn.Fnt".
#pragma once

#include "kernel/Fonts.hpp"
#include "texts/Texts.hpp"

namespace EditTools {

constexpr int fontNameLen = 32;  // a library name: 31 characters and 0X

// Line ends of a stored plain file.
constexpr INTEGER crlf = 0, lf = 1, cr = 2;

extern LONGINT lastTime;  // the time of the last selection a selection command acted on
extern Texts::Writer W, WR;

// Font names.
void SplitFontName(const char* name, INTEGER& i, INTEGER& j, INTEGER& size);
// The first i characters of prefix, size (held in 6 .. 128) and suffix from
// j; false (and name empty) when the result does not fit into a font name.
bool CombineFontName(const char* prefix, const char* suffix, INTEGER i, INTEGER j, INTEGER size,
                     char (&name)[fontNameLen]);
// The font of that name when there is one with a file of its own (a name
// beginning with "Default" takes the font it stands for); else none.
Fonts::Font ThisFont(const char* name);
BOOLEAN IsFont(Objects::Library lib);

// Changes of the stretch [beg, end) of T, run by run; from -1 (or "?") is any.
void IncFontSize(Texts::Text T, LONGINT beg, LONGINT end, INTEGER n);
void ChangeFontSize(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to);
void ChangeFontStyle(Texts::Text T, LONGINT beg, LONGINT end, CHAR from, CHAR to);
void ChangeFontFamily(Texts::Text T, LONGINT beg, LONGINT end, const char* from, const char* to);
void ChangeFont(Texts::Text T, LONGINT beg, LONGINT end, const char* from, const char* to);
void ChangeCol(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to);
void Changevoff(Texts::Text T, LONGINT beg, LONGINT end, INTEGER from, INTEGER to);
void Incvoff(Texts::Text T, LONGINT beg, LONGINT end, INTEGER n);
// Scans past "=" ">" to the item after them; else S's class becomes Inval.
void SkipArrow(Texts::Scanner& S);

// Case of [beg, end) of T, looks and embedded objects kept.
void upper(Texts::Text T, LONGINT beg, LONGINT end);
void lower(Texts::Text T, LONGINT beg, LONGINT end);
void flipCase(Texts::Text T, LONGINT beg, LONGINT end);

// Words (maximal runs above " "), line ends and embedded objects of [beg, end).
void Count(Texts::Text T, LONGINT beg, LONGINT end, LONGINT& words, LONGINT& crs,
           LONGINT& objects);
// The command's first item, "^" followed to the selection; beg and end the
// stretch it was scanned from.
void GetMainArg(Texts::Scanner& S, LONGINT& beg, LONGINT& end);
// "n word" or "n words" into the log.
void Plural(LONGINT n, const char* word);

// Stores the current (or the marked, "*") document's text as a plain file.
void store(INTEGER mode);

// Commands.
void IncSize();
void ChangeSize();
void ChangeStyle();
void ChangeFamily();
void Change();
void ChangeColor();
void ChangeVoff();
void IncVoff();
void OpenAscii();
void OpenUnix();
void StoreAscii();
void StoreUnix();
void StoreMac();
void Upper();
void Lower();
void FlipCase();
void RemoveObjects();
void Words();
void LocateLine();
void ShowAttrs();

// Generators: a new untitled document of a plain file read as OpenAscii or
// OpenUnix reads it, the kind that such a document names when it is stored.
void NewAsciiDoc();
void NewUnixDoc();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace EditTools
