// A module built as a library of its own: its command table is exported under
// "Greet$cmd$" and it calls back into the system.
#include "kernel/Kernel.hpp"

namespace Greet {

int bodyRuns;

void Body() {
  static bool done;
  if (done) return;
  done = true;
  ++bodyRuns;
  Kernel::Body();
  Kernel::WriteString("Greet body");
  Kernel::WriteLn();
}

void Hello() {
  Kernel::WriteString("Hello from Greet");
  Kernel::WriteLn();
}

}  // namespace Greet

extern "C" PROC Greet$cmd$(const char* name) {
  static const CmdEntry table[] = {{"Hello", &Greet::Hello}};
  return CommandLookup(name, &Greet::Body, table);
}

// Hello stands in for a generator so that tests see a library's list.
extern "C" BOOLEAN Greet$gen$(const char* name) {
  static const char* const generators[] = {"Hello"};
  return GeneratorLookup(name, generators);
}
