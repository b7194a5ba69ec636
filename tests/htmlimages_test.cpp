// Pictures of HTML pages: placeholders with their sizes and ALT band, loading
// with images on and off, pictures inside links and with server-side maps,
// placeholders stored and loaded again, and client-side image maps: areas
// found, chosen with the mouse and followed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "gadgets/Pictures.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTMLImages.hpp"
#include "kernel/Input.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Displays.hpp"
#include "tests/HTMLFixture.hpp"
#include "tests/StoredText.hpp"
#include "texts/Attributes.hpp"

namespace {

// Fixture for pages with pictures and image maps. Maps live in the global list HTMLImages::maps,
// which outlasts a page, so it is emptied before and after each test; otherwise a map of an
// earlier test could answer to the same name. Icons are gathered from the page's text, and loading
// goes through the queue HTTPDocs0::entries, which RunWorkers works off.
class HTMLImagesTest : public HTMLTest {
 protected:
  static constexpr const char* kImagesConfig =
      "LinkSchemes = { file = HyperDocs.NewLinkScheme }\n"
      "NetSystem = { KeepURLs = Yes HTMLImages = Yes }\n"
      "HTMLTags = { IMG = HTMLImages.NewIMG MAP = HTMLImages.NewMAP AREA = HTMLImages.NewAREA\n"
      "  FORM = HTMLForms.NewFORM }\n"
      "Gadgets = { Aliases = { } Documents = { html = HTMLDocs.NewDoc }\n"
      "  DocumentServices = { file = HyperDocs.NewDoc } }\n";

  void SetUp() override {
    HTMLTest::SetUp();
    Configure(kImagesConfig);
    HTMLImages::Body();
    HTMLImages::maps = nullptr;
    oldLog = Tavlin::Log;
    Tavlin::Log = TextOf("");
  }
  void TearDown() override {
    Tavlin::Log = oldLog;
    Gadgets::executorObj = nullptr;
    Gadgets::context = nullptr;
    HTMLImages::maps = nullptr;
    HTMLTest::TearDown();
  }
  static std::string Log() { return TextFrom(Tavlin::Log, 0); }

  // The objects of a page text of the given kind, in their order.
  template <typename T>
  static std::vector<T*> All(Texts::Text text) {
    std::vector<T*> v;
    for (const LookRun& r : Runs(text))
      if (auto* o = AS<T*>(r.obj)) v.push_back(o);
    return v;
  }
  static LONGINT Int(Objects::Object obj, const char* name) {
    // The odd start value would show up if GetInt left the variable alone. For a missing attribute
    // the mouse test below expects 0, not -7.
    LONGINT i = -7;
    Attributes::GetInt(obj, name, i);
    return i;
  }
  static std::string Str(Objects::Object obj, const char* name) {
    char s[128] = {};
    Attributes::GetString(obj, name, s);
    return s;
  }
  static BOOLEAN Bool(Objects::Object obj, const char* name) {
    BOOLEAN b = false;
    Attributes::GetBool(obj, name, b);
    return b;
  }
  // A picture file of w by h pixels of colour col.
  static void WritePicture(const char* name, INTEGER w, INTEGER h, INTEGER col) {
    auto* P = new Pictures::PictureDesc();
    Pictures::Create(P, w, h, 8);
    Pictures::ReplConst(P, col, 0, 0, w, h, Display::replace);
    // A file made by New has no directory entry until Register, and without one a page could not
    // find the picture by its name.
    Files::File f = Files::New(name);
    LONGINT len = 0;
    Pictures::Store(P, f, 0, len);
    Files::Register(f);
    Files::Close(f);
  }
  // Pages laid out from now on show placeholders only.
  void ImagesOff() {
    // The 16 characters replaced are exactly "HTMLImages = Yes". Call this before Parse, since the
    // switch is read when a page is started.
    Configure(std::string(kImagesConfig).replace(std::string(kImagesConfig).find("HTMLImages = Yes"), 16, "HTMLImages = No"));
  }
  // Lets the web workers run until the queue is empty.
  static void RunWorkers() {
    // Fifty rounds at most, so that a request that does not finish makes the test fail on its own
    // checks instead of hanging.
    for (int i = 0; i < 50 && HTTPDocs0::entries != nullptr; ++i) HTTPDocs0::Wait();
  }

