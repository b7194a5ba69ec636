// Files and directory listing of the platform layer.
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "kernel/QyxPal.hpp"

namespace {

class PalFilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    QyxPal::Body();
  }
  int NewWith(const std::string& bytes) {
    int h = QyxPal::file_new();
    for (char c : bytes) QyxPal::file_write_byte(h, static_cast<unsigned char>(c));
    return h;
  }
  std::string ReadAll(int h) {
    std::string s;
    QyxPal::file_seek(h, 0);
    while (!QyxPal::file_eof(h)) s += static_cast<char>(QyxPal::file_read_byte(h));
    return s;
  }
  // Opens and reads more files than descriptors are kept for, so that the
  // files opened before them give theirs back; the handles, to be freed.
  std::vector<int> UseManyOthers() {
    std::vector<int> others;
    for (int i = 0; i < 300; ++i) {
      std::string name = "o" + std::to_string(i);
      TestSupport::WriteFile(name, "x");
      others.push_back(QyxPal::file_open(name.c_str()));
      ReadAll(others.back());
    }
    return others;
  }
};

TEST_F(PalFilesTest, NewFilesAppearOnlyWhenSaved) {
  int h = NewWith("hello");
  EXPECT_EQ(QyxPal::file_length(h), 5);
  EXPECT_FALSE(QyxPal::file_exists("a.Text"));
  QyxPal::file_free(h);
  EXPECT_EQ(QyxPal::file_list(), 0);
  h = NewWith("hello");
  ASSERT_TRUE(QyxPal::file_save("a.Text", h));
  EXPECT_EQ(TestSupport::ReadFile("a.Text"), "hello");
  // The handle stays open on the saved file.
  QyxPal::file_seek(h, 5);
  QyxPal::file_write_byte(h, '!');
  QyxPal::file_free(h);
  EXPECT_EQ(TestSupport::ReadFile("a.Text"), "hello!");
  EXPECT_EQ(QyxPal::file_list(), 1);  // no temporaries left behind
}

TEST_F(PalFilesTest, ReplacedAndDeletedFilesKeepTheirBytesForHolders) {
  TestSupport::WriteFile("f", "old bytes");
  int reader = QyxPal::file_open("f");
  ASSERT_GE(reader, 0);
  int h = NewWith("new");
  ASSERT_TRUE(QyxPal::file_save("f", h));
  EXPECT_EQ(ReadAll(reader), "old bytes");
  int fresh = QyxPal::file_open("f");
  EXPECT_EQ(ReadAll(fresh), "new");
  ASSERT_TRUE(QyxPal::file_remove("f"));
  EXPECT_FALSE(QyxPal::file_exists("f"));
  EXPECT_EQ(ReadAll(fresh), "new");
  QyxPal::file_free(fresh);
  QyxPal::file_free(reader);
  QyxPal::file_free(h);
  EXPECT_FALSE(QyxPal::file_exists("f"));  // closing does not bring it back
}

TEST_F(PalFilesTest, SeekPastEndAndLargeFiles) {
  int h = QyxPal::file_new();
  QyxPal::file_seek(h, 3);
  QyxPal::file_write_byte(h, 'x');
  EXPECT_EQ(QyxPal::file_length(h), 4);
  EXPECT_EQ(ReadAll(h), std::string("\0\0\0x", 4));
  // Across buffer boundaries, overwriting in the middle.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>(i * 7);
  int b = NewWith(big);
  QyxPal::file_seek(b, 100000);
  QyxPal::file_write_byte(b, 'Z');
  big[100000] = 'Z';
  ASSERT_TRUE(QyxPal::file_save("big", b));
  EXPECT_EQ(ReadAll(b), big);
  EXPECT_EQ(TestSupport::ReadFile("big"), big);
}

TEST_F(PalFilesTest, ManyScratchFilesHoldNoHostHandles) {
  // Writers make a new file each; a long session makes many of them.
  std::vector<int> handles;
  for (int i = 0; i < 30000; ++i) {
    int h = QyxPal::file_new();
    ASSERT_GE(h, 0) << i;
    ASSERT_TRUE(QyxPal::file_write_byte(h, 'a' + i % 26)) << i;
    handles.push_back(h);
  }
  QyxPal::file_seek(handles[29999], 0);
  EXPECT_EQ(QyxPal::file_read_byte(handles[29999]), 'a' + 29999 % 26);
  for (int h : handles) QyxPal::file_free(h);
  EXPECT_EQ(QyxPal::file_list(), 0);
}

