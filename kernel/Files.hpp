// Files and riders: named host files through the platform layer, and positions
// in them through which bytes, little-endian integers, sets and reals,
// zero-terminated strings and compact numbers are read and written.
//
// Files opened with Old are shared by name through the list root, as long as
// no other program changes the host file under that name: a listed file that
// this program has not written is opened afresh once the host file was
// replaced, removed or rewritten behind its back. A new file is
// nameless on the host until it is registered; Register reports success in the
// file's registered flag. Replacing or deleting a file on the host never
// changes what holders of the old file read: they keep its bytes, and a file
// that was deleted or replaced is never saved back over the new one.
//
// Storing over a file with a backup: make the new file (New), give the old file
// its backup name (Rename), write, Register. While the new file waits to be
// registered, Rename copies the old bytes to the backup name and leaves them
// under the old name too, so a store that fails or is abandoned loses nothing.
//
// A file that is no longer reachable is closed by the collector: its handle,
// with the host descriptor, bytes and temporary host file behind it, is
// freed, unsaved. Files opened with Old stay reachable through root.
#pragma once

#include <type_traits>

#include "kernel/Lang.hpp"

namespace Files {

struct FileDesc;
using File = FileDesc*;
struct ViewDesc;
namespace bytemap {
struct ByteMap;
}

struct FileDesc : gc {
  virtual ~FileDesc() = default;
  char name[64];       // the name the caller passed (documents use names of up to 63 characters)
  LONGINT handle;      // the platform layer's handle; -1 once closed
  LONGINT time, date;  // packed clock values; only SetDate sets them
  BOOLEAN registered;  // exists on the host under name
  BOOLEAN modified;    // set by the first successful write
  File next;           // link of root

