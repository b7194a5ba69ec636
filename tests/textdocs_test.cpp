// Text and log documents in the test's own process: their stored forms and
// what is read back, the backup on every store, the "Store!" mark of a changed
// text, the documents ShowText makes, the standard sizes, and the search,
// replace, comparison and looks commands on texts shown in document viewers.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"

namespace {

namespace TG0 = TextGadgets0;
using Documents::Document;

std::string B(int b) { return std::string(1, static_cast<char>(b)); }
std::string LE2(int v) { return B(v & 0xFF) + B((v >> 8) & 0xFF); }
std::string Str(const std::string& s) { return s + std::string(1, '\0'); }

// The document header a text document begins with.
std::string Header(const std::string& gen, int w, int h, int tag = 2039) {
  return LE2(tag) + Str(gen) + LE2(0) + LE2(0) + LE2(w) + LE2(h);
}

// The text block Texts.Store writes for T.
std::string TextBlock(Texts::Text T) {
  return StoredBytes([&](Files::Rider& R) {
    LONGINT len = 0;
    Texts::Store(T, Files::Base(R), 0, len);
  });
}

std::string Attr(Objects::Object obj, const char* name) {
  char s[64] = {};
  Attributes::GetString(obj, name, s);
  return s;
}

}  // namespace

class TextDocsTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    TextDocs::Body();
  }
  static Texts::Text TextIn(Document D) { return static_cast<TG0::Frame>(D->dsc)->text; }
  static TextGadgets::Frame Main(Document D) { return dynamic_cast<TextGadgets::Frame>(D->dsc); }
  // A document read from a file holding bytes.
  static Document FromFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(name, bytes);
    return Documents::Open(name.c_str());
  }
  // A text document of that name holding s, shown in a document viewer.
  static Document Shown(const std::string& name, const std::string& s) {
    std::string text = s;
    for (char& c : text)
      if (c == '\n') c = '\r';
    Document D = FromFile(name, text);
    Desktops::ShowDoc(D);
    return D;
  }
  // The document viewers on the screen, top to bottom, left track first.
  static std::vector<Desktops::DocViewer> DocViewers() {
    std::vector<Desktops::DocViewer> v;
    for (int x : {10, Display::Width - 10})
      for (int y = Display::Height - 1; y >= 0; y -= 4)
        if (auto* V = dynamic_cast<Desktops::DocViewer>(Viewers::This(static_cast<INTEGER>(x), static_cast<INTEGER>(y))))
          if (v.empty() || v.back() != V) v.push_back(V);
    return v;
  }
  static Desktops::DocViewer ViewerOf(Document D) {
    for (Desktops::DocViewer V : DocViewers())
      if (Desktops::ViewerDoc(V) == D) return V;
    return nullptr;
  }
  // The captions of the document's own buttons of a viewer's menu bar, left
  // to right (the viewer's Close, Hide and Grow stand at the right end).
  static std::string Captions(Desktops::DocViewer V) {
    if (V == nullptr) return "no viewer";
    std::vector<std::pair<int, std::string>> buttons;
    for (Display::Frame f = Desktops::Menu(V)->dsc; f != nullptr; f = f->next) {
      std::string c = Attr(f, "Caption");
      if (!c.empty() && c != "Close" && c != "Hide" && c != "Grow") buttons.emplace_back(f->X, c);
    }
    std::sort(buttons.begin(), buttons.end());
    std::string s;
    for (auto& b : buttons) s += (s.empty() ? "" : " ") + b.second;
    return s;
  }
  static void Type(Document D, const std::string& s) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, s.c_str());
    Texts::Insert(TextIn(D), 0, W.buf);
  }
  // Runs a command with the parameters given, as if clicked in a document.
  static void Run(void (*cmd)(), const std::string& params, Objects::Object context = nullptr) {
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(params);
    P->pos = 0;
    Tavlin::Par = P;
    Gadgets::context = context;
    cmd();
  }
  static std::string Log() { return Chars(Tavlin::Log); }
};

// ---- stored forms

