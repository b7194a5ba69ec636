// Host services common to both platform layers: version, console, clock,
// files, directory listing and maths.
//
// Files are integer handles into a table of buffered host files. A name is
// resolved against the current directory; a name not found there is looked up
// in the application directory (the directory of this library) for reading, so
// that data files shipped with the program are found from anywhere. A new file
// is an unlinked temporary until it is saved: saving writes its bytes to a
// temporary beside the target and renames it over the target, so holders of the
// old file keep reading the old bytes and a failed save leaves it in place.
// A new file lives in memory (no host file handle is held for it) until it is
// saved or grows large, so that many small scratch files cost little.
//
// Host descriptors are a bounded pool: at most MaxOpen() files that have a
// name on the host keep theirs open, and the one used least recently is
// closed, with its buffer, when another needs one ("parked"). A parked file
// keeps its bytes: it is read into memory first, and reads come from there,
// so that what it showed stays readable whatever another program does to its
// path; a file too large for that keeps its descriptor and is never parked.
// A parked file is opened again by its path when next written (or saved with
// changes), and only when the path still names its bytes. So a file nothing
// uses any more gives its descriptor and buffer back, and any number of
// files can be open at once. Before this program removes or replaces a host
// file, every parked file of it is opened again and kept open (Hold), so
// that it can still be written; one that cannot keeps its copy.

#include "pal/common/PalExports.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kBufSize = 1 << 16;
constexpr int kJumpSize = 1 << 13;  // what a read after a jump takes in

constexpr long long kSpill = 8 << 20;  // a memory file larger than this moves to disk
constexpr long long kKeepMax = 1 << 20;  // a larger host file is never parked

constexpr mode_t kNewFileMode = 0644;  // saved files: read and write for the owner, read for all
constexpr int kTmYear0 = 1900;         // struct tm counts years from this one

// The bytes of a file in memory. Its room grows by doubling; a large one is
// mapped from the host and grown by remapping, which moves its pages without
// copying or touching them, and room past the end is never zero-filled
// before it is written.
class MemBytes {
 public:
  MemBytes() = default;
  MemBytes(const MemBytes&) = delete;
  MemBytes& operator=(const MemBytes&) = delete;
  ~MemBytes() { Release(); }
  unsigned char* data() { return p_; }
  size_t size() const { return size_; }
  unsigned char& operator[](size_t i) { return p_[i]; }
  // n bytes at the end: copied from src, or zeros when src is null.
  void Append(const unsigned char* src, size_t n) {
    if (n == 0) return;
    Reserve(size_ + n);
    if (src != nullptr) std::memcpy(p_ + size_, src, n);
    else std::memset(p_ + size_, 0, n);
    size_ += n;
  }
  void Release() {
    if (mapped_) munmap(p_, cap_);
    else std::free(p_);
    p_ = nullptr;
    size_ = cap_ = 0;
    mapped_ = false;
  }

 private:
  static constexpr size_t kMapFrom = 1 << 18;  // room this large is mapped
  void Reserve(size_t need) {
    if (need <= cap_) return;
    size_t cap = std::max<size_t>({need, cap_ * 2, 256});
    if (cap < kMapFrom) {
      auto* q = static_cast<unsigned char*>(std::realloc(p_, cap));
      if (q == nullptr) throw std::bad_alloc();
      p_ = q;
    } else {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      cap = (cap + page - 1) / page * page;
      void* q = mapped_ ? mremap(p_, cap_, cap, MREMAP_MAYMOVE)
                        : mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (q == MAP_FAILED) throw std::bad_alloc();
      if (!mapped_) {
        if (size_ > 0) std::memcpy(q, p_, size_);
        std::free(p_);
      }
      p_ = static_cast<unsigned char*>(q);
      mapped_ = true;
    }
    cap_ = cap;
  }
  unsigned char* p_ = nullptr;
  size_t size_ = 0, cap_ = 0;
  bool mapped_ = false;
};

