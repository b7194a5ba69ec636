#include "texts/System.hpp"

#include "kernel/Display.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace System {

Texts::Writer W;
Texts::Text log;
Tavlin::Task task;
BOOLEAN init;
LONGINT trap;
LONGINT count, total;

namespace {

bool done;
bool detail;  // the running directory listing shows dates and sizes
HUGEINT bytes;  // the sizes listed, in full: total wraps beyond 2 GB

constexpr CHAR CR = 0x0D;
constexpr CHAR LF = 0x0A;
constexpr CHAR TAB = 0x09;
constexpr int kPatternCap = 32;  // a directory pattern: 31 characters and 0X
constexpr LONGINT kBlock = 8000;  // copying moves the data in blocks of this size

Texts::Text emptyPar;  // the parameters of a command called without any

INTEGER StdW() { return static_cast<INTEGER>(DIV<int>(Display::Width, 8) * 3); }
constexpr INTEGER kStdH = 240;

// Shows T through the installed text editor at the standard size.
void Show(const char* title, Texts::Text T) {
  if (Tavlin::OpenText != nullptr) Tavlin::OpenText(title, T, StdW(), kStdH);
}

Texts::Text NewText() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  return T;
}

// The module writer's buffer goes into a new text, shown under title.
void ShowBuffer(const char* title) {
  Texts::Text T = NewText();
  Texts::Append(T, W.buf);
  Show(title, T);
}

void ToLog() { Report::ToLog(W); }

using Messages::Send;
using Params::IsChar;

// The text and position of the running command's parameters.
void ParText(Texts::Text& T, LONGINT& pos) {
  if (Params::Text(T, pos)) {
    if (pos < 0) pos = 0;
  } else {
    T = emptyPar;
    pos = 0;
  }
}

// Where the parameter text ended when the command began. Commands that report
// into the text they read (a command clicked in the log) must not read their
// own reports as further parameters, or they would never end.
LONGINT parEnd;

// Opens S at the parameters (an empty text without any) and scans the first.
void OpenPar(Texts::Scanner& S) {
  if (Params::Open(S, parEnd)) return;
  parEnd = emptyPar->len;
  Texts::OpenScanner(S, emptyPar, 0);
  Texts::Scan(S);
}

using Params::FromSelection;

// Scans the first parameter; a "^" takes the parameters from the most recent
// selection. end is the selection's end then, else unbounded. False for "^"
// without a selection: the command does nothing.
bool ScanPar(Texts::Scanner& S, LONGINT& end) {
  OpenPar(S);
  end = parEnd;
  if (IsChar(S, Params::selected)) return FromSelection(S, end);
  return true;
}

// The module name of a name such as "Edit.Open" or a listing line: up to the
// first ".".
void CutAtDot(const char* s, char* mod, int cap) {
  int i = 0;
  while (i < cap - 1 && s[i] != 0 && s[i] != '.') {
    mod[i] = s[i];
    ++i;
  }
  mod[i] = 0;
}

// The longest file name a scanned name holds; a longer one is cut by the
// scanner.
constexpr int kNameMax = 63;
constexpr int kLongName = 256;  // what the log shows of a name that is too long

// Copies the name S stands on into name. A name the scanner had to cut (it
// fills the token and name characters follow) is read on to its end, so that
// the rest is no token of its own and the log shows the name as written; it
// is then longer than kNameMax and names no file the commands may touch.
void TakeName(Texts::Scanner& S, char* name, int cap) {
  COPY(S.s, name, cap);
  if (S.len < kNameMax || !Texts::nameChars[ORD(S.nextCh)]) return;
  int n = LEN0(name, cap);
  CHAR ch = S.nextCh;
  while (Texts::nameChars[ORD(ch)] && S.lib != nullptr && IS<Fonts::FontDesc>(S.lib)) {
    if (n < cap - 1) name[n++] = ch;
    Texts::Read(S, ch);
  }
  name[n] = 0;
  S.nextCh = ch;
}

bool TooLong(const char* name) { return LEN0(name, kLongName) > kNameMax; }

bool MenuCommand() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr && P->frame != nullptr && P->frame == P->vwr->dsc;
}

// The viewer a viewer command works on: its own viewer when clicked in that
// viewer's menu, otherwise the marked viewer.
Viewers::Viewer CommandOrMarked() {
  if (MenuCommand()) return Tavlin::Par->vwr;
  return Tavlin::MarkedViewer();
}