  Texts::Text oldLog = nullptr;
};

// The band of a placeholder's ALT text: colour 15 exactly where a glyph of
// the default font has a set bit, each glyph at its own place along the
// centred baseline; colour 0 everywhere else on the band.
void ExpectAltBand(Pictures::Picture P, const char* alt, INTEGER border) {
  const INTEGER W = P->width, H = P->height;
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize(alt, Fonts::Default, w, h, d);
  const INTEGER y = static_cast<INTEGER>((H - h) / 2);
  // One string for each row of the band, h + 1 of them, with row 0 at the bottom.
  std::vector<std::string> want(static_cast<size_t>(h + 1), std::string(static_cast<size_t>(W), '.'));
  INTEGER x = static_cast<INTEGER>((W - w) / 2);
  for (const char* s = alt; *s != 0; ++s) {
    INTEGER dx = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, CHAR(*s), dx, cx, cy, cw, ch, pat);
    // A pattern starts with its width and height in pixels, followed by its rows in whole bytes: a
    // glyph 9 pixels wide takes (9 + 7) / 8 = 2 bytes a row.
    const int bpr = pat != nullptr ? (pat[0] + 7) / 8 : 0;
    for (int j = 0; pat != nullptr && j < pat[1]; ++j)
      for (int i = 0; i < pat[0]; ++i) {
        // Rows count upwards: the baseline lies d above the foot of the band, and cy shifts the
        // glyph from there, downwards if it is negative.
        const int px = x + cx + i, row = d + cy + j;
        // The lowest bit of a byte is its leftmost pixel. x starts below zero when the text is
        // wider than the picture, so pixels beyond the band are left out instead of indexing
        // outside the strings.
        if ((pat[2 + j * bpr + i / 8] >> (i % 8) & 1) != 0 && px >= 0 && px < W && row >= 0 && row <= h)
          want[size_t(row)][size_t(px)] = '#';
      }
    // The next glyph starts after the advance width dx, not after the pattern's own width.
    x = static_cast<INTEGER>(x + dx);
  }
  for (INTEGER row = h; row >= 0; --row) {
    std::string got(static_cast<size_t>(W), ' ');
    // The band leaves the border columns out: with W = 102 and a border of 2 it covers columns 1
    // to 100. An odd border is split unevenly: 3 leaves 1 column on the left and 2 on the right.
    for (INTEGER i = border / 2; i < W - border + border / 2; ++i) {
      const INTEGER c = Pictures::Get(P, i, static_cast<INTEGER>(y + row));
      got[size_t(i)] = c == 15 ? '#' : c == 0 ? '.' : '?';
    }
    std::string expected = want[size_t(row)];
    for (INTEGER i = 0; i < W; ++i)
      if (i < border / 2 || i >= W - border + border / 2) expected[size_t(i)] = ' ';
    EXPECT_EQ(got, expected) << alt << ", band row " << row;
  }
}

TEST_F(HTMLImagesTest, APlaceholderTakesItsSizeAndShowsItsAltTextOnABand) {
  ImagesOff();
  Texts::Text T = TextOfDoc(Parse("<IMG SRC=\"pic.Pict\" ALT=Logo WIDTH=100 HEIGHT=40 BORDER=2>"));
  std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(T);
  ASSERT_EQ(icons.size(), 1u);
  HTMLImages::Icon F = icons[0];
  // BORDER is added once to each measure: 100 + 2 and 40 + 2.
  EXPECT_EQ(F->W, 102);
  EXPECT_EQ(F->H, 42);
  ASSERT_NE(F->pict, nullptr);
  EXPECT_EQ(F->pict->width, 102);
  EXPECT_EQ(F->pict->height, 42);
  EXPECT_EQ(Str(F, "Cmd"), "HTMLImages.LoadIMG");
  EXPECT_EQ(Int(F, "IMGKey"), HyperDocs::RegisterLink("file:pic.Pict"));
  EXPECT_EQ(Int(F, "OBJKey"), -1);
  EXPECT_TRUE(Bool(F, "Locked"));
  EXPECT_TRUE(Bool(F, "Border"));
  EXPECT_EQ(HTTPDocs0::entries, nullptr);  // images are off: nothing is requested
  // The band of colour 0 across the middle, the word in colour 15 on it.
  ExpectAltBand(F->pict, "Logo", 2);
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize("Logo", Fonts::Default, w, h, d);
  const INTEGER y = static_cast<INTEGER>((42 - h) / 2);
  EXPECT_NE(Pictures::Get(F->pict, 0, y), 0);  // the border is left out
  EXPECT_NE(Pictures::Get(F->pict, 50, y + h + 1), 0);
}

