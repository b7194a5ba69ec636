// Text popup menus: the grammar of the menu file, file extensions, the
// history of opened documents, matching the chosen line, placing the list,
// running the choice; and in the real program a popup opened on white space
// whose command stores the document, beside a click on a word that runs it.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "desktops/Desktops.hpp"
#include "kernel/Modules.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextPopups.hpp"

namespace {

// The items built, "c:" for a command, "f:" for a document name.
std::string Items() {
  std::string s;
  for (TextPopups::MenuItem m = TextPopups::itemList->next; m != nullptr; m = m->next) {
    if (!s.empty()) s += "|";
    s += AS<TextPopups::FileMenuItemDesc*>(m) != nullptr ? "f:" : "c:";
    s += m->text;
  }
  return s;
}

// A menu text; "\n" stands for CR.
Texts::Text Menu(const std::string& s) { return TextOf(s); }

}  // namespace

class TextPopupsTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    TextPopups::Body();
  }
  static void Opened(const char* name) {
    auto* D = new Documents::DocumentDesc();
    COPY(name, D->name);
    TextPopups::InsertIntoHistory(D);
  }
};

TEST_F(TextPopupsTest, TheMenuFileGrammar) {
  TextPopups::fileHistory = nullptr;  // the documents opened in earlier tests of the process
  Opened("old.Text");
  Opened("new.Text");
  struct Case {
    std::string menu, ext;
    bool found;
    std::string items;
  };
  const std::string menu =
      "[Text]\nEdit.Search\n\nSystem.Time x y\n<Procedures>\n<Types>\n<3\n<\n[Tool] System.Close\n<1\n"
      "[Mod]\n[]\nDesktops.StoreDoc *";
  const Case cases[] = {
      {menu, "Text", true, "c:Edit.Search|c:System.Time x y|f:new.Text|f:old.Text"},
      {menu, "Tool", true, "c: System.Close|f:new.Text"},  // the rest of the header line is the first line
      {menu, "Mod", true, ""},
      {menu, "", true, "c:Desktops.StoreDoc *"},
      {menu, "text", false, ""},  // case matters
      {menu, "Pict", false, ""},
      {"", "Text", false, ""},
      {"[Text", "Text", true, ""},
      {"[Text][Tool]a", "Tool", true, "c:a"},
      {"[Text]a]b\rc\x0A" "d[Tool]", "Text", true, "c:a|c:b|c:c|c:d"},  // lines end at ], CR, LF or [
      {"Text\n[Text]\n<>\n<25", "Text", true, "f:new.Text|f:old.Text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextPopups::ReadMenu(Menu(c.menu), c.ext.c_str()), c.found) << c.menu << " / " << c.ext;
    EXPECT_EQ(Items(), c.items) << c.menu << " / " << c.ext;
  }
  // A line longer than the buffer is cut.
  ASSERT_TRUE(TextPopups::ReadMenu(Menu("[x]\n" + std::string(300, 'a') + "\nb"), "x"));
  EXPECT_EQ(Items(), "c:" + std::string(127, 'a') + "|c:b");
}

TEST_F(TextPopupsTest, FileExtensions) {
  struct Case {
    const char* name;
    const char* ext;
  };
  const Case cases[] = {{"a.Text", "Text"},         {"a.b.Mod", "Mod"}, {"Makefile", ""},
                        {"x.VeryLongExtension", "VeryLongExt"}, {"a.Te xt", "Te"}, {"dir.d/file", "d/file"},
                        {"end.", ""}};
  for (const Case& c : cases) {
    char ext[TextPopups::extLen];
    TextPopups::GetFileExtension(c.name, ext);
    EXPECT_STREQ(ext, c.ext) << c.name;
  }
}

TEST_F(TextPopupsTest, TheHistoryKeepsTheNewest21NamesOnce) {
  for (int i = 0; i < 25; ++i) Opened(("d" + std::to_string(i) + ".Text").c_str());
  Opened("d20.Text");  // already there: keeps its place
  std::vector<std::string> names;
  for (TextPopups::FileHistory h = TextPopups::fileHistory; h != nullptr; h = h->next) names.push_back(h->name);
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names.front(), "d24.Text");
  EXPECT_EQ(names[4], "d20.Text");
  EXPECT_EQ(names.back(), "d4.Text");
  Documents::Document none = nullptr;
  TextPopups::InsertIntoHistory(none);
  EXPECT_EQ(TextPopups::fileHistory->name, std::string("d24.Text"));
}

