/*
 * Forwards drawing calls to one installed printer driver and feeds finished print files to ports
 * in the background. Install, Open and Close refresh the page metrics, which callers read as plain
 * variables. Spool either registers a file or passes it to Queue, which appends it to a linked
 * list whose head is the job being sent. Spooler, a background task, works through that list
 * character by character and removes itself when the list is empty. Body has to run before the
 * rest, since it opens the log writer and loads the default driver.
 */
#include "Printer.hpp"

#include "gadgets/Pictures.hpp"
#include "kernel/Centronics.hpp"
#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "kernel/V24.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"

namespace Printer {

Printer current;
// res holds the outcome of the latest Open, Close or Spool that set it. The others are copies of
// the driver's fields and go stale if a driver changes its own outside Install, Open and Close.
INTEGER res, Height, Width, Depth, FrameX, FrameY, FrameW, FrameH;
LONGINT Unit;
Texts::Writer W;
SpoolList spool;
Tavlin::Task task;
// Roughly how long one Spooler call may go on, in units of Input::Time.
INTEGER timeslice;
// Characters read so far from the job at the head of the list, and the length of its file.
LONGINT spoolpos, spoollength;

namespace {

bool done;

void ToLog() { Report::ToLog(W); }

void CopyMetrics(Printer P) {
  Width = P->Width;
  Height = P->Height;
  Depth = P->Depth;
  FrameX = P->FrameX;
  FrameY = P->FrameY;
  FrameW = P->FrameW;
  FrameH = P->FrameH;
  Unit = P->Unit;
}

// The port a print file name stands for: "LPT" and 1 to 3, or "COM" and 1
// to 4, and nothing more. False for any other name.
bool PortOf(const char* name, INTEGER& port, BOOLEAN& serial) {
  // The length is tested first, so name[3] is the last character and "COM10" is no port.
  if (LEN0(name) != 4) return false;
  // A character that is no digit gives a d outside the ranges tested next. "COM3" gives d = 3 and
  // port 2.
  int d = name[3] - '0';
  if (std::strncmp(name, "LPT", 3) == 0 && d >= 1 && d <= 3) {
    serial = false;
  } else if (std::strncmp(name, "COM", 3) == 0 && d >= 1 && d <= 4) {
    serial = true;
  } else {
    return false;
  }
  port = INTEGER(d - 1);
  return true;
}

// Serial ports are those the port layer counts; this host has no parallel
// ports at all.
bool PortAvailable(INTEGER port, BOOLEAN serial) {
  return serial && port < V24::NumberOfPorts();
}

// Runs when a job becomes the head of the list: Queue calls it for an empty list, Spooler for each
// later job.
void StartJob(SpoolList job) {
  spoollength = Files::Length(Files::Base(job->R));
  if (job->serial) {
    LONGINT baud, data, parity, stop, err = 0;
    SerialSettings(job->port, baud, data, parity, stop);
    V24::Start(job->port, baud, data, parity, stop, err);
  } else {
    Centronics::Start(job->port);
  }
}

void StopJob(SpoolList job) {
  if (job->serial) V24::Stop(job->port);
  else Centronics::Stop(job->port);
}

}  // namespace

void Install(Printer P) {
  if (P == nullptr) return;
  // The driver works out its metrics before they are copied; in the other order callers would see
  // the values from before.
  if (P->InitMetrics != nullptr) P->InitMetrics(P);
  current = P;
  CopyMetrics(P);
}

void Open(const char* printer, const char* options) {
  if (current == nullptr || current->Open == nullptr) {
    res = 1;
    return;
  }
  current->Open(current, printer, options);
  res = current->res;
  // A driver may change its metrics while opening, so they are copied again whatever res says.
  CopyMetrics(current);
}

void Close() {
  // Without a driver, res keeps its earlier value.
  if (current == nullptr || current->Close == nullptr) return;
  current->Close(current);
  res = current->res;
  CopyMetrics(current);
}

const char* Refusal(INTEGER res, const char* other) {
  static const char* const texts[] = {" no such printer", " no link", " printer not ready", " no permission"};
  // The parameter hides the module's res. 1 picks texts[0], while 0 or 5 gives other.
  return res >= 1 && res <= 4 ? texts[res - 1] : other;
}

// From here to UseColor only the presence of a driver is tested, so a driver has to fill these
// slots; GetMetric may stay empty.
void Page(INTEGER nofcopies) {
  if (current != nullptr) current->Page(current, nofcopies);
}
void ReplConst(INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (current != nullptr) current->ReplConst(current, x, y, w, h);
}
void ReplPattern(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER patno) {
  if (current != nullptr) current->ReplPattern(current, x, y, w, h, patno);
}
void Line(INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1) {
  if (current != nullptr) current->Line(current, x0, y0, x1, y1);
}
void Circle(INTEGER x0, INTEGER y0, INTEGER r) {
  if (current != nullptr) current->Circle(current, x0, y0, r);
}
void Ellipse(INTEGER x0, INTEGER y0, INTEGER a, INTEGER b) {
  if (current != nullptr) current->Ellipse(current, x0, y0, a, b);
}
void Spline(INTEGER x0, INTEGER y0, INTEGER n, INTEGER open, const INTEGER* X, const INTEGER* Y) {
  if (current != nullptr) current->Spline(current, x0, y0, n, open, X, Y);
}
void Picture(Pictures::PictureDesc* P, INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx,
             INTEGER dy, INTEGER dw, INTEGER dh, INTEGER mode) {
  if (current != nullptr) current->Picture(current, P, sx, sy, sw, sh, dx, dy, dw, dh, mode);
}
void UseListFont(const char* name) {
  if (current != nullptr) current->UseListFont(current, name);
}
void String(INTEGER x, INTEGER y, const char* s, Fonts::Font fnt) {
  if (current != nullptr) current->String(current, x, y, s, fnt);
}
void ContString(const char* s, Fonts::Font fnt) {
  if (current != nullptr) current->ContString(current, s, fnt);
}
void UseColor(INTEGER red, INTEGER green, INTEGER blue) {
  if (current != nullptr) current->UseColor(current, red, green, blue);
}
Fonts::Font GetMetric(Fonts::Font fnt) {
  if (current == nullptr || current->GetMetric == nullptr) return nullptr;
  return current->GetMetric(current, fnt);
}

// False means either that the port exists or that name is no port at all, so callers can pass
// plain file names.
BOOLEAN PortMissing(const char* name) {
  INTEGER port = 0;
  BOOLEAN serial = false;
  if (!PortOf(name, port, serial) || PortAvailable(port, serial)) return false;
  Texts::WriteString(W, "Printer: port ");
  Texts::WriteString(W, name);
  Texts::WriteString(W, " not available");
  Texts::WriteLn(W);
  ToLog();
  return true;
}

// A null file or one without a name leaves res as it was. For a port, res 0 says only that the
// file is queued, as the sending happens later in Spooler.
void Spool(Files::File F) {
  if (F == nullptr) return;
  char name[64];
  Files::GetName(F, name);
  if (name[0] == 0) return;
  INTEGER port = 0;
  BOOLEAN serial = false;
  if (PortOf(name, port, serial)) {
    // A port that does not exist would keep the spooler waiting for ever.
    if (PortMissing(name)) {
      res = 1;
      return;
    }
    Queue(F, port, serial, serial ? &V24Send : &Centronics::SendPoll);
    res = 0;
    return;
  }
  Files::Register(F);
  // A file the host would not take is no finished job.
  res = F->registered ? 0 : 4;
}

void Queue(Files::File F, INTEGER port, BOOLEAN serial, SendProc send) {
  SpoolList job = new SpoolListDesc();
  Files::Set(job->R, F, 0);
  job->port = port;
  job->serial = serial;
  job->done = true;
  job->send = send;
  // An empty list also means that no task is installed, so the port and the task are started
  // together. Otherwise the job is just linked at the end, and its port stays closed until Spooler
  // reaches it.
  if (spool == nullptr) {
    StartJob(job);
    spool = job;
    task = new Tavlin::TaskDesc();
    task->time = Input::Time();
    task->safe = false;
    task->handle = &Spooler;
    Tavlin::Install(task);
  } else {
    SpoolList p = spool;
    while (p->next != nullptr) p = p->next;
    p->next = job;
  }
}

void V24Send(INTEGER port, CHAR ch, BOOLEAN& done) {
  SET s = 0;
  V24::GetMC(port, s);
  // The character is offered only while bit 4 of the port's state is set. With done false, Spooler
  // keeps the character and offers it again.
  if (IN(4, s)) {
    LONGINT r = 0;
    V24::Send(port, ch, r);
    done = r == 0;
  } else {
    done = false;
  }
}

void SerialSettings(INTEGER p, LONGINT& baud, LONGINT& data, LONGINT& parity, LONGINT& stop) {
  // The defaults come first, and reading stops at the first item that does not fit, so the
  // settings after it keep them. "19200,7,E" gives 19200, 7, parity 2 and the default stop of 1.
  baud = 9600;
  data = 8;
  parity = 0;
  stop = 1;
  char key[16];
  COPY("Printer.COM#", key);
  // Index 11 is the '#', so p = 0 reads "Printer.COM1".
  key[11] = CHR('0' + (p + 1) % 10);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  if (S.class_ != Texts::Int) return;
  baud = S.i;
  Texts::Scan(S);
  if (!Params::IsChar(S, ',')) return;
  Texts::Scan(S);
  if (S.class_ != Texts::Int) return;
  data = S.i;
  Texts::Scan(S);
  if (!Params::IsChar(S, ',')) return;
  Texts::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  switch (S.s[0]) {
    case 'N': case 'n': parity = 0; break;
    case 'O': case 'o': parity = 1; break;
    case 'E': case 'e': parity = 2; break;
    case 'M': case 'm': parity = 3; break;
    case 'S': case 's': parity = 4; break;
    default: break;
  }
  Texts::Scan(S);
  if (!Params::IsChar(S, ',')) return;
  Texts::Scan(S);
  if (S.class_ != Texts::Int) return;
  stop = S.i;
}

void Spooler(Tavlin::Task me) {
  LONGINT t0 = Input::Time();
  while (spool != nullptr) {
    SpoolList job = spool;
    if (!job->done) {
      job->send(job->port, job->ch, job->done);
      // The time is tested after each attempt, successful or not, so a port that takes nothing
      // cannot hold up the system. With timeslice 20 the call ends once more than 20 units have
      // passed, and the waiting character stays in job->ch for the next call.
      if (Input::Time() - t0 > timeslice) return;
      continue;
    }
    CHAR ch = 0;
    Files::Read(job->R, ch);
    // The end is met only with done set, so the port has taken the last character before it is
    // stopped.
    if (job->R.eof) {
      spoolpos = 0;
      spoollength = 0;
      // The port is stopped before the next job starts, as both jobs may use the same one.
      StopJob(job);
      spool = job->next;
      if (spool != nullptr) {
        spool->done = true;
        StartJob(spool);
        continue;
      }
      task = nullptr;
      Tavlin::Remove(me);
      Texts::WriteString(W, "Printing finished");
      Texts::WriteLn(W);
      ToLog();
      me->time = t0;
      return;
    }
    ++spoolpos;
    job->ch = ch;
    job->done = false;
  }
}

void LoadDefaultPrinter() {
  // Cleared first, so a missing key, module or command leaves no driver instead of the former one.
  current = nullptr;
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "Printer.Default");
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  char module[32] = {}, command[32] = {};
  const char* dot = std::strchr(S.s, '.');
  Modules::Module mod = nullptr;
  // Up to 31 characters fit before the closing zero. A longer module name, or an entry without a
  // dot, ends in the "not found" line.
  if (dot != nullptr && dot - S.s < 32) {
    std::memcpy(module, S.s, size_t(dot - S.s));
    COPY(dot + 1, command);
    mod = Modules::ThisMod(module);
  }
  if (mod == nullptr) {
    Texts::WriteString(W, "Printer: ");
    Texts::WriteString(W, S.s);
    Texts::WriteString(W, " not found");
    Texts::WriteLn(W);
    ToLog();
    return;
  }
  PROC p = Modules::ThisCommand(mod, command);
  // Nothing here sets current; that is left to the command, through Install.
  if (p != nullptr) p();
}

void Cleanup() {
  // No task means no queued jobs, so the log line appears only when jobs are dropped.
  if (task == nullptr) return;
  Tavlin::Remove(task);
  task = nullptr;
  spool = nullptr;
  Texts::WriteString(W, "Printing aborted");
  Texts::WriteLn(W);
  ToLog();
}

void Init() {
  Texts::OpenWriter(W);
  spool = nullptr;
  task = nullptr;
  spoollength = 0;
  spoolpos = 0;
  timeslice = 1000 / 50;
  // 914400 / 3048 = 300 units an inch, in force until a driver brings its own value.
  Unit = 3048;
  Height = 0;
  Width = 0;
  // Comes after the writer is opened and the defaults are set, because it may log and the driver's
  // metrics must replace them.
  LoadDefaultPrinter();
  Modules::InstallTermHandler(&Cleanup);
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here returns at once.
  done = true;
  Files::Body();
  Modules::Body();
  Fonts::Body();
  Texts::Body();
  Input::Body();
  Tavlin::Body();
  Pictures::Body();
  Centronics::Body();
  V24::Body();
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"LoadDefaultPrinter", &LoadDefaultPrinter}, {"Close", &Close}, {"Cleanup", &Cleanup},
      {"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Printer