struct HostFile {
  int fd = -1;             // the open host file; -1 in memory or while parked
  bool onHost = false;     // the bytes are in a host file, not in mem
  bool writable = false;
  MemBytes mem;  // the bytes of a file in memory
  long long length = 0;    // logical length, including unflushed bytes
  long long pos = 0;
  long long bufStart = 0;  // file position of buf[0]
  int bufLen = 0;          // valid bytes in buf
  bool dirty = false;
  unsigned char* buf = nullptr;  // the window of a host file, made on first use
  // The absolute path that names the host file and its identity there; the
  // path is empty when no name leads to these bytes any more (an unlinked
  // file, or one removed or replaced while held), and such a file is never
  // parked. lost: parked, and its path now names other bytes.
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  bool lost = false;
  bool linkable = false;  // a host file without a name that can be given one
  // The size and modification time of the host file when it was opened or
  // saved, by which a change made since is told.
  long long seenSize = 0;
  timespec seenTime{};
  unsigned long long used = 0;  // when the descriptor was last used
  // The whole bytes of a parked host file, read before its descriptor was
  // closed; reads come from here while it has no descriptor.
  std::vector<unsigned char> kept;
  bool hasKept = false;
  bool InMemory() const { return !onHost; }
  ~HostFile() { delete[] buf; }
};

std::vector<HostFile*> files;

// Every entry point of the list, so that a layer lacking one fails to link.
#define PAL_ENTRY_ADDRESS(need, result, name, params) reinterpret_cast<void*>(&PAL_##name),
[[gnu::used]] void* const kEntryPoints[] = {PAL_ENTRY_POINTS(PAL_ENTRY_ADDRESS)};
#undef PAL_ENTRY_ADDRESS

// The directory of this library, or "." when it cannot be told.
std::string FindAppDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindAppDir), &info) == 0 || info.dli_fname == nullptr)
    return ".";
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real != nullptr ? real : info.dli_fname;
  std::free(real);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  path.resize(slash);
  return path;
}

const std::string& AppDir() {
  static const std::string dir = FindAppDir();
  return dir;
}

// The host path under which an existing file of this name is found, or "".
// shipped is set when it was found in the application directory.
std::string Resolve(const char* name, bool* shipped = nullptr) {
  if (shipped != nullptr) *shipped = false;
  if (name == nullptr || name[0] == 0) return "";
  struct stat st{};
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode)) return name;
  if (name[0] != '/') {
    std::string alt = AppDir() + "/" + name;
    if (stat(alt.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (shipped != nullptr) *shipped = true;
      return alt;
    }
  }
  return "";
}

HostFile* Get(int h) {
  if (h < 0 || h >= static_cast<int>(files.size())) return nullptr;
  return files[h];
}

int Store(HostFile* f) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == nullptr) {
      files[i] = f;
      return static_cast<int>(i);
    }
  }
  files.push_back(f);
  return static_cast<int>(files.size() - 1);
}

// ---- The pool of host descriptors

std::vector<HostFile*> parkable;  // files with a path whose descriptor is open
unsigned long long clockTick;

// Descriptors the pool keeps open at most: a quarter of the process's limit,
// so that the rest of the program (the window, libraries) finds some too.
size_t MaxOpen() {
  static size_t max = 0;
  if (max == 0) {
    rlimit rl{};
    constexpr rlim_t kUnknownLimit = 256, kLimitCap = 4096;
    constexpr size_t kShare = 4, kFewest = 4, kMost = 256;
    rlim_t soft = getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur : kUnknownLimit;
    if (soft == RLIM_INFINITY || soft > kLimitCap) soft = kLimitCap;
    max = std::clamp<size_t>(static_cast<size_t>(soft) / kShare, kFewest, kMost);
  }
  return max;
}

bool Flush(HostFile* f);

// Reads the whole bytes of a host file with a descriptor into kept; false
// when it is too large for that or cannot be read whole.
bool KeepBytes(HostFile* f) {
  if (f->length > kKeepMax) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(f->length));
  long long at = 0;
  while (at < f->length) {
    ssize_t r = pread(f->fd, bytes.data() + at, static_cast<size_t>(f->length - at), at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    at += r;
  }
  f->kept.swap(bytes);
  f->hasKept = true;
  return true;
}

