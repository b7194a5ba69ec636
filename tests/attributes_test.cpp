// Attribute lists and their stored form, access to any object's attributes
// with conversions, and the macro-expanding reader and scanner.
#include <cmath>
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextsFixture.hpp"
#include "texts/Attributes.hpp"
#include "texts/Tavlin.hpp"

namespace {

// The fixture renders attribute lists and scanned tokens as single strings, so a test compares a
// whole list or scan in one expectation. It also saves and restores the macro list around each
// test, because that list is shared state of the module and a leftover macro would change how
// later texts are read.
class AttributesTest : public TextsTest {
 protected:
  // The list head is saved after Body has run, so whatever is registered by then belongs to the
  // state that TearDown returns to.
  void SetUp() override {
    TextsTest::SetUp();
    Attributes::Body();
    registered = Attributes::macros;
  }
  // The macros a test added leave with it.
  void TearDown() override {
    // New macros go to the front of the list, so putting the old head back drops those the test
    // added in one assignment.
    Attributes::macros = registered;
    TextsTest::TearDown();
  }
  Attributes::Macro registered = nullptr;


  // Name and value of every entry, e.g. "B=1;S=abc;".
  static std::string Show(Attributes::Attr list) {
    std::string s;
    for (Attributes::Attr a = list; a != nullptr; a = a->next) {
      s += a->name;
      s += "=";
      // AS gives null for another record type, so the chain picks the branch that fits the entry.
      // An entry of none of the five kinds shows its name with no value, as "O=;". Strings are
      // quoted so that an empty one is visible as ''.
      if (auto* b = AS<Attributes::BoolDesc*>(a)) s += b->value ? "TRUE" : "FALSE";
      else if (auto* t = AS<Attributes::StringDesc*>(a)) s += std::string("'") + t->value + "'";
      else if (auto* i = AS<Attributes::IntDesc*>(a)) s += std::to_string(i->value);
      else if (auto* r = AS<Attributes::RealDesc*>(a)) s += std::to_string(r->value);
      else if (auto* c = AS<Attributes::CharDesc*>(a)) s += std::string("#") + c->value;
      s += ";";
    }
    return s;
  }

