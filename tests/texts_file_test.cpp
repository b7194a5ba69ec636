// The stored form of texts: byte-exact text blocks against hand-written
// fixtures, embedded objects and libraries, document headers, plain files,
// and damaged files that must load soundly.
#include <random>

#include "kernel/Fonts.hpp"
#include "kernel/Kernel.hpp"
#include "tests/OpenedNames.hpp"
#include "tests/TextsFixture.hpp"

using Texts::Text;

namespace {

std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string LE2(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Str(const char* s) { return std::string(s) + '\0'; }
std::string B(int v) { return std::string(1, static_cast<char>(v)); }

const char* const kFont = "Tavlin10.Scn.Fnt";
const char* const kBold = "Tavlin10b.Scn.Fnt";

// "Hello" in the default font, colour 15, offset 0.
std::string HelloBlock() {
  return B(0xF0) + B(1) + LE4(35) + B(1) + Str(kFont) + B(15) + B(0) + LE4(5) + B(0) + LE4(5) +
         "Hello";
}

}  // namespace

class TextFile : public TextsTest {
 protected:
  // The bytes of T stored as a block at position 0 of a new file.
  static std::string Stored(Text T, LONGINT* lenOut = nullptr) {
    Files::File f = Files::New("Stored.Text");
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    if (lenOut != nullptr) *lenOut = len;
    Files::Register(f);
    return TestSupport::ReadFile("Stored.Text");
  }

  // A text of n embedded texts, the i-th holding "o" and the number i.
  static Text ObjectsText(int n) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (int i = 0; i < n; ++i) Texts::WriteObj(W, TextOf("o" + std::to_string(i)));
    Text T = NewText();
    Texts::Append(T, W.buf);
    return T;
  }

  static Text Opened(const std::string& bytes, const char* name = "In.Text") {
    TestSupport::WriteFile(name, bytes);
    Text T = NewText();
    Texts::Open(T, name);
    return T;
  }

  struct Look {
    char ch;
    const char* lib;  // nullptr: no library
    int col, voff;
  };

  static void ExpectLooks(Text T, const std::vector<Look>& want) {
    ASSERT_EQ(T->len, static_cast<LONGINT>(want.size()));
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    for (size_t i = 0; i < want.size(); ++i) {
      CHAR ch;
      Texts::Read(R, ch);
      EXPECT_EQ(ch, want[i].ch) << i;
      if (want[i].lib == nullptr) {
        EXPECT_EQ(R.lib, nullptr) << i;
      } else {
        ASSERT_NE(R.lib, nullptr) << i;
        EXPECT_STREQ(R.lib->name, want[i].lib) << i;
      }
      EXPECT_EQ(R.col, want[i].col) << i;
      EXPECT_EQ(R.voff, want[i].voff) << i;
    }
  }
};

TEST_F(TextFile, PlainCharactersInOneFont) {
  LONGINT len = 0;
  EXPECT_EQ(Stored(TextOf("Hello"), &len), HelloBlock());
  EXPECT_EQ(len, 40);
  ExpectLooks(Opened(HelloBlock()),
              {{'H', kFont, 15, 0}, {'e', kFont, 15, 0}, {'l', kFont, 15, 0}, {'l', kFont, 15, 0},
               {'o', kFont, 15, 0}});
}

