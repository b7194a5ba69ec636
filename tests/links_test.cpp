// Link lists: list operations, link messages, copies, references across
// libraries and the stored form of link lists.
#include <string>
#include <vector>

#include "tests/OpenedNames.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TestSupport.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Links.hpp"

namespace {

// An object that keeps its links in a link list and is made by the
// generator "LinksProbe.New".
struct ProbeDesc : Objects::ObjDesc {
  // Head of the list, empty in a new probe. The handler passes the field itself to the list
  // procedures, so a link put at the front becomes the new head here.
  Links::Link links;
};

// Tells messages apart by their dynamic type and leaves kinds it does not know untouched. The cast
// is unchecked, so the handler may be installed on ProbeDesc objects only.
void ProbeHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* p = static_cast<ProbeDesc*>(obj);
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    // Names the generator that is to make a probe again when a library is read from its file.
    // Queries for other attributes leave res as the sender set it.
    if (a->id == Objects::get && STREQ(a->name, "Gen")) {
      COPY("LinksProbe.New", a->s);
      a->class_ = Objects::String;
      a->res = 0;
    }
  } else if (auto* l = AS<Objects::LinkMsg*>(&M)) {
    Links::HandleLinkMsg(p->links, *l);
  } else if (auto* c = AS<Objects::CopyMsg*>(&M)) {
    // An equal stamp means this copying pass has already been here: dlink then holds the copy, so
    // an object reached over two links is copied once.
    if (c->stamp == obj->stamp) {
      c->obj = obj->dlink;
      return;
    }
    auto* q = new ProbeDesc();
    q->handle = &ProbeHandler;
    // Stamp and dlink must be set before the links are copied. A chain of links leading back to
    // this object then finds q instead of copying it again without end.
    obj->stamp = c->stamp;
    obj->dlink = q;
    Links::CopyLinks(*c, p->links, q->links);
    c->obj = q;
  } else if (auto* b = AS<Objects::BindMsg*>(&M)) {
    // A probe that already belongs to a library keeps its place there. As it enters the library
    // before its links are bound, this test also ends the walk when links form a circle.
    if (obj->lib == nullptr) {
      INTEGER ref;
      b->lib->GenRef(b->lib, ref);
      b->lib->PutObj(b->lib, ref, obj);
      Links::BindLinks(p->links, *b);
    }
  }
}

ProbeDesc* NewProbe() {
  auto* p = new ProbeDesc();
  p->handle = &ProbeHandler;
  return p;
}
// A generator returns its object through the global Objects::NewObj, not as a result.
void ProbeNew() { Objects::NewObj = NewProbe(); }
void ProbeBody() {}
PROC ProbeCommands(const char* name) {
  static const CmdEntry table[] = {{"New", &ProbeNew}};
  return CommandLookup(name, &ProbeBody, table);
}
BOOLEAN ProbeGenerators(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

class LinksTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Links::Body();
    // Makes the name "LinksProbe.New" known to the running program, so that probes stored in a
    // library file can be generated again by the tests that reload one.
    Runtime::Register("LinksProbe", &ProbeCommands, &ProbeGenerators);
  }

  static Links::Link NewLink(Objects::Object obj) {
    Links::Link l = new Links::LinkDesc();
    l->obj = obj;
    return l;
  }

  // Joins the names in list order, each followed by a semicolon, so order and gaps show in one
  // comparison: a link without a name between A and B gives "A;;B;".
  static std::string Names(Links::Link list) {
    std::string s;
    for (Links::Link l = list; l != nullptr; l = l->next) s += std::string(l->name) + ";";
    return s;
  }
};

