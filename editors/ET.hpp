// The second text editor: standard menu and text frames with a handler of
// its own (indentation kept on typing, its own scroll bar, selections across
// two viewers of one text, pop-up menus, changed texts marked in the menu, a
// log that can drop warnings and follows its end), files in three stored
// forms with a name log, ASCII files opened as texts, search, replace,
// layout-blind comparison and error lookup, viewer and menu commands, the
// text-opening hook, editing commands and command batches.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

namespace ET {

constexpr int kMenuLen = 255;   // a menu string, its 0X included
constexpr int kPatMax = 128;    // characters of the search pattern
constexpr int kBackWindow = 64; // characters of the backward reader's window

// The menus by kind: user, system, log, user-ASCII, system-ASCII, and the
// menu of the last viewer the text-opening hook made.
constexpr int userMenu = 0, systemMenu = 1, logMenu = 2, userAsciiMenu = 3, systemAsciiMenu = 4,
              hookMenu = 5;
extern char mStr[6][kMenuLen];

extern BOOLEAN filter;       // warnings written to the log are removed again
extern BOOLEAN menuAvail;    // pop-up menus may be shown
extern Texts::Text popup;    // "ET.Popup.Menu" as the pop-up's parameter, or nullptr
extern Objects::Library inFnt;  // the looks of typed characters (nullptr: their own)
extern BYTE inColor;

// The search pattern, its length and displacement table (entries 1 to
// sPatLen); lTime is the stamp of the selection the pattern or the
// replacement was last taken from; rBuf the replacement.
extern CHAR sPat[kPatMax];
extern INTEGER sPatLen;
extern INTEGER sDv[kPatMax + 1];
extern LONGINT lTime;
extern Texts::Buffer rBuf;

// The name log: its file while it is on.
struct NameLogDesc {
  Files::File file;
  Files::Rider r;
};
extern NameLogDesc log;

extern Texts::Text para;   // the parameters ET.Call builds
extern INTEGER sX, sY;     // a saved viewer place; -1 for none
extern Texts::Writer tW, WL;

// Asks which viewer holds the visible caret.
struct FocMsg : Display::FrameMsg {
  Viewers::Viewer viewer;
};

// Reads a text backwards through a window of 64 characters.
struct BackRdr {
  Texts::Text text;
  CHAR buf[kBackWindow];
  LONGINT org;   // the position of buf[0]; negative near the text's start
  INTEGER beg;   // the first valid index of buf
  INTEGER idx;   // the index of the next character to return
  BOOLEAN eot;   // a read found no character before the text's start
};

void OpenBackRdr(BackRdr& B, Texts::Text T, LONGINT pos);
void BackRead(BackRdr& B, CHAR& ch);
LONGINT RPos(const BackRdr& B);
// The start of the line n lines above the line of pos (n = 0: its own).
LONGINT LinesUp(Texts::Text T, LONGINT pos, INTEGER n);
BOOLEAN IsCh(Texts::Text T, LONGINT pos);
INTEGER LinesOf(TextFrames::Frame F);

// Frames and viewers of this editor.
TextFrames::Frame NewMF(const char* title, int i, INTEGER& menuH);
TextFrames::Frame NewETF(Texts::Text T, LONGINT org);
Viewers::Viewer OpenViewer(Texts::Text T, const char* title, LONGINT org, INTEGER X, INTEGER Y, int i);
void Handle(Objects::Object F, Objects::ObjMsg& M);

// Removes from the log the warnings the filter caught while they were being
// announced (the main loop runs it as a task).
void DropWarnings();

// Search helpers.
void CalcDispVec(LONGINT time);
BOOLEAN SPatFound(TextFrames::Frame F, Texts::Text T, LONGINT& pos);

// The text of an ASCII file: CR LF, LF and CR line ends become CR, 1AX
// marks disappear; an empty text for a missing file.
Texts::Text AsciiText(const char* name);
// Writes the characters of T to f as one byte each, a LF after each CR when
// crlf is set.
void WriteChars(Texts::Text T, Files::File f, bool crlf);
// One line of the name log for a store of name in kind "t", "c" or "a".
void UpdateNameLog(const char* name, CHAR kind);

// The text-opening hook.
void ShowText(const char* title, Texts::Text T, INTEGER W, INTEGER H);
// The first index at or after pos where pattern stands in s, or -1.
int StrSearch(const char* pattern, const char* s, int pos);
void StrDelete(char* s, int pos, int n);

// Indents the lines of F's selection by n TABs (or blanks, when the last
// line begins with one), or takes up to n leading blanks or TABs off them.
void right(TextFrames::Frame F, int n);
void left(TextFrames::Frame F, int n);

// Commands.
void Filter();
void Popup();
void Store();
void StoreChar();
void StoreAscii();
void NameLog();
void Remind();
void Search();
void Replace();
void ReplaceAll();
void SearchDiff();
void Locate();
void Show();
void Error();
void New();
void NewSys();
void Open();
void OpenSys();
void OpenAscii();
void OpenSysAscii();
void OpenLog();
void Para();
void SetMenu();
void ExchangeMenu();
void Init();
void Marker();
void ClearTrack();
void ClearSysTrack();
void ReplaceSystemEditor();
void Right();
void Left();
void Move();
void Delete();
void Recall();
void Clear();
void Font();
void Color();
void Do();
void Call();
void ListNames();

void Body();
PROC Commands(const char* name);

}  // namespace ET
