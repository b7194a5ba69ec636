// Raster fonts: object libraries of the kind "Fnt" whose objects are their
// characters, numbered by character code. A font is opened by name through the
// library registry and loaded once; a name without a file is mapped to another
// name, and a font that still has no readable file becomes a substitute that
// shares the characters of the default font.
#pragma once

#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"

namespace Fonts {

// One character as kept in the index.
struct Box {
  INTEGER dx = 0;  // advance of the pen
  INTEGER x = 0, y = 0;  // offset of the pattern's lower left corner from the pen
  Display::Pattern pat = nullptr;  // w, h, then the raster rows bottom first
};

struct FontIndexDesc;
using FontIndex = FontIndexDesc*;
struct FontIndexDesc : Objects::IndexDesc {
  Box box[256];
};

struct FontDesc;
using Font = FontDesc*;

// Font types: a substitute stands for a font whose file is missing or
// unreadable and shows the characters of the default font.
constexpr BYTE RasterType = 0, MetricType = 1, SubstituteType = 0xFF;
struct FontDesc : Objects::LibDesc {
  BYTE type = 0;  // RasterType, MetricType or SubstituteType
  INTEGER height = 0;  // line height
  INTEGER minX = 0, maxX = 0, minY = 0, maxY = 0;  // box of all characters around the pen
};

// A character as handed out; one shared instance, theChar.
struct CharDesc;
using Char = CharDesc*;
struct CharDesc : Objects::ObjDesc {
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
};

// Records of the font file.
struct RunRec {
  INTEGER beg = 0, end = 0;  // codes beg to end - 1
};
struct BoxRec {
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
};

constexpr INTEGER MaxRuns = 32;

extern CHAR FontId;           // the tag of font files, 0DBX
extern char default_[32];     // the family put in place of the prefix "Default"
extern BOOLEAN conv;          // names starting with "Syntax" map to "Tavlin"
extern Char theChar;
extern Font Default;          // the default font

Font This(const char* name);
// The font that stored data names, through Objects.ThisStoredLibrary.
Font ThisStored(const char* name);
void GetChar(Font F, CHAR ch, INTEGER& dx, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h,
             Display::Pattern& pat);
void GetCharObj(Objects::Library L, INTEGER ref, Objects::Object& obj);
// The character table of a raster font that hands out its characters from its
// own index, so that a run of its characters needs no lookup per character;
// nullptr for any other library. Codes whose box has no pattern are no
// characters of the font.
const Box* CharTable(Objects::Library L);
Objects::Library New();
void Load(Objects::Library L);

void Body();
PROC Commands(const char* name);

}  // namespace Fonts
