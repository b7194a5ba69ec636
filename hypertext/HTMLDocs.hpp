// HTML pages: a forgiving scanner over the bytes of a page; the page builder,
// a background task that lays the page out in slices into the text of a text
// document while it arrives; character references with Greek letters and
// symbols; fonts, colours, paragraph styles and the line accounting shared by
// the tag procedures; links, the base address, frames and command controls;
// extension tags that other modules register through "HTMLTags"; the HTML
// document type with its menus; forms and their queries.
#pragma once

#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Streams.hpp"
#include "stdgadgets/Lists.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace HTMLDocs {

// Scanner symbols (Scanner::sym).
constexpr INTEGER Space = 0, TagOpen = 1, Slash = 2, TagClose = 3, CharRef = 4, Char = 5,
                  Name = 6, End = 7;
// Scanner states (Scanner::state).
constexpr INTEGER Raw = 1, Content = 2, InTag = 3, Done = 4;

constexpr int valueLen = 1024;      // Scanner::value
constexpr int attrNameLen = 64, attrValueLen = 512;  // TagAttrDesc
constexpr int tagNameLen = 32;      // ExtTagDesc::name
constexpr int labelLen = 64;
constexpr int entityCount = 69;
constexpr int addressLen = 1024, commandLen = 64;  // HREF
constexpr int charRefLen = 16;      // CharRefStr
// ListDesc::kind.
constexpr INTEGER bulletList = 0, definitionList = 1, numberedList = 2;
// Bullets of even and odd list levels, in the default 10-point font.
constexpr CHAR evenBullet = CHR(0x1D), oddBullet = CHR(0x1C);
// Slices of the parse task, in milliseconds.
constexpr LONGINT firstSlice = 10000, slice = 1000, busyDelay = 200, idleDelay = 1000;
constexpr LONGINT lowWater = 64;  // bytes a slice waits for from a stream that goes on

struct PageDesc;
using Page = PageDesc*;
struct TaskDesc;
using Task = TaskDesc*;

struct Scanner {
  Page page = nullptr;
  Streams::Stream stream = nullptr;
  INTEGER sym = End;
  INTEGER state = Content;
  char value[valueLen] = {};
  BOOLEAN pre = false;     // white space delivered character by character
  BOOLEAN eof = false;     // the input is exhausted: ch holds no character
  CHAR ch = 0;
  CHAR nextCh = 0;
  CHAR symCh = 0;          // the character of a Char symbol
  LONGINT avail = 0;       // bytes still available in the stream
  BOOLEAN nextEnd = false; // nextCh is the end marker
};

struct TagAttrDesc;
using TagAttr = TagAttrDesc*;
struct TagAttrDesc : gc {
  virtual ~TagAttrDesc() = default;
  char name[attrNameLen] = {};  // upper case
  char value[attrValueLen] = {};
  TagAttr next = nullptr;
};

// One saved set of text attributes.
struct TextAttrsDesc;
using TextAttrs = TextAttrsDesc*;
struct TextAttrsDesc : gc {
  virtual ~TextAttrsDesc() = default;
  Fonts::Font fnt = nullptr;
  TextGadgets::Style style = nullptr;
  INTEGER col = 0;   // a palette index, 0 to 255
  SHORTINT voff = 0;
  TextAttrs next = nullptr;
};

// One open list.
struct ListDesc;
using List = ListDesc*;
struct ListDesc : gc {
  virtual ~ListDesc() = default;
  TextGadgets::Style style = nullptr;
  INTEGER kind = bulletList;
  INTEGER level = 0;
  INTEGER count = 0;
  BOOLEAN dtSeen = false;
  List next = nullptr;
};

// The base address of a page; docKey is the page's own address, which stays
// when BASE changes the base.
struct DocURLDesc : HyperDocs::DefURLDesc {
  LONGINT docKey = HyperDocs::noKey;
};
using DocURL = DocURLDesc*;

struct PageDesc : Gadgets::ObjDesc {
  Texts::Writer W;
  Texts::Writer srcW;
  TextAttrs attrs = nullptr;
  Texts::Text text = nullptr;
  Texts::Text source = nullptr;
  Documents::Document doc = nullptr;
  Objects::Object anchor = nullptr;  // link control of the open anchor
  Objects::Object call = nullptr;    // control of an open CALL
  TextGadgets::Style style = nullptr;
  DocURL base = nullptr;
  char label[labelLen] = {};
  List lists = nullptr;
  LONGINT labelPos = 0;
  LONGINT linkKey = HyperDocs::noKey;
  LONGINT bodyPos = 0;
  LONGINT key = HyperDocs::noKey;
  Page next = nullptr;
  Task task = nullptr;
  INTEGER textC = 0, linkC = 0, oldLinkC = 0, backC = 0;
  INTEGER breaks = 0;
  BOOLEAN leftImage = false;
  BOOLEAN spaceOK = false;
  BOOLEAN header = false;
  BOOLEAN cache = false;
  BOOLEAN local = true;  // came from a local file or a text: its commands may run
};

