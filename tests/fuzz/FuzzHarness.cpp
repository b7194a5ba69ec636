#include "tests/fuzz/FuzzHarness.hpp"

#include <gc_cpp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"
#include "tests/ViewerClose.hpp"

// The sanitizer's settings for a target run by hand: leak detection off (the
// heap is collected) and locals on the real stack, which the collector scans.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:detect_stack_use_after_return=0";
}

namespace FuzzHarness {

namespace {

bool started;
std::string workDir;

// The nameless files handed out during a run, kept where the collector sees them.
struct HeldDesc : gc {
  Files::File file;
  HeldDesc* next;
};
HeldDesc* held;

// What was open when the system came up. The records stay reachable through
// the system's own lists; these only tell them apart from later ones.
std::vector<const void*> initialFiles, initialLibs, initialAliases, initialTasks;

bool Contains(const std::vector<const void*>& v, const void* p) {
  for (const void* q : v)
    if (q == p) return true;
  return false;
}

void RemoveWorkDir() {
  if (workDir.empty()) return;
  std::string cmd = "rm -rf '" + workDir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void WriteBytes(const char* path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
  }
  std::fclose(f);
}

void Hold(Files::File f) {
  auto* h = new HeldDesc();
  h->file = f;
  h->next = held;
  held = h;
}

}  // namespace

Objects::Library LinkLibrary() {
  Objects::Library L = Objects::NewLibrary();
  for (int i = 0; i < 3; ++i) {
    INTEGER ref = 0;
    Objects::GenRef(L, ref);
    Texts::New();
    Objects::PutObj(L, ref, Objects::NewObj);
  }
  Links::Atom(L, "");
  Links::Atom(L, "Tavlin10.Scn.Fnt");
  return L;
}

std::string Contents(Files::File f) {
  std::string bytes(static_cast<size_t>(Files::Length(f)), '\0');
  Files::Rider r{};
  Files::Set(r, f, 0);
  Files::ReadBytes(r, bytes.data(), static_cast<LONGINT>(bytes.size()));
  return bytes;
}

void Init() {
  if (started) return;
  started = true;
  GC_INIT();
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/tavlin-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (mkdtemp(buf.data()) == nullptr || chdir(buf.data()) != 0) {
    std::perror("tavlin fuzz: temporary directory");
    std::exit(1);
  }
  workDir = buf.data();
  std::atexit(&RemoveWorkDir);
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  // No start-up commands, an empty script, and the console kept quiet: the
  // fuzzer reports on standard error.
  static const char config[] = "System = { InitCommands = { } }\r";
  WriteBytes("Tavlin.Text", config, sizeof config - 1);
  if (std::freopen("/dev/null", "r", stdin) == nullptr ||
      std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::perror("tavlin fuzz: /dev/null");
    std::exit(1);
  }
  Startup::RegisterModules();
  Tavlin::Body();
  Attributes::Body();
  Links::Body();
  for (Files::File f = Files::root; f != nullptr; f = f->next) initialFiles.push_back(f);
  for (Objects::Library L = Objects::FirstLib->next; L != nullptr; L = L->next)
    initialLibs.push_back(L);
  for (Objects::Alias a = Objects::FirstAlias->next; a != nullptr; a = a->next)
    initialAliases.push_back(a);
  for (Tavlin::Task t = Tavlin::NextTask; t != nullptr; t = t->next == Tavlin::NextTask ? nullptr : t->next)
    initialTasks.push_back(t);
}

Files::File MemoryFile(const uint8_t* data, size_t size) {
  Files::File f = ScratchFile();
  Files::Rider w{};
  Files::Set(w, f, 0);
  Files::WriteBytes(w, data, static_cast<LONGINT>(size));
  return f;
}

Files::File ScratchFile() {
  Files::File f = Files::New("");
  Hold(f);
  return f;
}

void HostFile(const char* name, const uint8_t* data, size_t size) {
  for (Files::File f = Files::root; f != nullptr; f = f->next) {
    if (STREQ(f->name, name)) {
      Files::Close(f);
      break;
    }
  }
  // A new host file, not the old one rewritten: a file the system still holds
  // keeps its bytes.
  unlink(name);
  WriteBytes(name, data, size);
}

void Reset() {
  CloseAllViewers();
  for (HeldDesc* h = held; h != nullptr; h = h->next) Files::Close(h->file);
  held = nullptr;
  Files::File f = Files::root;
  while (f != nullptr) {
    Files::File next = f->next;
    if (!Contains(initialFiles, f)) Files::Close(f);
    f = next;
  }
  Objects::Alias* a = &Objects::FirstAlias->next;
  while (*a != nullptr) {
    if (Contains(initialAliases, *a)) a = &(*a)->next;
    else *a = (*a)->next;
  }
  Objects::Library L = Objects::FirstLib->next;
  while (L != nullptr) {
    Objects::Library next = L->next;
    if (!Contains(initialLibs, L)) Objects::Cleanup(L);
    L = next;
  }
  if (Tavlin::Log != nullptr && Tavlin::Log->len > 0) Texts::Delete(Tavlin::Log, 0, Tavlin::Log->len);
  // Tasks that an input installed (the timer of a game it loaded) leave the
  // ring with it, as the main loop that would run them does not run here.
  for (bool found = true; found && Tavlin::NextTask != nullptr;) {
    found = false;
    Tavlin::Task t = Tavlin::NextTask;
    do {
      if (!Contains(initialTasks, t)) {
        Tavlin::Remove(t);
        found = true;
        break;
      }
      t = t->next;
    } while (t != Tavlin::NextTask);
  }
}

void LoadObject(Objects::Object o, const uint8_t* data, size_t size) {
  Files::File f = MemoryFile(data, size);
  Objects::FileMsg M{};
  M.id = Objects::load;
  Files::Set(M.R, f, 0);
  M.len = static_cast<LONGINT>(size);
  o->handle(o, M);
}

std::string StoredObject(Objects::Object o) {
  Files::File f = ScratchFile();
  Objects::FileMsg M{};
  M.id = Objects::store;
  Files::Set(M.R, f, 0);
  o->handle(o, M);
  return Contents(f);
}

void RunCommand(void (*cmd)(), const char* params) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, params);
  auto* P = new Tavlin::ParRec();
  Texts::New();
  P->text = static_cast<Texts::Text>(Objects::NewObj);
  Texts::Append(P->text, W.buf);
  P->pos = 0;
  Tavlin::Par = P;
  cmd();
}

Display3::Mask ScreenMask() {
  Display3::Mask R = new Display3::MaskDesc;
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  return R;
}

}  // namespace FuzzHarness
