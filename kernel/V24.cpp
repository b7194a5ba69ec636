/*
 * Answers serial-port calls with fixed values or no effect, keeping no state but a start-up flag.
 */
#include "kernel/V24.hpp"

#include "kernel/Kernel.hpp"

namespace V24 {

namespace {
bool done;
}

INTEGER NumberOfPorts() { return 0; }
// Leaves res as the caller set it, as Receive and Send do.
void Start(INTEGER, LONGINT, LONGINT, LONGINT, LONGINT, LONGINT&) {}
void Stop(INTEGER) {}
LONGINT Available(INTEGER) { return 0; }
void Receive(INTEGER, CHAR&, LONGINT&) {}
void ReceiveBytes(INTEGER, BYTE*, LONGINT, LONGINT& res) { res = 0; }
void Send(INTEGER, CHAR, LONGINT&) {}
void SendBytes(INTEGER, const BYTE*, LONGINT, LONGINT& res) { res = 0; }
void SetMC(INTEGER, SET) {}
void ClearMC(INTEGER, SET) {}
void GetMC(INTEGER, SET&) {}

void Body() {
  if (done) return;
  // Set before Kernel::Body runs, so a nested call returns at once.
  done = true;
  Kernel::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace V24