// InsertLink appends a new name at the end, while a name already in the list has its link replaced
// at the same position, the head included.
TEST_F(LinksTest, InsertAppendsAndReplacesInPlace) {
  Links::Link list = nullptr;
  Links::InsertLink(list, "A", NewLink(nullptr));
  Links::InsertLink(list, "B", NewLink(nullptr));
  Links::InsertLink(list, "C", NewLink(nullptr));
  // Inserting no link under a new name adds nothing, so D must not appear.
  Links::InsertLink(list, "D", nullptr);
  EXPECT_EQ(Names(list), "A;B;C;");
  Objects::Object o = NewProbe();
  Links::InsertLink(list, "B", NewLink(o));
  EXPECT_EQ(Names(list), "A;B;C;");
  EXPECT_EQ(Links::FindLink("B", list)->obj, o);
  Links::InsertLink(list, "A", NewLink(o));
  EXPECT_EQ(Names(list), "A;B;C;");
  EXPECT_EQ(Links::FindLink("Z", list), nullptr);
  Links::DeleteLink(list, "B");
  EXPECT_EQ(Names(list), "A;C;");
  Links::DeleteLink(list, "A");
  // Deleting a name that is not in the list changes nothing.
  Links::DeleteLink(list, "Z");
  EXPECT_EQ(Names(list), "C;");
  // A link put back under its own name keeps its place and the list.
  Links::InsertLink(list, "B", NewLink(nullptr));
  Links::InsertLink(list, "D", NewLink(nullptr));
  Links::InsertLink(list, "B", Links::FindLink("B", list));
  EXPECT_EQ(Names(list), "C;B;D;");
  Links::Link cut = NewLink(nullptr);
  Links::InsertLink(list, "a-name-of-more-than-thirty-one-characters", cut);
  // The name is cut to its first 31 characters, which drops the final word "characters".
  EXPECT_STREQ(cut->name, "a-name-of-more-than-thirty-one-");
}

// Global because the Enum callback is a plain function that receives the name and nothing else. It
// has to be cleared before an enumeration.
std::string enumerated;
void Collect(const char* name) { enumerated += std::string(name) + ";"; }

TEST_F(LinksTest, LinkMessagesGetSetAndEnumerate) {
  ProbeDesc* p = NewProbe();
  Objects::Object a = NewProbe(), b = NewProbe();
  Links::SetLink(p, "First", a);
  Links::SetLink(p, "Second", b);
  EXPECT_EQ(Names(p->links), "Second;First;");  // new names go to the front
  Links::SetLink(p, "First", b);
  EXPECT_EQ(Names(p->links), "Second;First;");
  // Starts as a, so that finding b proves the call wrote the variable. A missing name or a null
  // object must likewise overwrite it with null.
  Objects::Object got = a;
  Links::GetLink(p, "First", got);
  EXPECT_EQ(got, b);
  Links::GetLink(p, "None", got);
  EXPECT_EQ(got, nullptr);
  Links::GetLink(nullptr, "First", got);
  EXPECT_EQ(got, nullptr);
  // Nothing to compare here: setting a link on no object just has to return.
  Links::SetLink(nullptr, "First", a);

  Objects::LinkMsg M{};
  M.id = Objects::get;
  COPY("None", M.name);
  // The -1 is a marker: it must survive a get of an unknown name, an enumeration and an id that is
  // not handled.
  M.res = -1;
  Links::HandleLinkMsg(p->links, M);
  EXPECT_EQ(M.res, -1);
  M.id = Objects::enum_;
  M.Enum = &Collect;
  enumerated.clear();
  Links::HandleLinkMsg(p->links, M);
  EXPECT_EQ(enumerated, "Second;First;");
  EXPECT_EQ(M.res, -1);
  M.id = 7;
  Links::HandleLinkMsg(p->links, M);
  EXPECT_EQ(M.res, -1);
}

