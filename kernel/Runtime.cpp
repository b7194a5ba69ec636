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

// An index of the registry by name, for the many look-ups of modules by name
// at start-up (each object made from a stored or configured generator name
// looks its module up): the index + 1 of the first entry of each name, at
// the slot of the name's hash or after it. Entries past the index's room
// are searched one by one.
constexpr uint32_t kSlots = 1024;
constexpr size_t kIndexed = kSlots / 2;
int slots[kSlots];
size_t indexedCount;

uint32_t Hash(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s != 0; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

// The entry of the name in the registry, or -1.
int Find(const char* name) {
  const std::vector<Entry>& r = Registry();
  for (uint32_t h = Hash(name) & (kSlots - 1);; h = (h + 1) & (kSlots - 1)) {
    int i = slots[h];
    if (i == 0) break;
    if (r[size_t(i - 1)].name == name) return i - 1;
  }
  for (size_t i = indexedCount; i < r.size(); ++i)
    if (r[i].name == name) return int(i);
  return -1;
}

// Takes the registry's last entry into the index while it has room; a name
// registered before keeps its first entry.
void IndexLast() {
  const std::vector<Entry>& r = Registry();
  if (indexedCount != r.size() - 1 || indexedCount >= kIndexed) return;
  const char* name = r.back().name.c_str();
  ++indexedCount;
  for (uint32_t h = Hash(name) & (kSlots - 1);; h = (h + 1) & (kSlots - 1)) {
    int i = slots[h];
    if (i == 0) {
      slots[h] = int(r.size());
      return;
    }
    if (r[size_t(i - 1)].name == name) return;
  }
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
  IndexLast();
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
  int i = Find(name);
  if (i >= 0) {
    // The body may register further modules: the table is taken first.
    CommandTable table = Registry()[size_t(i)].table;
    PROC body = table(nullptr);
    if (body != nullptr) body();
    return table;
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
  int i = Find(module);
  if (i < 0) return false;
  GeneratorTest generators = Registry()[size_t(i)].generators;
  return generators != nullptr && generators(command);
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
