/*
 * Specialises the text field by handling attribute, file and copy messages itself and passing the
 * others to TextFields. Creation, loading and copying each set the mask again, so a new way of
 * making a field must do so too.
 */
#include "hypertext/PasswordFields.hpp"

#include "kernel/Messages.hpp"

namespace PasswordFields {

namespace {

bool done;

void Attr(Field F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    // "Value" is left out, so that listings of the attributes never show it.
    for (const char* n : {"Color", "Field", "Cmd", "IniValue"}) M.Enum(n);
    // Goes to the frame's handler directly, because TextFieldAttr is the one that knows of
    // "Value".
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "PasswordFields.New");
  } else if (STREQ(M.name, "IniValue")) {
    // No initial value is kept: a reset empties the field.
    if (M.id == Objects::get) Messages::Answer(M, "");
    else if (M.id == Objects::set) M.res = 0;
  } else {
    TextFields::TextFieldAttr(F, M);
  }
}

// Stores the field as a text field whose value is empty.
void File(Field F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    // The value is set aside only while the field is stored, then put back, so saving a document
    // does not clear what the user sees. The buffer has the size of val, so nothing is cut.
    char kept[sizeof F->val];
    COPY(F->val, kept);
    F->val[0] = 0;
    TextFields::TextFieldHandler(F, M);
    COPY(kept, F->val);
  } else {
    TextFields::TextFieldHandler(F, M);
    F->mask = maskChar;
  }
}

}  // namespace

void Init(Field F) {
  TextFields::InitTextField(F);
  F->handle = &Handler;
  F->mask = maskChar;
}

void New() {
  auto* F = new FieldDesc();
  Init(F);
  Objects::NewObj = F;
}

void Handler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Field>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    File(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FieldDesc>(F, *C, [&](FieldDesc* F1) {
      // The handler and mask are set after the base copy, so they hold whatever that copy put
      // there.
      TextFields::CopyTextField(*C, F, F1);
      F1->handle = &Handler;
      F1->mask = maskChar;
    });
  } else {
    TextFields::TextFieldHandler(F, M);
  }
}

void Body() {
  if (done) return;
  done = true;
  TextFields::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace PasswordFields
