#include "hypertext/BTrees.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace BTrees {

char MINStrKey[StrKeyLen];
char MAXStrKey[StrKeyLen];

namespace {

bool done_ = false;

// No tree this file format can hold is deeper: a deeper descent has met a
// cycle of pages.
constexpr int kMaxDepth = 24;

// Little-endian numbers in a slot image.
void PutInt(BYTE*& p, LONGINT x) {
  for (int i = 0; i < 4; ++i) *p++ = BYTE((uint32_t(x) >> (8 * i)) & 0xFF);
}
LONGINT GetInt(const BYTE*& p) {
  uint32_t x = 0;
  for (int i = 3; i >= 0; --i) x = x << 8 | p[i];
  p += 4;
  return LONGINT(x);
}

// The two key classes: page type, entry type, order and stored entry form.
struct LIntKind {
  using P = LIntPageDesc;
  using E = LIntEntry;
  static constexpr int N = LIntN;
  static constexpr LONGINT entrySize = 12;
  static int Cmp(const E& a, const E& b) { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }
  static void PutKey(BYTE*& p, const E& e) { PutInt(p, e.key); }
  static void GetKey(const BYTE*& p, E& e) { e.key = GetInt(p); }
};

struct StrKind {
  using P = StrPageDesc;
  using E = StrEntry;
  static constexpr int N = StrN;
  static constexpr LONGINT entrySize = 72;
  // By unsigned byte value, as the C library's comparison orders them.
  static int Cmp(const E& a, const E& b) { return std::strcmp(a.key, b.key); }
  static void PutKey(BYTE*& p, const E& e) {
    std::memcpy(p, e.key, StrKeyLen);
    p += StrKeyLen;
  }
  static void GetKey(const BYTE*& p, E& e) {
    // Bytes after the terminator are not part of the key: they are kept as
    // the slot holds them.
    std::memcpy(e.key, p, StrKeyLen);
    p += StrKeyLen;
    e.key[StrKeyLen - 1] = 0;
  }
};

// A string key as stored: its first 63 characters, the rest of the field 0X.
StrEntry StrKey(const char* key) {
  StrEntry e;
  if (key != nullptr) COPY(key, e.key, StrKeyLen);
  return e;
}

// Keeps a page in the cache while a step changes it together with others.
class Pin {
 public:
  explicit Pin(Page p) : p_(p) {
    if (p_ != nullptr) ++p_->pins;
  }
  ~Pin() {
    if (p_ != nullptr) --p_->pins;
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

 private:
  Page p_;
};

}  // namespace

// A page that leaves the cache is written first when it is dirty, so that
// its record then holds what its slot holds: reading the page again takes
// the record instead of reading the slot. The records are kept for as long
// as the tree is: a page is then read from its slot once at most, however
// large the tree grows, and they take the memory that the tree's slots take
// in the file. The cache and the writes to the file are the same as without
// them.
//
// The writes of page slots wait in memory until Flush, each slot's bytes as
// its writes so far left them (a shorter write keeps the bytes after it of
// a longer one before): written then, the file holds what the writes one by
// one would have left. A slot is written out at once before anything else
// reads or writes it.

// What is held for one slot: its kept record, its waiting bytes, or both.
struct Slot {
  LONGINT pos = -1;       // the slot's position; -1: an empty cell
  LONGINT n = 0;          // the waiting bytes written so far
  Page page = nullptr;    // the kept record
  BYTE* bytes = nullptr;  // the waiting bytes, PageSize of them
};

// A table of slots by position with open addressing: a look-up mostly meets
// one line of memory, where a list of nodes meets several, and the kept
// record and the waiting bytes of a slot share it. It is filled up to three
// quarters, so that it stays small beside the pages. Its array is collected
// memory that is scanned, so that the records and bytes it names stay alive.
class SlotMap {
 public:
  Slot* find(LONGINT pos) {
    if (size_ == 0 || pos < 0) return nullptr;
    for (size_t i = Home(pos);; i = (i + 1) & mask_) {
      if (cells_[i].pos == pos) return &cells_[i];
      if (cells_[i].pos < 0) return nullptr;
    }
  }

  // Asks for the line where a look-up of pos begins.
  void prefetch(LONGINT pos) const {
    if (cells_ != nullptr) __builtin_prefetch(&cells_[Home(pos)]);
  }

  // The slot at pos, made empty when there is none.
  Slot& operator[](LONGINT pos) {
    if (4 * (size_ + 1) > 3 * (mask_ + 1)) Grow();
    size_t i = Home(pos);
    for (; cells_[i].pos >= 0; i = (i + 1) & mask_)
      if (cells_[i].pos == pos) return cells_[i];
    cells_[i] = Slot();
    cells_[i].pos = pos;
    ++size_;
    return cells_[i];
  }

