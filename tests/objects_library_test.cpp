// Object libraries: the stored library block against hand-written fixtures,
// loading on demand, dummies, kinds, aliases, dictionaries, the old format and
// damaged blocks.
#include <string>

#include "tests/TestSupport.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

std::string FromHex(const char* hex) {
  std::string out;
  int nibbles = 0, v = 0;
  for (const char* p = hex; *p; ++p) {
    int d = -1;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    if (d < 0) continue;
    v = v * 16 + d;
    if (++nibbles == 2) {
      out += static_cast<char>(v);
      nibbles = v = 0;
    }
  }
  return out;
}

// A library name of its own for each case: a file that is still open under
// its name would be read as it was when it was opened.
std::string Named(const char* stem, size_t i) { return stem + std::to_string(i) + ".Lib"; }

// Test objects of module "T": generators A and B keep their data bytes as
// they were stored; G reads one byte more than its block holds.
struct ItemDesc : Objects::ObjDesc {
  char gen[32];
  char data[64];
  LONGINT n;
};

void HandleItem(Objects::Object obj, Objects::ObjMsg& M) {
  auto* self = static_cast<ItemDesc*>(obj);
  if (auto* m = AS<Objects::AttrMsg*>(&M)) {
    if (m->id == Objects::get && STREQ(m->name, "Gen")) {
      COPY(self->gen, m->s);
      m->class_ = Objects::String;
      m->res = 0;
    }
  } else if (auto* m = AS<Objects::FileMsg*>(&M)) {
    if (m->id == Objects::load) {
      LONGINT n = m->len;
      if (STREQ(self->gen, "T.G")) ++n;
      if (n > 64) n = 64;
      Files::ReadBytes(m->R, self->data, n);
      self->n = n;
    } else {
      Files::WriteBytes(m->R, self->data, self->n);
    }
  }
}

ItemDesc* MakeItem(const char* gen, const std::string& data) {
  auto* it = new ItemDesc();
  it->handle = &HandleItem;
  COPY(gen, it->gen);
  std::memcpy(it->data, data.data(), data.size());
  it->n = static_cast<LONGINT>(data.size());
  return it;
}

void NewA() { Objects::NewObj = MakeItem("T.A", ""); }
void NewB() { Objects::NewObj = MakeItem("T.B", ""); }
void NewG() { Objects::NewObj = MakeItem("T.G", ""); }
void NewNothing() {}
// A command of T that is no generator: a file that names it must not run it.
int hiddenRuns;
void Hidden() {
  ++hiddenRuns;
  Objects::NewObj = MakeItem("T.Q", "");
}
void TBody() {}

PROC TCommands(const char* name) {
  static const CmdEntry table[] = {
      {"A", &NewA}, {"B", &NewB}, {"G", &NewG}, {"Nothing", &NewNothing}, {"Q", &Hidden}};
  return CommandLookup(name, &TBody, table);
}
BOOLEAN TGenerators(const char* name) {
  static const char* const generators[] = {"A", "B", "G", "Nothing"};
  return GeneratorLookup(name, generators);
}

std::string Data(Objects::Object o) {
  auto* it = AS<ItemDesc*>(o);
  if (it == nullptr) return "<not an item>";
  return std::string(it->data, it->n);
}

// The library of three references: 0 an A holding "x", 1 free, 2 a B holding
// 01 02; the reference 0 is named "first" and the string "str" is interned.
const char* kThree =
    "DB 42 49 45 52 2A 00 00 00 34 00 00 00 03 00"  // tag, magic, table positions, maxref
    " 1B 00 00 00 FF FF FF FF 22 00 00 00"          // block positions
    " 00 00 01 00 00 00 78"                         // ref 0: generator 0, 1 byte
    " 01 00 02 00 00 00 01 02"                      // ref 2: generator 1, 2 bytes
    " 02 00 54 2E 41 00 54 2E 42 00"                // generators T.A, T.B
    " FF FF 73 74 72 00 00 00 66 69 72 73 74 00 00 80";  // dictionary

