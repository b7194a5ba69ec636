// The model of the graphics editor: graphs as lists of graphic objects whose
// classes are method tables, the caption text shared by all captions, macro
// definitions in macro libraries, the operations on a graph as a whole, and
// the graph and macro-library files with their numbering of fonts,
// libraries and classes.
#pragma once

#include <algorithm>

#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace Graphics {

constexpr int kNameLen = 16;    // library, macro, module and allocator names, 0X included
constexpr int kMaxFonts = 10;   // fonts a file can number
constexpr int kMaxLibs = 4;     // macro libraries a file can number
constexpr int kMaxClasses = 10; // class numbers 1 to 9; 4 to 9 for extension classes

constexpr CHAR GraphFileId = CHR(0xF9);    // the tag of graph files
constexpr CHAR LibFileId = CHR(0xFD);      // the tag of macro-library files
constexpr CHAR EndOfList = CHR(0xFF);      // the end record of an element list
constexpr CHAR fontDef = 0, libDef = 1, classDef = 2;  // kinds of definitions
constexpr INTEGER lineClass = 1, captionClass = 2, macroClass = 3, firstExtClass = 4;

// Results of Open; cutShort: the file ends before the end of its element list
// (what came before the cut is read).
constexpr INTEGER opened = 0, notAGraph = 1, noFile = 2, cutShort = 3;

struct ObjectDesc;
using Object = ObjectDesc*;
struct MethodDesc;
using Method = MethodDesc*;
struct ContextDesc;
using Context = ContextDesc&;

// The base of the messages to graphic objects.
struct Msg {
  virtual ~Msg() = default;
};

struct WidMsg : Msg {
  INTEGER w = 0;
};
struct ColorMsg : Msg {
  INTEGER col = 0;
};
struct FontMsg : Msg {
  Fonts::Font fnt = nullptr;
};

// A graphic object: its box in graph coordinates (x, y the bottom-left
// corner), its colour, and its class.
struct ObjectDesc : gc {
  virtual ~ObjectDesc() = default;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  INTEGER col = 0;
  BOOLEAN selected = false;
  BOOLEAN marked = false;  // set on the lines a move stretches, while it runs
  Method methods = nullptr;
  Object next = nullptr;
};

// A horizontal (w >= h) or vertical line: its box, filled.
struct LineDesc : ObjectDesc {};

// A caption: the len characters of T from pos, a CR standing before pos.
// The caption text holds every caption ever made, so pos is a text position.
struct CaptionDesc : ObjectDesc {
  LONGINT pos = 0;
  INTEGER len = 0;
};

struct MacHeadDesc;
using MacHead = MacHeadDesc*;
struct LibraryDesc;
using Library = LibraryDesc*;

// An instance of a macro definition (none when it was not found).
// Without a definition it keeps the names it was stored under, so that it is
// stored again as it came.
struct MacroDesc : ObjectDesc {
  MacHead mac = nullptr;
  char libName[kNameLen] = {};
  char macName[kNameLen] = {};
};

// Kept in a macro definition for extensions; nothing sets it.
struct MacExtDesc : gc {
  virtual ~MacExtDesc() = default;
};
using MacExt = MacExtDesc*;

// A macro definition: its box and its elements, relative to the box's
// bottom-left corner.
struct MacHeadDesc : gc {
  char name[kNameLen] = {};
  INTEGER w = 0, h = 0;
  MacExt ext = nullptr;
  Library lib = nullptr;
  Object first = nullptr;
  MacHead next = nullptr;
};

struct LibraryDesc : gc {
  char name[kNameLen] = {};
  MacHead first = nullptr;
  Library next = nullptr;
};

// The boxes of a graph's objects in flat arrays beside its list, so that a
// frame finds the objects near it without reading every object record.
// Entry i is the object n - 1 - i places from the head of the list: an object
// added at the head is appended. Each block of kIndexBlock entries keeps a
// span holding all their boxes (it may be larger than needed), so that whole
// blocks far from a frame are passed over.
constexpr LONGINT kIndexBlock = 64;
struct IndexDesc : gc {
  LONGINT n = 0, cap = 0;
  Object* objs = nullptr;    // collected, cap entries
  INTEGER* boxes = nullptr;  // x, y, w, h of each entry
  LONGINT* spans = nullptr;  // least x, least y, greatest x + w, greatest y + h of each block
};
using Index = IndexDesc*;

