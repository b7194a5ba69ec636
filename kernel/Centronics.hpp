// The parallel printer port. There are no ports on this host: nothing is ever
// available and nothing is taken.
#pragma once

#include "kernel/Lang.hpp"

namespace Centronics {

void Start(INTEGER port);
void Stop(INTEGER port);
void Reset(INTEGER port);
void Send(INTEGER port, CHAR x);
void SendPoll(INTEGER port, CHAR x, BOOLEAN& done);
INTEGER Available(INTEGER port);
void Receive(INTEGER port, CHAR& x);

void Body();
PROC Commands(const char* name);

}  // namespace Centronics
