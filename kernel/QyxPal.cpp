#include "QyxPal.hpp"

#include <dlfcn.h>

#include "Runtime.hpp"

namespace QyxPal {

#define PAL_ENTRY_VARIABLE(need, result, name, params) PAL_##name##_t name;
PAL_ENTRY_POINTS(PAL_ENTRY_VARIABLE)
#undef PAL_ENTRY_VARIABLE

namespace {

bool done;
const char kLayer[] = "Pal";

enum Need { required, optional, silent };

template <typename T>
void Bind(void* lib, const char* name, T& var, Need need) {
  var = reinterpret_cast<T>(dlsym(lib, name));
  if (var != nullptr || need == silent) return;
  if (need == optional) {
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
  // In the order of the list. The silent ones are faster ways to move file
  // buffers (layers without them are read and written byte by byte), the
  // idle wait (without it the main loop goes on polling) and the network
  // connections (without them every connection fails where it is made), so
  // their absence is not reported.
#define PAL_ENTRY_BIND(need, result, name, params) Bind(lib, "PAL_" #name, name, need);
  PAL_ENTRY_POINTS(PAL_ENTRY_BIND)
#undef PAL_ENTRY_BIND
}

PROC Commands(const char* name) {
  if (name == nullptr) return &Body;
  // "dispose" is the layer's own entry point; not found when the layer has none.
  if (std::strcmp(name, "dispose") == 0) return reinterpret_cast<PROC>(dispose);
  return nullptr;
}

}  // namespace QyxPal
