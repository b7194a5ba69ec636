// Documents reached through links, shown in viewers: a document with changes
// not yet stored is never put aside by a link or by Back; a page fetched over
// the network is unchanged until its user changes it (its layout and its
// pictures coming in are no change) and its Store writes a plain file named
// after its address; the answer to a form is never asked of the invented host
// it is named under; a link to a local file that is not there names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "desktops/NamePlates.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTTPDocs.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "hypertext/HyperDocs.hpp"
#include "hypertext/MIME.hpp"
#include "hypertext/NetTools.hpp"
#include "kernel/Input.hpp"
#include "kernel/QyxPal.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/HttpServers.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"

using HttpServers::Json;
using HttpServers::ScriptServer;

namespace {

const char kConfig[] =
    "System = { InitCommands = { } }\n"
    "LinkSchemes = { file = HyperDocs.NewLinkScheme http = HTTPDocs.NewLinkScheme }\n"
    "NetSystem = { KeepURLs = No HTTPProxy = \"<none>\" ProxyDomain = \"\" HTMLImages = Yes }\n"
    "Gadgets = { Aliases = { } Documents = { GIF = PictavoDocs.NewDoc html = HTMLDocs.NewDoc htm = HTMLDocs.NewDoc } "
    "DocumentServices = { "
    "file = HyperDocs.NewDoc http = HTTPDocs.NewDoc } }\n"
    "PictureConverters = { GIF = GIF.InitPicture }\n"
    "HTMLTags = { IMG = HTMLImages.NewIMG }\n"
    "MIME = { text/plain = Text text/html = \"html Web\" image/gif = GIF }\n";

// How long a test lets pages and transfers go on at most (ms): far longer
// than they take; one that hangs still ends the test.
constexpr LONGINT kPatience = 120000;

class LinkedDocsTest : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    TestSupport::WriteFile("Tavlin.Text", kConfig);
    TestSupport::ForgetEarlierTests();
    HTTPDocs::Body();
    Documents::InitM();
    HyperDocs::FreeMod();
    HyperDocs::Init();
    HyperDocs::ClearCache();
    MIME::LoadTypes();
    NetTools::InitProxy();
    events = QyxPal::process_events;
    QyxPal::process_events = &HttpServers::WindowStaysOpen;
  }
  void TearDown() override {
    QyxPal::process_events = events;
    while (HTMLDocs::pages != nullptr) HTMLDocs::EndPage(HTMLDocs::pages);
    HTTPDocs0::entries = nullptr;
    HTTPDocs::noWorkers = 0;
    Gadgets::context = nullptr;
    HyperDocs::context = nullptr;
    HyperDocs::history = nullptr;
    HyperDocs::linkF = nullptr;
    HyperDocs::FreeMod();
    DesktopSystem::TearDown();
  }
  PAL_process_events_t events = nullptr;

  static std::vector<Desktops::DocViewer> DocViewers() {
    std::vector<Desktops::DocViewer> v;
    for (int x : {10, Display::Width - 10})
      for (int y = Display::Height - 1; y >= 0; y -= 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (v.empty() || v.back() != V) v.push_back(V);
    return v;
  }
  static Desktops::DocViewer ViewerOf(Documents::Document D) {
    for (Desktops::DocViewer V : DocViewers())
      if (Desktops::ViewerDoc(V) == D) return V;
    return nullptr;
  }
  // The documents shown, by name.
  static std::vector<std::string> Shown() {
    std::vector<std::string> names;
    for (Desktops::DocViewer V : DocViewers())
      if (Documents::Document D = Desktops::ViewerDoc(V)) names.push_back(D->name);
    return names;
  }
  static bool IsShown(const std::string& name) {
    for (const std::string& n : Shown())
      if (n == name) return true;
    return false;
  }
  // Shows D in a viewer of its own and makes it the document commands are
  // run in, as a click in it would.
  static void ShowAndEnter(Documents::Document D) {
    Desktops::ShowDoc(D);
    Enter(D);
  }
  static void Enter(Documents::Document D) {
    D->dlink = ViewerOf(D);
    Gadgets::context = D;
  }
  static Texts::Text TextIn(Documents::Document D) {
    auto* F = AS<TextGadgets0::FrameDesc>(D->dsc);
    return F != nullptr ? F->text : nullptr;
  }
  // Types s at the start of D's text, as its user would.
  static void Type(Documents::Document D, const std::string& s) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, s.c_str());
    Texts::Insert(TextIn(D), 0, W.buf);
  }
  static bool Unsaved(Documents::Document D) { return IN(TextDocs::changed, D->state); }
  // Whether the "Store" button of D's menu bar says "Store!".
  static bool MarkShown(Documents::Document D) {
    Desktops::DocViewer V = ViewerOf(D);
    if (V == nullptr) return false;
    for (Display::Frame f = Desktops::Menu(V)->dsc; f != nullptr; f = f->next) {
      char caption[64] = {};
      Attributes::GetString(f, "Caption", caption);
      if (STREQ(caption, "Store!")) return true;
    }
    return false;
  }
  static std::string Log() { return Chars(Tavlin::Log); }
  static LONGINT Key(const std::string& url) { return HyperDocs::BuildKey(nullptr, url.c_str()); }
  static void FinishPages() {
    LONGINT until = Input::Time() + kPatience;
    while (HTMLDocs::pages != nullptr && Input::Time() - until < 0) {
      HTMLDocs::ParseNext(HTMLDocs::pages->task);
      usleep(1000);
    }
    while (HTMLDocs::pages != nullptr) HTMLDocs::EndPage(HTMLDocs::pages);
  }
  static void RunWorkers() {
    LONGINT until = Input::Time() + kPatience;
    while (HTTPDocs0::entries != nullptr && Input::Time() - until < 0) {
      HTTPDocs0::Wait();
      usleep(1000);
    }
  }
  static void WriteText(const std::string& name, const std::string& s) {
    Files::File f = Files::New(name.c_str());
    LONGINT len = 0;
    Texts::Store(TextOf(s), f, 0, len);
    Files::Register(f);
  }
};

