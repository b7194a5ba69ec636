// The printer interface: a driver is a record of procedure slots; the module
// keeps the installed driver, forwards every drawing call to it, copies its
// page metrics, installs the driver the configuration names under
// "Printer.Default", and hands finished print files on: to a port through a
// background spooler task, or registered as a file.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Printer {

struct PrinterDesc;
using Printer = PrinterDesc*;

// A driver. All coordinates are printer units, origin at the bottom left of
// the paper.
struct PrinterDesc : gc {
  virtual ~PrinterDesc() = default;
  INTEGER res = 0;  // of the last Open or Close: 0 done, 1 no such printer, 2 no link,
                    // 3 not ready, 4 no permission
  char name[64] = {};  // the command that installs the driver
  INTEGER Height = 0, Width = 0;  // the paper
  INTEGER Depth = 0;              // bits per pixel reproduced
  INTEGER FrameX = 0, FrameY = 0, FrameW = 0, FrameH = 0;  // the printable area
  LONGINT Unit = 0;  // one printer unit in 1/914400 inch

  void (*InitMetrics)(Printer P) = nullptr;
  void (*Open)(Printer P, const char* printer, const char* options) = nullptr;
  void (*Close)(Printer P) = nullptr;
  void (*Page)(Printer P, INTEGER nofcopies) = nullptr;
  void (*ReplConst)(Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h) = nullptr;
  void (*ReplPattern)(Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      INTEGER patno) = nullptr;
  void (*Line)(Printer P, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1) = nullptr;
  void (*Circle)(Printer P, INTEGER x0, INTEGER y0, INTEGER r) = nullptr;
  void (*Ellipse)(Printer P, INTEGER x0, INTEGER y0, INTEGER a, INTEGER b) = nullptr;
  // A curve through the n points (x0 + X[i], y0 + Y[i]); X and Y hold at
  // least n entries. open = 1: an open curve, otherwise closed (the first
  // point given again as the last).
  void (*Spline)(Printer P, INTEGER x0, INTEGER y0, INTEGER n, INTEGER open, const INTEGER* X,
                 const INTEGER* Y) = nullptr;
  // The area (sx, sy, sw, sh) of the picture scaled into (dx, dy, dw, dh).
  void (*Picture)(Printer P, Pictures::PictureDesc* pict, INTEGER sx, INTEGER sy, INTEGER sw,
                  INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw, INTEGER dh,
                  INTEGER mode) = nullptr;
  void (*UseListFont)(Printer P, const char* name) = nullptr;
  // s with its base line starting at (x, y), in the printer form of fnt.
  void (*String)(Printer P, INTEGER x, INTEGER y, const char* s, Fonts::Font fnt) = nullptr;
  void (*ContString)(Printer P, const char* s, Fonts::Font fnt) = nullptr;
  void (*UseColor)(Printer P, INTEGER red, INTEGER green, INTEGER blue) = nullptr;
  // The printer's metric font for fnt, or nullptr.
  Fonts::Font (*GetMetric)(Printer P, Fonts::Font fnt) = nullptr;
  void (*Escape)(Printer P, const char* s) = nullptr;  // raw output
};

// A port's output procedure: done is TRUE when the port took ch.
using SendProc = void (*)(INTEGER port, CHAR ch, BOOLEAN& done);

// One queued print file.
struct SpoolListDesc;
using SpoolList = SpoolListDesc*;
struct SpoolListDesc : gc {
  SpoolList next = nullptr;
  SendProc send = nullptr;
  Files::Rider R{};
  INTEGER port = 0;     // 0 to 3
  BOOLEAN done = true;  // no character waiting
  CHAR ch = 0;          // the character waiting
  BOOLEAN serial = false;
};

extern Printer current;
extern INTEGER res, Height, Width, Depth, FrameX, FrameY, FrameW, FrameH;
extern LONGINT Unit;
extern Texts::Writer W;
extern SpoolList spool;
extern Tavlin::Task task;
extern INTEGER timeslice;
extern LONGINT spoolpos, spoollength;

void Install(Printer P);
void Open(const char* printer, const char* options);
void Close();  // also a command
// The log's words for a refused Open or Close by its res, 1 to 4: " no such
// printer", " no link", " printer not ready", " no permission"; other for
// any other res.
const char* Refusal(INTEGER res, const char* other);
void Page(INTEGER nofcopies);
void ReplConst(INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void ReplPattern(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER patno);
void Line(INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1);
void Circle(INTEGER x0, INTEGER y0, INTEGER r);
void Ellipse(INTEGER x0, INTEGER y0, INTEGER a, INTEGER b);
void Spline(INTEGER x0, INTEGER y0, INTEGER n, INTEGER open, const INTEGER* X, const INTEGER* Y);
void Picture(Pictures::PictureDesc* P, INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx,
             INTEGER dy, INTEGER dw, INTEGER dh, INTEGER mode);
void UseListFont(const char* name);
void String(INTEGER x, INTEGER y, const char* s, Fonts::Font fnt);
void ContString(const char* s, Fonts::Font fnt);
void UseColor(INTEGER red, INTEGER green, INTEGER blue);
Fonts::Font GetMetric(Fonts::Font fnt);

// Hands a finished print file to its destination: LPT1 to LPT3 and COM1 to
// COM4 are ports, any other name is registered as a file.
void Spool(Files::File F);
// True, with a line in the log, when name is a port (LPT1 to LPT3, COM1 to
// COM4) that this host does not have; drivers refuse such a job at Open.
BOOLEAN PortMissing(const char* name);
// Queues F for a port; the spooler task sends it with send (for a serial port
// V24Send, for a parallel port Centronics.SendPoll).
void Queue(Files::File F, INTEGER port, BOOLEAN serial, SendProc send);
void V24Send(INTEGER port, CHAR ch, BOOLEAN& done);
// The settings of serial port p from the key "Printer.COM<p + 1>".
void SerialSettings(INTEGER p, LONGINT& baud, LONGINT& data, LONGINT& parity, LONGINT& stop);
void Spooler(Tavlin::Task me);

void LoadDefaultPrinter();  // command
void Cleanup();             // command
void Init();                // command

void Body();
PROC Commands(const char* name);

}  // namespace Printer