TEST_F(HTMLImagesTest, EveryGlyphOfTheAltTextStandsAtItsOwnPlace) {
  ImagesOff();
  struct Case {
    const char* img;
    const char* alt;
    INTEGER border;
  };
  // The cases are a picture with a given size, one without, whose size the placeholder has to find
  // itself, and one of 40 pixels that is too narrow for its text, so that the clipping is checked
  // as well.
  for (const Case& c : {Case{"ALT=\"Hello world\" WIDTH=120 HEIGHT=30", "Hello world", 0},
                        Case{"ALT=gif", "gif", 0},
                        Case{"ALT=\"Wide text on a narrow picture\" WIDTH=40 HEIGHT=20 BORDER=3",
                             "Wide text on a narrow picture", 3}}) {
    Texts::Text T = TextOfDoc(Parse(std::string("<IMG SRC=\"pic.Pict\" ") + c.img + ">"));
    std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(T);
    ASSERT_EQ(icons.size(), 1u) << c.alt;
    ASSERT_NE(icons[0]->pict, nullptr);
    ExpectAltBand(icons[0]->pict, c.alt, c.border);
  }
}

TEST_F(HTMLImagesTest, WithoutAPictureTheAltTextStands) {
  // The ALT text takes the place of a picture without SRC, with a blank after it; without ALT the
  // blank alone is left.
  EXPECT_EQ(Plain("a<IMG ALT=Logo>b"), "aLogo b");
  EXPECT_EQ(Plain("a<IMG>b"), "a b");
}

TEST_F(HTMLImagesTest, ALocalPictureReplacesItsPlaceholder) {
  WritePicture("pic.Pict", 30, 20, 3);
  Documents::Document D = Parse("x <IMG SRC=\"pic.Pict\" USEMAP=\"#m\"> y", HyperDocs::RegisterLink("file:page.html"));
  RunWorkers();
  std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(TextOfDoc(D));
  ASSERT_EQ(icons.size(), 1u);
  HTMLImages::Icon F = icons[0];
  ASSERT_NE(F->pict, nullptr);
  EXPECT_EQ(F->pict->width, 30);
  EXPECT_EQ(Pictures::Get(F->pict, 5, 5), 3);
  // Loading swaps the handler: the object is still an icon but now answers as a picture, without
  // the load command and with the name of its map, the '#' removed.
  EXPECT_EQ(F->handle, &HTMLImages::ImgHandle);
  EXPECT_EQ(Str(F, "Cmd"), "");
  EXPECT_EQ(Str(F, "UseMap"), "m");
}

TEST_F(HTMLImagesTest, WithImagesOffAClickLoadsThePicture) {
  WritePicture("pic.Pict", 30, 20, 3);
  ImagesOff();
  Documents::Document D = Parse("<IMG SRC=\"pic.Pict\"><IMG SRC=\"pic.Pict\">", HyperDocs::RegisterLink("file:page.html"));
  std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(TextOfDoc(D));
  ASSERT_EQ(icons.size(), 2u);
  Gadgets::context = D->dsc;
  Gadgets::executorObj = icons[1];
  HTMLImages::LoadIMG();
  RunWorkers();
  EXPECT_EQ(icons[1]->pict->width, 30);
  EXPECT_EQ(icons[1]->handle, &HTMLImages::ImgHandle);
  EXPECT_NE(icons[0]->pict->width, 30);
  EXPECT_EQ(icons[0]->handle, &HTMLImages::IconHandler);
}

