// Forms of HTML pages: the gadgets and models that the form tags make, the
// queries composed from them (checked with a decoder of their own), reset,
// storing and loading, and submitting by each method and query kind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTMLForms.hpp"
#include "hypertext/PasswordFields.hpp"
#include "kernel/Messages.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/Lists.hpp"
#include "stdgadgets/TextFields.hpp"
#include "desktops/Desktops.hpp"
#include "texts/Viewers.hpp"
#include "tests/HTMLFixture.hpp"
#include "tests/StoredText.hpp"
#include "texts/Attributes.hpp"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns one hex digit into its value, with capitals expected: the 'E' of "%E9" gives 69 - 65 + 10
// = 14. A small 'a' would give 42, so a query escaped with small letters fails the comparison.
int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The pairs of an application/x-www-form-urlencoded query, values decoded.
Pairs Decode(const std::string& q) {
  Pairs pairs;
  size_t at = 0;
  // An empty query gives no pairs. The <= lets a trailing '&' show up as an extra pair with an
  // empty name: for "a=1&" the second round starts at 4, which is the size, so a stray separator
  // makes a comparison fail.
  while (at <= q.size() && !q.empty()) {
    size_t amp = q.find('&', at);
    if (amp == std::string::npos) amp = q.size();
    const std::string item = q.substr(at, amp - at);
    const size_t eq = item.find('=');
    std::string value;
    const std::string raw = eq == std::string::npos ? "" : item.substr(eq + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '+') value += ' ';
      else if (raw[i] == '%' && i + 2 < raw.size()) {
        // For "%E9" this is 14 * 16 + 9 = 233, one byte. A '%' without two characters after it
        // falls to the last branch and stays as it is.
        value += static_cast<char>(Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]));
        i += 2;
      } else value += raw[i];
    }
    pairs.emplace_back(item.substr(0, eq), value);
    at = amp + 1;
  }
  return pairs;
}

// Fixture for pages with forms. A test parses a page, takes its Form objects from the text in page
// order, changes or presses elements found by name, and compares the query that ComposeQuery makes
// from them. Submitting goes through two globals, Gadgets::context and Gadgets::executorObj, which
// TearDown clears so that no gadget of one test is left for the next.
class HTMLFormsTest : public HTMLTest {
 protected:
  static constexpr const char* kFormsConfig =
      "LinkSchemes = { file = HyperDocs.NewLinkScheme }\n"
      "NetSystem = { KeepURLs = Yes HTMLImages = Yes }\n"
      "HTMLTags = { FORM = HTMLForms.NewFORM INPUT = HTMLForms.NewINPUT SELECT = HTMLForms.NewSELECT\n"
      "  TEXTAREA = HTMLForms.NewTEXTAREA IMG = HTMLImages.NewIMG }\n"
      "Gadgets = { Aliases = { PasswordField = PasswordFields.New } Documents = { html = HTMLDocs.NewDoc }\n"
      "  DocumentServices = { file = HyperDocs.NewDoc } }\n";

  void SetUp() override {
    HTMLTest::SetUp();
    Configure(kFormsConfig);
    // Comes after Configure because the PasswordField alias is part of that configuration.
    Gadgets::LoadAliases();
    oldLog = Tavlin::Log;
    Tavlin::Log = TextOf("");
  }
  void TearDown() override {
    Tavlin::Log = oldLog;
    Gadgets::executorObj = nullptr;
    Gadgets::context = nullptr;
    HTMLTest::TearDown();
  }
  static std::string Log() { return TextFrom(Tavlin::Log, 0); }