  // Every token of T from pos, e.g. "1:Foo 3:12 6:- ".
  static std::string Tokens(Texts::Text T, LONGINT pos = 0) {
    Attributes::Scanner S{};
    Attributes::OpenScanner(S, T, pos);
    std::string out;
    // The limit turns a scan that never reaches the end of the text into a failed comparison
    // instead of an endless loop.
    for (int n = 0; n < 100; ++n) {
      Attributes::Scan(S);
      // The end is tested before anything is written, so the scan that finds nothing more adds no
      // token. A number standing last in the text is still shown, since eot comes with the scan
      // after it.
      if (S.eot) break;
      out += std::to_string(S.class_) + ":";
      // The number before the colon is the token class: 1 name, 2 string, 3 integer, 4 real, 5
      // long real, 6 character, 7 object. Classes without a printable value show the number alone,
      // such as "0: " for a malformed number.
      switch (S.class_) {
        case Texts::Name: case Texts::String: out += S.s; break;
        case Texts::Int: out += std::to_string(S.i); break;
        case Texts::Real: out += std::to_string(S.x); break;
        case Texts::LongReal: out += std::to_string(S.y); break;
        case Texts::Char: out += S.c; break;
        default: break;
      }
      out += " ";
    }
    return out;
  }
};

template <typename T, typename V>
T* Entry(V v) {
  T* e = new T();
  e->value = v;
  return e;
}

// The value of a string entry is a character array, which cannot be assigned, so Entry does not
// serve here and COPY fills it instead.
Attributes::StringDesc* StringEntry(const char* v) {
  auto* e = new Attributes::StringDesc();
  COPY(v, e->value);
  return e;
}

// A record of another kind than the five.
struct OtherDesc : Attributes::AttrDesc {};

TEST_F(AttributesTest, StoredFormOfEveryKind) {
  // Even an empty list is stored as two bytes: the tag "C" and the empty name that ends a list.
  EXPECT_EQ(StoredBytes([](Files::Rider& R) { Attributes::StoreAttributes(R, nullptr); }), std::string("C\0", 2));
  Attributes::Attr list = nullptr;
  Attributes::InsertAttr(list, "B", Entry<Attributes::BoolDesc>(true));
  Attributes::InsertAttr(list, "S", StringEntry("abc"));
  Attributes::InsertAttr(list, "I", Entry<Attributes::IntDesc>(-1));
  Attributes::InsertAttr(list, "R", Entry<Attributes::RealDesc>(0.5));
  Attributes::InsertAttr(list, "C", Entry<Attributes::CharDesc>('x'));
  // After the tag each entry is its name with a zero byte, a kind byte and the value. The integer
  // takes four bytes and the real eight, lowest byte first, so 0.5 ends in E0 3F. The length is
  // given because the literal contains zeros: 1+4+7+7+11+4+1 = 35. "abc" is a separate literal
  // because a, b and c are hex digits and would otherwise extend the \x02 escape.
  const std::string bytes("C"
                          "B\0\x01\x01"
                          "S\0\x02" "abc\0"
                          "I\0\x03\xFF\xFF\xFF\xFF"
                          "R\0\x04\x00\x00\x00\x00\x00\x00\xE0\x3F"
                          "C\0\x06x"
                          "\0",
                          35);
  EXPECT_EQ(StoredBytes([&](Files::Rider& R) { Attributes::StoreAttributes(R, list); }), bytes);
  // The extra bytes show that loading stops right behind the closing empty name: the rider must
  // stand at 35 and not at the end of the data.
  Files::Rider R = ReadingBytes(bytes + "after");
  Attributes::Attr back = nullptr;
  Attributes::LoadAttributes(R, back);
  EXPECT_EQ(Show(back), "B=TRUE;S='abc';I=-1;R=0.500000;C=#x;");
  EXPECT_EQ(Files::Pos(R), 35);
  // Storing what was loaded gives the same bytes.
  EXPECT_EQ(StoredBytes([&](Files::Rider& W) { Attributes::StoreAttributes(W, back); }), bytes);
}

TEST_F(AttributesTest, LoadingOddAndDamagedLists) {
  // Each case pairs the stored bytes with the entries that survive and whether HALT(42) is
  // reported. An unknown tag or kind and missing data are reported, while data that breaks off
  // later ends the list quietly. Entries completed before the trouble are kept and the incomplete
  // one is dropped. Names and strings that are too long are shortened to fit their fields, and
  // reading goes on with the next entry.
  struct Case {
    std::string bytes;
    const char* shown;
    bool halts;
  } cases[] = {
      {std::string("C\0", 2), "", false},
      {std::string("CB\0\x01\x02\0", 6), "B=FALSE;", false},                       // only 1 is TRUE
      {std::string("BName\0Value\0N2\0\0\0", 16), "Name='Value';N2='';", false},  // the older form
      {std::string("X\0", 2), "", true},                                          // unknown tag
      {"", "", true},                                                             // no data at all
      {std::string("CA\0\x03\x05\x00\x00\x00Z\0\x05junk\0", 16), "A=5;", true},    // unknown kind
      {std::string("CA\0\x03\x05\x00\x00\x00Z\0\x04\x01\x02", 13), "A=5;", false}, // cut inside a value
      {std::string("CA\0\x03\x05\x00", 6), "", false},                             // cut in the first
      {std::string("CAbc", 4), "", false},                                        // cut inside a name
      {std::string("CS\0\x02", 4) + std::string(100, 'v') + std::string("\0\0", 2),
       "S='vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv';", false},
      {std::string("C") + std::string(40, 'n') + std::string("\0\x06y\0", 4),
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn=#y;", false},
  };
  for (const Case& c : cases) {
    Files::Rider R = ReadingBytes(c.bytes);
    // The list variable starts non-null, so a load that yields nothing has to clear it. Otherwise
    // the old entry would show up in the comparison.
    Attributes::Attr list = StringEntry("stale");
    // The error output is captured afresh for each case, so a halt in one case is not counted for
    // the next.
    testing::internal::CaptureStderr();
    Attributes::LoadAttributes(R, list);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Show(list), c.shown);
    EXPECT_EQ(err.find("HALT(42)") != std::string::npos, c.halts) << c.shown << err;
  }
}

// An entry of unknown kind is reported and skipped. One with an empty name is skipped too, since
// its name would read back as the end of the list and hide everything behind it. "Z" comes after
// both and must still be stored.
TEST_F(AttributesTest, EntriesThatCannotBeStoredAreLeftOut) {
  Attributes::Attr list = nullptr;
  Attributes::InsertAttr(list, "A", Entry<Attributes::IntDesc>(1));
  Attributes::InsertAttr(list, "O", new OtherDesc());
  Attributes::InsertAttr(list, "", Entry<Attributes::IntDesc>(2));
  Attributes::InsertAttr(list, "Z", Entry<Attributes::CharDesc>('z'));
  testing::internal::CaptureStderr();
  std::string bytes = StoredBytes([&](Files::Rider& R) { Attributes::StoreAttributes(R, list); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bytes, std::string("CA\0\x03\x01\0\0\0Z\0\x06z\0", 13));
  EXPECT_NE(err.find("HALT(42)"), std::string::npos);
  // Copying is less strict than storing: the unnamed entry survives as "=2;", and only the entry
  // of unknown kind is missing.
  Attributes::Attr copy = nullptr;
  testing::internal::CaptureStderr();
  Attributes::CopyAttributes(list, copy);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Show(copy), "A=1;=2;Z=#z;");
}

TEST_F(AttributesTest, ListOperations) {
  Attributes::Attr list = nullptr;
  Attributes::InsertAttr(list, "A", Entry<Attributes::IntDesc>(1));
  Attributes::InsertAttr(list, "B", Entry<Attributes::IntDesc>(2));
  Attributes::InsertAttr(list, "C", Entry<Attributes::IntDesc>(3));
  // Inserting a null entry changes nothing, so no "X" appears in the list below.
  Attributes::InsertAttr(list, "X", nullptr);
  // A name already in the list has its entry replaced in the same place, even by one of another
  // kind. New names go to the end.
  Attributes::InsertAttr(list, "B", StringEntry("two"));
  EXPECT_EQ(Show(list), "A=1;B='two';C=3;");
  Attributes::InsertAttr(list, "D", Entry<Attributes::BoolDesc>(false));
  EXPECT_EQ(Show(list), "A=1;B='two';C=3;D=FALSE;");
  EXPECT_EQ(Attributes::FindAttr("C", list)->next->name, std::string("D"));
  EXPECT_EQ(Attributes::FindAttr("E", list), nullptr);
  // The copy is taken before the deletions, so its unchanged contents show that it has entries of
  // its own.
  Attributes::Attr copy = nullptr;
  Attributes::CopyAttributes(list, copy);
  // The deletions cover the head of the list, where the list variable itself must change, an inner
  // entry, and a name that does not occur, which is ignored.
  Attributes::DeleteAttr(list, "A");
  Attributes::DeleteAttr(list, "C");
  Attributes::DeleteAttr(list, "none");
  EXPECT_EQ(Show(list), "B='two';D=FALSE;");
  EXPECT_EQ(Show(copy), "A=1;B='two';C=3;D=FALSE;");
  EXPECT_NE(Attributes::FindAttr("B", copy), Attributes::FindAttr("B", list));
}

TEST_F(AttributesTest, InsertingAnEntryOfTheListAgainKeepsTheList) {
  Attributes::Attr list = nullptr;
  Attributes::InsertAttr(list, "A", Entry<Attributes::IntDesc>(1));
  Attributes::InsertAttr(list, "B", Entry<Attributes::IntDesc>(2));
  Attributes::InsertAttr(list, "C", Entry<Attributes::IntDesc>(3));
  // Found, changed and put back, as objects update their own attributes.
  auto* b = static_cast<Attributes::IntDesc*>(Attributes::FindAttr("B", list));
  b->value = 20;
  // Here the entry to be replaced and the new one are the same record. Its link must survive the
  // exchange, or "C" would be lost or the list would run in a circle.
  Attributes::InsertAttr(list, "B", b);
  EXPECT_EQ(Show(list), "A=1;B=20;C=3;");
  Attributes::InsertAttr(list, "A", Attributes::FindAttr("A", list));
  EXPECT_EQ(Show(list), "A=1;B=20;C=3;");
  // Renamed onto the name of an earlier entry: it takes that place once.
  Attributes::InsertAttr(list, "A", Attributes::FindAttr("C", list));
  // The entry "C" with value 3 leaves its old place and takes over the name and place of "A",
  // whose value 1 is gone. Had it stayed linked in both places, the list would no longer end.
  EXPECT_EQ(Show(list), "A=3;B=20;");
  // The name passed in is written into the entry. No "Z" exists yet, but the entry is already in
  // the list, so it is renamed where it stands instead of being added at the end.
  Attributes::InsertAttr(list, "Z", Attributes::FindAttr("A", list));
  EXPECT_EQ(Show(list), "Z=3;B=20;");
}

// An object with one attribute "V" held in a fixed class; it refuses values
// of any other class, and answers "Gen".
struct ValueDesc : Objects::ObjDesc {
  // The class reported by a get, and the one class a set must have to be accepted.
  INTEGER cls;
  Objects::AttrMsg value;  // the value fields of the last accepted set
  // Counts accepted sets, which tells a refused set from one that stored an equal value.
  int sets = 0;
};

// A message of another type, another attribute name, or a set of the wrong class leaves M
// untouched. Only an answered request gets res = 0.
void ValueHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* v = static_cast<ValueDesc*>(obj);
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || !STREQ(A->name, "V")) return;
  // A get hands over all value fields, and class_ says which of them counts. The tests can
  // therefore fill several fields and see which one is used.
  if (A->id == Objects::get) {
    A->class_ = v->cls;
    A->i = v->value.i;
    A->x = v->value.x;
    A->y = v->value.y;
    A->c = v->value.c;
    A->b = v->value.b;
    COPY(v->value.s, A->s);
    A->res = 0;
  } else if (A->id == Objects::set && A->class_ == v->cls) {
    v->value.i = A->i;
    v->value.x = A->x;
    v->value.y = A->y;
    v->value.c = A->c;
    v->value.b = A->b;
    COPY(A->s, v->value.s);
    ++v->sets;
    A->res = 0;
  }
}