TEST_F(TextDocsTest, AStoredDocumentIsTheHeaderAndTheTextBlock) {
  Document D = FromFile("a.Text", "first\rsecond");
  ASSERT_NE(D, nullptr);
  D->dsc->W = 300;
  D->dsc->H = 200;
  TextDocs::StoreTextDocument(D);
  std::string bytes = TestSupport::ReadFile("a.Text");
  EXPECT_EQ(bytes.substr(0, 26), Header("TextDocs.NewDoc", 300, 200));
  EXPECT_EQ(bytes.substr(26), TextBlock(TextIn(D)));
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
  std::string first = TestSupport::ReadFile("b.Text");
  Type(D, "two ");
  TextDocs::StoreTextDocument(D);
  EXPECT_EQ(TestSupport::ReadFile("b.Text.Bak"), first);
  Document E = Documents::Open("b.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Chars(TextIn(E)), "two one");
}

TEST_F(TextDocsTest, StoreReportsAMissingOrInvalidName) {
  TextDocs::NewDoc();
  auto* D = static_cast<Document>(Objects::NewObj);
  TextDocs::StoreTextDocument(D);
  COPY(std::string(70, 'n').c_str(), D->name);
  TextDocs::StoreTextDocument(D);
  EXPECT_EQ(Log().substr(Log().find("Store ")), "Store [Untitled document]\nStore [Invalid title]\n");
}

TEST_F(TextDocsTest, TheLogDocumentStoresOnlyItsHeaderAndKeepsTheOldFile) {
  TestSupport::WriteFile("Notes.Log", "a text the user keeps");
  TextDocs::NewLog();
  auto* D = static_cast<Document>(Objects::NewObj);
  ASSERT_NE(D, nullptr);
  EXPECT_STREQ(D->name, "System.Log");
  EXPECT_TRUE(IN(TG0::followEnd, Main(D)->options));
  EXPECT_EQ(TextIn(D), Tavlin::Log);
  COPY("Notes.Log", D->name);
  D->dsc->W = 384;
  D->dsc->H = 256;
  TextDocs::StoreLog(D);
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
  std::string oldBlock = B(0x01) + block.substr(1);
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    int w, h;  // -1: the standard size
  };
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
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(TextIn(D)->len, 0);
}

TEST_F(TextDocsTest, ADamagedAttachmentsBlockIsRefusedLikeAnUnreadableFile) {
  std::string head = Header("TextDocs.NewDoc", 500, 400);
  std::string block = TextBlock(TextOf("x"));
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
  Attributes::SetString(D, "Title", "Notes");
  Attributes::Attr a = D->attr;
  ASSERT_NE(a, nullptr);
  TextDocs::StoreTextDocument(D);
  std::string bytes = TestSupport::ReadFile("att.Text");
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
  EXPECT_TRUE(IN(TextDocs::changed, D->state));
  // A menu built anew shows the mark: the document closed and shown again.
  Viewers::Close(V);
  Desktops::ShowDoc(D);
  V = ViewerOf(D);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Captions(V), "Copy Search Rep RepAll Store!");
  // So does a copy.
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  V->handle(V, C);
  auto* copy = dynamic_cast<Desktops::DocViewer>(C.obj);
  ASSERT_NE(copy, nullptr);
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
    for (Desktops::DocViewer V : DocViewers()) {
      Document d = Desktops::ViewerDoc(V);
      if (d != nullptr && d->dsc != nullptr && TextIn(d) == T) D = d;
    }
    ASSERT_NE(D, nullptr) << c.title;
    EXPECT_STREQ(D->name, c.name) << c.title;
    EXPECT_EQ(IN(TG0::followEnd, Main(D)->options), c.log) << c.title;
    EXPECT_EQ(Attr(D, "Gen"), "TextDocs.NewDoc") << c.title;
  }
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
  const Case cases[] = {{"No", false}, {"no", false}, {"\"nein\"", false}, {"Yes", true},
                        {"5", true},   {"\"\"", true}, {nullptr, true}};
  for (const Case& c : cases) {
    std::string config = c.value == nullptr ? "Gadgets = { }\n"
                                            : std::string("Gadgets = { FixedDocs = ") + c.value + " }\n";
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
  Document D = FromFile("h.Text", Header("TextDocs.NewDoc", 500, 300) + TextBlock(TextOf("x")));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->H, 300);
}
