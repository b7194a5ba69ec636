// Keyboard macros for every text gadget. Typed printable characters are
// inserted in the looks of their neighbours; the hot key replaces the macro
// name before the caret (with arguments written before it, each followed by
// ":") by the macro's expansion.
//
// Definitions are written in a small language, read from "EditKeys.Text" at
// start and from any text by EditKeys.Read:
//   \ name                    the hot key is the name's first character
//   name ( items )            a macro; items are built-ins "^c", names of
//                             macros defined before, and "stretches"
//   #nn                       the one-character name of code nn
//   (* comment *)             comments nest
// The store is a search tree on the names written backwards in which a name
// that ends another name stands above it, so one descent finds the longest
// name that ends at the caret.
#pragma once

#include "kernel/Fonts.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/Texts.hpp"

namespace EditKeys {

constexpr int nameLen = 32;  // 31 characters and 0X

// Kinds of a sequence item.
constexpr INTEGER builtin = 0, reference = 1, stretchItem = 2;
// Symbols of the definition language.
constexpr INTEGER endSym = 0, nameSym = 1, openSym = 2, closeSym = 3, hotKeySym = 4,
                  builtinSym = 5, stretchSym = 6;
// Elements of preset.flags.
constexpr int presetFont = 0, caretFontAll = 1, presetVoff = 2, presetMark = 3, noChange = 4;

struct DefinitionDesc;
using Definition = DefinitionDesc*;
struct SequenceDesc;
using Sequence = SequenceDesc*;

struct DefinitionDesc : gc {
  Definition left = nullptr, right = nullptr;
  BOOLEAN expanding = false;
  char key[nameLen] = {};  // the name written backwards
  Sequence seq = nullptr;
};

// An item of a sequence; also an entry of the lists of an expansion, which
// carries its text in stretch.
struct SequenceDesc : gc {
  Sequence next = nullptr;
  INTEGER kind = 0;
  CHAR cmd = 0;
  Definition def = nullptr;
  Texts::Buffer stretch = nullptr;
};

// Looks and caret data carried from one key to the next.
struct Preset {
  SET flags = 0;
  LONGINT pos = 0, mark = 0;
  TextGadgets0::Frame frame = nullptr;
  Fonts::Font caretFont = nullptr, font = nullptr;
  SHORTINT voff = 0;
};

extern Definition defs, dmy;
extern CHAR hotKey, ch, cmd;
extern char name[nameLen], trig[nameLen];
extern Texts::Buffer stretch, buf, indent;
extern INTEGER sym, errs;
extern LONGINT errpos;
extern Texts::Reader R;
extern Texts::Text T;
extern Texts::Writer W, WB, WL;
extern char map[17];
extern Preset preset;

// The store.
Definition Find(const char* name, char* rname, BOOLEAN insert);
Definition Trigger(const char* s);
void Flip(const char* s, char* d);
void ResetDefs();
// Reads the definitions of T from start, reported in the log under title;
// calls: whether built-in "4" (calling a command) is kept in what is read.
void ReadText(Texts::Text text, const char* title, LONGINT start, bool calls = true);

// Writing into W.
void Char(CHAR c);
void FlipStr(const char* s);
void Err(Definition d, const char* msg);

// Typing and expanding.
void Handle(TextGadgets::Frame F, Tavlin::InputMsg& M);
void Key(TextGadgets0::Frame F, CHAR c, BOOLEAN& handled);
void Process(TextGadgets0::Frame F, CHAR c, LONGINT& del);
void GetArguments(Texts::Text text, LONGINT pos, LONGINT& start, Sequence& args);
void Expand(Definition d, Sequence& params, Sequence& args, Sequence& collected);
void InitialExec(const char* name);

// Commands.
void Read();
void Definitions();
void Reset();
void Install();
void GetKeyCode();
void WLog();
void Gap();
void Ln();
void ParseText();
void GetSym();
void GetCh();
void CharCode();
void Name();
void Stretch();
void Comment();

void Body();
PROC Commands(const char* name);

}  // namespace EditKeys
