// Seeds of the fuzz targets of page forms and placeholders, written by the
// system's own writers: a stored text holding a form with a field of every
// kind, and a stored placeholder with its links and load request.
#pragma once

#include <string>

#include "gadgets/Gadgets.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTMLImages.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "texts/Attributes.hpp"

namespace HTMLSeeds {

using PutProc = void (*)(const char* target, const char* name, const std::string& bytes);

// A text with a form of a text field, a password field, a check box, a
// hidden value and a submit button, stored as a text file.
inline std::string FormText() {
  HTMLDocs::NewForm();
  auto* form = AS<HTMLDocs::Form>(Objects::NewObj);
  auto add = [&](const char* gen, const char* name, bool remember) {
    Objects::Object o = Gadgets::CreateObject(gen);
    HTMLDocs::AddFormObj(nullptr, form, o, name, remember, false);
    return o;
  };
  Attributes::SetInt(add("BasicGadgets.NewInteger", "@ACTION", false), "Value",
                     HyperDocs::RegisterLink("file:answer.html"));
  Attributes::SetString(add("BasicGadgets.NewString", "@METHOD", false), "Value", "GET");
  Objects::Object field = add("TextFields.NewTextField", "q", true);
  Objects::Object secret = add("PasswordFields.New", "p", true);
  Attributes::SetString(secret, "FormElem", "PASSWORD");
  Objects::Object box = add("BasicGadgets.NewCheckBox", "c", true);
  Attributes::SetString(box, "YesVal", "on");
  Attributes::SetString(add("BasicGadgets.NewString", "h", true), "Value", "hidden");
  Objects::Object submit = add("BasicGadgets.NewButton", "@SUBMIT", false);
  Attributes::SetString(submit, "Query", "FORM");
  Attributes::SetString(submit, "Method", "GET");
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, form);
  Texts::WriteString(W, "Name ");
  for (Objects::Object o : {field, secret, box, submit}) Texts::WriteObj(W, o);
  Texts::Append(T, W.buf);
  Files::File f = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  return FuzzHarness::Contents(f);
}

// A placeholder for a picture with its links and a load request.
inline std::string Icon() {
  HTMLImages::NewIcon();
  auto* F = AS<HTMLImages::Icon>(Objects::NewObj);
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, 8, 6, 8);
  Pictavo::NewP(F, P);
  F->handle = &HTMLImages::IconHandler;
  Attributes::SetInt(F, "IMGKey", HyperDocs::RegisterLink("file:pic.Pict"));
  Attributes::SetInt(F, "OBJKey", HyperDocs::noKey);
  Attributes::SetString(F, "Cmd", "HTMLImages.LoadIMG");
  F->entry = new HTTPDocs0::EntryDesc();
  F->entry->pos = 12;
  auto* a = new Attributes::StringDesc();
  COPY("m", a->value);
  Attributes::InsertAttr(F->entry->attrs, "UseMap", a);
  return FuzzHarness::StoredObject(F);
}

inline void Write(PutProc put) {
  if (Runtime::LoadModule("HTMLForms") == nullptr || Runtime::LoadModule("HTMLImages") == nullptr ||
      Runtime::LoadModule("PasswordFields") == nullptr)
    return;
  put("htmlform", "form", FormText());
  put("htmlicon", "icon", Icon());
  HyperDocs::FreeMod();
}

}  // namespace HTMLSeeds
