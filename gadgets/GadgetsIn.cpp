/*
 * Reads typed values one token at a time from a single shared scanner. Open builds a temporary
 * text from the attribute values of named objects, while OpenPar sets the scanner on the parameter
 * text, the selection or the marked text. A read that meets a token of the wrong class clears
 * done, and from then on reads give zero, false or an empty string until the next successful
 * opening. A command therefore opens once, reads in order and checks Done at the end.
 */
#include "gadgets/GadgetsIn.hpp"

#include "gadgets/Gadgets.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"

namespace GadgetsIn {

Texts::Scanner s;
Texts::Writer w;
BOOLEAN done;

namespace {

bool bodyDone;

// The value of attribute attr of the object named obj in the context, as
// text; "" when there is none or it is of no known class.
void ValueText(const char* obj, const char* attr, char* t, int cap) {
  // Emptied first, so that each early return below leaves a valid empty string.
  t[0] = 0;
  Objects::Object o = Gadgets::FindObj(Gadgets::context, obj);
  if (o == nullptr || o->handle == nullptr) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(attr, M.name);
  // A handler that does not know the attribute leaves res at -1, and the value then stays empty.
  M.res = -1;
  M.class_ = Objects::Inval;
  o->handle(o, M);
  if (M.res != 0) return;
  switch (M.class_) {
    case Objects::String: COPY(M.s, t, cap); break;
    case Objects::Int: Strings::IntToStr(M.i, t, cap); break;
    case Objects::Real: Strings::RealToStr(M.x, t, cap); break;
    case Objects::LongReal: Strings::RealToStr(M.y, t, cap); break;
    case Objects::Char:
      if (cap > 1) {
        t[0] = M.c;
        t[1] = 0;
      }
      break;
    case Objects::Bool: Strings::BoolToStr(M.b, t, cap); break;
    default: break;
  }
}

// Writes a value so that it reads back as one token.
void WriteValue(const char* t) {
  // A value without blanks goes out bare, so 12 can be scanned as a number; an empty one, or one
  // like New York, is quoted to stay one token and keep later values in their places.
  bool plain = t[0] != 0 && t[0] != 0x09;
  for (int i = 0; t[i] != 0 && plain; ++i) plain = t[i] != ' ' && t[i] != 0x09;
  if (plain) {
    Texts::WriteString(w, t);
  } else {
    Texts::Write(w, '"');
    Texts::WriteString(w, t);
    Texts::Write(w, '"');
  }
  Texts::Write(w, ' ');
}

// Scans the next token when every read so far succeeded.
bool Next() {
  if (!done) return false;
  Texts::Scan(s);
  return true;
}

}  // namespace

// Names are separated by commas, each with an optional attribute after a dot: "Size.Caption,Width"
// yields the Caption of Size, then the Value of Width. Reads must follow that order.
void Open(const char* names) {
  if (names == nullptr || names[0] == 0) {
    OpenPar();
    return;
  }
  const char* p = names;
  for (;;) {
    char obj[128], attr[32];
    int n = 0;
    while (*p != 0 && *p != ',' && *p != '.') {
      // Surplus characters are skipped rather than stored, so the parse still stops at the right
      // dot or comma.
      if (n < 127) obj[n++] = *p;
      ++p;
    }
    obj[n] = 0;
    n = 0;
    if (*p == '.') {
      ++p;
      while (*p != 0 && *p != ',') {
        if (n < 31) attr[n++] = *p;
        ++p;
      }
    }
    attr[n] = 0;
    if (attr[0] == 0) COPY("Value", attr);
    char t[128];
    ValueText(obj, attr, t, 128);
    WriteValue(t);
    if (*p != ',') break;
    ++p;
  }
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, w.buf);
  Texts::OpenScanner(s, T, 0);
  // Set even when an object was missing; its value went in as an empty quoted token.
  done = true;
}

// Peeks at the first token: ^ selects the selection, * the marked text. Otherwise the scanner is
// reopened at the same position, because the peek consumed a token. Returning early leaves done
// false.
void OpenPar() {
  done = false;
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Texts::OpenScanner(s, P->text, P->pos);
  Texts::Scan(s);
  if (s.class_ == Texts::Char && s.c == '^') {
    Texts::Text text = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(text, beg, end, time);
    if (time < 0 || text == nullptr) return;
    Texts::OpenScanner(s, text, beg);
  } else if (s.class_ == Texts::Char && s.c == '*') {
    Texts::Text text = Tavlin::MarkedText();
    if (text == nullptr) return;
    Texts::OpenScanner(s, text, 0);
  } else {
    Texts::OpenScanner(s, P->text, P->pos);
  }
  done = true;
}

void Char(CHAR& ch) {
  ch = 0;
  if (!done) return;
  // The end is tested before scanning, unlike in Next.
  if (s.eot) {
    done = false;
    return;
  }
  Texts::Scan(s);
  if (s.class_ == Texts::Char) ch = s.c;
  else done = false;
}

void Int(LONGINT& i) {
  i = 0;
  if (!Next()) return;
  if (s.class_ == Texts::Int) i = s.i;
  else done = false;
}

void Real(REAL& x) {
  x = 0;
  if (!Next()) return;
  // Whole numbers are accepted, so 3 gives 3.0; a LongReal token is refused.
  if (s.class_ == Texts::Real) x = s.x;
  else if (s.class_ == Texts::Int) x = static_cast<REAL>(s.i);
  else done = false;
}

void LongReal(LONGREAL& y) {
  y = 0;
  if (!Next()) return;
  if (s.class_ == Texts::LongReal) y = s.y;
  else if (s.class_ == Texts::Real) y = s.x;
  else if (s.class_ == Texts::Int) y = s.i;
  else done = false;
}

void Name(char* str, int cap) {
  if (cap > 0) str[0] = 0;
  if (!Next()) return;
  if (s.class_ == Texts::Name) COPY(s.s, str, cap);
  else done = false;
}

void String(char* str, int cap) {
  if (cap > 0) str[0] = 0;
  if (!Next()) return;
  if (s.class_ == Texts::Name || s.class_ == Texts::String) COPY(s.s, str, cap);
  else done = false;
}

void Boolean(BOOLEAN& b) {
  b = false;
  if (!Next()) return;
  if (s.class_ != Texts::Name && s.class_ != Texts::String) {
    done = false;
    return;
  }
  char t[32];
  COPY(s.s, t);
  // The first letter alone decides: Yes and true give true, No and false give false.
  switch (t[0]) {
    case 'Y': case 'y': case 'T': case 't': b = true; break;
    case 'N': case 'n': case 'F': case 'f': b = false; break;
    default: done = false; break;
  }
}

BOOLEAN Done() { return done; }

void Body() {
  if (bodyDone) return;
  // Set before the other modules start, so a call coming back here returns at once.
  bodyDone = true;
  Texts::Body();
  Tavlin::Body();
  Strings::Body();
  Gadgets::Body();
  s = Texts::Scanner{};
  Texts::OpenWriter(w);
  done = false;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"OpenPar", &OpenPar}};
  return CommandLookup(name, &Body, table);
}

}  // namespace GadgetsIn
