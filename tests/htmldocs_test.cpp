// HTML pages: the scanner's symbols and attributes, character references,
// and what each tag writes into the page text, read back run by run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hypertext/HTMLDocs.hpp"
#include "kernel/Messages.hpp"
#include "tests/HTMLFixture.hpp"

namespace {

// The symbols of a scanner over input, read in state, as a string: "_" a
// space, "<" a tag opening, "/" a slash, ">" a tag end, "&" a reference,
// "N:" a name with its text, "$" the end; a character as itself.
std::string Symbols(const std::string& input, INTEGER state) {
  // The scanner is always used in this order here: open it, Read once to fetch the first
  // character, then set the state and ask for symbols.
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(TextOfBytes(input), 0));
  HTMLDocs::Read(S);
  S.state = state;
  std::string out;
  // The limit turns a scanner that never reaches its end into a failed comparison instead of an
  // endless loop.
  for (int i = 0; i < 200; ++i) {
    HTMLDocs::Next(S);
    switch (S.sym) {
      case HTMLDocs::Space: out += "_"; break;
      case HTMLDocs::TagOpen: out += "<"; break;
      case HTMLDocs::Slash: out += "/"; break;
      case HTMLDocs::TagClose: out += ">"; break;
      case HTMLDocs::CharRef: out += "&"; break;
      // A CR is spelled out as \r so that it can be told from a blank in the result.
      case HTMLDocs::Char: out += S.symCh == 0x0D ? std::string("\\r") : std::string(1, S.symCh); break;
      case HTMLDocs::Name: out += "N:" + std::string(S.value) + " "; break;
      default: out += "$"; return out;
    }
  }
  return out;
}

// The attributes of a tag's text, each as NAME=value.
std::string Attrs(const std::string& input) {
  // The input is what follows a tag's name, so the scanner is put into InTag by hand. S.value is
  // overwritten by the next attribute and is therefore copied into the result at once.
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(TextOfBytes(input), 0));
  HTMLDocs::Read(S);
  S.state = HTMLDocs::InTag;
  std::string out;
  char name[64];
  while (HTMLDocs::NextAttr(S, name)) out += std::string(name) + "=" + S.value + ";";
  return out;
}

// The starting state decides how the same characters are read: "<p>" in Raw comes out unchanged,
// while in InTag letters gather into names and blanks between them are not reported. In Content a
// run of white space, line ends included, gives one blank.
TEST_F(HTMLTest, ScannerSymbols) {
  struct Case {
    const char* input;
    INTEGER state;
    const char* symbols;
  } cases[] = {
      {"a < b", HTMLDocs::Content, "a_<_b$"},
      {"x<!y", HTMLDocs::Content, "x<!y$"},
      {"a &amp", HTMLDocs::Content, "a_&amp$"},
      {"abc", HTMLDocs::Content, "abc$"},           // the last character without a line end
      {"  \r\n ", HTMLDocs::Content, "$"},          // white space at the end is no blank
      {"a\r\nb\nc\rd", HTMLDocs::Content, "a_b_c_d$"},
      {"h1 x=\"1\">", HTMLDocs::InTag, "N:h1 N:x =\"1\">$"},
      {"/b >", HTMLDocs::InTag, "/N:b >$"},
      {"a <b>", HTMLDocs::InTag, "N:b >$"},         // a tag without its ">" before another
      {"<p>", HTMLDocs::Raw, "<p>$"},
  };
  for (const Case& c : cases) EXPECT_EQ(Symbols(c.input, c.state), c.symbols) << c.input;
}

TEST_F(HTMLTest, LineEndsReachTheParserAsOneCROfEachKind) {
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(TextOfBytes("a\r\nb\nc\rd"), 0));
  HTMLDocs::Read(S);
  // With pre set, line ends come as characters instead of blanks, so they can be counted. The CR
  // and line feed after "a" must give one "|", not two.
  S.pre = true;
  std::string out;
  for (HTMLDocs::Next(S); S.sym != HTMLDocs::End; HTMLDocs::Next(S))
    out += S.symCh == 0x0D ? '|' : S.symCh;
  EXPECT_EQ(out, "a|b|c|d");
}

