// Web workers: the normal form of "http:" addresses, the shared load queue
// with its chains of identical requests, local documents put into pages by
// their workers, and stopping.
#include <gtest/gtest.h>

#include <string>

#include "hypertext/HTTPDocs0.hpp"
#include "pictures/Pictavo.hpp"
#include "tests/HTMLFixture.hpp"

namespace {

// Each test puts requests into the static queue HTTPDocs0::entries, either directly with Install
// or through RequestDoc, and then runs the workers by hand, calling their handlers instead of
// waiting for a task loop. The queue outlives a single test, so the cleanup below belongs to every
// test that leaves entries behind.
class HTTPDocs0Test : public HTMLTest {
 protected:
  void TearDown() override {
    // A test may end with requests still queued, as the one on stopping does with four. Their
    // workers are tasks and have to be removed before the base fixture is torn down. Entries still
    // waiting have no worker and are passed over.
    for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next)
      if (e->worker != nullptr) Tavlin::Remove(e->worker);
    HTMLTest::TearDown();
  }
  // Follows next only, so requests hanging on an entry's same chain are not counted: two icons
  // waiting for one picture count as 1.
  static int Queued() {
    int n = 0;
    for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next) ++n;
    return n;
  }
  // Only the page, its text, the position and the wanted key are set here. Tests that need an
  // object to be replaced or filled set obj themselves.
  static HTTPDocs0::Entry NewEntry(LONGINT page, LONGINT key, Texts::Text T, LONGINT pos) {
    auto* e = new HTTPDocs0::EntryDesc();
    e->page = page;
    e->key = key;
    e->text = T;
    e->pos = pos;
    return e;
  }
  // A page text "ab", a placeholder control named "ph", then "cd".
  static Texts::Text PageText(Objects::Object& placeholder) {
    Texts::Text T = TextOf("ab");
    placeholder = Gadgets::CreateObject("TextGadgets.NewControl");
    Gadgets::NameObj(placeholder, "ph");
    Texts::Writer W;
    Texts::OpenWriter(W);
    // The object takes up one character of the text: "ab" is at 0 and 1, the placeholder at 2,
    // "cd" at 3 and 4, which makes the length 5. The positions in the tests rest on this.
    Texts::WriteObj(W, placeholder);
    Texts::WriteString(W, "cd");
    Texts::Append(T, W.buf);
    return T;
  }
  static Objects::Object ObjAt(Texts::Text T, LONGINT pos) {
    Texts::Reader R;
    Texts::OpenReader(R, T, pos);
    CHAR ch = 0;
    Texts::Read(R, ch);
    // An ordinary character has a font as its library, and the result is then nullptr. For an
    // object, the library holds it and the character code is its index there.
    if (R.lib == nullptr || IS<Fonts::FontDesc>(R.lib)) return nullptr;
    Objects::Object obj = nullptr;
    R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
    return obj;
  }
  void WriteDoc(const char* name) {
    Texts::Text T = TextOf("object text");
    Files::File f = Files::New(name);
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    // Registering enters the file in the directory under its name; until then a worker could not
    // find it by that name.
    Files::Register(f);
  }
  // Runs the worker of the first queued entry once.
  static void Turn() {
    // The turn may take this entry out of the queue, so tests look at the queue afresh afterwards.
    // A failed ASSERT here leaves only Turn, not the calling test.
    HTTPDocs0::Entry e = HTTPDocs0::entries;
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->worker, nullptr);
    e->worker->handle(e->worker);
  }
};

