#include "kernel/Streams.hpp"

#include "kernel/QyxPal.hpp"

namespace Streams {

Stream NULL_;

namespace {

bool done;

void NullReadBytes(Stream, void*, LONGINT) {}
void NullWriteBytes(Stream, const void*, LONGINT) {}
LONGINT NullAvailable(Stream) { return 0; }
INTEGER NullState(Stream) { return 1; }
void NullFlush(Stream) {}
void NullClose(Stream) {}

FileStream AsFile(Stream S) { return AS<FileStream>(S); }

void FileReadBytes(Stream S, void* x, LONGINT n) {
  FileStream s = AsFile(S);
  if (s == nullptr) return;
  BYTE* p = static_cast<BYTE*>(x);
  if (!s->eos) {
    for (LONGINT i = 0; n > 0; ++i) {
      p[i] = static_cast<BYTE>(s->ch);
      Files::ReadChar(s->R, s->ch);
      // A byte that cannot be read (the end, a file closed by another holder,
      // a position the file has no bytes at) ends the stream: readers loop
      // until eos.
      s->eos = s->R.eof || s->R.res != 0;
      --n;
      if (s->eos) break;
    }
  }
  s->res = n;
}

void FileWriteBytes(Stream S, const void* x, LONGINT n) {
  FileStream s = AsFile(S);
  if (s == nullptr) return;
  Files::WriteBytes(s->R, x, n);
  s->eos = false;
  s->res = 0;
}

LONGINT FileAvailable(Stream S) {
  FileStream s = AsFile(S);
  if (s == nullptr || s->R.file == nullptr) return 0;
  return Files::Length(s->R.file) - Files::Pos(s->R);
}

INTEGER FileState(Stream S) {
  FileStream s = AsFile(S);
  return s == nullptr ? 0 : s->state;
}

// Makes what was written to a registered file permanent under its name. The
// file stays open: it may be shared with other holders, and a new file must
// still be registered by its owner after the stream is done with it.
void FileFlush(Stream S) {
  FileStream s = AsFile(S);
  if (s == nullptr) return;
  Files::File f = s->R.file;
  if (f != nullptr && f->registered && f->modified && f->name[0] != 0 && !f->cut &&
      f->handle >= 0) {
    QyxPal::file_save(f->name, f->handle);
  }
}

void FileClose(Stream S) {
  FileStream s = AsFile(S);
  if (s == nullptr) return;
  s->Flush(s);
  Files::Set(s->R, nullptr, 0);
  s->eos = true;
  s->state = 0;
}

FileStream NewFileStream(Files::File F, LONGINT pos, INTEGER state) {
  FileStream s = new FileStreamDesc();
  Files::Set(s->R, F, pos);
  s->res = 0;
  s->mode = raw;
  s->state = state;
  s->buffer = false;
  s->Available = &FileAvailable;
  s->State = &FileState;
  s->Flush = &FileFlush;
  s->Close = &FileClose;
  return s;
}

// Reads n bytes into a zeroed buffer, lowest first.
uint64_t ReadLE(Stream S, int n) {
  BYTE b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  S->ReadBytes(S, b, n);
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return v;
}

void WriteLE(Stream S, uint64_t v, int n) {
  BYTE b[8];
  for (int i = 0; i < n; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  S->WriteBytes(S, b, n);
}

}  // namespace

Stream OpenFileReader(Files::File F, LONGINT pos) {
  FileStream s = NewFileStream(F, pos, 3);
  s->ReadBytes = &FileReadBytes;
  s->WriteBytes = &NullWriteBytes;
  s->eos = F == nullptr || Files::Length(F) <= 0;
  Files::ReadChar(s->R, s->ch);
  // Opened at or beyond the end, or where no byte can be read, there is no
  // byte ahead: nothing to deliver.
  if (s->R.eof || s->R.res != 0 || F == nullptr) s->eos = true;
  return s;
}

Stream OpenFileWriter(Files::File F, LONGINT pos) {
  FileStream s = NewFileStream(F, pos, 2);
  s->ReadBytes = &NullReadBytes;
  s->WriteBytes = &FileWriteBytes;
  s->eos = false;
  return s;
}

LONGINT FilePos(Stream S) {
  FileStream s = AsFile(S);
  return s == nullptr ? 0 : Files::Pos(s->R);
}

void Read(Stream S, CHAR& x) {
  x = 0;
  S->ReadBytes(S, &x, 1);
}

void Write(Stream S, CHAR x) { S->WriteBytes(S, &x, 1); }

void ReadBool(Stream S, BOOLEAN& x) {
  CHAR ch;
  Read(S, ch);
  x = ch != 0;
}

void WriteBool(Stream S, BOOLEAN x) { Write(S, static_cast<CHAR>(x ? 1 : 0)); }

void ReadInt(Stream S, INTEGER& x) { x = static_cast<INTEGER>(static_cast<uint16_t>(ReadLE(S, 2))); }

void WriteInt(Stream S, INTEGER x) { WriteLE(S, static_cast<uint16_t>(x), 2); }

void ReadLInt(Stream S, LONGINT& x) { x = static_cast<LONGINT>(static_cast<uint32_t>(ReadLE(S, 4))); }

void WriteLInt(Stream S, LONGINT x) { WriteLE(S, static_cast<uint32_t>(x), 4); }

void ReadSet(Stream S, SET& x) { x = static_cast<SET>(ReadLE(S, 4)); }

void WriteSet(Stream S, SET x) { WriteLE(S, x, 4); }

void ReadReal(Stream S, REAL& x) {
  uint32_t bits = static_cast<uint32_t>(ReadLE(S, 4));
  std::memcpy(&x, &bits, sizeof x);
}

void WriteReal(Stream S, REAL x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  WriteLE(S, bits, 4);
}

void ReadLReal(Stream S, LONGREAL& x) {
  uint64_t bits = ReadLE(S, 8);
  std::memcpy(&x, &bits, sizeof x);
}

void WriteLReal(Stream S, LONGREAL x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  WriteLE(S, bits, 8);
}

void ReadString(Stream S, char* s, LONGINT len) {
  if (len <= 0) return;
  LONGINT i = 0;
  CHAR ch;
  Read(S, ch);
  while (ch != 0) {
    if (i < len - 1) s[i++] = ch;
    Read(S, ch);
  }
  s[i] = 0;
}

void WriteString(Stream S, const char* s, LONGINT len) {
  LONGINT n = 0;
  while (n < len && s[n] != 0) ++n;
  S->WriteBytes(S, s, n);
  Write(S, 0);
}

void ReadFixString(Stream S, char* x, LONGINT n) {
  for (LONGINT i = 0; i < n; ++i) Read(S, x[i]);
}

void WriteFixString(Stream S, const char* x, LONGINT n) {
  for (LONGINT i = 0; i < n; ++i) Write(S, x[i]);
}

void ReadNum(Stream S, LONGINT& x) {
  x = Files::DecodeNum([S] {
    CHAR ch;
    Read(S, ch);
    return ORD(ch);
  });
}

void WriteNum(Stream S, LONGINT x) {
  Files::EncodeNum(x, [S](int b) { Write(S, static_cast<CHAR>(b)); });
}

void Copy(Stream src, Stream dst) {
  BYTE buf[128];
  while (!src->eos) {
    LONGINT n = src->Available(src);
    if (n > 128) n = 128;
    // A file reader holds its last byte ahead while Available is 0: ask for
    // one byte then. A round that delivers nothing ends the copy.
    if (n <= 0) n = 1;
    LONGINT got = 0;
    for (LONGINT i = 0; i < n; ++i) {
      src->ReadBytes(src, &buf[got], 1);
      if (src->res == 0) ++got;
      if (src->eos) break;
    }
    if (got == 0) break;
    for (LONGINT i = 0; i < got; ++i) dst->WriteBytes(dst, &buf[i], 1);
  }
  dst->Flush(dst);
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  NULL_ = new StreamDesc();
  NULL_->ReadBytes = &NullReadBytes;
  NULL_->WriteBytes = &NullWriteBytes;
  NULL_->Available = &NullAvailable;
  NULL_->State = &NullState;
  NULL_->Flush = &NullFlush;
  NULL_->Close = &NullClose;
  NULL_->res = 32767;
  NULL_->mode = raw;
  NULL_->eos = false;
  NULL_->buffer = false;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Streams
