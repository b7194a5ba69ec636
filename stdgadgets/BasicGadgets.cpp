/*
 * Implements four models that each hold one value (boolean, integer, real, string) and three
 * frames that show and change such values: button, check box and slider. A handler tests the type
 * of an incoming message and passes it to the attribute, file, copy or frame routine of its kind;
 * what these don't treat goes to the default handlers in Gadgets. A frame talks to its model
 * through attribute messages, under the name its "Field" attribute gives, so another object that
 * answers them can serve as model too. After a change the frame writes its value into the model
 * and announces the model, and frames on that model read the value and redraw when the UpdateMsg
 * arrives. Body opens the shared writer W and so has to run before anything is logged.
 */
#include "stdgadgets/BasicGadgets.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"

namespace BasicGadgets {

// Text for the log is collected here until Report::ToLog takes it. Refuse, LogText and the Log
// command share this one writer.
Texts::Writer W;

namespace {

using Messages::Answer;
using Messages::AnswerBool;

using Messages::Send;

// Set by Body before it calls the other modules' bodies, so a repeated or circular call returns at
// once.
bool done;

// Stored versions.
constexpr LONGINT kModelVersion = 4, kOldModelVersion = 2;
// Version 3 lacks the led and its colour. Version 2 lacks the look as well, and has its SetVal
// behind the frame's part, there only with an integer model.
constexpr LONGINT kButtonVersion = 4, kButtonRedLed = 3, kOldButtonVersion = 2;
constexpr LONGINT kCheckBoxVersion = 3, kOldCheckBoxVersion = 2;
constexpr LONGINT kSliderVersion = 2;
constexpr int kHaltVersion = 42;

constexpr int kCaption = 32;  // characters of a caption with its 0X



// Builds one line from two numbers and the text between them, for example version 4, " of boolean
// cannot read version " and 3. The text needs its own blank at each end. The line goes to the log
// before HALT, so the reason is on record when the load is broken off.
void Refuse(LONGINT written, const char* text, LONGINT found) {
  Texts::WriteString(W, "Version ");
  Texts::WriteInt(W, written, 3);
  Texts::WriteString(W, text);
  Texts::WriteInt(W, found, 3);
  Texts::WriteLn(W);
  Report::ToLog(W);
  HALT(kHaltVersion);
}

void LogText(const char* s) {
  Texts::WriteString(W, s);
  Report::ToLog(W);
}

// Keeps the low 16 bits, so a larger number wraps instead of being refused: 65536 becomes 0 and
// 65541 becomes 5.
INTEGER Low16(LONGINT i) { return static_cast<INTEGER>(static_cast<uint16_t>(i)); }

// ---------------------------------------------------------------------------
// Models: one table of what differs between the four kinds.

struct ModelKind {
  // The generator's full name, answered for "Gen". It has to name an entry of the table in
  // Commands.
  const char* gen;
  // The middle part of the line that Refuse writes.
  const char* refusal;
  bool (*get)(Objects::Object, Objects::AttrMsg&);
  // Returns false when the class of the value offered isn't accepted; ModelAttr then leaves M.res
  // as the sender set it.
  bool (*set)(Objects::Object, const Objects::AttrMsg&);
  void (*write)(Objects::Object, Files::Rider&);
  // Has to read what write wrote. The version is passed because an old boolean was stored in
  // another form; the other three kinds ignore it.
  void (*read)(Objects::Object, Files::Rider&, LONGINT version);
  // Makes an empty object of the kind and fills it. It is reached through CopyByStamp, which sees
  // to it that one copy operation makes one copy.
  Objects::Object (*copy)(Objects::CopyMsg&, Objects::Object);
};

bool GetBool(Objects::Object o, Objects::AttrMsg& M) {
  AnswerBool(M, static_cast<Boolean>(o)->val);
  return true;
}
// Accepts a boolean only. The other three kinds convert from strings and numbers.
bool SetBool(Objects::Object o, const Objects::AttrMsg& M) {
  if (M.class_ != Objects::Bool) return false;
  static_cast<Boolean>(o)->val = M.b;
  return true;
}
void WriteBool(Objects::Object o, Files::Rider& R) { Files::WriteBool(R, static_cast<Boolean>(o)->val); }
// Version 2 data hold an integer in which 1 means true, so 0 or 2 gives false; current data hold a
// boolean.
void ReadBool(Objects::Object o, Files::Rider& R, LONGINT version) {
  if (version == kOldModelVersion) {
    INTEGER i = 0;
    Files::ReadInt(R, i);
    static_cast<Boolean>(o)->val = i == 1;
  } else {
    Files::ReadBool(R, static_cast<Boolean>(o)->val);
  }
}
Objects::Object NewBoolCopy(Objects::CopyMsg& M, Objects::Object o) {
  auto* c = new BooleanDesc();
  CopyBoolean(M, static_cast<Boolean>(o), c);
  return c;
}

bool GetInt(Objects::Object o, Objects::AttrMsg& M) {
  Answer(M, static_cast<Integer>(o)->val);
  return true;
}
// The stored number is changed in place through v. Reals go through FloorClamped, since a plain
// cast of a real outside the range of LONGINT is undefined in C++. A boolean is refused.
bool SetInt(Objects::Object o, const Objects::AttrMsg& M) {
  LONGINT& v = static_cast<Integer>(o)->val;
  switch (M.class_) {
    case Objects::String: Strings::StrToInt(M.s, v); return true;
    case Objects::Int: v = M.i; return true;
    case Objects::Real: v = FloorClamped(M.x); return true;
    case Objects::LongReal: v = FloorClamped(M.y); return true;
    default: return false;
  }
}
void WriteInt(Objects::Object o, Files::Rider& R) { Files::WriteLInt(R, static_cast<Integer>(o)->val); }
void ReadInt(Objects::Object o, Files::Rider& R, LONGINT) { Files::ReadLInt(R, static_cast<Integer>(o)->val); }
Objects::Object NewIntCopy(Objects::CopyMsg& M, Objects::Object o) {
  auto* c = new IntegerDesc();
  CopyInteger(M, static_cast<Integer>(o), c);
  return c;
}

// The answer is put together by hand as a LongReal, so a receiver has to look in M.y and not in
// M.x. A button or check box takes only booleans and integers, so its state stays as it was on a
// real model.
bool GetReal(Objects::Object o, Objects::AttrMsg& M) {
  M.class_ = Objects::LongReal;
  M.y = static_cast<Real>(o)->val;
  M.res = 0;
  return true;
}
bool SetReal(Objects::Object o, const Objects::AttrMsg& M) {
  LONGREAL& v = static_cast<Real>(o)->val;
  switch (M.class_) {
    case Objects::String: Strings::StrToReal(M.s, v); return true;
    case Objects::Int: v = M.i; return true;
    case Objects::Real: v = M.x; return true;
    case Objects::LongReal: v = M.y; return true;
    default: return false;
  }
}
void WriteReal(Objects::Object o, Files::Rider& R) { Files::WriteLReal(R, static_cast<Real>(o)->val); }
void ReadReal(Objects::Object o, Files::Rider& R, LONGINT) { Files::ReadLReal(R, static_cast<Real>(o)->val); }
Objects::Object NewRealCopy(Objects::CopyMsg& M, Objects::Object o) {
  auto* c = new RealDesc();
  CopyReal(M, static_cast<Real>(o), c);
  return c;
}

bool GetString(Objects::Object o, Objects::AttrMsg& M) {
  Answer(M, static_cast<String>(o)->val);
  return true;
}
// v is a bare pointer that no longer knows the length of its array, so 64 is passed along each
// time; it has to agree with the array in StringDesc. Numbers are turned into text, which is how a
// slider can work on a string model.
bool SetString(Objects::Object o, const Objects::AttrMsg& M) {
  char* v = static_cast<String>(o)->val;
  switch (M.class_) {
    case Objects::String: COPY(M.s, v, 64); return true;
    case Objects::Int: Strings::IntToStr(M.i, v, 64); return true;
    case Objects::Real: Strings::RealToStr(M.x, v, 64); return true;
    case Objects::LongReal: Strings::RealToStr(M.y, v, 64); return true;
    default: return false;
  }
}
void WriteString(Objects::Object o, Files::Rider& R) { Files::WriteString(R, static_cast<String>(o)->val); }
void ReadString(Objects::Object o, Files::Rider& R, LONGINT) { Files::ReadString(R, static_cast<String>(o)->val); }
Objects::Object NewStringCopy(Objects::CopyMsg& M, Objects::Object o) {
  auto* c = new StringDesc();
  CopyString(M, static_cast<String>(o), c);
  return c;
}

// The values go by position. A field added to ModelKind has to be added at the same place in all
// four tables.
const ModelKind kBoolean{"BasicGadgets.NewBoolean", " of boolean cannot read version ", &GetBool, &SetBool,
                         &WriteBool, &ReadBool, &NewBoolCopy};
const ModelKind kInteger{"BasicGadgets.NewInteger", " of integer cannot read version ", &GetInt, &SetInt,
                         &WriteInt, &ReadInt, &NewIntCopy};
const ModelKind kReal{"BasicGadgets.NewReal", " of real cannot read version ", &GetReal, &SetReal,
                      &WriteReal, &ReadReal, &NewRealCopy};
const ModelKind kString{"BasicGadgets.NewString", " of string cannot read version ", &GetString,
                        &SetString, &WriteString, &ReadString, &NewStringCopy};

// An enumeration names "Value" first and then lets the default handler add its own names. Setting
// the value does not announce it: the sender has to call Gadgets::Update afterwards, as Propagate
// does, or the frames on the model keep showing the old value.
void ModelAttr(const ModelKind& K, Objects::Object obj, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    M.Enum("Value");
    Gadgets::objecthandle(obj, M);
  } else if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Answer(M, K.gen);
  } else if (M.id == Objects::get && STREQ(M.name, "Value")) {
    K.get(obj, M);
  } else if (M.id == Objects::set && STREQ(M.name, "Value")) {
    // A refused class leaves M.res untouched, so a sender that started with -1 can tell that
    // nothing was set.
    if (K.set(obj, M)) M.res = 0;
  } else {
    Gadgets::objecthandle(obj, M);
  }
}

