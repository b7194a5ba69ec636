// PCX files: any bytes read by the PCX reader, and the picture it made drawn.
#include "tests/fuzz/FormatFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) { FormatFuzz::Run("PCX", data, size); }
