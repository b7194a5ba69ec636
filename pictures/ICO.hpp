// ICO: one icon of an icon file (1, 4 or 8 bits a pixel with a transparency
// mask) read as a picture.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace ICO {

struct IconDirEntry {
  INTEGER width, height, colorCount, reserved;
  INTEGER planes, bitCount;
  LONGINT bytesInRes, imageOffset;  // the offset from the start of the file
};

struct BitmapInfoHeader {
  LONGINT size, width, height;
  INTEGER planes, bitCount;
  LONGINT compression, sizeImage, xPels, yPels, clrUsed, clrImportant;
};

extern INTEGER iconIndex;  // the icon read, 1 for the first
extern INTEGER colorMap[256];

INTEGER ReadDir(Files::Rider& R);
void ReadDirEntry(Files::Rider& R, IconDirEntry& e);
BOOLEAN ReadBitmapInfoHeader(Files::Rider& R, BitmapInfoHeader& h);
void LoadIcon(Files::Rider& R, INTEGER k, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ICO
