// Paragraph styles of styled texts: a style is an object that stands as one
// character in a text and governs the lines after it up to the next style.
// It keeps alignment, width, left margin, spacing and tab stops, stores
// itself in the text's object library, answers parameters by name, and shows
// itself inside a styled-text frame as a ruler that edits it with the mouse.
// The module also maps screen fonts to the printer's metric fonts (through a
// cache) and measures tab characters.
#pragma once

#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"
#include "texts/Texts.hpp"

namespace Styles {

// Option bits; only bits 0 to 7 are stored.
constexpr int flushLeft = 0, flushRight = 1, grid = 2, pageBreak = 3;

constexpr LONGINT pageW = 5760000;  // the page width assumed throughout, 160 mm
constexpr LONGINT tenth = 3600;     // document units in a tenth of a millimetre
constexpr LONGINT screenUnit = 10000;  // document units in a screen pixel
constexpr int MaxTabs = 32;
constexpr int DataVersion = 1;
constexpr BYTE DataTag = 207;

struct StyleDesc : Objects::ObjDesc {
  SET options = SETOF(flushLeft);
  LONGINT width = pageW;
  LONGINT left = 0;
  LONGINT line = 0;         // 0: the line height follows the fonts
  LONGINT lineDescent = 0;  // part of line below the baseline
  LONGINT gap = 0;          // space above the paragraph
  SHORTINT tabCount = 0;
  LONGINT tabs[MaxTabs] = {};
};
using Style = StyleDesc*;

// The ruler that shows a style in a styled-text frame.
struct FrameDesc : Display::FrameDesc {
  Style style = nullptr;
  INTEGER background = 0;
};
using Frame = FrameDesc*;

constexpr INTEGER RulerW = 576, RulerH = 7;

// Report (get) or change (set) one parameter by name; the scanner's current
// token is the parameter's name.
constexpr INTEGER getParam = 0, setParam = 1;
struct ParamMsg : Objects::ObjMsg {
  INTEGER id = 0;  // getParam, setParam
  Texts::Scanner scanner{};
  Texts::Text out = nullptr;
};

// Update modes.
constexpr INTEGER nameOrBreak = -1, adjust = 0, leftMoved = 1, widthChanged = 2, tabsChanged = 3,
                  spacing = 4;
struct UpdateMsg : Display::FrameMsg {
  INTEGER mode = 0;
  Style style = nullptr;
  INTEGER shift = 0;
};

struct FontListDesc;
using FontList = FontListDesc*;
struct FontListDesc : gc {
  FontList next = nullptr;
  char name[32] = {};
  Fonts::Font metric = nullptr;
  LONGINT unit = 0;
};

extern Style defStyle;
extern FontList font;  // sentinel of the metric cache ring
extern Fonts::Font nfnt;
extern Display::Pattern dash, dash2;
extern Texts::Writer W;

inline LONGINT Screen(LONGINT x) { return DIVL(x, screenUnit); }
inline LONGINT Doc(INTEGER x) { return LONGINT(x) * screenUnit; }

Style NewStyle();
void DefStyle(Style S);
void New();
void Gimme();
void Init();
void Handle(Objects::Object obj, Objects::ObjMsg& M);
void Copy(Style S, Style C);
void ToLib(Objects::Library lib, Style S);
void Params(Style S, ParamMsg& msg);
void MetricFnt(Fonts::Font fnt, LONGINT& unit, Fonts::Font& metric);
void OpenMetricFont(Fonts::Font fnt, LONGINT& unit, Fonts::Font& metric);
void Uncache();
void Tab(Style S, Fonts::Font fnt, INTEGER x, LONGINT X, INTEGER& dx, LONGINT& w);
void Height(Fonts::Font fnt, LONGINT& asc, LONGINT& dsc);
BOOLEAN Similar(Style A, Style B);
void Update(Style S, INTEGER mode, INTEGER shift);
void SelStyle(Style& S);
void WriteData(Style S, Files::Rider& R);
void ReadData(Style S, Files::Rider& R, LONGINT len);
void ReadLong(Files::Rider& R, LONGINT& x);
SET IntToSet(LONGINT x);
LONGINT SetToInt(SET s);
INTEGER Advance(Fonts::Font fnt, CHAR ch);  // the pen advance of ch in fnt

// The ruler.
Frame NewFrame(Style S);
void FHandle(Objects::Object obj, Objects::ObjMsg& M);
void Restore(Frame F, INTEGER x, INTEGER y);
void DrawBar(Frame F, INTEGER x, INTEGER y, INTEGER w);
void DrawMode(Frame F, SET options, INTEGER x, INTEGER y, INTEGER w);
void DrawName(Style S, INTEGER x, INTEGER y, INTEGER w);
void DrawTabs(Frame F, INTEGER x, INTEGER y);
void DrawTab(Frame F, BOOLEAN selected, INTEGER x, INTEGER y);
void Edit(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys, INTEGER& res);
BOOLEAN Wide(Frame F);
void FindTab(Frame F, INTEGER x, INTEGER& dx, INTEGER& i);
INTEGER LocTab(Style S, INTEGER i, INTEGER x);
void CheckTab(Style S, INTEGER i);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Styles