// Stored data are the version, the value and then what the default handler writes. Loading has to
// follow the same order, as nothing in the data marks where one part ends.
void ModelFile(const ModelKind& K, Objects::Object obj, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteNum(M.R, kModelVersion);
    K.write(obj, M.R);
    Gadgets::objecthandle(obj, M);
  } else if (M.id == Objects::load) {
    LONGINT version = 0;
    Files::ReadNum(M.R, version);
    if (version == kModelVersion) {
      K.read(obj, M.R, version);
      Gadgets::objecthandle(obj, M);
    } else if (version == kOldModelVersion) {
      // Only the value is read from version 2 data. The default handler is not called, since it
      // would read on past the value.
      K.read(obj, M.R, version);
    } else {
      // A version other than 4 or 2 is refused, newer ones included, before any of the value is
      // read.
      Refuse(kModelVersion, K.refusal, version);
    }
  }
}

// The copy kept for a stamp, or a new one made by make.
template <typename Make>
void CopyByStamp(Objects::Object obj, Objects::CopyMsg& M, Make make) {
  // The messages of one copy operation carry the same stamp. When two frames on one model are
  // copied together, the model gets two messages; the second finds its stamp here and receives the
  // copy made for the first, so the new frames share a model as the old ones did.
  if (M.stamp == obj->stamp) {
    M.obj = obj->dlink;
    return;
  }
  // The copy kept in dlink is valid only together with this stamp. A message with another stamp
  // makes a new copy and overwrites it.
  obj->stamp = M.stamp;
  Objects::Object c = make();
  obj->dlink = c;
  M.obj = c;
}

// The one dispatcher behind the four model handlers; K supplies what differs. The functions in K
// cast obj without a test, so the caller must have checked that obj is of K's type.
void ModelHandle(const ModelKind& K, Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ModelAttr(K, obj, *A);
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    ModelFile(K, obj, *F);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // The lambda runs only for a new stamp, so a repeated message creates no object.
    CopyByStamp(obj, *C, [&] { return K.copy(*C, obj); });
  } else {
    Gadgets::objecthandle(obj, M);
  }
}

// ---------------------------------------------------------------------------
// Shared by the frames

// A get of attribute name sent to obj; answered when res >= 0.
void GetAttr(Objects::Object obj, const char* name, Objects::AttrMsg& A) {
  // Clearing A first keeps a value from an earlier use from passing as the answer. Afterwards res
  // is still -1 when nobody answered.
  A = Objects::AttrMsg{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.res = -1;
  Send(obj, A);
}

// Asks twice: the frame for the name of its field, then the model for the attribute of that name.
// F->obj must not be null; the callers test it first. A comes back with the name and the class
// still in it, which TwoStateToModel relies on.
void ModelField(Gadgets::Frame F, Objects::AttrMsg& A) {
  char name[32];
  Field(F, name, sizeof name);
  GetAttr(F->obj, name, A);
}

// Writes the value into the model, or redraws the frame that keeps it.
template <typename SetModel, typename T>
void Propagate(T F, SetModel setModel) {
  // With a model the frame is not announced itself: it redraws when the announcement of its model
  // reaches it, together with the other frames on that model. The value has to be written before
  // the announcement, because the frames read it back from the model.
  if (F->obj != nullptr) {
    setModel(F);
    Gadgets::Update(F->obj);
  } else {
    Gadgets::Update(F);
  }
}

// The mask of F drawn at x, y, narrowed to an area request addressed to F.
Display3::Mask FrameMask(Gadgets::Frame F, Display::DisplayMsg& D, INTEGER x, INTEGER y) {
  // R stays null unless MakeMask supplies a mask, hence the test before it is narrowed.
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, D.dlink, R);
  // The area of a request is relative to the frame's top left corner, so D.v is zero or negative.
  // With y = 100, H = 30 and D.v = -29 the area starts at row 100 + 29 - 29 = 100, the lowest row
  // of the frame.
  if (R != nullptr && D.F == F && D.id == Display::area)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + D.u), static_cast<INTEGER>(y + F->H - 1 + D.v), D.w, D.h);
  return R;
}

// A request without a target concerns every frame it reaches, whatever its id. One with a target
// counts only for that frame, and only as a full or an area redraw.
bool WholeOrArea(Gadgets::Frame F, const Display::DisplayMsg& D) {
  return D.F == nullptr || (D.F == F && (D.id == Display::full || D.id == Display::area));
}

