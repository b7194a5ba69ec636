// The window layer for real: the program opens its window under a virtual X
// server and ends with 0 when the window is closed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/TestSupport.hpp"

namespace {

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

pid_t Spawn(const char* prog, char* const argv[], const std::string& display, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    (void)out;
    dup2(1, 2);
    execv(prog, argv);
    _exit(127);
  }
  return pid;
}

// Waits up to the given time for pid; the exit status, or -1.
int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(Window, OpensWithTitleAndSizeAndEndsWhenClosed) {
  const char* xvfb = "/usr/bin/Xvfb";
  ASSERT_TRUE(Exists(xvfb)) << "Xvfb is not installed";
  ASSERT_TRUE(Exists(TAVLIN_TEST_LIBS "/xwindow_probe"));
  std::string tmp = TestSupport::MakeTempDir();
  int n = 40 + static_cast<int>(getpid() % 500);
  while (Exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  std::string display = ":" + std::to_string(n);
  char* xargv[] = {const_cast<char*>(xvfb), const_cast<char*>(display.c_str()),
                   const_cast<char*>("-screen"), const_cast<char*>("0"),
                   const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                   const_cast<char*>("tcp"), nullptr};
  pid_t server = Spawn(xvfb, xargv, "", tmp + "/xvfb.log");
  for (int i = 0; i < 200 && !Exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The socket appears before the server takes connections.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::string prog = TAVLIN_APP_DIR "/tavlin";
  char* targv[] = {const_cast<char*>(prog.c_str()), nullptr};
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  pid_t app = Spawn(prog.c_str(), targv, display, tmp + "/app.log");

  std::string shot = tmp + "/window.ppm";
  std::string cmd = "DISPLAY=" + display + " " TAVLIN_TEST_LIBS "/xwindow_probe 'Tavlin Korvel' " + shot;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {0};
  if (p != nullptr && std::fgets(buf, sizeof buf, p) == nullptr) buf[0] = 0;
  int probe = p != nullptr ? pclose(p) : -1;
  int status = WaitFor(app, 20);
  kill(server, SIGTERM);
  WaitFor(server, 5);

  EXPECT_EQ(probe, 0) << TestSupport::ReadFile(tmp + "/app.log") << TestSupport::ReadFile(tmp + "/xvfb.log");
  EXPECT_STREQ(buf, "1024x768\n");
  EXPECT_EQ(status, 0) << TestSupport::ReadFile(tmp + "/app.log");

  // The window shows the frame buffer: the grey filler of the user track and,
  // at the top right, the light grey menu bar of the log viewer.
  std::string ppm = TestSupport::ReadFile(shot);
  const std::string header = "P6\n1024 768\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  auto rgb = [&](int x, int row) {
    size_t i = header.size() + (static_cast<size_t>(row) * 1024 + x) * 3;
    auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(ppm[k])); };
    return (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
  };
  EXPECT_EQ(rgb(300, 400), 0x888888u);
  EXPECT_EQ(rgb(1000, 3), 0xC0C0C0u);
}

}  // namespace