TEST_F(TextFile, SeveralRunsWithFontsColoursAndOffsets) {
  // ab (font, 15, 0), cd (bold, 3, 0), e (font, 15, -2), f (bold, 3, 0).
  const std::string runs = B(1) + Str(kFont) + B(15) + B(0) + LE4(2) + B(2) + Str(kBold) + B(3) +
                           B(0) + LE4(2) + B(1) + B(15) + B(0xFE) + LE4(1) + B(2) + B(3) + B(0) +
                           LE4(1);
  const std::string block = B(0xF0) + B(1) + LE4(6 + static_cast<uint32_t>(runs.size()) + 5) +
                            runs + B(0) + LE4(6) + "abcdef";
  ASSERT_EQ(runs.size(), 63u);

  Fonts::Font bold = Fonts::This(kBold);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "ab");
  Texts::SetFont(W, bold);
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "cd");
  Texts::SetFont(W, Fonts::Default);
  Texts::SetColor(W, 15);
  Texts::SetOffset(W, -2);
  Texts::Write(W, 'e');
  Texts::SetFont(W, bold);
  Texts::SetColor(W, 3);
  Texts::SetOffset(W, 0);
  Texts::Write(W, 'f');
  Text T = NewText();
  Texts::Append(T, W.buf);
  EXPECT_EQ(Stored(T), block);

  ExpectLooks(Opened(block), {{'a', kFont, 15, 0},
                              {'b', kFont, 15, 0},
                              {'c', kBold, 3, 0},
                              {'d', kBold, 3, 0},
                              {'e', kFont, 15, -2},
                              {'f', kBold, 3, 0}});
}

TEST_F(TextFile, PiecesWithEqualLooksStoreAsOneRun) {
  Text T = TextOf("ab");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Append(T, BufOf(W, "cd"));
  EXPECT_EQ(Pieces(T), 2);
  const std::string want = B(0xF0) + B(1) + LE4(35) + B(1) + Str(kFont) + B(15) + B(0) + LE4(4) +
                           B(0) + LE4(4) + "abcd";
  EXPECT_EQ(Stored(T), want);
}

TEST_F(TextFile, EmbeddedObjectWithItsLibrary) {
  // x, an embedded text holding "hi", y.
  const std::string inner = B(0xF0) + B(1) + LE4(35) + B(1) + Str(kFont) + B(15) + B(0) + LE4(2) +
                            B(0) + LE4(2) + "hi";
  const std::string runs = B(1) + Str(kFont) + B(15) + B(0) + LE4(1) + B(0) + B(15) + B(0) +
                           LE4(1) + B(1) + B(15) + B(0) + LE4(1);
  const uint32_t h = 6 + static_cast<uint32_t>(runs.size()) + 5;
  ASSERT_EQ(h, 49u);
  const uint32_t lib = h + 3;                 // the library tag
  const uint32_t objBlock = lib + 15 + 4;     // after the header and the table of one entry
  const uint32_t genTable = objBlock + 6 + static_cast<uint32_t>(inner.size());
  const uint32_t dict = genTable + 2 + 10;
  const std::string library = B(0xDB) + LE4(0x52454942) + LE4(genTable) + LE4(dict) + LE2(1) +
                              LE4(objBlock) + LE2(0) + LE4(static_cast<uint32_t>(inner.size())) +
                              inner + LE2(1) + Str("Texts.New") + LE2(0x8000);
  const std::string block = B(0xF0) + B(0) + LE4(h) + runs + B(0) + LE4(3) + "x" + B(0) + "y" +
                            library;

  Text T = TextAround("x", TextOf("hi"), "y");
  LONGINT len = 0;
  EXPECT_EQ(Stored(T, &len), block);
  EXPECT_EQ(len, static_cast<LONGINT>(block.size()));
  EXPECT_NE(T->objs, nullptr);

  Text U = Opened(block);
  ASSERT_EQ(U->len, 3);
  Texts::Scanner S;
  Texts::OpenScanner(S, U, 0);
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "x");
  Texts::Scan(S);
  ASSERT_EQ(S.class_, Texts::Object);
  Text loaded = AS<Text>(S.obj);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Chars(loaded), "hi");
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "y");
}

