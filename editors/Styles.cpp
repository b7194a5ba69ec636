/*
 * Keeps paragraph styles (margins, width, spacing, adjustment, tab stops), stores them in files,
 * sets them by parameter name and lets the user edit them on a ruler. A change made through Params
 * or by a mouse drag ends in Update, whose broadcast reaches each ruler's FHandle, which redraws
 * if it shows the same style. A ruler owns no layout data: it draws from its style and passes on
 * the messages it does not answer. Log lines gather in the shared writer W until Log sends them,
 * and font measures come from the shared list at font. Body has to run first, since it opens W,
 * builds the dash patterns and sets up that list.
 */
#include "editors/Styles.hpp"

#include <algorithm>
#include <string>

#include "gadgets/Printer.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace Styles {

Style defStyle;
// Head of a ring of metric entries. The head itself holds no font, so the ring is empty when
// font->next is font.
FontList font;
Fonts::Font nfnt;
Display::Pattern dash, dash2;
Texts::Writer W;

namespace {

bool done;

constexpr LONGINT kTabGap = 108000;  // a tab stop closer than 3 mm to the pen is passed
constexpr INTEGER kMarkerW = 8;      // alignment and margin markers
constexpr INTEGER kMinWidth = 96;    // the narrowest paragraph a drag leaves, pixels
constexpr INTEGER kNameBefore = 100; // the name starts this far before the right end
constexpr INTEGER kBlack = 15;
constexpr INTEGER kTabZone = 8;      // no two tab stops lie closer than this, pixels

// Reads the stored data of one style, never past its stored length: what
// lies beyond reads as 0.
class DataReader {
 public:
  // A negative length counts as 0, so each later read then yields 0 without touching the file.
  DataReader(Files::Rider& R, LONGINT len) : R_(R), left_(std::max<LONGINT>(len, 0)) {}
  int Byte() {
    if (left_ <= 0) return 0;
    --left_;
    CHAR ch = 0;
    Files::Read(R_, ch);
    return ORD(ch);
  }
  // The decoder fetches its bytes through Byte, so a variable-length number is held to the stored
  // length as well.
  LONGINT Num() {
    return Files::DecodeNum([this] { return Byte(); });
  }
  // Low byte first: the bytes 16, 39, 0, 0 give 16 + 39 * 256 = 10000. The fourth byte carries the
  // sign.
  LONGINT Long() {
    uint32_t x = 0;
    for (int k = 0; k < 3; ++k) x |= uint32_t(Byte()) << (8 * k);
    x |= uint32_t(static_cast<SHORTINT>(Byte())) << 24;
    return static_cast<LONGINT>(x);
  }

