// Text fields and captions in the test's own process: attributes, stored
// forms and refused versions, the key table of a text field, commits and
// reverts on models shared by several fields, focus passing with Tab, and
// captions that type, grow, change looks and store their text.
#include <string>
#include <vector>

#include "tests/OpenedNames.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Input.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Links.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string B(int v) { return std::string(1, static_cast<char>(v)); }
std::string Str(const char* s) { return std::string(s) + '\0'; }

// A container that passes frame messages to its children, as containers do.
void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (IS<Display::FrameMsg>(M)) {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) {
      Objects::Object keep = M.dlink;
      M.dlink = F;
      c->handle(c, M);
      M.dlink = keep;
    }
    return;
  }
  Gadgets::framehandle(obj, M);
}

class TextFieldsTest : public TextFramesTest {
 protected:
  void Up(const std::string& script = "") {
    Start(script, "System = { InitCommands = { } }\n");
    Gadgets::Body();
    BasicGadgets::Body();
    TextFields::Body();
    mark = Tavlin::Log->len;
  }
  static TextFields::TextField Field(const char* value = "") {
    TextFields::NewTextField();
    auto* F = AS<TextFields::TextField>(Objects::NewObj);
    COPY(value, F->val);
    return F;
  }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  static INTEGER Set(Objects::Object o, const char* name, INTEGER cls, const char* s, LONGINT i = 0) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY(name, M.name);
    M.class_ = cls;
    COPY(s, M.s);
    M.i = i;
    M.res = -1;
    o->handle(o, M);
    return M.res;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static LONGINT Load(Objects::Object o, const std::string& bytes) { return LoadStored(o, bytes); }
  static void Link(Objects::Object o, Objects::Object model) {
    Objects::LinkMsg L{};
    L.id = Objects::set;
    COPY("Model", L.name);
    L.obj = model;
    L.res = -1;
    o->handle(o, L);
  }
  static void Announce(Objects::Object model, std::initializer_list<Objects::Object> frames) {
    Gadgets::UpdateMsg U{};
    U.obj = model;
    U.res = -1;
    Objects::Stamp(U);
    for (Objects::Object f : frames) f->handle(f, U);
  }
  static void Control(Objects::Object F, INTEGER id) {
    Tavlin::ControlMsg C{};
    C.id = id;
    C.res = -1;
    F->handle(F, C);
  }
  LONGINT mark = 0;
};

TEST_F(TextFieldsTest, NewFieldAnswersItsAttributes) {
  Up();
  auto* F = Field();
  EXPECT_EQ(F->W, 100);
  EXPECT_EQ(F->H, 20);
  EXPECT_EQ(F->col, Display3::textbackC);
  EXPECT_EQ(Get(F, "LineupHY").i, 5);
  for (const char* name : {"Field", "Cmd"}) {
    Objects::AttrMsg A = Get(F, name);
    EXPECT_EQ(A.res, 0) << name;
    EXPECT_EQ(A.class_, Objects::String) << name;
    EXPECT_STREQ(A.s, "") << name;
  }
  // "Value" takes strings only, cut to 63, and touches nothing else.
  EXPECT_EQ(Set(F, "Value", Objects::String, std::string(70, 'v').c_str()), 0);
  EXPECT_EQ(std::string(F->val), std::string(63, 'v'));
  EXPECT_TRUE(F->consistent);
  EXPECT_LT(Set(F, "Value", Objects::Int, "", 5), 0);
  EXPECT_LT(Set(F, "Color", Objects::String, "3"), 0);
  EXPECT_EQ(Set(F, "Color", Objects::Int, "", 0x10003), 0);
  EXPECT_EQ(F->col, 3);
}

TEST_F(TextFieldsTest, StoredFormsOfAllVersions) {
  Up();
  auto* F = Field("abc");
  F->col = 7;
  const std::string bytes = Store(F);
  ASSERT_GT(bytes.size(), 7u);
  EXPECT_EQ(bytes.substr(0, 7), B(4) + Str("abc") + LE2(7));
  const std::string frame = bytes.substr(7);
  struct Case {
    std::string data;
    const char* value;
    INTEGER col;
    bool halts;
  } cases[] = {
      {B(4) + Str("x") + LE2(9) + frame, "x", 9, false},
      {B(3) + Str("y") + LE2(0) + frame, "y", Display3::textbackC, false},
      {B(2) + Str("z") + frame, "z", Display3::textbackC, false},
      {B(7) + Str("w") + LE2(5) + frame, "w", 5, true},
  };
  for (const Case& c : cases) {
    auto* G = Field();
    G->carpos = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(G, c.data), static_cast<LONGINT>(c.data.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("HALT(99)") != std::string::npos, c.halts) << err;
    EXPECT_STREQ(G->val, c.value);
    EXPECT_EQ(G->col, c.col);
    EXPECT_EQ(G->carpos, -1);
  }
}

