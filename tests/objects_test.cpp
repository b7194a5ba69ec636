// The object model: stamps, generator names, dummies and copies of shared
// structures.
#include "tests/TestSupport.hpp"
#include "kernel/Objects.hpp"

namespace {

class ObjectsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Objects::Body();
    stamp = Objects::stamp;
  }
  // The next test counts on from where the body began.
  void TearDown() override {
    Objects::stamp = stamp;
    TempDirTest::TearDown();
  }
  LONGINT stamp = 0;
};

TEST_F(ObjectsTest, StampsCountUpAndWrap) {
  EXPECT_EQ(Objects::stamp, INT32_MIN);
  Objects::ObjMsg a{}, b{};
  Objects::Stamp(a);
  Objects::Stamp(b);
  EXPECT_EQ(b.stamp - a.stamp, 1);
  Objects::stamp = INT32_MAX;
  Objects::Stamp(a);
  Objects::Stamp(b);
  EXPECT_EQ(a.stamp, INT32_MAX);
  EXPECT_EQ(b.stamp, INT32_MIN);
}

TEST_F(ObjectsTest, SplitName) {
  struct Case {
    const char* name;
    const char* module;
    const char* proc;
  };
  const Case cases[] = {
      {"Texts.New", "Texts", "New"},
      {"NoDot", "NoDot", ""},
      {"A.B.C", "A", "B.C"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char m[32], p[32];
    Objects::SplitName(c.name, m, p);
    EXPECT_STREQ(m, c.module) << c.name;
    EXPECT_STREQ(p, c.proc) << c.name;
  }
}

// A dummy answers only "Gen", keeps its data and shares it with its copies.
TEST_F(ObjectsTest, DummiesKeepTheirNameAndData) {
  Objects::NewDummy("Missing.Gen");
  auto* d = AS<Objects::Dummy>(Objects::NewObj);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->handle, &Objects::HandleDummy);

  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  d->handle(d, A);
  EXPECT_STREQ(A.s, "Missing.Gen");
  EXPECT_EQ(A.res, -1);
  Objects::AttrMsg B{};
  B.id = Objects::get;
  COPY("Name", B.name);
  B.res = -1;
  COPY("unchanged", B.s);
  d->handle(d, B);
  EXPECT_STREQ(B.s, "unchanged");
  EXPECT_EQ(B.res, -1);

  TestSupport::WriteFile("data", "ABCDEFG");
  Files::File f = Files::Old("data");
  Objects::FileMsg L{};
  L.id = Objects::load;
  L.len = 5;
  Files::Set(L.R, f, 1);
  d->handle(d, L);
  ASSERT_EQ(d->dataLen, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d->data), 5), "BCDEF");

  Files::File g = Files::New("out");
  Objects::FileMsg S{};
  S.id = Objects::store;
  Files::Set(S.R, g, 0);
  d->handle(d, S);
  Files::Register(g);
  EXPECT_EQ(TestSupport::ReadFile("out"), "BCDEF");

  // A length beyond the file keeps only what the file holds.
  Objects::FileMsg T{};
  T.id = Objects::load;
  T.len = 1000;
  Files::Set(T.R, f, 4);
  d->handle(d, T);
  EXPECT_EQ(d->dataLen, 3);
}

// Two objects that link to one shared dummy, copied deeply with one stamped
// message, give two copies that link to one copied dummy.
struct NodeDesc : Objects::ObjDesc {
  Objects::Object child;
};

void HandleNode(Objects::Object obj, Objects::ObjMsg& M) {
  auto* self = static_cast<NodeDesc*>(obj);
  if (auto* m = AS<Objects::CopyMsg*>(&M)) {
    if (m->stamp == self->stamp) {
      m->obj = self->dlink;
      return;
    }
    auto* c = new NodeDesc();
    c->handle = self->handle;
    self->stamp = m->stamp;
    self->dlink = c;
    if (self->child != nullptr) {
      self->child->handle(self->child, *m);
      c->child = m->obj;
    }
    m->obj = c;
  }
}

TEST_F(ObjectsTest, DeepCopiesOfSharedPartsCopyThemOnce) {
  Objects::NewDummy("Missing.Shared");
  Objects::Object shared = Objects::NewObj;
  auto* a = new NodeDesc();
  auto* b = new NodeDesc();
  a->handle = b->handle = &HandleNode;
  a->child = b->child = shared;

  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  a->handle(a, C);
  auto* ca = static_cast<NodeDesc*>(C.obj);
  b->handle(b, C);
  auto* cb = static_cast<NodeDesc*>(C.obj);
  ASSERT_NE(ca, nullptr);
  ASSERT_NE(cb, nullptr);
  EXPECT_NE(ca, cb);
  EXPECT_EQ(ca->child, cb->child);
  EXPECT_NE(ca->child, shared);
  auto* copy = AS<Objects::Dummy>(ca->child);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->genName, "Missing.Shared");
  EXPECT_EQ(copy->lib, nullptr);

  // A second copy with a new stamp makes a new dummy.
  Objects::CopyMsg D{};
  D.id = Objects::deep;
  Objects::Stamp(D);
  a->handle(a, D);
  EXPECT_NE(static_cast<NodeDesc*>(D.obj)->child, ca->child);
}

}  // namespace
