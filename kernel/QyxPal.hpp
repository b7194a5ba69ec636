// The binding of the platform layer: one procedure variable per entry point.
#pragma once

#include "../pal/common/PalApi.hpp"
#include "Lang.hpp"

namespace QyxPal {

extern PAL_version_t version;
extern PAL_time_t time;
extern PAL_date_t date;
extern PAL_clock_t clock;
extern PAL_dispose_t dispose;  // optional
extern PAL_printChar_t printChar;
extern PAL_file_list_t file_list;
extern PAL_file_list_masked_t file_list_masked;
extern PAL_file_list_item_t file_list_item;
extern PAL_file_list_detail_t file_list_detail;
extern PAL_file_open_t file_open;
extern PAL_file_exists_t file_exists;
extern PAL_file_key_t file_key;    // optional
extern PAL_file_name_t file_name;  // optional
extern PAL_file_new_t file_new;
extern PAL_file_free_t file_free;
extern PAL_file_save_t file_save;
extern PAL_file_remove_t file_remove;
extern PAL_file_rename_t file_rename;
extern PAL_file_length_t file_length;
extern PAL_file_seek_t file_seek;
extern PAL_file_pos_t file_pos;
extern PAL_file_eof_t file_eof;
extern PAL_file_write_byte_t file_write_byte;
extern PAL_file_read_byte_t file_read_byte;
extern PAL_file_read_block_t file_read_block;    // nullptr when the layer has none
extern PAL_file_write_block_t file_write_block;  // nullptr when the layer has none
extern PAL_open_screen_t open_screen;
extern PAL_process_events_t process_events;
extern PAL_next_key_t next_key;
extern PAL_pending_keys_t pending_keys;
extern PAL_mouse_state_t mouse_state;
extern PAL_modifier_state_t modifier_state;
extern PAL_update_t update;
extern PAL_math1_t sin;
extern PAL_math1_t cos;
extern PAL_math1_t arctan;
extern PAL_math1_t sqrt;
extern PAL_math1_t ln;
extern PAL_math1_t exp;
extern PAL_pow_t pow;

// Loads "Pal" and binds the entry points; ends the program when the layer or a
// required entry point is missing.
void Body();
PROC Commands(const char* name);

}  // namespace QyxPal
