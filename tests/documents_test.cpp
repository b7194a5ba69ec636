// Documents in the test's own process: the generator chosen by header, service
// prefix and extension, the registry and its configuration sections, the
// attachments block, opening panel and text documents, damaged files and the
// file history.
#include <string>
#include <vector>

#include "tests/OpenedNames.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextPopups.hpp"

namespace {

std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string Str(const char* s) { return std::string(s) + '\0'; }
std::string B(int v) { return std::string(1, static_cast<char>(v)); }
std::string Header(int tag, const char* gen, int W, int H) {
  return LE2(tag) + Str(gen) + LE2(0) + LE2(0) + LE2(W) + LE2(H);
}

}  // namespace

class DocumentsTest : public TextFramesTest {
 protected:
  void Up(const std::string& docs = "", const std::string& services = "") {
    Start("", "System = { InitCommands = { } }\nGadgets = { Aliases = { } Documents = { " + docs +
                  " } DocumentServices = { " + services + " } }\n");
    Panels::Body();
    PanelDocs::Body();
    TextDocs::Body();
    TextPopups::Body();
    Documents::InitM();  // the body reads the registry once a process: each test reads its own
    mark = Tavlin::Log->len;
  }
  std::string Chosen(const char* name) {
    char gen[64];
    BOOLEAN header = false;
    Documents::ChooseGenerator(name, gen, 64, header);
    return std::string(header ? "header " : "") + gen;
  }
  std::string NewLog() {
    std::string all = Chars(Tavlin::Log);
    std::string s = all.substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  int Entries(const char* key, bool service) {
    int n = 0;
    for (int i = 0; i < Documents::reg; ++i) n += STREQ(Documents::DocExt[i], key) && Documents::DocService[i] == service;
    return n;
  }
  LONGINT mark = 0;
};

TEST_F(DocumentsTest, TheGeneratorByHeaderPrefixAndExtension) {
  Up("", "FTP = \"Ftp.NewDoc\"");
  TestSupport::WriteFile("new.Text", Header(2039, "PanelDocs.NewDoc", 10, 10));
  TestSupport::WriteFile("old.Text", Header(1831, "Old.NewDoc", 10, 10));
  TestSupport::WriteFile("plain.Panel", "hello");
  struct Case {
    const char* name;
    const char* gen;
  };
  const std::vector<Case> cases = {
      {"new.Text", "header PanelDocs.NewDoc"},
      {"old.Text", "header Old.NewDoc"},
      {"plain.Panel", "PanelDocs.NewDoc"},
      {"notes.text", "TextDocs.NewDoc"},
      {"a.Pict", "PictavoDocs.NewDoc"},
      {"Makefile", "TextDocs.NewDoc"},
      {"ftp://host/a.Panel", "Ftp.NewDoc"},
      {" f t p:x.Text", "Ftp.NewDoc"},
      {"c:dir.Panel", "PanelDocs.NewDoc"},
      {"xyz:a.Panel", "PanelDocs.NewDoc"},
      {"a.Unknown", "TextDocs.NewDoc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chosen(c.name), c.gen) << c.name;
}

TEST_F(DocumentsTest, TheShippedConfigurationHasBothSections) {
  std::string shipped = TestSupport::ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Tavlin.Text");
  ASSERT_FALSE(shipped.empty());
  Start("", shipped);
  Documents::Body();
  Documents::InitM();
  // The built-in extensions, the "file" and "http" services, HTML pages and
  // the 15 extensions of the picture converters.
  EXPECT_EQ(Documents::reg, 24);
  EXPECT_EQ(Chosen("file:12"), "HyperDocs.NewDoc");
  EXPECT_EQ(Chosen("http://host/page.html"), "HTTPDocs.NewDoc");
  EXPECT_EQ(Chosen("photo.jpeg"), "PictavoDocs.NewDoc");
  EXPECT_EQ(Chosen("Logo.gif"), "PictavoDocs.NewDoc");
  EXPECT_EQ(Chosen("page.html"), "HTMLDocs.NewDoc");
  EXPECT_EQ(Chosen("PAGE.HTM"), "HTMLDocs.NewDoc");
  EXPECT_EQ(Chars(Tavlin::Log).find("not found"), std::string::npos);
}

TEST_F(DocumentsTest, RegisteringByKeyAndKind) {
  Up();
  int base = Documents::reg;
  Documents::Register("abc", "One.New", false);
  Documents::Register("ABC", "Two.New", true);
  EXPECT_EQ(Documents::reg, base + 2);
  Documents::Register("Abc", "Three.New", false);
  EXPECT_EQ(Documents::reg, base + 2);
  EXPECT_EQ(Chosen("x.abc"), "Three.New");
  EXPECT_EQ(Chosen("abc:x"), "Two.New");
  // The registry holds 48; the rest are refused and said so.
  for (int i = Documents::reg; i < Documents::maxEntries + 2; ++i)
    Documents::Register(("K" + std::to_string(i)).c_str(), "K.New", false);
  EXPECT_EQ(Documents::reg, Documents::maxEntries);
  EXPECT_NE(NewLog().find("registry full"), std::string::npos);
  EXPECT_EQ(Chosen("x.abc"), "Three.New");
}

TEST_F(DocumentsTest, TheSectionsOfTheConfiguration) {
  Up("Web = \"HTTPDocs.NewDoc\" Bad = 3 Never = Never.New", "Mail = MailDocs.NewDoc");
  EXPECT_EQ(Entries("WEB", false), 1);
  EXPECT_EQ(Entries("NEVER", false), 0);
  EXPECT_EQ(Entries("MAIL", true), 1);
  EXPECT_EQ(Chosen("index.web"), "HTTPDocs.NewDoc");
  // The error was written when the registry was built.
  Documents::InitM();
  EXPECT_EQ(NewLog(), "Error in Gadgets.Documents\n");
}

TEST_F(DocumentsTest, TheAttachmentsBlock) {
  Up();
  Attributes::Attr attr = nullptr;
  auto* A = new Attributes::StringDesc();
  A->next = nullptr;
  COPY("Notes", A->value);
  Attributes::InsertAttr(attr, "Title", A);
  std::string bytes = StoredBytes([&](Files::Rider& R) { Documents::StoreAttachments(R, attr, nullptr); });
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 2), B(0xF7) + B(0x08));
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 + i])) << (8 * i);
  EXPECT_EQ(len, bytes.size() - 6);
  // Read back after the marker.
  Files::Rider R = ReadingBytes(bytes + "tail");
  CHAR ch;
  Files::Read(R, ch);
  Attributes::Attr got = nullptr;
  Links::Link link = nullptr;
  Documents::LoadAttachments(R, got, link);
  auto* S = AS<Attributes::StringDesc*>(Attributes::FindAttr("Title", got));
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->value, "Notes");
  EXPECT_EQ(Files::Pos(R), static_cast<LONGINT>(bytes.size()));
  // Another kind, or no library after the attributes: nothing is taken, and
  // the rider is past the block.
  for (const std::string& damaged : {B(0xF7) + B(0x09) + bytes.substr(2), bytes.substr(0, bytes.size() - 1)}) {
    std::string d = damaged;
    if (d[1] == 0x08) d[d.size() - 1] = 0;  // the link list cut short
    Files::Rider D = ReadingBytes(d);
    Files::Read(D, ch);
    got = nullptr;
    Documents::LoadAttachments(D, got, link);
  }
}

