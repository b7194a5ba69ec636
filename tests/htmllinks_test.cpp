// HTML pages: links and their resolution against the base address, named
// positions, frames, command controls, tables, extension tags, slices over a
// stream that arrives in pieces, stopping pages, and real pages.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTMLTables.hpp"
#include "kernel/Messages.hpp"
#include "tests/HTMLFixture.hpp"

namespace {

// Every test here starts with an empty log of its own: SetUp swaps a fresh text into the global
// Tavlin::Log and TearDown puts the former one back. The static helpers read attributes from the
// objects that a parsed page leaves in its text.
class HTMLLinksTest : public HTMLTest {
 protected:
  void SetUp() override {
    HTMLTest::SetUp();
    oldLog = Tavlin::Log;
    Tavlin::Log = TextOf("");
  }
  // The steps run in the reverse order of SetUp, so the log is restored before the base class
  // takes down what it set up.
  void TearDown() override {
    Tavlin::Log = oldLog;
    HTMLTest::TearDown();
  }
  static std::string Log() { return TextFrom(Tavlin::Log, 0); }
  static std::string Cmd(Objects::Object obj) {
    // The buffer starts zeroed, so an attribute that leaves it untouched reads as an empty string.
    char s[64] = {};
    Attributes::GetString(obj, "Cmd", s);
    return s;
  }
  static std::string Str(Objects::Object obj, const char* name) {
    char s[64] = {};
    Attributes::GetString(obj, name, s);
    return s;
  }
  // A link object carries only a number, its Key; the address to compare comes from looking that
  // key up.
  static std::string LinkURL(Objects::Object obj) {
    LONGINT key = -1;
    Attributes::GetInt(obj, "Key", key);
    return URL(key);
  }
  // The objects of the page text in order.
  static std::vector<Objects::Object> Objs(const std::vector<LookRun>& runs, const std::string& kind) {
    std::vector<Objects::Object> v;
    for (const LookRun& r : runs)
      if (r.text == kind) v.push_back(r.obj);
    return v;
  }
  // This is the base address for relative links: with it, Other.html resolves to
  // file:dir/Other.html.
  LONGINT PageKey() { return HyperDocs::BuildKey(nullptr, "dir/Page.html"); }
  Texts::Text oldLog = nullptr;
};

TEST_F(HTMLLinksTest, LinksInsideThePageRunLocate) {
  // The second href decodes to #a"b. Put into the command unchanged it would give Locate "a"b", so
  // the expected label has lost the quote.
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<a href=\"#sym\">x</a> <a href=\"#a&quot;b\">y</a>", PageKey())));
  std::vector<Objects::Object> c = Objs(runs, "[Control]");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(Cmd(c[0]), "HTMLDocs.Locate \"sym\"");
  EXPECT_EQ(Cmd(c[1]), "HTMLDocs.Locate \"ab\"");  // a label cannot end its string
  EXPECT_EQ(RunOf(runs, "x").col, HyperDocs::linkC);
  EXPECT_EQ(Shape(runs).find("x[Control]y[Control]") != std::string::npos, true) << Shape(runs);
}

TEST_F(HTMLLinksTest, LinksAreResolvedAgainstTheBase) {
  // A target that names a file becomes a [Link], even when the file is the page itself, as in the
  // second case; only a bare #label becomes a Locate control. In the third case the base is itself
  // relative: sub/x.html against dir/Page.html gives dir/sub/x.html, and z.html then lands in
  // dir/sub.
  struct Case {
    const char* html;
    const char* url;
  } cases[] = {
      {"<a href=Other.html>y</a>", "file:dir/Other.html"},
      {"<a href=\"Page.html#two\">y</a>", "file:dir/Page.html#two"},
      {"<base href=\"sub/x.html\"><a href=z.html>y</a>", "file:dir/sub/z.html"},
      {"<a name=n href=Other.html>y</a>", "file:dir/Other.html"},
  };
  for (const Case& c : cases) {
    std::vector<Objects::Object> links = Objs(Runs(TextOfDoc(Parse(c.html, PageKey()))), "[Link]");
    ASSERT_EQ(links.size(), 1u) << c.html;
    EXPECT_EQ(LinkURL(links[0]), c.url) << c.html;
  }
}

