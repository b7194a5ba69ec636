// The password field: what is typed is its value, but the screen, the
// selection, print-outs, attribute listings and its stored form never show it.
#include <string>
#include <vector>

#include "gadgets/Gadgets.hpp"
#include "hypertext/PasswordFields.hpp"
#include "kernel/Input.hpp"
#include "stdgadgets/TextFields.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"

namespace {

// These tests drive a password field from outside, mostly through the messages its handler
// answers. Typed makes a field by its alias and feeds it characters, Get reads one attribute, and
// StoredForm with LoadStored takes the field to bytes and back. Masked drawing is judged against a
// plain text field that holds real stars, so no glyph shape is written down here. SetUp has to
// load the aliases first, because Typed creates the field by that name.
class PasswordFieldsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\nGadgets = { Aliases = { PasswordField = PasswordFields.New } }\n");
    Gadgets::LoadAliases();
    PasswordFields::Body();
  }

  // A password field made through its alias, holding what was typed.
  static PasswordFields::Field Typed(const std::string& typed) {
    auto* F = AS<PasswordFields::Field>(Gadgets::CreateObject("PasswordField"));
    // EXPECT only records a failure, and ASSERT cannot be used in a function that returns a value.
    // Hence the explicit null return, which each test checks again.
    EXPECT_NE(F, nullptr);
    if (F == nullptr) return nullptr;
    F->carpos = 0;
    for (char c : typed) TextFields::ConsumeChar(F, static_cast<CHAR>(c), nullptr);
    return F;
  }

  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    // Starting at -1 lets an answered message be told from an ignored one.
    M.res = -1;
    o->handle(o, M);
    return M;
  }

  static Display3::Mask Screen() {
    Display3::Mask R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, 0, 0, Display::Width, Display::Height);
    return R;
  }

  std::vector<uint32_t> Area(int x, int y, int w, int h) {
    std::vector<uint32_t> px;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) px.push_back(Pixel(i, j));
    return px;
  }
};

// The enumeration callback is a plain function without a context argument, so the names are
// collected in a global that has to be cleared before use.
std::vector<std::string> listed;
void Listed(const char* name) { listed.emplace_back(name); }

TEST_F(PasswordFieldsTest, TheValueIsWhatWasTypedAndAnsweredLikeATextField) {
  auto* F = Typed("s3 cr\xE9t");
  ASSERT_NE(F, nullptr);
  Objects::AttrMsg A = Get(F, "Value");
  EXPECT_EQ(A.class_, Objects::String);
  EXPECT_STREQ(A.s, "s3 cr\xE9t");
  EXPECT_STREQ(Get(F, "Gen").s, "PasswordFields.New");
  // Listings of the attributes show no value, and no initial value is kept.
  listed.clear();
  Objects::AttrMsg E{};
  E.id = Objects::enum_;
  E.Enum = &Listed;
  E.res = -1;
  F->handle(F, E);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Value"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "IniValue"), 1);
  // The copy takes the class and the typed string along, so a real value is offered as the initial
  // value. It is accepted with res 0 and still reads back empty.
  Objects::AttrMsg S = A;
  S.id = Objects::set;
  COPY("IniValue", S.name);
  S.res = -1;
  F->handle(F, S);
  EXPECT_EQ(S.res, 0);
  EXPECT_STREQ(Get(F, "IniValue").s, "");
}

TEST_F(PasswordFieldsTest, TheScreenAndTheSelectionShowAStarForEachCharacter) {
  auto* F = Typed("ab1");
  ASSERT_NE(F, nullptr);
  TextFields::NewTextField();
  auto* G = AS<TextFields::TextField>(Objects::NewObj);
  COPY("***", G->val);
  // G never had a caret set here, so F's is taken away too before pixels are compared.
  F->carpos = -1;
  F->consistent = true;
  Display3::Mask R = Screen();
  TextFields::RestoreTextField(R, F, 10, 10, F->W, F->H, -1);
  const std::vector<uint32_t> masked = Area(10, 10, F->W, F->H);
  TextFields::RestoreTextField(R, G, 10, 10, G->W, G->H, -1);
  EXPECT_TRUE(Area(10, 10, G->W, G->H) == masked);
  // The counter-check: two areas with nothing drawn in them would also be equal.
  COPY("ab1", G->val);
  TextFields::RestoreTextField(R, G, 10, 10, G->W, G->H, -1);
  EXPECT_FALSE(Area(10, 10, G->W, G->H) == masked);
  // The caret stands where the stars end.
  INTEGER cx = 0, cy = 0, sx = 0;
  TextFields::LocatePos(F, 3, cx, cy);
  COPY("***", G->val);
  // In a proportional font "ab1" may end elsewhere than three stars, so the caret must be measured
  // on the mask.
  TextFields::LocatePos(G, 3, sx, cy);
  EXPECT_EQ(cx, sx);
  F->selbeg = 0;
  F->selend = 3;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = 0;
  TextFields::GetSelection(F, T, beg, end, time);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Chars(T), "***");
}

TEST_F(PasswordFieldsTest, StoresAnEmptyValueAndComesBackMasked) {
  auto* F = Typed("hunter2");
  ASSERT_NE(F, nullptr);
  const std::string bytes = StoredForm(F);
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  EXPECT_STREQ(F->val, "hunter2");  // storing leaves the field as it was
  PasswordFields::New();
  auto* L = AS<PasswordFields::Field>(Objects::NewObj);
  LoadStored(L, bytes);
  EXPECT_STREQ(L->val, "");
  EXPECT_EQ(L->mask, PasswordFields::maskChar);
  // Stored as a plain text field, it loads as one with an empty value.
  TextFields::NewTextField();
  Objects::Object plain = Objects::NewObj;
  LoadStored(plain, bytes);
  EXPECT_STREQ(AS<TextFields::TextField>(plain)->val, "");
}

TEST_F(PasswordFieldsTest, ACopyIsAPasswordFieldWithTheValue) {
  auto* F = Typed("pw");
  ASSERT_NE(F, nullptr);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* K = AS<PasswordFields::Field>(C.obj);
  ASSERT_NE(K, nullptr);
  // A copy that kept the value but had the plain field's handler would no longer act as a password
  // field.
  EXPECT_EQ(K->handle, &PasswordFields::Handler);
  EXPECT_EQ(K->mask, PasswordFields::maskChar);
  EXPECT_STREQ(Get(K, "Value").s, "pw");
  EXPECT_EQ(StoredForm(K).find("pw"), std::string::npos);
}

}  // namespace
