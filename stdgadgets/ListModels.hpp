// The standard list and tree model: items in rings, each item optionally the
// owner of a sub-list (a ring of its own), kept sorted and free of duplicates
// on request, stored in libraries and documents, read and changed through
// riders of the list rider interface.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "kernel/Objects.hpp"
#include "stdgadgets/ListRiders.hpp"

namespace ListModels {

// Elements of ListDesc::flags.
constexpr int sorted = 0, unique = 1, flat = 2;

// One node of a ring: an item, or the head of a ring (key ListRiders.noKey).
struct NodeDesc : gc {
  NodeDesc* prev = nullptr;
  NodeDesc* next = nullptr;
  NodeDesc* link = nullptr;  // item: its sub-list's head; head: the owning item
  LONGINT key = 0;
  LONGINT stamp = 0;         // visit stamp of a pass
  LONGINT state = 0;         // kept for the view: 1 pointed at
  LONGINT pos = 0;           // 0, 1, 2 ... in ring order; -1 in a head
  ListRiders::Data data = nullptr;
  char name[64] = {};        // string form of data: sorting, uniqueness, storage
};
using Node = NodeDesc*;

struct ListDesc : Gadgets::ObjDesc {
  Node header = nullptr;  // head of the top-level ring
  LONGINT nextKey = 0;    // key of the next new item
  SET flags = 0;          // sorted, unique, flat
  // The items by key, for Seek: open addressing over a power of two slots,
  // built at the first Seek after a change of the items.
  Node* index = nullptr;
  LONGINT indexSize = 0;
  BOOLEAN indexValid = false;
};
using List = ListDesc*;

struct RiderDesc : ListRiders::RiderDesc {
  Node node = nullptr;  // a head when the rider is at its ring's end
};
using Rider = RiderDesc*;

extern ListRiders::Method method;  // the operations of every rider of this kind

// The rider operations.
LONGINT Key(ListRiders::Rider R);
void Seek(ListRiders::Rider R, LONGINT key);
LONGINT Pos(ListRiders::Rider R);
void Set(ListRiders::Rider R, LONGINT pos);
void Write(ListRiders::Rider R, ListRiders::Data d);
void WriteLink(ListRiders::Rider R, ListRiders::Rider S);
void DeleteLink(ListRiders::Rider R, ListRiders::Rider S);
LONGINT State(ListRiders::Rider R);
void SetState(ListRiders::Rider R, LONGINT state);
ListRiders::Rider Desc(ListRiders::Rider R, ListRiders::Rider old);
LONGINT GetStamp(ListRiders::Rider R);
void SetStamp(ListRiders::Rider R, LONGINT stamp);

Node NewNode(ListRiders::Data d, LONGINT key);
LONGINT GetKey(List L);
void SetNode(Rider R, Node n);
void ConnectRider(Rider R, List L);
BOOLEAN IsUnique(Node start, const char* name, BOOLEAN skipStart);
Node DuplicateNode(List L, Node n);
void Sort(Node head);
void Unify(Node head);
void CopyList(Objects::CopyMsg& M, List from, List to);
void InitList(List L, BOOLEAN isFlat);
void WriteList(List L, Objects::FileMsg& M);
void ReadList(List L, Objects::FileMsg& M);
void ListAttr(List L, Objects::AttrMsg& M);
void ListHandler(Objects::Object obj, Objects::ObjMsg& M);

// Generators.
void NewList();
void NewTree();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ListModels