TEST_F(TextFile, ObjectOfANamedLibraryIsStoredByItsReference) {
  // The run names the library, the character is the object's reference, and
  // no library block follows; loading finds the object in that library.
  Objects::Library pub = Objects::ThisLibrary("Pub.Lib");
  ASSERT_NE(pub, nullptr);
  Text obj = TextOf("p");
  pub->PutObj(pub, 5, obj);
  Text T = TextAround("a", obj, "b");
  const std::string runs = B(1) + Str(kFont) + B(15) + B(0) + LE4(1) + B(2) + Str("Pub.Lib") +
                           B(15) + B(0) + LE4(1) + B(1) + B(15) + B(0) + LE4(1);
  const std::string block = B(0xF0) + B(1) + LE4(6 + static_cast<uint32_t>(runs.size()) + 5) +
                            runs + B(0) + LE4(3) + "a" + B(5) + "b";
  EXPECT_EQ(Stored(T), block);
  EXPECT_EQ(T->objs, nullptr);
  EXPECT_EQ(obj->lib, pub);

  Text U = Opened(block);
  Texts::Scanner S;
  Texts::OpenScanner(S, U, 0);
  Texts::Scan(S);
  Texts::Scan(S);
  ASSERT_EQ(S.class_, Texts::Object);
  EXPECT_EQ(S.obj, obj);
  Texts::Finder F;
  Objects::Object found = nullptr;
  Texts::OpenFinder(F, U, 0);
  Texts::FindObj(F, found);
  EXPECT_EQ(found, obj);
}

TEST_F(TextFile, MoreThanThirtyOneLibrariesStayReadable) {
  // The run table names 31 libraries; what uses more is kept in the last one.
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int i = 0; i < 33; ++i) {
    Objects::Library L = Objects::ThisLibrary(("L" + std::to_string(i) + ".Lib").c_str());
    ASSERT_NE(L, nullptr);
    Text o = TextOf("o");
    L->PutObj(L, 1, o);
    Texts::WriteObj(W, o);
  }
  Text T = NewText();
  Texts::Append(T, W.buf);
  const std::string bytes = Stored(T);
  Text U = Opened(bytes);
  ASSERT_EQ(U->len, 33);
  Texts::Reader R;
  Texts::OpenReader(R, U, 0);
  for (int i = 0; i < 33; ++i) {
    CHAR ch;
    Texts::Read(R, ch);
    ASSERT_NE(R.lib, nullptr) << i;
    EXPECT_STREQ(R.lib->name, ("L" + std::to_string(i < 31 ? i : 30) + ".Lib").c_str()) << i;
  }
}

TEST_F(TextFile, LibrariesNamedInTheRunTableAreOpenedByTheirPlainNames) {
  // A font in the parent directory, a library by an absolute path and the
  // system's own font: the host is asked for plain names only, and the
  // shipped font still loads.
  const std::string runs = B(1) + Str("../Zz10.Scn.Fnt") + B(15) + B(0) + LE4(1) + B(2) +
                           Str("/some/dir/x.Lib") + B(15) + B(0) + LE4(1) + B(3) + Str(kFont) + B(15) +
                           B(0) + LE4(1) + B(4) + Str(".hidden.Lib") + B(15) + B(0) + LE4(1);
  const std::string block = B(0xF0) + B(1) + LE4(6 + static_cast<uint32_t>(runs.size()) + 5) + runs +
                            B(0) + LE4(4) + "abcd";
  OpenedNames opened;
  Text T = Opened(block, "Named.Text");
  ASSERT_EQ(T->len, 4);
  EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
  EXPECT_TRUE(OpenedNames::Asked("Zz10.Scn.Fnt"));
  EXPECT_TRUE(OpenedNames::Asked("x.Lib"));
  EXPECT_TRUE(OpenedNames::Asked("hidden.Lib"));
  const char* const libs[] = {"Zz10.Scn.Fnt", "x.Lib", kFont, "hidden.Lib"};
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (const char* lib : libs) {
    CHAR ch;
    Texts::Read(R, ch);
    ASSERT_NE(R.lib, nullptr) << lib;
    EXPECT_STREQ(R.lib->name, lib);
  }
  auto* shipped = AS<Fonts::Font>(Objects::ThisLibrary(kFont));
  ASSERT_NE(shipped, nullptr);
  EXPECT_NE(shipped->type, Fonts::SubstituteType);
  // A name a person gives is used as given.
  OpenedNames::Clear();
  Objects::ThisLibrary("/some/dir/y.Lib");
  EXPECT_TRUE(OpenedNames::Asked("/some/dir/y.Lib"));
}

