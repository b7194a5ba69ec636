/*
 * Turns an HTML character stream into a styled text shown in a document, piece by piece. Parse
 * builds a page and installs a task; ParseNext then works in time slices, where Step takes one
 * scanner symbol, writes text or lets HandleTag call the tag's procedure, and reads the next
 * symbol. Output collects in the page's writer until Flush appends it to the text, so code that
 * needs a text position must flush first. Tag procedures share the page's stacks of looks and
 * lists, its open link, and the counters that limit spaces and line ends. EndPage closes the
 * stream, finishes the looks, keeps the source and takes the page off the list. The later part
 * builds form controls, gathers their values into a query and sends it.
 */
#include "hypertext/HTMLDocs.hpp"

#include <cstring>

#include "desktops/Desktops.hpp"
#include "hypertext/TagSupport.hpp"
#include "gadgets/Display3.hpp"
#include "kernel/Display.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/TextStreams.hpp"
#include "textgadgets/TextDocs.hpp"

namespace HTMLDocs {

// The pages still being parsed, newest first, linked by next. Parse puts a page in front and
// EndPage takes it out, so a finished page is not found here.
Page pages = nullptr;
// extTags lists the tag extensions registered so far, newest first. newTag is how an extension's
// command hands its entry back: Register clears it, calls the command and takes what it finds
// there.
ExtTag extTags = nullptr, newTag = nullptr;
// Whether BODY requests background pictures. Parse sets it anew from the configuration for each
// page, so what SetImages chooses holds until the next Parse.
BOOLEAN imgs = true;
INTEGER dispW = 0;
// Shared collecting buffers. Wr serves both the log and the composing of queries, so whoever
// writes to it must leave it empty, or the rest would turn up in the next query. Wq takes index
// words and image map coordinates.
Texts::Writer Wr, Wq;
Fonts::Font mono = nullptr;
Bullet bullets[2];
char entities[entityCount][7];
CHAR entityEncoding[entityCount];
char GreekTab[128];
// searchAttr and found are the argument and result of HasA, whose enumeration callback receives
// nothing but an attribute name.
char searchAttr[32];
BOOLEAN found = false;

namespace {

bool done = false;
constexpr CHAR CR = 0x0D, LF = 0x0A, TAB_ = 0x09;
// Two digits for each glyph, from "@" on: the number is the character code less 900. Body joins
// both strings in GreekTab, and GreekGlyph searches the pairs. Together they are 118 characters,
// which with the closing zero fits the 128 of GreekTab.
constexpr char kGreek1[] = "0013143516173415192134222324252728202931323337372636180000000000";
constexpr char kGreek2[] = "004546674849664751536654555657596052616364656969586850";
constexpr char kMenu[] =
    "Desktops.Copy[Copy] HyperDocs.Back[Back] HyperDocs.Reload[Reload] TextDocs.Search[Search] "
    "Desktops.StoreDoc[Store]";
constexpr int kMaxNameRef = 63;  // letters of a named reference
constexpr INTEGER kMaxStep = 100;  // font size steps are held within +-kMaxStep
constexpr INTEGER kMaxRule = 2000; // height of a rule in pixels

// Zero is not white: the scanner's ch is 0 at the end of the input, and a loop over white space
// must stop there.
bool White(CHAR c) { return c != 0 && ORD(c) <= ' '; }
bool Letter(CHAR c) { return Strings::IsAlpha(c); }
bool Digit(CHAR c) { return Strings::IsDigit(c); }
CHAR AsciiUpper(CHAR c) { return c >= 'a' && c <= 'z' ? CHAR(c - 'a' + 'A') : c; }

Fonts::Font FontOf(const Texts::Writer& W) { return AS<Fonts::FontDesc>(W.lib); }

void Log(const char* s) {
  // When the log does not take the buffer it is emptied here, since Wr is used again for queries.
  Texts::WriteString(Wr, s);
  Texts::WriteLn(Wr);
  if (!Report::ToLog(Wr)) Texts::OpenBuf(Wr.buf);
}

void Flush(Page page) {
  // While this object lives, the change counts as the system's own. DocHandler looks at that mark
  // when the update message arrives, and so does not treat the page as edited by the user.
  HyperDocs::SystemChange layout(page->text);
  Texts::Append(page->text, page->W.buf);
}

bool SmallDisplay() { return dispW < 800; }

// Looks that a tag sets for the text it encloses.
void Push(Page page) { PushTextAttrs(page); }
void Pop(Page page) { PopTextAttrs(page); }
void SetCol(Page page, INTEGER c) { Texts::SetColor(page->W, BYTE(c)); }
void SetFnt(Page page, Fonts::Font f) {
  if (f != nullptr) Texts::SetFont(page->W, f);
}

// Writes visible text: counts as a word for the line accounting.
void Text(Page page, const char* s) {
  Texts::WriteString(page->W, s);
  page->spaceOK = true;
  page->breaks = 0;
}
void Ch(Page page, CHAR c) {
  Texts::Write(page->W, c);
  page->spaceOK = true;
  page->breaks = 0;
}

// Leaves at most one empty line, because WriteLn stops after two line ends in a row. After text it
// writes two, after a single line end one more, and after two nothing.
void BlankLine(Page page) {
  WriteLn(page);
  WriteLn(page);
}

Documents::Document DocOf(Page page) { return page->doc; }
Display::Frame MainOf(Page page) { return page->doc != nullptr ? page->doc->dsc : nullptr; }

// A new object at each call, since a style stands in the text as an object and CloseList changes
// the margin of one already written.
TextGadgets::Style DefaultStyle(SET mode) {
  TextGadgets::Style s = TextGadgets::newStyle();
  InitTabs(s);
  s->mode = mode;
  return s;
}

bool StylesDiffer(TextGadgets::Style a, TextGadgets::Style b) {
  // Tabs are not compared: styles that differ in nothing else count as equal, and PopTextAttrs
  // then writes no style into the text.
  if (a == nullptr || b == nullptr) return a != b;
  return a->mode != b->mode || a->left != b->left || a->width != b->width;
}

// Makes s the page style and writes it into the text.
void UseStyle(Page page, TextGadgets::Style s) {
  page->style = s;
  WriteObj(page, s);
}

TextGadgets::Style CopyOf(TextGadgets::Style s) {
  Objects::CopyMsg M{};
  M.id = Objects::shallow;
  Objects::Stamp(M);
  Messages::Send(s, M);
  // Falls back to s itself when the object does not answer the copy message with a style, so for a
  // non-null s the result is non-null too.
  auto* c = AS<TextGadgets::StyleDesc>(M.obj);
  return c != nullptr ? c : s;
}

// A new command control with the command cmd.
Objects::Object NewControl(const char* cmd) {
  Objects::Object c = Gadgets::CreateObject("TextGadgets.NewControl");
  if (c != nullptr) Attributes::SetString(c, "Cmd", cmd);
  return c;
}

// The prefix of the link scheme of key, "file" when it has none.
void SchemeOf(LONGINT key, char (&prefix)[16]) {
  // "file" is set first and stays when no scheme is found for the key, which covers noKey if it
  // has none. Callers can therefore compare the prefix without a test of their own.
  COPY("file", prefix);
  if (HyperDocs::LinkScheme L = HyperDocs::LinkSchemeByKey(key)) COPY(L->prefix, prefix);
}

// Whether the address of key is a local one: a "file:" address or none.
bool LocalKey(LONGINT key) {
  if (key == HyperDocs::noKey) return true;
  char url[HyperDocs::linkLen];
  HyperDocs::RetrieveLink(key, url);
  char prefix[16] = {};
  int n = 0;
  for (int i = 0; url[i] != 0 && url[i] != ':'; ++i) {
    if (url[i] == '/' || n >= 15) return true;  // no scheme before the name
    prefix[n++] = Strings::LowerCh(url[i]);
  }
  if (std::strchr(url, ':') == nullptr) return true;
  prefix[n] = 0;
  return STREQ(prefix, "file") || n < 2;
}

// ---------------------------------------------------------------------------
// Scanner helpers

// Fetches the look-ahead from the stream, or the end marker.
void Fetch(Scanner& S) {
  // Fills nextCh, one character ahead of ch. An ended stream with nothing left, a missing stream
  // and a read that fails all set nextEnd, with nextCh 0, so Read has one condition to look at.
  Streams::Stream st = S.stream;
  if (st == nullptr || (st->eos && st->Available(st) <= 0)) {
    S.avail = 0;
    S.nextCh = 0;
    S.nextEnd = true;
    return;
  }
  CHAR c = 0;
  TextStreams::Read(st, c);
  if (st->res > 0) {  // nothing came: the input ends here
    S.avail = 0;
    S.nextCh = 0;
    S.nextEnd = true;
    return;
  }
  // Counts down what ParseNext learned was available. It can then run many steps before it has to
  // ask the stream again.
  if (S.avail > 0) --S.avail;
  // Each character fetched also goes into the page's source, before line ends are unified. CR LF
  // therefore stays as two characters there, which ShowHTML relies on.
  if (S.page != nullptr) Texts::Write(S.page->srcW, c);
  S.nextCh = c;
  S.nextEnd = false;
}

void SkipWhite(Scanner& S) {
  while (!S.eof && White(S.ch)) Read(S);
}

// Letters and digits into value, at most valueLen - 1; the rest is skipped.
void ReadName(Scanner& S) {
  int n = 0;
  while (!S.eof && (Letter(S.ch) || Digit(S.ch))) {
    // The limit keeps one place for the closing zero. Characters beyond it are read all the same,
    // so the scanner ends up behind the whole name.
    if (n < valueLen - 1) S.value[n++] = S.ch;
    Read(S);
  }
  S.value[n] = 0;
}

void NextContent(Scanner& S) {
  for (;;) {
    // Done is entered in content, not inside a tag, so that the tag's procedure can finish first.
    // After that Next answers End however often it is called.
    if (S.eof) {
      S.sym = End;
      S.state = Done;
      return;
    }
    if (S.ch == '<') {
      Read(S);
      // One character after "<" decides. A letter, "/" or "!" makes a tag; otherwise, as in "a <
      // b", the "<" is handed on as text and the character after it stays to be scanned next.
      if (!S.eof && (Letter(S.ch) || S.ch == '/' || S.ch == '!')) {
        S.sym = TagOpen;
      } else {
        S.symCh = '<';
        S.sym = Char;
      }
      return;
    }
    if (S.ch == '&') {
      Read(S);
      S.sym = CharRef;
      return;
    }
    if (White(S.ch) && !S.pre) {
      // The symbol before the white space is kept because a run between a tag's ">" and the next
      // "<" is dropped: source line ends between tags should not become spaces. Any other run
      // becomes a single Space. In preformatted text this branch is not taken and blanks come as
      // Char.
      INTEGER prev = S.sym;
      SkipWhite(S);
      if (S.eof) {
        S.sym = End;
        S.state = Done;
        return;
      }
      if (S.ch == '<' && prev == TagClose) continue;
      S.sym = Space;
      return;
    }
    S.symCh = S.ch;
    Read(S);
    S.sym = Char;
    return;
  }
}

void NextInTag(Scanner& S) {
  SkipWhite(S);
  if (S.eof) {
    // The state is left alone here: HandleTag stops at End, puts the state back, and the next call
    // of Next finds the end of the input again and then sets Done.
    S.sym = End;
    return;
  }
  CHAR c = S.ch;
  if (c == '/' || c == '>' || c == '&') {
    Read(S);
    S.sym = c == '/' ? Slash : c == '>' ? TagClose : CharRef;
    return;
  }
  if (Letter(c)) {
    ReadName(S);
    S.sym = Name;
    SkipWhite(S);
    // A "<" after a name means that the tag was not closed before another began. The later name
    // replaces the former in value: "<B <I>" is handled as I.
    if (S.ch == '<' && !S.eof) {
      Read(S);
      SkipWhite(S);
      if (!S.eof && Letter(S.ch)) ReadName(S);
    }
    return;
  }
  S.symCh = c;
  Read(S);
  S.sym = Char;
}

// ---------------------------------------------------------------------------
// Character reference helpers

int EntityIndex(const char* name) {
  for (int i = 0; i < entityCount; ++i)
    if (STREQ(entities[i], name)) return i;
  return -1;
}

// Reads the letters of a named reference: collection stops as soon as the
// name read so far is in the table. Answers its table index or -1.
int ReadRefName(Scanner& S, char (&name)[kMaxNameRef + 1]) {
  // Stops at the first prefix that is a known name, so a reference works without its ";": "&ampx"
  // gives the character for "amp" and leaves "x" to be read as text. On failure name holds the
  // letters already consumed, and the caller must write them back or they are lost.
  int n = 0;
  name[0] = 0;
  while (!S.eof && Letter(S.ch) && n < kMaxNameRef) {
    name[n++] = S.ch;
    name[n] = 0;
    Read(S);
    if (int i = EntityIndex(name); i >= 0) return i;
  }
  return -1;
}

void SkipSemicolon(Scanner& S) {
  // Called once a reference has been recognized. An unknown one keeps its ";" in the input, so
  // that it shows as it was written.
  if (!S.eof && S.ch == ';') Read(S);
}

// Decimal digits while the value stays at most limit; -1 without a digit.
LONGINT ReadNumber(Scanner& S, LONGINT limit) {
  if (S.eof || !Digit(S.ch)) return -1;
  LONGINT v = 0;
  // Stops one digit past the limit, so v stays below 10 * limit + 10 and cannot overflow. The
  // digits not read remain in the input: with limit 255, "&#2560;" stops at 256 and leaves "0;". A
  // caller that writes "&#256" back thus gets the whole reference again as scanning goes on.
  while (!S.eof && Digit(S.ch) && v <= limit) {
    v = v * 10 + (S.ch - '0');
    Read(S);
  }
  return v;
}

const char* SpecialNumber(LONGINT v) {
  switch (v) {
    case 169: return "(c)";
    case 174: return "(R)";
    case 188: return " 1/4";
    case 189: return " 1/2";
    case 190: return " 3/4";
    default: return nullptr;
  }
}

const char* SpecialName(const char* name) {
  if (STREQ(name, "trade")) return "TM";
  if (STREQ(name, "reg")) return "(R)";
  if (STREQ(name, "copy")) return "(c)";
  return nullptr;
}

// A character number and the letter that draws it in the "Math" fonts. Codes up to 255 in this
// table are drawn from there too, as WriteCharRef looks here before the ISO table.
struct SymbolCode {
  INTEGER n;
  CHAR ch;
};
constexpr SymbolCode kSymbols[] = {
    {162, '~'},  {167, 'v'},  {176, '0'},  {177, '1'},  {247, '8'},  {8224, '}'}, {8226, '7'},
    {8230, '<'}, {8242, '"'}, {8243, '2'}, {8260, '$'}, {8465, 'A'}, {8476, 'B'}, {8501, '@'},
    {8592, ','}, {8593, '-'}, {8594, '.'}, {8595, '/'}, {8596, '+'}, {8629, 's'}, {8656, '\\'},
    {8657, ']'}, {8658, '^'}, {8659, '_'}, {8660, '['}, {8704, 'R'}, {8706, '6'}, {8707, 'S'},
    {8709, 'F'}, {8711, 'Q'}, {8712, 'N'}, {8713, 'O'}, {8715, 'T'}, {8721, 'e'}, {8722, '>'},
    {8730, 'V'}, {8733, '5'}, {8734, '%'}, {8736, 'P'}, {8745, 'G'}, {8746, 'H'}, {8747, 'x'},
    {8773, ';'}, {8776, 'p'}, {8800, '9'}, {8801, ':'}, {8804, '#'}, {8805, '3'}, {8834, 'L'},
    {8835, 'I'}, {8836, 'K'}, {8838, 'M'}, {8839, 'J'}, {8853, 'E'}, {8869, 'Y'}, {8870, 'Z'},
    {8901, 'W'}, {8968, 'h'}, {8969, 'i'}, {8970, 'j'}, {8971, 'k'}, {9001, 'a'}, {9002, 'q'}};

int SymbolIndex(LONGINT v) {
  for (int i = 0; i < int(sizeof kSymbols / sizeof kSymbols[0]); ++i)
    if (kSymbols[i].n == v) return i;
  return -1;
}

// The glyph of a Greek letter in the "Greek" fonts.
CHAR GreekGlyph(LONGINT v) {
  // Defined for 913 to 982, the range WriteCharRef lets through, so d has two digits. For 913, d
  // is 13; the pair "13" stands at k = 1, giving "A", and 945 is found at k = 33, giving "a". A
  // number without a pair gets the character 60 places after "@".
  LONGINT d = v - 900;
  CHAR hi = CHAR('0' + d / 10), lo = CHAR('0' + d % 10);
  for (int k = 0; k < 60; ++k)
    if (GreekTab[2 * k] == hi && GreekTab[2 * k + 1] == lo) return CHAR('@' + k);
  return CHAR('@' + 60);
}

// Writes c in the font of family of the current size and style.
void WriteInFamily(Page page, const char* family, CHAR c) {
  // The font is changed for this one character and put back at once. A writer without a font keeps
  // what it has, and the character is written as it is.
  Fonts::Font old = FontOf(page->W);
  if (old != nullptr) SetFnt(page, ChangeFontFamily(old, family));
  Ch(page, c);
  if (old != nullptr) SetFnt(page, old);
}

// "&#" and the digits of an unexpanded number.
void NumberText(LONGINT v, char* s, int cap) {
  s[0] = 0;
  Strings::Append(s, cap, "&#");
  char num[16];
  Strings::IntToStr(v, num);
  Strings::Append(s, cap, num);
}

// An object of the icon library "HTMLIcons.Lib" named name, or none; a run
// without the library does not look for it again.
Objects::Object Icon(const char* name) {
  // Remembers for the rest of the run that the library is missing, since this is asked for each
  // unknown reference name on a page.
  static bool absent = false;
  if (absent) return nullptr;
  if (Files::Old("HTMLIcons.Lib") == nullptr) {
    absent = true;
    return nullptr;
  }
  // Room for the 10 characters of the prefix, a name of up to kMaxNameRef letters and the closing
  // zero.
  char pub[80] = "HTMLIcons.";
  Strings::Append(pub, name);
  return Gadgets::FindPublicObj(pub);
}

// ---------------------------------------------------------------------------
// Fonts

void FontName(const char* family, INTEGER size, CHAR style, char (&name)[32]) {
  // Puts together names such as "Default12i.Scn.Fnt". SplitFontName takes the same form apart
  // again, so the order of family, size and style letter must agree in both.
  name[0] = 0;
  Strings::Append(name, family);
  char num[8];
  Strings::IntToStr(size, num);
  Strings::Append(name, num);
  if (style != 0) Strings::AppendCh(name, style);
  Strings::Append(name, ".Scn.Fnt");
}

Fonts::Font FontOfName(const char* family, INTEGER size, CHAR style) {
  char name[32];
  FontName(family, size, style, name);
  return Fonts::This(name);
}

INTEGER StepOfSize(INTEGER size) {
  // Maps a font size to the steps 1 to 7 of the SIZE attribute, 12 being step 3. SizeOfStep goes
  // the other way, and for its own sizes the two agree: 16 is step 5, and step 5 is 16.
  if (size < 9) return 1;
  if (size <= 10) return 2;
  if (size < 13) return 3;
  if (size < 15) return 4;
  if (size <= 16) return 5;
  if (size <= 20) return 6;
  return 7;
}

INTEGER SizeOfStep(INTEGER step) {
  // Steps below 2 are answered before the table is read, as are steps above 7, so any clamped or
  // negative step gives a usable size.
  static const INTEGER sizes[] = {8, 8, 10, 12, 14, 16, 20, 24};
  if (step < 2) return 8;
  if (step > 7) return 24;
  return sizes[step];
}

INTEGER ClampStep(LONGINT n) {
  return INTEGER(n < -kMaxStep ? -kMaxStep : n > kMaxStep ? kMaxStep : n);
}

// Holds a line offset within a signed byte: deeply nested SUB or SUP tags add 4 a level and would
// otherwise wrap round.
SHORTINT ClampOffset(LONGINT v) { return SHORTINT(v < -128 ? -128 : v > 127 ? 127 : v); }

// The decimal number at s[pos], held at kMaxNumber; pos moves past its
// digits. False without a digit there.
constexpr LONGINT kMaxNumber = 1000000;
bool Number(const char* s, int& pos, LONGINT& n) {
  n = 0;
  if (!Digit(s[pos])) return false;
  // Digits past the limit are still stepped over, so pos ends at what follows the number; HR looks
  // there for a "%". Before the final cut n is at most 9999999.
  for (; Digit(s[pos]); ++pos)
    if (n < kMaxNumber) n = n * 10 + (s[pos] - '0');
  if (n > kMaxNumber) n = kMaxNumber;
  return true;
}

// ---------------------------------------------------------------------------
// Pages

void Unlink(Page page) {
  // A page that is not in the list changes nothing in it. The next link is cleared, so a loop over
  // the pages must not go on from a page after ending it.
  if (pages == page) {
    pages = page->next;
  } else {
    for (Page p = pages; p != nullptr; p = p->next)
      if (p->next == page) {
        p->next = page->next;
        break;
      }
  }
  page->next = nullptr;
}

void MarkHTML(Page page) {
  Documents::Document D = DocOf(page);
  if (D == nullptr) return;
  // Parse calls this at the start, so that the document behaves as a page while it loads, and
  // EndPage again at the end, when BODY may have chosen another background.
  D->handle = &DocHandler;
  // A page that came over the network has no file of its own to go back to;
  // a local page's file is its source, which its text never replaces.
  D->Store = page->local ? &HyperDocs::StoreLocalPage : &HyperDocs::StoreFetchedDoc;
  Attributes::SetString(D, "Type", "HTML");
  if (D->dsc != nullptr) Attributes::SetInt(D->dsc, "Color", page->backC);
}

// Handles the current symbol of the page's scanner and reads the next one.
void Step(Task T) {
  // The symbol was read by the call before, so Parse must read the first one itself. Next has to
  // come last: a tag procedure may have changed the scanner's state, and the next symbol is read
  // under the new one.
  Scanner& S = T->S;
  Page page = T->page;
  switch (S.sym) {
    case Space:
      // A space is written just after visible text. That drops spaces at the start of a line and
      // lets a run broken by tags count as one.
      if (page->spaceOK) {
        Texts::Write(page->W, ' ');
        page->spaceOK = false;
      }
      break;
    case TagOpen: HandleTag(S); break;
    case CharRef:
      WriteCharRef(page, S);
      page->spaceOK = true;
      page->breaks = 0;
      break;
    case Char:
      Texts::Write(page->W, S.symCh);
      page->spaceOK = true;
      page->breaks = 0;
      break;
    default: break;
  }
  Next(S);
}

bool Network(Streams::Stream st) { return st->buffer; }

// The low-water mark for n available bytes of a stream.
LONGINT LowWater(Streams::Stream st, LONGINT n, LONGINT min) {
  // Keeps ParseNext from draining a network stream that may still deliver, since the scanner would
  // then look ahead into nothing. With few bytes there it answers n in state 0, which uses them
  // up, 1 for a stream without a buffer, and else the old mark, which makes the task wait. With n
  // = 0 it answers min, so no step is made.
  if (n > 0 && n < min) {
    if (st->State(st) == 0) return n;
    if (!Network(st)) return 1;
  }
  return min;
}

// ---------------------------------------------------------------------------
// Tags

struct TagEntry {
  const char* name;
  TagProc proc;  // nullptr: ignored
};

// Names are compared in upper case and whole. An entry with nullptr is not the same as no entry:
// its tag is skipped at once, while an unlisted name goes to Extension and a search of the
// configuration. Heading tags are not here, as BuiltIn knows them by their digit.
const TagEntry kTags[] = {
    {"A", &A},
    {"ADDR", &ADDRESS},
    {"ADDRESS", &ADDRESS},
    {"B", &B},
    {"BASE", &BASE},
    {"BASEFONT", &BASEFONT},
    {"BIG", &BIG},
    {"BLINK", &BLINK},
    {"BQ", &BLOCKQUOTE},
    {"BLOCKQUOTE", &BLOCKQUOTE},
    {"BODY", &BODY},
    {"BR", &BR},
    {"CALL", &CALL},
    {"CENTER", &CENTER},
    {"CITE", &CITE},
    {"CODE", &CODEx},
    {"DD", &DD},
    {"DFN", &CITE},
    {"DIR", &DIR},
    {"DIV", &DIVI},
    {"DL", &DL},
    {"DT", &DT},
    {"EM", &CITE},
    {"FRAME", &FRAME},
    {"FONT", &FONT},
    {"GREEN", &GREEN},
    {"HEAD", nullptr},
    {"HEADER", nullptr},
    {"HP", nullptr},
    {"HTML", nullptr},
    {"HTTP", nullptr},
    {"HR", &HR},
    {"I", &CITE},
    {"ISINDEX", &ISINDEX},
    {"KBD", &CODEx},
    {"LI", &LI},
    {"LINK", nullptr},
    {"LISTING", &LISTING},
    {"MENU", &DIR},
    {"META", nullptr},
    {"NEXTID", nullptr},
    {"NOFRAMES", &NOFRAMES},
    {"OL", &OL},
    {"P", &P},
    {"PLAINTEXT", &PLAINTEXT},
    {"PRE", &LISTING},
    {"Q", &Q},
    {"RANGE", nullptr},
    {"S", nullptr},
    {"SAMP", &CODEx},
    {"STRIKE", nullptr},
    {"STRONG", &B},
    {"STYLE", nullptr},
    {"SMALL", &SMALL},
    {"SUB", &SUB},
    {"SUP", &SUP},
    {"TITLE", &TITLE},
    {"TT", &CODEx},
    {"TAB", &TAB},
    {"TINY", &SMALL},
    {"U", nullptr},
    {"UL", &DIR},
    {"VAR", &CITE},
    {"XMP", &LISTING},
};

// The entry of a built-in tag, or none.
const TagEntry* BuiltIn(const char* name) {
  static const TagEntry heading = {"H", &H};
  // "H" and a digit make a heading, so "HR" and "HEAD" go on to the table. H reads the digit from
  // the scanner's value, which still holds the tag name when it is called.
  if (name[0] == 'H' && Digit(name[1])) return &heading;
  for (const TagEntry& e : kTags)
    if (STREQ(e.name, name)) return &e;
  return nullptr;
}

ExtTag FindExt(const char* name) {
  for (ExtTag e = extTags; e != nullptr; e = e->next)
    if (STREQ(e->name, name)) return e;
  return nullptr;
}

// The tag names that "HTMLTags" has no entry for, by a hash of the name: the
// configuration is read once a run, so a name is looked up there once, not at
// every occurrence (a page may hold thousands of tags the system does not
// know). Forgotten when the configuration text is read anew.
struct NoEntryDesc : gc {
  char name[tagNameLen] = {};
  NoEntryDesc* next = nullptr;
};
// Past the maximum, names are no longer noted and are looked up at each occurrence, so a page with
// endless invented tags cannot fill the memory.
constexpr int kNoEntryBuckets = 64, kMaxNoEntries = 4096;
NoEntryDesc* noEntry[kNoEntryBuckets];
int noEntries = 0;
Texts::Piece noEntryConf = nullptr;  // the configuration text as it was read

Texts::Piece ConfigRead() { return Tavlin::conftext != nullptr ? Tavlin::conftext->trailer : nullptr; }

// Answers a reference to the head of the list, so that NoteWithoutEntry can put a new entry in
// front through it.
NoEntryDesc*& Bucket(const char* name) {
  unsigned h = 0;
  for (int i = 0; name[i] != 0; ++i) h = h * 31 + ORD(name[i]);
  return noEntry[h % kNoEntryBuckets];
}

bool KnownWithoutEntry(const char* name) {
  // The notes hold for one reading of the configuration. They are dropped before the search, so a
  // tag entered there since is found at its next use.
  if (noEntryConf != ConfigRead()) {
    for (auto& b : noEntry) b = nullptr;
    noEntries = 0;
    noEntryConf = ConfigRead();
  }
  for (NoEntryDesc* e = Bucket(name); e != nullptr; e = e->next)
    if (STREQ(e->name, name)) return true;
  return false;
}

void NoteWithoutEntry(const char* name) {
  // Notes nothing when the configuration changed since KnownWithoutEntry last cleared the table,
  // as the failed lookup may belong to the older text.
  if (noEntries >= kMaxNoEntries || noEntryConf != ConfigRead()) return;
  auto* e = new NoEntryDesc();
  COPY(name, e->name);
  NoEntryDesc*& b = Bucket(name);
  e->next = b;
  b = e;
  ++noEntries;
}

// Registers the extension that "HTMLTags" names for the tag, or none.
ExtTag Register(Page page, const char* name) {
  // Looks up "HTMLTags.<name>" and runs the command it names, which must leave an entry in newTag.
  // A name without an entry is noted and not searched again; a command that leaves nothing is not
  // noted, so it is tried at the tag's next occurrence.
  if (KnownWithoutEntry(name)) return nullptr;
  char key[64] = "HTMLTags.";
  Strings::Append(key, name);
  Texts::Scanner C{};
  Tavlin::OpenScanner(C, key);
  if (C.class_ != Texts::Name && C.class_ != Texts::String) {
    NoteWithoutEntry(name);
    return nullptr;
  }
  char cmd[64];
  COPY(C.s, cmd);
  // Cleared before and after the call: an entry left from elsewhere must not be registered under
  // this tag's name.
  newTag = nullptr;
  INTEGER res = 0;
  Tavlin::Call(cmd, Tavlin::Par, false, res);
  if (res != 0) Log(cmd);
  ExtTag e = newTag;
  newTag = nullptr;
  if (e == nullptr) return nullptr;
  COPY(name, e->name);
  e->next = extTags;
  extTags = e;
  // Parse ran the start procedures when the page began, before this extension was known, so the
  // current page is made up for here.
  if (e->start != nullptr) e->start(page);
  return e;
}

void Extension(Scanner& S, const char* name, BOOLEAN on) {
  ExtTag e = FindExt(name);
  if (e == nullptr) e = Register(S.page, name);
  if (e != nullptr && e->handle != nullptr) e->handle(S, on);
}

// Skips a comment ("<!--" up to a ">" after "-" or "!") or a declaration.
void SkipComment(Scanner& S) {
  Read(S);  // the "!"
  bool comment = false;
  if (!S.eof && S.ch == '-') {
    Read(S);
    if (!S.eof && S.ch == '-') {
      Read(S);
      comment = true;
    }
  }
  // Starting with "-" lets "<!-->" end at once. White space does not change last, so a comment
  // closed with "-- >" ends there as well. A declaration ends at its first ">".
  CHAR last = '-';
  while (!S.eof) {
    if (S.ch == '>' && (!comment || last == '-' || last == '!')) break;
    if (!White(S.ch)) last = S.ch;
    Read(S);
  }
  if (!S.eof) Read(S);
  S.state = Content;
}

// The text of a label for a Locate command: a label cannot end the string
// it is written in.
void QuotedLabel(const char* label, char* cmd, int cap) {
  cmd[0] = 0;
  // Quotes and control characters are left out, so the label a"b gives HTMLDocs.Locate "ab". The
  // loop stops two places short of cap, which leaves room for the closing quote and the zero.
  Strings::Append(cmd, cap, "HTMLDocs.Locate \"");
  int n = LEN0(cmd, cap);
  for (int i = 0; label[i] != 0 && n < cap - 2; ++i)
    if (label[i] != '"' && ORD(label[i]) >= ' ') cmd[n++] = label[i];
  cmd[n] = 0;
  Strings::AppendCh(cmd, cap, '"');
}

// Whether part is a final piece of path that starts at a "/" of it or at
// its start.
bool EndsPath(const char* path, const char* part, int partLen) {
  // The "/" test keeps parts of names from matching: for the path "docs/a.html" the part "a.html"
  // fits, as a "/" stands before it, but "html" does not.
  int n = LEN0(path);
  if (partLen <= 0 || partLen > n) return false;
  int at = n - partLen;
  if (std::strncmp(path + at, part, size_t(partLen)) != 0) return false;
  return at == 0 || path[at - 1] == '/';
}

}  // namespace

// ===========================================================================
// The scanner

void OpenScanner(Scanner& S, Streams::Stream stream) {
  // The one Read fills the look-ahead and leaves ch at 0, so the caller must Read once more before
  // the first Next. S.page has to be set before this call, or the first character is missing from
  // the page's source.
  S.sym = End;
  S.state = Content;
  S.pre = S.eof = false;
  S.ch = S.nextCh = 0;
  S.nextEnd = false;
  S.stream = stream;
  Read(S);
}

void Read(Scanner& S) {
  // Works with one character of look-ahead so that line ends can be unified: for CR LF the LF is
  // fetched over, and a lone LF becomes CR. The rest of the scanner therefore sees CR as the one
  // line end. eof is set when ch itself has passed the last character, and ch is then 0.
  S.ch = S.nextCh;
  bool end = S.nextEnd;
  if (end) {
    S.nextCh = 0;
  } else {
    Fetch(S);
    if (S.ch == CR && S.nextCh == LF && !S.nextEnd) Fetch(S);
    else if (S.ch == LF) S.ch = CR;
  }
  if (end) S.eof = true;
}

void Next(Scanner& S) {
  switch (S.state) {
    case Content: NextContent(S); break;
    case InTag: NextInTag(S); break;
    // After PLAINTEXT nothing is a tag or reference any more: characters are handed on singly
    // until the input ends.
    case Raw:
      if (S.eof) {
        S.sym = End;
        S.state = Done;
      } else {
        S.symCh = S.ch;
        Read(S);
        S.sym = Char;
      }
      break;
    default: S.sym = End; break;
  }
}

BOOLEAN NextAttr(Scanner& S, char* name, int cap) {
  // Gives one attribute per call: its name in upper case in name, its value in S.value, which the
  // next call overwrites. False means no further name, commonly because the closing ">" has come.
  // That ">" is left unread for HandleTag, which skips to it.
  SkipWhite(S);
  if (!S.eof && (S.ch == ',' || S.ch == ';')) {
    Read(S);
    SkipWhite(S);
  }
  name[0] = 0;
  S.value[0] = 0;
  if (S.eof || cap <= 0) return false;
  int n = 0;
  while (!S.eof && Letter(S.ch)) {
    if (n < cap - 1) name[n++] = AsciiUpper(S.ch);
    Read(S);
  }
  name[n] = 0;
  if (n == 0) return false;
  SkipWhite(S);
  int v = 0;
  // An attribute without "=" has an empty value and still counts, so a flag can be recognized by
  // its name.
  if (!S.eof && S.ch == '=') {
    Read(S);
    SkipWhite(S);
    bool quoted = !S.eof && S.ch == '"';
    if (quoted) Read(S);
    while (!S.eof) {
      if (quoted && S.ch == '"') {
        Read(S);
        break;
      }
      if (!quoted && (ORD(S.ch) <= ' ' || S.ch == '>')) break;
      // References are expanded inside values. An "&" that begins none comes back unchanged, so an
      // address with "?x=1&y=2" keeps its text.
      if (S.ch == '&') {
        Read(S);
        char ref[charRefLen];
        CharRefStr(S.page, S, ref);
        for (int i = 0; ref[i] != 0; ++i)
          if (v < valueLen - 1) S.value[v++] = ref[i];
        continue;
      }
      // Line ends and other control characters inside quotes are dropped, so an address broken
      // over two source lines is joined again; a tab is kept.
      if (quoted && ORD(S.ch) < ' ' && S.ch != TAB_) {
        Read(S);
        continue;
      }
      if (v < valueLen - 1) S.value[v++] = S.ch;
      Read(S);
    }
    // An unquoted value ends at the first blank, but a reference such as "&nbsp;" can still have
    // put one at its end.
    if (!quoted)
      while (v > 0 && ORD(S.value[v - 1]) <= ' ') --v;
  }
  S.value[v] = 0;
  S.sym = Name;
  return true;
}

void GetAttrs(Scanner& S, TagAttr& attrs) {
  attrs = nullptr;
  char name[attrNameLen];
  while (NextAttr(S, name)) {
    auto* a = new TagAttrDesc();
    COPY(name, a->name);
    COPY(S.value, a->value);
    // New attributes go in front, so the list is in reverse order and FindAttr answers the last of
    // several with the same name.
    a->next = attrs;
    attrs = a;
  }
}

TagAttr FindAttr(TagAttr attrs, const char* name) {
  for (TagAttr a = attrs; a != nullptr; a = a->next)
    if (STREQ(a->name, name)) return a;
  return nullptr;
}

// ===========================================================================
// Pages and the parse task

void Parse(Documents::Document D, LONGINT key, Streams::Stream stream, BOOLEAN header,
           BOOLEAN cache, BOOLEAN sync) {
  // Sets up page, scanner and base address for D, writes the header when asked and installs the
  // task that does the parsing. With sync the whole page is parsed before the call returns,
  // otherwise it fills up while the system runs.
  if (D == nullptr) return;
  imgs = QueryBool("HTMLImages");
  auto* T = new TaskDesc();
  // A document that already has its handlers keeps its frame and size; a new one is first made a
  // text document.
  if (D->handle == nullptr || D->Store == nullptr) {
    TextDocs::InitDoc(D);
    D->W = HyperDocs::docW;
    D->H = HyperDocs::docH;
  }
  if (auto* F = AS<TextGadgets0::FrameDesc>(D->dsc)) F->methods = HyperDocs::linkMethods;
  auto* page = new PageDesc();
  page->handle = Gadgets::objecthandle;
  page->doc = D;
  page->text = new Texts::TextDesc();
  Texts::OpenFile(page->text, nullptr);
  // Laying the page out is no change of its user's.
  HyperDocs::SystemChange layout(page->text);
  page->source = new Texts::TextDesc();
  Texts::OpenFile(page->source, nullptr);
  Texts::OpenWriter(page->srcW);
  Texts::OpenWriter(page->W);
  page->cache = cache;
  page->header = header;
  page->key = key;
  page->linkKey = HyperDocs::noKey;
  page->textC = Display3::textC;
  page->linkC = HyperDocs::linkC;
  page->oldLinkC = HyperDocs::oldLinkC;
  page->backC = Display3::textbackC;
  char prefix[16];
  SchemeOf(key, prefix);
  page->local = LocalKey(key);
  page->next = pages;
  pages = page;
  T->page = page;
  page->task = T;
  if (Display::Frame main = D->dsc) {
    Links::SetLink(main, "Model", page->text);
    Attributes::SetInt(main, "LinkColor", page->linkC);
    Attributes::SetInt(main, "OldLinkColor", page->oldLinkC);
  }
  auto* base = new DocURLDesc();
  base->key = base->docKey = key;
  page->base = base;
  page->style = DefaultStyle(SETOF(TextGadgets::flushLeft));
  WriteObj(page, page->style);
  // With nothing on the stack yet this sets the default font, colour and offset. The style written
  // just before equals the default one, so it does not enter the text twice.
  PopTextAttrs(page);
  Scanner& S = T->S;
  // Set before OpenScanner, which already fetches a character for the page's source. avail is
  // cleared afterwards, as ParseNext asks the stream for it.
  S.page = page;
  OpenScanner(S, stream);
  S.avail = 0;
  if (header) {
    Texts::WriteString(page->W, "URL: ");
    Texts::Write(page->W, '"');
  }
  char url[HyperDocs::linkLen];
  HyperDocs::RetrieveLink(key, url);
  COPY(prefix, base->prefix);
  if (STREQ(prefix, "http")) {
    char copy[HyperDocs::linkLen];
    COPY(url, copy);
    // SplitHTTPAdr works on a copy because url is still shown in the header. The label it splits
    // off is what EndPage scrolls to.
    base->key = HTTPDocs0::SplitHTTPAdr(copy, base->host, base->path, page->label, base->port);
  } else if (STREQ(prefix, "file")) {
    char loading[HyperDocs::linkLen], path[256], label[64];
    // The label comes from the key being loaded, as LoadDoc passes the key that SplitFileAdr
    // answered and not the address with its label.
    HyperDocs::RetrieveLink(HyperDocs::loadingKey, loading);
    HyperDocs::SplitFileAdr(loading, sizeof loading, path, sizeof path, label, sizeof label);
    if (HyperDocs::loadingKey != HyperDocs::noKey) COPY(label, page->label);
    char copy[HyperDocs::linkLen];
    COPY(url, copy);
    LONGINT k = HyperDocs::SplitFileAdr(copy, sizeof copy, base->path, sizeof base->path, label,
                                        sizeof label);
    if (key != HyperDocs::noKey) base->key = k;
    base->host[0] = 0;
    base->port = 0;
    // Cuts the file name off, so that the path is the directory relative names are added to:
    // "docs/a.html" becomes "docs/", and a bare name becomes empty.
    int cut = LEN0(base->path);
    while (cut > 0 && base->path[cut - 1] != '/') --cut;
    base->path[cut] = 0;
  } else {
    page->label[0] = 0;
    SplitHostPort(url, base->host, sizeof base->host, base->port);
    base->path[0] = 0;
    if (STREQ(prefix, "ftp")) {
      int i = 7;
      while (i < LEN0(url) && url[i] != '/') ++i;
      COPY(i < LEN0(url) ? url + i : "/", base->path);
    }
  }
  if (header) {
    Texts::WriteString(page->W, url);
    Texts::Write(page->W, '"');
    Texts::WriteLn(page->W);
  }
  // The extensions start after the base address is known and before the first symbol is handled,
  // so they may write in front of the page's contents.
  for (ExtTag e = extTags; e != nullptr; e = e->next)
    if (e->start != nullptr) e->start(page);
  MarkHTML(page);
  Flush(page);
  // Brings the first character into ch and the first symbol into sym, as Step expects to find one
  // ready.
  Read(S);
  Next(S);
  // What stands before this position was written before BODY could choose colours, and EndPage
  // recolours it. TITLE moves the mark on when it adds to the header.
  page->bodyPos = page->text->len;
  T->time = 0;
  T->safe = false;
  T->handle = &ParseNext;
  Tavlin::Install(T);
  if (sync) {
    // EndPage clears page->task, which ends the loop. The text length before and after tells
    // whether a round brought anything.
    while (page->task == T) {
      LONGINT before = page->text->len + page->source->len;
      ParseNext(T);
      // A stream that neither delivers nor ends cannot finish the page.
      if (page->task == T && stream != nullptr && !stream->eos && stream->Available(stream) <= 0 &&
          page->text->len + page->source->len == before)
        EndPage(page);
    }
  }
}

void ParseNext(Tavlin::Task me) {
  auto* T = AS<TaskDesc>(me);
  if (T == nullptr) {
    Tavlin::Remove(me);
    return;
  }
  Page page = T->page;
  Scanner& S = T->S;
  // A task whose page has ended or belongs to another task takes itself out, so no parsing goes on
  // for it.
  if (page == nullptr || page->task != T) {
    Tavlin::Remove(me);
    return;
  }
  HyperDocs::SystemChange layout(page->text);
  Streams::Stream st = S.stream;
  if (S.state != Done && st != nullptr) {
    LONGINT start = Input::Time();
    // Time 0 marks the first run, which gets its own length of slice.
    LONGINT end = start + (T->time == 0 ? firstSlice : slice);
    T->time = start;
    S.avail = st->Available(st);
    LONGINT min = LowWater(st, S.avail, lowWater);
    bool worked = false;
    while (S.avail >= min && T->time < end && S.state != Done) {
      Step(T);
      worked = true;
      // Stream and clock are asked again when the counted characters run down to the mark, not at
      // every symbol. A slice can therefore last somewhat longer than its limit while much input
      // is waiting.
      if (S.avail <= min) {
        S.avail = st->Available(st);
        T->time = Input::Time();
        min = LowWater(st, S.avail, min);
      }
    }
    T->time = Input::Time();
    if (st->eos && S.state != Done) {
      // Once the stream has ended there may be too few characters for the loop above, and the
      // scanner still holds its look-ahead. A few steps are made whatever avail says; if the page
      // is not done after them, the next run goes on.
      for (int i = 0; i < 5 && st->eos && S.state != Done; ++i) Step(T);
      S.avail = 0;
      Flush(page);
      T->time += busyDelay;
    } else {
      S.avail = 0;
      if (worked) Flush(page);
      // Sets when the task is due again: soon when it found work, later when nothing had come.
      T->time += worked ? busyDelay : idleDelay;
    }
  }
  if (S.state == Done || st == nullptr) EndPage(page);
}

void HandleTag(Scanner& S) {
  // Called with the "<" read. It must leave sym at the tag's ">" or the end and the state back in
  // content, whatever the tag's procedure read.
  SkipWhite(S);
  if (!S.eof && S.ch == '!') {
    SkipComment(S);
    return;
  }
  S.state = InTag;
  Next(S);
  BOOLEAN on = true;
  if (S.sym == Slash) {
    Next(S);
    on = false;
  }
  // No name after "<" or "</": the tag is given up, and what follows is scanned as text.
  if (S.sym != Name) {
    S.state = Content;
    return;
  }
  // The name is copied because NextAttr puts attribute values into the same S.value.
  char name[valueLen];
  Strings::Upper(S.value, name);
  if (const TagEntry* e = BuiltIn(name)) {
    if (e->proc != nullptr) e->proc(S, on);
  } else {
    char ext[tagNameLen];
    COPY(name, ext);
    Extension(S, ext, on);
  }
  // What the procedure left of the tag is skipped; a procedure that made the
  // rest of the page plain text keeps that state.
  INTEGER after = S.state;
  S.state = InTag;
  while (S.sym != TagClose && S.sym != End) Next(S);
  S.state = after == Raw ? Raw : Content;
}

void EndPage(Page page) {
  if (page == nullptr) return;
  HyperDocs::SystemChange layout(page->text);
  // The order matters: the open link and the extensions may still write, so both come before
  // Flush, and the source is completed before it goes to the cache. The page leaves the list last.
  Task T = page->task;
  CloseA(page);
  for (ExtTag e = extTags; e != nullptr; e = e->next)
    if (e->stop != nullptr) e->stop(page);
  Flush(page);
  if (T != nullptr && T->S.stream != nullptr) {
    Streams::Stream st = T->S.stream;
    // Taken from the scanner before it is closed, so that code run by Close cannot lead to a
    // second close through this page.
    T->S.stream = nullptr;
    if (st->Close != nullptr) st->Close(st);
  }
  MarkHTML(page);
  // The header was written in the default colours and might not be readable on the page's own
  // background, so it is set to black or white to suit.
  if (page->backC != Display3::textbackC)
    Texts::ChangeLooks(page->text, 0, page->bodyPos, SETOF(Texts::color), nullptr,
                       BYTE(TextColor(page->backC)), 0);
  // The finished page is tied to the node that shows it; scrolled to its
  // label, to the node that records that position.
  HyperDocs::Node node = HyperDocs::NodeByDoc(page->doc);
  if (auto* F = AS<TextGadgets0::FrameDesc>(MainOf(page))) {
    // Scrolls to the label unless the user has already scrolled while the page was loading, which
    // org tells.
    if (page->labelPos > 0 && F->org == 0) {
      HyperDocs::ScrollTo(F, page->labelPos);
      if (node != nullptr) HTTPDocs0::curNode = node = HyperDocs::RememberOrg(page->labelPos, node);
    }
  }
  if (node != nullptr) HyperDocs::LinkNodeToDoc(page->doc, node);
  Texts::Append(page->source, page->srcW.buf);
  if (page->cache) HyperDocs::CacheText(HTTPDocs0::StripLoc(page->key), page->source);
  if (T != nullptr) Tavlin::Remove(T);
  Unlink(page);
  page->task = nullptr;
  Tavlin::Collect();
}

void Stop() {
  Texts::Scanner S{};
  LONGINT end = 0;
  Documents::Document D = nullptr;
  // With "*" the page of the current document is stopped, if there is one; in other cases every
  // page still loading is.
  if (Params::Open(S, end) && Params::IsChar(S, Params::marked))
    D = Desktops::CurDoc(Gadgets::context);
  if (D != nullptr) {
    HTTPDocs0::StopDoc(D);
    for (Page p = pages; p != nullptr; p = p->next)
      if (p->doc == D) {
        EndPage(p);
        break;
      }
    return;
  }
  while (pages != nullptr) {
    Page p = pages;
    HTTPDocs0::StopDoc(p->doc);
    EndPage(p);
    if (pages == p) Unlink(p);  // never stays: the loop always moves on
  }
}

BOOLEAN QueryString(const char* key, char* s, int cap) {
  if (cap <= 0) return false;
  char name[32] = "NetSystem.";
  Strings::Append(name, key);
  Texts::Scanner S{};
  Tavlin::OpenScanner(S, name);
  // Emptied first, so a missing entry and an empty one both give false. With cap 0 nothing is
  // written to s.
  s[0] = 0;
  if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, s, cap);
  return s[0] != 0;
}

