// Console output, the clock, the millisecond timer and the head of the list of
// loaded modules.
#pragma once

#include "kernel/Lang.hpp"

namespace Kernel {

struct Cmd {
  char name[32];
  PROC cmd;
};

struct ModuleDesc;
using Module = ModuleDesc*;

// An entry of the list of modules that were asked for by name.
struct ModuleDesc : gc {
  Module next;
  char name[32];
  LONGINT refcnt;
  Module* imports;  // the modules it imports (none in this system)
  LONGINT nofimps;
  Cmd* commands;  // its command records (none in this system)
  LONGINT nofcmds;
};

extern char version[64];
extern Module modules;
extern PROC loop;
extern PROC handler;

void WriteChar(CHAR ch);
void WriteString(const char* s);
// Reports, as one line, a fault met in stored data or in the host: an object
// nested too deeply, a file that exists but cannot be opened. The viewer
// system points report at its log; until then the line goes to the console.
extern void (*report)(const char* line);
void Report(const char* line);
void WriteLn();
void WriteInt(LONGINT x, LONGINT n);
void WriteHex(LONGINT x, LONGINT n);
void GetClock(LONGINT& time, LONGINT& date);
LONGINT GetTimer();
Module GetMod();
void InstallLoop(PROC p);
void InstallTrap(PROC p);
void GetConfig(const char* name, char* val);
void Shutdown(LONGINT code);
void Idle(LONGINT code);
void GC();
void InstallTermHandler(PROC p);
void RunTermHandlers();  // once, when the main loop has ended
void RegisterObject(void* obj, PROC finalizer);
void GetLog(void* log);
void SetTimer(LONGINT ms);
void SetClock(LONGINT time, LONGINT date);
BOOLEAN Expired();
LONGINT Used();
LONGINT Available();
LONGINT LargestAvailable();

void Body();
PROC Commands(const char* name);

}  // namespace Kernel