  // The forms of a page text in their order.
  static std::vector<HTMLDocs::Form> Forms(Texts::Text T) {
    std::vector<HTMLDocs::Form> forms;
    for (const LookRun& r : Runs(T))
      if (auto* f = AS<HTMLDocs::Form>(r.obj)) forms.push_back(f);
    return forms;
  }
  // Lays out html and returns its first form. The text stays in page for a test that stores it
  // again. A failed EXPECT does not stop the test, so a page without forms gives null and callers
  // assert on the result.
  HTMLDocs::Form FormOf(const std::string& html) {
    page = TextOfDoc(Parse(html));
    std::vector<HTMLDocs::Form> forms = Forms(page);
    EXPECT_FALSE(forms.empty());
    return forms.empty() ? nullptr : forms[0];
  }
  static std::string Query(HTMLDocs::Form form, Objects::Object sender = nullptr) {
    Texts::Text T = nullptr;
    HTMLDocs::ComposeQuery(form, sender, T);
    return T != nullptr ? TextFrom(T, 0) : "<none>";
  }
  static std::string Str(Objects::Object obj, const char* name) {
    char s[64] = {};
    Attributes::GetString(obj, name, s);
    return s;
  }
  static LONGINT Int(Objects::Object obj, const char* name) {
    LONGINT i = 0;
    Attributes::GetInt(obj, name, i);
    return i;
  }
  static BOOLEAN Bool(Objects::Object obj, const char* name) {
    BOOLEAN b = false;
    Attributes::GetBool(obj, name, b);
    return b;
  }
  static Objects::Object Named(HTMLDocs::Form form, const char* name) { return HTMLDocs::FindFormObj(form, name); }

  Texts::Text page = nullptr;
  Texts::Text oldLog = nullptr;
};

// The elements stand in the order the query must keep, and the pairs expected from them are listed
// in the test below, so the two change together. The \xE9 is a single byte: the ':' after it is no
// hex digit and ends the escape.
const char* const kAllKinds =
    "<FORM ACTION=\"file:answer.html\">"
    "<INPUT NAME=q VALUE=\"a b&amp;c\">"
    "<INPUT NAME=e VALUE=\"\xE9:/@,-_.\">"
    "<INPUT NAME=specials VALUE=\"+=?%$;#\">"
    "<INPUT TYPE=password NAME=pw VALUE=\"se cret\">"
    "<INPUT TYPE=checkbox NAME=off VALUE=no>"
    "<INPUT TYPE=checkbox NAME=on VALUE=yes CHECKED>"
    "<INPUT TYPE=checkbox NAME=bare CHECKED>"
    "<INPUT TYPE=radio NAME=r VALUE=one><INPUT TYPE=radio NAME=r VALUE=two CHECKED>"
    "<INPUT TYPE=radio NAME=r VALUE=three>"
    "<INPUT TYPE=hidden NAME=\"h x\" VALUE=hid>"
    "<INPUT NAME=cut MAXLENGTH=3 VALUE=abcdef>"
    "<INPUT NAME=nolimit MAXLENGTH=0 VALUE=abcdef>"
    "<INPUT NAME=wide MAXLENGTH=100 VALUE=abcdef>"
    "<SELECT NAME=s><OPTION>Red<OPTION SELECTED VALUE=g>Green<OPTION SELECTED>Blue</SELECT>"
    "<SELECT NAME=sm MULTIPLE><OPTION SELECTED>A<OPTION>B<OPTION SELECTED VALUE=c>C</SELECT>"
    "<SELECT NAME=empty MULTIPLE><OPTION>x</SELECT>"
    "<TEXTAREA NAME=t>l1\nl&amp;2</TEXTAREA>"
    "<INPUT TYPE=range NAME=rg MIN=0 MAX=10 VALUE=4>"
    "<INPUT TYPE=int NAME=n VALUE=42>"
    "<INPUT TYPE=submit NAME=go VALUE=Go><INPUT TYPE=submit NAME=other VALUE=No><INPUT TYPE=submit>"
    "<INPUT TYPE=reset>"
    "</FORM>";