// Draws a viewer that has just been opened.
void RestoreViewer(Viewers::Viewer V) {
  Display::ControlMsg M{};
  M.F = nullptr;
  M.id = Display::restore;
  M.res = -1;
  Send(V, M);
}

// A shallow copy of V, or nullptr when V does not answer.
Viewers::Viewer CopyOf(Viewers::Viewer V) {
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = Objects::shallow;
  M.obj = nullptr;
  Send(V, M);
  return AS<Viewers::Viewer>(M.obj);
}

Objects::Object ModelOf(Objects::Object F) {
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.obj = nullptr;
  L.res = -1;
  Send(F, L);
  return L.obj;
}

// ---- Start-up commands

// Runs the command at the start of T as if it were middle-clicked.
void RunCommandText(Texts::Text T) {
  TextFrames::Frame F = TextFrames::NewText(T, 0);
  TextFrames::Call(F, 0, false);
}

// Collects into Wr the characters from S's next character up to "}" or the
// end of the text, and leaves the "}" as the scanner's next character.
void ReadToBrace(Texts::Scanner& S, Texts::Writer* Wr) {
  CHAR ch = S.nextCh;
  while (ch != '}' && !S.eot) {
    if (Wr != nullptr) Texts::Write(*Wr, ch);
    Texts::Read(S, ch);
  }
  S.nextCh = ch;
}

// ---- Files

// Reads the parameter text of Directory character by character.
struct CharSource {
  Texts::Reader R;
  CHAR ch = 0;
  void Open(Texts::Text T, LONGINT pos) {
    Texts::OpenReader(R, T, pos);
    Texts::Read(R, ch);
  }
  void Next() { Texts::Read(R, ch); }
};

}  // namespace

// ---- Typing looks

void SetFont() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!ScanPar(S, end)) return;
  if (S.class_ != Texts::Name) return;
  Fonts::Font f = Fonts::This(S.s);
  if (f != nullptr) Tavlin::SetFont(f);
}

namespace {

// The looks of the first selected character; false without a selection.
bool FirstSelected(Texts::Reader& R) {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Params::Selection(T, beg, end)) return false;
  Texts::OpenReader(R, T, beg);
  CHAR ch = 0;
  Texts::Read(R, ch);
  return true;
}

}  // namespace

void SetColor() {
  Texts::Scanner S;
  OpenPar(S);
  if (IsChar(S, Params::selected)) {
    Texts::Reader R;
    if (FirstSelected(R)) Tavlin::SetColor(static_cast<SHORTINT>(R.col));
  } else if (S.class_ == Texts::Int) {
    Tavlin::SetColor(static_cast<SHORTINT>(S.i));
  }
}

void SetOffset() {
  Texts::Scanner S;
  OpenPar(S);
  if (IsChar(S, Params::selected)) {
    Texts::Reader R;
    if (FirstSelected(R)) Tavlin::SetOffset(R.voff);
  } else if (S.class_ == Texts::Int) {
    Tavlin::SetOffset(static_cast<SHORTINT>(S.i));
  }
}

// ---- Clock and memory

void Time() {
  Texts::Scanner S;
  OpenPar(S);
  if (S.class_ == Texts::Int) {
    LONGINT v[6] = {S.i, 0, 0, 0, 0, 0};
    for (int k = 1; k < 6; ++k) {
      Texts::Scan(S);
      v[k] = S.i;
    }
    LONGINT day = v[0], month = v[1], year = v[2], hour = v[3], minute = v[4], second = v[5];
    if (year > 1900) year -= 1900;
    Tavlin::SetClock(WRAPADD(WRAPADD(WRAPMUL(hour, 4096), WRAPMUL(minute, 64)), second),
                     WRAPADD(WRAPADD(WRAPMUL(year, 512), WRAPMUL(month, 32)), day));
    return;
  }
  LONGINT t = 0, d = 0;
  Tavlin::GetClock(t, d);
  Texts::WriteString(W, "System.Time");
  Texts::WriteDate(W, t, d);
  Texts::WriteLn(W);
  ToLog();
}

void Collect() { Tavlin::Collect(); }