TEST_F(TextFile, ObjectEmbeddedTwiceIsStoredOnce) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Text obj = TextOf("o");
  Texts::WriteObj(W, obj);
  Texts::Write(W, ' ');
  Texts::WriteObj(W, obj);
  Text T = NewText();
  Texts::Append(T, W.buf);
  Stored(T);
  ASSERT_NE(T->objs, nullptr);
  EXPECT_EQ(T->objs->maxref, 1);
  Text U = Opened(TestSupport::ReadFile("Stored.Text"));
  Texts::Finder F;
  Objects::Object a = nullptr, b = nullptr;
  Texts::OpenFinder(F, U, 0);
  Texts::FindObj(F, a);
  Texts::FindObj(F, b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Chars(U, 0, 1), std::string(1, '\0'));
  EXPECT_EQ(Chars(U, 2, 3), std::string(1, '\0'));
}

TEST_F(TextFile, ThreeHundredObjectsStoreAsKindTwo) {
  Text T = ObjectsText(300);
  LONGINT len = 0;
  const std::string bytes = Stored(T, &len);
  EXPECT_EQ(len, static_cast<LONGINT>(bytes.size()));
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(bytes[1], 2);
  LONGINT h = 0;
  for (int i = 0; i < 4; ++i) h |= (static_cast<LONGINT>(static_cast<BYTE>(bytes[2 + i])) << (8 * i));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(static_cast<BYTE>(bytes[h + i]), i % 256) << i;
  // The object numbers follow the library, one INTEGER per object run.
  const std::string tail = bytes.substr(bytes.size() - 600);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(static_cast<BYTE>(tail[2 * i]) | (static_cast<BYTE>(tail[2 * i + 1]) << 8), i);
  }

  Text U = Opened(bytes);
  ASSERT_EQ(U->len, 300);
  Texts::Finder F;
  Texts::OpenFinder(F, U, 0);
  for (int i = 0; i < 300; ++i) {
    Objects::Object obj = nullptr;
    Texts::FindObj(F, obj);
    Text t = AS<Text>(obj);
    ASSERT_NE(t, nullptr) << i;
    EXPECT_EQ(Chars(t), "o" + std::to_string(i));
  }
  Objects::Object end = nullptr;
  Texts::FindObj(F, end);
  EXPECT_TRUE(F.eot);
}

TEST_F(TextFile, DeletedObjectsOfALoadedTextAreRecalledWithTheirObjects) {
  // Objects beyond the first 256 are found through the private library only
  // while their pieces belong to the text; deleting one that was never read
  // and recalling it elsewhere must still give the object.
  Text U = Opened(Stored(ObjectsText(300)));
  Texts::Delete(U, 280, 281);
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  Text V = NewText();
  Texts::Insert(V, 0, B);
  Texts::Finder F;
  Objects::Object obj = nullptr;
  Texts::OpenFinder(F, V, 0);
  Texts::FindObj(F, obj);
  Text t = AS<Text>(obj);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Chars(t), "o280");
}

TEST_F(TextFile, AMissingObjectStaysMissingAfterStoring) {
  // Objects a, b, a stored as numbers 0, 1, 0; the first character is then
  // changed to 2, a number the library does not hold.
  Text a = TextOf("a");
  Text b = TextOf("b");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, a);
  Texts::WriteObj(W, b);
  Texts::WriteObj(W, a);
  Text T = NewText();
  Texts::Append(T, W.buf);
  std::string bytes = Stored(T);
  ASSERT_EQ(bytes[1], 0);
  const LONGINT h = static_cast<BYTE>(bytes[2]);
  ASSERT_EQ(bytes.substr(static_cast<size_t>(h), 3), std::string("\0\1\0", 3));
  bytes[static_cast<size_t>(h)] = 2;
  Text U = Opened(bytes);
  // Storing numbers the objects anew (the missing one, b, a: 0, 1, 2); the
  // missing object must not turn into the one now numbered 2.
  Files::File f = Files::New("");
  LONGINT len = 0;
  Texts::Store(U, f, 0, len);
  Texts::Finder F;
  Objects::Object objs[3] = {};
  Texts::OpenFinder(F, U, 0);
  for (Objects::Object& o : objs) Texts::FindObj(F, o);
  EXPECT_EQ(objs[0], nullptr);
  ASSERT_NE(AS<Text>(objs[1]), nullptr);
  ASSERT_NE(AS<Text>(objs[2]), nullptr);
  EXPECT_EQ(Chars(AS<Text>(objs[1])), "b");
  EXPECT_EQ(Chars(AS<Text>(objs[2])), "a");
}

