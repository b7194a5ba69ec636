#include "kernel/Files.hpp"

#include <algorithm>

#include "kernel/ByteMap.hpp"

#include "kernel/Kernel.hpp"
#include "kernel/QyxPal.hpp"
#include "pal/common/CharSet.hpp"

namespace Files {

File root;

// How a file of OldConverted is read. Where map drops its eol, converted
// positions run behind host positions; starts, an entry per kViewStep
// converted bytes, gives where to begin counting for any of them.
struct ViewDesc : gc {
  ByteMap map;
  LONGINT len;       // converted bytes
  LONGINT* starts;   // drops: the host position of converted position k * kViewStep
  LONGINT nstarts;
  LONGINT atView, atHost;  // where the last read ended, in both
  bool Drops() const { return map.drop[map.eol]; }
};

namespace {

// A reference to a file that does not keep it: Get gives nullptr once the
// collector found the file unreachable (before its finalizer runs).
class WeakFile {
 public:
  File Get() const { return hidden_ == 0 ? nullptr : static_cast<File>(GC_REVEAL_POINTER(hidden_)); }
  void Set(File f) {
    if (hidden_ != 0) GC_unregister_disappearing_link(Link());
    hidden_ = 0;
    if (f == nullptr) return;
    hidden_ = GC_HIDE_POINTER(f);
    GC_general_register_disappearing_link(Link(), f);
  }