  // Takes pos out; the cells after it that belong nearer their home move back
  // into the gap, so that no look-up stops short of them.
  void erase(LONGINT pos) {
    if (size_ == 0 || pos < 0) return;
    size_t i = Home(pos);
    while (cells_[i].pos != pos) {
      if (cells_[i].pos < 0) return;
      i = (i + 1) & mask_;
    }
    for (size_t j = (i + 1) & mask_; cells_[j].pos >= 0; j = (j + 1) & mask_) {
      const size_t home = Home(cells_[j].pos);
      // j's cell may fill the gap at i when its home does not lie in (i, j].
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        cells_[i] = cells_[j];
        i = j;
      }
    }
    cells_[i] = Slot();
    --size_;
  }

  template <class F>
  void forEach(F f) const {
    for (size_t i = 0; size_ > 0 && i <= mask_; ++i)
      if (cells_[i].pos >= 0) f(cells_[i].pos, cells_[i]);
  }

 private:
  size_t Home(LONGINT pos) const { return size_t((uint32_t(pos) * 2654435761u) >> shift_) & mask_; }

  void Grow() {
    Slot* old = cells_;
    const size_t oldCount = cells_ == nullptr ? 0 : mask_ + 1;
    const size_t count = oldCount == 0 ? 64 : 2 * oldCount;
    cells_ = NewArray<Slot>(count);
    for (size_t i = 0; i < count; ++i) cells_[i] = Slot();
    mask_ = count - 1;
    shift_ = 32 - __builtin_ctzll(count);
    size_ = 0;
    for (size_t i = 0; i < oldCount; ++i)
      if (old[i].pos >= 0) (*this)[old[i].pos] = old[i];
  }

  Slot* cells_ = nullptr;
  size_t mask_ = 0;
  int shift_ = 32;
  size_t size_ = 0;
};

// Pieces of 2 KB for page records and the waiting bytes of slots, cut from
// blocks that grow with the tree. The blocks are memory the collector does not
// scan: a record names other records only, all of them in blocks the tree
// holds, so the collector neither walks the pages of a large tree at each
// collection nor lets them go while the tree lives. Each piece starts a line
// of memory. The large blocks ask the host for huge pages: the pages of a
// large tree are met at random, and a visit then misses the cache of address
// translations less often.
class Pieces {
 public:
  static constexpr size_t kSize = 2048;

  void* take() {
    if (free_ != nullptr) {
      void* p = free_;
      free_ = *static_cast<void**>(p);
      return p;
    }
    if (at_ == end_) Grow();
    void* p = at_;
    at_ += kSize;
    return p;
  }

  // p is free for the next take.
  void give(void* p) {
    *static_cast<void**>(p) = free_;
    free_ = p;
  }

  // Every piece is let go, and the blocks with them.
  void clear() { *this = Pieces(); }

 private:
  static constexpr size_t kFirst = 32, kLast = 4096;  // pieces in a block
  static constexpr uintptr_t kHuge = uintptr_t(2) << 20;

