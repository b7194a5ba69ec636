// A text stored as a file and loaded again, as a new run would find it.
#pragma once

#include "kernel/Files.hpp"
#include "tests/TestSupport.hpp"
#include "texts/Texts.hpp"

// Stores T as the file name, forgets what this run has open, and loads the
// file as a new text.
inline Texts::Text Reloaded(Texts::Text T, const char* name = "page.Text") {
  Files::File f = Files::New(name);
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  Files::Close(f);
  TestSupport::ForgetEarlierTests();
  auto* R = new Texts::TextDesc();
  Texts::Open(R, name);
  return R;
}
