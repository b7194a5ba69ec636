// The base of every gadget: models, frames and views with their attribute
// and link lists, the standard handlers they fall back on, their stored form
// and references; creation by generator name and alias; command strings run
// from gadgets with macro characters expanded; mouse editing, the messages
// that move, drop and locate frames, routing through views and the clip masks
// built along a message's path.
#pragma once

#include "gadgets/Display3.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"


namespace Gadgets {

// Bits of FrameDesc::state.
constexpr int selected = 0, fixedSize = 2, transparent = 4, contentsLocked = 10;

// A model without a look.
struct ObjDesc : Objects::ObjDesc {
  Attributes::Attr attr = nullptr;
  Links::Link link = nullptr;
};
using Object = ObjDesc*;

// Every visual gadget.
struct FrameDesc : Display::FrameDesc {
  Attributes::Attr attr = nullptr;
  Links::Link link = nullptr;
  SET state = 0;
  Display3::Mask mask = nullptr;  // cached screen mask, or none
  Objects::Object obj = nullptr;       // the model, answered as the link "Model"
};
using Frame = FrameDesc*;

struct ViewDesc;
using View = ViewDesc*;
// Narrows a mask to a view's inner visible area.
using ClipMaskProc = void (*)(View v, Display3::Mask M, BOOLEAN onScreen);

// A gadget that shows others in coordinates of its own.
struct ViewDesc : FrameDesc {
  INTEGER absX = 0, absY = 0;  // screen position while a message passes through it
  INTEGER border = 0;
  ClipMaskProc ClipMask = nullptr;
};

// Announces that obj changed.
struct UpdateMsg : Display::FrameMsg {
  Objects::Object obj = nullptr;
};

// id 0 front, 1 back, 2 front only when overlapping.
struct PriorityMsg : Display::FrameMsg {
  INTEGER id = 0;
  BOOLEAN passon = false;
};

// A command word sent to an object.
struct CmdMsg : Objects::ObjMsg {
  char cmd[128] = {};
  INTEGER res = 0;
};

// The probe of Recursive. A frame that shows text (not nil) closes a loop as
// well: it sets found and sends the probe no further.
struct RecursiveMsg : Display::FrameMsg {
  Texts::Text text = nullptr;
  BOOLEAN found = false;
};

// One generator alias.
struct AliasDesc : gc {
  char name[32] = {};
  char value[64] = {};
  AliasDesc* next = nullptr;
};
using Alias = AliasDesc*;

// What Push saved for Pop.
struct Stack {
  Objects::Object Mdlink = nullptr;
  Objects::Object Vdlink = nullptr;
  INTEGER absX = 0, absY = 0;
};

using MakeMaskProc = void (*)(Frame F, INTEGER X, INTEGER Y, Objects::Object dlink,
                              Display3::Mask& M);

// Standard handlers and settings.
extern Objects::Handler framehandle, objecthandle;
extern BOOLEAN verbose;
extern BOOLEAN recurse;
extern Texts::Writer W, WW, mW;

// The running gadget command.
extern Objects::Object context, executorObj, senderObj, receiverObj;
extern Tavlin::ParList par;
extern Alias aliases;
extern Texts::Text emptyText;
extern BOOLEAN uparrowdone;

// Masks.
extern MakeMaskProc MakeMask, MakePrinterMask;
extern Display3::Mask pMask;   // the mask being converted to printer units
extern INTEGER tmpX, tmpY;     // and the origin it is scaled about

// Standard handlers.
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);
void ObjectHandler(Objects::Object obj, Objects::ObjMsg& M);
void HandleFrameAttributes(Frame F, Objects::AttrMsg& M);
void HandleObjectAttributes(Object obj, Objects::AttrMsg& M);
void EmptyHandler(Objects::Object obj, Objects::ObjMsg& M);

// Copying and binding.
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F0);
void CopyObject(Objects::CopyMsg& M, Object obj, Object obj0);
Objects::Object CopyPtr(Objects::CopyMsg& M, Objects::Object obj);
Objects::Object Clone(Objects::Object obj, BOOLEAN deep);
void BindObj(Objects::Object obj, Objects::Library lib);

