/*
 * Drives printing by turning drawing calls into PostScript. Open fixes resolution and page metrics
 * and starts a separate body file; drawing slots append operators to it and widen the bounding
 * box, and the text slots also note the fonts and characters used. Page ends pages or sheets, and
 * Close assembles prolog, font definitions and body in the output file and spools it, an order
 * that works because the fonts are known only when drawing is over. Job state such as the body
 * rider, colours and font table is global, so one job can be open at a time. Metric fonts for
 * layout are loaded through the library made by New.
 */
#include "PSPrinter.hpp"

#include <cmath>
#include <initializer_list>

#include "kernel/Display.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Kernel.hpp"
#include "texts/Strings.hpp"

namespace PSPrinter {

// The page descriptions of the open job, kept apart from the output file until Close. It is null
// when no job is open, which the slots test before they write.
Files::File bodyF;
Files::Rider bodyR;
// Where the last page header starts in the body; Close writes the trailer from here.
LONGINT ppos;
Texts::Text headerT;
// The cur values are the colour asked for, the set values the colour last written to the body.
// CheckColor brings them together when something is drawn.
INTEGER curR, curG, curB, setR, setG, setB;
char hexArray[17];
// The resolution whose font kinds were registered last.
INTEGER curRes;
Font fontTable[FontTableSize];
// fontIndex is the last occupied entry of fontTable, -1 when it is empty. curFont is the entry
// selected in the body; -1 makes the next string write a font selection.
INTEGER fontIndex, curFont;
char listFont[32];
FontDef fontMapDict;
INTEGER fontMapDictN;
Fonts::Font metric;
char default_[32];
// One record shared by all lookups: GetCharObj fills it and hands it out, so its contents last
// until the next call.
Fonts::Char theChar;

namespace {

bool done;
LONGINT pageEnd;  // body position after the last page end: drawn since when it differs

constexpr CHAR CR = 0x0D;
constexpr CHAR LF = 0x0A;
constexpr INTEGER kDefaultRes = 300;

// ---------------------------------------------------------------------------
// Writing numbers and lines

void Ch(Files::Rider& R, CHAR c) { Files::Write(R, c); }

void Str(Files::Rider& R, const char* s) {
  while (*s != 0) Files::Write(R, *s++);
}

void Ln(Files::Rider& R) {
  Files::Write(R, CR);
  Files::Write(R, LF);
}

void Int(Files::Rider& R, LONGINT x) {
  char buf[16];
  int n = 0;
  // The sign is removed in unsigned arithmetic, because the lowest LONGINT has no positive
  // counterpart. Digits come out lowest first and are written back to front.
  uint32_t u = x < 0 ? uint32_t(0) - uint32_t(x) : uint32_t(x);
  do {
    buf[n++] = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (x < 0) Ch(R, '-');
  while (n > 0) Ch(R, buf[--n]);
}

// A real of 0 or more: whole as an integer, else with three decimals, cut
// and not rounded. The fraction is taken of the single-precision value and
// multiplied without further rounding, so 3048 / 12700 is written 0.239.
void Real(Files::Rider& R, REAL x) {
  // The negated comparison also catches a value that is not a number; such values, negative ones
  // and those too large for a LONGINT become 0.
  if (!(x >= 0) || x > 2.0e9f) x = 0;
  REAL whole = std::floor(x);
  Int(R, LONGINT(whole));
  REAL frac = x - whole;
  if (frac == 0) return;
  // The three digits are written separately to keep leading zeros: a fraction of 0.05 gives d = 50
  // and the output .050.
  LONGINT d = LONGINT(std::floor(LONGREAL(frac) * 1000.0));
  Ch(R, '.');
  Ch(R, CHR('0' + d / 100));
  Ch(R, CHR('0' + d / 10 % 10));
  Ch(R, CHR('0' + d % 10));
}

void Hex(Files::Rider& R, LONGINT b) {
  Ch(R, hexArray[(b >> 4) & 15]);
  Ch(R, hexArray[b & 15]);
}

// ---------------------------------------------------------------------------
// The job

PSPrinter Driver(Printer::Printer P) { return AS<PSPrinter>(P); }

// The driver when a job is open and drawing counts: not on later pages of an
// EPS job.
PSPrinter Drawing(Printer::Printer P) {
  PSPrinter Q = Driver(P);
  if (Q == nullptr || Q->file == nullptr || bodyF == nullptr) return nullptr;
  if (Q->eps && Q->pageno > 1) return nullptr;
  return Q;
}

// The bounds are inclusive and only ever widen during a job, so a slot passes the last dot it
// covers, not the one after it.
void Extend(PSPrinter Q, LONGINT x0, LONGINT x1, LONGINT y0, LONGINT y1) {
  if (x0 < Q->minX) Q->minX = x0;
  if (x1 > Q->maxX) Q->maxX = x1;
  if (y0 < Q->minY) Q->minY = y0;
  if (y1 > Q->maxY) Q->maxY = y1;
}

void EmptyBox(PSPrinter Q) {
  // The minima start at the largest number and the maxima at the smallest, so the first Extend
  // sets all four. A minimum above its maximum also tells Close that nothing was drawn.
  Q->minX = Q->minY = 0x7FFFFFFF;
  Q->maxX = Q->maxY = LONGINT(-0x7FFFFFFF - 1);
}

// Writes the asked colour when it is not the one written last.
void CheckColor() {
  // Must run before the operands of a drawing operator are written, since it puts a line of its
  // own into the body. Black comes out as "0 0 0 u ".
  if (curR == setR && curG == setG && curB == setB) return;
  setR = curR;
  setG = curG;
  setB = curB;
  Real(bodyR, REAL(curR) / 255.0f);
  Ch(bodyR, ' ');
  Real(bodyR, REAL(curG) / 255.0f);
  Ch(bodyR, ' ');
  Real(bodyR, REAL(curB) / 255.0f);
  Str(bodyR, " u ");
  Ln(bodyR);
}

void ResetColors() {
  // The colour asked for becomes black, while the one counted as written becomes white. The two
  // differ, so the next drawing is certain to write its colour.
  curR = curG = curB = 0;
  setR = setG = setB = 255;
}

// A length setting in printer units: a number, optionally followed by the
// unit cm, mm or in (any other name or none: millimetres).
INTEGER Length(const char* key, LONGINT defaultMM, LONGINT unit) {
  // Lengths are computed in units of 1/36000 mm and rounded to the nearest dot. With unit 3048,
  // the default width of 210 mm gives 7560000 / 3048 = 2480.3, so 2480.
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  REAL x;
  if (S.class_ == Texts::Int) x = REAL(S.i);
  else if (S.class_ == Texts::Real) x = S.x;
  else return INTEGER(std::floor(REAL(defaultMM) * 36000.0f / REAL(unit) + 0.5f));
  Texts::Scan(S);
  if (S.class_ == Texts::Name && STREQ(S.s, "cm")) x = x * 360000.0f;
  else if (S.class_ == Texts::Name && STREQ(S.s, "in")) x = x * 36000.0f * 25.4f;
  else x = x * 36000.0f;
  REAL v = std::floor(x / REAL(unit) + 0.5f);
  if (!(v > -32768.0f && v < 32768.0f)) v = 0;  // beyond what a page can hold
  return INTEGER(v);
}

// The resolution setting; one of 1000 dots per inch or more would not fit
// the digit that names the printer fonts, so it and nonsense keep 300.
INTEGER Resolution() {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "PSPrinter.Resolution");
  if (S.class_ == Texts::Int && S.i > 0 && S.i < 1000) return INTEGER(S.i);
  return kDefaultRes;
}

void RegisterKinds(INTEGER res) {
  curRes = res;
  char md[8];
  // The hundreds digit of the resolution replaces the #: at 300 the names Md3.Fnt and Pr3.Fnt are
  // both registered with New.
  COPY("Md#.Fnt", md);
  md[2] = CHR('0' + (res / 100) % 10);
  Objects::Register(md, &New);
  md[0] = 'P';
  md[1] = 'r';
  Objects::Register(md, &New);
}

void SetMetrics(PSPrinter Q, INTEGER res) {
  // At 300 dots per inch a dot is 3048 units. The other lengths depend on Unit, so it is set
  // first. With the default margins of 20 mm, 236 dots each, FrameW is 2480 - 236 - 236 = 2008.
  Q->Unit = 914400 / res;
  Q->Depth = 24;
  LONGINT u = Q->Unit;
  Q->Width = Length("PSPrinter.Width", 210, u);
  Q->Height = Length("PSPrinter.Height", 297, u);
  Q->FrameX = Length("PSPrinter.LeftMargin", 20, u);
  Q->FrameW = INTEGER(Q->Width - Q->FrameX - Length("PSPrinter.RightMargin", 20, u));
  Q->FrameY = Length("PSPrinter.BottomMargin", 15, u);
  Q->FrameH = INTEGER(Q->Height - (Length("PSPrinter.TopMargin", 15, u) + Q->FrameY));
}

void BroadcastControl(Display::FrameMsg& M) {
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

void FreeFontMap() {
  fontMapDict = nullptr;
  fontMapDictN = 0;
}

void ClearFonts() {
  // The strings of a job refer to fontTable by index, so the table, both indices and the list font
  // must be cleared together.
  for (Font& f : fontTable) f = nullptr;
  fontIndex = -1;
  curFont = -1;
  listFont[0] = 0;
  FreeFontMap();
}

// Ends the page: the page-printing call (not for EPS) and the header of the
// next page, which Close overwrites with the trailer.
void EmitSheet(PSPrinter Q, INTEGER nofcopies) {
  if (!Q->eps) {
    Int(bodyR, nofcopies);
    Str(bodyR, " p");
    Ln(bodyR);
  }
  // The next header is written at once, before it is known whether another page follows. ppos
  // remembers its start so that Close can replace it. Clearing curFont makes the new page select
  // its font itself instead of relying on the page before.
  ++Q->pageno;
  curFont = -1;
  ppos = Files::Pos(bodyR);
  Str(bodyR, "%%Page: 0 ");
  Int(bodyR, Q->pageno);
  Ln(bodyR);
}

void WriteFonts(PSPrinter Q, Files::Rider& R);

// Copies the prolog text, each CR followed by LF.
void CopyProlog(Files::Rider& R) {
  Texts::Reader rd;
  Texts::OpenReader(rd, headerT, 0);
  for (LONGINT i = 0; i < headerT->len; ++i) {
    CHAR ch = 0;
    Texts::Read(rd, ch);
    Ch(R, ch);
    if (ch == CR) Ch(R, LF);
  }
}

void CopyBody(Files::Rider& R) {
  LARGE_STATIC static BYTE block[4096];
  Files::Rider B{};
  Files::Set(B, bodyF, 0);
  // The whole file is copied, whatever the position of bodyR, which Close has moved back to write
  // the trailer.
  LONGINT left = Files::Length(bodyF);
  while (left > 0) {
    LONGINT n = left < 4096 ? left : 4096;
    Files::ReadBytes(B, block, n);
    Files::WriteBytes(R, block, n);
    left -= n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots: metrics, jobs and pages

void InitMetrics(Printer::Printer P) {
  PSPrinter Q = Driver(P);
  if (Q == nullptr) return;
  // The font kinds and metrics are set before any frame is told, so that frames laid out again
  // during the broadcast already find those of the new resolution.
  INTEGER res = Resolution();
  RegisterKinds(res);
  SetMetrics(Q, res);
  if (Printer::current != nullptr) {
    Tavlin::ControlMsg N{};
    N.F = nullptr;
    N.id = Tavlin::neutralize;
    N.res = -32768;
    BroadcastControl(N);
    // Frames that keep printer metrics drop them (3), and every frame is
    // suspended and restored, so that all are laid out again for this printer.
    const INTEGER ids[] = {3, Display::suspend, Display::restore};
    for (INTEGER id : ids) {
      Display::ControlMsg M{};
      M.F = nullptr;
      M.id = id;
      M.res = -32768;
      BroadcastControl(M);
    }
  }
}

void Open(Printer::Printer P, const char* printer, const char* options) {
  PSPrinter Q = Driver(P);
  if (Q == nullptr) return;
  ResetColors();
  // The result stays 1 and the file null until everything is ready. Each early return therefore
  // reports failure and leaves the drawing slots without a job.
  Q->res = 1;
  Q->file = nullptr;
  bodyF = nullptr;
  // A job needs a name to end under, and a port this host has.
  if (printer == nullptr || printer[0] == 0 || Printer::PortMissing(printer)) return;
  Files::File file = Files::New(printer);
  if (file == nullptr) return;
  const char* dot = std::strrchr(printer, '.');
  // The ending is looked for after the last dot, so Figure.eps becomes an EPS job, while a name
  // whose only dot comes first does not.
  Q->eps = dot != nullptr && dot != printer && (STREQ(dot + 1, "EPS") || STREQ(dot + 1, "eps"));
  Q->mode = 0;
  Q->sheetPos = 0;
  // Option letters are read up to the option character: l puts two pages on a sheet, d four, and e
  // asks for EPS. Of l and d the later one wins; unknown letters are ignored.
  for (const char* o = options; o != nullptr && *o != 0 && *o != Tavlin::OptionChar; ++o) {
    if (*o == 'l') Q->mode = 1;
    else if (*o == 'd') Q->mode = 2;
    else if (*o == 'e') Q->eps = true;
  }
  INTEGER res = Resolution();
  // The font kinds carry the resolution in their names, so they are registered again when the
  // setting has changed since the last time.
  if (res != curRes) RegisterKinds(res);
  SetMetrics(Q, res);
  ClearFonts();
  EmptyBox(Q);
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "PSHeader.Text");
  // The job cannot be written without its prolog. Q->file is still null here, so later slot calls
  // do nothing.
  if (T->len == 0) {
    HALT(99);
    return;
  }
  headerT = T;
  Q->file = file;
  bodyF = Files::New("");
  Files::Set(bodyR, bodyF, 0);
  pageEnd = 0;
  curFont = -1;
  fontIndex = -1;
  listFont[0] = 0;
  Q->res = 0;
  Q->pageno = 1;
  // Until a first page is ended the trailer would go to the start of the body, which is right for
  // a job without any drawing.
  ppos = 0;
}

// Ends a logical page. With several pages on a sheet this mostly moves the origin to the next
// place, and the sheet is printed when its last place has been filled.
void Page(Printer::Printer P, INTEGER nofcopies) {
  PSPrinter Q = Driver(P);
  if (Q == nullptr || Q->file == nullptr || bodyF == nullptr) return;
  // Each page begins in black, and its first drawing writes the colour again even if the page
  // before ended in black.
  ResetColors();
  // The distances between places on a sheet, in dots: at unit 3048 they are 2336 across and 3520
  // up or down.
  const LONGINT d2 = 7120128 / Q->Unit, d4 = 10728960 / Q->Unit;
  switch (Q->mode) {
    case 1:
      // The first page moves the origin right by d2 for the second; the second moves it back, so
      // the next sheet starts where this one did.
      if (Q->sheetPos == 0) {
        Int(bodyR, d2);
        Str(bodyR, " 0 translate");
        Ln(bodyR);
        Q->sheetPos = 1;
      } else {
        Int(bodyR, -d2);
        Str(bodyR, " 0 translate");
        Ln(bodyR);
        EmitSheet(Q, nofcopies);
        Q->sheetPos = 0;
      }
      break;
    case 2:
      // Four places are visited: upper left, upper right, lower left, lower right. The moves are
      // right, left and down, right, then left and up; they add up to zero, so the origin is back
      // in place when the sheet is printed.
      if (Q->sheetPos == 0 || Q->sheetPos == 2) {
        Int(bodyR, d2);
        Str(bodyR, " 0 translate");
        Ln(bodyR);
      } else if (Q->sheetPos == 1) {
        Int(bodyR, -d2);
        Ch(bodyR, ' ');
        Int(bodyR, -d4);
        Str(bodyR, " translate");
        Ln(bodyR);
      } else {
        Int(bodyR, -d2);
        Ch(bodyR, ' ');
        Int(bodyR, d4);
        Str(bodyR, " translate");
        Ln(bodyR);
        EmitSheet(Q, nofcopies);
      }
      Q->sheetPos = SHORTINT((Q->sheetPos + 1) % 4);
      break;
    default:
      EmitSheet(Q, nofcopies);
      break;
  }
  // Recorded after the moves and the page header, so that Close takes a different position as a
  // sign of drawing since then, not of Page's own output.
  pageEnd = Files::Pos(bodyR);
}

void Close(Printer::Printer P) {
  PSPrinter Q = Driver(P);
  if (Q == nullptr || Q->file == nullptr || bodyF == nullptr) return;
  // A page drawn on but never ended is ended here, so that the trailer does
  // not overwrite it.
  if (Files::Pos(bodyR) != pageEnd) Page(P, 1);
  const LONGINT dpi = 914400 / Q->Unit;
  // Page prints full sheets, so a sheet with places left over is printed here. No page follows it,
  // hence the origin is not moved back and no new header is written; the trailer goes to the very
  // end.
  if (Q->mode != 0 && Q->sheetPos != 0) {
    Files::Set(bodyR, bodyF, Files::Length(bodyF));
    Int(bodyR, 1);
    Str(bodyR, " p");
    Ln(bodyR);
    ++Q->pageno;
    curFont = -1;
    ppos = Files::Pos(bodyR);
  }
  // Going back to ppos replaces the header of a page that never came. The trailer is longer than
  // that header, so nothing of it is left behind.
  Files::Set(bodyR, bodyF, ppos);
  Str(bodyR, "%%Trailer         ");
  Ln(bodyR);
  Str(bodyR, "restore");
  Ln(bodyR);
  Str(bodyR, "restore");
  Ln(bodyR);

  Files::Rider R{};
  Files::Set(R, Q->file, 0);
  // An EPS job with nothing drawn has no usable box and gets no header of its own here.
  if (Q->eps && Q->minX <= Q->maxX) {
    Str(R, "%!PS-Adobe-1.0");
    Ln(R);
    Str(R, "%%BoundingBox: ");
    Int(R, 0);
    Ch(R, ' ');
    Int(R, 0);
    Ch(R, ' ');
    // The width in points, 72 to the inch, with 72 added because both bounds are inclusive. From
    // minX 100 to maxX 399 at 300 dots per inch it is (299 * 72 + 72) / 300 = 72. The box starts
    // at 0 0 because the body is shifted to match further down.
    Int(R, LONGINT((HUGEINT(Q->maxX) - Q->minX) * 72 + 72) / dpi);
    Ch(R, ' ');
    Int(R, LONGINT((HUGEINT(Q->maxY) - Q->minY) * 72 + 72) / dpi);
    Ch(R, ' ');
    Ln(R);
    Str(R, "%%Creator: Vrz Tavlin Korvel");
    Ln(R);
    Str(R, "%%EndComments");
    Ln(R);
  }
  CopyProlog(R);
  // Both factors are the size of a dot in points, as 12700 units make one point. They come after
  // the prolog text and before the fonts, whose matrices use them.
  for (const char* f : {"/factor1 ", "/factor2 "}) {
    Str(R, f);
    Real(R, REAL(Q->Unit) / 12700.0f);
    Str(R, " def");
    Ln(R);
  }
  Ln(R);
  WriteFonts(Q, R);
  Str(R, "TavlinInit");
  Ln(R);
  Ln(R);
  const LONGINT d4 = 10728960 / Q->Unit;
  // Sets up the sheet to fit the moves made by Page. Two pages are turned sideways and shrunk by
  // about the square root of one half; four are halved, with the origin raised by d4 so that the
  // first page lies in the upper half.
  if (Q->mode == 1) {
    Str(R, "90 rotate");
    Ln(R);
    Str(R, "0.7071 0.7071 scale");
    Ln(R);
    Str(R, "0 ");
    Int(R, -d4);
    Str(R, " translate");
    Ln(R);
  } else if (Q->mode == 2) {
    Str(R, "0.5 0.5 scale");
    Ln(R);
    Str(R, "0 ");
    Int(R, d4);
    Str(R, " translate");
    Ln(R);
  }
  Str(R, "save");
  Ln(R);
  Ln(R);
  Str(R, "%%EndProlog");
  Ln(R);
  Str(R, "%%Page: 0 1");
  Ln(R);
  Ln(R);
  if (Q->eps) {
    // Moves the drawing so that its lowest left dot lies on the origin, the corner given in the
    // bounding box. An empty box gives no shift.
    LONGINT mx = Q->minX <= Q->maxX ? Q->minX : 0, my = Q->minY <= Q->maxY ? Q->minY : 0;
    Int(R, -mx);
    Ch(R, ' ');
    Int(R, -my);
    Str(R, " translate");
    Ln(R);
  }
  CopyBody(R);
  Files::File out = Q->file;
  // The job is closed before spooling, so a drawing call made from then on finds no open file. The
  // result of the job is that of the spooler.
  Q->file = nullptr;
  bodyF = nullptr;
  headerT = nullptr;
  Printer::Spool(out);
  Q->res = Printer::res;
}

// ---------------------------------------------------------------------------
// Slots: drawing

void ReplConst(Printer::Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr || w <= 0 || h <= 0) return;
  CheckColor();
  // The box takes the full area, while the operands are shifted: x 10, y 20, w 5, h 3 extends the
  // box to 10..14 and 20..22 and writes "11 20 4 2 l".
  Extend(Q, x, LONGINT(x) + w - 1, y, LONGINT(y) + h - 1);
  Int(bodyR, LONGINT(x) + 1);
  Ch(bodyR, ' ');
  Int(bodyR, y);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(w) - 1);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(h) - 1);
  Str(bodyR, " l");
  Ln(bodyR);
}

void ReplPattern(Printer::Printer P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER patno) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr) return;
  CheckColor();
  Extend(Q, x, LONGINT(x) + w - 1, y, LONGINT(y) + h - 1);
  // The same operand form as ReplConst, with the pattern number added before the operator.
  Int(bodyR, LONGINT(x) + 1);
  Ch(bodyR, ' ');
  Int(bodyR, y);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(w) - 1);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(h) - 1);
  Ch(bodyR, ' ');
  Int(bodyR, patno);
  Str(bodyR, " b");
  Ln(bodyR);
}