void Watch() {
  Texts::WriteString(W, "System.Watch");
  Texts::WriteLn(W);
  HUGEINT avail = Kernel::Available(), used = Kernel::Used(), largest = Kernel::LargestAvailable();
  Texts::Write(W, TAB);
  Texts::WriteInt(W, static_cast<LONGINT>((avail + 512) / 1024), 0);
  Texts::WriteString(W, "K of ");
  Texts::WriteInt(W, static_cast<LONGINT>((avail + used + 512) / 1024), 0);
  Texts::WriteString(W, "K memory free");
  Texts::WriteLn(W);
  Texts::Write(W, TAB);
  Texts::WriteInt(W, static_cast<LONGINT>((largest + 512) / 1024), 0);
  Texts::WriteString(W, "K contiguous memory free");
  Texts::WriteLn(W);
  Texts::Write(W, TAB);
  Texts::WriteInt(W, 0, 0);
  Texts::WriteString(W, "K of ");
  Texts::WriteInt(W, 0, 0);
  Texts::WriteString(W, "K disk space free");
  Texts::WriteLn(W);
  ToLog();
}

// ---- Texts and the log

void OpenText(const char* title, Texts::Text T, BOOLEAN sys) {
  if (Tavlin::OpenText == nullptr) return;
  Tavlin::OpenText(title, T, sys ? StdW() : static_cast<INTEGER>(400), kStdH);
}

void Open() {
  Texts::Scanner S;
  OpenPar(S);
  // A command at the end of its line takes its parameter from the selection;
  // the end of the text ends the last line.
  if (IsChar(S, Params::selected) || S.line != 0 || (S.class_ == Texts::Inval && S.eot)) {
    LONGINT end = 0;
    if (!FromSelection(S, end)) return;
  }
  if (S.class_ != Texts::Name) return;
  char name[kLongName];
  TakeName(S, name, kLongName);
  // A name too long for a file name would open another file, the one its
  // first characters name.
  if (TooLong(name)) return;
  if (Files::Unopenable(name)) return;
  Show(name, TextFrames::Text(name));
}

void OpenLog() { Show("System.Log", Tavlin::Log); }

void LogHandler(Tavlin::Task me) {
  (void)me;
  char buf[80] = {};
  Kernel::GetLog(buf);
  int n = LEN0(buf, 80);
  if (n == 0 || log == nullptr) return;
  for (int i = 0; i < n; ++i) {
    if (buf[i] == CR) Texts::WriteLn(W);
    else if (buf[i] != LF) Texts::Write(W, buf[i]);
  }
  Texts::Append(log, W.buf);
}

void OpenKernelLog() {
  if (log == nullptr) log = NewText();
  if (task == nullptr) {
    task = new Tavlin::TaskDesc();
    task->safe = true;
    task->time = 0;
    task->handle = &LogHandler;
    Tavlin::Install(task);
  }
  Show("Kernel.Log", log);
}

void Clear() {
  Texts::Scanner S;
  OpenPar(S);
  Objects::Object F = nullptr;
  if (IsChar(S, Params::marked)) {
    F = Tavlin::MarkedFrame();
  } else {
    Tavlin::ParList P = Tavlin::Par;
    if (P == nullptr || P->vwr == nullptr || P->vwr->dsc == nullptr) return;
    F = P->vwr->dsc->next;
  }
  if (F == nullptr) return;
  // A document frame shows its content through a frame of its own.
  Objects::Object model = ModelOf(F);
  if (auto* inner = AS<Display::Frame>(model)) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Gen", A.name);
    A.res = -1;
    Send(inner, A);
    if (A.class_ == Objects::String && STREQ(A.s, "PanelDocs.NewDoc")) {
      F = nullptr;
      Tavlin::ParList P = Tavlin::Par;
      if (P != nullptr && P->obj != nullptr) {
        auto* link = AS<Display::Frame>(P->obj->dlink);
        if (link != nullptr && link->next != nullptr) F = link->next->dsc;
      }
    } else {
      F = inner;
    }
    if (F == nullptr) return;
  }
  if (auto* T = AS<Texts::Text>(ModelOf(F))) Texts::Delete(T, 0, T->len);
}

// ---- Viewers

void Close() {
  Viewers::Viewer V = CommandOrMarked();
  if (V != nullptr) Viewers::Close(V);
}

void CloseTrack() {
  Viewers::Viewer V = Tavlin::MarkedViewer();
  if (V != nullptr) Viewers::CloseTrack(V->X);
}

