// Keyboard macros: definition texts with their errors, the store and its
// longest-suffix search, expansions typed into a text gadget, the looks of
// typed characters, and the listing.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "desktops/Desktops.hpp"
#include "tests/TextGadgetsFixture.hpp"
#include "textgadgets/EditKeys.hpp"
#include "textgadgets/TextDocs.hpp"

namespace {

namespace EK = EditKeys;

class EditKeysTest : public TextGadgetsTest {
 protected:
  void SetUp() override {
    TextGadgetsTest::SetUp();
    EK::Body();
    EK::ResetDefs();
    EK::preset = EK::Preset{};
  }
  // Reads a definition text; what the log gained.
  static std::string ReadDefs(const std::string& defs) {
    std::string before = Chars(Tavlin::Log);
    EK::ReadText(TextOf(defs), "t", 0);
    return Chars(Tavlin::Log).substr(before.size());
  }
  static std::string StretchText(Texts::Buffer B) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Buffer c = new Texts::BufDesc;
    Texts::OpenBuf(c);
    Texts::Copy(B, c);
    Texts::Append(T, c);
    return Chars(T);
  }
  // Every definition as "name(items)", sorted by name.
  static std::string Store() {
    std::vector<std::string> all;
    std::vector<EK::Definition, traceable_allocator<EK::Definition>> todo{EK::defs->right};
    while (!todo.empty()) {
      EK::Definition d = todo.back();
      todo.pop_back();
      if (d == nullptr) continue;
      char nm[EK::nameLen];
      EK::Flip(d->key, nm);
      std::string s = std::string(nm) + "(";
      for (EK::Sequence q = d->seq; q != nullptr; q = q->next) {
        if (q != d->seq) s += ' ';
        if (q->kind == EK::builtin) s += std::string("^") + q->cmd;
        else if (q->kind == EK::reference) {
          char r[EK::nameLen];
          EK::Flip(q->def->key, r);
          s += r;
        } else s += "\"" + StretchText(q->stretch) + "\"";
      }
      all.push_back(s + ")");
      todo.push_back(d->left);
      todo.push_back(d->right);
    }
    std::sort(all.begin(), all.end());
    std::string out;
    for (auto& s : all) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  // Hands the keys to F as the loop does ("\n" is a return).
  static void Type(TG0::Frame F, const std::string& keys) {
    for (char k : keys) {
      Tavlin::InputMsg I{};
      I.id = Tavlin::consume;
      I.ch = CHAR(k == '\n' ? 0x0D : k);
      I.fnt = Tavlin::CurFnt;
      I.col = Tavlin::CurCol;
      I.voff = Tavlin::CurOff;
      I.res = -1;
      I.F = nullptr;
      F->handle(F, I);
    }
  }
  // The font names of T's characters, one a character.
  static std::vector<std::string> Fonts(Texts::Text T) {
    std::vector<std::string> v;
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    CHAR c;
    for (LONGINT i = 0; i < T->len; ++i) {
      Texts::Read(R, c);
      v.push_back(R.lib != nullptr ? R.lib->name : "");
    }
    return v;
  }
};

const std::string kOther = "OTHERWISE(^6 \"\\\" ^0)";

TEST_F(EditKeysTest, DefinitionTextsAndTheirErrors) {
  struct Case {
    std::string text;
    std::string log;    // what the read writes into the log
    std::string store;  // the definitions afterwards
    CHAR hot = '\\';
  } cases[] = {
      {"", "", kOther},
      {"\\ #27", "EditKeys reading t\n", kOther, 0x1B},
      {"\\ (", "EditKeys reading t\n  pos  3  hot-key code expected error\n", kOther},
      {"a (", "EditKeys reading t\n  pos  3  ) expected error\n", kOther},
      {"a b", "EditKeys reading t\n  pos  3  ( expected error\n", kOther},
      {"x (y)", "EditKeys reading t\n  pos  5  illegal forward reference error\n", kOther},
      {"x (x)", "EditKeys reading t\n", kOther + " x(x)"},
      {"x (\"ab\" ^0) y (x \"c\nd\" ^1)", "EditKeys reading t\n",
       kOther + " x(\"ab\" ^0) y(x \"c\nd\" ^1)"},
      {"x (\"\")", "EditKeys reading t\n  pos  5  empty stretch error\n", kOther},
      {"x (\"ab", "EditKeys reading t\n  pos  6  Closing quote expected error\n", kOther},
      {std::string(31, 'n') + " ()", "EditKeys reading t\n", kOther + " " + std::string(31, 'n') + "()"},
      {std::string(32, 'n') + " ()", "EditKeys reading t\n  pos  32  name too long error\n", kOther},
      {"#65 ()", "EditKeys reading t\n", "A() " + kOther},
      {"# () #256 (^1)", "EditKeys reading t\n", "(^1) " + kOther},
      {"a() ) )", "EditKeys reading t\n  pos  7  unexpected trailing char.s error\n", kOther},
      {"a() )", "EditKeys reading t\n", kOther + " a()"},  // one stray symbol is accepted
      {"(* a (* nested *) comment **) a()", "EditKeys reading t\n", kOther + " a()"},
      {"(* never closed (* *)", "EditKeys reading t\n  pos  21  comment not closed error\n", kOther},
      {"a(b) b(c)", "EditKeys reading t\n  pos  4  illegal forward reference error\n", kOther},
      {"name(^x)", "EditKeys reading t\n", kOther + " name(^x)"},  // "(" ends a name
      {"name)(^x)", "EditKeys reading t\n  pos  6  ( expected error\n", kOther},
  };
  for (const Case& c : cases) {
    EK::ResetDefs();
    EXPECT_EQ(ReadDefs(c.text), c.log) << c.text;
    EXPECT_EQ(Store(), c.store) << c.text;
    EXPECT_EQ(EK::hotKey, c.hot) << c.text;
  }
  // Two errors five characters apart: counted twice, written once.
  EK::ResetDefs();
  EXPECT_EQ(ReadDefs("a (y z)"), "EditKeys reading t\n  pos  5  illegal forward reference error\n");
  // A failed read loses what earlier reads defined; a good one keeps it and
  // replaces the sequence of a name read again, in the same record.
  EK::ResetDefs();
  ReadDefs("m (\"1\") r (m)");
  char rn[EK::nameLen];
  EK::Definition m = EK::Find("m", rn, false);
  ReadDefs("m (\"2\")");
  EXPECT_EQ(Store(), kOther + " m(\"2\") r(m)");
  EXPECT_EQ(EK::Find("m", rn, false), m);
  EXPECT_EQ(EK::Find("r", rn, false)->seq->def, m);
  ReadDefs("broken (");
  EXPECT_EQ(Store(), kOther);
}

TEST_F(EditKeysTest, TheLongestNameEndingAtTheCaretIsFound) {
  ReadDefs("ab () b () xyzab () q () ba () #27 () aab () zz ()");
  struct Case {
    const char* before;  // the text before the caret
    const char* want;    // the name found, "-" for none
  } cases[] = {
      {"xab", "ab"}, {"xb", "b"}, {"b", "b"}, {"ab", "ab"}, {"aab", "aab"}, {"zaab", "aab"},
      {"xyzab", "xyzab"}, {"yzab", "ab"}, {"c", "-"}, {"", "-"}, {"qba", "ba"}, {"\x1b", "\x1b"},
      {"zzz", "zz"}, {"aq", "q"},
  };
  for (const Case& c : cases) {
    char s[EK::nameLen];
    EK::Flip(c.before, s);
    EK::Definition d = EK::Trigger(s);
    char nm[EK::nameLen] = "-";
    if (d != nullptr) EK::Flip(d->key, nm);
    EXPECT_STREQ(nm, c.want) << c.before;
  }
  // Whatever the order of definition, every name that ends another lies above it.
  EK::ResetDefs();
  const char* names[] = {"c", "bc", "abc", "zabc", "bbc", "xc", "ac", "b", "cb", "abcd"};
  std::string defs;
  for (const char* n : {"zabc", "abc", "cb", "bbc", "abcd", "c", "xc", "b", "ac", "bc"}) defs += std::string(n) + "()";
  ReadDefs(defs);
  for (const char* n : names) {
    char s[EK::nameLen];
    std::string text = std::string("qq") + n;
    EK::Flip(text.c_str(), s);
    EK::Definition d = EK::Trigger(s);
    ASSERT_NE(d, nullptr) << n;
    char nm[EK::nameLen];
    EK::Flip(d->key, nm);
    EXPECT_STREQ(nm, n);
  }
  // The empty name.
  ReadDefs("# (\"e\" ^0)");
  EXPECT_NE(EK::Trigger(""), nullptr);
}

TEST_F(EditKeysTest, ExpansionsTypedIntoATextGadget) {
  ReadDefs(
      "if (\"IF\" ^0) m (\"0\" ^A ^0 \"1\" ^A ^0) q (\"0\" ^A ^0)"
      "b (\"(\" ^0 ^7 \")\" ^0) cr (\"13\" ^1 ^8) ba (\"x\" \"y\" ^0 ^0)"
      "two (b b) call (\"0\" ^A ^B) cc (\"<\" ^C \"EditKeys.Gap\" ^4 ^0)");
  struct Case {
    std::string text, keys;
    std::string want;
    LONGINT caret;
  } cases[] = {
      {"abc", "\\", "abc\\", 4},
      {"", "OTHERWISE\\", "\\", 1},
      {"", "if\\", "IF", 2},
      {"", "elif\\", "elIF", 4},
      {"", "x:y:m\\", "xy", 2},
      {"", "foo x:y:m\\", "foo xy", 6},
      {"", "z \"a b\":q\\", "z a b", 5},
      {"", "z c\"a:b\":m\\", "z ca:b", 6},
      {"", "z \"a:b\"c:m\\", "z \"ab\"c", 7},  // the quotes stand inside the arguments
      {"", "::m\\", "", 0},
      {"", "b\\", "()", 1},
      {"  x", "cr\\", "  x\r  ", 6},
      {"", "ba\\", "yx", 2},  // the stack is last in, first out
      {"", "two\\", "()()", 3},
      {"", "b:call\\", "()", 1},
      {"", "x:\\", "x:\\", 3},
  };
  for (const Case& c : cases) {
    Texts::Text T = TextOf(c.text);
    TextGadgets::Frame F = Show(T, 150);
    TG0::SetCaret(F, T->len);
    Type(F, c.keys);
    std::string want = c.want;
    std::replace(want.begin(), want.end(), '\r', '\n');
    EXPECT_EQ(Chars(T), want) << c.keys;
    EXPECT_EQ(F->caret.pos, c.caret) << c.keys;
    EXPECT_TRUE(F->caretShown) << c.keys;
  }
}

TEST_F(EditKeysTest, ExpansionErrorsLeaveTheTextAsItWas) {
  ReadDefs(
      "x (\"s\") r (r) z (^Z) a (\"3\" ^A) p (^0) t (\"name\" ^1) u (\"nope\" ^B)"
      "c5 (\"Nowhere.Cmd\" ^4) g (\"EditKeys.Gap\" ^4 ^Z) o (\"k\" ^0 ^9)");
  struct Case {
    std::string keys;
    std::string log;
  } cases[] = {
      {"x\\", "  superfluous param in x\n"},
      {"r\\", "  cyclic expansion in r\n"},
      {"z\\", "  illegal built-in in z\n"},
      {"a\\", "  missing argument in a\n"},
      {"p\\", "  missing param in p\n"},
      {"t\\", "  illegal param type in t\n"},
      {"u\\", "  exec of undefined macro in u\n"},
      {"c5\\", "  2  call error  in c5\n"},
      {"g\\", "    illegal built-in in g\n"},  // the command ran: its two blanks lead the report
      {"o\\", ""},                               // "^9": nothing changes, and that is no error
  };
  for (const Case& c : cases) {
    Texts::Text T = TextOf("w ");
    TextGadgets::Frame F = Show(T, 150);
    TG0::SetCaret(F, 2);
    Type(F, c.keys.substr(0, c.keys.size() - 1));
    std::string before = Chars(Tavlin::Log);
    Type(F, "\\");
    EXPECT_EQ(Chars(Tavlin::Log).substr(before.size()), c.log) << c.keys;
    EXPECT_EQ(Chars(T), "w " + c.keys.substr(0, c.keys.size() - 1)) << c.keys;
    EXPECT_EQ(F->caret.pos, T->len) << c.keys;
    EXPECT_TRUE(F->caretShown);
  }
}

TEST_F(EditKeysTest, TypedCharactersTakeTheLooksOfTheirNeighbours) {
  ReadDefs("f (\"Tavlin14.Scn.Fnt\" ^2) nf (\"NoSuchFont\" ^2) up (\"3\" ^3 ^9)");
  // An empty text: the current typing looks.
  Texts::Text T = TextOf("");
  TextGadgets::Frame F = Show(T, 150);
  TG0::SetCaret(F, 0);
  Tavlin::SetFont(Fonts::This("Tavlin12.Scn.Fnt"));
  Type(F, "a");
  Tavlin::SetFont(Fonts::Default);
  Type(F, "b");  // now the neighbour "a" decides
  EXPECT_EQ(Fonts(T), (std::vector<std::string>{"Tavlin12.Scn.Fnt", "Tavlin12.Scn.Fnt"}));
  // A font preset serves the next key at the caret and, through the
  // neighbours, the keys after it.
  Texts::Text T2 = TextOf("xy");
  TextGadgets::Frame F2 = Show(T2, 150);
  TG0::SetCaret(F2, 2);
  Type(F2, "f\\pq");
  EXPECT_EQ(Chars(T2), "xypq");
  EXPECT_EQ(Fonts(T2), (std::vector<std::string>{"Tavlin10.Scn.Fnt", "Tavlin10.Scn.Fnt",
                                                 "Tavlin14.Scn.Fnt", "Tavlin14.Scn.Fnt"}));
  // Set elsewhere first, the caret takes the looks found there.
  Type(F2, "f\\");
  TG0::SetCaret(F2, 1);
  Type(F2, "r");
  EXPECT_EQ(Fonts(T2)[1], "Tavlin10.Scn.Fnt");
  // A name that is no font changes nothing; "^9" keeps the name and still
  // presets the offset of the next key.
  Texts::Text T3 = TextOf("k");
  TextGadgets::Frame F3 = Show(T3, 150);
  TG0::SetCaret(F3, 1);
  Type(F3, "nf\\s up\\t");
  EXPECT_EQ(Chars(T3), "ks upt");
  Texts::Reader R;
  Texts::OpenReader(R, T3, 5);
  CHAR c;
  Texts::Read(R, c);
  EXPECT_EQ(R.voff, 3);
  EXPECT_EQ(Fonts(T3)[1], "Tavlin10.Scn.Fnt");
  // The accented letters 80X to 96X are typed like any letter; control
  // characters go on to the gadget.
  Texts::Text T4 = TextOf("");
  TextGadgets::Frame F4 = Show(T4, 150);
  TG0::SetCaret(F4, 0);
  Type(F4, "\x80\x95\x96\x01");
  EXPECT_EQ(Chars(T4), "\x80\x95\x96");
}

TEST_F(EditKeysTest, TheListingOfTheDefinitions) {
  ReadDefs("#30 (\"e\" ^0) esc (#30 ^6) lit2 () lit (\"l\" lit2) lit3 (lit2) litc (#30)");
  ReadDefs("lit2 (esc)");
  Texts::Writer W;
  std::string before = Chars(Tavlin::Log);
  auto* P = new Tavlin::ParRec();
  P->text = TextOf("lit");
  Tavlin::Par = P;
  EK::Definitions();
  Tavlin::Par = nullptr;
  // The listing opens as a document of its own, too wide for the system
  // track: it is found in the user track.
  Documents::Document D = nullptr;
  for (int y = 1; y < Display::Height && D == nullptr; y += 4)
    if (auto* V = AS<Desktops::DocViewer>(Viewers::This(10, INTEGER(y))))
      if (Documents::Document d = Desktops::ViewerDoc(V); d != nullptr && STREQ(d->name, "EditKeys.Definitions"))
        D = d;
  ASSERT_NE(D, nullptr);
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.res = -1;
  D->dsc->handle(D->dsc, L);
  auto* T = AS<Texts::Text>(L.obj);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Chars(T),
            "(hotkey is \\ (* #92, 05CX *))\n"
            "  lit  (\"l\" lit2)\n"
            "  lit2  (esc)\n"
            "  lit3  (lit2)\n"
            "  litc  (#30 (* 01EX *))\n");
  // A reference to a name of a character without a glyph is written as its code.
  Texts::OpenWriter(W);
  EK::W = W;
  EK::Char(0x1E);
  EK::Char('a');
  auto* T2 = new Texts::TextDesc;
  Texts::Open(T2, "");
  Texts::Append(T2, EK::W.buf);
  EXPECT_EQ(Chars(T2), "#30 (* 01EX *)a (* #97, 061X *)");
}

