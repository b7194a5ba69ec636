/*
 * Copies the platform layer's listing into a linked list, then hands the entries to the handler
 * until it clears cont or the list ends.
 */
#include "kernel/FileDir.hpp"

#include "kernel/QyxPal.hpp"

namespace FileDir {

CHAR PathChar;

namespace {

bool done;

// One entry of a listing, taken before any handler runs: the platform layer
// keeps a single listing, which a handler that lists again would replace.
struct EntryDesc : gc {
  EntryDesc* next;
  char name[64];
  // All three stay 0 when the listing is made without detail.
  LONGINT time, date, size;
};

}  // namespace

void Enumerate(const char* mask, BOOLEAN detail, EntryHandler proc) {
  int n = (mask != nullptr && mask[0] != 0) ? QyxPal::file_list_masked(mask) : QyxPal::file_list();
  if (n <= 0) return;
  EntryDesc* first = nullptr;
  // Points at the link to fill next, so entries keep the order of the listing.
  EntryDesc** last = &first;
  for (int i = 0; i < n; ++i) {
    auto* e = new EntryDesc();
    if (detail) {
      int32_t info[7] = {0, 0, 0, 0, 0, 0, 0};
      const char* name = QyxPal::file_list_detail(i, info);
      COPY(name != nullptr ? name : "", e->name);
      e->size = info[0];
      // Packed so that later dates compare greater: 2024, 3, 5 gives (124 * 16 + 3) * 32 + 5 =
      // 63589.
      e->date = ((info[1] - 1900) * 16 + info[2]) * 32 + info[3];
      e->time = (info[4] * 64 + info[5]) * 64 + info[6];
    } else {
      const char* name = QyxPal::file_list_item(i);
      COPY(name != nullptr ? name : "", e->name);
    }
    *last = e;
    last = &e->next;
  }
  BOOLEAN cont = true;
  for (EntryDesc* e = first; e != nullptr && cont; e = e->next) {
    proc(e->name, e->time, e->date, e->size, cont);
  }
}

void Init() {}
void Cleanup() {}

void Body() {
  if (done) return;
  // Set before the call below, so that a call leading back here returns at once.
  done = true;
  QyxPal::Body();
  PathChar = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}, {"Cleanup", &Cleanup}};
  return CommandLookup(name, &Body, table);
}

}  // namespace FileDir
