// The list rider contract as one table run against the standard flat list,
// the standard tree and a small read-only model written here (its sub-lists
// made on demand, as directory lists make theirs); then what only the
// standard model does: sorted and unique rings, copies, and its stored form
// byte for byte, cut data included.
#include <functional>
#include <vector>

#include "stdgadgets/ListModels.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using ListRiders::noKey;
using ListRiders::Rider;

ListRiders::Data Str(const char* s) {
  auto* d = new ListRiders::StringDesc();
  COPY(s, d->s);
  return d;
}

std::string Text(Rider R) {
  auto* s = AS<ListRiders::StringDesc*>(R->item);
  return s == nullptr ? "" : s->s;
}

Rider Connect(Objects::Object model) {
  ListRiders::ConnectMsg M{};
  Objects::Stamp(M);
  model->handle(model, M);
  return M.rider;
}

// --- A read-only model: the top level holds the names given; an item named
// with a trailing "/" owns a sub-list of two items, named after it with "1"
// and "2" appended, made when Desc first enters it.

struct RONode : gc {
  char name[64] = {};
  LONGINT key = 0, state = 0, stamp = noKey;
  RONode* parent = nullptr;
  RONode** kids = nullptr;  // made on demand
  int nKids = 0;
  bool dir = false;
};

struct ROModel : Gadgets::ObjDesc {
  RONode** top = nullptr;
  int nTop = 0;
  LONGINT nextKey = 1;
};

struct RORider : ListRiders::RiderDesc {
  RONode* parent = nullptr;  // the ring's owner; none for the top level
  int pos = -1;              // -1 at the end
};

ListRiders::Method roMethod;

RONode* NewRO(ROModel* m, const char* name, RONode* parent) {
  auto* n = new RONode();
  COPY(name, n->name);
  n->key = m->nextKey++;
  n->parent = parent;
  n->dir = name[0] != 0 && name[std::strlen(name) - 1] == '/';
  return n;
}

RORider* RO(Rider R) { return AS<RORider*>(R); }

void Ring(RORider* r, RONode**& nodes, int& n) {
  auto* m = static_cast<ROModel*>(r->model);
  if (r->parent == nullptr) {
    nodes = m->top;
    n = m->nTop;
  } else {
    nodes = r->parent->kids;
    n = r->parent->nKids;
  }
}

RONode* Cur(RORider* r) {
  RONode** nodes;
  int n;
  Ring(r, nodes, n);
  return r->pos >= 0 && r->pos < n ? nodes[r->pos] : nullptr;
}

void Place(RORider* r, RONode* parent, int pos) {
  r->parent = parent;
  RONode** nodes;
  int n;
  Ring(r, nodes, n);
  r->pos = pos >= 0 && pos < n ? pos : -1;
  RONode* c = Cur(r);
  r->atEnd = c == nullptr;
  r->hasSub = c != nullptr && c->dir;
  r->item = c == nullptr ? nullptr : Str(c->name);
}

