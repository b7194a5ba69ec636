// The value models (Boolean, Integer, Real, String) that hold one value and
// answer it as the attribute "Value", and three frames that show and edit
// them: the button, the check box and the slider. Every frame bound to one
// model reads it again after each announcement, so they all stay in step;
// buttons and check boxes on one Integer model form a radio group.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Files.hpp"
#include "texts/Texts.hpp"

namespace BasicGadgets {

// The models.
struct BooleanDesc : Gadgets::ObjDesc {
  BOOLEAN val = false;
};
struct IntegerDesc : Gadgets::ObjDesc {
  LONGINT val = 0;
};
struct RealDesc : Gadgets::ObjDesc {
  LONGREAL val = 0;
};
struct StringDesc : Gadgets::ObjDesc {
  char val[64] = {};
};
using Boolean = BooleanDesc*;
using Integer = IntegerDesc*;
using Real = RealDesc*;
using String = StringDesc*;

// A button: a caption or a look on a 3D face, popping out or toggling.
struct ButtonDesc : Gadgets::FrameDesc {
  char caption[32] = {};
  BOOLEAN val = false;
  BOOLEAN popout = false;
  INTEGER SetVal = 0;                 // the Integer-model value that means on
  Display::Frame look = nullptr;      // the face when the caption is empty
  BOOLEAN led = false;
  INTEGER ledcol = 0;
  Display3::Mask pressed = nullptr;   // the look's masks, derived, never stored
  Display3::Mask released = nullptr;
};
using Button = ButtonDesc*;

struct CheckBoxDesc : Gadgets::FrameDesc {
  BOOLEAN val = false;
  INTEGER SetVal = 0;
};
using CheckBox = CheckBoxDesc*;

struct SliderDesc : Gadgets::FrameDesc {
  LONGINT min = 0, max = 0, val = 0;
  INTEGER pos = 0;   // the knob's coordinate along the bar at the last drawing or drag
  INTEGER size = 0;  // the knob's extent along the bar
};
using Slider = SliderDesc*;

extern Texts::Writer W;

// Models.
void InitBoolean(Boolean obj);
void InitInteger(Integer obj);
void InitReal(Real obj);
void InitString(String obj);
void CopyBoolean(Objects::CopyMsg& M, Boolean from, Boolean to);
void CopyInteger(Objects::CopyMsg& M, Integer from, Integer to);
void CopyReal(Objects::CopyMsg& M, Real from, Real to);
void CopyString(Objects::CopyMsg& M, String from, String to);
void BooleanHandler(Objects::Object obj, Objects::ObjMsg& M);
void IntegerHandler(Objects::Object obj, Objects::ObjMsg& M);
void RealHandler(Objects::Object obj, Objects::ObjMsg& M);
void StringHandler(Objects::Object obj, Objects::ObjMsg& M);

// Shared by the frames.
void Field(Objects::Object F, char* name, int cap);
void ForceString(Display::Frame F, Objects::AttrMsg& M);
void KillMasks(Display::Frame F);
void WriteVersion(Files::Rider& R);
void ReadVersion(Files::Rider& R);
void SetValue(Objects::Object obj);
INTEGER Min(INTEGER a, INTEGER b);

// Button.
void InitButton(Button F);
void ButtonHandler(Objects::Object obj, Objects::ObjMsg& M);
void ButtonAttr(Button F, Objects::AttrMsg& M);
void CopyButton(Objects::CopyMsg& M, Button from, Button to);
void ButtonUpdateModel(Button F);
void ButtonSetModel(Button F);
BOOLEAN ButtonSetLook(Button F, Display::Frame look);
void RestoreButton(Display3::Mask R, Button F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER u,
                   INTEGER v, INTEGER uw, INTEGER uh, Objects::Object dlink);
void PrintButton(Button F, Display::DisplayMsg& M);

// Check box.
void InitCheckBox(CheckBox F);
void CheckBoxHandler(Objects::Object obj, Objects::ObjMsg& M);
void CheckBoxAttr(CheckBox F, Objects::AttrMsg& M);
void CopyCheckBox(Objects::CopyMsg& M, CheckBox from, CheckBox to);
void CheckBoxUpdateModel(CheckBox F);
void CheckBoxSetModel(CheckBox F);
void RestoreCheckBox(Display3::Mask R, CheckBox F, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintCheckBox(CheckBox F, Display::DisplayMsg& M);

// Slider.
void InitSlider(Slider F);
void SliderHandler(Objects::Object obj, Objects::ObjMsg& M);
void SliderAttr(Slider F, Objects::AttrMsg& M);
void CopySlider(Objects::CopyMsg& M, Slider from, Slider to);
void SliderUpdateModel(Slider F);
void SliderSetModel(Slider F);
void RestoreSlider(Display3::Mask R, Slider F, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintSlider(Slider F, Display::DisplayMsg& M);

// Commands and generators.
void Log();
void NewBoolean();
void NewString();
void NewInteger();
void NewReal();
void SetValues();
void NewButton();
void NewCheckBox();
void NewSlider();
void Break();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace BasicGadgets