BOOLEAN QueryBool(const char* key) {
  char s[16];
  BOOLEAN b = false;
  if (QueryString(key, s)) Strings::StrToBool(s, b);
  return b;
}

// ===========================================================================
// Character references

void InitEntities() {
  // The characters by their ISO 8859-1 codes, in the system's character set.
  struct E {
    const char* name;
    int iso;
  };
  // The order is free, as names are found by comparing. There must be exactly entityCount rows,
  // and a name may have six letters at most, since a row of entities holds seven characters with
  // the zero.
  static const E table[entityCount] = {
      {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Agrave", 0xC0}, {"Aring", 0xC5},
      {"Atilde", 0xC3}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"ETH", 0xD0},    {"Eacute", 0xC9},
      {"Ecirc", 0xCA},  {"Egrave", 0xC8}, {"Euml", 0xCB},   {"Iacute", 0xCD}, {"Icirc", 0xCE},
      {"Igrave", 0xCC}, {"Iuml", 0xCF},   {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ocirc", 0xD4},
      {"Ograve", 0xD2}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"THORN", 0xDE},
      {"Uacute", 0xDA}, {"Ucirc", 0xDB},  {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"Yacute", 0xDD},
      {"aacute", 0xE1}, {"acirc", 0xE2},  {"aelig", 0xE6},  {"agrave", 0xE0}, {"amp", '&'},
      {"aring", 0xE5},  {"atilde", 0xE3}, {"auml", 0xE4},   {"ccedil", 0xE7}, {"eacute", 0xE9},
      {"ecirc", 0xEA},  {"egrave", 0xE8}, {"eth", 0xF0},    {"euml", 0xEB},   {"gt", '>'},
      {"iacute", 0xED}, {"icirc", 0xEE},  {"igrave", 0xEC}, {"iuml", 0xEF},   {"lt", '<'},
      {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"ograve", 0xF2}, {"oslash", 0xF8},
      {"otilde", 0xF5}, {"ouml", 0xF6},   {"quot", '"'},    {"szlig", 0xDF},  {"thorn", 0xFE},
      {"uacute", 0xFA}, {"ucirc", 0xFB},  {"ugrave", 0xF9}, {"uuml", 0xFC},   {"yacute", 0xFD},
      {"yuml", 0xFF},   {"quote", '"'},   {"tab", TAB_},    {"nbsp", ' '}};
  for (int i = 0; i < entityCount; ++i) {
    COPY(table[i].name, entities[i]);
    entityEncoding[i] = Strings::ISOToTavlin[table[i].iso];
  }
}

