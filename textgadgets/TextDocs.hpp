// Text documents: any file read as a text, with or without a document header,
// shown in a document whose main frame is a text gadget; the log document on
// the live log text; the system's way of showing a text in a viewer
// (ShowText); searching and replacing in text gadgets, comparing two texts,
// and small commands on the looks of the selection, printing options,
// paragraph styles and embedded controls.
#pragma once

#include "gadgets/Documents.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace TextDocs {

constexpr int changed = 16;       // element of a document's state: its text changed since stored
constexpr int patMax = 128;       // characters of a search pattern
constexpr INTEGER printContents = 2;  // DisplayMsg id: print the contents
constexpr int showNameLen = 35;   // the file name buffer of Show

// Broadcast after a text was stored.
struct StoreMsg : Display::FrameMsg {
  Texts::Text text = nullptr;
};

extern BOOLEAN FixedDocs;
extern INTEGER InitW, InitH, InitLogW, InitLogH;
extern Texts::Writer W;

// The search state shared by all text documents. lTime: selections made at
// or before it are not taken as a new pattern or replacement.
extern CHAR sPat[patMax];
extern INTEGER sPatLen;
extern INTEGER sDv[patMax + 1];
extern LONGINT lTime;
extern Texts::Buffer rBuf;
extern INTEGER sCol;

// Documents.
void InitDoc(Documents::Document D);
void NewDoc();
void LoadTextDocument(Documents::Document D);
// Fills T from the file name; W and H receive the size to use. False when
// the file is there but cannot be read as a document (nothing is loaded).
BOOLEAN open(Documents::Document D, Texts::Text T, const char* name, INTEGER& W, INTEGER& H);
void StoreTextDocument(Documents::Document D);
void NewLog();
void InitLog(Documents::Document D);
void LoadLog(Documents::Document D);
void StoreLog(Documents::Document D);
void DocHandler(Objects::Object D, Objects::ObjMsg& M);
void LogHandler(Objects::Object D, Objects::ObjMsg& M);
void ChangeCheck(Documents::Document D, Texts::UpdateMsg& M);
void ChangeCheck0(Documents::Document D, Display::FrameMsg& M);
void HandleStoreMsg(Documents::Document D, Texts::Text T, Objects::Object path);
void ShowText(const char* title, Texts::Text T, INTEGER W, INTEGER H);
void ReplaceSystemEditor();
void Init();

// Searching.
void CalcDispVec(LONGINT time);
BOOLEAN SPatFound(Texts::Text T, LONGINT& pos);
void MarkPatPos(TextGadgets0::Frame F, LONGINT pos);
void search(TextGadgets::Frame F);
void Search();
void Replace();
void ReplaceAll();
void Show();
void Locate();
void SearchColor();

// Other text commands.
void SearchDiff();
void ChangeFont();
void ChangeColor();
void ChangeOffset();
void PrintSetup();
void AdjustStyles();
void controls(TextGadgets::Frame F);
void Controls();
void Recall();
void SetCaret(Display::Frame F, Texts::Text T, LONGINT pos);
Texts::Text GetText(Display::Frame& F);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TextDocs
