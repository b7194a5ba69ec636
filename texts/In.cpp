/*
 * Hands the parameters of a command to its caller one typed item at a time through the shared
 * scanner S. Open must come first; each typed read then scans one item and checks its class. The
 * first failure clears Done, and until Open succeeds again the reads return without touching their
 * arguments.
 */
#include "texts/In.hpp"

#include "texts/Params.hpp"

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
  Texts::Text text = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Params::Find(text, beg, end)) return;
  Texts::OpenScanner(S, text, beg);
  Done = true;
}

void Char(CHAR& ch) {
  if (!Done) return;
  ch = S.nextCh;
  // eot is tested before the next Read, so it tells of the character just handed out, not of the
  // one read ahead.
  Done = !S.eot;
  Texts::Read(S, S.nextCh);
}

void Int(INTEGER& i) {
  if (!Next()) return;
  // A value outside the INTEGER range, such as 40000, clears Done and leaves i unchanged, where
  // LongInt accepts it.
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
