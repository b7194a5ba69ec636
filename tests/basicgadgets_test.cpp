// The value models, buttons, check boxes, sliders and progress meters in the
// test's own process: conversions of "Value", stored forms byte for byte,
// refused versions, several frames on one model, and mouse tracking driven
// by scripts of the headless layer.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Input.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ProgressMeters.hpp"

namespace {

std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string B(int v) { return std::string(1, static_cast<char>(v)); }
std::string Str(const char* s) { return std::string(s) + '\0'; }

int runs;
void RecCmd() { ++runs; }
void RecBody() {}
PROC RecCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &RecCmd}};
  return CommandLookup(name, &RecBody, table);
}

class BasicGadgetsTest : public TextFramesTest {
 protected:
  void Up(const std::string& script = "") {
    Start(script, "System = { InitCommands = { } }\nGadgets = { Aliases = { Integer = BasicGadgets.NewInteger "
                  "Real = BasicGadgets.NewReal String = BasicGadgets.NewString Boolean = BasicGadgets.NewBoolean "
                  "Button = BasicGadgets.NewButton } }\n");
    Gadgets::Body();
    BasicGadgets::Body();
    Runtime::Register("Rec", &RecCommands);
    mark = Tavlin::Log->len;
    runs = 0;
  }
  std::string NewLog() {
    std::string all = Chars(Tavlin::Log);
    std::string s = all.substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  template <typename T>
  static T* Make(const char* gen) {
    return AS<T*>(Gadgets::CreateObject(gen));
  }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  static Objects::AttrMsg SetMsg(const char* name, INTEGER cls) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY(name, M.name);
    M.class_ = cls;
    M.res = -1;
    return M;
  }
  static INTEGER SetInt(Objects::Object o, const char* name, LONGINT i) {
    Objects::AttrMsg M = SetMsg(name, Objects::Int);
    M.i = i;
    o->handle(o, M);
    return M.res;
  }
  static INTEGER SetBool(Objects::Object o, const char* name, BOOLEAN b) {
    Objects::AttrMsg M = SetMsg(name, Objects::Bool);
    M.b = b;
    o->handle(o, M);
    return M.res;
  }
  static INTEGER SetStr(Objects::Object o, const char* name, const char* s) {
    Objects::AttrMsg M = SetMsg(name, Objects::String);
    COPY(s, M.s);
    o->handle(o, M);
    return M.res;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  // Loads the bytes into o and gives how many of them it read.
  static LONGINT Load(Objects::Object o, const std::string& bytes) { return LoadStored(o, bytes); }
  static void Link(Objects::Object o, Objects::Object model) {
    Objects::LinkMsg L{};
    L.id = Objects::set;
    COPY("Model", L.name);
    L.obj = model;
    L.res = -1;
    o->handle(o, L);
  }
  // An announcement of model, delivered to each frame as a broadcast would.
  static void Announce(Objects::Object model, std::initializer_list<Objects::Object> frames) {
    Gadgets::UpdateMsg U{};
    U.obj = model;
    U.res = -1;
    Objects::Stamp(U);
    for (Objects::Object f : frames) {
      U.res = -1;
      f->handle(f, U);
    }
  }
  // The bytes the standard handlers write for an object or frame without lists.
  static std::string ObjectPart() {
    auto* o = new Gadgets::ObjDesc();
    o->handle = Gadgets::objecthandle;
    return Store(o);
  }
  // A middle-key press at x, y on F (its parent's origin 0, 0), tracked
  // through the script the headless layer reads.
  void Press(Gadgets::Frame F, int x, int y, SET keys = SETOF(Input::middle)) {
    Tavlin::InputMsg I{};
    I.id = Tavlin::track;
    I.keys = keys;
    I.X = static_cast<INTEGER>(x);
    I.Y = static_cast<INTEGER>(y);
    I.res = -1;
    F->handle(F, I);
  }
  LONGINT mark = 0;
};

// ---------------------------------------------------------------------------
// Models

TEST_F(BasicGadgetsTest, ValueConversionsByModelAndKind) {
  Up();
  struct Case {
    const char* gen;
    INTEGER cls;
    const char* s;
    LONGINT i;
    LONGREAL y;
    bool taken;
    const char* value;  // the answer as the probe writes it
  } cases[] = {
      {"Integer", Objects::String, "  -42abc", 0, 0, true, "-42"},
      {"Integer", Objects::String, "abc", 0, 0, true, "0"},
      {"Integer", Objects::String, "+7", 0, 0, true, "7"},
      {"Integer", Objects::Real, "", 0, -0.5, true, "-1"},
      {"Integer", Objects::LongReal, "", 0, 3.99, true, "3"},
      {"Integer", Objects::LongReal, "", 0, 1e12, true, "2147483647"},
      {"Integer", Objects::LongReal, "", 0, -1e12, true, "-2147483648"},
      {"Integer", Objects::Bool, "", 0, 0, false, "0"},
      {"Real", Objects::Int, "", 7, 0, true, "7"},
      {"Real", Objects::String, "1.5E2", 0, 0, true, "150"},
      {"Real", Objects::Char, "", 0, 0, false, "0"},
      {"String", Objects::Int, "", -2147483647 - 1, 0, true, "-2147483648"},
      {"String", Objects::Bool, "", 0, 0, false, ""},
      {"Boolean", Objects::Int, "", 1, 0, false, "FALSE"},
      {"Boolean", Objects::String, "Yes", 0, 0, false, "FALSE"},
  };
  for (const Case& c : cases) {
    Objects::Object m = Gadgets::CreateObject(c.gen);
    ASSERT_NE(m, nullptr) << c.gen;
    Objects::AttrMsg S = SetMsg("Value", c.cls);
    COPY(c.s, S.s);
    S.i = c.i;
    S.x = static_cast<REAL>(c.y);
    S.y = c.y;
    m->handle(m, S);
    EXPECT_EQ(S.res >= 0, c.taken) << c.gen << " " << c.s << c.i << c.y;
    Objects::AttrMsg G = Get(m, "Value");
    std::string v;
    char buf[64];
    switch (G.class_) {
      case Objects::Int: v = std::to_string(G.i); break;
      case Objects::LongReal: std::snprintf(buf, sizeof buf, "%.17g", G.y); v = buf; break;
      case Objects::String: v = G.s; break;
      case Objects::Bool: v = G.b ? "TRUE" : "FALSE"; break;
      default: v = "?"; break;
    }
    EXPECT_EQ(v, c.value) << c.gen << " " << c.s << c.i << c.y;
    // A refused set leaves nothing in the attribute list either.
    if (!c.taken) {
      EXPECT_EQ(AS<Gadgets::Object>(m)->attr, nullptr) << c.gen;
    }
  }
  EXPECT_EQ(Get(Gadgets::CreateObject("Real"), "Value").class_, Objects::LongReal);
  EXPECT_EQ(Get(Gadgets::CreateObject("Integer"), "Value").class_, Objects::Int);
}

TEST_F(BasicGadgetsTest, ModelsStoreVersionFourAndReadVersionTwo) {
  Up();
  const std::string part = ObjectPart();
  auto* b = Make<BasicGadgets::BooleanDesc>("Boolean");
  auto* i = Make<BasicGadgets::IntegerDesc>("Integer");
  auto* r = Make<BasicGadgets::RealDesc>("Real");
  auto* s = Make<BasicGadgets::StringDesc>("String");
  b->val = true;
  i->val = -2;
  r->val = 1.5;
  COPY("ab", s->val);
  EXPECT_EQ(Store(b), B(4) + B(1) + part);
  EXPECT_EQ(Store(i), B(4) + LE4(0xFFFFFFFE) + part);
  EXPECT_EQ(Store(r), B(4) + std::string("\0\0\0\0\0\0\xf8\x3f", 8) + part);
  EXPECT_EQ(Store(s), B(4) + Str("ab") + part);
  // Read back into fresh models.
  auto* s2 = Make<BasicGadgets::StringDesc>("String");
  EXPECT_EQ(Load(s2, Store(s)), static_cast<LONGINT>(Store(s).size()));
  EXPECT_STREQ(s2->val, "ab");
  // Version 2: a Boolean is a 16-bit number, TRUE only for 1, and no lists follow.
  const std::string tail = "XYZ";
  auto* b2 = Make<BasicGadgets::BooleanDesc>("Boolean");
  b2->val = true;
  EXPECT_EQ(Load(b2, B(2) + LE2(2) + tail), 3);
  EXPECT_FALSE(b2->val);
  EXPECT_EQ(Load(b2, B(2) + LE2(1) + tail), 3);
  EXPECT_TRUE(b2->val);
  auto* i2 = Make<BasicGadgets::IntegerDesc>("Integer");
  EXPECT_EQ(Load(i2, B(2) + LE4(77) + tail), 5);
  EXPECT_EQ(i2->val, 77);
  // A string too long for the model is cut, the rest skipped to its 0X.
  auto* s3 = Make<BasicGadgets::StringDesc>("String");
  EXPECT_EQ(Load(s3, B(2) + std::string(70, 'x') + '\0' + tail), 72);
  EXPECT_EQ(std::string(s3->val), std::string(63, 'x'));
}

TEST_F(BasicGadgetsTest, RefusedModelVersionsLogHaltAndKeepTheValue) {
  Up();
  struct Case {
    const char* gen;
    const char* line;
  } cases[] = {
      {"Boolean", "Version   4 of boolean cannot read version   3\n"},
      {"Integer", "Version   4 of integer cannot read version   3\n"},
      {"Real", "Version   4 of real cannot read version   3\n"},
      {"String", "Version   4 of string cannot read version   3\n"},
  };
  for (const Case& c : cases) {
    Objects::Object m = Gadgets::CreateObject(c.gen);
    SetStr(m, "Value", "12");
    std::string before = Store(m);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(m, B(3) + LE4(99)), 1) << c.gen;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
    EXPECT_EQ(NewLog(), c.line);
    EXPECT_EQ(Store(m), before) << c.gen;
  }
  // Each line went to the log as it was written; what another writer left in
  // the module's writer goes with the next Log.
  BasicGadgets::Log();
  EXPECT_EQ(NewLog(), "");
  Texts::WriteString(BasicGadgets::W, "pending");
  BasicGadgets::Log();
  EXPECT_EQ(NewLog(), "pending");
  BasicGadgets::Log();
  EXPECT_EQ(NewLog(), "");
}