TEST_F(HTMLImagesTest, ServerSideMapsAndPicturesInLinks) {
  ImagesOff();
  const LONGINT page = HyperDocs::RegisterLink("file:page.html");
  // A server-side map outside a link submits to the page itself, one inside a link to the link's
  // target. The third picture, in a link but without ISMAP, makes no form.
  Texts::Text T = TextOfDoc(Parse("<IMG SRC=a.Pict ISMAP=where><A HREF=\"t.html\"><IMG SRC=b.Pict ISMAP></A>"
                                  "<A HREF=\"u.html\"><IMG SRC=c.Pict></A>", page));
  std::vector<HTMLDocs::FormDesc*> forms = All<HTMLDocs::FormDesc>(T);
  std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(T);
  ASSERT_EQ(forms.size(), 2u);
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(Int(HTMLDocs::FindFormObj(forms[0], "@ACTION"), "Value"), page);
  EXPECT_EQ(HTMLDocs::FindFormObj(forms[0], "where"), icons[0]);
  EXPECT_EQ(Int(HTMLDocs::FindFormObj(forms[1], "@ACTION"), "Value"), HyperDocs::RegisterLink("file:t.html"));
  EXPECT_EQ(Str(icons[0], "Query"), "ISMAP");
  EXPECT_EQ(Str(icons[0], "Method"), "GET");
  ASSERT_NE(icons[0]->entry, nullptr);
  ASSERT_NE(icons[0]->entry->node, nullptr);
  EXPECT_EQ(icons[0]->entry->node->obj, icons[0]);
  char cmd[64] = {};
  Attributes::Attr a = Attributes::FindAttr("Cmd", icons[0]->entry->attrs);
  ASSERT_NE(a, nullptr);
  Attributes::Attr b = Attributes::FindAttr("Cmd", icons[2]->entry->attrs);
  ASSERT_NE(b, nullptr);
  COPY(static_cast<Attributes::StringDesc*>(b)->value, cmd);
  EXPECT_STREQ(cmd, "HTMLDocs.ExecNext");
}

// The position of obj in T, or -1.
LONGINT PosOf(Texts::Text T, Objects::Object obj) {
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  // F.pos is read before each FindObj, because the call gives the object at that place and moves
  // on. If obj is not in the text, the loop ends on null and the result is -1.
  LONGINT pos = F.pos;
  Objects::Object o = nullptr;
  Texts::FindObj(F, o);
  while (o != nullptr && o != obj) {
    pos = F.pos;
    Texts::FindObj(F, o);
  }
  return o != nullptr ? pos : -1;
}

TEST_F(HTMLImagesTest, AStoredPlaceholderKeepsItsLinkAndItsPlaceAndStillLoads) {
  WritePicture("pic.Pict", 30, 20, 3);
  ImagesOff();
  Texts::Text T = TextOfDoc(Parse("ab <IMG SRC=\"pic.Pict\" ALT=P> <IMG SRC=m.Pict ISMAP=xy>",
                                  HyperDocs::RegisterLink("file:page.html")));
  Restart();
  HyperDocs::RegisterLink("file:other.html");  // keys are handed out anew in the new run
  Texts::Text R = Reloaded(T);
  std::vector<HTMLImages::IconDesc*> icons = All<HTMLImages::IconDesc>(R);
  ASSERT_EQ(icons.size(), 2u);
  // The link registered after the restart shifts the numbers, so a stored key taken over unchanged
  // would not match; the address itself has to survive.
  EXPECT_EQ(Int(icons[0], "IMGKey"), HyperDocs::RegisterLink("file:pic.Pict"));
  ASSERT_NE(icons[0]->entry, nullptr);
  // The entry must hold the icon's place in the new text, not the one it had on the page.
  EXPECT_EQ(icons[0]->entry->pos, PosOf(R, icons[0]));
  ASSERT_NE(icons[1]->entry, nullptr);
  ASSERT_NE(icons[1]->entry->node, nullptr);
  EXPECT_EQ(icons[1]->entry->node->obj, icons[1]);
  // Its copy shares the load request.
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  Messages::Send(icons[0], C);
  auto* copy = AS<HTMLImages::Icon>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->entry, icons[0]->entry);
  EXPECT_EQ(Str(copy, "Gen"), "HTMLImages.NewIcon");
  // A click on the reloaded placeholder loads its picture.
  auto* G = new TextGadgets::FrameDesc();
  TextGadgets::Init(G, R, false);
  Gadgets::context = G;
  Gadgets::executorObj = icons[0];
  HTMLImages::LoadIMG();
  RunWorkers();
  EXPECT_EQ(icons[0]->handle, &HTMLImages::ImgHandle);
  EXPECT_EQ(icons[0]->pict->width, 30);
}