  void Grow() {
    const size_t bytes = count_ * kSize;
    BYTE* b = static_cast<BYTE*>(GC_MALLOC_ATOMIC(bytes));
    const uintptr_t from = (uintptr_t(b) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (uintptr_t(b) + bytes) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    if (held_ == cap_) {
      cap_ = cap_ == 0 ? 8 : 2 * cap_;
      BYTE** more = NewArray<BYTE*>(cap_);
      for (size_t i = 0; i < held_; ++i) more[i] = blocks_[i];
      blocks_ = more;
    }
    blocks_[held_++] = b;
    at_ = b;
    end_ = b + bytes;
    if (count_ < kLast) count_ *= 2;
  }

  BYTE* at_ = nullptr;  // the rest of the newest block
  BYTE* end_ = nullptr;
  void* free_ = nullptr;     // pieces given back, each naming the next
  BYTE** blocks_ = nullptr;  // the blocks, held for the collector
  size_t held_ = 0, cap_ = 0;
  size_t count_ = kFirst;  // pieces in the next block
};

struct KeptPages : gc {
  SlotMap slots;
  size_t waiting = 0;  // slots with waiting bytes
  Pieces records, bytes;
};

namespace {

KeptPages* KeptOf(Tree T) {
  if (T->kept == nullptr) T->kept = new KeptPages();
  return T->kept;
}

// The slot at pos holds nothing any more: it leaves the table.
void Drop(KeptPages* k, LONGINT pos, const Slot& s) {
  if (s.page == nullptr && s.bytes == nullptr) k->slots.erase(pos);
}

void Keep(Tree T, Page p) {
  if (T->broken || p->org < 0) return;
  KeptPages* k = KeptOf(T);
  p->next = nullptr;
  Slot& s = k->slots[p->org];
  s.page = p;
}

// The record kept for the slot at pos; none when there is none. Asked only
// when the cache holds no page of that slot, it is no record of the cache:
// a record stays listed while it is in the cache, the one of its slot.
Page TakeKept(Tree T, LONGINT pos) {
  if (T->kept == nullptr) return nullptr;
  Slot* s = T->kept->slots.find(pos);
  return s == nullptr ? nullptr : s->page;
}

// The slot at pos is written otherwise than by a page leaving the cache.
void Forget(Tree T, LONGINT pos) {
  if (T->kept == nullptr) return;
  Slot* s = T->kept->slots.find(pos);
  if (s == nullptr || s->page == nullptr) return;
  s->page = nullptr;
  Drop(T->kept, pos, *s);
}

// Writes the waiting bytes of the slot at pos to the file; they wait no more.
void WriteWaiting(Tree T, LONGINT pos, Slot& s) {
  Files::Rider R;
  Files::Set(R, T->F, pos);
  Files::WriteBytes(R, s.bytes, s.n);
  T->kept->bytes.give(s.bytes);
  s.bytes = nullptr;
  s.n = 0;
  --T->kept->waiting;
}

// Writes out the slot at pos if it waits.
void WriteOut(Tree T, LONGINT pos) {
  if (T->kept == nullptr) return;
  Slot* s = T->kept->slots.find(pos);
  if (s == nullptr || s->bytes == nullptr) return;
  WriteWaiting(T, pos, *s);
  Drop(T->kept, pos, *s);
}

// In the order of their positions: the writes go forward through the file.
void WriteAllOut(Tree T) {
  if (T->kept == nullptr) return;
  KeptPages* k = T->kept;
  std::vector<LONGINT> order;
  order.reserve(k->waiting);
  k->slots.forEach([&order](LONGINT pos, const Slot& s) {
    if (s.bytes != nullptr) order.push_back(pos);
  });
  std::sort(order.begin(), order.end());
  for (LONGINT pos : order) WriteWaiting(T, pos, *k->slots.find(pos));
  for (LONGINT pos : order) Drop(k, pos, *k->slots.find(pos));
  if (k->waiting == 0) k->bytes.clear();
}

// The slot at pos with its waiting bytes, for a write of n bytes into them;
// none when the write would lengthen the file: it is then made at once.
Slot* WaitFor(Tree T, LONGINT pos, LONGINT n) {
  if (HUGEINT(pos) + n > Files::Length(T->F)) {
    WriteOut(T, pos);
    return nullptr;
  }
  KeptPages* k = KeptOf(T);
  Slot& s = k->slots[pos];
  if (s.bytes == nullptr) {
    s.bytes = static_cast<BYTE*>(k->bytes.take());
    s.n = 0;
    ++k->waiting;
  }
  return &s;
}

// ---------------------------------------------------------------------------
// Slots in the file

void WriteHeader(Tree T) {
  Files::Rider R;
  Files::Set(R, T->F, T->org);
  Files::WriteInt(R, Tag);
  Files::WriteInt(R, T->class_);
  Files::WriteInt(R, T->size);
  Files::WriteLInt(R, T->free);
}

// A page goes to its slot in one write and comes from it in one read.
constexpr LONGINT kSlotHead = 11;

template <class K>
void WriteSlot(Tree T, typename K::P* a, LONGINT pos, BOOLEAN discard) {
  if (pos < 0 || pos > Files::Length(T->F)) {
    T->broken = true;
    return;
  }
  // The image is made in the bytes of the slot that wait, when it waits.
  const LONGINT n = kSlotHead + LONGINT(a->m) * K::entrySize;
  Slot* w = WaitFor(T, pos, n);
  BYTE here[PageSize];
  BYTE* const image = w != nullptr ? w->bytes : here;
  BYTE* p = image;
  PutInt(p, pos);
  *p++ = BYTE(a->m & 0xFF);
  *p++ = BYTE((a->m >> 8) & 0xFF);
  *p++ = discard ? 1 : 0;
  PutInt(p, a->p0);
  for (int i = 0; i < a->m; ++i) {
    K::PutKey(p, a->e[i]);
    PutInt(p, a->e[i].org);
    PutInt(p, a->e[i].p);
  }
  if (w != nullptr) {
    w->n = std::max(w->n, n);
    return;
  }
  Files::Rider R;
  Files::Set(R, T->F, pos);
  Files::WriteBytes(R, image, n);
}

void WritePage(Tree T, Page p) {
  if (T->class_ == LInt) WriteSlot<LIntKind>(T, static_cast<LIntPageDesc*>(p), p->org, false);
  else WriteSlot<StrKind>(T, static_cast<StrPageDesc*>(p), p->org, false);
  p->dirty = false;
}

// Reads the slot at pos into a; false when the slot does not hold a page of
// this tree.
template <class K>
bool ReadSlot(Tree T, typename K::P* a, LONGINT pos) {
  WriteOut(T, pos);
  const LONGINT len = Files::Length(T->F);
  if (pos < 0 || pos > len - kSlotHead) return false;
  BYTE image[PageSize];
  const LONGINT n = std::min<LONGINT>(PageSize, len - pos);
  Files::Rider R;
  Files::Set(R, T->F, pos);
  Files::ReadBytes(R, image, n);
  if (R.res != 0) return false;
  const BYTE* p = image;
  const LONGINT stored = GetInt(p);
  const INTEGER m = INTEGER(p[0] | p[1] << 8);
  const BYTE discard = p[2];
  p += 3;
  a->p0 = GetInt(p);
  if (stored != pos || discard != 0 || m < 0 || m > 2 * K::N) return false;
  if (kSlotHead + HUGEINT(m) * K::entrySize > n) return false;
  for (int i = 0; i < m; ++i) {
    K::GetKey(p, a->e[i]);
    a->e[i].org = GetInt(p);
    a->e[i].p = GetInt(p);
  }
  a->m = m;
  return true;
}

LONGINT AllocSlot(Tree T) {
  const LONGINT len = Files::Length(T->F);
  if (T->free >= T->root && T->free <= len - PageSize) {
    LONGINT pos = T->free, next = -1;
    WriteOut(T, pos);
    Files::Rider R;
    Files::Set(R, T->F, pos);
    Files::ReadLInt(R, next);
    T->free = next == pos ? -1 : next;
    Forget(T, pos);
    return pos;
  }
  static const char zeros[PageSize] = {};
  Files::Rider R;
  Files::Set(R, T->F, len);
  Files::WriteBytes(R, zeros, PageSize);
  return len;
}

template <class K>
void FreeSlot(Tree T, typename K::P* a, LONGINT pos) {
  Forget(T, pos);
  WriteSlot<K>(T, a, pos, true);
  WriteOut(T, pos);
  Files::Rider R;
  Files::Set(R, T->F, pos);
  Files::WriteLInt(R, T->free);
  T->free = pos;
  WriteHeader(T);
}

// ---------------------------------------------------------------------------
// The page cache

// Takes the last unpinned record out of the cache, written first when dirty;
// false when every record is pinned.
bool Evict(Tree T) {
  Page victim = nullptr, before = nullptr;
  for (Page q = T->cache, prev = nullptr; q != nullptr; prev = q, q = q->next) {
    if (q->pins == 0) {
      victim = q;
      before = prev;
    }
  }
  if (victim == nullptr) return false;
  if (T->kept != nullptr) T->kept->slots.prefetch(victim->org);
  if (victim->dirty) WritePage(T, victim);
  if (before == nullptr) T->cache = victim->next;
  else before->next = victim->next;
  --T->count;
  Keep(T, victim);
  return true;
}

// Puts p at the front of the cache, making room first.
void Admit(Tree T, Page p) {
  ++T->count;
  if (T->count > T->size) Evict(T);
  p->next = T->cache;
  T->cache = p;
}

template <class K>
typename K::P* NewPage(Tree T) {
  static_assert(sizeof(typename K::P) <= Pieces::kSize && PageSize <= LONGINT(Pieces::kSize));
  auto* p = ::new (KeptOf(T)->records.take()) typename K::P();
  p->dirty = true;
  Admit(T, p);
  return p;
}

void Unlink(Tree T, Page p) {
  for (Page* q = &T->cache; *q != nullptr; q = &(*q)->next) {
    if (*q == p) {
      *q = p->next;
      --T->count;
      return;
    }
  }
}

template <class K>
typename K::P* Fetch(Tree T, LONGINT pos) {
  if (pos < 0 || T->broken) return nullptr;
  for (Page q = T->cache, prev = nullptr; q != nullptr; prev = q, q = q->next) {
    if (q->org != pos) continue;
    if (q->next == nullptr && prev != nullptr) {
      prev->next = nullptr;
      q->next = T->cache;
      T->cache = q;
    }
    return static_cast<typename K::P*>(q);
  }
  if (Page kept = TakeKept(T, pos)) {
    // Its lines come in from memory while another page makes room for it:
    // a search of its keys and an insertion into it touch most of them.
    auto* a = static_cast<typename K::P*>(kept);
    const char* from = reinterpret_cast<const char*>(a);
    for (size_t i = 0; i < sizeof *a; i += 64) __builtin_prefetch(from + i);
    Admit(T, kept);
    return a;
  }
  auto* p = NewPage<K>(T);
  if (!ReadSlot<K>(T, p, pos)) {
    Unlink(T, p);
    T->broken = true;
    return nullptr;
  }
  p->org = pos;
  p->dirty = false;
  return p;
}

// ---------------------------------------------------------------------------
// The algorithms, for either key class

// The first entry whose key is at least x; m when every key is below it.
// found tells whether that entry's key is x: the comparison that last moved
// the upper bound already said so.
template <class K>
int BinSearch(const typename K::P* a, const typename K::E& x, bool& found) {
  int lo = 0, hi = a->m;
  found = false;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const int c = K::Cmp(a->e[mid], x);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
      found = c == 0;
    }
  }
  return lo;
}

