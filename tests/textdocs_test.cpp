// Text and log documents in the test's own process: their stored forms and
// what is read back, the backup on every store, the "Store!" mark of a changed
// text, the documents ShowText makes, the standard sizes, and the search,
// replace, comparison and looks commands on texts shown in document viewers.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "textgadgets/TextDocs.hpp"
#include "gadgets/Printer.hpp"
#include "texts/Attributes.hpp"

namespace {

namespace TG0 = TextGadgets0;
using Documents::Document;

// Gives one raw byte as a string. The count-and-character constructor keeps a zero byte, which a
// string made from a C literal would drop, and the cast keeps the low eight bits, so B(0xF7) is
// the single byte F7.
std::string B(int b) { return std::string(1, static_cast<char>(b)); }
// Low byte first, in two bytes. 2039 is 0x07F7 and gives F7 07, the two bytes the stored files are
// checked to begin with. A negative value goes out in two's complement: -4 gives FC FF.
std::string LE2(int v) { return B(v & 0xFF) + B((v >> 8) & 0xFF); }
// Appends the terminating zero explicitly, since the zero is part of the stored form and s itself
// doesn't count it.
std::string Str(const std::string& s) { return s + std::string(1, '\0'); }

// The document header a text document begins with.
std::string Header(const std::string& gen, int w, int h, int tag = 2039) {
  // Tag, generator name, two zero words, then width and height. For "TextDocs.NewDoc" this is 2 +
  // 16 + 8 = 26 bytes, which is why the tests look for the first byte after the header at index
  // 26.
  return LE2(tag) + Str(gen) + LE2(0) + LE2(0) + LE2(w) + LE2(h);
}

// The text block Texts.Store writes for T.
std::string TextBlock(Texts::Text T) {
  // The expected block comes from Texts::Store itself, so a comparison with it checks what the
  // document puts around the text and not the text format. The length handed back is not needed.
  return StoredBytes([&](Files::Rider& R) {
    LONGINT len = 0;
    Texts::Store(T, Files::Base(R), 0, len);
  });
}

// The buffer starts all zero, so an attribute that leaves it untouched reads as the empty string.
// Captions relies on this to pass over frames that have no caption.
std::string Attr(Objects::Object obj, const char* name) {
  char s[64] = {};
  Attributes::GetString(obj, name, s);
  return s;
}

}  // namespace

// Fixture for tests that run the document commands in this process. The commands work on globals
// (the pattern, the replacement buffer, the log, the parameter record), so SetUp puts these into a
// known state, and the helpers make documents from files, show them, run commands on them and turn
// the result into strings that are easy to compare.
class TextDocsTest : public ViewerSystem {
 protected:
  // The viewer system must be up and started before the body of TextDocs runs, and the resets come
  // last so that nothing done during the start can undo them.
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    TextDocs::Body();
    TextDocs::Init();  // the standard sizes of this test's configuration: the body reads them once a process
    // No search pattern, replacement or print options of an earlier test.
    TextDocs::sPatLen = 0;
    // With the time of the last find at 0, a selection made by the test counts as newer and can
    // supply the pattern.
    TextDocs::lTime = 0;
    // A null buffer means that there is no replacement yet. The replace test depends on this when
    // it expects its first Replace to change nothing.
    TextDocs::rBuf = nullptr;
    TextDocs::sCol = 0;
    // The print options are kept here and put back in TearDown, because PrintSetup changes them
    // for the whole process.
    printOpts = TG0::printOpts;
  }
  void TearDown() override {
    TG0::printOpts = printOpts;
    ViewerSystem::TearDown();
  }
  SET printOpts = 0;
  // The cast is unchecked: D must not be null and its main frame must be a text frame. Tests of
  // files that may be refused check the document before they call this.
  static Texts::Text TextIn(Document D) { return static_cast<TG0::Frame>(D->dsc)->text; }
  static TextGadgets::Frame Main(Document D) { return AS<TextGadgets::Frame>(D->dsc); }
  // A document read from a file holding bytes.
  static Document FromFile(const std::string& name, const std::string& bytes) {
    // Writes into the current directory and opens the file by name. The result is nullptr when the
    // document is refused, as with a damaged attachments block, so callers check it first.
    TestSupport::WriteFile(name, bytes);
    return Documents::Open(name.c_str());
  }
  // A text document of that name holding s, shown in a document viewer.
  static Document Shown(const std::string& name, const std::string& s) {
    std::string text = s;
    // Lines in a text end with a carriage return, so tests may write the newline and have it
    // exchanged here. Chars goes the other way: "plain\rtext" is read back as "plain\ntext".
    for (char& c : text)
      if (c == '\n') c = '\r';
    Document D = FromFile(name, text);
    Desktops::ShowDoc(D);
    return D;
  }
  // The document viewers on the screen, top to bottom, left track first.
  static std::vector<Desktops::DocViewer> DocViewers() {
    // Probes one column near each edge of the screen, every fourth row from the top, and asks
    // which viewer lies there. A viewer is hit many times in a row, so comparing with the last one
    // found is enough to list it once.
    std::vector<Desktops::DocViewer> v;
    for (int x : {10, Display::Width - 10})
      for (int y = Display::Height - 1; y >= 0; y -= 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(static_cast<INTEGER>(x), static_cast<INTEGER>(y))))
          if (v.empty() || v.back() != V) v.push_back(V);
    return v;
  }
  static Desktops::DocViewer ViewerOf(Document D) {
    for (Desktops::DocViewer V : DocViewers())
      if (Desktops::ViewerDoc(V) == D) return V;
    // A document that is not on the screen gives nullptr, which Captions accepts.
    return nullptr;
  }
  // The captions of the document's own buttons of a viewer's menu bar, left
  // to right (the viewer's Close, Hide and Grow stand at the right end).
  static std::string Captions(Desktops::DocViewer V) {
    // A missing viewer becomes a string, so that a failed expectation prints it instead of the
    // test crashing.
    if (V == nullptr) return "no viewer";
    std::vector<std::pair<int, std::string>> buttons;
    for (Display::Frame f = Desktops::Menu(V)->dsc; f != nullptr; f = f->next) {
      std::string c = Attr(f, "Caption");
      if (!c.empty() && c != "Close" && c != "Hide" && c != "Grow") buttons.emplace_back(f->X, c);
    }
    // The frames of the menu bar are chained in an order that need not be the one on the screen,
    // so the buttons are sorted by their X before the captions are joined.
    std::sort(buttons.begin(), buttons.end());
    std::string s;
    for (auto& b : buttons) s += (s.empty() ? "" : " ") + b.second;
    return s;
  }
  // Inserts at the very start of the text, wherever the caret stands: "two " typed into "one"
  // gives "two one". The change goes through Texts::Insert, and the Store mark tests rely on the
  // document hearing of it.
  static void Type(Document D, const std::string& s) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, s.c_str());
    Texts::Insert(TextIn(D), 0, W.buf);
  }
  // Runs a command with the parameters given, as if clicked in a document.
  static void Run(void (*cmd)(), const std::string& params, Objects::Object context = nullptr) {
    // Commands take their input from globals: the parameter text is read from position 0, and the
    // context tells a menu command which document it was clicked in. The context is set on every
    // run, so one left by an earlier command can't leak into a command run without it.
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(params);
    P->pos = 0;
    Tavlin::Par = P;
    Gadgets::context = context;
    cmd();
  }
  // The log grows through a whole test, so callers search in it, or remember its size beforehand
  // and look only at what was added.
  static std::string Log() { return Chars(Tavlin::Log); }
};