// The same objects stored with the generator table in the other order and
// the dictionary in the order a load gives.
const char* kThreeSwapped =
    "DB 42 49 45 52 2A 00 00 00 34 00 00 00 03 00"
    " 1B 00 00 00 FF FF FF FF 22 00 00 00"
    " 01 00 01 00 00 00 78"
    " 00 00 02 00 00 00 01 02"
    " 02 00 54 2E 42 00 54 2E 41 00"
    " 00 00 66 69 72 73 74 00 FF FF 73 74 72 00 00 80";

class LibraryTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Objects::Body();
    Runtime::Register("T", &TCommands, &TGenerators);
  }

  // The library of kThree, built in memory.
  Objects::Library MakeThree(const char* name) {
    Objects::Library L = Objects::NewLibrary();
    COPY(name, L->name);
    L->PutObj(L, 0, MakeItem("T.A", "x"));
    L->PutObj(L, 2, MakeItem("T.B", "\x01\x02"));
    L->FreeObj(L, 1);
    Objects::PutName(L->dict, 0, "first");
    INTEGER key;
    Objects::GetKey(L->dict, "str", key);
    EXPECT_EQ(key, -1);
    return L;
  }

  static Objects::Object Get(Objects::Library L, INTEGER ref) {
    Objects::Object o = reinterpret_cast<Objects::Object>(1);
    L->GetObj(L, ref, o);
    return o;
  }
};

TEST_F(LibraryTest, StoredBlockMatchesTheFixture) {
  Objects::Library L = MakeThree("Three.Lib");
  EXPECT_EQ(L->maxref, 3);
  L->Store(L);
  EXPECT_EQ(ReadFile("Three.Lib"), FromHex(kThree));
  EXPECT_EQ(L->nofGen, 2);
  EXPECT_STREQ(L->genNames[1], "T.B");
}

TEST_F(LibraryTest, AnEmptyLibrary) {
  Objects::Library L = Objects::NewLibrary();
  COPY("Empty.Lib", L->name);
  Objects::PutName(L->dict, 4, "four");
  L->Store(L);
  EXPECT_EQ(ReadFile("Empty.Lib"),
            FromHex("DB 42 49 45 52 0F 00 00 00 11 00 00 00 00 00 00 00 04 00 66 6F 75 72 00 00 80"));

  Objects::Library M = Objects::ThisLibrary("Empty.Lib");
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->maxref, 0);
  EXPECT_EQ(M->genNames, nullptr);
  INTEGER ref;
  Objects::GetRef(M->dict, "four", ref);
  EXPECT_EQ(ref, 4);
  EXPECT_EQ(Get(M, 0), nullptr);
}

TEST_F(LibraryTest, ObjectsLoadOnDemand) {
  WriteFile("Fix.Lib", FromHex(kThree));
  Objects::Library L = Objects::ThisLibrary("Fix.Lib");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Objects::ThisLibrary("Fix.Lib"), L);
  EXPECT_EQ(L->maxref, 3);
  auto* a = AS<Objects::ArrayIndex>(L->ind);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->index[0], nullptr);  // still in the file

  Objects::Object o0 = Get(L, 0);
  ASSERT_NE(o0, nullptr);
  EXPECT_EQ(Data(o0), "x");
  EXPECT_EQ(o0->lib, L);
  EXPECT_EQ(o0->ref, 0);
  EXPECT_EQ(Get(L, 0), o0);
  EXPECT_EQ(Get(L, 1), nullptr);
  EXPECT_EQ(Data(Get(L, 2)), std::string("\x01\x02"));
  EXPECT_EQ(Get(L, 3), nullptr);
  EXPECT_EQ(Get(L, -1), nullptr);

  INTEGER ref, key;
  Objects::GetRef(L->dict, "first", ref);
  EXPECT_EQ(ref, 0);
  Objects::GetRef(L->dict, "str", ref);
  EXPECT_EQ(ref, -32768);
  Objects::GetKey(L->dict, "str", key);
  EXPECT_EQ(key, -1);
  Objects::GetKey(L->dict, "new", key);
  EXPECT_EQ(key, -2);
  char name[32];
  Objects::GetName(L->dict, -1, name);
  EXPECT_STREQ(name, "str");
  Objects::GetName(L->dict, 7, name);
  EXPECT_STREQ(name, "");

  // A freed reference keeps its name.
  L->FreeObj(L, 0);
  EXPECT_EQ(Get(L, 0), nullptr);
  Objects::GetName(L->dict, 0, name);
  EXPECT_STREQ(name, "first");

  Objects::FreeLibrary("Fix.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Fix.Lib");
  EXPECT_NE(L2, L);
  EXPECT_EQ(Data(Get(L2, 0)), "x");
}