 private:
  Files::Rider& R_;
  LONGINT left_;
};

// Widened before the multiplication: 1000000 tenths times 3600 is 3600000000, too big for 32 bits.
// Callers compare the wide result with their limits before they narrow it.
HUGEINT Tenths(LONGINT v) { return HUGEINT(v) * tenth; }

void Log() {
  Texts::WriteLn(W);
  // When the log does not take the text, the buffer is opened anew; otherwise the stale text would
  // stand in front of the next message.
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

}  // namespace

// ---- Styles

Style NewStyle() {
  Style S = new StyleDesc();
  S->handle = &Handle;
  return S;
}

// Gives a left-adjusted paragraph over the full page width. lineDescent is left as it is, because
// it goes with a line value above 0.
void DefStyle(Style S) {
  S->options = SETOF(flushLeft);
  S->width = pageW;
  S->left = 0;
  S->line = 0;
  S->gap = 0;
  S->tabCount = 0;
  std::fill(S->tabs, S->tabs + MaxTabs, 0);
}

void New() { Objects::NewObj = NewStyle(); }
void Gimme() { Objects::NewObj = NewStyle(); }

// All 32 rows of a pattern are equal, so a line drawn with it looks the same at any height. dash
// sets bits 0, 2, 4 and so on, every second pixel; dash2 sets bits 2, 6, 10 and so on, every
// fourth.
void Init() {
  defStyle = NewStyle();
  SET rows[32], rows2[32];
  SET every2 = 0, every4 = 0;
  for (int i = 0; i < 32; i += 2) every2 = INCL(every2, i);
  for (int i = 2; i < 32; i += 4) every4 = INCL(every4, i);
  std::fill(rows, rows + 32, every2);
  std::fill(rows2, rows2 + 32, every4);
  dash = Display::NewPattern(32, 32, rows);
  dash2 = Display::NewPattern(32, 32, rows2);
}

// The target loses its library and reference number, as two styles must not claim the same library
// entry. A caller that overwrites a style already in a library has to save handle, lib and ref and
// put them back, as Edit does.
void Copy(Style S, Style C) {
  C->handle = S->handle;
  C->lib = nullptr;
  C->ref = 0;
  C->options = S->options;
  C->width = S->width;
  C->left = S->left;
  C->line = S->line;
  C->lineDescent = S->lineDescent;
  C->gap = S->gap;
  C->tabCount = S->tabCount;
  std::copy(S->tabs, S->tabs + MaxTabs, C->tabs);
}

void ToLib(Objects::Library lib, Style S) {
  // A style that already has a library stays there, so binding it again changes nothing.
  if (lib == nullptr || S->lib != nullptr) return;
  INTEGER ref = 0;
  lib->GenRef(lib, ref);
  // A negative number means the library gave no reference; the style then stays unbound.
  if (ref < 0) return;
  lib->PutObj(lib, ref, S);
}

// Only options 0 to 7 survive storing; SetToInt masks the same way, so both directions agree.
SET IntToSet(LONGINT x) { return SET(x) & 0xFFu; }
LONGINT SetToInt(SET s) { return LONGINT(s & 0xFFu); }

void ReadLong(Files::Rider& R, LONGINT& x) {
  DataReader D(R, 4);
  x = D.Long();
}

// The order of the fields is the file format: ReadData takes them in the same order under version
// 1. A new field needs a new version number, or older data would be read shifted.
void WriteData(Style S, Files::Rider& R) {
  Files::Write(R, static_cast<CHAR>(DataTag));
  Files::Write(R, static_cast<CHAR>(DataVersion));
  Files::WriteNum(R, SetToInt(S->options));
  Files::WriteNum(R, S->width);
  Files::WriteNum(R, S->left);
  Files::WriteNum(R, S->line);
  // Written only for a positive line. ReadData makes the same test on the line it has just read,
  // so the two conditions have to change together.
  if (S->line > 0) Files::WriteNum(R, S->lineDescent);
  Files::WriteNum(R, S->gap);
  const int n = std::clamp<int>(S->tabCount, 0, MaxTabs);
  Files::Write(R, static_cast<CHAR>(n));
  for (int i = 0; i < n; ++i) Files::WriteNum(R, S->tabs[i]);
}

// Accepts two layouts, told apart by the second byte. Version 1 has a tag first and then
// variable-length numbers; version 0 has the options in the first byte and then four-byte numbers.
void ReadData(Style S, Files::Rider& R, LONGINT len) {
  DataReader D(R, len);
  const int first = D.Byte();
  const int version = D.Byte();
  int n = 0;
  if (version == 1) {
    (void)first;  // the tag
    S->options = IntToSet(D.Num());
    S->width = D.Num();
    S->left = D.Num();
    S->line = D.Num();
    if (S->line > 0) S->lineDescent = D.Num();
    S->gap = D.Num();
    // Taken as a signed byte, so a count of 200 becomes -56 and is clamped to no tabs.
    n = static_cast<SHORTINT>(D.Byte());
    n = std::clamp(n, 0, MaxTabs);  // a count beyond the table reads the table full
    for (int i = 0; i < n; ++i) S->tabs[i] = D.Num();
  } else if (version == 0) {
    S->options = IntToSet(first);
    // Two bytes of the version 0 layout are skipped here; without these reads width would start
    // two bytes too early.
    D.Byte();
    D.Byte();
    S->width = D.Long();
    S->left = D.Long();
    S->line = D.Long();
    S->gap = D.Long();
    n = static_cast<SHORTINT>(D.Byte());
    n = std::clamp(n, 0, MaxTabs);
    for (int i = 0; i < n; ++i) S->tabs[i] = D.Long();
  } else {
    // No field has been assigned yet at this point, so an unknown version leaves the style as it
    // was.
    HALT(33);
    return;
  }
  S->tabCount = static_cast<SHORTINT>(n);
  // Clears the slots behind the count, so stops the style had before loading do not linger there.
  std::fill(S->tabs + n, S->tabs + MaxTabs, 0);
}

// Answers the messages sent to a style. A copy is a new, unbound style; a file message with any id
// but load writes; of the attributes, only a get of "Gen" is answered, with the command that
// creates an empty style.
void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* S = AS<Style>(obj);
  if (S == nullptr) return;
  if (auto* c = AS<Objects::CopyMsg*>(&M)) {
    Style C = NewStyle();
    Copy(S, C);
    c->obj = C;
  } else if (auto* b = AS<Objects::BindMsg*>(&M)) {
    ToLib(b->lib, S);
  } else if (auto* f = AS<Objects::FileMsg*>(&M)) {
    if (f->id == Objects::load) ReadData(S, f->R, f->len);
    else WriteData(S, f->R);
  } else if (auto* p = AS<ParamMsg*>(&M)) {
    Params(S, *p);
  } else if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    if (a->id == Objects::get && STREQ(a->name, "Gen")) Messages::Answer(*a, "Styles.New");
  }
}

// ---- Parameters by name

