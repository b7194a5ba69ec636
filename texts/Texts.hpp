// Texts: the piece table over files, buffers and update messages; readers,
// the object finder and the scanner; writers with the number formats; the
// stored form of texts (the text block with its run table and library).
#pragma once

#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"

namespace Texts {

struct PieceDesc;
using Piece = PieceDesc*;

// A stretch of characters of one file with uniform looks.
struct PieceDesc : gc {
  Files::File file = nullptr;
  LONGINT off = 0;
  LONGINT len = 0;
  Objects::Object obj = nullptr;
  Objects::Library lib = nullptr;
  INTEGER ref = -32768;
  BYTE col = 0;
  SHORTINT voff = 0;
  Piece prev = nullptr, next = nullptr;
  // The position index of the text holding the piece: a tree over the pieces
  // in text order with the total length and count of every subtree, so that
  // a position is found in logarithmic time however many pieces there are.
  Piece up = nullptr, left = nullptr, right = nullptr;
  LONGINT sum = 0;
  LONGINT count = 0;
  uint32_t prio = 0;
};

struct TextDesc : Objects::ObjDesc {
  LONGINT len = 0;
  Objects::Library objs = nullptr;
  Piece trailer = nullptr;
  LONGINT cachePos = -1;
  Piece cachePiece = nullptr;
  Piece root = nullptr;  // the position index over the pieces (trailer excluded)
};
using Text = TextDesc*;

struct BufDesc : gc {
  LONGINT len = 0;
  Piece header = nullptr;
  Piece last = nullptr;
};
using Buffer = BufDesc*;

// The announcement of a change of text, broadcast to the whole display.
struct UpdateMsg : Display::FrameMsg {
  Text text = nullptr;
  LONGINT beg = 0, end = 0, len = 0;
};

struct Reader {
  Piece piece = nullptr;
  Text text = nullptr;
  LONGINT org = 0;
  LONGINT off = 0;
  Files::Rider R{};
  BOOLEAN eot = false;
  Objects::Library lib = nullptr;
  BYTE col = 0;
  SHORTINT voff = 0;
};

// Scanner classes.
constexpr INTEGER Inval = 0, Name = 1, String = 2, Int = 3, Real = 4, LongReal = 5, Char = 6,
                  Object = 7;

struct Scanner : Reader {
  CHAR nextCh = 0;
  INTEGER line = 0;
  INTEGER class_ = 0;
  LONGINT i = 0;
  REAL x = 0;
  LONGREAL y = 0;
  CHAR c = 0;
  SHORTINT len = 0;
  char s[64] = {};
  Objects::Object obj = nullptr;
};

struct Finder {
  BOOLEAN eot = false;
  LONGINT pos = 0;
  Text text = nullptr;
  Piece piece = nullptr;
};

struct Writer {
  Files::Rider R{};
  Buffer buf = nullptr;
  Objects::Library lib = nullptr;
  BYTE col = 0;
  SHORTINT voff = 0;
};

// Module variables.
extern Files::File Wfile;
extern Buffer DelBuf;
extern Objects::Handler H;
extern Files::Rider R;
extern CHAR TextBlockId, DocBlockId;
extern SHORTINT NoSpex, TextSpex, NoSpex2;
extern Objects::Library obs;
extern BOOLEAN nameChars[256];
// Counts the changes of every text (characters, looks, a text made anew): a
// copy of what a text holds stays good while the count stays.
extern LONGINT changes;

// The text model.
void New();
void OpenBuf(Buffer B);
void Insert(Text T, LONGINT pos, Buffer B);
void Append(Text T, Buffer B);
void Delete(Text T, LONGINT beg, LONGINT end);
void Replace(Text T, LONGINT beg, LONGINT end, Buffer B);
// The looks ChangeLooks sets, as elements of sel.
constexpr int font = 0, color = 1, offset = 2;
void ChangeLooks(Text T, LONGINT beg, LONGINT end, SET sel, Objects::Library lib, BYTE col,
                 SHORTINT voff);
void Save(Text T, LONGINT beg, LONGINT end, Buffer B);
void Copy(Buffer SB, Buffer DB);
void Recall(Buffer B);
void Handle(Objects::Object obj, Objects::ObjMsg& msg);

// The stored form.
void Open(Text T, const char* name);
// Opens T on the file f as Open does on the file of a name (f nullptr: empty).
void OpenFile(Text T, Files::File f);
void Load(Text T, Files::File f, LONGINT pos, LONGINT& len);
void Store(Text T, Files::File f, LONGINT pos, LONGINT& len);
void LoadAscii(Text T, Files::File f);
void ReadDocHeader(Files::Rider& R);

// Readers, the object finder and the scanner.
void OpenReader(Reader& R, Text T, LONGINT pos);
void EnterNext(Reader& R);  // moves a reader on to the piece after its own
inline void Read(Reader& R, CHAR& ch) {
  Files::Read(R.R, ch);
  Piece p = R.piece;
  R.lib = p->lib;
  R.col = p->col;
  R.voff = p->voff;
  if (++R.off >= p->len) EnterNext(R);
}
// Reads up to max characters of the reader's piece, all of one looks, into
// buf and returns their number: a block at a time for walks along a text.
// The looks are left in R as Read leaves them; 0 with R.eot set at the end.
LONGINT ReadRun(Reader& R, CHAR* buf, LONGINT max);
LONGINT Pos(Reader& R);
void OpenFinder(Finder& F, Text T, LONGINT pos);
void FindObj(Finder& F, Objects::Object& obj);
void OpenScanner(Scanner& S, Text T, LONGINT pos);
void Scan(Scanner& S);
void InitScan();

// Writers.
void OpenWriter(Writer& W);
void SetFont(Writer& W, Objects::Library lib);
void SetColor(Writer& W, BYTE col);
void SetOffset(Writer& W, SHORTINT voff);
void Write(Writer& W, CHAR ch);
void WriteLn(Writer& W);
void WriteString(Writer& W, const char* s);
void WriteInt(Writer& W, LONGINT x, LONGINT n);
void WriteHex(Writer& W, LONGINT x);
void WriteRealHex(Writer& W, REAL x);
void WriteLongRealHex(Writer& W, LONGREAL x);
void WriteReal(Writer& W, REAL x, LONGINT n);
void WriteLongReal(Writer& W, LONGREAL x, LONGINT n);
void WriteRealFix(Writer& W, REAL x, LONGINT n, LONGINT k, LONGINT E);
void WriteLongRealFix(Writer& W, LONGREAL x, LONGINT n, LONGINT k, LONGINT E);
void WriteDate(Writer& W, LONGINT t, LONGINT d);
void WriteSet(Writer& W, SET s);
void WriteObj(Writer& W, Objects::Object obj);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Texts
