// Folding outlines: texts written in a small notation ("{" an open start
// outline, "}" an end outline, "<...>" a closed one with its hidden text),
// folded and unfolded, stored and loaded byte for byte in both forms, copied,
// collapsed, expanded and removed, and searched into with the folds left as
// found.
#include <string>

#include "tests/TextGadgetsFixture.hpp"
#include "kernel/Input.hpp"
#include "textgadgets/Outlines.hpp"

namespace {

namespace OL = Outlines;

class OutlinesTest : public TextGadgetsTest {
 protected:
  void SetUp() override {
    TextGadgetsTest::SetUp();
    OL::Body();
    OL::inf = OL::FindInfo{};
  }
  // Writes the notation s from i on into W, up to a ">" or the end.
  static void Write(Texts::Writer& W, const std::string& s, size_t& i) {
    while (i < s.size()) {
      char c = s[i++];
      if (c == '{') {
        Texts::WriteObj(W, OL::MakeOutline(OL::modeOpen));
      } else if (c == '}') {
        Texts::WriteObj(W, OL::MakeOutline(OL::modeEnd));
      } else if (c == '<') {
        OL::Outline O = OL::MakeOutline(OL::modeClosed);
        Texts::Writer inner;
        Texts::OpenWriter(inner);
        Write(inner, s, i);
        O->buf = inner.buf;
        O->len = inner.buf->len;
        Texts::WriteObj(W, O);
      } else if (c == '>') {
        return;
      } else {
        Texts::Write(W, c);
      }
    }
  }
  static Texts::Text Make(const std::string& s) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Writer W;
    Texts::OpenWriter(W);
    size_t i = 0;
    Write(W, s, i);
    Texts::Append(T, W.buf);
    return T;
  }
  static std::string Describe(Texts::Buffer B) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Buffer c = new Texts::BufDesc;
    Texts::OpenBuf(c);
    Texts::Copy(B, c);
    Texts::Append(T, c);
    return Describe(T);
  }
  // The notation of T.
  static std::string Describe(Texts::Text T) {
    std::string s;
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    CHAR ch;
    for (LONGINT p = 0; p < T->len; ++p) {
      Texts::Read(R, ch);
      if (IS<Fonts::FontDesc>(R.lib)) {
        s += ch == 0x0D ? '\n' : ch;
        continue;
      }
      Objects::Object o = nullptr;
      R.lib->GetObj(R.lib, INTEGER(ORD(ch)), o);
      auto* O = AS<OL::Outline>(o);
      if (O == nullptr) s += '#';
      else if (O->mode == OL::modeOpen) s += '{';
      else if (O->mode == OL::modeEnd) s += '}';
      else if (O->mode == OL::modeClosed) s += "<" + (O->buf != nullptr ? Describe(O->buf) : "") + ">";
      else s += '?';
    }
    return s;
  }
  static OL::Outline At(Texts::Text T, LONGINT pos) {
    Texts::Reader R;
    Texts::OpenReader(R, T, pos);
    CHAR ch;
    Texts::Read(R, ch);
    Objects::Object o = nullptr;
    if (R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib)) R.lib->GetObj(R.lib, INTEGER(ORD(ch)), o);
    return AS<OL::Outline>(o);
  }
  // A click on the outline at pos of T shown in F, the mouse released on it.
  static void Click(TextGadgets::Frame F, LONGINT pos) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = SETOF(Input::middle);
    M.X = 5;
    M.Y = 5;
    M.dlink = F;
    Display3::Mask mask = new Display3::MaskDesc();
    Display3::Open(mask);
    Display3::Add(mask, 0, 0, 20, 20);
    OL::Fold(At(F->text, pos), 0, 0, OL::outlineW, OL::outlineH, M, mask);
  }
  // Runs a command of Outlines with the star on F's viewer.
  static void Run(void (*cmd)(), TextGadgets::Frame F, const std::string& par = "") {
    Tavlin::Pointer.X = INTEGER(F->X + 5);
    Tavlin::Pointer.Y = INTEGER(F->Y + 5);
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(par);
    Tavlin::Par = P;
    cmd();
    Tavlin::Par = nullptr;
  }
};

