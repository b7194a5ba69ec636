// Printing styled texts: where pages end for sequences of lines, and whole
// print jobs through the PostScript driver, rendered by Ghostscript.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PrinterFixture.hpp"
#include "tests/TextOf.hpp"
#include "editors/Script.hpp"
#include "editors/ScriptFrames.hpp"
#include "editors/Styles.hpp"
#include "texts/TextFrames.hpp"

namespace {

class ScriptPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    ASSERT_NE(Runtime::LoadModule("Script"), nullptr);
  }
  static void Run(const std::string& line) {
    TextFrames::Call(TextFrames::NewText(TextOf(line + "\n"), 0), 0, false);
  }
  // Lines per page at the shipped layout: every line of the test texts is
  // as high as this one.
  static int PerPage() {
    ScriptFrames::Frame F = ScriptFrames::NewText(TextOf("line"), 0);
    ScriptFrames::InitFormatter(F, 0);
    ScriptFrames::Line L = nullptr;
    ScriptFrames::FormatLine(L);
    const int h = static_cast<int>(L->asr * Display::Unit / Printer::Unit + L->dsr * Display::Unit / Printer::Unit);
    return (Scaled(3200) - Scaled(300)) / h;
  }
  static int Scaled(int v) { return static_cast<int>(HUGEINT(v) * 3048 / Printer::Unit); }
  // A text from a list of lines: "p" a one-line paragraph, "e" an empty
  // line, "3" a paragraph of three lines, "b" a style that breaks the page.
  // Positions of the lines' starts go to starts.
  static Texts::Text Build(const std::string& seq, std::vector<LONGINT>& starts) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Styles::Style S = Styles::NewStyle();
    S->width = (Styles::Advance(Fonts::Default, 'w') * 6 + 4) * Styles::screenUnit;  // "wwww" and no more
    Texts::WriteObj(W, S);
    Texts::SetFont(W, Fonts::Default);
    LONGINT pos = 1;
    auto put = [&](const std::string& s) {
      starts.push_back(pos);
      Texts::WriteString(W, s.c_str());
      pos += static_cast<LONGINT>(s.size());
    };
    for (char c : seq) {
      if (c == 'p') put("line\r");
      else if (c == 'e') put("\r");
      else if (c == '3') {
        put("wwww ");
        put("wwww ");
        put("wwww\r");
      } else if (c == 'b') {
        Styles::Style B = Styles::NewStyle();
        B->width = S->width;
        B->options |= SETOF(Styles::pageBreak);
        starts.push_back(pos);
        Texts::WriteObj(W, B);
        Texts::SetFont(W, Fonts::Default);
        ++pos;
      }
    }
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, "");
    Texts::Append(T, W.buf);
    return T;
  }
  // The page ends of T, as the page-break command finds them.
  static std::vector<LONGINT> Ends(Texts::Text T) {
    Script::leftX = static_cast<INTEGER>(Scaled(290));
    Script::topY = static_cast<INTEGER>(Scaled(3200));
    Script::botY = static_cast<INTEGER>(Scaled(300));
    Script::head = Script::tail = new Objects::ObjDesc();
    Script::tail->stamp = INT32_MAX;
    Script::pages = 0;
    Script::PrintUnit(T, "", Fonts::Default, 0, -32768, 32767, 32767, 0);
    std::vector<LONGINT> out;
    for (Objects::Object m = Script::head; m != nullptr && m->slink != nullptr; m = m->slink) out.push_back(m->stamp);
    Script::head = Script::tail = nullptr;
    return out;
  }
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(ScriptPrintTest, WherePagesEnd) {
  const int N = PerPage();
  ASSERT_GT(N, 10);
  const std::string fill(static_cast<size_t>(N), 'p');
  struct Case {
    const char* what;
    std::string seq;
    int firstOfPage2;  // the index of the line that begins the second page
  };
  const std::string before(static_cast<size_t>(N - 2), 'p'), one(static_cast<size_t>(N - 1), 'p');
  const Case cases[] = {
      {"a full page", fill + "ppppp", N},
      {"a heading at the foot goes with its text", before + "ep" + "pppp", N - 1},
      {"a first line alone at the foot", one + "3" + "pppp", N - 1},
      {"empty lines at the page end are dropped", one + "eee" + "pppp", N + 2},
      {"a page-breaking style", "pppp" "b" + fill, 5},
      {"the last line of a paragraph alone on the next page", before + "3" + "pppp", N - 2},
  };
  for (const Case& c : cases) {
    std::vector<LONGINT> starts;
    Texts::Text T = Build(c.seq, starts);
    std::vector<LONGINT> ends = Ends(T);
    ASSERT_GE(ends.size(), 2u) << c.what;
    EXPECT_EQ(ends[0], starts[static_cast<size_t>(c.firstOfPage2)]) << c.what;
    EXPECT_EQ(ends.back(), T->len) << c.what;
  }
}