namespace {

// The redraws the edits ask for: the index of each broadcast update.
std::vector<LONGINT> redraws;
void NoteRedraw(Display::FrameMsg& M) {
  if (auto* U = AS<TextFields::TextFieldUpdateMsg*>(&M)) redraws.push_back(U->beg);
}

// Keeps the display's broadcast on the spy while it lives.
struct RedrawSpy {
  Display::BroadcastProc saved = Display::Broadcast;
  RedrawSpy() {
    redraws.clear();
    Display::Broadcast = &NoteRedraw;
  }
  ~RedrawSpy() { Display::Broadcast = saved; }
};

constexpr LONGINT kNone = -2;  // no redraw at all

}  // namespace

TEST_F(TextFieldsTest, KeyTable) {
  Up();
  struct Case {
    const char* before;
    INTEGER caret, start;
    bool selected, consistent;
    int key;
    const char* after;
    INTEGER caretAfter, startAfter;
    bool consistentAfter;
    LONGINT redraw;  // the update's index, -1 for all of it
  } cases[] = {
      {"abc", 3, 0, false, false, 'd', "abcd", 4, 0, false, 3},
      {"abc", 0, 0, false, true, 'x', "xabc", 1, 0, false, -1},  // a committed value becomes uncommitted
      {"abc", 0, 0, false, true, Tavlin::keyRubout, "abc", 0, 0, true, kNone},  // backspace at 0: nothing
      {"abc", 2, 0, false, false, Tavlin::keyRubout, "ac", 1, 0, false, 1},
      {"abcdef", 2, 2, false, false, Tavlin::keyRubout, "acdef", 1, 1, false, -1},  // backspace scrolls left
      {"abc", 0, 0, false, true, Tavlin::keyBackspace, "abc", 0, 0, true, kNone},  // the other code of it
      {"abc", 2, 0, false, false, Tavlin::keyBackspace, "ac", 1, 0, false, 1},
      {"abc", 3, 0, false, true, Tavlin::keyDelete, "abc", 3, 0, true, kNone},  // delete at the end: nothing
      {"abc", 1, 0, false, false, Tavlin::keyDelete, "ac", 1, 0, false, 1},
      {"abc", 2, 0, false, true, Tavlin::keyHome, "abc", 0, 0, true, 0},  // home moves only
      {"abcdef", 3, 1, false, true, Tavlin::keyHome, "abcdef", 0, 0, true, -1},  // and scrolls back
      {"abc", 0, 0, false, true, Tavlin::keyHome, "abc", 0, 0, true, kNone},
      {"abc", 1, 0, false, true, Tavlin::keyEnd, "abc", 3, 0, true, 1},  // end
      {"abc", 3, 0, false, true, Tavlin::keyEnd, "abc", 3, 0, true, kNone},
      {"abc", 1, 0, false, true, Tavlin::keyRight, "abc", 2, 0, true, 1},
      {"abc", 3, 0, false, true, Tavlin::keyRight, "abc", 3, 0, true, kNone},
      {"abc", 2, 0, false, true, Tavlin::keyLeft, "abc", 1, 0, true, 1},
      {"abcdef", 2, 2, false, true, Tavlin::keyLeft, "abcdef", 1, 1, true, -1},
      {"abc", 0, 0, false, true, Tavlin::keyLeft, "abc", 0, 0, true, kNone},
      {"abc", 1, 0, true, true, Tavlin::keyRight, "abc", 2, 0, true, -1},  // the selection goes
      {"abc", 1, 0, true, false, 'z', "azbc", 2, 0, false, -1},
      {"abc", 1, 0, false, true, 0x03, "abc", 1, 0, true, kNone},  // other control codes are ignored
      {"abc", 3, 0, false, false, 0x83, "abc\x83", 4, 0, false, 3},  // accented letters are typed
  };
  for (const Case& c : cases) {
    auto* F = Field(c.before);
    F->carpos = c.caret;
    F->start = c.start;
    F->consistent = c.consistent;
    F->selbeg = c.selected ? 0 : -1;
    F->selend = c.selected ? 1 : 0;
    RedrawSpy spy;
    TextFields::ConsumeChar(F, CHR(c.key), nullptr);
    const std::string what = std::string(c.before) + " " + std::to_string(c.key);
    EXPECT_STREQ(F->val, c.after) << what;
    EXPECT_EQ(F->carpos, c.caretAfter) << what;
    EXPECT_EQ(F->start, c.startAfter) << what;
    EXPECT_EQ(F->consistent, c.consistentAfter) << what;
    EXPECT_EQ(F->selbeg, c.selected && c.redraw == kNone ? 0 : -1) << what;
    EXPECT_EQ(redraws, c.redraw == kNone ? std::vector<LONGINT>{} : std::vector<LONGINT>{c.redraw}) << what;
  }
  // A full value takes no more characters.
  auto* F = Field(std::string(63, 'q').c_str());
  F->carpos = 63;
  TextFields::ConsumeChar(F, 'r', nullptr);
  EXPECT_EQ(TextFields::Length(F->val), 63);
  // Typing past the right edge scrolls just far enough that the caret stays
  // 3 pixels inside; Enter leaves the scroll as it is, Tab and home go back.
  for (int key : {0x0D, 0x09, 0xA8}) {
    auto* G = Field();
    G->carpos = 0;
    for (int i = 0; i < 40; ++i) TextFields::ConsumeChar(G, 'm', nullptr);
    INTEGER m = 0, x = 0, y = 0, w = 0, h = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, 'm', m, x, y, w, h, pat);
    ASSERT_GT(m, 0);
    INTEGER shown = 0;  // the m's before the caret that leave it left of W - 3
    while (5 + (shown + 1) * m < G->W - 3) ++shown;
    EXPECT_EQ(G->start, 40 - shown);
    INTEGER cx = 0, cy = 0;
    TextFields::LocatePos(G, G->carpos, cx, cy);
    EXPECT_LT(cx, G->W - 3);
    TextFields::ConsumeChar(G, CHR(key), nullptr);
    EXPECT_EQ(G->start, key == 0x0D ? 40 - shown : 0) << key;
  }
}

