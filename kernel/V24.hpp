// The serial ports. There are no ports on this host: none are counted, nothing
// is received and nothing is sent.
#pragma once

#include "kernel/Lang.hpp"

namespace V24 {

INTEGER NumberOfPorts();
void Start(INTEGER port, LONGINT bps, LONGINT data, LONGINT parity, LONGINT stop, LONGINT& res);
void Stop(INTEGER port);
LONGINT Available(INTEGER port);
void Receive(INTEGER port, CHAR& x, LONGINT& res);
void ReceiveBytes(INTEGER port, BYTE* x, LONGINT n, LONGINT& res);
void Send(INTEGER port, CHAR x, LONGINT& res);
void SendBytes(INTEGER port, const BYTE* x, LONGINT n, LONGINT& res);
void SetMC(INTEGER port, SET s);
void ClearMC(INTEGER port, SET s);
void GetMC(INTEGER port, SET& s);

void Body();
PROC Commands(const char* name);

}  // namespace V24
