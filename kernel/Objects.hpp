// The object model: objects that hold their own handler, the object messages,
// the message stamp, creation by generator name and dummy objects; object
// libraries that number, store and load objects, with their dictionaries, kinds
// by name suffix, aliases and the library block in files.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"

namespace Objects {

struct ObjDesc;
using Object = ObjDesc*;
struct LibDesc;
using Library = LibDesc*;

// The base of every message: stack records, value-initialised
// (Objects::AttrMsg M{};), passed by reference.
struct ObjMsg {
  virtual ~ObjMsg() = default;
  LONGINT stamp;  // set by Stamp; 0 when the sender does not stamp
  Object dlink;   // link carried along the message's path
};

using Handler = void (*)(Object obj, ObjMsg& M);

// The base of every persistent object.
struct ObjDesc : gc {
  virtual ~ObjDesc() = default;
  LONGINT stamp;   // stamp of the last stamped message handled
  Object dlink;    // scratch link of a stamped traversal (the copy made)
  Object slink;    // list link of objects a message carries
  Library lib;     // owning library, or nullptr
  INTEGER ref;     // reference number in lib
  Handler handle;  // answers every message
};

// Message ids and attribute classes.
constexpr INTEGER enum_ = 0, get = 1, set = 2;  // AttrMsg, LinkMsg
constexpr INTEGER shallow = 0, deep = 1;        // CopyMsg
constexpr INTEGER load = 0, store = 1;          // FileMsg
constexpr INTEGER Inval = 0, String = 2, Int = 3, Real = 4, LongReal = 5, Char = 6, Bool = 7;

// Called once per attribute or link name while enumerating.
using EnumProc = void (*)(const char* name);

struct AttrMsg : ObjMsg {
  INTEGER id;      // enum_, get, set
  EnumProc Enum;
  char name[32];
  INTEGER res;     // the sender sets -1; answered when >= 0
  INTEGER class_;  // Inval, String, Int, Real, LongReal, Char, Bool
  LONGINT i;
  REAL x;
  LONGREAL y;
  CHAR c;
  BOOLEAN b;
  char s[64];
};

struct LinkMsg : ObjMsg {
  INTEGER id;  // enum_, get, set
  EnumProc Enum;
  char name[32];
  INTEGER res;
  Object obj;
};

struct CopyMsg : ObjMsg {
  INTEGER id;  // shallow, deep
  Object obj;  // the copy, answered by the receiver
};

struct BindMsg : ObjMsg {
  Library lib;
};

struct FileMsg : ObjMsg {
  INTEGER id;   // load, store
  LONGINT len;  // number of data bytes stored for the object (load)
  Files::Rider R;
};

struct FindMsg : ObjMsg {
  char name[32];
  Object obj;
};

// Stands in for an object whose generator is missing and keeps its data. The
// generator name is kept whole (as long as a stored generator name may be), so
// that storing the dummy again records the name it was loaded under.
struct DummyDesc : ObjDesc {
  char genName[64];
  LONGINT dataLen;
  BYTE* data;
};
using Dummy = DummyDesc*;

// Library index: abstract; plain libraries use ArrayIndexDesc.
struct IndexDesc : gc {
  virtual ~IndexDesc() = default;
};
using Index = IndexDesc*;

struct ArrayIndexDesc : IndexDesc {
  Object* index;  // per reference: nullptr still in the file, NoObj free, else the object
  LONGINT org;    // absolute position in f of the table of block positions
  INTEGER size;   // number of slots
  // Private to Objects: the table of block positions as read from the file
  // at org, so that loading objects one after another does not go back to
  // the table in the file for each; read again when f, org or size change.
  LONGINT* blocks;
  Files::File blocksFile;
  LONGINT blocksOrg;
  INTEGER blocksSize;
};
using ArrayIndex = ArrayIndexDesc*;

// Dictionary: abstract; ListDictDesc is the only kind.
struct DictionaryDesc : gc {
  virtual ~DictionaryDesc() = default;
};
using Dictionary = DictionaryDesc*;

struct EntryDesc : gc {
  EntryDesc* next;
  INTEGER key;  // >= 0 a reference number, < 0 an interned string
  char name[32];
  // Private to Objects: the index of the dictionary. The next entry in the
  // same slot by key and by name, and the entry's place in the list (greater
  // nearer the front, so that the most recent of equal entries is found).
  EntryDesc* nextKey;
  EntryDesc* nextName;
  LONGINT age;
};
using Entry = EntryDesc*;

struct ListDictDesc : DictionaryDesc {
  INTEGER minKey;  // lowest key given to a string so far
  Entry first;     // most recently added first; the stored order
  // Private to Objects: the index beside the list that serves the look-ups,
  // slots of entries by key and by name, made again from the list when it
  // is missing (byKey nullptr) or full.
  Entry* byKey;
  Entry* byName;
  LONGINT slots, count, age;
};
using ListDict = ListDictDesc*;

using GenName = char[64];

struct LibDesc : gc {
  virtual ~LibDesc() = default;
  Library next;      // list of open libraries
  Index ind;
  Files::File f;     // holds the objects not loaded yet, or nullptr
  Files::Rider R;
  char name[32];
  Dictionary dict;
  INTEGER maxref;    // every reference is below it; the next GenRef
  GenName* genNames; // generator names the blocks of f refer to, or nullptr
  INTEGER nofGen;    // number of genNames
  void (*GenRef)(Library L, INTEGER& ref);
  void (*GetObj)(Library L, INTEGER ref, Object& obj);
  void (*PutObj)(Library L, INTEGER ref, Object obj);
  void (*FreeObj)(Library L, INTEGER ref);
  void (*Load)(Library L);
  void (*Store)(Library L);
};

struct AliasDesc : gc {
  AliasDesc* next;
  char name[32];
  Library lib;
};
using Alias = AliasDesc*;

// A run of reference numbers of the old library format: beg to end - 1.
struct RunRec {
  INTEGER beg, end;
};

using NewProc = Library (*)();
using EnumLibProc = void (*)(Library L);

extern LONGINT stamp;
extern Object NewObj;  // result slot of generators
// Calls a generator named by stored data; set by the viewer system so that the
// generator runs without the parameters of the current command. nullptr: a
// plain call.
extern void (*runGenerator)(PROC p);
extern Object NoObj;   // marker of a free library slot; never handed out
extern Library FirstLib;
extern Alias FirstAlias;
extern char LibExt[8][8];
extern NewProc LibNew[8];
extern INTEGER nofreg;
extern CHAR LibBlockId;  // 0DBX

// Loading, storing, copying or binding an object may load, store, copy or
// bind the objects inside it, and so on down. Each such step is held in a
// Nesting for as long as it runs; a step nested deeper than MaxNesting is
// refused (ok() is false) and the caller treats the object like damaged data,
// so that no stored or built structure can exhaust the stack. A refusal is
// reported once, as a line in the log, when the outermost step ends.
//
// Nesting(false) holds a step that is never refused itself, such as reading
// or writing a whole text block: it counts towards the depth of the steps
// inside it and keeps the report back until it is complete.
constexpr INTEGER MaxNesting = 400;

class Nesting {
 public:
  explicit Nesting(bool refusable = true);
  ~Nesting();
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Messages and objects.
void Stamp(ObjMsg& msg);
void SplitName(const char* name, char* module, char* proc);  // each 32 characters
void NewDummy(const char* genName);
void HandleDummy(Object obj, ObjMsg& msg);

// Libraries.
Library ThisLibrary(const char* name);
// The library that stored data names (a text's run table, a dictionary, a
// gadget's font): its name as a plain file name (Files.PlainName), so that
// stored data opens no file outside the current and the application
// directory. Names a person gives go to ThisLibrary as they are.
Library ThisStoredLibrary(const char* name);
void FreeLibrary(const char* name);
void Enumerate(EnumLibProc proc);
void Register(const char* ext, NewProc gen);
void Cleanup(Library L);
BOOLEAN Match(const char* name, const char* ext);
void OpenLibrary(Library L);
Library NewLibrary();

void GenRef(Library L, INTEGER& ref);
void GetObj(Library L, INTEGER ref, Object& obj);
void PutObj(Library L, INTEGER ref, Object obj);
void FreeObj(Library L, INTEGER ref);

void StoreLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len);
void LoadLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len);
void OldLoadLibrary(Library L, Files::File f, LONGINT pos, LONGINT& len);
void LoadFileLib(Library L);
void StoreFileLib(Library L);
// Reads a generator name of the old format: module, "." or 0X, procedure, 0X.
void ReadName(Files::Rider& R, char* name, LONGINT len);

// Dictionaries.
void GetRef(Dictionary D, const char* name, INTEGER& ref);
void GetKey(Dictionary D, const char* name, INTEGER& key);
void GetName(Dictionary D, INTEGER key, char* name, LONGINT len);
template <size_t N>
inline void GetName(Dictionary D, INTEGER key, char (&name)[N]) { GetName(D, key, name, N); }
void PutName(Dictionary D, INTEGER ref, const char* name);
// Whether key names an entry of D.
BOOLEAN HasKey(Dictionary D, INTEGER key);

void Body();
PROC Commands(const char* name);

}  // namespace Objects
