// HTML pages built in the test's directory: a page is parsed from a string
// into a new document, and its text is read back run by run (characters of
// one font, colour and offset; an embedded object as one run of its kind).
#pragma once

#include <string>
#include <vector>

#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "kernel/Messages.hpp"
#include "tests/HyperDocsFixture.hpp"
#include "tests/TextOf.hpp"
#include "texts/TextStreams.hpp"

struct LookRun {
  std::string text;  // the characters, CR as "\n"; an object as "[Style]", "[Control]", "[Rule]", "[Link]" or "[Object]"
  std::string font;  // the font's name
  int col = 0;
  int voff = 0;
  Objects::Object obj = nullptr;
};

class HTMLTest : public HyperDocsTest {
 protected:
  static constexpr const char* kHTMLConfig =
      "LinkSchemes = { file = HyperDocs.NewLinkScheme }\n"
      "NetSystem = { KeepURLs = Yes HTMLImages = Yes }\n"
      "HTMLTags = { TABLE = HTMLTables.NewTABLE TR = HTMLTables.NewTR TH = HTMLTables.NewTH\n"
      "  TD = HTMLTables.NewTD CAPTION = HTMLTables.NewCAPTION }\n"
      "Gadgets = { Aliases = { } Documents = { html = HTMLDocs.NewDoc }\n"
      "  DocumentServices = { file = HyperDocs.NewDoc } }\n";

  void SetUp() override {
    HyperDocsTest::SetUp();
    Configure(kHTMLConfig);
    HTMLDocs::Body();
    HTMLDocs::extTags = nullptr;  // every test registers the extensions it meets
    HTMLDocs::imgs = true;
    oldDispW = HTMLDocs::dispW;
  }
  void TearDown() override {
    while (HTMLDocs::pages != nullptr) HTMLDocs::EndPage(HTMLDocs::pages);
    HTTPDocs0::entries = nullptr;
    HTTPDocs0::noWorkers = 0;
    HTTPDocs0::curNode = nullptr;
    HTMLDocs::dispW = oldDispW;
    HyperDocsTest::TearDown();
  }

  // A new HTML document on html, laid out completely; key -1 unless given.
  Documents::Document Parse(const std::string& html, LONGINT key = HyperDocs::noKey,
                            BOOLEAN header = false) {
    auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
    EXPECT_NE(D, nullptr);
    HTMLDocs::Parse(D, key, TextStreams::OpenReader(TextOfBytes(html), 0), header, false, true);
    return D;
  }
  static Texts::Text TextOfDoc(Documents::Document D) {
    return D != nullptr && D->dsc != nullptr ? AS<TextGadgets0::FrameDesc>(D->dsc)->text : nullptr;
  }
  // The page text of html with header lines off, as plain characters
  // (objects left out, CR as "\n").
  std::string Plain(const std::string& html) {
    std::string s;
    for (const LookRun& r : Runs(TextOfDoc(Parse(html))))
      if (r.obj == nullptr) s += r.text;
    return s;
  }

  static std::string Kind(Objects::Object obj) {
    if (IS<TextGadgets::StyleDesc>(obj)) return "[Style]";
    if (IS<TextGadgets::ControlDesc>(obj)) {
      char cmd[64] = {};
      Attributes::GetString(obj, "Cmd", cmd);
      return std::string(cmd).rfind("HyperDocs.FollowLink", 0) == 0 ? "[Link]" : "[Control]";
    }
    if (IS<HyperDocs::LinkSchemeDesc>(obj)) return "[Scheme]";
    char gen[64] = {};
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Gen", A.name);
    A.res = -1;
    Messages::Send(obj, A);
    if (std::string(A.s).find("Rect") != std::string::npos) return "[Rule]";
    (void)gen;
    return "[Object]";
  }

  static std::vector<LookRun> Runs(Texts::Text T) {
    std::vector<LookRun> runs;
    if (T == nullptr) return runs;
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    for (LONGINT i = 0; i < T->len; ++i) {
      CHAR ch = 0;
      Texts::Read(R, ch);
      if (R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib)) {
        Objects::Object obj = nullptr;
        R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
        LookRun r;
        r.text = Kind(obj);
        r.obj = obj;
        r.col = R.col;
        runs.push_back(r);
        continue;
      }
      std::string font = R.lib != nullptr ? R.lib->name : "";
      if (!runs.empty() && runs.back().obj == nullptr && runs.back().font == font &&
          runs.back().col == R.col && runs.back().voff == R.voff) {
        runs.back().text += ch == 0x0D ? '\n' : ch;
      } else {
        LookRun r;
        r.text = std::string(1, ch == 0x0D ? '\n' : ch);
        r.font = font;
        r.col = R.col;
        r.voff = R.voff;
        runs.push_back(r);
      }
    }
    return runs;
  }
  // The run that holds word, or an empty run.
  static LookRun RunOf(const std::vector<LookRun>& runs, const std::string& word) {
    for (const LookRun& r : runs)
      if (r.obj == nullptr && r.text.find(word) != std::string::npos) return r;
    return LookRun{};
  }
  // The runs as one line: objects by kind, characters as they are.
  static std::string Shape(const std::vector<LookRun>& runs) {
    std::string s;
    for (const LookRun& r : runs) s += r.text;
    return s;
  }

  INTEGER oldDispW = 0;
};