// The callers do this last, so that the pattern lies over the finished picture.
void DrawSelection(Display3::Mask R, Gadgets::Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// The face colour: the frame's "Color" when it answers an integer.
LONGINT ColorOf(Gadgets::Frame F, INTEGER preset) {
  // The question goes through the frame's own handler, so a handler installed in place of the
  // usual one can supply another colour. The preset is used when there is no answer or one that
  // isn't an integer.
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Color", A.name);
  A.class_ = Objects::Int;
  A.i = preset;
  A.res = -1;
  Send(F, A);
  return A.res >= 0 && A.class_ == Objects::Int ? A.i : preset;
}

// A get answered by the attribute list, or the preset colour.
void ColorAttr(Gadgets::Frame F, Objects::AttrMsg& M, INTEGER preset) {
  // The default handler is asked first and its answer kept only if it is an integer. A "Color"
  // stored as a string thus still yields the preset.
  Gadgets::framehandle(F, M);
  if (M.res < 0 || M.class_ != Objects::Int) Answer(M, preset);
}

// Gives the stored "YesVal" only while the frame is on. When the frame is off, or the attribute is
// missing or no string, the answer is the empty string, so the asker gets a string in each case.
void YesValAttr(Gadgets::Frame F, Objects::AttrMsg& M, BOOLEAN on) {
  if (on) Gadgets::framehandle(F, M);
  if (!on || M.res < 0 || M.class_ != Objects::String) Answer(M, "");
}

// How a frame takes a model's answer to its two-state value.
void TwoStateFromModel(Gadgets::Frame F, INTEGER setVal, BOOLEAN& val) {
  // A boolean is taken over as it is; an integer turns the frame on exactly when it equals setVal.
  // Three buttons with SetVal 0, 1 and 2 on one integer model thus act as a group: when the model
  // becomes 1, the second goes on and the others go off. With no answer, or one of another class,
  // val stays as it was.
  if (F->obj == nullptr) return;
  Objects::AttrMsg A{};
  ModelField(F, A);
  if (A.res < 0) return;
  if (A.class_ == Objects::Bool) val = A.b;
  else if (A.class_ == Objects::Int) val = setVal == A.i;
}

// Reads the attribute first to learn its class, then sends the same message back as a set. An
// integer model receives setVal only when the frame goes on. Going off writes the model's own
// number back: with model 2 and setVal 2, clicking the lit button sets val to false, the model
// stays 2, and the announcement that follows turns the button on again.
void TwoStateToModel(Gadgets::Frame F, INTEGER setVal, BOOLEAN val) {
  if (F->obj == nullptr) return;
  Objects::AttrMsg A{};
  ModelField(F, A);
  if (A.res < 0) return;
  // Has to come after ModelField, which clears the message before using it.
  A.dlink = F->dlink;
  if (A.class_ == Objects::Bool) A.b = val;
  else if (A.class_ == Objects::Int && val) A.i = setVal;
  // Name and class are still those of the answer; only the direction and the result are reset for
  // the second trip.
  A.id = Objects::set;
  A.res = -1;
  Send(F->obj, A);
}

// The model/view rule of an announcement: the model first, then a frame on
// that model reads it once per stamp and redraws.
template <typename Read, typename Draw>
void ModelUpdate(Gadgets::Frame F, Gadgets::UpdateMsg& U, Read read, Draw draw) {
  // The model gets the announcement before the frame asks it for its value, so what the frame
  // reads already reflects the model's own reaction.
  Gadgets::ToModel(F, U);
  if (F->obj != nullptr && U.obj == F->obj) {
    // An announcement can arrive more than once with the same stamp but another origin. The value
    // is then read once, while the drawing is done for each arrival.
    if (U.stamp != F->stamp) {
      F->stamp = U.stamp;
      read();
    }
    draw();
  } else {
    Gadgets::framehandle(F, U);
  }
}

// A redraw of the whole frame at the position an announcement carries.
Display::DisplayMsg WholeRedraw(Gadgets::Frame F, const Display::FrameMsg& M) {
  // Origin and context are taken over so that the redraw lands where the announcement found the
  // frame. res has to be -1, since ButtonFrameMsg and SliderFrameMsg return at once for a message
  // with res >= 0.
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.x = M.x;
  D.y = M.y;
  D.dlink = M.dlink;
  D.res = -1;
  return D;
}

// Follows the mouse until every key is released; the keys pressed meanwhile.
SET TrackKeys(Tavlin::InputMsg& M) {
  // Starts with the keys already down and adds whatever is pressed on the way. Middle plus left
  // therefore gives a set that differs from the middle key alone, and by that comparison the
  // callers drop the command.
  SET sum = M.keys;
  do {
    Effects::TrackMouse(M.keys, M.X, M.Y, Effects::Arrow);
    sum |= M.keys;
  } while (M.keys != 0);
  return sum;
}

bool MiddleTrack(Gadgets::Frame F, Tavlin::InputMsg& M) {
  return M.id == Tavlin::track && IN(Input::middle, M.keys) && Gadgets::InActiveArea(F, M);
}

// ---------------------------------------------------------------------------
// Button

void SetButtonValue(Button F, BOOLEAN v) {
  // Without a model only the field changes and nothing is drawn here. With one, the announcement
  // makes the frames on it read the value back, so the model has the last word on val.
  F->val = v;
  if (F->obj != nullptr) {
    ButtonSetModel(F);
    Gadgets::Update(F->obj);
  }
}

// Most answers come straight from the button's fields. "Color", "YesVal", "Field" and "Cmd" come
// from the default handler, with a fallback when it has none. "LineupHY" is derived from the
// height: 30 gives 30 / 2 - 5 = 10.
void ButtonGet(Button F, Objects::AttrMsg& M) {
  if (STREQ(M.name, "Gen")) Answer(M, "BasicGadgets.NewButton");
  else if (STREQ(M.name, "Caption")) Answer(M, F->caption);
  else if (STREQ(M.name, "Value")) AnswerBool(M, F->val);
  else if (STREQ(M.name, "Popout")) AnswerBool(M, F->popout);
  else if (STREQ(M.name, "SetVal")) Answer(M, F->SetVal);
  else if (STREQ(M.name, "Led")) AnswerBool(M, F->led);
  else if (STREQ(M.name, "LedColor")) Answer(M, F->ledcol);
  else if (STREQ(M.name, "Color")) ColorAttr(F, M, Display3::upC);
  else if (STREQ(M.name, "YesVal")) YesValAttr(F, M, F->val);
  else if (STREQ(M.name, "Field") || STREQ(M.name, "Cmd")) ForceString(F, M);
  else if (STREQ(M.name, "LineupHY")) Answer(M, DIV<LONGINT>(F->H, 2) - 5);
  else Gadgets::framehandle(F, M);
}

// A value of the wrong class returns early with M.res untouched, which tells the sender that it
// was refused. Accepted values run on to the common M.res = 0 at the end. Other names return
// before it, because there the default handler decides about the result.
void ButtonSet(Button F, Objects::AttrMsg& M) {
  const bool isStr = M.class_ == Objects::String, isInt = M.class_ == Objects::Int,
             isBool = M.class_ == Objects::Bool;
  if (STREQ(M.name, "Caption")) {
    if (!isStr) return;
    COPY(M.s, F->caption, kCaption);
  } else if (STREQ(M.name, "Value")) {
    if (!isBool) return;
    // A pop-out button is on only while it is held down, so a request to turn it on is changed to
    // off. This changes the message itself, and the sender finds false in M.b.
    if (F->popout) M.b = false;
    SetButtonValue(F, M.b);
  } else if (STREQ(M.name, "Popout")) {
    if (!isBool) return;
    F->popout = M.b;
    // A button that is on goes off whenever this attribute is set, whichever value it gets, and
    // the model is told.
    if (F->val) SetButtonValue(F, false);
  } else if (STREQ(M.name, "SetVal")) {
    if (!isInt) return;
    F->SetVal = Low16(M.i);
    // The new SetVal is compared with the model only when the frame reads it again, which the
    // announcement brings about. If the model holds 3, changing SetVal from 1 to 3 turns the
    // button on.
    if (F->obj != nullptr) Gadgets::Update(F->obj);
  } else if (STREQ(M.name, "Led")) {
    if (!isBool) return;
    F->led = M.b;
  } else if (STREQ(M.name, "LedColor")) {
    if (!isInt) return;
    F->ledcol = Low16(M.i);
  } else {
    Gadgets::framehandle(F, M);
    return;
  }
  M.res = 0;
}

// Handles the link "Look" and passes other names on. A get is answered even when there is no look;
// the object is then null.
void ButtonLink(Button F, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    M.Enum("Look");
    Gadgets::framehandle(F, M);
    return;
  }
  if (!STREQ(M.name, "Look")) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.id == Objects::get) {
    M.obj = F->look;
    M.res = 0;
  } else if (M.id == Objects::set) {
    if (M.obj == nullptr) {
      F->look = nullptr;
      // Both masks were cut for the look that leaves, so they go with it.
      F->pressed = F->released = nullptr;
      M.res = 0;
    } else if (M.obj == F->look) {
      // Setting the present look again has to stop here: ButtonSetLook would first remove it from
      // where it is shown.
      M.res = 0;
    } else if (auto* L = AS<Gadgets::Frame>(M.obj)) {
      // An object that isn't a gadget frame, or a look that ButtonSetLook turns down, leaves M.res
      // untouched.
      if (ButtonSetLook(F, L)) M.res = 0;
    }
  }
}

void ButtonFile(Button F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    // Led on and red is what InitButton gives a new button, so that case is stored without the two
    // led fields under the lower version number.
    const bool v3 = F->led && F->ledcol == Display3::red;
    Files::WriteNum(M.R, v3 ? kButtonRedLed : kButtonVersion);
    if (!v3) {
      Files::WriteInt(M.R, F->led ? 1 : 0);
      Files::WriteInt(M.R, F->ledcol);
    }
    Files::WriteString(M.R, F->caption);
    Files::WriteInt(M.R, F->val ? 1 : 0);
    Files::WriteInt(M.R, F->popout ? 1 : 0);
    Files::WriteInt(M.R, F->SetVal);
    Gadgets::WriteRef(M.R, F->lib, F->look);
    // The frame's part comes last, behind the reference to the look, and loading keeps that order.
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.id != Objects::load) return;
  LONGINT version = 0;
  Files::ReadNum(M.R, version);
  if (version < kOldButtonVersion) {
    Refuse(kButtonVersion, " of buttons cannot read version ", version);
    return;
  }
  INTEGER i = 0;
  if (version == kButtonVersion) {
    Files::ReadInt(M.R, i);
    F->led = i == 1;
    Files::ReadInt(M.R, F->ledcol);
  }
  Files::ReadString(M.R, F->caption);
  Files::ReadInt(M.R, i);
  F->val = i == 1;
  Files::ReadInt(M.R, i);
  F->popout = i == 1;
  if (version == kOldButtonVersion) {
    // In version 2 data the frame's part comes before SetVal, and it has to be read first in any
    // case: whether a SetVal follows depends on the type of F->obj, which that part brings in.
    Gadgets::framehandle(F, M);
    if (IS<IntegerDesc>(F->obj)) Files::ReadInt(M.R, F->SetVal);
    return;
  }
  // A pop-out button may have been stored while it was held down; no key holds it after loading,
  // so it starts released.
  if (F->popout) F->val = false;
  Files::ReadInt(M.R, F->SetVal);
  Objects::Object look = nullptr;
  Gadgets::ReadRef(M.R, F->lib, look);
  // AS gives null for a reference that is no frame, and the button then simply has no look.
  F->look = AS<Display::Frame>(look);
  Gadgets::framehandle(F, M);
}