// ---- stored forms

TEST_F(TextDocsTest, AStoredDocumentIsTheHeaderAndTheTextBlock) {
  Document D = FromFile("a.Text", "first\rsecond");
  ASSERT_NE(D, nullptr);
  // The size is set on the main frame, and this is the size that Store must write into the header.
  D->dsc->W = 300;
  D->dsc->H = 200;
  TextDocs::StoreTextDocument(D);
  std::string bytes = TestSupport::ReadFile("a.Text");
  EXPECT_EQ(bytes.substr(0, 26), Header("TextDocs.NewDoc", 300, 200));
  EXPECT_EQ(bytes.substr(26), TextBlock(TextIn(D)));
  // Without attachments the text block follows the header at once, and its first byte is F0. A
  // document with attributes has F7 at this place instead.
  EXPECT_EQ(static_cast<unsigned char>(bytes[26]), 0xF0);
  EXPECT_NE(Log().find("Store \"a.Text\"\n"), std::string::npos) << Log();
  // The old plain file is the backup.
  EXPECT_EQ(TestSupport::ReadFile("a.Text.Bak"), "first\rsecond");
  // Read back: the same characters and size.
  Document E = Documents::Open("a.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Chars(TextIn(E)), "first\nsecond");
  EXPECT_EQ(E->W, 300);
  EXPECT_EQ(E->H, TextDocs::InitH);  // the standard height: documents are fixed by default
}

TEST_F(TextDocsTest, EveryStoreKeepsThePreviousVersionAsBackup) {
  Document D = FromFile("b.Text", "one");
  ASSERT_NE(D, nullptr);
  TextDocs::StoreTextDocument(D);
  // Taken before the second change, because the next store moves exactly these bytes to the
  // backup, not the plain "one" the file held at first.
  std::string first = TestSupport::ReadFile("b.Text");
  Type(D, "two ");
  TextDocs::StoreTextDocument(D);
  EXPECT_EQ(TestSupport::ReadFile("b.Text.Bak"), first);
  Document E = Documents::Open("b.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Chars(TextIn(E)), "two one");
}

// Another program replaces or removes the file of an open document after the
// system used so many other files that the document's host descriptor went
// back: the text shown is what Store writes, and the other program's file
// becomes the backup.
TEST_F(TextDocsTest, StoreWritesTheTextShownWhateverAnotherProgramDidToItsFile) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r";
  for (bool replace : {true, false}) {
    const std::string name = replace ? "D0.Text" : "D1.Text";
    Document D = FromFile(name, text);
    ASSERT_NE(D, nullptr);
    for (int i = 0; i < 300; ++i) {
      std::string other = "other" + std::to_string(i) + ".Text";
      TestSupport::WriteFile(other, "x");
      Files::Rider R{};
      // Reading a character makes the system really use the file; a mere lookup by name might not
      // be enough to push out the descriptor of the open document.
      Files::Set(R, Files::Old(other.c_str()), 0);
      CHAR ch = 0;
      Files::Read(R, ch);
    }
    if (replace) {
      // The other text is written under another name and renamed over the document's file. That
      // puts a new file under the name and leaves the old one's bytes alone, whereas writing in
      // place would change the very bytes that the open document was read from.
      TestSupport::WriteFile("D.tmp", "theirs");
      ASSERT_EQ(rename("D.tmp", name.c_str()), 0);
    } else {
      ASSERT_EQ(unlink(name.c_str()), 0);
    }
    TextDocs::StoreTextDocument(D);
    EXPECT_NE(Log().find("Store \"" + name + "\"\n"), std::string::npos) << Log();
    // Only a replaced file can become the backup; after the unlink there is no file under the name
    // to keep.
    if (replace) {
      EXPECT_EQ(TestSupport::ReadFile(name + ".Bak"), "theirs");
    }
    Document E = Documents::Open(name.c_str());
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(Chars(TextIn(E)), Chars(TextOf(text)));
  }
}

// Characters that cannot be read where the text has them (another program
// cut the file short while the system read it) are never stored: Store says
// it failed and leaves the file as it is.
TEST_F(TextDocsTest, AStoreOfCharactersThatCannotBeReadFails) {
  Document D = FromFile("Cut.Text", std::string(300000, 'c'));
  ASSERT_NE(D, nullptr);
  // Unlike the rename in the test above, truncate shortens the same file the document was read
  // from. Of 300000 characters only the first 10 still exist, so the text can't be fetched in
  // full.
  ASSERT_EQ(truncate("Cut.Text", 10), 0);
  TextDocs::StoreTextDocument(D);
  EXPECT_NE(Log().find("Store failed\n"), std::string::npos) << Log();
  EXPECT_EQ(TestSupport::ReadFile("Cut.Text"), std::string(10, 'c'));
}

TEST_F(TextDocsTest, StoreReportsAMissingOrInvalidName) {
  // A new document has no name yet, so the first store must complain about an untitled document.
  // NewDoc hands its result over in Objects::NewObj.
  TextDocs::NewDoc();
  auto* D = static_cast<Document>(Objects::NewObj);
  TextDocs::StoreTextDocument(D);
  COPY(std::string(70, 'n').c_str(), D->name);
  TextDocs::StoreTextDocument(D);
  // A file that cannot be written: nothing is said to be stored.
  COPY("no-such-dir/a.Text", D->name);
  TextDocs::StoreTextDocument(D);
  // A name too long for its backup: stored without one, and that is said.
  std::string longName = std::string(56, 'L') + ".Text";
  // The name has 56 + 5 = 61 characters, and ".Bak" would make it 65. The file exists already, so
  // there is something that a backup would have had to keep.
  TestSupport::WriteFile(longName, "old");
  COPY(longName.c_str(), D->name);
  TextDocs::StoreTextDocument(D);
  // Compares everything from the first "Store " to the end of the log, so the four messages must
  // stand there in this order and with nothing between or after them.
  EXPECT_EQ(Log().substr(Log().find("Store ")), "Store [Untitled document] failed\nStore [Invalid title] failed\nStore failed\n"
                                                "Store \"" + longName + "\" (no backup: name too long)\n");
  EXPECT_EQ(TestSupport::ReadFile(longName).substr(0, 2), "\xF7\x07");
}

TEST_F(TextDocsTest, TheLogDocumentStoresOnlyItsHeaderAndKeepsTheOldFile) {
  TestSupport::WriteFile("Notes.Log", "a text the user keeps");
  TextDocs::NewLog();
  auto* D = static_cast<Document>(Objects::NewObj);
  ASSERT_NE(D, nullptr);
  EXPECT_STREQ(D->name, "System.Log");
  EXPECT_TRUE(IN(TG0::followEnd, Main(D)->options));
  // The document shows the live log itself and not a copy: the comparison is between the two text
  // pointers.
  EXPECT_EQ(TextIn(D), Tavlin::Log);
  COPY("Notes.Log", D->name);
  D->dsc->W = 384;
  D->dsc->H = 256;
  TextDocs::StoreLog(D);
  // The whole file is compared, so a single character of the log after the header would fail here.
  EXPECT_EQ(TestSupport::ReadFile("Notes.Log"), Header("TextDocs.NewLog", 384, 256));
  EXPECT_EQ(TestSupport::ReadFile("Notes.Log.Bak"), "a text the user keeps");
  EXPECT_NE(Log().find("Store Log \"Notes.Log\"\n"), std::string::npos) << Log();
  // Read back: a log document of that size on the live log.
  Document E = Documents::Open("Notes.Log");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(TextIn(E), Tavlin::Log);
  EXPECT_EQ(Attr(E, "Gen"), "TextDocs.NewLog");
  EXPECT_EQ(E->W, 384);
}

TEST_F(TextDocsTest, WhatIsReadFromADocumentFile) {
  Texts::Text T = TextOf("kept text");
  std::string block = TextBlock(T);
  // The older block differs from the present one only in its first byte, 01 in place of F0; the
  // rest is read in the same way.
  std::string oldBlock = B(0x01) + block.substr(1);
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    int w, h;  // -1: the standard size
  };
  // The height is -1 even where the header holds 400, because documents are fixed by default and
  // take the standard height. The stored width is used when it is positive, and a width of 0 falls
  // back to the standard one.
  const Case cases[] = {
      {"document", Header("TextDocs.NewDoc", 500, 400) + block, "kept text", 500, -1},
      {"older tag and block", Header("TextDocs.NewDoc", 500, 400, 1831) + oldBlock, "kept text", 500, -1},
      {"no text block", Header("TextDocs.NewDoc", 500, 400) + "x", "", 500, -1},
      {"header only", Header("TextDocs.NewDoc", 500, 400), "", 500, -1},
      {"zero and negative size", Header("TextDocs.NewDoc", 0, -4) + block, "kept text", -1, -1},
      {"plain characters", "plain\rtext", "plain\ntext", -1, -1},
      {"empty file", "", "", -1, -1},
  };
  int k = 0;
  for (const Case& c : cases) {
    Document D = FromFile("r" + std::to_string(k++) + ".Text", c.bytes);
    ASSERT_NE(D, nullptr) << c.what;
    EXPECT_EQ(Chars(TextIn(D)), c.text) << c.what;
    EXPECT_EQ(D->W, c.w < 0 ? TextDocs::InitW : c.w) << c.what;
    EXPECT_EQ(D->H, c.h < 0 ? TextDocs::InitH : c.h) << c.what;
  }
  // A missing file gives an empty document of the standard size.
  Document D = Documents::Open("missing.Text");
  // Opening a name without a file is no failure: it gives a document with an empty text, unlike
  // the damaged files of the next test, which give nullptr.
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(TextIn(D)->len, 0);
}