TEST_F(HTMLLinksTest, AnchorsCloseEachOtherAndAtBlocks) {
  // The control of a link stands behind its text, so its place shows where the anchor was closed:
  // the second <a> closes the first after 1, and <p> closes the third after 4.
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<a href=#a>1<a href=#b>2</a>3 <a href=#c>4<p>5")));
  EXPECT_EQ(Shape(runs).find("1[Control]2[Control]3 4[Control]") != std::string::npos, true) << Shape(runs);
  EXPECT_EQ(RunOf(runs, "2").col, HyperDocs::linkC);
  EXPECT_EQ(RunOf(runs, "3").col, Display3::textC);
  EXPECT_EQ(RunOf(runs, "5").col, Display3::textC);

  // Never closed: a link up to the end of the page.
  runs = Runs(TextOfDoc(Parse("<a href=#a>open")));
  EXPECT_EQ(RunOf(runs, "open").col, HyperDocs::linkC);
  EXPECT_EQ(runs.back().text, "[Control]");
}

TEST_F(HTMLLinksTest, NamedPositionsAndTheLabelOfThePage) {
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<a name=x>t</a><a id=\"y\" href=#x>u</a>")));
  std::vector<Objects::Object> c = Objs(runs, "[Control]");
  // The first anchor yields one control that carries its name. The second yields two: one named by
  // its id in front of the text, and the link control behind it.
  ASSERT_EQ(c.size(), 3u);
  char name[32] = {};
  Gadgets::GetObjName(c[0], name);
  EXPECT_STREQ(name, "x");
  Gadgets::GetObjName(c[1], name);
  EXPECT_STREQ(name, "y");
  EXPECT_EQ(Cmd(c[2]), "HTMLDocs.Locate \"x\"");

  // The page's own address names a label: the page knows where it stands.
  LONGINT key = HyperDocs::BuildKey(nullptr, "Page.html");
  // The label reaches the parser through this global and not through the key argument, so it has
  // to be set before Parse. It is cleared again below so that no later page inherits it.
  HyperDocs::loadingKey = HyperDocs::BuildKey(nullptr, "Page.html#two");
  auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
  std::string html = "<a name=one>1</a>";
  for (int i = 0; i < 200; ++i) html += "line<br>";
  html += "<a name=two>2</a>";
  HTMLDocs::Parse(D, key, TextStreams::OpenReader(TextOfBytes(html), 0), false, false, false);
  HyperDocs::loadingKey = HyperDocs::noKey;
  // Parse puts the new page at the head of this list. The pointer is taken now because a page
  // leaves the list when it finishes.
  HTMLDocs::Page page = HTMLDocs::pages;
  ASSERT_NE(page, nullptr);
  while (page->task != nullptr) HTMLDocs::ParseNext(page->task);
  EXPECT_STREQ(page->label, "two");
  // 200 lines of "line" and a break, five characters each, make 1000, and the first anchor's "1"
  // comes before them, so the position of "two" must lie beyond 1000.
  EXPECT_GT(page->labelPos, 1000);
}

TEST_F(HTMLLinksTest, LinksNoSchemeServesAreLoggedAndGetAnEmptyCommand) {
  // Without link schemes no address can be registered.
  Configure("Gadgets = { Aliases = { } Documents = { } }\n");
  // The scheme list is a global that the fixture's own SetUp does not replace, so the test keeps
  // the old list and puts it back at its end.
  HyperDocs::LinkScheme schemes = HyperDocs::linkSchemes;
  HyperDocs::linkSchemes = nullptr;
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<a href=\"zz:thing\">z</a>")));
  std::vector<Objects::Object> c = Objs(runs, "[Control]");
  ASSERT_EQ(c.size(), 1u) << Shape(runs) << " " << Log();
  EXPECT_EQ(Cmd(c[0]), "");
  EXPECT_NE(Log().find("zz:thing link-typ not supported\n"), std::string::npos) << Log();
  HyperDocs::linkSchemes = schemes;
}

