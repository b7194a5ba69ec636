// What the targets of the foreign picture readers share: any bytes handed to
// one reader as the converter path hands a file, which must read within the
// data and leave a picture that is consistent; what it made is then drawn.
#pragma once

#include <cstdlib>

#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"

namespace FormatFuzz {

inline void Run(const char* module, const uint8_t* data, size_t size) {
  static PROC init = Runtime::LoadCommand(module, "InitPicture");
  if (init == nullptr) std::abort();
  Pictures::Picture P = new Pictures::PictureDesc();
  Objects::NewObj = P;
  init();
  Objects::FileMsg M{};
  M.id = Objects::load;
  Files::Set(M.R, FuzzHarness::MemoryFile(data, size), 0);
  Messages::Send(P, M);
  if (M.len < 0 || static_cast<size_t>(M.len) > size) std::abort();  // read beyond the data
  if (P->depth == 0 || P->pixels == nullptr) return;
  if (P->width < 1 || P->height < 1 || P->width > 16384 || P->height > 16384 ||
      int64_t(P->width) * P->height > (int64_t(1) << 26) || P->rowLength != P->width) {
    std::abort();  // beyond the bound on a picture's size
  }
  Pictures::DisplayBlock(P, 0, 0, P->width, P->height, 0, 0, Display::replace);
}

}  // namespace FormatFuzz