void WriteCharRef(Page page, Scanner& S) {
  if (page == nullptr) return;
  if (!S.eof && S.ch == '#') {
    Read(S);
    // Reads up to 9099, which covers the last number with a meaning here, 9002.
    LONGINT v = ReadNumber(S, 9099);
    if (v < 0) {
      Text(page, "&#");
      return;
    }
    // Refused before the ";" is skipped, so that number and ";" both appear again. Numbers from
    // 8201 to 9002 without a glyph pass this test and are dropped silently further down.
    if (v > 255 && !(v >= 913 && v <= 982) && SymbolIndex(v) < 0 && (v < 8201 || v > 9002)) {
      // No character for it: the reference stays as it stood.
      char s[24];
      NumberText(v, s, sizeof s);
      Text(page, s);
      return;
    }
    SkipSemicolon(S);
    if (const char* s = SpecialNumber(v)) {
      Text(page, s);
    } else if (v >= 913 && v <= 982) {
      WriteInFamily(page, "Greek", GreekGlyph(v));
    } else if (int i = SymbolIndex(v); i >= 0) {
      WriteInFamily(page, "Math", kSymbols[i].ch);
    } else if (v >= 8201 && v <= 9002) {
      // a symbol the fonts do not have: nothing
    } else {
      // Just numbers up to 255 reach this line, so the index stays within the ISO table.
      Ch(page, Strings::ISOToTavlin[v]);
    }
    return;
  }
  char name[kMaxNameRef + 1];
  int i = ReadRefName(S, name);
  if (i >= 0) {
    SkipSemicolon(S);
    Ch(page, entityEncoding[i]);
  } else if (STREQ(name, "trade")) {
    SkipSemicolon(S);
    PushTextAttrs(page);
    // Raised like a superscript; push and pop put the old offset back.
    Texts::SetOffset(page->W, 4);
    Text(page, "TM");
    PopTextAttrs(page);
  } else if (const char* s = SpecialName(name)) {
    SkipSemicolon(S);
    Text(page, s);
  } else if (Objects::Object icon = name[0] != 0 ? Icon(name) : nullptr) {
    SkipSemicolon(S);
    WriteObj(page, icon);
  } else {
    // The ";" was not skipped and follows as ordinary text, so an unknown reference shows as it
    // was written.
    Ch(page, '&');
    Text(page, name);
  }
}

