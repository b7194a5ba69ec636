// Files and riders: the stored forms of typed values, shared files, and what
// holders of a file read when it is replaced, deleted or renamed.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/FileTimes.hpp"
#include "tests/TestSupport.hpp"
#include "kernel/ByteMap.hpp"
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Writes with fill through a rider into a new registered file and returns its bytes.
template <typename F>
std::string Stored(const char* name, F fill) {
  Files::File f = Files::New(name);
  Files::Rider r{};
  Files::Set(r, f, 0);
  fill(r);
  Files::Register(f);
  EXPECT_TRUE(f->registered);
  return ReadFile(name);
}

class FilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Files::Body();
  }
};

TEST_F(FilesTest, CompactNumbersAreStoredAndReadBack) {
  struct Case {
    LONGINT x;
    const char* hex;
  };
  const Case cases[] = {
      {0, "00"},          {63, "3F"},       {64, "C0 00"},          {127, "FF 00"},
      {128, "80 01"},     {300, "AC 02"},   {-1, "7F"},             {-64, "40"},
      {-65, "BF 7F"},     {-300, "D4 7D"},  {2147483647, "FF FF FF FF 07"},
      {INT32_MIN, "80 80 80 80 78"},
  };
  for (const Case& c : cases) {
    std::string bytes = Stored("num", [&](Files::Rider& r) { Files::WriteNum(r, c.x); });
    EXPECT_EQ(Hex(bytes), c.hex) << c.x;
    Files::File f = Files::Old("num");
    ASSERT_NE(f, nullptr);
    Files::Rider r{};
    Files::Set(r, f, 0);
    LONGINT y = 12345;
    Files::ReadNum(r, y);
    EXPECT_EQ(y, c.x);
    EXPECT_EQ(Files::Pos(r), static_cast<LONGINT>(bytes.size()));
    Files::Close(f);
  }
}

TEST_F(FilesTest, TypedValuesAreLittleEndian) {
  std::string bytes = Stored("values", [](Files::Rider& r) {
    Files::WriteInt(r, -2);
    Files::WriteLInt(r, 0x12345678);
    Files::WriteSet(r, SETOF(0) | SETOF(9) | SETOF(31));
    Files::WriteReal(r, 1.5f);
    Files::WriteLReal(r, -2.0);
    Files::WriteBool(r, true);
    Files::WriteBool(r, false);
    Files::WriteSInt(r, -3);
    Files::WriteString(r, "Hi");
  });
  EXPECT_EQ(Hex(bytes),
            "FE FF 78 56 34 12 01 02 00 80 00 00 C0 3F 00 00 00 00 00 00 00 C0 01 00 FD 48 69 00");

  Files::File f = Files::Old("values");
  Files::Rider r{};
  Files::Set(r, f, 0);
  INTEGER i;
  LONGINT l;
  SET s;
  REAL x;
  LONGREAL y;
  BOOLEAN b1, b2;
  SHORTINT si;
  char str[8];
  Files::ReadInt(r, i);
  Files::ReadLInt(r, l);
  Files::ReadSet(r, s);
  Files::ReadReal(r, x);
  Files::ReadLReal(r, y);
  Files::ReadBool(r, b1);
  Files::ReadBool(r, b2);
  Files::ReadSInt(r, si);
  Files::ReadString(r, str);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(l, 0x12345678);
  EXPECT_EQ(s, SETOF(0) | SETOF(9) | SETOF(31));
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0);
  EXPECT_TRUE(b1);
  EXPECT_FALSE(b2);
  EXPECT_EQ(si, -3);
  EXPECT_STREQ(str, "Hi");
  EXPECT_FALSE(r.eof);
  CHAR ch = 'z';
  Files::Read(r, ch);
  EXPECT_EQ(ch, 0);
  EXPECT_TRUE(r.eof);
  EXPECT_EQ(r.res, 1);
}

