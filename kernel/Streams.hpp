// Byte streams: an abstract stream whose operations are procedure fields, the
// empty stream, streams over files, and typed reads and writes on any stream
// (the encodings of Files: little-endian numbers, zero-terminated strings and
// compact numbers).
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"

namespace Streams {

// Values of a stream's mode: raw bytes; the system's own characters with CR
// line ends; ISO 8859-1 with CR LF line ends.
constexpr INTEGER raw = 0, native = 1, iso = 2;

struct StreamDesc;
using Stream = StreamDesc*;

struct StreamDesc : gc {
  virtual ~StreamDesc() = default;
  void (*ReadBytes)(Stream S, void* x, LONGINT n);         // into x[0..n-1]
  void (*WriteBytes)(Stream S, const void* x, LONGINT n);  // x[0..n-1]
  LONGINT (*Available)(Stream S);  // bytes that can be read without waiting
  INTEGER (*State)(Stream S);      // 0 closed, 1 empty stream, 2 writing, 3 reading, 4 both
  void (*Flush)(Stream S);
  void (*Close)(Stream S);
  LONGINT res;     // bytes of the last ReadBytes request not delivered
  INTEGER mode;    // character handling of text streams: raw, native or iso
  BOOLEAN eos;     // end of stream reached
  BOOLEAN buffer;  // holds data back until flushed
};

struct FileStreamDesc : StreamDesc {
  Files::Rider R;
  INTEGER state;  // 3 reading, 2 writing, 0 closed
  CHAR ch;        // the next byte, read ahead (readers)
};
using FileStream = FileStreamDesc*;

// The empty stream: reads deliver nothing, writes do nothing.
extern Stream NULL_;

Stream OpenFileReader(Files::File F, LONGINT pos);
Stream OpenFileWriter(Files::File F, LONGINT pos);
LONGINT FilePos(Stream S);

void Read(Stream S, CHAR& x);
void Write(Stream S, CHAR x);
void ReadBool(Stream S, BOOLEAN& x);
void WriteBool(Stream S, BOOLEAN x);
void ReadInt(Stream S, INTEGER& x);
void WriteInt(Stream S, INTEGER x);
void ReadLInt(Stream S, LONGINT& x);
void WriteLInt(Stream S, LONGINT x);
void ReadSet(Stream S, SET& x);
void WriteSet(Stream S, SET x);
void ReadReal(Stream S, REAL& x);
void WriteReal(Stream S, REAL x);
void ReadLReal(Stream S, LONGREAL& x);
void WriteLReal(Stream S, LONGREAL x);
// At most len - 1 characters and a 0X; the rest up to the 0X is dropped.
void ReadString(Stream S, char* s, LONGINT len);
template <size_t N>
inline void ReadString(Stream S, char (&s)[N]) { ReadString(S, s, N); }
// The characters up to the first 0X of s (capacity len), then 0X.
void WriteString(Stream S, const char* s, LONGINT len);
template <size_t N>
inline void WriteString(Stream S, const char (&s)[N]) { WriteString(S, s, N); }
template <typename P>
  requires(std::is_convertible_v<P, const char*> && !std::is_array_v<std::remove_reference_t<P>>)
inline void WriteString(Stream S, P&& s) {
  WriteString(S, static_cast<const char*>(s), 0x7FFFFFFF);
}
void ReadFixString(Stream S, char* x, LONGINT n);
void WriteFixString(Stream S, const char* x, LONGINT n);
void ReadNum(Stream S, LONGINT& x);
void WriteNum(Stream S, LONGINT x);
// Copies src to dst until src ends, then flushes dst.
void Copy(Stream src, Stream dst);

void Body();
PROC Commands(const char* name);

}  // namespace Streams
