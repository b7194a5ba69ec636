// Language helpers shared by every module: the basic types, floored integer
// division, fixed-capacity strings, halts, assertions, type tests and guards.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <gc_cpp.h>
#include <gc/gc_allocator.h>

using SHORTINT = int8_t;
using INTEGER = int16_t;
using LONGINT = int32_t;
using HUGEINT = int64_t;
using REAL = float;
using LONGREAL = double;
using BOOLEAN = bool;
using CHAR = char;        // compared and converted as unsigned bytes (see ORD)
using BYTE = uint8_t;
using SET = uint32_t;     // element i is bit i

// Set helpers: element i is bit i.
constexpr SET SETOF(int i) { return SET(1u) << (unsigned(i) & 31u); }
constexpr bool IN(int i, SET s) { return i >= 0 && i < 32 && (s >> i) & 1u; }
constexpr SET INCL(SET s, int i) { return s | SETOF(i); }
constexpr SET EXCL(SET s, int i) { return s & ~SETOF(i); }

// Unsigned byte value of a character.
constexpr int ORD(char c) { return static_cast<unsigned char>(c); }
constexpr char CHR(int i) { return static_cast<char>(static_cast<unsigned char>(i)); }

// Floored division and modulus: -1 DIV 3 = -1, -1 MOD 3 = 2.
template <typename T>
constexpr T DIV(T x, T y) {
  T q = x / y;
  if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
  return q;
}
template <typename T>
constexpr T MOD(T x, T y) {
  T r = x % y;
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  return r;
}
inline LONGINT DIVL(LONGINT x, LONGINT y) { return DIV<int64_t>(x, y); }
inline LONGINT MODL(LONGINT x, LONGINT y) { return static_cast<LONGINT>(MOD<int64_t>(x, y)); }

// Wrap-around arithmetic on 32-bit values (stamps, hashes).
constexpr LONGINT WRAPADD(LONGINT a, LONGINT b) {
  return static_cast<LONGINT>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr LONGINT WRAPMUL(LONGINT a, LONGINT b) {
  return static_cast<LONGINT>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The greatest LONGINT not above x; values beyond the range are held at its
// ends, and NaN gives 0.
inline LONGINT FloorClamped(LONGREAL x) {
  if (x != x) return 0;
  const LONGREAL f = std::floor(x);
  if (f <= -2147483648.0) return -2147483647 - 1;
  if (f >= 2147483647.0) return 2147483647;
  return static_cast<LONGINT>(f);
}

// Length of a zero-terminated string within capacity cap.
inline int LEN0(const char* s, int cap = 1 << 30) {
  int i = 0;
  while (i < cap && s[i] != 0) ++i;
  return i;
}

// Assigns src to dst (capacity cap), cut to cap - 1 characters, always terminated.
inline void COPY(const char* src, char* dst, int cap) {
  if (cap <= 0) return;
  int i = 0;
  while (i < cap - 1 && src[i] != 0) {
    dst[i] = src[i];
    ++i;
  }
  dst[i] = 0;
}
template <int N>
inline void COPY(const char* src, char (&dst)[N]) { COPY(src, dst, N); }

// Appends src to dst (capacity cap), cut to capacity.
inline void APPEND(const char* src, char* dst, int cap) {
  int i = LEN0(dst, cap);
  COPY(src, dst + i, cap - i);
}
template <int N>
inline void APPEND(const char* src, char (&dst)[N]) { APPEND(src, dst, N); }

// String comparison by unsigned byte values: <0, 0, >0.
inline int STRCMP(const char* a, const char* b) {
  int i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return ORD(a[i]) - ORD(b[i]);
}
inline bool STREQ(const char* a, const char* b) { return STRCMP(a, b) == 0; }

// A large zeroed static array of which a start touches little or nothing (a
// block for copying or converting files, a decoder's table): GCC places it
// after the program's other static data, so that the small variables every
// start touches share fewer pages.
#if defined(__GNUC__) && !defined(__clang__)
#define LARGE_STATIC __attribute__((section(".lbss")))
#else
#define LARGE_STATIC
#endif

// A halt prints its code and place and execution continues.
inline void HaltAt(int n, const char* file, int line) {
  std::fprintf(stderr, "HALT(%d) called in %s line %d\n", n, file, line);
}
#define HALT(n) HaltAt((n), __FILE__, __LINE__)

// A failed assertion ends the program.
[[noreturn]] inline void AssertFailed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "ASSERT(%s) failed in %s line %d\n", expr, file, line);
  std::fflush(stderr);
  std::abort();
}
#define ASSERT(c) ((c) ? (void)0 : AssertFailed(#c, __FILE__, __LINE__))