TEST_F(TextFieldsTest, CommitsAndRevertsOnASharedModel) {
  Up();
  Objects::Object m = Gadgets::CreateObject("BasicGadgets.NewInteger");
  auto* A = Field();
  auto* C = Field();
  Link(A, m);
  Link(C, m);
  Set(m, "Value", Objects::Int, "", 42);
  Announce(m, {A, C});
  EXPECT_STREQ(A->val, "42");
  EXPECT_STREQ(C->val, "42");
  // Typing changes only the field; Enter writes the model, whose announcement
  // makes both fields read it and lose their carets.
  A->carpos = 2;
  C->carpos = 0;
  TextFields::ConsumeChar(A, '7', nullptr);
  EXPECT_FALSE(A->consistent);
  EXPECT_EQ(Get(m, "Value").i, 42);
  TextFields::ConsumeChar(A, 0x0D, nullptr);
  EXPECT_EQ(Get(m, "Value").i, 427);
  Announce(m, {A, C});
  EXPECT_STREQ(C->val, "427");
  EXPECT_EQ(A->carpos, -1);
  EXPECT_EQ(C->carpos, -1);
  EXPECT_TRUE(A->consistent);
  // Neutralise reverts an edit on a model, and commits one without a model.
  A->carpos = 3;
  TextFields::ConsumeChar(A, '1', nullptr);
  Control(A, Tavlin::neutralize);
  Announce(m, {A});
  EXPECT_STREQ(A->val, "427");
  auto* N = Field("ab");
  N->carpos = 2;
  TextFields::ConsumeChar(N, 'c', nullptr);
  Control(N, Tavlin::neutralize);
  EXPECT_STREQ(N->val, "abc");
  EXPECT_TRUE(N->consistent);
  // A boolean model shows as an empty field; "Field" names another attribute.
  Objects::Object b = Gadgets::CreateObject("BasicGadgets.NewBoolean");
  Link(N, b);
  Announce(b, {N});
  EXPECT_STREQ(N->val, "");
  Objects::Object s = Gadgets::CreateObject("BasicGadgets.NewString");
  Set(s, "Other", Objects::String, "kept");
  Attributes::SetString(N, "Field", "Other");
  Link(N, s);
  Announce(s, {N});
  EXPECT_STREQ(N->val, "kept");
}

