// Texts for tests, written by one writer in the default looks, and what a
// text holds, read back.
#pragma once

#include <string>

#include "texts/Texts.hpp"

// A new text holding s; "\n" stands for the line end of texts (CR), every
// other byte is written as it is.
inline Texts::Text TextOf(const std::string& s) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : s) Texts::Write(W, c == '\n' ? CHR(0x0D) : c);
  Texts::Append(T, W.buf);
  return T;
}

// A new text holding exactly the bytes of s, a line feed as a line feed.
inline Texts::Text TextOfBytes(const std::string& s) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : s) Texts::Write(W, c);
  Texts::Append(T, W.buf);
  return T;
}

// The characters of T from position from to its end, CR turned into LF.
inline std::string TextFrom(Texts::Text T, LONGINT from) {
  std::string s;
  Texts::Reader R;
  Texts::OpenReader(R, T, from);
  for (LONGINT i = from; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    s += ch == 0x0D ? '\n' : ch;
  }
  return s;
}