ValueDesc* NewValue(INTEGER cls) {
  auto* v = new ValueDesc();
  v->handle = &ValueHandler;
  v->cls = cls;
  return v;
}

TEST_F(AttributesTest, GettersConvertFromEveryClass) {
  // Each row is one stored value and what the five getters make of it. Reals become integers by
  // rounding down, so -2.5 gives -3, and values out of range stop at the limits: 1E20 gives
  // INT32_MAX. Booleans read as "Yes" or "No" but not as numbers, so the numeric getters return 0.
  // The long string for 1E20f is that value after rounding to REAL.
  struct Case {
    INTEGER cls;
    const char* s;
    LONGINT i;
    REAL x;
    LONGREAL y;
    CHAR c;
    BOOLEAN b;
    // expected results of GetBool, GetInt, GetReal, GetLongReal, GetString
    BOOLEAN gb;
    LONGINT gi;
    REAL gx;
    LONGREAL gy;
    const char* gs;
  } cases[] = {
      {Objects::String, "12.5", 0, 0, 0, 0, false, false, 12, 12.5f, 12.5, "12.5"},
      {Objects::String, "Yes", 0, 0, 0, 0, false, true, 0, 0, 0, "Yes"},
      {Objects::Int, "", -7, 0, 0, 0, false, false, -7, -7.0f, -7.0, "-7"},
      {Objects::Real, "", 0, -2.5f, 0, 0, false, false, -3, -2.5f, -2.5, "-2.5"},
      {Objects::Real, "", 0, 1E20f, 0, 0, false, false, INT32_MAX, 1E20f, double(1E20f), "1.00000002004088D+020"},
      {Objects::LongReal, "", 0, 0, 0.25, 0, false, false, 0, 0.25f, 0.25, "0.25"},
      {Objects::LongReal, "", 0, 0, -1E300, 0, false, false, INT32_MIN, -INFINITY, -1E300, "-1D+300"},
      {Objects::Char, "", 0, 0, 0, 't', false, true, 0, 0, 0, "t"},
      {Objects::Bool, "", 0, 0, 0, 0, true, true, 0, 0, 0, "Yes"},
      {Objects::Bool, "", 0, 0, 0, 0, false, false, 0, 0, 0, "No"},
  };
  for (const Case& c : cases) {
    ValueDesc* v = NewValue(c.cls);
    COPY(c.s, v->value.s);
    v->value.i = c.i;
    v->value.x = c.x;
    v->value.y = c.y;
    v->value.c = c.c;
    v->value.b = c.b;
    // The results start with values that differ from the expected ones, so a getter that leaves
    // its variable alone is noticed.
    BOOLEAN b = !c.gb;
    LONGINT i = 99;
    REAL x = 99;
    LONGREAL y = 99;
    char s[64] = "old";
    Attributes::GetBool(v, "V", b);
    Attributes::GetInt(v, "V", i);
    Attributes::GetReal(v, "V", x);
    Attributes::GetLongReal(v, "V", y);
    Attributes::GetString(v, "V", s);
    EXPECT_EQ(b, c.gb) << c.cls << " " << c.gs;
    EXPECT_EQ(i, c.gi) << c.cls << " " << c.gs;
    EXPECT_EQ(x, c.gx) << c.cls << " " << c.gs;
    EXPECT_EQ(y, c.gy) << c.cls << " " << c.gs;
    EXPECT_STREQ(s, c.gs) << c.cls;
  }
  // No object, or no answer: the defaults.
  BOOLEAN b = true;
  LONGINT i = 5;
  char s[8] = "x";
  Attributes::GetBool(nullptr, "V", b);
  // This object exists but does not answer to "Other", which must give the same default as having
  // no object.
  Attributes::GetInt(NewValue(Objects::Int), "Other", i);
  Attributes::GetString(nullptr, "V", s);
  EXPECT_FALSE(b);
  EXPECT_EQ(i, 0);
  EXPECT_STREQ(s, "");
  // Three characters leave room for two letters and the closing zero, so "abcdef" must arrive as
  // "ab" without writing past the array.
  char small[3];
  ValueDesc* v = NewValue(Objects::String);
  COPY("abcdef", v->value.s);
  Attributes::GetString(v, "V", small);
  EXPECT_STREQ(small, "ab");
}