// Names come out in capitals and a missing value is empty. Only double quotes hold a value
// together, so alt='a b' breaks at the blank into 'a and a second name. Line ends inside quotes
// vanish and tabs stay. A comma after a blank is skipped, but one directly after an unquoted value
// belongs to it.
TEST_F(HTMLTest, Attributes) {
  struct Case {
    const char* input;
    const char* attrs;
  } cases[] = {
      {"href=\"a b\" x>", "HREF=a b;X=;"},
      {"href=a b>", "HREF=a;B=;"},
      {"alt='a b'>", "ALT='a;B=;"},
      {"alt=\"two\r\nlines\">", "ALT=twolines;"},
      {"alt=\"tab\tkept\">", "ALT=tab\tkept;"},
      {"http-equiv=x>", "HTTP=;"},
      {"a=&amp;b c=x&nbsp;>", "A=&b;C=x;"},
      {"a=1 ,b=2 ; c=3>", "A=1;B=2;C=3;"},
      {"a=1, b=2>", "A=1,;B=2;"},
      {"title=\"&lt;&#65;&#169;&bogus;\">", "TITLE=<A(c)&bogus;;"},
      {"/>", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Attrs(c.input), c.attrs) << c.input;
}

// The name keeps 63 of its 200 characters and the value 511 of its 3000. The rest is read past, so
// that b=1 is still found as an attribute of its own.
TEST_F(HTMLTest, LongNamesAndValuesAreCutToTheirBuffers) {
  std::string longValue(3000, 'v'), longName(200, 'n');
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(TextOfBytes(longName + "=" + longValue + " b=1>"), 0));
  HTMLDocs::Read(S);
  S.state = HTMLDocs::InTag;
  HTMLDocs::TagAttr list = nullptr;
  HTMLDocs::GetAttrs(S, list);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  // Each attribute is put at the front of the list, so the last one read comes first.
  EXPECT_STREQ(list->name, "B");
  EXPECT_EQ(std::string(list->next->name), std::string(63, 'N'));
  EXPECT_EQ(std::string(list->next->value), std::string(511, 'v'));
}

TEST_F(HTMLTest, ARepeatedAttributeIsFoundByItsLastOccurrence) {
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(TextOfBytes("src=1 alt=x src=2>"), 0));
  HTMLDocs::Read(S);
  S.state = HTMLDocs::InTag;
  HTMLDocs::TagAttr list = nullptr;
  HTMLDocs::GetAttrs(S, list);
  ASSERT_NE(HTMLDocs::FindAttr(list, "SRC"), nullptr);
  // The list runs from the newest attribute back, so the search meets src=2 before src=1.
  EXPECT_STREQ(HTMLDocs::FindAttr(list, "SRC")->value, "2");
  // Stored names are in capitals and the comparison is exact: callers must ask in capitals.
  EXPECT_EQ(HTMLDocs::FindAttr(list, "src"), nullptr);
}