// Objects not loaded are copied from the old file under renumbered generator
// indices; storing twice gives the same file, and the stored file loads whole.
TEST_F(LibraryTest, StoringPartlyLoadedLibraries) {
  WriteFile("Part.Lib", FromHex(kThreeSwapped));
  Objects::Library L = Objects::ThisLibrary("Part.Lib");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Data(Get(L, 2)), std::string("\x01\x02"));
  L->Store(L);
  std::string first = ReadFile("Part.Lib");
  // Generator order follows first use by reference; the dictionary comes back
  // in reverse order.
  EXPECT_EQ(first, FromHex(kThree));
  L->Store(L);
  EXPECT_EQ(ReadFile("Part.Lib"), first);
  EXPECT_EQ(Data(Get(L, 0)), "x");

  Objects::FreeLibrary("Part.Lib");
  Objects::Library M = Objects::ThisLibrary("Part.Lib");
  EXPECT_EQ(Data(Get(M, 0)), "x");
  EXPECT_EQ(Data(Get(M, 2)), std::string("\x01\x02"));
}

// An object whose generator is missing loads as a dummy and is stored again
// byte for byte; with the generator back it loads as the real object.
TEST_F(LibraryTest, DummiesSurviveALoadAndAStore) {
  const char* gone =
      "DB 42 49 45 52 1C 00 00 00 29 00 00 00 01 00"
      " 13 00 00 00"
      " 00 00 03 00 00 00 AA BB CC"
      " 01 00 47 6F 6E 65 2E 54 68 69 6E 67 00"  // Gone.Thing
      " 00 00 6F 6E 65 00 00 80";
  WriteFile("Gone.Lib", FromHex(gone));
  Objects::Library L = Objects::ThisLibrary("Gone.Lib");
  Objects::Object o = Get(L, 0);
  auto* d = AS<Objects::Dummy>(o);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->genName, "Gone.Thing");
  EXPECT_EQ(d->dataLen, 3);
  L->Store(L);
  EXPECT_EQ(ReadFile("Gone.Lib"), FromHex(gone));

  // A generator that leaves no object leaves the reference free.
  std::string nothing = FromHex(gone);
  nothing.replace(30, 11, std::string("T.Nothing\0\0", 11));
  WriteFile("Nothing.Lib", nothing);
  EXPECT_EQ(Get(Objects::ThisLibrary("Nothing.Lib"), 0), nullptr);
}

TEST_F(LibraryTest, EmbeddedBlocksUseAbsolutePositions) {
  Objects::Library L = MakeThree("");
  Files::File f = Files::New("Doc");
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::WriteFixString(r, "HEAD", 4);
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 4, len);
  EXPECT_EQ(len, 68);
  Files::Set(r, f, 4 + len);
  Files::WriteFixString(r, "TAIL", 4);
  Files::Register(f);

  // Every stored position is moved by the 4 bytes before the block.
  std::string block = FromHex(kThree);
  auto shift = [&](size_t at) { block[at] = static_cast<char>(block[at] + 4); };
  for (size_t at : {5u, 9u, 15u, 23u}) shift(at);
  EXPECT_EQ(ReadFile("Doc"), "HEAD" + block + "TAIL");

  Files::File g = Files::Old("Doc");
  Files::Set(r, g, 4);
  CHAR tag;
  Files::Read(r, tag);
  ASSERT_EQ(tag, Objects::LibBlockId);
  Objects::Library M = Objects::NewLibrary();
  LONGINT n = 0;
  Objects::LoadLibrary(M, g, 5, n);
  EXPECT_EQ(n, 67);
  EXPECT_EQ(Data(Get(M, 2)), std::string("\x01\x02"));
  EXPECT_EQ(Data(Get(M, 0)), "x");
}