TEST_F(PalFilesTest, LargeNewFilesMoveToDiskAndSaveWhole) {
  std::string big;
  for (int i = 0; i < 9 * 1024 * 1024; ++i) big += static_cast<char>(i % 251);
  int h = NewWith(big);
  EXPECT_EQ(QyxPal::file_length(h), static_cast<int>(big.size()));
  EXPECT_EQ(QyxPal::file_list(), 0);  // the moved bytes are in an unlinked file
  // Saved over a file that is being read: the reader keeps the old bytes.
  TestSupport::WriteFile("big.bin", "old bytes");
  int reader = QyxPal::file_open("big.bin");
  ASSERT_TRUE(QyxPal::file_save("big.bin", h));
  EXPECT_TRUE(TestSupport::ReadFile("big.bin") == big);
  EXPECT_EQ(ReadAll(reader), "old bytes");
  // The handle now refers to the saved file, written as it is; saved again
  // under another name, the bytes are there too.
  QyxPal::file_seek(h, 0);
  QyxPal::file_write_byte(h, 'S');
  ASSERT_TRUE(QyxPal::file_save("copy.bin", h));
  QyxPal::file_free(h);
  big[0] = 'S';
  EXPECT_TRUE(TestSupport::ReadFile("copy.bin") == big);
  EXPECT_EQ(TestSupport::ReadFile("big.bin").size(), big.size());
  QyxPal::file_free(reader);
}

// Block writes leave the same bytes as byte writes, wherever they fall: in a
// file in memory, in a saved file across its buffer window, past the end and
// into the move of a growing file to disk.
TEST_F(PalFilesTest, BlockWritesMatchByteWrites) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 13);
  auto block = [](int h, const std::string& s) {
    return QyxPal::file_write_block(h, reinterpret_cast<const unsigned char*>(s.data()),
                                    static_cast<int>(s.size()));
  };
  ASSERT_NE(QyxPal::file_write_block, nullptr);
  struct Step {
    int pos;
    std::string bytes;
  };
  const Step steps[] = {{0, big}, {5, "hello"}, {65530, std::string(20, 'x')},
                        {299990, std::string(40, 'e')}, {400000, "gap"}, {131072, big},
                        {1000, std::string(9 << 20, 'm')}, {17, "after the move"}};
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved" : "in memory");
    int byBlock = QyxPal::file_new(), byByte = QyxPal::file_new();
    if (saved) {
      ASSERT_TRUE(QyxPal::file_save("block", byBlock));
      ASSERT_TRUE(QyxPal::file_save("byte", byByte));
    }
    for (const Step& s : steps) {
      QyxPal::file_seek(byBlock, s.pos);
      EXPECT_EQ(block(byBlock, s.bytes), static_cast<int>(s.bytes.size())) << s.pos;
      EXPECT_EQ(QyxPal::file_pos(byBlock), s.pos + static_cast<int>(s.bytes.size()));
      QyxPal::file_seek(byByte, s.pos);
      for (char c : s.bytes) QyxPal::file_write_byte(byByte, static_cast<unsigned char>(c));
    }
    EXPECT_EQ(QyxPal::file_length(byBlock), QyxPal::file_length(byByte));
    std::string want = ReadAll(byByte);
    EXPECT_TRUE(ReadAll(byBlock) == want);
    if (saved) {
      QyxPal::file_free(byBlock);
      EXPECT_TRUE(TestSupport::ReadFile("block") == want);
    }
  }
  // A file read only and a bad handle take nothing.
  int ro = QyxPal::file_open("Pal.so");
  EXPECT_EQ(block(ro, "x"), 0);
  EXPECT_EQ(block(12345, "x"), 0);
  EXPECT_EQ(QyxPal::file_write_block(QyxPal::file_new(), nullptr, 3), 0);
}

