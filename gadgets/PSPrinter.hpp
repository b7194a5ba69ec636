// The PostScript printer driver: print jobs become PostScript programs (or
// encapsulated PostScript files) made of the prolog "PSHeader.Text", the
// definitions of the fonts a job used (mapped to PostScript fonts, or
// converted to bitmap fonts from the printer raster fonts) and the page bodies
// of calls of the prolog's procedures. Also the metric fonts, a library kind
// through which text is measured in printer units.
#pragma once

#include "gadgets/Printer.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Objects.hpp"

namespace PSPrinter {

struct PSPrinterDesc;
using PSPrinter = PSPrinterDesc*;
struct PSPrinterDesc : Printer::PrinterDesc {
  Files::File file = nullptr;  // the output of the job; nullptr when no job is open
  BOOLEAN eps = false;         // only page 1 is drawn, with a bounding box comment
  INTEGER pageno = 0;          // the page being drawn, from 1
  LONGINT minX = 0, maxY = 0, maxX = 0, minY = 0;  // of everything drawn; empty when minX > maxX
  INTEGER curX = 0, curY = 0;  // after the last string
  SHORTINT mode = 0;           // 0 a page a sheet, 1 two ("l"), 2 four ("d")
  SHORTINT sheetPos = 0;       // pages of the current sheet done
};

// An entry of the table of fonts a job printed in.
struct FontDesc : gc {
  char name[32] = {};
  SET used[8] = {};  // bit c MOD 32 of element c DIV 32: character c was printed
};
using Font = FontDesc*;

// An entry of the font map.
struct FontDefDesc;
using FontDef = FontDefDesc*;
struct FontDefDesc : gc {
  char name[64] = {};
  char family[32] = {};
  INTEGER size = 0;
  CHAR style = 0;
  FontDef next = nullptr;
};

struct MetricDesc {
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
};
// The index of a metric font: one entry per character code.
struct Metrics : Objects::IndexDesc {
  MetricDesc m[256];
};

constexpr int FontTableSize = 64;
constexpr int MaxSplinePoints = 20;
constexpr int MaxFontRuns = 16;

extern Files::File bodyF;
extern Files::Rider bodyR;
extern LONGINT ppos;
extern Texts::Text headerT;
extern INTEGER curR, curG, curB, setR, setG, setB;
extern char hexArray[17];
extern INTEGER curRes;
extern Font fontTable[FontTableSize];
extern INTEGER fontIndex, curFont;
extern char listFont[32];
extern FontDef fontMapDict;
extern INTEGER fontMapDictN;
extern Fonts::Font metric;
extern char default_[32];
extern Fonts::Char theChar;

// The slots.
void InitMetrics(Printer::Printer P);
void Open(Printer::Printer P, const char* printer, const char* options);
void Close(Printer::Printer P);
void Page(Printer::Printer P, INTEGER nofcopies);
void ReplConst(Printer::Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void ReplPattern(Printer::Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER patno);
void Line(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1);
void Circle(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER r);
void Ellipse(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER a, INTEGER b);
void Spline(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER n, INTEGER open, const INTEGER* X,
            const INTEGER* Y);
void Picture(Printer::Printer P, Pictures::PictureDesc* pict, INTEGER sx, INTEGER sy, INTEGER sw,
             INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw, INTEGER dh, INTEGER mode);
void UseListFont(Printer::Printer P, const char* name);
void String(Printer::Printer P, INTEGER x, INTEGER y, const char* s, Fonts::Font fnt);
void ContString(Printer::Printer P, const char* s, Fonts::Font fnt);
void UseColor(Printer::Printer P, INTEGER red, INTEGER green, INTEGER blue);
Fonts::Font GetMetric(Printer::Printer P, Fonts::Font fnt);
void Escape(Printer::Printer P, const char* s);

PSPrinter NewPrinter();

// Writes one picture row (n pixels) as count groups of hex byte pairs, and
// a line end.
void WriteRow(Files::Rider& R, const BYTE* pixels, LONGINT n);

// Prints the area (sx, sy, sw, sh) of an 8-bit picture, its pixels given
// by get (0 outside the picture) and its colour table by the three
// components, scaled into (dx, dy, dw, dh): the Picture slot's output.
using PixelProc = LONGINT (*)(void* ctx, INTEGER x, INTEGER y);
void WritePicture(Printer::Printer P, PixelProc get, void* ctx, const BYTE* red, const BYTE* green,
                  const BYTE* blue, INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx,
                  INTEGER dy, INTEGER dw, INTEGER dh);

// Metric fonts.
void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr);
void ParseName(const char* name, char (&family)[32], INTEGER& size, SET& style,
               char (&suffix)[8]);
void BuildName(const char* family, INTEGER size, SET style, const char* suffix, char (&name)[32]);
Objects::Library New();  // generator of the metric font kinds
void OpenLib(Objects::Library L);
void GetCharObj(Objects::Library L, INTEGER ch, Objects::Object& obj);

// Commands.
void SetColor();
void ResetColor();
void Install();
void Init();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PSPrinter
