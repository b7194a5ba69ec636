// The string list: a gadget frame holding a chain of short strings, one per
// line, kept sorted and unique or in insertion order, with a slider bar of its
// own at the right edge. The right key selects, the middle key runs the
// list's command on an item, the left key takes the focus, after which typed
// letters search by prefix. Lists fill from texts, directories and libraries.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Lists {

struct ItemDesc : gc {
  virtual ~ItemDesc() = default;
  BOOLEAN sel = false;
  char s[64] = {};
  ItemDesc* prev = nullptr;
  ItemDesc* next = nullptr;
};
using Item = ItemDesc*;

// The slider's numbers: which part of the chain is visible.
struct Bar {
  INTEGER backColor = 0;  // the track between the boxes
  INTEGER boxSize = 0;    // each arrow box along the bar
  LONGINT total = 0;      // items when not all fit, else 1000
  LONGINT visible = 0;    // lines that fit when not all items fit, else 1000
  LONGINT position = 0;   // index of the first visible item
};

// Items and their count reach past the 16 bits of the stored form.
struct ListDesc : Gadgets::FrameDesc {
  Item items = nullptr;
  Item top = nullptr;    // first visible item; none when empty
  Item point = nullptr;  // the item last executed on
  LONGINT selTime = 0;
  BOOLEAN focus = false;
  BOOLEAN sorted = false;
  LONGINT count = 0;
  char cmd[64] = {};
  BOOLEAN scrollBar = false;
  Bar bar;
};
using List = ListDesc*;

extern Texts::Writer W;
extern char ss[32];   // the search string typed so far
extern LONGINT waittime;
extern LONGINT mayscroll;
extern char pat[32];
extern INTEGER pos;

// The slider.
void DrawSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Knob(Display3::Mask Q, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void Dot(Display3::Mask Q, INTEGER X, INTEGER Y);
void PrintSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
// The knob's length and its lowest place for a slider; see DrawSlider.
void KnobPlace(const Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT& m, LONGINT& place);

// The list.
void InitList(List F);
void InsertItem(List F, const char* s);
void InsertItems(List F, Texts::Text T, LONGINT beg, LONGINT end);
void Sort(List F);
void Update(List F);
void Updatebar(List F, INTEGER h);
void DeselectList(List F, BOOLEAN& changed);
void DeleteSelection(List F);
BOOLEAN TimeOk();
BOOLEAN Match(const char* name, const char* pattern);
void EntryHandler(const char* name);
void Search(List F, CHAR ch);
void GetSelection(List F, Texts::Text& T);
void RestoreList(List F, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintList(List F, Display::DisplayMsg& M);
void TrackList(List F, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M);
void CopyList(Objects::CopyMsg& M, List F, List copy);
void ListAttr(List F, Objects::AttrMsg& M);
void ListHandler(Objects::Object obj, Objects::ObjMsg& M);
INTEGER LineHeight();

// Commands.
void NewList();
void Init();
void Directory();
void Library();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Lists
