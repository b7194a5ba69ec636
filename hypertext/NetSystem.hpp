// The network interface of the system: TCP connections to IPv4 hosts. The
// operations that reach the network (resolving a name, opening, writing,
// closing, and the available and receive procedures stored in each
// connection) come from the platform layer; without them every connection
// fails. Built here on the connection record: its state, the reads and the
// conversions of network byte order.
#pragma once

#include "kernel/Lang.hpp"

namespace NetSystem {

// Connection states the client tells apart; every other value is closed or failed.
constexpr INTEGER closed = 0, readOnly = 2, open = 4, opening = 5;
constexpr INTEGER done = 0, ended = 1;  // ConnectionDesc::res

struct ConnectionDesc;
using Connection = ConnectionDesc*;

struct ConnectionDesc : gc {
  virtual ~ConnectionDesc() = default;
  INTEGER res = done;  // of the last operation; ended: receive delivered nothing more
  INTEGER state = closed;
  LONGINT (*available)(Connection C, INTEGER& res) = nullptr;  // never waits
  void (*receive)(Connection C, BYTE* buf, LONGINT beg, LONGINT len, INTEGER& res) = nullptr;
  int handle = -1;  // of the platform
  // Bytes given back to the connection (Unread), delivered before the peer's.
  char* unread = nullptr;
  LONGINT unreadLen = 0, unreadPos = 0;
};

// The datagram socket record; no operation of this system uses one.
struct SocketDesc : gc {
  INTEGER res = 0;
};
using Socket = SocketDesc*;

extern char hostName[64];
extern LONGINT hostIP, allIP, anyIP;
// How long a read waits for data that does not come before it gives up, in ms.
extern LONGINT readWait;

void GetIP(const char* host, LONGINT& adr);
void OpenConnection(Connection& C, INTEGER locPort, LONGINT remAdr, LONGINT remPort, INTEGER& res);
void AsyncOpenConnection(Connection& C, INTEGER locPort, LONGINT remAdr, LONGINT remPort,
                         INTEGER& res);
void CloseConnection(Connection C);
INTEGER State(Connection C);
LONGINT Available(Connection C);

void Read(Connection C, CHAR& ch);
void ReadBytes(Connection C, LONGINT pos, LONGINT len, BYTE* buf);
void ReadFixString(Connection C, LONGINT n, char* s);
void ReadInt(Connection C, INTEGER& x);
void ReadLInt(Connection C, LONGINT& x);
// One line up to LF, 0X or the end of the data; the LF and a CR before it are
// dropped. At most cap - 1 characters are kept; the rest of the line is read
// and dropped.
void ReadString(Connection C, char* s, int cap);
template <int N>
void ReadString(Connection C, char (&s)[N]) { ReadString(C, s, N); }

// Gives n bytes back to C: the next reads deliver them first.
void Unread(Connection C, const char* s, LONGINT n);

void Write(Connection C, CHAR ch);
void WriteBytes(Connection C, LONGINT pos, LONGINT len, const BYTE* buf);
void WriteFixString(Connection C, LONGINT n, const char* s);
// The characters of s, then CR LF.
void WriteString(Connection C, const char* s);
void WriteInt(Connection C, INTEGER x);
void WriteLInt(Connection C, LONGINT x);

void PutInt(BYTE* buf, INTEGER pos, INTEGER x);
void PutLInt(BYTE* buf, INTEGER pos, LONGINT x);
void GetInt(const BYTE* buf, INTEGER pos, INTEGER& x);
void GetLInt(const BYTE* buf, INTEGER pos, LONGINT& x);

// Present for modules that speak other protocols; in this build they do nothing.
void ToHost(const char* num, LONGINT& adr, BOOLEAN& done);
void ToNum(LONGINT adr, char* num, int cap);
void GetName(LONGINT adr, char* name, int cap);
BOOLEAN Requested(Connection C);
void Accept(Connection C, Connection& newC, INTEGER& res);
void GetPartner(Connection C, LONGINT& remAdr, LONGINT& remPort);
void OpenSocket(Socket& S, INTEGER locPort, INTEGER& res);
void CloseSocket(Socket S);
void SendDG(Socket S, LONGINT remAdr, LONGINT remPort, LONGINT pos, LONGINT len, const BYTE* buf);
void ReceiveDG(Socket S, LONGINT& remAdr, LONGINT& remPort, LONGINT pos, LONGINT& len, BYTE* buf);
LONGINT AvailableDG(Socket S);
void GetPassword(const char* service, const char* host, char* user, char* passwd);
void DelPassword(const char* service, const char* user, const char* host);

void SetUser();
void ClearUser();
void Start();
void Stop();
void Show();

void Body();
PROC Commands(const char* name);

}  // namespace NetSystem
