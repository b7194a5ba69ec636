// The entry points of the platform layer, as C function types. Both layers
// (pal/sdl and pal/headless) export these names with C linkage; the binding in
// kernel/QyxPal looks them up by name.
#pragma once

#include <cstdint>

extern "C" {
typedef int (*PAL_version_t)();
typedef int (*PAL_time_t)();
typedef void (*PAL_date_t)(int16_t* year, uint8_t* month, uint8_t* day);
typedef void (*PAL_clock_t)(uint8_t* hour, uint8_t* minute, uint8_t* second);
typedef void (*PAL_dispose_t)();
typedef void (*PAL_printChar_t)(int ch);
typedef int (*PAL_file_list_t)();
typedef int (*PAL_file_list_masked_t)(const char* mask);
typedef const char* (*PAL_file_list_item_t)(int i);
typedef const char* (*PAL_file_list_detail_t)(int i, int32_t* info);
typedef int (*PAL_file_open_t)(const char* name);
typedef int (*PAL_file_exists_t)(const char* name);
typedef int (*PAL_file_key_t)(int h);
typedef const char* (*PAL_file_name_t)(int h);
typedef int (*PAL_file_new_t)();
typedef void (*PAL_file_free_t)(int h);
typedef int (*PAL_file_save_t)(const char* name, int h);
typedef int (*PAL_file_remove_t)(const char* name);
typedef int (*PAL_file_rename_t)(const char* oldName, const char* newName);
typedef int (*PAL_file_length_t)(int h);
typedef int (*PAL_file_seek_t)(int h, int pos);
typedef int (*PAL_file_pos_t)(int h);
typedef int (*PAL_file_eof_t)(int h);
typedef int (*PAL_file_write_byte_t)(int h, int byte);
typedef int (*PAL_file_read_byte_t)(int h);
// Optional: reads up to n bytes at the position into buf; the count read.
typedef int (*PAL_file_read_block_t)(int h, unsigned char* buf, int n);
// Optional: writes n bytes of buf at the position, which advances by the count
// written (n unless the host write failed); extends the file at the end.
typedef int (*PAL_file_write_block_t)(int h, const unsigned char* buf, int n);
typedef int (*PAL_open_screen_t)(int width, int height, int bytesPerPixel, const char* title,
                                 void* frameBuffer);
typedef int (*PAL_process_events_t)(int flags);
typedef int (*PAL_next_key_t)();
typedef int (*PAL_pending_keys_t)();
typedef void (*PAL_mouse_state_t)(int32_t* x, int32_t* y, int32_t* keys);
typedef void (*PAL_modifier_state_t)(int32_t* keys);
typedef void (*PAL_update_t)(int x, int y, int w, int h);
typedef double (*PAL_math1_t)(double x);
typedef double (*PAL_pow_t)(double x, double y);
}