TEST_F(TextFieldsTest, TabPassesTheCaretRightThenDown) {
  Up();
  auto* box = new Gadgets::FrameDesc();
  box->handle = &BoxHandler;
  auto* from = Field("x");
  auto* right = Field();
  auto* below = Field();
  auto* far = Field();
  from->X = 10, from->Y = 100;
  right->X = 200, right->Y = 100;
  far->X = 400, far->Y = 100;
  below->X = 10, below->Y = 50;
  box->dsc = below;
  below->next = far;
  far->next = right;
  right->next = from;
  from->carpos = 1;
  TextFields::ConsumeChar(from, 0x09, box);
  EXPECT_EQ(from->carpos, -1);
  EXPECT_EQ(right->carpos, 0);
  EXPECT_EQ(far->carpos, -1);
  EXPECT_EQ(below->carpos, -1);
  // From the rightmost field on its level the caret goes down a level.
  right->carpos = -1;
  far->carpos = 0;
  TextFields::ConsumeChar(far, 0x09, box);
  EXPECT_EQ(below->carpos, 0);
  // Without a candidate the caret stays.
  below->carpos = 0;
  TextFields::ConsumeChar(below, 0x09, box);
  EXPECT_EQ(below->carpos, 0);
}

TEST_F(TextFieldsTest, StringOperations) {
  struct Case {
    const char* s;
    INTEGER beg, end;
    const char* after;
  } cases[] = {{"abcde", 1, 4, "ae"}, {"abc", -2, 1, "bc"}, {"abc", 2, 9, "ab"}, {"abc", 2, 1, "abc"}};
  for (const Case& c : cases) {
    char s[64];
    COPY(c.s, s);
    TextFields::Delete(s, c.beg, c.end);
    EXPECT_STREQ(s, c.after) << c.s << c.beg << c.end;
  }
  char s[4] = "ab";
  TextFields::InsertChar(4, s, 9, 'c');
  EXPECT_STREQ(s, "abc");
  TextFields::InsertChar(4, s, 0, 'z');  // full: nothing
  EXPECT_STREQ(s, "abc");
  TextFields::DeleteChar(4, s, -1);
  EXPECT_STREQ(s, "bc");
}

// The screen x inside character i of F's value when F's left edge is at 0.
int CharX(TextFields::TextField F, int i) {
  INTEGER cx = 0, cy = 0;
  TextFields::LocatePos(F, static_cast<INTEGER>(i), cx, cy);
  return cx + 2;
}

Display3::Mask Screen() {
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  return R;
}

TEST_F(TextFieldsTest, RightKeyGesturesSelectCopyAndDelete) {
  Up();
  auto* probe = new TextFields::TextFieldDesc();
  COPY("abcde", probe->val);
  const std::string y = " 10";
  const auto at = [&](int i) { return std::to_string(CharX(probe, i)) + y; };
  Script("mouse " + at(1) + " R\nmouse " + at(3) + " R\nmouse " + at(3) + " RL\nmouse " + at(3) + "\n" +
     "mouse " + at(2) + " R\nmouse " + at(2) + "\n" + "mouse " + at(2) + " R\nmouse " + at(2) + "\n");
  auto* F = Field("abcde");
  ASSERT_GT(CharX(F, 1), CharX(F, 0));
  Display3::Mask R = Screen();
  // Right over the second to fourth characters, then left: deleted.
  TextFields::TrackSelection(R, F, 0, 0);
  EXPECT_STREQ(F->val, "ae");
  EXPECT_EQ(F->carpos, 1);
  EXPECT_FALSE(F->consistent);
  EXPECT_EQ(F->selbeg, -1);
  // A click selects one character; a second click on it selects from the start.
  auto* G = Field("abcde");
  TextFields::TrackSelection(R, G, 0, 0);
  EXPECT_EQ(G->selbeg, 2);
  EXPECT_EQ(G->selend, 3);
  TextFields::TrackSelection(R, G, 0, 0);
  EXPECT_EQ(G->selbeg, 0);
  EXPECT_EQ(G->selend, 3);
  // The selection answers requests with the value as a text of its own.
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = 0;
  TextFields::GetSelection(G, T, beg, end, time);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Chars(T), "abcde");
  EXPECT_EQ(beg, 0);
  EXPECT_EQ(end, 3);
  EXPECT_GT(time, 0);
}

TEST_F(TextFieldsTest, DropsTakeEveryCharacterFromBlankUpAndTab) {
  Up();
  auto* F = Field("ab");
  F->carpos = 1;
  Tavlin::ConsumeMsg C{};
  C.text = TextOf("x\xe4\x01\ty");
  C.beg = 0;
  C.end = C.text->len;
  C.res = -1;
  TextFields::ConsumeText(F, C);
  EXPECT_STREQ(F->val, "ax\xe4\tyb");
  EXPECT_EQ(F->carpos, 5);
  EXPECT_FALSE(F->consistent);
  // A full value takes what fits.
  auto* G = Field(std::string(62, 'g').c_str());
  G->carpos = 62;
  TextFields::ConsumeText(G, C);
  EXPECT_EQ(TextFields::Length(G->val), 63);
}

