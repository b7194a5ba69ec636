#include "TestSupport.hpp"
#include "kernel/Kernel.hpp"
TEST(Smoke, Builds) { SUCCEED(); }
