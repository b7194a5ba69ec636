// The basic command set: the log and the start-up commands, viewers, typing
// looks, the clock and memory, files, modules, libraries, tasks and state.
#pragma once

#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace System {

extern Texts::Writer W;      // the module writer
extern Texts::Text log;      // the kernel log, made by the first OpenKernelLog
extern Tavlin::Task task;    // copies kernel log output into log
extern BOOLEAN init;         // Init has run
extern LONGINT trap;         // trace traps written by WriteTrap
extern LONGINT count, total; // entries and size total of the listing commands

// Commands.
void SetFont();
void SetColor();
void SetOffset();
void Time();
void Collect();
void Open();
void OpenLog();
void Clear();
void Close();
void CloseTrack();
void Recall();
void Copy();
void Grow();
void Free();
void ShowModules();
void ShowLibraries();
void FreeLibraries();
void Directory();
void CopyFiles();
void RenameFiles();
void DeleteFiles();
void Watch();
void ShowCommands();
void ShowTasks();
void Quit();
void Reboot();
void Init();
void OpenKernelLog();
void State();

// Shows T in a viewer: the standard width when sys, else 400 pixels wide.
void OpenText(const char* title, Texts::Text T, BOOLEAN sys);
void Trap();
// A trap report line (no line end) for code at address adr.
void WriteTrap(Texts::Writer& W, LONGINT code, LONGINT adr);
void LogHandler(Tavlin::Task me);
// A compact number from refs[i..] (refs holds len bytes); i moves past it.
void GetNum(const char* refs, LONGINT len, LONGINT& i, LONGINT& x);
// The index of the name of the procedure of a reference block holding code
// offset ofs, or where reading stopped when there is none.
LONGINT FindProc(const char* refs, LONGINT len, LONGINT ofs);

// The directory entry handler and the library handler of the listings.
void List(const char* name, LONGINT time, LONGINT date, LONGINT size, BOOLEAN& cont);
void ListLibrary(Objects::Library L);
// One file operation each; S stands on the item's first name and is left on
// the token after the item.
void CopyFile(const char* name, Texts::Scanner& S);
void RenameFile(const char* name, Texts::Scanner& S);
void DeleteFile(const char* name, Texts::Scanner& S);

void Body();
PROC Commands(const char* name);

}  // namespace System