namespace {

// The token S stands on, as it was written.
void WriteToken(const Texts::Scanner& S) {
  switch (S.class_) {
    case Texts::Name:
    case Texts::String:
      Texts::WriteString(W, S.s);
      break;
    case Texts::Int:
      Texts::WriteInt(W, S.i, 0);
      break;
    case Texts::Char:
      Texts::Write(W, S.c);
      break;
    default:
      Texts::WriteString(W, "(nothing)");
  }
}

// A refused set goes to the log as the parameter, the value given and what
// the parameter takes: "left 200 refused: 0 to 0 tenths of a millimetre
// (page 1600 less width 1600)".
void Refused(const char* name, const Texts::Scanner& S, const std::string& takes) {
  Texts::WriteString(W, name);
  Texts::Write(W, ' ');
  WriteToken(S);
  Texts::WriteString(W, " refused: ");
  Texts::WriteString(W, takes.c_str());
  Log();
}

// "lo to hi tenths of a millimetre (why)", lengths in document units.
std::string Range(LONGINT lo, LONGINT hi, const std::string& why) {
  return std::to_string(DIVL(lo, tenth)) + " to " + std::to_string(DIVL(hi, tenth)) +
         " tenths of a millimetre (" + why + ")";
}

// A length named for the reason of a refusal: "width 1600".
std::string InTenths(const char* what, LONGINT x) { return std::string(what) + " " + std::to_string(DIVL(x, tenth)); }

// A length: get writes it in tenths, set takes an integer v with
// 0 <= v * 3600 <= max; a refused value is said with the limits and why.
void Tenth(ParamMsg& msg, LONGINT max, LONGINT& x, const char* name, const std::string& why) {
  if (msg.id == getParam) {
    Texts::WriteInt(W, DIVL(x, tenth), 8);
    return;
  }
  Texts::Scan(msg.scanner);
  // A token that is no integer becomes -1 and so takes the same path to the refusal as a negative
  // number.
  const HUGEINT v = msg.scanner.class_ == Texts::Int ? Tenths(msg.scanner.i) : -1;
  // x changes only when accepted. With page 1600 and width 1600 the left margin has max 0, so 200
  // becomes 720000 and is refused, while 0 passes.
  if (v >= 0 && v <= max) x = static_cast<LONGINT>(v);
  else Refused(name, msg.scanner, Range(0, max, why));
}

// Line spacing: a number of tenths, "default", or a raster font's height.
void LibMetrics(ParamMsg& msg, LONGINT& value, LONGINT& lower) {
  if (msg.id == getParam) {
    Texts::WriteInt(W, DIVL(value, tenth), 8);
    return;
  }
  Texts::Scanner& S = msg.scanner;
  Texts::Scan(S);
  // The default of 34 tenths (34 * 3600 = 122400), a quarter of it below the baseline. It also
  // holds for any token the tests below do not recognise, such as the name of a font that is not
  // found; nothing is refused here.
  HUGEINT v = 122400;
  HUGEINT low = v / 4;
  if (S.class_ == Texts::Int) {
    v = std::clamp<HUGEINT>(Tenths(S.i), INT32_MIN, INT32_MAX);
    low = DIV<HUGEINT>(v, 4);
  } else if (S.class_ == Texts::Name && !STREQ(S.s, "default")) {
    Fonts::Font f = Fonts::This(S.s);
    if (f != nullptr && f->type == Fonts::RasterType) {
      // A fifth is added to the font's height in whole pixels. With height 20 and maxY 15 the line
      // is 24 pixels, 18 of them above the baseline, so low comes to 6 pixels.
      v = HUGEINT(f->height * 6 / 5) * screenUnit;
      low = v - HUGEINT(f->maxY * 6 / 5) * screenUnit;
    }
  }
  value = static_cast<LONGINT>(v);
  lower = static_cast<LONGINT>(low);
}

void WString(bool cond, const char* a, const char* b) {
  Texts::Write(W, ' ');
  Texts::WriteString(W, cond ? a : b);
}

// A parameter with two words, kept as one bit of set. A token that is neither word is refused and
// leaves the bit alone.
void String(ParamMsg& msg, const char* name, int bit, SET& set, const char* on, const char* off) {
  if (msg.id == getParam) {
    WString(IN(bit, set), on, off);
    return;
  }
  Texts::Scan(msg.scanner);
  const bool word = msg.scanner.class_ == Texts::Name;
  if (word && STREQ(msg.scanner.s, on)) set = INCL(set, bit);
  else if (word && STREQ(msg.scanner.s, off)) set = EXCL(set, bit);
  else Refused(name, msg.scanner, std::string(on) + " or " + off);
}

struct AdjustName {
  SET flags;
  const char* name;
};
// The four rows cover the four combinations of the two flush bits, so a get finds exactly one
// match. Centred text has neither bit set.
constexpr AdjustName kAdjust[] = {{SETOF(flushLeft), "left"},
                                  {SETOF(flushRight), "right"},
                                  {0, "center"},
                                  {SETOF(flushLeft) | SETOF(flushRight), "block"}};
constexpr SET kFlush = SETOF(flushLeft) | SETOF(flushRight);

void Adjust(ParamMsg& msg, Style S) {
  if (msg.id == getParam) {
    for (const AdjustName& a : kAdjust) {
      if ((S->options & kFlush) == a.flags) WString(true, a.name, "");
    }
    return;
  }
  Texts::Scan(msg.scanner);
  if (msg.scanner.class_ == Texts::Name) {
    for (const AdjustName& a : kAdjust) {
      if (STREQ(msg.scanner.s, a.name)) {
        // Only the two flush bits are replaced; grid and page break share the same set and must
        // survive.
        S->options = (S->options & ~kFlush) | a.flags;
        return;
      }
    }
  }
  Refused("adjust", msg.scanner, "left, right, center or block");
}

void TabList(ParamMsg& msg, Style S) {
  if (msg.id == getParam) {
    for (int i = 0; i < std::clamp<int>(S->tabCount, 0, MaxTabs); ++i) {
      Texts::WriteInt(W, DIVL(S->tabs[i], tenth), 8);
    }
    // The closing mark is no integer, so a written list that is scanned again ends here.
    Texts::WriteString(W, " ~");
    return;
  }
  // A refused value keeps its slot's old content but takes its place; the
  // 32nd integer ends the list without being counted.
  int n = 0;
  Texts::Scanner& sc = msg.scanner;
  for (;;) {
    Texts::Scan(sc);
    if (sc.class_ != Texts::Int || n == MaxTabs - 1) break;
    const HUGEINT v = Tenths(sc.i);
    if (v >= 0 && v <= S->width) S->tabs[n] = static_cast<LONGINT>(v);
    else Refused("tabs", sc, Range(0, S->width, InTenths("width", S->width)));
    ++n;
  }
  S->tabCount = static_cast<SHORTINT>(n);
}

// The name: the next token becomes the style's name in its library.
INTEGER Name(ParamMsg& msg, Style S) {
  Texts::Scan(msg.scanner);
  if (msg.scanner.class_ != Texts::Name) return adjust;
  if (S->lib != nullptr && S->lib->dict != nullptr) Objects::PutName(S->lib->dict, S->ref, msg.scanner.s);
  return nameOrBreak;
}

}  // namespace