// Each block uses an object that accepts a single class. Since ValueHandler refuses all others, a
// value can only arrive if the setter converts it to that class first.
TEST_F(AttributesTest, SettersConvertToTheClassTheObjectKeeps) {
  {
    ValueDesc* v = NewValue(Objects::String);
    Attributes::SetInt(v, "V", -42);
    EXPECT_STREQ(v->value.s, "-42");
    Attributes::SetBool(v, "V", true);
    EXPECT_STREQ(v->value.s, "Yes");
    Attributes::SetReal(v, "V", 0.5f);
    EXPECT_STREQ(v->value.s, "0.5");
    Attributes::SetLongReal(v, "V", 1.5E20);
    EXPECT_STREQ(v->value.s, "1.5D+020");
    // The string field holds 63 characters and the closing zero, so the rest of the 100 is cut
    // off.
    Attributes::SetString(v, "V", std::string(100, 's').c_str());
    EXPECT_EQ(std::string(v->value.s), std::string(63, 's'));
  }
  {
    ValueDesc* v = NewValue(Objects::Int);
    Attributes::SetString(v, "V", " 17");
    EXPECT_EQ(v->value.i, 17);
    // Setting rounds down as the getters do: -1.5 becomes -2, and 7.9 below becomes 7.
    Attributes::SetReal(v, "V", -1.5f);
    EXPECT_EQ(v->value.i, -2);
    Attributes::SetLongReal(v, "V", 7.9);
    EXPECT_EQ(v->value.i, 7);
    // The sets above were counted, so the counter is cleared first. Zero afterwards means that the
    // boolean was refused.
    v->sets = 0;
    Attributes::SetBool(v, "V", true);  // no conversion to integers
    EXPECT_EQ(v->sets, 0);
  }
  {
    ValueDesc* v = NewValue(Objects::Real);
    Attributes::SetInt(v, "V", 3);
    EXPECT_EQ(v->value.x, 3.0f);
    Attributes::SetLongReal(v, "V", 0.1);
    EXPECT_EQ(v->value.x, 0.1f);
    Attributes::SetString(v, "V", "2.25");
    EXPECT_EQ(v->value.x, 2.25f);
  }
  {
    ValueDesc* v = NewValue(Objects::LongReal);
    Attributes::SetInt(v, "V", -3);
    EXPECT_EQ(v->value.y, -3.0);
    Attributes::SetReal(v, "V", 0.5f);
    EXPECT_EQ(v->value.y, 0.5);
    // This is the notation that SetLongReal writes into a string attribute, so such a string can
    // be turned back into a number.
    Attributes::SetString(v, "V", "1.5D+020");
    EXPECT_EQ(v->value.y, 1.5E20);
  }
  {
    ValueDesc* v = NewValue(Objects::Char);
    // A boolean becomes the first letter of "Yes" or "No", and a string likewise gives its first
    // character.
    Attributes::SetBool(v, "V", false);
    EXPECT_EQ(v->value.c, 'N');
    Attributes::SetString(v, "V", "qrs");
    EXPECT_EQ(v->value.c, 'q');
  }
  {
    ValueDesc* v = NewValue(Objects::Bool);
    Attributes::SetString(v, "V", "on");
    EXPECT_TRUE(v->value.b);
    Attributes::SetBool(v, "V", false);
    EXPECT_FALSE(v->value.b);
    v->sets = 0;
    // Integers do not convert to booleans, just as booleans do not convert to integers.
    Attributes::SetInt(v, "V", 1);
    EXPECT_EQ(v->sets, 0);
  }
  // Without an object the call must simply return.
  Attributes::SetInt(nullptr, "V", 1);
}