TEST_F(LinksTest, DeepCopiesCopySharedObjectsOnce) {
  ProbeDesc* shared = NewProbe();
  Links::Link list = nullptr;
  Links::InsertLink(list, "One", NewLink(shared));
  Links::InsertLink(list, "Two", NewLink(shared));
  Links::InsertLink(list, "None", NewLink(nullptr));
  Objects::CopyMsg M{};
  // The fresh stamp sets this pass apart from earlier ones; probes compare it with their own to
  // tell whether they were copied already.
  Objects::Stamp(M);
  M.id = Objects::deep;
  Links::Link copy = nullptr;
  Links::CopyLinks(M, list, copy);
  ASSERT_EQ(Names(copy), "One;Two;None;");
  EXPECT_NE(copy, list);
  EXPECT_NE(copy->obj, shared);
  EXPECT_NE(copy->obj, nullptr);
  // The second link reaches the shared probe when it already bears the stamp of M, and so receives
  // the copy made for the first.
  EXPECT_EQ(copy->obj, copy->next->obj);
  EXPECT_EQ(copy->next->next->obj, nullptr);

  Objects::CopyMsg S{};
  // A shallow copy makes new links to the same objects. No object is copied, so this message goes
  // without a stamp.
  S.id = Objects::shallow;
  Links::CopyLinks(S, list, copy);
  EXPECT_EQ(copy->obj, shared);
  EXPECT_EQ(Links::CopyPtr(S, shared), shared);
  EXPECT_EQ(Links::CopyPtr(M, nullptr), nullptr);
  Objects::CopyMsg D{};
  // Under the stamp of M the probe would answer with its earlier copy; a new stamp makes it build
  // another.
  Objects::Stamp(D);
  D.id = Objects::deep;
  Objects::Object c = Links::CopyPtr(D, shared);
  EXPECT_NE(c, shared);
  EXPECT_TRUE(IS<ProbeDesc>(c));
}

TEST_F(LinksTest, BindingPutsLinkedObjectsIntoTheLibrary) {
  Objects::Library L = Objects::NewLibrary();
  Links::Link list = nullptr;
  Objects::Object a = NewProbe();
  Links::InsertLink(list, "A", NewLink(a));
  Links::InsertLink(list, "N", NewLink(nullptr));
  Objects::BindMsg M{};
  M.lib = L;
  Links::BindLinks(list, M);
  EXPECT_EQ(a->lib, L);
  // The probe takes number 0, the first in a new library. The link without an object must be
  // passed over.
  EXPECT_EQ(a->ref, 0);
}

// Objects linked one to the next a hundred thousand deep: deep copies and
// binding follow the links down to the nesting limit and no further, and
// that is reported.
TEST_F(LinksTest, CopyingAndBindingStopAtTheNestingLimit) {
  // Static, because a lambda that becomes a plain function pointer cannot capture a local
  // variable.
  static std::vector<std::string> reports;
  reports.clear();
  Kernel::report = [](const char* line) { reports.push_back(line); };
  ProbeDesc* head = NewProbe();
  ProbeDesc* p = head;
  for (int i = 0; i < 100000; ++i) {
    ProbeDesc* q = NewProbe();
    Links::InsertLink(p->links, "Next", NewLink(q));
    p = q;
  }
  // Counts the links followed, not the objects: a probe without a "Next" link has depth 0. It is a
  // loop, so the length of the chain costs no stack.
  auto depth = [](Objects::Object o) {
    int d = 0;
    while (o != nullptr) {
      Links::Link l = Links::FindLink("Next", static_cast<ProbeDesc*>(o)->links);
      o = l != nullptr ? l->obj : nullptr;
      if (o != nullptr) ++d;
    }
    return d;
  };
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::deep;
  Objects::Object copy = Links::CopyPtr(C, head);
  ASSERT_NE(copy, nullptr);
  EXPECT_GE(depth(copy), 100);
  EXPECT_LE(depth(copy), Objects::MaxNesting);
  // One report for the whole pass, not one for each object left out. The binding below adds the
  // second.
  EXPECT_EQ(reports.size(), 1u);

  Objects::Library L = Objects::NewLibrary();
  Objects::BindMsg B{};
  B.lib = L;
  Messages::Send(head, B);
  // Numbers are handed out from 0 upwards, so the highest one tells how far binding went down the
  // chain.
  EXPECT_GE(L->maxref, 100);
  EXPECT_LE(L->maxref, Objects::MaxNesting + 1);
  EXPECT_EQ(reports.size(), 2u);
  // The hook is global and would otherwise stay in place for the tests that follow.
  Kernel::report = nullptr;
}

