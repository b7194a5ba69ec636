#include "In.hpp"

#include "texts/Tavlin.hpp"

namespace In {

Texts::Scanner S;
BOOLEAN Done;

namespace {

bool done;

// Scans the next item when all items so far were read; false otherwise.
bool Next() {
  if (!Done) return false;
  Texts::Scan(S);
  return true;
}

}  // namespace

void Open() {
  Done = false;
  Tavlin::ParList par = Tavlin::Par;
  if (par == nullptr || par->text == nullptr) return;
  Texts::OpenScanner(S, par->text, par->pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Char && S.c == '^') {
    Texts::Text text = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(text, beg, end, time);
    if (time < 0 || text == nullptr) return;
    Texts::OpenScanner(S, text, beg);
  } else if (S.class_ == Texts::Char && S.c == '*') {
    Texts::Text text = Tavlin::MarkedText();
    if (text == nullptr) return;
    Texts::OpenScanner(S, text, 0);
  } else {
    Texts::OpenScanner(S, par->text, par->pos);
  }
  Done = true;
}

void Char(CHAR& ch) {
  if (!Done) return;
  ch = S.nextCh;
  Done = !S.eot;
  Texts::Read(S, S.nextCh);
}

void Int(INTEGER& i) {
  if (!Next()) return;
  if (S.class_ == Texts::Int && S.i >= -32768 && S.i <= 32767) {
    i = static_cast<INTEGER>(S.i);
  } else {
    Done = false;
  }
}

void LongInt(LONGINT& i) {
  if (!Next()) return;
  if (S.class_ == Texts::Int) {
    i = S.i;
  } else {
    Done = false;
  }
}

void Real(REAL& x) {
  if (!Next()) return;
  if (S.class_ == Texts::Real) {
    x = S.x;
  } else if (S.class_ == Texts::Int) {
    x = static_cast<REAL>(S.i);
  } else {
    Done = false;
  }
}

void LongReal(LONGREAL& x) {
  if (!Next()) return;
  if (S.class_ == Texts::LongReal) {
    x = S.y;
  } else if (S.class_ == Texts::Real) {
    x = S.x;
  } else if (S.class_ == Texts::Int) {
    x = S.i;
  } else {
    Done = false;
  }
}

void Name(char* s, LONGINT len) {
  if (!Next()) return;
  if (S.class_ == Texts::Name) {
    COPY(S.s, s, static_cast<int>(len));
  } else {
    Done = false;
  }
}

void String(char* s, LONGINT len) {
  if (!Next()) return;
  if (S.class_ == Texts::String || S.class_ == Texts::Name) {
    COPY(S.s, s, static_cast<int>(len));
  } else {
    Done = false;
  }
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  Done = false;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Open", &Open}};
  return CommandLookup(name, &Body, table);
}

}  // namespace In