TEST_F(FilesTest, AnyNonZeroByteReadsAsTrue) {
  WriteFile("b", std::string("\x02", 1));
  Files::Rider r{};
  Files::Set(r, Files::Old("b"), 0);
  BOOLEAN b = false;
  Files::ReadBool(r, b);
  EXPECT_TRUE(b);
}

TEST_F(FilesTest, ShortReadsFillFromTheLowestByte) {
  WriteFile("two", std::string("\x01\x02", 2));
  Files::Rider r{};
  Files::Set(r, Files::Old("two"), 0);
  LONGINT x = -1;
  Files::ReadLInt(r, x);
  EXPECT_EQ(x, 513);
  EXPECT_TRUE(r.eof);
  EXPECT_EQ(r.res, 1);
}

TEST_F(FilesTest, StringsWithoutTerminatorAndTooLongForTheArray) {
  const char abc[3] = {'a', 'b', 'c'};
  std::string bytes = Stored("s", [&](Files::Rider& r) {
    Files::WriteString(r, abc);
    Files::WriteChar(r, 'z');
  });
  EXPECT_EQ(Hex(bytes), "61 62 63 00 7A");
  Files::Rider r{};
  Files::Set(r, Files::Old("s"), 0);
  char two[2];
  Files::ReadString(r, two);
  EXPECT_STREQ(two, "a");
  EXPECT_EQ(Files::Pos(r), 4);
}

TEST_F(FilesTest, AStringCutAtTheEndOfTheFileStops) {
  WriteFile("t", "abcdefgh");
  Files::Rider r{};
  Files::Set(r, Files::Old("t"), 0);
  char s[4];
  Files::ReadString(r, s);
  EXPECT_STREQ(s, "abc");
  EXPECT_TRUE(r.eof);
}

TEST_F(FilesTest, ReadingBeyondTheEndAndOnClosedFilesFails) {
  WriteFile("f", "xyz");
  Files::File f = Files::Old("f");
  Files::Rider r{};
  Files::Set(r, f, 10);
  CHAR ch = 'q';
  Files::Read(r, ch);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(r.res, 1);
  EXPECT_EQ(Files::Pos(r), 10);

  Files::Set(r, f, 1);
  Files::Read(r, ch);
  EXPECT_EQ(ch, 'y');
  Files::Close(f);
  EXPECT_EQ(f->handle, -1);
  Files::Read(r, ch);
  EXPECT_EQ(r.res, 1);
  Files::Write(r, 'a');
  EXPECT_NE(r.res, 0);
  EXPECT_EQ(ReadFile("f"), "xyz");
}

TEST_F(FilesTest, FailedSeeksCountTheBytesNotWritten) {
  Files::File f = Files::New("w");
  Files::Rider r{};
  Files::Set(r, f, -1);
  for (int i = 0; i < 3; ++i) Files::Write(r, 'a');
  EXPECT_EQ(r.res, 3);
  EXPECT_FALSE(f->modified);
}

TEST_F(FilesTest, ReadBytesStopsAfterTheFirstFailedByte) {
  WriteFile("blk", "0123456789");
  Files::Rider r{};
  Files::Set(r, Files::Old("blk"), 7);
  char buf[6] = {'-', '-', '-', '-', '-', '-'};
  Files::ReadBytes(r, buf, 6);
  EXPECT_EQ(std::string(buf, 6), std::string("789\0--", 6));
  EXPECT_EQ(r.res, 1);
  EXPECT_EQ(Files::Pos(r), 10);
}

TEST_F(FilesTest, RidersOnOneFileInterleave) {
  Files::File f = Files::New("mix");
  Files::Rider w{}, rd{};
  Files::Set(w, f, 0);
  for (int i = 0; i < 10000; ++i) Files::Write(w, static_cast<CHAR>(i));
  Files::Set(rd, f, 5000);
  CHAR ch;
  Files::Read(rd, ch);
  EXPECT_EQ(ORD(ch), 5000 & 255);
  // Writing inside what the reader has already looked at.
  Files::Set(w, f, 5001);
  Files::Write(w, 'X');
  Files::Read(rd, ch);
  EXPECT_EQ(ch, 'X');
  Files::Set(w, f, 10000);
  Files::Write(w, 'E');
  Files::Set(rd, f, 9999);
  Files::Read(rd, ch);
  Files::Read(rd, ch);
  EXPECT_EQ(ch, 'E');
  EXPECT_EQ(Files::Length(f), 10001);
}