void CharRefStr(Page page, Scanner& S, char* s, int cap) {
  (void)page;
  if (cap <= 0) return;
  s[0] = 0;
  // The counterpart of WriteCharRef for attribute values: it answers text where that one writes to
  // the page. Without a font to choose, numbers above 255 stay as they stood and icons are not
  // looked up.
  char out[charRefLen] = {};
  // Nothing is consumed when neither "#" nor a letter follows, so the character after a lone "&"
  // is still there for the caller.
  if (S.eof || (S.ch != '#' && !Letter(S.ch))) {
    COPY("&", out);
  } else if (S.ch == '#') {
    Read(S);
    LONGINT v = ReadNumber(S, 255);
    if (v < 0) {
      COPY("&#", out);
    } else {
      if (v > 255) {
        NumberText(v, out, sizeof out);  // no character for it: as it stood
      } else {
        SkipSemicolon(S);
        if (const char* t = SpecialNumber(v)) COPY(t, out);
        else out[0] = Strings::ISOToTavlin[v];
      }
    }
  } else {
    char name[kMaxNameRef + 1];
    int i = ReadRefName(S, name);
    if (i >= 0) {
      SkipSemicolon(S);
      out[0] = entityEncoding[i];
    } else if (const char* t = STREQ(name, "trade") ? "TM" : SpecialName(name)) {
      SkipSemicolon(S);
      COPY(t, out);
    } else {
      COPY("&", out);
      Strings::Append(out, name);
    }
  }
  COPY(out, s, cap);
}

// ===========================================================================
// Text attributes, fonts and colours

void PushTextAttrs(Page page) {
  auto* a = new TextAttrsDesc();
  a->fnt = FontOf(page->W);
  a->col = page->W.col;
  a->voff = page->W.voff;
  a->style = page->style;
  a->next = page->attrs;
  page->attrs = a;
}

void PopTextAttrs(Page page) {
  if (TextAttrs a = page->attrs) {
    // Restores looks saved by the last push. The style is written again just when it differs,
    // since it would stand in the text as one more object, and as a copy, because the saved one is
    // already in the text.
    SetFnt(page, a->fnt);
    SetCol(page, a->col);
    Texts::SetOffset(page->W, a->voff);
    if (a->style != nullptr && StylesDiffer(a->style, page->style)) UseStyle(page, CopyOf(a->style));
    page->attrs = a->next;
    return;
  }
  // An end tag without a start tag finds the stack empty and gets the page's default looks;
  // nothing is taken off.
  SetFnt(page, Syntax(12, 0));
  SetCol(page, page->textC);
  Texts::SetOffset(page->W, 0);
  TextGadgets::Style def = DefaultStyle(SETOF(TextGadgets::flushLeft));
  if (page->style == nullptr || StylesDiffer(def, page->style)) UseStyle(page, def);
}

Fonts::Font Syntax(INTEGER size, CHAR style) {
  // Displays under 800 pixels wide get fonts two points smaller, then rounded to a size in use: 12
  // gives "Default12" on a wide display and "Default10" on a narrow one. GetFontSize adds the two
  // points back, so steps mean the same on both.
  if (SmallDisplay()) size = INTEGER(size - 2);
  INTEGER s = size < 9 ? 8 : size <= 10 ? 10 : size < 13 ? 12 : size < 15 ? 14 : size <= 16 ? 16
              : size <= 20 ? 20 : 24;
  CHAR letter = style == 'i' ? 'i' : (style == 'm' || style == 'b') ? 'b' : 0;
  return FontOfName("Default", s, letter);
}

void SplitFontName(Fonts::Font fnt, char* family, int cap, INTEGER& size, CHAR& style) {
  size = 0;
  style = 0;
  if (cap <= 0) return;
  family[0] = 0;
  if (fnt == nullptr) return;
  // "Default12i.Scn.Fnt" gives "Default", 12 and "i"; in "Default12.Scn.Fnt" a "." follows the
  // digits, so style is 0. A null font gives an empty family, size 0 and style 0.
  const char* name = fnt->name;
  int i = 0;
  while (i < 31 && name[i] != 0 && !Digit(name[i])) {
    if (i < cap - 1) family[i] = name[i];
    ++i;
  }
  family[i < cap - 1 ? i : cap - 1] = 0;
  LONGINT n = 0;
  while (i < 31 && Digit(name[i])) {
    if (n < 10000) n = n * 10 + (name[i] - '0');
    ++i;
  }
  size = INTEGER(n);
  if (i < 31 && Letter(name[i]) && name[i] != 0) style = name[i];
}

INTEGER GetFontSize(Page page) {
  INTEGER size = 0;
  FontSize(FontOf(page->W), size);
  if (SmallDisplay()) size = INTEGER(size + 2);
  return StepOfSize(size);
}

void SetFontSize(Page page, INTEGER step) {
  // Saves the looks itself, so a tag that calls this must not push as well, and its end tag pops
  // once.
  PushTextAttrs(page);
  Fonts::Font f = FontOf(page->W);
  if (f == nullptr) f = Syntax(12, 0);
  f = ChangeFontSize(f, SizeOfStep(step));
  // Step 7 is already the largest size, so a step from 8 on shows as bold instead: BIG at step 7
  // asks for 9 and gets 24 bold.
  if (step >= 8) f = ChangeFontAttr(f, 'b');
  SetFnt(page, f);
}

Fonts::Font ChangeFontSize(Fonts::Font fnt, INTEGER size) {
  if (fnt == nullptr) return fnt;
  if (SmallDisplay()) size = INTEGER(size - 2);
  char family[32];
  INTEGER old = 0;
  CHAR style = 0;
  SplitFontName(fnt, family, sizeof family, old, style);
  // Answers the same font when nothing changes, which spares a look-up by name. ChangeFontAttr and
  // ChangeFontFamily do likewise.
  if (old == size) return fnt;
  return FontOfName(family, size, style);
}

Fonts::Font ChangeFontAttr(Fonts::Font fnt, CHAR style) {
  if (fnt == nullptr) return fnt;
  if (style == 'm') style = 'b';
  char family[32];
  INTEGER size = 0;
  CHAR old = 0;
  SplitFontName(fnt, family, sizeof family, size, old);
  if (old == style) return fnt;
  // A font name has room for one style letter, so the new style replaces the old: bold inside
  // italics gives bold, not both.
  return FontOfName(family, size, style);
}

Fonts::Font ChangeFontFamily(Fonts::Font fnt, const char* family) {
  if (fnt == nullptr) return fnt;
  char old[32];
  INTEGER size = 0;
  CHAR style = 0;
  SplitFontName(fnt, old, sizeof old, size, style);
  if (STREQ(old, family)) return fnt;
  return FontOfName(family, size, style);
}

void FontSize(Fonts::Font fnt, INTEGER& size) {
  char family[32];
  CHAR style = 0;
  SplitFontName(fnt, family, sizeof family, size, style);
}

INTEGER HexVal(CHAR ch) {
  if (ch >= '0' && ch <= '9') return INTEGER(ch - '0');
  if (ch >= 'A' && ch <= 'F') return INTEGER(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') return INTEGER(ch - 'a' + 10);
  // A value no digit has; Color takes whatever is above 15 for an error.
  return 256;
}

void Color(const char* s, INTEGER& c) {
  // Takes six hexadecimal digits with or without "#". On any other input it returns early and c
  // keeps its value, so callers pass in the colour to stay with.
  int i = s[0] == '#' ? 1 : 0;
  LONGINT rgb[3];
  for (int k = 0; k < 3; ++k) {
    if (s[i] == 0 || s[i + 1] == 0) return;
    INTEGER hi = HexVal(s[i]), lo = HexVal(s[i + 1]);
    if (hi > 15 || lo > 15) return;
    rgb[k] = hi * 16 + lo;
    i += 2;
  }
  LONGINT best = -1;
  INTEGER bestC = 0;
  for (INTEGER n = 0; n < 256; ++n) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(n, r, g, b);
    // The nearest colour of the palette by the sum of squared differences; of equally near ones
    // the lowest number wins, and an exact match ends the search.
    LONGINT d = (r - rgb[0]) * (r - rgb[0]) + (g - rgb[1]) * (g - rgb[1]) + (b - rgb[2]) * (b - rgb[2]);
    if (best < 0 || d < best) {
      best = d;
      bestC = n;
      if (d == 0) break;
    }
  }
  c = bestC;
}

INTEGER TextColor(INTEGER back) {
  LONGINT r = 0, g = 0, b = 0;
  Display::GetColor(back, r, g, b);
  // Dark backgrounds, below 35% of full brightness, get white text.
  double brightness = 0.3 * double(r) + 0.59 * double(g) + 0.11 * double(b);
  // The limit is 89.25. Pure blue has 28.05 and gets white text, pure green has 150.45 and gets
  // black.
  return brightness < 0.35 * 255 ? Display3::white : Display3::black;
}

void ChangeColors(Page page, INTEGER oldC, INTEGER newC) {
  // Replaces the colour in the writer and in the saved looks, or an end tag would bring the old
  // one back. Text already written keeps its colour.
  if (page->W.col == oldC) SetCol(page, newC);
  for (TextAttrs a = page->attrs; a != nullptr; a = a->next)
    if (a->col == oldC) a->col = newC;
}

