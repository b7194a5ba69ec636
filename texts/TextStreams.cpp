/*
 * Lets code that works on byte streams read from and append to a text, and writes strings, numbers
 * and dates to a stream of any kind. The two open procedures fill a stream record with handlers,
 * so later calls on the stream arrive at the text through them. Reading keeps one character in
 * hand to know the end in advance, while writing collects characters in a buffer that reaches the
 * text only on a flush or close. Numbers take a detour through one shared writer, which Body must
 * have opened first.
 */
#include "texts/TextStreams.hpp"

#include "kernel/Reals.hpp"
#include "texts/Strings.hpp"

namespace TextStreams {

namespace {

bool done;

// Numbers are formatted by a writer of this module and the characters then
// copied to the stream; the writer's file is rewound after every number.
Texts::Writer fmt;

// Copies what fmt holds to S, byte for byte, and empties fmt.
void Emit(Streams::Stream S) {
  // Copying has to come before the rewind below, since the next number overwrites the same bytes
  // of the file. The bytes go out through Streams::Write, so no ISO translation takes place even
  // on an iso stream.
  Files::Rider r{};
  for (Texts::Piece p = fmt.buf->header->next; p != nullptr; p = p->next) {
    Files::Set(r, p->file, p->off);
    for (LONGINT i = 0; i < p->len; ++i) {
      CHAR ch = 0;
      Files::Read(r, ch);
      Streams::Write(S, ch);
    }
  }
  Texts::OpenBuf(fmt.buf);
  Files::Set(fmt.R, Files::Base(fmt.R), 0);
  fmt.lib = Fonts::Default;
}

// In 64 bits, so that a width near the ends of LONGINT cannot wrap around.
void Blanks(Streams::Stream S, HUGEINT n) {
  for (; n > 0; --n) Streams::Write(S, ' ');
}

// The NaN text of a real format after its leading blanks.
void WriteNaN(Streams::Stream S, LONGINT n, bool isLong) {
  // The text itself is 9 characters wide for a long real and 8 for a real, and a smaller n does
  // not shorten it. With n = 12 a long real gets 3 leading blanks and a real gets 4.
  if (isLong) {
    Blanks(S, HUGEINT{n} - 9);
    TextStreams::WriteString(S, "      NaN");
  } else {
    Blanks(S, HUGEINT{n} - 8);
    TextStreams::WriteString(S, "     NaN");
  }
}

// v must lie in 0..99 to give two digits; 7 comes out as 07.
void Pair(Streams::Stream S, CHAR sep, LONGINT v) {
  Streams::Write(S, sep);
  Streams::Write(S, static_cast<CHAR>('0' + v / 10));
  Streams::Write(S, static_cast<CHAR>('0' + v % 10));
}

// The result is null for a stream of another kind, and the handlers below then return without
// touching it.
ReaderStream AsReader(Streams::Stream S) { return AS<ReaderStream>(S); }
WriterStream AsWriter(Streams::Stream S) { return AS<WriterStream>(S); }

}  // namespace

// ---------------------------------------------------------------------------
// Reader streams.

Streams::Stream OpenReader(Texts::Text T, LONGINT pos) {
  ReaderStream S = new ReaderStreamDesc();
  S->text = T;
  S->mode = Streams::native;
  // The reader takes a position outside the text as its nearest end; the
  // stream counts from the same place.
  S->pos = pos < 0 ? 0 : (pos > T->len ? T->len : pos);
  S->res = 0;
  Texts::OpenReader(S->reader, T, pos);
  // Reads one character ahead: ch is the next one to deliver, and eos is already true when the
  // stream is opened at the end of the text.
  Texts::Read(S->reader, S->ch);
  S->eos = S->reader.eot;
  S->ReadBytes = &ReadTextBytes;
  S->Available = &ReaderAvailable;
  S->State = &ReaderState;
  S->Close = &CloseReader;
  // Writing to a reader stream falls to the handlers of the null stream, so Streams::NULL_ must be
  // set up before a stream is opened.
  S->WriteBytes = Streams::NULL_->WriteBytes;
  S->Flush = Streams::NULL_->Flush;
  return S;
}

void ReadTextBytes(Streams::Stream S, void* x, LONGINT n) {
  ReaderStream R = AsReader(S);
  if (R == nullptr) return;
  BYTE* b = static_cast<BYTE*>(x);
  LONGINT i = 0;
  // Delivers the character in hand before fetching the next, so eos turns true together with the
  // last character. A closed stream has no text and delivers nothing.
  while (i < n && R->text != nullptr && !R->reader.eot) {
    b[i++] = static_cast<BYTE>(R->ch);
    ++R->pos;
    Texts::Read(R->reader, R->ch);
  }
  R->eos = R->text == nullptr || R->reader.eot;
  // The number of bytes that could not be delivered: asking for 10 with 4 left gives 6.
  R->res = n - i;
}

LONGINT ReaderAvailable(Streams::Stream S) {
  ReaderStream R = AsReader(S);
  if (R == nullptr || R->text == nullptr) return 0;
  LONGINT n = R->text->len - R->pos;
  // The length is taken afresh at each call, so a text that has shrunk below pos would give a
  // negative count.
  return n > 0 ? n : 0;
}

INTEGER ReaderState(Streams::Stream S) {
  ReaderStream R = AsReader(S);
  return R != nullptr && R->text != nullptr ? 2 : 0;
}

void CloseReader(Streams::Stream S) {
  ReaderStream R = AsReader(S);
  if (R == nullptr) return;
  R->text = nullptr;
  R->eos = true;
  R->pos = 2147483647;
}

// ---------------------------------------------------------------------------
// Writer streams.

Streams::Stream OpenWriter(Texts::Text T) {
  WriterStream S = new WriterStreamDesc();
  Texts::OpenWriter(S->writer);
  S->res = 0;
  S->mode = Streams::native;
  S->text = T;
  S->eos = false;
  S->WriteBytes = &WriteTextBytes;
  S->State = &WriterState;
  S->Flush = &FlushWriter;
  S->Close = &CloseWriter;
  S->ReadBytes = Streams::NULL_->ReadBytes;
  S->Available = Streams::NULL_->Available;
  return S;
}

void WriteTextBytes(Streams::Stream S, const void* x, LONGINT n) {
  WriterStream W = AsWriter(S);
  if (W == nullptr) return;
  const BYTE* b = static_cast<const BYTE*>(x);
  // The characters stay in the writer's buffer, and the text is unchanged until FlushWriter
  // appends them.
  for (LONGINT i = 0; i < n; ++i) Texts::Write(W->writer, static_cast<CHAR>(b[i]));
  W->res = 0;
}

INTEGER WriterState(Streams::Stream S) {
  WriterStream W = AsWriter(S);
  return W != nullptr && W->text != nullptr ? 3 : 0;
}

void FlushWriter(Streams::Stream S) {
  WriterStream W = AsWriter(S);
  if (W == nullptr || W->text == nullptr) return;
  Texts::Append(W->text, W->writer.buf);
}

void CloseWriter(Streams::Stream S) {
  WriterStream W = AsWriter(S);
  if (W == nullptr) return;
  // The flush must precede clearing text, because FlushWriter does nothing without one.
  FlushWriter(S);
  W->text = nullptr;
  W->eos = true;
}

// ---------------------------------------------------------------------------
// Characters, lines and strings on any stream.

void Read(Streams::Stream S, CHAR& ch) {
  // An iso line end arrives here as two characters, CR and LF; only ReadString joins them.
  Streams::Read(S, ch);
  if (S->mode == Streams::iso) ch = Strings::ISOToTavlin[ORD(ch)];
}

void ReadString(Streams::Stream S, char* s, LONGINT len) {
  LONGINT n = 0;
  bool iso = S->mode == Streams::iso;
  bool lastCR = false;  // the character stored last is a CR
  for (;;) {
    // Starting from 0 makes a read that stores nothing end the string, as a 0 character does.
    CHAR ch = 0;
    Streams::Read(S, ch);
    if (ch == 0) break;
    if (iso && ch == 0x0A) {
      // Drops the CR of a CR LF pair: "ab" CR LF leaves n at 2. The CR counts only if it was
      // stored, so with a full buffer the last real character is kept.
      if (lastCR) --n;
      break;
    }
    if (!iso && ch == 0x0D) break;
    if (iso) ch = Strings::ISOToTavlin[ORD(ch)];
    lastCR = false;
    // Characters beyond len - 1 are read and dropped, so an overlong line is still consumed up to
    // its end.
    if (n < len - 1) {
      s[n++] = ch;
      lastCR = ch == 0x0D;
    }
  }
  if (len > 0) s[n] = 0;
}

void Write(Streams::Stream S, CHAR ch) {
  if (S->mode == Streams::iso) {
    if (ch == 0x0D) {
      Streams::Write(S, Strings::CRLF[0]);
      Streams::Write(S, Strings::CRLF[1]);
    } else {
      Streams::Write(S, Strings::TavlinToISO[ORD(ch)]);
    }
  } else {
    Streams::Write(S, ch);
  }
}

void WriteLn(Streams::Stream S) {
  if (S->mode == Streams::iso) {
    Streams::Write(S, 0x0D);
    Streams::Write(S, 0x0A);
  } else {
    Streams::Write(S, 0x0D);
  }
}

void WriteString(Streams::Stream S, const char* s) {
  bool iso = S->mode == Streams::iso;
  // Each character gives exactly one on the stream, so a CR within s is not expanded to a pair as
  // in Write.
  for (int i = 0; s[i] != 0; ++i) Streams::Write(S, iso ? Strings::TavlinToISO[ORD(s[i])] : s[i]);
}

// ---------------------------------------------------------------------------
// Numbers and dates: the output of the text writer's procedures, with one NaN
// text for every special value.

void WriteInt(Streams::Stream S, LONGINT x, LONGINT n) {
  Texts::WriteInt(fmt, x, n);
  Emit(S);
}

void WriteHex(Streams::Stream S, LONGINT x) {
  Texts::WriteHex(fmt, x);
  Emit(S);
}

void WriteRealHex(Streams::Stream S, REAL x) {
  Texts::WriteRealHex(fmt, x);
  Emit(S);
}

void WriteLongRealHex(Streams::Stream S, LONGREAL x) {
  Texts::WriteLongRealHex(fmt, x);
  Emit(S);
}

void WriteReal(Streams::Stream S, REAL x, LONGINT n) {
  if (Reals::Expo(x) == 255) {
    WriteNaN(S, n, false);
    return;
  }
  Texts::WriteReal(fmt, x, n);
  Emit(S);
}

void WriteLongReal(Streams::Stream S, LONGREAL x, LONGINT n) {
  if (Reals::ExpoL(x) == 2047) {
    WriteNaN(S, n, true);
    return;
  }
  Texts::WriteLongReal(fmt, x, n);
  Emit(S);
}

void WriteRealFix(Streams::Stream S, REAL x, LONGINT n, LONGINT k, LONGINT E) {
  // A scale E outside the decimal exponent range of a REAL also gives the NaN text, before the
  // formatter sees it.
  if (Reals::Expo(x) == 255 || E > 38 || E < -38) {
    WriteNaN(S, n, false);
    return;
  }
  Texts::WriteRealFix(fmt, x, n, k, E);
  Emit(S);
}

void WriteLongRealFix(Streams::Stream S, LONGREAL x, LONGINT n, LONGINT k, LONGINT E) {
  if (Reals::ExpoL(x) == 2047 || E > 308 || E < -308) {
    WriteNaN(S, n, true);
    return;
  }
  Texts::WriteLongRealFix(fmt, x, n, k, E);
  Emit(S);
}

// dd.mm.yy hh:mm:ss behind a blank; years from 2000 on are written by their
// last two digits as well.
void WriteDate(Streams::Stream S, LONGINT t, LONGINT d) {
  // The date packs day, month and year in 5, 4 and 7 bits from the low end, the time seconds,
  // minutes and hours in 6, 6 and 5. So d = 63589 gives 05.03.24 (year field 124) and t = 59273
  // gives 14:30:09.
  Pair(S, ' ', MODL(d, 32));
  Pair(S, '.', MODL(DIVL(d, 32), 16));
  Pair(S, '.', MODL(MODL(DIVL(d, 512), 128), 100));
  Pair(S, ' ', MODL(DIVL(t, 4096), 32));
  Pair(S, ':', MODL(DIVL(t, 64), 64));
  Pair(S, ':', MODL(t, 64));
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Streams::Body();
  Texts::Body();
  Strings::Body();
  Reals::Body();
  Texts::OpenWriter(fmt);
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace TextStreams
