#include "kernel/Objects.hpp"

#include "kernel/Kernel.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"

namespace Objects {

void (*runGenerator)(PROC p);
LONGINT stamp;
Object NewObj;
Object NoObj;
Library FirstLib;
Alias FirstAlias;
char LibExt[8][8];
NewProc LibNew[8];
INTEGER nofreg;
CHAR LibBlockId;

namespace {

bool done;

constexpr LONGINT kMagic = 0x52454942;
constexpr INTEGER kDictEnd = -32768;

// ---------------------------------------------------------------------------
// Objects and messages

// Creates an object from a generator name "Module.Proc" into NewObj. A name
// whose module or command is missing, or whose parts are too long to name
// anything, gives a dummy that keeps the whole name. Only commands that their
// module lists as generators are called: any other command named by a file
// is treated as missing, so stored data can never run an ordinary command.
//
// Generators named by stored data are called through runGenerator, which the
// viewer system sets so that such a generator runs with an empty parameter
// record and never sees the parameters of an unrelated command.
void Create(const char* genName) {
  int dot = 0;
  while (genName[dot] != 0 && genName[dot] != '.') ++dot;
  int len = LEN0(genName);
  bool fits = dot < 32 && (genName[dot] == 0 || len - dot - 1 < 32);
  if (fits) {
    char module[32], proc[32];
    SplitName(genName, module, proc);
    Modules::Module m = Modules::ThisMod(module);
    if (Modules::res == 0) {
      PROC p = Modules::ThisGenerator(m, proc);
      if (Modules::res == 0 && p != nullptr) {
        if (runGenerator != nullptr) runGenerator(p);
        else p();
        return;
      }
    }
  }
  NewDummy(genName);
}

// Bytes from position pos to the end of f; negative when pos lies beyond it.
LONGINT Room(Files::File f, LONGINT pos) { return Files::Length(f) - pos; }

ArrayIndex ArrayOf(Library L) { return AS<ArrayIndex>(L->ind); }

ListDict ListOf(Dictionary D) { return AS<ListDict>(D); }

// ---------------------------------------------------------------------------
// Generator name tables

// The generator names met while storing a library, in order of first use.
struct GenTable {
  GenName* names = nullptr;
  INTEGER count = 0;
  INTEGER cap = 0;