TEST_F(OutlinesTest, ClicksFoldAndUnfoldCountingLevels) {
  struct Case {
    const char* text;
    LONGINT at;        // the outline clicked
    const char* want;  // after the click
  } cases[] = {
      {"a{bc}d", 1, "a<bc}>d"},
      {"a{bc}d", 4, "a<bc}>d"},            // the end outline closes from its start
      {"a{b{c}d}e", 1, "a<b{c}d}>e"},      // an open pair inside is passed by its levels
      {"a{b{c}d}e", 7, "a<b{c}d}>e"},
      {"a{b{c}d}e", 3, "a{b<c}>d}e"},
      {"a{b<c{d}>e}f", 1, "a<b<c{d}>e}>f"},  // a closed pair stays closed inside
      {"a<b<c{d}>e}>f", 1, "a{b<c{d}>e}f"},
      {"a{bc", 1, "a{bc"},                  // no partner: nothing changes
      {"ab}c", 2, "ab}c"},
      {"x<>y", 1, "x{}y"},                  // no hidden text: an empty fold
  };
  for (const Case& c : cases) {
    Texts::Text T = Make(c.text);
    TextGadgets::Frame F = Show(T, 100);
    Click(F, c.at);
    EXPECT_EQ(Describe(T), c.want) << c.text << " at " << c.at;
  }
  // A fold's length is that of its hidden text; a start without partner has none.
  Texts::Text T = Make("a{bc}d");
  TextGadgets::Frame F = Show(T, 100);
  Click(F, 1);
  EXPECT_EQ(At(T, 1)->len, 3);
  Texts::Text U = Make("a{bc");
  Click(Show(U, 100), 1);
  EXPECT_EQ(At(U, 1)->len, 0);
}

TEST_F(OutlinesTest, AnOutlineTwiceInItsTextIsRefused) {
  OL::Outline O = OL::MakeOutline(OL::modeOpen);
  Texts::Text T = Make("a");
  OL::Ins(T, 1, O);
  OL::Ins(T, 0, O);
  OL::Ins(T, 3, OL::MakeOutline(OL::modeEnd));
  TextGadgets::Frame F = Show(T, 100);
  testing::internal::CaptureStdout();
  std::string before = Chars(Tavlin::Log);
  Click(F, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Chars(Tavlin::Log).substr(before.size()), "Outliner twice in text\n");
  EXPECT_EQ(Describe(T), "{a{}");
}

TEST_F(OutlinesTest, NewGivesAClosedFoldThatOpensEmpty) {
  OL::New();
  auto* O = AS<OL::Outline>(Objects::NewObj);
  ASSERT_NE(O, nullptr);
  EXPECT_EQ(O->mode, OL::modeClosed);
  EXPECT_EQ(O->len, 1);
  EXPECT_EQ(O->W, OL::outlineW);
  EXPECT_EQ(O->H, OL::outlineH);
  EXPECT_EQ(O->state, SETOF(Gadgets::fixedSize));
  Texts::Text T = Make("ab");
  OL::Ins(T, 1, O);
  Click(Show(T, 100), 1);
  EXPECT_EQ(Describe(T), "a{}b");
  // The generator's outline is the one that is loaded from a library.
  OL::NewOutline();
  EXPECT_EQ(AS<OL::Outline>(Objects::NewObj)->mode, OL::modeNew);
  Objects::AttrMsg A = Attr(O, Objects::get, "Gen");
  O->handle(O, A);
  EXPECT_STREQ(A.s, "Outlines.NewOutline");
  Objects::AttrMsg C = Attr(O, Objects::get, "Cmd");
  O->handle(O, C);
  EXPECT_EQ(C.res, 0);
  EXPECT_STREQ(C.s, "");
}