// A known name is recognised without its semicolon, so "&quote;" becomes a quotation mark followed
// by "e;". Unknown names, hexadecimal numbers and numbers out of reach stay in the text as
// written. Characters missing from the text font are replaced by similar letters or taken from the
// Greek and Math fonts.
TEST_F(HTMLTest, CharacterReferencesInContent) {
  struct Case {
    const char* ref;
    const char* text;
    const char* family;  // of the character's font, "" the text's own
  } cases[] = {
      {"&amp;", "&", ""},        {"&amp", "&", ""},        {"&lt;&gt;", "<>", ""},
      {"&quote;", "\"e;", ""},   {"&Aring;", "A", ""},     {"&#65;", "A", ""},
      {"&#169;", "(c)", ""},     {"&reg;", "(R)", ""},     {"&#189;", " 1/2", ""},
      {"&#x41;", "&#x41;", ""},  {"&#;", "&#;", ""},       {"&bogus;", "&bogus;", ""},
      {"&#945;", "a", "Greek"},  {"&#913;", "A", "Greek"}, {"&#8594;", ".", "Math"},
      {"&#176;", "0", "Math"},   {"&#8800;", "9", "Math"}, {"&#8201;", "", ""},
      {"&#99999;", "&#99999;", ""},
  };
  for (const Case& c : cases) {
    // The bold x before the reference and the plain y after it keep the reference away from the
    // ends of the text and show whether the font returns to normal afterwards.
    std::vector<LookRun> runs = Runs(TextOfDoc(Parse(std::string("<b>x</b>") + c.ref + "y")));
    std::string text;
    std::string family;
    for (const LookRun& r : runs) {
      if (r.obj != nullptr || r.text == "x" || r.text == "y") continue;
      std::string t = r.text;
      // A reference written in the text font shares its run with the y: "&amp;" gives the run
      // "&y", from which the y is taken off. After a Greek or Math character the y has a run of
      // its own and was skipped above.
      if (!t.empty() && t.back() == 'y' && r.font.rfind("Tavlin", 0) == 0) t.pop_back();
      text += t;
      if (r.font.rfind("Greek", 0) == 0 || r.font.rfind("Math", 0) == 0)
        family = r.font.substr(0, r.font.find_first_of("0123456789"));
    }
    EXPECT_EQ(text, c.text) << c.ref;
    EXPECT_EQ(family, c.family) << c.ref;
  }
}

// An inner tag replaces the font rather than adding to it: italic inside bold is plain italic. A
// closing tag brings back what held outside it, and a surplus one changes nothing. A size that is
// no number keeps 12 points, and one that is too large ends at the biggest font. Raised and
// lowered text moves by 4 and shrinks to 8 points.
TEST_F(HTMLTest, TagsChooseFontsAndOffsets) {
  struct Case {
    const char* html;
    const char* word;
    const char* font;
    int voff;
  } cases[] = {
      {"<h1>word</h1>", "word", "Tavlin20.Scn.Fnt", 0},
      {"<h2>word</h2>", "word", "Tavlin16.Scn.Fnt", 0},
      {"<h3>word</h3>", "word", "Tavlin16i.Scn.Fnt", 0},
      {"<h4>word</h4>", "word", "Tavlin14.Scn.Fnt", 0},
      {"<h7>word</h7>", "word", "Tavlin12.Scn.Fnt", 0},
      {"plain word", "word", "Tavlin12.Scn.Fnt", 0},
      {"<B>word</B>", "word", "Tavlin12b.Scn.Fnt", 0},
      {"<strong>word</strong>", "word", "Tavlin12b.Scn.Fnt", 0},
      {"<em>word</em>", "word", "Tavlin12i.Scn.Fnt", 0},
      {"<address>word</address>", "word", "Tavlin12i.Scn.Fnt", 0},
      {"<tt>word</tt>", "word", "Courier10.Scn.Fnt", 0},
      {"<code>word</code>", "word", "Courier10.Scn.Fnt", 0},
      {"<big>word</big>", "word", "Tavlin16.Scn.Fnt", 0},
      {"<small>word</small>", "word", "Tavlin8.Scn.Fnt", 0},
      {"<font size=+4>word</font>", "word", "Tavlin24.Scn.Fnt", 0},
      {"<font size=9>word</font>", "word", "Tavlin24b.Scn.Fnt", 0},
      {"<font size=-1>word</font>", "word", "Tavlin10.Scn.Fnt", 0},
      {"<font size=x>word</font>", "word", "Tavlin12.Scn.Fnt", 0},
      {"<sup>word</sup>", "word", "Tavlin8.Scn.Fnt", 4},
      {"<sub>word</sub>", "word", "Tavlin8.Scn.Fnt", -4},
      {"<b>a<i>word</i>c</b>", "word", "Tavlin12i.Scn.Fnt", 0},
      {"<b>a<i>b</i>word</b>", "word", "Tavlin12b.Scn.Fnt", 0},
      {"<b>a<i>b</i>c</b>word", "word", "Tavlin12.Scn.Fnt", 0},
      {"<b>a</b></b></i>word", "word", "Tavlin12.Scn.Fnt", 0},
      {"<pre>a\n  word</pre>", "word", "Courier10.Scn.Fnt", 0},
      {"&trade;word", "word", "Tavlin12.Scn.Fnt", 0},
      {"&trade;word", "TM", "Tavlin12.Scn.Fnt", 4},
  };
  for (const Case& c : cases) {
    // RunOf finds the run by the word in it, so each word must occur once in its page.
    LookRun r = RunOf(Runs(TextOfDoc(Parse(c.html))), c.word);
    EXPECT_EQ(r.font, c.font) << c.html;
    EXPECT_EQ(r.voff, c.voff) << c.html;
  }
}