TEST_F(FilesTest, OldSharesOneFilePerName) {
  WriteFile("a", "1");
  WriteFile("b", "2");
  Files::File a1 = Files::Old("a");
  Files::File b1 = Files::Old("b");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(Files::Old("a"), a1);
  EXPECT_EQ(Files::root, b1);
  EXPECT_TRUE(a1->registered);
  // Closing the newest, then the oldest, takes each out of the list.
  Files::Close(b1);
  Files::File b2 = Files::Old("b");
  EXPECT_NE(b2, b1);
  Files::Close(a1);
  EXPECT_NE(Files::Old("a"), a1);
  EXPECT_EQ(Files::Old("missing"), nullptr);
}

TEST_F(FilesTest, NewFilesAppearOnlyWhenRegistered) {
  Files::File f = Files::New("n");
  EXPECT_FALSE(f->registered);
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::WriteString(r, "data");
  EXPECT_TRUE(f->modified);
  EXPECT_EQ(Files::Old("n"), nullptr);
  Files::Register(f);
  EXPECT_TRUE(f->registered);
  EXPECT_EQ(f->handle, -1);
  EXPECT_EQ(ReadFile("n"), std::string("data\0", 5));

  Files::File g = Files::New("gone");
  Files::Set(r, g, 0);
  Files::Write(r, 'x');
  Files::Close(g);
  EXPECT_EQ(Files::Old("gone"), nullptr);
}

TEST_F(FilesTest, AWrittenOldFileIsSavedWhenClosed) {
  WriteFile("o", "abc");
  Files::File f = Files::Old("o");
  Files::Rider r{};
  Files::Set(r, f, 3);
  Files::Write(r, 'd');
  Files::Close(f);
  EXPECT_EQ(ReadFile("o"), "abcd");
}

TEST_F(FilesTest, FailedRegistrationsLeaveTheOldFile) {
  WriteFile("keep", "old");
  // A name that does not fit into the file's name is never saved under the cut name.
  std::string longName(70, 'k');
  std::string cutName(63, 'k');
  WriteFile(cutName, "other");
  Files::File f = Files::New(longName.c_str());
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::Write(r, 'x');
  Files::Register(f);
  EXPECT_FALSE(f->registered);
  EXPECT_EQ(ReadFile(cutName), "other");
  EXPECT_EQ(Files::Old(longName.c_str()), nullptr);

  // Names as long as document names are kept whole.
  std::string docName = std::string(55, 'd') + ".Panel";
  Files::File doc = Files::New(docName.c_str());
  Files::Register(doc);
  EXPECT_TRUE(doc->registered);
  EXPECT_EQ(Files::Old(docName.c_str()), Files::root);
  char back[64];
  Files::GetName(Files::root, back);
  EXPECT_EQ(back, docName);

  Files::File e = Files::New("");
  Files::Register(e);
  EXPECT_FALSE(e->registered);
  EXPECT_EQ(ReadFile("keep"), "old");
}

TEST_F(FilesTest, ReplacingAFileKeepsWhatHoldersRead) {
  WriteFile("r", "old!");
  Files::File held = Files::Old("r");
  Files::Rider hr{};
  Files::Set(hr, held, 0);

  Files::File repl = Files::New("r");
  Files::Rider w{};
  Files::Set(w, repl, 0);
  Files::WriteString(w, "new");
  Files::Register(repl);
  EXPECT_EQ(ReadFile("r"), std::string("new\0", 4));

  char s[8];
  Files::ReadFixString(hr, s, 4);
  EXPECT_EQ(std::string(s, 4), "old!");
  // The new file is found by name, and the old one, written and closed, does
  // not come back over it.
  Files::File now = Files::Old("r");
  EXPECT_NE(now, held);
  Files::Set(hr, held, 0);
  Files::Write(hr, 'X');
  Files::Close(held);
  EXPECT_EQ(ReadFile("r"), std::string("new\0", 4));
}

