// Directory lists: a read-only list model over the file directory, a tree of
// one top entry (named after the model's root directory) whose sub-list is
// read from the directory listing, with a file-name mask, the first time it
// is unfolded; the list view made for it, whose lines carry small pictures;
// the shared drive model; and a command that fills any list model with the
// file names that match a mask.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListRiders.hpp"

namespace Directories {

// Kinds of DataDesc: the picture a line carries ("Symbols.None" ...).
constexpr LONGINT leaf = -1;  // no sub-list, no picture
constexpr LONGINT driveNone = 1, removable = 2, fixed = 3, remote = 4, cdrom = 5, ramDisk = 6,
                  floppy = 7, foldC = 8, foldO = 9;
constexpr int nKinds = 9;

// The key and position of a ring's sentinel.
constexpr LONGINT sentinel = -1;

// One entry of the tree. Each ring is closed through its sentinel, which is
// both its head and its end.
struct ItemDesc : gc {
  char name[64] = {};
  LONGINT key = sentinel;
  LONGINT pos = sentinel;
  LONGINT stamp = -1;
  LONGINT state = 0;
  ItemDesc* sub = nullptr;     // the sentinel of the children's ring; none for a leaf
  ItemDesc* parent = nullptr;  // the entry whose sub-list holds it
  ItemDesc* next = nullptr;
  ItemDesc* prev = nullptr;
};
using Item = ItemDesc*;

struct ModelDesc : Gadgets::ObjDesc {
  Item root = nullptr;     // the sentinel of the top-level ring
  char mask[32] = {};      // "*" for a new model
  char rootDir[32] = {};   // names the single top entry
  LONGINT key = 0;         // the next key to give out
};
using Model = ModelDesc*;

struct RiderDesc : ListRiders::RiderDesc {
  Item cur = nullptr;
};
using Rider = RiderDesc*;

struct DataDesc : ListRiders::StringDesc {
  LONGINT kind = leaf;
};
using Data = DataDesc*;

extern Pictures::Picture drvPicts[nKinds];  // kind k in element k - 1
extern INTEGER maxW;                        // the widest picture, 0 when none
extern ListRiders::Method mMethod;
extern ListGadgets::MethodBlock vMethod;
extern Objects::Object drv;                 // the drive model
extern Objects::Handler StringHandler;      // the handler drv was made with
// Shared with the enumeration callbacks.
extern Model model;
extern Item root;
extern ListRiders::Rider R;

// The tree.
void InitModel(Model M);
void SetItem(Rider R, Item item);

// Rider operations.
LONGINT Key(ListRiders::Rider R);
void Seek(ListRiders::Rider R, LONGINT key);
LONGINT Pos(ListRiders::Rider R);
void Set(ListRiders::Rider R, LONGINT pos);
void Write(ListRiders::Rider R, ListRiders::Data d);
void WriteLink(ListRiders::Rider R, ListRiders::Rider S);
void DeleteLink(ListRiders::Rider R, ListRiders::Rider S);
LONGINT State(ListRiders::Rider R);
void SetState(ListRiders::Rider R, LONGINT s);
ListRiders::Rider Desc(ListRiders::Rider R, ListRiders::Rider old);
LONGINT GetStamp(ListRiders::Rider R);
void SetStamp(ListRiders::Rider R, LONGINT s);

// Lines of directory lists.
void FormatLine(ListGadgets::Frame F, ListRiders::Rider R, ListGadgets::Line L);
void DisplayLine(ListGadgets::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h, ListRiders::Rider R, ListGadgets::Line L);
void PrintFormatLine(ListGadgets::Frame F, ListRiders::Rider R, ListGadgets::Line L);
void PrintLine(ListGadgets::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w,
               INTEGER h, ListRiders::Rider R, ListGadgets::Line L);

// Handlers.
void ModelHandler(Objects::Object obj, Objects::ObjMsg& M);
void GadgetHandler(Objects::Object obj, Objects::ObjMsg& M);
void HandleDrv(Objects::Object obj, Objects::ObjMsg& M);

// Commands.
void New();
void NewDirList();
void NewDrv();
void Directory();
void GetPicts();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Directories