// ---------------------------------------------------------------------------
// Captions

TEST_F(TextFieldsTest, CaptionsTypeGrowAndChangeLooks) {
  Up();
  TextFields::NewCaption();
  auto* C = AS<TextFields::Caption>(Objects::NewObj);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->W, 5);
  EXPECT_EQ(C->H, 5);
  EXPECT_FALSE(C->focused);
  Objects::NewObj = nullptr;
  TextFields::MakeCaption();
  auto* K = AS<TextFields::Caption>(Objects::NewObj);
  ASSERT_NE(K, nullptr);
  EXPECT_TRUE(K->focused);
  K->Y = 100;
  TextFields::ConsumeCh(K, 'a', Fonts::Default, 15, 0);
  TextFields::Update(K);
  const INTEGER top = static_cast<INTEGER>(K->Y + K->H), oneLine = K->H;
  TextFields::ConsumeCh(K, 0x0D, Fonts::Default, 15, 0);
  TextFields::ConsumeCh(K, 'b', Fonts::Default, 15, 0);
  TextFields::Update(K);
  EXPECT_GT(K->H, oneLine);
  EXPECT_EQ(K->Y + K->H, top);  // grown downwards
  TextFields::ConsumeCh(K, 'c', Fonts::Default, 15, 0);
  TextFields::ConsumeCh(K, Tavlin::keyBackspace, Fonts::Default, 15, 0);
  TextFields::ConsumeCh(K, Tavlin::keyRubout, Fonts::Default, 15, 0);
  EXPECT_EQ(K->text->len, 2);
  TextFields::ConsumeCh(K, 0x01, Fonts::Default, 15, 0);
  EXPECT_EQ(K->text->len, 2);
  // Value, Font and Color.
  EXPECT_EQ(Set(K, "Value", Objects::String, "Hello"), 0);
  EXPECT_STREQ(Get(K, "Value").s, "Hello");
  EXPECT_STREQ(Get(K, "Font").s, Fonts::Default->name);
  EXPECT_EQ(Set(K, "Font", Objects::String, "mixed"), 0);
  EXPECT_EQ(Set(K, "Color", Objects::Int, "", 259), 0);
  Texts::Reader rd;
  Texts::OpenReader(rd, K->text, 0);
  CHAR ch = 0;
  Texts::Read(rd, ch);
  EXPECT_EQ(rd.col, 3);
  EXPECT_LT(Set(K, "Underlined", Objects::String, "Yes"), 0);
  EXPECT_LT(Set(K, "Font", Objects::Int, "", 1), 0);
}

// A copy of a caption has the same text in a text of its own, filled without
// a message to the display, which no frame showing it could want; the
// display's broadcast is there again after.
namespace {
int broadcasts = 0;
void CountBroadcast(Display::FrameMsg&) { ++broadcasts; }
}  // namespace

TEST_F(TextFieldsTest, ACaptionIsCopiedWithoutTellingTheDisplay) {
  Up();
  TextFields::MakeCaption();
  auto* K = AS<TextFields::Caption>(Objects::NewObj);
  ASSERT_NE(K, nullptr);
  ASSERT_EQ(Set(K, "Value", Objects::String, "Copy me"), 0);
  Display::BroadcastProc saved = Display::Broadcast;
  Display::Broadcast = &CountBroadcast;
  broadcasts = 0;
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::shallow;
  K->handle(K, C);
  Display::BroadcastProc after = Display::Broadcast;
  Display::Broadcast = saved;
  auto* copy = AS<TextFields::Caption>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->text, K->text);
  EXPECT_STREQ(Get(copy, "Value").s, "Copy me");
  EXPECT_EQ(broadcasts, 0);
  EXPECT_EQ(after, &CountBroadcast);
}

// Captions inside captions' texts, and captions inside their own: a change
// of the looks reaches the captions inside and ends, also where the texts
// hold each other round.
namespace {

TextFields::Caption CaptionOf(const char* value) {
  TextFields::NewCaption();
  auto* C = AS<TextFields::Caption>(Objects::NewObj);
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (const char* c = value; *c != 0; ++c) Texts::Write(W, *c);
  Texts::Append(C->text, W.buf);
  return C;
}

void Embed(Texts::Text T, Objects::Object obj) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, obj);
  Texts::Write(W, '.');
  Texts::Append(T, W.buf);
}

using Captions = std::vector<TextFields::Caption, traceable_allocator<TextFields::Caption>>;