void Recall() {
  Viewers::Viewer V = nullptr;
  Viewers::Recall(V);
  if (V != nullptr && V->state == 0) {
    Viewers::Open(V, V->X, static_cast<INTEGER>(V->Y + V->H));
    RestoreViewer(V);
  }
}

void Copy() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->vwr == nullptr || P->vwr->state <= 1) return;
  Viewers::Viewer V = P->vwr;
  Viewers::Viewer C = CopyOf(V);
  if (C == nullptr) return;
  Viewers::Open(C, V->X, static_cast<INTEGER>(V->Y + V->H / 2));
  RestoreViewer(C);
}

void Grow() {
  Viewers::Viewer V = CommandOrMarked();
  if (V == nullptr || V->state <= 1) return;
  INTEGER DW = Tavlin::DisplayWidth(V->X), DH = Tavlin::DisplayHeight(V->X);
  if (V->H < DH - Viewers::minH) {
    Tavlin::OpenTrack(V->X, V->W);
  } else if (V->W < DW) {
    Tavlin::OpenTrack(Tavlin::UserTrack(V->X), DW);
  } else {
    return;
  }
  Viewers::Viewer C = CopyOf(V);
  if (C == nullptr) return;
  Viewers::Open(C, V->X, DH);
  RestoreViewer(C);
}

void Quit() {
  Tavlin::OpenTrack(0, Display::Width);
  Display::ReplConst(15, 0, 0, Display::Width, Display::Height, Display::replace);
  Kernel::Shutdown(1);
}

void Reboot() { Kernel::Shutdown(0); }

// ---- Start-up

void Init() {
  if (init) return;
  init = true;
  Texts::Writer Wr;
  Texts::OpenWriter(Wr);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "System.InitCommands");
  if (S.class_ == Texts::Inval) {
    OpenLog();
    Show("System.Tool", TextFrames::Text("System.Tool"));
    return;
  }
  if (S.eot) return;
  while (IsChar(S, '{')) {
    Texts::Scan(S);
    if (S.class_ == Texts::Name) {
      Texts::WriteString(Wr, S.s);
      ReadToBrace(S, &Wr);
      Texts::WriteLn(Wr);
      Texts::Text T = NewText();
      Texts::Append(T, Wr.buf);
      RunCommandText(T);
    } else if (!IsChar(S, '}')) {
      ReadToBrace(S, nullptr);
    }
    Texts::Scan(S);
    if (S.eot) return;
    Texts::Scan(S);
    if (S.eot) return;
  }
}

// ---- Files

void List(const char* name, LONGINT time, LONGINT date, LONGINT size, BOOLEAN& cont) {
  (void)cont;
  Texts::WriteString(W, name);
  if (detail) {
    Texts::WriteString(W, "  ");
    Texts::WriteDate(W, time, date);
    Texts::WriteString(W, "  ");
    Texts::WriteInt(W, size, 5);
    total = WRAPADD(total, size);
    bytes += size;
  }
  Texts::WriteLn(W);
  ++count;
}

void Directory() {
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  ParText(T, pos);
  CharSource in;
  in.Open(T, pos);
  while (ORD(in.ch) <= ' ' && in.ch != CR && !in.R.eot) in.Next();
  // An empty parameter line, or "^", names the files by the selection.
  if (in.ch == Params::selected || in.ch == CR || in.R.eot) {
    Texts::Text ST = nullptr;
    LONGINT beg = 0, end = 0;
    if (Params::Selection(ST, beg, end)) {
      in.Open(ST, beg);
      while (ORD(in.ch) <= ' ' && !in.R.eot) in.Next();
    } else if (in.ch == Params::selected) {
      return;
    } else {
      in.ch = 0;
    }
  }
  char pat[kPatternCap];
  int n = 0;
  bool tooLong = false;
  while (ORD(in.ch) > ' ' && in.ch != Tavlin::OptionChar && !in.R.eot) {
    if (n < kPatternCap - 1) pat[n++] = in.ch;
    else tooLong = true;
    in.Next();
  }
  pat[n] = 0;
  CHAR option = 0;
  if (in.ch == Tavlin::OptionChar && !in.R.eot) {
    in.Next();
    option = in.ch;
  }
  count = 0;
  total = 0;
  bytes = 0;
  detail = option == 'd';
  // A pattern that does not fit would match other names than the one typed:
  // it lists nothing.
  if (!tooLong) FileDir::Enumerate(pat, detail, &List);
  if (count > 1) {
    Texts::WriteLn(W);
    Texts::WriteInt(W, count, 0);
    Texts::WriteString(W, " files");
    if (detail) {
      Texts::WriteString(W, " use ");
      Texts::WriteInt(W, static_cast<LONGINT>((bytes + 512) / 1024), 0);
      Texts::WriteString(W, "K bytes");
    }
    Texts::WriteLn(W);
  }
  ShowBuffer("Directory");
}

