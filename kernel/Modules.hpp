// The list of modules asked for by name, command lookup and result reporting.
#pragma once

#include "kernel/Kernel.hpp"

namespace Modules {

using Proc = PROC;
using Module = Kernel::Module;

extern INTEGER res;          // 0 done, 2 not loadable, 5 command missing, 6 not in list, 8 held
extern char resMsg[256];
extern INTEGER resMsgLen;
extern char importing[32];
extern char imported[32];

Module ThisMod(const char* name);
Proc ThisCommand(Module mod, const char* name);
// As ThisCommand, for a name taken from stored data: only a command that the
// module lists as a generator is found; any other is reported as missing.
Proc ThisGenerator(Module mod, const char* name);
void Free(const char* name, BOOLEAN all);
Module FindMod(const char* name);
void Delete(Module mod);
void ErrMsg(INTEGER res);
void Ch(CHAR ch);
void Str(const char* s);
void Clear();
void InstallTermHandler(PROC p);

void Body();
PROC Commands(const char* name);

}  // namespace Modules