TEST_F(BasicGadgetsTest, CopiesByStampAndAsTheirOwnKind) {
  Up();
  auto* s = Make<BasicGadgets::StringDesc>("String");
  COPY("v", s->val);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  s->handle(s, C);
  Objects::Object first = C.obj;
  C.obj = nullptr;
  s->handle(s, C);
  EXPECT_EQ(C.obj, first);
  auto* c = AS<BasicGadgets::String>(first);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->val, "v");
  EXPECT_NE(c, s);
}

TEST_F(BasicGadgetsTest, AReaderThatStopsEarlyLeavesTheNextObjectOfALibraryIntact) {
  Up();
  const std::string part = ObjectPart();
  Objects::Library L = Objects::NewLibrary();
  auto* b = Make<BasicGadgets::BooleanDesc>("Boolean");
  auto* i = Make<BasicGadgets::IntegerDesc>("Integer");
  b->val = true;
  i->val = 4711;
  L->PutObj(L, 0, b);
  L->PutObj(L, 1, i);
  Files::File f = Files::New("");
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 0, len);
  // The Boolean's own data in the old form, padded to its stored length: its
  // reader stops after the value, before the padding.
  std::string bytes;
  Files::Rider R{};
  Files::Set(R, f, 0);
  for (LONGINT n = Files::Length(f); n > 0; --n) {
    CHAR c;
    Files::Read(R, c);
    bytes += c;
  }
  const std::string v4 = B(4) + B(1) + part;
  const size_t at = bytes.find(v4);
  ASSERT_NE(at, std::string::npos);
  std::string v2 = B(2) + LE2(1);
  v2 += std::string(v4.size() - v2.size(), '\xff');
  bytes.replace(at, v4.size(), v2);
  Files::File g = Files::New("");
  Files::Set(R, g, 0);
  Files::WriteBytes(R, bytes.data(), static_cast<LONGINT>(bytes.size()));
  Objects::Library M = Objects::NewLibrary();
  Objects::LoadLibrary(M, g, 1, len);  // after the block tag
  Objects::Object o0 = nullptr, o1 = nullptr;
  M->GetObj(M, 0, o0);
  M->GetObj(M, 1, o1);
  auto* b2 = AS<BasicGadgets::Boolean>(o0);
  auto* i2 = AS<BasicGadgets::Integer>(o1);
  ASSERT_NE(b2, nullptr);
  ASSERT_NE(i2, nullptr);
  EXPECT_TRUE(b2->val);
  EXPECT_EQ(b2->attr, nullptr);
  EXPECT_EQ(i2->val, 4711);
}