// Block writes and reads mixed at scattered places, as a store of pages
// does them, leave the bytes of a plain model of the file: a write that
// moves the window of a host file starts it at the write without reading
// what it overwrites, and what the window held before reaches the file; in
// a file in memory, one moved to disk and a saved one.
TEST_F(PalFilesTest, ScatteredBlockWritesAndReadsMatchAModel) {
  struct Op {
    int pos, n;
    bool write;
  };
  const Op ops[] = {{0, 200000, true},     {100000, 2027, true}, {3000, 100, true},
                    {150000, 2027, true},   {65530, 12, true},    {101000, 3000, false},
                    {2000, 70000, true},    {100500, 6, true},    {120000, 1, true},
                    {30000, 40000, true},   {140000, 9000, true}, {230000, 8192, true},
                    {99000, 4000, false},   {65536, 3, false},    {250000, 10, true},
                    {240000, 20000, false}, {180000, 2027, true}, {100400, 300, false},
                    {0, 300000, false}};
  for (int start : {0, 9 << 20}) {
    for (bool saved : {false, true}) {
      SCOPED_TRACE(std::to_string(start) + (saved ? " saved" : ""));
      int h = QyxPal::file_new();
      std::string model;
      if (start > 0) {
        model.assign(static_cast<size_t>(start), 'z');
        QyxPal::file_write_block(h, reinterpret_cast<const unsigned char*>(model.data()), start);
      }
      if (saved) {
        ASSERT_TRUE(QyxPal::file_save("pages", h));
      }
      int k = 0;
      for (const Op& op : ops) {
        const size_t at = static_cast<size_t>(start + op.pos), n = static_cast<size_t>(op.n);
        QyxPal::file_seek(h, static_cast<int>(at));
        if (op.write) {
          std::string bytes;
          for (size_t i = 0; i < n; ++i) bytes += static_cast<char>('a' + (k + i) % 26);
          ++k;
          ASSERT_EQ(QyxPal::file_write_block(h, reinterpret_cast<const unsigned char*>(bytes.data()), op.n), op.n);
          if (model.size() < at + n) model.resize(at + n, '\0');  // a gap reads as zeros
          model.replace(at, n, bytes);
        } else {
          std::string got(n, '?');
          int r = QyxPal::file_read_block(h, reinterpret_cast<unsigned char*>(got.data()), op.n);
          got.resize(static_cast<size_t>(std::max(r, 0)));
          EXPECT_TRUE(got == model.substr(std::min(at, model.size()), n)) << op.pos;
        }
      }
      EXPECT_EQ(QyxPal::file_length(h), static_cast<int>(model.size()));
      EXPECT_TRUE(ReadAll(h) == model);
      if (saved) {
        QyxPal::file_free(h);
        EXPECT_TRUE(TestSupport::ReadFile("pages") == model);
      }
    }
  }
}

// Block reads give what byte reads give, in pieces of any size: through the
// window, past it straight from the host file, and over bytes just written
// that are still in the window; in a file in memory, on disk and saved.
TEST_F(PalFilesTest, BlockReadsMatchByteReads) {
  std::string big;
  for (int i = 0; i < (9 << 20) + 5; ++i) big += static_cast<char>(i * 31 + i / 977);
  for (size_t size : {size_t(300000), big.size()}) {
    for (bool saved : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (saved ? " saved" : ""));
      std::string want = big.substr(0, size);
      int h = NewWith(want);
      if (saved) {
        ASSERT_TRUE(QyxPal::file_save("read", h));
      }
      struct Read {
        int pos, n;
      } reads[] = {{0, 70003}, {69990, 1 << 16}, {70001, 1 << 17}, {5, 1 << 20}, {0, int(size) + 10}};
      int k = 0;
      for (const Read& r : reads) {
        // Bytes written just before, still in the window of a host file.
        std::string mark = "written" + std::to_string(k++);
        QyxPal::file_seek(h, 70000);
        for (char c : mark) QyxPal::file_write_byte(h, static_cast<unsigned char>(c));
        want.replace(70000, mark.size(), mark);
        std::string got(static_cast<size_t>(r.n), '?');
        QyxPal::file_seek(h, r.pos);
        int n = QyxPal::file_read_block(h, reinterpret_cast<unsigned char*>(got.data()), r.n);
        got.resize(static_cast<size_t>(std::max(n, 0)));
        EXPECT_TRUE(got == want.substr(static_cast<size_t>(r.pos), static_cast<size_t>(r.n))) << r.pos << " " << r.n;
        EXPECT_EQ(QyxPal::file_pos(h), r.pos + n);
      }
      EXPECT_TRUE(ReadAll(h) == want);
      QyxPal::file_free(h);
    }
  }
}

