// XPM files: any bytes read by the XPM reader, and the picture it made drawn.
#include "tests/fuzz/FormatFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) { FormatFuzz::Run("XPM", data, size); }