TEST_F(HTMLFormsTest, TheQueryHoldsEveryKindOfElementEscaped) {
  HTMLDocs::Form form = FormOf(kAllKinds);
  ASSERT_NE(form, nullptr);
  Objects::Object go = Named(form, "go");
  ASSERT_NE(go, nullptr);
  const std::string q = Query(form, go);
  // The page's &amp; has become a plain & by now. It must go out as %26, since a bare one would
  // separate two pairs; the blank goes as '+'.
  EXPECT_NE(q.find("q=a+b%26c&"), std::string::npos) << q;
  EXPECT_NE(q.find("e=%E9%3A%2F@,-_.&"), std::string::npos) << q;
  EXPECT_NE(q.find("specials=%2B%3D%3F%25%24%3B%23&"), std::string::npos) << q;
  // The line end inside the TEXTAREA is sent as CR LF, hence %0D%0A for one \n of the page.
  EXPECT_NE(q.find("t=l1%0D%0Al%262&"), std::string::npos) << q;
  EXPECT_NE(q.back(), '&');
  // What is missing counts too: the unchecked box "off", the radio buttons "one" and "three", and
  // the submit buttons that were not pressed. A checked box without VALUE sends an empty value.
  // MAXLENGTH=3 cuts "abcdef" to "abc", while 0 sets no limit. The list "s" sends just the first
  // of its two SELECTED options, "sm" one pair for each of its two, and "empty" a pair without a
  // value.
  const Pairs want = {{"q", "a b&c"},   {"e", "\xE9:/@,-_."}, {"specials", "+=?%$;#"}, {"pw", "se cret"},
                      {"on", "yes"},    {"bare", ""},         {"r", "two"},            {"h x", "hid"},
                      {"cut", "abc"},   {"nolimit", "abcdef"}, {"wide", "abcdef"},     {"s", "g"},
                      {"sm", "A"},      {"sm", "c"},          {"empty", ""},           {"t", "l1\r\nl&2"},
                      {"rg", "4"},      {"n", "42"},          {"go", "Go"}};
  EXPECT_EQ(Decode(q), want);
  // Another sender: the named button sends its value only when it is pressed.
  const Pairs other = Decode(Query(form, Named(form, "other")));
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(other.back(), std::make_pair(std::string("other"), std::string("No")));
}

TEST_F(HTMLFormsTest, AFormWithNothingToSendGivesAnEmptyQuery) {
  HTMLDocs::Form form = FormOf("<FORM><INPUT TYPE=checkbox NAME=c><INPUT TYPE=submit><INPUT TYPE=reset></FORM>");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Query(form, Named(form, "@SUBMIT")), "");
}

