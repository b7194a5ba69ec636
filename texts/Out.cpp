#include "texts/Out.hpp"

#include "texts/Report.hpp"

namespace Out {

Texts::Writer W;
Texts::Text T;

namespace {

bool done;
bool own;  // T is the text made by Open, not the log

// Appends what W holds to the output text. While there is no log yet the
// characters wait in W's buffer.
void Flush() {
  if (own) {
    Texts::Append(T, W.buf);
  } else {
    T = Tavlin::Log;
    Report::ToLog(W);
  }
}

}  // namespace

void Open() {
  if (!own) {
    Texts::New();
    T = static_cast<Texts::Text>(Objects::NewObj);
    own = true;
  }
  if (Tavlin::OpenText != nullptr) Tavlin::OpenText("Out.Text", T, 400, 200);
}

void Char(CHAR ch) {
  Texts::Write(W, ch);
  Flush();
}

void String(const char* s) {
  Texts::WriteString(W, s);
  Flush();
}

void Int(LONGINT x, LONGINT n) {
  Texts::WriteInt(W, x, n);
  Flush();
}

void Real(REAL x, INTEGER n) {
  Texts::WriteReal(W, x, n);
  Flush();
}

void LongReal(LONGREAL x, INTEGER n) {
  Texts::WriteLongReal(W, x, n);
  Flush();
}

void Ln() {
  Texts::WriteLn(W);
  Flush();
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  own = false;
  T = Tavlin::Log;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Open", &Open}, {"Ln", &Ln}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Out