TEST_F(OutlinesTest, StoredFormsNewAndOlderByteForByte) {
  auto frameData = [](Objects::Object o) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      Gadgets::framehandle(o, M);
      R = M.R;
    });
  };
  // The text block of s as stored at position at of a file (its library
  // block names positions in the file).
  auto textBlock = [](const std::string& s, LONGINT at) {
    Texts::Text T = Make(s);
    return StoredBytes([&](Files::Rider& R) {
      for (LONGINT i = 0; i < at; ++i) Files::Write(R, 0);
      LONGINT len = 0;
      Texts::Store(T, Files::Base(R), Files::Pos(R), len);
    }).substr(size_t(at));
  };
  // Open: -1, the mode, the length and one 0X before the frame data.
  OL::Outline open = OL::MakeOutline(OL::modeOpen);
  open->X = 3;
  open->Y = -4;
  std::string frame = frameData(open);
  EXPECT_EQ(StoreOf(open), std::string("\xFF\xFF\x00\x00\x01\x00\x00\x00\x00", 9) + frame);
  // Closed: the hidden text as a text block.
  Texts::Text T = Make("a<b{c}d}>e");
  OL::Outline closed = At(T, 1);
  std::string block = textBlock("b{c}d}", 8);
  ASSERT_EQ(block[0], '\xF0');
  std::string stored = StoreOf(closed);
  EXPECT_EQ(stored, std::string("\xFF\xFF\x02\x00\x06\x00\x00\x00", 8) + block + frameData(closed));
  // Loaded again: the same mode, length, hidden text and frame.
  OL::NewOutline();
  auto* L = AS<OL::Outline>(Objects::NewObj);
  EXPECT_EQ(LoadStored(L, stored), LONGINT(stored.size()));
  EXPECT_EQ(L->mode, OL::modeClosed);
  EXPECT_EQ(L->len, 6);
  ASSERT_NE(L->buf, nullptr);
  EXPECT_EQ(Describe(L->buf), "b{c}d}");
  EXPECT_EQ(StoreOf(L), stored);
  // The older form: the mode first, the text block directly after the length.
  std::string older = std::string("\x02\x00\x06\x00\x00\x00", 6) + textBlock("b{c}d}", 6) + frameData(closed);
  OL::NewOutline();
  auto* O2 = AS<OL::Outline>(Objects::NewObj);
  EXPECT_EQ(LoadStored(O2, older), LONGINT(older.size()));
  EXPECT_EQ(Describe(O2->buf), "b{c}d}");
  EXPECT_EQ(StoreOf(O2), stored);
  // An open outline of the older form: the byte after the length begins the frame data.
  std::string olderOpen = std::string("\x00\x00\x01\x00\x00\x00", 6) + frame;
  OL::NewOutline();
  auto* O3 = AS<OL::Outline>(Objects::NewObj);
  EXPECT_EQ(LoadStored(O3, olderOpen), LONGINT(olderOpen.size()));
  EXPECT_EQ(O3->mode, OL::modeOpen);
  EXPECT_EQ(O3->buf, nullptr);
  EXPECT_EQ(O3->X, 3);
  EXPECT_EQ(O3->Y, -4);
  EXPECT_EQ(StoreOf(O3), StoreOf(open));
}

TEST_F(OutlinesTest, HiddenTextIsReadWithinTheOutlinesStoredLength) {
  Texts::Text T = Make("a<bcd>e");
  std::string stored = StoreOf(At(T, 1));
  Objects::Object frame = At(T, 1);
  size_t own = stored.size() - StoredBytes([&](Files::Rider& R) {
                                 Objects::FileMsg M{};
                                 M.id = Objects::store;
                                 M.R = R;
                                 Gadgets::framehandle(frame, M);
                               }).size();
  // The same data said to be shorter: the text block runs past it.
  for (size_t cut : {size_t(9), size_t(12), own - 1}) {
    OL::NewOutline();
    auto* O = AS<OL::Outline>(Objects::NewObj);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(stored);
    M.len = LONGINT(cut);
    O->handle(O, M);
    EXPECT_LE(Files::Pos(M.R), LONGINT(cut)) << cut;
    EXPECT_EQ(O->buf, nullptr) << cut;
  }
}

TEST_F(OutlinesTest, ACopyHasItsOwnHiddenText) {
  Texts::Text T = Make("a<bc}>d");
  OL::Outline O = At(T, 1);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  O->handle(O, C);
  auto* K = AS<OL::Outline>(C.obj);
  ASSERT_NE(K, nullptr);
  ASSERT_NE(K, O);
  EXPECT_EQ(K->mode, OL::modeClosed);
  EXPECT_EQ(K->len, 3);
  Click(Show(T, 100), 1);
  EXPECT_EQ(Describe(T), "a{bc}d");
  ASSERT_NE(K->buf, nullptr);
  EXPECT_EQ(Describe(K->buf), "bc}");
}