  INTEGER Enter(const char* name) {
    for (INTEGER i = 0; i < count; ++i) {
      if (STREQ(names[i], name)) return i;
    }
    if (count == cap) {
      INTEGER ncap = cap == 0 ? 16 : static_cast<INTEGER>(cap * 2);
      auto* n = reinterpret_cast<GenName*>(NewBytes(sizeof(GenName) * ncap));
      if (count > 0) std::memcpy(n, names, sizeof(GenName) * count);
      names = n;
      cap = ncap;
    }
    COPY(name, names[count], 64);
    return count++;
  }
};

// A stored block of an object not loaded: its generator index and data
// length, checked against the library's tables and the file.
struct StoredBlock {
  INTEGER gen;
  LONGINT len;
  LONGINT data;  // position of the data
};

// The position of the block of ref from the table at a->org, read into memory
// as a whole the first time; -1 where the file ends inside the table.
LONGINT BlockPos(Library L, ArrayIndex a, INTEGER ref) {
  if (a->blocks == nullptr || a->blocksFile != L->f || a->blocksOrg != a->org || a->blocksSize != a->size) {
    LONGINT n = a->size;
    auto* bytes = NewBytes(4 * size_t(n));
    Files::Rider r{};
    Files::Set(r, L->f, a->org);
    Files::ReadBytes(r, bytes, 4 * n);
    LONGINT got = (Files::Pos(r) - a->org) / 4;
    auto* blocks = static_cast<LONGINT*>(GC_MALLOC_ATOMIC(sizeof(LONGINT) * size_t(n > 0 ? n : 1)));
    for (LONGINT i = 0; i < n; ++i) {
      const BYTE* q = bytes + 4 * i;
      blocks[i] = i < got ? LONGINT(uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24)
                          : -1;
    }
    a->blocks = blocks;
    a->blocksFile = L->f;
    a->blocksOrg = a->org;
    a->blocksSize = a->size;
  }
  return a->blocks[ref];
}

bool ReadBlock(Library L, ArrayIndex a, INTEGER ref, StoredBlock& b) {
  if (L->f == nullptr || a == nullptr || ref < 0 || ref >= a->size) return false;
  Files::Rider r{};
  LONGINT p = BlockPos(L, a, ref);
  if (p <= a->org || Room(L->f, p) < 6) return false;
  Files::Set(r, L->f, p);
  Files::ReadInt(r, b.gen);
  Files::ReadLInt(r, b.len);
  b.data = p + 6;
  return r.res == 0 && b.gen >= 0 && b.gen < L->nofGen && L->genNames != nullptr &&
         b.len >= 0 && b.len <= Room(L->f, b.data);
}

// Reads dictionary entries (key, name) up to the end mark into a list, most
// recent first as they are added, and the lowest key. False when the file ends
// before the end mark.
bool ReadDict(Files::Rider& r, Entry& first, Entry& last, INTEGER& minKey) {
  first = last = nullptr;
  INTEGER key;
  Files::ReadInt(r, key);
  while (key != kDictEnd) {
    if (r.res != 0) return false;
    Entry e = new EntryDesc();
    e->key = key;
    Files::ReadString(r, e->name);
    if (r.res != 0) return false;
    e->next = first;
    first = e;
    if (last == nullptr) last = e;
    if (key < minKey) minKey = key;
    Files::ReadInt(r, key);
  }
  return r.res == 0;
}

void AddEntries(Library L, Entry first, Entry last, INTEGER minKey) {
  ListDict d = ListOf(L->dict);
  if (d == nullptr) {
    d = new ListDictDesc();
    L->dict = d;
  }
  if (first != nullptr) {
    last->next = d->first;
    d->first = first;
    d->byKey = nullptr;  // made again from the list at the next look-up
  }
  if (minKey < d->minKey) d->minKey = minKey;
}

// Makes L empty: no file, an index without slots.
void MakeEmpty(Library L) {
  ArrayIndex a = ArrayOf(L);
  if (a != nullptr) {
    a->index = nullptr;
    a->size = 0;
    a->org = 0;
  }
  L->f = nullptr;
  L->R = Files::Rider{};
}

}  // namespace

namespace {

LONGINT nesting;  // steps held in a Nesting now
bool refused;     // a step was refused since the outermost began

}  // namespace

Nesting::Nesting(bool refusable) : ok_(!refusable || nesting < MaxNesting) {
  if (ok_) {
    ++nesting;
  } else {
    refused = true;
  }
}

Nesting::~Nesting() {
  if (!ok_) return;
  if (--nesting == 0 && refused) {
    refused = false;
    Kernel::Report("Objects nested too deeply: the inner ones are left out");
  }
}

void Stamp(ObjMsg& msg) {
  msg.stamp = stamp;
  stamp = WRAPADD(stamp, 1);
}

void SplitName(const char* name, char* module, char* proc) {
  int i = 0, j = 0;
  while (name[i] != 0 && name[i] != '.') {
    if (j < 31) module[j++] = name[i];
    ++i;
  }
  module[j] = 0;
  j = 0;
  if (name[i] == '.') {
    ++i;
    while (name[i] != 0) {
      if (j < 31) proc[j++] = name[i];
      ++i;
    }
  }
  proc[j] = 0;
}

void NewDummy(const char* genName) {
  Dummy d = new DummyDesc();
  d->handle = &HandleDummy;
  COPY(genName, d->genName);
  NewObj = d;
}

void HandleDummy(Object obj, ObjMsg& msg) {
  Dummy self = AS<Dummy>(obj);
  if (self == nullptr) return;
  if (auto* m = AS<AttrMsg*>(&msg)) {
    if (m->id == get && STREQ(m->name, "Gen")) COPY(self->genName, m->s);
  } else if (auto* m = AS<CopyMsg*>(&msg)) {
    if (m->stamp == self->stamp) {
      m->obj = self->dlink;
    } else {
      Dummy c = new DummyDesc();
      c->handle = self->handle;
      COPY(self->genName, c->genName);
      c->dataLen = self->dataLen;
      c->data = self->data;
      self->stamp = m->stamp;
      self->dlink = c;
      m->obj = c;
    }
  } else if (auto* m = AS<FileMsg*>(&msg)) {
    if (m->id == load) {
      LONGINT n = m->len;
      // Never more than the file holds.
      if (m->R.file != nullptr && n > Room(m->R.file, m->R.pos)) n = Room(m->R.file, m->R.pos);
      if (n < 0) n = 0;
      self->dataLen = n;
      self->data = NewBytes(static_cast<size_t>(n));
      Files::ReadBytes(m->R, self->data, n);
    } else if (m->id == store) {
      if (self->data != nullptr) Files::WriteBytes(m->R, self->data, self->dataLen);
    }
  }
}

// ---------------------------------------------------------------------------
// Libraries: opening, kinds, aliases

BOOLEAN Match(const char* name, const char* ext) {
  int n = LEN0(name), e = LEN0(ext);
  return e <= n && STREQ(name + n - e, ext);
}

Library ThisLibrary(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  // A name that does not fit into a library's name is found under no kind.
  if (LEN0(name) >= 32) return nullptr;
  for (Alias a = FirstAlias->next; a != nullptr; a = a->next) {
    if (STREQ(a->name, name)) return a->lib;
  }
  for (Library L = FirstLib->next; L != nullptr; L = L->next) {
    if (STREQ(L->name, name)) return L;
  }
  int best = -1, bestLen = -1;
  for (int i = 0; i < nofreg; ++i) {
    int len = LEN0(LibExt[i]);
    if (Match(name, LibExt[i]) && len >= bestLen) {
      best = i;
      bestLen = len;
    }
  }
  if (best < 0 || LibNew[best] == nullptr) return nullptr;
  Library L = LibNew[best]();
  if (L == nullptr) return nullptr;
  COPY(name, L->name);
  if (L->Load != nullptr) L->Load(L);
  // The kernel's registration of finalisers does nothing here, so a library
  // leaves the list only through FreeLibrary and Register.
  if (STREQ(L->name, name)) {
    L->next = FirstLib->next;
    FirstLib->next = L;
  } else {
    Alias a = new AliasDesc();
    COPY(name, a->name);
    a->lib = L;
    a->next = FirstAlias->next;
    FirstAlias->next = a;
    Kernel::WriteString("Alias: ");
    Kernel::WriteString(name);
    Kernel::WriteString(" -> ");
    Kernel::WriteString(L->name);
    Kernel::WriteLn();
  }
  return L;
}

Library ThisStoredLibrary(const char* name) {
  // A longer name is found under no kind, as ThisLibrary finds none for it.
  if (name == nullptr || LEN0(name) >= 32) return nullptr;
  char plain[32];
  Files::PlainName(name, plain);
  return ThisLibrary(plain);
}

void Cleanup(Library L) {
  if (L == nullptr) return;
  for (Library p = FirstLib; p->next != nullptr; p = p->next) {
    if (p->next == L) {
      p->next = L->next;
      break;
    }
  }
  for (Alias p = FirstAlias; p->next != nullptr; p = p->next) {
    if (p->next->lib == L) {
      p->next = p->next->next;
      break;
    }
  }
}

namespace {

// Takes every open library whose name equals s (or ends with it) out of the list.
void CleanupNamed(const char* s, bool suffix) {
  Library L = FirstLib->next;
  while (L != nullptr) {
    Library next = L->next;
    if (suffix ? Match(L->name, s) : STREQ(L->name, s)) Cleanup(L);
    L = next;
  }
}

}  // namespace

void FreeLibrary(const char* name) { CleanupNamed(name, false); }

void Enumerate(EnumLibProc proc) {
  Library L = FirstLib->next;
  while (L != nullptr) {
    Library next = L->next;
    proc(L);
    L = next;
  }
}

void Register(const char* ext, NewProc gen) {
  int i = 0;
  while (i < nofreg && !STREQ(LibExt[i], ext)) ++i;
  if (i < nofreg) {
    LibNew[i] = gen;
  } else if (nofreg < 8) {
    COPY(ext, LibExt[nofreg]);
    LibNew[nofreg] = gen;
    ++nofreg;
  } else {
    return;  // the kind table is full
  }
  CleanupNamed(ext, true);
}

void OpenLibrary(Library L) {
  L->GenRef = &GenRef;
  L->GetObj = &GetObj;
  L->PutObj = &PutObj;
  L->FreeObj = &FreeObj;
  L->Load = &LoadFileLib;
  L->Store = &StoreFileLib;
  L->ind = new ArrayIndexDesc();
  L->dict = new ListDictDesc();
  L->maxref = 0;
}

Library NewLibrary() {
  Library L = new LibDesc();
  OpenLibrary(L);
  return L;
}

// ---------------------------------------------------------------------------
// Object access

namespace {

// The stored block counts references in an INTEGER: references run from 0 to
// kMaxRefs - 1 at most.
constexpr INTEGER kMaxRefs = 32767;

}  // namespace

// Past the last reference that can be stored, maxref stays where it is and
// the reference handed out is one that PutObj refuses.
void GenRef(Library L, INTEGER& ref) {
  ref = L->maxref;
  if (L->maxref < kMaxRefs) L->maxref = static_cast<INTEGER>(L->maxref + 1);
}

void PutObj(Library L, INTEGER ref, Object obj) {
  ArrayIndex a = ArrayOf(L);
  if (ref < 0 || ref >= kMaxRefs || obj == nullptr || a == nullptr) return;
  if (ref >= a->size) {
    LONGINT n = (ref / 64 + 1) * 64;
    if (n > kMaxRefs) n = kMaxRefs;
    auto* index = NewArray<Object>(static_cast<size_t>(n));
    for (LONGINT i = 0; i < n; ++i) index[i] = i < a->size ? a->index[i] : NoObj;
    a->index = index;
    a->size = static_cast<INTEGER>(n);
  }
  a->index[ref] = obj;
  obj->ref = ref;
  obj->lib = L;
  if (ref >= L->maxref) L->maxref = static_cast<INTEGER>(ref + 1);
}

void FreeObj(Library L, INTEGER ref) {
  ArrayIndex a = ArrayOf(L);
  if (a != nullptr && ref >= 0 && ref < a->size) a->index[ref] = NoObj;
}

void GetObj(Library L, INTEGER ref, Object& obj) {
  obj = nullptr;
  ArrayIndex a = ArrayOf(L);
  if (a == nullptr || ref < 0 || ref >= a->size) return;
  Object slot = a->index[ref];
  if (slot == NoObj) return;
  if (slot != nullptr) {
    obj = slot;
    return;
  }
  StoredBlock b{};
  if (!ReadBlock(L, a, ref, b)) {
    a->index[ref] = NoObj;
    return;
  }
  // Too deep to load here: the object stays in the file for a caller
  // nearer the top.
  Nesting nest;
  if (!nest.ok()) return;
  NewObj = nullptr;
  Create(L->genNames[b.gen]);
  Object o = NewObj;
  if (o == nullptr) {
    a->index[ref] = NoObj;
    return;
  }
  o->ref = ref;
  o->lib = L;
  a->index[ref] = o;  // before its data, which may refer back to it
  if (b.len > 0 && o->handle != nullptr) {
    FileMsg M{};
    Stamp(M);
    M.id = load;
    M.len = b.len;
    Files::Set(M.R, L->f, b.data);
    o->handle(o, M);
  }
  obj = o;
}

// ---------------------------------------------------------------------------
// Storing and loading library blocks

void StoreLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len) {
  ArrayIndex a = ArrayOf(L);
  INTEGER maxref = L->maxref < 0 ? 0 : L->maxref;
  // Storing into the file the unloaded objects are read from would overwrite
  // them before they are copied: load them all first.
  if (a != nullptr && L->f != nullptr && L->f == f) {
    for (INTEGER r = 0; r < maxref && r < a->size; ++r) {
      Object o;
      GetObj(L, r, o);
    }
  }
  Files::Rider w{}, t{};
  Files::Set(w, f, pos);
  Files::Write(w, LibBlockId);
  Files::WriteLInt(w, kMagic);
  Files::WriteLInt(w, -1);
  Files::WriteLInt(w, -1);
  Files::WriteInt(w, maxref);
  LONGINT org = pos + 15;
  for (INTEGER r = 0; r < maxref; ++r) Files::WriteLInt(w, 0);

  GenTable gens;
  AttrMsg A{};
  FileMsg M{};
  Stamp(M);
  M.id = store;
  for (INTEGER r = 0; r < maxref; ++r) {
    Object o = (a != nullptr && r < a->size) ? a->index[r] : NoObj;
    LONGINT entry = -1;
    // An object too deep to store, loaded or not, is left out: its slot
    // stays empty, as that of a freed object.
    Nesting nest;
    if (!nest.ok()) {
      o = NoObj;
    } else if (o == nullptr) {
      StoredBlock b{};
      if (ReadBlock(L, a, r, b)) {
        entry = Files::Pos(w);
        Files::WriteInt(w, gens.Enter(L->genNames[b.gen]));
        Files::WriteLInt(w, b.len);
        Files::Rider src{};
        Files::Set(src, L->f, b.data);
        for (LONGINT i = 0; i < b.len; ++i) {
          CHAR ch;
          Files::Read(src, ch);
          Files::Write(w, ch);
        }
      }
    } else if (o != NoObj) {
      // Asked afresh for every object, so that one which does not answer is
      // not recorded under the generator of the object before it.
      A.id = get;
      COPY("Gen", A.name);
      A.res = -1;
      A.s[0] = 0;
      Messages::Send(o, A);
      entry = Files::Pos(w);
      Files::WriteInt(w, gens.Enter(A.s));
      LONGINT place = Files::Pos(w);
      Files::WriteLInt(w, 0);
      LONGINT start = Files::Pos(w);
      Files::Set(M.R, f, start);
      Messages::Send(o, M);
      LONGINT end = Files::Pos(M.R);
      if (end < start) end = start;
      Files::Set(t, f, place);
      Files::WriteLInt(t, end - start);
      Files::Set(w, f, end);
    }
    Files::Set(t, f, org + 4 * static_cast<LONGINT>(r));
    Files::WriteLInt(t, entry);
  }

  LONGINT genPos = Files::Pos(w);
  Files::Set(t, f, pos + 5);
  Files::WriteLInt(t, genPos);
  Files::WriteInt(w, gens.count);
  for (INTEGER i = 0; i < gens.count; ++i) Files::WriteString(w, gens.names[i]);
  if (gens.count > 0) {
    L->genNames = gens.names;
    L->nofGen = gens.count;
  }

  LONGINT dictPos = Files::Pos(w);
  Files::Set(t, f, pos + 9);
  Files::WriteLInt(t, dictPos);
  if (ListDict d = ListOf(L->dict)) {
    for (Entry e = d->first; e != nullptr; e = e->next) {
      Files::WriteInt(w, e->key);
      Files::WriteString(w, e->name);
    }
  }
  Files::WriteInt(w, kDictEnd);

  len = Files::Pos(w) - pos;
  L->f = f;
  if (a != nullptr) a->org = org;
  Files::Set(L->R, f, org);
}

void LoadLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len) {
  len = 0;
  ArrayIndex a = ArrayOf(L);
  Files::Rider r{};
  Files::Set(r, f, pos);
  LONGINT magic = 0;
  Files::ReadLInt(r, magic);
  if (magic != kMagic) {
    MakeEmpty(L);
    OldLoadLibrary(L, f, pos, len);
    return;
  }
  // Every position and count is checked against the file before it is used;
  // a block that does not fit leaves the library empty.
  LONGINT genPos = 0, dictPos = 0;
  INTEGER maxref = 0;
  Files::ReadLInt(r, genPos);
  Files::ReadLInt(r, dictPos);
  Files::ReadInt(r, maxref);
  LONGINT org = Files::Pos(r);
  LONGINT flen = f != nullptr ? Files::Length(f) : 0;
  bool ok = r.res == 0 && maxref >= 0 && org + 4 * static_cast<LONGINT>(maxref) <= flen &&
            genPos >= org && genPos <= flen - 2 && dictPos >= org && dictPos <= flen - 2;

  GenName* names = nullptr;
  INTEGER n = 0;
  if (ok) {
    Files::Set(r, f, genPos);
    Files::ReadInt(r, n);
    ok = r.res == 0 && n >= 0 && n <= Room(f, Files::Pos(r));
    if (ok && n > 0) {
      names = reinterpret_cast<GenName*>(NewBytes(sizeof(GenName) * static_cast<size_t>(n)));
      for (INTEGER i = 0; ok && i < n; ++i) {
        Files::ReadString(r, names[i]);
        ok = r.res == 0;
      }
    }
  }
  Entry first = nullptr, last = nullptr;
  INTEGER minKey = 0;
  if (ok) {
    Files::Set(r, f, dictPos);
    ok = ReadDict(r, first, last, minKey);
  }
  if (!ok || a == nullptr) {
    MakeEmpty(L);
    return;
  }
  L->maxref = maxref;
  a->size = maxref;
  a->org = org;
  if (maxref > 0) a->index = NewArray<Object>(static_cast<size_t>(maxref));
  L->genNames = names;
  L->nofGen = n;
  AddEntries(L, first, last, minKey);
  L->f = f;
  Files::Set(L->R, f, org);
  len = Files::Pos(r) - pos;
}