// The scanner must already stand on the parameter's name; each branch scans its own value. A get
// collects name and value in W and logs them as one line, while a set tells the rulers through
// Update, even when the value was refused.
void Params(Style S, ParamMsg& msg) {
  Texts::Scanner& sc = msg.scanner;
  if (sc.class_ != Texts::Name) return;
  const bool get = msg.id == getParam;
  char name[64];
  // Copied because scanning the value overwrites sc.s, while the name is still needed for the
  // comparisons and the messages.
  COPY(sc.s, name);
  if (get) Texts::WriteString(W, name);
  INTEGER mode = adjust, shift = 0;
  if (STREQ(name, "left")) {
    const LONGINT old = S->left;
    Tenth(msg, pageW - S->width, S->left, "left", InTenths("page", pageW) + " less " + InTenths("width", S->width));
    mode = leftMoved;
    // Old minus new, in pixels: a margin that moves right gives a negative shift, the same sign
    // TrackLeft sends.
    shift = static_cast<INTEGER>(DIVL(old - S->left, screenUnit));
  } else if (STREQ(name, "width")) {
    Tenth(msg, pageW, S->width, "width", InTenths("page", pageW));
    mode = widthChanged;
  } else if (STREQ(name, "right")) {
    if (get) {
      Texts::WriteInt(W, DIVL(S->left + S->width, tenth), 8);
    } else {
      Texts::Scan(sc);
      // A right end left of the margin would make a negative width.
      const HUGEINT v = sc.class_ == Texts::Int ? Tenths(sc.i) : -1;
      if (v >= S->left && v <= pageW - S->left) {
        // The right end is not stored but turned into a width: with left at 200 tenths, right 1200
        // gives width 1000.
        S->width = static_cast<LONGINT>(v - S->left);
      } else {
        const std::string left = InTenths("left", S->left);
        Refused("right", sc, Range(S->left, pageW - S->left, left + ", " + InTenths("page", pageW) + " less " + left));
      }
    }
    mode = widthChanged;
  } else if (STREQ(name, "gap")) {
    // A gap has no baseline, so the lower part that LibMetrics works out is dropped.
    LONGINT lower = 0;
    LibMetrics(msg, S->gap, lower);
    mode = spacing;
  } else if (STREQ(name, "line")) {
    LibMetrics(msg, S->line, S->lineDescent);
    mode = spacing;
  } else if (STREQ(name, "grid")) {
    String(msg, "grid", grid, S->options, "on", "off");
    mode = spacing;
  } else if (STREQ(name, "break")) {
    String(msg, "break", pageBreak, S->options, "before", "normal");
    mode = nameOrBreak;
  } else if (STREQ(name, "adjust")) {
    Adjust(msg, S);
    mode = adjust;
  } else if (STREQ(name, "tabs")) {
    TabList(msg, S);
    mode = tabsChanged;
  } else if (STREQ(name, "name")) {
    mode = Name(msg, S);
  } else if (get) {
    Texts::WriteString(W, " ???");
  } else {
    Texts::WriteString(W, name);
    Texts::WriteString(W, " refused: no such parameter");
    Log();
  }
  if (get) Log();
  else Update(S, mode, shift);
}

// ---- Metric fonts and measures

void OpenMetricFont(Fonts::Font fnt, LONGINT& unit, Fonts::Font& metric) {
  metric = Printer::GetMetric(fnt);
  if (metric != nullptr) {
    unit = Printer::Unit;
  } else {
    metric = fnt;
    unit = screenUnit;
  }
}

// Looks the font up by name and moves the entry it finds to the front, so runs of text in one font
// hit the first test. fnt must not be null. A new font is measured once and then stays in the
// ring.
void MetricFnt(Fonts::Font fnt, LONGINT& unit, Fonts::Font& metric) {
  FontList first = font->next;
  if (first != font && STREQ(first->name, fnt->name)) {
    unit = first->unit;
    metric = first->metric;
    return;
  }
  FontList prev = font;
  for (FontList e = font->next; e != font; prev = e, e = e->next) {
    if (STREQ(e->name, fnt->name)) {
      // The entry is unlinked before it goes in behind the head; the other way round its own next
      // would be lost and the ring broken.
      prev->next = e->next;
      e->next = font->next;
      font->next = e;
      unit = e->unit;
      metric = e->metric;
      return;
    }
  }
  FontList e = new FontListDesc();
  COPY(fnt->name, e->name);
  OpenMetricFont(fnt, e->unit, e->metric);
  e->next = font->next;
  font->next = e;
  unit = e->unit;
  metric = e->metric;
}

void Uncache() {}

INTEGER Advance(Fonts::Font fnt, CHAR ch) {
  const Fonts::Box* box = Fonts::CharTable(fnt);
  if (box != nullptr) return box[ORD(ch)].dx;
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(fnt, ch, dx, x, y, w, h, pat);
  return dx;
}

// x is the pen in pixels and X the pen in document units; dx and w return the way to the next stop
// in the same two measures. The first stop beyond the threshold is taken, so the stops have to be
// in ascending order.
void Tab(Style S, Fonts::Font fnt, INTEGER x, LONGINT X, INTEGER& dx, LONGINT& w) {
  const HUGEINT px = HUGEINT(x) * screenUnit;
  // Measured from whichever pen is further on. With X = 100000 and a smaller px the threshold is
  // 208000: a stop at 200000 is passed and one at 300000 is taken, with w = 200000.
  const HUGEINT threshold = std::max<HUGEINT>(X, px) + kTabGap;
  const int n = std::clamp<int>(S->tabCount, 0, MaxTabs);
  for (int i = 0; i < n; ++i) {
    if (S->tabs[i] > threshold) {
      // Taken from the pixel pen, not from w, so rounding from earlier characters is made up at
      // each stop.
      dx = static_cast<INTEGER>(DIV<HUGEINT>(S->tabs[i] - px, screenUnit));
      w = S->tabs[i] - X;
      return;
    }
  }
  // With no stop left, the tab is as wide as the font's own tab character.
  dx = Advance(fnt, '\t');
  LONGINT unit = 0;
  Fonts::Font metric = nullptr;
  MetricFnt(fnt, unit, metric);
  w = Advance(metric, '\t') * unit;
}

void Height(Fonts::Font fnt, LONGINT& asc, LONGINT& dsc) {
  LONGINT unit = 0;
  Fonts::Font metric = nullptr;
  MetricFnt(fnt, unit, metric);
  asc = metric->maxY * unit;
  // minY is negative for a font that reaches below the baseline, so dsc comes out as a positive
  // depth.
  dsc = -metric->minY * unit;
}

// Compares the layout, not the identity: two styles with different names or libraries can be
// similar. Tab slots behind the count are ignored.
BOOLEAN Similar(Style A, Style B) {
  if (A == B) return true;
  if (A->options != B->options || A->width != B->width || A->left != B->left ||
      A->tabCount != B->tabCount || A->line != B->line || A->gap != B->gap)
    return false;
  for (int i = 0; i < std::clamp<int>(A->tabCount, 0, MaxTabs); ++i) {
    if (A->tabs[i] != B->tabs[i]) return false;
  }
  return true;
}

// The style must already hold its new values, as the frames reached by the broadcast redraw from
// it at once.
void Update(Style S, INTEGER mode, INTEGER shift) {
  UpdateMsg msg{};
  msg.mode = mode;
  msg.style = S;
  msg.shift = shift;
  msg.res = -32768;
  if (Display::Broadcast != nullptr) Display::Broadcast(msg);
}

