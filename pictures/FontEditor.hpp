// FontEditor: raster fonts edited character by character. A font file is read
// into a font record; a character is taken out as a picture, painted, and
// stored back into the record, which recomputes its box from the picture and
// its metric lines and moves the patterns after it; the record is written
// back as a font file.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "pictures/Pictavo.hpp"

namespace FontEditor {

struct RunRec {
  INTEGER beg = 0, end = 0;  // codes beg to end - 1
};
struct BoxRec {
  INTEGER dx = 0;        // advance
  INTEGER x = 0, y = 0;  // pattern's lower left corner from the character origin
  INTEGER w = 0, h = 0;  // pattern size
};

// The largest pattern side a font file holds (the size bytes of a pattern).
constexpr INTEGER MaxSide = 255;

struct FontDesc;
using Font = FontDesc*;
struct FontDesc : gc {
  CHAR type = 0, family = 0, variant = 0;  // written back unchanged
  INTEGER height = 0;                      // maxY - minY once the extents change
  INTEGER minX = 0, maxX = 0, minY = 0, maxY = 0;
  INTEGER nofRuns = 0;  // runs read from the file
  LONGINT used = 0;     // bytes of raster in use
  RunRec runs[256];
  BoxRec boxes[256];
  LONGINT offs[256];  // index of each code's pattern in raster, -1: not in the font
  BYTE* raster = nullptr;  // patterns in code order, pointer-free
  LONGINT size = 0;        // bytes raster holds; grows before a store needs more
};

// The font table: a cell for every character code, labelled with the display
// font; the middle key opens a cell's character.
constexpr INTEGER cellSize = 18;
struct FonttableDesc : Gadgets::FrameDesc {
  Font font = nullptr;  // NIL until Load
  INTEGER col = 0;      // background, attribute "Color"
};
using Fonttable = FonttableDesc*;

// A character of a font in a paint frame, with its three metric lines.
struct CharDesc : Pictavo::FrameDesc {
  Font font = nullptr;
  INTEGER code = -1;
  INTEGER orgX = 0, baseY = 0, advX = 0;  // the lines, from the shift
  INTEGER shiftX = 0, shiftY = 0;         // picture column and row of their zero
};
using Char = CharDesc*;

// The preview: the most recently changed small picture at its own zoom.
struct PreviewDesc : Pictavo::FrameDesc {
  Font font = nullptr;
  INTEGER code = -1;
};
using Preview = PreviewDesc*;

// ChangeMsg ids: the line that moved.
constexpr INTEGER originLine = 0, baseLine = 1, advanceLine = 2;
struct ChangeMsg : Display::FrameMsg {
  INTEGER id = 0;   // originLine, baseLine, advanceLine
  INTEGER val = 0;  // the line's new position, from the shift
  Pictures::Picture pict = nullptr;
};
struct StoreMsg : Display::FrameMsg {
  Char charF = nullptr;
  INTEGER code = 0;
};
struct SelectMsg : Display::SelectMsg {
  Char charF = nullptr;  // the frame with the newest selection
};

using TrackProc = void (*)(Char C, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
extern TrackProc fonttrackMM;

// The display font: the default font read from its file at start-up.
extern Font df;
extern Files::Rider R;
extern Files::File F;

// Font records and files.
void LoadFont(Font& f, Files::Rider& R);
void StoreFont(Font f, Files::Rider& R);
// Stores the picture P as character code of f. The character origin lies at
// the picture point (orgX + shiftX, baseY + shiftY) and its advance line at
// column advX + shiftX. False when the pattern would be larger than a font
// file holds (nothing is changed then).
BOOLEAN StoreCharPict(Font f, INTEGER code, Pictures::Picture P, INTEGER orgX, INTEGER baseY,
                      INTEGER advX, INTEGER shiftX, INTEGER shiftY);
void CharDim(Font f, INTEGER code, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h);
void CharOrg(Font f, INTEGER& x, INTEGER& y);
BOOLEAN InFont(Font f, INTEGER code);

// Pattern bits: pixel (col, row) of a pattern at base with rowBytes bytes a row.
BOOLEAN Get(Font f, LONGINT base, INTEGER rowBytes, INTEGER col, INTEGER row);
void Put(Font f, LONGINT base, INTEGER rowBytes, INTEGER col, INTEGER row, BOOLEAN on);

// Names of character documents.
void PostoString(INTEGER code, char* s);  // at least 3 characters
void ConvertPostoString(INTEGER code, char* s);
void ConvertStringtoPos(const char* s, INTEGER& code);

INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);

// Characters, their frames, the preview and character documents.
Pictures::Picture CreateCharPict(Font f, INTEGER code);
Char NewCharacter(Pictures::Picture P, Font f, INTEGER code);
void DrawMetricLines(Char C, Display3::Mask mask, INTEGER x, INTEGER y);
void HandlePixel(Char C, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleMetric(Char C, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void CopyCharacter(Objects::CopyMsg& M, Char from, Char to);
void HandleCharacter(Objects::Object obj, Objects::ObjMsg& M);
void PreviewAttributes(Preview F, Objects::AttrMsg& M);
void CopyPreview(Objects::CopyMsg& M, Preview from, Preview to);
void HandlePreview(Objects::Object obj, Objects::ObjMsg& M);
void PreviewChar(Font f, INTEGER code);
void LoadDoc(Documents::Document D);
void StoreDoc(Documents::Document D);
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void OpenDoc(Pictures::Picture P, Font f, INTEGER code, const char* name);
void StoreChar(FonttableDesc* T, StoreMsg& M);

// The font table.
void BoxesinTable(INTEGER w, INTEGER h, INTEGER& columns, INTEGER& rows);
INTEGER Selected(Font f, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER mx, INTEGER my);
void DisplayChar(Display3::Mask mask, INTEGER ox, INTEGER oy, Font f, INTEGER code);
void DisplayBoxBorder(Font f, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      INTEGER code, INTEGER top, INTEGER bottom);
void RestoreTable(Fonttable T, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void FtAttributes(Fonttable T, Objects::AttrMsg& M);
void CopyTable(Objects::CopyMsg& M, Fonttable from, Fonttable to);
void HandleFonttable(Objects::Object obj, Objects::ObjMsg& M);
void NewFonttable();
void OpenCharDoc(Fonttable T, INTEGER code);
void SelectChar(Fonttable T, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                Tavlin::InputMsg& M);
void NewPreview();
void NewDoc();

// Commands.
void Load();
void Store();
void StoreCharacter();
void ShowTeststring();
void FlipH();
void FlipV();
void Turn();
void Inc();
void Dec();
void MoveMetric();
void EditPixels();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace FontEditor
