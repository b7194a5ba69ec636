// Internet message data: the registry of content types read from the "MIME"
// section of the configuration; a message header read from a byte stream
// into one buffer of field lines; and the operations that find a field in
// it and take out a value, a parameter, an e-mail address, the content type
// and the transfer encoding. Encoded words in values are decoded as they are
// taken out. Header text is ISO 8859-1; values come out in the system's
// character set, parameters and addresses as they stand. Dates of headers
// become packed clock values in Greenwich time. Message bodies move between
// byte streams and texts (with the dot conventions of mail when asked), and
// multipart bodies become one text with a rule and the header above each part
// and an index of the parts at its top.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Streams.hpp"
#include "texts/Texts.hpp"

namespace MIME {

// Transfer encodings of ContentDesc::encoding.
constexpr LONGINT unknownEnc = 0, eightBit = 1, sevenBit = 2, quotedPrintable = 3, base64 = 4;
constexpr LONGINT untilEnd = 2147483647;  // ContentDesc::len: the body runs to the stream's end
constexpr LONGINT fieldStep = 1024;       // the header buffer starts so and grows by such steps

struct ContentTypeDesc;
using ContentType = ContentTypeDesc*;

struct ContentTypeDesc : gc {
  char typ[32] = {};      // lower case
  char subTyp[64] = {};   // lower case
  char suffix[8] = {};    // extension of temporary files of the type
  char prefix[128] = {};  // put in front of temporary file names
  BOOLEAN support = false;  // named in the "MIME" section
  ContentType next = nullptr;
};

struct HeaderDesc;
using Header = HeaderDesc*;

// The lines of a header, each 0X-terminated, then an empty line; a header
// without any field starts with two 0X.
struct HeaderDesc : gc {
  char* fields = nullptr;
  LONGINT len = 0;  // capacity of fields
};

struct ContentDesc;
using Content = ContentDesc*;

struct ContentDesc : gc {
  Header h = nullptr;  // the header that described it, or none
  LONGINT pos = 0;     // in h's fields: the parameters after the type word
  LONGINT len = 0;     // bytes of the body; untilEnd: to the end of the stream
  ContentType contType = nullptr;
  LONGINT encoding = unknownEnc;
};

// One part of a multipart message while the message is decoded.
struct PartDesc;
using Part = PartDesc*;
struct PartDesc : gc {
  char name[64] = {};
  LONGINT nr = 0;        // 0 for the first part
  Part next = nullptr;   // the part before it
};

extern ContentType contTypes;  // newest first
extern Content textCont;       // text/plain, 8 bit: the default for writing texts

void LoadTypes();
void EnumMIME(const char* key, const char* value);
ContentType GetContentType(const char* name);
void MakeTempName(ContentType t, char* name, int cap);
template <int N>
void MakeTempName(ContentType t, char (&name)[N]) { MakeTempName(t, name, N); }

// echo: a text writer stream that gets the header's characters, or none.
void ReadHeader(Streams::Stream S, Streams::Stream echo, Header& h, LONGINT& len);
void FindFieldPos(Header h, const char* name, LONGINT& pos);
LONGINT FindField(Header h, const char* name);
void ExtractValue(Header h, LONGINT pos, char* value, int cap);
void FindParam(Header h, LONGINT pos, const char* name, char* value, int cap);
void NextValue(Header h, LONGINT& pos);
void ExtractEMail(Header h, LONGINT pos, char* addr, int cap);
void DecodeValue(char* s, int cap);
INTEGER HexVal(CHAR ch);
void ExtractContentType(Header h, LONGINT pos, Content& cont);
void TextEncoding(Header h, LONGINT pos, Content cont);

template <int N>
void ExtractValue(Header h, LONGINT pos, char (&value)[N]) { ExtractValue(h, pos, value, N); }
template <int N>
void FindParam(Header h, LONGINT pos, const char* name, char (&value)[N]) {
  FindParam(h, pos, name, value, N);
}
template <int N>
void ExtractEMail(Header h, LONGINT pos, char (&addr)[N]) { ExtractEMail(h, pos, addr, N); }
template <int N>
void DecodeValue(char (&s)[N]) { DecodeValue(s, N); }

// Dates.
void ExtractGMTDate(Header h, LONGINT pos, LONGINT& time, LONGINT& date);
// zone is turned into upper case in place.
BOOLEAN GMTTime(LONGINT h, LONGINT m, LONGINT s, char* zone, int cap, LONGINT& time, LONGINT& date);
INTEGER StrToMonth(const char* s);
void GetClock(LONGINT& time, LONGINT& date);

// Bodies. A read from a stream that may still get data (its buffer flag set)
// waits at most waitLimit ms without new data, and ends at once when
// breakWait (installed by the network tools) answers TRUE for the time it
// has waited.
extern LONGINT waitLimit;
extern BOOLEAN (*breakWait)(LONGINT idle);
void ReadText(Streams::Stream S, Texts::Writer& W, Content cont, BOOLEAN mail);
void WriteText(Texts::Text T, LONGINT beg, LONGINT end, Streams::Stream S, Content cont,
               BOOLEAN mail, BOOLEAN lineEnd);
void WriteISOMime(Streams::Stream S, Content cont);
CHAR HexDigit(LONGINT i);
void ReadMultipartText(Streams::Stream S, Texts::Text& T, Content cont, BOOLEAN mail);
// boundary is the delimiter with its leading "--".
void DecodeMultipartFile(Files::File F, Texts::Text& T, const char* boundary, BOOLEAN mail);
BOOLEAN SearchBoundary(Files::File F, const char* boundary, LONGINT& pos);
void DecodePart(Files::File F, LONGINT beg, LONGINT end, Texts::Text T, Texts::Writer& W,
                Part& parts, BOOLEAN mail);
void HorzRule(Texts::Writer& W, const char* name);

// A name taken from a message or an address as a plain file name, as
// Files.PlainName makes it.
void PlainFileName(const char* s, char* name, int cap);

void Body();
PROC Commands(const char* name);

}  // namespace MIME