TEST_F(HTMLFormsTest, InputTypesAndSizes) {
  HTMLDocs::Form form = FormOf(
      "<FORM><INPUT NAME=a SIZE=40><INPUT TYPE=file NAME=b><INPUT TYPE=scribble NAME=c>"
      "<INPUT TYPE=password NAME=p><INPUT TYPE=range NAME=r1 MIN=0 MAX=10>"
      "<INPUT TYPE=range NAME=r2 MIN=0 MAX=1000><INPUT TYPE=range NAME=r3 MIN=0 MAX=150>"
      "<INPUT TYPE=button NAME=x><INPUT TYPE=submit VALUE=\"A very long caption for a button\">"
      "<INPUT TYPE=int NAME=i SIZE=3 VALUE=12></FORM>");
  ASSERT_NE(form, nullptr);
  // -1 stands for an element that is missing or no frame, so a width check fails instead of
  // following a null pointer.
  auto W = [&](const char* n) { return AS<Display::Frame>(Named(form, n)) != nullptr ? AS<Display::Frame>(Named(form, n))->W : -1; };
  // SIZE counts characters of 6 pixels: 40 * 6 = 240.
  EXPECT_EQ(W("a"), 240);
  for (const char* n : {"b", "c"}) EXPECT_NE(AS<TextFields::TextField>(Named(form, n)), nullptr) << n;
  EXPECT_NE(AS<PasswordFields::Field>(Named(form, "p")), nullptr);
  EXPECT_EQ(Str(Named(form, "p"), "FormElem"), "PASSWORD");
  // A range is as wide as its span, held between 40 and 200 pixels: a span of 10 gives 40, 1000
  // gives 200, and 150 stays 150.
  EXPECT_EQ(W("r1"), 40);
  EXPECT_EQ(W("r2"), 200);
  EXPECT_EQ(W("r3"), 150);
  EXPECT_EQ(Int(Named(form, "r1"), "Value"), 5);  // without VALUE it starts in the middle
  EXPECT_EQ(Named(form, "x"), nullptr);
  EXPECT_NE(Log().find("INPUT TYPE=BUTTON not supported\n"), std::string::npos);
  Objects::Object submit = Named(form, "@SUBMIT");
  ASSERT_NE(submit, nullptr);
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize("A very long caption for a button", Fonts::Default, w, h, d);
  EXPECT_EQ(AS<Display::Frame>(submit)->W, w + 8);
  EXPECT_EQ(Str(submit, "Cmd"), "HTMLDocs.SubmitQuery");
  EXPECT_EQ(Str(submit, "Query"), "FORM");
  EXPECT_EQ(Str(submit, "Method"), "GET");
  EXPECT_FALSE(HTMLDocs::HasA(submit, "SubmitVal"));
  // MaxLen only where MAXLENGTH is given; an INT field takes SIZE as its limit.
  EXPECT_FALSE(HTMLDocs::HasA(Named(form, "a"), "MaxLen"));
  EXPECT_EQ(Int(Named(form, "i"), "MaxLen"), 3);
  // Ranges without VALUE send their middle, 1000 / 2 = 500 and 150 / 2 = 75. The refused BUTTON
  // leaves no pair, and neither does the submit button, which has a VALUE but no NAME.
  EXPECT_EQ(Query(form, submit), "a=&b=&c=&p=&r1=5&r2=500&r3=75&i=12");
}

TEST_F(HTMLFormsTest, MethodsAndActions) {
  struct Case {
    const char* tag;
    const char* method;
  };
  // The words post and mail are turned into POST and MAILTO, and a missing METHOD means GET. Other
  // words pass as written, even unknown ones; it is SubmitQuery that reports those later.
  const Case cases[] = {{"<FORM>", "GET"},
                        {"<FORM METHOD=post>", "POST"},
                        {"<FORM METHOD=mail>", "MAILTO"},
                        {"<FORM METHOD=Authorization ACTION=x.html>", "Authorization"},
                        {"<FORM ACTION=x.html METHOD=Authorization>", "Authorization"},
                        {"<FORM METHOD=other>", "other"}};
  for (const Case& c : cases) {
    HTMLDocs::Form form = FormOf(std::string(c.tag) + "<INPUT TYPE=submit></FORM>");
    ASSERT_NE(form, nullptr) << c.tag;
    EXPECT_EQ(Str(Named(form, "@METHOD"), "Value"), c.method) << c.tag;
    EXPECT_EQ(Str(Named(form, "@SUBMIT"), "Method"), c.method) << c.tag;
  }
  // Authorization before ACTION answers to the page itself; after it the
  // ACTION is a link.
  const LONGINT self = HyperDocs::RegisterLink("file:self.html");
  // This relies on an address keeping one key during a run: the x.html of the tag is resolved
  // against file:self.html to file:x.html and must get the key registered here.
  const LONGINT other = HyperDocs::RegisterLink("file:x.html");
  auto* D = Parse("<FORM METHOD=Authorization ACTION=x.html></FORM><FORM ACTION=x.html METHOD=Authorization></FORM>", self);
  std::vector<HTMLDocs::Form> forms = Forms(TextOfDoc(D));
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(Int(Named(forms[0], "@ACTION"), "Value"), self);
  EXPECT_EQ(Int(Named(forms[1], "@ACTION"), "Value"), other);
}