TEST_F(TextFile, BlockInsideAnotherFileThroughTheHandler) {
  Text T = TextOf("inside");
  Files::File f = Files::New("Outer.Bin");
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::WriteString(r, "head");
  Objects::FileMsg M{};
  M.id = Objects::store;
  M.R = r;
  T->handle(T, M);
  Files::Write(M.R, 'Z');
  Files::Register(f);

  Files::File g = Files::Old("Outer.Bin");
  ASSERT_NE(g, nullptr);
  Objects::FileMsg L{};
  L.id = Objects::load;
  Files::Set(L.R, g, 5);
  Text U = NewText();
  U->handle(U, L);
  EXPECT_EQ(Chars(U), "inside");
  CHAR ch = 0;
  Files::Read(L.R, ch);
  EXPECT_EQ(ch, 'Z');

  // Load reports one byte less than Store: the tag read by the caller.
  LONGINT slen = 0, llen = 0;
  Files::File h = Files::New("");
  Texts::Store(T, h, 3, slen);
  Texts::Load(U, h, 4, llen);
  EXPECT_EQ(llen, slen - 1);
}

TEST_F(TextFile, TextBehindADocumentHeader) {
  const std::string header = B(0xF7) + B(7) + Str("TextDocs.NewDoc") + LE2(0) + LE2(0) +
                             LE2(400) + LE2(300);
  const std::string attachments = B(0xF7) + B(8) + LE4(3) + "abc";
  EXPECT_EQ(Chars(Opened(header + attachments + HelloBlock())), "Hello");
  EXPECT_EQ(Chars(Opened(header + HelloBlock(), "B.Text")), "Hello");
}

TEST_F(TextFile, PlainFilesOpenAsText) {
  const std::string plain = "line one\rline two\n\xF7";
  Text T = Opened(plain);
  EXPECT_EQ(T->len, static_cast<LONGINT>(plain.size()));
  EXPECT_EQ(Chars(T), plain);
  EXPECT_EQ(Pieces(T), 1);
  EXPECT_EQ(T->trailer->next->lib, Fonts::Default);
  EXPECT_EQ(T->trailer->next->col, 15);
  EXPECT_EQ(T->objs, nullptr);

  // A document header in front of something that is not a text block: the
  // whole file, header included, is the text.
  const std::string odd = B(0xF7) + B(7) + Str("X.Y") + LE2(1) + LE2(2) + LE2(3) + LE2(4) + "tail";
  EXPECT_EQ(Chars(Opened(odd, "Odd.Text")), odd);

  EXPECT_EQ(Opened("", "Empty.Text")->len, 0);
  Text missing = NewText();
  Texts::Open(missing, "Missing.Text");
  EXPECT_EQ(missing->len, 0);
  EXPECT_EQ(missing->trailer->next, missing->trailer);
}

TEST_F(TextFile, DamagedBlocksLoadSoundly) {
  const std::string good = HelloBlock();
  struct Damage {
    const char* what;
    std::string bytes;
    std::string chars;  // what the text holds afterwards
  };
  std::string negRun = good;
  negRun.replace(26, 4, LE4(0xFFFFFFFF));
  std::string farHeader = good;
  farHeader.replace(2, 4, LE4(100000));
  std::string tinyHeader = good;
  tinyHeader.replace(2, 4, LE4(3));
  std::string badNumber = good;
  badNumber[6] = 5;
  std::string longRun = good;
  longRun.replace(26, 4, LE4(9));
  std::string shortRun = good;
  shortRun.replace(26, 4, LE4(2));
  std::string manyChars = good;
  manyChars.replace(31, 4, LE4(0x7FFFFFFF));
  const Damage cases[] = {
      {"negative run length", negRun, negRun},
      {"header beyond the file", farHeader, farHeader},
      {"header too short", tinyHeader, tinyHeader},
      {"library number out of order", badNumber, badNumber},
      {"run table cut", good.substr(0, 20), good.substr(0, 20)},
      {"characters cut", good.substr(0, 37), "He"},
      {"run longer than the text", longRun, "Hello"},
      {"run shorter than the text", shortRun, "Hello"},
      {"impossible character count", manyChars, "Hello"},
  };
  int k = 0;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    Text T = Opened(d.bytes, ("Damaged" + std::to_string(k++) + ".Text").c_str());
    EXPECT_EQ(Chars(T), d.chars);
  }
}

