// The headless script: every line of the input parsed as the headless layer
// parses the lines it reads. What a line asks for stays in its ranges, and a
// malformed line says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pal/common/PalApi.hpp"
#include "pal/headless/Script.hpp"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckLine(const std::string& raw) {
  using HeadlessScript::Verb;
  HeadlessScript::Line L = HeadlessScript::Parse(raw);
  switch (L.verb) {
    case Verb::key:
      for (int k : L.keys) Check(k >= 0 && k <= 255);
      break;
    case Verb::mouse:
      Check((L.mouseKeys & ~(PAL_mouse_left | PAL_mouse_middle | PAL_mouse_right)) == 0);
      break;
    case Verb::wait: Check(L.number >= 0); break;
    case Verb::snap: Check(!L.file.empty()); break;
    case Verb::malformed: Check(L.error != nullptr && L.error[0] != 0); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    CheckLine(script.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