namespace {

// Scans "=>" and a second name after the first name of an item. False when
// any of them is missing; S is then on the token that did not fit.
bool ScanTarget(Texts::Scanner& S, char* target, int cap) {
  Texts::Scan(S);
  if (!IsChar(S, '=')) return false;
  Texts::Scan(S);
  if (!IsChar(S, '>')) return false;
  Texts::Scan(S);
  if (S.class_ != Texts::Name) return false;
  TakeName(S, target, cap);
  return true;
}

void WritePair(const char* a, const char* b, const char* what) {
  Texts::WriteString(W, a);
  Texts::WriteString(W, " => ");
  Texts::WriteString(W, b);
  Texts::WriteString(W, what);
  ToLog();
}

bool CopyData(Files::File from, Files::File to) {
  Files::Rider R{}, Wr{};
  Files::Set(R, from, 0);
  Files::Set(Wr, to, 0);
  LONGINT len = Files::Length(from);
  BYTE* buf = NewBytes(kBlock);
  for (LONGINT n = len / kBlock; n > 0; --n) {
    Files::ReadBytes(R, buf, kBlock);
    if (R.res != 0) return false;
    Files::WriteBytes(Wr, buf, kBlock);
  }
  LONGINT rest = len % kBlock;
  if (rest > 0) {
    Files::ReadBytes(R, buf, rest);
    if (R.res != 0) return false;
    Files::WriteBytes(Wr, buf, rest);
  }
  return Files::Length(to) == len;
}

typedef void (*FileOp)(const char* name, Texts::Scanner& S);

// Writes the command's name into the log and runs op on its items: the first
// item of the selection with "^", else every item of the parameters.
void FileCommand(const char* title, FileOp op) {
  Texts::WriteString(W, title);
  Texts::WriteLn(W);
  ToLog();
  Texts::Scanner S;
  OpenPar(S);
  if (IsChar(S, Params::selected)) {
    LONGINT end = 0;
    if (FromSelection(S, end) && S.class_ == Texts::Name) {
      char name[kLongName];
      TakeName(S, name, kLongName);
      op(name, S);
    }
    return;
  }
  while (S.class_ == Texts::Name && Params::NameStart(S) < parEnd) {
    char name[kLongName];
    TakeName(S, name, kLongName);
    op(name, S);
  }
}

}  // namespace

void CopyFile(const char* name, Texts::Scanner& S) {
  char target[kLongName];
  if (!ScanTarget(S, target, kLongName)) return;
  Texts::Scan(S);
  WritePair(name, target, " copying");
  bool ok = false;
  Files::File f = TooLong(name) || TooLong(target) ? nullptr : Files::Old(name);
  if (f != nullptr) {
    Files::File g = Files::New(target);
    if (g != nullptr && CopyData(f, g)) {
      Files::Register(g);
      ok = g->registered;
    }
  }
  if (!ok) Texts::WriteString(W, " failed");
  Texts::WriteLn(W);
  ToLog();
}

void RenameFile(const char* name, Texts::Scanner& S) {
  char target[kLongName];
  if (!ScanTarget(S, target, kLongName)) return;
  Texts::Scan(S);
  WritePair(name, target, " renaming");
  INTEGER res = 1;
  if (!TooLong(name) && !TooLong(target)) Files::Rename(name, target, res);
  // Files reports a refused rename with 1.
  if (res != 0) Texts::WriteString(W, " failed");
  Texts::WriteLn(W);
  ToLog();
}

void DeleteFile(const char* name, Texts::Scanner& S) {
  Texts::Scan(S);
  Texts::WriteString(W, name);
  Texts::WriteString(W, " deleting");
  INTEGER res = 1;
  if (!TooLong(name)) Files::Delete(name, res);
  if (res != 0) Texts::WriteString(W, " failed");
  Texts::WriteLn(W);
  ToLog();
}

