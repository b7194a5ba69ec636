// Helpers shared by the test suites: the platform layer for in-process tests,
// temporary directories, files and runs of the real program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Texts {
struct TextDesc;
}

namespace TestSupport {

// Makes in-process tests bind the headless platform layer.
void UseHeadless();

// The tests of a program share one process when it runs as a whole: these
// give each test the frame buffer and shared state a fresh process has.
// Clears the frame buffer of the main display and resets the clip.
void ClearScreen();
// Forgets what earlier tests left in shared state: the files and libraries
// opened by name (a name of the last test's directory means another file in
// this one), the
// configuration text (read at the first lookup of a run) and the shared
// library of embedded objects, whose codes they filled.
void ForgetEarlierTests();
// Closes every open viewer of every track and takes the focus away, so that
// a later test finds the tracks empty.
void CloseViewers();
// Module bodies run once a process. A test of what they do at start-up, or
// one that changes a module for the rest of the run, begins with
// `if (TestSupport::RunInNewProcess()) return;`: unless it is the only test
// this process runs, it runs alone in a new process of the test program and
// passes when it passes there.
bool RunInNewProcess();

// A new empty temporary directory.
std::string MakeTempDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with script on standard input in directory cwd.
RunResult Run(const std::string& program, const std::string& script, const std::string& cwd);

// Runs the headless program in cwd (a fresh temporary directory when empty).
RunResult RunHeadless(const std::string& script, const std::string& cwd = "");

// A new directory holding links to the headless program and everything
// beside it but its configuration text, and a platform layer whose clock
// starts at the environment's TAVLIN_CLOCK and goes on by 101 milliseconds at
// each pass of the main loop, so that time goes by the script's waits alone.
std::string AppWithSetClock();

// Runs body in a child process and gives the exit code it returns (-1 when
// the child did not exit normally). What the child finds out goes back
// through its exit code.
int InChild(const std::function<int()>& body);

// Lowers this process's limit of open files to n (in a child of InChild).
void LimitOpenFiles(long n);

// The shipped configuration text with its start-up showing texts in text
// viewers, as it does without text documents taking over Tavlin.OpenText:
// for tests of the viewer system's own start screen.
std::string TextViewerConfig();

// The System section of a configuration text whose start-up runs these
// command lines, one a line (each ended by a line feed), in their order.
std::string InitCommands(const std::string& commands);

// Script lines of the headless layer for a click of one mouse key (L, M or
// R) at a point, after the mouse came to rest there.
std::string Click(int x, int y, char key);

// Reads a PNG as rows of RGB bytes, top row first; false when unreadable.
struct Image {
  int width = 0, height = 0;
  std::string rgb;  // width * height * 3 bytes
  // The colour at screen coordinates (origin bottom left) as 0xRRGGBB.
  unsigned Pixel(int x, int y) const;
};
bool ReadPng(const std::string& path, Image& img);

// Copies the snapshot at path, under its own file name, into the directory
// that TAVLIN_KEEP_SNAPSHOTS names, when it names one: for a look by eye.
void KeepSnapshot(const std::string& path);

// Renders a print file with Ghostscript into png, at dpi dots an inch; an EPS
// file prints no page of its own and is followed by a showpage. The messages
// of Ghostscript go to messages; true when it ended without error.
bool RenderPs(const std::string& file, std::string& messages, bool eps = false,
              const std::string& png = "/dev/null", const std::string& dpi = "30");

}  // namespace TestSupport

// A test that runs in a fresh temporary directory with the headless layer,
// finding no files, libraries or viewers of earlier tests of the process.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir;

 private:
  std::string oldDir;
  void (*opener)(const char*, Texts::TextDesc*, int16_t, int16_t) = nullptr;  // Tavlin::OpenText
};
