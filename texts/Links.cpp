#include "texts/Links.hpp"

#include "kernel/Messages.hpp"
#include "texts/NamedList.hpp"

namespace Links {

namespace {
bool done;

constexpr CHAR kListTag = '3';

using Messages::Send;

Link NewLink(const char* name, Objects::Object obj) {
  Link l = new LinkDesc();
  COPY(name, l->name);
  l->obj = obj;
  return l;
}

void Append(Link& list, Link& last, Link l) {
  if (last == nullptr) list = l;
  else last->next = l;
  last = l;
}
}  // namespace

void InsertLink(Link& list, const char* name, Link link) {
  if (link == nullptr) return;
  COPY(name, link->name);
  NamedList::Insert(list, link);
}

Link FindLink(const char* name, Link list) { return NamedList::Find(name, list); }

void DeleteLink(Link& list, const char* name) { NamedList::Delete(list, name); }

void HandleLinkMsg(Link& list, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum == nullptr) return;
    for (Link l = list; l != nullptr; l = l->next) M.Enum(l->name);
  } else if (M.id == Objects::get) {
    Link l = FindLink(M.name, list);
    if (l != nullptr) {
      M.obj = l->obj;
      M.res = 0;
    }
  } else if (M.id == Objects::set) {
    Link l = FindLink(M.name, list);
    if (l != nullptr) {
      l->obj = M.obj;
    } else {
      l = NewLink(M.name, M.obj);
      l->next = list;
      list = l;
    }
    M.res = 0;
  }
}

namespace {
// Sends obj a link request and gives the object of the answer.
Objects::Object SendLink(Objects::Object obj, INTEGER id, const char* name, Objects::Object link) {
  Objects::LinkMsg M{};
  M.id = id;
  COPY(name, M.name);
  M.res = -1;
  M.obj = link;
  Send(obj, M);
  return M.obj;
}
}  // namespace

void GetLink(Objects::Object obj, const char* name, Objects::Object& link) {
  link = obj == nullptr ? nullptr : SendLink(obj, Objects::get, name, nullptr);
}

void SetLink(Objects::Object obj, const char* name, Objects::Object link) {
  if (obj != nullptr) SendLink(obj, Objects::set, name, link);
}

// A deep copy of obj; nothing when it lies too deep below the object being
// copied.
Objects::Object CopyPtr(Objects::CopyMsg& M, Objects::Object obj) {
  if (obj == nullptr || M.id == Objects::shallow) return obj;
  Objects::Nesting nest;
  if (!nest.ok()) return nullptr;
  M.obj = nullptr;
  Send(obj, M);
  return M.obj;
}

void CopyLinks(Objects::CopyMsg& M, Link list, Link& copy) {
  copy = nullptr;
  Link last = nullptr;
  for (Link l = list; l != nullptr; l = l->next) {
    Append(copy, last, NewLink(l->name, CopyPtr(M, l->obj)));
  }
}

// Linked objects too deep below the one being bound stay outside the library,
// and so are stored as no object.
void BindLinks(Link list, Objects::BindMsg& M) {
  Objects::Nesting nest;
  if (nest.ok()) Broadcast(list, M);
}

void Broadcast(Link list, Objects::ObjMsg& M) {
  for (Link l = list; l != nullptr; l = l->next) Send(l->obj, M);
}

INTEGER Atom(Objects::Library lib, const char* name) {
  INTEGER key = -32768;
  if (lib != nullptr) Objects::GetKey(lib->dict, name, key);
  return key;
}

void WriteRef(Files::Rider& R, Objects::Library lib, Objects::Object obj) {
  // An object outside every library, or of an unnamed foreign library,
  // cannot be found again by name: it is stored as no object.
  if (obj == nullptr || obj->lib == nullptr || lib == nullptr ||
      (obj->lib != lib && obj->lib->name[0] == 0)) {
    Files::WriteInt(R, -1);
    return;
  }
  Files::WriteInt(R, obj->ref);
  Files::WriteInt(R, Atom(lib, obj->lib == lib ? "" : obj->lib->name));
}

void ReadRef(Files::Rider& R, Objects::Library lib, Objects::Object& obj) {
  obj = nullptr;
  INTEGER ref = 0;
  Files::ReadInt(R, ref);
  if (ref == -1 || R.eof) return;
  INTEGER key = 0;
  Files::ReadInt(R, key);
  // A key that is not in the dictionary names no library.
  if (R.eof || lib == nullptr || !Objects::HasKey(lib->dict, key)) return;
  char name[32];
  Objects::GetName(lib->dict, key, name);
  Objects::Library L = name[0] == 0 ? lib : Objects::ThisStoredLibrary(name);
  if (L != nullptr && L->GetObj != nullptr) L->GetObj(L, ref, obj);
}

void StoreLinks(Files::Rider& R, Objects::Library lib, Link list) {
  Files::Write(R, kListTag);
  for (Link l = list; l != nullptr; l = l->next) {
    // An empty name ends a stored list: a link without a name is not
    // written, so the links after it are read back.
    if (l->name[0] == 0) continue;
    Files::WriteString(R, l->name);
    WriteRef(R, lib, l->obj);
  }
  Files::Write(R, 0);
}

void LoadLinks(Files::Rider& R, Objects::Library lib, Link& list) {
  list = nullptr;
  CHAR tag = 0;
  Files::Read(R, tag);
  if (tag != kListTag) {
    HALT(42);  // not a link list: nothing is read from it
    return;
  }
  Link last = nullptr;
  for (;;) {
    char name[32];
    Files::ReadString(R, name);
    if (name[0] == 0 || R.eof) break;
    Objects::Object obj;
    ReadRef(R, lib, obj);
    if (R.eof) break;
    // A dummy (its generator is missing) stays linked, so the link is
    // stored again as it was read.
    Append(list, last, NewLink(name, obj));
  }
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Objects::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Links
