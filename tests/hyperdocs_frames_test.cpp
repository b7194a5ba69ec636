// Link text in text gadgets: the whole coloured run before a link control is
// located under the mouse and recoloured once followed; the picture
// background tiles the frame; following a link from a scrolled page records
// where it was; reloading takes the key of the document's URL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desktops/Desktops.hpp"
#include "gadgets/Pictures.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Displays.hpp"
#include "tests/TextGadgetsFixture.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"

namespace {

class HyperFramesTest : public TextGadgetsTest {
 protected:
  void SetUp() override {
    TextGadgetsTest::SetUp();
    TestSupport::WriteFile("Tavlin.Text",
                           "System = { InitCommands = { } }\n"
                           "LinkSchemes = { file = HyperDocs.NewLinkScheme }\nNetSystem = { KeepURLs = No }\n"
                           "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc } }\n");
    TestSupport::ForgetEarlierTests();
    HyperDocs::Body();
    Documents::InitM();
    HyperDocs::FreeMod();
    HyperDocs::Init();
    HyperDocs::ClearCache();
  }
  void TearDown() override {
    HyperDocs::FreeMod();
    HyperDocs::history = nullptr;
    HyperDocs::linkF = nullptr;
    Gadgets::context = nullptr;
    TextGadgetsTest::TearDown();
  }
  // "see " then a link text in the link colour, its control, " plain words".
  static Texts::Text LinkText(LONGINT key) {
    Texts::Text T = TextOf("see ");
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::SetColor(W, BYTE(HyperDocs::linkC));
    Texts::WriteString(W, "link text");
    Texts::WriteObj(W, HyperDocs::LinkControl(key));
    Texts::SetColor(W, 15);
    Texts::WriteString(W, " plain words");
    Texts::Append(T, W.buf);
    return T;
  }
  static int ColourAt(Texts::Text T, LONGINT pos) {
    Texts::Reader R;
    CHAR ch;
    Texts::OpenReader(R, T, pos);
    Texts::Read(R, ch);
    return R.col;
  }
};

TEST_F(HyperFramesTest, TheWholeLinkRunIsLocatedAndRecolouredWhenFollowed) {
  Texts::Text T = LinkText(HyperDocs::BuildKey(nullptr, "Target.Text"));
  TextGadgets::Frame F = Gadget(T);
  F->W = 400;
  F->H = 60;
  F->methods = HyperDocs::linkMethods;
  TG0::FormatFrame(F);
  const INTEGER Y = INTEGER(F->H - 8);
  auto X = [&](const std::string& before) { return INTEGER(F->left + Width(before) + 2); };
  // Any character of the run locates all of it.
  for (const char* before : {"see ", "see link ", "see link tex"}) {
    TG0::Loc loc;
    HyperDocs::LocateString(F, 0, 0, X(before), Y, loc);
    EXPECT_EQ(HyperDocs::linkF, F) << before;
    EXPECT_EQ(HyperDocs::linkBeg, 4) << before;
    EXPECT_EQ(HyperDocs::linkEnd, 13) << before;
    EXPECT_EQ(loc.pos, 4) << before;
    EXPECT_EQ(loc.dx, Width("link text")) << before;
  }
  // A plain word is located as a word.
  TG0::Loc word;
  HyperDocs::LocateString(F, 0, 0, X("see link text pl"), Y, word);
  EXPECT_EQ(HyperDocs::linkF, nullptr);
  EXPECT_EQ(word.pos, 15);
  // Followed from the main frame of the current document: the run turns to
  // the visited colour, or the frame's own.
  auto* D = new Documents::DocumentDesc();
  D->dsc = F;
  TG0::Loc loc;
  HyperDocs::LocateString(F, 0, 0, X("see li"), Y, loc);
  HyperDocs::SetVisitedCol(D);
  EXPECT_EQ(ColourAt(T, 4), HyperDocs::oldLinkC);
  EXPECT_EQ(ColourAt(T, 12), HyperDocs::oldLinkC);
  EXPECT_EQ(ColourAt(T, 14), 15);
  EXPECT_EQ(HyperDocs::linkF, nullptr);
  Attributes::SetInt(F, "OldLinkColor", 5);
  Attributes::SetInt(F, "LinkColor", HyperDocs::oldLinkC);
  HyperDocs::LocateString(F, 0, 0, X("see li"), Y, loc);
  EXPECT_EQ(HyperDocs::linkF, F);
  HyperDocs::SetVisitedCol(D);
  EXPECT_EQ(ColourAt(T, 8), 5);
  // Another document's frame is left alone.
  HyperDocs::LocateString(F, 0, 0, X("see li"), Y, loc);
  HyperDocs::SetVisitedCol(new Documents::DocumentDesc());
  EXPECT_EQ(ColourAt(T, 8), 5);
}

TEST_F(HyperFramesTest, APictureBackgroundTilesTheFrameFromItsTopLeft) {
  TextGadgets::Frame F = Gadget(TextOf(""));
  F->W = 100;
  F->H = 50;
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, 32, 32, 8);
  Pictures::ReplConst(P, 2, 0, 0, 32, 32, Display::replace);
  Pictures::Dot(P, 3, 0, 31, Display::replace);  // the top left pixel of each tile
  Links::SetLink(F, "Picture", P);
  const INTEGER x = 200, y = 300;
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, x, y, F->W, F->H);
  TestSupport::ClearScreen();
  HyperDocs::Background(F, M, x, y, 0, INTEGER(1 - F->H), F->W, F->H);
  Displays::Display d = Displays::main;
  auto pixel = [&](int X, int Y) {
    uint32_t v = 0;
    std::memcpy(&v, d->fb + (d->height - 1 - Y) * d->bpl + X * d->format, size_t(d->format));
    return v;
  };
  const auto mark = pixel(x, y + F->H - 1), fill = pixel(x + 1, y + F->H - 1);
  EXPECT_NE(mark, fill);
  // Four columns of tiles, rows from the top down: the marks stand 32 apart.
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(pixel(x + 32 * col, y + F->H - 1), mark) << col;
    EXPECT_EQ(pixel(x + 32 * col, y + F->H - 33), mark) << col;
  }
  EXPECT_EQ(pixel(x + 99, y), fill);
  EXPECT_EQ(pixel(x + 100, y), pixel(x + 101, y));  // nothing beyond the frame
  // Without a picture of some size: the frame's background colour.
  Pictures::Picture empty = new Pictures::PictureDesc();
  Links::SetLink(F, "Picture", empty);
  HyperDocs::Background(F, M, x, y, 0, INTEGER(1 - F->H), F->W, F->H);
  EXPECT_EQ(pixel(x, y + F->H - 1), pixel(x + 50, y + 20));
  EXPECT_NE(pixel(x, y + F->H - 1), mark);
}