// A graph: its objects, newest first, its selection, and the index of its
// objects' boxes.
struct GraphDesc : gc {
  LONGINT time = 0;     // of the last change of the selection; 0 after a deselect
  Object sel = nullptr; // the object selected or added last; none: no selection
  Object first = nullptr;
  Index index = nullptr; // none: made from the list when first needed
};
using Graph = GraphDesc*;

// The numbering of fonts, libraries and classes in force while one element
// list or one library file is read or written.
struct ContextDesc {
  INTEGER fontCount = 0, libCount = 0, classCount = 0;
  Fonts::Font fonts[kMaxFonts] = {};
  Library libs[kMaxLibs] = {};
  char libNames[kMaxLibs][kNameLen] = {};  // the names the library numbers were defined with
  Method classes[kMaxClasses] = {};
  // Set by a writer when the file needs more of a table than it has: the
  // limit it passed ("10 fonts", "4 libraries", "6 extension classes").
  const char* full = nullptr;
};

// A class: its names in graph files (empty for the built-in classes) and its
// procedures. read returns FALSE when the object's stored data is refused;
// the object is then kept as stored, as one of a class that is missing.
struct MethodDesc : gc {
  char moduleName[kNameLen] = {};
  char allocName[kNameLen] = {};
  PROC alloc = nullptr;
  void (*copy)(Object from, Object to) = nullptr;
  void (*draw)(Object obj, Msg& msg) = nullptr;
  void (*handle)(Object obj, Msg& msg) = nullptr;
  BOOLEAN (*selectable)(Object obj, INTEGER x, INTEGER y) = nullptr;
  BOOLEAN (*read)(Object obj, Files::Rider& R, Context C) = nullptr;
  void (*write)(Object obj, SHORTINT cno, Files::Rider& R, Context C) = nullptr;
  void (*print)(Object obj, INTEGER x, INTEGER y) = nullptr;
};

// An object of a class that could not be loaded, or whose stored data its
// class refused: it keeps the bytes after its five integers and is written
// back as it came, under the names of its class. It draws nothing, is hit
// nowhere and prints nothing.
struct DummyDesc : ObjectDesc {
  BYTE* data = nullptr;  // the stored count integer and the bytes it counts
  LONGINT len = 0;
};

extern INTEGER width;     // of new lines and the line width of new extension objects
extern Object new_;       // what an allocator has just made
extern INTEGER res;       // of the last Open
extern Texts::Text T;     // the caption text
extern Texts::Writer TW;  // appends caption characters to T
extern Texts::Writer W;   // log lines
extern Library FirstLib;
extern INTEGER scale;     // printer units per pixel
extern Method LineMethod, CapMethod, MacMethod;

// Operations on graphs.
void Add(Graph G, Object obj);
void Draw(Graph G, Msg& msg);
void DrawSel(Graph G, Msg& msg);
void Handle(Graph G, Msg& msg);
Object ThisObj(Graph G, INTEGER x, INTEGER y);
void SelectObj(Graph G, Object obj);
void SelectArea(Graph G, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1);
using EnumProc = void (*)(Object obj, BOOLEAN& done);
void Enumerate(Graph G, EnumProc proc);
void Deselect(Graph G);
void Move(Graph G, INTEGER dx, INTEGER dy);
void Copy(Graph from, Graph to, INTEGER dx, INTEGER dy);
void Delete(Graph G);
void Print(Graph G, INTEGER x, INTEGER y);

// The index of G's boxes. The operations above keep it, and Changed; it is
// made again from the list when its newest entry is not the head of the list
// (objects linked in at the head, or the head taken out, by other code).
Index IndexOf(Graph G);
// Draws, in the order of the list, the objects of G whose box meets the area
// from (x0, y0) to (x1, y1) in graph coordinates, its edges included.
void DrawArea(Graph G, Msg& msg, LONGINT x0, LONGINT y0, LONGINT x1, LONGINT y1);
// Hands to f, in the order of the list, each object of G whose box meets the
// area from (x0, y0) to (x1, y1) in graph coordinates, its edges included,
// and whose class draws: DrawArea's walk, for callers that draw many objects
// a way of their own.
template <typename F>
void EachInArea(Graph G, LONGINT x0, LONGINT y0, LONGINT x1, LONGINT y1, F&& f) {
  Index X = IndexOf(G);
  for (LONGINT b = (X->n + kIndexBlock - 1) / kIndexBlock - 1; b >= 0; --b) {
    const LONGINT* s = X->spans + 4 * b;
    if (s[0] > x1 || s[1] > y1 || s[2] < x0 || s[3] < y0) continue;
    for (LONGINT i = std::min(X->n, (b + 1) * kIndexBlock) - 1; i >= b * kIndexBlock; --i) {
      if (i >= 8) __builtin_prefetch(X->objs[i - 8]);  // the records are read a few entries on
      const INTEGER* e = X->boxes + 4 * i;
      if (e[0] > x1 || e[1] > y1 || LONGINT(e[0]) + e[2] < x0 || LONGINT(e[1]) + e[3] < y0) continue;
      Object o = X->objs[i];
      if (o->methods->draw != nullptr) f(o);
    }
  }
}