TEST_F(FilesTest, ADeletedFileDoesNotComeBack) {
  WriteFile("d", "abc");
  Files::File f = Files::Old("d");
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::Write(r, 'X');
  INTEGER res = -1;
  Files::Delete("d", res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Files::Old("d"), nullptr);
  // The holder still reads its bytes.
  CHAR ch;
  Files::Read(r, ch);
  EXPECT_EQ(ch, 'b');
  Files::Close(f);
  EXPECT_EQ(Files::Old("d"), nullptr);

  Files::Delete("d", res);
  EXPECT_EQ(res, 1);
}

// A file that is there but that the host will not open (here: no descriptor
// is left) is not found, and that is reported, so that no one takes it for a
// new empty file of that name.
TEST_F(FilesTest, AFileTheHostCannotOpenIsReportedAndNotFound) {
  WriteFile("there", "bytes");
  int code = TestSupport::InChild([] {
    TestSupport::LimitOpenFiles(3);
    static std::string reported;
    Kernel::report = [](const char* line) { reported += line; };
    if (Files::Old("there") != nullptr) return 1;
    if (reported != "there cannot be opened") return 2;
    Kernel::report = nullptr;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // With descriptors to spare it opens as ever.
  EXPECT_NE(Files::Old("there"), nullptr);
}

TEST_F(FilesTest, RenameMovesAListedFile) {
  WriteFile("x", "1");
  Files::File f = Files::Old("x");
  INTEGER res = -1;
  Files::Rename("x", "y", res);
  EXPECT_EQ(res, 0);
  char name[32];
  Files::GetName(f, name);
  EXPECT_STREQ(name, "y");
  EXPECT_EQ(Files::Old("y"), f);
  EXPECT_EQ(Files::Old("x"), nullptr);
  Files::Rename("x", "z", res);
  EXPECT_EQ(res, 1);
}

// Another program changes a file while this one holds it: the name then
// leads to the other program's bytes, and Old opens them afresh; the holder
// keeps what it read where the host keeps the old bytes for it.
TEST_F(FilesTest, AFileChangedByAnotherProgramIsOpenedAfresh) {
  struct Case {
    const char* what;
    void (*change)();
    const char* now;  // what Old finds afterwards; nullptr: no file
    const char* held;  // what the holder reads afterwards; nullptr: not looked at
  } cases[] = {
      {"unchanged", [] {}, "old!", "old!"},
      {"replaced by a rename",
       [] {
         WriteFile("h.new", "newer");
         ASSERT_EQ(std::rename("h.new", "h"), 0);
       },
       "newer", "old!"},
      {"rewritten in place", [] { WriteFile("h", "newer"); }, "newer", nullptr},
      {"touched, same size",
       [] {
         WriteFile("h", "new!");
         SetFileTime("h", 2000, 1, 1, 0, 0, 0);
       },
       "new!", nullptr},
      {"removed", [] { ASSERT_EQ(std::remove("h"), 0); }, nullptr, "old!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("h", "old!");
    SetFileTime("h", 2001, 1, 1, 0, 0, 0);
    Files::File held = Files::Old("h");
    ASSERT_NE(held, nullptr);
    c.change();
    Files::File now = Files::Old("h");
    char s[8] = {};
    Files::Rider r{};
    if (c.now == nullptr) {
      EXPECT_EQ(now, nullptr);
    } else {
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now == held, std::string(c.what) == "unchanged");
      EXPECT_EQ(Files::Old("h"), now);
      Files::Set(r, now, 0);
      Files::ReadFixString(r, s, Files::Length(now));
      EXPECT_EQ(std::string(s), c.now);
    }
    if (c.held != nullptr) {
      Files::Set(r, held, 0);
      Files::ReadFixString(r, s, 4);
      EXPECT_EQ(std::string(s, 4), c.held);
    }
    Files::Close(held);
    if (now != nullptr) Files::Close(now);
  }
  // A held file written by this program is shared as before, whatever the
  // host's time says, and closing it saves it.
  WriteFile("w", "abc");
  Files::File w = Files::Old("w");
  Files::Rider r{};
  Files::Set(r, w, 3);
  Files::Write(r, 'd');
  SetFileTime("w", 2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(Files::Old("w"), w);
  Files::Close(w);
  EXPECT_EQ(ReadFile("w"), "abcd");
}

// Storing over a file keeps its old version as a backup: renamed while the new
// file is written, the old file stays under its name until the new one takes
// it, so a store that never completes loses nothing.
TEST_F(FilesTest, BackupBeforeRegistration) {
  WriteFile("Doc.Text", "version 1");
  Files::File f = Files::New("Doc.Text");
  INTEGER res = -1;
  Files::Rename("Doc.Text", "Doc.Text.Bak", res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(ReadFile("Doc.Text"), "version 1");
  EXPECT_EQ(ReadFile("Doc.Text.Bak"), "version 1");
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::WriteFixString(r, "version 2", 9);
  Files::Register(f);
  EXPECT_EQ(ReadFile("Doc.Text"), "version 2");
  EXPECT_EQ(ReadFile("Doc.Text.Bak"), "version 1");

  // A store that is abandoned leaves the file as it was.
  Files::File g = Files::New("Doc.Text");
  Files::Rename("Doc.Text", "Doc.Text.Bak", res);
  EXPECT_EQ(res, 0);
  Files::Close(g);
  EXPECT_EQ(ReadFile("Doc.Text"), "version 2");

  // No old file: nothing to back up.
  Files::File h = Files::New("First.Text");
  Files::Rename("First.Text", "First.Text.Bak", res);
  EXPECT_EQ(res, 1);
  Files::Register(h);
  EXPECT_EQ(Files::Old("First.Text.Bak"), nullptr);
}

TEST_F(FilesTest, DatesAreOnlySetBySetDate) {
  WriteFile("dt", "");
  Files::File f = Files::Old("dt");
  LONGINT t = -1, d = -1;
  Files::GetDate(f, t, d);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(d, 0);
  Files::SetDate(f, 5, 6);
  Files::GetDate(f, t, d);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(d, 6);
  EXPECT_EQ(Files::Length(f), 0);
}

}  // namespace

namespace {

// A conversion as plain files are opened with: line feeds become returns, or
// are dropped; bytes from 80X on become others.
Files::ByteMap PlainMap(bool dropLf) {
  Files::ByteMap map;
  for (int c = 0; c < 256; ++c) {
    map.to[c] = BYTE(c < 0x80 ? c : 0xFF - c);
    map.drop[c] = false;
  }
  map.eol = 0x0A;
  map.to[0x0A] = 0x0D;
  map.drop[0x0A] = dropLf;
  map.Check();
  return map;
}

std::string ConvertedRef(const std::string& bytes, const Files::ByteMap& map) {
  std::string out;
  for (unsigned char b : bytes) {
    if (!map.drop[b]) out += char(map.to[b]);
  }
  return out;
}

}  // namespace

// A converted file reads, at any position and in pieces of any size, what
// converting the whole host file gives there: across its index steps, after
// long runs without a line feed and dense runs of them, read forwards,
// backwards and by jumps; it is never written, saved or listed, and it keeps
// its bytes when the host file is replaced.
TEST_F(FilesTest, ConvertedFilesReadWhatConvertingGives) {
  std::string big;
  for (uint32_t x = 7; big.size() < 600000;) {
    x = x * 1103515245u + 12345u;
    switch ((x >> 28) % 4) {
      case 0: big.append(70000 + (x >> 8) % 9000, char('a' + (x >> 12) % 26)); break;  // past an index step
      case 1: big.append((x >> 8) % 300, '\n'); break;
      default:
        for (int k = (x >> 8) % 200; k > 0; --k) {
          x = x * 1103515245u + 12345u;
          big += "ab\ncd\r\xE9\x1A\n\n"[(x >> 16) % 10];
        }
    }
  }
  const std::string files[] = {"", "\n", "\n\n\n", "x", "\nx\n", std::string(200000, '\n') + "end", big};
  for (bool dropLf : {true, false}) {
    const Files::ByteMap map = PlainMap(dropLf);
    for (const std::string& bytes : files) {
      SCOPED_TRACE(std::to_string(bytes.size()) + (dropLf ? " dropped" : " kept"));
      WriteFile("Plain", bytes);
      Files::File f = Files::OldConverted("Plain", map);
      ASSERT_NE(f, nullptr);
      const std::string want = ConvertedRef(bytes, map);
      ASSERT_EQ(Files::Length(f), LONGINT(want.size()));
      // Whole, in one read and byte by byte.
      std::string got(want.size() + 5, '?');
      Files::Rider r{};
      Files::Set(r, f, 0);
      Files::ReadBytes(r, got.data(), LONGINT(want.size()));
      got.resize(want.size());
      EXPECT_TRUE(got == want);
      Files::Set(r, f, 0);
      std::string byByte;
      CHAR ch = 0;
      for (Files::Read(r, ch); !r.eof; Files::Read(r, ch)) byByte += char(ch);
      EXPECT_TRUE(byByte == want);
      // Pieces at jumps and backwards.
      uint32_t x = 99;
      for (int k = 0; k < 200 && !want.empty(); ++k) {
        x = x * 1103515245u + 12345u;
        LONGINT pos = k < 100 ? LONGINT((x >> 4) % want.size()) : LONGINT(want.size() - 1 - (k - 100) * 997 % want.size());
        LONGINT n = LONGINT((x >> 12) % (k % 3 == 0 ? 150000 : 50));
        std::string piece(size_t(n), '?');
        Files::Set(r, f, pos);
        Files::ReadBytes(r, piece.data(), n);
        LONGINT have = std::min<LONGINT>(n, LONGINT(want.size()) - pos);
        ASSERT_TRUE(piece.substr(0, size_t(have)) == want.substr(size_t(pos), size_t(have))) << pos << " " << n;
        EXPECT_EQ(Files::Pos(r), pos + have);
      }
    }
  }
  // Never written, saved or listed; the host file replaced, it keeps its bytes.
  WriteFile("Plain", "one\ntwo\n");
  Files::File f = Files::OldConverted("Plain", PlainMap(false));
  ASSERT_NE(f, nullptr);
  Files::Rider w{};
  Files::Set(w, f, 0);
  Files::Write(w, 'X');
  EXPECT_NE(w.res, 0);
  Files::WriteBytes(w, "XYZ", 3);
  EXPECT_NE(w.res, 0);
  EXPECT_NE(Files::Old("Plain"), f);
  Files::Register(f);
  EXPECT_FALSE(f->registered);
  EXPECT_EQ(ReadFile("Plain"), "one\ntwo\n");
  Files::File g = Files::OldConverted("Plain", PlainMap(true));
  WriteFile("Other", "replaced");
  ASSERT_EQ(std::rename("Other", "Plain"), 0);
  std::string got(6, '?');
  Files::Rider r{};
  Files::Set(r, g, 0);
  Files::ReadBytes(r, got.data(), 6);
  EXPECT_EQ(got, "onetwo");
  // What a view cannot give, and names that name no file.
  Files::ByteMap dropsOther = PlainMap(false);
  dropsOther.drop[int('a')] = true;
  EXPECT_EQ(Files::OldConverted("Plain", dropsOther), nullptr);
  EXPECT_EQ(Files::OldConverted("Missing", PlainMap(true)), nullptr);
  EXPECT_EQ(Files::OldConverted("", PlainMap(true)), nullptr);
}
