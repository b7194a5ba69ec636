// The entry points as both platform layers define and export them, declared
// from the one list in PalApi.hpp: a definition whose signature differs from
// the list does not compile, and one missing from a layer does not link (the
// layers are linked with --no-undefined, and PalHost.cpp refers to every
// entry point).
#pragma once

#include "pal/common/PalApi.hpp"

extern "C" {
#define PAL_ENTRY_DECLARE(need, result, name, params) result PAL_##name params;
PAL_ENTRY_POINTS(PAL_ENTRY_DECLARE)
#undef PAL_ENTRY_DECLARE
}