// Whether every character of T from a font has the font f and, unless col is
// negative, the colour col.
bool AllLook(Texts::Text T, Objects::Library f, int col = -1) {
  Texts::Reader rd;
  Texts::OpenReader(rd, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(rd, ch);
    if (IS<Fonts::FontDesc>(rd.lib) && (rd.lib != f || (col >= 0 && rd.col != col))) return false;
  }
  return true;
}

}  // namespace

TEST_F(TextFieldsTest, LooksReachCaptionsInCaptionsAndEndWhereTheyHoldEachOther) {
  Up();
  Fonts::Font bold = Fonts::This("Tavlin12b.Scn.Fnt");
  ASSERT_NE(bold, nullptr);
  struct Case {
    const char* name;
    Captions (*build)();
  };
  const Case cases[] = {
      {"a caption in its own text",
       [] {
         TextFields::Caption A = CaptionOf("own");
         Embed(A->text, A);
         return Captions{A};
       }},
      {"a caption whose model holds it",
       [] {
         TextFields::Caption A = CaptionOf("");
         Texts::Text T = TextOf("model");
         Embed(T, A);
         Link(A, T);
         return Captions{A};
       }},
      {"two captions, each in the other's text",
       [] {
         TextFields::Caption A = CaptionOf("one"), B = CaptionOf("two");
         Embed(A->text, B);
         Embed(B->text, A);
         return Captions{A, B};
       }},
      {"a caption in a caption in a caption",
       [] {
         TextFields::Caption A = CaptionOf("out"), B = CaptionOf("mid"), C = CaptionOf("in");
         Embed(A->text, B);
         Embed(B->text, C);
         return Captions{A, B, C};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Captions all = c.build();
    TextFields::Caption top = all.front();
    EXPECT_EQ(Set(top, "Font", Objects::String, "Tavlin12b.Scn.Fnt"), 0);
    for (TextFields::Caption C : all) EXPECT_TRUE(AllLook(C->text, bold));
    // A caption answers no "Color": a colour stays with the text it is given to.
    EXPECT_EQ(Set(top, "Color", Objects::Int, "", 3), 0);
    EXPECT_TRUE(AllLook(top->text, bold, 3));
    for (TextFields::Caption C : all) {
      if (C->text != top->text) {
        EXPECT_TRUE(AllLook(C->text, bold, 15));
      }
    }
  }
}

// A nesting deeper than any stored caption reads back changes its looks down
// to the depth that loading and storing keep, says that it left the inner
// ones alone, and ends.
TEST_F(TextFieldsTest, LooksOfCaptionsNestedTooDeeplyStopAtTheLimit) {
  Up();
  Fonts::Font bold = Fonts::This("Tavlin12b.Scn.Fnt");
  ASSERT_NE(bold, nullptr);
  const int depth = 20000;
  Captions chain;
  chain.push_back(CaptionOf("in"));
  for (int i = 1; i < depth; ++i) {
    chain.push_back(CaptionOf("c"));
    Embed(chain.back()->text, chain[i - 1]);
  }
  EXPECT_EQ(Set(chain.back(), "Font", Objects::String, "Tavlin12b.Scn.Fnt"), 0);
  int changed = 0;
  while (changed < depth && AllLook(chain[depth - 1 - changed]->text, bold)) ++changed;
  EXPECT_GE(changed, 100);
  EXPECT_LE(changed, Objects::MaxNesting + 1);
  for (int i = changed; i < depth; ++i) ASSERT_TRUE(AllLook(chain[depth - 1 - i]->text, Fonts::Default)) << i;
  EXPECT_NE(TextFrom(Tavlin::Log, mark).find("nested too deeply"), std::string::npos);
}

// Captions each holding the next one twice: a change of looks tells each
// caption's text once, not twice as often each level down (2^24 times at the
// bottom here), and gives every text the font.
namespace {

struct FontCounter : Objects::ObjDesc {
  int told = 0;
};

void CountFonts(Objects::Object obj, Objects::ObjMsg& M) {
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || !STREQ(A->name, "Font")) return;
  if (A->id == Objects::get) {
    A->class_ = Objects::String;
    A->s[0] = 0;
    A->res = 0;
  } else if (A->id == Objects::set) {
    ++static_cast<FontCounter*>(obj)->told;
    A->res = 0;
  }
}

}  // namespace

TEST_F(TextFieldsTest, LooksTellAnObjectHeldTwiceOnEachLevelOnce) {
  Up();
  Fonts::Font bold = Fonts::This("Tavlin12b.Scn.Fnt");
  ASSERT_NE(bold, nullptr);
  auto* bottom = new FontCounter();
  bottom->handle = &CountFonts;
  Captions chain;
  chain.push_back(CaptionOf("in"));
  Embed(chain.back()->text, bottom);
  for (int i = 1; i < 24; ++i) {
    chain.push_back(CaptionOf("c"));
    Embed(chain.back()->text, chain[size_t(i) - 1]);
    Embed(chain.back()->text, chain[size_t(i) - 1]);
  }
  EXPECT_EQ(Set(chain.back(), "Font", Objects::String, "Tavlin12b.Scn.Fnt"), 0);
  EXPECT_EQ(bottom->told, 1);
  for (TextFields::Caption C : chain) EXPECT_TRUE(AllLook(C->text, bold));
}

// A caption and the text it is shown in: the caption at 100, 100 in a text
// that holds it, or a box holding it, between letters; the text is opened in a
// viewer so that its stretches can be selected.
namespace {

struct Held {
  TextFields::Caption caption;
  Texts::Text text;  // "ab", then the caption or the box, then "cd"
};

Held CaptionInText(bool boxed, const char* value) {
  TextFields::Caption C = CaptionOf(value);
  C->X = 100;
  C->Y = 100;
  C->W = 20;
  C->H = 20;
  Objects::Object inside = C;
  if (boxed) {
    auto* box = new Gadgets::FrameDesc();
    box->handle = &BoxHandler;
    box->dsc = C;
    inside = box;
  }
  Texts::Text T = TextOf("ab");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, inside);
  Texts::WriteString(W, "cd");
  Texts::Append(T, W.buf);
  return Held{C, T};
}

// A track on the caption that starts with the left key alone.
void Track(TextFields::Caption C) {
  Tavlin::InputMsg I{};
  I.id = Tavlin::track;
  I.keys = SETOF(Input::left);
  I.X = static_cast<INTEGER>(C->X + 2);
  I.Y = static_cast<INTEGER>(C->Y + 2);
  I.res = -1;
  C->handle(C, I);
}

// Every character of T with its library, "font" for a font and "obj" for
// anything else.
std::vector<std::string> Looks(Texts::Text T) {
  std::vector<std::string> out;
  Texts::Reader rd;
  Texts::OpenReader(rd, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(rd, ch);
    out.push_back(IS<Fonts::FontDesc>(rd.lib) ? std::string(1, static_cast<char>(ch)) + " font" : "obj");
  }
  return out;
}

}  // namespace