TEST_F(TextPopupsTest, TheChosenLineMatchesItsItem) {
  std::string longLine(70, 'L');
  ASSERT_TRUE(TextPopups::ReadMenu(Menu("[x]\nEdit.Search ^\nDesktops.StoreDoc *\n" + longLine + "\nSystem.Time"), "x"));
  struct Case {
    std::string chosen, item;  // "" for none
  };
  const Case cases[] = {
      {"Desktops.StoreDoc *", "Desktops.StoreDoc *"},
      {"Edit.Search ^", "Edit.Search ^"},
      {"Edit.Search word", "Edit.Search ^"},  // "^" stands for what the list made of it
      {"Edit.Search *", ""},
      {"System.Tim", ""},
      {"System.Time x", ""},
      {longLine.substr(0, 63), ""},  // a line the list cut cannot be chosen
  };
  for (const Case& c : cases) {
    TextPopups::MenuItem m = TextPopups::Match(c.chosen.c_str());
    EXPECT_EQ(m != nullptr ? std::string(m->text) : std::string(), c.item) << c.chosen;
  }
  // Do takes the line from its parameters, as the list passes it.
  auto* P = new Tavlin::ParRec();
  P->text = TextOf("\"System.Time\"");
  Tavlin::Par = P;
  TextPopups::Do();
  EXPECT_TRUE(TextPopups::called);
  ASSERT_NE(TextPopups::doItem, nullptr);
  EXPECT_STREQ(TextPopups::doItem->text, "System.Time");
  P->text = TextOf("12");
  TextPopups::Do();
  EXPECT_EQ(TextPopups::doItem, nullptr);
}

TEST_F(TextPopupsTest, TheListIsPlacedAroundTheMouseOnTheScreen) {
  struct Case {
    int X, Y, w, h, px, py;
  };
  const Case cases[] = {
      {300, 400, 200, 60, 200, 370},  {5, 400, 200, 60, 10, 370},    {1020, 400, 200, 60, 823, 370},
      {300, 2, 200, 60, 200, 10},     {300, 766, 200, 60, 200, 707}, {109, 39, 200, 60, 10, 10},
  };
  for (const Case& c : cases) {
    INTEGER px = 0, py = 0;
    TextPopups::CalcPlace(static_cast<INTEGER>(c.X), static_cast<INTEGER>(c.Y), px, py, static_cast<INTEGER>(c.w),
                          static_cast<INTEGER>(c.h));
    EXPECT_EQ(px, c.px) << c.X << "," << c.Y;
    EXPECT_EQ(py, c.py) << c.X << "," << c.Y;
  }
}

TEST_F(TextPopupsTest, ACommandItemRunsWithTheRestOfItsLineAndStarOnThePopupsViewer) {
  TextDocs::Body();
  TestSupport::WriteFile("Here.Text", "text");
  Documents::Document D = Documents::Open("Here.Text");
  ASSERT_NE(D, nullptr);
  Desktops::ShowDoc(D);
  auto* F = static_cast<TextGadgets::Frame>(D->dsc);
  ASSERT_TRUE(TextPopups::ReadMenu(Menu("[Text]\nDesktops.StoreDoc *\nNowhere.Command x\n" + std::string(70, 'N') +
                                        ".X\n<1"),
                                   "Text"));
  Tavlin::Pointer.X = 900;  // the star elsewhere; the popup moves it
  Tavlin::Pointer.Y = 10;
  TextPopups::doItem = TextPopups::itemList->next;
  TextPopups::Call(F, F->text, 100, 400);
  std::string stored = TestSupport::ReadFile("Here.Text");
  EXPECT_EQ(stored.substr(0, 2), "\xF7\x07");
  EXPECT_EQ(Tavlin::Pointer.X, 100);
  // A command that cannot be called is reported; a name too long for a
  // command name runs nothing.
  TextPopups::doItem = TextPopups::itemList->next->next;
  TextPopups::Call(F, F->text, 100, 400);
  EXPECT_NE(Chars(Tavlin::Log).find("Call error: "), std::string::npos) << Chars(Tavlin::Log);
  size_t len = Chars(Tavlin::Log).size();
  TextPopups::doItem = TextPopups::itemList->next->next->next;
  TextPopups::Call(F, F->text, 100, 400);
  EXPECT_EQ(Chars(Tavlin::Log).size(), len);
  EXPECT_EQ(TextPopups::doItem, nullptr);
}