// CMD replaces the button's usual command. The page that FormOf lays out counts as local; the same
// HTML under an http address keeps HTMLDocs.SubmitQuery, so a remote page does not choose what a
// click runs.
TEST_F(HTMLFormsTest, ACommandOfASubmitButtonIsTakenOnlyFromALocalPage) {
  const char* html = "<FORM><INPUT TYPE=submit CMD=\"System.Time\"></FORM>";
  HTMLDocs::Form local = FormOf(html);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(Str(Named(local, "@SUBMIT"), "Cmd"), "System.Time");
  std::vector<HTMLDocs::Form> forms = Forms(TextOfDoc(Parse(html, HyperDocs::RegisterLink("http://example.org/f.html"))));
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(Str(Named(forms[0], "@SUBMIT"), "Cmd"), "HTMLDocs.SubmitQuery");
}

TEST_F(HTMLFormsTest, RadioGroupsShareOneModel) {
  HTMLDocs::Form form = FormOf(
      "<FORM><INPUT TYPE=radio NAME=c VALUE=1><INPUT TYPE=radio NAME=c VALUE=2><INPUT TYPE=radio NAME=c VALUE=3>"
      "<INPUT NAME=t><INPUT TYPE=radio NAME=t VALUE=x></FORM>");
  ASSERT_NE(form, nullptr);
  // FindFormObj gives one object for a name, so the group is gathered from the form's own list.
  std::vector<Objects::Object> boxes;
  for (HTTPDocs0::ObjList l = form->objs; l != nullptr; l = l->next) {
    char n[32] = {};
    Gadgets::GetObjName(l->obj, n);
    if (STREQ(n, "c")) boxes.push_back(l->obj);
  }
  ASSERT_EQ(boxes.size(), 3u);
  Objects::Object model = AS<Gadgets::Frame>(boxes[0])->obj;
  ASSERT_NE(model, nullptr);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(AS<Gadgets::Frame>(boxes[i])->obj, model);
    // SetVal is the button's number in its group, counted from 0. The shared model holds the
    // number of the pressed button, so pressing one releases the others.
    EXPECT_EQ(Int(boxes[i], "SetVal"), LONGINT(i));
  }
  // -1 matches no button, as the page checks none of them.
  EXPECT_EQ(Int(model, "Value"), -1);
  // A radio button named like a text field starts a group of its own.
  Objects::Object x = Named(form, "t");
  ASSERT_NE(AS<BasicGadgets::CheckBox>(x), nullptr);
  EXPECT_NE(AS<Gadgets::Frame>(x)->obj, nullptr);
  EXPECT_EQ(Int(x, "SetVal"), 0);
  EXPECT_EQ(Query(form), "t=");
}

