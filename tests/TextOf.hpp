// Texts for tests, written by one writer in the default looks.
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