TEST_F(LinkedDocsTest, ADocumentWithChangesNotStoredIsNeverPutAside) {
  WriteText("Page1.Text", "Page 1");
  WriteText("Page2.Text", "Page 2");
  const LONGINT page2 = Key("Page2.Text");
  struct Case {
    const char* option;  // of FollowLink; nullptr: a program follows the key
    bool typed;
    bool replaced;
  } cases[] = {
      {nullptr, false, true}, {"", false, true},   {"%R ", false, true}, {"%N ", false, false},
      {nullptr, true, false}, {"", true, false},   {"%R ", true, false}, {"%N ", true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.option != nullptr ? c.option : "key") + (c.typed ? " typed" : "");
    TestSupport::CloseViewers();
    Documents::Document D = HyperDocs::Open("file:Page1.Text");
    ASSERT_NE(D, nullptr) << what;
    ShowAndEnter(D);
    if (c.typed) Type(D, "typed ");
    EXPECT_EQ(MarkShown(D), c.typed) << what;
    if (c.option == nullptr) {
      HyperDocs::FollowKeyLink(nullptr, page2);
    } else {
      Enter(D);
      Run(&HyperDocs::FollowLink, std::string(c.option) + "Page2.Text", ViewerOf(D), D->dsc);
    }
    EXPECT_EQ(IsShown("Page1.Text"), !c.replaced) << what;
    EXPECT_TRUE(IsShown("Page2.Text")) << what;
    if (c.typed) {
      // What was typed is still there, and still to be stored.
      ASSERT_NE(ViewerOf(D), nullptr) << what;
      EXPECT_EQ(Chars(TextIn(D)), "typed Page 1") << what;
      EXPECT_TRUE(MarkShown(D)) << what;
    }
  }
}

TEST_F(LinkedDocsTest, BackOrReloadFromADocumentWithChangesShowsTheOtherBesideIt) {
  WriteText("Page1.Text", "Page 1");
  WriteText("Page2.Text", "Page 2");
  Documents::Document D = HyperDocs::Open("file:Page1.Text");
  ASSERT_NE(D, nullptr);
  ShowAndEnter(D);
  HyperDocs::FollowKeyLink(nullptr, Key("Page2.Text"));
  Desktops::DocViewer V = DocViewers().front();
  Documents::Document E = Desktops::ViewerDoc(V);
  ASSERT_NE(E, nullptr);
  ASSERT_STREQ(E->name, "Page2.Text");
  Enter(E);
  Type(E, "typed ");
  HyperDocs::Back();
  EXPECT_EQ(ViewerOf(E), V);
  EXPECT_EQ(Chars(TextIn(E)), "typed Page 2");
  EXPECT_TRUE(MarkShown(E));
  EXPECT_TRUE(IsShown("Page1.Text"));
  // Reloaded, it is read from its file beside the changed one.
  const size_t shown = DocViewers().size();
  Enter(E);
  HyperDocs::Reload();
  EXPECT_EQ(ViewerOf(E), V);
  EXPECT_EQ(Chars(TextIn(E)), "typed Page 2");
  EXPECT_EQ(DocViewers().size(), shown + 1);
  // Unchanged, Back goes back in place.
  TestSupport::CloseViewers();
  D = HyperDocs::Open("file:Page1.Text");
  ShowAndEnter(D);
  HyperDocs::FollowKeyLink(nullptr, Key("Page2.Text"));
  E = Desktops::ViewerDoc(DocViewers().front());
  Enter(E);
  HyperDocs::Back();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Page1.Text"});
}

