// A picture converter built for the tests, loaded as a module of its own. It
// reads "TINY" files: the letters T I N Y, the width and height as one byte
// each, then width * height colour indices, bottom row first. "Other" is an
// ordinary command, not listed as a generator.
#include "gadgets/Pictures.hpp"
#include "texts/Tavlin.hpp"

namespace TinyConv {

int installs, others;
int parEmpty = -1;  // whether the last installation saw an empty parameter record

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = AS<Pictures::Picture>(obj);
  if (auto* F = AS<Objects::FileMsg*>(&M); F != nullptr && P != nullptr && F->id == Objects::load) {
    char magic[4];
    for (char& c : magic) Files::Read(F->R, c);
    CHAR w, h;
    Files::Read(F->R, w);
    Files::Read(F->R, h);
    if (F->R.eof || std::memcmp(magic, "TINY", 4) != 0) {
      F->len = 0;
      return;
    }
    Pictures::Create(P, INTEGER(ORD(w)), INTEGER(ORD(h)), 8);
    for (int y = 0; y < ORD(h); ++y)
      for (int x = 0; x < ORD(w); ++x) {
        CHAR c;
        Files::Read(F->R, c);
        Pictures::Dot(P, INTEGER(ORD(c)), INTEGER(x), INTEGER(y), 0);
      }
    F->len = 6 + ORD(w) * ORD(h);
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("Pictures.NewPicture", A->s);
    A->res = 0;
    return;
  }
  Pictures::Handle(obj, M);
}

void InitPicture() {
  ++installs;
  parEmpty = Tavlin::Par != nullptr && Tavlin::Par->text == nullptr && Tavlin::Par->frame == nullptr ? 1 : 0;
  Objects::NewObj->handle = &Handle;
}

void Other() {
  ++others;
  Objects::NewObj->handle = &Handle;
}

void Body() {}

}  // namespace TinyConv

extern "C" PROC TinyConv$cmd$(const char* name) {
  static const CmdEntry table[] = {{"InitPicture", &TinyConv::InitPicture}, {"Other", &TinyConv::Other}};
  return CommandLookup(name, &TinyConv::Body, table);
}

extern "C" BOOLEAN TinyConv$gen$(const char* name) {
  static const char* const generators[] = {"InitPicture"};
  return GeneratorLookup(name, generators);
}

extern "C" int TinyConvInstalls() { return TinyConv::installs; }
extern "C" int TinyConvOthers() { return TinyConv::others; }
extern "C" int TinyConvParEmpty() { return TinyConv::parEmpty; }