LONGINT ROKey(Rider R) { return RO(R) && Cur(RO(R)) ? Cur(RO(R))->key : noKey; }
LONGINT ROPos(Rider R) { return RO(R) ? RO(R)->pos : -1; }
void ROSet(Rider R, LONGINT pos) {
  if (RO(R)) Place(RO(R), RO(R)->parent, pos);
}
bool Find(RORider* r, RONode* parent, RONode** nodes, int n, LONGINT key) {
  for (int i = 0; i < n; ++i) {
    if (nodes[i]->key == key) {
      Place(r, parent, i);
      return true;
    }
    if (nodes[i]->kids && Find(r, nodes[i], nodes[i]->kids, nodes[i]->nKids, key)) return true;
  }
  return false;
}
void ROSeek(Rider R, LONGINT key) {
  auto* r = RO(R);
  if (!r) return;
  auto* m = static_cast<ROModel*>(r->model);
  if (!Find(r, nullptr, m->top, m->nTop, key)) Place(r, nullptr, -1);
}
void ROIgnore(Rider, ListRiders::Data) {}
void ROIgnore2(Rider, Rider) {}
LONGINT ROState(Rider R) { return RO(R) && Cur(RO(R)) ? Cur(RO(R))->state : 0; }
void ROSetState(Rider R, LONGINT s) {
  if (RO(R) && Cur(RO(R))) Cur(RO(R))->state = s;
}
LONGINT ROGetStamp(Rider R) { return RO(R) && Cur(RO(R)) ? Cur(RO(R))->stamp : noKey; }
void ROSetStamp(Rider R, LONGINT s) {
  if (RO(R) && Cur(RO(R))) Cur(RO(R))->stamp = s;
}
Rider RODesc(Rider R, Rider old) {
  auto* r = RO(R);
  if (!r) return nullptr;
  auto* res = RO(old) ? RO(old) : new RORider();
  RONode* c = Cur(r);
  RONode* parent = r->parent;
  res->ops = R->ops;
  res->model = R->model;
  if (c == nullptr) {
    Place(res, parent, -1);
    return res;
  }
  if (c->kids == nullptr) {
    auto* m = static_cast<ROModel*>(r->model);
    c->nKids = c->dir ? 2 : 0;
    c->kids = NewArray<RONode*>(2);
    std::string base(c->name, std::strlen(c->name) - (c->dir ? 1 : 0));
    for (int i = 0; i < c->nKids; ++i) c->kids[i] = NewRO(m, (base + char('1' + i)).c_str(), c);
  }
  Place(res, c, 0);
  return res;
}

void ROHandle(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* K = AS<ListRiders::ConnectMsg*>(&M)) {
    auto* r = new RORider();
    r->ops = roMethod;
    r->model = obj;
    Place(r, nullptr, 0);
    K->rider = r;
  }
}

ROModel* NewROModel(const std::vector<std::string>& names) {
  if (roMethod == nullptr) {
    roMethod = new ListRiders::MethodDesc();
    ListRiders::Method o = roMethod;
    o->Key = &ROKey;
    o->Seek = &ROSeek;
    o->Pos = &ROPos;
    o->Set = &ROSet;
    o->Write = &ROIgnore;
    o->WriteLink = &ROIgnore2;
    o->DeleteLink = &ROIgnore2;
    o->State = &ROState;
    o->SetState = &ROSetState;
    o->Desc = &RODesc;
    o->GetStamp = &ROGetStamp;
    o->SetStamp = &ROSetStamp;
  }
  auto* m = new ROModel();
  m->handle = &ROHandle;
  m->nTop = int(names.size());
  m->top = NewArray<RONode*>(names.size());
  for (size_t i = 0; i < names.size(); ++i) m->top[i] = NewRO(m, names[i].c_str(), nullptr);
  return m;
}

// --- The contract table.

struct Kind {
  const char* name;
  // A model holding "a", "b/" and "c"; where the kind has sub-lists, "b/"
  // owns "b1" and "b2". empty: no items.
  std::function<Objects::Object(bool empty)> make;
  bool writable, tree;
};

Objects::Object MakeStandard(bool tree, bool empty) {
  if (tree) ListModels::NewTree();
  else ListModels::NewList();
  Objects::Object m = Objects::NewObj;
  if (empty) return m;
  Rider R = Connect(m);
  for (const char* s : {"a", "b/", "c"}) R->ops->Write(R, Str(s));
  if (tree) {
    R->ops->Set(R, 1);
    Rider S = R->ops->Desc(R, nullptr);
    S->ops->Write(S, Str("b1"));
    S->ops->Write(S, Str("b2"));
  }
  return m;
}

const std::vector<Kind>& Kinds() {
  static std::vector<Kind> k = {
      {"flat list", [](bool e) { return MakeStandard(false, e); }, true, false},
      {"tree", [](bool e) { return MakeStandard(true, e); }, true, true},
      {"read-only",
       [](bool e) {
         return static_cast<Objects::Object>(
             NewROModel(e ? std::vector<std::string>{} : std::vector<std::string>{"a", "b/", "c"}));
       },
       false, true},
  };
  return k;
}

class ListRidersTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    ListModels::Body();
  }
};

// The names of a ring from its first item, through Set(R, Pos(R) + 1).
std::vector<std::string> Names(Rider R) {
  std::vector<std::string> out;
  R->ops->Set(R, 0);
  for (int guard = 0; !R->atEnd && guard < 1000; ++guard) {
    out.push_back(Text(R));
    R->ops->Set(R, R->ops->Pos(R) + 1);
  }
  return out;
}

void ExpectAtEnd(Rider R) {
  EXPECT_TRUE(R->atEnd);
  EXPECT_FALSE(R->hasSub);
  EXPECT_EQ(R->item, nullptr);
  EXPECT_EQ(R->ops->Key(R), noKey);
  EXPECT_EQ(R->ops->Pos(R), -1);
}

TEST_F(ListRidersTest, ContractOverEveryKind) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    ExpectAtEnd(Connect(k.make(true)));

    Objects::Object m = k.make(false);
    Rider R = Connect(m);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->model, m);
    EXPECT_EQ(Text(R), "a");
    EXPECT_EQ(Names(R), (std::vector<std::string>{"a", "b/", "c"}));
    // Positions are consecutive; the step past the last item is the end,
    // and Set(R, 0) from there the first item again.
    std::vector<LONGINT> keys;
    R->ops->Set(R, 0);
    for (LONGINT i = 0; !R->atEnd; ++i) {
      EXPECT_EQ(R->ops->Pos(R), i);
      keys.push_back(R->ops->Key(R));
      EXPECT_EQ(R->hasSub, k.tree && i == 1);
      R->ops->Set(R, R->ops->Pos(R) + 1);
    }
    ExpectAtEnd(R);
    R->ops->Set(R, 0);
    EXPECT_EQ(Text(R), "a");
    // Desc at the end stays at the end of the rider's own ring.
    R->ops->Set(R, 3);
    Rider E = R->ops->Desc(R, nullptr);
    ExpectAtEnd(E);
    E->ops->Set(E, 0);
    EXPECT_EQ(Text(E), "a");
    // Each connection is a fresh rider.
    EXPECT_NE(Connect(m), Connect(m));
    // A key that no item has ends at the end of the top level.
    R->ops->Seek(R, keys[2] + 1000);
    ExpectAtEnd(R);
    R->ops->Set(R, 0);
    EXPECT_EQ(Text(R), "a");
    // Seek finds an item again by its key.
    R->ops->Seek(R, keys[2]);
    EXPECT_EQ(Text(R), "c");

    if (k.tree) {
      R->ops->Seek(R, keys[1]);
      Rider S = R->ops->Desc(R, R);  // reusing the rider itself
      EXPECT_EQ(S, R);
      EXPECT_EQ(Names(S), (std::vector<std::string>{"b1", "b2"}));
      S->ops->Set(S, 1);
      LONGINT b2 = S->ops->Key(S);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), b2), 0);
      Rider T = Connect(m);
      T->ops->Seek(T, b2);  // into the sub-list's ring
      EXPECT_EQ(Text(T), "b2");
      EXPECT_EQ(T->ops->Pos(T), 1);
      EXPECT_EQ(Names(T), (std::vector<std::string>{"b1", "b2"}));
    } else {
      R->ops->Seek(R, keys[1]);
      ExpectAtEnd(R->ops->Desc(R, nullptr));
    }

    // State and stamp are kept at the item.
    R = Connect(m);
    EXPECT_EQ(R->ops->State(R), 0);
    R->ops->SetState(R, 1);
    R->ops->SetStamp(R, 77);
    Rider U = Connect(m);
    EXPECT_EQ(U->ops->State(U), 1);
    EXPECT_EQ(U->ops->GetStamp(U), 77);

    // Writing: at the end appends; before an item, in the order written.
    R->ops->Set(R, 3);
    R->ops->Write(R, Str("d"));
    R->ops->Set(R, 1);
    for (const char* s : {"x", "y", "z"}) R->ops->Write(R, Str(s));
    if (k.writable) {
      EXPECT_EQ(Text(R), "b/");
      EXPECT_EQ(R->ops->Pos(R), 4);
      EXPECT_EQ(Names(R), (std::vector<std::string>{"a", "x", "y", "z", "b/", "c", "d"}));
    } else {
      EXPECT_EQ(Names(R), (std::vector<std::string>{"a", "b/", "c"}));
    }
  }
}

