// Directory listing: the entries of the current directory, handed one by one
// to a procedure of the caller, with or without size and date.
#pragma once

#include "kernel/Lang.hpp"

namespace FileDir {

// The path separator of file names: 0X, file names are flat.
extern CHAR PathChar;

// Called once per entry; time and date are packed clock values, size is in
// bytes. Setting cont to FALSE ends the enumeration.
using EntryHandler = void (*)(const char* name, LONGINT time, LONGINT date, LONGINT size,
                              BOOLEAN& cont);

// Lists the entries matching mask (all entries when mask is empty).
void Enumerate(const char* mask, BOOLEAN detail, EntryHandler proc);

void Init();
void Cleanup();

void Body();
PROC Commands(const char* name);

}  // namespace FileDir
