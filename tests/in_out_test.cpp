// In and Out: command parameters read item by item from the parameters, the
// selection or the marked text; results written to the log or a text of
// their own.
#include "tests/TextsFixture.hpp"
#include "texts/In.hpp"
#include "texts/Out.hpp"
#include "texts/Tavlin.hpp"

using Texts::Text;

namespace {

// What the display answers in these tests: a selection and a marked frame
// whose model is a text, when they are set.
Text selText;
LONGINT selBeg, selEnd;
Display::Frame marked;
Text markedText;

void HandleMarked(Objects::Object, Objects::ObjMsg& M) {
  if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (L->id == Objects::get && STREQ(L->name, "Model")) {
      L->obj = markedText;
      L->res = 0;
    }
  }
}

void TestBroadcast(Display::FrameMsg& M) {
  if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
    if (selText != nullptr && S->id == Tavlin::get) {
      S->text = selText;
      S->beg = selBeg;
      S->end = selEnd;
      S->time = 1;
    }
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (marked != nullptr) {
      L->loc = marked;
      L->res = 0;
    }
  }
}

Text shownText;
char shownTitle[32];
void RecordOpenText(const char* title, Texts::Text T, INTEGER, INTEGER) {
  shownText = T;
  COPY(title, shownTitle);
}

}  // namespace

class InOut : public TextsTest {
 protected:
  void SetUp() override {
    TextsTest::SetUp();
    In::Body();
    Out::Body();
    Display::Broadcast = &TestBroadcast;
    selText = nullptr;
    marked = nullptr;
    Tavlin::Log = NewText();
    Tavlin::OpenText = &RecordOpenText;
  }

  // Makes the parameters of a command the characters after a name.
  static void Params(const std::string& s) {
    Text T = TextOf("Mod.Cmd" + s);
    Tavlin::Par = new Tavlin::ParRec();
    Tavlin::Par->text = T;
    Tavlin::Par->pos = 7;
  }
};

TEST_F(InOut, ReadsItemsOfTheParameters) {
  Params(" 12 -34 40000 1.5 2 Name \"a string\" x");
  In::Open();
  EXPECT_TRUE(In::Done);
  INTEGER a = 0, b = 0;
  In::Int(a);
  In::Int(b);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -34);
  LONGINT l = 0;
  In::LongInt(l);
  EXPECT_EQ(l, 40000);
  REAL x = 0;
  In::Real(x);
  EXPECT_EQ(x, 1.5f);
  LONGREAL y = 0;
  In::LongReal(y);
  EXPECT_EQ(y, 2.0);
  char s[32] = {};
  In::String(s);
  EXPECT_STREQ(s, "Name");
  In::String(s);
  EXPECT_STREQ(s, "a string");
  In::Name(s);
  EXPECT_STREQ(s, "x");
  EXPECT_TRUE(In::Done);
}

TEST_F(InOut, AWrongKindStopsReading) {
  Params(" 40000 7");
  In::Open();
  INTEGER i = 5;
  In::Int(i);
  EXPECT_FALSE(In::Done);
  EXPECT_EQ(i, 5);
  In::Int(i);  // nothing more until the next Open
  EXPECT_EQ(i, 5);
  In::Open();
  LONGINT l = 0;
  In::LongInt(l);
  EXPECT_EQ(l, 40000);

  Params(" \"quoted\"");
  In::Open();
  char s[8] = "keep";
  In::Name(s);
  EXPECT_FALSE(In::Done);
  EXPECT_STREQ(s, "keep");
}

TEST_F(InOut, CharactersAreReadRaw) {
  Params(" a b");
  In::Open();
  std::string got;
  for (int i = 0; i < 4; ++i) {
    CHAR ch = 0;
    In::Char(ch);
    got.push_back(ch);
  }
  EXPECT_EQ(got, " a b");
  EXPECT_TRUE(In::Done);
  CHAR end = 'x';
  In::Char(end);
  EXPECT_EQ(end, 0);
  EXPECT_FALSE(In::Done);
}

TEST_F(InOut, ParametersFromTheSelection) {
  Params(" ^");
  In::Open();
  EXPECT_FALSE(In::Done);
  INTEGER i = 9;
  In::Int(i);
  EXPECT_EQ(i, 9);

  selText = TextOf("x 12 34 56");
  selBeg = 2;
  selEnd = 7;
  In::Open();
  EXPECT_TRUE(In::Done);
  INTEGER a = 0, b = 0, c = 0;
  In::Int(a);
  In::Int(b);
  In::Int(c);  // reading goes on past the end of the selection
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_EQ(c, 56);
  EXPECT_TRUE(In::Done);
}

TEST_F(InOut, ParametersFromTheMarkedText) {
  Params(" * 1");
  In::Open();
  EXPECT_FALSE(In::Done);
  marked = new Display::FrameDesc();
  marked->handle = &HandleMarked;
  markedText = TextOf("77");
  In::Open();
  EXPECT_TRUE(In::Done);
  INTEGER i = 0;
  In::Int(i);
  EXPECT_EQ(i, 77);
}

TEST_F(InOut, OutWritesToTheLogAtOnce) {
  Out::Int(42, 5);
  EXPECT_EQ(Chars(Tavlin::Log), "   42");
  Out::Char('!');
  Out::String(" s");
  Out::Ln();
  Out::Real(1.5f, 10);
  Out::LongReal(1.0, 12);
  EXPECT_EQ(Chars(Tavlin::Log), "   42! s\r  1.50E+00  1.000D+000");
}

TEST_F(InOut, OutOpenMakesATextOfItsOwn) {
  if (TestSupport::RunInNewProcess()) return;  // output goes to that text for the rest of the run
  Text log = Tavlin::Log;
  Out::Open();
  ASSERT_NE(Out::T, log);
  EXPECT_EQ(shownText, Out::T);
  EXPECT_STREQ(shownTitle, "Out.Text");
  Out::String("here");
  EXPECT_EQ(Chars(Out::T), "here");
  EXPECT_EQ(log->len, 0);
  Text first = Out::T;
  shownText = nullptr;
  Out::Open();
  EXPECT_EQ(Out::T, first);
  EXPECT_EQ(shownText, first);
}