// A caption takes nothing into its text that holds the caption, by the left
// and middle keys on it or as a stretch sent to it while it has the focus:
// the text stays as it was and the log says why. Letters it takes either way.
TEST_F(TextFieldsTest, ACaptionRefusesAStretchThatHoldsItself) {
  Up();
  struct Case {
    const char* name;
    bool gesture;  // left and middle on the caption, or a stretch sent to it
    bool boxed;    // the stretch holds a box holding the caption
    LONGINT beg, end;
    const char* text;  // the caption's text after
    bool refused;
  };
  const Case cases[] = {
      {"left and middle, the caption itself", true, false, 1, 4, "cap", true},
      {"left and middle, a box holding it", true, true, 2, 3, "cap", true},
      {"left and middle, letters only", true, false, 0, 2, "capab", false},
      {"sent, the caption itself", false, false, 2, 3, "cap", true},
      {"sent, a box holding it", false, true, 0, 5, "cap", true},
      {"sent, letters only", false, false, 3, 5, "capcd", false},
  };
  std::string script;
  for (const Case& c : cases) {
    if (c.gesture) script += "mouse 102 102 LM\nmouse 102 102\n";
  }
  Script(script);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held h = CaptionInText(c.boxed, "cap");
    TextFrames::Frame F = Open(h.text);
    const LONGINT logged = Tavlin::Log->len;
    if (c.gesture) {
      TextFrames::SetSelection(F, c.beg, c.end);
      Track(h.caption);
    } else {
      h.caption->focused = true;
      Tavlin::ConsumeMsg M{};
      M.text = h.text;
      M.beg = c.beg;
      M.end = c.end;
      M.res = -1;
      h.caption->handle(h.caption, M);
      EXPECT_EQ(M.res, 0);
    }
    EXPECT_EQ(TextFrom(h.caption->text, 0), c.text);
    for (const std::string& l : Looks(h.caption->text)) EXPECT_NE(l, "obj");
    EXPECT_EQ(TextFrom(Tavlin::Log, logged), c.refused ? "Not allowed, will cause recursive structures\n" : "");
    TextFrames::RemoveSelection(F);
  }
}

