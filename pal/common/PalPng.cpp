#include <png.h>

#include <cstdio>
#include <vector>

#include "pal/common/PalScreen.hpp"

namespace {
// A frame buffer pixel is blue, green, red and an unused byte; a PNG pixel is
// red, green, blue.
constexpr int kIn = 4, kOut = 3;
constexpr int kBlue = 0, kGreen = 1, kRed = 2;
}  // namespace

bool PalWritePng(const char* path, const unsigned char* fb, int width, int height) {
  if (fb == nullptr || width <= 0 || height <= 0) return false;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8 /* bits a channel */, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(width) * kOut);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = fb + static_cast<size_t>(y) * width * kIn;
    for (int x = 0; x < width; ++x) {
      row[x * kOut + 0] = src[x * kIn + kRed];
      row[x * kOut + 1] = src[x * kIn + kGreen];
      row[x * kOut + 2] = src[x * kIn + kBlue];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}
