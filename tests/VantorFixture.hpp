// A fixture for the inspector: the system brought up in the test process,
// commands run with a parameter text and a context, the log read back, and
// the frames of a built panel found by their captions.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Attributes.hpp"
#include "texts/Tavlin.hpp"
#include "tools/Vantor.hpp"

class VantorTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Vantor"), nullptr);
    Vantor::msgPrinted = true;  // no banner in the logs the tests read
    logStart = Tavlin::Log->len;
  }

  void TearDown() override {
    Tavlin::Par = nullptr;
    Gadgets::context = nullptr;
    TempDirTest::TearDown();
  }

  // Runs cmd with the parameter text params, in the context ctx.
  static void Run(PROC cmd, const std::string& params, Objects::Object ctx = nullptr) {
    auto* par = new Tavlin::ParRec();
    par->text = TextOf(params);
    par->pos = 0;
    par->obj = nullptr;
    Tavlin::ParList saved = Tavlin::Par;
    Tavlin::Par = par;
    Gadgets::context = ctx;
    cmd();
    Tavlin::Par = saved;
    Gadgets::context = nullptr;
  }

  // The log written since the start of the test (or the last call).
  std::string TakeLog() {
    std::string s = TextFrom(Tavlin::Log, logStart);
    logStart = Tavlin::Log->len;
    return s;
  }

  static std::string CaptionText(Objects::Object o) {
    auto* C = AS<TextFields::Caption>(o);
    if (C == nullptr) return "";
    char s[128];
    Attributes::TxtToStr(C->text, s);
    return s;
  }

  // The children of a panel in reading order: rows from the top (frames whose
  // middles lie within 3 pixels share a row), each row from the left.
  static std::vector<Display::Frame, traceable_allocator<Display::Frame>> Children(Display::Frame P) {
    std::vector<Display::Frame, traceable_allocator<Display::Frame>> v;
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next) v.push_back(c);
    auto middle = [](Display::Frame f) { return 2 * f->Y + f->H; };
    std::stable_sort(v.begin(), v.end(), [&](Display::Frame a, Display::Frame b) { return middle(a) > middle(b); });
    std::vector<Display::Frame, traceable_allocator<Display::Frame>> out;
    for (size_t i = 0; i < v.size();) {
      size_t j = i + 1;
      while (j < v.size() && middle(v[j - 1]) - middle(v[j]) <= 6) ++j;
      std::stable_sort(v.begin() + i, v.begin() + j, [](Display::Frame a, Display::Frame b) { return a->X < b->X; });
      out.insert(out.end(), v.begin() + i, v.begin() + j);
      i = j;
    }
    return out;
  }

  // The child captioned s (the first one), or none.
  static Display::Frame Captioned(Display::Frame P, const std::string& s) {
    for (Display::Frame c : Children(P))
      if (CaptionText(c) == s) return c;
    return nullptr;
  }

  // The texts of the panel's captions, in their order.
  static std::vector<std::string> Captions(Display::Frame P) {
    std::vector<std::string> v;
    for (Display::Frame c : Children(P))
      if (IS<TextFields::CaptionDesc>(c)) v.push_back(CaptionText(c));
    return v;
  }

  LONGINT logStart = 0;
};
