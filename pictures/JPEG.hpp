// JPEG: baseline JPEG files decoded by the JPEG library into 8-bit pictures
// (quantised to at most 236 colours, with a palette of their own or in the
// display's colours), and JPEG.Pict, which turns a JPEG file into a picture
// file.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "texts/Texts.hpp"

namespace JPEG {

// Decoding methods and colour modes.
constexpr INTEGER floatDCT = 0, fastDCT = 1, scaled = 2;
constexpr INTEGER displayPalette = 0, ownColors = 1;
// The picture's colour entries of the decoder's colours: firstColor and up.
constexpr INTEGER firstColor = 20, maxColors = 236;

// Where decoded rows go.
struct DestDesc : gc {
  Pictures::Picture P = nullptr;
  BYTE* buffer = nullptr;  // one row of samples, one or three a pixel
  LONGINT rows = 0;        // rows written so far
  INTEGER colorMap[256] = {};  // decoder colour to display colour
  INTEGER mode = ownColors;
};
using Dest = DestDesc*;

extern INTEGER err;  // 0, or the code of the first error of the decoding
extern Texts::Writer W;
extern INTEGER* dots;

void Decode(Files::File F, Pictures::Picture& P, INTEGER method, INTEGER scale, BOOLEAN dither,
            INTEGER colorMode);
void ErrMsg(const char* msg, INTEGER code);
INTEGER Max3(INTEGER a, INTEGER b, INTEGER c);
void Pict();

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace JPEG