TEST_F(TextDocsTest, ADamagedAttachmentsBlockIsRefusedLikeAnUnreadableFile) {
  std::string head = Header("TextDocs.NewDoc", 500, 400);
  std::string block = TextBlock(TextOf("x"));
  // F7 where the text block should begin announces attachments, and a four-byte length follows the
  // second byte. 7F four times is 2139062143, far more than the file holds, and FF four times is
  // -1. The good text block behind them must not be reached by guessing where it starts.
  const std::string bad[] = {
      head + B(0xF7) + B(0x08) + "\x7f\x7f\x7f\x7f" + block,  // runs past the file
      head + B(0xF7) + B(0x08) + "\xff\xff\xff\xff" + block,  // negative length
      head + B(0xF7) + B(0x09) + LE2(0) + LE2(0) + block,       // another kind
      head + B(0xF7),                                           // cut short
  };
  int k = 0;
  for (const std::string& bytes : bad) {
    EXPECT_EQ(FromFile("d" + std::to_string(k++) + ".Text", bytes), nullptr);
    EXPECT_NE(std::string(Documents::errMsg).find("loading document failed"), std::string::npos);
  }
  // The file is still there as it was.
  EXPECT_EQ(TestSupport::ReadFile("d3.Text"), bad[3]);
}

TEST_F(TextDocsTest, AttachmentsAreStoredAndReadBack) {
  Document D = FromFile("att.Text", "body");
  ASSERT_NE(D, nullptr);
  // Setting an attribute the document doesn't know by itself puts it into its attribute list, and
  // this is what makes Store write an attachments block.
  Attributes::SetString(D, "Title", "Notes");
  Attributes::Attr a = D->attr;
  ASSERT_NE(a, nullptr);
  TextDocs::StoreTextDocument(D);
  std::string bytes = TestSupport::ReadFile("att.Text");
  // The attachments come between the header and the text, so F7 stands where a document without
  // any has F0.
  EXPECT_EQ(static_cast<unsigned char>(bytes[26]), 0xF7);
  Document E = Documents::Open("att.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Attr(E, "Title"), "Notes");
  EXPECT_EQ(Chars(TextIn(E)), "body");
}

// ---- attributes, menus and the Store mark

TEST_F(TextDocsTest, AttributesAndMenusOfTheTwoKinds) {
  Document D = FromFile("m.Text", "x");
  TextDocs::NewLog();
  auto* L = static_cast<Document>(Objects::NewObj);
  EXPECT_EQ(Attr(D, "Gen"), "TextDocs.NewDoc");
  EXPECT_EQ(Attr(D, "Icon"), "Icons.Text");
  // Starts as false, so that the true expected below can only come from the document's answer.
  BOOLEAN adaptive = false;
  Attributes::GetBool(L, "Adaptive", adaptive);
  EXPECT_TRUE(adaptive);
  Desktops::ShowDoc(D);
  Desktops::ShowDoc(L);
  EXPECT_EQ(Captions(ViewerOf(D)), "Copy Search Rep RepAll Store");
  EXPECT_EQ(Captions(ViewerOf(L)), "Copy Locate Clear");
}

TEST_F(TextDocsTest, TheStoreButtonShowsAChangeUntilTheTextIsStored) {
  Document D = Shown("s.Text", "text");
  Desktops::DocViewer V = ViewerOf(D);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Captions(V), "Copy Search Rep RepAll Store");
  Type(D, "more ");
  EXPECT_EQ(Captions(V), "Copy Search Rep RepAll Store!");
  // The mark has two sides: the caption on the button and this bit in the document's state. The
  // bit outlives the viewer, and a menu built later takes the exclamation mark from it.
  EXPECT_TRUE(IN(TextDocs::changed, D->state));
  // A menu built anew shows the mark: the document closed and shown again.
  Viewers::Close(V);
  Desktops::ShowDoc(D);
  V = ViewerOf(D);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Captions(V), "Copy Search Rep RepAll Store!");
  // So does a copy.
  Objects::CopyMsg C{};
  // The copy message is sent to the viewer, and the copied viewer comes back in C.obj. The copied
  // document shows the same text, so storing one of the two must clear the mark of both.
  C.id = Objects::shallow;
  Objects::Stamp(C);
  V->handle(V, C);
  auto* copy = AS<Desktops::DocViewer>(C.obj);
  ASSERT_NE(copy, nullptr);
  // Opened at half the height of V, so that both viewers stay visible. DocViewers finds only what
  // is on the screen, and the count of 2 below depends on it.
  Viewers::Open(copy, V->X, static_cast<INTEGER>(V->Y + V->H / 2));
  Desktops::Restore(copy);
  EXPECT_EQ(Captions(copy), "Copy Search Rep RepAll Store!");
  EXPECT_EQ(DocViewers().size(), 2u);
  // Storing one clears the mark of every document showing the text.
  TextDocs::StoreTextDocument(D);
  EXPECT_FALSE(IN(TextDocs::changed, D->state));
  for (Desktops::DocViewer W : DocViewers()) EXPECT_EQ(Captions(W), "Copy Search Rep RepAll Store");
  // The next change marks it again.
  Type(D, "x");
  EXPECT_EQ(Captions(ViewerOf(D)), "Copy Search Rep RepAll Store!");
}