void ReadName(Files::Rider& R, char* name, LONGINT len) {
  char module[32], proc[32];
  int i = 0;
  CHAR ch;
  Files::Read(R, ch);
  while (ch != 0 && ch != '.') {
    if (i < 31) module[i++] = ch;
    Files::Read(R, ch);
  }
  module[i] = 0;
  Files::ReadString(R, proc);
  COPY(module, name, len);
  APPEND(".", name, len);
  APPEND(proc, name, len);
}

void OldLoadLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len) {
  len = 0;
  if (f == nullptr) return;
  Files::Rider r{};
  Files::Set(r, f, pos);
  SHORTINT t = 0;
  LONGINT h = 0, d = 0;
  Files::ReadSInt(r, t);
  Files::ReadLInt(r, h);
  LONGINT body = Files::Pos(r);
  if (r.res != 0 || h < 6 || h > Room(f, pos + 1) - 6) return;
  LONGINT dictSection = pos + 1 + h;

  Files::Rider dr{};
  Files::Set(dr, f, dictSection);
  Files::ReadLInt(dr, d);
  Entry first = nullptr, last = nullptr;
  INTEGER minKey = 0;
  if (dr.res != 0 || d < 4 || d > Room(f, dictSection) || !ReadDict(dr, first, last, minKey)) return;

  Files::Set(r, f, body);
  if (t >= 0) Files::Set(r, f, body + 12);
  INTEGER nruns = 0;
  Files::ReadInt(r, nruns);
  if (r.res != 0 || nruns < 0 || nruns > 64) return;
  RunRec runs[64];
  LONGINT refs = 0;
  for (INTEGER i = 0; i < nruns; ++i) {
    Files::ReadInt(r, runs[i].beg);
    Files::ReadInt(r, runs[i].end);
    if (r.res != 0 || runs[i].beg < 0 || runs[i].end < runs[i].beg) return;
    refs += runs[i].end - runs[i].beg;
  }
  // Each reference takes at least one byte of the section.
  if (refs > dictSection - Files::Pos(r)) return;

  AddEntries(L, first, last, minKey);
  char names[64][64];
  int nofNames = 0;
  for (INTEGER i = 0; i < nruns; ++i) {
    for (INTEGER ref = runs[i].beg; ref < runs[i].end; ++ref) {
      SHORTINT k = 0;
      Files::ReadSInt(r, k);
      if (r.res != 0 || k < 0 || k > nofNames || Files::Pos(r) > dictSection) {
        HALT(99);
        return;
      }
      if (k == nofNames) {
        if (nofNames == 64) {
          HALT(99);
          return;
        }
        ReadName(r, names[nofNames], 64);
        ++nofNames;
      }
      // A generator that leaves nothing leaves the reference free.
      NewObj = nullptr;
      Create(names[k]);
      PutObj(L, ref, NewObj);
    }
  }
  L->maxref = nruns > 0 ? runs[nruns - 1].end : 0;

  FileMsg M{};
  Stamp(M);
  M.id = load;
  Files::Set(M.R, f, Files::Pos(r));
  ArrayIndex a = ArrayOf(L);
  for (INTEGER i = 0; i < nruns; ++i) {
    for (INTEGER ref = runs[i].beg; ref < runs[i].end; ++ref) {
      LONGINT n = 0;
      Files::ReadLInt(M.R, n);
      LONGINT start = Files::Pos(M.R);
      if (M.R.res != 0 || n < 0 || n > dictSection - start) {
        HALT(99);
        return;
      }
      Object o = (a != nullptr && ref < a->size) ? a->index[ref] : nullptr;
      Nesting nest;
      if (!nest.ok()) {
        FreeObj(L, ref);  // too deep to load: left out
      } else if (n != 0 && o != nullptr && o != NoObj && o->handle != nullptr) {
        M.len = n;
        o->handle(o, M);
        // An object that read past its block is reported; either way the
        // next block is read from where it begins.
        if (Files::Pos(M.R) > start + n) HALT(99);
      }
      Files::Set(M.R, f, start + n);
    }
  }
  len = 1 + h + d;
}

