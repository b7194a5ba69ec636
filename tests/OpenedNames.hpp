// The names the system asks the host to open or look for, as the platform
// layer sees them: while an OpenedNames lives, every name given to the
// layer's file_open and file_exists is recorded before the layer answers.
#pragma once

#include <string>
#include <vector>

#include "kernel/QyxPal.hpp"

class OpenedNames {
 public:
  OpenedNames() : open_(QyxPal::file_open), exists_(QyxPal::file_exists) {
    Names().clear();
    SavedOpen() = open_;
    SavedExists() = exists_;
    QyxPal::file_open = &Open;
    QyxPal::file_exists = &Exists;
  }
  ~OpenedNames() {
    QyxPal::file_open = open_;
    QyxPal::file_exists = exists_;
  }
  OpenedNames(const OpenedNames&) = delete;
  OpenedNames& operator=(const OpenedNames&) = delete;

  static const std::vector<std::string>& All() { return Names(); }
  static void Clear() { Names().clear(); }
  // The recorded names that lead out of the current directory: with a "/"
  // or "\\" in them, or starting with ".".
  static std::vector<std::string> Outside() {
    std::vector<std::string> out;
    for (const std::string& n : Names())
      if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos || (!n.empty() && n[0] == '.'))
        out.push_back(n);
    return out;
  }
  static bool Asked(const std::string& name) {
    for (const std::string& n : Names())
      if (n == name) return true;
    return false;
  }

 private:
  static std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
  }
  static PAL_file_open_t& SavedOpen() {
    static PAL_file_open_t p = nullptr;
    return p;
  }
  static PAL_file_exists_t& SavedExists() {
    static PAL_file_exists_t p = nullptr;
    return p;
  }
  static int Open(const char* name) {
    Names().push_back(name);
    return SavedOpen()(name);
  }
  static int Exists(const char* name) {
    Names().push_back(name);
    return SavedExists()(name);
  }

  PAL_file_open_t open_;
  PAL_file_exists_t exists_;
};
