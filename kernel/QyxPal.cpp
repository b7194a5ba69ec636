#include "QyxPal.hpp"

#include <dlfcn.h>

#include "Runtime.hpp"

namespace QyxPal {

PAL_version_t version;
PAL_time_t time;
PAL_date_t date;
PAL_clock_t clock;
PAL_dispose_t dispose;
PAL_printChar_t printChar;
PAL_file_list_t file_list;
PAL_file_list_masked_t file_list_masked;
PAL_file_list_item_t file_list_item;
PAL_file_list_detail_t file_list_detail;
PAL_file_open_t file_open;
PAL_file_exists_t file_exists;
PAL_file_key_t file_key;
PAL_file_name_t file_name;
PAL_file_new_t file_new;
PAL_file_free_t file_free;
PAL_file_save_t file_save;
PAL_file_remove_t file_remove;
PAL_file_rename_t file_rename;
PAL_file_length_t file_length;
PAL_file_seek_t file_seek;
PAL_file_pos_t file_pos;
PAL_file_eof_t file_eof;
PAL_file_write_byte_t file_write_byte;
PAL_file_read_byte_t file_read_byte;
PAL_file_read_block_t file_read_block;
PAL_file_write_block_t file_write_block;
PAL_open_screen_t open_screen;
PAL_process_events_t process_events;
PAL_next_key_t next_key;
PAL_pending_keys_t pending_keys;
PAL_mouse_state_t mouse_state;
PAL_modifier_state_t modifier_state;
PAL_update_t update;
PAL_math1_t sin;
PAL_math1_t cos;
PAL_math1_t arctan;
PAL_math1_t sqrt;
PAL_math1_t ln;
PAL_math1_t exp;
PAL_pow_t pow;

namespace {

bool done;
const char kLayer[] = "Pal";

template <typename T>
void Bind(void* lib, const char* name, T& var, bool optional) {
  var = reinterpret_cast<T>(dlsym(lib, name));
  if (var != nullptr) return;
  if (optional) {
    std::fprintf(stderr, "warning: cannot load procedure %s from module %s\n", name, kLayer);
    return;
  }
  std::fprintf(stderr, "error: cannot load required procedure %s from module %s, terminating\n",
               name, kLayer);
  std::exit(-1);
}

}  // namespace

void Body() {
  if (done) return;
  done = true;
  void* lib = Runtime::LoadLibrary(kLayer);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load module %s, terminating\n", kLayer);
    std::exit(-1);
  }
  Bind(lib, "PAL_version", version, false);
  Bind(lib, "PAL_time", time, false);
  Bind(lib, "PAL_date", date, false);
  Bind(lib, "PAL_clock", clock, false);
  Bind(lib, "PAL_dispose", dispose, true);
  Bind(lib, "PAL_printChar", printChar, false);
  Bind(lib, "PAL_file_list", file_list, false);
  Bind(lib, "PAL_file_list_masked", file_list_masked, false);
  Bind(lib, "PAL_file_list_item", file_list_item, false);
  Bind(lib, "PAL_file_list_detail", file_list_detail, false);
  Bind(lib, "PAL_file_open", file_open, false);
  Bind(lib, "PAL_file_exists", file_exists, false);
  Bind(lib, "PAL_file_key", file_key, true);
  Bind(lib, "PAL_file_name", file_name, true);
  Bind(lib, "PAL_file_new", file_new, false);
  Bind(lib, "PAL_file_free", file_free, false);
  Bind(lib, "PAL_file_save", file_save, false);
  Bind(lib, "PAL_file_remove", file_remove, false);
  Bind(lib, "PAL_file_rename", file_rename, false);
  Bind(lib, "PAL_file_length", file_length, false);
  Bind(lib, "PAL_file_seek", file_seek, false);
  Bind(lib, "PAL_file_pos", file_pos, false);
  Bind(lib, "PAL_file_eof", file_eof, false);
  Bind(lib, "PAL_file_write_byte", file_write_byte, false);
  Bind(lib, "PAL_file_read_byte", file_read_byte, false);
  Bind(lib, "PAL_open_screen", open_screen, false);
  Bind(lib, "PAL_process_events", process_events, false);
  Bind(lib, "PAL_next_key", next_key, false);
  Bind(lib, "PAL_pending_keys", pending_keys, false);
  Bind(lib, "PAL_mouse_state", mouse_state, false);
  Bind(lib, "PAL_modifier_state", modifier_state, false);
  Bind(lib, "PAL_update", update, false);
  Bind(lib, "PAL_sin", sin, false);
  Bind(lib, "PAL_cos", cos, false);
  Bind(lib, "PAL_arctan", arctan, false);
  Bind(lib, "PAL_sqrt", sqrt, false);
  Bind(lib, "PAL_ln", ln, false);
  Bind(lib, "PAL_exp", exp, false);
  Bind(lib, "PAL_pow", pow, false);
  // Block reads and writes are a faster way to move file buffers; layers
  // without them are read and written byte by byte, so their absence is not
  // reported.
  file_read_block = reinterpret_cast<PAL_file_read_block_t>(dlsym(lib, "PAL_file_read_block"));
  file_write_block = reinterpret_cast<PAL_file_write_block_t>(dlsym(lib, "PAL_file_write_block"));
}

PROC Commands(const char* name) {
  if (name == nullptr) return &Body;
  // "dispose" is the layer's own entry point; not found when the layer has none.
  if (std::strcmp(name, "dispose") == 0) return reinterpret_cast<PROC>(dispose);
  return nullptr;
}

}  // namespace QyxPal
