// Reading a text for its layout: a block of characters of one piece at a
// time, with the metrics of their library found once for the run instead of
// once per character, and line ends found by searching whole blocks. What a
// layout shows of a line costs what it shows, not the line's length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/Fonts.hpp"
#include "texts/Texts.hpp"

namespace TextRuns {

constexpr CHAR CR = 0x0D;

// A character's metrics as a layout uses them.
struct Glyph {
  int dx, x, y, w, h;
  Display::Pattern pat;
};

inline Glyph Of(Fonts::Char c) { return {c->dx, c->x, c->y, c->w, c->h, c->pat}; }

// The metrics of the characters of one library: a raster font's character
// table is indexed directly, any other font is asked for each character's
// object; what is no font character (an embedded object, a code the font
// does not have) shows as the stand-in given.
class Face {
 public:
  explicit Face(Fonts::Char stand) : stand_(Of(stand)) {}
  void Enter(Objects::Library lib) {
    if (entered_ && lib == lib_) return;
    entered_ = true;
    lib_ = lib;
    table_ = Fonts::CharTable(lib);
    font_ = lib != nullptr && IS<Fonts::FontDesc>(lib);
  }
  // The character table of a raster font, or none.
  const Fonts::Box* Table() const { return table_; }
  Glyph Stand() const { return stand_; }
  Glyph Get(CHAR ch) const {
    if (table_ != nullptr) {
      const Fonts::Box& b = table_[ORD(ch)];
      return b.pat != nullptr ? Glyph{b.dx, b.x, b.y, b.pat[0], b.pat[1], b.pat} : stand_;
    }
    if (font_) {
      Objects::Object obj = nullptr;
      lib_->GetObj(lib_, static_cast<INTEGER>(ORD(ch)), obj);
      if (auto* c = AS<Fonts::Char>(obj)) return Of(c);
    }
    return stand_;
  }

 private:
  Glyph stand_;
  Objects::Library lib_ = nullptr;
  const Fonts::Box* table_ = nullptr;
  bool font_ = false, entered_ = false;
};

// Reads a text forward a block at a time, each block characters of one
// piece, with the metrics and colour of the block's characters at hand.
// Blocks start small, for the few characters a frame shows of a line, and
// grow while the reader goes on, as it does when it searches for a line end.
class Reader {
 public:
  Reader(Texts::Text T, LONGINT pos, Fonts::Char stand) : T_(T), face_(stand) { Seek(pos); }
  void Seek(LONGINT pos) {
    Texts::OpenReader(R_, T_, pos);
    pos_ = blockPos_ = Texts::Pos(R_);
    n_ = i_ = 0;
    block_ = kFirstBlock;
  }
  // Moves to pos as Seek does, without searching the text's pieces when pos
  // lies in the block at hand; the text must not have changed since the
  // block was read.
  void SeekNear(LONGINT pos) {
    if (pos < blockPos_ || pos > blockPos_ + n_) return Seek(pos);
    i_ = pos - blockPos_;
    pos_ = pos;
  }
  LONGINT Pos() const { return pos_; }  // of the next character
  // The piece holding the next character (the trailer at the end of the text).
  Texts::Piece Piece() const { return i_ < n_ ? blockPiece_ : R_.piece; }
  // The characters from the next one to the end of the block at hand, all of
  // one library, colour and offset (Looks, Col, Lib and Voff give them); a
  // new block is read when this one is used up. False at the end of the text.
  bool Run(const CHAR*& s, LONGINT& n) {
    if (i_ == n_ && !Refill()) return false;
    s = buf_ + i_;
    n = n_ - i_;
    return true;
  }
  // Moves on past k characters of the run Run gave.
  void Skip(LONGINT k) {
    i_ += k;
    pos_ += k;
  }
  // The next character; false at the end of the text.
  bool Next(CHAR& ch) {
    if (i_ == n_ && !Refill()) return false;
    ch = buf_[i_++];
    ++pos_;
    return true;
  }
  // The metrics and colour of the character Next gave last.
  const Face& Looks() const { return face_; }
  BYTE Col() const { return col_; }
  // The library and vertical offset of the character Next gave last.
  Objects::Library Lib() const { return lib_; }
  SHORTINT Voff() const { return voff_; }
  // Moves on past the next CR before limit, searching block by block; false,
  // with the reader at limit or at the end of the text, when there is none.
  bool SkipLine(LONGINT limit = INT32_MAX) {
    while (pos_ < limit) {
      if (i_ == n_ && !Refill()) return false;
      LONGINT k = std::min<LONGINT>(n_ - i_, limit - pos_);
      const void* cr = std::memchr(buf_ + i_, CR, static_cast<size_t>(k));
      if (cr != nullptr) k = static_cast<LONGINT>(static_cast<const CHAR*>(cr) - (buf_ + i_)) + 1;
      i_ += k;
      pos_ += k;
      if (cr != nullptr) return true;
    }
    return false;
  }

 private:
  static constexpr LONGINT kFirstBlock = 256, kBlock = 4096;
  bool Refill() {
    blockPiece_ = R_.piece;
    blockPos_ = pos_;
    n_ = Texts::ReadRun(R_, buf_, block_);
    i_ = 0;
    block_ = std::min(2 * block_, kBlock);
    if (n_ == 0) return false;
    face_.Enter(R_.lib);
    col_ = R_.col;
    lib_ = R_.lib;
    voff_ = R_.voff;
    return true;
  }
  Texts::Text T_;
  Texts::Reader R_;
  LONGINT pos_ = 0, n_ = 0, i_ = 0, block_ = kFirstBlock;
  LONGINT blockPos_ = 0;                 // of the block's first character
  Texts::Piece blockPiece_ = nullptr;    // the piece the block was read from
  Face face_;
  BYTE col_ = 0;
  Objects::Library lib_ = nullptr;
  SHORTINT voff_ = 0;
  CHAR buf_[kBlock];
};

}  // namespace TextRuns