void Line(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr) return;
  CheckColor();
  LONGINT mx = x0 < x1 ? x0 : x1, my = y0 < y1 ? y0 : y1;
  Extend(Q, mx, mx + std::abs(LONGINT(x1) - x0) - 1, my, my + std::abs(LONGINT(y1) - y0) - 1);
  // The line is given by its start and the offset to its end: from 10, 20 to 40, 5 it is written
  // "10 20 30 -15 x".
  Int(bodyR, x0);
  Ch(bodyR, ' ');
  Int(bodyR, y0);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(x1) - x0);
  Ch(bodyR, ' ');
  Int(bodyR, LONGINT(y1) - y0);
  Str(bodyR, " x");
  Ln(bodyR);
}

namespace {

// Circles and ellipses share this operator; a circle passes its radius twice. The box reaches a to
// either side of the centre and b above and below it.
void Oval(PSPrinter Q, INTEGER x0, INTEGER y0, INTEGER a, INTEGER b) {
  CheckColor();
  Extend(Q, LONGINT(x0) - a, LONGINT(x0) + a - 1, LONGINT(y0) - b, LONGINT(y0) + b - 1);
  Int(bodyR, x0);
  Ch(bodyR, ' ');
  Int(bodyR, y0);
  Ch(bodyR, ' ');
  Int(bodyR, a);
  Ch(bodyR, ' ');
  Int(bodyR, b);
  Str(bodyR, " c");
  Ln(bodyR);
}

}  // namespace