// The box of obj, one of G's objects, was changed by other code than the
// operations above (a class resizing its object, a caption being typed).
void Changed(Graph G, Object obj);

// Macros.
Library NewLib(const char* name);
Library ThisLib(const char* name, BOOLEAN load);
MacHead ThisMac(Library lib, const char* name);
MacHead MakeMac(Graph G, INTEGER x, INTEGER y, INTEGER w, INTEGER h, const char* name);
void InsertMac(MacHead mac, Library lib, BOOLEAN& new_);
void OpenMac(MacHead mac, Graph G, INTEGER x, INTEGER y);
void DrawMac(MacHead mac, Msg& msg);
void RemoveLibraries();  // command

void WMsg(const char* s0, const char* s1);

// scale from the display's and the installed printer's units.
void SetScale();

// Files.
void Open(Graph G, const char* name);
// Writes G into the new file f (the tag and the element list) without
// registering it; FALSE, with C.full naming the table, when the graph needs
// more fonts, libraries or classes than a file can number.
BOOLEAN WriteGraph(Graph G, Files::File f, Context C);
// Writes G as a new graph file name and registers it; FALSE when it was not
// written (see WriteGraph) or could not be registered.
BOOLEAN WriteFile(Graph G, const char* name);
void Load(Graph G, Files::Rider& R);
BOOLEAN Store(Graph G, Files::Rider& R);
// Writes lib into the new file f; FALSE as WriteGraph.
BOOLEAN WriteLib(Library lib, Files::File f, Context C);
BOOLEAN StoreLib(Library lib, const char* fileName);
PROC ThisClass(const char* moduleName, const char* allocName);
void InitContext(Context C);
void ReadObj(Files::Rider& R, Object obj);
void WriteObj(Files::Rider& R, SHORTINT cno, Object obj);
Fonts::Font Font(Files::Rider& R, Context C);
// The number of fnt in C, defined in the file on first use; -1 when the
// table is full (C.full is set).
SHORTINT FontNo(Files::Rider& R, Context C, Fonts::Font fnt);

// Reads the count integer that opens an extension object's own data: the
// number of bytes after it. The reader keeps every read method within them.
INTEGER ReadCount(Files::Rider& R);

// Methods of the built-in classes.
void NewLine();
void NewCaption();
void NewMacro();
void CopyLine(Object from, Object to);
void CopyCaption(Object from, Object to);
void CopyMacro(Object from, Object to);
void HandleLine(Object obj, Msg& msg);
void HandleCaption(Object obj, Msg& msg);
void HandleMacro(Object obj, Msg& msg);
BOOLEAN LineSelectable(Object obj, INTEGER x, INTEGER y);
BOOLEAN CaptionSelectable(Object obj, INTEGER x, INTEGER y);
BOOLEAN MacroSelectable(Object obj, INTEGER x, INTEGER y);
BOOLEAN ReadLine(Object obj, Files::Rider& R, Context C);
BOOLEAN ReadCaption(Object obj, Files::Rider& R, Context C);
BOOLEAN ReadMacro(Object obj, Files::Rider& R, Context C);
void WriteLine(Object obj, SHORTINT cno, Files::Rider& R, Context C);
void WriteCaption(Object obj, SHORTINT cno, Files::Rider& R, Context C);
void WriteMacro(Object obj, SHORTINT cno, Files::Rider& R, Context C);
void PrintLine(Object obj, INTEGER x, INTEGER y);
void PrintCaption(Object obj, INTEGER x, INTEGER y);
void PrintMacro(Object obj, INTEGER x, INTEGER y);

// The font of a caption: that of its first character.
Fonts::Font CaptionFont(CaptionDesc* c);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Graphics