TEST_F(TextDocsTest, TheLogDocumentIsNeverMarked) {
  TextDocs::NewLog();
  auto* L = static_cast<Document>(Objects::NewObj);
  Desktops::ShowDoc(L);
  Texts::WriteString(TextDocs::W, "a line");
  Texts::WriteLn(TextDocs::W);
  // The log changes just as an ordinary text does in the tests above, yet a log document must take
  // no mark; its menu has no Store button to carry one.
  Texts::Append(Tavlin::Log, TextDocs::W.buf);
  EXPECT_FALSE(IN(TextDocs::changed, L->state));
  EXPECT_EQ(Captions(ViewerOf(L)), "Copy Locate Clear");
}

// ---- ShowText and the standard sizes

TEST_F(TextDocsTest, ShowTextNamesTheDocumentByTheTitleBeforeTheBar) {
  struct Case {
    const char* title;
    const char* name;
    bool log;
  };
  // The name is what stands before the bar, trailing blanks included. A name ending in ".Log"
  // makes the view follow the end of the text, and the blanks of "Trace.Log   " don't prevent
  // that. ".Log" alone, with nothing before it, doesn't count, nor does "x.Log.Text", where the
  // ending is another.
  const Case cases[] = {
      {"Notes.Text", "Notes.Text", false},
      {"Notes.Text|System.Close", "Notes.Text", false},
      {"Trace.Log|System.Close", "Trace.Log", true},
      {"Trace.Log   | x", "Trace.Log   ", true},
      {".Log", ".Log", false},
      {"x.Log.Text", "x.Log.Text", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    Texts::Text T = TextOf("shown");
    TextDocs::ShowText(c.title, T, 300, 150);
    Document D = nullptr;
    // Looks for the document by its text, which is new in every case. The names would not do,
    // since "Notes.Text" comes twice and the viewers of earlier cases stay open.
    for (Desktops::DocViewer V : DocViewers()) {
      Document d = Desktops::ViewerDoc(V);
      if (d != nullptr && d->dsc != nullptr && TextIn(d) == T) D = d;
    }
    ASSERT_NE(D, nullptr) << c.title;
    EXPECT_STREQ(D->name, c.name) << c.title;
    EXPECT_EQ(IN(TG0::followEnd, Main(D)->options), c.log) << c.title;
    EXPECT_EQ(Attr(D, "Gen"), "TextDocs.NewDoc") << c.title;
  }
  // Here the text decides and not the title: shown with Tavlin::Log, the document gets the log's
  // generator, while "Trace.Log" above kept that of a plain text document.
  TextDocs::ShowText("System.Log", Tavlin::Log, 300, 150);
  Document L = nullptr;
  for (Desktops::DocViewer V : DocViewers())
    if (Document d = Desktops::ViewerDoc(V); d != nullptr && d->dsc != nullptr && TextIn(d) == Tavlin::Log) L = d;
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Attr(L, "Gen"), "TextDocs.NewLog");
  EXPECT_TRUE(IN(TG0::followEnd, Main(L)->options));
}

TEST_F(TextDocsTest, ReplaceSystemEditorTakesOverOpenText) {
  EXPECT_NE(Tavlin::OpenText, &TextDocs::ShowText);  // the text frames were first
  TextDocs::ReplaceSystemEditor();
  EXPECT_EQ(Tavlin::OpenText, &TextDocs::ShowText);
}

