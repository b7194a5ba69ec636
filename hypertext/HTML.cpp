#include "hypertext/HTML.hpp"

#include <algorithm>

#include "kernel/Fonts.hpp"
#include "kernel/Objects.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"

namespace HTML {

Files::Rider out;
CHAR sep;
BOOLEAN italic;

namespace {

bool done;

constexpr CHAR CR = 0x0D, LF = 0x0A, TAB = 0x09;
constexpr BYTE titleColor = 1, linkColor = 3;
constexpr int nameMax = 63;                      // the longest file name
constexpr const char* tempName = "Temp.HTML.tmp";
constexpr INTEGER showW = 400, showH = 200;
constexpr LONGINT runLen = 1024;  // characters of one looks read at a time

// What S, C and L wrote, on its way to out.
constexpr int pendingLen = 4096;
LARGE_STATIC char waiting[pendingLen];
int pending = 0;

void Flush() {
  Files::WriteBytes(out, waiting, pending);
  pending = 0;
}

// Writes n characters to the page.
void Put(const char* s, LONGINT n) {
  if (pending + n > pendingLen) Flush();
  if (n > pendingLen) {
    Files::WriteBytes(out, s, n);
    return;
  }
  for (LONGINT i = 0; i < n; ++i) waiting[pending + i] = s[i];
  pending += static_cast<int>(n);
}

// The command L: a line end, written at once.
void LineEnd() {
  L();
  Flush();
}

// After a link whose URL ran past its paragraph (an unterminated "{"), where
// the page goes on; -1 otherwise.
LONGINT consumed = -1;

void WriteParaFrom(Texts::Reader R, Texts::Text T, LONGINT beg, LONGINT end);
void WriteStretchFrom(Texts::Reader& R, Texts::Text T, LONGINT beg, LONGINT end);

// The name of the font a library stands for; empty for none.
const char* FontName(Objects::Library lib) { return lib != nullptr ? lib->name : ""; }

// The entity of a letter of the system's character set, or nullptr.
const char* Entity(CHAR ch) {
  switch (ORD(ch)) {
    case 0x83: return "&auml;";
    case 0x84: return "&ouml;";
    case 0x85: return "&uuml;";
    case 0x80: return "&Auml;";
    case 0x81: return "&Ouml;";
    case 0x82: return "&Uuml;";
    case 0x90: return "&eacute;";
    case 0x8C: return "&egrave;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    default: return nullptr;
  }
}

// Opens or closes italics where the font changes to lib.
void FontChange(Objects::Library lib) {
  if (MatchFont(FontName(lib), "12i")) {
    if (!italic) {
      S("<I>");
      italic = true;
    }
  } else if (italic) {
    S("</I>");
    italic = false;
  }
}

// A URL inside a double-quoted attribute.
void WriteURL(const char* url) {
  for (const char* p = url; *p != 0; ++p) {
    const CHAR ch = static_cast<CHAR>(*p);
    if (ch == '<' || ch == '>' || ch == '&' || ch == '"') S(Entity(ch));
    else C(ch);
  }
}

// Reads the URL after the "{" at pos: up to the next "}" or the end of the
// text, the first urlLen - 1 characters kept. Answers where the text goes on.
// R stands after the brace, and is left where the text goes on.
LONGINT ReadURLFrom(Texts::Reader& R, Texts::Text T, LONGINT pos, char* url) {
  LONGINT p = pos + 1;
  int n = 0;
  CHAR ch = 0;
  while (p < T->len) {
    Texts::Read(R, ch);
    ++p;
    if (ch == '}') break;
    if (n < urlLen - 1) url[n++] = static_cast<char>(ch);
  }
  url[n] = 0;
  return p;
}

// The title paragraph's prefix of T, empty when its first paragraph is no
// title or names none.
void TitlePrefix(Texts::Text T, char* prefix, int cap) {
  prefix[0] = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  LONGINT beg = 0, end = 0;
  SHORTINT kind = none;
  GetPara(R, beg, end, kind);
  if (kind == title) GetPrefix(T, beg, end, prefix, cap);
}

// The block a kind of paragraph stands in: the list, the preformatted text
// or none.
SHORTINT BlockOf(SHORTINT kind) { return kind == item || kind == pre ? kind : none; }

void CloseBlock(SHORTINT block) {
  if (block == item) S("</UL>");
  else if (block == pre) S("</PRE>");
  else return;
  L();
}

void OpenBlock(SHORTINT block) {
  if (block == item) {
    S("<UL>");
    L();
  } else if (block == pre) {
    S("<PRE>");
  }
}

// One body paragraph of kind k after one of kind p.
void WriteBody(Texts::Text T, const Texts::Reader& atBeg, LONGINT beg, LONGINT end, SHORTINT k,
               SHORTINT p) {
  if (BlockOf(k) != BlockOf(p)) {
    CloseBlock(BlockOf(p));
    OpenBlock(BlockOf(k));
  }
  if (p == normal && k == normal) {
    S("<P>");
    L();
  }
  bool empty = false;
  switch (k) {
    case heading:
      S("<H2>");
      WriteParaFrom(atBeg, T, beg, end);
      S("</H2>");
      break;
    case item: {
      S("<LI>");
      empty = beg + 1 >= end;
      Texts::Reader after = atBeg;
      CHAR star = 0;
      if (!empty) Texts::Read(after, star);
      WriteParaFrom(after, T, beg + 1, end);
      break;
    }
    case rule: S("<HR>"); break;
    case pre:
      WriteParaFrom(atBeg, T, beg, end);
      C(CR);
      break;
    default: WriteParaFrom(atBeg, T, beg, end); break;
  }
  if (!empty) L();
}

// Writes the page of T into a new file of the given name, which is
// registered only once it is complete; the old file of that name becomes
// "<name>.Bak" then when the name leaves room for it. Answers the new file,
// nullptr when it could not be made or registered; len is its length.
Files::File WritePage(Texts::Text T, const char* name, bool& backup, LONGINT& len) {
  Files::File f = Files::New(name);
  if (f == nullptr) return nullptr;
  Files::Set(out, f, 0);
  char prefix[prefixLen];
  ConvertText(T, 0, prefix, sizeof prefix);
  backup = LEN0(name, nameMax + 1) + 4 <= nameMax;
  if (backup) {
    char bak[nameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  len = Files::Length(f);
  Files::Register(f);
  Files::Close(f);
  return f->registered ? f : nullptr;
}

void CompileText(Texts::Text T) {
  if (T == nullptr || T->len == 0) {
    Out::Ln();
    return;
  }
  char name[prefixLen];
  TitlePrefix(T, name, sizeof name);
  if (name[0] == 0) {
    Out::String("no destination file name in text");
    Out::Ln();
    return;
  }
  Out::String(name);
  bool backup = true;
  LONGINT len = 0;
  if (WritePage(T, name, backup, len) == nullptr) {
    Out::String(" failed");
  } else {
    Out::Int(len, 10);
    if (!backup) Out::String(" without backup");
  }
  Out::Ln();
}

// A text file by name; nullptr when it is missing or empty.
Texts::Text FileText(const char* name) {
  auto* T = new Texts::TextDesc();
  Texts::Open(T, name);
  return T->len > 0 ? T : nullptr;
}

// The text Show converts, from the parameter "*", "^" or "@".
bool ShowSource(Texts::Text& T, LONGINT& beg) {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return false;
  beg = 0;
  if (Params::IsChar(S, Params::marked)) {
    T = Tavlin::MarkedText();
    return T != nullptr;
  }
  LONGINT selEnd = 0;
  if (Params::IsChar(S, Params::selected)) {
    if (!Params::Selection(T, beg, selEnd)) return false;
    Texts::Scanner N;
    Texts::OpenScanner(N, T, beg);
    Texts::Scan(N);
    if (N.class_ == Texts::Name) {
      T = FileText(N.s);
      beg = 0;
    }
    return T != nullptr;
  }
  if (Params::IsChar(S, '@')) return Params::Selection(T, beg, selEnd);
  return false;
}

}  // namespace

void S(const char* s) {
  for (; *s != 0; ++s) C(*s);
}

void C(CHAR ch) {
  if (pending == pendingLen) Flush();
  waiting[pending++] = ch;
}

void L() { C(sep); }

BOOLEAN MatchFont(const char* name, const char* pattern) {
  int i = 0;
  while (name[i] != 0 && (name[i] < '0' || name[i] > '9')) ++i;
  if (name[i] == 0) return pattern[0] == 0;
  for (int j = 0;; ++i, ++j) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      if (c != pattern[j]) return false;
    } else {
      return c == pattern[j];
    }
  }
}

namespace {

// GetPara, leaving in atBeg (when given) a copy of the reader standing at
// the paragraph's beginning, where one opened there would stand.
void NextPara(Texts::Reader& R, LONGINT& beg, LONGINT& end, SHORTINT& kind, Texts::Reader* atBeg) {
  const LONGINT len = R.text != nullptr ? R.text->len : 0;
  LONGINT pos = R.text != nullptr ? Texts::Pos(R) : 0;
  LONGINT lineStart = pos;
  Texts::Reader atLine = R, atChar = R;
  CHAR ch = 0;
  kind = none;
  beg = end = len;
  bool found = false;
  while (pos < len) {
    if (atBeg != nullptr) atChar = R;
    Texts::Read(R, ch);
    ++pos;
    if (ORD(ch) > ' ') {
      found = true;
      break;
    }
    if (ch == CR) {
      lineStart = pos;
      if (atBeg != nullptr) atLine = R;
    }
  }
  if (!found) return;
  beg = pos - 1;
  const char* font = FontName(R.lib);
  if (R.col == titleColor) kind = title;
  else if (MatchFont(font, "12b")) kind = heading;
  else if (MatchFont(font, "10.")) kind = pre;
  else if (ch == '*') kind = item;
  else if (ch == '-') kind = rule;
  else kind = normal;
  if (kind == pre) beg = lineStart;
  if (atBeg != nullptr) *atBeg = kind == pre ? atLine : atChar;
  // The paragraph ends at the CR that an empty line (blanks and tabs at
  // most) or the end of the text follows.
  end = len;
  while (pos < len) {
    Texts::Read(R, ch);
    ++pos;
    if (ch != CR) continue;
    const LONGINT cr = pos - 1;
    bool more = false;
    while (pos < len) {
      Texts::Read(R, ch);
      ++pos;
      if (ch != ' ' && ch != TAB) {
        more = true;
        break;
      }
    }
    if (!more || ch == CR) {
      end = cr;
      return;
    }
  }
}

}  // namespace

void GetPara(Texts::Reader& R, LONGINT& beg, LONGINT& end, SHORTINT& kind) {
  NextPara(R, beg, end, kind, nullptr);
}

void GetPrefix(Texts::Text T, LONGINT& beg, LONGINT end, char* prefix, int cap) {
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  int n = 0;
  for (LONGINT p = beg; p < end; ++p) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (ch == ':') {
      prefix[n] = 0;
      beg = p + 1;
      return;
    }
    if (ORD(ch) > ' ' && n < cap - 1) prefix[n++] = static_cast<char>(ch);
  }
  prefix[0] = 0;
}

