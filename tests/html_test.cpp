// The HTML writer: pages written from hand-made styled texts, line for line,
// the paragraph and font rules they rest on, and the Show and Compile
// commands with their files and log lines.
#include <string>
#include <vector>

#include "hypertext/HTML.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "tests/RunCommand.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

using TestSupport::ReadFile;

namespace {

// One run of a styled text: its characters ("\n" for CR), font and colour.
struct Looks {
  // A run given only its characters takes the 12-point font and colour 15, which the cases below
  // use for ordinary paragraph text.
  std::string s;
  const char* font = "Tavlin12.Scn.Fnt";
  BYTE col = 15;
};

// The same font as the default in Looks, so a title run differs from plain text only by being red,
// and a link run only by being blue.
constexpr const char* kTitle = "Tavlin12.Scn.Fnt";
constexpr const char* kBold = "Tavlin12b.Scn.Fnt";
constexpr const char* kItalic = "Tavlin12i.Scn.Fnt";
constexpr const char* kPre = "Tavlin10.Scn.Fnt";
constexpr BYTE kRed = 1, kBlue = 3;

// Puts the runs one after another into one writer buffer and appends it once. Nothing is added
// between runs, so a run that should end a paragraph must carry its own "\n\n".
Texts::Text Styled(const std::vector<Looks>& runs) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (const Looks& r : runs) {
    Texts::SetFont(W, Fonts::This(r.font));
    Texts::SetColor(W, r.col);
    // In a literal "\n" is 0x0A, while these texts end a line with CR, so it is changed on the way
    // in.
    for (char c : r.s) Texts::Write(W, c == '\n' ? CHR(0x0D) : c);
  }
  Texts::Append(T, W.buf);
  return T;
}

// Stops inside the open TITLE element: whoever uses it adds the title and the closing tags.
const std::string kHead =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML>\n<HEAD>\n<TITLE>";
// The head of a page whose text does not begin with a red title paragraph. It is built from kHead,
// which must stay defined above it, since objects of one file are initialised in the order they
// are written.
const std::string kUntitled = kHead + "Untitled</TITLE>\n</HEAD><BODY>";
// Begins directly with the closing tag, so an expected body brings its own last line end. An empty
// body leaves nothing between <BODY> and </BODY>.
const std::string kTail = "</BODY>\n</HTML>\n";

// Each test builds a text with Styled or TextOf, then either converts it directly with Convert or
// stores it with StoreText and runs a command on it. What a command reports is read back with Log.
class HTMLWriterTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    TestSupport::WriteFile("Tavlin.Text", "System = { InitCommands = { } }\n");
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("HTML"), nullptr);
    // Taken last, so that whatever loading the modules wrote to the log stays out of what Log
    // returns.
    logStart = Tavlin::Log->len;
  }

  // The page of T as Compile writes it (line feeds), and its title prefix.
  std::string Convert(Texts::Text T, std::string* prefix = nullptr) {
    // ConvertText gets no file as an argument: it writes through the module variables HTML::out
    // and HTML::sep, so both must be set before the call.
    Files::File f = Files::New("page.tmp");
    Files::Set(HTML::out, f, 0);
    HTML::sep = 0x0A;
    char p[HTML::prefixLen];
    HTML::ConvertText(T, 0, p, sizeof p);
    // A new file has no entry under its name until it is registered, so this must come before
    // ReadFile looks for it.
    Files::Register(f);
    Files::Close(f);
    if (prefix != nullptr) *prefix = p;
    return ReadFile("page.tmp");
  }

  // Makes a text available to Compile, which is given file names. The length that Store reports is
  // not needed here.
  void StoreText(Texts::Text T, const char* name) {
    Files::File f = Files::New(name);
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    Files::Register(f);
    Files::Close(f);
  }

  std::string Log() { return TextFrom(Tavlin::Log, logStart); }

  LONGINT logStart = 0;
};

// One paragraph of each kind. The red one gives prefix and title, 12-point bold a heading, blue
// with braces a link, stars a list, dashes a rule and 10-point characters a preformatted block.
TEST_F(HTMLWriterTest, APageIsWrittenLineForLine) {
  Texts::Text T = Styled({
      {"Index.html: My pages\n\n", kTitle, kRed},
      {"Intro\n\n", kBold},
      {"First with a <tag> & \"q\".\n\n"},
      {"Second "},
      {"home{http://x/?a=1&b=\"2\"}", kTitle, kBlue},
      {" end\n\n* one\n\n* two\n\n-----\n\nA "},
      {"word", kItalic},
      {" here \x85 \x96\n\n"},
      {"  code\n  more\n\n", kPre},
  });
  std::string prefix;
  // The title keeps the blank that follows the colon. \x85 has an entity and becomes &uuml;, while
  // \x96 goes out as the byte it is. A joined line gets a blank before its line feed, and the last
  // line of the preformatted block ends with CR and line feed.
  EXPECT_EQ(Convert(T, &prefix),
            kHead + " My pages</TITLE>\n</HEAD><BODY><H2>Intro</H2>\n"
                    "First with a &lt;tag&gt; &amp; &quot;q&quot;.\n"
                    "<P>\n"
                    "Second <A HREF=\"http://x/?a=1&amp;b=&quot;2&quot;\">home</A> end\n"
                    "<UL>\n<LI> one\n<LI> two\n</UL>\n"
                    "<HR>\n"
                    "A <I>word</I> here &uuml; \x96\n"
                    "<PRE>  code \n  more\r\n</PRE>\n" +
                kTail);
  EXPECT_EQ(prefix, "Index.html");
}