TEST_F(TextDocsTest, FixedDocsChoosesTheStandardHeights) {
  struct Case {
    const char* value;  // nullptr: no key
    bool fixed;
  };
  // A value beginning with n, in either case and also in quotes, turns fixed documents off. Other
  // values, the empty string and a missing key leave them on.
  const Case cases[] = {{"No", false}, {"no", false}, {"\"nein\"", false}, {"Yes", true},
                        {"5", true},   {"\"\"", true}, {nullptr, true}};
  for (const Case& c : cases) {
    std::string config = c.value == nullptr ? "Gadgets = { }\n"
                                            : std::string("Gadgets = { FixedDocs = ") + c.value + " }\n";
    // The configuration is exchanged in memory, and Init has to be called again afterwards,
    // because the standard sizes are computed there and not when a document is opened.
    Tavlin::conftext = TextOf(config);
    TextDocs::Init();
    EXPECT_EQ(TextDocs::FixedDocs, c.fixed) << config;
    EXPECT_EQ(TextDocs::InitW, 640);
    EXPECT_EQ(TextDocs::InitLogW, 384);
    EXPECT_EQ(TextDocs::InitH, c.fixed ? 768 - Desktops::menuH : 672) << config;
    EXPECT_EQ(TextDocs::InitLogH, c.fixed ? 768 - Desktops::menuH : 256) << config;
  }
  // Without fixed documents the stored height holds.
  Tavlin::conftext = TextOf("Gadgets = { FixedDocs = No }\n");
  TextDocs::Init();
  // The same kind of header gave the standard height in the stored form tests; with fixed
  // documents off, its 300 is used.
  Document D = FromFile("h.Text", Header("TextDocs.NewDoc", 500, 300) + TextBlock(TextOf("x")));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->H, 300);
}

// ---- searching and replacing

namespace {

// What a frame shows: its selection and caret, "sel B E caret C", "-" for none.
std::string Marks(TG0::Frame F) {
  // An empty selection that is shown still counts as one, so "sel 3 3" and "sel -" are different
  // results.
  std::string s = F->selShown ? "sel " + std::to_string(F->selBeg.pos) + " " + std::to_string(F->selEnd.pos) : "sel -";
  return s + (F->caretShown ? " caret " + std::to_string(F->caret.pos) : " caret -");
}

}  // namespace

class TextSearchTest : public TextDocsTest {
 protected:
  // Search run from the menu of D with the parameters given.
  static std::string Search(Document D, const std::string& params = "") {
    // D is the context, as for a click in its own menu. With empty parameters the command takes a
    // selection newer than the last find, or else goes on with the pattern it has.
    Run(&TextDocs::Search, params, D);
    return Marks(Main(D));
  }
  static std::string Replace(Document D, bool all = false) {
    Run(all ? &TextDocs::ReplaceAll : &TextDocs::Replace, "", D);
    return Marks(Main(D));
  }
};

TEST_F(TextSearchTest, SearchesFromTheCaretAndStartsAgainAfterTheEnd) {
  struct Case {
    std::string text, pattern;
    std::vector<std::string> finds;  // the marks after each search
  };
  // 127 characters that agree up to the last one. Against 200 times a and a b, the match can only
  // begin at 201 - 127 = 74, after many partial matches that fail at the final character.
  std::string longPat = std::string(126, 'a') + "b";
  // In the first case xyxy also occurs at 4, overlapping the find at 2. The second search starts
  // from the caret at 6, so it misses that one, finds nothing and removes the caret; the third
  // then starts from the beginning again.
  const Case cases[] = {
      {"abxyxyxyc", "xyxy", {"sel 2 6 caret 6", "sel - caret -", "sel 2 6 caret 6"}},
      {"aaaab", "aaab", {"sel 1 5 caret 5"}},
      {"abcabcabdabcabd", "abcabd", {"sel 3 9 caret 9", "sel 9 15 caret 15", "sel - caret -"}},
      {"Abc abc", "abc", {"sel 4 7 caret 7", "sel - caret -"}},
      {"xyz", "xyzw", {"sel - caret -"}},
      {"xyz", "", {"sel - caret -"}},
      {"finish: xy", "xy", {"sel 8 10 caret 10"}},
      {std::string(200, 'a') + "b", longPat, {"sel 74 201 caret 201"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    Document D = Shown("s" + std::to_string(k++) + ".Text", c.text);
    // Only the first search carries the pattern, in quotes; the later ones must go on with it from
    // the caret.
    for (size_t i = 0; i < c.finds.size(); ++i)
      EXPECT_EQ(Search(D, i == 0 ? "\"" + c.pattern + "\"" : ""), c.finds[i]) << c.text << " " << i;
  }
}

TEST_F(TextSearchTest, APatternComesFromASelectionNewerThanTheLastFind) {
  Document D = Shown("p.Text", "one two one two");
  TG0::Frame F = Main(D);
  TG0::SetSelection(F, 4, 7);
  EXPECT_EQ(Search(D), "sel 4 7 caret 7");
  EXPECT_EQ(TextDocs::sPatLen, 3);
  // The find is no newer selection: the next search finds the next one.
  EXPECT_EQ(Search(D), "sel 12 15 caret 15");
  // A new selection in another text is.
  Document E = Shown("q.Text", "one");
  TG0::SetSelection(Main(E), 0, 3);
  // The caret stands at 15, the end of the text. Without removing it, the search for "one" would
  // start there and find nothing.
  TG0::RemoveCaret(F);
  EXPECT_EQ(Search(D), "sel 0 3 caret 3");
  // An empty selection takes 128 characters from its place, past the end as 0X.
  TG0::SetSelection(Main(E), 1, 1);
  // The pattern now holds "ne" followed by zeros up to 128 characters, so it can match nowhere in
  // D.
  EXPECT_EQ(Search(D), "sel - caret -");
  EXPECT_EQ(TextDocs::sPatLen, 128);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TextDocs::sPat), 3), std::string("ne\0", 3));
}

TEST_F(TextSearchTest, TheDisplacementVector) {
  struct Case {
    const char* pat;
    std::vector<int> dv;  // elements 1 to n
  };
  // Element i tells how far the pattern moves on after i matching characters: i less the longest
  // shorter beginning of those characters that is also their end. In xyxy, after 4 matches the
  // beginning xy is also the end, so it moves 4 - 2 = 2; in abcd nothing repeats, and it moves by
  // all 4.
  const Case cases[] = {
      {"xyxy", {1, 2, 2, 2}}, {"aaaa", {1, 1, 1, 1}}, {"abcd", {1, 2, 3, 4}}, {"abab c", {1, 2, 2, 2, 5, 6}}};
  for (const Case& c : cases) {
    TextDocs::sPatLen = static_cast<INTEGER>(LEN0(c.pat));
    for (int i = 0; c.pat[i] != 0; ++i) TextDocs::sPat[i] = static_cast<CHAR>(c.pat[i]);
    TextDocs::CalcDispVec(7);
    std::vector<int> dv(TextDocs::sDv + 1, TextDocs::sDv + 1 + TextDocs::sPatLen);
    EXPECT_EQ(dv, c.dv) << c.pat;
    // The argument is kept as the time of the pattern, against which the age of a selection is
    // later judged.
    EXPECT_EQ(TextDocs::lTime, 7);
  }
}