// Truncated or damaged blocks are refused or read as free references, never a
// crash or an endless loop.
TEST_F(LibraryTest, DamagedBlocksAreRefused) {
  const std::string good = FromHex(kThree);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::string name = Named("Cut", cut);
    WriteFile(name, good.substr(0, cut));
    Objects::Library L = Objects::ThisLibrary(name.c_str());
    ASSERT_NE(L, nullptr);
    for (INTEGER r = -1; r < 4; ++r) {
      Objects::Object o = Get(L, r);
      if (o != nullptr) {
        EXPECT_LE(Data(o).size(), 2u);
      }
    }
  }
  struct Patch {
    size_t at;
    const char* bytes;
  };
  const Patch patches[] = {
      {13, "FF 7F"},        // maxref far beyond the file
      {13, "FF FF"},        // negative maxref
      {5, "FF FF FF 00"},   // generator table beyond the file
      {9, "00 00 00 80"},   // dictionary at a negative position
      {5, "FF FF FF 7F"},   // generator table at the last position there is
      {9, "FE FF FF 7F"},   // dictionary likewise
      {42, "FF 7F"},        // generator count far beyond the file
      {42, "FF FF"},        // negative generator count
      {66, "00 00"},        // dictionary without its end mark
      {15, "00 00 01 00"},  // block position beyond the file
      {15, "05 00 00 00"},  // block position inside the header
      {27, "09 00"},        // generator index beyond the table
      {29, "FF FF FF 7F"},  // data length beyond the file
      {29, "FE FF FF FF"},  // negative data length
  };
  for (size_t i = 0; i < std::size(patches); ++i) {
    const Patch& p = patches[i];
    std::string bad = good;
    bad.replace(p.at, FromHex(p.bytes).size(), FromHex(p.bytes));
    std::string name = Named("Bad", i);
    WriteFile(name, bad);
    Objects::Library L = Objects::ThisLibrary(name.c_str());
    ASSERT_NE(L, nullptr) << p.at;
    for (INTEGER r = 0; r < 4; ++r) Get(L, r);
    L->Store(L);  // what loads can be stored again
  }
}

// The old format: every object is created and loaded at once; a generator
// name may be stored as module "." procedure or as module 0X procedure 0X.
const char* kOld =
    "DB FF 1F 00 00 00 01 00 00 00 02 00"
    " 00 54 2E 41 00"            // ref 0: new name T.A
    " 01 54 00 42 00"            // ref 1: new name T 0X B
    " 01 00 00 00 78"            // data of ref 0
    " 02 00 00 00 79 7A"         // data of ref 1
    " 0A 00 00 00 00 00 61 00 00 80";  // dictionary section

TEST_F(LibraryTest, TheOldFormatLoadsAtOnce) {
  WriteFile("Old.Lib", FromHex(kOld));
  Objects::Library L = Objects::ThisLibrary("Old.Lib");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->f, nullptr);
  EXPECT_EQ(L->maxref, 2);
  auto* a = AS<Objects::ArrayIndex>(L->ind);
  ASSERT_NE(a->index[0], nullptr);
  EXPECT_EQ(Data(Get(L, 0)), "x");
  EXPECT_EQ(Data(Get(L, 1)), "yz");
  EXPECT_STREQ(static_cast<ItemDesc*>(Get(L, 1))->gen, "T.B");
  INTEGER ref;
  Objects::GetRef(L->dict, "a", ref);
  EXPECT_EQ(ref, 0);

  Files::File f = Files::Old("Old.Lib");
  Objects::Library M = Objects::NewLibrary();
  LONGINT len = 0;
  Objects::LoadLibrary(M, f, 1, len);
  EXPECT_EQ(len, 42);
}