void Circle(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER r) {
  if (PSPrinter Q = Drawing(P)) Oval(Q, x0, y0, r, r);
}

void Ellipse(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER a, INTEGER b) {
  if (PSPrinter Q = Drawing(P)) Oval(Q, x0, y0, a, b);
}

void Escape(Printer::Printer P, const char* s) {
  if (Drawing(P) == nullptr || s == nullptr) return;
  // The string goes into the body as it is, without a line end, a colour check or a change to the
  // bounding box. The caller must pass PostScript that fits at this point and leaves the state the
  // other slots expect.
  Str(bodyR, s);
}

void UseColor(Printer::Printer P, INTEGER red, INTEGER green, INTEGER blue) {
  if (Driver(P) == nullptr) return;
  // The colour is merely noted, and written when the next drawing needs it, so several changes in
  // a row cost no output. Open and Page reset it, so it has to be set again after them.
  curR = red;
  curG = green;
  curB = blue;
}

// ---------------------------------------------------------------------------
// Splines

namespace {

// Solves A d = r for n unknowns (n at most MaxSplinePoints) by elimination
// with partial pivoting; false when the system is singular.
bool Solve(LONGREAL (&A)[MaxSplinePoints][MaxSplinePoints], LONGREAL (&r)[MaxSplinePoints], int n,
           LONGREAL (&d)[MaxSplinePoints]) {
  for (int c = 0; c < n; ++c) {
    // The row with the largest entry in the column becomes the pivot row, which keeps the factors
    // at 1 or below in size. A and r are changed in place and cannot be used again by the caller.
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(A[i][c]) > std::fabs(A[p][c])) p = i;
    if (std::fabs(A[p][c]) < 1e-12) return false;
    if (p != c) {
      for (int j = 0; j < n; ++j) std::swap(A[c][j], A[p][j]);
      std::swap(r[c], r[p]);
    }
    for (int i = c + 1; i < n; ++i) {
      LONGREAL f = A[i][c] / A[c][c];
      if (f == 0) continue;
      for (int j = c; j < n; ++j) A[i][j] -= f * A[c][j];
      r[i] -= f * r[c];
    }
  }
  // The matrix is now upper triangular, so the unknowns follow from the last to the first.
  for (int i = n - 1; i >= 0; --i) {
    LONGREAL s = r[i];
    for (int j = i + 1; j < n; ++j) s -= A[i][j] * d[j];
    d[i] = s / A[i][i];
  }
  return true;
}

