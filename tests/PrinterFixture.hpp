// A fixture for the printer tests: the system brought up in a fresh
// directory with the PostScript driver installed, print jobs read back as
// text, and Ghostscript to judge what the driver wrote.
#pragma once

#include <cstdio>
#include <string>

#include "TestSupport.hpp"
#include "gadgets/PSPrinter.hpp"
#include "gadgets/Printer.hpp"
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
    std::string s;
    if (Tavlin::Log == nullptr) return s;
    Texts::Reader R;
    Texts::OpenReader(R, Tavlin::Log, logStart);
    for (LONGINT i = logStart; i < Tavlin::Log->len; ++i) {
      CHAR ch = 0;
      Texts::Read(R, ch);
      s += ch == 0x0D ? '\n' : ch;
    }
    return s;
  }

  // Renders a print file with Ghostscript; an EPS file prints no page of its
  // own and is followed by a showpage. The messages of Ghostscript go to
  // messages; true when it ended without error.
  static bool Render(const std::string& file, std::string& messages, bool eps = false,
                     const std::string& png = "/dev/null", const std::string& dpi = "30") {
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=a4 -r" + dpi +
                      " -sOutputFile=" + png + " " + file +
                      (eps ? " -c showpage" : "") + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return false;
    char buf[512];
    messages.clear();
    while (fgets(buf, sizeof buf, p) != nullptr) messages += buf;
    int status = pclose(p);
    return status == 0 && messages.find("Error") == std::string::npos;
  }

  LONGINT logStart = 0;
};