// ---------------------------------------------------------------------------
// Buttons and check boxes

TEST_F(BasicGadgetsTest, ButtonStoredFormsByLed) {
  Up();
  auto* F = Make<BasicGadgets::ButtonDesc>("Button");
  F->SetVal = 5;
  // LED on in red: version 3, caption, value, pop-out, SetVal, then the look
  // reference and the frame part.
  const std::string v3 = Store(F);
  const std::string head = B(3) + Str("Button") + LE2(0) + LE2(1) + LE2(5);
  ASSERT_GT(v3.size(), head.size());
  EXPECT_EQ(v3.substr(0, head.size()), head);
  const std::string rest = v3.substr(head.size());
  EXPECT_EQ(SetInt(F, "LedColor", 3), 0);
  const std::string v4 = Store(F);
  EXPECT_EQ(v4, B(4) + LE2(1) + LE2(3) + v3.substr(1));
  // A version 3 record keeps the LED of a new button: on, in red.
  auto* G = Make<BasicGadgets::ButtonDesc>("Button");
  EXPECT_EQ(Load(G, v3), static_cast<LONGINT>(v3.size()));
  EXPECT_TRUE(G->led);
  EXPECT_EQ(G->ledcol, Display3::red);
  EXPECT_EQ(G->SetVal, 5);
  EXPECT_EQ(Load(G, v4), static_cast<LONGINT>(v4.size()));
  EXPECT_EQ(G->ledcol, 3);
  // A pop-out button stored on loads off; a caption longer than 31 is cut.
  auto* H = Make<BasicGadgets::ButtonDesc>("Button");
  const std::string longer = B(3) + Str(std::string(40, 'c').c_str()) + LE2(1) + LE2(1) + LE2(0) + rest;
  EXPECT_EQ(Load(H, longer), static_cast<LONGINT>(longer.size()));
  EXPECT_FALSE(H->val);
  EXPECT_EQ(std::string(H->caption), std::string(31, 'c'));
  // Below version 2: refused, nothing more read.
  NewLog();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(H, B(1) + v3.substr(1)), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
  EXPECT_EQ(NewLog(), "Version   4 of buttons cannot read version   1\n");
}