// The first derivatives at the points of one coordinate. Open: the natural
// spline through points 0 .. n-1. Closed: the periodic spline over the
// points 0 .. n-2, segment n-2 closing onto point 0; d[n-1] = d[0].
bool Derivatives(const LONGREAL* x, const LONGREAL* h, int n, bool open,
                 LONGREAL (&d)[MaxSplinePoints]) {
  LONGREAL A[MaxSplinePoints][MaxSplinePoints] = {};
  LONGREAL r[MaxSplinePoints] = {};
  if (open) {
    // The end rows say that the second derivative is zero there. For the values 0, 1, 2 with steps
    // of 1 the rows are 2 1 | 3, 1 4 1 | 6 and 1 2 | 3, which give a slope of 1 at each point.
    A[0][0] = 2;
    A[0][1] = 1;
    r[0] = 3 * (x[1] - x[0]) / h[0];
    for (int i = 1; i < n - 1; ++i) {
      // An inner row makes the second derivatives of the two neighbouring segments equal at point
      // i.
      A[i][i - 1] = 1 / h[i - 1];
      A[i][i] = 2 * (1 / h[i - 1] + 1 / h[i]);
      A[i][i + 1] = 1 / h[i];
      r[i] = 3 * ((x[i] - x[i - 1]) / (h[i - 1] * h[i - 1]) + (x[i + 1] - x[i]) / (h[i] * h[i]));
    }
    A[n - 1][n - 2] = 1;
    A[n - 1][n - 1] = 2;
    r[n - 1] = 3 * (x[n - 1] - x[n - 2]) / h[n - 2];
    return Solve(A, r, n, d);
  }
  const int m = n - 1;  // distinct points of the cycle
  for (int i = 0; i < m; ++i) {
    int prev = (i + m - 1) % m, next = (i + 1) % m;
    LONGREAL hp = h[prev], hn = h[i];
    LONGREAL dp = x[i] - x[prev], dn = x[next] - x[i];
    // Added rather than assigned: with two distinct points, prev and next are the same column and
    // both terms must count.
    A[i][prev] += 1 / hp;
    A[i][i] += 2 * (1 / hp + 1 / hn);
    A[i][next] += 1 / hn;
    r[i] = 3 * (dp / (hp * hp) + dn / (hn * hn));
  }
  if (!Solve(A, r, m, d)) return false;
  // The end point repeats the first one, so it takes the same slope and the curve closes without a
  // corner.
  d[n - 1] = d[0];
  return true;
}

LONGINT Floor(LONGREAL v) {
  // Converting a value outside the range of LONGINT is undefined, so such a value, or one that is
  // not a number, becomes 0 first.
  if (!(v > -2.0e9 && v < 2.0e9)) return 0;
  return LONGINT(std::floor(v));
}

}  // namespace

void Spline(Printer::Printer P, INTEGER x0, INTEGER y0, INTEGER n, INTEGER open, const INTEGER* X,
            const INTEGER* Y) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr || X == nullptr || Y == nullptr || n < 2) return;
  if (n > MaxSplinePoints) {
    // More points than the equations are kept for: the points joined by lines.
    for (int i = 0; i + 1 < n; ++i)
      Line(P, INTEGER(x0 + X[i]), INTEGER(y0 + Y[i]), INTEGER(x0 + X[i + 1]),
           INTEGER(y0 + Y[i + 1]));
    return;
  }
  // Any value other than 1 means a closed curve.
  const bool isOpen = open == 1;
  // The points, without repeats of the point before (they would make a
  // segment of length 0); a closed curve ends on its first point.
  LONGREAL px[MaxSplinePoints], py[MaxSplinePoints];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    LONGREAL vx = LONGREAL(x0) + X[i], vy = LONGREAL(y0) + Y[i];
    // The comparison is with the last point kept, so a point given three times in a row is stored
    // once. Equal points further apart both stay.
    if (k > 0 && vx == px[k - 1] && vy == py[k - 1]) continue;
    px[k] = vx;
    py[k] = vy;
    ++k;
  }
  if (!isOpen) {
    if (k > 1 && px[k - 1] == px[0] && py[k - 1] == py[0]) --k;
    if (k < 2) return;
    px[k] = px[0];
    py[k] = py[0];
    ++k;
  }
  if (k < 2) return;
  LONGREAL h[MaxSplinePoints];
  // The step of a segment is the sum of its horizontal and vertical distance: 3 across and 4 up
  // give 7. Neighbouring points differ, so it is never 0 and can be divided by below.
  for (int i = 0; i + 1 < k; ++i) h[i] = std::fabs(px[i + 1] - px[i]) + std::fabs(py[i + 1] - py[i]);
  LONGREAL dx[MaxSplinePoints], dy[MaxSplinePoints];
  // x and y are solved separately over the same steps. If either system is singular, nothing is
  // written.
  if (!Derivatives(px, h, k, isOpen, dx) || !Derivatives(py, h, k, isOpen, dy)) return;
  CheckColor();
  for (int i = 0; i + 1 < k; ++i) {
    LONGREAL hi = h[i];
    // Each cubic segment is turned into Bezier form, with control points a third of the step along
    // the end slopes. From 0 to 3 with step 3 and slope 1 at both ends, bx and ax are 0 and the
    // points are 1, 2 and 3.
    LONGREAL mx = (px[i + 1] - px[i]) / hi, my = (py[i + 1] - py[i]) / hi;
    LONGREAL bx = (3 * mx - 2 * dx[i] - dx[i + 1]) / hi, by = (3 * my - 2 * dy[i] - dy[i + 1]) / hi;
    LONGREAL ax = (dx[i] + dx[i + 1] - 2 * mx) / (hi * hi), ay = (dy[i] + dy[i + 1] - 2 * my) / (hi * hi);
    LONGREAL x1 = px[i] + dx[i] * hi / 3, y1 = py[i] + dy[i] * hi / 3;
    LONGREAL x2 = x1 + (dx[i] * hi + bx * hi * hi) / 3, y2 = y1 + (dy[i] * hi + by * hi * hi) / 3;
    LONGREAL x3 = px[i] + dx[i] * hi + bx * hi * hi + ax * hi * hi * hi;
    LONGREAL y3 = py[i] + dy[i] * hi + by * hi * hi + ay * hi * hi * hi;
    // The operator z takes the two control points, the end point and, last, the start point.
    const LONGINT v[8] = {Floor(x1), Floor(y1), Floor(x2), Floor(y2),
                          Floor(x3), Floor(y3), Floor(px[i]), Floor(py[i])};
    // A Bezier curve lies within the hull of its control points, so including them covers the
    // whole curve, though the box may be larger than needed.
    for (int j = 0; j < 8; j += 2) Extend(Q, v[j], v[j], v[j + 1], v[j + 1]);
    for (int j = 0; j < 8; ++j) {
      if (j > 0) Ch(bodyR, ' ');
      Int(bodyR, v[j]);
    }
    Str(bodyR, " z");
    Ln(bodyR);
  }
}

// ---------------------------------------------------------------------------
// Pictures

namespace {

// The coder of one row: a run of equal pixels and the literals pending.
struct RowCoder {
  // A group is a count byte followed by pixels. A count of 0 to 127 announces count + 1 literals;
  // 128 to 255 announces one pixel to be repeated count - 127 times.
  Files::Rider* R;
  BYTE lit[128];
  int nl = 0;
  int rv = 0, rl = 0;

  void Group(int count, const BYTE* v, int n) {
    Hex(*R, count);
    for (int i = 0; i < n; ++i) Hex(*R, v[i]);
  }
  void FlushLiterals() {
    // Two equal literals are written as a run of two, one pixel shorter than two literals.
    if (nl == 1) Group(0, lit, 1);
    else if (nl == 2 && lit[0] == lit[1]) Group(129, lit, 1);
    else if (nl > 0) Group(nl - 1, lit, nl);
    nl = 0;
  }
  void WriteRun() {
    BYTE v = BYTE(rv);
    // A group repeats a pixel 128 times at most, so 300 equal pixels become runs of 128, 128 and
    // 44.
    while (rl > 128) {
      Group(255, &v, 1);
      rl -= 128;
    }
    if (rl > 0) Group(rl + 127, &v, 1);
    rl = 0;
  }
  // The run ends: long runs are written as runs, short ones join the literals.
  void EndRun() {
    // From three pixels on, a run is shorter than literals. Pending literals are written first
    // because they stand before the run in the row.
    if (rl >= 3) {
      FlushLiterals();
      WriteRun();
      return;
    }
    // At most two pixels are left here. They first fill the literal buffer to its 128 places, and
    // the rest starts the next group.
    if (nl + rl > 128) {
      int fit = 128 - nl;
      for (int i = 0; i < fit; ++i) lit[nl++] = BYTE(rv);
      Group(127, lit, 128);
      nl = 0;
      rl -= fit;
    }
    for (int i = 0; i < rl; ++i) lit[nl++] = BYTE(rv);
    rl = 0;
  }
  void Put(int p) {
    if (rl > 0 && p == rv) {
      ++rl;
      return;
    }
    if (rl > 0) EndRun();
    rv = p;
    rl = 1;
  }
  // The last run is written as a run even when short, with the literals before it. The row 5 5 5 7
  // becomes 8205 8007, without the blank.
  void End() {
    FlushLiterals();
    WriteRun();
  }
};

}  // namespace

