#include "kernel/Runtime.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace Runtime {

char appDir[300];

namespace {
struct Entry {
  std::string name;
  CommandTable table;
  GeneratorTest generators;
};
std::vector<Entry>& Registry() {
  // Room for the program's modules from the start: the start-up registers
  // them all before anything else runs.
  static std::vector<Entry> entries = [] {
    std::vector<Entry> e;
    e.reserve(512);
    return e;
  }();
  return entries;
}
}  // namespace

void SetAppDir(int argc, char** argv) {
  appDir[0] = 0;
  if (argc >= 1 && argv[0] != nullptr && argv[0][0] == '/') {
    const char* last = std::strrchr(argv[0], '/');
    int n = static_cast<int>(last - argv[0]);
    if (n > 299) n = 299;
    if (n == 0) n = 1;  // a program in the root directory
    std::memcpy(appDir, argv[0], n);
    appDir[n] = 0;
    return;
  }
  char buf[300];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) {
    COPY(".", appDir);
    return;
  }
  buf[n] = 0;
  char* last = std::strrchr(buf, '/');
  if (last != nullptr) *last = 0;
  COPY(buf, appDir);
}

void Register(const char* name, CommandTable table, GeneratorTest generators) {
  Registry().push_back({name, table, generators});
}

bool IsIdentifier(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* p = name; *p; ++p) {
    bool letter = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z');
    bool digit = *p >= '0' && *p <= '9';
    if (!letter && !(digit && p != name)) return false;
  }
  return true;
}

void* LoadLibrary(const char* name) {
  std::string file = std::string(name) + ".so";
  std::string path = std::string(appDir) + "/" + file;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib;
}

CommandTable LoadModule(const char* name) {
  // Names come from texts and stored data: only plain identifiers of a
  // sensible length name a module, anything else is not found.
  if (!IsIdentifier(name) || std::strlen(name) > 143) return nullptr;
  for (const Entry& e : Registry()) {
    if (e.name == name) {
      PROC body = e.table(nullptr);
      if (body != nullptr) body();
      return e.table;
    }
  }
  void* lib = LoadLibrary(name);
  if (lib == nullptr) return nullptr;
  std::string symbol = std::string(name) + "$cmd$";
  auto table = reinterpret_cast<CommandTable>(dlsym(lib, symbol.c_str()));
  if (table == nullptr) return nullptr;
  std::string genSymbol = std::string(name) + "$gen$";
  Register(name, table, reinterpret_cast<GeneratorTest>(dlsym(lib, genSymbol.c_str())));
  PROC body = table(nullptr);
  if (body != nullptr) body();
  return table;
}

PROC LoadCommand(const char* module, const char* command) {
  CommandTable table = LoadModule(module);
  if (table == nullptr || command == nullptr) return nullptr;
  return table(command);
}

bool IsGenerator(const char* module, const char* command) {
  if (LoadModule(module) == nullptr || command == nullptr) return false;
  for (const Entry& e : Registry()) {
    if (e.name == module) return e.generators != nullptr && e.generators(command);
  }
  return false;
}

PROC LoadGenerator(const char* module, const char* command) {
  return IsGenerator(module, command) ? LoadCommand(module, command) : nullptr;
}

int RegistryCount() { return static_cast<int>(Registry().size()); }

const char* RegistryName(int i) {
  if (i < 0 || i >= RegistryCount()) return "";
  return Registry()[i].name.c_str();
}

}  // namespace Runtime