template <class K>
LONGINT ChildLeftOf(const typename K::P* a, int R) {
  return R == 0 ? a->p0 : a->e[R - 1].p;
}

template <class K>
void Search(Tree T, const typename K::E& x, LONGINT& org, INTEGER& res) {
  org = -1;
  res = notFound;
  if (T == nullptr) return;
  LONGINT pos = T->root;
  for (int depth = 0; pos >= 0; ++depth) {
    if (depth > kMaxDepth) {
      T->broken = true;
      return;
    }
    auto* a = Fetch<K>(T, pos);
    if (a == nullptr) return;
    bool found = false;
    int R = BinSearch<K>(a, x, found);
    if (found) {
      org = a->e[R].org;
      res = done;
      return;
    }
    pos = ChildLeftOf<K>(a, R);
  }
}

// Puts u at position R of a; when a is full it splits, and the entry passed
// up to the parent is left in u (the result is then true).
template <class K>
bool InsertAt(Tree T, typename K::P* a, int R, typename K::E& u) {
  constexpr int N = K::N;
  if (a->m < 2 * N) {
    for (int i = a->m; i > R; --i) a->e[i] = a->e[i - 1];
    a->e[R] = u;
    ++a->m;
    a->dirty = true;
    return false;
  }
  Pin pa(a);
  LONGINT bpos = AllocSlot(T);
  auto* b = NewPage<K>(T);
  b->org = bpos;
  typename K::E v;
  if (R < N) {
    v = a->e[N - 1];
    for (int i = N - 1; i > R; --i) a->e[i] = a->e[i - 1];
    a->e[R] = u;
    for (int i = 0; i < N; ++i) b->e[i] = a->e[N + i];
  } else {
    R -= N;
    if (R == 0) {
      v = u;
      for (int i = 0; i < N; ++i) b->e[i] = a->e[N + i];
    } else {
      v = a->e[N];
      for (int i = 0; i < R - 1; ++i) b->e[i] = a->e[N + 1 + i];
      b->e[R - 1] = u;
      for (int i = R; i < N; ++i) b->e[i] = a->e[N + i];
    }
  }
  a->m = N;
  b->m = N;
  b->p0 = v.p;
  v.p = bpos;
  a->dirty = true;
  b->dirty = true;
  u = v;
  return true;
}