void DropKept(HostFile* f) {
  std::vector<unsigned char>().swap(f->kept);
  f->hasKept = false;
}

void Unpark(HostFile* f) {
  auto it = std::find(parkable.begin(), parkable.end(), f);
  if (it != parkable.end()) parkable.erase(it);
}

// Closes the descriptor of the parkable file used least recently, other than
// keep, and drops its buffer; false when there is none to close. A file whose
// buffer cannot be written back keeps its descriptor.
bool ParkOne(HostFile* keep) {
  std::vector<HostFile*> stuck;
  for (;;) {
    HostFile* victim = nullptr;
    for (HostFile* f : parkable) {
      if (f == keep || std::find(stuck.begin(), stuck.end(), f) != stuck.end()) continue;
      if (victim == nullptr || f->used < victim->used) victim = f;
    }
    if (victim == nullptr) return false;
    if (!Flush(victim) || !KeepBytes(victim)) {
      stuck.push_back(victim);
      continue;
    }
    Unpark(victim);
    close(victim->fd);
    victim->fd = -1;
    delete[] victim->buf;
    victim->buf = nullptr;
    victim->bufLen = 0;
    victim->bufStart = 0;
    return true;
  }
}

// Runs open() (which gives a descriptor or -1 with errno set), parking
// descriptors of the pool while the process has none left.
template <typename Open>
int WithRoom(Open open, HostFile* keep = nullptr) {
  for (;;) {
    int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !ParkOne(keep)) return fd;
  }
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  std::string abs = cwd != nullptr ? std::string(cwd) + "/" + path : path;
  std::free(cwd);
  return abs;
}

// Gives f, a host file with a name, the identity of its open descriptor and
// a place in the pool, making room there first.
void Enter(HostFile* f, const std::string& path) {
  struct stat st{};
  if (fstat(f->fd, &st) == 0) {
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->seenSize = st.st_size;
    f->seenTime = st.st_mtim;
  }
  f->path = Absolute(path);
  f->lost = false;
  f->used = ++clockTick;
  Unpark(f);
  while (parkable.size() >= MaxOpen() && ParkOne(f)) {
  }
  parkable.push_back(f);
}