void WritePara(Texts::Text T, LONGINT beg, LONGINT end) {
  if (beg >= end) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  WriteParaFrom(R, T, beg, end);
}

namespace {

// WritePara with R standing at beg. A stretch is written from a copy of the
// reader taken where the stretch begins, and a link's URL is read on from
// the reader that found its brace: a reader copied stands where one opened
// there would.
void WriteParaFrom(Texts::Reader R, Texts::Text T, LONGINT beg, LONGINT end) {
  if (beg >= end) return;
  Texts::Reader atStart = R;
  CHAR buf[runLen];
  LONGINT start = beg, p = beg;
  bool blue = false;
  while (p < end) {
    const Texts::Reader atRun = R;
    const LONGINT n = Texts::ReadRun(R, buf, std::min<LONGINT>(runLen, end - p));
    if (n <= 0) break;
    const bool isBlue = R.col == linkColor;
    if (isBlue != blue) {
      WriteStretchFrom(atStart, T, start, p);
      start = p;
      atStart = atRun;
      blue = isBlue;
    }
    LONGINT k = 0;
    while (isBlue && k < n && buf[k] != '{') ++k;
    if (!isBlue || k == n) {
      p += n;
      continue;
    }
    // Blue text and a blue {URL}: a link. The run lies in one piece, so the
    // k + 1 characters up to the brace are read in one go.
    char url[urlLen];
    Texts::Reader U = atRun;
    CHAR skip[runLen];
    Texts::ReadRun(U, skip, k + 1);
    const LONGINT next = ReadURLFrom(U, T, p + k, url);
    S("<A HREF=\"");
    WriteURL(url);
    S("\">");
    WriteStretchFrom(atStart, T, start, p + k);
    S("</A>");
    if (next > end) {
      consumed = next;
      return;
    }
    p = start = next;
    blue = false;
    R = U;
    atStart = R;
  }
  WriteStretchFrom(atStart, T, start, end);
}

}  // namespace