template <class K>
bool InsertIn(Tree T, LONGINT apos, const typename K::E& x, typename K::E& u, INTEGER& res,
              int depth) {
  if (depth > kMaxDepth) {
    T->broken = true;
    res = refused;
    return false;
  }
  auto* a = Fetch<K>(T, apos);
  if (a == nullptr) {
    res = refused;
    return false;
  }
  bool found = false;
  int R = BinSearch<K>(a, x, found);
  if (found) {
    a->e[R].org = x.org;
    a->dirty = true;
    res = replaced;
    return false;
  }
  LONGINT q = ChildLeftOf<K>(a, R);
  if (q < 0) {
    u = x;
    u.p = -1;
    res = done;
  } else {
    if (!InsertIn<K>(T, q, x, u, res, depth + 1)) return false;
    a = Fetch<K>(T, apos);
    if (a == nullptr) {
      res = refused;
      return false;
    }
  }
  return InsertAt<K>(T, a, R, u);
}

template <class K>
void Insert(Tree T, const typename K::E& x, INTEGER& res) {
  res = refused;
  if (T == nullptr) return;
  typename K::E u;
  if (!InsertIn<K>(T, T->root, x, u, res, 0)) return;
  // The root split: its contents move to a new slot and the root, which
  // keeps its position, holds the entry passed up.
  auto* r = Fetch<K>(T, T->root);
  if (r == nullptr) {
    res = refused;
    return;
  }
  Pin pr(r);
  LONGINT q = AllocSlot(T);
  auto* b = NewPage<K>(T);
  b->org = q;
  b->m = r->m;
  b->p0 = r->p0;
  for (int i = 0; i < r->m; ++i) b->e[i] = r->e[i];
  r->m = 1;
  r->p0 = q;
  r->e[0] = u;
  r->dirty = true;
}