TEST_F(HTMLTest, ASmallDisplayTakesTwoPointsOff) {
  // Must be set before Parse, which picks the fonts while it reads: 12 points become 10 and a
  // second-level heading goes from 16 to 14.
  HTMLDocs::dispW = 700;
  EXPECT_EQ(RunOf(Runs(TextOfDoc(Parse("<font size=3>word</font>"))), "word").font, "Tavlin10.Scn.Fnt");
  EXPECT_EQ(RunOf(Runs(TextOfDoc(Parse("<h2>word</h2>"))), "word").font, "Tavlin14.Scn.Fnt");
}

// However many breaks or paragraphs follow each other, at most one empty line results. A blank
// between two tags is dropped, while one before a character is kept. The title's text does not
// appear among the body's, and after <plaintext> neither tags nor references are read any more.
TEST_F(HTMLTest, LineEndsAndBlanks) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"a<br><br><br>b", "a\n\nb"},
      {"a<p><p><p>b", "a\n\nb"},
      {"<b>a</b> <i>b</i>", "ab"},
      {"<b>a</b> b", "a b"},
      {"a   \n  b", "a b"},
      {"a<title>T</title>b", "ab"},
      {"<q>a</q>", "<<a>>"},
      {"<pre>a  b\n c</pre>", "a  b\n c"},
      {"<plaintext><b>x</b> &amp;", "<b>x</b> &amp;"},
      {"<!-- a > b -->d", "d"},
      {"<!-- a -- > b", "b"},
      {"<!DOCTYPE html>d", "d"},
      {"<unknown x=1>d</unknown>", "d"},
      {"<dl><dt>t<dd>d</dl>", "\n\n\tt\td\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.html), c.text) << c.html;
}

TEST_F(HTMLTest, TheHeaderShowsTheAddressAndTheTitle) {
  // Without a page to start from, the relative name becomes a file address, which is the one the
  // header shows.
  LONGINT key = HyperDocs::BuildKey(nullptr, "Page.html");
  Texts::Text T = TextOfDoc(Parse("<title>The title</title><p>body", key, true));
  std::string s;
  for (const LookRun& r : Runs(T)) s += r.text;
  // Runs gives an object in the text as its name in brackets, so the style and the rule can be
  // checked in their places among the characters.
  EXPECT_EQ(s, "[Style]URL: \"file:Page.html\"\nTitle: The title\n[Rule]\nbody");
}

