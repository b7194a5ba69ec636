// The password field: a text field that shows, prints and hands out as its
// selection a "*" for each character it holds. It answers "Value" like a
// text field, but neither lists it among its attributes nor keeps an initial
// value, and it stores itself with an empty value, so what was typed into it
// never reaches a document, the inspector or a print file.
#pragma once

#include "stdgadgets/TextFields.hpp"

namespace PasswordFields {

constexpr CHAR maskChar = '*';

struct FieldDesc : TextFields::TextFieldDesc {};
using Field = FieldDesc*;

void New();  // generator "PasswordFields.New"
void Init(Field F);
void Handler(Objects::Object obj, Objects::ObjMsg& M);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace PasswordFields