TEST_F(LibraryTest, AnOldObjectReadingPastItsBlockIsReported) {
  std::string old = FromHex(kOld);
  old[15] = 'G';  // T.A becomes T.G, which reads one byte too many
  WriteFile("Greedy.Lib", old);
  testing::internal::CaptureStderr();
  Objects::Library L = Objects::ThisLibrary("Greedy.Lib");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos);
  EXPECT_EQ(Data(Get(L, 1)), "yz");
}

TEST_F(LibraryTest, BothFormatsCallOnlyListedGenerators) {
  // T.A becomes T.Q, a command of T that is not in its generator list: the
  // object loads as a dummy that keeps its bytes, and Q never runs.
  std::string old = FromHex(kOld);
  ASSERT_EQ(old[15], 'A');
  old[15] = 'Q';
  std::string three = FromHex(kThree);
  size_t at = three.find(std::string("T.A\0", 4));
  ASSERT_NE(at, std::string::npos);
  three[at + 2] = 'Q';
  WriteFile("OldQ.Lib", old);
  WriteFile("NewQ.Lib", three);
  hiddenRuns = 0;
  for (const char* name : {"OldQ.Lib", "NewQ.Lib"}) {
    testing::internal::CaptureStdout();
    Objects::Library L = Objects::ThisLibrary(name);
    ASSERT_NE(L, nullptr) << name;
    auto* d = AS<Objects::Dummy>(Get(L, 0));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(d, nullptr) << name;
    EXPECT_STREQ(d->genName, "T.Q") << name;
    ASSERT_EQ(d->dataLen, 1) << name;
    EXPECT_EQ(d->data[0], 'x') << name;
  }
  EXPECT_EQ(hiddenRuns, 0);
}

TEST_F(LibraryTest, DamagedOldBlocksAreRefused) {
  const std::string good = FromHex(kOld);
  for (size_t cut = 1; cut < good.size(); ++cut) {
    std::string name = Named("OldCut", cut);
    WriteFile(name, good.substr(0, cut));
    Objects::Library L = Objects::ThisLibrary(name.c_str());
    ASSERT_NE(L, nullptr);
    for (INTEGER r = 0; r < 3; ++r) Get(L, r);
  }
  std::string runs = good;
  runs[8] = '\x00';
  runs[9] = '\x00';
  runs[10] = '\xFF';
  runs[11] = '\x7F';  // a run of 32767 references
  WriteFile("OldRuns.Lib", runs);
  Objects::Library L = Objects::ThisLibrary("OldRuns.Lib");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Get(L, 100), nullptr);
}

// Libraries with bytes changed at random: whatever loads is read within the
// file and can be stored and loaded again; nothing crashes or hangs.
TEST_F(LibraryTest, RandomlyDamagedLibrariesLoadSafely) {
  Objects::Library L = MakeThree("Many.Lib");
  for (INTEGER r = 3; r < 12; ++r) {
    char data[8] = {static_cast<char>('a' + r), static_cast<char>(r), 0};
    L->PutObj(L, r, MakeItem(r % 2 == 0 ? "T.A" : "T.B", std::string(data, 2)));
    char name[8] = {'n', static_cast<char>('a' + r), 0};
    Objects::PutName(L->dict, r, name);
  }
  Objects::NewDummy("Gone.Thing");
  L->PutObj(L, 12, Objects::NewObj);
  L->Store(L);
  const std::string samples[] = {FromHex(kThree), FromHex(kOld), ReadFile("Many.Lib")};

  uint32_t seed = 0x2545F491;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (int round = 0; round < 600; ++round) {
    std::string bad = samples[round % 3];
    int changes = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < changes; ++i) {
      size_t at = 1 + next() % (bad.size() - 1);  // the tag stays
      bad[at] = static_cast<char>(next());
    }
    if (next() % 4 == 0) bad.resize(1 + next() % bad.size());
    std::string name = Named("Rnd", round);
    WriteFile(name, bad);
    Objects::Library D = Objects::ThisLibrary(name.c_str());
    ASSERT_NE(D, nullptr) << round;
    INTEGER top = D->maxref < 20 ? D->maxref : 20;
    for (INTEGER r = -1; r <= top; ++r) {
      Objects::Object o = Get(D, r);
      if (auto* it = AS<ItemDesc*>(o)) {
        EXPECT_LE(it->n, static_cast<LONGINT>(bad.size())) << round;
      } else if (auto* d = AS<Objects::Dummy>(o)) {
        EXPECT_LE(d->dataLen, static_cast<LONGINT>(bad.size())) << round;
      }
    }
    // What loaded is stored, and the stored library loads back the same:
    // storing what was loaded gives the file again, but for the order of the
    // dictionary, which each load turns round.
    D->Store(D);
    std::string stored = ReadFile(name);
    for (int pass = 0; pass < 2; ++pass) {
      Objects::FreeLibrary(name.c_str());
      Objects::Library E = Objects::ThisLibrary(name.c_str());
      ASSERT_NE(E, nullptr) << round;
      for (INTEGER r = 0; r < E->maxref && r < 20; r += 2) Get(E, r);
      E->Store(E);
    }
    EXPECT_EQ(ReadFile(name), stored) << round;
  }
}