void LoadFileLib(Library L) {
  Files::File f = Files::Old(L->name);
  if (f == nullptr) return;
  Files::Rider r{};
  Files::Set(r, f, 0);
  CHAR tag;
  Files::Read(r, tag);
  if (r.res == 0 && tag == LibBlockId) {
    LONGINT len;
    LoadLibrary(L, f, 1, len);
  } else {
    MakeEmpty(L);
  }
}

void StoreFileLib(Library L) {
  Files::File f = Files::New(L->name);
  if (f == nullptr) return;
  Files::File oldF = L->f;
  Files::Rider oldR = L->R;
  ArrayIndex a = ArrayOf(L);
  LONGINT oldOrg = a != nullptr ? a->org : 0;
  GenName* oldNames = L->genNames;
  INTEGER oldCount = L->nofGen;
  LONGINT len;
  StoreLibrary(L, f, 0, len);
  Files::Register(f);
  // Registering closes the file: read the objects not loaded yet from the
  // stored file from now on, so that storing again gives the same file. When
  // the file could not be registered, the library keeps its old file.
  Files::File stored = f->registered ? Files::Old(L->name) : nullptr;
  if (stored != nullptr) {
    L->f = stored;
    Files::Set(L->R, stored, 15);
  } else {
    L->f = oldF;
    L->R = oldR;
    if (a != nullptr) a->org = oldOrg;
    L->genNames = oldNames;
    L->nofGen = oldCount;
  }
}