TEST_F(HTMLFormsTest, OptionListsAndTextAreasFromSmallPages) {
  HTMLDocs::Form form = FormOf(
      "<FORM><SELECT NAME=a><OPTION>One<OPTION>Two</SELECT>"
      "<SELECT NAME=b MULTIPLE><OPTION>One<OPTION>\nBlue \n<OPTION>x&amp;y</SELECT>"
      "<TEXTAREA NAME=t ROWS=10 COLS=50>  two  blanks\n&lt;b&gt;</TEXTAREA>"
      "<TEXTAREA NAME=u>cut off");
  ASSERT_NE(form, nullptr);
  auto* a = AS<Lists::List>(Named(form, "a"));
  auto* b = AS<Lists::List>(Named(form, "b"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->count, 2);
  EXPECT_TRUE(a->items->sel);  // without MULTIPLE the first shows selected
  EXPECT_FALSE(AS<HTMLDocs::ItemDesc*>(a->items)->iniSel);
  std::vector<std::string> opts;
  for (Lists::Item i = b->items; i != nullptr; i = i->next) {
    opts.push_back(i->s);
    EXPECT_FALSE(i->sel);
  }
  // Line ends count as blanks and a run of them shrinks to one, so "\nBlue \n" becomes " Blue ".
  EXPECT_EQ(opts, (std::vector<std::string>{"One", " Blue ", "x&y"}));
  Texts::Text t = HTMLDocs::GetText(Named(form, "t"));
  ASSERT_NE(t, nullptr);
  // Unlike the text of an option, that of a TEXTAREA keeps its blanks and line ends; entities are
  // still resolved.
  EXPECT_EQ(TextFrom(t, 0), "  two  blanks\n<b>");
  auto* G = AS<Display::Frame>(Named(form, "t"));
  // COLS and ROWS count 6 and 14 pixels: 50 * 6 = 300 and 10 * 14 = 140.
  EXPECT_EQ(G->W, 300);
  EXPECT_EQ(G->H, 140);
  ASSERT_NE(Named(form, "u"), nullptr);
  EXPECT_EQ(TextFrom(HTMLDocs::GetText(Named(form, "u")), 0), "cut off");
}

TEST_F(HTMLFormsTest, ElementsOutsideAFormAreLoggedAndLeaveABlank) {
  // Without a form the INPUT leaves a blank, and the contents of SELECT and TEXTAREA run on as
  // page text: "a", blank, "b", "o", "t".
  EXPECT_EQ(Plain("a<INPUT NAME=x>b<SELECT><OPTION>o</SELECT><TEXTAREA>t</TEXTAREA>"),
            "a bot");
  EXPECT_EQ(Log(), "not within a form\nnot within a form\nnot within a form\nnot within a form\nnot within a form\n");
}

TEST_F(HTMLFormsTest, ResetRestoresRememberedValuesAndSelections) {
  HTMLDocs::Form form = FormOf(
      "<FORM><INPUT NAME=q VALUE=start><INPUT TYPE=checkbox NAME=c CHECKED>"
      "<INPUT TYPE=radio NAME=r VALUE=a><INPUT TYPE=radio NAME=r VALUE=b CHECKED>"
      "<SELECT NAME=s MULTIPLE><OPTION SELECTED>x<OPTION>y</SELECT><INPUT TYPE=reset></FORM>");
  ASSERT_NE(form, nullptr);
  Attributes::SetString(Named(form, "q"), "Value", "changed");
  Attributes::SetBool(Named(form, "c"), "Value", false);
  EXPECT_FALSE(Bool(Named(form, "c"), "Value")) << Str(Named(form, "c"), "Gen");
  auto* L = AS<Lists::List>(Named(form, "s"));
  L->items->sel = false;
  L->items->next->sel = true;
  Objects::Object a = nullptr;  // the first radio button
  for (HTTPDocs0::ObjList l = form->objs; l != nullptr && a == nullptr; l = l->next) {
    char n[32] = {};
    Gadgets::GetObjName(l->obj, n);
    if (STREQ(n, "r")) a = l->obj;
  }
  ASSERT_NE(a, nullptr);
  Attributes::SetBool(a, "Value", true);
  // The unchecked "c" sends nothing, pressing "a" has released "b" through their shared model, and
  // option "y" has no VALUE, so its text is sent.
  EXPECT_EQ(Query(form), "q=changed&r=a&s=y");
  HTMLDocs::ResetValues(form);
  // The elements are back in the state the page gave them; "c" is checked again and sends its
  // empty value.
  EXPECT_EQ(Query(form), "q=start&c=&r=b&s=x");
}

TEST_F(HTMLFormsTest, AReloadedFormSendsItsFieldsInReverseAndKeepsItsAction) {
  HTMLDocs::Form form = FormOf(
      "<FORM ACTION=\"file:answer.html\"><INPUT NAME=a VALUE=1><INPUT TYPE=hidden NAME=h VALUE=2>"
      "<INPUT TYPE=password NAME=p VALUE=secret><INPUT NAME=b VALUE=3></FORM>");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Query(form), "a=1&h=2&p=secret&b=3");
  Texts::Text R = Reloaded(page);
  std::vector<HTMLDocs::Form> forms = Forms(R);
  ASSERT_EQ(forms.size(), 1u);
  // The password is not stored, not even as the field's initial value.
  EXPECT_EQ(Query(forms[0]), "b=3&p=&h=2&a=1");
  char url[HyperDocs::linkLen];
  HyperDocs::RetrieveLink(Int(Named(forms[0], "@ACTION"), "Value"), url);
  EXPECT_STREQ(url, "file:answer.html");
  // Searches the raw file, so that the password would be found in whatever attribute it was
  // stored.
  EXPECT_EQ(TestSupport::ReadFile("page.Text").find("secret"), std::string::npos);
  // A copy shares the list of objects.
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  Messages::Send(forms[0], C);
  auto* copy = AS<HTMLDocs::Form>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->objs, forms[0]->objs);
  EXPECT_EQ(Str(copy, "Gen"), "HTMLDocs.NewForm");
}

