/*
 * Writes text and numbers a character at a time through the platform layer, packs its clock and
 * date into two integers, and holds the hooks other code installs: loop, trap handler, report sink
 * and termination handlers. Body starts the platform layer before it prints the banner, and halts
 * when that layer's version is 6 or lower. Several entry points ignore their arguments or return a
 * fixed zero or false.
 */
#include "kernel/Kernel.hpp"

#include "kernel/QyxPal.hpp"

namespace Kernel {

char version[64];
Module modules;
PROC loop;
PROC handler;
void (*report)(const char* line);

namespace {
bool done;
constexpr int kMaxTermHandlers = 64;
PROC termHandlers[kMaxTermHandlers];
int nofTermHandlers;
}

void WriteChar(CHAR ch) { QyxPal::printChar(ORD(ch)); }

void WriteString(const char* s) {
  for (int i = 0; s[i] != 0; ++i) WriteChar(s[i]);
}

void WriteLn() {
  WriteChar(0x0D);
  WriteChar(0x0A);
}

void Report(const char* line) {
  if (report != nullptr) {
    report(line);
    return;
  }
  WriteString(line);
  WriteLn();
}

void WriteInt(LONGINT x, LONGINT n) {
  // The negation below would overflow for this value, so it is written as text, without regard to
  // n.
  if (x == INT32_MIN) {
    WriteString("-2147483648");
    return;
  }
  char digits[12];
  int count = 0;
  bool negative = x < 0;
  if (negative) {
    // The sign takes one column: -42 with n = 5 leaves 4, which gives two spaces, the sign and two
    // digits.
    --n;
    x = -x;
  }
  do {
    digits[count++] = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x != 0);
  while (n > count) {
    WriteChar(' ');
    --n;
  }
  if (negative) WriteChar('-');
  while (count > 0) WriteChar(digits[--count]);
}

void WriteHex(LONGINT x, LONGINT n) {
  int count = 8;
  // A negative n asks for the two lowest digits in a field of -n columns: 0x1A7 with n = -4 gives
  // two spaces and A7.
  if (n < 0) {
    count = 2;
    n = -n;
  }
  for (LONGINT i = count; i < n; ++i) WriteChar(' ');
  char digits[8];
  for (int i = 0; i < count; ++i) {
    // MOD and DIV round down, so a negative x yields its two's complement digits: -1 gives eight
    // times F.
    int d = MOD<LONGINT>(x, 16);
    x = DIV<LONGINT>(x, 16);
    digits[i] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
  }
  while (count > 0) WriteChar(digits[--count]);
}

void GetClock(LONGINT& time, LONGINT& date) {
  uint8_t hour = 0, minute = 0, second = 0, month = 0, day = 0;
  int16_t year = 0;
  QyxPal::clock(&hour, &minute, &second);
  QyxPal::date(&year, &month, &day);
  // Minute and second take six bits each: 13:05:09 becomes (13 * 64 + 5) * 64 + 9 = 53577.
  time = (hour * 64 + minute) * 64 + second;
  date = ((year - 1900) * 16 + month) * 32 + day;
}

LONGINT GetTimer() { return QyxPal::time(); }

Module GetMod() { return modules; }

void InstallLoop(PROC p) { loop = p; }
void InstallTrap(PROC p) { handler = p; }

// There is no configuration store below the configuration text: every caller
// keeps the default it preset.
void GetConfig(const char* name, char* val) {
  (void)name;
  (void)val;
}

void Shutdown(LONGINT code) { (void)code; }
// The main loop's idle pass: nothing of the system is under way, so the
// finalizers the collector has queued (files no longer reachable give back
// their host resources) run here.
void Idle(LONGINT code) {
  (void)code;
  if (GC_should_invoke_finalizers() != 0) GC_invoke_finalizers();
}
void GC() {}
// Handlers run once when the main loop ends, so that modules can close the
// files they keep open.
void InstallTermHandler(PROC p) {
  if (p == nullptr || nofTermHandlers == kMaxTermHandlers) return;
  for (int i = 0; i < nofTermHandlers; ++i)
    if (termHandlers[i] == p) return;
  termHandlers[nofTermHandlers++] = p;
}

void RunTermHandlers() {
  int n = nofTermHandlers;
  // Emptied before the handlers run, so that a later call does not run them again.
  nofTermHandlers = 0;
  for (int i = n - 1; i >= 0; --i) termHandlers[i]();
}
void RegisterObject(void* obj, PROC finalizer) {
  (void)obj;
  (void)finalizer;
}
void GetLog(void* log) { (void)log; }
void SetTimer(LONGINT ms) { (void)ms; }
void SetClock(LONGINT time, LONGINT date) {
  (void)time;
  (void)date;
}
BOOLEAN Expired() { return false; }
LONGINT Used() { return 0; }
LONGINT Available() { return 0; }
LONGINT LargestAvailable() { return 0; }

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
  COPY("QYX PAL / based on Brenmar 2.3.6", version);
  WriteString("Vrz Tavlin / ");
  WriteString(version);
  WriteLn();
  if (QyxPal::version() <= 6) {
    std::fputs("incompatible PAL version!\n", stdout);
    std::fflush(stdout);
    HALT(0);
  }
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"WriteLn", &WriteLn}, {"GC", &GC}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Kernel