// Makes the descriptor of a host file usable, opening a parked one again by
// its path; false when that fails or the path names other bytes now.
bool Attach(HostFile* f) {
  if (f->fd >= 0) {
    f->used = ++clockTick;
    return true;
  }
  if (!f->onHost || f->path.empty() || f->lost) return false;
  while (parkable.size() >= MaxOpen() && ParkOne(f)) {
  }
  int flags = (f->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = WithRoom([&] { return open(f->path.c_str(), flags); }, f);
  if (fd < 0) {
    // No name leads to the bytes any more: they are lost for good.
    if (errno == ENOENT || errno == ENOTDIR) f->lost = true;
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_dev != f->dev || st.st_ino != f->ino) {
    close(fd);
    f->lost = true;
    return false;
  }
  f->fd = fd;
  f->used = ++clockTick;
  DropKept(f);
  parkable.push_back(f);
  return true;
}

// Before this program removes or replaces the host file at path: every file
// whose bytes it holds gets its descriptor back and keeps it from now on, as
// the path will no longer lead to those bytes. False when one cannot be
// opened again; the caller must then leave the host file as it is.
bool Hold(const char* path) {
  struct stat st{};
  if (stat(path, &st) != 0) return true;
  for (HostFile* f : files) {
    if (f == nullptr || !f->onHost || f->path.empty() || f->dev != st.st_dev ||
        f->ino != st.st_ino) {
      continue;
    }
    // A parked file whose path no longer leads to its bytes holds nothing:
    // its bytes were moved or removed behind this program's back, and the
    // file at path has their identity by a rename or by the host's reuse.
    if (!Attach(f)) {
      if (f->lost) continue;
      if (!f->hasKept) return false;
      f->path.clear();  // it reads its copy and is written no more
      continue;
    }
    Unpark(f);  // not parked again: its path will not lead to its bytes
    f->path.clear();
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* p, long long n, long long at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, p, static_cast<size_t>(n), at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= w;
    at += w;
  }
  return true;
}

// Writes the buffer back; it stays dirty when that fails, so no byte is
// silently dropped and the failure shows in the caller's result.
bool Flush(HostFile* f) {
  if (!f->dirty || f->InMemory()) return true;
  if (f->fd < 0 || !WriteAll(f->fd, f->buf, f->bufLen, f->bufStart)) return false;
  f->dirty = false;
  return true;
}

// Makes the buffer window cover position pos (which may be the end of file).
bool Fill(HostFile* f, long long pos) {
  if (!Attach(f) || !Flush(f)) return false;
  if (f->buf == nullptr) f->buf = new unsigned char[kBufSize];
  // Reading on from the window fills all of it; a jump elsewhere (a reader
  // going from record to record) reads only a small part, so that random
  // access does not read far more than it uses.
  const bool onward = pos == f->bufStart + f->bufLen;
  f->bufStart = pos;
  f->bufLen = 0;
  long long want = std::min<long long>(onward ? kBufSize : kJumpSize, f->length - pos);
  while (want > 0) {
    ssize_t r = pread(f->fd, f->buf + f->bufLen, static_cast<size_t>(want), pos + f->bufLen);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    f->bufLen += static_cast<int>(r);
    want -= r;
  }
  return true;
}

// Before a write at pos past the end of a host file: the gap becomes zeros.
bool ExtendTo(HostFile* f, long long pos) {
  if (pos <= f->length) return true;
  if (!Attach(f) || !Flush(f)) return false;
  if (ftruncate(f->fd, pos) != 0) return false;
  f->length = pos;
  f->bufLen = 0;
  f->bufStart = pos;
  return true;
}

// The offset in the window of a host file at which the byte at the position
// is written, moving the window when the position lies outside it; -1 when
// the window cannot be moved.
long long WindowAt(HostFile* f) {
  long long off = f->pos - f->bufStart;
  if (f->buf != nullptr && off >= 0 && off <= f->bufLen && off < kBufSize) return off;
  return Fill(f, f->pos) ? 0 : -1;
}

// Moves the window of a host file to the position for a block write of n
// bytes. When the block covers all that a jump would read there, the window
// starts empty, as the block fills it, so that no byte about to be
// overwritten is read first; what it held before is written back. A shorter
// block reads the bytes around it as usual, so that writes near it stay in
// the window.
bool WindowForBlock(HostFile* f, long long n) {
  long long off = f->pos - f->bufStart;
  if (f->buf != nullptr && off >= 0 && off <= f->bufLen && off < kBufSize) return true;
  if (n < std::min<long long>(kJumpSize, f->length - f->pos)) return Fill(f, f->pos);
  if (!Flush(f)) return false;
  if (f->buf == nullptr) f->buf = new unsigned char[kBufSize];
  f->bufStart = f->pos;
  f->bufLen = 0;
  return true;
}

// A block of a window or more goes between the caller's buffer and the host
// file directly, not through the window, which is written back first. These
// give the bytes moved; the position moves past them.
int ReadThrough(HostFile* f, unsigned char* buf, int n) {
  if (!Attach(f) || !Flush(f)) return 0;
  long long want = std::min<long long>(n, f->length - f->pos);
  for (;;) {
    ssize_t r = want > 0 ? pread(f->fd, buf, static_cast<size_t>(want), f->pos) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    f->pos += r;
    return static_cast<int>(r);
  }
}

int WriteThrough(HostFile* f, const unsigned char* buf, int n) {
  if (!Flush(f) || !WriteAll(f->fd, buf, n, f->pos)) return 0;
  // The window is kept true: it starts empty after the block, where a writer
  // goes on.
  f->pos += n;
  if (f->pos > f->length) f->length = f->pos;
  f->bufStart = f->pos;
  f->bufLen = 0;
  return n;
}

// Before a write: a parked host file gets its descriptor back.
bool ReadyToWrite(HostFile* f) { return f->InMemory() || f->fd >= 0 || Attach(f); }

HostFile* OpenFd(int fd, bool writable, const std::string& path) {
  auto* f = new HostFile();
  f->fd = fd;
  f->onHost = true;
  f->writable = writable;
  Enter(f, path);
  f->length = f->seenSize;  // the size the one look at the descriptor saw
  return f;
}

// A temporary file in the directory dir without a name there. Where the host
// makes such files the bytes can later be given a name without a copy
// (linked); elsewhere a named temporary is unlinked at once.
int AnonymousIn(const std::string& dir, bool& linkable) {
  linkable = true;
  int t = WithRoom([&] { return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode); });
  if (t >= 0) return t;
  linkable = false;
  std::string tmpl = dir + "/.tavlin-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = WithRoom([&] { return mkstemp(name.data()); });
  if (fd >= 0) unlink(name.data());
  return fd;
}