TEST_F(EditKeysTest, ReadTakesItsOwnParametersFilesOrTheSelection) {
  auto run = [](const std::string& par) {
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(par);
    Tavlin::Par = P;
    EK::Read();
    Tavlin::Par = nullptr;
  };
  run(":= x (\"y\" ^0)");
  EXPECT_EQ(Store(), kOther + " x(\"y\" ^0)");
  TestSupport::WriteFile("A.Keys", "a ()");
  TestSupport::WriteFile("B.Keys", "b ()");
  run("A.Keys B.Keys ~ C.Keys");
  EXPECT_EQ(Store(), kOther + " a() b() x(\"y\" ^0)");
  Texts::Text T = TextOf("A.Keys");
  TG0::SetSelection(Show(T, 100), 0, T->len);
  EK::ResetDefs();
  run("^");
  EXPECT_EQ(Store(), kOther + " a()");
}

// Clicked in the log, the command reports each file it reads into the text
// its names come from: it reads the names that stood there when it began.
TEST_F(EditKeysTest, ReadInTheLogEndsAtItsOwnParameters) {
  TestSupport::WriteFile("A.Keys", "a ()");
  const LONGINT at = Tavlin::Log->len;
  Texts::Writer L;
  Texts::OpenWriter(L);
  Texts::WriteString(L, "A.Keys A.Keys");
  Texts::WriteLn(L);
  Texts::Append(Tavlin::Log, L.buf);
  auto* P = new Tavlin::ParRec();
  P->text = Tavlin::Log;
  P->pos = at;
  Tavlin::Par = P;
  EK::Read();
  Tavlin::Par = nullptr;
  EXPECT_EQ(TextFrom(Tavlin::Log, at), "A.Keys A.Keys\nEditKeys reading A.Keys\nEditKeys reading A.Keys\n");
  EXPECT_EQ(Store(), kOther + " a()");
}