TEST_F(DocumentsTest, OpeningPanelDocuments) {
  Up();
  // A file that does not exist: an empty panel under that name.
  Documents::Document D = Documents::Open("new.Panel");
  ASSERT_NE(D, nullptr);
  auto* P = AS<Panels::Panel>(D->dsc);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(D->W, 266);
  EXPECT_EQ(D->H, 200);
  EXPECT_EQ(P->W, 266);
  EXPECT_TRUE(IN(Gadgets::contentsLocked, D->state));
  // Stored with a child, read again by its header whatever its name.
  Panels::NewPanel();
  auto* child = static_cast<Panels::Panel>(Objects::NewObj);
  child->W = 30;
  child->slink = nullptr;
  P->methods->InsertFrames(P, 5, -50, child);
  COPY("stored.Text", D->name);
  D->Store(D);
  EXPECT_EQ(NewLog(), "Store \"stored.Text\"\n");
  Documents::Document E = Documents::Open("stored.Text");
  ASSERT_NE(E, nullptr);
  auto* Q = AS<Panels::Panel>(E->dsc);
  ASSERT_NE(Q, nullptr);
  ASSERT_NE(Q->dsc, nullptr);
  EXPECT_EQ(Q->dsc->W, 30);
  EXPECT_EQ(Q->dsc->X, 5);
  // Without header (04H first), the size is the main gadget's. Positions in
  // a library block are those of its file, so it is written where it lies.
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg Bm{};
  Bm.lib = L;
  child->handle(child, Bm);
  Files::File f = Files::New("bare.Panel");
  Files::Rider W{};
  Files::Set(W, f, 0);
  Files::Write(W, CHR(0x04));
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 1, len);
  Files::Register(f);
  Documents::Document G = Documents::Open("bare.Panel");
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->W, 30);
  EXPECT_EQ(G->H, 128);
  EXPECT_NE(AS<Panels::Panel>(G->dsc), nullptr);
}