TEST_F(AttributesTest, WriteAttrWritesTheValueAsText) {
  struct Case {
    INTEGER cls;
    const char* want;
  } cases[] = {{Objects::String, "str"}, {Objects::Int, "-12"}, {Objects::Real, "1.5"},
               {Objects::LongReal, "0.001"}, {Objects::Char, "c"}, {Objects::Bool, "Yes"}, {Objects::Inval, ""}};
  // All value fields are filled, each with its own value, so the text shows that the class alone
  // decides which one is written. Class Inval writes nothing.
  for (const Case& c : cases) {
    ValueDesc* v = NewValue(c.cls);
    COPY("str", v->value.s);
    v->value.i = -12;
    v->value.x = 1.5f;
    v->value.y = 0.001;
    v->value.c = 'c';
    v->value.b = true;
    Texts::Writer W;
    Texts::OpenWriter(W);
    Attributes::WriteAttr(v, "V", W);
    Texts::Text T = NewText();
    Texts::Append(T, W.buf);
    EXPECT_EQ(Chars(T), c.want) << c.cls;
  }
}

TEST_F(AttributesTest, StringsAndTexts) {
  Texts::Text T = nullptr;
  // T is null before the call, so StrToTxt has to create the text itself.
  Attributes::StrToTxt("hello world", T);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Chars(T), "hello world");
  char s[6];
  Attributes::TxtToStr(T, s);
  EXPECT_STREQ(s, "hello");
  char all[32];
  Attributes::TxtToStr(T, all);
  EXPECT_STREQ(all, "hello world");
  // The array still holds "hello world", so a missing text must actively clear it. The empty text
  // below must give the same result.
  Attributes::TxtToStr(nullptr, all);
  EXPECT_STREQ(all, "");
  Attributes::TxtToStr(NewText(), all);
  EXPECT_STREQ(all, "");
}