TEST_F(HTTPDocs0Test, HTTPAddressesHaveOneNormalForm) {
  // Registered first because one case below writes this key as a number after "http:" and expects
  // the full address back.
  LONGINT other = HyperDocs::RegisterLink("http://other.example/z");
  struct Case {
    std::string url;
    const char* normal;  // nullptr: no key
    const char* host;
    const char* path;
    const char* label;
    LONGINT port;
  } cases[] = {
      {"http://Host.Example/x", "http://host.example/x", "host.example", "/x", "", 80},
      {"http://host.example:80/x", "http://host.example/x", "host.example", "/x", "", 80},
      {"http://host.example", "http://host.example/", "host.example", "", "", 80},
      {"http://h:8080/p#lab", "http://h:8080/p#lab", "h", "/p", "lab", 8080},
      {"http://h/a%20b", "http://h/a%20b", "h", "/a%20b", "", 80},
      {"http:// h /p q", "http://h/p q", "h", "/p q", "", 80},
      {"http://h:0/", "http://h/", "h", "/", "", 80},
      {"http://h:99999/", "http://h/", "h", "/", "", 80},
      {"http://h:45000/p", "http://h:45000/p", "h", "/p", "", 45000},  // above 32767
      {"http:" + std::to_string(other), "http://other.example/z", "other.example", "/z", "", 80},
      {"http:", nullptr, "", "", "", 80},
  };
  for (const Case& c : cases) {
    char url[HyperDocs::linkLen], host[64], path[256], label[64];
    COPY(c.url.c_str(), url);
    LONGINT port = 0;
    LONGINT key = HTTPDocs0::SplitHTTPAdr(url, host, path, label, port);
    // The buffers for host, path and label start uninitialised, so an address without a key is
    // done before they are read.
    if (c.normal == nullptr) {
      EXPECT_EQ(key, HyperDocs::noKey) << c.url;
      continue;
    }
    EXPECT_EQ(URL(key), c.normal) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
    EXPECT_STREQ(label, c.label) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
  EXPECT_EQ(HTTPDocs0::StripLoc(HyperDocs::RegisterLink("http://h/p#x")), HyperDocs::RegisterLink("http://h/p"));
}

TEST_F(HTTPDocs0Test, TheQueueChainsIdenticalRequestsAndKeepsPagesTogether) {
  Texts::Text T = TextOf("page");
  // All three ask for key 100 on page 1. Only the position tells a and b apart, and dup repeats
  // that of a.
  HTTPDocs0::Entry a = NewEntry(1, 100, T, 0), b = NewEntry(1, 100, T, 2), dup = NewEntry(1, 100, T, 0);
  HTTPDocs0::Install(a);
  HTTPDocs0::Install(b);
  HTTPDocs0::Install(dup);
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(a->same, b);       // served by a's load
  EXPECT_EQ(b->same, nullptr);  // the duplicate is dropped
  // A new entry goes after the run of its page at the head of the queue, or
  // to the front.
  HTTPDocs0::Entry c = NewEntry(2, 200, T, 0), d = NewEntry(2, 300, T, 0), f = NewEntry(1, 400, T, 0);
  // The queue grows from a to c a, then c d a, since d follows the run of page 2. Page 1 is no
  // longer at the head when f comes, so f goes to the front and not next to a.
  HTTPDocs0::Install(c);
  HTTPDocs0::Install(d);
  HTTPDocs0::Install(f);
  ASSERT_EQ(Queued(), 4);
  EXPECT_EQ(HTTPDocs0::entries, f);
  EXPECT_EQ(f->next, c);
  EXPECT_EQ(c->next, d);
  EXPECT_EQ(d->next, a);
}

TEST_F(HTTPDocs0Test, AtMostFourLocalWorkersAndStopping) {
  Texts::Text T = TextOf("page");
  HTTPDocs0::Entry e[6];
  // Six different keys, so that no request is chained to another and each needs a worker of its
  // own.
  for (int i = 0; i < 6; ++i) HTTPDocs0::Install(e[i] = NewEntry(1, 100 + i, T, 0));
  EXPECT_EQ(HTTPDocs0::noWorkers, HTTPDocs0::maxLocalWorkers);
  int served = 0;
  for (auto* x : e) served += x->worker != nullptr;
  EXPECT_EQ(served, 4);
  HTTPDocs0::StopAll();
  // Two of the six are dropped at once. The four with workers stay queued, marked with stopState,
  // and StopAll itself does not unlink them.
  EXPECT_EQ(Queued(), 4);  // those waiting for a worker are gone
  for (HTTPDocs0::Entry x = HTTPDocs0::entries; x != nullptr; x = x->next)
    EXPECT_EQ(x->worker->state, HTTPDocs0::stopState);
}

TEST_F(HTTPDocs0Test, ALocalDocumentReplacesItsPlaceholderOnceTheTextReachesIt) {
  WriteDoc("Obj.Text");
  Objects::Object ph = nullptr;
  Texts::Text T = PageText(ph);
  LONGINT key = HyperDocs::BuildKey(nullptr, "Obj.Text");
  // Position 5 equals the length of the text, so there is no character to replace yet.
  HTTPDocs0::Entry e = NewEntry(HyperDocs::noKey, HyperDocs::noKey, T, 5);  // beyond the text
  e->obj = ph;
  auto* D = new Documents::DocumentDesc();
  HyperDocs::DocNameByKey(key, D->name, sizeof D->name);
  HTTPDocs0::RequestDoc(D, nullptr, key, "GET", false, e, nullptr);
  ASSERT_EQ(Queued(), 1);
  ASSERT_NE(e->doc, nullptr);
  Turn();
  EXPECT_EQ(Queued(), 1);  // the page has not got that far yet
  // Position 2 is where the placeholder stands, so the same worker can finish on its second turn.
  e->pos = 2;
  Turn();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(HTTPDocs0::noWorkers, 0);
  EXPECT_EQ(e->key, HyperDocs::noKey);
  Objects::Object got = ObjAt(T, 2);
  ASSERT_NE(got, nullptr);
  // What enters the text is the document's main frame, not the document itself, and it takes over
  // the placeholder's name.
  EXPECT_EQ(got, e->doc->dsc);
  char name[32] = {};
  Gadgets::GetObjName(got, name);
  EXPECT_STREQ(name, "ph");
  // One object replaced one object, so "cd" still starts at 3; an insertion without a deletion
  // would have shifted it.
  EXPECT_EQ(TextFrom(T, 3), "cd");
}

TEST_F(HTTPDocs0Test, APageFromTheNetworkLoadsNoLocalFiles) {
  WriteDoc("Obj.Text");
  Objects::Object ph = nullptr;
  Texts::Text T = PageText(ph);
  LONGINT key = HyperDocs::BuildKey(nullptr, "Obj.Text");
  // The file exists and position 2 is already reached, so the page's "http:" address is the only
  // thing left that can hold the load back.
  HTTPDocs0::Entry e = NewEntry(HyperDocs::RegisterLink("http://host.example/page.html"), key, T, 2);
  e->obj = ph;
  auto* D = new Documents::DocumentDesc();
  HTTPDocs0::RequestDoc(D, nullptr, key, "GET", false, e, nullptr);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(e->doc, nullptr);
  EXPECT_EQ(ObjAt(T, 2), ph);
}

TEST_F(HTTPDocs0Test, ALocalWorkerWhoseDocumentCannotComeEnds) {
  Texts::Text T = TextOf("page");
  // Install hands out a worker at once; that the file is missing shows only when the worker runs.
  HTTPDocs0::Install(NewEntry(HyperDocs::noKey, HyperDocs::BuildKey(nullptr, "Missing.Text"), T, 0));
  ASSERT_EQ(HTTPDocs0::noWorkers, 1);
  HTTPDocs0::Wait();  // one turn of the most urgent worker
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(HTTPDocs0::noWorkers, 0);
}

TEST_F(HTTPDocs0Test, PicturesGoIntoTheirIconsAndOneLoadServesThemAll) {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, 20, 10, 8);
  Files::File f = Files::New("Pic.Pict");
  LONGINT len = 0;
  Pictures::Store(P, f, 0, len);
  Files::Register(f);
  LONGINT key = HyperDocs::BuildKey(nullptr, "Pic.Pict");
  // Two icons in a page text, a small one and one of the picture's size.
  auto icon = [](INTEGER w, INTEGER h) {
    auto* Q = new Pictures::PictureDesc();
    Pictures::Create(Q, 1, 1, 8);
    auto* F = new Pictavo::FrameDesc();
    F->handle = &Pictavo::Handle;
    Pictavo::NewP(F, Q);
    F->W = w;
    F->H = h;
    Attributes::SetBool(F, "Border", false);
    return F;
  };
  Pictavo::Frame small = icon(5, 5), exact = icon(20, 10);
  Texts::Text T = TextOf("a");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, small);
  Texts::WriteObj(W, exact);
  Texts::Append(T, W.buf);
  // "a" is at 0, so the icons are at 1 and 2. The different positions keep the second request from
  // being dropped as a duplicate.
  HTTPDocs0::Entry e1 = NewEntry(HyperDocs::noKey, HyperDocs::noKey, T, 1), e2 = NewEntry(HyperDocs::noKey, HyperDocs::noKey, T, 2);
  e1->obj = small;
  e2->obj = exact;
  for (HTTPDocs0::Entry e : {e1, e2}) {
    // Each request brings its own document, but the second is chained to the first, and only the
    // document of e1 is looked at below.
    auto* D = new Documents::DocumentDesc();
    LONGINT k = key;
    HTTPDocs0::RequestDoc(D, nullptr, k, "GET", false, e, nullptr);
  }
  ASSERT_EQ(Queued(), 1);
  ASSERT_EQ(e1->same, e2);
  ASSERT_NE(e1->doc, nullptr);
  // The main frame is there before the worker's first turn and is fetched now, to be compared with
  // the icons after the load.
  auto* main = AS<Pictavo::FrameDesc>(e1->doc->dsc);
  ASSERT_NE(main, nullptr);
  Turn();
  EXPECT_EQ(Queued(), 0);
  for (Pictavo::Frame F : {small, exact}) {
    // The icons share the loaded picture itself, not copies of it, and both end with the same
    // size, though one began at 5 by 5 and the other at 20 by 10.
    EXPECT_EQ(F->pict, main->pict);
    EXPECT_EQ(F->W, main->W - 2);
    EXPECT_EQ(F->H, main->H - 2);
    EXPECT_EQ(F->handle, HTTPDocs0::ImgHandle);
    BOOLEAN locked = false;
    Attributes::GetBool(F, "Locked", locked);
    EXPECT_TRUE(locked);
  }
  // Unlike the text placeholder, which is exchanged for another object, an icon is changed in
  // place.
  EXPECT_EQ(ObjAt(T, 1), small);  // the icons stay in the text
  EXPECT_EQ(ObjAt(T, 2), exact);
}

}  // namespace
