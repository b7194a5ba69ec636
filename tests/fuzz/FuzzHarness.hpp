// What the fuzz targets share: the system brought up once in a temporary
// directory with the headless platform layer, inputs handed to the readers as
// files, and the state a run leaves behind put back afterwards, so that runs
// do not pile up files, libraries or log lines.
//
// A target defines its run with TAVLIN_FUZZ_TARGET(data, size) { ... }; the
// same source is built as a libFuzzer target (make fuzz) and as a program that
// runs given inputs (the suite's replay of seeds and regressions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gadgets/Display3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"

namespace FuzzHarness {

// Brings the system up (once): the modules, the display, the viewer system.
void Init();

// A nameless file holding the input, closed by Reset.
Files::File MemoryFile(const uint8_t* data, size_t size);

// A nameless empty file to write into, closed by Reset.
Files::File ScratchFile();

// Writes the input as host file name in the working directory, closing the
// system's file of that name first so that the next Files.Old finds the new
// bytes.
void HostFile(const char* name, const uint8_t* data, size_t size);

// Closes the viewers, the files opened since Init, forgets the libraries
// loaded since Init and empties the log.
void Reset();

// The library link lists are read in: three texts, and a dictionary that
// names the library itself and a font.
Objects::Library LinkLibrary();

// The bytes of a file.
std::string Contents(Files::File f);

// Hands o the input as its stored data, of the input's length.
void LoadObject(Objects::Object o, const uint8_t* data, size_t size);

// What o stores of itself.
std::string StoredObject(Objects::Object o);

// Runs a command as if clicked with the parameters after it.
void RunCommand(void (*cmd)(), const char* params);

// A mask of the whole screen, to draw through.
Display3::Mask ScreenMask();

}  // namespace FuzzHarness

#define TAVLIN_FUZZ_TARGET(data, size)                                       \
  static void FuzzRun(const uint8_t* data, size_t size);                     \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                       \
    FuzzHarness::Init();                                                     \
    return 0;                                                                \
  }                                                                          \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {  \
    FuzzRun(data, size);                                                     \
    FuzzHarness::Reset();                                                    \
    return 0;                                                                \
  }                                                                          \
  static void FuzzRun(const uint8_t* data, size_t size)