  // Private to Files: a read-ahead window of the file's bytes, the platform
  // layer's position when known (-1 otherwise), and whether the name the
  // caller passed did not fit into name (such a file is never saved).
  BYTE* buf;
  LONGINT bufPos, bufLen;
  LONGINT palPos;
  BOOLEAN cut;
  BOOLEAN spoiled;  // see Spoil
  ViewDesc* view;   // how a file of OldConverted is read; NIL for other files
};

// A position in a file (a value record).
struct Rider {
  BOOLEAN eof;  // TRUE after a read that found no byte
  LONGINT res;  // result of the last operation
  LONGINT pos;  // position of the next byte
  File file;
};

extern File root;  // files opened with Old, newest first

File New(const char* name);
File Old(const char* name);
// A file of its own through which the bytes of the existing file name are
// read converted by map, a byte at a time as Convert converts them (map may
// drop only its eol). Nothing is copied: a text holds it as its pieces, and
// like any file a text reads it reads what the host file holds. It is never
// listed (Old does not give it), never written and never saved. NIL, as Old
// gives, when there is no such file or it cannot be opened.
File OldConverted(const char* name, const bytemap::ByteMap& map);
// Whether a file of this name is there on the host but cannot be opened (Old
// gives NIL for it and reports that): a command then opens no empty text
// under the name, which storing would put over the file.
BOOLEAN Unopenable(const char* name);
void Register(File f);
// Marks f as holding bytes that could not be read where they were copied
// from (their file lost them, or the host failed): Register and Close never
// save it, so a store of such bytes fails and the old file stays.
void Spoil(File f);
void Close(File f);
LONGINT Length(File f);
void GetDate(File f, LONGINT& t, LONGINT& d);
void SetDate(File f, LONGINT t, LONGINT d);
void GetName(File f, char* name, LONGINT len);
template <size_t N>
inline void GetName(File f, char (&name)[N]) { GetName(f, name, N); }
// A name taken from stored data or from a peer made a plain file name of the
// current or the application directory: its last segment after "/" or "\\",
// without leading "."; letters (the accented ones of the system's character
// set too), digits, ".", "-" and "_" kept, every other character "_". A name
// that is plain already stays as it is.
void PlainName(const char* s, char* name, LONGINT cap);
template <size_t N>
inline void PlainName(const char* s, char (&name)[N]) { PlainName(s, name, N); }
// The name with suffix (".Text") in place of the extension of its file part,
// or with suffix added when it has none; false when that does not fit in cap.
bool WithSuffix(const char* name, const char* suffix, char* out, LONGINT cap);
// The 16-bit number that the file of that name begins with, the tag of a
// stored document or picture: false when there is no such file; whole is
// false when the file is too short to hold it.
bool FirstTag(const char* name, INTEGER& tag, bool& whole);
void Delete(const char* name, INTEGER& res);
void Rename(const char* oldName, const char* newName, INTEGER& res);

void Set(Rider& r, File f, LONGINT pos);
LONGINT Pos(const Rider& r);
File Base(const Rider& r);

// One byte; x is 0X when none was read. The common case, a byte inside the
// file's read-ahead window, is handled here; ReadOther does the rest.
void ReadOther(Rider& r, CHAR& x);
inline void Read(Rider& r, CHAR& x) {
  File f = r.file;
  if (f != nullptr) {
    HUGEINT off = HUGEINT(r.pos) - f->bufPos;
    if (off >= 0 && off < f->bufLen) {
      x = static_cast<CHAR>(f->buf[off]);
      r.eof = false;
      r.res = 0;
      r.pos++;
      return;
    }
  }
  ReadOther(r, x);
}
void ReadChar(Rider& r, CHAR& x);
void ReadSInt(Rider& r, SHORTINT& x);
void ReadBool(Rider& r, BOOLEAN& x);
void ReadInt(Rider& r, INTEGER& x);
void ReadLInt(Rider& r, LONGINT& x);
void ReadSet(Rider& r, SET& x);
void ReadReal(Rider& r, REAL& x);
void ReadLReal(Rider& r, LONGREAL& x);
void ReadNum(Rider& r, LONGINT& x);
// A zero-terminated string into s of capacity len (see Files.cpp).
void ReadString(Rider& r, char* s, LONGINT len);
template <size_t N>
inline void ReadString(Rider& r, char (&s)[N]) { ReadString(r, s, N); }
// n bytes into x[0..n-1], stopping after the first byte that failed.
void ReadBytes(Rider& r, void* x, LONGINT n);
void ReadFixString(Rider& r, char* x, LONGINT n);

void Write(Rider& r, CHAR x);
void WriteChar(Rider& r, CHAR x);
void WriteSInt(Rider& r, SHORTINT x);
void WriteBool(Rider& r, BOOLEAN x);
void WriteInt(Rider& r, INTEGER x);
void WriteLInt(Rider& r, LONGINT x);
void WriteSet(Rider& r, SET x);
void WriteReal(Rider& r, REAL x);
void WriteLReal(Rider& r, LONGREAL x);
void WriteNum(Rider& r, LONGINT x);
// The characters of s (capacity len) up to and including the first 0X; a full
// array without 0X is written whole and followed by a 0X.
void WriteString(Rider& r, const char* s, LONGINT len);
template <size_t N>
inline void WriteString(Rider& r, const char (&s)[N]) { WriteString(r, s, N); }
template <typename P>
  requires(std::is_convertible_v<P, const char*> && !std::is_array_v<std::remove_reference_t<P>>)
inline void WriteString(Rider& r, P&& s) {
  WriteString(r, static_cast<const char*>(s), 0x7FFFFFFF);
}
void WriteBytes(Rider& r, const void* x, LONGINT n);
void WriteFixString(Rider& r, const char* x, LONGINT n);
void WriteShortInts(Rider& r, const SHORTINT* x, LONGINT n);

// The compact number encoding, for any byte source or sink: next() gives the
// next byte (0 when there is none), put(b) takes one. 7 bits per byte, lowest
// group first, bit 7 set on every byte but the last, whose bit 6 is the sign.
template <typename Next>
LONGINT DecodeNum(Next next) {
  uint32_t s = 0;
  int k = 0;
  int b = next();
  while (b >= 0x80) {
    if (k < 32) s += static_cast<uint32_t>(b - 128) << k;
    k += 7;
    b = next();
  }
  int32_t last = b & 0x7F;
  if (last >= 64) last -= 128;
  if (k < 32) s += static_cast<uint32_t>(last) << k;
  return static_cast<LONGINT>(s);
}

template <typename Put>
void EncodeNum(LONGINT x, Put put) {
  while (x < -64 || x > 63) {
    put(MOD<LONGINT>(x, 128) + 128);
    x = DIV<LONGINT>(x, 128);
  }
  put(MOD<LONGINT>(x, 128));
}

void Body();
PROC Commands(const char* name);

}  // namespace Files
