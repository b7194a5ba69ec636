/*
 * Lets printing code link and run without a port: Available returns 0, and SendPoll and Receive
 * leave their reference arguments unchanged.
 */
#include "kernel/Centronics.hpp"

#include "kernel/Input.hpp"
#include "kernel/Kernel.hpp"

namespace Centronics {

namespace {
bool done;
}

void Start(INTEGER) {}
void Stop(INTEGER) {}
void Reset(INTEGER) {}
void Send(INTEGER, CHAR) {}
void SendPoll(INTEGER, CHAR, BOOLEAN&) {}
INTEGER Available(INTEGER) { return 0; }
void Receive(INTEGER, CHAR&) {}

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  Input::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Centronics
