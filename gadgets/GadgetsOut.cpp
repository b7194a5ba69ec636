/*
 * Collects formatted output in a writer and delivers it to one target: a text, a string attribute
 * of an object, or the log. Open chooses the target, the writing procedures fill w, and Append or
 * Ln moves the collected output there. Either text or outobj is set, never both; when both are
 * null, Append and Clear report that nothing is open.
 */
#include "gadgets/GadgetsOut.hpp"
#include "texts/Report.hpp"

#include "gadgets/Gadgets.hpp"
#include "texts/Attributes.hpp"
#include "texts/Tavlin.hpp"

namespace GadgetsOut {

Texts::Writer w;
Objects::Object outobj;
char outattr[32];
Texts::Text text;
Texts::Text temp;

namespace {

bool done;
Texts::Writer lw;  // reports in the log

void Report(const char* a, const char* b, const char* c = "") {
  Texts::WriteString(lw, a);
  Texts::WriteString(lw, b);
  Texts::WriteString(lw, c);
  Texts::WriteLn(lw);
  // When the log does not take the line, the buffer is emptied so that the next report does not
  // start with it.
  if (!Report::ToLog(lw)) Texts::OpenBuf(lw.buf);
}

void NoOutput() {
  text = nullptr;
  outobj = nullptr;
  outattr[0] = 0;
}

// Sets the attribute as a string, then announces the change so that views of the object can follow
// it.
void SetValue(const char* value) {
  Objects::AttrMsg M{};
  Objects::Stamp(M);
  M.id = Objects::set;
  COPY(outattr, M.name);
  M.class_ = Objects::String;
  COPY(value, M.s);
  M.res = -1;
  if (outobj->handle != nullptr) outobj->handle(outobj, M);
  Gadgets::Update(outobj);
}

}  // namespace

void Open(const char* name) {
  // The old target is dropped first, so after a failed Open nothing is written to the previous
  // one.
  NoOutput();
  if (name == nullptr || name[0] == 0) {
    text = Tavlin::Log;
    return;
  }
  char obj[64], attr[32];
  int n = 0;
  const char* p = name;
  while (*p != 0 && *p != '.') {
    if (n < 63) obj[n++] = *p;
    ++p;
  }
  obj[n] = 0;
  attr[0] = 0;
  if (*p == '.') COPY(p + 1, attr);
  Objects::Object o = Gadgets::FindObj(Gadgets::context, obj);
  if (o == nullptr || o->handle == nullptr) {
    Report("GadgetsOut.Open: ", obj, " not found");
    return;
  }
  // Without an attribute name, a text linked as Model takes precedence; otherwise the attribute
  // Value is used.
  if (attr[0] == 0) {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("Model", L.name);
    L.res = -1;
    L.obj = nullptr;
    o->handle(o, L);
    if (auto* T = AS<Texts::Text>(L.obj)) {
      text = T;
      return;
    }
    COPY("Value", attr);
  }
  // The attribute is read once to prove that it holds a string, the class SetValue later sends.
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(attr, M.name);
  M.res = -1;
  M.class_ = Objects::Inval;
  o->handle(o, M);
  if (M.res != 0 || M.class_ != Objects::String) {
    Report("GadgetsOut.Open: ", name, " is not a string attribute");
    return;
  }
  outobj = o;
  COPY(attr, outattr);
}

void Char(CHAR ch) { Texts::Write(w, ch); }
void String(const char* s) { Texts::WriteString(w, s); }
void Int(LONGINT x, LONGINT n) { Texts::WriteInt(w, x, n); }
void IntHex(LONGINT x) { Texts::WriteHex(w, x); }
void Real(REAL x, LONGINT n) { Texts::WriteReal(w, x, n); }
void RealFix(REAL x, LONGINT n, LONGINT f, LONGINT E) { Texts::WriteRealFix(w, x, n, f, E); }
void RealHex(REAL x) { Texts::WriteRealHex(w, x); }
void LongReal(LONGREAL x, LONGINT n) { Texts::WriteLongReal(w, x, n); }
void LongRealFix(LONGREAL x, LONGINT n, LONGINT f, LONGINT D) { Texts::WriteLongRealFix(w, x, n, f, D); }
void LongRealHex(LONGREAL x) { Texts::WriteLongRealHex(w, x); }
void Date(LONGINT t, LONGINT d) { Texts::WriteDate(w, t, d); }
void Obj(Objects::Object obj) { Texts::WriteObj(w, obj); }

void Append() {
  if (text != nullptr) {
    Texts::Append(text, w.buf);
  } else if (outobj != nullptr) {
    // An attribute takes a string, so the output passes through temp. Emptying temp afterwards
    // makes the next Append replace the value instead of extending it.
    Texts::Append(temp, w.buf);
    char value[64];
    Attributes::TxtToStr(temp, value);
    Texts::Delete(temp, 0, temp->len);
    SetValue(value);
  } else {
    Report("GadgetsOut: nothing opened for output", "");
  }
}

void Ln() {
  // A line end is written for texts alone; for an attribute Ln is the same as Append.
  if (text != nullptr) Texts::WriteLn(w);
  Append();
}

void Clear() {
  if (text != nullptr) {
    Texts::Delete(text, 0, text->len);
  } else if (outobj != nullptr) {
    SetValue("");
  } else {
    Report("GadgetsOut: nothing opened for output", "");
  }
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  Attributes::Body();
  Gadgets::Body();
  Texts::OpenWriter(w);
  Texts::OpenWriter(lw);
  outattr[0] = 0;
  outobj = nullptr;
  text = nullptr;
  // This scratch text must exist before Append can serve an attribute.
  temp = new Texts::TextDesc();
  Texts::Open(temp, "");
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Append", &Append}, {"Ln", &Ln}, {"Clear", &Clear}};
  return CommandLookup(name, &Body, table);
}

}  // namespace GadgetsOut
