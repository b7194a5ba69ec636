// A fixture for the printer tests: the system brought up in a fresh
// directory with the PostScript driver installed, print jobs read back as
// text, frames printed as they look, and Ghostscript (TestSupport::RenderPs)
// to judge what the driver wrote.
#pragma once

#include <string>

#include "TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "gadgets/PSPrinter.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

class PrinterTest : public TempDirTest {
 protected:
  // Brings the system up; a configuration text, when given, replaces the
  // shipped one.
  void Start(const std::string& config = "") {
    if (!config.empty()) TestSupport::WriteFile("Tavlin.Text", config);
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("System"), nullptr);
    logStart = Tavlin::Log != nullptr ? Tavlin::Log->len : 0;
    ASSERT_NE(Runtime::LoadModule("PSPrinter"), nullptr);
    // The body installs the default printer once a process: each test
    // installs the one of its own configuration.
    Printer::Init();
  }
  // No print job of this test goes on spooling in the next.
  void TearDown() override {
    Printer::Cleanup();
    TempDirTest::TearDown();
  }

  // A shipped configuration with more entries.
  static std::string Config(const std::string& more) {
    return "Printer = { Default = PSPrinter.Install }\n" + more;
  }

  static std::string Read(const std::string& name) { return TestSupport::ReadFile(name); }

  // Makes a file through the file system of the system, so that what the
  // system already holds of an older file of that name is replaced.
  static void Put(const char* name, const std::string& bytes) {
    Files::File F = Files::New(name);
    Files::Rider R{};
    Files::Set(R, F, 0);
    for (char c : bytes) Files::Write(R, c);
    Files::Register(F);
  }

  // Replaces the configuration while the system runs.
  static void Reconfigure(const std::string& config) {
    Put("Tavlin.Text", config);
    Texts::Open(Tavlin::conftext, "Tavlin.Text");
  }

  // The page bodies of a print file: what follows the first page header.
  static std::string Body(const std::string& ps) {
    const std::string mark = "%%Page: 0 1\r\n\r\n";
    size_t at = ps.find(mark);
    if (at == std::string::npos) return "";
    std::string b = ps.substr(at + mark.size());
    size_t end = b.find("%%Trailer");
    return end == std::string::npos ? b : b.substr(0, end);
  }

  // Everything the log received since Start, with LF line ends.
  std::string NewLog() {
    return Tavlin::Log == nullptr ? std::string() : TextFrom(Tavlin::Log, logStart);
  }

  // n screen pixels in units of the installed printer.
  static INTEGER ToPrinter(int n) { return INTEGER(n * Display::Unit / Printer::Unit); }

  // Prints F as it looks with its bottom left corner at (x, y) screen pixels
  // of the page.
  static void PrintAt(Display::Frame F, int x, int y) {
    Display::DisplayMsg D{};
    D.device = Display::printer;
    D.id = Display::full;
    D.F = F;
    D.x = ToPrinter(x);
    D.y = ToPrinter(y);
    D.res = -1;
    F->handle(F, D);
  }

  LONGINT logStart = 0;
};
