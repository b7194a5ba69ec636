// PPM: the portable anymaps P2 to P6 (ASCII and raw graymaps and pixmaps, raw
// bitmaps), from the file or from a text stored in it, read as pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "pictures/Converters.hpp"

namespace PPM {

using Rider = Converters::CharRider;

extern BOOLEAN credit;  // the banner was written
extern CHAR mode;       // the digit of the magic number
extern INTEGER depth;   // the highest display colour level, 255
extern INTEGER delta;
extern INTEGER r0[256], g0[256], b0[256];  // the display palette
extern INTEGER r1[256], g1[256], b1[256];  // file colours met
extern INTEGER map[256];

void OpenRider(Files::Rider& R, Rider& r, LONGINT start);
BOOLEAN MagicNumber(Rider& r);
LONGINT Value(Rider& r);
BOOLEAN WhiteSpace(CHAR ch);
void SkipComment(Rider& r, CHAR& ch);
void ScanGrayMap(Pictures::Picture P, INTEGER n, BOOLEAN remap);
INTEGER ScanColor(Pictures::Picture P, INTEGER r, INTEGER g, INTEGER b, BOOLEAN remap);
void LoadPPM(Rider& r, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PPM