struct TaskDesc : Tavlin::TaskDesc {
  Scanner S;
  Page page = nullptr;
};

using TagProc = void (*)(Scanner& S, BOOLEAN on);
using PageProc = void (*)(Page page);

// An extension tag, registered by the command that "HTMLTags" names for it.
struct ExtTagDesc;
using ExtTag = ExtTagDesc*;
struct ExtTagDesc : gc {
  virtual ~ExtTagDesc() = default;
  char name[tagNameLen] = {};  // upper case
  TagProc handle = nullptr;
  PageProc start = nullptr;
  PageProc stop = nullptr;
  ExtTag next = nullptr;
};

struct Bullet {
  Fonts::Font fnt = nullptr;
  CHAR ch = 0;
};

// A form in a page: an invisible text control with the list of its objects.
struct FormDesc : TextGadgets::ControlDesc {
  HTTPDocs0::ObjList objs = nullptr;
};
using Form = FormDesc*;

// One option of an option list.
struct ItemDesc : Lists::ItemDesc {
  char value[64] = {};
  BOOLEAN iniSel = false;
  BOOLEAN hasValue = false;
};

// Module variables.
extern Page pages;
extern ExtTag extTags, newTag;
extern BOOLEAN imgs;
extern INTEGER dispW;
extern Texts::Writer Wr, Wq;
extern Fonts::Font mono;
extern Bullet bullets[2];
extern char entities[entityCount][7];
extern CHAR entityEncoding[entityCount];
extern char GreekTab[128];
extern char searchAttr[32];
extern BOOLEAN found;

// The scanner.
void OpenScanner(Scanner& S, Streams::Stream stream);
void Read(Scanner& S);
void Next(Scanner& S);
BOOLEAN NextAttr(Scanner& S, char* name, int cap);
template <int N>
BOOLEAN NextAttr(Scanner& S, char (&name)[N]) { return NextAttr(S, name, N); }
void GetAttrs(Scanner& S, TagAttr& attrs);
TagAttr FindAttr(TagAttr attrs, const char* name);

// Pages and the parse task.
void Parse(Documents::Document D, LONGINT key, Streams::Stream stream, BOOLEAN header,
           BOOLEAN cache, BOOLEAN sync);
void ParseNext(Tavlin::Task me);
void HandleTag(Scanner& S);
void EndPage(Page page);
void Stop();
BOOLEAN QueryString(const char* key, char* s, int cap);
template <int N>
BOOLEAN QueryString(const char* key, char (&s)[N]) { return QueryString(key, s, N); }
BOOLEAN QueryBool(const char* key);

// Character references.
void InitEntities();
void WriteCharRef(Page page, Scanner& S);
void CharRefStr(Page page, Scanner& S, char* s, int cap);
template <int N>
void CharRefStr(Page page, Scanner& S, char (&s)[N]) { CharRefStr(page, S, s, N); }

// Text attributes, fonts and colours.
void PushTextAttrs(Page page);
void PopTextAttrs(Page page);
Fonts::Font Syntax(INTEGER size, CHAR style);
void SplitFontName(Fonts::Font fnt, char* family, int cap, INTEGER& size, CHAR& style);
INTEGER GetFontSize(Page page);
void SetFontSize(Page page, INTEGER step);
Fonts::Font ChangeFontSize(Fonts::Font fnt, INTEGER size);
Fonts::Font ChangeFontAttr(Fonts::Font fnt, CHAR style);
Fonts::Font ChangeFontFamily(Fonts::Font fnt, const char* family);
void FontSize(Fonts::Font fnt, INTEGER& size);
INTEGER HexVal(CHAR ch);
void Color(const char* s, INTEGER& c);
INTEGER TextColor(INTEGER back);
void ChangeColors(Page page, INTEGER oldC, INTEGER newC);
void InitTabs(TextGadgets::Style style);
TextGadgets::Style TextAlign(const char* s);
void WriteLn(Page page);
void WriteSpace(Page page);
void WriteObj(Page page, Objects::Object obj);
void HorzRule(Page page, INTEGER w, INTEGER size);