// Rebalances the child of c left of c's entry s, which fell short; true when
// c is short afterwards.
template <class K>
bool Underflow(Tree T, LONGINT cpos, int s) {
  constexpr int N = K::N;
  auto* c = Fetch<K>(T, cpos);
  if (c == nullptr || s > c->m) return false;
  Pin pc(c);
  const LONGINT apos = ChildLeftOf<K>(c, s);
  // The neighbour: the page to the right, else the one to the left.
  const bool right = s < c->m;
  if (!right && s == 0) {
    T->broken = true;
    return false;
  }
  if (!right) --s;
  const LONGINT bpos = right ? c->e[s].p : ChildLeftOf<K>(c, s);
  if (apos == bpos || apos == cpos || bpos == cpos) {
    T->broken = true;
    return false;
  }
  auto* b = Fetch<K>(T, bpos);
  if (b == nullptr) return false;
  Pin pb(b);
  auto* a = Fetch<K>(T, apos);
  if (a == nullptr) return false;
  Pin pa(a);
  const int k = DIV(b->m - a->m, 2);
  a->dirty = true;
  c->dirty = true;
  if (right) {
    a->e[a->m] = c->e[s];
    a->e[a->m].p = b->p0;
    if (k > 0) {
      for (int i = 0; i < k - 1; ++i) a->e[a->m + 1 + i] = b->e[i];
      c->e[s] = b->e[k - 1];
      b->p0 = c->e[s].p;
      c->e[s].p = bpos;
      for (int i = 0; i < b->m - k; ++i) b->e[i] = b->e[i + k];
      b->m = INTEGER(b->m - k);
      a->m = INTEGER(a->m + k);
      b->dirty = true;
      return false;
    }
    for (int i = 0; i < b->m; ++i) a->e[a->m + 1 + i] = b->e[i];
    a->m = INTEGER(a->m + 1 + b->m);
    for (int i = s; i < c->m - 1; ++i) c->e[i] = c->e[i + 1];
    --c->m;
    return c->m < N;
  }
  b->dirty = true;
  if (k > 0) {
    for (int i = a->m - 1; i >= 0; --i) a->e[i + k] = a->e[i];
    a->e[k - 1] = c->e[s];
    a->e[k - 1].p = a->p0;
    b->m = INTEGER(b->m - k);
    for (int i = 0; i < k - 1; ++i) a->e[i] = b->e[b->m + 1 + i];
    c->e[s] = b->e[b->m];
    a->p0 = c->e[s].p;
    c->e[s].p = apos;
    a->m = INTEGER(a->m + k);
    return false;
  }
  b->e[b->m] = c->e[s];
  b->e[b->m].p = a->p0;
  for (int i = 0; i < a->m; ++i) b->e[b->m + 1 + i] = a->e[i];
  b->m = INTEGER(b->m + 1 + a->m);
  --c->m;
  return c->m < N;
}

// Replaces entry R of the page at apos by the largest key below the page at
// ppos; true when the page at ppos is short afterwards.
template <class K>
bool DelLargest(Tree T, LONGINT ppos, LONGINT apos, int R, INTEGER& res, int depth) {
  auto* p = Fetch<K>(T, ppos);
  if (depth > kMaxDepth || p == nullptr || p->m == 0) {
    T->broken = true;
    res = refused;
    return false;
  }
  LONGINT q = p->e[p->m - 1].p;
  if (q >= 0) {
    if (!DelLargest<K>(T, q, apos, R, res, depth + 1)) return false;
    p = Fetch<K>(T, ppos);
    return p != nullptr && Underflow<K>(T, ppos, p->m);
  }
  Pin pp(p);
  auto* a = Fetch<K>(T, apos);
  if (a == nullptr || R >= a->m) {
    res = refused;
    return false;
  }
  typename K::E e = p->e[p->m - 1];
  e.p = a->e[R].p;
  a->e[R] = e;
  a->dirty = true;
  --p->m;
  p->dirty = true;
  return p->m < K::N;
}

