// The lowest layer of the network stack: tables of devices, protocol handlers
// by packet type and polled tasks, packet buffers with a free list and
// queues, and the conversions between host and network byte order. No module
// of this system installs a device, a protocol or a task, so polling moves
// nothing; the byte-order conversions serve NetSystem.
#pragma once

#include "kernel/Lang.hpp"

namespace NetBase {

constexpr int itemSize = 1514;  // 14 bytes of link header, 1500 of payload
constexpr int maxDevices = 2, maxProtocols = 4, maxTasks = 2;
constexpr INTEGER installed = 0, started = 1;  // DeviceDesc::state

struct ItemDesc;
using Item = ItemDesc*;

struct ItemDesc : gc {
  BYTE data[itemSize] = {};
  BOOLEAN queued = false;  // cleared when the item is handed out
  INTEGER len = 0;
  Item next = nullptr;
};

struct Queue {
  INTEGER len = 0;
  Item first = nullptr, last = nullptr;
};

struct DeviceDesc;
using Device = DeviceDesc*;

struct DeviceDesc : gc {
  virtual ~DeviceDesc() = default;
  INTEGER state = installed;
  INTEGER number = 0;
  LONGINT sent = 0, received = 0;
  void (*Receive)(Device dev, INTEGER& type, BYTE (&source)[6], Item& item) = nullptr;
  BOOLEAN (*Available)(Device dev) = nullptr;
};

using ProtocolHandler = void (*)(Item item);
using TaskProc = void (*)(LONGINT timer);

struct Entry {
  INTEGER type = 0;
  ProtocolHandler handler = nullptr;
};

extern Device device[maxDevices];
extern Entry protocols[maxProtocols];
extern TaskProc tasks[maxTasks];
extern SHORTINT nofDevices, nofProtocols, nofTasks;
extern BYTE anyadr[6];
extern Queue freeList;

void InstallDevice(Device dev);
void InstallProtocol(ProtocolHandler handler, INTEGER type);
void InstallTask(TaskProc task);
Device FindDevice(INTEGER i);

void NewItem(Item& item);
void GetItem(Queue& q, Item& item);
void PutItem(Queue& q, Item item);
void RecycleItem(Item item);
void Reset(Queue& q);

void NetToHost(INTEGER& x);
void HostToNet(INTEGER& x);
void NetLToHost(LONGINT& x);
void HostLToNet(LONGINT& x);

BOOLEAN Equal(const BYTE* a, const BYTE* b, LONGINT n);
void Copy(const BYTE* src, BYTE* dst, LONGINT n);
void FastCopy(const BYTE* src, BYTE* dst, LONGINT n);
INTEGER CheckSum(const BYTE* data, LONGINT n, LONGINT sum);
INTEGER ByteSum(const BYTE* data, LONGINT n);

void Start();
void Stop();
void Poll();

void Body();
PROC Commands(const char* name);

}  // namespace NetBase