// The look's mask in one state: a copy of the button's, narrowed to the face
// and the look's place, made relative to the look's top left corner.
Display3::Mask LookMask(Button F, INTEGER dx, INTEGER dy) {
  // Worked with a 10 by 10 look in a 40 by 30 button, released: cy is -15, so the look's place
  // starts at 20 - 5 = 15 and -15 - 5 = -20. The offsets are 5 - 20 = -15 and 5 - 10 + 1 + 15 =
  // 11. Added to the start they give 0 and -9, the left edge and the lowest row of a 10 high look
  // counted from its own top left corner.
  Display::Frame L = F->look;
  const INTEGER w = F->W, h = F->H;
  const INTEGER cy = static_cast<INTEGER>(DIV<INTEGER>(1 - h, 2));
  Display3::Mask m = nullptr;
  // Intersect changes the mask it is given, and F->mask has to stay whole for the button itself
  // and for the mask of the other state.
  Display3::Copy(F->mask, m);
  // The face lies inside two edges of one pixel each, so two pixels fall away on each side; a look
  // larger than the face is cut off there.
  Display3::Intersect(m, 2, static_cast<INTEGER>(3 - h), static_cast<INTEGER>(w - 4), static_cast<INTEGER>(h - 4));
  Display3::Intersect(m, static_cast<INTEGER>(w / 2 - L->W / 2 + dx), static_cast<INTEGER>(cy - L->H / 2 - dy), L->W,
                      L->H);
  m->x = static_cast<INTEGER>(L->W / 2 - w / 2 - dx);
  m->y = static_cast<INTEGER>(L->H / 2 - L->H + 1 - cy + dy);
  Display3::Shift(m);
  return m;
}

// The buttons whose looks are losing their masks: a look that holds its own
// button (stored data can make one) passes the message back to it, which
// would go round without end.
constexpr int kMaxKilling = 32;
// Used as a stack: entries 0 to killingCount - 1 are the buttons whose call of ButtonMasks is
// still waiting for KillMasks to return.
Button killing[kMaxKilling];
int killingCount = 0;

// Follows the button's own mask, which has to be up to date when this is called. Without a mask
// the look is told to drop its own and both state masks go; with one, the state masks are cut anew
// from it.
void ButtonMasks(Button F) {
  if (F->look == nullptr) return;
  if (F->mask == nullptr) {
    // A button already on the stack has been reached through its own look. Returning here ends the
    // circle, and the outer call finishes the work.
    for (int i = 0; i < killingCount; ++i)
      if (killing[i] == F) return;
    if (killingCount == kMaxKilling) return;
    killing[killingCount++] = F;
    KillMasks(F->look);
    killing[--killingCount] = nullptr;
    F->pressed = F->released = nullptr;
    return;
  }
  F->released = LookMask(F, 0, 0);
  // Shifted one pixel right and down, the same step by which RestoreButton moves the look of a
  // button that is on. The two have to change together.
  F->pressed = LookMask(F, 1, 1);
}

// A gadget dropped on a button that has neither caption nor look becomes its look. If
// ButtonSetLook refuses, C.res stays unset and the message is not passed on. In the other cases
// the default handler deals with it.
void ButtonConsume(Button F, Display::ConsumeMsg& C) {
  auto* L = AS<Gadgets::Frame>(C.obj);
  if (C.id == Display::drop && C.F == F && F->caption[0] == 0 && L != nullptr && F->look == nullptr) {
    if (ButtonSetLook(F, L)) {
      C.res = 0;
      Gadgets::Update(F);
    }
    return;
  }
  Gadgets::framehandle(F, C);
}

// The value flips and is propagated at once, so the press shows while the key is still down. A
// toggle keeps the new value wherever the mouse is released. A pop-out button follows the mouse:
// pressed it is on, dragged outside it goes off, back inside it goes on again.
void ButtonTrack(Button F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  auto propagate = [F] { Propagate(F, &ButtonSetModel); };
  F->val = !F->val;
  propagate();
  SET sum = M.keys;
  if (F->popout) {
    do {
      // For a pop-out button val has to equal "the mouse is inside". It is flipped and propagated
      // only when the two differ, so that moving within the button draws nothing.
      if (Effects::Inside(M.X, M.Y, x, y, F->W, F->H) != F->val) {
        F->val = !F->val;
        propagate();
      }
      Effects::TrackMouse(M.keys, M.X, M.Y, Effects::Arrow);
      sum |= M.keys;
    } while (M.keys != 0);
    M.res = 0;
    // Released outside: the value is already off, and the command is not run. M.res has been set
    // before, so the message still counts as handled.
    if (!F->val) return;
    // Released inside: the button springs back, and the model hears of it, before the command
    // runs.
    F->val = false;
    propagate();
  } else {
    sum |= TrackKeys(M);
    M.res = 0;
  }
  // Another key pressed during the tracking cancels the command; a changed value of a toggle stays
  // changed all the same.
  if (sum == SETOF(Input::middle)) Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
}

