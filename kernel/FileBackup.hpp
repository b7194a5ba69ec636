// Storing without losing the old data: a file written in full under a new
// name takes the name only then, the old file becoming "<name>.Bak" first.
#pragma once

#include "kernel/Files.hpp"

namespace FileBackup {

// Registers the written file f under name, the old file becoming
// "<name>.Bak"; a name too long for its backup (names have at most 63
// characters) is stored without one, so that a cut backup name never lands on
// another file. False when the file could not be registered.
inline bool Commit(Files::File f, const char* name) {
  constexpr int cap = 64;
  if (LEN0(name, cap) + 4 < cap) {
    char bak[cap];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  Files::Register(f);
  Files::Close(f);
  return f->registered;
}

}  // namespace FileBackup