template <class K>
bool DeleteIn(Tree T, LONGINT apos, const typename K::E& x, INTEGER& res, int depth) {
  if (depth > kMaxDepth) {
    T->broken = true;
    return false;
  }
  auto* a = Fetch<K>(T, apos);
  if (a == nullptr) return false;
  bool found = false;
  int R = BinSearch<K>(a, x, found);
  LONGINT q = ChildLeftOf<K>(a, R);
  if (found) {
    res = done;
    if (q < 0) {
      for (int i = R; i < a->m - 1; ++i) a->e[i] = a->e[i + 1];
      --a->m;
      a->dirty = true;
      return a->m < K::N;
    }
    return DelLargest<K>(T, q, apos, R, res, depth + 1) && Underflow<K>(T, apos, R);
  }
  if (q < 0) return false;
  return DeleteIn<K>(T, q, x, res, depth + 1) && Underflow<K>(T, apos, R);
}

// The root lost its last entry: its only child moves to the root position
// and the child's slot goes on the free list.
template <class K>
void Collapse(Tree T) {
  for (Page q = T->cache; q != nullptr; q = q->next)
    if (q->dirty) WritePage(T, q);
  auto* r = Fetch<K>(T, T->root);
  if (r == nullptr) return;
  Pin pr(r);
  auto* child = Fetch<K>(T, r->p0);
  if (child == nullptr || child == r) return;
  FreeSlot<K>(T, r, child->org);
  Forget(T, T->root);  // the root's record is let go
  child->org = T->root;
  child->dirty = true;
  child->next = nullptr;
  T->cache = child;
  T->count = 1;
}

template <class K>
void Delete(Tree T, const typename K::E& x, INTEGER& res) {
  res = notFound;
  if (T == nullptr) return;
  DeleteIn<K>(T, T->root, x, res, 0);
  if (res != done) return;
  auto* r = Fetch<K>(T, T->root);
  if (r != nullptr && r->m == 0 && r->p0 >= 0) Collapse<K>(T);
}

// The walk of an enumeration: it visits no more pages than the file has
// slots, so pages that refer to each other end it.
template <class K, class Visit>
struct Walker {
  Tree T;
  typename K::E min, max;
  Visit visit;
  LONGINT budget;
  BOOLEAN cont = true;

  void Page(LONGINT pos, int depth) {
    if (pos < 0 || !cont) return;
    if (--budget < 0 || depth > kMaxDepth) {
      T->broken = true;
      cont = false;
      return;
    }
    auto* a = Fetch<K>(T, pos);
    if (a == nullptr) {
      cont = false;
      return;
    }
    // The page may leave the cache while its children are walked.
    const int m = a->m;
    const LONGINT p0 = a->p0;
    typename K::E e[2 * K::N];
    for (int i = 0; i < m; ++i) e[i] = a->e[i];
    bool taken = false;
    int last = 0;
    for (int i = 0; i < m; ++i) {
      if (K::Cmp(e[i], min) < 0) continue;
      if (K::Cmp(e[i], min) > 0) Page(i == 0 ? p0 : e[i - 1].p, depth + 1);
      if (cont && K::Cmp(e[i], max) <= 0) visit(e[i], cont);
      taken = true;
      last = i;
      if (K::Cmp(e[i], max) >= 0 || !cont) return;
    }
    if (m > 0 && (!taken || K::Cmp(e[last], max) < 0)) Page(e[m - 1].p, depth + 1);
  }
};

template <class K, class Visit>
void Enum(Tree T, const typename K::E& min, const typename K::E& max, Visit visit) {
  if (T == nullptr) return;
  auto* r = Fetch<K>(T, T->root);
  if (r == nullptr || r->m == 0) return;
  Walker<K, Visit> w{T, min, max, visit, Files::Length(T->F) / PageSize + 2};
  w.Page(T->root, 0);
}

// The smallest or largest entry; false for an empty tree.
template <class K>
bool Extreme(Tree T, bool smallest, typename K::E& out) {
  if (T == nullptr) return false;
  LONGINT pos = T->root;
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    auto* a = Fetch<K>(T, pos);
    if (a == nullptr || a->m == 0) return false;
    LONGINT next = smallest ? a->p0 : a->e[a->m - 1].p;
    if (next < 0) {
      out = smallest ? a->e[0] : a->e[a->m - 1];
      return true;
    }
    pos = next;
  }
  T->broken = true;
  return false;
}

template <class K>
Tree New(Files::File F, LONGINT org, INTEGER n, INTEGER class_) {
  if (F == nullptr || org < 0) return nullptr;
  Tree T = new TreeDesc();
  T->F = F;
  T->org = org;
  T->root = org + HeaderSize;
  T->class_ = class_;
  constexpr int per = 2 * K::N;
  T->size = INTEGER(DIV(LONGINT(n) + per - 1, LONGINT(per)));
  if (T->size < MinCache) T->size = MinCache;
  T->free = -1;
  WriteHeader(T);
  if (Files::Length(F) <= T->root) AllocSlot(T);
  auto* r = NewPage<K>(T);
  r->org = T->root;
  return T;
}

}  // namespace

