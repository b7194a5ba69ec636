// Lists of named records chained through next (attribute and link lists):
// each name is meant to stand once; records are compared by name exactly.
#pragma once

#include "kernel/Lang.hpp"

namespace NamedList {

// The first record named name, or nullptr.
template <typename E>
E* Find(const char* name, E* list) {
  E* e = list;
  while (e != nullptr && !STREQ(e->name, name)) e = e->next;
  return e;
}

// Puts e, already named, in the place of the first record of its name, or
// at the end when there is none. e may already be in the list (put again
// after a change, or renamed): it is never linked twice, and a record that
// already stands first with its name keeps its place and the records after it.
template <typename E>
void Insert(E*& list, E* e) {
  E* prev = nullptr;
  E* old = list;
  while (old != nullptr && old != e && !STREQ(old->name, e->name)) {
    prev = old;
    old = old->next;
  }
  if (old == e) return;
  for (E* p = old; p != nullptr; p = p->next) {
    if (p->next == e) {
      p->next = e->next;
      break;
    }
  }
  e->next = old != nullptr ? old->next : nullptr;
  if (prev == nullptr) list = e;
  else prev->next = e;
}

// Unlinks the first record named name.
template <typename E>
void Delete(E*& list, const char* name) {
  E* prev = nullptr;
  E* e = list;
  while (e != nullptr && !STREQ(e->name, name)) {
    prev = e;
    e = e->next;
  }
  if (e == nullptr) return;
  if (prev == nullptr) list = e->next;
  else prev->next = e->next;
}

}  // namespace NamedList
