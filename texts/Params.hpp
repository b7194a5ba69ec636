// The parameters of the running command, in the three conventions of the
// command line: the text after the command (a list ends at "~" or at the
// first item that does not belong to it), "^" for the most recent selection
// and "*" for the text of the marked viewer.
#pragma once

#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Params {

constexpr CHAR selected = '^';  // the parameters are the most recent selection
constexpr CHAR marked = '*';    // the parameter is the marked viewer
constexpr CHAR stop = '~';      // ends a list of parameters

// S stands on the character c.
inline bool IsChar(const Texts::Scanner& S, CHAR c) {
  return S.class_ == Texts::Char && S.c == c;
}

// The text of the running command's parameters and the position just after
// the command; false when no command runs or it was called without a text.
inline bool Text(Texts::Text& T, LONGINT& pos) {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return false;
  T = P->text;
  pos = P->pos;
  return true;
}

// The most recent selection [beg, end) of T; false when nothing is selected.
inline bool Selection(Texts::Text& T, LONGINT& beg, LONGINT& end) {
  LONGINT time = -1;
  T = nullptr;
  Tavlin::GetSelection(T, beg, end, time);
  return time >= 0 && T != nullptr;
}

// Opens S at the parameters and scans the first item; end receives where the
// parameter text ended when the command began, so that a command reporting
// into the text it reads (one clicked in the log) never reads its own
// reports. False without parameters (S is untouched then).
inline bool Open(Texts::Scanner& S, LONGINT& end) {
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  if (!Text(T, pos)) return false;
  end = T->len;
  Texts::OpenScanner(S, T, pos);
  Texts::Scan(S);
  return true;
}

// Where the name S just scanned begins: the scanner has read one character
// past it, unless the name ends the text. A list of names ends at the end
// Open gave: NameStart(S) < end.
inline LONGINT NameStart(Texts::Scanner& S) {
  if (S.eot && S.text != nullptr) return S.text->len - S.len;
  return Texts::Pos(S) - 1 - S.len;
}

// S's item as one optional item of the command: an item that stands after
// a line end belongs to the next command, and reads as no item (Inval).
inline void OwnLine(Texts::Scanner& S) {
  if (S.line != 0) S.class_ = Texts::Inval;
}

// Open for a command that takes one optional item on its own line.
inline bool OpenOwnLine(Texts::Scanner& S, LONGINT& end) {
  if (!Open(S, end)) return false;
  OwnLine(S);
  return true;
}

// Reopens S at the beginning of the most recent selection and scans its
// first item; end receives the selection's end. False without a selection.
inline bool FromSelection(Texts::Scanner& S, LONGINT& end) {
  Texts::Text T = nullptr;
  LONGINT beg = 0;
  if (!Selection(T, beg, end)) return false;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  return true;
}

// Where the parameters are to be read, the first item followed: "^" gives
// the most recent selection, "*" the whole text of the marked viewer,
// anything else the text after the command. False when there are no
// parameters, or "^" or "*" find nothing.
inline bool Find(Texts::Text& T, LONGINT& beg, LONGINT& end) {
  Texts::Scanner S;
  if (!Open(S, end)) return false;
  if (IsChar(S, selected)) return Selection(T, beg, end);
  if (IsChar(S, marked)) {
    T = Tavlin::MarkedText();
    beg = 0;
    end = T != nullptr ? T->len : 0;
    return T != nullptr;
  }
  return Text(T, beg);
}

}  // namespace Params