// A map of rectangles given as (x, y, x2, y2, key), the first defined first.
HTMLImages::Map MapOf(std::initializer_list<std::array<INTEGER, 5>> rects, bool withDefault = false) {
  HTMLImages::NewMap();
  auto* m = AS<HTMLImages::Map>(Objects::NewObj);
  for (const auto& r : rects) {
    auto* a = new HTMLImages::RectAreaDesc();
    a->x = r[0];
    a->y = r[1];
    a->x2 = r[2];
    a->y2 = r[3];
    a->key = r[4];
    // Put in front, the order in which the AREA tags leave their areas too: the last one defined
    // is met first, which is how a later area wins where two overlap.
    a->next = m->areas;
    m->areas = a;
  }
  // The default area is a plain AreaDesc without a rectangle. It goes to the head of the list, so
  // a search that took it for a match would return it before the rectangles.
  if (withDefault) {
    auto* d = new HTMLImages::AreaDesc();
    d->key = 99;
    d->next = m->areas;
    m->areas = d;
  }
  return m;
}

TEST_F(HTMLImagesTest, AreasAreFoundInclusiveTheLaterOneWinning) {
  HTMLImages::Map m = MapOf({{0, 0, 10, 10, 1}, {5, 5, 20, 20, 2}}, true);
  struct Case {
    INTEGER x, y;
    LONGINT key;  // 0: none
  };
  // Edges belong to the rectangle: 10 is inside the first, 21 outside the second. At (5,5) and
  // (10,10) both rectangles match and the later one is found. The default area is not the answer
  // in any of these cases: outside the rectangles FindArea gives null, and the key 99 would fail
  // the check.
  const Case cases[] = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {4, 4, 1}, {5, 5, 2}, {10, 10, 2},
                        {20, 20, 2}, {21, 20, 0}, {20, 21, 0}, {-1, 0, 0}, {11, 4, 0}};
  for (const Case& c : cases) {
    HTMLImages::Area a = HTMLImages::FindArea(m, c.x, c.y);
    EXPECT_EQ(a != nullptr ? a->key : 0, c.key) << c.x << "," << c.y;
  }
}

TEST_F(HTMLImagesTest, MapAndAreaTags) {
  Parse("<AREA SHAPE=rect COORDS=1,2,3,4 HREF=x.html>"
        "<MAP NAME=m><AREA COORDS=9,9,9,9 SHAPE=RECT HREF=a.html><AREA SHAPE=rect COORDS=\"10,20,30,40\" HREF=b.html>"
        "<AREA SHAPE=circle COORDS=1,1,1><AREA SHAPE=default HREF=d.html><AREA SHAPE=rect SHAPE=poly></MAP>"
        "<AREA SHAPE=rect>",
        HyperDocs::RegisterLink("file:page.html"));
  EXPECT_EQ(Log(),
            "not within a map\nAREA CIRCLE not implemented\nAREA POLY not implemented\nnot within a map\n");
  HTMLImages::Map m = HTMLImages::FindMap("m");
  ASSERT_NE(m, nullptr);
  std::vector<std::string> areas;
  for (HTMLImages::Area a = m->areas; a != nullptr; a = a->next) {
    char url[HyperDocs::linkLen] = {};
    if (a->key > 0) HyperDocs::RetrieveLink(a->key, url);
    std::string s = url;
    if (auto* r = AS<HTMLImages::RectArea>(a))
      s += " " + std::to_string(r->x) + "," + std::to_string(r->y) + "," + std::to_string(r->x2) + "," + std::to_string(r->y2);
    areas.push_back(s);
  }
  // The newest area comes first. COORDS count only after SHAPE=rect, so the area of a.html, which
  // has them in front, keeps 0,0,0,0. The circle leaves no area, while rect followed by poly keeps
  // the rectangle made first, here without a link.
  EXPECT_EQ(areas, (std::vector<std::string>{" 0,0,0,0", "file:d.html", "file:b.html 10,20,30,40", "file:a.html 0,0,0,0"}));
  // A map of the same name replaces the areas of the first.
  Parse("<MAP NAME=m><AREA SHAPE=rect COORDS=1,1,2,2 HREF=c.html></MAP>");
  // The second parse fills the same Map object anew instead of adding another, so a pointer to it
  // stays good and the list does not grow.
  EXPECT_EQ(HTMLImages::FindMap("m"), m);
  ASSERT_NE(m->areas, nullptr);
  EXPECT_EQ(m->areas->next, nullptr);
  int n = 0;
  for (HTMLImages::Map k = HTMLImages::maps; k != nullptr; k = k->next) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(Str(m, "MapName").c_str(), "m");
  EXPECT_EQ(Str(m, "Gen"), "HTMLImages.NewMap");
}