// The stored form is the character 3, then for each link its name ended by a zero byte and a
// reference, and last an empty name. A reference is a 16-bit number, low byte first, followed by a
// 16-bit library key. The number -1 stands for no object and has no key after it.
TEST_F(LinksTest, StoredFormOfLinksAndReferences) {
  EXPECT_EQ(StoredBytes([](Files::Rider& R) { Links::StoreLinks(R, Objects::NewLibrary(), nullptr); }),
            std::string("3\0", 2));

  Objects::Library L = Objects::NewLibrary();
  COPY("Panel.Lib", L->name);
  Objects::Library icons = Objects::ThisLibrary("Icons.Lib");
  ASSERT_NE(icons, nullptr);
  Objects::Object own = NewProbe(), i1 = NewProbe(), i2 = NewProbe();
  L->PutObj(L, 0, own);
  icons->PutObj(icons, 1, i1);
  icons->PutObj(icons, 2, i2);
  Links::Link list = nullptr;
  Links::InsertLink(list, "A", NewLink(nullptr));
  Links::InsertLink(list, "Self", NewLink(own));
  Links::InsertLink(list, "Ic1", NewLink(i1));
  Links::InsertLink(list, "Ic2", NewLink(i2));
  std::string bytes = StoredBytes([&](Files::Rider& R) { Links::StoreLinks(R, L, list); });
  // Key -1 (FF FF) is the library being stored and -2 (FE FF) is Icons.Lib. The length is 1 + 4 +
  // 9 + 8 + 8 + 1 = 31 bytes; it is given explicitly because the text contains zero bytes.
  EXPECT_EQ(bytes, std::string("3"
                               "A\0\xFF\xFF"
                               "Self\0\x00\x00\xFF\xFF"
                               "Ic1\0\x01\x00\xFE\xFF"
                               "Ic2\0\x02\x00\xFE\xFF"
                               "\0",
                               31));
  // The library's name is interned once however many links point into it.
  INTEGER key;
  Objects::GetKey(L->dict, "Icons.Lib", key);
  EXPECT_EQ(key, -2);
  Objects::GetKey(L->dict, "", key);
  EXPECT_EQ(key, -1);
  EXPECT_EQ(Links::Atom(L, "Icons.Lib"), -2);

  // Both libraries are still in memory, so the references lead back to the very same objects.
  Files::Rider R = ReadingBytes(bytes);
  Links::Link back = nullptr;
  Links::LoadLinks(R, L, back);
  ASSERT_EQ(Names(back), "A;Self;Ic1;Ic2;");
  EXPECT_EQ(back->obj, nullptr);
  EXPECT_EQ(back->next->obj, own);
  EXPECT_EQ(back->next->next->obj, i1);
  EXPECT_EQ(back->next->next->next->obj, i2);
}

TEST_F(LinksTest, LinksWithoutNameAreNotStored) {
  // A link message may set a link of the empty name; stored, that name would
  // end the list and leave the links after it behind in the data.
  ProbeDesc* p = NewProbe();
  Links::SetLink(p, "After", nullptr);
  Links::SetLink(p, "", nullptr);
  Links::SetLink(p, "Before", nullptr);
  ASSERT_EQ(Names(p->links), "Before;;After;");
  Objects::Library L = Objects::NewLibrary();
  std::string bytes = StoredBytes([&](Files::Rider& R) { Links::StoreLinks(R, L, p->links); });
  EXPECT_EQ(bytes, std::string("3Before\0\xFF\xFF" "After\0\xFF\xFF\0", 19));
  // The extra byte shows that loading stops right behind the closing empty name: 1 + 9 + 8 + 1 =
  // 19 bytes are read.
  Files::Rider R = ReadingBytes(bytes + "x");
  Links::Link back = nullptr;
  Links::LoadLinks(R, L, back);
  EXPECT_EQ(Names(back), "Before;After;");
  EXPECT_EQ(Files::Pos(R), 19);
}

