// A fresh URL database, document cache and history for each test, in the
// test's own directory, with the configuration the test writes.
#pragma once

#include <string>

#include "hypertext/HyperDocs.hpp"
#include "kernel/Startup.hpp"
#include "tests/TestSupport.hpp"

class HyperDocsTest : public TempDirTest {
 protected:
  static constexpr const char* kConfig =
      "LinkSchemes = { file = HyperDocs.NewLinkScheme }\n"
      "NetSystem = { KeepURLs = Yes }\n"
      "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc } }\n";

  void SetUp() override {
    TempDirTest::SetUp();
    Configure(kConfig);
    Startup::RegisterModules();
    HyperDocs::Body();
    Restart();
  }
  void TearDown() override {
    // The database is written under its name in the test's directory.
    HyperDocs::FreeMod();
    HyperDocs::history = nullptr;
    HyperDocs::context = nullptr;
    HyperDocs::linkF = nullptr;
    TempDirTest::TearDown();
  }
  void Configure(const std::string& text) {
    TestSupport::WriteFile(dir + "/Tavlin.Text", text);
    TestSupport::ForgetEarlierTests();
  }
  // Closes the database and opens it again as a new run would.
  void Restart() {
    HyperDocs::FreeMod();
    HyperDocs::Init();
    HyperDocs::ClearCache();
  }
  std::string Host(const std::string& name) const { return TestSupport::ReadFile(dir + "/" + name); }
  static LONGINT IntAt(const std::string& bytes, size_t pos) {
    if (bytes.size() < pos + 4) return 0x7FFFFFFF;
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = x << 8 | uint8_t(bytes[pos + size_t(i)]);
    return LONGINT(x);
  }
  static std::string URL(LONGINT key) {
    char s[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(key, s);
    return s;
  }
};