TEST_F(DocumentsTest, DamagedPanelFilesOpenEmpty) {
  Up();
  struct Case {
    std::string bytes, log;
  };
  const std::vector<Case> cases = {
      {Header(2039, "PanelDocs.NewDoc", 50, 60) + B(0x03), "  not a panel\n"},
      {Header(2039, "PanelDocs.NewDoc", 50, 60) + B(0x02) + B(0x00), "  panel format corrupt\n"},
      {Header(2039, "PanelDocs.NewDoc", 50, 60), "  not a panel\n"},
      {B(0x02), "  panel format corrupt\n"},
      // An attachments block longer than the file is refused as a whole.
      {Header(2039, "PanelDocs.NewDoc", 50, 60) + B(0xF7) + B(0x08) + LE4(1000), "  panel format corrupt\n"},
      {Header(2039, "PanelDocs.NewDoc", 50, 60) + B(0x02) + B(0xDB) + "BIER" + LE4(0xFFFFFF), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A file the system has open keeps its bytes for it: each case has its own.
    std::string name = "bad" + std::to_string(n++) + ".Panel";
    TestSupport::WriteFile(name, c.bytes);
    NewLog();
    Documents::Document D = Documents::Open(name.c_str());
    ASSERT_NE(D, nullptr);
    EXPECT_NE(AS<Panels::Panel>(D->dsc), nullptr);
    std::string log = NewLog();
    if (!c.log.empty()) {
      EXPECT_EQ(log, c.log) << c.bytes.size();
    }
  }
}

TEST_F(DocumentsTest, TextDocumentsAndFailedOpens) {
  Up();
  TestSupport::WriteFile("hello.Text", "Hello");
  Documents::Document D = Documents::Open("hello.Text");
  ASSERT_NE(D, nullptr);
  auto* F = AS<TextGadgets::Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Chars(F->text), "Hello");
  EXPECT_NE(Documents::Open("missing.Text"), nullptr);
  // A header naming a module that cannot be loaded: no document, the
  // loader's message; the extension is not tried.
  TestSupport::WriteFile("odd.Text", Header(2039, "NoSuchModule.NewDoc", 10, 10));
  EXPECT_EQ(Documents::Open("odd.Text"), nullptr);
  std::string err = Documents::errMsg;
  EXPECT_EQ(err.substr(0, 9), "odd.Text ");
  EXPECT_NE(std::string(Modules::resMsg), "");
  EXPECT_NE(err.find(Modules::resMsg), std::string::npos);
  // A header naming a command that is no document generator runs nothing.
  TestSupport::WriteFile("cmd.Text", Header(2039, "Panels.Recall", 10, 10));
  EXPECT_EQ(Documents::Open("cmd.Text"), nullptr);
  TestSupport::WriteFile("gen.Text", Header(2039, "Panels.NewPanel", 10, 10));
  EXPECT_EQ(Documents::Open("gen.Text"), nullptr);  // a generator, but not of documents
  TestSupport::WriteFile("nodot.Text", Header(2039, "NoDot", 10, 10));
  EXPECT_EQ(Documents::Open("nodot.Text"), nullptr);
}

// Why an open failed: the name, one blank and the cause.
TEST_F(DocumentsTest, AFailedOpenSaysTheNameAndTheCauseAfterOneBlank) {
  Up();
  TestSupport::WriteFile("cut.Text", Header(2039, "TextDocs.NewDoc", 10, 10) + B(0xF7));  // attachments cut short
  TestSupport::WriteFile("gen.Text", Header(2039, "Panels.NewPanel", 10, 10));
  TestSupport::WriteFile("nodot.Text", Header(2039, "NoDot", 10, 10));
  TestSupport::WriteFile("odd.Text", Header(2039, "NoSuchModule.NewDoc", 10, 10));
  struct Case {
    const char* name;
    const char* errMsg;
  } cases[] = {
      {"cut.Text", "cut.Text loading document failed"},
      {"gen.Text", "gen.Text not a document generator"},
      {"nodot.Text", "nodot.Text not a document generator"},
      {"odd.Text", "odd.Text Error loading module NoSuchModule"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Documents::Open(c.name), nullptr) << c.name;
    EXPECT_EQ(std::string(Documents::errMsg), c.errMsg);
  }
}

