// PCX: PC Paintbrush files of 1 or 8 bits a pixel per plane, run-length coded
// or not, read as pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace PCX {

struct PCXHeader {
  INTEGER manufacturer, version, encoding, bits;
  LONGINT xmin, ymin, xmax, ymax, hres, vres;
  INTEGER planes;
  LONGINT bytesPerLine, paletteInfo;
  LONGINT width, height;
  LONGINT palettePos, dataPos;
};

extern INTEGER colorMap[256];

BOOLEAN ReadPCXHeader(Files::Rider& R, PCXHeader& h);
void LoadPCX(Files::Rider& R, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PCX