// The host descriptors this process holds now.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Far more files open at once than descriptors are kept for them: the
// descriptors (and buffers) of the files used least recently are given back
// and taken again on the next read, and every file reads its own bytes, also
// one whose name was replaced, deleted or renamed over by this program while
// its descriptor was given back.
TEST_F(PalFilesTest, ManyOpenFilesShareABoundedPoolOfDescriptors) {
  const int n = 600;
  const int before = OpenDescriptors();
  std::vector<int> hs;
  for (int i = 0; i < n; ++i) {
    std::string name = "f" + std::to_string(i);
    TestSupport::WriteFile(name, "bytes of " + name);
    hs.push_back(QyxPal::file_open(name.c_str()));
    ASSERT_GE(hs.back(), 0) << i;
    EXPECT_EQ(ReadAll(hs.back()), "bytes of " + name);
  }
  EXPECT_LE(OpenDescriptors() - before, 257);
  // f0 to f3 were used longest ago: their descriptors are closed now.
  int repl = NewWith("new f0");
  ASSERT_TRUE(QyxPal::file_save("f0", repl));
  ASSERT_TRUE(QyxPal::file_remove("f1"));
  ASSERT_TRUE(QyxPal::file_rename("f3", "f2"));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(ReadAll(hs[i]), "bytes of f" + std::to_string(i)) << i;
  }
  EXPECT_EQ(ReadAll(repl), "new f0");
  EXPECT_EQ(TestSupport::ReadFile("f0"), "new f0");
  EXPECT_FALSE(QyxPal::file_exists("f1"));
  EXPECT_FALSE(QyxPal::file_exists("f3"));
  // Written through a handle whose descriptor comes and goes, saved whole.
  QyxPal::file_seek(hs[3], 0);
  QyxPal::file_write_byte(hs[3], 'B');
  std::vector<int> others = UseManyOthers();
  EXPECT_EQ(TestSupport::ReadFile("f2"), "Bytes of f3");
  EXPECT_LE(OpenDescriptors() - before, 257 + 3);
  for (int h : hs) QyxPal::file_free(h);
  for (int h : others) QyxPal::file_free(h);
  QyxPal::file_free(repl);
  EXPECT_LE(OpenDescriptors(), before + 1);
}