void ButtonFrameMsg(Button F, Display::FrameMsg& M) {
  // A message with res >= 0 has been answered already and is left alone.
  if (M.res >= 0) return;
  const INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y), w = F->W,
                h = F->H;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintButton(F, *D);
    } else if (D->device == Display::screen && WholeOrArea(F, *D)) {
      Display3::Mask R = FrameMask(F, *D, x, y);
      // The part to redraw matters for the look only, since the rest is clipped by the mask. A
      // whole redraw is written in the same terms: from the left edge and the lowest row, 1 - h
      // below the top one, over the full size.
      if (D->F == F && D->id == Display::area)
        RestoreButton(R, F, x, y, w, h, D->u, D->v, D->w, D->h, D->dlink);
      else
        RestoreButton(R, F, x, y, w, h, 0, static_cast<INTEGER>(1 - h), w, h, D->dlink);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    ButtonConsume(F, *C);
  } else if (IS<Display3::OverlapMsg>(M)) {
    // The default handler goes first because ButtonMasks decides by the F->mask it finds.
    Gadgets::framehandle(F, M);
    ButtonMasks(F);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    ModelUpdate(F, *U, [F] { ButtonUpdateModel(F); }, [&] {
      Display::DisplayMsg D = WholeRedraw(F, M);
      // The redraw goes straight to this routine and not out as a new broadcast, since the
      // announcement reaches the other frames by itself.
      ButtonFrameMsg(F, D);
    });
  } else if (auto* Ct = AS<Display::ControlMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    // The model is read once per stamp and nothing is drawn here. The stamp is shared with the one
    // for announcements.
    if (Ct->id == Display::restore && Ct->stamp != F->stamp) {
      F->stamp = Ct->stamp;
      ButtonUpdateModel(F);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    // Input that isn't a middle click inside the button goes to the default handler only while the
    // button is not selected; for a selected one it ends here.
    if (MiddleTrack(F, *I)) ButtonTrack(F, *I, x, y);
    else if (!IN(Gadgets::selected, F->state)) Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Check box

void SetBoxValue(CheckBox F, BOOLEAN v) {
  F->val = v;
  if (F->obj != nullptr) {
    CheckBoxSetModel(F);
    Gadgets::Update(F->obj);
  }
}

// Current data are val, SetVal and then the frame's part. Version 2 has val as an integer and,
// behind the frame's part, a SetVal that is there only with an integer model.
void CheckBoxFile(CheckBox F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteNum(M.R, kCheckBoxVersion);
    Files::WriteBool(M.R, F->val);
    Files::WriteInt(M.R, F->SetVal);
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.id != Objects::load) return;
  LONGINT version = 0;
  Files::ReadNum(M.R, version);
  if (version == kCheckBoxVersion) {
    Files::ReadBool(M.R, F->val);
    Files::ReadInt(M.R, F->SetVal);
    Gadgets::framehandle(F, M);
  } else if (version == kOldCheckBoxVersion) {
    INTEGER i = 0;
    Files::ReadInt(M.R, i);
    F->val = i == 1;
    // Has to run before the next test, which looks at the model this call loads.
    Gadgets::framehandle(F, M);
    if (IS<IntegerDesc>(F->obj)) Files::ReadInt(M.R, F->SetVal);
  } else {
    Refuse(kCheckBoxVersion, " of checkboxes cannot read version ", version);
  }
}

void CheckBoxFrameMsg(CheckBox F, Display::FrameMsg& M) {
  const INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintCheckBox(F, *D);
    } else if (D->device == Display::screen && WholeOrArea(F, *D)) {
      // The whole box is drawn even for an area request; FrameMask has narrowed the mask, so only
      // the requested part changes on the screen.
      RestoreCheckBox(FrameMask(F, *D, x, y), F, x, y, F->W, F->H);
    }
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    ModelUpdate(F, *U, [F] { CheckBoxUpdateModel(F); }, [&] {
      Display::DisplayMsg D = WholeRedraw(F, M);
      CheckBoxFrameMsg(F, D);
    });
  } else if (auto* Ct = AS<Display::ControlMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    if (Ct->id == Display::restore && Ct->stamp != F->stamp) {
      F->stamp = Ct->stamp;
      CheckBoxUpdateModel(F);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (MiddleTrack(F, *I)) {
      // As with a toggle button, the value changes and is shown before the keys are released, and
      // a further key cancels only the command.
      F->val = !F->val;
      Propagate(F, &CheckBoxSetModel);
      SET sum = TrackKeys(*I);
      I->res = 0;
      if (sum == SETOF(Input::middle)) Gadgets::ExecuteAttr(F, "Cmd", I->dlink, nullptr, nullptr);
    } else if (!IN(Gadgets::selected, F->state)) {
      Gadgets::framehandle(F, M);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

// True when the box's model answers its field with an integer.
bool RadioLook(CheckBox F) {
  // Goes by the class of the answer and not by the type of the model, so another object that
  // answers the field with an integer also gives the box its radio look.
  if (F->obj == nullptr) return false;
  Objects::AttrMsg A{};
  ModelField(F, A);
  return A.res >= 0 && A.class_ == Objects::Int;
}

// ---------------------------------------------------------------------------
// Slider

// The smaller side is the knob; a bar needs room for it and its two edges.
bool Drawable(INTEGER w, INTEGER h) {
  // k is the shorter side and l the longer one. 30 by 60 leaves 60 - 30 - 2 = 28 pixels of travel
  // and is drawable; 30 by 32 leaves 0 and is not, nor is a square or a side of zero.
  const INTEGER k = w < h ? w : h, l = w < h ? h : w;
  return k > 0 && l - k - 2 > 0;
}

// The knob's position and size are not stored: RestoreSlider and SliderDrag work them out again
// from these three numbers and the frame's size.
void SliderFile(Slider F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    WriteVersion(M.R);
    Files::WriteLInt(M.R, F->min);
    Files::WriteLInt(M.R, F->max);
    Files::WriteLInt(M.R, F->val);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::load) {
    ReadVersion(M.R);
    Files::ReadLInt(M.R, F->min);
    Files::ReadLInt(M.R, F->max);
    Files::ReadLInt(M.R, F->val);
    Gadgets::framehandle(F, M);
  }
}

// The tracker of a dragged knob: the slider's own feedback, after which what
// lies in front of the slider where the knob was and is now is drawn again
// by the slider's containers (a caption over the track stays in front).
struct KnobTrackerDesc : Effects::TrackerDesc {
  // The drawing procedure that OpenBar installed, kept here so that KnobFeedback can call it.
  Effects::TrackProc feedback = nullptr;
  Slider F = nullptr;
};

// The knob's lowest coordinate along the slider and its length, as the
// tracker keeps them.
INTEGER KnobAt(Effects::Tracker T) { return T->h > T->w ? T->aux2 : T->aux1; }
// aux1 and aux2 change roles with the direction: in an upright bar aux1 is the length and aux2 the
// position, in a lying one it is the other way round.
INTEGER KnobLength(Effects::Tracker T) { return T->h > T->w ? T->aux1 : T->aux2; }

// Asks the containers of F to draw again what lies in front of it in the
// part from a to b (a <= b) along it; the whole of F for a > b.
void RedrawInFront(Slider F, Effects::Tracker T, LONGINT a, LONGINT b) {
  // Turns screen coordinates along the bar into an area relative to the frame's top left corner.
  // For an upright slider at y = 100 with height 60, a = 110 and b = 139 give v = 110 - 159 = -49
  // and h = 30.
  INTEGER u = 0, v = static_cast<INTEGER>(1 - F->H), w = F->W, h = F->H;
  if (a <= b) {
    if (T->h > T->w) {
      v = static_cast<INTEGER>(a - (T->y + T->h - 1));
      h = static_cast<INTEGER>(b - a + 1);
    } else {
      u = static_cast<INTEGER>(a - T->x);
      w = static_cast<INTEGER>(b - a + 1);
    }
  }
  Gadgets::RedrawInFront(F, u, v, w, h);
}

// Lets the bar's own procedure move the knob and compares its place before and after. The part
// redrawn covers both places: a knob of length 30 going from 110 to 115 gives 110 to 144. A knob
// that stayed put causes no redraw, which keeps a resting mouse from asking the containers over
// and over.
void KnobFeedback(Effects::Tracker T, INTEGER X, INTEGER Y) {
  auto* K = static_cast<KnobTrackerDesc*>(T);
  const INTEGER was = KnobAt(T);
  K->feedback(T, X, Y);
  const INTEGER at = KnobAt(T), len = KnobLength(T);
  if (at != was) RedrawInFront(K->F, T, std::min(at, was), std::max(at, was) + len - 1);
}

// Tracks the knob of F drawn at x, y from its position pos until the keys
// are released, as Effects.TrackBar does; pos becomes where it was left.
void TrackKnob(Slider F, Display3::Mask R, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER& pos) {
  auto* K = new KnobTrackerDesc();
  K->F = F;
  // Fetches the present state of the mouse, which may have moved since the message was sent.
  Input::Mouse(M.keys, M.X, M.Y);
  Effects::OpenBar(K, R, M.keys, M.X, M.Y, x, y, F->W, F->H, pos, F->size);
  // a > b asks for the whole slider.
  RedrawInFront(F, K, 1, 0);
  // Only valid after OpenBar, which fills in K->draw. The original procedure has to be saved
  // before the next line replaces it, or KnobFeedback would have nothing to call.
  K->feedback = K->draw;
  K->draw = K->fade = &KnobFeedback;
  Effects::Track(K, Effects::FlatHand);
  // The message leaves with the keys pressed during the drag, not with those down now, and with
  // the last mouse position.
  M.keys = K->keysum;
  M.X = K->X;
  M.Y = K->Y;
  pos = KnobAt(K);
}

void SliderDrag(Slider F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  // Equal limits leave no range to map the knob on, so the upper one is raised by one. The change
  // is made in the slider itself and stays.
  if (F->min == F->max) F->max = F->min + 1;
  if (Drawable(F->W, F->H)) {
    // Size and position are worked out anew from the frame as it is now, so the drag doesn't
    // depend on what the last drawing left in them.
    F->size = Min(F->W, F->H);
    F->pos = Effects::BarPos(x, y, F->W, F->H, F->size, F->min, F->max, F->val);
    TrackKnob(F, R, M, x, y, F->pos);
    // The way back from position to value, with the same size and limits that BarPos was given.
    F->val = Effects::BarValue(x, y, F->W, F->H, F->pos, F->size, F->min, F->max);
  } else {
    TrackKeys(M);  // no track to drag along: the value stays
  }
  // The value is propagated before the command runs, so the command finds the new one in the
  // model. Unlike a button's, this command runs whatever other keys were pressed.
  Propagate(F, &SliderSetModel);
  Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
  M.res = 0;
}

void SliderFrameMsg(Slider F, Display::FrameMsg& M) {
  if (M.res >= 0) return;
  const INTEGER x = static_cast<INTEGER>(F->X + M.x), y = static_cast<INTEGER>(F->Y + M.y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintSlider(F, *D);
    } else if (D->device == Display::screen && WholeOrArea(F, *D) && !(F == Gadgets::askingInFront && D->F == F)) {
      // A request addressed to the slider that Gadgets::askingInFront names is passed over: it is
      // meant for what lies in front of the slider, and drawing the slider again would cover that.
      RestoreSlider(FrameMask(F, *D, x, y), F, x, y, F->W, F->H);
    }
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    ModelUpdate(F, *U, [F] { SliderUpdateModel(F); }, [&] {
      Display::DisplayMsg D = WholeRedraw(F, M);
      SliderFrameMsg(F, D);
    });
  } else if (auto* Ct = AS<Display::ControlMsg*>(&M)) {
    // Without a model there is nothing to pass on or to read, so the message ends here.
    if (F->obj == nullptr) return;
    Gadgets::ToModel(F, M);
    // No stamp is compared: reading the same value twice changes nothing.
    if (Ct->id == Display::restore) SliderUpdateModel(F);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (MiddleTrack(F, *I)) SliderDrag(F, *I, x, y);
    else if (!IN(Gadgets::selected, F->state)) Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Models

void InitBoolean(Boolean obj) { obj->handle = &BooleanHandler; }
void InitInteger(Integer obj) {
  obj->handle = &IntegerHandler;
  obj->val = 0;
}
void InitReal(Real obj) {
  obj->handle = &RealHandler;
  obj->val = 0;
}
void InitString(String obj) {
  obj->handle = &StringHandler;
  obj->val[0] = 0;
}

// The four copy routines work alike: Gadgets::CopyObject copies the part common to objects, then
// the value follows. M is handed through because it says how the copy is to be made.
void CopyBoolean(Objects::CopyMsg& M, Boolean from, Boolean to) {
  Gadgets::CopyObject(M, from, to);
  to->val = from->val;
}
void CopyInteger(Objects::CopyMsg& M, Integer from, Integer to) {
  Gadgets::CopyObject(M, from, to);
  to->val = from->val;
}
void CopyReal(Objects::CopyMsg& M, Real from, Real to) {
  Gadgets::CopyObject(M, from, to);
  to->val = from->val;
}
void CopyString(Objects::CopyMsg& M, String from, String to) {
  Gadgets::CopyObject(M, from, to);
  COPY(from->val, to->val);
}

// The type test here, and in the three handlers below, is what makes the unchecked casts in the
// functions of the kind's table valid. An object of another type is ignored.
void BooleanHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (IS<BooleanDesc>(obj)) ModelHandle(kBoolean, obj, M);
}
void IntegerHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (IS<IntegerDesc>(obj)) ModelHandle(kInteger, obj, M);
}
void RealHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (IS<RealDesc>(obj)) ModelHandle(kReal, obj, M);
}
void StringHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (IS<StringDesc>(obj)) ModelHandle(kString, obj, M);
}