void InitTabs(TextGadgets::Style style) {
  if (style == nullptr) return;
  // Five eighths of the display less a margin: a width of 1024 gives 128 * 5 - 24 = 616. Tab stops
  // follow every 32 pixels, one for each list level.
  style->width = style->W = INTEGER(dispW / 8 * 5 - 24);
  style->noTabs = TextGadgets::maxTabs;
  for (int i = 0; i < TextGadgets::maxTabs; ++i) style->tabs[i] = INTEGER(32 * (i + 1));
}

TextGadgets::Style TextAlign(const char* s) {
  auto choose = [](CHAR c) -> SET {
    c = AsciiUpper(c);
    if (c == 'L') return SETOF(TextGadgets::flushLeft);
    if (c == 'R') return SETOF(TextGadgets::flushRight);
    if (c == 'C' || c == 'J') return SETOF(TextGadgets::centred);
    return 0;
  };
  SET mode = choose(s[0]);
  // When the first letter says nothing the sixth is tried, so "bleedleft" and "bleedright" give
  // left and right. The length is checked first. No answer at either place leaves the style as it
  // is.
  if (mode == 0 && LEN0(s) >= 6) mode = choose(s[5]);
  if (mode == 0) return nullptr;
  return DefaultStyle(mode);
}

void WriteLn(Page page) {
  // breaks counts line ends since the last visible text. Two are written, further ones dropped,
  // and the count is held at 3 so that it cannot overflow.
  ++page->breaks;
  if (page->breaks <= 2) {
    Texts::WriteLn(page->W);
    page->spaceOK = false;
  }
  if (page->breaks > 2) page->breaks = 3;
}

void WriteSpace(Page page) {
  if (page->spaceOK) {
    Texts::Write(page->W, ' ');
    page->spaceOK = false;
  }
}

void WriteObj(Page page, Objects::Object obj) {
  if (obj == nullptr) return;
  Texts::WriteObj(page->W, obj);
  // A frame almost as wide as the page fills a line and counts as a line end. Styles and command
  // controls are not seen as words and leave breaks alone; other objects count as a word, after
  // which a space and line ends may follow again.
  if (auto* F = AS<Display::FrameDesc>(obj); F != nullptr && F->W >= HyperDocs::docW - 16) {
    if (page->breaks < 3) ++page->breaks;
    page->spaceOK = false;
  } else if (IS<TextGadgets::StyleDesc>(obj)) {
    page->spaceOK = false;
  } else if (IS<TextGadgets::ControlDesc>(obj)) {
  } else {
    page->spaceOK = true;
    page->breaks = 0;
  }
}

void HorzRule(Page page, INTEGER w, INTEGER size) {
  if (page->breaks <= 0) {
    page->breaks = 1;
    Texts::WriteLn(page->W);
    page->spaceOK = false;
  }
  Objects::Object obj = Gadgets::CreateObject("BasicFigures.NewRect3D");
  if (auto* F = AS<Display::FrameDesc>(obj)) {
    Attributes::SetBool(F, "Filled", true);
    Attributes::SetInt(F, "Color", page->backC);
    // The height is twice the size, from 4 to kMaxRule: size 1 gives 4, size 3 gives 6.
    LONGINT h = 2 * LONGINT(size);
    if (h < 4) h = 4;
    if (h > kMaxRule) h = kMaxRule;
    Gadgets::ModifySize(F, w < 0 ? 0 : w, INTEGER(h));
    WriteObj(page, F);
  }
  // Counts the rule as an empty line, so a BlankLine straight after it adds nothing.
  page->breaks = 2;
  Texts::WriteLn(page->W);
  page->spaceOK = false;
}

// ===========================================================================
// Tag procedures

void ADDRESS(Scanner& S, BOOLEAN on) {
  if (on) {
    // The pattern of most tags here: the start tag saves the looks and changes them, the end tag
    // takes one set off the stack. Each start must push exactly once for tags to nest.
    Push(S.page);
    SetFnt(S.page, Syntax(12, 'i'));
  } else {
    Pop(S.page);
  }
}

void B(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetFnt(S.page, ChangeFontAttr(FontOf(S.page->W), 'b'));
  } else {
    Pop(S.page);
  }
}
void STRONG(Scanner& S, BOOLEAN on) { B(S, on); }

namespace {

// The font size and colour of BASEFONT and FONT.
void SizeAndColor(Scanner& S, bool base) {
  Page page = S.page;
  // Starts from the present step, to which a signed SIZE is added: at step 3, "+2" gives step 5,
  // which is 16 points. An unsigned value is the step itself, and one without digits is ignored.
  INTEGER size = GetFontSize(page);
  INTEGER col = page->W.col;
  bool colour = false;
  char name[32];
  while (NextAttr(S, name)) {
    if (STREQ(name, "SIZE")) {
      const char* v = S.value;
      int sign = v[0] == '-' ? -1 : v[0] == '+' ? 1 : 0;
      LONGINT n = 0;
      int pos = sign != 0 ? 1 : 0;
      while (v[pos] == ' ') ++pos;
      if (!Number(v, pos, n)) continue;
      n = ClampStep(n);
      size = ClampStep(sign == 0 ? n : LONGINT(size) + sign * n);
    } else if (STREQ(name, "COLOR")) {
      if (base) {
        // BASEFONT changes the page's text colour itself, so it also holds where looks fall back
        // to the defaults; FONT changes it up to its end tag.
        Color(S.value, page->textC);
        col = page->textC;
      } else {
        Color(S.value, col);
      }
      colour = true;
    }
  }
  // The size goes first, as SetFontSize saves the old looks, colour included. Set before that, the
  // new colour would be saved and stay after the end tag.
  SetFontSize(page, size);
  if (colour) SetCol(page, col);
}

}  // namespace

void BASEFONT(Scanner& S, BOOLEAN on) {
  if (on) SizeAndColor(S, true);
  else Pop(S.page);
}

void FONT(Scanner& S, BOOLEAN on) {
  if (on) SizeAndColor(S, false);
  else Pop(S.page);
}

void BIG(Scanner& S, BOOLEAN on) {
  if (on) SetFontSize(S.page, ClampStep(GetFontSize(S.page) + 2));
  else Pop(S.page);
}

void BLINK(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetCol(S.page, Display3::red);
  } else {
    Pop(S.page);
  }
}

void GREEN(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetCol(S.page, Display3::green);
  } else {
    Pop(S.page);
  }
}

void BLOCKQUOTE(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    UseStyle(S.page, DefaultStyle(SETOF(TextGadgets::flushLeft)));
    SetFnt(S.page, Syntax(12, 'i'));
  } else {
    Pop(S.page);
  }
}

void BODY(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  // What is waiting in the writer goes into the text first, before the colours change.
  Flush(page);
  Display::Frame main = MainOf(page);
  char name[32];
  while (NextAttr(S, name)) {
    if (STREQ(name, "BGCOLOR")) {
      Color(S.value, page->backC);
      if (main != nullptr) Attributes::SetInt(main, "Color", page->backC);
    } else if (STREQ(name, "TEXT")) {
      // Worked on in a copy, because ChangeColors needs the old colour too and Color leaves the
      // copy unchanged when the value is malformed.
      INTEGER c = page->textC;
      Color(S.value, c);
      ChangeColors(page, page->textC, c);
      page->textC = c;
    } else if (STREQ(name, "LINK")) {
      INTEGER c = page->linkC;
      Color(S.value, c);
      ChangeColors(page, page->linkC, c);
      page->linkC = c;
      if (main != nullptr) Attributes::SetInt(main, "LinkColor", c);
    } else if (STREQ(name, "VLINK")) {
      INTEGER c = page->oldLinkC;
      Color(S.value, c);
      ChangeColors(page, page->oldLinkC, c);
      page->oldLinkC = c;
      if (main != nullptr) Attributes::SetInt(main, "OldLinkColor", c);
    } else if (STREQ(name, "BACKGROUND")) {
      LONGINT key = HyperDocs::BuildKey(page->base, S.value);
      if (imgs && key != HyperDocs::noKey) {
        auto* e = new HTTPDocs0::EntryDesc();
        // The page's own key and not base->key, which a BASE tag may have changed.
        e->page = page->base->docKey;
        e->key = HyperDocs::noKey;
        e->pos = HTTPDocs0::backgroundPos;
        e->text = page->text;
        e->obj = page->doc;
        auto* D = new Documents::DocumentDesc();
        HyperDocs::DocNameByKey(key, D->name, sizeof D->name);
        HTTPDocs0::RequestDoc(D, HTTPDocs0::httpProxy, key, "GET", false, e, nullptr);
      }
    }
  }
}

void BR(Scanner& S, BOOLEAN on) {
  if (on) WriteLn(S.page);
}

void CENTER(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    UseStyle(S.page, DefaultStyle(SETOF(TextGadgets::centred)));
  } else {
    Pop(S.page);
  }
}

void CITE(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetFnt(S.page, ChangeFontAttr(FontOf(S.page->W), 'i'));
  } else {
    Pop(S.page);
  }
}
void DFN(Scanner& S, BOOLEAN on) { CITE(S, on); }
void EM(Scanner& S, BOOLEAN on) { CITE(S, on); }
void I(Scanner& S, BOOLEAN on) { CITE(S, on); }
void VARN(Scanner& S, BOOLEAN on) { CITE(S, on); }

void CODEx(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetFnt(S.page, mono);
  } else {
    Pop(S.page);
  }
}
void KBD(Scanner& S, BOOLEAN on) { CODEx(S, on); }
void SAMP(Scanner& S, BOOLEAN on) { CODEx(S, on); }
void TT(Scanner& S, BOOLEAN on) { CODEx(S, on); }

void OpenList(Page page, INTEGER kind) {
  // Pushed for outer and nested lists alike, as CloseList pops once for each. Just the outermost
  // list gets blank lines round it.
  Push(page);
  auto* L = new ListDesc();
  L->style = DefaultStyle(SETOF(TextGadgets::flushLeft));
  L->kind = kind;
  if (page->lists != nullptr) {
    L->level = INTEGER(page->lists->level < 32000 ? page->lists->level + 1 : page->lists->level);
  } else {
    L->level = 0;
    BlankLine(page);
  }
  UseStyle(page, L->style);
  L->next = page->lists;
  page->lists = L;
}

void CloseList(Page page) {
  if (List L = page->lists) {
    // A list that had no items was used to indent plain text, so its margin is moved in. The style
    // already stands in the text, and the change reaches it there because it is the same object.
    if (L->count == 0) L->style->left = 32;
    page->lists = L->next;
  }
  Pop(page);
  if (page->lists == nullptr) BlankLine(page);
}

void DIR(Scanner& S, BOOLEAN on) {
  if (on) OpenList(S.page, bulletList);
  else CloseList(S.page);
}
void MENU(Scanner& S, BOOLEAN on) { DIR(S, on); }
void UL(Scanner& S, BOOLEAN on) { DIR(S, on); }

void DL(Scanner& S, BOOLEAN on) {
  if (on) OpenList(S.page, definitionList);
  else CloseList(S.page);
}

void OL(Scanner& S, BOOLEAN on) {
  if (on) OpenList(S.page, numberedList);
  else CloseList(S.page);
}

namespace {

void WriteBullet(Page page, int i) {
  // The bullet has its own font; what follows it goes on in the looks from before.
  PushTextAttrs(page);
  SetFnt(page, bullets[i].fnt);
  Texts::Write(page->W, bullets[i].ch);
  PopTextAttrs(page);
}

// A new item of the list L: line ends between items.
void NewItem(Page page, List L) {
  // count is also the number shown in a numbered list, so it has to be raised before LI writes it.
  if (L->count < 32767) ++L->count;
  if (L->count > 1) WriteLn(page);
}

}  // namespace

void LI(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (on) {
    if (List L = page->lists) {
      NewItem(page, L);
      // One TAB a level, up to the last tab stop: more would move nothing.
      for (INTEGER i = 0; i < L->level && i < TextGadgets::maxTabs; ++i) Texts::Write(page->W, TAB_);
      // Bullets alternate with the depth of the list, even levels taking the first. Without an
      // open list an item gets a line of its own and the first bullet.
      if (L->kind == numberedList) Texts::WriteInt(page->W, L->count, 0);
      else WriteBullet(page, L->level % 2);
    } else {
      WriteLn(page);
      WriteBullet(page, 0);
    }
    Texts::Write(page->W, TAB_);
  }
  // White space after the tag is dropped, so the item's text begins right at its tab stop.
  page->spaceOK = false;
}

void DT(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (on) {
    if (List L = page->lists) {
      NewItem(page, L);
      if (L->kind == definitionList) {
        L->dtSeen = true;
        Texts::Write(page->W, TAB_);
      }
    } else {
      WriteLn(page);
    }
  }
  page->spaceOK = false;
}

void DD(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (on) {
    if (List L = page->lists) {
      // Once the list has had a term, a definition goes on after a TAB on the term's line; before
      // that it is laid out like an item.
      if (L->kind == definitionList && L->dtSeen) Texts::Write(page->W, TAB_);
      else NewItem(page, L);
    } else {
      WriteLn(page);
    }
  }
  page->spaceOK = false;
}

namespace {

// Reads the ALIGN attribute of a tag: the style it chooses, or none.
TextGadgets::Style AlignAttr(Scanner& S) {
  TextGadgets::Style s = nullptr;
  char name[32];
  // Reads the tag's attributes to the end, so a caller cannot look for others afterwards. Of
  // several ALIGN the last counts.
  while (NextAttr(S, name))
    if (STREQ(name, "ALIGN")) s = TextAlign(S.value);
  return s;
}

}  // namespace

void DIVI(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    if (TextGadgets::Style s = AlignAttr(S)) UseStyle(S.page, s);
  } else {
    Pop(S.page);
  }
}

void H(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (!on) {
    CloseA(page);
    Pop(page);
    BlankLine(page);
    return;
  }
  // Taken before AlignAttr, which overwrites S.value with attribute values.
  CHAR digit = S.value[1];
  Push(page);
  // The flag suppresses the blank line before one heading and is used up by it.
  if (page->leftImage) page->leftImage = false;
  else BlankLine(page);
  switch (digit) {
    case '1': SetFnt(page, Syntax(20, 0)); break;
    case '2': SetFnt(page, Syntax(16, 0)); break;
    case '3': SetFnt(page, Syntax(16, 'i')); break;
    case '4': SetFnt(page, Syntax(14, 0)); break;
    case '5': SetFnt(page, Syntax(14, 'i')); break;
    default: SetFnt(page, Syntax(12, 0)); break;
  }
  if (TextGadgets::Style s = AlignAttr(S)) UseStyle(page, s);
}

void HR(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  CloseA(page);
  LONGINT size = 1, width = dispW;
  char name[32];
  while (NextAttr(S, name)) {
    if (STREQ(name, "SIZE")) {
      LONGINT n = 0;
      int pos = 0;
      if (Number(S.value, pos, n)) size = n > kMaxRule ? kMaxRule : n;
    } else if (STREQ(name, "WIDTH")) {
      LONGINT n = 0;
      int pos = 0;
      if (!Number(S.value, pos, n)) continue;
      // Held down before the percentage is worked out, to keep the product small. On a display of
      // 1024, 50% is 640 * 50 / 100 = 320 pixels; a large percentage can still pass 32767 and is
      // cut below, so that it fits an INTEGER.
      if (n > 10000) n = 10000;
      if (S.value[pos] == '%')
        width = LONGINT(dispW * 5 / 8) * n / 100;
      else
        width = n;
    }
  }
  if (width > 32767) width = 32767;
  HorzRule(page, INTEGER(width), INTEGER(size));
}