// Finds the style in the text at the start of the selection. An object in a text is a character
// whose lib is the object's library and whose code is its number there. S is null when there is no
// selection or the object is not a style.
void SelStyle(Style& S) {
  S = nullptr;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(T, beg, end, time);
  if (time < 0 || T == nullptr || beg >= T->len) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  CHAR ch = 0;
  Texts::Read(R, ch);
  if (R.lib == nullptr || R.lib->GetObj == nullptr) return;
  Objects::Object obj = nullptr;
  R.lib->GetObj(R.lib, ORD(ch), obj);
  S = AS<Style>(obj);
}

// ---- The ruler

namespace {

// Limits to the 16-bit range instead of wrapping, so a far-off position stays on its own side of
// the screen.
INTEGER I(LONGINT v) { return static_cast<INTEGER>(std::clamp<LONGINT>(v, -32768, 32767)); }

void Fill(INTEGER col, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode) {
  if (w <= 0 || h <= 0) return;
  Display::ReplConst(col, x, y, w, h, mode);
}

INTEGER Inverse(Frame F) { return static_cast<INTEGER>(kBlack - F->background); }

// The screen position of tab stop i from the ruler's left end.
INTEGER TabPixel(Style S, int i) { return I(Screen(S->tabs[i])); }

// A ruler narrower than its style's width hides the stops beyond its right end.
bool TabVisible(Frame F, int i) { return Wide(F) || TabPixel(F->style, i) < F->W; }

// Inverts, so a second call with the same arguments takes the box away. The tracking code depends
// on this and must repeat the old values exactly before it draws at new ones.
void DrawBox(Frame F, INTEGER x, INTEGER y, INTEGER dx, INTEGER dy, INTEGER w) {
  Fill(kBlack, x + F->X + dx, y + F->Y + dy, w, 3, Display::invert);
}

// sum gathers each key seen during the drag, so a key pressed and released along the way still
// counts at the end.
void TrackMouse(INTEGER& x, INTEGER& y, SET& keys, SET& sum) {
  Input::Mouse(keys, x, y);
  sum |= keys;
  Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, x, y);
}

// Has to come before anything is inverted under the mouse cursor, or the cursor would leave traces
// when it is next moved.
void Fade() { Tavlin::FadeCursor(Tavlin::Mouse); }

// The tab marks of F drawn (or taken away: they invert) at once.
void FlipTabs(Frame F, INTEGER x, INTEGER y) { DrawTabs(F, x, y); }

}  // namespace

BOOLEAN Wide(Frame F) { return F->W == Screen(F->style->width); }

Frame NewFrame(Style S) {
  Frame F = new FrameDesc();
  F->handle = &FHandle;
  F->style = S;
  F->W = RulerW;
  F->H = RulerH;
  F->background = 0;
  return F;
}

void DrawBar(Frame F, INTEGER x, INTEGER y, INTEGER w) {
  const LONGINT X = x + F->X, Y = y + F->Y + 3;
  if (IN(pageBreak, F->style->options)) Fill(kBlack, X, Y, w, 1, Display::replace);
  else if (w > 0) Display::FillPattern(kBlack, dash, 0, 0, X, Y, w, 1, Display::paint);
}

// A side that is on gets a bar 3 pixels high, one that is off a line of 1 pixel. Both invert, so a
// call with the old options erases them, which TrackMode uses.
void DrawMode(Frame F, SET options, INTEGER x, INTEGER y, INTEGER w) {
  const LONGINT X = x + F->X, Y = y + F->Y;
  const INTEGER col = Inverse(F);
  auto marker = [&](LONGINT mx, bool on) {
    if (on) Fill(col, mx, Y + 4, kMarkerW, 3, Display::invert);
    else Fill(col, mx, Y + 6, kMarkerW, 1, Display::invert);
  };
  marker(X, IN(flushLeft, options));
  marker(X + w - kMarkerW, IN(flushRight, options));
}

// x and y are screen coordinates here; F gives just the colour. The rows of 5, 3 and 1 pixels form
// a small triangle, and selected inverts the upper two rows. To erase a mark, repeat the call with
// the same selected.
void DrawTab(Frame F, BOOLEAN selected, INTEGER x, INTEGER y) {
  const INTEGER col = Inverse(F);
  Fill(col, x - 2, y, 5, 1, Display::invert);
  Fill(col, x - 1, y + 1, 3, 1, Display::invert);
  Fill(col, x, y + 2, 1, 1, Display::invert);
  if (selected) Fill(col, x - 2, y + 1, 5, 2, Display::invert);
}

void DrawTabs(Frame F, INTEGER x, INTEGER y) {
  Style S = F->style;
  for (int i = 0; i < std::clamp<int>(S->tabCount, 0, MaxTabs); ++i) {
    if (TabVisible(F, i)) DrawTab(F, false, I(x + F->X + TabPixel(S, i)), I(y + F->Y));
  }
}

void DrawName(Style S, INTEGER x, INTEGER y, INTEGER w) {
  if (S->lib == nullptr || S->lib->dict == nullptr || nfnt == nullptr) return;
  char name[32];
  Objects::GetName(S->lib->dict, S->ref, name);
  if (name[0] == 0) return;
  LONGINT px = x + w - kNameBefore;
  const LONGINT right = x + w;
  for (int i = 0; name[i] != 0 && px < right; ++i) {
    INTEGER dx = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(nfnt, name[i], dx, cx, cy, cw, ch, pat);
    // Clears each character's cell first, since the name may lie over the bar or the markers. The
    // last cell is cut at the ruler's right end.
    Fill(0, px, y, std::min<LONGINT>(dx, right - px), nfnt->height, Display::replace);
    if (pat != nullptr) Display::CopyPattern(kBlack, pat, px + cx, y - nfnt->minY + cy, Display::paint);
    px += dx;
  }
}

