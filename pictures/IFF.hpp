// IFF: interleaved bitmaps ("FORM" of type "ILBM") of up to 8 bit planes,
// plain or ByteRun1 coded, read as pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace IFF {

struct ChunkHeader {
  char id[5];
  LONGINT size;  // of the data that follow
};

struct ILBMHD {
  INTEGER w, h, x, y;
  INTEGER planes, masking, compression, pad;
  INTEGER transparentColor, xAspect, yAspect, pageWidth, pageHeight;
};

extern INTEGER ColorMap[256];

void ReadChunkId(Files::Rider& R, char* id);
void ReadChunkHeader(Files::Rider& R, ChunkHeader& h);
void ReadILBMHD(Files::Rider& R, ILBMHD& h);
void LoadIFF(Files::Rider& R, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace IFF