void LISTING(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetFnt(S.page, mono);
    // From here NextContent hands on blanks and line ends as characters, so the layout of the
    // source is kept.
    S.pre = true;
  } else {
    Pop(S.page);
    S.pre = false;
  }
}
void PRE(Scanner& S, BOOLEAN on) { LISTING(S, on); }
void XMP(Scanner& S, BOOLEAN on) { LISTING(S, on); }

void NOFRAMES(Scanner& S, BOOLEAN on) {
  (void)on;
  HorzRule(S.page, dispW, 1);
}

void P(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (!on) {
    Pop(page);
    return;
  }
  CloseA(page);
  BlankLine(page);
  if (TextGadgets::Style s = AlignAttr(S)) {
    Push(page);
    UseStyle(page, s);
  }
}

void PLAINTEXT(Scanner& S, BOOLEAN on) {
  if (on) {
    Push(S.page);
    SetFnt(S.page, mono);
    // HandleTag sees this state and keeps it, so the rest of the input is taken as plain
    // characters.
    S.state = Raw;
    S.pre = true;
  } else {
    Pop(S.page);
    S.state = Content;
    S.pre = false;
  }
}

void Q(Scanner& S, BOOLEAN on) { Text(S.page, on ? "<<" : ">>"); }

void SMALL(Scanner& S, BOOLEAN on) {
  if (on) SetFontSize(S.page, ClampStep(GetFontSize(S.page) - 2));
  else Pop(S.page);
}
void TINY(Scanner& S, BOOLEAN on) { SMALL(S, on); }

void SUB(Scanner& S, BOOLEAN on) {
  if (on) {
    // SetFontSize has saved the looks, so the offset set after it is undone by the end tag as
    // well. Nested tags add up, 4 a level.
    SetFontSize(S.page, ClampStep(GetFontSize(S.page) - 2));
    Texts::SetOffset(S.page->W, ClampOffset(S.page->W.voff - 4));
  } else {
    Pop(S.page);
  }
}

void SUP(Scanner& S, BOOLEAN on) {
  if (on) {
    SetFontSize(S.page, ClampStep(GetFontSize(S.page) - 2));
    Texts::SetOffset(S.page->W, ClampOffset(S.page->W.voff + 4));
  } else {
    Pop(S.page);
  }
}

void TAB(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (on) {
    Texts::Write(page->W, TAB_);
    if (TextGadgets::Style s = AlignAttr(S)) {
      Push(page);
      UseStyle(page, s);
    }
  } else {
    Pop(page);
  }
  page->spaceOK = false;
}

void TITLE(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  if (page->header) {
    if (on) {
      Push(page);
      SetFnt(page, Syntax(12, 0));
      Texts::WriteString(page->W, "Title: ");
    } else {
      WriteLn(page);
      Pop(page);
      HorzRule(page, dispW, 2);
      Flush(page);
      // Moves the mark behind the title and its rule, so that EndPage recolours them together with
      // the address line.
      page->bodyPos = page->text->len;
    }
    return;
  }
  if (on) {
    // What stands before the title stays: only the title is dropped.
    Flush(page);
  } else {
    // Opening the writer again throws the title away. The push and pop around it carry font,
    // colour and offset over to the fresh writer.
    Push(page);
    Texts::OpenWriter(page->W);
    Pop(page);
  }
}

// ===========================================================================
// Links, the base address, frames and command controls

void CloseA(Page page) {
  if (page->anchor == nullptr) return;
  // The control that carries the link stands behind its text, so it is kept in anchor until the
  // link ends.
  WriteObj(page, page->anchor);
  page->anchor = nullptr;
  // Takes off looks until the link colour is gone, which also ends tags left open inside the link.
  // The test for an empty stack ends the loop when the text colour equals a link colour.
  while (page->attrs != nullptr && (page->W.col == page->linkC || page->W.col == page->oldLinkC))
    PopTextAttrs(page);
}

void A(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  // Links do not nest: a new A ends the one before, and the end tag has nothing else to do.
  CloseA(page);
  page->linkKey = HyperDocs::noKey;
  if (!on) return;
  bool href = false, target = false;
  char name[32];
  while (NextAttr(S, name)) {
    if (STREQ(name, "HREF")) {
      char address[addressLen], cmd[commandLen];
      COPY(S.value, address);
      LONGINT key = HyperDocs::noKey;
      HREF(page, address, sizeof address, cmd, sizeof cmd, key);
      href = true;
      if (key != HyperDocs::noKey) {
        page->anchor = HyperDocs::LinkControl(key);
        page->linkKey = key;
      } else {
        page->anchor = NewControl(cmd);
      }
    } else if (STREQ(name, "NAME") || STREQ(name, "ID")) {
      if (page->label[0] != 0 && STREQ(S.value, page->label)) {
        // Flushed so that the text's length is the position of this very place.
        Flush(page);
        page->labelPos = page->text->len;
      }
      // An invisible mark: a control without a command, named after the label, which Locate looks
      // for. The name is cut to 31 characters.
      if (Objects::Object c = NewControl("")) {
        char v[32];
        COPY(S.value, v);
        Gadgets::NameObj(c, v);
        WriteObj(page, c);
      }
    } else if (STREQ(name, "TARGET")) {
      target = true;
    }
  }
  if (href && page->anchor != nullptr) {
    if (target) Attributes::SetString(page->anchor, "Opt", "New");
    PushTextAttrs(page);
    bool visited = page->linkKey != HyperDocs::noKey && HyperDocs::Visited(page->linkKey);
    SetCol(page, visited ? page->oldLinkC : page->linkC);
  }
}

void HREF(Page page, char* address, int addressCap, char* command, int commandCap, LONGINT& key) {
  (void)addressCap;
  // Gives either a command or a key. A place in this page becomes a Locate command with key noKey,
  // another address becomes a key with an empty command, and an unsupported one leaves both empty
  // and is logged.
  key = HyperDocs::noKey;
  if (commandCap <= 0) return;
  command[0] = 0;
  int i = 0;
  while (address[i] != 0 && ORD(address[i]) <= ' ') ++i;
  if (address[i] == '#') {
    QuotedLabel(address + i + 1, command, commandCap);
    return;
  }
  const char* hash = std::strchr(address, '#');
  // An address that names this page itself and a label is handled like a bare label, so the page
  // is scrolled and not loaded again.
  if (hash != nullptr && page->base != nullptr &&
      EndsPath(page->base->path, address + i, int(hash - (address + i)))) {
    QuotedLabel(hash + 1, command, commandCap);
    return;
  }
  key = HyperDocs::BuildKey(page->base, address);
  if (key == HyperDocs::noKey) {
    Texts::WriteString(Wr, address);
    Texts::WriteString(Wr, " link-typ not supported");
    Texts::WriteLn(Wr);
    if (!Report::ToLog(Wr)) Texts::OpenBuf(Wr.buf);
  }
}

void BASE(Scanner& S, BOOLEAN on) {
  if (!on) return;
  DocURL base = S.page->base;
  char name[32];
  while (NextAttr(S, name)) {
    if (!STREQ(name, "HREF")) continue;
    // The new base is worked out from the present one, so it may be relative. docKey is untouched
    // and goes on naming the page itself.
    LONGINT key = HyperDocs::BuildKey(base, S.value);
    if (key == HyperDocs::noKey) continue;
    char prefix[16];
    SchemeOf(key, prefix);
    COPY(prefix, base->prefix);
    char url[HyperDocs::linkLen], label[64];
    HyperDocs::RetrieveLink(key, url);
    if (STREQ(prefix, "http")) {
      base->key = HTTPDocs0::SplitHTTPAdr(url, base->host, base->path, label, base->port);
    } else if (STREQ(prefix, "file")) {
      base->key = HyperDocs::SplitFileAdr(url, sizeof url, base->path, sizeof base->path, label,
                                          sizeof label);
      base->host[0] = 0;
      base->port = 0;
    } else {
      SplitHostPort(url, base->host, sizeof base->host, base->port);
      HTTPDocs0::SplitHTTPAdr(url, base->host, base->path, label, base->port);
      base->key = key;
    }
  }
}

void SplitHostPort(const char* address, char* host, int hostCap, LONGINT& port) {
  port = 0;
  if (hostCap <= 0) return;
  host[0] = 0;
  int i = 0;
  const char* at = std::strchr(address, '@');
  if (at != nullptr) {
    i = int(at - address) + 1;
  } else {
    while (address[i] != 0 && address[i] != '/') ++i;
    while (address[i] == '/') ++i;
  }
  int n = 0;
  for (; address[i] != 0 && address[i] != '/' && address[i] != ':'; ++i)
    if (n < hostCap - 1 && n < 63) host[n++] = address[i];
  host[n] = 0;
  if (address[i] == ':') {
    LONGINT p = 0;
    int pos = i + 1;
    if (Number(address, pos, p)) port = p > 0 && p <= 65535 ? p : 0;
  }
}

void FRAME(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  CloseA(page);
  page->linkKey = HyperDocs::noKey;
  char name[32];
  while (NextAttr(S, name)) {
    if (!STREQ(name, "SRC") && !STREQ(name, "HREF")) continue;
    WriteLn(page);
    WriteLn(page);
    // WriteLn may have counted to 3; the two line ends here stand for exactly one empty line.
    page->breaks = 2;
    Texts::WriteString(page->W, "FRAME Reference: ");
    char address[addressLen], cmd[commandLen], shown[HyperDocs::linkLen];
    COPY(S.value, address);
    COPY(S.value, shown);
    LONGINT key = HyperDocs::noKey;
    HREF(page, address, sizeof address, cmd, sizeof cmd, key);
    Objects::Object ctrl = nullptr;
    if (key != HyperDocs::noKey) {
      ctrl = HyperDocs::LinkControl(key);
      if (ctrl != nullptr) Attributes::SetString(ctrl, "Opt", "N");
      // Shows the full address the key stands for, where the attribute may have held a relative
      // one.
      HyperDocs::RetrieveLink(key, shown);
    } else {
      ctrl = NewControl(cmd);
    }
    PushTextAttrs(page);
    SetCol(page, page->linkC);
    Text(page, shown);
    WriteObj(page, ctrl);
    page->anchor = nullptr;
    page->linkKey = HyperDocs::noKey;
    PopTextAttrs(page);
    WriteLn(page);
  }
}

void CALL(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  CloseA(page);
  if (!on) {
    // The control is written behind the text between the tags, as with links.
    if (page->call != nullptr) {
      WriteObj(page, page->call);
      page->call = nullptr;
    }
    Pop(page);
    return;
  }
  Objects::Object ctrl = NewControl("");
  int n = 0;
  char name[32];
  while (NextAttr(S, name)) {
    if (!STREQ(name, "CMD") || ctrl == nullptr) continue;
    char attr[32] = "Cmd", num[12];
    // The commands become the attributes "Cmd1", "Cmd2" and so on, numbered without gaps, because
    // ExecAttrs stops at the first number it does not find.
    Strings::IntToStr(++n, num);
    Strings::Append(attr, num);
    char value[64];
    COPY(S.value, value);
    Attributes::SetString(ctrl, attr, value);
  }
  // A page that did not come from a local file runs nothing by itself: its
  // commands are shown as their text only.
  page->call = nullptr;
  if (n > 0 && page->local) {
    Attributes::SetString(ctrl, "Cmd", "HTMLDocs.ExecAttrs");
    page->call = ctrl;
  }
  Push(page);
  SetCol(page, Display3::red);
}

void ExecAttrs() {
  Objects::Object obj = Gadgets::executorObj;
  if (obj == nullptr) return;
  for (int i = 1;; ++i) {
    char attr[32] = "Cmd", num[12];
    Strings::IntToStr(i, num);
    Strings::Append(attr, num);
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(attr, M.name);
    // Preset so that an object that does not answer the message counts as having no such
    // attribute.
    M.res = -1;
    Messages::Send(obj, M);
    if (M.res < 0 || M.class_ != Objects::String) break;
    Gadgets::ExecuteAttr(obj, attr, Gadgets::context, nullptr, nullptr);
  }
}

// ===========================================================================
// The document type

void NewDoc() {
  Objects::Object obj = Gadgets::CreateObject("TextDocs.NewDoc");
  if (auto* D = AS<Documents::DocumentDesc>(obj)) {
    D->Load = &LoadDoc;
    D->W = HyperDocs::docW;
    D->H = HyperDocs::docH;
    D->handle = &DocHandler;
  }
  Objects::NewObj = obj;
}

void DocHandler(Objects::Object D, Objects::ObjMsg& M) {
  if (auto* L = AS<Objects::LinkMsg>(&M); L != nullptr && L->id == Objects::get) {
    const char* pub = STREQ(L->name, "DeskMenu")     ? "NetDocs.HTMLDeskMenu"
                      : STREQ(L->name, "SystemMenu") ? "NetDocs.HTMLSystemMenu"
                      : STREQ(L->name, "UserMenu")   ? "NetDocs.HTMLUserMenu"
                                                     : nullptr;
    if (pub != nullptr) {
      // The menu from the library is preferred; when the library or the menu is missing, one is
      // built from kMenu, so the request is answered in either case.
      Objects::Object menu = Files::Old("NetDocs.Lib") != nullptr
                                 ? Gadgets::CopyPublicObject(pub, true)
                                 : nullptr;
      if (menu == nullptr) menu = Desktops::NewMenu(kMenu);
      L->obj = menu;
      L->res = 0;
      return;
    }
  }
  if (auto* U = AS<Texts::UpdateMsg>(&M); U != nullptr && U->text != nullptr && U->text == HyperDocs::systemChange) {
    // The page laid out or filled in by the system: shown, and no "Store!".
    Documents::Handler(D, M);
    return;
  }
  TextDocs::DocHandler(D, M);
}

void LoadDoc(Documents::Document D) {
  if (D == nullptr) return;
  LONGINT key = HyperDocs::BuildKey(nullptr, D->name);
  if (key == HyperDocs::noKey) return;
  char prefix[16];
  SchemeOf(key, prefix);
  if (STREQ(prefix, "file")) {
    HyperDocs::Context C = HyperDocs::context;
    // With a context a link was followed and its node exists already; without one the document was
    // opened by name and a node is made here.
    HTTPDocs0::curNode = C != nullptr ? C->new_ : HyperDocs::Remember(key, nullptr);
    char adr[128], path[64], label[64];
    COPY(D->name, adr);
    key = HyperDocs::SplitFileAdr(adr, sizeof adr, path, sizeof path, label, sizeof label);
    Files::File f = path[0] != 0 ? Files::Old(path) : nullptr;
    if (f == nullptr) {
      // No file, no document: the caller reports it.
      D->dsc = nullptr;
      return;
    }
    auto* T = new Texts::TextDesc();
    Texts::Open(T, path);
    TextDocs::InitDoc(D);
    D->W = HyperDocs::docW;
    D->H = HyperDocs::docH;
    Parse(D, key, TextStreams::OpenReader(T, 0), true, false, false);
    if (D->dsc != nullptr) {
      // With a context the caller is asked to remember the page, otherwise it is tied to its node
      // at once.
      if (C != nullptr) C->remember = true;
      else HyperDocs::LinkNodeToDoc(D, HTTPDocs0::curNode);
      if (D->name[0] == 0) HyperDocs::RetrieveLink(key, D->name, sizeof D->name);
    }
  } else {
    HALT(99);
  }
  HyperDocs::Context C = HyperDocs::context;
  // Asks for the old document to be replaced when that was a file or web page.
  if (C != nullptr && C->old != nullptr) {
    char old[16];
    SchemeOf(C->old->key, old);
    if (STREQ(old, "file") || STREQ(old, "http")) C->replace = true;
  }
}