// Hands the headless layer the mouse steps a tracking loop reads.
void MouseScript(const std::string& script) {
  TestSupport::WriteFile("mouse.script", script);
  // The steps come in through stdin, so the file has to be written before the switch and the
  // screen is opened again after it.
  ASSERT_NE(std::freopen("mouse.script", "r", stdin), nullptr);
  Displays::Display d = Displays::main;
  if (d != nullptr && QyxPal::open_screen != nullptr)
    QyxPal::open_screen(d->width, d->height, d->format, "Tavlin Korvel", d->fb);
}

TEST_F(HTMLImagesTest, TheMiddleKeyChoosesTheAreaWhereItIsReleased) {
  const INTEGER x = 100, y = 100;  // the picture's screen origin
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, 40, 20, 8);
  auto at = [&](INTEGER px, INTEGER py) {
    // Screen rows count upwards, area rows downwards from the top of the picture: (9, 9) becomes x
    // = 109 and y = 100 + 20 - 1 - 9 = 110.
    return std::to_string(x + px) + " " + std::to_string(y + 20 - 1 - py);
  };
  struct Case {
    const char* what;
    INTEGER px, py;        // where the key goes down
    std::string script;    // the mouse steps after it
    bool taken;
    LONGINT key;           // "UseMapKey" afterwards
  };
  // The press decides whether the click is taken, the release which area is chosen. (2,2) lies in
  // area 11; a release at (10,0) chooses 12, and one at (30,5), outside both rectangles, the
  // default area 99. A second key leaves -1. A press at (30,5) is refused, default area or not.
  const Case cases[] = {
      {"released in the same area", 2, 2, "mouse " + at(9, 9) + " M\nmouse " + at(9, 9) + "\n", true, 11},
      {"dragged into the next area", 2, 2, "mouse " + at(10, 0) + " M\nmouse " + at(10, 0) + "\n", true, 12},
      {"released outside every rectangle", 2, 2, "mouse " + at(30, 5) + " M\nmouse " + at(30, 5) + "\n", true, 99},
      {"a second key cancels", 2, 2, "mouse " + at(2, 2) + " ML\nmouse " + at(2, 2) + "\n", false, -1},
      {"a click outside is not taken", 30, 5, "", false, 0},  // no "UseMapKey" at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* F = new Pictavo::FrameDesc();
    Pictavo::NewP(F, P);
    F->handle = &HTMLImages::ImgHandle;
    HTMLImages::Map m = MapOf({{0, 0, 9, 9, 11}, {10, 0, 19, 9, 12}}, true);
    // The added last step has no key down, so a tracking loop would find a release even in the
    // case that brings no steps of its own.
    MouseScript(c.script + "mouse 0 0\n");
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = SETOF(Input::middle);
    M.X = static_cast<INTEGER>(x + c.px);
    M.Y = static_cast<INTEGER>(y + 20 - 1 - c.py);
    M.res = -1;
    Display3::Mask R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, 0, 0, Display::Width, Display::Height);
    EXPECT_EQ(HTMLImages::EditArea(m, F, R, M, x, y), c.taken);
    EXPECT_EQ(Int(F, "UseMapKey"), c.key);
    if (c.taken) {
      EXPECT_EQ(Str(F, "Cmd"), "HyperDocs.FollowLink  % R  #UseMapKey");
    }
  }
}

}  // namespace
