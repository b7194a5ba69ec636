// PPM files: any bytes read by the PPM reader, and the picture it made drawn.
#include "tests/fuzz/FormatFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) { FormatFuzz::Run("PPM", data, size); }
