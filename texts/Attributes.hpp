// Typed, named attribute lists that objects keep for the attributes they do
// not model themselves, with their stored form; access to any object's
// attributes by name with conversion between value kinds; and a reader and
// scanner over texts that expand macro characters while they read.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"
#include "texts/Texts.hpp"

namespace Attributes {

struct AttrDesc;
using Attr = AttrDesc*;

// An entry of an attribute list; the list is a chain through next.
struct AttrDesc : gc {
  virtual ~AttrDesc() = default;
  Attr next;
  char name[32];
};
struct BoolDesc : AttrDesc {
  BOOLEAN value;
};
struct StringDesc : AttrDesc {
  char value[64];
};
struct IntDesc : AttrDesc {
  LONGINT value;
};
struct RealDesc : AttrDesc {
  LONGREAL value;
};
struct CharDesc : AttrDesc {
  CHAR value;
};

struct ReaderDesc;
using Reader = ReaderDesc*;

// A reader over a text; while a macro expansion is read, the caller's reader
// variable refers to the innermost reader, whose next is the one to resume.
struct ReaderDesc : gc {
  BOOLEAN substitute;  // macro expansion on
  Texts::Text text;
  BOOLEAN eot;
  Objects::Library lib;  // library of the last character read
  Texts::Reader reader;
  Reader next;
};

// Gives the expansion of a macro character: a text and the position to read
// it from, or no text. Called with 0X when a reader is opened.
using MacroHandler = void (*)(CHAR ch, Reader& R, Texts::Text& text, LONGINT& pos);

struct MacroDesc : gc {
  CHAR ch;
  MacroHandler handler;
  MacroDesc* next;
};
using Macro = MacroDesc*;

// Token classes are those of Texts::Scanner.
struct Scanner {
  Reader reader;
  BOOLEAN eot;
  CHAR nextCh;
  INTEGER class_;
  LONGINT i;
  REAL x;
  LONGREAL y;
  CHAR c;
  SHORTINT len;
  char s[128];
  Objects::Object obj;
};

extern Texts::Writer W;
extern Macro macros;  // newest registration first
extern BOOLEAN uparrowdone;

// Lists.
void InsertAttr(Attr& list, const char* name, Attr attr);
Attr FindAttr(const char* name, Attr list);
void DeleteAttr(Attr& list, const char* name);
void CopyAttributes(Attr list, Attr& copy);
void StoreAttributes(Files::Rider& R, Attr list);
void LoadAttributes(Files::Rider& R, Attr& list);

// Any object's attributes.
void GetBool(Objects::Object obj, const char* name, BOOLEAN& b);
void GetInt(Objects::Object obj, const char* name, LONGINT& i);
void GetReal(Objects::Object obj, const char* name, REAL& x);
void GetLongReal(Objects::Object obj, const char* name, LONGREAL& y);
void GetString(Objects::Object obj, const char* name, char* s, int cap);
template <int N>
void GetString(Objects::Object obj, const char* name, char (&s)[N]) { GetString(obj, name, s, N); }
void SetBool(Objects::Object obj, const char* name, BOOLEAN b);
void SetInt(Objects::Object obj, const char* name, LONGINT i);
void SetReal(Objects::Object obj, const char* name, REAL x);
void SetLongReal(Objects::Object obj, const char* name, LONGREAL y);
void SetString(Objects::Object obj, const char* name, const char* s);
void WriteAttr(Objects::Object obj, const char* name, Texts::Writer& W);

// Texts and strings.
void StrToTxt(const char* s, Texts::Text& T);
void TxtToStr(Texts::Text T, char* s, int cap);
template <int N>
void TxtToStr(Texts::Text T, char (&s)[N]) { TxtToStr(T, s, N); }

// Reading and scanning with macros.
void OpenReader(Reader& R, Texts::Text T, LONGINT pos);
void OpenR(Reader& R, Texts::Text T, LONGINT pos);
void Read(Reader& R, CHAR& ch);
LONGINT Pos(Reader R);
void OpenScanner(Scanner& S, Texts::Text T, LONGINT pos);
void Scan(Scanner& S);
BOOLEAN IsAscii(CHAR ch);
void AddMacro(CHAR ch, MacroHandler handler);
void StandardMacros(CHAR ch, Reader& R, Texts::Text& text, LONGINT& pos);

void Echo();

void Body();
PROC Commands(const char* name);

}  // namespace Attributes