TEST_F(EditKeysTest, TextsOfDocumentsFromElsewhereCallNoCommands) {
  for (const char* name : {"Local.Text", "http://example.org/Keys.Text"}) {
    auto* D = new Documents::DocumentDesc;
    TextDocs::InitDoc(D);
    Texts::Text T = TextOf("k (\"x\" ^0 \"EditKeys.Gap\" ^4)");
    auto* F = new TextGadgets::FrameDesc;
    TextGadgets::Init(F, T, false);
    Documents::Init(D, F);
    COPY(name, D->name);
    Desktops::ShowDoc(D);
    TG0::SetSelection(F, 0, T->len);
    EK::ResetDefs();
    auto* P = new Tavlin::ParRec();
    P->text = TextOf("@");
    Tavlin::Par = P;
    EK::Read();
    Tavlin::Par = nullptr;
    bool local = name[0] == 'L';
    EXPECT_EQ(Store(), kOther + (local ? " k(\"x\" ^0 \"EditKeys.Gap\" ^4)" : " k(\"x\" ^0 \"EditKeys.Gap\")"))
        << name;
  }
}

}  // namespace

namespace {

TEST_F(EditKeysTest, TheShippedMacros) {
  char rn_[EK::nameLen];
  auto* T = new Texts::TextDesc;
  Texts::Open(T, TAVLIN_HEADLESS_DIR "/EditKeys.Text");
  ASSERT_GT(T->len, 0);
  std::string before = Chars(Tavlin::Log);
  EK::ReadText(T, "EditKeys.Text", 0);
  EXPECT_EQ(Chars(Tavlin::Log).substr(before.size()), "EditKeys reading EditKeys.Text\n");
  EXPECT_EQ(Store(),
            kOther +
                " b(\"(\" ^0 ^7 \")\" ^0 ^6) big(\"Tavlin14.Scn.Fnt\" ^2) cb(\"(* \" ^0 ^7 \" *)\" ^0 ^6)"
                " cr(\"13\" ^1 ^8 ^6) mail(\"0\" ^A ^0 \"@\" ^0 \"1\" ^A ^0 ^6) normal(\"Tavlin10.Scn.Fnt\" ^2)"
                " sb(\"[\" ^0 ^7 \"]\" ^0 ^6) tab(\"9\" ^1)");
  EXPECT_EQ(EK::hotKey, '\\');
  EXPECT_EQ(EK::Find("INSTALL", rn_, false), nullptr);
}

}  // namespace