TEST_F(LinksTest, ObjectsOutsideNamedLibrariesAreStoredAsNone) {
  Objects::Library L = Objects::NewLibrary();
  Objects::Library foreign = Objects::NewLibrary();  // no name
  Objects::Object f = NewProbe();
  foreign->PutObj(foreign, 0, f);
  Objects::Object loose = NewProbe();
  // An object in a nameless library, one in no library and null all come out as the bare number
  // -1, since a reader could not find them again.
  for (Objects::Object obj : {f, loose, static_cast<Objects::Object>(nullptr)}) {
    EXPECT_EQ(StoredBytes([&](Files::Rider& R) { Links::WriteRef(R, L, obj); }), "\xFF\xFF");
  }
  Objects::Object mine = NewProbe();
  L->PutObj(L, 5, mine);
  // Without a library to hold the key, even an object that has a number is stored as none.
  EXPECT_EQ(StoredBytes([&](Files::Rider& R) { Links::WriteRef(R, nullptr, mine); }), "\xFF\xFF");
}

TEST_F(LinksTest, ReferencesOpenOtherLibrariesFromTheirFiles) {
  // Icons.Lib on file holds two probes; Panel.Lib refers to the second.
  {
    Objects::Library icons = Objects::ThisLibrary("Icons.Lib");
    icons->PutObj(icons, 0, NewProbe());
    icons->PutObj(icons, 1, NewProbe());
    icons->Store(icons);
    // Drops the library from memory, so that the next ThisLibrary has to read the file just
    // stored.
    Objects::FreeLibrary("Icons.Lib");
  }
  Objects::Library L = Objects::NewLibrary();
  Objects::Object wanted;
  Objects::ThisLibrary("Icons.Lib")->GetObj(Objects::ThisLibrary("Icons.Lib"), 1, wanted);
  ASSERT_NE(wanted, nullptr);
  Links::Link list = nullptr;
  Links::InsertLink(list, "Icon", NewLink(wanted));
  // Has to happen while the library is still loaded; it is freed right after, so that LoadLinks
  // must open it again.
  std::string bytes = StoredBytes([&](Files::Rider& R) { Links::StoreLinks(R, L, list); });
  Objects::FreeLibrary("Icons.Lib");

  Files::Rider R = ReadingBytes(bytes);
  Links::Link back = nullptr;
  Links::LoadLinks(R, L, back);
  ASSERT_EQ(Names(back), "Icon;");
  ASSERT_NE(back->obj, nullptr);
  EXPECT_NE(back->obj, wanted);  // loaded again from the file
  EXPECT_TRUE(IS<ProbeDesc>(back->obj));
  EXPECT_STREQ(back->obj->lib->name, "Icons.Lib");
  EXPECT_EQ(back->obj->ref, 1);
}

TEST_F(LinksTest, ALibraryNamedInStoredDataIsOpenedByItsPlainName) {
  {
    Objects::Library icons = Objects::ThisLibrary("Icons.Lib");
    icons->PutObj(icons, 0, NewProbe());
    icons->PutObj(icons, 1, NewProbe());
    icons->Store(icons);
    Objects::FreeLibrary("Icons.Lib");
  }
  using ReadRef = void (*)(Files::Rider&, Objects::Library, Objects::Object&);
  // Two procedures read references, and both must reduce a stored path to the plain file name.
  const ReadRef readers[] = {&Links::ReadRef, &Gadgets::ReadRef};
  for (const char* stored : {"../Icons.Lib", "/some/dir/Icons.Lib", "..\\Icons.Lib"}) {
    for (ReadRef read : readers) {
      SCOPED_TRACE(stored);
      // A library left in memory from the round before would be found without opening a file, and
      // the check on opened names would then prove nothing.
      Objects::FreeLibrary("Icons.Lib");
      Objects::Library L = Objects::NewLibrary();
      INTEGER key = Links::Atom(L, stored);
      // Reference number 1 followed by the key, both low byte first, as WriteRef lays them out.
      std::string ref = std::string("\x01\x00", 2) + char(key & 0xFF) + char((key >> 8) & 0xFF);
      Files::Rider R = ReadingBytes(ref);
      Objects::Object obj = nullptr;
      OpenedNames opened;
      read(R, L, obj);
      EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
      ASSERT_NE(obj, nullptr);
      EXPECT_STREQ(obj->lib->name, "Icons.Lib");
      EXPECT_EQ(obj->ref, 1);
    }
  }
}