Objects::Library NewOther() {
  Objects::Library L = Objects::NewLibrary();
  L->Load = [](Objects::Library) {};
  L->maxref = 77;
  return L;
}

Objects::Library NewRenamed() {
  Objects::Library L = Objects::NewLibrary();
  L->Load = [](Objects::Library self) { COPY("Substitute.Fnt", self->name); };
  return L;
}

TEST_F(LibraryTest, KindsBySuffixAndAliases) {
  EXPECT_EQ(Objects::ThisLibrary("Nothing.Pict"), nullptr);
  Objects::Library plain = Objects::ThisLibrary("Absent.Lib");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->maxref, 0);

  // The longest matching suffix decides; among equal ones the later.
  Objects::Register("Fnt", &NewRenamed);
  Objects::Register("Pr3.Fnt", &NewOther);
  Objects::Library pr = Objects::ThisLibrary("Syntax10.Pr3.Fnt");
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ(pr->maxref, 77);
  EXPECT_EQ(Objects::nofreg, 3);

  testing::internal::CaptureStdout();
  Objects::Library f = Objects::ThisLibrary("Missing.Fnt");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Alias: Missing.Fnt -> Substitute.Fnt"), std::string::npos);
  EXPECT_EQ(Objects::ThisLibrary("Missing.Fnt"), f);
  int listed = 0;
  static Objects::Library seen[8];
  static int nseen;
  nseen = 0;
  Objects::Enumerate([](Objects::Library L) { seen[nseen++] = L; });
  for (int i = 0; i < nseen; ++i) listed += seen[i] == f;
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(seen[0], pr);

  // Registering a kind again replaces its generator and drops the open
  // libraries of that suffix.
  Objects::Register("Pr3.Fnt", &NewRenamed);
  EXPECT_EQ(Objects::nofreg, 3);
  EXPECT_NE(Objects::ThisLibrary("Syntax10.Pr3.Fnt"), pr);
  Objects::Cleanup(f);
  EXPECT_NE(Objects::ThisLibrary("Missing.Fnt"), f);
}