TEST_F(HTMLTest, Lists) {
  // The inner list ends before "d", which must therefore have the outer bullet and a single TAB
  // again. The "e" after the outer list follows an empty line.
  std::string ul = Plain("<ul><li>a<li>b<ul><li>c</ul><li>d</ul>e");
  EXPECT_NE(ul.find("\x1D\ta\n\x1D\tb"), std::string::npos) << ul;
  EXPECT_NE(ul.find("\t\x1C\tc"), std::string::npos) << ul;  // one TAB further in, the other bullet
  EXPECT_NE(ul.find("\n\x1D\td\n\ne"), std::string::npos) << ul;
  EXPECT_NE(Plain("<ol><li>a<li>b<li>c</ol>").find("1\ta\n2\tb\n3\tc"), std::string::npos);
  // An item outside any list still starts a line of its own with a bullet.
  EXPECT_NE(Plain("x<li>y").find("x\n\x1D\ty"), std::string::npos);

  // The bullets are written in the 10-point default font.
  EXPECT_EQ(RunOf(Runs(TextOfDoc(Parse("<ul><li>a</ul>"))), "\x1D").font, "Tavlin10.Scn.Fnt");

  // A list without items indents its content by 32 pixels.
  std::vector<LookRun> runs = Runs(TextOfDoc(Parse("<ul>text</ul>")));
  int indented = 0;
  for (const LookRun& r : runs)
    if (auto* s = AS<TextGadgets::StyleDesc>(r.obj); s != nullptr && s->left == 32) ++indented;
  // Exactly one, so the indent is neither left out nor set again for the same list.
  EXPECT_EQ(indented, 1);
}

// The height is twice the given size. 50% gives 320, so percentages are taken of 640 and not of
// the default width of 1024. Values that are no numbers leave the defaults, and huge ones stop at
// 10000 by 2000.
TEST_F(HTMLTest, RulesAndTheirSizes) {
  struct Case {
    const char* html;
    INTEGER w, h;
  } cases[] = {
      {"<hr>", 1024, 4},
      {"<hr size=2>", 1024, 4},
      {"<hr size=3>", 1024, 6},
      {"<hr size=5>", 1024, 10},
      {"<hr width=50%>", 320, 4},
      {"<hr width=200>", 200, 4},
      {"<hr width=x size=y>", 1024, 4},
      {"<hr size=99999999999 width=99999999999>", 10000, 2000},
  };
  for (const Case& c : cases) {
    Display::Frame rule = nullptr;
    // The rule is an object in the text. Its frame carries the computed size in W and H.
    for (const LookRun& r : Runs(TextOfDoc(Parse(c.html))))
      if (r.text == "[Rule]") rule = AS<Display::FrameDesc>(r.obj);
    ASSERT_NE(rule, nullptr) << c.html;
    EXPECT_EQ(rule->W, c.w) << c.html;
    EXPECT_EQ(rule->H, c.h) << c.html;
  }
}

