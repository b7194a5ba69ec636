#include "stdgadgets/ListModels.hpp"

#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "texts/Strings.hpp"

namespace ListModels {

ListRiders::Method method;

namespace {

using ListRiders::noKey;

bool done;
constexpr LONGINT kVersion = 1;
constexpr CHAR kHasSub = CHR(0xFF), kNoSub = 0;

bool IsHead(Node n) { return n->key == noKey; }

// The list a rider of this kind works on, or none.
List ListOf(ListRiders::Rider R) { return R == nullptr ? nullptr : AS<List>(R->model); }

Rider Own(ListRiders::Rider R) { return AS<Rider>(R); }

Node NewHead() {
  Node h = NewNode(nullptr, noKey);
  h->pos = -1;
  return h;
}

// Gives n's items their places again from n on: each one more than its predecessor.
void Renumber(Node n) {
  for (; !IsHead(n); n = n->next) n->pos = n->prev->pos + 1;
}

void LinkBefore(Node n, Node X) {
  n->prev = X->prev;
  n->next = X;
  X->prev->next = n;
  X->prev = n;
  Renumber(n);
}

// Appends n at the end of the ring of head h.
void Append(Node n, Node h) {
  n->prev = h->prev;
  n->next = h;
  h->prev->next = n;
  h->prev = n;
  n->pos = n->prev->pos + 1;
}

void Unlink(Node n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  Renumber(n->next);
}

// The head of a new empty sub-list of item n, linked both ways.
Node SubList(Node n) {
  if (n->link == nullptr) {
    Node h = NewHead();
    h->link = n;
    n->link = h;
  }
  return n->link;
}

void DeriveName(ListRiders::Data d, char (&s)[64]) {
  s[0] = 0;
  if (auto* str = AS<ListRiders::StringDesc*>(d)) {
    COPY(str->s, s);
  } else if (auto* i = AS<ListRiders::IntDesc*>(d)) {
    Strings::IntToStr(i->i, s);
  } else if (auto* b = AS<ListRiders::BoolDesc*>(d)) {
    Strings::BoolToStr(b->b, s);
  } else if (auto* c = AS<ListRiders::CharDesc*>(d)) {
    s[0] = c->c;
    s[1] = 0;
  }
}

bool Greater(Node n, const char* name) { return STRCMP(n->name, name) > 0; }

// From X forward to the first item named above name, or to a head.
Node SortedPlace(Node X, const char* name) {
  do X = X->next;
  while (!IsHead(X) && !Greater(X, name));
  return X;
}

// The next node of a walk through the whole tree below top in display order:
// each item, then the head of its sub-list, then that sub-list's items. The
// walk climbs out of a finished sub-list through its head's link to the
// owner; it answers top after the last node.
Node NextInTree(Node n, Node top) {
  if (IsHead(n)) n = n->next;
  else if (n->link != nullptr) return n->link;
  else n = n->next;
  while (IsHead(n) && n != top) n = n->link->next;
  return n;
}

// Copies the ring of srcHead with everything below it. keepKeys: every field
// of every node is copied; otherwise the items get new keys from L and the
// names are derived again, state 0. The walk climbs through the heads'
// links, and each copied owner is the last node of its ring when the walk
// climbs back, so its next node is the head of that ring.
Node CopyRing(Node srcHead, List L, bool keepKeys) {
  Node top = NewHead();
  Node d = top;
  Node s = srcHead->next;
  while (true) {
    if (IsHead(s)) {
      if (s == srcHead) break;
      Node owner = s->link;
      d = d->link->next;
      s = owner->next;
      continue;
    }
    Node c;
    if (keepKeys) {
      c = new NodeDesc(*s);
      c->link = nullptr;
    } else {
      c = NewNode(s->data, GetKey(L));
    }
    Append(c, d);
    if (s->link != nullptr) {
      d = SubList(c);
      s = s->link->next;
    } else {
      s = s->next;
    }
  }
  return top;
}

// Stable merge sort of one ring by name; the head stays.
Node MergeByName(Node a, Node b) {
  NodeDesc start;
  Node t = &start;
  while (a != nullptr && b != nullptr) {
    if (STRCMP(b->name, a->name) < 0) {
      t->next = b;
      b = b->next;
    } else {
      t->next = a;
      a = a->next;
    }
    t = t->next;
  }
  t->next = a != nullptr ? a : b;
  return start.next;
}

void SortRing(Node head) {
  if (head->next == head) return;
  // Items chained through next into single runs, merged bottom up.
  head->prev->next = nullptr;
  Node list = head->next;
  LONGINT n = 0;
  for (Node p = list; p != nullptr; p = p->next) ++n;
  for (LONGINT width = 1; width < n; width *= 2) {
    NodeDesc start;
    Node tail = &start;
    Node rest = list;
    while (rest != nullptr) {
      Node a = rest;
      Node p = a;
      for (LONGINT i = 1; i < width && p->next != nullptr; ++i) p = p->next;
      Node b = p->next;
      p->next = nullptr;
      Node q = b;
      for (LONGINT i = 1; q != nullptr && i < width && q->next != nullptr; ++i) q = q->next;
      if (q != nullptr) {
        rest = q->next;
        q->next = nullptr;
      } else {
        rest = nullptr;
      }
      tail->next = MergeByName(a, b);
      while (tail->next != nullptr) tail = tail->next;
    }
    list = start.next;
  }
  Node prev = head;
  for (Node p = list; p != nullptr; p = p->next) {
    p->prev = prev;
    prev->next = p;
    prev = p;
  }
  prev->next = head;
  head->prev = prev;
  Renumber(head->next);
}

// Removes the items of one ring whose names an earlier item carries.
void UnifyRing(Node head) {
  Node n = head->next;
  while (!IsHead(n)) {
    Node next = n->next;
    for (Node p = head->next; p != n; p = p->next) {
      if (STREQ(p->name, n->name)) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        break;
      }
    }
    n = next;
  }
  Renumber(head->next);
}

// Applies op to the ring of head and to every sub-list below it.
void ForEveryRing(Node head, void (*op)(Node)) {
  op(head);
  for (Node n = NextInTree(head, head); n != head; n = NextInTree(n, head)) {
    if (!IsHead(n) && n->link != nullptr) op(n->link);
  }
}

uint32_t Slot(LONGINT key, LONGINT size) {
  return (static_cast<uint32_t>(key) * 2654435761u) & static_cast<uint32_t>(size - 1);
}

// Indexes every item of L by key; of items with one key (damaged data) the
// first in the order of a depth-first walk is found, as a walk would find it.
void BuildIndex(List L) {
  Node top = L->header;
  LONGINT n = 0;
  for (Node p = NextInTree(top, top); p != top; p = NextInTree(p, top)) {
    if (!IsHead(p)) ++n;
  }
  LONGINT size = 16;
  while (size < 2 * n) size *= 2;
  L->index = NewArray<Node>(static_cast<size_t>(size));
  std::memset(L->index, 0, sizeof(Node) * static_cast<size_t>(size));
  L->indexSize = size;
  for (Node p = NextInTree(top, top); p != top; p = NextInTree(p, top)) {
    if (IsHead(p)) continue;
    uint32_t i = Slot(p->key, size);
    while (L->index[i] != nullptr && L->index[i]->key != p->key) i = (i + 1) & static_cast<uint32_t>(size - 1);
    if (L->index[i] == nullptr) L->index[i] = p;
  }
  L->indexValid = true;
}

Node Indexed(List L, LONGINT key) {
  if (!L->indexValid) BuildIndex(L);
  for (uint32_t i = Slot(key, L->indexSize); L->index[i] != nullptr;
       i = (i + 1) & static_cast<uint32_t>(L->indexSize - 1)) {
    if (L->index[i]->key == key) return L->index[i];
  }
  return nullptr;
}

void Changed(List L) {
  L->indexValid = false;
  L->index = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

Node NewNode(ListRiders::Data d, LONGINT key) {
  Node n = new NodeDesc();
  n->prev = n;
  n->next = n;
  n->key = key;
  n->stamp = noKey;
  n->data = d;
  DeriveName(d, n->name);
  return n;
}

LONGINT GetKey(List L) {
  LONGINT k = L->nextKey;
  L->nextKey = WRAPADD(L->nextKey, 1);
  return k;
}

void SetNode(Rider R, Node n) {
  R->node = n;
  R->atEnd = IsHead(n);
  R->item = R->atEnd ? nullptr : n->data;
  R->hasSub = !R->atEnd && n->link != nullptr;
}

void ConnectRider(Rider R, List L) {
  R->model = L;
  R->ops = method;
  SetNode(R, L->header->next);
}

BOOLEAN IsUnique(Node start, const char* name, BOOLEAN skipStart) {
  for (Node n = start->next; n != start; n = n->next) {
    if (!IsHead(n) && STREQ(n->name, name)) return false;
  }
  return skipStart || IsHead(start) || !STREQ(start->name, name);
}

Node DuplicateNode(List L, Node n) {
  Node c = NewNode(n->data, GetKey(L));
  if (n->link != nullptr) {
    Node h = CopyRing(n->link, L, false);
    h->link = c;
    c->link = h;
  }
  return c;
}

void Sort(Node head) { ForEveryRing(head, &SortRing); }

void Unify(Node head) { ForEveryRing(head, &UnifyRing); }  // the caller drops the index

// ---------------------------------------------------------------------------
// Rider operations

LONGINT Key(ListRiders::Rider R) { return Own(R) == nullptr ? noKey : Own(R)->node->key; }
LONGINT Pos(ListRiders::Rider R) { return Own(R) == nullptr ? -1 : Own(R)->node->pos; }
LONGINT State(ListRiders::Rider R) { return Own(R) == nullptr ? 0 : Own(R)->node->state; }
LONGINT GetStamp(ListRiders::Rider R) { return Own(R) == nullptr ? noKey : Own(R)->node->stamp; }

void SetState(ListRiders::Rider R, LONGINT state) {
  if (Own(R) != nullptr) Own(R)->node->state = state;
}

void SetStamp(ListRiders::Rider R, LONGINT stamp) {
  if (Own(R) != nullptr) Own(R)->node->stamp = stamp;
}

void Seek(ListRiders::Rider R, LONGINT key) {
  Rider r = Own(R);
  List L = ListOf(R);
  if (r == nullptr || L == nullptr) return;
  Node top = L->header;
  if (key != noKey) {
    Node n = Indexed(L, key);
    SetNode(r, n != nullptr ? n : top);
    return;
  }
  // The heads of sub-lists too, in the order of a depth-first walk.
  Node n = NextInTree(top, top);
  while (n != top && n->key != key) n = NextInTree(n, top);
  SetNode(r, n);
}

void Set(ListRiders::Rider R, LONGINT pos) {
  Rider r = Own(R);
  if (r == nullptr) return;
  Node n = r->node;
  if (pos > n->pos) {
    do n = n->next;
    while (!IsHead(n) && n->pos != pos);
  } else if (pos < n->pos) {
    do n = n->prev;
    while (!IsHead(n) && n->pos != pos);
  }
  SetNode(r, n);
}

void Write(ListRiders::Rider R, ListRiders::Data d) {
  Rider r = Own(R);
  List L = ListOf(R);
  if (r == nullptr || L == nullptr) return;
  Node n = NewNode(d, GetKey(L));
  Node X = r->node;
  if (IN(sorted, L->flags)) {
    if (IN(flat, L->flags)) {
      X = L->header;
    } else {
      while (!IsHead(X) && Greater(X, n->name)) X = X->prev;
    }
    X = SortedPlace(X, n->name);
  }
  if (IN(unique, L->flags) && !IsUnique(X, n->name, false)) return;
  LinkBefore(n, X);
  Changed(L);
  SetNode(r, r->node);
}

void WriteLink(ListRiders::Rider R, ListRiders::Rider S) {
  Rider s = Own(S);
  if (s == nullptr || s->atEnd) return;
  List L = ListOf(S);
  if (L == nullptr) return;
  Rider r = Own(R);
  if (R != nullptr && (r == nullptr || R->model != S->model || r->atEnd)) return;
  Node X;
  if (r == nullptr) X = L->header;
  else if (IN(flat, L->flags)) X = IN(sorted, L->flags) ? L->header : r->node;
  else X = SubList(r->node);
  if (IN(unique, L->flags) && !IsUnique(X, s->node->name, false)) {
    if (r != nullptr) SetNode(r, r->node);
    return;
  }
  Node c = DuplicateNode(L, s->node);
  if (IN(sorted, L->flags)) X = SortedPlace(X, c->name);
  LinkBefore(c, X);
  Changed(L);
  if (r != nullptr) SetNode(r, r->node);
}

void DeleteLink(ListRiders::Rider, ListRiders::Rider S) {
  Rider s = Own(S);
  if (s == nullptr || s->atEnd) return;
  Node n = s->node;
  Node next = n->next;
  Unlink(n);
  if (ListOf(S) != nullptr) Changed(ListOf(S));
  if (IsHead(next) && next->next == next && next->link != nullptr) {
    Node owner = next->link;
    owner->link = nullptr;
    SetNode(s, owner);
  } else {
    SetNode(s, next);
  }
}

ListRiders::Rider Desc(ListRiders::Rider R, ListRiders::Rider old) {
  Rider r = Own(R);
  List L = ListOf(R);
  if (r == nullptr || L == nullptr) return nullptr;
  Rider res = Own(old) != nullptr ? Own(old) : new RiderDesc();
  Node at;
  if (IN(flat, L->flags)) at = L->header;
  else if (r->atEnd) at = r->node;
  else at = SubList(r->node)->next;
  res->ops = R->ops;
  res->model = R->model;
  SetNode(res, at);
  return res;
}

// ---------------------------------------------------------------------------
// The model object

void InitList(List L, BOOLEAN isFlat) {
  L->header = NewHead();
  L->handle = &ListHandler;
  L->nextKey = noKey + 1;
  L->flags = isFlat ? SETOF(flat) : 0;
  Changed(L);
}

void CopyList(Objects::CopyMsg& M, List from, List to) {
  to->handle = from->handle;
  to->nextKey = from->nextKey;
  to->flags = from->flags;
  to->header = CopyRing(from->header, from, true);
  Changed(to);
  Gadgets::CopyObject(M, from, to);
}

void WriteList(List L, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  Files::WriteNum(R, kVersion);
  Files::WriteSet(R, L->flags);
  Files::WriteLInt(R, L->nextKey);
  Node top = L->header;
  Node n = top->next;
  while (true) {
    if (IsHead(n)) {  // a ring's end
      Files::WriteLInt(R, noKey);
      if (n == top) break;
      n = n->link->next;
      continue;
    }
    Files::WriteLInt(R, n->key);
    char name[64];
    COPY(n->name, name);
    Files::WriteString(R, name);
    Files::WriteLInt(R, n->state);
    Files::Write(R, n->link != nullptr ? kHasSub : kNoSub);
    n = n->link != nullptr ? n->link->next : n->next;
  }
}

void ReadList(List L, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  LONGINT start = Files::Pos(R);
  LONGINT limit = M.len > 0 ? start + M.len : Files::Length(Files::Base(R));
  LONGINT version = 0;
  Files::ReadNum(R, version);
  if (version <= 0) return;
  Files::ReadSet(R, L->flags);
  Files::ReadLInt(R, L->nextKey);
  Changed(L);
  Node top = L->header;
  Node d = top;
  // Items are read until the top-level end mark; data that ends before it
  // ends the list where it ends, keeping the items read whole.
  while (!R.eof && Files::Pos(R) < limit) {
    LONGINT key = 0;
    Files::ReadLInt(R, key);
    if (R.eof) break;
    if (key == noKey) {
      if (d == top) break;
      d = d->link->next;  // the owner is the last node of its ring
      continue;
    }
    char name[64];
    LONGINT state = 0;
    CHAR sub = 0;
    Files::ReadString(R, name);
    Files::ReadLInt(R, state);
    Files::Read(R, sub);
    if (R.eof || Files::Pos(R) > limit) break;
    auto* s = new ListRiders::StringDesc();
    COPY(name, s->s);
    Node n = NewNode(s, key);
    n->stamp = 0;
    n->state = state;
    Append(n, d);
    if (sub == kHasSub) d = SubList(n);
  }
}

void ListAttr(List L, Objects::AttrMsg& M) {
  auto flag = [&](const char* name) { return STREQ(name, "Sorted") ? sorted : STREQ(name, "Unique") ? unique : -1; };
  int f = flag(M.name);
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    M.class_ = Objects::String;
    COPY("ListModels.NewList", M.s);
    M.res = 0;
  } else if (M.id == Objects::get && f >= 0) {
    M.class_ = Objects::Bool;
    M.b = IN(f, L->flags);
    M.res = 0;
  } else if (M.id == Objects::set && f >= 0) {
    if (M.class_ != Objects::Bool) return;
    if (!M.b) {
      L->flags = EXCL(L->flags, f);
    } else if (!IN(f, L->flags)) {
      L->flags = INCL(L->flags, f);
      if (f == sorted) Sort(L->header);
      else Unify(L->header);
      Changed(L);
    }
    M.res = 0;
  } else {
    if (M.id == Objects::enum_ && M.Enum != nullptr) {
      M.Enum("Sorted");
      M.Enum("Unique");
    }
    Gadgets::objecthandle(L, M);
  }
}

void ListHandler(Objects::Object obj, Objects::ObjMsg& M) {
  List L = AS<List>(obj);
  if (L == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ListAttr(L, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ListDesc>(L, *C, [&](ListDesc* copy) {
      CopyList(*C, L, copy);
    });
  } else if (auto* K = AS<ListRiders::ConnectMsg*>(&M)) {
    Rider r = new RiderDesc();
    ConnectRider(r, L);
    K->rider = r;
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    if (F->id == Objects::store) {
      WriteList(L, *F);
      Gadgets::objecthandle(L, M);
    } else if (F->id == Objects::load) {
      ReadList(L, *F);
      Gadgets::objecthandle(L, M);
    }
  } else {
    Gadgets::objecthandle(L, M);
  }
}

void NewList() {
  List L = new ListDesc();
  InitList(L, true);
  Objects::NewObj = L;
}

void NewTree() {
  List L = new ListDesc();
  InitList(L, false);
  Objects::NewObj = L;
}

void Body() {
  if (done) return;
  done = true;
  Objects::Body();
  Gadgets::Body();
  ListRiders::Body();
  Strings::Body();
  method = new ListRiders::MethodDesc();
  method->Key = &Key;
  method->Seek = &Seek;
  method->Pos = &Pos;
  method->Set = &Set;
  method->Write = &Write;
  method->WriteLink = &WriteLink;
  method->DeleteLink = &DeleteLink;
  method->State = &State;
  method->SetState = &SetState;
  method->Desc = &Desc;
  method->GetStamp = &GetStamp;
  method->SetStamp = &SetStamp;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewList", &NewList}, {"NewTree", &NewTree}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewList", "NewTree"};
  return GeneratorLookup(name, generators);
}

}  // namespace ListModels