TEST_F(HTMLLinksTest, HostsAndPorts) {
  // The colon in user:pw must not be taken for the one before the port, and the host keeps its
  // upper-case letters. Port 0 stands for none given, and also for 99999, which exceeds the
  // largest port, 65535; the host is still returned then.
  struct Case {
    const char* address;
    const char* host;
    LONGINT port;
  } cases[] = {
      {"http://user:pw@Host.Example:8080/x", "Host.Example", 8080},
      {"http://host.example/x", "host.example", 0},
      {"ftp://h:21", "h", 21},
      {"news:group", "", 0},
      {"http://h:99999/", "h", 0},
  };
  for (const Case& c : cases) {
    char host[64];
    // Starting from -1 shows that an expected 0 was really written by SplitHostPort.
    LONGINT port = -1;
    HTMLDocs::SplitHostPort(c.address, host, sizeof host, port);
    EXPECT_STREQ(host, c.host) << c.address;
    EXPECT_EQ(port, c.port) << c.address;
  }
}

TEST_F(HTMLLinksTest, FramesAreReferenceLines) {
  // Both src and href are accepted as the frame's address. The second frame points into the page
  // and so gets a Locate-style control, which is why just one [Link] is counted below.
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<frame src=a.html name=x><frame href=#b>", PageKey())));
  std::string shape = Shape(runs);
  EXPECT_NE(shape.find("\n\nFRAME Reference: file:dir/a.html[Link]\n"), std::string::npos) << shape;
  EXPECT_NE(shape.find("FRAME Reference: #b[Control]\n"), std::string::npos) << shape;
  std::vector<Objects::Object> links = Objs(runs, "[Link]");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(Str(links[0], "Opt"), "N");
  EXPECT_EQ(RunOf(runs, "a.html").col, HyperDocs::linkC);
}

TEST_F(HTMLLinksTest, CallControlsRunTheirCommandsInOrderOnlyOnLocalPages) {
  std::vector<LookRun> runs =
      Runs(TextOfDoc(Parse("<call cmd=\"HTMLDocs.SetImages No\" cmd=\"HTMLDocs.SetImages Yes\">run</call>")));
  EXPECT_EQ(RunOf(runs, "run").col, Display3::red);
  std::vector<Objects::Object> c = Objs(runs, "[Control]");
  ASSERT_EQ(c.size(), 1u);
  // The control's own command is ExecAttrs. The repeated cmd attributes are kept apart as Cmd1 and
  // Cmd2, which ExecAttrs runs in that order.
  EXPECT_EQ(Cmd(c[0]), "HTMLDocs.ExecAttrs");
  EXPECT_EQ(Str(c[0], "Cmd1"), "HTMLDocs.SetImages No");
  EXPECT_EQ(Str(c[0], "Cmd2"), "HTMLDocs.SetImages Yes");
  // With false as the start, No followed by Yes ends in true; the reverse order, or the first
  // command alone, would leave false.
  HTMLDocs::imgs = false;
  Objects::Object old = Gadgets::executorObj;
  // ExecAttrs finds its commands on the executor object, so the control is put there as if it had
  // been clicked.
  Gadgets::executorObj = c[0];
  HTMLDocs::ExecAttrs();
  Gadgets::executorObj = old;
  EXPECT_TRUE(HTMLDocs::imgs);  // the second ran last

  // A page that came over the network shows the text and runs nothing.
  LONGINT remote = HyperDocs::RegisterLink("http://host.example/page.html");
  runs = Runs(TextOfDoc(Parse("<call cmd=\"System.Quit\">run</call>", remote)));
  EXPECT_EQ(RunOf(runs, "run").col, Display3::red);
  EXPECT_TRUE(Objs(runs, "[Control]").empty());
}

