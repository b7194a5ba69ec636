// The binding of the platform layer: one procedure variable per entry point of
// the list in pal/common/PalApi.hpp, named after it without its "PAL_" prefix
// (QyxPal::version, QyxPal::file_open, ...). The optional ones (dispose,
// file_key, file_name) and the silent ones (the block reads and writes of
// files, file_link, file_changed, wait_events and the net_ connections) are
// nullptr when the layer has none; the others are never nullptr once the body
// has run.
#pragma once

#include "pal/common/PalApi.hpp"
#include "Lang.hpp"

namespace QyxPal {

#define PAL_ENTRY_VARIABLE(need, result, name, params) extern PAL_##name##_t name;
PAL_ENTRY_POINTS(PAL_ENTRY_VARIABLE)
#undef PAL_ENTRY_VARIABLE

// Loads "Pal" and binds the entry points; ends the program when the layer or a
// required entry point is missing.
void Body();
PROC Commands(const char* name);

}  // namespace QyxPal
