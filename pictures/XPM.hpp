// XPM: X pixmaps of version 3, written as C source text, from the file or
// from a text stored in it, read as pictures; colours by RGB or HSV value or
// by name, user colour names first.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "pictures/Converters.hpp"

namespace XPM {

struct Rider : Converters::CharRider {
  BOOLEAN inString = false;  // between a pair of double quotes
};

struct ColorEntryDesc;
using ColorEntry = ColorEntryDesc*;

struct ColorEntryDesc : gc {
  char name[32];
  REAL r = 0, g = 0, b = 0;  // 0..1
  ColorEntry next = nullptr;
};

extern ColorEntry colorEntry;  // the user colour names, newest first
extern const char* xpmLogo;
extern const char* noColor;
extern char* charMap;  // the keys of the colour lines, cpp characters each
extern INTEGER colorMap[256];

void OpenRider(Files::Rider& R, Rider& r, LONGINT start);
BOOLEAN MagicString(Rider& r);
CHAR ScanChar(Rider& r);
void XpmName(Rider& r, char* name);
void XpmAttr(Rider& r, LONGINT& width, LONGINT& height, LONGINT& ncolors, LONGINT& cpp);
void XpmColor(Rider& r, Pictures::Picture P, LONGINT ncolors, LONGINT cpp, INTEGER background,
              BOOLEAN remap);
void XpmLine(Rider& r, LONGINT y, LONGINT width, LONGINT cpp, INTEGER background,
             Pictures::Picture P);
ColorEntry FindUserColor(const char* name);
void GetColorEntry(const char* name, REAL& r, REAL& g, REAL& b, BOOLEAN& found);
void LoadXPM(Rider& r, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void DefineColors();
void CopyColors();

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace XPM