// Type guard on polymorphic records: AS<T>(p) (T a record type or a pointer
// to one) is p as a T, or nullptr when p is nil or points to no T.
//
// Handlers test each message against a chain of types and most tests fail; a
// failed dynamic_cast compares type names along the whole hierarchy. So each
// target type keeps a small table of answers, keyed by the dynamic type and
// the place of p's subobject in the whole object, holding the place of the
// T (or that there is none): after the first test of a pair the answer costs
// a few loads. A slot taken by another pair is simply overwritten.
namespace LangGuard {
struct Answer {
  const std::type_info* type;  // dynamic type; nullptr: free slot
  int32_t from;                // offset of the tested subobject in the whole object
  int32_t to;                  // offset of the T in it, or none
};
constexpr int32_t none = INT32_MIN;
constexpr unsigned slots = 16;
template <typename T>
struct Answers {
  static inline Answer table[slots];
};
inline unsigned Slot(const std::type_info* t, int32_t from) {
  uintptr_t h = reinterpret_cast<uintptr_t>(t);
  return unsigned((h >> 4) ^ (h >> 9) ^ uintptr_t(from)) & (slots - 1);
}
}  // namespace LangGuard

template <typename P, typename U>
inline std::remove_pointer_t<P>* AS(U* p) {
  using T = std::remove_pointer_t<P>;
  if constexpr (std::is_base_of_v<std::remove_cv_t<T>, std::remove_cv_t<U>>) {
    return p;
  } else {
    if (p == nullptr) return nullptr;
    const std::type_info* t = &typeid(*p);
    const char* top = static_cast<const char*>(dynamic_cast<const void*>(p));
    auto from = int32_t(reinterpret_cast<const char*>(p) - top);
    LangGuard::Answer& a = LangGuard::Answers<std::remove_cv_t<T>>::table[LangGuard::Slot(t, from)];
    if (a.type == t && a.from == from)
      return a.to == LangGuard::none ? nullptr : reinterpret_cast<T*>(const_cast<char*>(top) + a.to);
    T* r = dynamic_cast<T*>(p);
    a = {t, from, r == nullptr ? LangGuard::none : int32_t(reinterpret_cast<const char*>(r) - top)};
    return r;
  }
}

// Type test on polymorphic records: IS<T>(p) is true when p points to a T.
template <typename T, typename U>
inline bool IS(U* p) { return AS<T>(p) != nullptr; }
template <typename T, typename U>
inline bool IS(U& r) { return AS<T>(&r) != nullptr; }

// Collected allocation of a zeroed, pointer-free byte array.
inline BYTE* NewBytes(size_t n) {
  if (n == 0) n = 1;
  void* p = GC_MALLOC_ATOMIC(n);
  std::memset(p, 0, n);  // atomic blocks are not cleared by the collector
  return static_cast<BYTE*>(p);
}
// Collected allocation of a zeroed array that may hold pointers.
template <typename T>
inline T* NewArray(size_t n) {
  return static_cast<T*>(GC_MALLOC(sizeof(T) * (n == 0 ? 1 : n)));
}

// A parameterless procedure: module bodies and commands.
using PROC = void (*)();

// One entry of a module's command table.
struct CmdEntry {
  const char* name;
  PROC proc;
};

// The common form of a command table: no name gives the body, a name gives
// the command of exactly that name or nullptr (an empty name is not found).
template <size_t N>
inline PROC CommandLookup(const char* name, PROC body, const CmdEntry (&table)[N]) {
  if (name == nullptr) return body;
  if (name[0] == 0) return nullptr;
  for (const CmdEntry& e : table) {
    if (e.name != nullptr && std::strcmp(e.name, name) == 0) return e.proc;
  }
  return nullptr;
}
inline PROC CommandLookup(const char* name, PROC body) {
  return name == nullptr ? body : nullptr;
}

// The common form of a generator list: true when the command of that name
// makes an object and so may be named by stored data (library generator
// tables, document headers, aliases). Every other command of the module is
// never called on behalf of a file.
template <size_t N>
inline BOOLEAN GeneratorLookup(const char* name, const char* const (&list)[N]) {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* g : list) {
    if (g != nullptr && std::strcmp(g, name) == 0) return true;
  }
  return false;
}