TEST_F(TextSearchTest, ReplaceExchangesTheFindBeforeTheCaretAndSelectsTheNext) {
  Document D = Shown("r.Text", "one two one two one");
  Document R = Shown("rep.Text", "1");
  TG0::Frame F = Main(D);
  // Nothing to replace with yet: nothing happens.
  EXPECT_EQ(Search(D, "\"one\""), "sel 0 3 caret 3");
  EXPECT_EQ(Replace(D), "sel 0 3 caret 3");
  EXPECT_EQ(Chars(F->text), "one two one two one");
  TG0::SetSelection(Main(R), 0, 1);
  // The find at 0 to 3 becomes "1", which shortens the text by two. The next "one" stood at 8 and
  // is therefore selected at 6 to 9.
  EXPECT_EQ(Replace(D), "sel 6 9 caret 9");
  EXPECT_EQ(Chars(F->text), "1 two one two one");
  EXPECT_EQ(Replace(D), "sel 12 15 caret 15");
  EXPECT_EQ(Replace(D), "sel - caret -");
  EXPECT_EQ(Chars(F->text), "1 two 1 two 1");
  // Text before the caret that is not the pattern: the next find is selected.
  TG0::SetCaret(F, 2);
  EXPECT_EQ(Search(D, "\"two\""), "sel 2 5 caret 5");
  // The caret is moved into the middle of "two", so the characters before it are not the pattern.
  // Replace must then leave the text alone and only search on from 4, which selects the "two" at
  // 8.
  TG0::SetCaret(F, 4);
  EXPECT_EQ(Replace(D), "sel 8 11 caret 11");
  EXPECT_EQ(Chars(F->text), "1 two 1 two 1");
}

TEST_F(TextSearchTest, ReplaceAllReplacesFromTheCaretToTheEnd) {
  struct Case {
    std::string text;
    int caret;
    std::string after, marks;
  };
  // The work starts at the caret less the pattern's length. With the caret at 5 and two characters
  // that is 3, so the "ab" at 3 is replaced and the one at 0 stays. The selection ends on the last
  // replacement, and with no match at all the caret is left at 3.
  const Case cases[] = {
      {"ab ab ab ab", 5, "ab XYZ XYZ XYZ", "sel 11 14 caret 14"},  // the find ending at the caret and all later
      {"ab ab", 0, "ab ab", "sel - caret 0"},                     // too near the start: nothing
      {"cd cd ab", 5, "cd cd XYZ", "sel 6 9 caret 9"},
      {"cd cd cd", 5, "cd cd cd", "sel 3 3 caret 3"},  // no match: back by the pattern's length
  };
  int k = 0;
  for (const Case& c : cases) {
    Document D = Shown("ra" + std::to_string(k) + ".Text", c.text);
    Document R = Shown("rb" + std::to_string(k++) + ".Text", "XYZ");
    TextDocs::sPatLen = 2;
    TextDocs::sPat[0] = 'a';
    TextDocs::sPat[1] = 'b';
    // The pattern is given the time of the newest selection so far, so none of the old ones can
    // displace it. The selection made in R afterwards is newer and supplies the replacement;
    // changing this order would change which text is used.
    TextDocs::CalcDispVec(Tavlin::SelectionTime());
    TG0::SetSelection(Main(R), 0, 3);
    TG0::SetCaret(Main(D), c.caret);
    EXPECT_EQ(Replace(D, true), c.marks) << c.text;
    EXPECT_EQ(Chars(Main(D)->text), c.after) << c.text;
    // Both viewers are closed before the next case, so that the screen doesn't fill up and leave
    // later ones without room.
    Viewers::Close(ViewerOf(D));
    Viewers::Close(ViewerOf(R));
  }
}

TEST_F(TextSearchTest, ShowOpensTheModuleTextAndSelectsTheName) {
  TestSupport::WriteFile("Mine.Mod", "MODULE Mine;\rPROCEDURE Proc;\rEND Mine.\r");
  struct Case {
    const char* name;
    bool shown;
    std::string marks;
  };
  // The first line takes 13 characters with its end, and "PROCEDURE " another 10, so Proc lies at
  // 23 to 27. A name without a second part, or one that isn't in the text, still opens the text
  // but marks nothing. The module name of the last case has 32 characters, and no viewer may
  // appear for it.
  const Case cases[] = {
      {"Mine.Proc", true, "sel 23 27 caret 27"},
      {"Mine.Gone", true, "sel - caret -"},
      {"Mine", true, "sel - caret -"},
      {"Mine:", true, "sel - caret -"},
      {"Nothing.Proc", true, "sel - caret -"},  // no file: an empty text
      {"A1234567890123456789012345678901.P", false, ""},  // too long for the name buffer
  };
  for (const Case& c : cases) {
    size_t before = DocViewers().size();
    Run(&TextDocs::Show, c.name);
    std::vector<Desktops::DocViewer> all = DocViewers();
    ASSERT_EQ(all.size(), before + (c.shown ? 1 : 0)) << c.name;
    if (!c.shown) continue;
    Document shown = nullptr;
    for (Desktops::DocViewer V : all) {
      Document d = Desktops::ViewerDoc(V);
      std::string n = d->name;
      // The expected file name is the part before the first "." or ":" with ".Mod" added. If
      // neither occurs, the search gives npos and the whole name is taken.
      std::string want = std::string(c.name).substr(0, std::string(c.name).find_first_of(".:")) + ".Mod";
      if (n == want) shown = d;
    }
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_EQ(Marks(Main(shown)), c.marks) << c.name;
    Viewers::Close(ViewerOf(shown));
  }
  // A file that holds no text document shows nothing.
  TestSupport::WriteFile("Pan.Mod", Header("PanelDocs.NewDoc", 100, 100) + B(2));
  size_t before = DocViewers().size();
  Run(&TextDocs::Show, "Pan.X");
  EXPECT_EQ(DocViewers().size(), before);
}