// ---------------------------------------------------------------------------
// Dictionaries

namespace {

uint32_t KeySlot(const ListDictDesc* d, INTEGER key) {
  return (uint32_t(uint16_t(key)) * 2654435761u) & uint32_t(d->slots - 1);
}

uint32_t NameSlot(const ListDictDesc* d, const char* name) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 32 && name[i] != 0; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h & uint32_t(d->slots - 1);
}

void LinkKey(ListDictDesc* d, Entry e) {
  Entry& s = d->byKey[KeySlot(d, e->key)];
  e->nextKey = s;
  s = e;
}

void LinkName(ListDictDesc* d, Entry e) {
  Entry& s = d->byName[NameSlot(d, e->name)];
  e->nextName = s;
  s = e;
}

void UnlinkName(ListDictDesc* d, Entry e) {
  for (Entry* p = &d->byName[NameSlot(d, e->name)]; *p != nullptr; p = &(*p)->nextName) {
    if (*p == e) {
      *p = e->nextName;
      return;
    }
  }
}

// Makes the index of d from its list, with room for twice its entries.
void MakeIndex(ListDictDesc* d) {
  LONGINT n = 0;
  for (Entry e = d->first; e != nullptr; e = e->next) ++n;
  d->slots = 16;
  while (d->slots < 2 * n) d->slots *= 2;
  d->byKey = NewArray<Entry>(size_t(d->slots));
  d->byName = NewArray<Entry>(size_t(d->slots));
  d->count = n;
  d->age = n;
  for (Entry e = d->first; e != nullptr; e = e->next) {
    e->age = n--;
    LinkKey(d, e);
    LinkName(d, e);
  }
}