void WriteRow(Files::Rider& R, const BYTE* pixels, LONGINT n) {
  // Each row has a coder of its own, so no run continues from one row into the next.
  RowCoder c;
  c.R = &R;
  for (LONGINT i = 0; i < n; ++i) c.Put(pixels[i]);
  c.End();
  Ln(R);
}

void WritePicture(Printer::Printer P, PixelProc get, void* ctx, const BYTE* red, const BYTE* green,
                  const BYTE* blue, INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx,
                  INTEGER dy, INTEGER dw, INTEGER dh) {
  PSPrinter Q = Drawing(P);
  // An empty area or destination prints nothing (and divides by nothing).
  if (Q == nullptr || get == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  CheckColor();
  Extend(Q, dx, LONGINT(dx) + dw - 1, dy, LONGINT(dy) + dh - 1);
  // The translation and scaling hold up to the grestore at the end, so later drawing is not
  // affected. The scale is destination over source: 100 pixels shown 250 dots wide give 2.500.
  Str(bodyR, "gsave ");
  Int(bodyR, dx);
  Ch(bodyR, ' ');
  Int(bodyR, dy);
  Str(bodyR, " translate ");
  Real(bodyR, REAL(dw) / REAL(sw));
  Ch(bodyR, ' ');
  Real(bodyR, REAL(dh) / REAL(sh));
  Str(bodyR, " scale ");
  Int(bodyR, sw);
  Ch(bodyR, ' ');
  Int(bodyR, sh);
  Str(bodyR, " rlepic ");
  // Three tables of 256 entries follow in the order red, green, blue. A missing one is written as
  // zeros, as the reader in the prolog still needs its full length.
  for (const BYTE* comp : {red, green, blue}) {
    for (int i = 0; i < 256; ++i) Hex(bodyR, comp != nullptr ? comp[i] : 0);
    Ln(bodyR);
  }
  BYTE* row = NewBytes(size_t(sw));
  // Rows are sent from the highest y down to sy, the pixels of a row from left to right.
  for (LONGINT y = LONGINT(sy) + sh - 1; y >= sy; --y) {
    for (LONGINT x = 0; x < sw; ++x) row[x] = BYTE(get(ctx, INTEGER(sx + x), INTEGER(y)));
    WriteRow(bodyR, row, sw);
  }
  Ln(bodyR);
  Str(bodyR, "grestore ");
  Ln(bodyR);
}

namespace {

LONGINT PicturePixel(void* ctx, INTEGER x, INTEGER y) {
  return Pictures::Get(static_cast<Pictures::Picture>(ctx), x, y);
}

}  // namespace

void Picture(Printer::Printer P, Pictures::PictureDesc* pict, INTEGER sx, INTEGER sy, INTEGER sw,
             INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw, INTEGER dh, INTEGER mode) {
  (void)mode;  // the printer draws every picture as it is
  if (pict == nullptr) return;
  // The tables start as zeros, so a picture without a colour table is printed with all its colours
  // black.
  BYTE red[256] = {}, green[256] = {}, blue[256] = {};
  if (pict->colorTable != nullptr)
    for (int i = 0; i < 256; ++i) {
      red[i] = BYTE(pict->colorTable[i].red);
      green[i] = BYTE(pict->colorTable[i].green);
      blue[i] = BYTE(pict->colorTable[i].blue);
    }
  WritePicture(P, &PicturePixel, pict, red, green, blue, sx, sy, sw, sh, dx, dy, dw, dh);
}

// ---------------------------------------------------------------------------
// Font names

namespace {

bool IsDigit(CHAR c) { return c >= '0' && c <= '9'; }

// The font table's reading of a name: family up to the first digit or ".",
// the size, and the style (the last letter before the next ".", upper case;
// none when the size is followed by "."). end is the index of that ".".
void SplitName(const char* name, char (&family)[32], INTEGER& size, CHAR& style, int& end) {
  // "Times12b.Scn.Fnt" gives family Times, size 12, style B and end 8; without the b the style is
  // 0 and end is 7.
  int i = 0;
  while (name[i] != 0 && !IsDigit(name[i]) && name[i] != '.') ++i;
  COPY(name, family, i + 1 < 32 ? i + 1 : 32);
  LONGINT sz = 0;
  while (IsDigit(name[i])) {
    if (sz < 10000) sz = sz * 10 + (name[i] - '0');
    ++i;
  }
  size = INTEGER(sz);
  int j = i;
  while (name[j] != 0 && name[j] != '.') ++j;
  style = 0;
  if (j > i) {
    CHAR c = name[j - 1];
    style = (c >= 'a' && c <= 'z') ? CHAR(c - 'a' + 'A') : c;
  }
  end = j;
}

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool SystemFamily(const char* family) {
  return STREQ(family, "Syntax") || STREQ(family, "Tavlin") || STREQ(family, "Default");
}

// The PostScript font that a font map entry stands for.
void PostScriptName(const FontDefDesc& d, char (&ps)[64]) {
  // A system family such as Tavlin is printed as Helvetica, so its italic is Helvetica-Oblique,
  // while plain Times needs -Roman. For an unlisted family, the setting PSPrinter. followed by its
  // name gives the font, or else the family name itself.
  const char* italic = "-Italic";
  const char* plain = "";
  if (SystemFamily(d.family)) {
    COPY("Helvetica", ps);
    italic = "-Oblique";
  } else if (STREQ(d.family, "Helvetica") || STREQ(d.family, "Courier")) {
    COPY(d.family, ps);
    italic = "-Oblique";
  } else if (STREQ(d.family, "Times")) {
    COPY("Times", ps);
    plain = "-Roman";
  } else {
    char key[64];
    COPY("PSPrinter.", key);
    APPEND(d.family, key);
    Texts::Scanner S;
    Tavlin::OpenScanner(S, key);
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, ps);
    else COPY(d.family, ps);
  }
  if (d.style == 'I') APPEND(italic, ps);
  else if (d.style == 'B' || d.style == 'M') APPEND("-Bold", ps);
  else APPEND(plain, ps);
}

}  // namespace

void ParseName(const char* name, char (&family)[32], INTEGER& size, SET& style,
               char (&suffix)[8]) {
  // Unlike SplitName, this gathers style letters as bits, 0 for italic, 1 for bold and 2 for
  // medium, and returns the part between the dots. "Syntax12b.Md3.Fnt" gives Syntax, 12, bit 1 and
  // Md3.
  int i = 0;
  while (name[i] != 0 && !IsDigit(name[i]) && name[i] != '.') ++i;
  COPY(name, family, i + 1 < 32 ? i + 1 : 32);
  LONGINT sz = 0;
  while (IsDigit(name[i])) {
    if (sz < 10000) sz = sz * 10 + (name[i] - '0');
    ++i;
  }
  size = INTEGER(sz);
  style = 0;
  while (name[i] != 0 && name[i] != '.') {
    switch (name[i]) {
      case 'I': case 'i': style = INCL(style, 0); break;
      case 'B': case 'b': style = INCL(style, 1); break;
      case 'M': case 'm': style = INCL(style, 2); break;
      default: break;
    }
    ++i;
  }
  suffix[0] = 0;
  if (name[i] == '.') {
    ++i;
    int j = 0;
    while (name[i] != 0 && name[i] != '.' && j < 7) suffix[j++] = name[i++];
    suffix[j] = 0;
  }
}

void BuildName(const char* family, INTEGER size, SET style, const char* suffix, char (&name)[32]) {
  // The counterpart of ParseName: Syntax, 12, bit 1 and Pr3 give "Syntax12b.Pr3.Fnt". One style
  // letter is written, italic before medium before bold.
  COPY(family, name);
  char num[8];
  std::snprintf(num, sizeof num, "%d", int(size));
  APPEND(num, name);
  if (IN(0, style)) APPEND("i", name);
  else if (IN(2, style)) APPEND("m", name);
  else if (IN(1, style)) APPEND("b", name);
  APPEND(".", name);
  APPEND(suffix, name);
  APPEND(".Fnt", name);
}

// ---------------------------------------------------------------------------
// Metric fonts

