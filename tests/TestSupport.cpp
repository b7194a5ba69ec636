/*
 * Runs tests against the headless platform layer, either in this process or in forked children,
 * and keeps them from disturbing one another. For tests that share the process, TempDirTest
 * changes into a new directory and resets the shared lists on the way in, then closes viewers and
 * changes back on the way out. Work needing a process of its own is forked, and its result comes
 * back as an exit status, with output passed through files. Temporary directories are recorded as
 * they are made and removed when the process that made them exits normally.
 */
#include "tests/TestSupport.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kernel/Display.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"
#include "tests/ViewerClose.hpp"

namespace TestSupport {

// ForgetEarlierTests looks for shipped fonts under Runtime::appDir, so this has to run before it,
// as in TempDirTest::SetUp.
void UseHeadless() { COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir); }

// Without a main display or frame buffer nothing happens, and the clip is left as it was.
void ClearScreen() {
  Displays::Display d = Displays::main;
  if (d == nullptr || d->fb == nullptr) return;
  std::memset(d->fb, 0, static_cast<size_t>(d->fbLen));
  Display::ResetClip();
}

void ForgetEarlierTests() {
  // The program never changes its directory, so it shares an opened file by
  // its name alone.
  Files::root = nullptr;
  // So are the libraries, but for the fonts the program's directory, which
  // every test shares, holds under their names.
  auto shipped = [](const char* name) {
    struct stat st{};
    return stat((std::string(Runtime::appDir) + "/" + name).c_str(), &st) == 0;
  };
  // p is the last entry kept. After a removal it stays put, so that the entry moved up behind it
  // is examined too; the head of the list is never removed.
  for (Objects::Library p = Objects::FirstLib; p != nullptr && p->next != nullptr;) {
    if (IS<Fonts::FontDesc>(p->next) && shipped(p->next->name)) p = p->next;
    else p->next = p->next->next;
  }
  // Aliases are judged by their own name, not their library's. One left behind would still lead to
  // a library dropped above.
  for (Objects::Alias p = Objects::FirstAlias; p != nullptr && p->next != nullptr;) {
    if (IS<Fonts::FontDesc>(p->next->lib) && shipped(p->next->name)) p = p->next;
    else p->next = p->next->next;
  }
  Tavlin::conftime = -1;
  Tavlin::confdate = -1;
  Texts::obs = nullptr;
}

void CloseViewers() { CloseAllViewers(); }

namespace {
int testsStarted = 0;
std::string startDir;

struct TestCounter : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ++testsStarted; }
};
}  // namespace

// The child's filter selects just this test, so there both conditions hold, false is returned and
// the body runs; that ends the recursion. In a larger run, or when the test is repeated, the
// caller gets true and must return at once.
bool RunInNewProcess() {
  if (testsStarted <= 1 && ::testing::UnitTest::GetInstance()->test_to_run_count() == 1) return false;
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  // The exec discards the child's copy of the buffers; flushing first puts the parent's earlier
  // output ahead of the child's.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The test may already be in its temporary directory, while relative paths of the program
    // count from where it was started.
    if (chdir(startDir.c_str()) != 0) _exit(127);
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run alone in a new process: " << filter;
  return true;
}

namespace {
// The temporary directories this process made, removed with what they hold
// when it ends. A forked child that ends through exit() leaves its parent's
// directories alone.
struct MadeDirs {
  // Taken when Made() is first called, so a child forked later has a different pid and removes
  // nothing.
  pid_t owner = getpid();
  std::vector<std::string> dirs;
  ~MadeDirs() {
    if (getpid() != owner) return;
    for (const std::string& d : dirs) {
      // The overload with an error code does not throw for a failed removal, which matters inside
      // a destructor.
      std::error_code e;
      std::filesystem::remove_all(d, e);
    }
  }
};

MadeDirs& Made() {
  static MadeDirs made;
  return made;
}
}  // namespace

// Returns an empty string when no directory can be made. mkdtemp replaces the X's in place, hence
// the writable copy with its own terminating zero.
std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/tavlin-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (mkdtemp(buf.data()) == nullptr) return "";
  Made().dirs.emplace_back(buf.data());
  return buf.data();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Standard streams are files rather than pipes, so the parent can simply wait: no full pipe can
// block the program. Status 127 also stands for a failed chdir or exec, and -1 remains when a
// signal ended the program.
RunResult Run(const std::string& program, const std::string& script, const std::string& cwd) {
  RunResult r;
  std::string in = MakeTempDir() + "/script";
  WriteFile(in, script);
  std::string outPath = in + ".out", errPath = in + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  // In the sanitizer build a report of the undefined-behaviour checks goes to
  // the program's standard error: it fails the test that ran the program.
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << program << ":\n" << r.err;
  return r;
}

int InChild(const std::function<int()>& body) {
  // The child flushes its own copy of the buffers below, so text still pending here would come out
  // twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int code = body();
    std::fflush(nullptr);
    // Skips exit handlers and static destructors, which belong to the parent. Only the low eight
    // bits arrive: a code of 256 would read as 0.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only the soft limit changes. A failure ends the calling process with 126, so InChild returns
// that code.
void LimitOpenFiles(long n) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = static_cast<rlim_t>(n);
  if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(126);
}