ListDict Indexed(Dictionary D) {
  ListDict d = ListOf(D);
  if (d != nullptr && d->byKey == nullptr) MakeIndex(d);
  return d;
}

// The most recent entry for which match holds, in the slot chain from e.
template <typename Next, typename Match>
Entry MostRecent(Entry e, Next next, Match match) {
  Entry found = nullptr;
  for (; e != nullptr; e = next(e))
    if (match(e) && (found == nullptr || e->age > found->age)) found = e;
  return found;
}

Entry ByName(ListDict d, const char* name, bool refs) {
  return MostRecent(
      d->byName[NameSlot(d, name)], [](Entry e) { return e->nextName; },
      [&](Entry e) { return (e->key >= 0) == refs && STREQ(e->name, name); });
}

Entry ByKey(ListDict d, INTEGER key) {
  return MostRecent(
      d->byKey[KeySlot(d, key)], [](Entry e) { return e->nextKey; }, [&](Entry e) { return e->key == key; });
}

// Puts a new entry at the front of the list of d, and into its index.
void AddFront(ListDict d, INTEGER key, const char* name) {
  Entry e = new EntryDesc();
  e->key = key;
  COPY(name, e->name);
  e->next = d->first;
  d->first = e;
  e->age = ++d->age;
  if (++d->count > d->slots) {
    MakeIndex(d);
    return;
  }
  LinkKey(d, e);
  LinkName(d, e);
}

}  // namespace