TEST_F(TextPopupsTest, InstallAndRemoveSetBothHooks) {
  if (TestSupport::RunInNewProcess()) return;  // the body writes into the log once a process
  EXPECT_NE(Chars(Tavlin::Log).find("TextPopups using TextPopups.Text\n"), std::string::npos);
  TextPopups::Install();
  EXPECT_EQ(TextGadgets::popupHook, &TextPopups::PopupHandler);
  EXPECT_EQ(Documents::historyHook, &TextPopups::InsertIntoHistory);
  TextPopups::Remove();
  EXPECT_EQ(TextGadgets::popupHook, nullptr);
  EXPECT_EQ(Documents::historyHook, nullptr);
}

// The shipped tool text and menu file name only commands that exist.
TEST_F(TextPopupsTest, TheShippedTextsNameOnlyCommandsThatExist) {
  for (const char* file : {"System.Tool", "TextPopups.Text"}) {
    std::string text = TestSupport::ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    int commands = 0;
    size_t i = 0;
    while (i < text.size()) {
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      std::string word = text.substr(i, j - i);
      size_t dot = word.find('.');
      bool upper = !word.empty() && std::isupper(static_cast<unsigned char>(word[0]));
      if (upper && dot != std::string::npos && dot + 1 < word.size() && word.find('.', dot + 1) == std::string::npos &&
          std::isupper(static_cast<unsigned char>(word[dot + 1])) && word.substr(dot + 1) != "Tool" &&
          word.substr(dot + 1) != "Text" && word.substr(dot + 1) != "Panel" && word.substr(dot + 1) != "Desk" &&
          word.substr(dot + 1) != "Scn") {
        Modules::Module m = Modules::ThisMod(word.substr(0, dot).c_str());
        EXPECT_NE(m, nullptr) << file << ": " << word;
        if (m != nullptr) {
          EXPECT_NE(Modules::ThisCommand(m, word.substr(dot + 1).c_str()), nullptr) << file << ": " << word;
        }
        ++commands;
      }
      i = j == i ? i + 1 : j;
    }
    EXPECT_GT(commands, 4) << file;
  }
}

// ---- in the real program

TEST(TextPopupsRun, APopupOnWhiteSpaceRunsTheLineReleasedOnAndAWordRunsItself) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  TestSupport::WriteFile(dir + "/Note.Text", "Probe.DumpLog l.txt\rsome words\r");
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         "System = { InitCommands = { { TextPopups.Install } { Desktops.OpenDoc Note.Text } } }\n"
                         "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
  TestSupport::WriteFile(dir + "/TextPopups.Text", "[Tool]\rSystem.Time\r[Text]\rDesktops.StoreDoc *\rSystem.Time\r<5\r");
  // The note fills the user track; the popup opens around the mouse with its
  // three lines (the store command, the time, the note's name), the first at
  // y 415. The word at the top of the text then runs the probe.
  std::string script = "wait 5\nmouse 300 400\nwait 2\nmouse 300 400 M\nwait 3\nmouse 300 415 M\nwait 2\n"
                       "mouse 300 415\nwait 5\n" +
                       TestSupport::Click(40, 734, 'M') + "wait 5\nclose\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string doc = TestSupport::ReadFile(dir + "/Note.Text");
  EXPECT_EQ(doc.substr(0, 18), std::string("\xF7\x07TextDocs.NewDoc\0", 18));
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Note.Text.Bak"), "Probe.DumpLog l.txt\rsome words\r");
  std::string log = TestSupport::ReadFile(dir + "/l.txt");
  EXPECT_NE(log.find("TextPopups using TextPopups.Text\nStore \"Note.Text\"\n"), std::string::npos) << log;
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}