TEST_F(HTMLLinksTest, TablesAreRulesRowsAndTabs) {
  // The expected tabs follow closing cell tags: a and b each have one, while c is cut off by the
  // next <td> without a </td>, so c and d run together as "cd" and a tab.
  std::string shape = Shape(Runs(TextOfDoc(Parse(
      "<table><caption>C</caption><tr><th>a</th><td>b</td></tr><tr><td>c<td>d</td></tr></table>x"))));
  EXPECT_NE(shape.find("\n[Rule]\n[Rule]\nC\na\tb\t\ncd\t\n[Rule]\nx"), std::string::npos) << shape;
  std::string registered;
  for (HTMLDocs::ExtTag e = HTMLDocs::extTags; e != nullptr; e = e->next) registered += std::string(e->name) + " ";
  EXPECT_EQ(registered, "TD TH TR CAPTION TABLE ");  // each at its first use, the newest first

  Configure("Gadgets = { Aliases = { } Documents = { } }\n");
  // Tags already looked up stay in this list, so it must be emptied along with the configuration
  // for the table tags to count as unknown.
  HTMLDocs::extTags = nullptr;
  EXPECT_EQ(Plain("<table><tr><td>a</td><td>b</td></tr></table>"), "ab");
}

TEST_F(HTMLLinksTest, AnExtensionWhoseCommandIsMissingIsLoggedEachTime) {
  Configure("HTMLTags = { BLINKY = Nothing.There }\nGadgets = { Aliases = { } Documents = { } }\n");
  EXPECT_EQ(Plain("<blinky>a</blinky>"), "a");
  std::string log = Log();
  size_t first = log.find("Nothing.There\n");
  ASSERT_NE(first, std::string::npos) << log;
  // The input has one opening and one closing tag, and a second message is expected. Searching
  // from first + 1 keeps the first one from being found twice.
  EXPECT_NE(log.find("Nothing.There\n", first + 1), std::string::npos) << log;
}

// A stream of the bytes of a string that hands them out as they are released.
struct PieceStream : Streams::StreamDesc {
  std::string* bytes = nullptr;
  // The test raises released to let more bytes arrive; pos is the next byte to hand out and does
  // not pass released.
  size_t released = 0, pos = 0;
};

// Copies what is released, up to n bytes, and leaves the shortfall in res: asked for 10 with 4
// released, it delivers 4 and sets res to 6. The end of the stream is reported only when the whole
// string is used up, not when the released part runs out.
void PieceRead(Streams::Stream S, void* x, LONGINT n) {
  auto* P = static_cast<PieceStream*>(S);
  LONGINT i = 0;
  for (; i < n && P->pos < P->released; ++i) static_cast<char*>(x)[i] = (*P->bytes)[P->pos++];
  P->res = n - i;
  P->eos = P->pos >= P->bytes->size();
}
LONGINT PieceAvailable(Streams::Stream S) {
  auto* P = static_cast<PieceStream*>(S);
  return LONGINT(P->released - P->pos);
}
// The state depends on what is still held back, not on what was read: it drops to 0 once
// everything is released, even with bytes left to read.
INTEGER PieceState(Streams::Stream S) {
  auto* P = static_cast<PieceStream*>(S);
  return P->released < P->bytes->size() ? 3 : 0;
}
void PieceClose(Streams::Stream S) { static_cast<PieceStream*>(S)->eos = true; }

TEST_F(HTMLLinksTest, APageGrowsSliceBySliceAsItsStreamArrives) {
  std::string bytes = "<h1>Title</h1><p>";
  for (int i = 0; i < 30; ++i) bytes += "early" + std::to_string(i) + " ";
  size_t firstPart = bytes.size();
  for (int i = 0; i < 100; ++i) bytes += "word" + std::to_string(i) + " ";
  bytes += "<b>last</b>";
  auto* P = new PieceStream();
  P->bytes = new std::string(bytes);
  P->ReadBytes = &PieceRead;
  P->Available = &PieceAvailable;
  P->State = &PieceState;
  P->Close = &PieceClose;
  // Writing and flushing are borrowed from the null stream, so these procedure fields are filled
  // too.
  P->WriteBytes = Streams::NULL_->WriteBytes;
  P->Flush = Streams::NULL_->Flush;
  P->buffer = true;  // more comes later, as over the network
  P->released = firstPart;

  auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
  HTMLDocs::Parse(D, HyperDocs::noKey, P, false, false, false);
  HTMLDocs::Page page = HTMLDocs::pages;
  ASSERT_NE(page, nullptr);
  // The task is kept in a variable because page->task becomes null when the page is done.
  HTMLDocs::Task T = page->task;
  HTMLDocs::ParseNext(T);
  std::string early = TextFrom(page->text, 0);
  EXPECT_NE(early.find("Title"), std::string::npos) << early;
  EXPECT_NE(early.find("early1 "), std::string::npos) << early;
  EXPECT_EQ(early.find("word5"), std::string::npos) << early;
  EXPECT_EQ(page->task, T);  // waits for more

  P->released = bytes.size();
  // The bound of 20 slices turns a page that never finishes into a failed check instead of a hang.
  for (int i = 0; i < 20 && page->task != nullptr; ++i) HTMLDocs::ParseNext(T);
  EXPECT_EQ(page->task, nullptr);
  EXPECT_EQ(HTMLDocs::pages, nullptr);
  std::string all = TextFrom(page->text, 0);
  EXPECT_NE(all.find("word99 last"), std::string::npos) << all;
  EXPECT_EQ(TextFrom(page->source, 0), bytes);  // the source holds every byte read
}