TEST_F(HyperFramesTest, FollowingFromAScrolledPageRecordsItsPosition) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r";
  TestSupport::WriteFile("Long.Text", lines);
  TestSupport::WriteFile("Target.Text", "target\r");
  Documents::Document D = HyperDocs::Open("file:Long.Text");
  ASSERT_NE(D, nullptr);
  auto* F = AS<TextGadgets::FrameDesc>(D->dsc);
  ASSERT_NE(F, nullptr);
  HyperDocs::Node start = HyperDocs::NodeByDoc(D);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->org, 0);
  F->org = 40;
  Gadgets::context = D;
  const LONGINT target = HyperDocs::BuildKey(nullptr, "Target.Text");
  HyperDocs::FollowKeyLink(nullptr, target);
  EXPECT_EQ(HyperDocs::context, nullptr);
  EXPECT_EQ(HyperDocs::loadingKey, -1);
  // The unscrolled node took the position; the target's node was reached
  // from it.
  HyperDocs::Node n = HyperDocs::NodeByDoc(D);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->org, 40);
  ASSERT_NE(HyperDocs::history, nullptr);
  EXPECT_EQ(HyperDocs::history->key, target);
  EXPECT_EQ(HyperDocs::history->prev, n);
  EXPECT_TRUE(HyperDocs::Visited(target));
  // Following on from the same page scrolled further makes a new node.
  F->org = 80;
  HyperDocs::FollowKeyLink(nullptr, target);
  HyperDocs::Node m = HyperDocs::NodeByDoc(D);
  EXPECT_NE(m, n);
  EXPECT_EQ(m->org, 80);
  EXPECT_EQ(m->prev, n);
  // A key that names nothing opens nothing and leaves no node.
  HyperDocs::Node newest = HyperDocs::history;
  HyperDocs::FollowKeyLink(nullptr, HyperDocs::RegisterLink("file:Gone.Text"));
  EXPECT_EQ(HyperDocs::history, newest);
  HyperDocs::FollowKeyLink(nullptr, HyperDocs::noKey);
  EXPECT_EQ(HyperDocs::history, newest);
}

TEST_F(HyperFramesTest, ReloadTakesTheKeyOfTheDocumentsURL) {
  TestSupport::WriteFile("Page.Text", "page\r");
  TestSupport::WriteFile("Other.Text", "other\r");
  Documents::Document D = HyperDocs::Open("file:Page.Text");
  ASSERT_NE(D, nullptr);
  HyperDocs::Node node = HyperDocs::NodeByDoc(D);
  ASSERT_NE(node, nullptr);
  const LONGINT page = node->key;
  const LONGINT other = HyperDocs::BuildKey(nullptr, "Other.Text");
  HyperDocs::CacheText(page, TextOf("cached"));
  HyperDocs::CacheText(other, TextOf("cached too"));
  node->org = 30;
  Gadgets::context = D;
  // Without "DocURL" the node keeps its key; the cached copy is dropped.
  HyperDocs::Reload();
  EXPECT_EQ(node->key, page);
  EXPECT_EQ(node->org, 0);
  EXPECT_EQ(HyperDocs::GetCachedText(page), nullptr);
  Attributes::SetInt(D, "DocURL", other);
  HyperDocs::Reload();
  EXPECT_EQ(node->key, other);
  EXPECT_EQ(HyperDocs::GetCachedText(other), nullptr);
  // A document without a node is not reloaded.
  Gadgets::context = new Documents::DocumentDesc();
  HyperDocs::Reload();
  HyperDocs::Back();
  EXPECT_EQ(node->key, other);
}

}  // namespace