TEST_F(AttributesTest, ScannerTokens) {
  // Hex digits count as a number only with a closing H: "12H" is 18, but "12A" is invalid. A sign
  // joins a number only when it directly precedes it. An exponent needs a decimal point, so "1E5"
  // is invalid, and hex values wrap to 32 bits, making 0FFFFFFFFH -1. A string ends at its quote,
  // at a return or at the end of the text. "_" vanishes before a macro character but stands for
  // itself before "a".
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"12H", "3:18 "},
      {"12", "3:12 "},
      {"12A", "0: "},
      {"-x", "6:- 1:x "},
      {"- 5", "6:- 3:5 "},
      {"-12", "3:-12 "},
      {"1.5E2", "4:150.000000 "},
      {"1.5D2", "5:150.000000 "},
      {"-0.25D0", "5:-0.250000 "},
      {"1E5", "0: "},
      {"0FFFFFFFFH", "3:-1 "},
      {"80000000H", "3:-2147483648 "},
      {"-2147483648", "3:-2147483648 "},
      {"1.0E39", "4:-nan "},  // too large for REAL: all bits set
      {"1.0D309", "5:179769000000000006323030492138942643493033036433685336215410983289126434148906289940615299632196609445533816320312774433484859900046491141051651091672734470972759941382582304802812882753059262973637182942535982636884444611376868582636745405553206881859340916340092953230149901406738427651121855107737424232448.000000 "},
      {"1.5E-50", "4:0.000000 "},
      {"Edit.Open x:y /p @q", "1:Edit.Open 1:x:y 1:/p 6:@ 1:q "},
      {". : \x80 \x81x", "6:. 6:: 6:\x80 1:\x81x "},
      {"\"a b\" 'c d' \"open", "2:a b 2:c d 2:open "},
      {"'one\rtwo'", "2:one 1:two 2: "},
      {"~ ^ *", "6:~ 6:^ 6:* "},
      {"_a", "6:_ 1:a "},
      {"_^", "6:^ "},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(TextOf(c.text)), c.tokens) << c.text;
  // Names of more than 127 characters are split.
  std::string name(130, 'n');
  // The 128th letter starts a new token, so 130 letters come out as 127 and 3.
  EXPECT_EQ(Tokens(TextOf(name)), "1:" + std::string(127, 'n') + " 1:nnn ");
  // Numbers of more than 32 digits are refused, without overrunning.
  EXPECT_EQ(Tokens(TextOf(std::string(40, '1') + " 7")), "0: 3:7 ");
  // Digits after the point fall under the same limit. The "7" behind shows that the whole bad
  // number was consumed as one token.
  EXPECT_EQ(Tokens(TextOf("1." + std::string(40, '5') + " 7")), "0: 3:7 ");
  // A real whose value underflows is stored as 0.
  EXPECT_EQ(Tokens(TextOf("1.0D-320")), "5:0.000000 ");
}