TEST_F(LinksTest, ObjectsWithoutGeneratorStayLinkedAsDummies) {
  {
    Objects::Library lib = Objects::ThisLibrary("Gone.Lib");
    Objects::NewDummy("Missing.New");
    // NewDummy leaves its object in the global NewObj, so it is taken from there before anything
    // else can generate an object.
    lib->PutObj(lib, 0, Objects::NewObj);
    lib->Store(lib);
    Objects::FreeLibrary("Gone.Lib");
  }
  Objects::Library L = Objects::NewLibrary();
  INTEGER key = Links::Atom(L, "Gone.Lib");
  std::string bytes = std::string("3Gone\0\x00\x00", 8) + char(key & 0xFF) + char((key >> 8) & 0xFF) +
                      std::string("\0", 1);
  Files::Rider R = ReadingBytes(bytes);
  Links::Link list = nullptr;
  // Whatever loading prints about the missing generator is kept out of the test's output and is
  // not checked.
  testing::internal::CaptureStdout();
  Links::LoadLinks(R, L, list);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(IS<Objects::DummyDesc>(list->obj));
  EXPECT_STREQ(static_cast<Objects::Dummy>(list->obj)->genName, "Missing.New");
  // Stored again, the link is the same reference.
  EXPECT_EQ(StoredBytes([&](Files::Rider& W) { Links::StoreLinks(W, L, list); }), bytes);
}

// Damage costs as little as possible: links read in full before a cut stay, and a reference that
// leads nowhere becomes a link without an object. The bad references are number 10000 (10 27),
// number -32768 (00 80) and key -100 (9C FF).
TEST_F(LinksTest, DamagedListsAreRefused) {
  Objects::Library L = Objects::NewLibrary();
  INTEGER self = Links::Atom(L, "");  // -1
  ASSERT_EQ(self, -1);
  Objects::Object own = NewProbe();
  L->PutObj(L, 0, own);
  struct Case {
    std::string bytes;
    const char* names;
    // Whether the load reports HALT(42), expected when the data does not begin with the character
    // 3.
    bool halts;
  } cases[] = {
      {std::string("B\0", 2), "", true},                                  // not a link list
      {"", "", true},                                                     // nothing at all
      {std::string("3X\0\xFF\xFFY\0\x00", 8), "X;", false},      // cut inside a reference
      {std::string("3X\0\xFF\xFFYY", 7), "X;", false},            // cut inside a name
      {std::string("3Far\0\x10\x27\xFF\xFF\0", 10), "Far;", false},       // beyond the index
      {std::string("3Neg\0\x00\x80\xFF\xFF\0", 10), "Neg;", false},       // a negative reference
      {std::string("3Lib\0\x00\x00\x9C\xFF\0", 10), "Lib;", false},       // an unknown library key
  };
  for (const Case& c : cases) {
    Files::Rider R = ReadingBytes(c.bytes);
    // The list starts with a link in it, so a refused load must also be seen to empty the
    // variable.
    Links::Link list = NewLink(own);
    testing::internal::CaptureStderr();
    Links::LoadLinks(R, L, list);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Names(list), c.names) << c.names;
    for (Links::Link l = list; l != nullptr; l = l->next) EXPECT_EQ(l->obj, nullptr) << l->name;
    EXPECT_EQ(err.find("HALT(42)") != std::string::npos, c.halts) << c.names;
  }
  // A reference to a library that cannot be opened reads as none.
  INTEGER key = Links::Atom(L, "Nowhere.Xyz");
  std::string ref = std::string("\x00\x00", 2) + char(key & 0xFF) + char((key >> 8) & 0xFF);
  Files::Rider R = ReadingBytes(ref);
  // Starts as a real object, so that null can only come from ReadRef.
  Objects::Object obj = own;
  Links::ReadRef(R, L, obj);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