TEST_F(ListRidersTest, DeletingTheLastChildLeavesTheRiderOnItsParent) {
  Objects::Object m = MakeStandard(true, false);
  Rider R = Connect(m);
  R->ops->Set(R, 1);
  Rider S = R->ops->Desc(R, nullptr);
  S->ops->DeleteLink(R, S);
  EXPECT_EQ(Text(S), "b2");
  EXPECT_EQ(S->ops->Pos(S), 0);
  S->ops->DeleteLink(R, S);
  EXPECT_EQ(Text(S), "b/");
  EXPECT_FALSE(S->hasSub);
  // From the top level: on to the following item, then the end.
  S->ops->DeleteLink(nullptr, S);
  EXPECT_EQ(Text(S), "c");
  EXPECT_EQ(S->ops->Pos(S), 1);
  S->ops->DeleteLink(nullptr, S);
  ExpectAtEnd(S);
  S->ops->DeleteLink(nullptr, S);  // nothing at the end
  EXPECT_EQ(Names(S), (std::vector<std::string>{"a"}));
}

TEST_F(ListRidersTest, RidersOfAnotherKindChangeNothing) {
  Objects::Object m = MakeStandard(true, false);
  Rider foreign = Connect(NewROModel({"q"}));
  ListModels::Write(foreign, Str("n"));
  ListModels::Seek(foreign, 1);
  ListModels::Set(foreign, 5);
  ListModels::DeleteLink(nullptr, foreign);
  EXPECT_EQ(ListModels::Desc(foreign, nullptr), nullptr);
  EXPECT_EQ(Text(foreign), "q");
  Rider R = Connect(m);
  ListModels::WriteLink(foreign, R);  // R given, of another kind
  ListModels::WriteLink(R, foreign);
  EXPECT_EQ(Names(R), (std::vector<std::string>{"a", "b/", "c"}));
  R->ops->Set(R, 1);
  EXPECT_TRUE(R->hasSub);
}

TEST_F(ListRidersTest, StampCounts) {
  ListRiders::stamp = noKey;
  EXPECT_EQ(ListRiders::Stamp(), -2147483647);
  EXPECT_EQ(ListRiders::Stamp(), -2147483646);
}

// --- The standard model itself.

class ListModelsTest : public ListRidersTest {
 protected:
  ListModels::List New(bool tree, SET flags = 0) {
    if (tree) ListModels::NewTree();
    else ListModels::NewList();
    auto* L = AS<ListModels::List>(Objects::NewObj);
    L->flags |= flags;
    return L;
  }
  void Fill(Objects::Object m, std::initializer_list<const char*> names) {
    Rider R = Connect(m);
    R->ops->Set(R, -2);  // from the first item backwards to the end
    for (const char* s : names) R->ops->Write(R, Str(s));
  }
  bool SetFlag(Objects::Object m, const char* name, bool b, INTEGER cls = Objects::Bool) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY(name, A.name);
    A.class_ = cls;
    A.b = b;
    A.res = -1;
    m->handle(m, A);
    return A.res >= 0;
  }
};

