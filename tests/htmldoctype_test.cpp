// The HTML document type: local pages opened by their extension and laid out
// in the background, their history nodes, menus, the image switch,
// the configuration check and page backgrounds.
#include <gtest/gtest.h>

#include <string>

#include "hypertext/HTMLDocs.hpp"
#include "tests/HTMLFixture.hpp"
#include "tests/RunCommand.hpp"

namespace {

// Fixture for pages opened through Documents::Open. On top of HTMLTest it gives each test an empty
// log of its own and calls Documents::InitM before the test body runs.
class HTMLDocTypeTest : public HTMLTest {
 protected:
  void SetUp() override {
    HTMLTest::SetUp();
    oldLog = Tavlin::Log;
    Tavlin::Log = TextOf("");
    Documents::InitM();
  }
  void TearDown() override {
    Tavlin::Log = oldLog;
    HTMLTest::TearDown();
  }
  void WritePage(const char* name, const std::string& html) {
    TestSupport::WriteFile(dir + "/" + name, html);
    TestSupport::ForgetEarlierTests();
  }
  // Runs the background layout to its end without the task loop: ParseNext is called with the
  // first page's task until the list is empty. It ends because ParseNext takes a finished page off
  // the list; a page that stayed there would hang the test.
  static void Finish() {
    while (HTMLDocs::pages != nullptr) HTMLDocs::ParseNext(HTMLDocs::pages->task);
  }
  Texts::Text oldLog = nullptr;
};

TEST_F(HTMLDocTypeTest, ALocalPageOpensByItsExtensionAndGrowsInTheBackground) {
  WritePage("Page.html", "<title>T</title><h1>Head</h1><p>body text");
  Documents::Document D = Documents::Open("Page.html");
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  EXPECT_EQ(D->handle, &HTMLDocs::DocHandler);
  char type[16] = {};
  Attributes::GetString(D, "Type", type);
  EXPECT_STREQ(type, "HTML");
  ASSERT_NE(HTMLDocs::pages, nullptr);  // still to be laid out by its task
  EXPECT_EQ(HTMLDocs::pages->doc, D);
  Finish();
  std::string text = TextFrom(TextOfDoc(D), 0);
  EXPECT_NE(text.find("URL: \"file:Page.html\"\nTitle: T\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Head\n\nbody text"), std::string::npos) << text;
  EXPECT_NE(HyperDocs::NodeByDoc(D), nullptr);
  EXPECT_EQ(AS<TextGadgets0::FrameDesc>(D->dsc)->methods, HyperDocs::linkMethods);

  // Finish has emptied the list above, so a null list here shows that the failed open queued no
  // page.
  EXPECT_EQ(Documents::Open("Missing.html"), nullptr);
  EXPECT_EQ(HTMLDocs::pages, nullptr);
}

TEST_F(HTMLDocTypeTest, TheMenusFallBackToTheBuiltInOnes) {
  Documents::Document D = Parse("x");
  for (const char* menu : {"DeskMenu", "SystemMenu", "UserMenu"}) {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY(menu, L.name);
    // The preset -1 stands for a message nobody answered; the 0 expected below must come from the
    // handler.
    L.res = -1;
    D->handle(D, L);
    EXPECT_EQ(L.res, 0) << menu;
    EXPECT_NE(L.obj, nullptr) << menu;
  }
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  D->handle(D, A);  // everything else as a text document
  EXPECT_GE(A.res, 0);
}

TEST_F(HTMLDocTypeTest, TheImageSwitchHoldsUntilTheNextPage) {
  RunWith(&HTMLDocs::SetImages, nullptr, "No");
  EXPECT_FALSE(HTMLDocs::imgs);
  RunWith(&HTMLDocs::SetImages, nullptr, "42");
  EXPECT_FALSE(HTMLDocs::imgs);  // not a truth value: unchanged
  Parse("x");
  EXPECT_TRUE(HTMLDocs::imgs);  // read again from the configuration
}

TEST_F(HTMLDocTypeTest, BackgroundsAreRequestedOnlyWithImages) {
  WritePage("Back.Text", "back");
  Parse("<body background=Back.Text>x");
  ASSERT_NE(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(HTTPDocs0::entries->pos, HTTPDocs0::backgroundPos);
  // The workers have not run in this test, so their tasks are taken out before the list is
  // dropped; otherwise they would stay installed after their entries are gone.
  for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next)
    if (e->worker != nullptr) Tavlin::Remove(e->worker);
  HTTPDocs0::entries = nullptr;
  HTTPDocs0::noWorkers = 0;

  Configure("LinkSchemes = { file = HyperDocs.NewLinkScheme }\nNetSystem = { HTMLImages = No }\n");
  // The same page again under HTMLImages = No. The list was cleared above, so an entry could come
  // only from this parse.
  Parse("<body background=Back.Text>x");
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
}

TEST_F(HTMLDocTypeTest, AMissingTagSectionIsReported) {
  HTMLDocs::Check();
  EXPECT_EQ(TextFrom(Tavlin::Log, 0).find("HTMLTags not found"), std::string::npos);
  Configure("Gadgets = { Aliases = { } }\n");
  // The log is not cleared between the two calls. The first check found no message in it, so the
  // one found now belongs to this configuration, which has no HTMLTags section.
  HTMLDocs::Check();
  EXPECT_NE(TextFrom(Tavlin::Log, 0).find("Tavlin.Text - HTMLTags not found\n"), std::string::npos);
}

}  // namespace