RunResult RunHeadless(const std::string& script, const std::string& cwd) {
  std::string dir = cwd.empty() ? MakeTempDir() : cwd;
  return Run(std::string(TAVLIN_HEADLESS_DIR) + "/tavlin", script, dir);
}

std::string TextViewerConfig() {
  std::string s = ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Tavlin.Text");
  const std::string takeOver = "{ TextDocs.ReplaceSystemEditor }";
  size_t at = s.find(takeOver);
  if (at != std::string::npos) s.erase(at, takeOver.size());
  return s;
}

std::string AppWithSetClock() {
  std::string dir = MakeTempDir();
  if (DIR* d = opendir(TAVLIN_HEADLESS_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // These two are not linked: Pal.so is written below from the test library, and the
      // configuration text is left to the caller.
      if (name == "." || name == ".." || name == "Pal.so" || name == "Tavlin.Text") continue;
      EXPECT_EQ(symlink((TAVLIN_HEADLESS_DIR "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    }
    closedir(d);
  }
  std::string lib = ReadFile(std::string(TAVLIN_TEST_LIBS) + "/set_clock/Pal.so");
  EXPECT_FALSE(lib.empty());
  WriteFile(dir + "/Pal.so", lib);
  return dir;
}

// Click(10, 20, 'L') gives "mouse 10 20", "wait 2", "mouse 10 20 L", "mouse 10 20", "wait 2", one
// a line; the third mouse line, without a key, is the release.
std::string Click(int x, int y, char key) {
  std::string p = std::to_string(x) + " " + std::to_string(y);
  return "mouse " + p + "\nwait 2\nmouse " + p + " " + key + "\nmouse " + p + "\nwait 2\n";
}

unsigned Image::Pixel(int x, int y) const {
  // Rows are stored from the top: with height 100, y 0 is row 99. Points outside give 0xFFFFFFFF,
  // which no 24-bit colour equals.
  int row = height - 1 - y;
  if (x < 0 || x >= width || row < 0 || row >= height) return 0xFFFFFFFFu;
  size_t i = (static_cast<size_t>(row) * width + x) * 3;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the other
  // colour parts.
  auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(rgb[k])); };
  return (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
}

bool ReadPng(const std::string& path, Image& img) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&p, path.c_str()) == 0) return false;
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  p.format = PNG_FORMAT_RGB;
  img.width = static_cast<int>(p.width);
  img.height = static_cast<int>(p.height);
  img.rgb.assign(PNG_IMAGE_SIZE(p), 0);
  bool ok = png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr) != 0;
  png_image_free(&p);
  return ok;
}

void KeepSnapshot(const std::string& path) {
  const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS");
  if (keep == nullptr) return;
  size_t slash = path.rfind('/');
  WriteFile(std::string(keep) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)), ReadFile(path));
}

// "A\nB\n" becomes the groups { A } and { B }. Text after the last line feed is dropped, so the
// last command needs one too.
std::string InitCommands(const std::string& commands) {
  std::string groups;
  std::string line;
  for (char c : commands) {
    if (c == '\n') {
      groups += "    { " + line + " }\n";
      line.clear();
    } else {
      line += c;
    }
  }
  return "System = {\n  InitCommands = {\n" + groups + "  }\n}\n";
}

bool RenderPs(const std::string& file, std::string& messages, bool eps, const std::string& png,
              const std::string& dpi) {
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=a4 -r" + dpi +
                    " -sOutputFile=" + png + " " + file + (eps ? " -c showpage" : "") + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[512];
  messages.clear();
  while (fgets(buf, sizeof buf, p) != nullptr) messages += buf;
  int status = pclose(p);
  // Both the exit status and the text must be free of errors; a message containing "Error" fails
  // the rendering even with status 0.
  return status == 0 && messages.find("Error") == std::string::npos;
}

}  // namespace TestSupport

void TempDirTest::SetUp() {
  char buf[4096];
  oldDir = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
  dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chdir(dir.c_str()), 0);
  opener = Tavlin::OpenText;
  TestSupport::UseHeadless();
  TestSupport::ForgetEarlierTests();
}

void TempDirTest::TearDown() {
  // The tests share one process when the whole program runs: none leaves a
  // viewer or a text opener of its own behind. (The first opener is the one
  // a body installed: it stays.)
  TestSupport::CloseViewers();
  if (opener != nullptr) Tavlin::OpenText = opener;
  // Leaves the temporary directory before it is removed, so that the next test does not start in a
  // deleted one.
  if (chdir(oldDir.c_str()) != 0) {
  }
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

int main(int argc, char** argv) {
  GC_INIT();
  ::testing::InitGoogleTest(&argc, argv);
  char buf[4096];
  // Recorded before any test changes directory; RunInNewProcess starts its child from here.
  TestSupport::startDir = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestSupport::TestCounter());
  return RUN_ALL_TESTS();
}