TEST_F(AttributesTest, ScannerDeliversEmbeddedObjects) {
  Texts::Text T = NewText();
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "a ");
  Objects::Object obj = NewValue(Objects::Int);
  Texts::WriteObj(W, obj);
  Texts::WriteString(W, " b");
  Texts::Append(T, W.buf);
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, T, 0);
  Attributes::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  Attributes::Scan(S);
  EXPECT_EQ(S.class_, Texts::Object);
  // The scanner must deliver the very object that was written into the text, not a copy.
  EXPECT_EQ(S.obj, obj);
  Attributes::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  EXPECT_STREQ(S.s, "b");
  // Scanning past the last token sets eot and the class Inval, so no stale name remains as the
  // current token.
  Attributes::Scan(S);
  EXPECT_TRUE(S.eot);
  EXPECT_EQ(S.class_, Texts::Inval);
}

// "#" expands to the text "Foo Bar" from position 0; the reset calls are
// counted.
Texts::Text expansion;
// Macros are plain functions without a parameter for data of their own, so the expansion texts and
// this counter are globals that the test sets before it scans.
int resets;
// A macro expands by setting text and the position to start from; leaving text alone declines. A
// call with ch = 0 is no character from the text but the reset.
void HashMacro(CHAR ch, Attributes::Reader&, Texts::Text& text, LONGINT& pos) {
  if (ch == 0) ++resets;
  else if (ch == '#') {
    text = expansion;
    pos = 0;
  }
}
// "%" expands to an empty text.
Texts::Text emptyText;
void PercentMacro(CHAR ch, Attributes::Reader&, Texts::Text& text, LONGINT& pos) {
  if (ch == '%') {
    text = emptyText;
    pos = 0;
  }
}
// "&" expands to a text holding "&" again, without end.
Texts::Text selfText;
void SelfMacro(CHAR ch, Attributes::Reader&, Texts::Text& text, LONGINT& pos) {
  if (ch == '&') {
    text = selfText;
    pos = 0;
  }
}

TEST_F(AttributesTest, MacrosExpandWhileScanning) {
  expansion = TextOf("Foo Bar");
  emptyText = NewText();
  selfText = TextOf("&");
  Attributes::AddMacro('#', &HashMacro);
  Attributes::AddMacro('%', &PercentMacro);
  Attributes::AddMacro('&', &SelfMacro);
  ASSERT_EQ(Attributes::macros->ch, '&');  // the newest first
  resets = 0;
  // After the last character of the expansion, reading goes on behind the "#", so "x" and "~"
  // follow. Tokens opens one scanner, which makes exactly one reset call.
  EXPECT_EQ(Tokens(TextOf("# x ~")), "1:Foo 1:Bar 1:x 6:~ ");
  EXPECT_EQ(resets, 1);
  // An expansion is spliced in without any separator, so it joins the letters on both sides:
  // "aFoo" and "Barb".
  EXPECT_EQ(Tokens(TextOf("a#b")), "1:aFoo 1:Barb ");
  // Macros expand inside single quotes but not inside double quotes.
  EXPECT_EQ(Tokens(TextOf("'#' \"#\"")), "2:Foo Bar 2:# ");
  // "_" makes the next character read as itself, so "#" stays. "%" expands to nothing and leaves
  // no token behind.
  EXPECT_EQ(Tokens(TextOf("_# %y")), "6:# 1:y ");
  // Each empty expansion ends at once and the next "%" follows directly, so the reader must get
  // through several in a row before it finds the end.
  EXPECT_EQ(Tokens(TextOf("%%%%")), "");
  // Endless expansions stop: what is read is bounded and the scan ends.
  std::string t = Tokens(TextOf("& z"));
  EXPECT_NE(t.find("1:z"), std::string::npos) << t;

  // The reader's position is the one in the expansion while it is read.
  Attributes::Reader R = nullptr;
  Attributes::OpenReader(R, TextOf("x#"), 0);
  CHAR ch;
  Attributes::Read(R, ch);
  EXPECT_EQ(ch, 'x');
  Attributes::Read(R, ch);
  EXPECT_EQ(ch, 'F');
  EXPECT_EQ(R->text, expansion);
  EXPECT_EQ(Attributes::Pos(R), 1);
  // One "F" has been read, so six more reads take "oo Bar" and end on the "r".
  for (int k = 0; k < 6; ++k) Attributes::Read(R, ch);
  EXPECT_EQ(ch, 'r');
  Attributes::Read(R, ch);
  EXPECT_EQ(ch, 0);
  EXPECT_TRUE(R->eot);
  // The outer text is current again and no suspended reader is left over. Its end is reported as 0
  // with eot set, and reading further keeps giving 0.
  EXPECT_EQ(R->next, nullptr);
  Attributes::Read(R, ch);
  EXPECT_EQ(ch, 0);
}