void WriteStretch(Texts::Text T, LONGINT beg, LONGINT end) {
  if (beg >= end) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  WriteStretchFrom(R, T, beg, end);
}

namespace {

// WriteStretch with R standing at beg.
void WriteStretchFrom(Texts::Reader& R, Texts::Text T, LONGINT beg, LONGINT end) {
  if (beg >= end) return;
  CHAR buf[runLen];
  char plain[runLen];
  Objects::Library cur = nullptr;
  for (LONGINT p = beg; p < end;) {
    const LONGINT n = Texts::ReadRun(R, buf, std::min<LONGINT>(runLen, end - p));
    if (n <= 0) break;
    // Italics open or close where the font changes after a character.
    if (p > beg && R.lib != cur) FontChange(R.lib);
    cur = R.lib;
    LONGINT m = 0;  // plain characters waiting in plain
    for (LONGINT i = 0; i < n; ++i) {
      const CHAR ch = buf[i];
      const char* e = Entity(ch);
      if (e == nullptr && ch != CR) {
        if (ORD(ch) >= ' ' || ch == TAB) plain[m++] = ch;
        continue;
      }
      Put(plain, m);
      m = 0;
      if (e != nullptr) {
        S(e);
      } else {
        C(' ');
        L();
      }
    }
    Put(plain, m);
    p += n;
  }
  if (end < T->len) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (R.lib != cur) FontChange(R.lib);
  }
}

}  // namespace