TEST_F(DocumentsTest, AStoredDocumentNameIsAPlainFileName) {
  Up("", "HTTP = TextDocs.NewDoc");
  TestSupport::WriteFile("notes.Text", "Notes");
  struct Case {
    const char* stored;
    const char* name;  // the document's name afterwards
  };
  const Case cases[] = {
      {"notes.Text", "notes.Text"},
      {"../../etc/notes.Text", "notes.Text"},
      {"/etc/notes.Text", "notes.Text"},
      {"..notes.Text", "notes.Text"},
      {"../Caf\x91.Text", "Caf\x91.Text"},             // an accented letter is a letter
      {"a b/c:d?.Text", "c_d_.Text"},
      {"http://host/a.Text", "http://host/a.Text"},  // a service's address, no file name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TextDocs::NewDoc();
    auto* D = static_cast<Documents::Document>(Objects::NewObj);
    COPY(c.stored, D->name);
    std::string bytes = StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      D->handle(D, M);
    });
    ASSERT_EQ(bytes.substr(0, 2), LE2(1));  // stored by name: loading reads the file again
    TextDocs::NewDoc();
    auto* E = static_cast<Documents::Document>(Objects::NewObj);
    OpenedNames opened;
    LoadStored(E, bytes);
    EXPECT_STREQ(E->name, c.name);
    if (STREQ(c.name, "notes.Text")) {
      EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
      auto* F = AS<TextGadgets::Frame>(E->dsc);
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(Chars(F->text), "Notes");
    }
  }
}

TEST_F(DocumentsTest, TheFileHistory) {
  Up();
  Modules::Module m = Modules::ThisMod("TextPopups");
  ASSERT_NE(m, nullptr);
  Modules::ThisCommand(m, "Install")();
  Documents::Open("a.Text");
  Documents::Open("b.Text");
  Documents::Open("a.Text");
  auto names = [] {
    std::string s;
    for (TextPopups::FileHistory h = TextPopups::fileHistory; h != nullptr; h = h->next) s += std::string(h->name) + " ";
    return s;
  };
  EXPECT_EQ(names(), "b.Text a.Text ");  // newest first; a name opened again keeps its place
  Modules::ThisCommand(m, "Remove")();
  Documents::Open("c.Text");
  EXPECT_EQ(names(), "b.Text a.Text ");
}

TEST_F(DocumentsTest, TheMainGadgetTakesTheDocumentsPlace) {
  Up();
  Documents::New();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  D->X = 10;
  D->Y = 20;
  auto* F = new Gadgets::FrameDesc();
  F->handle = Gadgets::framehandle;
  F->W = 5;
  F->state = SETOF(Gadgets::fixedSize);
  Documents::Init(D, F);
  EXPECT_EQ(F->X, 10);
  EXPECT_EQ(F->Y, 20);
  EXPECT_EQ(F->W, 250);
  EXPECT_EQ(F->H, 200);
  EXPECT_TRUE(IN(Gadgets::fixedSize, D->state));
  // Stored in an unnamed library it keeps only its name.
  COPY("x.Text", D->name);
  std::string bytes = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    D->handle(D, M);
  });
  EXPECT_EQ(bytes.substr(0, 2 + 7 + 4), LE2(1) + Str("x.Text") + LE4(0));
}

namespace {

// A main gadget whose generator's module is missing.
void LostMain(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "Missing.Main");
    return;
  }
  Gadgets::framehandle(obj, M);
}

int loads = 0;
void CountLoad(Documents::Document) { ++loads; }

}  // namespace

TEST_F(DocumentsTest, InANamedLibraryAMainGadgetWhoseGeneratorIsMissingIsKept) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Docs.Lib");
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("x.Panel", D->name);
  auto* F = new Gadgets::FrameDesc();
  F->handle = &LostMain;
  F->W = 30;
  F->H = 20;
  Documents::Init(D, F);
  D->Load = &CountLoad;
  Objects::BindMsg Bm{};
  Bm.lib = L;
  D->handle(D, Bm);
  ASSERT_EQ(F->lib, L);
  L->Store(L);
  const std::string first = TestSupport::ReadFile("Docs.Lib");
  Objects::FreeLibrary("Docs.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Docs.Lib");
  Objects::Object o = nullptr;
  loads = 0;
  L2->GetObj(L2, D->ref, o);
  auto* D2 = AS<Documents::Document>(o);
  ASSERT_NE(D2, nullptr);
  EXPECT_STREQ(D2->name, "x.Panel");
  // The main gadget keeps its place; the document's file is not read instead.
  EXPECT_NE(D2->dsc, nullptr);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(D2->W, D->W);
  // Stored again, the library is the same file, the main reference included.
  L2->Store(L2);
  EXPECT_EQ(TestSupport::ReadFile("Docs.Lib"), first);
}