TEST_F(AttributesTest, UpArrowWithoutSelectionReadsAsItself) {
  EXPECT_EQ(Tokens(TextOf("^ x")), "6:^ 1:x ");
  // Commands finds a procedure by its name, and a null name stands for the module body.
  EXPECT_EQ(Attributes::Commands("Echo"), &Attributes::Echo);
  EXPECT_EQ(Attributes::Commands(nullptr), &Attributes::Body);
}

// The most recent selection as the display answers it.
Texts::Text selText;
LONGINT selBeg, selEnd;
void AnswerSelection(Display::FrameMsg& M) {
  if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
    // The handler answers only if its time stamp 7 is later than the one already in the message,
    // so the most recent selection wins. With selText null it stays silent, which means no
    // selection.
    if (S->id == Tavlin::get && selText != nullptr && S->time < 7) {
      S->text = selText;
      S->beg = selBeg;
      S->end = selEnd;
      S->time = 7;
    }
  }
}

TEST_F(AttributesTest, UpArrowExpandsToTheSelection) {
  selText = TextOf("Foo Bar baz");
  selBeg = 0;
  selEnd = 7;
  Display::Broadcast = &AnswerSelection;
  // From the start of the selection to the end of its text, then back.
  EXPECT_EQ(Tokens(TextOf("^ x ~")), "1:Foo 1:Bar 1:baz 1:x 6:~ ");
  // Only the first "^" of a reader expands.
  EXPECT_EQ(Tokens(TextOf("^ ^")), "1:Foo 1:Bar 1:baz 6:^ ");
  // The escaped "^" does not use up the one expansion, so the second one still expands.
  EXPECT_EQ(Tokens(TextOf("_^ ^")), "6:^ 1:Foo 1:Bar 1:baz ");
  selBeg = 4;
  // With the start at 4 the expansion is "Bar baz". The "^" in double quotes is plain text and
  // does not use up the expansion, which then happens within the single quotes.
  EXPECT_EQ(Tokens(TextOf("\"a^b\" 'a^b'")), "2:a^b 2:aBar bazb ");
  // Right after a double-quoted string macros expand again.
  EXPECT_EQ(Tokens(TextOf("\"a\"^ x")), "2:a 1:Bar 1:baz 1:x ");
  selText = nullptr;
  EXPECT_EQ(Tokens(TextOf("^")), "6:^ ");
}

// A reader delivers an object by its number in the library, which here equals the code of a macro
// character. It must therefore look at the library as well as the number before it treats the
// character as a macro.
TEST_F(AttributesTest, EmbeddedObjectsAreNeverMacros) {
  selText = TextOf("Foo Bar baz");
  selBeg = 0;
  Display::Broadcast = &AnswerSelection;
  // Objects numbered like "^" (94) and "_" (95) in a named library.
  Objects::Library L = Objects::NewLibrary();
  COPY("Probe.Lib", L->name);
  Objects::Object up = NewValue(Objects::Int), escape = NewValue(Objects::Int);
  L->PutObj(L, 94, up);
  L->PutObj(L, 95, escape);
  Texts::Text T = NewText();
  Texts::Writer W;
  Texts::OpenWriter(W);
  // The objects come before the real "^" on purpose. If the first were taken for "^" it would use
  // up the expansion, and if the second were taken for "_" it would suppress it. The full
  // expansion afterwards rules out both.
  Texts::WriteObj(W, up);
  Texts::WriteObj(W, escape);
  Texts::WriteString(W, "^ x");
  Texts::Append(T, W.buf);
  EXPECT_EQ(Tokens(T), "7: 7: 1:Foo 1:Bar 1:baz 1:x ");
}

TEST_F(AttributesTest, EchoWritesItsParametersIntoTheLog) {
  Tavlin::Log = NewText();
  // Echo drops one blank after the command name, copies up to "~" or the end of the text, and adds
  // a return. So "  two" keeps its second blank, while the blank before "~" is also written.
  struct Case {
    const char* par;
    const char* log;
  } cases[] = {{" hello ~", "hello \r"}, {"  two", " two\r"}, {"x~y", "x\r"}, {" ^", "^\r"}};
  // The log is never emptied between the cases, so the expected text grows along with it.
  std::string want;
  for (const Case& c : cases) {
    Tavlin::ParList par = new Tavlin::ParRec();
    par->text = TextOf(std::string("Attributes.Echo") + c.par);
    // "Attributes.Echo" has 15 characters, so the parameters start right behind the command name.
    par->pos = 15;
    Tavlin::Par = par;
    Attributes::Echo();
    want += c.log;
    EXPECT_EQ(Chars(Tavlin::Log), want) << c.par;
  }
}

}  // namespace
