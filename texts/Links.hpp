// Named links from objects to other objects: link lists that objects answer
// link messages from, copy, bind and store with their data, and the stored
// form of a reference to an object that may lie in another library.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"

namespace Links {

struct LinkDesc;
using Link = LinkDesc*;

// One link of a list: a name and the object it names (nullptr allowed).
struct LinkDesc : gc {
  virtual ~LinkDesc() = default;
  Link next;
  char name[32];
  Objects::Object obj;
};

void InsertLink(Link& list, const char* name, Link link);
Link FindLink(const char* name, Link list);
void DeleteLink(Link& list, const char* name);
void HandleLinkMsg(Link& list, Objects::LinkMsg& M);
void GetLink(Objects::Object obj, const char* name, Objects::Object& link);
void SetLink(Objects::Object obj, const char* name, Objects::Object link);
Objects::Object CopyPtr(Objects::CopyMsg& M, Objects::Object obj);
void CopyLinks(Objects::CopyMsg& M, Link list, Link& copy);
void BindLinks(Link list, Objects::BindMsg& M);
void Broadcast(Link list, Objects::ObjMsg& M);
void StoreLinks(Files::Rider& R, Objects::Library lib, Link list);
void LoadLinks(Files::Rider& R, Objects::Library lib, Link& list);
void WriteRef(Files::Rider& R, Objects::Library lib, Objects::Object obj);
void ReadRef(Files::Rider& R, Objects::Library lib, Objects::Object& obj);
INTEGER Atom(Objects::Library lib, const char* name);

void Body();
PROC Commands(const char* name);

}  // namespace Links