TEST_F(ListModelsTest, NewModelsAndKeys) {
  auto* L = New(false);
  EXPECT_EQ(L->flags, SETOF(ListModels::flat));
  EXPECT_EQ(New(true)->flags, 0u);
  Rider R = Connect(L);
  EXPECT_EQ(R->ops->Key(R), noKey);
  R->ops->Write(R, Str("a"));
  R->ops->Set(R, 0);
  EXPECT_EQ(R->ops->Key(R), -2147483647);
  EXPECT_EQ(R->ops->Pos(R), 0);
  EXPECT_EQ(R->ops->GetStamp(R), noKey);
}

TEST_F(ListModelsTest, SortedAndUniqueInsertion) {
  using ListModels::sorted;
  using ListModels::unique;
  struct Case {
    bool tree;
    SET flags;
    std::vector<const char*> in;
    std::vector<std::string> out;
  } cases[] = {
      {false, SETOF(sorted), {"b", "a", "b"}, {"a", "b", "b"}},
      {true, SETOF(sorted), {"b", "a", "b", "c"}, {"a", "b", "b", "c"}},
      {false, SETOF(unique), {"b", "a", "b", "", "c", ""}, {"b", "a", "", "c"}},
      {false, SETOF(sorted) | SETOF(unique), {"b", "a", "b"}, {"a", "b"}},
      {false, 0, {"b", "a", "b"}, {"b", "a", "b"}},
  };
  for (const Case& c : cases) {
    auto* L = New(c.tree, c.flags);
    Rider R = Connect(L);
    for (const char* s : c.in) R->ops->Write(R, Str(s));
    EXPECT_EQ(Names(R), c.out);
  }
  // The b written last stands after the first one: its key is the higher.
  auto* L = New(false, SETOF(sorted));
  Rider R = Connect(L);
  for (const char* s : {"b", "a", "b"}) R->ops->Write(R, Str(s));
  R->ops->Set(R, 1);
  LONGINT first = R->ops->Key(R);
  R->ops->Set(R, 2);
  EXPECT_GT(R->ops->Key(R), first);
  // A refused item uses its key up.
  auto* U = New(false, SETOF(unique));
  Rider V = Connect(U);
  V->ops->Write(V, Str("b"));
  V->ops->Write(V, Str("b"));
  V->ops->Write(V, Str("c"));
  V->ops->Set(V, 0);
  LONGINT kb = V->ops->Key(V);
  V->ops->Set(V, 1);
  EXPECT_EQ(V->ops->Key(V), kb + 2);
}

TEST_F(ListModelsTest, SwitchingSortedAndUniqueOnRearrangesOnce) {
  auto* L = New(true);
  Rider R = Connect(L);
  for (const char* s : {"a", "b", "a", "c", "b"}) R->ops->Write(R, Str(s));
  R->ops->Set(R, 2);  // the second a owns a sub-list that goes with it
  Rider S = R->ops->Desc(R, nullptr);
  S->ops->Write(S, Str("gone"));
  R->ops->Set(R, 0);  // the first a keeps an unsorted sub-list
  S = R->ops->Desc(R, nullptr);
  for (const char* s : {"z", "y", "y"}) S->ops->Write(S, Str(s));
  EXPECT_TRUE(SetFlag(L, "Unique", true));
  EXPECT_EQ(Names(R), (std::vector<std::string>{"a", "b", "c"}));
  R->ops->Set(R, 0);
  EXPECT_EQ(Names(R->ops->Desc(R, nullptr)), (std::vector<std::string>{"z", "y"}));
  EXPECT_TRUE(SetFlag(L, "Sorted", true));
  R->ops->Set(R, 0);
  EXPECT_EQ(Names(R->ops->Desc(R, nullptr)), (std::vector<std::string>{"y", "z"}));
  Rider T = Connect(L);
  T->ops->Seek(T, -2147483647 + 5);  // "gone" went with its owner
  EXPECT_TRUE(T->atEnd);
  EXPECT_FALSE(SetFlag(L, "Sorted", true, Objects::Int));
  // Sorting a long list is a merge, stable on equal names.
  auto* Big = New(false);
  Rider B = Connect(Big);
  for (int i = 20000; i > 0; --i) B->ops->Write(B, Str(std::to_string(i % 100).c_str()));
  EXPECT_TRUE(SetFlag(Big, "Sorted", true));
  B->ops->Set(B, 0);
  std::string prev;
  LONGINT prevKey = noKey;
  for (LONGINT i = 0; !B->atEnd; ++i) {
    std::string s = Text(B);
    EXPECT_LE(prev, s);
    if (s == prev) {
      EXPECT_GT(B->ops->Key(B), prevKey);
    }
    EXPECT_EQ(B->ops->Pos(B), i);
    prev = s;
    prevKey = B->ops->Key(B);
    B->ops->Set(B, i + 1);
  }
}

