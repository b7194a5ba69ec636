// TGA: Targa files with 8-bit pixels, colour-mapped (plain or run-length
// coded) or grey, read as pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace TGA {

struct Header {
  INTEGER idLength, colorMapType, imageType;
  LONGINT firstEntry, mapLength;
  INTEGER entrySize;
  LONGINT xOrigin, yOrigin, width, height;
  INTEGER pixelDepth, descriptor;  // descriptor bit 5: the first row is the top row
};

extern INTEGER colorMap[256];  // file pixel value to picture colour

constexpr INTEGER mapped = 1, trueColor = 2, grey = 3, mappedRLE = 9, trueColorRLE = 10;

BOOLEAN GetTgaHeader(Files::Rider& R, Header& h);
void GetPalette(Files::Rider& R, Pictures::Picture P, const Header& h);
// With remap the file's colours are mapped onto the display palette,
// otherwise they go into the picture's colour table.
void LoadTga(Files::Rider& R, BOOLEAN remap, Pictures::Picture P);
void DataFieldError();

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TGA