// A file given back its descriptor whose name another program then used for
// other bytes, or removed, reads its own bytes, never the other file's; it is
// written no more, but saving it under a name saves its own bytes.
TEST_F(PalFilesTest, AFileReplacedOrRemovedByAnotherProgramKeepsItsBytes) {
  for (bool remove : {false, true}) {
    TestSupport::WriteFile("outside", "mine");
    int h = QyxPal::file_open("outside");
    ASSERT_GE(h, 0);
    std::vector<int> others = UseManyOthers();
    if (remove) {
      ASSERT_EQ(unlink("outside"), 0);
    } else {
      TestSupport::WriteFile("outside.tmp", "theirs");
      ASSERT_EQ(rename("outside.tmp", "outside"), 0);
    }
    EXPECT_EQ(ReadAll(h), "mine");
    QyxPal::file_seek(h, 1);
    unsigned char buf[8];
    EXPECT_EQ(QyxPal::file_read_block(h, buf, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "ine");
    EXPECT_EQ(QyxPal::file_write_byte(h, 'X'), 0);
    EXPECT_EQ(TestSupport::ReadFile("outside"), remove ? "" : "theirs");
    ASSERT_TRUE(QyxPal::file_save("saved", h));
    EXPECT_EQ(TestSupport::ReadFile("saved"), "mine");
    for (int o : others) QyxPal::file_free(o);
    QyxPal::file_free(h);
  }
}

// A file too large to be kept in memory keeps its descriptor, and with it its
// bytes, however many other files are used after it.
TEST_F(PalFilesTest, ALargeFileKeepsItsDescriptor) {
  const std::string big(3 << 20, 'b');
  TestSupport::WriteFile("big", big);
  int h = QyxPal::file_open("big");
  ASSERT_GE(h, 0);
  std::vector<int> others = UseManyOthers();
  TestSupport::WriteFile("big.tmp", "theirs");
  ASSERT_EQ(rename("big.tmp", "big"), 0);
  EXPECT_EQ(ReadAll(h), big);
  for (int o : others) QyxPal::file_free(o);
  QyxPal::file_free(h);
}

// A parked file whose name another program took away (renamed, or removed so
// that the host gives its identity to a new file) neither stops the file now
// at the place of its bytes from being replaced nor reads it: it reads the
// bytes it had.
TEST_F(PalFilesTest, AFileMovedAwayByAnotherProgramDoesNotHoldItsBytesNewPlace) {
  TestSupport::WriteFile("moved", "old bytes");
  int h = QyxPal::file_open("moved");
  ASSERT_GE(h, 0);
  std::vector<int> others = UseManyOthers();
  ASSERT_EQ(rename("moved", "there"), 0);
  int repl = NewWith("new bytes");
  EXPECT_TRUE(QyxPal::file_save("there", repl));
  EXPECT_EQ(TestSupport::ReadFile("there"), "new bytes");
  EXPECT_EQ(ReadAll(h), "old bytes");
  EXPECT_TRUE(QyxPal::file_remove("there"));
  for (int o : others) QyxPal::file_free(o);
  QyxPal::file_free(repl);
  QyxPal::file_free(h);
}

TEST_F(PalFilesTest, FailuresAndTheApplicationDirectory) {
  EXPECT_LT(QyxPal::file_open("missing"), 0);
  EXPECT_LT(QyxPal::file_open(""), 0);
  EXPECT_FALSE(QyxPal::file_remove("missing"));
  EXPECT_FALSE(QyxPal::file_rename("missing", "other"));
  EXPECT_FALSE(QyxPal::file_save("no/such/dir/x", QyxPal::file_new()));
  EXPECT_EQ(QyxPal::file_length(12345), 0);
  EXPECT_EQ(QyxPal::file_read_byte(-1), 0);
  // Files shipped with the program are found from anywhere, for reading.
  EXPECT_TRUE(QyxPal::file_exists("Pal.so"));
  int h = QyxPal::file_open("Pal.so");
  EXPECT_GE(h, 0);
  EXPECT_GT(QyxPal::file_length(h), 0);
  // They are opened for reading only: the installed copy is never written.
  EXPECT_EQ(QyxPal::file_write_byte(h, 0), 0);
  TestSupport::WriteFile("r1", "x");
  EXPECT_TRUE(QyxPal::file_rename("r1", "r2"));
  EXPECT_TRUE(QyxPal::file_exists("r2"));
}

TEST_F(PalFilesTest, ListingWithMasksAndDetails) {
  for (const char* n : {"b.Text", "a.Text", "c.Mod"}) TestSupport::WriteFile(n, "12345");
  mkdir("sub", 0755);
  EXPECT_EQ(QyxPal::file_list(), 3);
  EXPECT_STREQ(QyxPal::file_list_item(0), "a.Text");
  EXPECT_EQ(QyxPal::file_list_masked("*.Text"), 2);
  EXPECT_STREQ(QyxPal::file_list_item(1), "b.Text");
  EXPECT_EQ(QyxPal::file_list_masked("*.Nothing"), 0);

  struct tm tm{};
  tm.tm_year = 100;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  utimbuf times{mktime(&tm), mktime(&tm)};
  ASSERT_EQ(utime("c.Mod", &times), 0);
  ASSERT_EQ(QyxPal::file_list_masked("c.*"), 1);
  int32_t info[7];
  EXPECT_STREQ(QyxPal::file_list_detail(0, info), "c.Mod");
  EXPECT_EQ(info[0], 5);
  EXPECT_EQ(info[1], 2000);
  EXPECT_EQ(info[2], 1);
  EXPECT_EQ(info[3], 1);
  EXPECT_EQ(info[4] + info[5] + info[6], 0);
}

}  // namespace