TEST_F(ListModelsTest, WriteLinkCopiesWithNewKeys) {
  auto* L = New(true);
  Fill(L, {"a", "b"});
  Rider R = Connect(L);
  Rider S = R->ops->Desc(R, nullptr);  // a gets a sub-list
  S->ops->Write(S, Str("a1"));
  R->ops->Set(R, 0);
  EXPECT_TRUE(R->hasSub);
  Rider D = Connect(L);
  D->ops->Set(D, 1);
  D->ops->WriteLink(D, R);  // a with a1 becomes b's last child
  EXPECT_TRUE(D->hasSub);
  Rider C = D->ops->Desc(D, nullptr);
  EXPECT_EQ(Names(C), (std::vector<std::string>{"a"}));
  C->ops->Set(C, 0);
  EXPECT_NE(C->ops->Key(C), R->ops->Key(R));
  EXPECT_EQ(Names(C->ops->Desc(C, nullptr)), (std::vector<std::string>{"a1"}));
  R->ops->WriteLink(nullptr, R);  // into the top level
  EXPECT_EQ(Names(Connect(L)), (std::vector<std::string>{"a", "b", "a"}));
  // A flat list puts the copy before the item.
  auto* F = New(false);
  Fill(F, {"p", "q"});
  Rider P = Connect(F);
  P->ops->Set(P, 1);
  Rider Q = Connect(F);
  P->ops->WriteLink(P, Q);
  EXPECT_EQ(Names(P), (std::vector<std::string>{"p", "p", "q"}));
}

TEST_F(ListModelsTest, CopiesKeepKeysAndOwnTheirRings) {
  auto* L = New(true);
  Fill(L, {"a", "b"});
  Rider R = Connect(L);
  R->ops->Desc(R, nullptr)->ops->Write(R->ops->Desc(R, nullptr), Str("a1"));
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = Objects::shallow;
  L->handle(L, M);
  auto* C = AS<ListModels::List>(M.obj);
  ASSERT_NE(C, nullptr);
  L->handle(L, M);
  EXPECT_EQ(M.obj, C);  // the same stamp answers the same copy
  Rider CR = Connect(C);
  R->ops->Set(R, 0);
  EXPECT_EQ(CR->ops->Key(CR), R->ops->Key(R));
  EXPECT_EQ(Names(CR->ops->Desc(CR, nullptr)), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(C->nextKey, L->nextKey);
  CR->ops->Set(CR, 0);
  CR->ops->DeleteLink(nullptr, CR);
  EXPECT_EQ(Names(Connect(L)), (std::vector<std::string>{"a", "b"}));
}

// --- Stored form.

std::string L32(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}
const std::string kEnd = L32(noKey);
std::string Item(int32_t key, const std::string& name, int32_t state, bool sub) {
  return L32(key) + name + std::string(1, '\0') + L32(state) + std::string(1, sub ? '\xFF' : '\0');
}

class ListStoreTest : public ListModelsTest {
 protected:
  std::string Store(Objects::Object m) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg F{};
      F.id = Objects::store;
      F.R = R;
      m->handle(m, F);
      R = F.R;
    });
  }
  std::string Common() { return Store(New(false)).substr(1 + 4 + 4 + 4); }
  ListModels::List Load(const std::string& bytes, bool tree = true) {
    auto* L = New(tree);
    Objects::FileMsg F{};
    F.id = Objects::load;
    F.R = ReadingBytes(bytes);
    L->handle(L, F);
    return L;
  }
};