// ---------------------------------------------------------------------------

Tree NewLInt(Files::File F, LONGINT org, INTEGER n) { return New<LIntKind>(F, org, n, LInt); }
Tree NewStr(Files::File F, LONGINT org, INTEGER n) { return New<StrKind>(F, org, n, Str); }

Tree Old(Files::File F, LONGINT org) {
  if (F == nullptr || org < 0 || org > Files::Length(F) - HeaderSize) return nullptr;
  Files::Rider R;
  Files::Set(R, F, org);
  INTEGER tag = 0, class_ = 0, size = 0;
  LONGINT free = -1;
  Files::ReadInt(R, tag);
  Files::ReadInt(R, class_);
  Files::ReadInt(R, size);
  Files::ReadLInt(R, free);
  if (R.eof || tag != Tag || (class_ != LInt && class_ != Str)) return nullptr;
  Tree T = new TreeDesc();
  T->F = F;
  T->org = org;
  T->root = org + HeaderSize;
  T->class_ = class_;
  T->size = size < MinCache ? MinCache : size;
  T->free = free;
  return T;
}

void SearchLInt(Tree T, LONGINT key, LONGINT& org, INTEGER& res) {
  LIntEntry x;
  x.key = key;
  Search<LIntKind>(T, x, org, res);
}

void InsertLInt(Tree T, LONGINT key, LONGINT org, INTEGER& res) {
  LIntEntry x;
  x.key = key;
  x.org = org;
  Insert<LIntKind>(T, x, res);
}

void DeleteLInt(Tree T, LONGINT key, INTEGER& res) {
  LIntEntry x;
  x.key = key;
  Delete<LIntKind>(T, x, res);
}

void EnumLInt(Tree T, LONGINT min, LONGINT max, LIntEnumerator enumerator) {
  if (enumerator == nullptr) return;
  LIntEntry lo, hi;
  lo.key = min;
  hi.key = max;
  Enum<LIntKind>(T, lo, hi, [enumerator](const LIntEntry& e, BOOLEAN& cont) {
    enumerator(e.key, e.org, cont);
  });
}

void MinLIntKey(Tree T, LONGINT& key, INTEGER& res) {
  LIntEntry e;
  bool found = Extreme<LIntKind>(T, true, e);
  key = found ? e.key : 2147483647;
  res = found ? done : notFound;
}

void MaxLIntKey(Tree T, LONGINT& key, INTEGER& res) {
  LIntEntry e;
  bool found = Extreme<LIntKind>(T, false, e);
  key = found ? e.key : -2147483647 - 1;
  res = found ? done : notFound;
}

void SearchStr(Tree T, const char* key, LONGINT& org, INTEGER& res) {
  Search<StrKind>(T, StrKey(key), org, res);
}

void InsertStr(Tree T, const char* key, LONGINT org, INTEGER& res) {
  StrEntry x = StrKey(key);
  x.org = org;
  Insert<StrKind>(T, x, res);
}

void DeleteStr(Tree T, const char* key, INTEGER& res) { Delete<StrKind>(T, StrKey(key), res); }

void EnumStr(Tree T, const char* min, const char* max, StrEnumerator enumerator) {
  if (enumerator == nullptr) return;
  Enum<StrKind>(T, StrKey(min), StrKey(max), [enumerator](const StrEntry& e, BOOLEAN& cont) {
    enumerator(e.key, e.org, cont);
  });
}

void MinStrKey(Tree T, char* key, int cap, INTEGER& res) {
  StrEntry e;
  res = notFound;
  if (!Extreme<StrKind>(T, true, e)) return;
  COPY(e.key, key, cap);
  res = done;
}

void MaxStrKey(Tree T, char* key, int cap, INTEGER& res) {
  StrEntry e;
  res = notFound;
  if (!Extreme<StrKind>(T, false, e)) return;
  COPY(e.key, key, cap);
  res = done;
}

void Flush(Tree T) {
  if (T == nullptr) return;
  if (T->broken) {
    WriteAllOut(T);  // what was written before the break
    return;
  }
  WriteHeader(T);
  for (Page q = T->cache; q != nullptr; q = q->next)
    if (q->dirty) WritePage(T, q);
  WriteAllOut(T);
}

Files::File Base(Tree T) { return T != nullptr ? T->F : nullptr; }

void Init() {
  std::memset(MINStrKey, 0, sizeof MINStrKey);
  std::memset(MAXStrKey, 0xFF, StrKeyLen - 1);
  MAXStrKey[StrKeyLen - 1] = 0;
}

void Body() {
  if (done_) return;
  done_ = true;
  Files::Body();
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace BTrees
