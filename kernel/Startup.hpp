// The program's start-up: registers the modules and runs the system.
#pragma once

namespace Startup {

// Registers every module that is part of this program, in the fixed order.
void RegisterModules();

// The whole start-up; returns the exit status.
int Run(int argc, char** argv);

}  // namespace Startup