// The left and right keys on a caption give the selection the looks of the
// caption's first letter, also where its text begins with an object: the
// selected characters stay the same letters, of that letter's font and colour.
// A caption of objects only has no looks to give.
TEST_F(TextFieldsTest, CopiedLooksAreThoseOfTheCaptionsFirstLetter) {
  Up();
  Fonts::Font bold = Fonts::This("Tavlin12b.Scn.Fnt");
  ASSERT_NE(bold, nullptr);
  Script("mouse 102 102 LR\nmouse 102 102\nmouse 102 102 LR\nmouse 102 102\n");
  Texts::Text T = TextOf("xyz");
  TextFrames::Frame F = Open(T);
  TextFields::Caption C = CaptionOf("");
  C->X = 100;
  C->Y = 100;
  C->W = 20;
  C->H = 20;
  Embed(C->text, CaptionOf("inner"));  // an object, then "."
  Texts::ChangeLooks(C->text, 1, 2, SETOF(Texts::font) | SETOF(Texts::color), bold, 3, 0);
  TextFrames::SetSelection(F, 0, 3);
  Track(C);
  EXPECT_EQ(Looks(T), (std::vector<std::string>{"x font", "y font", "z font"}));
  EXPECT_TRUE(AllLook(T, bold, 3));
  // Objects only: the selection keeps its looks.
  TextFields::Caption O = CaptionOf("");
  O->X = C->X;
  O->Y = C->Y;
  O->W = C->W;
  O->H = C->H;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, CaptionOf("inner"));
  Texts::Append(O->text, W.buf);
  Texts::Text U = TextOf("uv");
  TextFrames::Frame G = Open(U);
  TextFrames::SetSelection(G, 0, 2);
  Track(O);
  EXPECT_EQ(Looks(U), (std::vector<std::string>{"u font", "v font"}));
  EXPECT_TRUE(AllLook(U, Fonts::Default, 15));
}

TEST_F(TextFieldsTest, AnOlderCaptionOpensTheFontItsLibraryNamesByItsPlainName) {
  Up();
  TextFields::NewCaption();
  auto* C = AS<TextFields::Caption>(Objects::NewObj);
  const std::string frame = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    Gadgets::framehandle(C, M);
    R = M.R;
  });
  Objects::FreeLibrary("Tavlin12b.Scn.Fnt");
  TextFields::NewCaption();
  auto* D = AS<TextFields::Caption>(Objects::NewObj);
  D->lib = Objects::NewLibrary();
  const INTEGER key = Links::Atom(D->lib, "../Tavlin12b.Scn.Fnt");
  const std::string bytes = B(3) + B(2) + frame + B(15) + B(0) + B(key & 0xFF) + B((key >> 8) & 0xFF) + "Hi" + B(0);
  OpenedNames opened;
  Load(D, bytes);
  EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
  Texts::Reader R;
  Texts::OpenReader(R, D->text, 0);
  CHAR ch = 0;
  Texts::Read(R, ch);
  EXPECT_EQ(ch, 'H');
  ASSERT_NE(R.lib, nullptr);
  EXPECT_STREQ(R.lib->name, "Tavlin12b.Scn.Fnt");
}

TEST_F(TextFieldsTest, CaptionStoredForms) {
  Up();
  TextFields::NewCaption();
  auto* C = AS<TextFields::Caption>(Objects::NewObj);
  Set(C, "Value", Objects::String, "Label");
  C->underlined = true;
  const std::string bytes = Store(C);
  ASSERT_GT(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), B(5) + B(1) + B(0xF0));
  TextFields::NewCaption();
  auto* D = AS<TextFields::Caption>(Objects::NewObj);
  EXPECT_EQ(Load(D, bytes), static_cast<LONGINT>(bytes.size()));
  EXPECT_STREQ(Get(D, "Value").s, "Label");
  EXPECT_TRUE(D->underlined);
  EXPECT_EQ(D->W, C->W);
  // Version 4 has no underline number: the flag stays as it was.
  TextFields::NewCaption();
  auto* E = AS<TextFields::Caption>(Objects::NewObj);
  const std::string v4 = B(4) + bytes.substr(2);
  EXPECT_EQ(Load(E, v4), static_cast<LONGINT>(v4.size()));
  EXPECT_FALSE(E->underlined);
  EXPECT_STREQ(Get(E, "Value").s, "Label");
  // An unknown version reads nothing more.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(E, B(9) + bytes.substr(1)), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  // A copy has a text of its own with the same characters.
  Objects::CopyMsg M{};
  M.id = Objects::shallow;
  Objects::Stamp(M);
  C->handle(C, M);
  auto* copy = AS<TextFields::Caption>(M.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->text, C->text);
  EXPECT_STREQ(Get(copy, "Value").s, "Label");
  EXPECT_FALSE(copy->focused);
}

}  // namespace