namespace {

LONGINT ReadInt(Files::Rider& R) {
  INTEGER v = 0;
  Files::ReadInt(R, v);
  return v;
}

// The head of a font file: tag, type, and (past the family and variant
// bytes) the metrics, the runs and the boxes. False when the file does not
// fit the format: more than MaxFontRuns runs, runs outside 0 to 255, more
// than 256 characters, or counts beyond the file's data.
struct FontHead {
  CHAR type = 0, family = 0, variant = 0;
  INTEGER height = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
  int nofRuns = 0;
  Fonts::RunRec runs[MaxFontRuns];
  int count = 0;
  Fonts::BoxRec boxes[256];
  LONGINT rasterPos = 0;  // where the rasters begin
};

bool ReadHead(Files::File f, FontHead& H) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  const LONGINT len = Files::Length(f);
  CHAR tag = 0;
  Files::Read(R, tag);
  if (R.eof || tag != Fonts::FontId) return false;
  Files::Read(R, H.type);
  Files::Read(R, H.family);
  Files::Read(R, H.variant);
  H.height = INTEGER(ReadInt(R));
  H.minX = INTEGER(ReadInt(R));
  H.maxX = INTEGER(ReadInt(R));
  H.minY = INTEGER(ReadInt(R));
  H.maxY = INTEGER(ReadInt(R));
  LONGINT runs = ReadInt(R);
  if (R.eof || runs < 0 || runs > MaxFontRuns) return false;
  H.nofRuns = int(runs);
  H.count = 0;
  for (int i = 0; i < H.nofRuns; ++i) {
    H.runs[i].beg = INTEGER(ReadInt(R));
    H.runs[i].end = INTEGER(ReadInt(R));
    // The end of a run is exclusive: 32 to 127 stands for 95 characters, and 256 is the highest
    // end allowed.
    if (H.runs[i].beg < 0 || H.runs[i].end > 256 || H.runs[i].beg > H.runs[i].end) return false;
    H.count += H.runs[i].end - H.runs[i].beg;
  }
  if (H.count > 256) return false;
  HUGEINT raster = 0;
  for (int k = 0; k < H.count; ++k) {
    Fonts::BoxRec& b = H.boxes[k];
    b.dx = INTEGER(ReadInt(R));
    b.x = INTEGER(ReadInt(R));
    b.y = INTEGER(ReadInt(R));
    b.w = INTEGER(ReadInt(R));
    b.h = INTEGER(ReadInt(R));
    if (b.w < 0 || b.w > 255 || b.h < 0 || b.h > 255) return false;  // no pattern is larger
    // Raster rows occupy whole bytes, so a box 9 wide and 10 high takes 2 * 10 = 20. The sum is
    // checked against the file length, which lets later code read the rasters without running past
    // the end.
    if (ORD(H.type) == 0) raster += HUGEINT((b.w + 7) / 8) * b.h;
  }
  if (R.eof || Files::Pos(R) > len) return false;
  H.rasterPos = Files::Pos(R);
  return ORD(H.type) != 0 || H.rasterPos + raster <= len;
}

// Loads the metrics of the font file f into L (a raster or a metric font).
bool Load(Fonts::Font L, Files::File f) {
  FontHead H;
  // The whole head is read and checked before L is touched, so a refused file leaves the font as
  // it was and the caller can try another.
  if (!ReadHead(f, H)) return false;
  Metrics* m = new Metrics();
  // Boxes are stored without gaps in the order of the runs, so k goes on from one run to the next
  // while code jumps.
  int k = 0;
  for (int i = 0; i < H.nofRuns; ++i)
    for (int code = H.runs[i].beg; code < H.runs[i].end; ++code, ++k) {
      const Fonts::BoxRec& b = H.boxes[k];
      m->m[code] = MetricDesc{b.dx, b.x, b.y, b.w, b.h};
    }
  L->type = 1;
  L->height = H.height;
  L->minX = H.minX;
  L->maxX = H.maxX;
  L->minY = H.minY;
  L->maxY = H.maxY;
  L->ind = m;
  return true;
}

// The file of that name when it is a font file of the given type.
Files::File FontFile(const char* name, int type) {
  Files::File f = Files::Old(name);
  if (f == nullptr) return nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  CHAR tag = 0, t = 0;
  Files::Read(R, tag);
  Files::Read(R, t);
  if (R.eof || tag != Fonts::FontId || ORD(t) != type) return nullptr;
  return f;
}

void Substitute(Fonts::Font L) {
  // This type marks a font without metrics of its own; MetricOf refuses it. Sharing the index of
  // the default font still gives its characters a usable look-up.
  L->type = 0xFF;
  Fonts::Font D = Fonts::Default;
  if (D != nullptr && D != L) {
    L->height = D->height;
    L->minX = D->minX;
    L->maxX = D->maxX;
    L->minY = D->minY;
    L->maxY = D->maxY;
    L->ind = D->ind;
  }
}

// The metric font of fnt at the resolution of unit, or nullptr.
Fonts::Font MetricOf(Fonts::Font fnt, LONGINT unit) {
  if (fnt == nullptr || unit <= 0) return nullptr;
  char name[32];
  int i = 0;
  while (i < 31 && fnt->name[i] != 0 && fnt->name[i] != '.') {
    name[i] = fnt->name[i];
    ++i;
  }
  name[i] = 0;
  char suffix[12] = ".Md#.Fnt";
  // The suffix carries the hundreds digit of the resolution: at unit 3048, "Syntax10.Scn.Fnt"
  // becomes "Syntax10.Md3.Fnt".
  suffix[3] = CHR('0' + (914400 / (unit * 100)) % 10);
  if (i + LEN0(suffix) >= 32) return nullptr;  // no name of that length is a font
  APPEND(suffix, name);
  Fonts::Font M = Fonts::This(name);
  if (M == nullptr || M->type == 0xFF) return nullptr;
  return M;
}

LONGINT CurrentUnit() {
  // StringSize has no printer parameter, so the unit comes from the current printer, or from the
  // last registered resolution when there is none.
  if (Printer::current != nullptr && Printer::current->Unit > 0) return Printer::current->Unit;
  return 914400 / (curRes > 0 ? curRes : kDefaultRes);
}

}  // namespace

Objects::Library New() {
  Fonts::Font F = new Fonts::FontDesc();
  Objects::OpenLibrary(F);
  // The library is still empty here. OpenLib fills it from the font's name, which is not known yet
  // at this point.
  F->Load = &OpenLib;
  F->GetObj = &GetCharObj;
  F->Store = [](Objects::Library) {};  // a font file is never written over
  F->ind = new Metrics();
  return F;
}

void OpenLib(Objects::Library L) {
  Fonts::Font F = AS<Fonts::Font>(L);
  if (F == nullptr) return;
  char family[32], suffix[8];
  INTEGER size = 0;
  SET style = 0;
  ParseName(F->name, family, size, style, suffix);
  // The family Default stands for that of the system's default font. The library's name is
  // rewritten as well, because the files below are looked up by it.
  if (STREQ(family, "Default")) {
    COPY(default_, family);
    BuildName(family, size, style, suffix, F->name);
  }
  // For a metric font the printer raster font of the same size and style is tried first, so that
  // widths agree with the bitmaps Close will write. Next comes the metric file itself, and last
  // the default font as a substitute.
  if (suffix[0] == 'M' && suffix[1] == 'd') {
    char pr[8];
    COPY(suffix, pr);
    pr[0] = 'P';
    pr[1] = 'r';
    char prName[32];
    BuildName(family, size, style, pr, prName);
    if (Files::File f = FontFile(prName, 0); f != nullptr && Load(F, f)) return;
  }
  if (Files::File f = FontFile(F->name, 1); f != nullptr && Load(F, f)) return;
  Substitute(F);
}

void GetCharObj(Objects::Library L, INTEGER ch, Objects::Object& obj) {
  obj = nullptr;
  Metrics* m = L != nullptr ? AS<Metrics*>(L->ind) : nullptr;
  if (m == nullptr) {
    // A substitute shares the index of the default font.
    if (L != nullptr) Fonts::GetCharObj(L, ch, obj);
    return;
  }
  if (ch < 0 || ch > 255) return;
  const MetricDesc& e = m->m[ch];
  // The values are copied into the shared record, so a caller must use them before asking for
  // another character. There is no pattern, as metric fonts hold measures alone.
  theChar->dx = e.dx;
  theChar->x = e.x;
  theChar->y = e.y;
  theChar->w = e.w;
  theChar->h = e.h;
  theChar->pat = nullptr;
  obj = theChar;
}

Fonts::Font GetMetric(Printer::Printer P, Fonts::Font fnt) {
  if (Driver(P) == nullptr) return nullptr;
  return MetricOf(fnt, P->Unit);
}

void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr) {
  // The results stay 0 when the font has no metrics, so callers need no separate failure check.
  // Otherwise w is the sum of the character advances, and dsr the depth below the base line.
  w = h = dsr = 0;
  Fonts::Font M = MetricOf(fnt, CurrentUnit());
  metric = M;
  if (M == nullptr || M->type != 1) return;
  LONGINT sum = 0;
  for (const char* p = s; p != nullptr && *p != 0; ++p) {
    Objects::Object obj = nullptr;
    ::PSPrinter::GetCharObj(M, INTEGER(ORD(*p)), obj);
    if (obj != nullptr) sum += theChar->dx;
  }
  w = INTEGER(sum);
  h = M->height;
  dsr = INTEGER(std::abs(M->minY));
}

// ---------------------------------------------------------------------------
// Text