void CopyFiles() { FileCommand("System.CopyFiles", &CopyFile); }
void RenameFiles() { FileCommand("System.RenameFiles", &RenameFile); }
void DeleteFiles() { FileCommand("System.DeleteFiles", &DeleteFile); }

// ---- Modules and libraries

namespace {

// Unloads one module and reports it in the log.
void FreeFile(const char* name) {
  Modules::Free(name, false);
  if (Modules::res != 0) {
    Texts::WriteString(W, Modules::resMsg);
  } else {
    Texts::WriteString(W, name);
    Texts::WriteString(W, " unloaded");
  }
  Texts::WriteLn(W);
  ToLog();
}

// Frees the modules named by the selected lines of a module listing and
// removes the lines of those that were unloaded. The frame's selection goes
// when its text changes, so the range is followed here.
void FreeListed(TextFrames::Frame F) {
  Texts::Text T = F->text;
  LONGINT beg = F->selbeg.pos, end = F->selend.pos;
  if (end > T->len) end = T->len;
  while (beg < end) {
    Texts::Scanner S;
    Texts::OpenScanner(S, T, beg);
    Texts::Scan(S);
    if (S.class_ == Texts::Inval) break;
    LONGINT after = S.eot ? T->len : Texts::Pos(S) - 1;
    if (S.class_ == Texts::Name) {
      LONGINT start = after - S.len;
      if (start >= end) break;
      FreeFile(S.s);
      if (Modules::res == 0) {
        // The line from the name up to and including its CR goes.
        Texts::Reader R;
        CHAR ch = 0;
        Texts::OpenReader(R, T, start);
        LONGINT lineEnd = start;
        do {
          Texts::Read(R, ch);
          ++lineEnd;
        } while (!R.eot && ch != CR);
        if (lineEnd > T->len) lineEnd = T->len;
        Texts::Delete(T, start, lineEnd);
        end -= lineEnd - start;
        beg = start;
        continue;
      }
    }
    if (after <= beg) break;
    beg = after;
  }
}

}  // namespace

void Free() {
  Texts::Text ST = nullptr;
  LONGINT sbeg = 0, send = 0;
  bool selected = Params::Selection(ST, sbeg, send);
  Texts::WriteString(W, "System.Free");
  Texts::WriteLn(W);
  ToLog();
  if (MenuCommand()) {
    auto* F = AS<TextFrames::Frame>(Tavlin::Par->vwr->dsc->next);
    if (F != nullptr && F->sel && F->text != nullptr) FreeListed(F);
    return;
  }
  Texts::Scanner S;
  OpenPar(S);
  if (IsChar(S, Params::selected)) {
    if (!selected) return;
    Texts::OpenScanner(S, ST, sbeg);
    Texts::Scan(S);
    while (S.class_ == Texts::Name && Params::NameStart(S) < send) {
      char mod[64];
      CutAtDot(S.s, mod, 64);
      FreeFile(mod);
      do Texts::Scan(S);
      while (S.class_ == Texts::Int);
    }
    return;
  }
  while (S.class_ == Texts::Name && Params::NameStart(S) < parEnd) {
    FreeFile(S.s);
    Texts::Scan(S);
  }
}

void ShowModules() {
  LONGINT n = 0;
  for (Kernel::Module m = Kernel::modules; m != nullptr; m = m->next) {
    Texts::WriteString(W, m->name);
    Texts::Write(W, TAB);
    Texts::WriteInt(W, 0, 0);
    Texts::Write(W, TAB);
    Texts::WriteInt(W, m->refcnt, 0);
    Texts::WriteLn(W);
    ++n;
  }
  if (n != 1) {
    Texts::WriteString(W, "TOTAL");
    Texts::Write(W, TAB);
    Texts::WriteInt(W, 0, 0);
    Texts::Write(W, TAB);
    Texts::WriteInt(W, n, 0);
    Texts::Write(W, TAB);
    Texts::WriteLn(W);
  }
  ShowBuffer("Modules|System.Close System.Free Edit.Store");
}

void ListLibrary(Objects::Library L) {
  Texts::WriteString(W, L->name);
  Texts::WriteLn(W);
  ++count;
}