void Restore(Frame F, INTEGER x, INTEGER y) {
  const INTEGER X = I(x + F->X), Y = I(y + F->Y);
  // Cursors and other marks have to go before the redraw; if they were removed later, they would
  // disturb the new picture.
  Tavlin::RemoveMarks(X, Y, F->W, F->H);
  // Nothing of the ruler reaches beyond its own rectangle.
  LONGINT cx = 0, cy = 0, cw = 0, ch = 0;
  Display::GetClip(cx, cy, cw, ch);
  Display::AdjustClip(X, Y, F->W, F->H);
  Fill(F->background, X, Y, F->W, F->H, Display::replace);
  // The full ruler appears at its standard height only. At any other height the frame shows a page
  // break as a dotted line and is otherwise blank.
  if (F->H == RulerH) {
    DrawBar(F, x, y, F->W);
    DrawMode(F, F->style->options, x, y, F->W);
    DrawTabs(F, x, y);
    DrawName(F->style, X, Y, F->W);
  } else if (IN(pageBreak, F->style->options) && F->W > 0) {
    Display::FillPattern(kBlack, dash2, 0, 0, X, Y, F->W, 1, Display::paint);
  }
  Display::SetClip(cx, cy, cw, ch);
}

// ---- Editing with the mouse

void FindTab(Frame F, INTEGER x, INTEGER& dx, INTEGER& i) {
  Style S = F->style;
  const int n = std::clamp<int>(S->tabCount, 0, MaxTabs);
  for (int k = 0; k < n; ++k) {
    const INTEGER t = TabPixel(S, k);
    if (t - 2 <= x && x <= t + 2) {
      i = static_cast<INTEGER>(k);
      dx = static_cast<INTEGER>(x - t);
      return;
    }
  }
  i = static_cast<INTEGER>(n);
  dx = 0;
}

// Gives the place where stop i may stand when the mouse is at x, clear of all the other stops; i
// itself does not block.
INTEGER LocTab(Style S, INTEGER i, INTEGER x) {
  const int n = std::clamp<int>(S->tabCount, 0, MaxTabs);
  bool others = false;
  for (int k = 0; k < n; ++k) others = others || k != i;
  if (n > 0 && x <= 7) return kTabZone;
  if (!others) return n > 0 && x < kTabZone ? kTabZone : x;
  // Pushes p past every zone it falls in until it lies in none.
  INTEGER p = x;
  for (bool moved = true; moved;) {
    moved = false;
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      const INTEGER t = TabPixel(S, k);
      // The zone excludes its right edge, so a pushed p is free of that stop, and p only grows.
      // With other stops at 40 and 50, x = 35 goes to 48, which lies in the second zone, and then
      // to 58.
      if (p >= t - kTabZone && p < t + kTabZone) {
        p = static_cast<INTEGER>(t + kTabZone);
        moved = true;
      }
    }
  }
  return p;
}

// Moves stop i to its place in a list otherwise in ascending order, drops it if it equals another,
// then cuts the stops beyond the width. With stops 30, 20, 30, 40 and i = 0, the result is 20, 30,
// 40. An i outside the list leaves just the cut.
void CheckTab(Style S, INTEGER i) {
  int n = std::clamp<int>(S->tabCount, 0, MaxTabs);
  if (i >= 0 && i < n) {
    const LONGINT v = S->tabs[i];
    int j = i;
    bool equal = false;
    if (j + 1 < n && S->tabs[j + 1] <= v) {
      while (j + 1 < n && S->tabs[j + 1] <= v) {
        equal = equal || S->tabs[j + 1] == v;
        S->tabs[j] = S->tabs[j + 1];
        ++j;
      }
    } else {
      while (j > 0 && S->tabs[j - 1] >= v) {
        equal = equal || S->tabs[j - 1] == v;
        S->tabs[j] = S->tabs[j - 1];
        --j;
      }
    }
    // The equal stop has already moved down one slot, so slot j is a spare: it is closed up
    // instead of being filled with v.
    if (equal) {
      for (int k = j; k + 1 < n; ++k) S->tabs[k] = S->tabs[k + 1];
      S->tabs[--n] = 0;
    } else {
      S->tabs[j] = v;
    }
  }
  while (n > 0 && S->tabs[n - 1] > S->width) S->tabs[--n] = 0;
  S->tabCount = static_cast<SHORTINT>(n);
}

