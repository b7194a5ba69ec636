// The run-time level below all modules: the application directory, the module
// registry (module name to command table) and loading of libraries.
#pragma once

#include "kernel/Lang.hpp"

namespace Runtime {

// A module's command table: no name gives the body, a name the command.
using CommandTable = PROC (*)(const char* name);

// A module's generator list: true for the names of its commands that make
// objects. Modules without one have no generators.
using GeneratorTest = BOOLEAN (*)(const char* name);

// The directory of the program, at most 299 characters.
extern char appDir[300];

// Sets appDir from the program path: its directory when the path is absolute,
// otherwise the directory of the running executable.
void SetAppDir(int argc, char** argv);

// Appends an entry to the registry. Runs nothing. A library module exports
// its table as "<name>$cmd$" and its generator list, if any, as "<name>$gen$".
void Register(const char* name, CommandTable table, GeneratorTest generators = nullptr);

// The command table of a module, running its body on the way; a module that is
// not registered is loaded from the library "<name>.so". nullptr when missing.
CommandTable LoadModule(const char* name);

// The command of a module, or nullptr.
PROC LoadCommand(const char* module, const char* command);

// The command of a module only when the module lists it as a generator
// (loading the module on the way), otherwise nullptr.
PROC LoadGenerator(const char* module, const char* command);

// True when the module, loaded on the way, lists the command as a generator.
bool IsGenerator(const char* module, const char* command);

// True for a plain identifier: letters and digits, starting with a letter.
bool IsIdentifier(const char* name);

// Loads the library "<name>.so" from appDir, then from the library search path.
void* LoadLibrary(const char* name);

// Registry contents, in order.
int RegistryCount();
const char* RegistryName(int i);

}  // namespace Runtime