 private:
  void** Link() { return reinterpret_cast<void**>(&hidden_); }
  GC_hidden_pointer hidden_ = 0;
};

bool done;

// ---- Files no longer reachable
//
// Every file with a handle carries a finalizer that frees the handle (its
// host descriptor, its bytes in memory, its temporary host file) once the
// collector finds the file unreachable. Finalizers run only when asked for,
// at points where no call into the platform layer is under way: here before
// a new handle is made, and in the main loop's idle pass (Kernel.Idle). The
// collector knows nothing of what a handle holds outside its heap, so a
// collection is also made here when many files were made, many bytes
// written, or several files replaced (each of which keeps a host descriptor
// the pool cannot take back) since the last one. As a collection costs about
// as much as the heap is large, the bytes written count against twice the
// heap's size, so that collecting costs less than writing them did.

constexpr LONGINT kFilesBeforeCollect = 256;         // at least, or as many as were reachable
constexpr HUGEINT kBytesBeforeCollect = 64LL << 20;  // written to any files, at least
constexpr LONGINT kForgottenBeforeCollect = 16;

LONGINT watched;       // files whose handle waits for their finalizer or Release
LONGINT madeSince;     // handles made since the collection seen last
LONGINT keptAfter;     // handles still watched after that collection
HUGEINT writtenSince;  // bytes written since then
LONGINT forgottenSince;  // open files forgotten since then (see Forget)
GC_word seenCollection;
bool onDemand;

void RunFinalizers() {
  if (GC_should_invoke_finalizers() != 0) GC_invoke_finalizers();
}

void Finalize(void* obj, void*) {
  File f = static_cast<File>(obj);
  if (f->handle < 0) return;
  QyxPal::file_free(f->handle);
  f->handle = -1;
  --watched;
}

void Watch(File f) {
  if (!onDemand) GC_set_finalize_on_demand(1);
  onDemand = true;
  GC_register_finalizer_no_order(f, &Finalize, nullptr, nullptr, nullptr);
  ++watched;
  ++madeSince;
}

void Unwatch(File f) {
  GC_register_finalizer_no_order(f, nullptr, nullptr, nullptr, nullptr);
  --watched;
}

void Seen() {
  RunFinalizers();
  seenCollection = GC_get_gc_no();
  madeSince = 0;
  writtenSince = 0;
  forgottenSince = 0;
  keptAfter = watched;
}

// Before a new handle: frees the handles of files found unreachable, first
// collecting when the collector has not looked for a while.
void MakeRoom() {
  if (GC_get_gc_no() != seenCollection) {
    Seen();
  } else if (madeSince >= std::max(kFilesBeforeCollect, keptAfter) ||
             writtenSince >= std::max<HUGEINT>(kBytesBeforeCollect, 2 * HUGEINT(GC_get_heap_size())) ||
             forgottenSince >= kForgottenBeforeCollect) {
    GC_gcollect();
    Seen();
  }
  RunFinalizers();
}

// Bytes read ahead per refill of a file's window. Every access still seeks
// first, so riders on one file interleave freely; the window only saves the
// per-byte calls into the platform layer while a rider reads forward.
constexpr LONGINT kWindow = 4096;

// Windows are lent to the files read most recently: at most kWindows files
// hold one, and the oldest loan is taken back for the next file that needs
// one, so files that are no longer read give their window back.
// A loan does not keep its file: the slot is cleared when the file is no
// longer reachable, and its window goes with it.
constexpr int kWindows = 64;
WeakFile lent[kWindows];
int nextLoan;

BYTE* LendWindow(File f) {
  WeakFile& slot = lent[nextLoan];
  nextLoan = (nextLoan + 1) % kWindows;
  BYTE* buf = nullptr;
  File old = slot.Get();
  if (old != nullptr && old->buf != nullptr) {
    buf = old->buf;
    old->buf = nullptr;
    old->bufLen = 0;
  }
  slot.Set(f);
  return buf != nullptr ? buf : NewBytes(kWindow);
}

// New files that carry a name and are not registered or closed yet, newest
// first. Renaming a file while its replacement is being written copies the
// old bytes instead of moving them, so the old file stays under its name until
// the replacement takes it. The list does not keep its files: one that is no
// longer reachable will never be registered, and drops out.
struct PendingDesc : gc {
  PendingDesc* next;
  WeakFile file;
};
PendingDesc* pending;

// Takes f (or, for nullptr, the files no longer reachable) off the list.
void Unpend(File f) {
  PendingDesc** p = &pending;
  while (*p != nullptr) {
    if ((*p)->file.Get() == f) {
      (*p)->file.Set(nullptr);
      *p = (*p)->next;
    } else {
      p = &(*p)->next;
    }
  }
}

File FindPending(const char* name) {
  for (PendingDesc* p = pending; p != nullptr; p = p->next) {
    File f = p->file.Get();
    if (f != nullptr && STREQ(f->name, name)) return f;
  }
  return nullptr;
}

void Unlist(File f) {
  File* p = &root;
  while (*p != nullptr) {
    if (*p == f) {
      *p = f->next;
      f->next = nullptr;
      return;
    }
    p = &(*p)->next;
  }
}

File FindListed(const char* name) {
  for (File f = root; f != nullptr; f = f->next) {
    if (STREQ(f->name, name)) return f;
  }
  return nullptr;
}

// The listed file of this name no longer exists on the host under it (deleted
// or replaced): later Old calls must not find it and closing it must not save
// it back. Its holders keep reading its bytes through the open handle.
void Forget(const char* name, File except) {
  File f = FindListed(name);
  if (f != nullptr && f != except) {
    Unlist(f);
    f->registered = false;
    if (f->handle >= 0) ++forgottenSince;
  }
}

// Whether another program replaced, removed or rewrote the host file of the
// listed file f since it was opened: its name then leads to other bytes,
// which Old opens afresh. A file this program has written is shared as ever.
bool ChangedOnHost(File f) {
  return !f->modified && f->handle >= 0 && QyxPal::file_changed != nullptr &&
         QyxPal::file_changed(f->handle, f->name) != 0;
}

// ---- Files read converted (OldConverted)

constexpr LONGINT kViewStep = 1 << 16;  // converted bytes between entries of starts
constexpr LONGINT kScan = 1 << 12;      // host bytes counted at a time

// Up to n bytes of the host file of f from host position pos into buf; the
// count read.
LONGINT ReadHost(File f, LONGINT pos, BYTE* buf, LONGINT n) {
  if (n <= 0 || QyxPal::file_seek(f->handle, pos) == 0) return 0;
  if (QyxPal::file_read_block != nullptr) return std::max(0, QyxPal::file_read_block(f->handle, buf, n));
  LONGINT len = QyxPal::file_length(f->handle);
  LONGINT got = 0;
  while (got < n && pos + got < len) buf[got++] = static_cast<BYTE>(QyxPal::file_read_byte(f->handle));
  return got;
}

// The host position from which the bytes of converted position pos of the
// view of f come (dropped bytes before it may lie there); -1 when the host
// file gives out first.
LONGINT HostPos(File f, LONGINT pos) {
  ViewDesc* v = f->view;
  if (!v->Drops()) return pos;
  LONGINT k = std::min(pos / kViewStep, v->nstarts - 1);
  LONGINT view = k * kViewStep, host = v->starts[k];
  if (v->atView <= pos && v->atView > view) {
    view = v->atView;
    host = v->atHost;
  }
  const BYTE eol = v->map.eol;
  BYTE scan[kScan];
  while (view < pos) {
    LONGINT n = ReadHost(f, host, scan, kScan);
    if (n <= 0) return -1;
    LONGINT kept = n - bytemap::Count(scan, n, eol);
    if (view + kept <= pos) {
      view += kept;
      host += n;
      continue;
    }
    for (LONGINT j = 0;; ++j) {
      if (scan[j] == eol) continue;
      if (view == pos) return host + j;
      ++view;
    }
  }
  return host;
}

// Up to n converted bytes of the view of f from position pos into out; the
// count given.
LONGINT ReadView(File f, LONGINT pos, BYTE* out, LONGINT n) {
  ViewDesc* v = f->view;
  n = std::min(n, v->len - pos);
  LONGINT host = pos >= 0 && n > 0 ? HostPos(f, pos) : -1;
  if (host < 0) return 0;
  LONGINT got = 0;
  while (got < n) {
    LONGINT r = ReadHost(f, host, out + got, n - got);
    if (r <= 0) break;
    host += r;
    got += v->map.Convert(out + got, r, out + got);
  }
  v->atView = pos + got;
  v->atHost = host;
  return got;
}

// Counts the converted bytes of the view of f and makes its starts, from
// one pass over the host file.
void IndexView(File f) {
  ViewDesc* v = f->view;
  LONGINT hostLen = QyxPal::file_length(f->handle);
  v->len = hostLen;
  if (!v->Drops()) return;
  v->starts = reinterpret_cast<LONGINT*>(NewBytes(sizeof(LONGINT) * size_t(hostLen / kViewStep + 1)));
  v->nstarts = 1;  // converted position 0 at host position 0
  constexpr LONGINT kBlock = 1 << 18;
  LARGE_STATIC static BYTE block[kBlock];
  const BYTE eol = v->map.eol;
  LONGINT view = 0, next = kViewStep, host = 0;
  while (host < hostLen) {
    LONGINT n = ReadHost(f, host, block, std::min(kBlock, hostLen - host));
    if (n <= 0) break;
    for (LONGINT i = 0; i < n; i += kScan) {
      LONGINT m = std::min(kScan, n - i);
      LONGINT kept = m - bytemap::Count(block + i, m, eol);
      for (LONGINT j = 0, at = view; next < view + kept; ++j) {
        if (block[i + j] == eol) continue;
        if (at == next) {
          v->starts[v->nstarts++] = host + i + j;
          next += kViewStep;
        }
        ++at;
      }
      view += kept;
    }
    host += n;
  }
  v->len = view;
}

File Make(const char* name, LONGINT handle) {
  File f = new FileDesc();
  COPY(name, f->name);
  f->cut = LEN0(name) >= static_cast<int>(sizeof f->name);
  f->handle = handle;
  f->bufPos = 0;
  f->bufLen = 0;
  f->palPos = -1;
  if (handle >= 0) Watch(f);
  return f;
}

void Release(File f) {
  if (f->handle >= 0) {
    Unwatch(f);
    QyxPal::file_free(f->handle);
  }
  f->handle = -1;
  f->bufLen = 0;
  f->palPos = -1;
  Unlist(f);
  Unpend(f);
}

// Up to n bytes of f from position pos straight into x, past its window;
// the count read.
LONGINT ReadStraight(File f, LONGINT pos, BYTE* x, LONGINT n) {
  if (f->view != nullptr) return ReadView(f, pos, x, n);
  if (f->handle < 0 || QyxPal::file_read_block == nullptr || QyxPal::file_seek(f->handle, pos) == 0) return 0;
  int got = QyxPal::file_read_block(f->handle, x, static_cast<int>(n));
  f->palPos = got > 0 ? pos + got : -1;
  return std::max(got, 0);
}

// Fills the window of f from position pos; false when nothing could be read
// there (r.eof and r.res are set by the caller from eofAt).
bool Refill(File f, LONGINT pos, bool& eofAt) {
  eofAt = false;
  f->bufLen = 0;
  if (f->view != nullptr) {
    eofAt = pos >= f->view->len;
    if (eofAt || pos < 0) return false;
    if (f->buf == nullptr) f->buf = LendWindow(f);
    f->bufPos = pos;
    f->bufLen = ReadView(f, pos, f->buf, kWindow);
    return f->bufLen > 0;
  }
  if (QyxPal::file_seek(f->handle, pos) == 0) {
    f->palPos = -1;
    return false;
  }
  f->palPos = pos;
  if (QyxPal::file_eof(f->handle) != 0) {
    eofAt = true;
    return false;
  }
  LONGINT len = QyxPal::file_length(f->handle);
  LONGINT n = len - pos;
  if (n > kWindow) n = kWindow;
  if (n < 1) n = 1;  // the layer says there is a byte here
  if (f->buf == nullptr) f->buf = LendWindow(f);
  BYTE* buf = f->buf;
  const int h = f->handle;
  if (QyxPal::file_read_block != nullptr) {
    QyxPal::file_read_block(h, buf, n);
  } else {
    PAL_file_read_byte_t readByte = QyxPal::file_read_byte;
    for (LONGINT i = 0; i < n; ++i) buf[i] = static_cast<BYTE>(readByte(h));
  }
  LONGINT p = QyxPal::file_pos(f->handle);
  f->palPos = p;
  LONGINT got = p - pos;
  if (got < 0) got = 0;
  if (got > n) got = n;
  f->bufPos = pos;
  f->bufLen = got;
  return got > 0;
}

// Copies the bytes of the existing file oldName into a new file newName.
bool CopyFile(const char* oldName, const char* newName) {
  LONGINT h = QyxPal::file_open(oldName);
  if (h < 0) return false;
  File src = Make(oldName, h);
  File dst = Make(newName, QyxPal::file_new());
  bool ok = dst->handle >= 0;
  Rider r{}, w{};
  Set(r, src, 0);
  Set(w, dst, 0);
  LONGINT len = Length(src);
  BYTE block[kWindow];
  for (LONGINT i = 0; ok && i < len; i += kWindow) {
    LONGINT n = std::min(kWindow, len - i);
    ReadBytes(r, block, n);
    WriteBytes(w, block, n);
    ok = r.res == 0 && w.res == 0;
  }
  ok = ok && QyxPal::file_save(newName, dst->handle) != 0;
  Release(src);
  Release(dst);
  return ok;
}

}  // namespace

File New(const char* name) {
  MakeRoom();
  File f = Make(name, QyxPal::file_new());
  if (f->name[0] != 0) {
    Unpend(nullptr);
    auto* p = new PendingDesc();
    p->file.Set(f);
    p->next = pending;
    pending = p;
  }
  return f;
}

namespace {

// Whether name can name a file to open: a name that does not fit into a
// file's name would be saved back under a cut name, that is over another file.
bool Openable(const char* name) {
  return name != nullptr && name[0] != 0 && LEN0(name) < static_cast<int>(sizeof(FileDesc::name));
}

// A handle on the existing host file name, or -1 when there is none. A file
// that is there but that the host refuses is not found, and said so, so that
// no one takes it for a new, empty file of that name.
LONGINT OpenHost(const char* name) {
  if (QyxPal::file_exists(name) == 0) return -1;
  MakeRoom();
  LONGINT h = QyxPal::file_open(name);
  if (h < 0) {
    char line[96];
    COPY(name, line);
    APPEND(" cannot be opened", line);
    Kernel::Report(line);
  }
  return h;
}

}  // namespace

File Old(const char* name) {
  if (!Openable(name)) return nullptr;
  File f = FindListed(name);
  if (f != nullptr && !ChangedOnHost(f)) return f;
  if (f != nullptr) Forget(name, nullptr);
  LONGINT h = OpenHost(name);
  if (h < 0) return nullptr;
  f = Make(name, h);
  f->registered = true;
  f->next = root;
  root = f;
  return f;
}

File OldConverted(const char* name, const ByteMap& map) {
  for (int c = 0; c < 256; ++c) {
    if (map.drop[c] && c != map.eol) return nullptr;  // not a conversion a view can give
  }
  if (!Openable(name)) return nullptr;
  LONGINT h = OpenHost(name);
  if (h < 0) return nullptr;
  File f = Make(name, h);
  auto* v = new ViewDesc();
  v->map = map;
  f->view = v;
  IndexView(f);
  return f;
}

BOOLEAN Unopenable(const char* name) {
  if (name == nullptr || LEN0(name) >= static_cast<int>(sizeof(FileDesc::name))) return false;
  return Old(name) == nullptr && QyxPal::file_exists(name) != 0;
}

// Saves f under its name and closes it. When the save fails (the host refuses,
// the name is empty or did not fit) the file stays unregistered and whatever
// had the name keeps it.
void Register(File f) {
  if (f == nullptr) return;
  bool ok = !f->cut && !f->spoiled && f->handle >= 0 && f->view == nullptr &&
            QyxPal::file_save(f->name, f->handle) != 0;
  if (ok) Forget(f->name, f);
  Release(f);
  f->registered = ok;
}

void Spoil(File f) {
  if (f != nullptr) f->spoiled = true;
}

void Close(File f) {
  if (f == nullptr) return;
  if (f->registered && f->modified && f->name[0] != 0 && !f->cut && !f->spoiled && f->handle >= 0) {
    QyxPal::file_save(f->name, f->handle);
  }
  Release(f);
}

LONGINT Length(File f) {
  if (f == nullptr) return 0;
  return f->view != nullptr ? f->view->len : QyxPal::file_length(f->handle);
}

void GetDate(File f, LONGINT& t, LONGINT& d) {
  t = f->time;
  d = f->date;
}

void SetDate(File f, LONGINT t, LONGINT d) {
  f->time = t;
  f->date = d;
}

void GetName(File f, char* name, LONGINT len) { COPY(f->name, name, len); }

void PlainName(const char* s, char* name, LONGINT cap) {
  if (cap <= 0) return;
  const char* start = s;
  for (const char* p = s; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') start = p + 1;
  }
  while (*start == '.') ++start;
  LONGINT n = 0;
  for (const char* p = start; *p != 0 && n < cap - 1; ++p) {
    const CHAR c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || CharSet::IsAccented(ORD(c)) ||
                    (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    name[n++] = ok ? c : '_';
  }
  name[n] = 0;
}

bool WithSuffix(const char* name, const char* suffix, char* out, LONGINT cap) {
  LONGINT dot = -1, n = 0;
  for (; name[n] != 0; ++n) {
    if (name[n] == '.') dot = n;
    else if (name[n] == '/') dot = -1;
  }
  if (dot < 0) dot = n;
  if (dot + LEN0(suffix) >= cap) return false;
  COPY(name, out, dot + 1);
  APPEND(suffix, out, cap);
  return true;
}

bool FirstTag(const char* name, INTEGER& tag, bool& whole) {
  File f = Old(name);
  if (f == nullptr) return false;
  Rider R{};
  Set(R, f, 0);
  tag = 0;
  ReadInt(R, tag);
  Close(f);
  whole = !R.eof;
  return true;
}

void Delete(const char* name, INTEGER& res) {
  if (QyxPal::file_remove(name) == 0) {
    res = 1;
    return;
  }
  res = 0;
  Forget(name, nullptr);
}

void Rename(const char* oldName, const char* newName, INTEGER& res) {
  // While a new file of this name waits to be registered, the old bytes get
  // the new name and stay under the old one too (a second name where the host
  // links files, else a copy): should the new file never be registered,
  // nothing is lost.
  if (FindPending(oldName) != nullptr && QyxPal::file_exists(oldName) != 0 &&
      !STREQ(oldName, newName)) {
    bool linked = QyxPal::file_link != nullptr && QyxPal::file_link(oldName, newName) != 0;
    res = linked || CopyFile(oldName, newName) ? 0 : 1;
    if (res == 0) Forget(newName, nullptr);
    return;
  }
  if (QyxPal::file_rename(oldName, newName) == 0) {
    res = 1;
    return;
  }
  res = 0;
  if (STREQ(oldName, newName)) return;
  Forget(newName, nullptr);
  File f = FindListed(oldName);
  if (f != nullptr) {
    COPY(newName, f->name);
    f->cut = LEN0(newName) >= static_cast<int>(sizeof f->name);
  }
}

void Set(Rider& r, File f, LONGINT pos) {
  r.eof = false;
  r.res = 0;
  r.file = f;
  if (f != nullptr) r.pos = pos;
}

LONGINT Pos(const Rider& r) { return r.pos; }

File Base(const Rider& r) { return r.file; }

void ReadOther(Rider& r, CHAR& x) {
  x = 0;
  File f = r.file;
  if (f == nullptr) return;
  bool eofAt = false;
  if (f->handle < 0 || !Refill(f, r.pos, eofAt)) {
    if (eofAt) {
      r.eof = true;  // no byte at the position
    } else if (f->handle >= 0 && f->palPos >= 0) {
      r.eof = false;  // the layer made no progress
    }
    r.res = 1;  // else the seek failed: eof stays
    return;
  }
  x = static_cast<CHAR>(f->buf[0]);
  r.eof = false;
  r.res = 0;
  r.pos++;
}

void ReadChar(Rider& r, CHAR& x) { Read(r, x); }

void ReadSInt(Rider& r, SHORTINT& x) {
  CHAR ch;
  Read(r, ch);
  x = static_cast<SHORTINT>(ch);
}

void ReadBool(Rider& r, BOOLEAN& x) {
  CHAR ch;
  Read(r, ch);
  x = ch != 0;
}

void ReadInt(Rider& r, INTEGER& x) {
  CHAR lo, hi;
  Read(r, lo);
  Read(r, hi);
  x = static_cast<INTEGER>(static_cast<uint16_t>(ORD(hi) * 256 + ORD(lo)));
}

namespace {

// n bytes, lowest first, stopping after the first that failed.
uint64_t ReadLE(Rider& r, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    CHAR ch;
    Read(r, ch);
    if (r.res != 0) break;
    v |= static_cast<uint64_t>(ORD(ch)) << (8 * i);
  }
  return v;
}

// Keeps the read-ahead window of f true to n bytes just written at pos.
void KeepWindow(File f, LONGINT pos, const BYTE* p, LONGINT n) {
  HUGEINT from = std::max<HUGEINT>(pos, f->bufPos);
  HUGEINT to = std::min<HUGEINT>(HUGEINT(pos) + n, HUGEINT(f->bufPos) + f->bufLen);
  if (from < to) {
    std::memcpy(f->buf + (from - f->bufPos), p + (from - pos), static_cast<size_t>(to - from));
  }
}

// n bytes at the rider, in one call of the platform layer when it writes
// blocks; whatever that call did not take is written byte by byte, so that
// failures count in res as they do for single bytes.
void WriteRun(Rider& r, const BYTE* p, LONGINT n) {
  File f = r.file;
  if (f == nullptr || n <= 0) return;
  LONGINT done = 0;
  if (n > 1 && QyxPal::file_write_block != nullptr && f->handle >= 0 && f->view == nullptr &&
      (f->palPos == r.pos || QyxPal::file_seek(f->handle, r.pos) != 0)) {
    f->palPos = r.pos;
    int got = QyxPal::file_write_block(f->handle, p, n);
    if (got > 0) {
      if (got > n) got = n;
      f->modified = true;
      writtenSince += got;
      KeepWindow(f, r.pos, p, got);
      r.pos += got;
      r.eof = false;
      r.res = 0;
      f->palPos = r.pos;
      done = got;
    } else {
      f->palPos = -1;
    }
  }
  for (; done < n; ++done) Write(r, static_cast<CHAR>(p[done]));
}

void WriteLE(Rider& r, uint64_t v, int n) {
  BYTE b[8];
  for (int i = 0; i < n; ++i) b[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
  WriteRun(r, b, n);
}

}  // namespace

void ReadLInt(Rider& r, LONGINT& x) { x = static_cast<LONGINT>(static_cast<uint32_t>(ReadLE(r, 4))); }

void ReadSet(Rider& r, SET& x) { x = static_cast<SET>(ReadLE(r, 4)); }

void ReadReal(Rider& r, REAL& x) {
  uint32_t bits = static_cast<uint32_t>(ReadLE(r, 4));
  std::memcpy(&x, &bits, sizeof x);
}

void ReadLReal(Rider& r, LONGREAL& x) {
  uint64_t bits = ReadLE(r, 8);
  std::memcpy(&x, &bits, sizeof x);
}

void ReadNum(Rider& r, LONGINT& x) {
  x = DecodeNum([&r] {
    CHAR ch;
    Read(r, ch);
    return ORD(ch);
  });
}

void ReadString(Rider& r, char* s, LONGINT len) {
  if (len <= 0) return;
  LONGINT i = 0;
  CHAR ch;
  for (;;) {
    Read(r, ch);
    s[i] = ch;
    if (ch == 0) return;
    ++i;
    if (i == len) break;
  }
  s[len - 1] = 0;
  do Read(r, ch);
  while (ch != 0);
}

void ReadBytes(Rider& r, void* x, LONGINT n) {
  BYTE* p = static_cast<BYTE*>(x);
  File f = r.file;
  LONGINT i = 0;
  while (i < n) {
    // Whole stretches of the window at once; Read refills it.
    if (f != nullptr) {
      HUGEINT off = HUGEINT(r.pos) - f->bufPos;
      if (off >= 0 && off < f->bufLen) {
        LONGINT k = static_cast<LONGINT>(f->bufLen - off);
        if (k > n - i) k = n - i;
        std::memcpy(p + i, f->buf + off, static_cast<size_t>(k));
        i += k;
        r.pos += k;
        r.eof = false;
        r.res = 0;
        continue;
      }
    }
    // A long read beyond the window goes straight into x.
    LONGINT got = f != nullptr && n - i >= kWindow ? ReadStraight(f, r.pos, p + i, n - i) : 0;
    if (got > 0) {
      i += got;
      r.pos += got;
      r.eof = false;
      r.res = 0;
      continue;
    }
    CHAR ch;
    Read(r, ch);
    p[i] = static_cast<BYTE>(ch);
    ++i;
    if (r.res != 0) break;
  }
}

void ReadFixString(Rider& r, char* x, LONGINT n) { ReadBytes(r, x, n); }

void Write(Rider& r, CHAR x) {
  File f = r.file;
  if (f == nullptr) return;
  if (f->handle < 0 || f->view != nullptr) {
    r.res++;
    return;
  }
  if (f->palPos < 0 || f->palPos != r.pos) {
    if (QyxPal::file_seek(f->handle, r.pos) == 0) {
      f->palPos = -1;
      r.res++;
      return;
    }
    f->palPos = r.pos;
  }
  r.eof = false;
  r.res = 0;
  if (QyxPal::file_write_byte(f->handle, ORD(x)) == 0) {
    f->palPos = -1;
    r.res++;
    return;
  }
  f->modified = true;
  ++writtenSince;
  // Keep the read-ahead window true to the file.
  LONGINT off = r.pos - f->bufPos;
  if (off >= 0 && off < f->bufLen) f->buf[off] = static_cast<BYTE>(x);
  r.pos++;
  f->palPos = r.pos;
}

void WriteChar(Rider& r, CHAR x) { Write(r, x); }

void WriteSInt(Rider& r, SHORTINT x) { Write(r, static_cast<CHAR>(x)); }

void WriteBool(Rider& r, BOOLEAN x) { Write(r, static_cast<CHAR>(x ? 1 : 0)); }

void WriteInt(Rider& r, INTEGER x) { WriteLE(r, static_cast<uint16_t>(x), 2); }

void WriteLInt(Rider& r, LONGINT x) { WriteLE(r, static_cast<uint32_t>(x), 4); }

void WriteSet(Rider& r, SET x) { WriteLE(r, x, 4); }

void WriteReal(Rider& r, REAL x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  WriteLE(r, bits, 4);
}

void WriteLReal(Rider& r, LONGREAL x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  WriteLE(r, bits, 8);
}

void WriteNum(Rider& r, LONGINT x) {
  EncodeNum(x, [&r](int b) { Write(r, static_cast<CHAR>(b)); });
}

void WriteString(Rider& r, const char* s, LONGINT len) {
  LONGINT i = 0;
  while (i < len && s[i] != 0) ++i;
  WriteRun(r, reinterpret_cast<const BYTE*>(s), i);
  Write(r, 0);
}

void WriteBytes(Rider& r, const void* x, LONGINT n) {
  WriteRun(r, static_cast<const BYTE*>(x), n);
}

void WriteFixString(Rider& r, const char* x, LONGINT n) { WriteBytes(r, x, n); }

void WriteShortInts(Rider& r, const SHORTINT* x, LONGINT n) { WriteBytes(r, x, n); }

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
  root = nullptr;
  pending = nullptr;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Files