// A damaged document can list a form among its own objects, several times:
// a bind passes through it once and still reaches its fields.
TEST_F(HTMLFormsTest, ABindPassesAFormListingItselfOnce) {
  HTMLDocs::Form form = FormOf("<FORM ACTION=\"file:answer.html\"><INPUT NAME=a VALUE=1></FORM>");
  ASSERT_NE(form, nullptr);
  Objects::Object field = Named(form, "a");
  ASSERT_NE(field, nullptr);
  // Puts four entries for the form in front of its real objects, so the bind meets the form again
  // before it reaches the field. Without a guard against repeated visits it would call itself
  // without end.
  for (int i = 0; i < 4; ++i) {
    auto* l = new HTTPDocs0::ObjListDesc();
    l->obj = form;
    l->next = form->objs;
    form->objs = l;
  }
  Objects::Library lib = Objects::NewLibrary();
  Objects::OpenLibrary(lib);
  Objects::BindMsg B{};
  B.lib = lib;
  Messages::Send(form, B);
  // The field lies behind the four entries; its library shows that the guard skips the form
  // without breaking off the walk.
  EXPECT_EQ(field->lib, lib);
}

TEST_F(HTMLFormsTest, UnknownQueryKindsAndMethodsAreLogged) {
  Documents::Document D = Parse("<FORM METHOD=strange><INPUT TYPE=submit></FORM>");
  ASSERT_NE(D, nullptr);
  std::vector<HTMLDocs::Form> forms = Forms(TextOfDoc(D));
  ASSERT_EQ(forms.size(), 1u);
  Objects::Object b = Named(forms[0], "@SUBMIT");
  // SubmitQuery takes no parameters: it works from the page in context and the pressed gadget in
  // executorObj, so both must be set first.
  Gadgets::context = D->dsc;
  Gadgets::executorObj = b;
  Tavlin::Log = TextOf("");
  HTMLDocs::SubmitQuery();
  EXPECT_EQ(Log(), "unknown query method strange\n");
  Attributes::SetString(b, "Query", "ODD");
  // The method is still "strange", yet just the query type is logged: the type is decided before
  // the method is looked at.
  HTMLDocs::SubmitQuery();
  EXPECT_EQ(Log(), "unknown query method strange\nunknown query type ODD\n");
  // A gadget without "Query", or one outside every form, does nothing.
  Gadgets::executorObj = Named(forms[0], "@METHOD");
  HTMLDocs::SubmitQuery();
  Gadgets::executorObj = Gadgets::CreateObject("BasicGadgets.NewButton");
  Attributes::SetString(Gadgets::executorObj, "Query", "ODD");
  Attributes::SetString(Gadgets::executorObj, "Method", "GET");
  // This button has both attributes, but no form lists it. The unchanged log shows that the form
  // is looked for before the query type is judged.
  HTMLDocs::SubmitQuery();
  EXPECT_EQ(Log(), "unknown query method strange\nunknown query type ODD\n");
}

