// A fixture for tests of the viewer system in the test's own process: the
// headless layer with a script on standard input, the modules registered and
// the viewer system started with no start-up commands.
#pragma once

#include <cstdio>
#include <string>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Displays.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

class ViewerSystem : public TempDirTest {
 protected:
  // Starts the viewer system with a configuration text (by default an empty
  // list of start-up commands) and the given script waiting on standard input.
  void Start(const std::string& script = "",
             const std::string& config = "System = { InitCommands = { } }\n") {
    TestSupport::WriteFile("Tavlin.Text", config);
    TestSupport::WriteFile("script", script);
    ASSERT_NE(std::freopen("script", "r", stdin), nullptr);
    ReadScript();
    Startup::RegisterModules();
    // The log an earlier test of this process left goes back to what the
    // start-up wrote into it, as in a new process.
    const bool first = Tavlin::Log == nullptr;
    if (!first) {
      Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
      if (StartLog() != nullptr) {
        auto* B = new Texts::BufDesc();
        Texts::OpenBuf(B);
        Texts::Copy(StartLog(), B);
        Texts::Append(Tavlin::Log, B);
      }
    }
    if (!first) {
      if (!Tavlin::ScreenOn) Tavlin::ToggleScreen();  // blanked by an earlier test
      // No mouse cursor or star an earlier test drew.
      Tavlin::FadeCursor(Tavlin::Mouse);
      Tavlin::FadeCursor(Tavlin::Pointer);
    }
    testing::internal::CaptureStdout();
    Tavlin::Body();
    testing::internal::GetCapturedStdout();
    if (first && Tavlin::Log != nullptr) {
      StartLog() = new Texts::BufDesc();
      Texts::OpenBuf(StartLog());
      Texts::Save(Tavlin::Log, 0, Tavlin::Log->len, StartLog());
    }
    // The configuration text is read at the first lookup of a run, here, as
    // the start-up does when the body already ran in an earlier test.
    Texts::Scanner S;
    Tavlin::OpenScanner(S, "System");
  }
  // Starts with the configuration the build ships (its lines ended by LF), read
  // again at the next lookup.
  void StartWithShippedConfig() {
    std::string conf = TestSupport::ReadFile(std::string(Runtime::appDir) + "/Tavlin.Text");
    for (char& c : conf) {
      if (c == '\r') c = '\n';
    }
    Start("", conf);
    Tavlin::conftime = -1;
  }
  // What the start-up wrote into the log, kept where the collector sees it.
  static Texts::Buffer& StartLog() {
    static Texts::Buffer log = nullptr;
    return log;
  }
  // The screen opened anew, so that the headless layer reads standard input
  // from its start: a test after others in the same process runs its own script.
  static void ReadScript() {
    Displays::Display d = Displays::main;
    if (d != nullptr && QyxPal::open_screen != nullptr)
      QyxPal::open_screen(d->width, d->height, d->format, "Tavlin Korvel", d->fb);
  }
  // Closes every open viewer of every track and takes the focus away, so that
  // a later test in the same process finds the tracks empty.
  static void CloseViewers() { TestSupport::CloseViewers(); }
  // The colour at a screen point, as 00RRGGBB.
  uint32_t Pixel(int x, int y) {
    Displays::Display d = Displays::main;
    int row = d->height - 1 - y;
    const BYTE* p = d->fb + (static_cast<size_t>(row) * d->width + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  uint32_t Palette(int i) { return static_cast<uint32_t>(Display::palette[i]) & 0xFFFFFF; }
};


// The characters of a text, with CR turned into LF.
inline std::string Chars(Texts::Text T) { return TextFrom(T, 0); }