// Names and finding.
void GetObjName(Objects::Object obj, char* name, int cap);
template <int N>
void GetObjName(Objects::Object obj, char (&name)[N]) { GetObjName(obj, name, N); }
void NameObj(Objects::Object obj, const char* name);
Objects::Object FindObj(Objects::Object context, const char* name);
Objects::Object FindPublicObj(const char* name);
Objects::Object CopyPublicObject(const char* name, BOOLEAN deep);
INTEGER Atom(Objects::Library lib, const char* name);

// References.
void WriteRef(Files::Rider& R, Objects::Library lib, Objects::Object obj);
void ReadRef(Files::Rider& R, Objects::Library lib, Objects::Object& obj);

// Changes and cycles.
void Update(Objects::Object obj);
// Whether newobj holds parent, or (text not nil) a frame that shows text.
BOOLEAN Recursive(Objects::Object parent, Objects::Object newobj, Texts::Text text = nullptr);
// The gadget whose request for what lies in front of it travels: a display
// message of that request addressed to it leaves its face as it drew it.
extern Frame askingInFront;
// Asks the containers of F to draw again what lies in front of it over its
// area u, v, w, h (from its top left corner, as display messages give it):
// feedback that F inverts straight on the screen leaves a caption in front.
void RedrawInFront(Frame F, INTEGER u, INTEGER v, INTEGER w, INTEGER h);
// Passes a frame message on to the model of F. A model that lies on the path
// the message came along (a container of F: damaged data may make a panel
// the model of a gadget inside it) has the message already and is not sent
// it again, which would never end.
void ToModel(Frame F, Display::FrameMsg& M);

// Creation.
void GetAlias(const char* name, char* value, int cap);
void AddAlias(const char* name, const char* value);
Objects::Object CreateObject(const char* name);
Display::Frame CreateViewModel(const char* viewGen, const char* modelGen);
void LoadAliases();

// Execution.
void Execute(const char* cmd, Objects::Object executor, Objects::Object dlink,
             Objects::Object sender, Objects::Object receiver);
BOOLEAN HasCmdAttr(Objects::Object F, const char* name);
void ExecuteAttr(Objects::Object F, const char* name, Objects::Object dlink,
                 Objects::Object sender, Objects::Object receiver);
void StandardMacros(CHAR ch, Attributes::Reader& R, Texts::Text& T, LONGINT& beg);
void UpArrowMacro(CHAR ch, Attributes::Reader& R, Texts::Text& T, LONGINT& beg);

// Mouse editing.
BOOLEAN InActiveArea(Frame F, Tavlin::InputMsg& M);
BOOLEAN IsLocked(Frame F, Objects::Object dlink);
void TrackFrame(Display::Frame F, Tavlin::InputMsg& M);
void MoveFrame(Display::Frame F, Tavlin::InputMsg& M);
void SizeFrame(Display::Frame F, Tavlin::InputMsg& M);

// Geometry and display messages.
void ModifySize(Display::Frame F, INTEGER W, INTEGER H);
void Adjust(Display::Frame F, Display::ModifyMsg& M);
void Integrate(Objects::Object obj);
void Consume(Display::Frame F, Objects::Object obj, INTEGER u, INTEGER v);
void ThisFrame(INTEGER X, INTEGER Y, Display::Frame& F, INTEGER& u, INTEGER& v);
void GetSelection(Objects::Object& objs, LONGINT& time);

// Routing through a view.
void Send(View V, INTEGER x, INTEGER y, Display::Frame F, Display::FrameMsg& M);
void Push(Stack& S, View V, Display::FrameMsg& M);
void Pop(Stack& S, View V, Display::FrameMsg& M);

// A length of x screen pixels in printer units.
INTEGER P(LONGINT x);

// Commands.
void Insert();
void Change();
void Copy();
void ChangeAttr();
void Set();
void Link();
void Log();

void Body();
PROC Commands(const char* name);

}  // namespace Gadgets
