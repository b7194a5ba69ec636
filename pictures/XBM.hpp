// XBM: X bitmaps, written as C source text, read as two-colour pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace XBM {

void Load(Files::Rider& R, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace XBM