namespace {

// Tracks to the release of every key; the union of the keys pressed.
SET TrackAll(INTEGER X, INTEGER Y, SET keys) {
  SET sum = keys;
  while (keys != 0) TrackMouse(X, Y, keys, sum);
  return sum;
}

// After a margin change: the tab marks follow the new width.
void RecheckTabs(Frame F, INTEGER x, INTEGER y) {
  // The marks are inverted away while the list still has its old stops. For a list in order, index
  // 0 makes CheckTab do nothing but cut.
  FlipTabs(F, x, y);
  CheckTab(F->style, 0);
  FlipTabs(F, x, y);
}

// Drags the left margin while the right end stays. Pressing the left key during the drag of a wide
// ruler moves the whole paragraph instead; the right key cancels. The style is not changed before
// the keys are released.
SET TrackLeft(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys) {
  Style S = F->style;
  SET sum = keys;
  INTEGER d = 0, mw = kMarkerW;
  // The margin can go left by its own distance at most, which brings it to the page's edge.
  const INTEGER low = I(-Screen(S->left));
  INTEGER high = static_cast<INTEGER>(F->W - kMinWidth);
  bool whole = false;
  Fade();
  DrawBox(F, x, y, 0, 4, mw);
  INTEGER mx = X, my = Y;
  while (keys != 0) {
    TrackMouse(mx, my, keys, sum);
    if (!whole && IN(Input::left, keys) && Wide(F)) {
      whole = true;
      Fade();
      DrawBox(F, x, y, d, 4, mw);
      mw = F->W;
      // Moving the whole paragraph is limited by the room on its right: with the margin at 50
      // pixels and the ruler 300 wide, RulerW - 350 is left.
      high = I(RulerW - F->W - Screen(S->left));
      DrawBox(F, x, y, d, 4, mw);
    }
    // The upper limit may lie below the lower one on a narrow ruler; the maximum keeps the range
    // valid for clamp.
    const INTEGER nd = std::clamp<INTEGER>(I(mx - X), low, std::max(low, high));
    if (nd != d) {
      Fade();
      DrawBox(F, x, y, d, 4, mw);
      d = nd;
      DrawBox(F, x, y, d, 4, mw);
    }
  }
  Fade();
  DrawBox(F, x, y, d, 4, mw);
  if (IN(Input::right, sum) || d == 0) return sum;
  S->left += Doc(d);
  if (!whole) {
    // Takes off the width what the margin gained, so the right end keeps its place.
    S->width -= Doc(d);
    RecheckTabs(F, x, y);
    Update(S, widthChanged, 0);
  } else {
    Update(S, leftMoved, static_cast<INTEGER>(-d));
  }
  return sum;
}

SET TrackRight(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys) {
  Style S = F->style;
  SET sum = keys;
  INTEGER w = F->W;
  const INTEGER high = I(RulerW - Screen(S->left));
  Fade();
  DrawBox(F, x, y, static_cast<INTEGER>(w - kMarkerW), 4, kMarkerW);
  INTEGER mx = X, my = Y;
  while (keys != 0) {
    TrackMouse(mx, my, keys, sum);
    // The width stays between the narrowest paragraph and the room from the margin to the ruler's
    // full width.
    const INTEGER nw = std::clamp<INTEGER>(I(F->W + mx - X), kMinWidth, std::max(kMinWidth, high));
    if (nw != w) {
      Fade();
      DrawBox(F, x, y, static_cast<INTEGER>(w - kMarkerW), 4, kMarkerW);
      w = nw;
      DrawBox(F, x, y, static_cast<INTEGER>(w - kMarkerW), 4, kMarkerW);
    }
  }
  Fade();
  DrawBox(F, x, y, static_cast<INTEGER>(w - kMarkerW), 4, kMarkerW);
  if (IN(Input::right, sum) || w == F->W) return sum;
  S->width = Doc(w);
  RecheckTabs(F, x, y);
  Update(S, widthChanged, 0);
  return sum;
}

// Switches one flush side by a click between its marker and the middle. With W = 400, rel 9 to 200
// highlights the left half and 201 to 391 the right; exactly at 200 neither test below applies and
// nothing changes.
SET TrackMode(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER rel, SET keys) {
  Style S = F->style;
  const INTEGER half = static_cast<INTEGER>(F->W / 2);
  const bool leftHalf = kMarkerW < rel && rel <= half;
  const bool rightHalf = kMarkerW < F->W - rel && F->W - rel <= half;
  if (!leftHalf && !rightHalf) return TrackAll(X, Y, keys);
  const LONGINT hx = leftHalf ? x + F->X + kMarkerW : x + F->X + half;
  const LONGINT hw = half - kMarkerW;
  auto highlight = [&] {
    if (hw > 0) Display::FillPattern(kBlack, Display::grey1, 0, 0, hx, y + F->Y + 4, hw, 3, Display::invert);
  };
  Fade();
  highlight();
  SET sum = TrackAll(X, Y, keys);
  Fade();
  highlight();
  if (IN(Input::right, sum)) return sum;
  SET opts = S->options;
  INTEGER shift = 0;
  if (rel < half) {
    // Left adjustment cannot be switched off while there are tab stops, just as TrackTab refuses
    // stops without it.
    if (IN(flushLeft, opts) && S->tabCount <= 0) opts = EXCL(opts, flushLeft);
    else opts = INCL(opts, flushLeft);
  } else if (F->W - rel < half) {
    opts ^= SETOF(flushRight);
    // In this mode shift is no distance: 1 says that the right side was switched, 0 the left.
    shift = 1;
  }
  if (opts == S->options) return sum;
  // Erases the markers by drawing them with the old options, so this call must precede the
  // assignment.
  DrawMode(F, S->options, x, y, F->W);
  S->options = opts;
  DrawMode(F, S->options, x, y, F->W);
  Update(S, adjust, shift);
  return sum;
}

// Drags the stop under the mouse, or a ghost block where there is none. The left key turns the
// ghost into a real stop; released without it, the ghost disappears and the style is unchanged.
SET TrackTab(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER rel, SET keys) {
  Style S = F->style;
  SET sum = keys;
  INTEGER dx = 0, i = 0;
  FindTab(F, rel, dx, i);
  const LONGINT x0 = x + F->X, y0 = y + F->Y;
  bool ghost = i >= S->tabCount;
  bool created = false;
  INTEGER pos = ghost ? rel : TabPixel(S, i);
  const INTEGER oldPos = pos;
  auto mark = [&](INTEGER p) {
    if (ghost) Fill(kBlack, x0 + p - 2, y0, 5, 3, Display::invert);
    else DrawTab(F, true, I(x0 + p), I(y0));
  };
  Fade();
  if (!ghost) DrawTab(F, false, I(x0 + pos), I(y0));  // the plain mark becomes a selected one
  mark(pos);
  INTEGER mx = X, my = Y;
  while (keys != 0) {
    TrackMouse(mx, my, keys, sum);
    // dx is taken off so that the stop keeps its offset from the mouse and does not jump when
    // grabbed.
    INTEGER p = LocTab(S, i, I(mx - x0 - dx));
    p = std::clamp<INTEGER>(p, kTabZone, static_cast<INTEGER>(F->W + kTabZone));
    if (ghost && IN(Input::left, keys) && S->tabCount <= MaxTabs - 1) {
      Fade();
      // The old mark has to be erased while ghost is still true, because mark picks the shape by
      // it.
      mark(pos);
      ghost = false;
      created = true;
      S->tabCount = static_cast<SHORTINT>(S->tabCount + 1);
      // The new stop goes behind the last one, whatever its position; CheckTab sorts it in after
      // the release.
      S->tabs[i] = Doc(p);
      pos = p;
      dx = 0;
      mark(pos);
    } else if (p != pos) {
      Fade();
      mark(pos);
      pos = p;
      mark(pos);
    }
  }
  Fade();
  mark(pos);
  if (ghost) return sum;  // a ghost without the left key leaves nothing
  // A drop is undone by the right key, by a style that is not flush left, or by a position beyond
  // the end of a ruler that does not show the full width.
  const bool refused = IN(Input::right, sum) || !IN(flushLeft, S->options) || (pos >= F->W && !Wide(F));
  if (refused) {
    if (created) {
      S->tabCount = static_cast<SHORTINT>(S->tabCount - 1);
      S->tabs[S->tabCount] = 0;
    } else {
      // tabs[i] was not touched during the drag, so putting the plain mark back is enough.
      DrawTab(F, false, I(x0 + oldPos), I(y0));
    }
    return sum | SETOF(Input::right);
  }
  if (!created) DrawTab(F, false, I(x0 + oldPos), I(y0));
  DrawTab(F, false, I(x0 + pos), I(y0));
  FlipTabs(F, x, y);
  S->tabs[i] = Doc(pos);
  CheckTab(S, i);
  FlipTabs(F, x, y);
  Update(S, tabsChanged, 0);
  return sum;
}

}  // namespace