TEST_F(LinkedDocsTest, ALinkToALocalFileThatIsNotThereNamesIt) {
  WriteText("Page1.Text", "Page 1");
  for (const char* target : {"Gone.Text", "Gone.html", "file:Docs/Gone.Text"}) {
    TestSupport::CloseViewers();
    Documents::Document D = HyperDocs::Open("file:Page1.Text");
    ASSERT_NE(D, nullptr);
    ShowAndEnter(D);
    Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
    HyperDocs::FollowKeyLink(nullptr, Key(target));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Page1.Text"}) << target;
    const std::string file = std::string(target).substr(std::string(target).rfind(':') + 1);
    EXPECT_EQ(Log(), file + " not found\n") << target;
  }
  // Opened by name, the document service says it once.
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  Run(&Desktops::OpenDoc, "file:Gone.Text");
  EXPECT_EQ(Log(), "Gone.Text not found\n");
}

// A one-pixel GIF picture.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00\x21\xf9\x04\x00\x00\x00\x00\x00"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                       43);
const std::string kHtml = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

TEST_F(LinkedDocsTest, AFetchedPageIsUnchangedUntilItsUserChangesItAndStoresUnderAPlainName) {
  ScriptServer server("[{\"target\": \"/dir/index.html?x=1\", \"pieces\": [" +
                      Json(kHtml + "<H1>Served</H1>\r\n<P><IMG SRC=\"pic.gif\"> a picture</P>\r\n") + ", 200, " +
                      Json("<P>The rest came later.</P>\r\n") + "]}," +
                      "{\"target\": \"/dir/pic.gif\", \"pieces\": [" +
                      Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n") + ", 1000, " + Json(kGif) + "]}," +
                      "{\"target\": \"/notes.txt\", \"pieces\": [" +
                      Json("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nplain notes\r\n") + "]}]");
  ASSERT_GT(server.port, 0);
  Documents::Document D = HyperDocs::Open(server.Url("/dir/index.html?x=1").c_str());
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  ShowAndEnter(D);
  FinishPages();
  EXPECT_NE(Chars(TextIn(D)).find("The rest came later."), std::string::npos);
  EXPECT_FALSE(Unsaved(D));
  // The picture comes in after the page was complete.
  ASSERT_NE(HTTPDocs0::entries, nullptr);
  RunWorkers();
  ASSERT_EQ(server.Requests(), 2) << Log();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_FALSE(Unsaved(D));
  EXPECT_FALSE(MarkShown(D));
  // Its Store writes the page under the last name of its address, as a
  // text, never under the name of an HTML file.
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  D->Store(D);
  EXPECT_EQ(Log(), "Store \"index.Text\"\n");
  EXPECT_EQ(access((dir + "/index.html").c_str(), F_OK), -1);
  Documents::Document stored = Documents::Open("index.Text");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(Chars(TextIn(stored)), Chars(TextIn(D)));
  EXPECT_EQ(D->name, server.Url("/dir/index.html?x=1"));
  // Typed into, it shows the mark until it is stored again.
  Type(D, "mine ");
  EXPECT_TRUE(MarkShown(D));
  D->Store(D);
  EXPECT_FALSE(MarkShown(D));
  EXPECT_NE(TestSupport::ReadFile(dir + "/index.Text.Bak"), "");
  // A plain text answer stores the same way; a file of that name which is
  // no document (one of the user's own) is never written over.
  Documents::Document N = HyperDocs::Open(server.Url("/notes.txt").c_str());
  ASSERT_NE(N, nullptr);
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  N->Store(N);
  EXPECT_EQ(Log(), "Store \"notes.txt\"\n");
  TestSupport::WriteFile(dir + "/notes.txt", "my notes\n");
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  N->Store(N);
  EXPECT_EQ(Log(), "Store \"notes.Text\"\n");
  EXPECT_EQ(TestSupport::ReadFile(dir + "/notes.txt"), "my notes\n");
}