// ---------------------------------------------------------------------------
// Shared by the frames

void Field(Objects::Object F, char* name, int cap) {
  // The result is the name of the model's attribute, with "Value" when the frame gives no answer,
  // one that isn't a string, or an empty one. ForceString answers an unset "Field" with an empty
  // string, so a frame without the attribute works on "Value".
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Field", A.name);
  A.class_ = Objects::Inval;
  A.res = -1;
  Send(F, A);
  if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) COPY(A.s, name, cap);
  else COPY("Value", name, cap);
}

// An attribute that was never set is answered with an empty string instead of no answer, so the
// asker can tell a known but empty name from an unknown one.
void ForceString(Display::Frame F, Objects::AttrMsg& M) {
  Gadgets::framehandle(F, M);
  if (M.res < 0) Answer(M, "");
}

// Sends an overlap message without a mask, straight to F. In a button this ends in ButtonMasks,
// which hands it on to the look.
void KillMasks(Display::Frame F) {
  Display3::OverlapMsg O{};
  O.F = nullptr;
  O.dlink = nullptr;
  O.x = O.y = 0;
  O.res = -1;
  O.M = nullptr;
  Send(F, O);
}

void WriteVersion(Files::Rider& R) { Files::WriteNum(R, kSliderVersion); }

// Takes exactly the version that WriteVersion writes; there is no older form for sliders.
void ReadVersion(Files::Rider& R) {
  LONGINT version = 0;
  Files::ReadNum(R, version);
  if (version != kSliderVersion) Refuse(kSliderVersion, " of BasicGadgets cannot read version ", version);
}

// Announces the object only. The value has to have been stored in it before.
void SetValue(Objects::Object obj) { Gadgets::Update(obj); }

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }

// ---------------------------------------------------------------------------
// Button

void InitButton(Button F) {
  F->handle = &ButtonHandler;
  F->W = 40;
  F->H = 30;
  F->popout = true;
  // ButtonFile counts on this preset and the colour below: version 3 data don't contain them, so
  // other presets would change the buttons loaded from such data.
  F->led = true;
  F->ledcol = Display3::red;
  COPY("Button", F->caption);
}

void ButtonAttr(Button F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Caption", "Value", "Popout", "Led", "LedColor", "Color", "SetVal", "YesVal", "Field",
                          "Cmd"})
      M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    ButtonGet(F, M);
  } else if (M.id == Objects::set) {
    ButtonSet(F, M);
  }
}

void CopyButton(Objects::CopyMsg& M, Button from, Button to) {
  Gadgets::CopyFrame(M, from, to);
  COPY(from->caption, to->caption);
  to->val = from->val;
  to->popout = from->popout;
  // The look goes through CopyPtr with the same message, so the copy operation extends to it. The
  // two state masks are not copied, since they belong to the old button's mask; ButtonMasks cuts
  // new ones.
  to->look = AS<Display::Frame>(Gadgets::CopyPtr(M, from->look));
  to->SetVal = from->SetVal;
  to->led = from->led;
  to->ledcol = from->ledcol;
}

// The value goes from the model to the button here, and from the button to the model in
// ButtonSetModel.
void ButtonUpdateModel(Button F) { TwoStateFromModel(F, F->SetVal, F->val); }
void ButtonSetModel(Button F) { TwoStateToModel(F, F->SetVal, F->val); }

BOOLEAN ButtonSetLook(Button F, Display::Frame look) {
  // Both refusals come before the first change, so a refused look stays where it was and the
  // button keeps what it had. look must not be null. A look that contains the button would make
  // drawing and copying go round without end.
  if (Gadgets::Recursive(F, look)) {
    LogText("Not allowed, will cause recursive structures");
    return false;
  }
  // Refused only when button and look are bound to different libraries and the look's library has
  // a name. A look in no library, or in one without a name, may move.
  if (F->lib != nullptr && look->lib != nullptr && F->lib != look->lib && look->lib->name[0] != 0) {
    LogText("Across library movement not allowed");
    return false;
  }
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = look;
  // The look has to leave its present container first, or it would be shown there and in the
  // button.
  Display::Broadcast(C);
  // Binds the look to the button's library, so that the reference ButtonFile writes is made within
  // that library.
  if (F->lib != nullptr) {
    Objects::BindMsg B{};
    B.lib = F->lib;
    Send(look, B);
  }
  F->look = look;
  // The state masks were not cut for this look. Dropping the button's mask drops them too, and
  // they are made again with the next mask it receives.
  KillMasks(F);
  return true;
}

void ButtonHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Button>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ButtonAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    ButtonFile(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // The lambda runs only for a stamp the button hasn't seen, so a button reached twice in one
    // copy operation is copied once.
    CopyByStamp(F, *C, [&] {
      auto* c = new ButtonDesc();
      CopyButton(*C, F, c);
      return c;
    });
  } else if (IS<Objects::BindMsg>(M)) {
    if (Messages::Visited(F, M)) return;  // a look leading back ends here
    Gadgets::framehandle(F, M);
    // The look hangs on the button and is in no container's list, so the message reaches it only
    // if the button passes it on.
    if (F->look != nullptr) Send(F->look, M);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    ButtonLink(F, *L);
  } else if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    ButtonFrameMsg(F, *Fm);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// u, v, uw and uh give the damaged area relative to the button's top left corner, and only the
// look uses them; the rest is drawn in full and clipped by R. The order is from back to front:
// edges, face, caption or look, led, selection pattern.
void RestoreButton(Display3::Mask R, Button F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER u,
                   INTEGER v, INTEGER uw, INTEGER uh, Objects::Object dlink) {
  // Marks such as the mouse pointer have to be off the area before it is painted, or restoring
  // them later would bring back old pixels.
  Tavlin::RemoveMarks(x, y, w, h);
  const LONGINT face = ColorOf(F, Display3::upC);
  Display3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
  // The inner edge shows the state: for a button that is on, the light and dark sides change
  // places and the face looks pushed in.
  if (F->val)
    Display3::Rect3D(R, Display3::downC, Display3::upC, x + 1, y + 1, w - 2, h - 2, 1, Display::replace);
  else
    Display3::Rect3D(R, Display3::topC, Display3::bottomC, x + 1, y + 1, w - 2, h - 2, 1, Display::replace);
  Display3::ReplConst(R, face, x + 2, y + 2, w - 4, h - 4, Display::replace);
  if (F->caption[0] != 0) {
    // Text moves one pixel right and down when the button is on. A caption takes precedence: the
    // look is drawn only when the caption is empty.
    const INTEGER bx = F->val ? x + 3 : x + 2, by = F->val ? y + 1 : y + 2;
    Display3::CenterString(R, Display3::textC, bx, by, w - 4, h - 4, Fonts::Default, F->caption,
                           Display3::textmode);
  } else if (F->look != nullptr) {
    Display::Frame L = F->look;
    // Centres the look. A 10 by 10 look in a 40 by 30 button at 100, 200 comes to 100 + 20 - 5 =
    // 115 and 200 + 15 - 5 = 210.
    INTEGER lx = static_cast<INTEGER>(x + w / 2 - L->W / 2), ly = static_cast<INTEGER>(y + h / 2 - L->H / 2);
    if (F->val) {
      ++lx;
      --ly;
    }
    // The look gets the mask for the present state before it is drawn, because the two states show
    // it at different places.
    Display3::OverlapMsg O{};
    O.F = L;
    O.res = -1;
    O.M = F->val ? F->pressed : F->released;
    Send(L, O);
    // The damaged area, intersected with the look's place.
    const INTEGER ax = static_cast<INTEGER>(x + u), ay = static_cast<INTEGER>(y + h - 1 + v);
    const INTEGER x0 = std::max<INTEGER>(ax, lx), y0 = std::max<INTEGER>(ay, ly);
    const INTEGER x1 = std::min<INTEGER>(ax + uw, lx + L->W), y1 = std::min<INTEGER>(ay + uh, ly + L->H);
    // The upper bounds are exclusive, so equal bounds mean that the damage misses the look, and
    // nothing is sent.
    if (x1 > x0 && y1 > y0) {
      Display::DisplayMsg D{};
      D.device = Display::screen;
      D.id = Display::area;
      D.F = L;
      D.dlink = dlink;
      // The receiver adds its own X and Y to the origin, so they are taken off here and the look
      // lands at lx, ly.
      D.x = static_cast<INTEGER>(lx - L->X);
      D.y = static_cast<INTEGER>(ly - L->Y);
      D.res = -1;
      // The area goes back to the form a request uses, now relative to the look's top left corner.
      // With the look at 115, 210 and a whole redraw this gives u = 0 and v = 210 - 219 = -9, 10
      // wide and 10 high.
      D.u = static_cast<INTEGER>(x0 - lx);
      D.v = static_cast<INTEGER>(y0 - (ly + L->H - 1));
      D.w = static_cast<INTEGER>(x1 - x0);
      D.h = static_cast<INTEGER>(y1 - y0);
      Send(L, D);
    }
  }
  // The led shows only in a button that is on and is painted after caption and look, so it lies on
  // top where they meet.
  if (F->val && F->led) {
    Display3::ReplConst(R, F->ledcol, x + 4, y + h - 7, 10, 3, Display::replace);
    Display3::ReplConst(R, Display3::black, x + 4, y + h - 8, 10, 1, Display::replace);
    Display3::ReplConst(R, Display3::black, x + 14, y + h - 8, 1, 4, Display::replace);
  }
  DrawSelection(R, F, x, y, w, h);
}