TEST_F(ListStoreTest, TreeOfIntegersByteForByteAndBack) {
  auto* L = New(true);
  Rider R = Connect(L);
  for (int v : {7, 8}) {
    auto* d = new ListRiders::IntDesc();
    d->i = v;
    R->ops->Write(R, d);
  }
  R->ops->Set(R, 0);
  Rider S = R->ops->Desc(R, nullptr);
  auto* d = new ListRiders::IntDesc();
  d->i = -3;
  S->ops->Write(S, d);
  R->ops->Set(R, 1);
  R->ops->SetState(R, 1);
  R->ops->Desc(R, nullptr);  // an empty sub-list is stored as one
  std::string common = Common();
  std::string want = std::string(1, '\x01') + L32(0) + L32(-2147483644) +
                     Item(-2147483647, "7", 0, true) + Item(-2147483645, "-3", 0, false) + kEnd +
                     Item(-2147483646, "8", 1, true) + kEnd + kEnd + common;
  EXPECT_EQ(Store(L), want);

  auto* B = Load(want);
  EXPECT_EQ(B->nextKey, -2147483644);
  EXPECT_EQ(Store(B), want);
  Rider T = Connect(B);
  T->ops->Seek(T, -2147483645);
  EXPECT_EQ(Text(T), "-3");  // now a string value
  EXPECT_EQ(T->ops->GetStamp(T), 0);
  T->ops->Seek(T, -2147483646);
  EXPECT_EQ(T->ops->State(T), 1);
  EXPECT_TRUE(T->hasSub);
}

TEST_F(ListStoreTest, VersionsAndCutData) {
  std::string common = Common();
  std::string body = L32(SETOF(ListModels::sorted)) + L32(-2147483640) +
                     Item(-2147483647, "a", 0, true) + Item(-2147483646, "a1", 0, false) +
                     kEnd + Item(-2147483645, "b", 0, false) + kEnd;
  // Version 0 skips the list; any positive version reads it.
  EXPECT_EQ(Names(Connect(Load(std::string(1, '\0') + common))), std::vector<std::string>{});
  EXPECT_EQ(Names(Connect(Load(std::string(1, '\x05') + body + common))),
            (std::vector<std::string>{"a", "b"}));
  // Data cut anywhere before the end mark ends the list at the cut.
  std::string whole = std::string(1, '\x01') + body;
  testing::internal::CaptureStderr();  // the common data is missing: halts
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    auto* L = Load(whole.substr(0, cut));
    std::vector<std::string> n = Names(Connect(L));
    EXPECT_LE(n.size(), 2u);
  }
  testing::internal::GetCapturedStderr();
  // A nesting as deep as the data goes reads without recursion.
  std::string deep = std::string(1, '\x01') + L32(0) + L32(0);
  for (int i = 0; i < 100000; ++i) deep += Item(i + 1, "d", 0, true);
  auto* D = Load(deep);
  Rider R = Connect(D);
  R->ops->Seek(R, 100000);
  EXPECT_EQ(Text(R), "d");
  EXPECT_FALSE(Store(D).empty());
}

TEST_F(ListModelsTest, Attributes) {
  auto* L = New(true);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  L->handle(L, A);
  EXPECT_STREQ(A.s, "ListModels.NewList");
  EXPECT_TRUE(SetFlag(L, "Unique", true));
  Objects::AttrMsg G{};
  G.id = Objects::get;
  COPY("Unique", G.name);
  G.res = -1;
  L->handle(L, G);
  EXPECT_EQ(G.class_, Objects::Bool);
  EXPECT_TRUE(G.b);
  EXPECT_TRUE(ListModels::IsGenerator("NewList"));
  EXPECT_TRUE(ListModels::IsGenerator("NewTree"));
}

}  // namespace