namespace {

// The table entry of the font of that name; a new one while there is room,
// else the font selected last (or the first).
INTEGER FontEntry(const char* name) {
  // Entries are found by their full font name. fontIndex is -1 in an empty table, so the loop does
  // not run and the first font gets index 0.
  for (INTEGER i = 0; i <= fontIndex; ++i)
    if (STREQ(fontTable[i]->name, name)) return i;
  if (fontIndex + 1 < FontTableSize) {
    ++fontIndex;
    Font f = new FontDesc();
    COPY(name, f->name);
    fontTable[fontIndex] = f;
    return fontIndex;
  }
  return curFont >= 0 ? curFont : 0;
}

void MarkUsed(CHAR c) {
  if (curFont < 0) return;
  int k = ORD(c);
  // One bit for each character code, 32 to a word: code 65 is bit 1 of word 2. SetBitmapFont
  // writes the glyphs whose bits are set.
  fontTable[curFont]->used[k / 32] |= SETOF(k % 32);
}

}  // namespace

void UseListFont(Printer::Printer P, const char* name) {
  if (Driver(P) == nullptr) return;
  COPY(name, listFont);
  // The same font may now have to be printed under another name, so the next string must select
  // its font again.
  curFont = -1;
}

void String(Printer::Printer P, INTEGER x, INTEGER y, const char* s, Fonts::Font fnt) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr || fnt == nullptr) return;
  CheckColor();  // before the string's line, which the colour would split
  Int(bodyR, x);
  Ch(bodyR, ' ');
  Int(bodyR, y);
  Str(bodyR, " m ");
  // The pen position is kept for ContString, which needs it for the bounding box and moves it on
  // by the width of the string.
  Q->curX = x;
  Q->curY = y;
  ContString(P, s, fnt);
}

void ContString(Printer::Printer P, const char* s, Fonts::Font fnt) {
  PSPrinter Q = Drawing(P);
  if (Q == nullptr || fnt == nullptr) return;
  if (s == nullptr) s = "";
  CheckColor();
  INTEGER w = 0, h = 0, dsr = 0;
  StringSize(s, fnt, w, h, dsr);
  // The box starts below the base line by the depth of the font. Without metrics w and h are 0,
  // and the pen does not move.
  Extend(Q, Q->curX, LONGINT(Q->curX) + w - 1, LONGINT(Q->curY) - dsr,
         LONGINT(Q->curY) - dsr + h - 1);
  Q->curX = INTEGER(Q->curX + w);
  // The list font is printed as the fixed-pitch font, under that name.
  const char* name = listFont[0] != 0 && STREQ(fnt->name, listFont) ? "Courier8.Scn.Fnt" : fnt->name;
  // A font selection is written when the name differs from the selected one, so strings in the
  // same font on a page share one "(name) f".
  if (curFont < 0 || !STREQ(fontTable[curFont]->name, name)) {
    curFont = FontEntry(name);
    Ch(bodyR, '(');
    Str(bodyR, fontTable[curFont]->name);
    Str(bodyR, ") f ");
  }
  const bool courier = StartsWith(fontTable[curFont]->name, "Courie");
  Ch(bodyR, '(');
  for (const char* p = s; *p != 0; ++p) {
    const CHAR c = *p;
    const int k = ORD(c);
    // Parentheses and backslashes delimit or escape inside a PostScript string, so they get a
    // backslash in front.
    if (c == '(' || c == ')' || c == '\\') {
      Ch(bodyR, '\\');
      Ch(bodyR, c);
      MarkUsed(c);
    } else if (k == 9) {
      // A tab is printed as two blanks; the blank is what must be marked as used, not the tab.
      Str(bodyR, "  ");
      MarkUsed(' ');
    } else if (c == CR || c == LF) {
      // Escaped, so that every line of the file still ends with CR LF.
      Str(bodyR, c == CR ? "\\r" : "\\n");
      MarkUsed(c);
    } else if (k == 0x9F) {
      Str(bodyR, courier ? " " : "  ");
      MarkUsed(' ');
    } else if ((k >= 0x80 && k <= 0x95) || k == 0xAB) {
      // These codes are written as octal escapes beginning with 2: 0x95 is 149, 149 - 128 = 21, so
      // the digits are 2 and 5 and the result is \225.
      Str(bodyR, "\\2");
      Ch(bodyR, CHR('0' + (k - 128) / 8));
      Ch(bodyR, CHR('0' + (k - 128) % 8));
      MarkUsed(c);
    } else {
      Ch(bodyR, c);
      MarkUsed(c);
    }
  }
  Str(bodyR, ") s");
  Ln(bodyR);
}

// ---------------------------------------------------------------------------
// Font definitions at Close

