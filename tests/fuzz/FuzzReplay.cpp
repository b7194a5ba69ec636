// Runs a fuzz target's code on given inputs, as libFuzzer would run each of
// them once: every file named, and every file in each directory named. The
// suite runs the seeds and the committed regression inputs this way.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::string& path, int& count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "running %s (%zu bytes)\n", path.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  ++count;
}

void RunPath(const std::string& path, int& count) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    RunFile(path, count);
    return;
  }
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  for (const std::string& n : names) RunPath(path + "/" + n, count);
}

}  // namespace

int main(int argc, char** argv) {
  // The paths are taken before the system moves into its own directory; a
  // path that does not exist (a target without regression inputs) is skipped.
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (char* p = realpath(argv[i], nullptr)) {
      paths.push_back(p);
      std::free(p);
    }
  }
  LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  for (const std::string& p : paths) RunPath(p, count);
  std::fprintf(stderr, "%d inputs run\n", count);
  return 0;
}
