#include "textgadgets/TextDocs.hpp"

#include "texts/Texts.hpp"

namespace TextDocs {

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = dynamic_cast<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = dynamic_cast<Objects::AttrMsg*>(&M);
      A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("TextDocs.NewDoc", A->s);
    A->res = 0;
    return;
  }
  Documents::Handler(D, M);
}

// Reads the file (an empty text when there is none) and shows it in a plain
// gadget frame whose model is the text.
void LoadTextDocument(Documents::Document D) {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, D->name);
  auto* F = new Gadgets::FrameDesc();
  F->handle = Gadgets::framehandle;
  F->obj = T;
  F->W = D->W;
  F->H = D->H;
  Documents::Init(D, F);
}

void InitDoc(Documents::Document D) {
  D->handle = &DocHandler;
  D->Load = &LoadTextDocument;
  D->Store = nullptr;
  D->W = InitW;
  D->H = InitH;
  LoadTextDocument(D);
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  InitDoc(D);
  Objects::NewObj = D;
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Documents::Body();
}

namespace {
const char* const generators[] = {"NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewDoc", &NewDoc}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace TextDocs
