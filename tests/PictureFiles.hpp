// What the tests of the foreign picture readers share: RGB images and the
// PNM files that the reference decoders write, shell commands of the
// reference tools, and a file read through one reader as the converter path
// reads it.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gadgets/Pictures.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"

namespace PictureFiles {

// An RGB image, rows from the top.
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

inline std::string PPMBytes(const Image& im) {
  std::string s = "P6\n" + std::to_string(im.w) + " " + std::to_string(im.h) + "\n255\n";
  return s + std::string(im.rgb.begin(), im.rgb.end());
}

// A P6 or P5 file of maximum 255 (grey levels become three equal components);
// an empty image for anything else.
inline Image ReadPNM(const std::string& bytes) {
  Image im;
  size_t at = 0;
  auto token = [&] {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    size_t b = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(b, at - b);
  };
  std::string magic = token();
  if (magic != "P6" && magic != "P5") return im;
  im.w = std::stoi(token());
  im.h = std::stoi(token());
  token();
  ++at;
  for (size_t i = at; i < bytes.size(); ++i) {
    for (int k = 0; k < (magic == "P5" ? 3 : 1); ++k) im.rgb.push_back(uint8_t(bytes[i]));
  }
  if (im.rgb.size() != size_t(im.w) * im.h * 3) im.w = im.h = 0;
  return im;
}

// Runs a shell command of the reference tools; its exit status.
inline int Sh(const std::string& cmd) { return std::system(("(" + cmd + ") 2>/dev/null").c_str()); }

// Reads file with the reader of module as the converter path does: the
// picture's handler set by the reader's InitPicture, then a load at position
// 0. Answers the message's len.
inline LONGINT Load(const char* module, const std::string& file, Pictures::Picture& P) {
  P = new Pictures::PictureDesc();
  Objects::NewObj = P;
  PROC init = Runtime::LoadCommand(module, "InitPicture");
  EXPECT_NE(init, nullptr) << module;
  if (init == nullptr) return 0;
  init();
  Files::File f = Files::Old(file.c_str());
  EXPECT_NE(f, nullptr) << file;
  if (f == nullptr) return 0;
  Objects::FileMsg M{};
  M.id = Objects::load;
  Files::Set(M.R, f, 0);
  Messages::Send(P, M);
  return M.len;
}

}  // namespace PictureFiles
