// Pictures: rectangles of colour indices, one byte a pixel, with a colour
// table of their own; changed by pixels, rectangles and patterns, shown on the
// screen, stored in object libraries and in the picture file, and read from
// foreign files through the converters that the configuration text names.
#pragma once

#include "kernel/Bitmaps.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"

namespace Pictures {

// The tag that opens picture data.
constexpr INTEGER PictFileId = -4093;  // 0F003H
// UpdateMsg ids.
constexpr INTEGER changedArea = 4, changedAll = 5;

struct ColorTableDesc {
  INTEGER red = 0, green = 0, blue = 0;
};
using ColorTable = ColorTableDesc*;  // exactly 256 entries

struct PictureDesc;
using Picture = PictureDesc*;

struct PictureDesc : Objects::ObjDesc {
  INTEGER width = 0, height = 0;
  INTEGER depth = 0;
  LONGINT rowLength = 0;  // always width
  Bitmaps::Bitmap bitmap = nullptr;
  BYTE* pixels = nullptr;  // width * height + 10 bytes, rows bottom-up
  ColorTable colorTable = nullptr;
};

// Announces a changed area (id 4) or a whole changed picture (id 5).
struct UpdateMsg : Display::FrameMsg {
  INTEGER id = 0;
  INTEGER u = 0, v = 0, w = 0, h = 0;
  Picture pict = nullptr;
};

extern Objects::Handler handler;  // put into every picture by Create and Load
extern INTEGER colorD;
extern BOOLEAN first;
// The conversion under way: cP is NIL outside one.
extern Picture cP;
extern char cName[128];
extern INTEGER cRes;
// Set when a reader that recognised the file under conversion said why it
// does not read it.
extern BOOLEAN cSaid;

// Pixels and rectangles; pixels outside the picture are left alone.
INTEGER Get(Picture P, INTEGER X, INTEGER Y);
void Dot(Picture P, INTEGER col, INTEGER X, INTEGER Y, INTEGER mode);
void GetRun(Picture P, INTEGER& col, INTEGER& X, INTEGER Y);
void GetLine(Picture P, INTEGER* buf, INTEGER X, INTEGER Y, INTEGER W);
void PutLine(Picture P, const INTEGER* buf, INTEGER X, INTEGER Y, INTEGER W);
void ReplConst(Picture P, INTEGER col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode);
void ReplPattern(Picture P, INTEGER col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H, INTEGER mode);
void CopyPattern(Picture P, INTEGER col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER mode);
void CopyBlock(Picture sP, Picture dP, INTEGER SX, INTEGER SY, INTEGER W, INTEGER H, INTEGER DX,
               INTEGER DY, INTEGER mode);
void Copy(Picture sP, Picture dP, INTEGER SX, INTEGER SY, INTEGER SW, INTEGER SH, INTEGER DX,
          INTEGER DY, INTEGER DW, INTEGER DH, INTEGER mode);
void SetColor(Picture P, INTEGER col, INTEGER red, INTEGER green, INTEGER blue);
void GetColor(Picture P, INTEGER col, INTEGER& red, INTEGER& green, INTEGER& blue);
void Clear(Picture P);
void Update(Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void DisplayBlock(Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER DX, INTEGER DY,
                  INTEGER mode);

// Creation, storage, the handler and opening files.
void Create(Picture P, INTEGER W, INTEGER H, INTEGER depth);
// The same for a reader that sets every pixel itself: the pixels are left
// as the allocation gives them, which saves clearing them first.
void CreateToFill(Picture P, INTEGER W, INTEGER H, INTEGER depth);
void NewPicture();
void Store(Picture P, Files::File F, LONGINT pos, LONGINT& len);
void Load(Picture P, Files::File F, LONGINT pos, LONGINT& len);
void Handle(Objects::Object obj, Objects::ObjMsg& M);
void Open(Picture P, const char* name, BOOLEAN colour);
void ConverterOpen();
void Init();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Pictures