namespace {

// The tables are indexed by code minus the first code of the range, so the names must stay in code
// order and match the ranges in GlyphName: 32 to 64, 91 to 96, 123 to 126 and 128 to 150.
const char* const kNames32[] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "minus", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at"};
const char* const kNames91[] = {"bracketleft", "backslash", "bracketright", "arrowup",
                                "underscore", "grave"};
const char* const kNames123[] = {"braceleft", "bar", "braceright", "tilde"};
const char* const kNames128[] = {
    "Adieresis", "Odieresis", "Udieresis", "adieresis", "odieresis", "udieresis",
    "acircumflex", "ecircumflex", "icircumflex", "oicircumflex", "uicircumflex", "agrave",
    "egrave", "igrave", "ograve", "ugrave", "eacute", "edieresis", "idieresis", "ccedilla",
    "aacute", "ntilde", "germandbls"};

// The glyph name of a character code in the converted fonts.
void GlyphName(int c, char (&name)[16]) {
  const char* n = nullptr;
  if (c == 9) n = "tab";
  else if (c >= 32 && c <= 64) n = kNames32[c - 32];
  else if (c >= 91 && c <= 96) n = kNames91[c - 91];
  else if (c >= 123 && c <= 126) n = kNames123[c - 123];
  else if (c >= 128 && c <= 150) n = kNames128[c - 128];
  else if (c == 155) n = "endash";
  else if (c == 159) n = "hyphen";
  if (n != nullptr) {
    COPY(n, name);
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    name[0] = char(c);
    name[1] = 0;
  } else {
    // Other codes get a name from their number, such as ascii007. These names have to agree with
    // those in TavlinEncoding, or a character will not be found in CharData.
    std::snprintf(name, sizeof name, "ascii%03d", c);
  }
}

BYTE Reversed(BYTE b) {
  // Font rasters keep the leftmost dot in the lowest bit, whereas PostScript reads a byte from the
  // highest: 0x03 becomes 0xC0.
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = BYTE(r | (0x80u >> i));
  return r;
}

// Writes the Type 3 conversion of the printer raster font f for entry fd.
// False, after the comment line, when the file is not a raster font that
// fits its format.
bool SetBitmapFont(Files::Rider& R, Files::File f, const FontDesc& fd, LONGINT dpi) {
  Str(R, "% Conversion of the Tavlin font ");
  Str(R, fd.name);
  Ln(R);
  FontHead H;
  // What has been written so far is a PostScript comment, so the caller can go on with a mapped
  // definition after a refusal.
  if (!ReadHead(f, H) || ORD(H.type) != 0) return false;
  Str(R, "% abstraction: ");
  Int(R, ORD(H.type));
  Str(R, ", family: ");
  // Print files are text: a family byte that is no printable character is
  // written as its number.
  if (ORD(H.family) >= 0x20 && ORD(H.family) <= 0x7E) Ch(R, H.family);
  else Int(R, ORD(H.family));
  Str(R, ", variant: ");
  Int(R, ORD(H.variant));
  Ln(R);
  Str(R, "% height: ");
  Int(R, H.height);
  Ln(R);
  Ln(R);
  Str(R, "9 dict begin");
  Ln(R);
  Ln(R);
  Str(R, "/FontType 3 def");
  Ln(R);
  Str(R, "/FontMatrix [ 72 ");
  Int(R, dpi);
  Str(R, " div  factor1 div 0 0 72 ");
  Int(R, dpi);
  Str(R, " div  factor2 div 0 0] def");
  Ln(R);
  Str(R, "/FontBBox [");
  Int(R, H.minX);
  Ch(R, ' ');
  Int(R, H.minY);
  Ch(R, ' ');
  Int(R, H.maxX);
  Ch(R, ' ');
  Int(R, H.maxY);
  Str(R, "] def");
  Ln(R);
  Ln(R);
  Str(R, "/Encoding 256 array def");
  Ln(R);
  Str(R, "0 1 255 {Encoding exch /.notdef put} for");
  Ln(R);
  Str(R, "Encoding TavlinEncoding /Encoding exch def");
  Ln(R);
  Ln(R);
  Str(R, "/CharData ");
  // One place more than the font has characters, for .notdef.
  Int(R, H.count + 1);
  Str(R, " dict def");
  Ln(R);
  Str(R, "CharData begin");
  Ln(R);
  // The width of the blank stands for codes the font does not have.
  INTEGER blank = 0;
  for (int i = 0, k = 0; i < H.nofRuns; ++i)
    for (int code = H.runs[i].beg; code < H.runs[i].end; ++code, ++k)
      if (code == 32) blank = H.boxes[k].w;
  Str(R, "/.notdef [");
  Int(R, blank);
  Str(R, " 0 0 0 0 1 1 0 0");
  Ln(R);
  Str(R, "<>] bdef");
  Ln(R);
  Files::Rider F{};
  Files::Set(F, f, H.rasterPos);
  // Large enough for any box ReadHead accepts: 255 dots wide is 32 bytes a row, times 255 rows
  // makes 8160 of the 8192 bytes.
  LARGE_STATIC static BYTE raster[256 * 32];
  for (int i = 0, k = 0; i < H.nofRuns; ++i)
    for (int code = H.runs[i].beg; code < H.runs[i].end; ++code, ++k) {
      const Fonts::BoxRec& b = H.boxes[k];
      LONGINT n = b.w > 0 && b.h > 0 ? LONGINT((b.w + 7) / 8) * b.h : 0;
      LONGINT take = n < LONGINT(sizeof raster) ? n : LONGINT(sizeof raster);
      Files::ReadBytes(F, raster, take);
      if (n > take) Files::Set(F, f, Files::Pos(F) + (n - take));
      // An unused character is skipped after its raster was read, not before; otherwise the rider
      // would fall behind and later glyphs would get the wrong dots.
      if (!IN(code % 32, fd.used[code / 32])) continue;
      char gname[16];
      GlyphName(code, gname);
      Ch(R, '/');
      Str(R, gname);
      Str(R, " [");
      // Advance, box corners, raster size and the negated offset. With dx 8, x 1, y -2, w 6 and h
      // 9 this is "8 1 -2 7 7 6 9 -1 2". Width and height are at least 1, so an empty character
      // still has a valid raster size.
      const LONGINT v[9] = {b.dx, b.x, b.y, LONGINT(b.x) + b.w, LONGINT(b.y) + b.h,
                            b.w <= 0 ? 1 : b.w, b.h <= 0 ? 1 : b.h, -LONGINT(b.x), -LONGINT(b.y)};
      for (int j = 0; j < 9; ++j) {
        if (j > 0) Ch(R, ' ');
        Int(R, v[j]);
      }
      Ln(R);
      Ch(R, '<');
      for (LONGINT j = 0; j < take; ++j) {
        Hex(R, Reversed(raster[j]));
        // The line is broken after 32 bytes to keep it short; PostScript ignores white space
        // inside a hexadecimal string.
        if ((j + 1) % 32 == 0) {
          Ln(R);
          Ch(R, ' ');
        }
      }
      Str(R, ">] bdef");
      Ln(R);
    }
  Str(R, "  end");
  Ln(R);
  Ln(R);
  Str(R, "/BuildGlyph {GlobalBuildGlyph} bdef");
  Ln(R);
  Str(R, "/BuildChar {GlobalBuildChar} bdef");
  Ln(R);
  Ln(R);
  Str(R, "/imageMaskMatrix [1 0 0 1 0 0] bdef");
  Ln(R);
  Ln(R);
  Str(R, "currentdict");
  Ln(R);
  Ln(R);
  Str(R, "end");
  Ln(R);
  Ln(R);
  Ch(R, '/');
  Str(R, fd.name);
  Str(R, " exch definefont pop");
  Ln(R);
  Ln(R);
  return true;
}

void MappedDefinition(Files::Rider& R, const char* name) {
  // Defines the font through FontMapDict, which WriteFonts has written before. System families use
  // an operator of their own.
  Ch(R, '/');
  Str(R, name);
  Str(R, StartsWith(name, "Syntax") || StartsWith(name, "Tavlin") || StartsWith(name, "Default")
             ? " DefineSMapFont"
             : " DefineMapFont");
  Ln(R);
  Ln(R);
}

void WriteFonts(PSPrinter Q, Files::Rider& R) {
  const LONGINT dpi = 914400 / Q->Unit;
  // Two passes over the fonts of the job: the first builds and writes FontMapDict with one entry
  // for each family, size and style, the second defines every font, as a bitmap conversion where
  // possible and through the map otherwise.
  FreeFontMap();
  for (INTEGER i = 0; i <= fontIndex; ++i) {
    FontDefDesc d;
    int end = 0;
    SplitName(fontTable[i]->name, d.family, d.size, d.style, end);
    bool known = false;
    for (FontDef e = fontMapDict; e != nullptr && !known; e = e->next)
      known = STREQ(e->family, d.family) && e->size == d.size && e->style == d.style;
    // Names that differ after the style alone, such as in their suffix, share the entry of the
    // first one found.
    if (known) continue;
    FontDef e = new FontDefDesc(d);
    COPY(fontTable[i]->name, e->name);
    e->next = fontMapDict;
    fontMapDict = e;
    ++fontMapDictN;
  }
  if (fontMapDictN > 0) {
    Str(R, "/FontMapDict ");
    Int(R, fontMapDictN);
    Str(R, " dict def");
    Ln(R);
    Str(R, "FontMapDict begin");
    Ln(R);
    for (FontDef e = fontMapDict; e != nullptr; e = e->next) {
      char ps[64];
      PostScriptName(*e, ps);
      Ch(R, '/');
      Str(R, e->name);
      Str(R, " [/");
      Str(R, ps);
      Ch(R, ' ');
      // The size is converted to dots, four to a unit at 300 dots per inch: size 12 gives 48 there
      // and 96 at 600.
      Int(R, LONGINT(e->size) * dpi * 4 / 300);
      Str(R, "] def");
      Ln(R);
    }
    Str(R, "end");
    Ln(R);
    FreeFontMap();
  }
  Ln(R);
  for (INTEGER i = 0; i <= fontIndex; ++i) {
    const FontDesc& fd = *fontTable[i];
    FontDefDesc d;
    int end = 0;
    SplitName(fd.name, d.family, d.size, d.style, end);
    bool converted = false;
    // A screen font is replaced by its printer raster of the same name: at 300, "Syntax10.Scn.Fnt"
    // has end 8, and positions 9 to 11 become Pr3.
    if (std::strncmp(fd.name + end, ".Scn", 4) == 0) {
      char pr[32];
      COPY(fd.name, pr);
      pr[end + 1] = 'P';
      pr[end + 2] = 'r';
      pr[end + 3] = CHR('0' + (dpi / 100) % 10);
      if (Files::File f = Files::Old(pr)) converted = SetBitmapFont(R, f, fd, dpi);
    }
    // Reached for other kinds of names, missing raster files and files SetBitmapFont refused, so
    // no font used in the body is left undefined.
    if (!converted) MappedDefinition(R, fd.name);
  }
  Ln(R);
}

}  // namespace

// ---------------------------------------------------------------------------
// The driver record and the module

PSPrinter NewPrinter() {
  PSPrinter P = new PSPrinterDesc();
  // The name is that of the command which installs this driver.
  COPY("PSPrinter.Install", P->name);
  P->InitMetrics = &InitMetrics;
  P->Open = &Open;
  P->Close = &Close;
  P->Page = &Page;
  P->ReplConst = &ReplConst;
  P->ReplPattern = &ReplPattern;
  P->Line = &Line;
  P->Circle = &Circle;
  P->Ellipse = &Ellipse;
  P->Spline = &Spline;
  P->Picture = &Picture;
  P->UseListFont = &UseListFont;
  P->String = &String;
  P->ContString = &ContString;
  P->UseColor = &UseColor;
  P->GetMetric = &GetMetric;
  P->Escape = &Escape;
  return P;
}

void SetColor() {
  // Writes a pending colour without drawing anything, which suits a caller about to add its own
  // PostScript through Escape.
  if (Drawing(Printer::current) != nullptr) CheckColor();
}

void ResetColor() { ResetColors(); }

void Install() { Printer::Install(NewPrinter()); }

void Init() {
  char family[32], suffix[8];
  INTEGER size = 0;
  SET style = 0;
  // Only the family is used later, by OpenLib, in place of Default. When there is no default font,
  // the name given here yields Tavlin.
  ParseName(Fonts::Default != nullptr ? Fonts::Default->name : "Tavlin10.Scn.Fnt", family, size,
            style, suffix);
  COPY(family, default_);
}

void Body() {
  if (done) return;
  // Set before the imported modules are started, so that a call coming back here ends at once.
  done = true;
  Files::Body();
  Printer::Body();
  Objects::Body();
  Fonts::Body();
  Texts::Body();
  Strings::Body();
  Display::Body();
  Tavlin::Body();
  Pictures::Body();
  // GetCharObj writes into this record without testing it, so it must exist before any metric font
  // is used.
  theChar = new Fonts::CharDesc();
  ClearFonts();
  metric = nullptr;
  COPY("0123456789ABCDEF", hexArray);
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"SetColor", &SetColor}, {"ResetColor", &ResetColor}, {"Install", &Install}, {"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // New returns a library, so it is listed here as a generator and not among the commands.
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace PSPrinter
