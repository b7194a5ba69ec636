// Files that are no longer reachable are closed by the collector (their host
// descriptors, bytes and entries of the platform layer's table given back),
// and files that are still reachable keep working through collections.
#include <dirent.h>
#include <unistd.h>

#include <string>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"
#include "texts/Texts.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

int DescriptorsInUse() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 1 << 20;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n - 1;  // the listing's own
}

// The open descriptors of host files that no name leads to any more:
// replaced files and unnamed temporaries (all there are when the listing
// finds none left for itself).
int DeletedOpen() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 1 << 20;
  while (dirent* e = readdir(d)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    if (std::string(target, static_cast<size_t>(len)).ends_with(" (deleted)")) ++n;
  }
  closedir(d);
  return n;
}

// Files a collection may still find reachable through values it took for
// pointers: a few, however many were dropped (a loaded machine once left a
// third behind).
constexpr int kMissed = 8;

// Clears the stack below the caller, where the frames of the collector would
// otherwise find pointers left by earlier calls.
[[gnu::noinline]] void ClearStack() {
  volatile char block[1 << 16];
  for (char& c : const_cast<char(&)[1 << 16]>(block)) c = 0;
}

// A full collection, and the finalizers it queued run as at the main loop's
// idle pass.
void Collect() {
  ClearStack();
  GC_gcollect();
  Kernel::Idle(0);
}

// The handle of a new file: the platform layer gives the lowest free entry of
// its table, so this grows with the entries still taken.
LONGINT NextHandle() {
  Files::File f = Files::New("");
  LONGINT h = f->handle;
  Files::Close(f);
  return h;
}

std::string Bytes(Files::File f) {
  std::string s(static_cast<size_t>(Files::Length(f)), 0);
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::ReadBytes(r, s.data(), static_cast<LONGINT>(s.size()));
  return s;
}

Files::File Unnamed(const std::string& bytes) {
  Files::File f = Files::New("");
  Files::Rider w{};
  Files::Set(w, f, 0);
  Files::WriteBytes(w, bytes.data(), static_cast<LONGINT>(bytes.size()));
  return f;
}

void Append(Texts::Text T, const char* s) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, s);
  Texts::Append(T, W.buf);
}

// Opens the text of name, adds s and stores it over its file, which the text
// still reads: false when the store failed.
[[gnu::noinline]] bool AddAndStore(const char* name, const char* s) {
  auto* T = new Texts::TextDesc;
  Texts::Open(T, name);
  Append(T, s);
  Files::File f = Files::New(name);
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  return f->registered;
}

// n unnamed files of size bytes each, read once (so each borrows a read
// window) and dropped.
[[gnu::noinline]] void DropUnnamed(int n, size_t size) {
  std::string bytes(size, 'u');
  for (int i = 0; i < n; ++i) {
    Files::Rider r{};
    Files::Set(r, Unnamed(bytes), 0);
    CHAR ch = 0;
    Files::Read(r, ch);
  }
}

// Makes a new file of this name and drops it (giving back only its handle,
// so that no pointer to it is left behind).
[[gnu::noinline]] LONGINT DropNew(const char* name) { return Files::New(name)->handle; }

class FilesCollectTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Files::Body();
    Texts::Body();
  }
};

// Each store over a file a text reads leaves the replaced file to the text;
// once the text is gone the file's descriptor is closed, so a long run of
// stores never runs out of descriptors.
TEST_F(FilesCollectTest, StoresOverAFileATextReadsKeepNoDescriptors) {
  WriteFile("a.Text", "");
  int code = TestSupport::InChild([] {
    if (!AddAndStore("a.Text", "x")) return 9;  // its fonts stay open from now on
    Collect();
    LONGINT first = NextHandle();
    TestSupport::LimitOpenFiles(DescriptorsInUse() + 24);
    for (int i = 1; i < 300; ++i) {
      if (!AddAndStore("a.Text", "x")) return 10;
    }
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "a.Text");
    if (TextFrom(T, 0) != std::string(300, 'x')) return 11;
    T = nullptr;
    Collect();
    if (DeletedOpen() > kMissed) return 12;
    return NextHandle() <= first + 1 + kMissed ? 0 : 13;  // a.Text is listed
  });
  EXPECT_EQ(code, 0);
}

// Unnamed files (scratch files of texts and writers, copies, downloads) are
// freed when dropped: large ones give back their host temporary file and its
// descriptor, and the layer's table does not grow.
TEST_F(FilesCollectTest, UnnamedFilesAreFreedWhenDropped) {
  int code = TestSupport::InChild([] {
    Collect();
    TestSupport::LimitOpenFiles(DescriptorsInUse() + 16);
    DropUnnamed(24, 9 << 20);
    Collect();
    if (DeletedOpen() > kMissed) return 10;
    LONGINT first = NextHandle();
    DropUnnamed(3000, 16);
    Collect();
    return NextHandle() < first + 1000 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(FilesCollectTest, ReachableFilesKeepWorkingThroughCollections) {
  // A text reading a file that a store replaced.
  WriteFile("r.Text", "");
  ASSERT_TRUE(AddAndStore("r.Text", "old"));
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "r.Text");
  ASSERT_TRUE(AddAndStore("r.Text", "new"));
  // A file held by a rider alone, and more files read than there are read
  // windows, held by a collected array.
  Files::Rider held{};
  Files::Set(held, Unnamed("held"), 0);
  constexpr int kMany = 100;
  Files::File* many = NewArray<Files::File>(kMany);
  for (int i = 0; i < kMany; ++i) many[i] = Unnamed("file " + std::to_string(i));
  for (int i = 0; i < kMany; ++i) Bytes(many[i]);
  // A file shared by name.
  WriteFile("s", "shared");
  Files::File shared = Files::Old("s");
  Collect();
  DropUnnamed(1000, 16);
  Collect();

  EXPECT_EQ(TextFrom(T, 0), "old");
  EXPECT_EQ(Bytes(Files::Base(held)), "held");
  for (int i = 0; i < kMany; ++i) EXPECT_EQ(Bytes(many[i]), "file " + std::to_string(i)) << i;
  EXPECT_EQ(Files::Old("s"), shared);
  Files::Rider w{};
  Files::Set(w, shared, 6);
  Files::WriteString(w, "!");
  Files::Close(shared);
  EXPECT_EQ(ReadFile("s"), std::string("shared!\0", 8));
}

// A new file waiting to be registered keeps its old file under the name when
// the old one is renamed (a backup); one that was dropped does not.
TEST_F(FilesCollectTest, OnlyAReachableNewFileKeepsTheOldOneAtARename) {
  WriteFile("p", "old");
  Files::File p = Files::New("p");
  constexpr int kDropped = 20;
  for (int i = 0; i < kDropped; ++i) {
    WriteFile("q" + std::to_string(i), "old");
    DropNew(("q" + std::to_string(i)).c_str());
  }
  Collect();
  INTEGER res = 1;
  Files::Rename("p", "p.Bak", res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(ReadFile("p"), "old");
  EXPECT_EQ(ReadFile("p.Bak"), "old");
  int moved = 0;
  for (int i = 0; i < kDropped; ++i) {
    std::string q = "q" + std::to_string(i);
    Files::Rename(q.c_str(), (q + ".Bak").c_str(), res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(ReadFile(q + ".Bak"), "old");
    if (Files::Old(q.c_str()) == nullptr) ++moved;
  }
  EXPECT_GE(moved, kDropped - kMissed);
  Files::Register(p);
  EXPECT_TRUE(p->registered);
  EXPECT_EQ(ReadFile("p"), "");
}

}  // namespace