// The text of the document shown under a name ending in name, or "".
std::string ShownText(const std::string& name) {
  // Probes the screen near its left and right edges, from the top down in steps of 8 pixels. A
  // viewer lower than that can fall between two probes.
  for (INTEGER x : {INTEGER(10), INTEGER(Display::Width - 10)}) {
    for (INTEGER y = Display::Height - 1; y > 0; y -= 8) {
      Viewers::Viewer V = Viewers::This(x, y);
      if (V == nullptr || V->dsc == nullptr) continue;
      for (Display::Frame f = V->dsc; f != nullptr; f = f->next) {
        auto* D = AS<Documents::Document>(f);
        if (D == nullptr) continue;
        const std::string n = D->name;
        // The length test comes first because the subtraction is unsigned: for a name longer than
        // n it would wrap round and compare would throw. Comparing the ends lets a document named
        // with a path be found.
        if (n.size() < name.size() || n.compare(n.size() - name.size(), name.size(), name) != 0) continue;
        if (auto* G = AS<TextGadgets0::FrameDesc>(D->dsc)) return TextFrom(G->text, 0);
      }
    }
  }
  return "";
}

TEST_F(HTMLFormsTest, EachQueryKindFollowsItsActionLink) {
  TestSupport::WriteFile("Answer.Text", "The answer");
  struct Case {
    const char* what;
    const char* html;
    const char* sender;  // the name of the submitting object; "" the ISINDEX button
  };
  const Case cases[] = {
      {"a form by GET", "<FORM ACTION=\"Answer.Text\"><INPUT NAME=q><INPUT TYPE=submit NAME=go></FORM>", "go"},
      {"a form by POST", "<FORM METHOD=post ACTION=\"Answer.Text\"><INPUT TYPE=submit NAME=go></FORM>", "go"},
      {"a search page", "<ISINDEX HREF=\"Answer.Text\">", ""},
      {"a server-side map", "<A HREF=\"Answer.Text\"><IMG SRC=\"x.Pict\" ISMAP=where></A>", "where"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Documents::Document D = Parse(c.html, HyperDocs::RegisterLink("file:form.html"));
    std::vector<HTMLDocs::Form> forms = Forms(TextOfDoc(D));
    ASSERT_EQ(forms.size(), 1u);
    Objects::Object sender = nullptr;
    for (HTTPDocs0::ObjList l = forms[0]->objs; l != nullptr; l = l->next) {
      char n[32] = {};
      Gadgets::GetObjName(l->obj, n);
      // There is no early exit, so the last match is taken. The ISINDEX button is known by its
      // Query attribute instead of a name.
      if (c.sender[0] != 0 ? STREQ(n, c.sender) : HTMLDocs::HasA(l->obj, "Query")) sender = l->obj;
    }
    ASSERT_NE(sender, nullptr);
    Gadgets::context = D->dsc;
    Gadgets::executorObj = sender;
    HTMLDocs::SubmitQuery();
    EXPECT_EQ(HyperDocs::context, nullptr);
    EXPECT_EQ(ShownText("Answer.Text"), "The answer");
    // Closes the answer; otherwise the next case could find this one's document and pass without
    // having shown its own.
    TestSupport::CloseViewers();
  }
  EXPECT_EQ(Log().find("unknown"), std::string::npos);
}

TEST_F(HTMLFormsTest, MailFormsAppendTheQueryToTheAddressedText) {
  TestSupport::WriteFile("Mail.Text", "To the list");
  Documents::Document D = Parse(
      "<FORM METHOD=mail ACTION=\"file:Mail.Text\"><INPUT NAME=w VALUE=\"x y\"><INPUT TYPE=submit></FORM>",
      HyperDocs::RegisterLink("file:form.html"));
  std::vector<HTMLDocs::Form> forms = Forms(TextOfDoc(D));
  ASSERT_EQ(forms.size(), 1u);
  Gadgets::context = D->dsc;
  Gadgets::executorObj = Named(forms[0], "@SUBMIT");
  HTMLDocs::SubmitQuery();
  EXPECT_EQ(HyperDocs::context, nullptr);
  // A line end stands between the old text, which has none of its own, and the query, in which "x
  // y" has become x+y.
  EXPECT_EQ(ShownText("Mail.Text"), "To the list\nw=x+y\n");
  TestSupport::CloseViewers();
}

}  // namespace