TEST_F(BasicGadgetsTest, CheckBoxAndSliderStoredFormsAndRefusals) {
  Up();
  auto* C = Make<BasicGadgets::CheckBoxDesc>("BasicGadgets.NewCheckBox");
  C->val = true;
  C->SetVal = -1;
  const std::string c3 = Store(C);
  EXPECT_EQ(c3.substr(0, 4), B(3) + B(1) + LE2(0xFFFF));
  auto* C2 = Make<BasicGadgets::CheckBoxDesc>("BasicGadgets.NewCheckBox");
  EXPECT_EQ(Load(C2, c3), static_cast<LONGINT>(c3.size()));
  EXPECT_TRUE(C2->val);
  EXPECT_EQ(C2->SetVal, -1);
  // Version 2 without an Integer model: no SetVal after the frame part.
  const std::string framePart = c3.substr(4);
  EXPECT_EQ(Load(C2, B(2) + LE2(1) + framePart), static_cast<LONGINT>(3 + framePart.size()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(C2, B(4) + c3.substr(1)), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
  EXPECT_EQ(NewLog(), "Version   3 of checkboxes cannot read version   4\n");

  auto* S = Make<BasicGadgets::SliderDesc>("BasicGadgets.NewSlider");
  const std::string s2 = Store(S);
  EXPECT_EQ(s2.substr(0, 13), B(2) + LE4(0) + LE4(100) + LE4(50));
  // A version 1 record is reported and still read in the layout of version 2.
  auto* S2 = Make<BasicGadgets::SliderDesc>("BasicGadgets.NewSlider");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(S2, B(1) + LE4(5) + LE4(9) + LE4(7) + s2.substr(13)), static_cast<LONGINT>(s2.size()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
  EXPECT_EQ(NewLog(), "Version   2 of BasicGadgets cannot read version   1\n");
  EXPECT_EQ(S2->min, 5);
  EXPECT_EQ(S2->max, 9);
  EXPECT_EQ(S2->val, 7);
}

TEST_F(BasicGadgetsTest, RadioGroupOfToggleButtonsOnOneIntegerModel) {
  Up();
  Objects::Object m = Gadgets::CreateObject("Integer");
  BasicGadgets::Button b[3];
  for (int k = 0; k < 3; ++k) {
    b[k] = Make<BasicGadgets::ButtonDesc>("Button");
    SetBool(b[k], "Popout", false);
    SetInt(b[k], "SetVal", k);
    Link(b[k], m);
  }
  SetInt(m, "Value", 5);
  Announce(m, {b[0], b[1], b[2]});
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(b[k]->val) << k;
  // Switching the second on writes its SetVal; every button reads the model.
  EXPECT_EQ(SetBool(b[1], "Value", true), 0);
  EXPECT_EQ(Get(m, "Value").i, 1);
  Announce(m, {b[0], b[1], b[2]});
  EXPECT_FALSE(b[0]->val);
  EXPECT_TRUE(b[1]->val);
  EXPECT_FALSE(b[2]->val);
  // Switching it off writes nothing: it reads itself back as on.
  SetBool(b[1], "Value", false);
  EXPECT_EQ(Get(m, "Value").i, 1);
  Announce(m, {b[0], b[1], b[2]});
  EXPECT_TRUE(b[1]->val);
  // A pop-out button takes no "Value" TRUE.
  auto* p = Make<BasicGadgets::ButtonDesc>("Button");
  Objects::AttrMsg S = SetMsg("Value", Objects::Bool);
  S.b = true;
  p->handle(p, S);
  EXPECT_EQ(S.res, 0);
  EXPECT_FALSE(S.b);
  EXPECT_FALSE(p->val);
  // A wrong kind for a listed name stays unanswered and changes nothing.
  EXPECT_LT(SetStr(b[0], "SetVal", "2"), 0);
  EXPECT_EQ(b[0]->SetVal, 0);
  EXPECT_EQ(Get(b[0], "YesVal").class_, Objects::String);
  EXPECT_EQ(Get(b[0], "Cmd").res, 0);
}

TEST_F(BasicGadgetsTest, CheckBoxClicksOnBooleanIntegerAndStringModels) {
  Up("mouse 10 10 M\nmouse 10 10\nmouse 10 10 M\nmouse 10 10\nmouse 10 10 M\nmouse 10 10\n"
     "mouse 10 10 M\nmouse 10 10 ML\nmouse 10 10\n");
  auto* C = Make<BasicGadgets::CheckBoxDesc>("BasicGadgets.NewCheckBox");
  Attributes::SetString(C, "Cmd", "Rec.Cmd");
  Objects::Object bm = Gadgets::CreateObject("Boolean");
  Link(C, bm);
  Press(C, 10, 10);
  EXPECT_TRUE(Get(bm, "Value").b);
  EXPECT_EQ(runs, 1);
  // With an Integer model: on sets the model to SetVal; the box reads it back.
  Objects::Object im = Gadgets::CreateObject("Integer");
  Link(C, im);
  SetInt(C, "SetVal", 2);
  C->val = false;
  Press(C, 10, 10);
  EXPECT_EQ(Get(im, "Value").i, 2);
  Press(C, 10, 10);  // off: writes nothing, reads itself back as on
  EXPECT_EQ(Get(im, "Value").i, 2);
  Announce(im, {C});
  EXPECT_TRUE(C->val);
  EXPECT_EQ(runs, 3);
  // A second key during the press: the value changes, no command runs.
  Objects::Object sm = Gadgets::CreateObject("String");
  Link(C, sm);
  C->val = false;
  Press(C, 10, 10);
  EXPECT_TRUE(C->val);
  EXPECT_EQ(Get(sm, "Value").s[0], 0);
  EXPECT_EQ(runs, 3);
}

TEST_F(BasicGadgetsTest, PopOutButtonReleasedInsideAndOutside) {
  Up("mouse 10 10 M\nmouse 12 12 M\nmouse 12 12\n"
     "mouse 10 10 M\nmouse 90 90 M\nmouse 90 90\n"
     "mouse 10 10 M\nmouse 90 90 M\nmouse 90 90\n");
  auto* F = Make<BasicGadgets::ButtonDesc>("Button");
  Attributes::SetString(F, "Cmd", "Rec.Cmd");
  Objects::Object bm = Gadgets::CreateObject("Boolean");
  Link(F, bm);
  Press(F, 10, 10);
  EXPECT_FALSE(F->val);
  EXPECT_FALSE(Get(bm, "Value").b);
  EXPECT_EQ(runs, 1);
  Press(F, 10, 10);
  EXPECT_FALSE(F->val);
  EXPECT_EQ(runs, 1);
  // An Integer model holding the SetVal keeps the button on: released outside
  // it still runs the command.
  Objects::Object im = Gadgets::CreateObject("Integer");
  Link(F, im);
  Press(F, 10, 10);
  EXPECT_EQ(Get(im, "Value").i, 0);
  EXPECT_EQ(runs, 1);  // announcements reach no frame outside a viewer
}

TEST_F(BasicGadgetsTest, SliderWithEqualBoundsAndModels) {
  Up();
  auto* S = Make<BasicGadgets::SliderDesc>("BasicGadgets.NewSlider");
  EXPECT_EQ(S->W, 30);
  EXPECT_EQ(S->H, 60);
  SetInt(S, "Min", 10);
  SetInt(S, "Max", 10);
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, 200, 200);
  BasicGadgets::RestoreSlider(R, S, 0, 0, S->W, S->H);
  EXPECT_EQ(Get(S, "Max").i, 11);
  EXPECT_LT(SetStr(S, "Min", "3"), 0);
  // Too small a frame draws and never divides by zero.
  BasicGadgets::RestoreSlider(R, S, 0, 0, 30, 31);
  BasicGadgets::RestoreSlider(R, S, 0, 0, 0, 0);
  // A String model is read as a number and written as its text.
  Objects::Object sm = Gadgets::CreateObject("String");
  SetStr(sm, "Value", "42abc");
  Link(S, sm);
  BasicGadgets::SliderUpdateModel(S);
  EXPECT_EQ(S->val, 42);
  S->val = 17;
  BasicGadgets::SliderSetModel(S);
  EXPECT_STREQ(Get(sm, "Value").s, "17");
  // A Boolean model takes no integer and gives none.
  Objects::Object bm = Gadgets::CreateObject("Boolean");
  Link(S, bm);
  BasicGadgets::SliderSetModel(S);
  BasicGadgets::SliderUpdateModel(S);
  EXPECT_EQ(S->val, 17);
  EXPECT_FALSE(Get(bm, "Value").b);
}

TEST_F(BasicGadgetsTest, SelectedFramesAreCoveredWithTheSelectionPattern) {
  Up();
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  auto* b = Make<BasicGadgets::ButtonDesc>("Button");
  auto* c = Make<BasicGadgets::CheckBoxDesc>("BasicGadgets.NewCheckBox");
  auto* s = Make<BasicGadgets::SliderDesc>("BasicGadgets.NewSlider");
  auto draw = [&](bool selected) {
    for (Gadgets::Frame F : {static_cast<Gadgets::Frame>(b), static_cast<Gadgets::Frame>(c),
                             static_cast<Gadgets::Frame>(s)})
      F->state = selected ? SETOF(Gadgets::selected) : 0;
    Display3::ReplConst(R, Display3::black, 0, 0, 300, 100, Display::replace);
    BasicGadgets::RestoreButton(R, b, 10, 10, b->W, b->H, 0, static_cast<INTEGER>(1 - b->H), b->W, b->H, nullptr);
    BasicGadgets::RestoreCheckBox(R, c, 60, 10, c->W, c->H);
    BasicGadgets::RestoreSlider(R, s, 100, 10, s->W, s->H);
  };
  // Counts the white pixels inside each frame.
  auto whites = [&](int x, int w, int h) {
    int n = 0;
    for (int i = x; i < x + w; ++i)
      for (int j = 10; j < 10 + h; ++j) n += Pixel(i, j) == Palette(Display3::white);
    return n;
  };
  draw(false);
  const int b0 = whites(10, b->W, b->H), c0 = whites(60, c->W, c->H), s0 = whites(100, s->W, s->H);
  draw(true);
  EXPECT_GT(whites(10, b->W, b->H), b0);
  EXPECT_GT(whites(60, c->W, c->H), c0);
  EXPECT_GT(whites(100, s->W, s->H), s0);
}

// ---------------------------------------------------------------------------
// Progress meters

TEST_F(BasicGadgetsTest, ProgressMeterAttributesAndLinks) {
  Up();
  ProgressMeters::Body();
  auto* F = Make<ProgressMeters::FrameDesc>("ProgressMeters.NewFrame");
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->W, 202);
  EXPECT_EQ(F->H, Fonts::Default->height + 8);
  EXPECT_EQ(Get(F, "Step").i, 20);
  struct Case {
    INTEGER cls;
    const char* s;
    LONGINT i;
    LONGREAL y;
    LONGINT value;
  } cases[] = {
      {Objects::Int, "", 150, 0, 100},
      {Objects::String, "-3", 0, 0, 0},
      {Objects::Real, "", 0, 42.9, 42},
      {Objects::LongReal, "", 0, 1e15, 100},
  };
  for (const Case& c : cases) {
    Objects::AttrMsg S = SetMsg("Value", c.cls);
    COPY(c.s, S.s);
    S.i = c.i;
    S.x = static_cast<REAL>(c.y);
    S.y = c.y;
    F->handle(F, S);
    EXPECT_EQ(S.res, 0);
    EXPECT_EQ(Get(F, "Value").i, c.value) << c.s << c.i << c.y;
  }
  // Sets that break Min < Max or Step > 0, or have the wrong kind, are refused.
  EXPECT_LT(SetInt(F, "Min", 100), 0);
  EXPECT_LT(SetInt(F, "Max", 0), 0);
  EXPECT_LT(SetInt(F, "Step", 0), 0);
  EXPECT_LT(SetStr(F, "Step", "5"), 0);
  EXPECT_EQ(F->min, 0);
  EXPECT_EQ(F->step, 20);
  EXPECT_EQ(F->attr, nullptr);
  // Linking a model answers success whether or not it gives a value.
  Objects::Object bm = Gadgets::CreateObject("Boolean");
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = bm;
  L.res = -1;
  F->handle(F, L);
  EXPECT_EQ(L.res, 0);
  Objects::Object im = Gadgets::CreateObject("Integer");
  SetInt(im, "Value", 64);
  Link(F, im);
  EXPECT_EQ(F->val, 64);
}

TEST_F(BasicGadgetsTest, ProgressMeterStoredFormAndBadLoadedRanges) {
  Up();
  ProgressMeters::Body();
  auto* F = Make<ProgressMeters::FrameDesc>("ProgressMeters.NewFrame");
  const std::string bytes = Store(F);
  const std::string own = LE2(0) + LE4(0) + LE4(100) + LE4(0) + LE4(20) + LE2(Display3::red) + B(1) + B(1);
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(bytes.size() - own.size()), own);
  const std::string frame = bytes.substr(0, bytes.size() - own.size());
  // Min not below Max and a step of 0: drawn without dividing or looping.
  auto* G = Make<ProgressMeters::FrameDesc>("ProgressMeters.NewFrame");
  testing::internal::CaptureStderr();
  Load(G, frame + LE2(1) + LE4(50) + LE4(50) + LE4(7) + LE4(0) + LE2(3) + B(0) + B(1));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  EXPECT_EQ(G->min, 50);
  EXPECT_EQ(G->step, 0);
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, 400, 200);
  ProgressMeters::Restore(G, R, 0, 0, G->W, G->H, true);
  G->max = 2147483647;
  G->min = -2147483647 - 1;
  G->step = 2147483647;
  ProgressMeters::Restore(G, R, 0, 0, G->W, G->H, true);
  // The whole range at step 1, marks and labels: thinned to the bar's pixels,
  // so drawing ends (it took four billion steps).
  G->step = 1;
  G->marks = true;
  G->labels = true;
  ProgressMeters::Restore(G, R, 0, 0, G->W, G->H, true);
}

}  // namespace