void GetRef(Dictionary D, const char* name, INTEGER& ref) {
  ref = kDictEnd;
  ListDict d = Indexed(D);
  if (d == nullptr) return;
  if (Entry e = ByName(d, name, true)) ref = e->key;
}

void GetKey(Dictionary D, const char* name, INTEGER& key) {
  key = kDictEnd;
  ListDict d = Indexed(D);
  if (d == nullptr) return;
  if (Entry e = ByName(d, name, false)) {
    key = e->key;
    return;
  }
  // The next key would be the end mark of stored dictionaries.
  if (d->minKey <= kDictEnd + 1) return;
  d->minKey = static_cast<INTEGER>(d->minKey - 1);
  AddFront(d, d->minKey, name);
  key = d->minKey;
}

void GetName(Dictionary D, INTEGER key, char* name, LONGINT len) {
  if (len > 0) name[0] = 0;
  ListDict d = Indexed(D);
  if (d == nullptr) return;
  if (Entry e = ByKey(d, key)) COPY(e->name, name, len);
}

BOOLEAN HasKey(Dictionary D, INTEGER key) {
  ListDict d = Indexed(D);
  return d != nullptr && ByKey(d, key) != nullptr;
}

void PutName(Dictionary D, INTEGER ref, const char* name) {
  ListDict d = Indexed(D);
  if (d == nullptr || ref < 0) return;
  if (Entry e = ByKey(d, ref)) {
    UnlinkName(d, e);
    COPY(name, e->name);
    LinkName(d, e);
    return;
  }
  AddFront(d, ref, name);
}

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  Files::Body();
  Modules::Body();
  for (int i = 0; i < 8; ++i) {
    LibExt[i][0] = 0;
    LibNew[i] = nullptr;
  }
  LibBlockId = static_cast<CHAR>(0xDB);
  FirstLib = new LibDesc();
  FirstAlias = new AliasDesc();
  stamp = INT32_MIN;
  NoObj = new ObjDesc();
  NewObj = nullptr;
  nofreg = 0;
  Register("Lib", &NewLibrary);
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Objects