// Moves a memory file that grew large into an unlinked host file.
void Spill(HostFile* f) {
  bool linkable = false;
  int fd = AnonymousIn(".", linkable);
  if (fd < 0) fd = AnonymousIn("/tmp", linkable);
  if (fd < 0) return;  // it stays in memory
  if (!WriteAll(fd, f->mem.data(), f->length, 0)) {
    close(fd);
    return;
  }
  f->fd = fd;
  f->onHost = true;  // unlinked: no path, never parked
  f->linkable = linkable;
  f->mem.Release();
  f->bufStart = 0;
  f->bufLen = 0;
  f->dirty = false;
}

struct Entry {
  std::string name;
  long long size;
  time_t mtime;
};
std::vector<Entry> listing;
std::string itemName;

int List(const char* mask) {
  listing.clear();
  DIR* d = nullptr;
  WithRoom([&] {
    d = opendir(".");
    return d != nullptr ? 0 : -1;
  });
  if (d == nullptr) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st{};
    if (stat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (mask != nullptr && mask[0] != 0 && fnmatch(mask, e->d_name, 0) != 0) continue;
    listing.push_back({e->d_name, static_cast<long long>(st.st_size), st.st_mtime});
  }
  closedir(d);
  std::sort(listing.begin(), listing.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return static_cast<int>(listing.size());
}

}  // namespace

extern "C" {

#ifndef PAL_VERSION_NUMBER
#define PAL_VERSION_NUMBER 7
#endif

int PAL_version() { return PAL_VERSION_NUMBER; }

void PAL_printChar(int ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  std::putchar(c);
  if (c == '\n') std::fflush(stdout);  // a line at a time
}

// A layer built with PAL_SET_CLOCK takes these three from pal/headless/SetClock.cpp.
#ifndef PAL_SET_CLOCK
int PAL_time() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<int>(static_cast<uint32_t>(ms));
}

void PAL_date(int16_t* year, uint8_t* month, uint8_t* day) {
  time_t t = time(nullptr);
  struct tm tm{};
  localtime_r(&t, &tm);
  *year = static_cast<int16_t>(tm.tm_year + kTmYear0);
  *month = static_cast<uint8_t>(tm.tm_mon + 1);
  *day = static_cast<uint8_t>(tm.tm_mday);
}

void PAL_clock(uint8_t* hour, uint8_t* minute, uint8_t* second) {
  time_t t = time(nullptr);
  struct tm tm{};
  localtime_r(&t, &tm);
  *hour = static_cast<uint8_t>(tm.tm_hour);
  *minute = static_cast<uint8_t>(tm.tm_min);
  *second = static_cast<uint8_t>(tm.tm_sec);
}
#endif

int PAL_file_list() { return List(nullptr); }

int PAL_file_list_masked(const char* mask) { return List(mask); }

const char* PAL_file_list_item(int i) {
  if (i < 0 || i >= static_cast<int>(listing.size())) return "";
  itemName = listing[i].name;
  return itemName.c_str();
}

const char* PAL_file_list_detail(int i, int32_t* info) {
  for (int k = 0; k < PAL_detail_count; ++k) info[k] = 0;
  if (i < 0 || i >= static_cast<int>(listing.size())) return "";
  const Entry& e = listing[i];
  struct tm tm{};
  localtime_r(&e.mtime, &tm);
  info[PAL_detail_size] = static_cast<int32_t>(std::min<long long>(e.size, INT32_MAX));
  info[PAL_detail_year] = tm.tm_year + kTmYear0;
  info[PAL_detail_month] = tm.tm_mon + 1;
  info[PAL_detail_day] = tm.tm_mday;
  info[PAL_detail_hour] = tm.tm_hour;
  info[PAL_detail_minute] = tm.tm_min;
  info[PAL_detail_second] = tm.tm_sec;
  itemName = e.name;
  return itemName.c_str();
}