TEST_F(TextFile, EmbeddedObjectsWithoutTheirLibraryReadAsNothing) {
  // Kind 0 with an object run but the library missing after the characters.
  const std::string block = B(0xF0) + B(0) + LE4(6 + 7 + 5) + B(0) + B(15) + B(0) + LE4(1) +
                            B(0) + LE4(1) + B(0);
  Text T = Opened(block);
  ASSERT_EQ(T->len, 1);
  Texts::Finder F;
  Objects::Object obj = reinterpret_cast<Objects::Object>(1);
  Texts::OpenFinder(F, T, 0);
  Texts::FindObj(F, obj);
  EXPECT_EQ(obj, nullptr);
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Object);
  EXPECT_EQ(S.obj, nullptr);
}

TEST_F(TextFile, RandomDamageNeverBreaksLoading) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "start ");
  Texts::WriteObj(W, TextOf("inner"));
  Texts::SetColor(W, 4);
  Texts::WriteString(W, " end");
  Text T = NewText();
  Texts::Append(T, W.buf);
  const std::string good = Stored(T);
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < changes; ++k) bad[rng() % bad.size()] = static_cast<char>(rng());
    if (rng() % 4 == 0) bad.resize(rng() % bad.size());
    std::string name = "Fuzz" + std::to_string(round) + ".Text";
    Text U = Opened(bad, name.c_str());
    ASSERT_LE(U->len, static_cast<LONGINT>(bad.size()));
    Texts::Scanner S;
    Texts::OpenScanner(S, U, 0);
    for (int i = 0; i < 50 && !S.eot; ++i) Texts::Scan(S);
    Chars(U);
  }
}

// Six hundred texts open at once, each from a file of its own, in a process
// allowed 256 open files: every one reads its own characters.
TEST_F(TextFile, SixHundredTextsOpenUnderALowFileLimit) {
  for (int i = 0; i < 600; ++i) {
    TestSupport::WriteFile("F" + std::to_string(i) + ".Text", "text number " + std::to_string(i));
  }
  int wrong = TestSupport::InChild([] {
    TestSupport::LimitOpenFiles(256);
    Text* texts = NewArray<Text>(600);
    for (int i = 0; i < 600; ++i) {
      texts[i] = NewText();
      Texts::Open(texts[i], ("F" + std::to_string(i) + ".Text").c_str());
    }
    int bad = 0;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 600; ++i) {
        int k = round == 0 ? i : 599 - i;
        if (Chars(texts[k]) != "text number " + std::to_string(k)) ++bad;
      }
    }
    return std::min(bad, 100);
  });
  EXPECT_EQ(wrong, 0);
}

