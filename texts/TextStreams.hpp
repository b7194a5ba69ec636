// Text streams: byte streams over texts (a reader stream delivers a text's
// characters, a writer stream appends to a text), and characters, lines,
// numbers, dates and strings on any stream; in mode 2 text is exchanged as
// ISO 8859-1 with CR LF line ends.
#pragma once

#include "kernel/Lang.hpp"
#include "kernel/Streams.hpp"
#include "texts/Texts.hpp"

namespace TextStreams {

struct ReaderStreamDesc : Streams::StreamDesc {
  Texts::Reader reader;
  Texts::Text text = nullptr;  // nullptr after closing
  LONGINT pos = 0;             // position of the next character delivered
  CHAR ch = 0;                 // the look-ahead character, already read
};
using ReaderStream = ReaderStreamDesc*;

struct WriterStreamDesc : Streams::StreamDesc {
  Texts::Writer writer;
  Texts::Text text = nullptr;  // the text appended to; nullptr after closing
};
using WriterStream = WriterStreamDesc*;

Streams::Stream OpenReader(Texts::Text T, LONGINT pos);
Streams::Stream OpenWriter(Texts::Text T);

void Read(Streams::Stream S, CHAR& ch);
// One line into s (capacity len), 0X-terminated; a longer line is cut.
void ReadString(Streams::Stream S, char* s, LONGINT len);
template <size_t N>
inline void ReadString(Streams::Stream S, char (&s)[N]) {
  TextStreams::ReadString(S, static_cast<char*>(s), static_cast<LONGINT>(N));
}

void Write(Streams::Stream S, CHAR ch);
void WriteLn(Streams::Stream S);
void WriteString(Streams::Stream S, const char* s);
void WriteInt(Streams::Stream S, LONGINT x, LONGINT n);
void WriteHex(Streams::Stream S, LONGINT x);
void WriteRealHex(Streams::Stream S, REAL x);
void WriteLongRealHex(Streams::Stream S, LONGREAL x);
void WriteReal(Streams::Stream S, REAL x, LONGINT n);
void WriteLongReal(Streams::Stream S, LONGREAL x, LONGINT n);
void WriteRealFix(Streams::Stream S, REAL x, LONGINT n, LONGINT k, LONGINT E);
void WriteLongRealFix(Streams::Stream S, LONGREAL x, LONGINT n, LONGINT k, LONGINT E);
void WriteDate(Streams::Stream S, LONGINT t, LONGINT d);

// The procedures of the two stream kinds.
void ReadTextBytes(Streams::Stream S, void* x, LONGINT n);
LONGINT ReaderAvailable(Streams::Stream S);
INTEGER ReaderState(Streams::Stream S);
void CloseReader(Streams::Stream S);
void WriteTextBytes(Streams::Stream S, const void* x, LONGINT n);
INTEGER WriterState(Streams::Stream S);
void FlushWriter(Streams::Stream S);
void CloseWriter(Streams::Stream S);

void Body();
PROC Commands(const char* name);

}  // namespace TextStreams
