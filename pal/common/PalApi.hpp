// The entry points of the platform layer, written once. PAL_ENTRY_POINTS
// calls X(need, result, name, parameters) for each entry point PAL_name, in
// the order in which kernel/QyxPal binds them. From this one list come the
// function types PAL_name_t (here), the declarations both layers (pal/sdl and
// pal/headless) define with C linkage (PalExports.hpp) and the binding's
// procedure variables, so a signature changed on one side stops the build.
//
// need is how the binding treats a layer without the entry point: required
// (the program ends), optional (a warning) or silent (a faster path the
// system does without).
#pragma once

#include <cstdint>

// clang-format off
#define PAL_ENTRY_POINTS(X)                                                             \
  /* the version number, above 6 */                                                     \
  X(required, int, version, ())                                                         \
  /* milliseconds, signed, rising */                                                    \
  X(required, int, time, ())                                                            \
  X(required, void, date, (int16_t* year, uint8_t* month, uint8_t* day))                \
  X(required, void, clock, (uint8_t* hour, uint8_t* minute, uint8_t* second))           \
  /* releases the layer */                                                              \
  X(optional, void, dispose, ())                                                        \
  /* one console character */                                                           \
  X(required, void, printChar, (int ch))                                                \
  /* the directory listing: a count, then each entry's name and details */              \
  X(required, int, file_list, ())                                                       \
  X(required, int, file_list_masked, (const char* mask))                                \
  X(required, const char*, file_list_item, (int i))                                     \
  X(required, const char*, file_list_detail, (int i, int32_t* info))                    \
  /* files are integer handles, negative on failure */                                  \
  X(required, int, file_open, (const char* name))                                       \
  X(required, int, file_exists, (const char* name))                                     \
  X(optional, int, file_key, (int h))                                                   \
  X(optional, const char*, file_name, (int h))                                          \
  X(required, int, file_new, ())                                                        \
  X(required, void, file_free, (int h))                                                 \
  X(required, int, file_save, (const char* name, int h))                                \
  X(required, int, file_remove, (const char* name))                                     \
  X(required, int, file_rename, (const char* oldName, const char* newName))             \
  X(required, int, file_length, (int h))                                                \
  X(required, int, file_seek, (int h, int pos))                                         \
  X(required, int, file_pos, (int h))                                                   \
  X(required, int, file_eof, (int h))                                                   \
  X(required, int, file_write_byte, (int h, int byte))                                  \
  X(required, int, file_read_byte, (int h))                                             \
  /* the window: frame buffer rows top first, changed rectangles from the top left */   \
  X(required, int, open_screen, (int width, int height, int bytesPerPixel,              \
                                 const char* title, void* frameBuffer))                 \
  X(required, int, process_events, (int flags))                                         \
  X(required, int, next_key, ())                                                        \
  X(required, int, pending_keys, ())                                                    \
  /* the mouse with the origin at the bottom left, current without event processing */  \
  X(required, void, mouse_state, (int32_t* x, int32_t* y, int32_t* keys))               \
  X(required, void, modifier_state, (int32_t* keys))                                    \
  X(required, void, update, (int x, int y, int w, int h))                               \
  X(required, double, sin, (double x))                                                  \
  X(required, double, cos, (double x))                                                  \
  X(required, double, arctan, (double x))                                               \
  X(required, double, sqrt, (double x))                                                 \
  X(required, double, ln, (double x))                                                   \
  X(required, double, exp, (double x))                                                  \
  X(required, double, pow, (double x, double y))                                        \
  /* up to n bytes at the position into buf, the position advancing; the count read */  \
  X(silent, int, file_read_block, (int h, unsigned char* buf, int n))                   \
  /* n bytes of buf at the position, the position advancing and the file extended at */ \
  /* the end; the count written, n unless the host write failed */                      \
  X(silent, int, file_write_block, (int h, const unsigned char* buf, int n))             \
  /* newName made a second name of the bytes of oldName, a file of that name replaced; */ \
  /* 0 when the host cannot (no links there, or another file system) */                   \
  X(silent, int, file_link, (const char* oldName, const char* newName))                 \
  /* non-zero when name no longer leads to the bytes of h as they were when h was */    \
  /* opened or saved (replaced, removed or changed since, writes through h included) */ \
  X(silent, int, file_changed, (int h, const char* name))                               \
  /* the main loop has nothing to do for ms milliseconds: what changed is shown, and */  \
  /* the layer waits up to ms for the host's next event (the next process_events */     \
  /* reads it); a layer without a host to wait for returns at once */                   \
  X(silent, void, wait_events, (int ms))                                                \
  /* TCP over IPv4, addresses as 32-bit numbers (a.b.c.d is a << 24 | ...): */           \
  /* a host name or dotted number resolved, 0 when it is unknown */                     \
  X(silent, uint32_t, net_resolve, (const char* host))                                  \
  /* a connection handle, negative on failure; wait 0 returns while it opens */         \
  X(silent, int, net_open, (uint32_t adr, int port, int wait))                          \
  /* 4 open, 5 still opening, 0 closed or failed: found out anew at each call */        \
  X(silent, int, net_state, (int h))                                                    \
  X(silent, int, net_available, (int h))                                                \
  /* up to n bytes, waiting at most waitMs for the first; the count, -1 at the end */   \
  X(silent, int, net_receive, (int h, unsigned char* buf, int n, int waitMs))           \
  /* n bytes, waiting while the peer accepts them; the count sent */                    \
  X(silent, int, net_send, (int h, const unsigned char* buf, int n))                    \
  X(silent, void, net_close, (int h))
// clang-format on

extern "C" {
#define PAL_ENTRY_TYPE(need, result, name, params) typedef result(*PAL_##name##_t) params;
PAL_ENTRY_POINTS(PAL_ENTRY_TYPE)
#undef PAL_ENTRY_TYPE
}

// The sets PAL_mouse_state and PAL_modifier_state report: element i is bit i.
constexpr int PAL_mouse_right = 1 << 0, PAL_mouse_middle = 1 << 1, PAL_mouse_left = 1 << 2;
constexpr int PAL_modifier_shift = 1 << 0, PAL_modifier_ctrl = 1 << 1, PAL_modifier_alt = 1 << 2;

// The entries of the info that PAL_file_list_detail fills.
enum PAL_detail {
  PAL_detail_size, PAL_detail_year, PAL_detail_month, PAL_detail_day,
  PAL_detail_hour, PAL_detail_minute, PAL_detail_second, PAL_detail_count
};