TEST_F(ScriptPrintTest, PagesWithHeadersNumbersAndARange) {
  std::vector<LONGINT> starts;
  const int N = PerPage();
  Texts::Text T = Build(std::string(static_cast<size_t>(N * 5 - 1), 'p'), starts);  // and the empty last line
  LONGINT len = 0;
  Files::File f = Files::New("Doc.Text");
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  Run("Script.Print out.ps Doc.Text \\h \\p");
  std::string ps = Read("out.ps");
  std::string msgs;
  EXPECT_TRUE(TestSupport::RenderPs("out.ps", msgs)) << msgs;
  EXPECT_EQ(Count(ps, "%%Page: "), 5);
  EXPECT_EQ(NewLog(), "Script.Print out.ps\nDoc.Text printing.....\n\n");
  EXPECT_NE(ps.find("(Doc.Text) s"), std::string::npos);
  // Pages 3 and 4 of a range that ends before page 5; the text is formatted
  // only that far.
  logStart = Tavlin::Log->len;
  Run("Script.Print out.ps Doc.Text \\r 3 5 \\pa");
  ps = Read("out.ps");
  EXPECT_TRUE(TestSupport::RenderPs("out.ps", msgs)) << msgs;
  EXPECT_EQ(Count(ps, "%%Page: "), 2);
  EXPECT_EQ(NewLog(), "Script.Print out.ps\nDoc.Text printing..\n\n");
  // A missing document.
  logStart = Tavlin::Log->len;
  Run("Script.Print out.ps None.Text");
  EXPECT_EQ(NewLog(), "Script.Print out.ps\nNone.Text not found\n\n");
  logStart = Tavlin::Log->len;
  Run("Script.Print 12");
  EXPECT_EQ(NewLog(), "Script.Print  no printer specified\n");
}

// A print file the host will not take (its directory does not exist) is
// reported after the document's line, and the job ends as usual.
TEST_F(ScriptPrintTest, APrintFileThatCannotBeSavedIsReported) {
  TestSupport::WriteFile("Doc.Text", "one\r");
  Run("Script.Print NoSuchDir/out.ps Doc.Text");
  EXPECT_EQ(NewLog(), "Script.Print NoSuchDir/out.ps\nDoc.Text printing.\n no permission\n\n");
  EXPECT_EQ(Read("NoSuchDir/out.ps"), "");
}

TEST_F(ScriptPrintTest, LongRunsPrintInPieces) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Styles::Style S = Styles::NewStyle();
  Texts::WriteObj(W, S);
  Texts::SetFont(W, Fonts::This("Tavlin8.Scn.Fnt"));
  for (int i = 0; i < 400; ++i) Texts::Write(W, '.');
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  S->width = 5760000;
  LONGINT len = 0;
  Files::File f = Files::New("Dots.Text");
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  Run("Script.Print out.ps Dots.Text");
  std::string ps = Read("out.ps");
  std::string msgs;
  EXPECT_TRUE(TestSupport::RenderPs("out.ps", msgs)) << msgs;
  EXPECT_EQ(Count(ps, std::string(256, '.')), 0);
  EXPECT_GE(Count(ps, ") s"), 2);
}

// A print command clicked in the log writes its reports into the text it
// reads its names from: it prints the names that stood there when it began,
// and reads none of its reports as more names to print.
TEST_F(ScriptPrintTest, PrintingFromTheLogEndsAtItsOwnParameters) {
  Put("Doc.Text", "one line");
  logStart = Tavlin::Log->len;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "Script.Print out.ps Doc.Text None.Text");
  Texts::WriteLn(W);
  Texts::Append(Tavlin::Log, W.buf);
  TextFrames::Call(TextFrames::NewText(Tavlin::Log, 0), logStart, false);
  EXPECT_EQ(NewLog(), "Script.Print out.ps Doc.Text None.Text\n"
                      "Script.Print out.ps\nDoc.Text printing.\nNone.Text not found\n\n");
  EXPECT_EQ(Count(Read("out.ps"), "%%Page: "), 1);
}

}  // namespace