TEST_F(LibraryTest, ReferencesAndSlots) {
  Objects::Library L = Objects::NewLibrary();
  INTEGER r1, r2;
  L->GenRef(L, r1);
  L->GenRef(L, r2);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 1);
  auto* it = MakeItem("T.A", "");
  L->PutObj(L, 70, it);
  auto* a = AS<Objects::ArrayIndex>(L->ind);
  EXPECT_EQ(a->size, 128);
  EXPECT_EQ(a->index[5], Objects::NoObj);
  EXPECT_EQ(L->maxref, 71);
  EXPECT_EQ(Get(L, 70), it);
  EXPECT_EQ(Get(L, 5), nullptr);
  L->PutObj(L, -1, it);
  L->PutObj(L, 3, nullptr);
  EXPECT_EQ(Get(L, 3), nullptr);

  // References stop at the last one the block can count: the library keeps
  // its objects instead of wrapping round to none.
  Objects::Library big = Objects::NewLibrary();
  COPY("Big.Lib", big->name);
  big->PutObj(big, 32766, MakeItem("T.A", "z"));
  EXPECT_EQ(big->maxref, 32767);
  big->GenRef(big, r1);
  big->PutObj(big, r1, MakeItem("T.B", "w"));
  EXPECT_EQ(big->maxref, 32767);
  EXPECT_EQ(Get(big, r1), nullptr);
  big->Store(big);
  Objects::Library back = Objects::ThisLibrary("Big.Lib");
  EXPECT_EQ(back->maxref, 32767);
  EXPECT_EQ(Data(Get(back, 32766)), "z");

  // Dictionary keys continue below the lowest one loaded.
  Objects::Library D = Objects::NewLibrary();
  COPY("Keys.Lib", D->name);
  Objects::GetKey(D->dict, "k1", r1);
  for (int i = 0; i < 4; ++i) {
    char s[8] = {'s', static_cast<char>('0' + i), 0};
    Objects::GetKey(D->dict, s, r1);
  }
  EXPECT_EQ(r1, -5);
  D->Store(D);
  Objects::Library E = Objects::ThisLibrary("Keys.Lib");
  Objects::GetKey(E->dict, "fresh", r2);
  EXPECT_EQ(r2, -6);
}

// The look-ups of a dictionary find what a walk of its list from the most
// recent entry finds, however many entries it holds and however they were
// renamed; the list, and so the stored dictionary, keeps its order.
TEST_F(LibraryTest, DictionaryLookUpsOverManyEntries) {
  Objects::Library L = Objects::NewLibrary();
  COPY("Many.Lib", L->name);
  constexpr int kMany = 3000;
  for (int i = 0; i < kMany; ++i) Objects::PutName(L->dict, INTEGER(i), ("n" + std::to_string(i)).c_str());
  Objects::PutName(L->dict, 7, "renamed");  // renaming keeps the entry's place
  Objects::PutName(L->dict, 9, "n8");       // two references of one name: the most recent wins
  INTEGER key = 0, ref = 0;
  Objects::GetKey(L->dict, "n5", key);  // a string of a reference's name is an entry of its own
  EXPECT_EQ(key, -1);
  char name[32];
  struct Case {
    const char* name;
    INTEGER ref;
  } cases[] = {{"n0", 0}, {"n2999", 2999}, {"renamed", 7}, {"n7", -32768}, {"n5", 5}, {"nope", -32768}};
  auto check = [&](Objects::Library M) {
    for (const Case& c : cases) {
      Objects::GetRef(M->dict, c.name, ref);
      EXPECT_EQ(ref, c.ref) << c.name;
    }
    Objects::GetName(M->dict, 9, name);
    EXPECT_STREQ(name, "n8");
    Objects::GetName(M->dict, -1, name);
    EXPECT_STREQ(name, "n5");
    EXPECT_TRUE(Objects::HasKey(M->dict, 2999));
    EXPECT_FALSE(Objects::HasKey(M->dict, 3000));
  };
  check(L);
  Objects::GetRef(L->dict, "n8", ref);
  EXPECT_EQ(ref, 9);
  auto* d = AS<Objects::ListDict>(L->dict);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->first->key, -1);
  EXPECT_EQ(d->first->next->key, kMany - 1);
  L->Store(L);
  std::string stored = ReadFile("Many.Lib");
  Objects::Library M = Objects::ThisLibrary("Many.Lib");
  ASSERT_NE(M, nullptr);
  check(M);
  Objects::GetKey(M->dict, "n5", key);
  EXPECT_EQ(key, -1);
  // A loaded dictionary is stored in the reverse order of its file, so a
  // second load and store gives the first file again.
  COPY("Again.Lib", M->name);
  M->Store(M);
  WriteFile("Third.Lib", ReadFile("Again.Lib"));
  Objects::Library N = Objects::ThisLibrary("Third.Lib");
  ASSERT_NE(N, nullptr);
  check(N);
  COPY("Fourth.Lib", N->name);
  N->Store(N);
  EXPECT_TRUE(ReadFile("Fourth.Lib") == stored);
}

}  // namespace
