// The rider through which every list and tree view reads and changes a list
// model: a cursor on one item of one ring, with the operations of the model's
// kind; the kinds of item values; the message that hands out a rider, and the
// stamp counter that marks the items visited in one pass.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "kernel/Objects.hpp"

namespace ListRiders {

// The key that Key answers at every ring's end; it names no item.
constexpr LONGINT noKey = INT32_MIN;

// An item value; the kinds below each add the value itself.
struct DataDesc : gc {
  virtual ~DataDesc() = default;
};
using Data = DataDesc*;

struct BoolDesc : DataDesc { BOOLEAN b = false; };
struct CharDesc : DataDesc { CHAR c = 0; };
struct IntDesc : DataDesc { LONGINT i = 0; };
struct RealDesc : DataDesc { REAL x = 0; };
struct LRealDesc : DataDesc { LONGREAL y = 0; };
struct StringDesc : DataDesc { char s[64] = {}; };

struct MethodDesc;
using Method = MethodDesc*;

// A cursor over one model; a model kind extends it with its own position.
// Every moving operation sets item, hasSub and atEnd; clients only read them.
struct RiderDesc : gc {
  virtual ~RiderDesc() = default;
  Data item = nullptr;             // the current item's value; none at the end
  Method ops = nullptr;            // shared by all riders of the model's kind
  Objects::Object model = nullptr;
  BOOLEAN hasSub = false;          // the current item owns a sub-list
  BOOLEAN atEnd = false;           // past the last item of the ring
};
using Rider = RiderDesc*;

// The operations of one model kind, in slot order.
struct MethodDesc : gc {
  LONGINT (*Key)(Rider R) = nullptr;
  void (*Seek)(Rider R, LONGINT key) = nullptr;
  LONGINT (*Pos)(Rider R) = nullptr;
  void (*Set)(Rider R, LONGINT pos) = nullptr;
  void (*Write)(Rider R, Data d) = nullptr;
  void (*WriteLink)(Rider R, Rider S) = nullptr;
  void (*DeleteLink)(Rider R, Rider S) = nullptr;
  LONGINT (*State)(Rider R) = nullptr;
  void (*SetState)(Rider R, LONGINT state) = nullptr;
  Rider (*Desc)(Rider R, Rider old) = nullptr;
  LONGINT (*GetStamp)(Rider R) = nullptr;
  void (*SetStamp)(Rider R, LONGINT stamp) = nullptr;
};

// Sent straight to a model's handler with rider none; a model answers a new
// rider on the first item of its top-level list.
struct ConnectMsg : Objects::ObjMsg {
  Rider rider = nullptr;
};

// Reserved for announcing a changed list model; models use Gadgets.Update.
struct UpdateMsg : Gadgets::UpdateMsg {};

extern LONGINT stamp;  // the pass counter

// The next pass value: the counter plus one.
LONGINT Stamp();

void Body();
PROC Commands(const char* name);

}  // namespace ListRiders
