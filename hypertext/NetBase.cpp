/*
 * Polls started devices for packets and hands each one to the handler registered for its type,
 * then runs the polled tasks. Devices, handlers and tasks share fixed tables that the Install
 * procedures fill from the front, so the counters mark the valid part. Packet buffers come from a
 * free list and return to it through RecycleItem. A device is polled only after Start has run with
 * it installed, and Stop empties the tables, so everything must be installed again afterwards.
 */
#include "hypertext/NetBase.hpp"

#include "kernel/Kernel.hpp"

namespace NetBase {

Device device[maxDevices];
Entry protocols[maxProtocols];
TaskProc tasks[maxTasks];
SHORTINT nofDevices = 0, nofProtocols = 0, nofTasks = 0;
BYTE anyadr[6] = {};
Queue freeList;

namespace {

bool done = false;
constexpr int kEmptyQueue = 100, kQueuedTwice = 32767;

}  // namespace

// The tables are full at their capacity: further entries are not taken.
void InstallDevice(Device dev) {
  if (dev == nullptr || nofDevices >= maxDevices) return;
  // The number is the table index, so FindDevice(dev->number) finds the device until Stop.
  dev->number = nofDevices;
  device[nofDevices++] = dev;
}

void InstallProtocol(ProtocolHandler handler, INTEGER type) {
  for (int i = 0; i < nofProtocols; ++i) {
    if (protocols[i].type == type) return;  // the first handler of a type stays
  }
  if (nofProtocols >= maxProtocols) return;
  protocols[nofProtocols++] = Entry{type, handler};
}

void InstallTask(TaskProc task) {
  if (task == nullptr || nofTasks >= maxTasks) return;
  tasks[nofTasks++] = task;
}

Device FindDevice(INTEGER i) { return i >= 0 && i < nofDevices ? device[i] : nullptr; }

void NewItem(Item& item) {
  if (freeList.first != nullptr) {
    GetItem(freeList, item);
  } else {
    item = new ItemDesc();
  }
  item->queued = false;
  // A recycled item keeps its old data bytes; only the flag and the length are set afresh.
  item->len = itemSize;
}

void GetItem(Queue& q, Item& item) {
  if (q.first == nullptr) {
    HALT(kEmptyQueue);
    item = new ItemDesc();
    return;
  }
  item = q.first;
  q.first = item->next;
  // PutItem tests last to detect an empty queue, so a stale last would link new items behind one
  // already taken out.
  if (q.first == nullptr) q.last = nullptr;
  item->next = nullptr;
  item->queued = false;
  --q.len;
}

void PutItem(Queue& q, Item item) {
  if (item == nullptr) return;
  // An item has a single next link, so queuing it twice would cut or loop a chain.
  if (item->queued) {
    HALT(kQueuedTwice);
    return;
  }
  item->queued = true;
  item->next = nullptr;
  if (q.last == nullptr) {
    q.first = item;
  } else {
    q.last->next = item;
  }
  q.last = item;
  ++q.len;
}

void RecycleItem(Item item) { PutItem(freeList, item); }

// Only the queue's head is cleared; items that were in it keep their queued flag and links.
void Reset(Queue& q) { q = Queue{}; }

void NetToHost(INTEGER& x) {
  // Unsigned arithmetic keeps the sign bit from spreading in the right shift: 0x0102 becomes
  // 0x0201. Swapping twice restores the value, so HostToNet can use the same code.
  uint16_t u = static_cast<uint16_t>(x);
  x = static_cast<INTEGER>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}
void HostToNet(INTEGER& x) { NetToHost(x); }

void NetLToHost(LONGINT& x) {
  uint32_t u = static_cast<uint32_t>(x);
  x = static_cast<LONGINT>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}
void HostLToNet(LONGINT& x) { NetLToHost(x); }

BOOLEAN Equal(const BYTE* a, const BYTE* b, LONGINT n) {
  for (LONGINT i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void Copy(const BYTE* src, BYTE* dst, LONGINT n) {
  // memmove allows overlapping ranges; a negative n would turn into a huge size_t.
  if (n > 0) std::memmove(dst, src, size_t(n));
}

void FastCopy(const BYTE*, BYTE*, LONGINT) {}
INTEGER CheckSum(const BYTE*, LONGINT, LONGINT) { return 0; }
INTEGER ByteSum(const BYTE*, LONGINT) { return 0; }

void Start() {
  Reset(freeList);
  for (int i = 0; i < nofDevices; ++i) {
    if (device[i]->state == installed) device[i]->state = started;
  }
}

void Stop() {
  nofDevices = 0;
  nofProtocols = 0;
  nofTasks = 0;
  Reset(freeList);
}

void Poll() {
  for (int i = 0; i < nofDevices; ++i) {
    Device dev = device[i];
    if (dev->state != started || dev->Available == nullptr || dev->Receive == nullptr) continue;
    while (dev->Available(dev)) {
      Item item = nullptr;
      NewItem(item);
      item->len = 0;
      INTEGER type = 0;
      BYTE source[6] = {};
      dev->Receive(dev, type, source, item);
      int p = 0;
      while (p < nofProtocols && protocols[p].type != type) ++p;
      if (p < nofProtocols && protocols[p].handler != nullptr) {
        // The handler now owns the item and must recycle it if it is to be reused.
        protocols[p].handler(item);
      } else {
        RecycleItem(item);
      }
      ++dev->received;
    }
  }
  for (int i = 0; i < nofTasks; ++i) tasks[i](Kernel::GetTimer());
}

void Body() {
  if (done) return;
  // Set before the call, so that a nested call of Body returns at once.
  done = true;
  Kernel::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Start", &Start}, {"Stop", &Stop}, {"Poll", &Poll}};
  return CommandLookup(name, &Body, table);
}

}  // namespace NetBase