TEST_F(HTMLLinksTest, StopEndsEveryPageAndKeepsWhatWasRead) {
  std::vector<HTMLDocs::Page> started;
  for (const char* html : {"<p>one", "<p>two"}) {
    auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
    HTMLDocs::Parse(D, HyperDocs::noKey, TextStreams::OpenReader(TextOfBytes(html), 0), false, false, false);
    started.push_back(HTMLDocs::pages);
  }
  // Only the first page gets a slice, so Stop also meets one whose parsing has not begun.
  HTMLDocs::ParseNext(started[0]->task);
  Tavlin::ParList old = Tavlin::Par;
  // Stop reads its argument from the global Tavlin::Par, so a parameter record is built by hand
  // around the text "*".
  auto* par = new Tavlin::ParRec();
  par->text = TextOf("*");
  par->pos = 0;
  Tavlin::Par = par;
  HTMLDocs::Stop();  // no current document: every page stops
  Tavlin::Par = old;
  EXPECT_EQ(HTMLDocs::pages, nullptr);
  for (HTMLDocs::Page p : started) EXPECT_EQ(p->task, nullptr);
}

// The words of a page's text outside its tags, title and style sheets.
std::vector<std::string> WordsOf(const std::string& html) {
  std::string text;
  bool tag = false, skip = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (c == '<') {
      tag = true;
      // Six characters are enough for the longer of the two names compared, "/title".
      std::string name = html.substr(i + 1, 6);
      for (char& n : name) n = char(std::tolower(static_cast<unsigned char>(n)));
      if (name.rfind("title", 0) == 0) skip = true;
      if (name.rfind("/title", 0) == 0) skip = false;
      continue;
    }
    if (c == '>') {
      tag = false;
      // A tag counts as a gap between words. A word split by markup, such as wo<b>rd</b>, becomes
      // "wo" and "rd", which are still found one after the other in the layout.
      text += ' ';
      continue;
    }
    if (!tag && !skip) text += c;
  }
  std::vector<std::string> words;
  std::istringstream in(text);
  // Words with an ampersand are left out, since a character entity in the source reads differently
  // once laid out.
  for (std::string w; in >> w;)
    if (w.find('&') == std::string::npos) words.push_back(w);
  return words;
}

TEST_F(HTMLLinksTest, TheTextOfARealPageSurvivesTheLayout) {
  const char* path = "/usr/share/doc/base-passwd/users-and-groups.html";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is not installed";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string html = ss.str();
  std::string laid = Plain(html);
  for (char& c : laid)
    if (c == '\n' || c == '\t') c = ' ';
  std::vector<std::string> words = WordsOf(html);
  // Without a fair number of words the loop below would pass while checking almost nothing.
  ASSERT_GT(words.size(), 500u);
  size_t at = 0, missing = 0;
  for (const std::string& w : words) {
    // Each search starts behind the previous hit, so the order of the words is checked as well,
    // and a repeated word needs an occurrence of its own. A missing word leaves the position where
    // it was.
    size_t p = laid.find(w, at);
    if (p == std::string::npos) {
      ++missing;
      ADD_FAILURE() << "missing: " << w;
      // The sixth missing word ends the search, which keeps the report short when the layout has
      // gone wrong as a whole.
      if (missing > 5) break;
    } else {
      at = p + w.size();
    }
  }
}

}  // namespace
