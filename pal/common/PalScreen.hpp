// Writing a 32-bit frame buffer (bytes blue, green, red, unused; rows top first)
// as a PNG file.
#pragma once

bool PalWritePng(const char* path, const unsigned char* fb, int width, int height);
