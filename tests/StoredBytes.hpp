// Stored forms in tests: the bytes a procedure writes through a rider, and a
// rider that reads given bytes.
#pragma once

#include <string>

#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"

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

// The stored form of an object: what its handler writes for a store message.
inline std::string StoredForm(Objects::Object o) {
  return StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    o->handle(o, M);
    R = M.R;
  });
}

// Loads o from bytes, as a library hands it its stored form; how many of
// them it read.
inline LONGINT LoadStored(Objects::Object o, const std::string& bytes) {
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = static_cast<LONGINT>(bytes.size());
  o->handle(o, M);
  return Files::Pos(M.R);
}