// Repeats RestoreButton with each screen measure passed through P. M.x and M.y are taken as the
// printed corner itself; the frame's own X and Y are not added.
void PrintButton(Button F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  const INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H), p1 = P(1);
  Printer3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, w, h, p1, Display::replace);
  if (F->val)
    Printer3::Rect3D(R, Display3::downC, Display3::upC, x + p1, y + p1, w - P(2), h - P(2), p1, Display::replace);
  else
    Printer3::Rect3D(R, Display3::topC, Display3::bottomC, x + p1, y + p1, w - P(2), h - P(2), p1,
                     Display::replace);
  Printer3::ReplConst(R, Display3::upC, x + P(2), y + P(2), w - P(4), h - P(4), Display::replace);
  if (F->caption[0] != 0) {
    const INTEGER bx = F->val ? x + P(3) : x + P(2), by = F->val ? y + p1 : y + P(2);
    Printer3::CenterString(R, Display3::textC, bx, by, w - P(4), h - P(4), Fonts::Default, F->caption,
                           Display3::textmode);
  } else if (F->look != nullptr) {
    Display::Frame L = F->look;
    Display3::OverlapMsg O{};
    O.F = L;
    O.res = -1;
    O.M = F->val ? F->pressed : F->released;
    Send(L, O);
    Display::DisplayMsg D{};
    D.device = Display::printer;
    D.id = Display::full;
    D.dlink = M.dlink;
    D.res = -1;
    // As printing takes absolute coordinates, the look's X and Y are not taken off here as they
    // are on the screen.
    D.x = static_cast<INTEGER>(x + w / 2 - P(L->W / 2) + (F->val ? p1 : 0));
    D.y = static_cast<INTEGER>(y + h / 2 - P(L->H / 2) - (F->val ? p1 : 0));
    Send(L, D);
  }
  if (F->val && F->led) {
    Printer3::ReplConst(R, F->ledcol, x + P(4), y + h - P(7), P(10), P(3), Display::replace);
    Printer3::ReplConst(R, Display3::black, x + P(4), y + h - P(8), P(10), p1, Display::replace);
    Printer3::ReplConst(R, Display3::black, x + P(14), y + h - P(8), p1, P(4), Display::replace);
  }
}

// ---------------------------------------------------------------------------
// Check box

void InitCheckBox(CheckBox F) {
  F->W = 20;
  F->H = 20;
  F->handle = &CheckBoxHandler;
}

void CheckBoxAttr(CheckBox F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Value", "YesVal", "SetVal", "Field", "Cmd", "Color"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Answer(M, "BasicGadgets.NewCheckBox");
    else if (STREQ(M.name, "Value")) AnswerBool(M, F->val);
    else if (STREQ(M.name, "SetVal")) Answer(M, F->SetVal);
    else if (STREQ(M.name, "LineupHY")) Answer(M, DIV<LONGINT>(F->H, 2) - 5);
    else if (STREQ(M.name, "YesVal")) YesValAttr(F, M, F->val);
    else if (STREQ(M.name, "Field") || STREQ(M.name, "Cmd")) ForceString(F, M);
    else if (STREQ(M.name, "Color")) ColorAttr(F, M, Display3::textbackC);
    else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Value")) {
      // A wrong class returns with M.res untouched and so counts as not accepted.
      if (M.class_ != Objects::Bool) return;
      SetBoxValue(F, M.b);
      M.res = 0;
    } else if (STREQ(M.name, "SetVal")) {
      if (M.class_ != Objects::Int) return;
      F->SetVal = Low16(M.i);
      // Makes the box compare the model with its new SetVal.
      if (F->obj != nullptr) Gadgets::Update(F->obj);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

void CopyCheckBox(Objects::CopyMsg& M, CheckBox from, CheckBox to) {
  Gadgets::CopyFrame(M, from, to);
  to->val = from->val;
  to->SetVal = from->SetVal;
}

// From the model to the box; CheckBoxSetModel goes the other way.
void CheckBoxUpdateModel(CheckBox F) { TwoStateFromModel(F, F->SetVal, F->val); }
void CheckBoxSetModel(CheckBox F) { TwoStateToModel(F, F->SetVal, F->val); }

void CheckBoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<CheckBox>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    CheckBoxAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    CheckBoxFile(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyByStamp(F, *C, [&] {
      auto* c = new CheckBoxDesc();
      CopyCheckBox(*C, F, c);
      return c;
    });
  } else if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    // The message's origin is restored whatever happens meanwhile.
    const INTEGER mx = Fm->x, my = Fm->y;
    CheckBoxFrameMsg(F, *Fm);
    Fm->x = mx;
    Fm->y = my;
  } else {
    Gadgets::framehandle(F, M);
  }
}

void RestoreCheckBox(Display3::Mask R, CheckBox F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  const LONGINT fill = ColorOf(F, Display3::textbackC);
  const bool radio = RadioLook(F);
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, fill, x, y, w, h, 1, Display::replace);
  if (F->val && radio) {
    // The radio mark is a raised square set in by three pixels on each side, 14 by 14 in a box of
    // the preset 20 by 20. It grows with the box.
    Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, x + 3, y + 3, w - 6, h - 6, 1,
                           Display::replace);
  } else if (F->val) {
    // The tick is a short upright stroke and a long diagonal, each drawn in white and in black one
    // pixel apart, which gives it relief. Its measures are fixed and made for a 20 by 20 box: the
    // diagonal ends at x + 17, so a larger box keeps a small tick in its lower left corner.
    Display3::ReplConst(R, Display3::white, x + 5, y + 4, 1, 10, Display::replace);
    Display3::ReplConst(R, Display3::black, x + 6, y + 4, 1, 10, Display::replace);
    Display3::Line(R, Display3::white, Display::solid, x + 5, y + 5, x + 17, y + 17, 1, Display::replace);
    Display3::Line(R, Display3::black, Display::solid, x + 5, y + 4, x + 17, y + 16, 1, Display::replace);
  }
  DrawSelection(R, F, x, y, w, h);
}

void PrintCheckBox(CheckBox F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  const INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H), p1 = P(1);
  const LONGINT fill = ColorOf(F, Display3::textbackC);
  Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, fill, x, y, w, h, p1, Display::replace);
  // A box that is off prints as the empty frame just drawn.
  if (!F->val) return;
  if (IS<IntegerDesc>(F->obj)) {
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, x + P(3), y + P(3), w - P(6),
                           h - P(6), p1, Display::replace);
  } else {
    Printer3::ReplConst(R, Display3::white, x + P(5), y + P(4), p1, P(10), Display::replace);
    Printer3::ReplConst(R, Display3::black, x + P(6), y + P(4), p1, P(10), Display::replace);
    Printer3::Line(R, Display3::white, Display::solid, x + P(5), y + P(5), x + P(17), y + P(17), p1,
                   Display::replace);
    Printer3::Line(R, Display3::black, Display::solid, x + P(5), y + P(4), x + P(17), y + P(16), p1,
                   Display::replace);
  }
}

// ---------------------------------------------------------------------------
// Slider

void InitSlider(Slider F) {
  F->min = 0;
  F->max = 100;
  F->val = 50;
  F->W = 30;
  F->H = 60;
  F->handle = &SliderHandler;
  // Agrees with the shorter side of 30 by 60. The drawing sets it again from the real frame.
  F->size = 30;
}

void SliderAttr(Slider F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Min", "Max", "Value", "Field", "Cmd"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Answer(M, "BasicGadgets.NewSlider");
    else if (STREQ(M.name, "Min")) Answer(M, F->min);
    else if (STREQ(M.name, "Max")) Answer(M, F->max);
    else if (STREQ(M.name, "Value")) Answer(M, F->val);
    else if (STREQ(M.name, "LineupHY")) Answer(M, DIV<LONGINT>(F->H, 2) - 5);
    else if (STREQ(M.name, "Field") || STREQ(M.name, "Cmd")) ForceString(F, M);
    else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    const bool listed = STREQ(M.name, "Min") || STREQ(M.name, "Max") || STREQ(M.name, "Value");
    if (!listed) {
      Gadgets::framehandle(F, M);
      return;
    }
    // Limits and value take integers only. They are not compared with one another, so Min and Max
    // can be set in either order.
    if (M.class_ != Objects::Int) return;
    if (STREQ(M.name, "Min")) {
      F->min = M.i;
    } else if (STREQ(M.name, "Max")) {
      F->max = M.i;
    } else {
      F->val = M.i;
      // Only the value goes to the model; the limits belong to this slider alone.
      if (F->obj != nullptr) {
        SliderSetModel(F);
        Gadgets::Update(F->obj);
      }
    }
    M.res = 0;
  }
}

