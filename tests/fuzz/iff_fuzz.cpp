// IFF files: any bytes read by the IFF reader, and the picture it made drawn.
#include "tests/fuzz/FormatFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) { FormatFuzz::Run("IFF", data, size); }
