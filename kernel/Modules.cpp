/*
 * Keeps the list of modules asked for by name and finds their commands through Runtime. A caller
 * takes a module from ThisMod and hands it to ThisCommand or ThisGenerator; the outcome is left in
 * res and a failure's text in resMsg, both shared and overwritten by later calls. Clear, Ch and
 * Str build that text piece by piece.
 */
#include "kernel/Modules.hpp"

#include "kernel/Runtime.hpp"

namespace Modules {

INTEGER res;
char resMsg[256];
INTEGER resMsgLen;
char importing[32];
char imported[32];

namespace {

bool done;

void Line() {
  Kernel::WriteString(resMsg);
  Kernel::WriteLn();
}

}  // namespace

void Ch(CHAR ch) {
  // Index 255 is kept for the closing zero; characters beyond that are dropped.
  if (resMsgLen < 255) {
    resMsg[resMsgLen++] = ch;
    resMsg[resMsgLen] = 0;
  }
}

void Str(const char* s) {
  for (int i = 0; s[i] != 0; ++i) Ch(s[i]);
}

void Clear() {
  resMsg[0] = 0;
  resMsgLen = 0;
}

Module FindMod(const char* name) {
  Module m = Kernel::modules;
  while (m != nullptr && !STREQ(m->name, name)) m = m->next;
  return m;
}

Module ThisMod(const char* name) {
  Module m = FindMod(name);
  Clear();
  res = 0;
  if (m != nullptr) return m;
  if (Runtime::LoadModule(name) != nullptr) {
    COPY(name, imported);
    // Entered in the list only after loading, so that a name that failed is tried again next time.
    m = new Kernel::ModuleDesc();
    COPY(name, m->name);
    m->next = Kernel::modules;
    Kernel::modules = m;
    return m;
  }
  res = 2;
  Str("Error loading module ");
  Str(name);
  Line();
  return nullptr;
}

namespace {
// The result of a command lookup: res 0, or res 5 with its message.
Proc Found(Module mod, const char* name, Proc p) {
  if (p != nullptr) {
    res = 0;
    return p;
  }
  res = 5;
  Str("Error loading command ");
  Str(mod->name);
  Ch('.');
  Str(name);
  Line();
  return nullptr;
}
}  // namespace

Proc ThisCommand(Module mod, const char* name) {
  // After a failed ThisMod, res keeps the 2 set there.
  if (mod == nullptr) return nullptr;
  return Found(mod, name, Runtime::LoadCommand(mod->name, name));
}

Proc ThisGenerator(Module mod, const char* name) {
  if (mod == nullptr) return nullptr;
  return Found(mod, name, Runtime::LoadGenerator(mod->name, name));
}

void Delete(Module mod) {
  if (mod == nullptr) return;
  if (Kernel::modules == mod) {
    Kernel::modules = mod->next;
    return;
  }
  for (Module m = Kernel::modules; m != nullptr; m = m->next) {
    if (m->next == mod) {
      m->next = mod->next;
      return;
    }
  }
}

void Free(const char* name, BOOLEAN all) {
  Clear();
  res = 0;
  Module m = FindMod(name);
  if (m == nullptr) {
    COPY(name, importing);
    res = 6;
    ErrMsg(6);
    return;
  }
  if (m->refcnt != 0) {
    COPY(m->name, importing);
    res = 8;
    ErrMsg(8);
    return;
  }
  // Counts go down first, since Free refuses a module whose refcnt is not 0: an import held only
  // by m drops from 1 to 0 and can go.
  for (LONGINT i = m->nofimps - 1; i >= 0; --i) m->imports[i]->refcnt--;
  if (all) {
    for (LONGINT i = m->nofimps - 1; i >= 0; --i) Free(m->imports[i]->name, true);
    // A nested Free may have left res 8 for an import still held elsewhere; m itself is freed all
    // the same.
    Clear();
    res = 0;
  }
  Delete(m);
}

void ErrMsg(INTEGER r) {
  if (r == 0) return;
  Clear();
  Str(importing);
  switch (r) {
    case 1: case 6: Str(" not found"); break;
    case 2: Str(" not an obj-file"); break;
    case 4: Str(" corrupted obj file"); break;
    case 5:
      // Starts over, as the module comes first here: imported "A" and importing "B" give "A.B
      // command not found".
      Clear();
      Str(imported);
      Ch('.');
      Str(importing);
      Str(" command not found");
      break;
    case 7: Str(" not enough space"); break;
    case 8: Str(" reference count not zero"); break;
    case 9: Str(" cyclic import"); break;
    case 16:
      Str(" imports incompatible version of ");
      Str(imported);
      break;
    default: Str(" unknown error code"); break;
  }
  Kernel::WriteString("Modules: ");
  Kernel::WriteString(resMsg);
  Kernel::WriteLn();
}

void InstallTermHandler(PROC p) { Kernel::InstallTermHandler(p); }

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Clear", &Clear}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Modules