int PAL_file_key(int h) { return h; }

const char* PAL_file_name(int h) {
  (void)h;
  return "";
}

int PAL_file_exists(const char* name) { return Resolve(name).empty() ? 0 : 1; }

int PAL_file_open(const char* name) {
  bool shipped = false;
  std::string path = Resolve(name, &shipped);
  if (path.empty()) return -1;
  // Files shipped with the program are opened for reading only: writing to
  // one must never change the installed copy.
  bool writable = !shipped;
  int fd = shipped ? -1 : WithRoom([&] { return open(path.c_str(), O_RDWR | O_CLOEXEC); });
  if (fd < 0) {
    writable = false;
    fd = WithRoom([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  }
  if (fd < 0) return -1;
  return Store(OpenFd(fd, writable, path));
}

int PAL_file_new() {
  auto* f = new HostFile();
  f->writable = true;
  return Store(f);
}

void PAL_file_free(int h) {
  HostFile* f = Get(h);
  if (f == nullptr) return;
  if (f->fd >= 0) {
    Flush(f);
    close(f->fd);
  }
  Unpark(f);
  delete f;
  files[h] = nullptr;
}

// Gives the host file of f, which has no name, the name path (on the same
// file system only).
static bool LinkUnnamed(HostFile* f, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(f->fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int PAL_file_save(const char* name, int h) {
  HostFile* f = Get(h);
  if (f == nullptr || name == nullptr || name[0] == 0) return 0;
  // A parked file is saved from its copy when its path no longer leads to it.
  if (f->onHost && !Attach(f) && !f->hasKept) return 0;
  if (!Flush(f)) return 0;
  std::string target = name;
  // Write the bytes to a temporary name beside the target, then rename it over.
  std::string tmp = target + ".tavlin-save";
  unlink(tmp.c_str());
  if (f->linkable && LinkUnnamed(f, tmp) && Hold(target.c_str()) && rename(tmp.c_str(), target.c_str()) == 0) {
    // The bytes are named as they are; the handle refers to the saved file.
    f->linkable = false;
    f->writable = true;
    Enter(f, target);
    return 1;
  }
  unlink(tmp.c_str());
  int fd = WithRoom([&] { return open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode); },
                    f);
  if (fd < 0) return 0;
  std::vector<unsigned char> chunk(kBufSize);
  long long at = 0;
  bool ok = true;
  if (f->InMemory() || f->hasKept) {
    ok = WriteAll(fd, f->InMemory() ? f->mem.data() : f->kept.data(), f->length, 0);
    at = f->length;
  }
  while (ok && at < f->length) {
    long long want = std::min<long long>(kBufSize, f->length - at);
    ssize_t r = pread(f->fd, chunk.data(), static_cast<size_t>(want), at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = false;
      break;
    }
    ok = WriteAll(fd, chunk.data(), r, at);
    at += r;
  }
  // Whoever reads the file being replaced keeps its bytes.
  if (ok) ok = Hold(target.c_str()) && rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    close(fd);
    return 0;
  }
  // The handle now refers to the saved file.
  if (f->InMemory()) {
    f->mem.Release();
    f->bufStart = 0;
    f->bufLen = 0;
  } else if (f->fd >= 0) {
    close(f->fd);
  }
  DropKept(f);
  f->fd = fd;
  f->onHost = true;
  f->writable = true;
  Enter(f, target);
  return 1;
}

int PAL_file_remove(const char* name) {
  if (name == nullptr || name[0] == 0) return 0;
  // Whoever reads the file keeps its bytes; when that cannot be, it stays.
  if (!Hold(name)) return 0;
  return unlink(name) == 0 ? 1 : 0;
}

int PAL_file_rename(const char* oldName, const char* newName) {
  if (oldName == nullptr || newName == nullptr || oldName[0] == 0 || newName[0] == 0) return 0;
  struct stat st{}, target{};
  if (stat(oldName, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // A file renamed over keeps its bytes for its readers; the renamed one is
  // found under its new path from now on.
  bool same = stat(newName, &target) == 0 && target.st_dev == st.st_dev &&
              target.st_ino == st.st_ino;
  if (!same && !Hold(newName)) return 0;
  if (rename(oldName, newName) != 0) return 0;
  std::string from = Absolute(oldName), to = Absolute(newName);
  for (HostFile* f : files) {
    if (f != nullptr && f->onHost && f->path == from && f->dev == st.st_dev && f->ino == st.st_ino) {
      f->path = to;
    }
  }
  return 1;
}

int PAL_file_link(const char* oldName, const char* newName) {
  if (oldName == nullptr || newName == nullptr || oldName[0] == 0 || newName[0] == 0) return 0;
  struct stat st{}, target{};
  if (stat(oldName, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (stat(newName, &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino) return 1;
  // Linked beside the target first, then renamed over it: the file of that
  // name stays until the new link is there.
  std::string tmp = std::string(newName) + ".tavlin-link";
  unlink(tmp.c_str());
  if (link(oldName, tmp.c_str()) != 0) return 0;
  if (!Hold(newName) || rename(tmp.c_str(), newName) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  return 1;
}

int PAL_file_changed(int h, const char* name) {
  HostFile* f = Get(h);
  if (f == nullptr || !f->onHost || f->dev == 0) return 0;  // no host file of a name
  std::string path = Resolve(name);
  struct stat st{};
  if (path.empty() || stat(path.c_str(), &st) != 0) return 1;
  return st.st_dev != f->dev || st.st_ino != f->ino || st.st_size != f->seenSize ||
                 st.st_mtim.tv_sec != f->seenTime.tv_sec || st.st_mtim.tv_nsec != f->seenTime.tv_nsec
             ? 1
             : 0;
}

int PAL_file_length(int h) {
  HostFile* f = Get(h);
  if (f == nullptr) return 0;
  return static_cast<int>(std::min<long long>(f->length, INT32_MAX));
}

int PAL_file_seek(int h, int pos) {
  HostFile* f = Get(h);
  if (f == nullptr || pos < 0) return 0;
  f->pos = pos;
  return 1;
}

int PAL_file_pos(int h) {
  HostFile* f = Get(h);
  return f == nullptr ? 0 : static_cast<int>(f->pos);
}

int PAL_file_eof(int h) {
  HostFile* f = Get(h);
  return f == nullptr || f->pos >= f->length ? 1 : 0;
}

int PAL_file_read_byte(int h) {
  HostFile* f = Get(h);
  if (f == nullptr || f->pos >= f->length) return 0;
  if (f->InMemory()) return f->mem[static_cast<size_t>(f->pos++)];
  if (f->fd < 0 && f->hasKept) return f->kept[static_cast<size_t>(f->pos++)];
  long long off = f->pos - f->bufStart;
  if (off < 0 || off >= f->bufLen) {
    if (!Fill(f, f->pos)) return 0;
    off = 0;
    if (f->bufLen == 0) return 0;
  }
  f->pos++;
  return f->buf[off];
}

int PAL_file_read_block(int h, unsigned char* buf, int n) {
  HostFile* f = Get(h);
  if (f == nullptr || buf == nullptr || n <= 0 || f->pos >= f->length) return 0;
  if (f->InMemory() || (f->fd < 0 && f->hasKept)) {
    int take = static_cast<int>(std::min<long long>(n, f->length - f->pos));
    const unsigned char* bytes = f->InMemory() ? f->mem.data() : f->kept.data();
    std::memcpy(buf, bytes + f->pos, static_cast<size_t>(take));
    f->pos += take;
    return take;
  }
  int got = 0;
  while (got < n && f->pos < f->length) {
    long long off = f->pos - f->bufStart;
    if ((off < 0 || off >= f->bufLen) && n - got >= kBufSize) {
      int r = ReadThrough(f, buf + got, n - got);
      if (r <= 0) break;
      got += r;
      continue;
    }
    if (off < 0 || off >= f->bufLen) {
      if (!Fill(f, f->pos) || f->bufLen == 0) break;
      off = 0;
    }
    int take = static_cast<int>(std::min<long long>(n - got, f->bufLen - off));
    std::memcpy(buf + got, f->buf + off, static_cast<size_t>(take));
    got += take;
    f->pos += take;
  }
  return got;
}

int PAL_file_write_byte(int h, int byte) {
  HostFile* f = Get(h);
  if (f == nullptr || !f->writable || !ReadyToWrite(f)) return 0;
  // The common case: a host file and a position inside or just after the window.
  long long pos = f->pos, off = pos - f->bufStart;
  int len = f->bufLen;
  if (f->buf != nullptr && off >= 0 && off <= len && off < kBufSize && pos <= f->length) {
    f->buf[off] = static_cast<unsigned char>(byte);
    if (off == len) f->bufLen = len + 1;
    f->dirty = true;
    f->pos = pos + 1;
    if (pos + 1 > f->length) f->length = pos + 1;
    return 1;
  }
  if (f->InMemory()) {
    size_t p = static_cast<size_t>(f->pos);
    if (p > f->mem.size()) f->mem.Append(nullptr, p - f->mem.size());  // a gap becomes zeros
    if (p == f->mem.size()) {
      const unsigned char b = static_cast<unsigned char>(byte);
      f->mem.Append(&b, 1);
    } else {
      f->mem[p] = static_cast<unsigned char>(byte);
    }
    f->pos++;
    if (f->pos > f->length) f->length = f->pos;
    if (f->length > kSpill) Spill(f);
    return 1;
  }
  if (!ExtendTo(f, f->pos)) return 0;
  off = WindowAt(f);
  if (off < 0) return 0;
  f->buf[off] = static_cast<unsigned char>(byte);
  if (off == f->bufLen) f->bufLen++;
  f->dirty = true;
  f->pos++;
  if (f->pos > f->length) f->length = f->pos;
  return 1;
}

int PAL_file_write_block(int h, const unsigned char* buf, int n) {
  HostFile* f = Get(h);
  if (f == nullptr || !f->writable || buf == nullptr || n <= 0 || !ReadyToWrite(f)) return 0;
  // A memory file that the block takes past the limit moves to disk first,
  // so that the block goes there as it is.
  if (f->InMemory() && f->pos + n > kSpill) Spill(f);
  if (f->InMemory()) {
    size_t p = static_cast<size_t>(f->pos);
    if (p > f->mem.size()) f->mem.Append(nullptr, p - f->mem.size());  // a gap becomes zeros
    size_t inside = std::min(f->mem.size() - p, static_cast<size_t>(n));
    if (inside > 0) std::memcpy(f->mem.data() + p, buf, inside);
    f->mem.Append(buf + inside, static_cast<size_t>(n) - inside);
    f->pos = static_cast<long long>(p) + n;
    if (f->pos > f->length) f->length = f->pos;
    return n;
  }
  if (!ExtendTo(f, f->pos)) return 0;
  if (n >= kBufSize) return WriteThrough(f, buf, n);
  int done = 0;
  while (done < n) {
    if (!WindowForBlock(f, n - done)) break;
    long long off = f->pos - f->bufStart;
    int take = static_cast<int>(std::min<long long>(n - done, kBufSize - off));
    std::memcpy(f->buf + off, buf + done, static_cast<size_t>(take));
    if (off + take > f->bufLen) f->bufLen = static_cast<int>(off + take);
    f->dirty = true;
    f->pos += take;
    if (f->pos > f->length) f->length = f->pos;
    done += take;
  }
  return done;
}

double PAL_sin(double x) { return std::sin(x); }
double PAL_cos(double x) { return std::cos(x); }
double PAL_arctan(double x) { return std::atan(x); }
double PAL_sqrt(double x) { return std::sqrt(x); }
double PAL_ln(double x) { return std::log(x); }
double PAL_exp(double x) { return std::exp(x); }
double PAL_pow(double x, double y) { return std::pow(x, y); }

}  // extern "C"