TEST_F(TextSearchTest, LocatePutsTheCaretAtTheQuotedPosition) {
  Document D = Shown("loc.Text", "0123456789");
  Document E = Shown("err.Text", "pos 7 err 3\nline -4\nline 99\nnothing here");
  Desktops::DocViewer V = ViewerOf(D);
  // Locate is run without a context: it finds the text to work on by the pointer, which must
  // therefore lie inside the viewer of D.
  Tavlin::Pointer.X = static_cast<INTEGER>(V->X + 20);
  Tavlin::Pointer.Y = static_cast<INTEGER>(V->Y + 20);
  struct Case {
    int beg, end;
    std::string marks;
  };
  // Each range covers one line of the error text, and the first number in it is the position: 7,
  // not the 3 after "err". Positions outside the text are brought to its ends, so -4 gives 0 and
  // 99 gives 10, the length.
  const Case cases[] = {{0, 11, "caret 7"}, {12, 19, "caret 0"}, {20, 27, "caret 10"}};
  for (const Case& c : cases) {
    TG0::SetSelection(Main(E), c.beg, c.end);
    Run(&TextDocs::Locate, "");
    std::string m = Marks(Main(D));
    EXPECT_EQ(m.substr(m.find("caret")), c.marks) << c.beg;
  }
  // The caret left by the last case has to go first; otherwise the check below couldn't tell
  // whether Locate set one for the line without a number.
  TG0::RemoveCaret(Main(D));
  TG0::SetSelection(Main(E), 28, 40);
  Run(&TextDocs::Locate, "");
  EXPECT_FALSE(Main(D)->caretShown);
}

TEST_F(TextSearchTest, SearchColorSelectsTheNextStretchOfTheSelectedColour) {
  Document D = Shown("col.Text", "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "black ");
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "red");
  Texts::SetColor(W, 15);
  Texts::WriteString(W, " black ");
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "end");
  Texts::Append(TextIn(D), W.buf);
  TG0::Frame F = Main(D);
  // One character inside "red" is enough to name the colour. The finds are whole stretches: 6 to 9
  // for "red" and, after the 7 characters of " black ", 16 to 19 for "end".
  TG0::SetSelection(F, 7, 8);
  TG0::SetCaret(F, 0);
  Run(&TextDocs::SearchColor, "");
  EXPECT_EQ(Marks(F), "sel 6 9 caret 9");
  Run(&TextDocs::SearchColor, "");
  EXPECT_EQ(Marks(F), "sel 16 19 caret 19");
  Run(&TextDocs::SearchColor, "");
  EXPECT_EQ(Marks(F), "sel - caret -");
}

// ---- comparing texts and the other commands

namespace {

// An object takes one position in the text like a character, so "a", a button and "b" have length
// 3 with the "b" at 2. The expected positions of the comparison cases count on this.
Texts::Text WithObjects(const std::string& before, const std::vector<const char*>& gens, const std::string& after) {
  Texts::Text T = TextOf(before);
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (const char* g : gens) Texts::WriteObj(W, Gadgets::CreateObject(g));
  Texts::WriteString(W, after.c_str());
  Texts::Append(T, W.buf);
  return T;
}

}  // namespace

TEST_F(TextSearchTest, SearchDiffMarksTheFirstDifference) {
  struct Case {
    const char* option;
    Texts::Text a, b;
    int selA, selB;
    int diffA, diffB;
  };
  const char* button = "BasicGadgets.NewButton";
  const char* check = "BasicGadgets.NewCheckBox";
  // The comparison starts at the two selections, so "xxabc" from 2 against "abd" from 0 differs at
  // 4 and 2. With the w option, given after a backslash or a percent sign, white space is skipped
  // on both sides: "a b c" against "a bd" passes the blank at 3 and stops at c and d. An object is
  // skipped too, while an unknown option such as x changes nothing.
  const Case cases[] = {
      {"", TextOf("abcdef"), TextOf("abcxef"), 0, 0, 3, 3},
      {"", TextOf("xxabc"), TextOf("abd"), 2, 0, 4, 2},
      {"", TextOf("same"), TextOf("same"), 0, 0, 4, 4},  // equal: the marks at both ends
      {"", TextOf("a  b\nc"), TextOf("a b c"), 0, 0, 2, 2},
      {"\\w", TextOf("a  b\nc"), TextOf("a b c"), 0, 0, 6, 5},
      {"%w", TextOf("a b c"), TextOf("a bd"), 0, 0, 4, 3},
      {"\\white", TextOf("a\tb"), TextOf("ab"), 0, 0, 3, 2},
      {"\\x", TextOf("a b"), TextOf("ab"), 0, 0, 1, 1},
      {"", WithObjects("a", {button}, "b"), WithObjects("a", {button}, "c"), 0, 0, 2, 2},
      {"", WithObjects("a", {button}, "b"), WithObjects("a", {check}, "b"), 0, 0, 1, 1},
      {"", WithObjects("a", {button}, "b"), TextOf("axb"), 0, 0, 1, 1},
      {"\\w", WithObjects("a", {button}, "b"), TextOf("a b"), 0, 0, 3, 3},
  };
  int k = 0;
  for (const Case& c : cases) {
    Document A = Shown("da" + std::to_string(k) + ".Text", "");
    Document Bd = Shown("db" + std::to_string(k++) + ".Text", "");
    Texts::Text TA = TextIn(A), TB = TextIn(Bd);
    Texts::Buffer buf = new Texts::BufDesc();
    Texts::OpenBuf(buf);
    // The characters are copied through a buffer into the texts already on the screen, because the
    // command works on selections, and those belong to frames.
    Texts::Save(c.a, 0, c.a->len, buf);
    Texts::Append(TA, buf);
    Texts::OpenBuf(buf);
    Texts::Save(c.b, 0, c.b->len, buf);
    Texts::Append(TB, buf);
    // The order matters: A is selected first, and the caret is expected to remain there. Only the
    // beginnings of the selections are used, so one character is enough.
    TG0::SetSelection(Main(A), c.selA, c.selA + 1);
    TG0::SetSelection(Main(Bd), c.selB, c.selB + 1);
    Run(&TextDocs::SearchDiff, c.option);
    // Each text shows its differing character selected; the caret goes to
    // each in turn and stays in the text selected first.
    auto sel = [](Texts::Text T, int d) {
      // For equal texts the difference lies at the very end, where no character is left to select;
      // the minimum then gives an empty selection such as "sel 4 4".
      return "sel " + std::to_string(d) + " " + std::to_string(std::min<int>(d + 1, T->len));
    };
    EXPECT_EQ(Marks(Main(A)), sel(TA, c.diffA) + " caret " + std::to_string(c.diffA)) << k << " " << c.option;
    EXPECT_EQ(Marks(Main(Bd)), sel(TB, c.diffB) + " caret -") << k << " " << c.option;
    Viewers::Close(ViewerOf(A));
    Viewers::Close(ViewerOf(Bd));
  }
  // Two selections in one text: both are removed, nothing is marked.
  Document S = Shown("one.Text", "abc abc");
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  Desktops::DocViewer V = ViewerOf(S);
  V->handle(V, C);
  auto* copy = AS<Desktops::DocViewer>(C.obj);
  ASSERT_NE(copy, nullptr);
  Viewers::Open(copy, V->X, static_cast<INTEGER>(V->Y + V->H / 2));
  Desktops::Restore(copy);
  // Two frames on one and the same text, which is the situation that the command refuses.
  TG0::Frame F1 = Main(S), F2 = Main(Desktops::ViewerDoc(copy));
  TG0::SetSelection(F1, 0, 1);
  TG0::SetSelection(F2, 4, 5);
  Run(&TextDocs::SearchDiff, "");
  EXPECT_EQ(Marks(F1), "sel - caret -");
  EXPECT_EQ(Marks(F2), "sel - caret -");
}

