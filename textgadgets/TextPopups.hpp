// Text popups: a middle click on white space in a text document opens, at the
// mouse, a list of the commands that the menu file "TextPopups.Text" gives for
// the document's file extension, with the names of the documents opened last;
// the line released on runs as a command or opens that document.
#pragma once

#include "gadgets/Documents.hpp"
#include "stdgadgets/ListRiders.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace TextPopups {

constexpr int lineLen = 128;    // a line of the menu file, a document name
constexpr int historyMax = 21;  // names the history keeps: the newest and 20 before it
constexpr int extLen = 12;      // a file extension: 11 characters
constexpr int cmdNameLen = 64;  // a command name
constexpr const char* menuFile = "TextPopups.Text";

// An item of a menu; the head of a list is an empty item whose link is the first.
struct MenuItemDesc : gc {
  virtual ~MenuItemDesc() = default;
  char text[lineLen] = {};
  MenuItemDesc* next = nullptr;
};
using MenuItem = MenuItemDesc*;
struct CmdMenuItemDesc : MenuItemDesc {};   // a command line
struct FileMenuItemDesc : MenuItemDesc {};  // a document name from the history
struct TMarkerMenuItemDesc : MenuItemDesc {
  LONGINT pos = 0;
};
struct PMarkerMenuItemDesc : MenuItemDesc {
  LONGINT pos = 0;
};

struct FileHistoryDesc : gc {
  char name[lineLen] = {};
  FileHistoryDesc* next = nullptr;
};
using FileHistory = FileHistoryDesc*;

extern FileHistory fileHistory;  // newest first
extern MenuItem itemList, lastItem, doItem;
extern INTEGER nofLines, width;
extern BOOLEAN called;
extern Texts::Writer W;

void Install();
void Remove();
void Do();
void PopupHandler(TextGadgets::Frame F, Tavlin::InputMsg& M);
void InsertIntoHistory(Documents::Document& D);
void Popup(TextGadgets::Frame F, INTEGER X, INTEGER Y, Tavlin::InputMsg& M);
Display::Frame NewList(TextGadgets::Frame F, Documents::Document D);
// Builds the items of section ext of the menu text; false when the text ends
// before such a section.
BOOLEAN ReadMenu(Texts::Text menu, const char* ext);
// ReadMenu on the menu file, then the items into the model behind R.
BOOLEAN CreateMenuItems(ListRiders::Rider R, Texts::Text T, const char* ext);
void ExtractHistory(INTEGER n);
void ExtractProcTypeNames();
void GetFileExtension(const char* name, char (&ext)[extLen]);
void CalcPlace(INTEGER X, INTEGER Y, INTEGER& px, INTEGER& py, INTEGER w, INTEGER h);
// The first item the chosen line s stands for, or none.
MenuItem Match(const char* s);
void Call(TextGadgets::Frame F, Texts::Text T, INTEGER X, INTEGER Y);

void Body();
PROC Commands(const char* name);

}  // namespace TextPopups
