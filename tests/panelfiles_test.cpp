// Panel document files byte for byte: what a store writes with and without
// attachments, hand-made files with and without header, damaged files, a main
// gadget whose generator is missing and a store the host refuses.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Panels.hpp"
#include "texts/Attributes.hpp"

namespace {

// Checks panel documents through their files: bytes are either built by hand or written by a
// document's own store, loaded into a new document, and the size, main gadget and log text are
// compared. Small helpers assemble little-endian fields and single bytes into a prefix, and a
// library block with the main gadget can be put behind it. The fixture starts the system and keeps
// a position in the log, so each look at the log takes just the text added since the last one. The
// order of the looks therefore matters.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string B(int v) { return std::string(1, static_cast<char>(v)); }
// Two bytes of tag, the generator name with its terminating zero, then four 16-bit fields of which
// the last two are width and height. With "PanelDocs.NewDoc" that is 2 + 16 + 1 + 8 = 27 bytes.
std::string Header(int tag, const char* gen, int W, int H) {
  return LE2(tag) + std::string(gen) + '\0' + LE2(0) + LE2(0) + LE2(W) + LE2(H);
}

Panels::Panel NewPanel(int w, int h) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  Objects::NewObj = nullptr;
  P->W = static_cast<INTEGER>(w);
  P->H = static_cast<INTEGER>(h);
  return P;
}

// Writes prefix and then the library block holding main (as object 0) where
// it lies in the file.
void WritePanelFile(const std::string& name, const std::string& prefix, Display::Frame main) {
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg Bm{};
  Bm.lib = L;
  // Binding has to come before StoreLibrary, which writes the objects the library holds.
  main->handle(main, Bm);
  Files::File f = Files::New(name.c_str());
  Files::Rider R{};
  Files::Set(R, f, 0);
  // The length is passed explicitly because a prefix with a header contains zero bytes.
  Files::WriteBytes(R, prefix.data(), static_cast<LONGINT>(prefix.size()));
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, Files::Pos(R), len);
  // A file from Files::New has no directory entry until it is registered, so without this Load
  // would not find it under its name.
  Files::Register(f);
  Files::Close(f);
}

}  // namespace

class PanelFilesTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Panels::Body();
    PanelDocs::Body();
    // Taken last, so that whatever the start of the system logs is not counted.
    mark = Tavlin::Log->len;
  }
  // Returns the log text since mark and moves mark to the end, so a second call with nothing
  // logged in between gives an empty string.
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  Documents::Document Load(const std::string& name) {
    PanelDocs::NewDoc();
    auto* D = static_cast<Documents::Document>(Objects::NewObj);
    Objects::NewObj = nullptr;
    // The name must be set before Load, which gets nothing but the document to find its file by.
    COPY(name.c_str(), D->name);
    D->Load(D);
    return D;
  }
  long mark = 0;
};

TEST_F(PanelFilesTest, AStoreWritesTheHeaderTheAttachmentsOnlyWhenThereAreAnyAndTheLibrary) {
  struct Case {
    const char* name;
    bool attribute;
  } cases[] = {{"Plain.Panel", false}, {"Noted.Panel", true}};
  for (const Case& c : cases) {
    PanelDocs::NewDoc();
    auto* D = static_cast<Documents::Document>(Objects::NewObj);
    // The size is set on the main gadget, not on the document, and the header is expected to carry
    // it.
    D->dsc->W = 120;
    D->dsc->H = 80;
    COPY(c.name, D->name);
    if (c.attribute) Attributes::SetString(D, "Note", "kept");
    D->Store(D);
    EXPECT_EQ(NewLog(), std::string("Store \"") + c.name + "\"\n");
    std::string bytes = TestSupport::ReadFile(c.name);
    std::string head = Header(2039, "PanelDocs.NewDoc", 120, 80);
    ASSERT_GT(bytes.size(), head.size() + 2);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    size_t at = head.size();
    if (c.attribute) {
      ASSERT_EQ(bytes.substr(at, 2), B(0xF7) + B(0x08));
      uint32_t len = 0;
      // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended and
      // setting the higher bits of len.
      for (int k = 0; k < 4; ++k) len |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2 + k])) << (8 * k);
      // Skips the two marker bytes, the four length bytes and the len bytes they announce.
      at += 6 + len;
    }
    EXPECT_EQ(bytes.substr(at, 2), B(0x02) + B(0xDB)) << c.name;
    // Read back: the size, the attribute and a panel.
    Documents::Document E = Load(c.name);
    EXPECT_EQ(E->W, 120);
    EXPECT_EQ(E->H, 80);
    EXPECT_NE(AS<Panels::Panel>(E->dsc), nullptr);
    char note[32] = {};
    Attributes::GetString(E, "Note", note);
    EXPECT_STREQ(note, c.attribute ? "kept" : "");
    EXPECT_EQ(NewLog(), "");
  }
}

// The gadget is 30 by 128 in every case, unlike either header, so the loaded size tells which of
// the two was used.
TEST_F(PanelFilesTest, HandMadeFilesTakeTheHeadersSizeOrTheGadgets) {
  struct Case {
    std::string prefix;
    int W, H;
  } cases[] = {
      {Header(2039, "PanelDocs.NewDoc", 300, 150) + B(0x02), 300, 150},
      {Header(1831, "Whatever.NewDoc", 90, 40) + B(0x04), 90, 40},
      {B(0x02), 30, 128},
      {B(0x04), 30, 128},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Made" + std::to_string(n++) + ".Panel";
    WritePanelFile(name, c.prefix, NewPanel(30, 128));
    Documents::Document D = Load(name);
    EXPECT_EQ(D->W, c.W) << name;
    EXPECT_EQ(D->H, c.H) << name;
    auto* P = AS<Panels::Panel>(D->dsc);
    ASSERT_NE(P, nullptr) << name;
    EXPECT_EQ(NewLog(), "") << name;
  }
}