TEST_F(OutlinesTest, CommandsOnWholeTexts) {
  struct Case {
    void (*cmd)();
    const char* text;
    const char* want;
  } cases[] = {
      {&OL::Collapse, "a{b{c}d}e{f}g", "a<b<c}>d}>e<f}>g"},
      {&OL::Collapse, "a{b<c}>d}e", "a<b<c}>d}>e"},
      {&OL::Expand, "a<b<c}>d}>e<f}>g", "a{b{c}d}e{f}g"},
      {&OL::Expand, "<<<x}>}>}>", "{{{x}}}"},
      {&OL::Remove, "a<b<c}>d}>e{f}g", "abcdefg"},
  };
  for (const Case& c : cases) {
    Texts::Text T = Make(c.text);
    TextGadgets::Frame F = Show(T, 100);
    Run(c.cmd, F);
    EXPECT_EQ(Describe(T), c.want) << c.text;
  }
  // Without a text: a report.
  Tavlin::Pointer.X = 1000;
  Tavlin::Pointer.Y = 760;
  testing::internal::CaptureStdout();
  std::string before = Chars(Tavlin::Log);
  OL::Expand();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Chars(Tavlin::Log).substr(before.size()), "no text found\n");
}

TEST_F(OutlinesTest, InsertFoldsTheSelection) {
  Texts::Text T = Make("abcdef");
  TextGadgets::Frame F = Show(T, 100);
  TG0::SetSelection(F, 2, 4);
  OL::Insert();
  EXPECT_EQ(Describe(T), "ab<cd}>ef");
  EXPECT_EQ(At(T, 2)->len, 3);
  TG0::RemoveSelection(F);
  Click(F, 2);
  EXPECT_EQ(Describe(T), "ab{cd}ef");
}

TEST_F(OutlinesTest, SearchOpensOnlyTheFoldsAroundTheFind) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* want;        // the text afterwards
    LONGINT selBeg, selEnd;  // the find, -1 when none
  } cases[] = {
      // Two folds deep: both open, the others stay closed.
      {"a<x}>b<c<dNEEDLE}>e}>f<y}>", "NEEDLE", "a<x}>b{c{dNEEDLE}e}f<y}>", 7, 13},
      // In open text after closed folds: found where it is, the folds closed.
      {"<p}><q<r}>}>zNEEDLEz", "NEEDLE", "<p}><q<r}>}>zNEEDLEz", 3, 9},
      // After a fold that was looked into, inside another.
      {"a<b<x}>cNEEDLE}>", "NEEDLE", "a{b<x}>cNEEDLE}", 5, 11},
      // Not found: everything as before.
      {"a<b<c}>d}>e<f}>", "zz", "a<b<c}>d}>e<f}>", -1, -1},
  };
  for (const Case& c : cases) {
    Texts::Text T = Make(c.text);
    TextGadgets::Frame F = Show(T, 100);
    TG0::SetCaret(F, 0);
    Run(&OL::Search, F, std::string("\"") + c.pattern + "\"");
    EXPECT_EQ(Describe(T), c.want) << c.text;
    if (c.selBeg < 0) {
      EXPECT_FALSE(F->selShown) << c.text;
      EXPECT_FALSE(F->caretShown) << c.text;
    } else {
      ASSERT_TRUE(F->selShown) << c.text;
      EXPECT_EQ(F->selBeg.pos, c.selBeg) << c.text;
      EXPECT_EQ(F->selEnd.pos, c.selEnd) << c.text;
      EXPECT_EQ(F->caret.pos, c.selEnd) << c.text;
    }
    EXPECT_EQ(Display::Broadcast, &Viewers::Broadcast);
  }
}

TEST_F(OutlinesTest, ReplaceAllReachesIntoFolds) {
  Texts::Text T = Make("ab<ab}>c<d<ab}>}>");
  TextGadgets::Frame F = Show(T, 100);
  TG0::SetCaret(F, 0);
  Run(&OL::Search, F, "\"ab\"");
  ASSERT_TRUE(F->selShown);
  // The replacement is a selection newer than the search's own.
  Texts::Text R = TextOf("XYZ");
  TextGadgets::Frame FR = Gadget(R);
  MenuViewers::New(TextFrames::NewMenu("R.Text", ""), FR, TextFrames::menuH, INTEGER(Display::Width * 5 / 8 + 1),
                   INTEGER(50 + TextFrames::menuH + 1));
  TG0::SetSelection(FR, 0, 3);
  Run(&OL::ReplaceAll, F);
  EXPECT_EQ(Describe(T), "XYZ{XYZ}c{d{XYZ}}");
}

}  // namespace