// The run of characters in the link colour in T: its beginning and end.
std::pair<LONGINT, LONGINT> LinkRun(Texts::Text T) {
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  LONGINT beg = -1, pos = 0;
  for (CHAR ch = 0;; ++pos) {
    Texts::Read(R, ch);
    if (R.eot) break;
    const bool link = R.col == HyperDocs::linkC;
    if (link && beg < 0) beg = pos;
    if (!link && beg >= 0) return {beg, pos};
  }
  return {beg, pos};
}

TEST_F(LinkedDocsTest, AFollowedLinkTurnsVisitedWithoutChangingTheFetchedPage) {
  ScriptServer server("[{\"target\": \"/dir/index.html\", \"pieces\": [" +
                      Json(kHtml + "<P>Go <A HREF=\"next.html\">onwards</A> now.</P>\r\n") + "]}," +
                      "{\"target\": \"/dir/next.html\", \"pieces\": [" + Json(kHtml + "<P>next</P>\r\n") + "]}]");
  ASSERT_GT(server.port, 0);
  Documents::Document D = HyperDocs::Open(server.Url("/dir/index.html").c_str());
  ASSERT_NE(D, nullptr);
  ShowAndEnter(D);
  FinishPages();
  // The link text as a middle click locates it, followed into a viewer of
  // its own.
  auto [beg, end] = LinkRun(TextIn(D));
  ASSERT_GE(beg, 0);
  HyperDocs::linkF = AS<TextGadgets0::FrameDesc>(D->dsc);
  HyperDocs::linkBeg = beg;
  HyperDocs::linkEnd = end;
  Run(&HyperDocs::FollowLink, "%N " + server.Url("/dir/next.html"), ViewerOf(D), D->dsc);
  FinishPages();
  EXPECT_EQ(server.Requests(), 2);
  ASSERT_NE(ViewerOf(D), nullptr);
  EXPECT_EQ(LinkRun(TextIn(D)).first, -1);  // no longer in the link colour
  EXPECT_FALSE(Unsaved(D));
  EXPECT_FALSE(MarkShown(D));
}

TEST_F(LinkedDocsTest, AFetchedPageIsNotStoredWhereItHasNoNameOrInTheProgramsDirectory) {
  auto* D = new Documents::DocumentDesc();
  TextDocs::InitDoc(D);
  D->Store = &HyperDocs::StoreFetchedDoc;
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  COPY("http://127.0.0.1:8080/", D->name);
  D->Store(D);
  EXPECT_EQ(Log(), "Store http://127.0.0.1:8080/ failed: its address names no file\n");
  // A name its user gave it is used as given.
  COPY("Mine.Text", D->name);
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  D->Store(D);
  EXPECT_EQ(Log(), "Store \"Mine.Text\"\n");
  // One that names an HTML file is stored as a text beside it, and taken.
  COPY("Mine.html", D->name);
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  D->Store(D);
  EXPECT_EQ(Log(), "Store \"Mine.Text\"\n");
  EXPECT_STREQ(D->name, "Mine.Text");
  EXPECT_EQ(access((dir + "/Mine.html").c_str(), F_OK), -1);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(Runtime::appDir), 0);
  COPY("http://127.0.0.1:8080/Tavlin.Text", D->name);
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  D->Store(D);
  std::string log = Log();
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(log, "Store http://127.0.0.1:8080/Tavlin.Text failed: not stored in the program's directory\n");
}