void ShowLibraries() {
  count = 0;
  Objects::Enumerate(&ListLibrary);
  if (count > 1) {
    Texts::WriteLn(W);
    Texts::WriteInt(W, count, 0);
    Texts::WriteString(W, " public libraries");
    Texts::WriteLn(W);
  }
  ShowBuffer("Libraries");
}

void FreeLibraries() {
  Texts::WriteString(W, "System.FreeLibraries ");
  Texts::WriteLn(W);
  Texts::Scanner S;
  LONGINT end = 0;
  if (ScanPar(S, end)) {
    while (S.class_ == Texts::Name && Params::NameStart(S) < end) {
      Objects::FreeLibrary(S.s);
      Texts::WriteString(W, S.s);
      Texts::WriteLn(W);
      Texts::Scan(S);
    }
  }
  ToLog();
}

void ShowCommands() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!ScanPar(S, end) || S.class_ != Texts::Name) return;
  char name[64];
  CutAtDot(S.s, name, 32);
  Kernel::Module m = Modules::ThisMod(name);
  if (m == nullptr) {
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteLn(W);
    ToLog();
    return;
  }
  for (LONGINT i = 0; m->commands != nullptr && i < m->nofcmds; ++i) {
    Texts::WriteString(W, m->name);
    Texts::Write(W, '.');
    Texts::WriteString(W, m->commands[i].name);
    Texts::WriteLn(W);
  }
  ShowBuffer("Commands");
}

// ---- Tasks and state

void ShowTasks() {
  LONGINT now = Input::Time();
  Tavlin::Task t = Tavlin::NextTask;
  if (t != nullptr) {
    do {
      Kernel::Module m = Kernel::GetMod();
      Texts::WriteString(W, m != nullptr ? m->name : "<unnamed task>");
      Texts::WriteString(W, "  PC = ");
      Texts::WriteInt(W, 0, 0);
      Texts::WriteString(W, t->safe ? "  safe  " : "  unsafe  ");
      Texts::WriteInt(W, t->time, 0);
      if (t->time <= now) {
        Texts::WriteString(W, " ready");
      } else {
        HUGEINT wait = (static_cast<HUGEINT>(t->time) - now) * 1000 / 1000;
        Texts::WriteString(W, " waiting ");
        Texts::WriteInt(W, static_cast<LONGINT>(wait), 0);
        Texts::WriteString(W, "ms");
      }
      Texts::WriteLn(W);
      t = t->next;
    } while (t != nullptr && t != Tavlin::NextTask);
  }
  ShowBuffer("Tasks");
}

void State() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!ScanPar(S, end) || S.class_ != Texts::Name) return;
  Texts::WriteString(W, "State not supported");
  Texts::WriteLn(W);
  ShowBuffer("State");
}

// ---- Traps

void Trap() {}

void WriteTrap(Texts::Writer& Wr, LONGINT code, LONGINT adr) {
  Texts::WriteString(Wr, "TRAP ");
  Texts::WriteInt(Wr, code, 0);
  Texts::WriteString(Wr, "  ");
  if (code >= -39 && code <= -32) Texts::WriteString(Wr, "Floating-point ");
  const char* s = nullptr;
  switch (code) {
    case 0: case -32: s = "Division by zero"; break;
    case -4: case -33: s = "Overflow"; break;
    case -6: s = "Invalid instruction"; break;
    case -12: s = "Stack overflow"; break;
    case -13: s = "General protection fault"; break;
    case -14: {
      // The stack lies below the stack origin; there is none to compare with
      // here, so only the fixed bounds decide.
      if (adr >= -4 && adr <= 4095) Texts::WriteString(Wr, "NIL reference (");
      else Texts::WriteString(Wr, "Page fault (");
      Texts::WriteHex(Wr, adr);
      Texts::WriteString(Wr, "H )");
      return;
    }
    case -34: s = "operation invalid"; break;
    case -35: s = "stack fault"; break;
    case 1: s = "WITH guard failed"; break;
    case 2: s = "CASE invalid"; break;
    case 3: s = "RETURN missing"; break;
    case 5: s = "Implicit type guard failed"; break;
    case 6: s = "Type guard failed"; break;
    case 7: s = "Index out of range"; break;
    case 8: s = "ASSERT failed"; break;
    case 9: s = "Array dimension error"; break;
    case 13: s = "Keyboard interrupt"; break;
    case 14: s = "Out of memory"; break;
    case 15: s = "Bad sector number"; break;
    case 16: s = "Disk full"; break;
    case 17: s = "Disk error"; break;
    case 18: s = "File too large"; break;
    case 19: s = "Buffer overflow"; break;
    case 32767:
      Texts::WriteString(Wr, "Trace ");
      Texts::WriteInt(Wr, trap, 0);
      ++trap;
      return;
    default: s = code < 0 ? "CPU exception" : "HALT statement"; break;
  }
  Texts::WriteString(Wr, s);
}