// The margins come first, so a stop within 8 pixels of either end cannot be grabbed. Between them,
// the rows above 3 hold the adjustment and the rows below it the tab marks. res becomes 0 for the
// two key sets handled here and is otherwise left alone.
void Edit(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, SET keys, INTEGER& res) {
  const INTEGER rel = I(X - (x + F->X)), relY = I(Y - (y + F->Y));
  if (keys == SETOF(Input::middle)) {
    if (rel <= 7) TrackLeft(F, x, y, X, Y, keys);
    else if (F->W - rel <= 7) {
      // The right end of a narrower ruler is not the paragraph's, so dragging it would set a wrong
      // width; the keys are just followed to their release.
      if (Wide(F)) TrackRight(F, x, y, X, Y, keys);
      else TrackAll(X, Y, keys);
    } else if (relY > 3) {
      TrackMode(F, x, y, X, Y, rel, keys);
    } else {
      TrackTab(F, x, y, X, Y, rel, keys);
    }
    res = 0;
  } else if (keys == SETOF(Input::left)) {
    SET sum = TrackAll(X, Y, keys);
    // Left key plus right key copies this ruler's style onto the style selected in a text.
    if (IN(Input::right, sum) && !IN(Input::middle, sum)) {
      Style T = nullptr;
      SelStyle(T);
      if (T != nullptr) {
        Style S = F->style;
        // Copy resets these three; without them the selected style would lose its place in its
        // library.
        Objects::Handler keep = T->handle;
        Objects::Library lib = T->lib;
        INTEGER ref = T->ref;
        Copy(S, T);
        T->handle = keep;
        T->lib = lib;
        T->ref = ref;
        Update(T, spacing, 0);
      }
    }
    res = 0;
  }
}

void FHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    LONGINT cx = 0, cy = 0, cw = 0, ch = 0;
    Display::GetClip(cx, cy, cw, ch);
    // Puts the caller's clip back on each way out of this block, also after a long mouse drag in
    // Edit.
    struct ClipBack {
      LONGINT x, y, w, h;
      ~ClipBack() { Display::SetClip(x, y, w, h); }
    } back{cx, cy, cw, ch};
    Display::ResetClip();
    const INTEGER x = fm->x, y = fm->y;
    if (auto* in = AS<Tavlin::InputMsg*>(fm)) {
      if (in->id == Tavlin::track && F->H == RulerH) Edit(F, x, y, in->X, in->Y, in->keys, in->res);
    } else if (auto* d = AS<Display::DisplayMsg*>(fm)) {
      if (d->F == F && d->device == Display::screen) Restore(F, x, y);
    } else if (auto* m = AS<Display::ModifyMsg*>(fm)) {
      if (m->F == F && m->id == Display::move && m->mode != Display::state) {
        F->X = m->X;
        F->Y = m->Y;
        Restore(F, x, y);
      }
    } else if (auto* u = AS<UpdateMsg*>(fm)) {
      // Several rulers may show one style, so the style is compared and not the frame.
      if (u->style == F->style) Restore(F, x, y);
    }
    // Frame messages end here, even unanswered ones; the style does not see them.
    return;
  }
  if (auto* c = AS<Objects::CopyMsg*>(&M)) {
    Frame C = new FrameDesc();
    C->slink = F->slink;
    C->lib = F->lib;
    C->ref = F->ref;
    C->handle = F->handle;
    C->next = F->next;
    C->dsc = F->dsc;
    C->X = F->X;
    C->Y = F->Y;
    C->W = F->W;
    C->H = F->H;
    C->style = F->style;
    if (c->id == Objects::deep) {
      // The style's own handler puts its copy in c->obj, which has to be read before the new frame
      // replaces it below. A shallow copy shares the style, and so does a deep one if no style
      // came back.
      Messages::Send(F->style, *c);
      C->style = AS<Style>(c->obj) != nullptr ? AS<Style>(c->obj) : F->style;
    }
    c->obj = C;
    return;
  }
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    if (a->id == Objects::get && STREQ(a->name, "Transparent")) {
      a->b = true;
      return;
    }
  }
  // What the ruler does not answer goes to its style, so loading, storing, parameters and "Gen"
  // work through the frame too.
  Messages::Send(F->style, M);
}

// ---- The module

void Body() {
  if (done) return;
  // Set before the other modules start, so a call that comes back here meanwhile returns at once.
  done = true;
  Fonts::Body();
  Display::Body();
  Texts::Body();
  Tavlin::Body();
  Printer::Body();
  Texts::OpenWriter(W);
  Init();
  font = new FontListDesc();
  // Pointing the head at itself makes the ring empty; MetricFnt reads font->next without a test
  // for null.
  font->next = font;
  // DrawName checks for null, so without this font the rulers show no names.
  nfnt = Fonts::This("Default8.Scn.Fnt");
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"Gimme", &Gimme}, {"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // Lists just the commands that leave a new object in Objects::NewObj; Init creates none there
  // and is left out.
  static const char* const generators[] = {"New", "Gimme"};
  return GeneratorLookup(name, generators);
}

}  // namespace Styles
