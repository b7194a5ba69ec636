#include "kernel/Startup.hpp"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/Kernel.hpp"
#include "kernel/ModuleList.hpp"
#include "kernel/Runtime.hpp"

// Each module's command table is referenced weakly: a module that is not part
// of this program leaves its reference null and is simply not registered. A
// module that makes objects also has a generator list, IsGenerator.
#define TAVLIN_DECLARE(M) \
  namespace M {           \
  __attribute__((weak)) PROC Commands(const char* name); \
  __attribute__((weak)) BOOLEAN IsGenerator(const char* name); \
  }
TAVLIN_MODULES(TAVLIN_DECLARE)
#undef TAVLIN_DECLARE

extern "C" void* __libc_stack_end;

namespace Startup {

namespace {

// The collector's set-up without the probes that cost most of it: the cold
// end of the main stack is where the C library says it is (the collector
// would otherwise read the process's memory map for it), the number of
// processors is the number this process may run on (one call; the C library
// and the collector would read it from files of the host), and there is no
// collection of the still empty heap. The heap starts large enough for the
// start-up, which then runs without a collection; its pages are touched only
// when objects are made in them. A GC_NPROCS of the user's own is kept.
constexpr size_t kInitialHeap = size_t(4) << 20;

// The processors this process may run on.
long Processors() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return CPU_COUNT(&cpus);
  return sysconf(_SC_NPROCESSORS_ONLN);
}

void StartCollector() {
  GC_stack_base mainStack{};
  mainStack.mem_base = __libc_stack_end;
  GC_set_stackbottom(nullptr, &mainStack);
  bool ownCount = std::getenv("GC_NPROCS") == nullptr;
  if (ownCount) {
    char count[24];
    std::snprintf(count, sizeof count, "%ld", Processors());
    setenv("GC_NPROCS", count, 1);
  }
  GC_set_dont_precollect(1);
  GC_INIT();
  if (ownCount) unsetenv("GC_NPROCS");
  size_t heap = GC_get_heap_size();
  if (heap < kInitialHeap) GC_expand_hp(kInitialHeap - heap);
}

}  // namespace

void RegisterModules() {
#define TAVLIN_REGISTER(M) \
  if (&M::Commands != nullptr) Runtime::Register(#M, &M::Commands, &M::IsGenerator);
  TAVLIN_MODULES(TAVLIN_REGISTER)
#undef TAVLIN_REGISTER
}

int Run(int argc, char** argv) {
  StartCollector();
  Runtime::SetAppDir(argc, argv);
  RegisterModules();
  // The viewer system is reached through the registry like any module: the
  // start-up knows only its name and that of its main loop.
  if (PROC loop = Runtime::LoadCommand("Tavlin", "Loop")) {
    loop();
    Kernel::RunTermHandlers();
    return 0;
  }
  // Without the viewer system, bring up every module that is there, imports
  // first, and end.
  for (int i = Runtime::RegistryCount() - 1; i >= 0; --i) Runtime::LoadModule(Runtime::RegistryName(i));
  return 0;
}

}  // namespace Startup