// Small texts, each for one rule of splitting or joining. For example "a\n \t \nb" has only blanks
// and a tab between its two line ends, so it counts as two paragraphs, while "a\nb" stays one.
TEST_F(HTMLWriterTest, ParagraphCases) {
  struct Case {
    const char* what;
    std::vector<Looks> text;
    std::string body;  // what follows <BODY> up to </BODY>
  };
  const std::vector<Case> cases = {
      {"no paragraph at all", {{" \n \t\n"}}, ""},
      {"one line end joins lines", {{"a\nb"}}, "a \nb\n"},
      {"blanks and tabs make an empty line", {{"a\n \t \nb"}}, "a\n<P>\nb\n"},
      {"a list item ends the text", {{"x\n\n* last"}}, "x\n<UL>\n<LI> last\n</UL>\n"},
      {"a star alone writes no line end", {{"*\n\n* b"}}, "<UL>\n<LI><LI> b\n</UL>\n"},
      {"a heading and a paragraph need no <P>", {{"H\n\n", kBold}, {"p"}}, "<H2>H</H2>\np\n"},
      {"a later red paragraph is normal", {{"a\n\n"}, {"b:c", kTitle, kRed}}, "a\n<P>\nb:c\n"},
      {"a preformatted block keeps its blanks",
       {{"   x\n\n   y", kPre}},
       "<PRE>   x\r\n   y\r\n</PRE>\n"},
      {"blue text without braces is plain", {{"a "}, {"b", kTitle, kBlue}, {" c"}}, "a b c\n"},
      {"controls but the tab are left out", {{"a\x01\tb\x1F"}}, "a\tb\n"},
      {"other accented letters pass", {{"\x80\x81\x82\x83\x84\x90\x8C\x86"}},
       "&Auml;&Ouml;&Uuml;&auml;&ouml;&eacute;&egrave;\x86\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case starts with a red paragraph, so the untitled head fits them all, even the one with
    // red text further down.
    EXPECT_EQ(Convert(Styled(c.text)), kUntitled + c.body + kTail);
  }
}

TEST_F(HTMLWriterTest, ItalicsFollowTheFontOfTheNextCharacter) {
  // The font of a stretch's first character is not looked at; italics
  // open where the font becomes 12-point italic and close where it changes
  // to any other.
  EXPECT_EQ(Convert(Styled({{"a"}, {"b", kItalic}, {"c", kBold}, {"d"}})),
            kUntitled + "a<I>b</I>cd\n" + kTail);
  // The italic w comes first in its paragraph, so no <I> is written, and none is closed when the
  // font changes at the blank.
  EXPECT_EQ(Convert(Styled({{"w", kItalic}, {" n"}})), kUntitled + "w n\n" + kTail);
}

// The FNV-1a digest of a string.
uint64_t Digest(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  // The cast to BYTE matters for accented letters: where char is signed, '\x83' would be negative
  // and flip the upper 56 bits of h as well. The product is meant to wrap at 64 bits.
  for (char c : s) h = (h ^ BYTE(c)) * 1099511628211ull;
  return h;
}

// Paragraphs of every kind whose looks change often, within words, at the
// ends of stretches and inside links: each stretch is written from the
// reader that stood at its start, the page is the one these steps give.
TEST_F(HTMLWriterTest, APageOfManyLooksIsWrittenWholeAndInOrder) {
  std::vector<Looks> runs = {{"Many.html: Many looks\n\n", kTitle, kRed}};
  const char* fonts[] = {kTitle, kBold, kItalic, kPre};
  const BYTE cols[] = {15, kBlue, 15, 15, kBlue};
  // "x{y" and "}z " are neighbours, so a brace opened in one run is closed in the next, whose font
  // is another one.
  const std::string words[] = {"plain ", "w\x83rd ", "<a> ", "l{http://h/a?b&c}", "x{y", "}z ", "& "};
  // The lists have 7, 4 and 5 entries, so word, font and colour together repeat only after 140
  // runs. The breaks at multiples of 11, 13 and 17 shift against that cycle, and run 0 gets all
  // three of them.
  for (int i = 0; i < 400; ++i) {
    std::string s = words[i % 7];
    if (i % 11 == 0) s += "\n\n";
    if (i % 13 == 0) s += "\n\n* item ";
    if (i % 17 == 0) s += "\n\n-----\n\n";
    runs.push_back({s, fonts[i % 4], cols[i % 5]});
  }
  runs.push_back({"\n\nend"});
  std::string page = Convert(Styled(runs));
  // The size is checked beside the digest because a digest alone says that some byte differs, but
  // not whether text was lost or added.
  EXPECT_EQ(page.size(), 5838u);
  EXPECT_EQ(Digest(page), 14053252547277215409ull);
}

// Of 600 characters 511 are kept. The other 89 are skipped and not written as text, since the
// link's end and " y" must follow at once.
TEST_F(HTMLWriterTest, LongAndUnterminatedURLs) {
  std::string url(600, 'u');
  std::string page = Convert(Styled({{"x "}, {"l{" + url + "}", kTitle, kBlue}, {" y"}}));
  EXPECT_NE(page.find("<A HREF=\"" + std::string(511, 'u') + "\">l</A> y\n"), std::string::npos);
  // An unterminated brace takes the rest of the text, and the page goes on
  // after it without writing that text again.
  page = Convert(Styled({{"x "}, {"l{ab", kTitle, kBlue}, {"\n\nnext"}}));
  // The two CRs that would have ended the paragraph are now part of the address and stay "\r",
  // although the page's own line ends are line feeds.
  EXPECT_EQ(page, kUntitled + "x <A HREF=\"ab\r\rnext\">l</A>\n" + kTail);
}

// The pattern has to fit where the number in the name begins, whatever family stands before it. A
// dot in the pattern closes the number: "10." refuses both 10b and 1. An empty pattern fits
// "Tavlin" but not a name with a size.
TEST_F(HTMLWriterTest, MatchFontCases) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"Tavlin12b.Scn.Fnt", "12b", true},  {"Courier12b.Scn.Fnt", "12b", true},
      {"Tavlin12i.Scn.Fnt", "12b", false}, {"Tavlin120b.Scn.Fnt", "12b", false},
      {"Tavlin10.Scn.Fnt", "10.", true},   {"Tavlin10b.Scn.Fnt", "10.", false},
      {"Tavlin1.Scn.Fnt", "10.", false},   {"Tavlin", "", true},
      {"Tavlin", "12b", false},            {"Tavlin12.Scn.Fnt", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HTML::MatchFont(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// The blank inside "In dex.html" is dropped from the prefix but still counts in the position: the
// colon is the twelfth character, so beg becomes 12 and the title starts with the blank after it.
TEST_F(HTMLWriterTest, GetPrefixTakesTheNameBeforeTheColon) {
  Texts::Text T = TextOf("In dex.html: rest");
  LONGINT beg = 0;
  char prefix[HTML::prefixLen];
  HTML::GetPrefix(T, beg, T->len, prefix, sizeof prefix);
  EXPECT_STREQ(prefix, "Index.html");
  EXPECT_EQ(beg, 12);
  T = TextOf("no colon");
  beg = 0;
  HTML::GetPrefix(T, beg, T->len, prefix, sizeof prefix);
  EXPECT_STREQ(prefix, "");
  // Without a colon beg must not move, or the start of the text would be lost.
  EXPECT_EQ(beg, 0);
  T = TextOf(std::string(100, 'n') + ":t");
  beg = 0;
  HTML::GetPrefix(T, beg, T->len, prefix, 8);
  EXPECT_STREQ(prefix, "nnnnnnn");
  // A size of 8 leaves room for seven characters and the terminator, yet beg passes all 100
  // characters and the colon, so the cut-off part of the name does not turn up in the title.
  EXPECT_EQ(beg, 101);
}

TEST_F(HTMLWriterTest, CompileWritesTheNamedFileAndKeepsTheOldOneAsBackup) {
  StoreText(Styled({{"Index.html: Welcome\n\n", kTitle, kRed}, {"one"}}), "A.Text");
  RunWith(&HTML::Compile, nullptr, "A.Text");
  const std::string first = ReadFile("Index.html");
  EXPECT_EQ(first, kHead + " Welcome</TITLE>\n</HEAD><BODY>one\n" + kTail);
  // The size is set right in a field of ten: this page has 122 bytes, so seven blanks come before
  // the number.
  EXPECT_EQ(Log(), "HTML.Compile\nA.Text => Index.html" + std::string(10 - std::to_string(first.size()).size(), ' ') +
                       std::to_string(first.size()) + "\n");
  StoreText(Styled({{"Index.html: Welcome\n\n", kTitle, kRed}, {"two"}}), "A.Text");
  RunWith(&HTML::Compile, nullptr, "A.Text");
  // The second run must save the first page byte for byte before it writes the new one under the
  // same name.
  EXPECT_EQ(ReadFile("Index.html.Bak"), first);
  EXPECT_NE(ReadFile("Index.html").find("two"), std::string::npos);
}

TEST_F(HTMLWriterTest, CompileReportsTextsItCannotCompile) {
  StoreText(Styled({{"plain"}}), "B.Text");
  // A text without a name does not stop the list, and a missing file leaves its line empty after
  // the arrow. The "~" ends the list, so C.Text is not mentioned in the log.
  RunWith(&HTML::Compile, nullptr, "B.Text Missing.Text ~ C.Text");
  EXPECT_EQ(Log(), "HTML.Compile\nB.Text => no destination file name in text\nMissing.Text => \n");
}

TEST_F(HTMLWriterTest, CompileWithoutRoomForTheBackupSaysSo) {
  const std::string name = std::string(60, 'n') + ".ht";  // 63 characters
  StoreText(Styled({{name + ": t\n\n", kTitle, kRed}, {"x"}}), "L.Text");
  // A backup is only due when the file already exists. Its name would have 63 + 4 = 67 characters;
  // the page must still replace the old contents.
  TestSupport::WriteFile(name, "old");
  RunWith(&HTML::Compile, nullptr, "L.Text");
  EXPECT_NE(Log().find(" without backup\n"), std::string::npos);
  EXPECT_NE(ReadFile(name).find("<BODY>x"), std::string::npos);
}

// What Show last opened.
std::string shownTitle;
Texts::Text shown;

// Put into Tavlin::OpenText so that a test sees what Show would open. The position arguments are
// ignored.
void RecordShown(const char* title, Texts::Text T, INTEGER, INTEGER) {
  shownTitle = title;
  shown = T;
}

TEST_F(HTMLWriterTest, ShowWritesTheScratchPageWithCRAndShowsItUnderTheTitlePrefix) {
  Tavlin::OpenText = &RecordShown;
  shown = nullptr;
  RunWith(&HTML::Show, nullptr, "*");  // no marked viewer: nothing happens
  RunWith(&HTML::Show, nullptr, "^");  // no selection: nothing happens
  // Neither a marked viewer nor a selection is meant here, and after all three calls shown must
  // still be null.
  RunWith(&HTML::Show, nullptr, "x");
  EXPECT_EQ(shown, nullptr);

  Texts::Text T = Styled({{"P.html: T\n\n", kTitle, kRed}, {"a\n\nb"}});
  TextFrames::Frame F = TextFrames::NewText(T, 0);
  Viewers::Viewer V = MenuViewers::New(TextFrames::NewMenu("M.Text", "System.Close"), F, TextFrames::menuH, 0,
                                       Display::Height);
  // Drawing the star inside V marks it, which is how "*" finds its text.
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
  RunWith(&HTML::Show, nullptr, "*");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shownTitle, "P.html");
  // The same page in two forms: the file holds CRs, while TextFrom gives line ends back as "\n".
  std::string want = kHead + " T</TITLE>\n</HEAD><BODY>a\n<P>\nb\n</BODY>\n</HTML>\n", page = want;
  for (char& c : page) c = c == '\n' ? '\r' : c;
  EXPECT_EQ(ReadFile("Temp.HTML.tmp"), page);
  EXPECT_EQ(TextFrom(shown, 0), want);

  // "@" converts the selected text from the selection's start; "^" with a
  // name selected converts the file of that name.
  TextFrames::SetSelection(F, 11, T->len);
  RunWith(&HTML::Show, nullptr, "@");
  EXPECT_EQ(shownTitle, "");
  EXPECT_NE(ReadFile("Temp.HTML.tmp").find("Untitled</TITLE>\r</HEAD><BODY>a\r<P>\rb\r</BODY>"), std::string::npos);
  StoreText(Styled({{"Q.html: U\n\n", kTitle, kRed}, {"z"}}), "Q.Text");
  TextFrames::Frame N = TextFrames::NewText(TextOf("Q.Text"), 0);
  Viewers::Viewer V2 = MenuViewers::New(TextFrames::NewMenu("N.Text", "System.Close"), N, TextFrames::menuH, 0,
                                        Display::Height / 2);
  (void)V2;
  // Covers the six characters of "Q.Text". The selection in F still stands, but this one is newer,
  // and "^" has to take it.
  TextFrames::SetSelection(N, 0, 6);
  RunWith(&HTML::Show, nullptr, "^");
  EXPECT_EQ(shownTitle, "Q.html");
  EXPECT_NE(ReadFile("Temp.HTML.tmp").find("<BODY>z\r"), std::string::npos);
  TestSupport::CloseViewers();
}

}  // namespace