// Tag procedures. Those marked as not dispatched do what the procedure
// HandleTag calls for their names does.
void ADDRESS(Scanner& S, BOOLEAN on);
void B(Scanner& S, BOOLEAN on);
void STRONG(Scanner& S, BOOLEAN on);  // not dispatched
void BASEFONT(Scanner& S, BOOLEAN on);
void BIG(Scanner& S, BOOLEAN on);
void BLINK(Scanner& S, BOOLEAN on);
void BLOCKQUOTE(Scanner& S, BOOLEAN on);
void BODY(Scanner& S, BOOLEAN on);
void BR(Scanner& S, BOOLEAN on);
void CENTER(Scanner& S, BOOLEAN on);
void CITE(Scanner& S, BOOLEAN on);
void DFN(Scanner& S, BOOLEAN on);   // not dispatched
void EM(Scanner& S, BOOLEAN on);    // not dispatched
void I(Scanner& S, BOOLEAN on);     // not dispatched
void VARN(Scanner& S, BOOLEAN on);  // not dispatched
void CODEx(Scanner& S, BOOLEAN on);
void KBD(Scanner& S, BOOLEAN on);   // not dispatched
void SAMP(Scanner& S, BOOLEAN on);  // not dispatched
void TT(Scanner& S, BOOLEAN on);    // not dispatched
void DIR(Scanner& S, BOOLEAN on);
void MENU(Scanner& S, BOOLEAN on);  // not dispatched
void UL(Scanner& S, BOOLEAN on);    // not dispatched
void DL(Scanner& S, BOOLEAN on);
void OL(Scanner& S, BOOLEAN on);
void LI(Scanner& S, BOOLEAN on);
void DT(Scanner& S, BOOLEAN on);
void DD(Scanner& S, BOOLEAN on);
void DIVI(Scanner& S, BOOLEAN on);
void FONT(Scanner& S, BOOLEAN on);
void GREEN(Scanner& S, BOOLEAN on);
void H(Scanner& S, BOOLEAN on);
void HR(Scanner& S, BOOLEAN on);
void LISTING(Scanner& S, BOOLEAN on);
void PRE(Scanner& S, BOOLEAN on);   // not dispatched
void XMP(Scanner& S, BOOLEAN on);   // not dispatched
void NOFRAMES(Scanner& S, BOOLEAN on);
void P(Scanner& S, BOOLEAN on);
void PLAINTEXT(Scanner& S, BOOLEAN on);
void Q(Scanner& S, BOOLEAN on);
void SMALL(Scanner& S, BOOLEAN on);
void TINY(Scanner& S, BOOLEAN on);  // not dispatched
void SUB(Scanner& S, BOOLEAN on);
void SUP(Scanner& S, BOOLEAN on);
void TAB(Scanner& S, BOOLEAN on);
void TITLE(Scanner& S, BOOLEAN on);
void OpenList(Page page, INTEGER kind);
void CloseList(Page page);

// Links, the base address, frames and command controls.
void A(Scanner& S, BOOLEAN on);
void CloseA(Page page);
void HREF(Page page, char* address, int addressCap, char* command, int commandCap, LONGINT& key);
void BASE(Scanner& S, BOOLEAN on);
void SplitHostPort(const char* address, char* host, int hostCap, LONGINT& port);
void FRAME(Scanner& S, BOOLEAN on);
void CALL(Scanner& S, BOOLEAN on);
void ExecAttrs();

// The document type.
void NewDoc();
void DocHandler(Objects::Object D, Objects::ObjMsg& M);
void LoadDoc(Documents::Document D);
void Show();
void ShowHTML();
void SetImages();
void Check();
void FindA(const char* name);

// Forms and queries; Locate scrolls to a named anchor of the page.
void NewForm();
void FormHandler(Objects::Object F, Objects::ObjMsg& M);
void CopyForm(Objects::CopyMsg& M, Form from, Form to);
void AddFormObj(Page page, Form form, Objects::Object obj, const char* name, BOOLEAN remember,
                BOOLEAN write);
void RememberValue(Objects::Object obj);
BOOLEAN HasA(Objects::Object obj, const char* name);
Objects::Object FindFormObj(Form form, const char* name);
void ResetValues(Form form);
Texts::Text GetText(Objects::Object obj);
Form CurForm(Objects::Object obj);
void MapCoord(Objects::Object obj, INTEGER& x, INTEGER& y);
CHAR HexDigit(INTEGER n);
void ComposeQuery(Form form, Objects::Object sender, Texts::Text& T);
void SubmitQuery();
void Reset();
void ExecNext();
void Locate();
void ISINDEX(Scanner& S, BOOLEAN on);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace HTMLDocs
