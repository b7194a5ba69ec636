// The object inspector: panels generated anew from the object or library they
// show, in seven views (attributes, links, coordinates, components, the
// definition browser's button, the library and the library editor), with a
// history to go back in. A small layout engine sets ready-made gadgets in
// lines, tab stops and label columns; the forms' value models are written
// back into the inspected object; libraries are listed, stored with a backup,
// unloaded and cleaned up, and their named objects retrieved, installed,
// renamed and freed. An inspector document shows a panel on its own.
#pragma once

#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "texts/Texts.hpp"

namespace Vantor {

// Item kinds.
constexpr INTEGER attrItem = 0, linkItem = 1, coordItem = 2, controlItem = 3, titleItem = 4;
// View indices; noView: the panel shows nothing.
constexpr INTEGER attrView = 0, linkView = 1, coordView = 2, dscView = 3, defView = 4, libView = 5,
                  editorView = 6, noView = 7;
constexpr int nofViews = 7;
constexpr int nofTabs = 6;
constexpr INTEGER ruleRight = 370;  // title buttons end here
constexpr INTEGER infoRight = 369;  // the information block ends here
constexpr INTEGER panelBorder = 7;

// One queued item: a labelled gadget, a title row or a control field.
struct ItemDesc : gc {
  ItemDesc* next = nullptr;
  INTEGER kind = 0;
  char name[32] = {};
  Objects::Object obj = nullptr;  // the gadget; after writing its model
};
using Item = ItemDesc*;

// The pen of one layout.
struct Layout {
  INTEGER align = 0;  // 0 top, 1 centre, other bottom
  INTEGER x = 0, y = 0, lineH = 0;
  Display::Frame list = nullptr;  // placed frames through slink, newest first
  Item items = nullptr;           // queued items, newest first
  INTEGER tabs[nofTabs] = {};     // below 1: free
  // Private to the engine: the front of list when the current line began and
  // y then. Frames behind it lie above the line unless y went up since.
  Display::Frame lineStart = nullptr;
  INTEGER lineY = 0;
};

// Stands for a nested layout until the line that holds it ends: dsc holds
// the nested frames (through slink), W and H their bounding box.
struct LayoutFrameDesc : Display::FrameDesc {};
using LayoutFrame = LayoutFrameDesc*;

struct HistoryItemDesc : gc {
  HistoryItemDesc* next = nullptr;
  Objects::Object obj = nullptr;
  Objects::Library lib = nullptr;
  INTEGER mode = noView;
};
using HistoryItem = HistoryItemDesc*;

struct PanelDesc : Panels::PanelDesc {
  Item items = nullptr;              // the queue of the view last built
  HistoryItem history = nullptr;     // newest first; the first is shown
};
using Panel = PanelDesc*;

using CanViewProc = BOOLEAN (*)(Objects::Object obj, Objects::Library lib);
using MakeViewProc = void (*)(Objects::Object obj, Objects::Library lib, Layout& L);
using MakeButtonProc = Display::Frame (*)(Objects::Object model, Objects::Object obj,
                                          Objects::Library lib);

struct ViewGenDesc {
  CanViewProc canView = nullptr;
  MakeViewProc makeView = nullptr;
  MakeButtonProc makeButton = nullptr;
};

extern Texts::Writer W;
extern BOOLEAN msgPrinted;
extern Layout layout;
extern Objects::Object enumObj;
extern Item oldValues;
extern ViewGenDesc viewGens[nofViews];

// Layout engine.
INTEGER Max(INTEGER a, INTEGER b);
void OpenLayout(Layout& L);
void ClearTabs(Layout& L);
void SetTab(Layout& L);
void WriteHSpace(Layout& L, INTEGER w);
void WriteVSpace(Layout& L, INTEGER h);
void WriteTab(Layout& L);
void WriteFrame(Layout& L, Display::Frame F);
void WriteCaption(Layout& L, const char* s, INTEGER col, BOOLEAN bold);
void WriteCmd(Layout& L, const char* caption, const char* cmd, BOOLEAN useLook);
void WriteLine(Layout& L);
void WriteLayout(Layout& L, Layout& L2);
void WriteLn(Layout& L);
void WriteLogo(Layout& L, INTEGER w);
void AddItem(Layout& L, const char* name, INTEGER kind, Display::Frame F);
void AddTitleItem(Layout& L, const char* title, Display::Frame buttons);
void AddControlItem(Layout& L, const char* name, const char* caption, Display::Frame F);
void WriteItems(Layout& L, SET kinds);
void MakePanel(Panels::Panel P, Display::Frame list, INTEGER border, BOOLEAN new_);

// Gadget makers and the log writer.
Display::Frame MakeCaption(const char* s, INTEGER col, BOOLEAN bold);
Display::Frame MakeCmd(const char* caption, const char* cmd, BOOLEAN useLook);
Display::Frame MakeBool(BOOLEAN b);
Display::Frame MakeString(const char* s);
Display::Frame MakeInt(LONGINT i);
Display::Frame MakeReal(LONGREAL x);
Display::Frame MakeLink(Objects::Object obj, BOOLEAN locked);
void RefToStr(INTEGER ref, char* s, int cap);
void Append(const char* src, char* dst, int cap);
void AppendCh(CHAR ch, char* dst, int cap);
template <int N> void Append(const char* src, char (&dst)[N]) { Append(src, dst, N); }
template <int N> void AppendCh(CHAR ch, char (&dst)[N]) { AppendCh(ch, dst, N); }
template <int N> void RefToStr(INTEGER ref, char (&s)[N]) { RefToStr(ref, s, N); }
void Char(CHAR ch);
void String(const char* s);
void Int(LONGINT i);

// Views.
void MakeAttrView(Objects::Object obj, Objects::Library lib, Layout& L);
void MakeLinkView(Objects::Object obj, Objects::Library lib, Layout& L);
void MakeCoordView(Objects::Object obj, Objects::Library lib, Layout& L);
void MakeDscView(Objects::Object obj, Objects::Library lib, Layout& L);
void MakeLibView(Objects::Object obj, Objects::Library lib, Layout& L);
void MakeLibEditor(Objects::Object obj, Objects::Library lib, Layout& L);
void EnumAttr(const char* name);
void EnumLink(const char* name);
Panels::Panel MakeLibContentsPanel(Objects::Library lib);
void WriteCopyStyles(Layout& L);
INTEGER GetCopyStyle();
void UpdateObjList(Objects::Library lib, BOOLEAN report);

// The panel and its view table.
BOOLEAN CanViewAttr(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewLink(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewCoord(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewDsc(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewDef(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewLib(Objects::Object obj, Objects::Library lib);
BOOLEAN CanViewEditor(Objects::Object obj, Objects::Library lib);
Display::Frame AttrViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame LinkViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame CoordViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame DscViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame DefViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame LibViewButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
Display::Frame LibEditorButton(Objects::Object model, Objects::Object obj, Objects::Library lib);
void InitViewDesc(int index, CanViewProc canView, MakeViewProc makeView, MakeButtonProc makeButton);
void InitPanel(Panel P);
void PanelHandler(Objects::Object P, Objects::ObjMsg& M);
Panel InspectThis(Panel& P, Objects::Object obj, Objects::Library lib, INTEGER mode);
void WriteGeneralObjInfo(Objects::Object obj, Layout& L);
void WriteGeneralLibInfo(Objects::Library lib, Layout& L);

// Commands' helpers.
void GetObjLib(Objects::Object& obj, Objects::Library& lib);
Panel FindPanel();
INTEGER GetViewMode(Panel P);
void InspectObj(Objects::Object obj);
BOOLEAN SetObject(Objects::Object obj, Panel P);
void EnumOldAttrValues(const char* name);
void EnumOldLinkValues(const char* name);
void SetNewAttrLink(Objects::Object obj, Panel P);
void RemoveAttrLink(Objects::Object obj, Panel P);
void EnumLib(Objects::Library lib);
void SetTextToList(Objects::Object model, Texts::Text T);
void OpenText(const char* title, Texts::Text T);
Objects::Object GetObject();
void SplitName(const char* name, char* libName, int libCap, char* objName, int objCap);
// Moves the file name to its backup name; false when the backup name would
// not fit (the file is then left as it is).
BOOLEAN Backup(const char* name);

// Documents.
void LoadDoc(Documents::Document D);
void StoreDoc(Documents::Document D);
void DocHandler(Objects::Object D, Objects::ObjMsg& M);

// Commands and generators.
void Inspect();
void InspectLink();
void InspectCurrent();
void Back();
void SetCurrent();
void Apply();
void ApplyTo();
void Add();
void AddTo();
void Remove();
void RemoveFrom();
void ShowLibs();
void ShowObjs();
void GetObj();
void FreeObj();
void AddObj();
void RenameObj();
void StoreLib();
void UnloadLib();
void CleanupLib();
void NewPanel();
void NewDoc();
void Ln();
void ToLog();
void PrintMsg();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Vantor
