// The printer interface: the default printer from the configuration, the
// forwarding of every call to the installed driver, print files handed to
// ports or registered as files, and the spooler task.
#include <vector>

#include "PrinterFixture.hpp"
#include "kernel/Files.hpp"
#include "kernel/V24.hpp"

namespace {

// A driver that records its calls.
std::vector<std::string>* calls;

// Appends through the calls pointer, so a test has to point it at a live vector before it installs
// the driver: Install already runs InitMetrics, which notes itself.
void Note(const std::string& s) { calls->push_back(s); }

Printer::Printer Recorder() {
  Printer::Printer P = new Printer::PrinterDesc();
  // These values differ from those of the shipped driver, so the test can tell that Install copied
  // them: Width 11 against 2480, Unit 5000 against 3048.
  P->InitMetrics = [](Printer::Printer P) {
    P->Width = 11;
    P->Height = 22;
    P->Depth = 1;
    P->FrameX = 1;
    P->FrameY = 2;
    P->FrameW = 3;
    P->FrameH = 4;
    P->Unit = 5000;
    Note("InitMetrics");
  };
  P->Open = [](Printer::Printer P, const char* printer, const char* options) {
    P->res = 3;
    Note(std::string("Open ") + printer + " " + options);
  };
  P->Close = [](Printer::Printer P) {
    // Close sets a result other than Open's and changes Width, so the test can see that the module
    // copies both res and the metrics again after Close.
    P->res = 4;
    P->Width = 99;
    Note("Close");
  };
  P->Page = [](Printer::Printer, INTEGER n) { Note("Page " + std::to_string(n)); };
  P->ReplConst = [](Printer::Printer, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    Note("ReplConst " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
         " " + std::to_string(h));
  };
  P->UseColor = [](Printer::Printer, INTEGER r, INTEGER g, INTEGER b) {
    Note("UseColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
  };
  return P;
}

}  // namespace

TEST_F(PrinterTest, TheShippedConfigurationInstallsThePostScriptDriver) {
  Start();
  ASSERT_NE(Printer::current, nullptr);
  EXPECT_STREQ(Printer::current->name, "PSPrinter.Install");
  EXPECT_EQ(Printer::Unit, 3048);
  EXPECT_EQ(Printer::Width, 2480);
}

TEST_F(PrinterTest, WithoutADefaultPrinterOpenAnswersNoSuchPrinter) {
  Start("System = { TimeDiff = \"+0000\" }\n");
  EXPECT_EQ(Printer::current, nullptr);
  EXPECT_EQ(Printer::Unit, 3048);
  EXPECT_EQ(Printer::Width, 0);
  // Cleared first, so the 1 checked below has to come from Open. The later Close must leave it at
  // 1 as well.
  Printer::res = 0;
  Printer::Open("out.ps", "");
  EXPECT_EQ(Printer::res, 1);
  // Everything else, Close among it, does nothing without a printer.
  Printer::ReplConst(1, 1, 1, 1);
  Printer::Close();
  EXPECT_EQ(Printer::res, 1);
  EXPECT_EQ(TestSupport::ReadFile("out.ps"), "");
}

TEST_F(PrinterTest, ADefaultPrinterOfAMissingModuleIsReported) {
  Start("Printer = { Default = NoModule.Install }\n");
  EXPECT_EQ(Printer::current, nullptr);
  EXPECT_NE(NewLog().find("Printer: NoModule.Install not found\n"), std::string::npos);
}

TEST_F(PrinterTest, ModuleProceduresForwardToTheDriverAndCopyItsMetrics) {
  Start();
  std::vector<std::string> seen;
  calls = &seen;
  Printer::Install(Recorder());
  EXPECT_EQ(Printer::Width, 11);
  EXPECT_EQ(Printer::FrameH, 4);
  EXPECT_EQ(Printer::Unit, 5000);
  Printer::Open("name", "opts");
  EXPECT_EQ(Printer::res, 3);
  Printer::UseColor(1, 2, 3);
  Printer::ReplConst(4, 5, 6, 7);
  Printer::Page(2);
  Printer::Close();
  EXPECT_EQ(Printer::res, 4);
  EXPECT_EQ(Printer::Width, 99);
  const std::vector<std::string> want = {"InitMetrics", "Open name opts", "UseColor 1 2 3",
                                         "ReplConst 4 5 6 7", "Page 2", "Close"};
  EXPECT_EQ(seen, want);
  // seen dies with this test, so the pointer to it is dropped.
  calls = nullptr;
}

TEST_F(PrinterTest, PrintFilesNamedLikeNoPortAreRegisteredAsFiles) {
  Start();
  // Near misses of the port names LPT1 to LPT3 and COM1 to COM4: a number one too high, no number,
  // two digits, zero, and small letters. Each is an ordinary file name.
  for (const char* name : {"LPT4", "COM5", "LPT", "LPT12", "COM0", "lpt1"}) {
    SCOPED_TRACE(name);
    Files::File F = Files::New(name);
    Files::Rider R{};
    Files::Set(R, F, 0);
    Files::Write(R, 'x');
    // A value that Spool must overwrite: 0 afterwards means that it reported success.
    Printer::res = 7;
    Printer::Spool(F);
    EXPECT_EQ(Printer::res, 0);
    EXPECT_EQ(TestSupport::ReadFile(name), "x");
  }
  // These files are registered within Spool itself, so no spooler task is left behind.
  EXPECT_EQ(Printer::task, nullptr);
}

TEST_F(PrinterTest, PortsThisHostDoesNotHaveAreRefused) {
  Start();
  // The lowest and the highest number of each kind of port. The file written here must not end up
  // registered under the port's name.
  for (const char* name : {"LPT1", "LPT3", "COM1", "COM4"}) {
    SCOPED_TRACE(name);
    Files::File F = Files::New(name);
    Files::Rider R{};
    Files::Set(R, F, 0);
    Files::Write(R, 'x');
    Printer::res = 0;
    Printer::Spool(F);
    EXPECT_NE(Printer::res, 0);
    EXPECT_FALSE(Files::Old(name) != nullptr);
    EXPECT_NE(NewLog().find(std::string("Printer: port ") + name + " not available\n"),
              std::string::npos);
    // A job opened for the port fails at once and leaves nothing behind.
    Printer::Open(name, "");
    EXPECT_EQ(Printer::res, 1);
    Printer::ReplConst(1, 1, 5, 5);
    Printer::Page(1);
    Printer::Close();
    EXPECT_FALSE(Files::Old(name) != nullptr);
  }
  EXPECT_EQ(Printer::task, nullptr);
  EXPECT_EQ(Printer::spool, nullptr);
}

TEST_F(PrinterTest, SerialSettingsComeFromTheConfiguration) {
  Start();
  // port counts from 0, so COM2 is port 1. Omitted fields become 8 data bits, parity 0 and 1 stop
  // bit. Parity goes by its letter or word, e giving 2 and Odd giving 1, while an unknown x gives
  // 0. Commas may be left out, as in 19200 8. A baud rate that is no number, or a port without a
  // setting, gives 9600.
  struct Case {
    const char* setting;
    INTEGER port;
    LONGINT baud, data, parity, stop;
  } cases[] = {{"COM2 = 4800", 1, 4800, 8, 0, 1},
               {"COM1 = 2400, 7, e, 2", 0, 2400, 7, 2, 2},
               {"COM3 = 1200, 7, x", 2, 1200, 7, 0, 1},
               {"COM4 = 300, 5, \"Odd\", 1", 3, 300, 5, 1, 1},
               {"COM4 = 19200 8", 3, 19200, 8, 0, 1},
               {"COM1 = fast", 0, 9600, 8, 0, 1},
               {"COM2 = 4800", 0, 9600, 8, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Several tokens make one value, so the key is the last of its group.
    Reconfigure(std::string("Printer = { Default = PSPrinter.Install ") + c.setting + " }\n");
    LONGINT baud = 0, data = 0, parity = 0, stop = 0;
    Printer::SerialSettings(c.port, baud, data, parity, stop);
    EXPECT_EQ(baud, c.baud);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(parity, c.parity);
    EXPECT_EQ(stop, c.stop);
  }
}

namespace {

std::string* sent;
int refusals;

// A port that refuses every second character once.
void TestSend(INTEGER port, CHAR ch, BOOLEAN& done) {
  // With refusals starting at 0, even calls refuse and odd calls accept, so every character is
  // offered twice. The spooler has to offer the refused one again; moving on would lose it from
  // sent.
  if (refusals++ % 2 == 0) {
    done = false;
    return;
  }
  *sent += char('0' + port);
  *sent += ch;
  done = true;
}

Files::File FileOf(const std::string& bytes) {
  Files::File F = Files::New("");
  Files::Rider R{};
  Files::Set(R, F, 0);
  for (char c : bytes) Files::Write(R, c);
  return F;
}

}  // namespace

TEST_F(PrinterTest, QueuedFilesAreSentInOrderByTheSpoolerTask) {
  Start();
  std::string out;
  sent = &out;
  refusals = 0;
  Printer::Queue(FileOf("ab"), 2, false, &TestSend);
  Printer::Queue(FileOf("cd"), 1, true, &TestSend);
  ASSERT_NE(Printer::task, nullptr);
  EXPECT_EQ(Printer::spoollength, 2);
  // Spooler is called by hand. It clears task once the queue is empty, which ends the loop; the
  // bound of 100 makes a queue that never drains fail the test instead of hanging it.
  for (int i = 0; i < 100 && Printer::task != nullptr; ++i) Printer::Spooler(Printer::task);
  EXPECT_EQ(out, "2a2b1c1d");
  EXPECT_EQ(Printer::task, nullptr);
  EXPECT_EQ(Printer::spool, nullptr);
  EXPECT_EQ(Printer::spoolpos, 0);
  std::string log = NewLog();
  // Two files were queued, but the message is expected once, for the queue as a whole.
  size_t at = log.find("Printing finished\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("Printing finished", at + 1), std::string::npos);
  sent = nullptr;
}

TEST_F(PrinterTest, CleanupAbortsSpoolingAndIsSilentWithoutIt) {
  Start();
  Printer::Cleanup();
  EXPECT_EQ(NewLog(), "");
  std::string out;
  sent = &out;
  refusals = 0;
  // Spooler is not called between Queue and Cleanup, so the job is aborted while it is still
  // waiting.
  Printer::Queue(FileOf("abc"), 0, false, &TestSend);
  Printer::Cleanup();
  EXPECT_EQ(Printer::task, nullptr);
  EXPECT_EQ(Printer::spool, nullptr);
  EXPECT_EQ(NewLog(), "Printing aborted\n");
  sent = nullptr;
}

TEST_F(PrinterTest, CommandTablesAndGeneratorLists) {
  Start();
  for (const char* c : {"LoadDefaultPrinter", "Close", "Cleanup", "Init"})
    EXPECT_NE(Runtime::LoadCommand("Printer", c), nullptr) << c;
  for (const char* c : {"SetColor", "ResetColor", "Install", "Init"})
    EXPECT_NE(Runtime::LoadCommand("PSPrinter", c), nullptr) << c;
  EXPECT_NE(Runtime::LoadCommand("Printer3", "InitPat"), nullptr);
  // Only the metric font generator may be named by stored data.
  EXPECT_TRUE(Runtime::IsGenerator("PSPrinter", "New"));
  // All three load as commands, as checked above, yet none of them may serve as a generator.
  for (const char* c : {"Install", "SetColor", "Init"}) EXPECT_FALSE(Runtime::IsGenerator("PSPrinter", c)) << c;
  EXPECT_FALSE(Runtime::IsGenerator("Printer", "Close"));
}
