// BMP: device-independent bitmaps of 1, 4 or 8 bits a pixel, plain or run
// length coded, read as pictures through the converter path.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "texts/Texts.hpp"

namespace BMP {

struct FileHeader {
  char type[3];  // "BM"
  LONGINT size, offset;  // offset: of the pixel data from the file header
};

struct BitmapHeader {
  LONGINT size, width, height;  // height below 0: the rows are stored top row first
  INTEGER planes, bitCount;
  LONGINT compression;  // none, rle8, rle4
  LONGINT sizeImage, xPels, yPels, clrUsed, clrImportant;
};

constexpr LONGINT none = 0, rle8 = 1, rle4 = 2;

extern INTEGER ColorMap[256];
extern BOOLEAN error;
extern Texts::Writer W;

BOOLEAN CheckFile(Files::Rider& R);
void WriteError(const char* msg);
void ScanFileHeader(Files::Rider& R, FileHeader& h);
void ScanBitmapHeader(Files::Rider& R, BitmapHeader& h);
void LoadBmp(Files::Rider& R, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace BMP