// Texts inside texts inside texts: loading, storing and copying never go
// deeper than the nesting limit, and what is stored holds no more levels.
class NestedTexts : public TextFile {
 protected:
  void SetUp() override {
    TextFile::SetUp();
    Reports().clear();
    Kernel::report = [](const char* line) { Reports().push_back(line); };
  }
  void TearDown() override {
    Kernel::report = nullptr;
    TextFile::TearDown();
  }
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> r;
    return r;
  }

  // A stored text nesting levels texts, each holding only the next as its
  // one character, the innermost "hi". Library positions are absolute, so
  // each level is laid out where it lands: 44 bytes before the level inside
  // and 14 after it.
  static std::string NestedFile(int levels) {
    const std::string inner = B(0xF0) + B(1) + LE4(35) + B(1) + Str(kFont) + B(15) + B(0) +
                              LE4(2) + B(0) + LE4(2) + "hi";
    const uint32_t total = 58u * static_cast<uint32_t>(levels) + static_cast<uint32_t>(inner.size());
    std::string prefix, suffix;
    for (int k = 0; k < levels; ++k) {
      const uint32_t s = 44u * static_cast<uint32_t>(k);
      const uint32_t innerSize = total - 58u * static_cast<uint32_t>(k) - 58u;
      const uint32_t genTable = s + 44 + innerSize;
      prefix += B(0xF0) + B(0) + LE4(18) + B(0) + B(15) + B(0) + LE4(1) + B(0) + LE4(1) + B(0) +
                B(0xDB) + LE4(0x52454942) + LE4(genTable) + LE4(genTable + 12) + LE2(1) +
                LE4(s + 38) + LE2(0) + LE4(innerSize);
    }
    for (int k = levels - 1; k >= 0; --k) suffix += LE2(1) + Str("Texts.New") + LE2(0x8000);
    return prefix + inner + suffix;
  }

  // The levels of texts below T, each found as the first object of the one above.
  static int Depth(Text T) {
    int d = 0;
    for (;;) {
      Texts::Finder F;
      Objects::Object obj = nullptr;
      Texts::OpenFinder(F, T, 0);
      Texts::FindObj(F, obj);
      Text inner = AS<Text>(obj);
      if (inner == nullptr) return d;
      T = inner;
      ++d;
    }
  }

  static Text Innermost(Text T) {
    for (;;) {
      Texts::Finder F;
      Objects::Object obj = nullptr;
      Texts::OpenFinder(F, T, 0);
      Texts::FindObj(F, obj);
      Text inner = AS<Text>(obj);
      if (inner == nullptr) return T;
      T = inner;
    }
  }

  // T stored in a file of its own and opened again.
  static Text StoredAndOpened(Text T) {
    Files::File f = Files::New("Nested.Text");
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    Files::Register(f);
    Text U = NewText();
    Texts::Open(U, "Nested.Text");
    return U;
  }
};

TEST_F(NestedTexts, TheGeneratedFileReadsAsNestedTexts) {
  Text T = Opened(NestedFile(3), "Three.Text");
  EXPECT_EQ(Depth(T), 3);
  EXPECT_EQ(Chars(Innermost(T)), "hi");
  EXPECT_EQ(NestedFile(20000).size(), 1160037u);
}

TEST_F(NestedTexts, ADeepFileIsStoredDownToTheLimitAndReported) {
  Text T = Opened(NestedFile(20000), "Deep.Text");
  Text U = StoredAndOpened(T);
  const int depth = Depth(U);
  EXPECT_GE(depth, 150);
  EXPECT_LE(depth, Objects::MaxNesting);
  EXPECT_EQ(Reports().size(), 1u);
  // Storing what was read back keeps every level it holds.
  Reports().clear();
  EXPECT_EQ(Depth(StoredAndOpened(U)), depth);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(NestedTexts, ADeepTextBuiltInMemoryIsStoredDownToTheLimit) {
  Text T = TextOf("hi");
  for (int i = 0; i < 5000; ++i) T = TextAround("", T, "");
  // A copy shares the levels below its top; storing it is cut alike.
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  T->handle(T, C);
  ASSERT_NE(AS<Text>(C.obj), nullptr);
  for (Text top : {T, AS<Text>(C.obj)}) {
    Reports().clear();
    Text U = StoredAndOpened(top);
    const int depth = Depth(U);
    EXPECT_GE(depth, 150);
    EXPECT_LE(depth, Objects::MaxNesting);
    EXPECT_EQ(Reports().size(), 1u);
  }
  // Within the limit nothing is left out.
  Text S = TextOf("hi");
  for (int i = 0; i < 100; ++i) S = TextAround("", S, "");
  Reports().clear();
  Text V = StoredAndOpened(S);
  EXPECT_EQ(Depth(V), 100);
  EXPECT_EQ(Chars(Innermost(V)), "hi");
  EXPECT_TRUE(Reports().empty());
}
