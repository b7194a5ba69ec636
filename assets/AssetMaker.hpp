// Shared by the programs that make the shipped files with the system's own
// modules: a scratch directory with a configuration text of its own and an
// input that closes the headless layer at once, the modules registered and
// the system's text module started there; the finished files copied into the
// application directories; the scratch directory removed again.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace AssetMaker {

// Makes scratch (a mkdtemp template) and starts the system there, with config
// as its configuration text and headlessDir as the application directory;
// false, with a message of prog where the directory could not be made.
inline bool Start(const char* prog, char* scratch, const char* config, const char* headlessDir) {
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) {
    std::perror((std::string(prog) + ": scratch directory").c_str());
    return false;
  }
  std::ofstream("Tavlin.Text") << config;
  std::ofstream("script") << "close\n";
  if (std::freopen("script", "r", stdin) == nullptr) return false;
  COPY(headlessDir, Runtime::appDir);
  Startup::RegisterModules();
  Tavlin::Body();
  return true;
}

inline bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

// Copies the file name into each of the directories dirs[0..n-1]; false,
// with a message of prog, at the first that cannot be written.
inline bool CopyOut(const char* prog, const char* name, char** dirs, int n) {
  for (int i = 0; i < n; ++i) {
    std::string to = std::string(dirs[i]) + "/" + name;
    if (!CopyFile(name, to)) {
      std::fprintf(stderr, "%s: cannot write %s\n", prog, to.c_str());
      return false;
    }
  }
  return true;
}

// Removes the files made in scratch, the ones of Start among them, and scratch.
inline void Finish(const char* scratch, std::initializer_list<const char*> files) {
  for (const char* f : files) unlink(f);
  unlink("Tavlin.Text");
  unlink("script");
  if (chdir("/") == 0) rmdir(scratch);
}

}  // namespace AssetMaker