TEST_F(PanelFilesTest, DamagedFilesGiveAFreshPanelAndSayWhy) {
  std::string head = Header(2039, "PanelDocs.NewDoc", 50, 60);
  struct Case {
    std::string bytes, log;
    // The size expected after the failure: a usable header still gives its 50 by 60 though the
    // content is refused, while a missing header or an impossible size gives 266 by 200.
    int W, H;
  } cases[] = {
      {head + B(0x05), "  not a panel\n", 50, 60},
      {head + B(0x02) + B(0xDA), "  panel format corrupt\n", 50, 60},
      {B(0x03), "  not a panel\n", 266, 200},
      // Attachments of another kind, or longer than the file: refused as a whole.
      {head + B(0xF7) + B(0x09) + LE4(0) + B(0x02) + B(0xDB), "  panel format corrupt\n", 50, 60},
      {head + B(0xF7) + B(0x08) + LE4(0x7FFFFFFF) + B(0x02), "  panel format corrupt\n", 50, 60},
      {head + B(0xF7) + B(0x08) + LE4(0xFFFFFFFF) + B(0x02), "  panel format corrupt\n", 50, 60},
      // A size that no panel can have.
      {Header(2039, "PanelDocs.NewDoc", 0, 60) + B(0x02) + B(0xDB), "  panel format corrupt\n", 266, 200},
      {Header(2039, "PanelDocs.NewDoc", 50, -4) + B(0x02) + B(0xDB), "  panel format corrupt\n", 266, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Bad" + std::to_string(n++) + ".Panel";
    TestSupport::WriteFile(name, c.bytes);
    Documents::Document D = Load(name);
    EXPECT_EQ(NewLog(), c.log) << name;
    EXPECT_NE(AS<Panels::Panel>(D->dsc), nullptr) << name;
    EXPECT_EQ(D->W, c.W) << name;
    EXPECT_EQ(D->H, c.H) << name;
  }
}

TEST_F(PanelFilesTest, AMainGadgetWithoutItsGeneratorIsKeptAndStoredBackUnchanged) {
  WritePanelFile("Kept.Panel", Header(2039, "PanelDocs.NewDoc", 30, 128) + B(0x02), NewPanel(30, 128));
  std::string bytes = TestSupport::ReadFile("Kept.Panel");
  size_t at = bytes.find("Panels.NewPanel");
  ASSERT_NE(at, std::string::npos);
  // Index 14 is the final "l" of the 15-character name. Replacing one character by another keeps
  // the length, so nothing after it in the file shifts.
  bytes[at + 14] = 'x';  // "Panels.NewPanex": a command the module does not have
  TestSupport::WriteFile("Kept.Panel", bytes);
  Documents::Document D = Load("Kept.Panel");
  std::string log = NewLog();
  // Two spaces, "discarding", a space and the 15-character name make 28 characters; the rest of
  // the message is not compared.
  EXPECT_EQ(log.substr(0, 28), "  discarding Panels.NewPanex") << log;
  ASSERT_NE(D->dsc, nullptr);
  // The main gadget is present but is not a panel, as its generator could not make one.
  EXPECT_EQ(AS<Panels::Panel>(D->dsc), nullptr);
  EXPECT_EQ(D->W, 30);
  EXPECT_EQ(D->H, 128);
  // Shown and stored again: the same bytes, the old file as the backup.
  Desktops::Body();
  Desktops::ShowDoc(D);
  D->Store(D);
  EXPECT_EQ(NewLog(), "Store \"Kept.Panel\"\n");
  // Equal bytes mean that the altered generator name was written back too, along with the gadget's
  // data.
  EXPECT_EQ(TestSupport::ReadFile("Kept.Panel"), bytes);
  EXPECT_EQ(TestSupport::ReadFile("Kept.Panel.Bak"), bytes);
}

TEST_F(PanelFilesTest, AStoreTheHostRefusesSaysFailedAndKeepsWhatWasThere) {
  // A directory already holding the name keeps the store from putting a regular file there.
  ASSERT_EQ(mkdir("Dir.Panel", 0755), 0);
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("Dir.Panel", D->name);
  D->Store(D);
  EXPECT_EQ(NewLog(), "Store failed\n");
  struct stat st;
  ASSERT_EQ(stat("Dir.Panel", &st), 0);
  // The directory must still be there under its own name, not replaced or moved aside as a backup.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PanelFilesTest, ThePanelDocumentAnswersItsAttributes) {
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  struct Case {
    const char* name;
    int class_;
    std::string value;
  } cases[] = {{"Gen", Objects::String, "PanelDocs.NewDoc"},
               {"MainGen", Objects::String, "Panels.NewPanel"},
               {"Adaptive", Objects::Bool, "FALSE"},
               {"Icon", Objects::String, "Icons.Panel"}};
  for (const Case& c : cases) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY(c.name, A.name);
    // Starts at -1 so that a 0 afterwards can only come from the handler having answered.
    A.res = -1;
    D->handle(D, A);
    EXPECT_EQ(A.res, 0) << c.name;
    EXPECT_EQ(A.class_, c.class_) << c.name;
    // A Bool answer is in A.b and a String answer in A.s, so the class decides which field is
    // turned into text for the comparison.
    EXPECT_EQ(A.class_ == Objects::Bool ? std::string(A.b ? "TRUE" : "FALSE") : std::string(A.s), c.value) << c.name;
  }
}
