// Persistent B-trees inside ordinary files: a tree maps a LONGINT or a string
// key (at most 63 characters) to a LONGINT value, usually the position of a
// record in the same file. Each open tree caches a few of its pages; pages
// that differ from the file are written when they leave the cache and at
// Flush (the writes of page slots wait in memory until Flush, and the file
// then holds what they would have left written one by one; the pages that
// left the cache are kept in memory too and not read from the file again,
// so that the memory a tree takes grows with its pages in the file).
// A tree whose file breaks the layout (a wrong tag, a page slot that does not
// name its own position, a freed slot, a count beyond a page) is refused: Old
// gives none, and an operation that meets such a page goes no further and
// answers as if the key were absent.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"

namespace BTrees {

// Key classes.
constexpr INTEGER LInt = 0, Str = 1;
// Result codes.
constexpr INTEGER done = 0, notFound = 1, replaced = 2, refused = 3;

constexpr INTEGER Tag = 2425;
constexpr LONGINT HeaderSize = 10;
constexpr LONGINT PageSize = 2027;
constexpr int LIntN = 84;  // order of LONGINT trees: 168 entries a page
constexpr int StrN = 14;   // order of string trees: 28 entries a page
constexpr int StrKeyLen = 64;
constexpr INTEGER MinCache = 4;

struct Entry {
  LONGINT org = 0;  // the value stored under the key
  LONGINT p = -1;   // child page of the keys above this one; -1 in a leaf
};
struct LIntEntry : Entry {
  LONGINT key = 0;
};
struct StrEntry : Entry {
  char key[StrKeyLen] = {};
};

struct PageDesc;
using Page = PageDesc*;

// A page record with its entries stays within 2 KB: the tree cuts its
// records from blocks of its own in pieces of that size.
struct PageDesc : gc {
  LONGINT org = -1;  // own position in the file; -1 until a slot is assigned
  LONGINT p0 = -1;   // child page of the keys below the first entry; -1 in a leaf
  Page next = nullptr;
  INTEGER m = 0;     // entries in use
  INTEGER pins = 0;  // held by a step that changes several pages: not evicted
  BOOLEAN dirty = false;
  BOOLEAN discard = false;
};
struct LIntPageDesc : PageDesc {
  LIntEntry e[2 * LIntN];
};
struct StrPageDesc : PageDesc {
  StrEntry e[2 * StrN];
};
static_assert(sizeof(LIntPageDesc) <= 2040 && sizeof(StrPageDesc) <= 2040);

struct TreeDesc;
using Tree = TreeDesc*;
struct KeptPages;  // page records that left the cache, as their slots hold them

struct TreeDesc : gc {
  Files::File F = nullptr;
  Page cache = nullptr;  // most recently made or moved first
  LONGINT org = 0;       // the tree header
  LONGINT root = 0;      // org + HeaderSize, for as long as the tree exists
  LONGINT free = -1;     // first slot of the free list, -1 when none
  INTEGER class_ = LInt;
  INTEGER count = 0;     // page records in the cache
  INTEGER size = MinCache;
  BOOLEAN broken = false;  // the file was found not to hold the tree
  KeptPages* kept = nullptr;
};

using LIntEnumerator = void (*)(LONGINT key, LONGINT org, BOOLEAN& cont);
using StrEnumerator = void (*)(const char* key, LONGINT org, BOOLEAN& cont);

extern char MINStrKey[StrKeyLen];
extern char MAXStrKey[StrKeyLen];

Tree NewLInt(Files::File F, LONGINT org, INTEGER n);
Tree NewStr(Files::File F, LONGINT org, INTEGER n);
Tree Old(Files::File F, LONGINT org);

void SearchLInt(Tree T, LONGINT key, LONGINT& org, INTEGER& res);
void InsertLInt(Tree T, LONGINT key, LONGINT org, INTEGER& res);
void DeleteLInt(Tree T, LONGINT key, INTEGER& res);
void EnumLInt(Tree T, LONGINT min, LONGINT max, LIntEnumerator enumerator);
void MinLIntKey(Tree T, LONGINT& key, INTEGER& res);
void MaxLIntKey(Tree T, LONGINT& key, INTEGER& res);

void SearchStr(Tree T, const char* key, LONGINT& org, INTEGER& res);
void InsertStr(Tree T, const char* key, LONGINT org, INTEGER& res);
void DeleteStr(Tree T, const char* key, INTEGER& res);
void EnumStr(Tree T, const char* min, const char* max, StrEnumerator enumerator);
// key receives the smallest or largest key (capacity cap), unchanged when
// the tree is empty.
void MinStrKey(Tree T, char* key, int cap, INTEGER& res);
void MaxStrKey(Tree T, char* key, int cap, INTEGER& res);

void Flush(Tree T);
Files::File Base(Tree T);
void Init();

void Body();
PROC Commands(const char* name);

}  // namespace BTrees
