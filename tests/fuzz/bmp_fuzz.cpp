// BMP files: any bytes read by the BMP reader, and the picture it made drawn.
#include "tests/fuzz/FormatFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) { FormatFuzz::Run("BMP", data, size); }
