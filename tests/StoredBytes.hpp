// Stored forms in tests: the bytes a procedure writes through a rider, and a
// rider that reads given bytes.
#pragma once

#include <string>

#include "kernel/Files.hpp"

// The bytes that f writes through a rider on a new file.
template <typename F>
std::string StoredBytes(F f) {
  Files::File file = Files::New("");
  Files::Rider R{};
  Files::Set(R, file, 0);
  f(R);
  std::string out;
  Files::Rider r{};
  Files::Set(r, file, 0);
  for (LONGINT n = Files::Length(file); n > 0; --n) {
    CHAR c;
    Files::Read(r, c);
    out += c;
  }
  return out;
}

// A rider at the start of a new file holding bytes.
inline Files::Rider ReadingBytes(const std::string& bytes) {
  Files::File file = Files::New("");
  Files::Rider R{};
  Files::Set(R, file, 0);
  Files::WriteBytes(R, bytes.data(), static_cast<LONGINT>(bytes.size()));
  Files::Set(R, file, 0);
  return R;
}