// A page opened from a local HTML file: its Store never writes over the file,
// which is the page's source. The laid-out text goes beside it under the
// name with ".Text" in place of the extension, which the document and its
// name plate then take; stored again, it stores under that name. A file of
// that name in another form is never written over.
TEST_F(LinkedDocsTest, ALocalPageIsStoredBesideItsSourceWhichStaysAsItWas) {
  const std::string source = "<H1>Mine</H1>\r\n<P>A page of <A HREF=\"Other.html\">my own</A>.</P>\r\n";
  const struct {
    const char* file;
    const char* text;
  } cases[] = {{"Page.html", "Page.Text"}, {"Old.htm", "Old.Text"}};
  for (const auto& c : cases) {
    TestSupport::WriteFile(dir + "/" + c.file, source);
    Documents::Document D = Documents::Open(c.file);
    ASSERT_NE(D, nullptr) << c.file;
    ASSERT_NE(D->dsc, nullptr) << c.file;
    ShowAndEnter(D);
    FinishPages();
    const std::string shown = Chars(TextIn(D));
    ASSERT_NE(shown.find("A page of my own"), std::string::npos) << shown;
    Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
    D->Store(D);
    EXPECT_EQ(Log(), std::string("Store \"") + c.text + "\"\n");
    EXPECT_EQ(TestSupport::ReadFile(dir + "/" + c.file), source) << c.file;
    EXPECT_EQ(access((dir + "/" + c.file + ".Bak").c_str(), F_OK), -1) << c.file;
    EXPECT_STREQ(D->name, c.text);
    Desktops::DocViewer V = ViewerOf(D);
    ASSERT_NE(V, nullptr);
    NamePlates::NamePlate plate = nullptr;
    for (Display::Frame f = Desktops::Menu(V)->dsc; f != nullptr && plate == nullptr; f = f->next)
      plate = AS<NamePlates::NamePlate>(f);
    ASSERT_NE(plate, nullptr);
    EXPECT_STREQ(plate->value, c.text);
    Documents::Document stored = Documents::Open(c.text);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Chars(TextIn(stored)), shown);
    // Changed and stored again: under the name it took, the old text kept
    // as its backup, the source still as it was.
    Type(D, "mine ");
    Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
    D->Store(D);
    EXPECT_EQ(Log(), std::string("Store \"") + c.text + "\"\n");
    EXPECT_NE(TestSupport::ReadFile(dir + "/" + c.text + ".Bak"), "");
    EXPECT_EQ(TestSupport::ReadFile(dir + "/" + c.file), source);
  }
  // A file of the text's name that is no document is not written over
  // either: nothing is stored, and the document keeps its name.
  TestSupport::WriteFile(dir + "/Clash.html", source);
  TestSupport::WriteFile(dir + "/Clash.Text", "my own text\n");
  Documents::Document D = Documents::Open("Clash.html");
  ASSERT_NE(D, nullptr);
  FinishPages();
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  D->Store(D);
  EXPECT_EQ(Log(), "Store Clash.Text failed: a file of that name is no document\n");
  EXPECT_STREQ(D->name, "Clash.html");
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Clash.html"), source);
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Clash.Text"), "my own text\n");
}

TEST_F(LinkedDocsTest, TheAnswerToAFormIsNeverAskedOfTheHostItIsNamedUnder) {
  ScriptServer server("[{\"target\": \"/page.html\", \"pieces\": [" + Json(kHtml + "<P>page</P>\r\n") + "]}," +
                      "{\"target\": \"/find\", \"pieces\": [" + Json(kHtml + "<H1>Found</H1>\r\n") + "]}]");
  ASSERT_GT(server.port, 0);
  Documents::Document D = HyperDocs::Open(server.Url("/page.html").c_str());
  ASSERT_NE(D, nullptr);
  ShowAndEnter(D);
  FinishPages();
  auto* form = new HTTPDocs0::ContextDesc();
  COPY("POST", form->method);
  form->query = TextOf("q=1");
  HyperDocs::FollowKeyLink(form, Key(server.Url("/find")));
  FinishPages();
  ASSERT_EQ(server.Requests(), 2);
  Documents::Document A = Desktops::ViewerDoc(DocViewers().front());
  ASSERT_NE(A, nullptr);
  const std::string answer = A->name;
  EXPECT_EQ(answer.rfind(HyperDocs::formAnswers, 0), 0u) << answer;
  // Reload says so in one line and leaves the answer as it is.
  Enter(A);
  Texts::Text shown = TextIn(A);
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  HyperDocs::Reload();
  FinishPages();
  EXPECT_EQ(Log(), "Reload: the form must be sent again\n");
  EXPECT_EQ(Desktops::ViewerDoc(DocViewers().front()), A);
  EXPECT_EQ(TextIn(A), shown);
  // Asked for by its name, it is not looked for anywhere.
  HyperDocs::ClearCache();
  Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  Documents::Document again = HyperDocs::Open(answer.c_str());
  EXPECT_TRUE(again == nullptr || again->dsc == nullptr);
  EXPECT_EQ(Log(), answer + ": the form must be sent again\n");
  EXPECT_EQ(server.Requests(), 2);
}

}  // namespace