TEST_F(TextSearchTest, LooksOfTheSelectionWithEightBitValues) {
  Document D = Shown("looks.Text", "some text");
  TG0::SetSelection(Main(D), 0, 4);
  // Reads the one character at the position; the reader's colour and offset afterwards are those
  // of that character.
  auto looks = [&](int at) {
    Texts::Reader R;
    Texts::OpenReader(R, TextIn(D), at);
    CHAR ch = 0;
    Texts::Read(R, ch);
    return std::to_string(R.col) + "/" + std::to_string(R.voff);
  };
  struct Case {
    void (*cmd)();
    const char* params;
    std::string looks;
  };
  // The cases build on each other: the offsets are set while the colour is still 1 from the case
  // before. Colours are taken modulo 256, so 257 gives 1 and -1 gives 255. Offsets are signed, so
  // 300 gives 44 and -3 stays. Without a number the colour returns to 15 and the offset to 0.
  const Case cases[] = {
      {&TextDocs::ChangeColor, "3", "3/0"},     {&TextDocs::ChangeColor, "", "15/0"},
      {&TextDocs::ChangeColor, "x", "15/0"},    {&TextDocs::ChangeColor, "257", "1/0"},
      {&TextDocs::ChangeOffset, "300", "1/44"}, {&TextDocs::ChangeOffset, "-3", "1/-3"},
      {&TextDocs::ChangeOffset, "", "1/0"},     {&TextDocs::ChangeColor, "-1", "255/0"},
  };
  for (const Case& c : cases) {
    Run(c.cmd, c.params);
    EXPECT_EQ(looks(1), c.looks) << c.params;
    // Position 5 lies behind the selection from 0 to 4 and must keep the looks it was written
    // with.
    EXPECT_EQ(looks(5), "15/0") << c.params;
  }
  Run(&TextDocs::ChangeFont, "Tavlin10b.Scn.Fnt");
  Texts::Reader R;
  Texts::OpenReader(R, TextIn(D), 0);
  CHAR ch = 0;
  Texts::Read(R, ch);
  EXPECT_STREQ(R.lib->name, "Tavlin10b.Scn.Fnt");
  Run(&TextDocs::ChangeFont, "NoFont.Lib");
  EXPECT_NE(Log().find("  font not found\n"), std::string::npos);
}

TEST_F(TextSearchTest, PrintSetupSetsAndReportsTheOptions) {
  struct Case {
    const char* params;
    bool header, pageno;
  };
  // The options last from one case to the next, so the order counts: the final case turns only the
  // page numbers on, and the header stays off from the case before. The letter is taken in either
  // case, "off" after it turns the option off, other endings turn it on, and the unknown x is
  // passed over.
  const Case cases[] = {{"", true, true},          {"\\hoff \\pon", false, true}, {"\\header", true, true},
                        {"\\poff \\x \\h", true, false}, {"\\Hoff\\Poff", false, false}, {"\\pon", false, true}};
  for (const Case& c : cases) {
    size_t from = Log().size();
    Run(&TextDocs::PrintSetup, c.params);
    // Element 1 of the set is the header and element 0 the page number.
    EXPECT_EQ(IN(1, TG0::printOpts), c.header) << c.params;
    EXPECT_EQ(IN(0, TG0::printOpts), c.pageno) << c.params;
    EXPECT_EQ(Log().substr(from), std::string("header ") + (c.header ? "on" : "off") + "\npage numbering " +
                                      (c.pageno ? "on" : "off") + "\n")
        << c.params;
  }
}

TEST_F(TextSearchTest, ControlsTwiceGivesTheFirstLookAgain) {
  Document D = Shown("ctl.Text", "text");
  TextGadgets::Frame F = Main(D);
  SET before = F->control;
  Run(&TextDocs::Controls, "", D);
  // The first run must really change the look; otherwise the equality after the second would also
  // hold for a command that does nothing.
  EXPECT_NE(F->control, before);
  Run(&TextDocs::Controls, "", D);
  EXPECT_EQ(F->control, before);
}

TEST_F(TextSearchTest, AdjustStylesWidensOnlyAdjustableStylesToThePrinterPage) {
  Document D = Shown("sty.Text", "");
  // Two styles alike in margin and width, differing only in the adjust mode, so that any
  // difference afterwards comes from this mode alone.
  TextGadgets::Style fit = TextGadgets::newStyle(), keep = TextGadgets::newStyle();
  fit->mode = SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::adjust);
  keep->mode = SETOF(TextGadgets::flushLeft);
  for (TextGadgets::Style s : {fit, keep}) {
    s->left = 10;
    s->width = s->W = 200;
  }
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, fit);
  Texts::WriteString(W, "text\r");
  Texts::WriteObj(W, keep);
  Texts::WriteString(W, "more\r");
  Texts::Append(TextIn(D), W.buf);
  Desktops::DocViewer V = ViewerOf(D);
  // As with Locate, the text is chosen by the pointer, so it is put inside the viewer.
  Tavlin::Pointer.X = static_cast<INTEGER>(V->X + 30);
  Tavlin::Pointer.Y = static_cast<INTEGER>(V->Y + 30);
  Printer::FrameW = 2000;
  Printer::Unit = 3048;
  // The page width in printer dots times the printer's unit, divided by the unit of the screen,
  // gives it in screen dots. The adjustable style is then widened to this less its left margin of
  // 10.
  int w = static_cast<int>(int64_t(Printer::FrameW) * Printer::Unit / Display::Unit);
  Run(&TextDocs::AdjustStyles, "");
  EXPECT_EQ(fit->width, w - 10);
  EXPECT_EQ(keep->width, 200);
  // Without a printer page nothing changes.
  Printer::FrameW = 0;
  // Set back to 200, so that the last check can tell an untouched width from the one computed
  // above.
  fit->width = 200;
  Run(&TextDocs::AdjustStyles, "");
  EXPECT_EQ(fit->width, 200);
}