void ConvertText(Texts::Text T, LONGINT beg, char* prefix, int cap) {
  italic = false;
  consumed = -1;
  prefix[0] = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  Texts::Reader atBeg = R;
  LONGINT pb = 0, pe = 0;
  SHORTINT kind = none;
  NextPara(R, pb, pe, kind, &atBeg);
  S("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">");
  L();
  S("<HTML>");
  L();
  S("<HEAD>");
  L();
  S("<TITLE>");
  if (kind == title) {
    LONGINT titleBeg = pb;
    GetPrefix(T, pb, pe, prefix, cap);
    if (pb == titleBeg) WriteParaFrom(atBeg, T, pb, pe);
    else WritePara(T, pb, pe);
    NextPara(R, pb, pe, kind, &atBeg);
  } else {
    S("Untitled");
  }
  S("</TITLE>");
  L();
  S("</HEAD>");
  S("<BODY>");
  SHORTINT prev = none;
  while (kind != none) {
    if (kind == title) kind = normal;  // only the first paragraph is the title
    WriteBody(T, atBeg, pb, pe, kind, prev);
    prev = kind;
    if (consumed > pe) {
      Texts::OpenReader(R, T, consumed);
      consumed = -1;
    }
    NextPara(R, pb, pe, kind, &atBeg);
  }
  CloseBlock(BlockOf(prev));
  S("</BODY>");
  L();
  S("</HTML>");
  L();
  Flush();
}

void Show() {
  sep = CR;
  Texts::Text T = nullptr;
  LONGINT beg = 0;
  if (!ShowSource(T, beg) || T == nullptr) return;
  Files::File f = Files::New(tempName);
  if (f == nullptr) return;
  Files::Set(out, f, 0);
  char prefix[prefixLen];
  ConvertText(T, beg, prefix, sizeof prefix);
  Files::Register(f);
  Files::Close(f);
  auto* page = new Texts::TextDesc();
  Texts::Open(page, tempName);
  if (Tavlin::OpenText != nullptr) Tavlin::OpenText(prefix, page, showW, showH);
}

void Compile() {
  sep = LF;
  Out::String("HTML.Compile");
  Out::Ln();
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return;
  if (Params::IsChar(S, Params::marked)) {
    Texts::Text T = Tavlin::MarkedText();
    if (T != nullptr) CompileText(T);
    return;
  }
  if (Params::IsChar(S, Params::selected) && !Params::FromSelection(S, end)) return;
  while (S.class_ == Texts::Name && Params::NameStart(S) < end) {
    char name[prefixLen];
    COPY(S.s, name);
    Out::String(name);
    Out::String(" => ");
    auto* T = new Texts::TextDesc();
    Texts::Open(T, name);
    CompileText(T);
    if (S.eot) break;
    Texts::Scan(S);
  }
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Objects::Body();
  Texts::Body();
  Tavlin::Body();
  Fonts::Body();
  Out::Body();
  sep = CR;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Show", &Show}, {"Compile", &Compile}, {"L", &LineEnd}};
  return CommandLookup(name, &Body, table);
}

}  // namespace HTML
