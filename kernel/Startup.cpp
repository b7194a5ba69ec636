#include "kernel/Startup.hpp"

#include <clocale>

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

namespace Startup {

void RegisterModules() {
#define TAVLIN_REGISTER(M) \
  if (&M::Commands != nullptr) Runtime::Register(#M, &M::Commands, &M::IsGenerator);
  TAVLIN_MODULES(TAVLIN_REGISTER)
#undef TAVLIN_REGISTER
}

int Run(int argc, char** argv) {
  GC_INIT();
  std::setlocale(LC_ALL, "C.UTF-8");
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