TEST_F(HTMLTest, Colours) {
  // Starts at -1, which is no palette index, so the check below shows that Color really stored
  // one.
  INTEGER red = -1;
  HTMLDocs::Color("#FF0000", red);
  ASSERT_GE(red, 0);
  // The number sign is optional and the case of the digits does not matter.
  for (const char* s : {"FF0000", "#ff0000", "ff0000"}) {
    INTEGER c = -1;
    HTMLDocs::Color(s, c);
    EXPECT_EQ(c, red) << s;
  }
  // Colour names, short forms and wrong digits are not understood. The variable then keeps its old
  // value, so a caller can preset the colour to fall back on.
  for (const char* s : {"red", "F00", "#GG0000", "", "#12345"}) {
    INTEGER c = 77;
    HTMLDocs::Color(s, c);
    EXPECT_EQ(c, 77) << s;
  }
  LONGINT r = 0, g = 0, b = 0;
  Display::GetColor(red, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g + b, 0);

  INTEGER black = -1, navy = -1, white = -1;
  HTMLDocs::Color("000000", black);
  HTMLDocs::Color("000080", navy);
  HTMLDocs::Color("FFFFFF", white);
  // The header's text colour depends on how dark the background is: white on black and on navy,
  // black on white.
  EXPECT_EQ(HTMLDocs::TextColor(black), Display3::white);
  EXPECT_EQ(HTMLDocs::TextColor(navy), Display3::white);
  EXPECT_EQ(HTMLDocs::TextColor(white), Display3::black);

  EXPECT_EQ(RunOf(Runs(TextOfDoc(Parse("<font color=#FF0000>w</font>"))), "w").col, red);
  EXPECT_EQ(RunOf(Runs(TextOfDoc(Parse("<font color=red>w</font>"))), "w").col, Display3::textC);
  // The surplus closing tags bring the text back to the page's defaults, so "w" is red only if
  // <basefont> changed those and not just the current colour.
  std::vector<LookRun> base = Runs(TextOfDoc(Parse("<basefont color=#FF0000>a</i></i>w")));
  EXPECT_EQ(RunOf(base, "w").col, red);  // the page defaults have the new colour

  // Saved and restored colours keep palette indices above 127.
  for (INTEGER k = 255; k > 127; --k) {
    Display::GetColor(k, r, g, b);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", unsigned(r), unsigned(g), unsigned(b));
    INTEGER c = -1;
    HTMLDocs::Color(hex, c);
    if (c != k) continue;
    // "a" shows the colour that is in force and saved when <b> opens, "w" the one restored when it
    // closes.
    std::vector<LookRun> high = Runs(TextOfDoc(Parse(std::string("<body text=") + hex + "><b>a</b>w")));
    EXPECT_EQ(RunOf(high, "a").col, k);
    EXPECT_EQ(RunOf(high, "w").col, k);
    break;
  }
}

TEST_F(HTMLTest, BodyColoursReachTheTextAndTheHeader) {
  LONGINT key = HyperDocs::BuildKey(nullptr, "Page.html");
  Documents::Document D = Parse("<title>t</title><body bgcolor=000000 text=FFFFFF link=FF0000>x<a href=y.html>y</a>", key, true);
  INTEGER black = -1, white = -1, red = -1;
  HTMLDocs::Color("000000", black);
  HTMLDocs::Color("FFFFFF", white);
  HTMLDocs::Color("FF0000", red);
  // Both start at -1 so that an attribute the document does not have cannot pass for a colour.
  LONGINT c = -1, lc = -1;
  Attributes::GetInt(D->dsc, "Color", c);
  Attributes::GetInt(D->dsc, "LinkColor", lc);
  EXPECT_EQ(c, black);
  EXPECT_EQ(lc, red);
  std::vector<LookRun> runs = Runs(TextOfDoc(D));
  EXPECT_EQ(RunOf(runs, "x").col, white);
  // The link takes its own colour although it stands inside text that the same tag made white.
  EXPECT_EQ(RunOf(runs, "y").col, red);
  EXPECT_EQ(RunOf(runs, "URL").col, Display3::white);  // header on a dark background
}

TEST_F(HTMLTest, DeepNestingStaysOffTheCallStack) {
  std::string html;
  // Opens 200000 elements and closes none. Parsing or unwinding them by one call a level would
  // exhaust the call stack.
  for (int i = 0; i < 50000; ++i) html += "<ul><b><font size=+1><sup>";
  html += "deep";
  Texts::Text T = TextOfDoc(Parse(html));
  ASSERT_NE(T, nullptr);
  EXPECT_GT(T->len, 50000);
  // Nothing of the parser's state may be left behind, even though the page ended with every tag
  // still open.
  EXPECT_EQ(HTMLDocs::pages, nullptr);

  // Items deep down are indented up to the last tab stop, not a TAB a level.
  html.clear();
  for (int i = 0; i < 5000; ++i) html += "<ul>";
  for (int i = 0; i < 5000; ++i) html += "<li>x";
  T = TextOfDoc(Parse(html));
  ASSERT_NE(T, nullptr);
  // Allows 40 characters for each list and 4 for each item, 220000 in all. One TAB a level would
  // need 5000 for each of the 5000 items, 25 million together.
  EXPECT_LT(T->len, 5000 * 40 + 5000 * 4);
}

}  // namespace