void Show() {
  Texts::Text T = Tavlin::MarkedText();
  if (T == nullptr) return;
  HTTPDocs0::curNode = nullptr;
  auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("TextDocs.NewDoc"));
  if (D == nullptr) return;
  D->handle = &DocHandler;
  D->W = HyperDocs::docW;
  D->H = HyperDocs::docH;
  // Parsed to the end before it is shown, and with noKey, which makes the page count as local.
  Parse(D, HyperDocs::noKey, TextStreams::OpenReader(T, 0), true, false, true);
  Desktops::ShowDoc(D);
}

namespace {

// The source of a finished local page: its file's text, read again, as local
// pages are not cached; nullptr for other pages or when the file is gone.
Texts::Text LocalSource(LONGINT key) {
  char prefix[16];
  SchemeOf(key, prefix);
  if (key == HyperDocs::noKey || !STREQ(prefix, "file")) return nullptr;
  char adr[HyperDocs::linkLen] = {}, path[64] = {}, label[64] = {};
  HyperDocs::RetrieveLink(key, adr);
  HyperDocs::SplitFileAdr(adr, sizeof adr, path, sizeof path, label, sizeof label);
  if (path[0] == 0 || Files::Old(path) == nullptr) return nullptr;
  auto* T = new Texts::TextDesc();
  Texts::Open(T, path);
  return T;
}

}  // namespace

void ShowHTML() {
  Documents::Document D = Documents::MarkedDoc();
  HyperDocs::Node node = HyperDocs::NodeByDoc(D);
  if (D == nullptr || node == nullptr) return;
  LONGINT key = node->key;
  HyperDocs::IntAttr(D, "DocURL", key);
  Texts::Text src = nullptr;
  // Three places in turn: a page still loading, of which the source so far is taken, then the
  // cache, then the file itself.
  for (Page p = pages; p != nullptr; p = p->next)
    if (p->key == key) {
      Texts::Append(p->source, p->srcW.buf);
      src = p->source;
      break;
    }
  if (src == nullptr) src = HyperDocs::GetCachedText(HTTPDocs0::StripLoc(key));
  if (src == nullptr) src = LocalSource(key);
  if (src == nullptr) return;
  // A copy with every LF a line end, so that CR LF shows as two.
  auto* T = new Texts::TextDesc();
  Texts::OpenFile(T, nullptr);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Reader R;
  Texts::OpenReader(R, src, 0);
  CHAR buf[4096];
  for (LONGINT n; (n = Texts::ReadRun(R, buf, sizeof buf)) > 0;) {
    // The font goes with each run, as characters of one run share their looks.
    if (R.lib != nullptr) Texts::SetFont(W, R.lib);
    for (LONGINT i = 0; i < n; ++i) Texts::Write(W, buf[i] == LF ? CR : buf[i]);
  }
  Texts::Append(T, W.buf);
  TextDocs::ShowText("HTML", T, HyperDocs::docW, HyperDocs::docH);
}

void SetImages() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  if (S.class_ == Texts::Name || S.class_ == Texts::String) Strings::StrToBool(S.s, imgs);
}

void Check() {
  Texts::Scanner S{};
  Tavlin::OpenScanner(S, "HTMLTags");
  if (S.class_ == Texts::Inval) Log("Tavlin.Text - HTMLTags not found");
}

void FindA(const char* name) {
  if (STREQ(name, searchAttr)) found = true;
}

// ===========================================================================
// Forms: Locate

Texts::Text GetText(Objects::Object obj) {
  if (obj == nullptr) return nullptr;
  Objects::Object m = nullptr;
  Links::GetLink(obj, "Model", m);
  return AS<Texts::TextDesc>(m);
}

void Locate() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  Texts::Text T = GetText(Gadgets::context);
  if (D == nullptr || T == nullptr) return;
  HyperDocs::Node node = HyperDocs::NodeByDoc(D);
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  LONGINT pos = F.pos;
  Objects::Object obj = nullptr;
  Texts::FindObj(F, obj);
  bool hit = false;
  while (obj != nullptr) {
    // pos is read before each FindObj, as the call moves the finder on; it thus belongs to the
    // object just returned.
    if (IS<Gadgets::FrameDesc>(obj)) {
      char name[32] = {};
      Gadgets::GetObjName(obj, name);
      if (STREQ(name, S.s)) {
        hit = true;
        break;
      }
    }
    pos = F.pos;
    Texts::FindObj(F, obj);
  }
  if (!hit) return;
  auto* main = AS<TextGadgets0::FrameDesc>(D->dsc);
  if (main == nullptr) return;
  // The present position is recorded in a node of its own before scrolling, so that it can be
  // returned to.
  if (node != nullptr) {
    HyperDocs::Node n = HyperDocs::RememberOrg(main->org, node);
    HyperDocs::LinkNodeToDoc(D, n);
  }
  HyperDocs::ScrollTo(main, pos);
}

// ===========================================================================
// Forms and queries

namespace {

constexpr int formNameLen = 32;      // a field name as the query sends it
constexpr int formKindLen = 64;      // a "FormElem" kind
constexpr int queryKindLen = 32;     // "Query" and "Method" of a submitting gadget
constexpr int searchLen = 32;        // the words of a search page
constexpr int credentialLen = 64;    // user name and password
constexpr int promptLen = 512;
constexpr const char* defaultPrompt = "This is a searchable index. Enter search keywords: ";
constexpr LONGINT defaultRealWidth = 15;
constexpr int attrStringLen = sizeof Objects::AttrMsg{}.s;  // a string attribute with its 0X

using Messages::Send;

Objects::AttrMsg GetAttr(Objects::Object obj, const char* name) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY(name, A.name);
  // Class and result are preset to a failure, so an object that ignores the message is seen as
  // lacking the attribute.
  A.class_ = Objects::Inval;
  A.res = -1;
  Send(obj, A);
  return A;
}

// A string attribute of obj, cut to cap - 1 characters; empty when obj has
// none of that name or kind.
void GetString(Objects::Object obj, const char* name, char* s, int cap) {
  Objects::AttrMsg A = GetAttr(obj, name);
  if (A.res >= 0 && A.class_ == Objects::String) COPY(A.s, s, cap);
  else s[0] = 0;
}

LONGINT GetInt(Objects::Object obj, const char* name, LONGINT otherwise) {
  Objects::AttrMsg A = GetAttr(obj, name);
  return A.res >= 0 && A.class_ == Objects::Int ? A.i : otherwise;
}

BOOLEAN GetBool(Objects::Object obj, const char* name) {
  Objects::AttrMsg A = GetAttr(obj, name);
  return A.res >= 0 && A.class_ == Objects::Bool && A.b;
}

void SetAttr(Objects::Object obj, Objects::AttrMsg& A, const char* name) {
  // Sends on a message with its class and value as they are. A value fetched by GetAttr can so be
  // stored under another name whatever its type, as RememberValue and ResetValues do.
  A.id = Objects::set;
  COPY(name, A.name);
  A.res = -1;
  Send(obj, A);
}

void SetInt(Objects::Object obj, const char* name, LONGINT v) {
  Objects::AttrMsg A{};
  A.class_ = Objects::Int;
  A.i = v;
  SetAttr(obj, A, name);
}

void EnumSearch(const char* name) {
  if (STREQ(name, searchAttr)) found = true;
}

// The integer model holding a form's action key.
Objects::Object NewActionModel(LONGINT key) {
  Objects::Object m = Gadgets::CreateObject("BasicGadgets.NewInteger");
  if (m == nullptr) return nullptr;
  SetInt(m, "Value", key);
  // The action travels as one more object of the form. ComposeQuery leaves out names that begin
  // with "@", so it is not sent as a field.
  Gadgets::NameObj(m, "@ACTION");
  return m;
}

bool Lists(HTTPDocs0::ObjList l, Objects::Object obj) {
  for (; l != nullptr; l = l->next)
    if (l->obj == obj) return true;
  return false;
}

// The query text: one character escaped for application/x-www-form-urlencoded.
void Escape(Texts::Writer& W, CHAR ch) {
  // Escaped by the ISO code, not the system's own: a letter with ISO code 0xE4 is sent as "%E4",
  // and "&" as "%26". The blank is tested first and becomes "+".
  const CHAR c = Strings::TavlinToISO[ORD(ch)];
  const bool special = ORD(c) < 0x20 || ORD(c) >= 0x80 || c == '+' || c == '&' || c == '=' || c == '?' || c == '%' ||
                       c == '$' || c == ';' || c == '/' || c == '#' || c == ':';
  if (c == ' ') {
    Texts::Write(W, '+');
  } else if (special) {
    Texts::Write(W, '%');
    Texts::Write(W, HexDigit(static_cast<INTEGER>(ORD(c) / 16)));
    Texts::Write(W, HexDigit(static_cast<INTEGER>(ORD(c) % 16)));
  } else {
    Texts::Write(W, c);
  }
}

void EscapeString(Texts::Writer& W, const char* s) {
  for (; *s != 0; ++s) Escape(W, static_cast<CHAR>(*s));
}

void StringPair(const char* name, const char* value) {
  Texts::WriteString(Wr, name);
  Texts::Write(Wr, '=');
  EscapeString(Wr, value);
  // Each pair ends with "&"; ComposeQuery removes the last one.
  Texts::Write(Wr, '&');
}

void IntPair(const char* name, LONGINT value) {
  Texts::WriteString(Wr, name);
  Texts::Write(Wr, '=');
  Texts::WriteInt(Wr, value, 0);
  Texts::Write(Wr, '&');
}

// An option list: its selected options, the first only unless "MultiSel".
void SelectPairs(Objects::Object obj, const char* name) {
  auto* L = AS<Lists::List>(obj);
  const BOOLEAN multi = GetBool(obj, "MultiSel");
  bool any = false;
  for (Lists::Item i = L != nullptr ? L->items : nullptr; i != nullptr; i = i->next) {
    if (!i->sel) continue;
    auto* it = AS<ItemDesc*>(i);
    StringPair(name, it != nullptr && it->hasValue ? it->value : i->s);
    any = true;
    if (!multi) break;
  }
  // With nothing selected the name is still sent, with an empty value.
  if (!any) StringPair(name, "");
}

// A text area: its text with every character escaped, a line end as CR LF.
void TextAreaPair(Objects::Object obj, const char* name) {
  Texts::WriteString(Wr, name);
  Texts::Write(Wr, '=');
  if (Texts::Text T = GetText(obj)) {
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    for (LONGINT p = 0; p < T->len; ++p) {
      CHAR ch = 0;
      Texts::Read(R, ch);
      if (ch == 0x0D) EscapeString(Wr, "\r\n");
      else Escape(Wr, ch);
    }
  }
  Texts::Write(Wr, '&');
}

void ElementPairs(Objects::Object obj, Objects::Object sender, const char* name) {
  char kind[formKindLen];
  GetString(obj, "FormElem", kind, sizeof kind);
  if (STREQ(kind, "IMAGE")) {
    // A picture sends the place that was clicked, so it adds nothing when another control submits
    // the form.
    if (obj != sender) return;
    INTEGER x = 0, y = 0;
    MapCoord(obj, x, y);
    // Two more than a field name, for ".x" and ".y".
    char n[formNameLen + 2];
    COPY(name, n);
    APPEND(".x", n);
    IntPair(n, x);
    COPY(name, n);
    APPEND(".y", n);
    IntPair(n, y);
  } else if (STREQ(kind, "SELECT")) {
    SelectPairs(obj, name);
  } else if (STREQ(kind, "TEXTAREA")) {
    TextAreaPair(obj, name);
  } else if (STREQ(kind, "PASSWORD")) {
    char v[attrStringLen];
    GetString(obj, "Value", v, sizeof v);
    StringPair(name, v);
  }
}

// The sent value of a check box, radio button or button. A radio button is
// on when its "SetVal" is its group model's value, which it may not have been
// told of yet when it is not on the screen.
void ButtonPair(Objects::Object obj, Objects::Object sender, const char* name) {
  BOOLEAN on = GetBool(obj, "Value");
  auto* G = AS<Gadgets::Frame>(obj);
  if (G != nullptr && G->obj != nullptr) {
    Objects::AttrMsg A = GetAttr(G->obj, "Value");
    // The group's model decides here over the button's own "Value".
    if (A.res >= 0 && A.class_ == Objects::Int) on = GetInt(obj, "SetVal", -1) == A.i;
  }
  char v[attrStringLen] = {};
  if (on) {
    if (G != nullptr) {
      if (auto* yes = AS<Attributes::StringDesc*>(Attributes::FindAttr("YesVal", G->attr))) COPY(yes->value, v);
    } else {
      GetString(obj, "YesVal", v, sizeof v);
    }
    // A button that is on sends its "YesVal", or an empty value without one. One that is off is
    // sent when it submitted the form and has a "SubmitVal"; otherwise nothing is written.
    StringPair(name, v);
  } else if (obj == sender && HasA(obj, "SubmitVal")) {
    GetString(obj, "SubmitVal", v, sizeof v);
    StringPair(name, v);
  }
}

void ValuePair(Objects::Object obj, const char* name) {
  const LONGINT maxLen = HasA(obj, "MaxLen") ? GetInt(obj, "MaxLen", -1) : -1;
  Objects::AttrMsg A = GetAttr(obj, "Value");
  if (A.res < 0) return;
  switch (A.class_) {
    case Objects::Int: IntPair(name, A.i); break;
    case Objects::String:
      // MaxLen 0 sets no limit.
      if (maxLen > 0 && maxLen < attrStringLen) A.s[maxLen] = 0;
      StringPair(name, A.s);
      break;
    case Objects::Real:
    case Objects::LongReal:
      Texts::WriteString(Wr, name);
      Texts::Write(Wr, '=');
      Texts::WriteLongReal(Wr, A.class_ == Objects::Real ? A.x : A.y, maxLen >= 1 ? maxLen : defaultRealWidth);
      Texts::Write(Wr, '&');
      break;
    default: break;
  }
}

}  // namespace

void NewForm() {
  auto* F = new FormDesc();
  F->handle = &FormHandler;
  Objects::NewObj = F;
}

void CopyForm(Objects::CopyMsg& M, Form from, Form to) {
  TextGadgets::CopyControl(M, from, to);
  to->handle = &FormHandler;
  // The copy refers to the same list of objects as the original, not to copies of them.
  to->objs = from->objs;
}

namespace {

void StoreForm(Form F, Objects::FileMsg& M) {
  Objects::Object action = FindFormObj(F, "@ACTION");
  // The action is stored as a link, not as an object, and is therefore left out of the references
  // below. LoadForm builds a new model from it. The null reference marks the end.
  HyperDocs::StoreLink(M.R, action != nullptr ? GetInt(action, "Value", HyperDocs::noKey) : HyperDocs::noKey);
  for (HTTPDocs0::ObjList l = F->objs; l != nullptr; l = l->next)
    if (l->obj != action) Gadgets::WriteRef(M.R, F->lib, l->obj);
  Gadgets::WriteRef(M.R, F->lib, nullptr);
}

// Reads the form's part within end, the end of its stored data; the objects
// come at the front in turn, so they end up in the reverse of the stored
// order, before the action model.
void LoadForm(Form F, Objects::FileMsg& M, LONGINT end) {
  LONGINT key = HyperDocs::noKey;
  HyperDocs::LoadLink(M.R, key, end);
  F->objs = nullptr;
  if (Objects::Object action = NewActionModel(key)) {
    F->objs = new HTTPDocs0::ObjListDesc();
    F->objs->obj = action;
  }
  while (!M.R.eof && Files::Pos(M.R) < end) {
    Objects::Object obj = nullptr;
    Gadgets::ReadRef(M.R, F->lib, obj);
    if (obj == nullptr) break;
    auto* l = new HTTPDocs0::ObjListDesc();
    l->obj = obj;
    l->next = F->objs;
    F->objs = l;
  }
}

}  // namespace

void FormHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Form>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) Messages::Answer(*A, "HTMLDocs.NewForm");
    else TextGadgets::ControlHandler(F, M);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // Noted before the control reads its own part, since the length counts from here; LoadForm
    // must not read past that end.
    const LONGINT start = Files::Pos(Fi->R);
    TextGadgets::ControlHandler(F, M);
    if (Fi->id == Objects::store) StoreForm(F, *Fi);
    else if (Fi->id == Objects::load) LoadForm(F, *Fi, start + Fi->len);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FormDesc>(F, *C, [&](FormDesc* copy) { CopyForm(*C, F, copy); });
  } else if (IS<Objects::BindMsg>(M)) {
    // A form among its own objects, or forms listing each other, pass a
    // bind on once.
    if (!Messages::FirstVisit(F, M)) return;
    for (HTTPDocs0::ObjList l = F->objs; l != nullptr; l = l->next) {
      // Limits how deep forms within forms can pass the message on.
      Objects::Nesting nest;
      if (nest.ok()) Send(l->obj, M);
    }
  } else {
    TextGadgets::ControlHandler(F, M);
  }
}

void AddFormObj(Page page, Form form, Objects::Object obj, const char* name, BOOLEAN remember, BOOLEAN write) {
  if (form == nullptr || obj == nullptr) return;
  auto* l = new HTTPDocs0::ObjListDesc();
  l->obj = obj;
  if (form->objs == nullptr) {
    form->objs = l;
  } else {
    // Added at the end, because ComposeQuery sends the fields in list order.
    HTTPDocs0::ObjList last = form->objs;
    while (last->next != nullptr) last = last->next;
    last->next = l;
  }
  if (remember) RememberValue(obj);
  // An empty name leaves the object the name it has, as for the action model, which names itself.
  if (name[0] != 0) Gadgets::NameObj(obj, name);
  if (write) WriteObj(page, obj);
}

void RememberValue(Objects::Object obj) {
  Objects::AttrMsg A = GetAttr(obj, "Value");
  // An object without a "Value" gets no "IniValue", and ResetValues then leaves it alone.
  if (A.res < 0) return;
  SetAttr(obj, A, "IniValue");
}

BOOLEAN HasA(Objects::Object obj, const char* name) {
  // The name goes through a global, since the callback has no other way to learn it. found must be
  // cleared for each search, as the callback sets it but does not reset it.
  COPY(name, searchAttr);
  found = false;
  Objects::AttrMsg A{};
  A.id = Objects::enum_;
  A.Enum = &EnumSearch;
  A.res = -1;
  Send(obj, A);
  return found;
}

Objects::Object FindFormObj(Form form, const char* name) {
  Objects::Object hit = nullptr;
  for (HTTPDocs0::ObjList l = form != nullptr ? form->objs : nullptr; l != nullptr; l = l->next) {
    char n[formNameLen];
    Gadgets::GetObjName(l->obj, n);
    // The search goes on to the end, so of several objects with the name the last is answered.
    if (STREQ(n, name)) hit = l->obj;
  }
  return hit;
}

void ResetValues(Form form) {
  for (HTTPDocs0::ObjList l = form != nullptr ? form->objs : nullptr; l != nullptr; l = l->next) {
    Objects::Object obj = l->obj;
    // Fields go back to the value kept at their creation; option lists have none and take back the
    // selection kept in their items.
    if (HasA(obj, "IniValue")) {
      Objects::AttrMsg A = GetAttr(obj, "IniValue");
      if (A.res >= 0) SetAttr(obj, A, "Value");
      Gadgets::Update(obj);
    } else if (auto* L = AS<Lists::List>(obj)) {
      for (Lists::Item i = L->items; i != nullptr; i = i->next)
        if (auto* it = AS<ItemDesc*>(i)) i->sel = it->iniSel;
      Gadgets::Update(L);
    }
  }
}

Form CurForm(Objects::Object obj) {
  // Climbs from the given object through its dlink chain. In each text on the way it looks for a
  // form that lists the control now executing, so several forms on one page are told apart.
  for (; obj != nullptr; obj = obj->dlink) {
    Texts::Text T = GetText(obj);
    if (T == nullptr) continue;
    Texts::Finder Fd;
    Texts::OpenFinder(Fd, T, 0);
    Objects::Object o = nullptr;
    Texts::FindObj(Fd, o);
    while (o != nullptr) {
      if (auto* F = AS<Form>(o); F != nullptr && Lists(F->objs, Gadgets::executorObj)) return F;
      Texts::FindObj(Fd, o);
    }
  }
  return nullptr;
}

void MapCoord(Objects::Object obj, INTEGER& x, INTEGER& y) {
  Display::LocateMsg L{};
  L.X = Tavlin::Mouse.X;
  L.Y = Tavlin::Mouse.Y;
  L.F = nullptr;
  L.loc = nullptr;
  L.res = -1;
  Display::Broadcast(L);
  if (L.loc == obj && obj != nullptr) {
    x = L.u;
    // The locate message counts v upwards, the server expects y downwards. When the mouse is not
    // over obj the answer is 0, 0.
    y = static_cast<INTEGER>(-L.v);
  } else {
    x = 0;
    y = 0;
  }
}

CHAR HexDigit(INTEGER n) { return static_cast<CHAR>(n < 10 ? '0' + n : 'A' + n - 10); }

void ComposeQuery(Form form, Objects::Object sender, Texts::Text& T) {
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  for (HTTPDocs0::ObjList l = form != nullptr ? form->objs : nullptr; l != nullptr; l = l->next) {
    Objects::Object obj = l->obj;
    char name[formNameLen];
    Gadgets::GetObjName(obj, name);
    if (name[0] == 0 || name[0] == '@') continue;
    // An object may have more than one of these attributes, so the most telling is tried first and
    // just one pair function runs.
    if (HasA(obj, "FormElem")) ElementPairs(obj, sender, name);
    else if (HasA(obj, "YesVal")) ButtonPair(obj, sender, name);
    else if (HasA(obj, "Value")) ValuePair(obj, name);
  }
  Texts::Append(T, Wr.buf);
  // Drops the "&" behind the last pair; a form without fields to send gives an empty text.
  if (T->len > 0) Texts::Delete(T, T->len - 1, T->len);
}

namespace {

// Puts a variable back on every way out of a scope.
template <typename T>
class Restore {
 public:
  explicit Restore(T& var) : var_(var), old_(var) {}
  ~Restore() { var_ = old_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& var_;
  T old_;
};

// A text holding what Wq collected.
Texts::Text OneLine() {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, Wq.buf);
  return T;
}

// Opens the mail address of key as a document and appends the query to it.
void MailTo(LONGINT key, Texts::Text T) {
  auto* C = new HTTPDocs0::ContextDesc();
  C->old = HyperDocs::NodeByDoc(Desktops::CurDoc(Gadgets::context));
  Documents::Document D = nullptr;
  {
    // The opened document finds out through the context where it was called from. The old one is
    // put back at the end of this block, before the query is added.
    Restore<HyperDocs::Context> keep(HyperDocs::context);
    HyperDocs::context = C;
    char url[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(key, url);
    D = Documents::Open(url);
  }
  if (D != nullptr && D->dsc != nullptr) {
    if (auto* G = AS<TextGadgets::Frame>(D->dsc); G != nullptr && T != nullptr && G->text != nullptr) {
      Texts::Writer W;
      Texts::OpenWriter(W);
      // Line ends are put before and after the query, to set it off from what the mail document
      // already holds.
      Texts::WriteLn(W);
      Texts::Insert(T, 0, W.buf);
      Texts::WriteLn(W);
      Texts::Append(T, W.buf);
      auto* B = new Texts::BufDesc();
      Texts::OpenBuf(B);
      Texts::Save(T, 0, T->len, B);
      Texts::Append(G->text, B);
    }
    Desktops::ShowDoc(D);
  } else if (T != nullptr) {
    TextDocs::ShowText("mailto query", T, HyperDocs::docW, HyperDocs::docH);
  }
}

}  // namespace

void SubmitQuery() {
  Objects::Object s = Gadgets::executorObj;
  // Both attributes mark a control that can submit; the form is found by way of the text that
  // holds it.
  if (s == nullptr || !HasA(s, "Query") || !HasA(s, "Method")) return;
  Form form = CurForm(Gadgets::context);
  if (form == nullptr) return;
  LONGINT key = HyperDocs::noKey;
  if (Objects::Object action = FindFormObj(form, "@ACTION")) Attributes::GetInt(action, "Value", key);
  char kind[queryKindLen], method[queryKindLen];
  Attributes::GetString(s, "Query", kind);
  Texts::Text T = nullptr;
  // Whether what is cached for the key is dropped before the request.
  bool fresh = true;
  if (STREQ(kind, "ISINDEX")) {
    char words[searchLen] = {};
    if (Objects::Object q = FindFormObj(form, "QUERY")) Attributes::GetString(q, "Value", words);
    EscapeString(Wq, words);
    T = OneLine();
    COPY("GET", method);
  } else if (STREQ(kind, "ISMAP")) {
    LONGINT mapKey = HyperDocs::noKey;
    const bool hasMap = HasA(s, "UseMapKey");
    if (hasMap) Attributes::GetInt(s, "UseMapKey", mapKey);
    // A picture with a map key of its own is followed like a plain link: no coordinates are sent,
    // and a cached page may be used.
    if (hasMap && mapKey != HyperDocs::noKey) {
      key = mapKey;
      fresh = false;
    } else {
      INTEGER x = 0, y = 0;
      MapCoord(s, x, y);
      Texts::WriteInt(Wq, x, 0);
      Texts::Write(Wq, ',');
      Texts::WriteInt(Wq, y, 0);
      T = OneLine();
      fresh = !hasMap;
    }
    COPY("GET", method);
  } else if (STREQ(kind, "FORM")) {
    ComposeQuery(form, s, T);
    Attributes::GetString(s, "Method", method);
  } else {
    TagSupport::Log("unknown query type ", kind);
    return;
  }
  if (STREQ(method, "GET") || STREQ(method, "POST")) {
    auto* C = new HTTPDocs0::ContextDesc();
    C->query = T;
    COPY(method, C->method);
    if (fresh) {
      // The query is not part of the key, so a cached answer to an earlier query would otherwise
      // be taken for this one.
      HyperDocs::CacheDoc(key, nullptr);
      HyperDocs::CacheText(key, nullptr);
    }
    HyperDocs::FollowKeyLink(C, key);
  } else if (STREQ(method, "Authorization")) {
    auto* C = new HTTPDocs0::ContextDesc();
    // The page is asked for again, this time with the name and password from the form's fields.
    COPY("GET", C->method);
    if (Objects::Object u = FindFormObj(form, "Username")) Attributes::GetString(u, "Value", C->user);
    if (Objects::Object p = FindFormObj(form, "Password")) Attributes::GetString(p, "Value", C->password);
    HyperDocs::FollowKeyLink(C, key);
  } else if (STREQ(method, "MAILTO")) {
    MailTo(key, T);
  } else {
    TagSupport::Log("unknown query method ", method);
  }
}

void Reset() { ResetValues(CurForm(Gadgets::context)); }

void ExecNext() {
  Texts::Text T = GetText(Gadgets::context);
  Objects::Object me = Gadgets::executorObj;
  if (T == nullptr || me == nullptr) return;
  Texts::Finder Fd;
  Texts::OpenFinder(Fd, T, 0);
  Objects::Object o = nullptr;
  Texts::FindObj(Fd, o);
  // Runs the command of the first control that stands behind the executing one in the text;
  // without one nothing happens.
  bool passed = false;
  while (o != nullptr) {
    if (passed && IS<TextGadgets::ControlDesc>(*o)) {
      Gadgets::ExecuteAttr(o, "Cmd", Gadgets::context, nullptr, nullptr);
      return;
    }
    if (o == me) passed = true;
    Texts::FindObj(Fd, o);
  }
}

void ISINDEX(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  LONGINT key = page->base != nullptr ? page->base->key : HyperDocs::noKey;
  char prompt[promptLen];
  COPY(defaultPrompt, prompt);
  NewForm();
  auto* form = AS<Form>(Objects::NewObj);
  char name[attrNameLen];
  while (NextAttr(S, name)) {
    if (STREQ(name, "PROMPT")) COPY(S.value, prompt);
    else if (STREQ(name, "HREF")) key = HyperDocs::BuildKey(page->base, S.value);
  }
  // The form itself must stand in the text, as CurForm searches there for it when the query is
  // sent.
  WriteObj(page, form);
  HorzRule(page, dispW, 1);
  Texts::WriteString(page->W, prompt);
  // Belongs to the form but is not written into the text, so it is not seen.
  AddFormObj(page, form, NewActionModel(key), "", false, false);
  Objects::Object field = Gadgets::CreateObject("TextFields.NewTextField");
  AddFormObj(page, form, field, "QUERY", false, true);
  if (Objects::Object b = Gadgets::CreateObject("BasicGadgets.NewButton")) {
    if (auto* B = AS<Display::Frame>(b); B != nullptr) {
      if (auto* Fld = AS<Display::Frame>(field)) B->H = Fld->H;
      // Wide enough for its caption, as the buttons of forms are.
      INTEGER w = 0, h = 0, dsr = 0;
      Display3::StringSize("Search", Fonts::Default, w, h, dsr);
      if (w + 7 >= B->W) B->W = static_cast<INTEGER>(w + 8);
    }
    Attributes::SetString(b, "Query", "ISINDEX");
    Attributes::SetString(b, "Method", "GET");
    Attributes::SetString(b, "Caption", "Search");
    Attributes::SetString(b, "Cmd", "HTMLDocs.SubmitQuery");
    AddFormObj(page, form, b, "", false, true);
  }
  HorzRule(page, dispW, 1);
}

// ===========================================================================

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Texts::Body();
  Strings::Body();
  TextStreams::Body();
  Tavlin::Body();
  Fonts::Body();
  Display::Body();
  Display3::Body();
  Gadgets::Body();
  Documents::Body();
  Desktops::Body();
  TextGadgets::Body();
  TextDocs::Body();
  HyperDocs::Body();
  HTTPDocs0::Body();
  Texts::OpenWriter(Wr);
  Texts::OpenWriter(Wq);
  for (auto& e : entities) e[0] = 0;
  for (auto& c : entityEncoding) c = 0;
  searchAttr[0] = 0;
  // Zeroed to the end, as GreekGlyph looks at more places than the two strings fill.
  std::memset(GreekTab, 0, sizeof GreekTab);
  COPY(kGreek1, GreekTab);
  APPEND(kGreek2, GreekTab);
  InitEntities();
  mono = Fonts::This("Courier10.Scn.Fnt");
  bullets[0].fnt = bullets[1].fnt = Fonts::This("Default10.Scn.Fnt");
  bullets[0].ch = evenBullet;
  bullets[1].ch = oddBullet;
  imgs = true;
  extTags = newTag = nullptr;
  pages = nullptr;
  // Has to follow Display::Body. InitTabs, the rules and the choice of font sizes depend on it.
  dispW = INTEGER(Display::Width);
  Check();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Locate", &Locate},       {"ExecAttrs", &ExecAttrs},
                                   {"Stop", &Stop},           {"InitEntities", &InitEntities},
                                   {"Show", &Show},           {"ShowHTML", &ShowHTML},
                                   {"SetImages", &SetImages}, {"Check", &Check},
                                   {"NewDoc", &NewDoc},       {"NewForm", &NewForm},
                                   {"SubmitQuery", &SubmitQuery}, {"Reset", &Reset},
                                   {"ExecNext", &ExecNext}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // The commands that leave a new object in Objects::NewObj. A new one must be entered both here
  // and in the table of Commands.
  static const char* const generators[] = {"NewDoc", "NewForm"};
  return GeneratorLookup(name, generators);
}

}  // namespace HTMLDocs