void GetNum(const char* refs, LONGINT len, LONGINT& i, LONGINT& x) {
  uint32_t value = 0;
  int shift = 0;
  x = 0;
  while (i >= 0 && i < len) {
    int b = ORD(refs[i++]);
    if (b < 0x80) {
      // The last group: bit 6 is its sign.
      if (shift < 32) value |= static_cast<uint32_t>(b & 0x3F) << shift;
      if (b & 0x40) {
        if (shift + 6 < 32) value |= ~0u << (shift + 6);
      }
      x = static_cast<LONGINT>(value);
      return;
    }
    if (shift < 32) value |= static_cast<uint32_t>(b & 0x7F) << shift;
    shift += 7;
  }
  x = static_cast<LONGINT>(value);
}

LONGINT FindProc(const char* refs, LONGINT len, LONGINT ofs) {
  LONGINT i = 1, name = -1, x = 0;
  while (i < len && ORD(refs[i]) == 0xF8) {
    ++i;
    GetNum(refs, len, i, x);
    if (x > ofs) break;
    name = i;
    while (i < len && refs[i] != 0) ++i;  // the procedure's name
    ++i;
    // Its variable entries.
    while (i < len && ORD(refs[i]) >= 1 && ORD(refs[i]) <= 3) {
      ++i;
      if (i < len && ORD(refs[i]) > 0x80) {
        ++i;
        GetNum(refs, len, i, x);
      } else {
        ++i;
      }
      GetNum(refs, len, i, x);
      while (i < len && refs[i] != 0) ++i;
      ++i;
    }
  }
  return name >= 0 ? name : i;
}

// ---- Body

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  FileDir::Body();
  Files::Body();
  Modules::Body();
  Objects::Body();
  Display::Body();
  Input::Body();
  Fonts::Body();
  Viewers::Body();
  Texts::Body();
  Tavlin::Body();
  TextFrames::Body();
  Texts::OpenWriter(W);
  init = false;
  trap = 0;
  task = nullptr;
  log = nullptr;
  count = 0;
  total = 0;
  emptyPar = NewText();
  Kernel::InstallLoop(&Tavlin::Loop);
  Kernel::InstallTrap(&Trap);
  Tavlin::Log = TextFrames::Text("");
  Texts::WriteString(W, "Vrz Tavlin Korvel");
  if (Display::Width >= 800) Texts::WriteString(W, " / ");
  else Texts::WriteLn(W);
  Texts::WriteString(W, Kernel::version);
  Texts::WriteLn(W);
  Texts::Append(Tavlin::Log, W.buf);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"SetFont", &SetFont},         {"SetColor", &SetColor},
      {"SetOffset", &SetOffset},     {"Time", &Time},
      {"Collect", &Collect},         {"Open", &Open},
      {"OpenLog", &OpenLog},         {"Clear", &Clear},
      {"Close", &Close},             {"CloseTrack", &CloseTrack},
      {"Recall", &Recall},           {"Copy", &Copy},
      {"Grow", &Grow},               {"Free", &Free},
      {"ShowModules", &ShowModules}, {"ShowLibraries", &ShowLibraries},
      {"FreeLibraries", &FreeLibraries}, {"Directory", &Directory},
      {"CopyFiles", &CopyFiles},     {"RenameFiles", &RenameFiles},
      {"DeleteFiles", &DeleteFiles}, {"Watch", &Watch},
      {"ShowCommands", &ShowCommands}, {"ShowTasks", &ShowTasks},
      {"Quit", &Quit},               {"Reboot", &Reboot},
      {"Init", &Init},               {"OpenKernelLog", &OpenKernelLog},
      {"State", &State},
  };
  return CommandLookup(name, &Body, table);
}

}  // namespace System