void CopySlider(Objects::CopyMsg& M, Slider from, Slider to) {
  Gadgets::CopyFrame(M, from, to);
  to->min = from->min;
  to->max = from->max;
  to->val = from->val;
  to->pos = from->pos;
  to->size = from->size;
}

// Takes over integers, strings and reals and leaves val alone for other classes or no answer. The
// value isn't held to the range from min to max, which the model knows nothing of.
void SliderUpdateModel(Slider F) {
  if (F->obj == nullptr) return;
  Objects::AttrMsg A{};
  ModelField(F, A);
  if (A.res < 0) return;
  switch (A.class_) {
    case Objects::Int: F->val = A.i; break;
    case Objects::String: Strings::StrToInt(A.s, F->val); break;
    case Objects::Real: F->val = FloorClamped(A.x); break;
    case Objects::LongReal: F->val = FloorClamped(A.y); break;
    default: break;
  }
}

// Sends an integer without asking for the model's class first, and leaves the conversion to the
// model: a value of 42 becomes the text "42" in a string model, while a boolean model refuses it.
void SliderSetModel(Slider F) {
  if (F->obj == nullptr) return;
  Objects::AttrMsg A{};
  A.id = Objects::set;
  Field(F, A.name, sizeof A.name);
  A.class_ = Objects::Int;
  A.i = F->val;
  A.res = -1;
  A.dlink = F->dlink;
  Send(F->obj, A);
}

void SliderHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Slider>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    SliderAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    SliderFile(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyByStamp(F, *C, [&] {
      auto* c = new SliderDesc();
      CopySlider(*C, F, c);
      return c;
    });
  } else if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    SliderFrameMsg(F, *Fm);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void RestoreSlider(Display3::Mask R, Slider F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // The same rule as in SliderDrag: equal limits would leave BarPos without a range.
  if (F->min == F->max) F->max = F->min + 1;
  F->size = Min(w, h);
  if (Drawable(w, h)) {
    F->pos = Effects::BarPos(x, y, w, h, F->size, F->min, F->max, F->val);
    Effects::Bar(R, x, y, w, h, F->pos, F->size);
  } else {
    // Too small for a knob to move: only the sunken track.
    Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, 12, x, y, w, h, 1, Display::replace);
  }
  DrawSelection(R, F, x, y, w, h);
}

// Works with local copies of the knob's size and position, so printing doesn't disturb F->size and
// F->pos, which are in screen measures. Equal limits are not repaired here: just the empty track
// is printed.
void PrintSlider(Slider F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  const INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H);
  Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, 12, x, y, w, h, 1, Display::replace);
  if (!Drawable(w, h) || F->min == F->max) return;
  const INTEGER k = Min(w, h);
  const INTEGER pos = Effects::BarPos(x, y, w, h, k, F->min, F->max, F->val);
  if (h < w) {
    const INTEGER l = Min(k, static_cast<INTEGER>(w - 2));
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, pos + 1, y + 1, l, h - 2, 1,
                           Display::replace);
    // The grip, a light and a dark line side by side across the middle of the knob, is left out
    // when the bar is too narrow to show it.
    if (h > P(6)) {
      Printer3::ReplConst(R, Display3::bottomC, pos + l / 2, y + 3, 1, h - 6, Display::replace);
      Printer3::ReplConst(R, Display3::topC, pos + 1 + l / 2, y + 3, 1, h - 6, Display::replace);
    }
  } else {
    const INTEGER l = Min(k, static_cast<INTEGER>(h - 2));
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, x + 1, pos + 1, w - 2, l, 1,
                           Display::replace);
    if (w > P(6)) {
      Printer3::ReplConst(R, Display3::bottomC, x + 3, pos + 1 + l / 2, w - 6, 1, Display::replace);
      Printer3::ReplConst(R, Display3::topC, x + 3, pos + l / 2, w - 6, 1, Display::replace);
    }
  }
}

// ---------------------------------------------------------------------------
// Commands

void Log() { Report::ToLog(W); }

// A command has neither parameters nor a result, so a generator leaves its object in
// Objects::NewObj. The caller has to take it from there before the next generator overwrites it.
void NewBoolean() {
  auto* o = new BooleanDesc();
  o->handle = &BooleanHandler;
  Objects::NewObj = o;
}
void NewInteger() {
  auto* o = new IntegerDesc();
  o->handle = &IntegerHandler;
  Objects::NewObj = o;
}
void NewReal() {
  auto* o = new RealDesc();
  o->handle = &RealHandler;
  Objects::NewObj = o;
}
void NewString() {
  auto* o = new StringDesc();
  InitString(o);
  Objects::NewObj = o;
}

void NewButton() {
  auto* F = new ButtonDesc();
  InitButton(F);
  Objects::NewObj = F;
}
void NewCheckBox() {
  auto* F = new CheckBoxDesc();
  InitCheckBox(F);
  Objects::NewObj = F;
}
void NewSlider() {
  auto* F = new SliderDesc();
  InitSlider(F);
  Objects::NewObj = F;
}

// Makes a radio group of the selected frames: buttons and check boxes with an integer model get 0,
// 1, 2 and so on as SetVal, in the order of the selection.
void SetValues() {
  Display::SelectMsg S{};
  S.id = Display::get;
  S.time = 0;
  S.obj = nullptr;
  S.res = -1;
  Display::Broadcast(S);
  // The time is still zero or less when nothing answered with a selection.
  if (S.time <= 0 || S.obj == nullptr) return;
  INTEGER counter = 0;
  Objects::Object last = nullptr;
  for (Objects::Object o = S.obj; o != nullptr; o = o->slink) {
    INTEGER* setVal = nullptr;
    Objects::Object model = nullptr;
    if (auto* B = AS<Button>(o)) {
      setVal = &B->SetVal;
      model = B->obj;
    } else if (auto* C = AS<CheckBox>(o)) {
      setVal = &C->SetVal;
      model = C->obj;
    }
    // Other gadgets, and frames without an integer model, are passed over without using up a
    // number, so the values stay consecutive.
    if (setVal == nullptr || !IS<IntegerDesc>(model)) continue;
    *setVal = counter++;
    last = model;
  }
  // One announcement after the loop is enough for frames that share this model; each then compares
  // it with its new SetVal.
  if (last != nullptr) Gadgets::Update(last);
}

// Undoes ButtonSetLook for the selected button: the look leaves it and is handed to
// Gadgets::Integrate as a frame of its own. Only the first selected object is considered.
void Break() {
  Display::SelectMsg S{};
  S.id = Display::get;
  S.time = -1;
  S.res = -1;
  Display::Broadcast(S);
  if (S.time <= 0) return;
  auto* B = AS<Button>(S.obj);
  if (B == nullptr || B->look == nullptr) return;
  Display::Frame look = B->look;
  // The references have to go before the update, so that the button is redrawn without its look.
  B->look = nullptr;
  B->pressed = B->released = nullptr;
  Gadgets::Update(B);
  // Selected objects are chained through slink. Cutting the link makes sure that the look goes in
  // alone, without neighbours from an earlier chain.
  look->slink = nullptr;
  Gadgets::Integrate(look);
}

void Body() {
  // done is set before the calls below, so modules that call each other's bodies in a circle come
  // to an end.
  if (done) return;
  done = true;
  Objects::Body();
  Gadgets::Body();
  Display::Body();
  Display3::Body();
  Effects::Body();
  Tavlin::Body();
  Texts::Body();
  Files::Body();
  Printer::Body();
  Printer3::Body();
  Fonts::Body();
  Strings::Body();
  // The writer is made after Texts::Body, on which it depends.
  W = Texts::Writer{};
  Texts::OpenWriter(W);
}

// Finds a command by its name without the module's. Body is handed over with the table, so the
// lookup can set the module up. The generator names answered for "Gen" have to be found here.
PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Log", &Log},
                                   {"NewBoolean", &NewBoolean},
                                   {"NewString", &NewString},
                                   {"NewInteger", &NewInteger},
                                   {"NewReal", &NewReal},
                                   {"SetValues", &SetValues},
                                   {"NewButton", &NewButton},
                                   {"NewCheckBox", &NewCheckBox},
                                   {"NewSlider", &NewSlider},
                                   {"Break", &Break}};
  return CommandLookup(name, &Body, table);
}

// The commands that leave an object in Objects::NewObj; Log, SetValues and Break do not. A new
// generator has to be entered here as well as in the table of Commands.
BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewBoolean", "NewString", "NewInteger", "NewReal",
                                           "NewButton",  "NewCheckBox", "NewSlider"};
  return GeneratorLookup(name, generators);
}

}  // namespace BasicGadgets
