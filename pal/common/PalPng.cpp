#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "pal/common/PalScreen.hpp"

namespace {
// A frame buffer pixel is blue, green, red and an unused byte; a PNG pixel is
// red, green, blue.
constexpr int kIn = 4, kOut = 3;
constexpr int kBlue = 0, kGreen = 1, kRed = 2;

#define PAL_STR2(x) #x
#define PAL_STR(x) PAL_STR2(x)
const char kPngLibrary[] = "libpng" PAL_STR(PNG_LIBPNG_VER_DLLNUM) ".so." PAL_STR(PNG_LIBPNG_VER_SONUM);
#undef PAL_STR
#undef PAL_STR2

// The PNG library's procedures that a snapshot uses. The library is loaded at
// the first snapshot: most runs take none, and loading it with the layer cost
// every start of the program.
struct PngLibrary {
  decltype(&png_create_write_struct) create_write_struct;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_set_longjmp_fn) set_longjmp_fn;
  decltype(&png_destroy_write_struct) destroy_write_struct;
  decltype(&png_init_io) init_io;
  decltype(&png_set_IHDR) set_IHDR;
  decltype(&png_write_info) write_info;
  decltype(&png_write_row) write_row;
  decltype(&png_write_end) write_end;
};

template <typename T>
bool Bind(void* lib, const char* name, T& proc) {
  proc = reinterpret_cast<T>(dlsym(lib, name));
  return proc != nullptr;
}

// The library, or nullptr where it cannot be loaded.
const PngLibrary* Png() {
  static PngLibrary png;
  static bool tried = false, ok = false;
  if (tried) return ok ? &png : nullptr;
  tried = true;
  void* lib = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
  ok = lib != nullptr && Bind(lib, "png_create_write_struct", png.create_write_struct) &&
       Bind(lib, "png_create_info_struct", png.create_info_struct) &&
       Bind(lib, "png_set_longjmp_fn", png.set_longjmp_fn) &&
       Bind(lib, "png_destroy_write_struct", png.destroy_write_struct) &&
       Bind(lib, "png_init_io", png.init_io) && Bind(lib, "png_set_IHDR", png.set_IHDR) &&
       Bind(lib, "png_write_info", png.write_info) && Bind(lib, "png_write_row", png.write_row) &&
       Bind(lib, "png_write_end", png.write_end);
  return ok ? &png : nullptr;
}

}  // namespace

bool PalWritePng(const char* path, const unsigned char* fb, int width, int height) {
  if (fb == nullptr || width <= 0 || height <= 0) return false;
  const PngLibrary* lib = Png();
  if (lib == nullptr) return false;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  png_structp png = lib->create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? lib->create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(*lib->set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib->destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  lib->init_io(png, out);
  lib->set_IHDR(png, info, width, height, 8 /* bits a channel */, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(width) * kOut);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = fb + static_cast<size_t>(y) * width * kIn;
    for (int x = 0; x < width; ++x) {
      row[x * kOut + 0] = src[x * kIn + kRed];
      row[x * kOut + 1] = src[x * kIn + kGreen];
      row[x * kOut + 2] = src[x * kIn + kBlue];
    }
    lib->write_row(png, row.data());
  }
  lib->write_end(png, nullptr);
  lib->destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}
