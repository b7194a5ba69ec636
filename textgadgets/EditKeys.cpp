/*
 * Expands macros typed into text gadgets. Definition texts are parsed into a binary tree whose
 * keys are the names written backwards, so that the text in front of the caret, also read
 * backwards, can be matched from its nearest character outwards. Handle, hooked into the gadgets
 * by Install, passes each typed key to Key, which inserts a printable character or, on the hot
 * key, lets MacroKey replace the matched name and its arguments by the expansion. An expansion
 * runs a sequence of items as a small postfix program over a stack of text stretches and collects
 * its output in buf. Parser, expander and key handling work on shared module variables, so Body
 * must have run before anything else is used.
 */
#include "textgadgets/EditKeys.hpp"

#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Display.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "textgadgets/TextDocs.hpp"

namespace EditKeys {

// defs is only a head node: the tree hangs on its right link. dmy is a scratch head that Find uses
// while it splits a subtree.
Definition defs, dmy;
CHAR hotKey, ch, cmd;
char name[nameLen], trig[nameLen];
Texts::Buffer stretch, buf, indent;
// errs is raised by Mark while reading and by Err while expanding. ReadText, InitialExec and
// Process each clear it before they start.
INTEGER sym, errs;
LONGINT errpos;
Texts::Reader R;
// Holds the text being parsed and later the operand text that PopArg makes; Behind and CallCommand
// rely on the latter.
Texts::Text T;
// W gathers reports and listings, WB makes single characters that are copied into other buffers,
// and WL inserts what the user types and so carries the current looks.
Texts::Writer W, WB, WL;
// Sixteen hexadecimal digits and the terminator; filled in Body, before the first use by Char.
char map[17];
// What an expansion leaves for the next key: font, offset and caret position, with flags that tell
// which of them count.
Preset preset;

namespace TG0 = TextGadgets0;

namespace {

bool done;
constexpr CHAR defaultHotKey = '\\';
constexpr int nameMax = nameLen - 1;
bool keepCalls = true;  // whether built-in "4" is kept in the text being read

// The collector does not scan memory from the standard allocator, so objects reachable only from
// such a vector could be reclaimed; the traceable allocator keeps them alive.
template <typename T>
using Stack = std::vector<T, traceable_allocator<T>>;

// ---- Keys

// -1, 0 or 1 as a compares with b as unsigned bytes; 2 when a is a proper
// prefix of b, -2 when b is a proper prefix of a.
int Compare(const char* a, const char* b) {
  int i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  if (a[i] == 0 && b[i] == 0) return 0;
  if (a[i] == 0) return 2;
  if (b[i] == 0) return -2;
  return ORD(a[i]) < ORD(b[i]) ? -1 : 1;
}

// A proper prefix counts as smaller than its extensions, which gives the order "ba", "bac", "bb".
bool Smaller(const char* a, const char* b) {
  int c = Compare(a, b);
  return c == -1 || c == 2;
}

// Cuts a name to the 31 characters of a name.
void CopyName(const char* s, char (&d)[nameLen]) { COPY(s, d); }

}  // namespace

// s and d must not overlap, since s is still read while d is being filled. At most nameLen - 1
// characters are taken, so d needs room for nameLen.
void Flip(const char* s, char* d) {
  int n = LEN0(s, nameLen - 1);
  for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
  d[n] = 0;
}

// Looks up a name given in normal order; rname receives the reversed key even when nothing is
// found, so callers must supply room for it. With insert set the result is never null, and a new
// definition starts without its sequence being assigned here.
Definition Find(const char* nm, char* rname, BOOLEAN insert) {
  char cut[nameLen];
  CopyName(nm, cut);
  Flip(cut, rname);
  Definition P = defs, N = defs->right;
  while (N != nullptr) {
    int c = Compare(rname, N->key);
    if (c == 0) return N;
    // A key must stand above all keys that extend it, because Trigger meets the shorter match
    // first and then searches for a longer one. If "cab" (key "bac") exists and "ab" (key "ba") is
    // added, the new node therefore takes the place of the old one.
    if (c == 2) break;  // rname ends while the key goes on
    P = N;
    N = c == -1 ? N->left : N->right;
  }
  if (!insert) return nullptr;
  auto* X = new DefinitionDesc;
  COPY(rname, X->key);
  X->right = N;
  if (Smaller(rname, P->key)) P->left = X;
  else P->right = X;
  if (N != nullptr) {
    // Every node smaller than rname goes, with its left subtree, onto a chain
    // that becomes X's left subtree; its right subtree takes its place.
    Definition tail = dmy;
    // The subtree now under X may also hold keys smaller than rname, which would break the search
    // order on X's right side.
    dmy->right = nullptr;
    Definition* link = &X->right;
    while (*link != nullptr) {
      Definition n = *link;
      if (Smaller(n->key, rname)) {
        *link = n->right;
        // Nodes are met in ascending order, because after n the search goes on in its former right
        // subtree; hanging each on the right of the last one keeps the chain sorted.
        tail->right = n;
        tail = n;
      } else {
        // A larger node stays with its right subtree; only its left side can still contain smaller
        // keys.
        link = &n->left;
      }
    }
    // The last node moved still points to its old right subtree, which has already taken its place
    // under X.
    tail->right = nullptr;
    X->left = dmy->right;
    dmy->right = nullptr;
  }
  return X;
}

// Finds the longest definition whose key is a prefix of s, where s is the text before the caret
// read backwards. With "ear" and "dear" defined (keys "rae" and "raed"), the typed text "dear"
// first meets "rae", notes it, goes right and returns "raed".
Definition Trigger(const char* s) {
  Definition N = defs->right;
  if (N == nullptr) return nullptr;
  if (s[0] == 0) {
    for (; N != nullptr; N = N->left)
      if (N->key[0] == 0) return N;
    return nullptr;
  }
  Definition best = nullptr;
  while (N != nullptr) {
    int c = Compare(s, N->key);
    if (c == 0) return N;
    if (c == -2) {  // the key is a proper prefix of s
      // This is a match, but a longer one can only be among the larger keys, so the search goes on
      // to the right.
      best = N;
      N = N->right;
    } else {
      N = c < 0 || c == 2 ? N->left : N->right;
    }
  }
  // Null when no key met on the way down was a prefix of s.
  return best;
}

// ---- Writing into W

namespace {

// Whether lib shows c with a glyph of its own, not blank: codes a font does
// not have all show its missing-character box, the one of 0X.
bool HasGlyph(Objects::Library lib, CHAR c) {
  const Fonts::Box* box = Fonts::CharTable(lib);
  if (box == nullptr) return false;
  Display::Pattern pat = box[ORD(c)].pat;
  return pat != nullptr && pat[1] != 0 && pat != box[0].pat;
}

}  // namespace

// Writes a character in a form that GetSym can read back, as the rest is a comment to it. A
// visible 'A' gives "A (* #65, 041X *)", while code 13 without a glyph gives "#13 (* 0DX *)".
void Char(CHAR c) {
  bool glyph = HasGlyph(W.lib, c);
  if (glyph) {
    Texts::Write(W, c);
    Texts::WriteString(W, " (* ");
  }
  Texts::Write(W, '#');
  Texts::WriteInt(W, ORD(c), 0);
  Texts::WriteString(W, glyph ? ", " : " (* ");
  Texts::Write(W, '0');
  if (ORD(c) >= 16) Texts::Write(W, map[ORD(c) / 16]);
  Texts::Write(W, map[ORD(c) % 16]);
  Texts::WriteString(W, "X *)");
}

void FlipStr(const char* s) {
  char d[nameLen];
  Flip(s, d);
  Texts::WriteString(W, d);
}

// Reports an error of an expansion. Raising errs is what makes Expand stop, so a caller only has
// to return.
void Err(Definition d, const char* msg) {
  ++errs;
  Texts::WriteString(W, "  ");
  Texts::WriteString(W, msg);
  Texts::WriteString(W, " in ");
  if (d != nullptr) FlipStr(d->key);
  Texts::WriteLn(W);
  Report::ToLog(W);
}

void WLog() {
  // When the log does not take the text, it is dropped, so that it does not turn up in front of
  // the next report.
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}
void Gap() { Texts::WriteString(W, "  "); }
void Ln() { Texts::WriteLn(W); }

// ---- Reading definitions

namespace {

// The reader stands one past ch, so this is the position behind ch; at the end it is the length of
// the text.
LONGINT ReaderPos() { return R.eot || T == nullptr ? (T != nullptr ? T->len : 0) : Texts::Pos(R); }

// A definition error: counted, and written unless it is close to the last one written.
void Mark(const char* msg) {
  ++errs;
  LONGINT pos = ReaderPos();
  // One mistake often causes several complaints close together; those within nine positions are
  // counted but not written.
  if (pos > errpos + 9) {
    errpos = pos;
    Texts::WriteLn(W);
    Texts::WriteString(W, "  pos  ");
    Texts::WriteInt(W, pos, 0);
    Texts::WriteString(W, "  ");
    Texts::WriteString(W, msg);
    WLog();
  }
}

// A quote or "#" does not end a name, so either may occur inside one.
bool Ends(CHAR c) { return ORD(c) <= ' ' || c == '(' || c == ')' || R.eot; }

}  // namespace

void GetCh() {
  // GetCh can also be called as a command of its own, before any text was opened; R.eot then stops
  // the loops of the parser.
  if (R.text == nullptr) {  // no text is being read
    ch = 0;
    R.eot = true;
    return;
  }
  Texts::Read(R, ch);
  // Objects embedded in the text are read as blanks and so separate symbols.
  if (!R.eot && !IS<Fonts::FontDesc>(R.lib)) ch = ' ';
}

void Comment() {
  // Entered behind "(*"; nested comments are counted, not recursed into.
  int depth = 1;
  while (depth > 0) {
    if (R.eot) {
      Mark("comment not closed");
      return;
    }
    // The character behind "(" is not skipped unless it is "*", so that "((*" still opens a
    // comment.
    if (ch == '(') {
      GetCh();
      if (ch == '*') {
        GetCh();
        ++depth;
      }
    } else if (ch == '*') {
      GetCh();
      if (ch == ')') {
        GetCh();
        --depth;
      }
    } else {
      GetCh();
    }
  }
}

// Entered with ch on the first character, which is taken whatever it is. Leaves the name in name,
// its reverse in trig and ch on the character behind it.
void Name() {
  int n = 0;
  for (;;) {
    name[n++] = ch;
    GetCh();
    if (Ends(ch)) break;
    // Reached only when one more character would follow, so a name of exactly nameMax characters
    // is accepted.
    if (n == nameMax) {
      Mark("name too long");
      break;
    }
  }
  name[n] = 0;
  Flip(name, trig);
  sym = nameSym;
}

void CharCode() {
  // Entered on "#".
  BYTE v = 0;
  GetCh();
  while (!R.eot && ch >= '0' && ch <= '9') {
    // Decimal digits are gathered from the left: "#65" gives 6, then 6 * 10 + 5 = 65, the name
    // "A".
    v = BYTE(v * 10 + (ch - '0'));
    GetCh();
  }
  name[0] = CHR(v);
  name[1] = 0;
  Flip(name, trig);
  sym = nameSym;
}

void Stretch() {
  // Entered on the opening quote.
  LONGINT start = ReaderPos();
  GetCh();
  while (!R.eot && ch != '"') GetCh();
  stretch = new Texts::BufDesc;
  Texts::OpenBuf(stretch);
  sym = stretchSym;
  if (R.eot) {
    Mark("Closing quote expected");
    return;
  }
  // Both positions lie one behind a quote, so start is already the first character inside, while
  // end needs the 1 taken off. For "ab" in quotes at position 0, start is 1 and end is 4 - 1 = 3.
  // Saving from T rather than collecting ch keeps the looks and embedded objects.
  LONGINT end = ReaderPos() - 1;
  if (end <= start) Mark("empty stretch");
  else Texts::Save(T, start, end, stretch);
  GetCh();
}

// Expects ch to hold the next unread character and leaves it so. Blanks and comments leave sym at
// endSym, which keeps the loop going; endSym remains when the text runs out.
void GetSym() {
  sym = endSym;
  while (sym == endSym && !R.eot) {
    if (ORD(ch) <= ' ') {
      GetCh();
    } else if (ch == '"') {
      Stretch();
    } else if (ch == '#') {
      CharCode();
    } else if (ch == '(') {
      // One more character decides between a comment and an opening parenthesis; in the second
      // case ch is already the first character behind it.
      GetCh();
      if (ch == '*' && !R.eot) {
        GetCh();
        Comment();
      } else {
        sym = openSym;
      }
    } else if (ch == ')') {
      sym = closeSym;
      GetCh();
    } else if (ch == '\\') {
      sym = hotKeySym;
      GetCh();
    } else if (ch == '^') {
      GetCh();
      cmd = ch;
      sym = builtinSym;
      GetCh();
    } else {
      Name();
    }
  }
}

// Reads an optional "\" with the hot key, then definitions of the form name ( items ), where an
// item is a built-in, a name or a quoted stretch.
void ParseText() {
  GetSym();
  if (sym == hotKeySym) {
    GetSym();
    if (sym == nameSym) {
      hotKey = name[0];
      GetSym();
    } else {
      Mark("hot-key code expected");
    }
  }
  while (sym == nameSym) {
    char nm[nameLen], rname[nameLen];
    // GetSym overwrites name, so it is saved before the next symbol is read.
    COPY(name, nm);
    GetSym();
    // Entered before its items are read, a definition can name itself; such a cycle is stopped in
    // Enter. For a name already in the tree the same node comes back, so older references see the
    // new sequence.
    Definition d = Find(nm, rname, true);
    if (sym != openSym) {
      Mark("( expected");
      continue;
    }
    GetSym();
    Sequence first = nullptr, last = nullptr;
    while (sym == builtinSym || sym == nameSym || sym == stretchSym) {
      auto* item = new SequenceDesc;
      if (sym == builtinSym) {
        item->kind = builtin;
        item->cmd = cmd;
        if (cmd == '4' && !keepCalls) item = nullptr;  // texts from elsewhere call nothing
      } else if (sym == nameSym) {
        item->kind = reference;
        char r[nameLen];
        item->def = Find(name, r, false);
        if (item->def == nullptr) {
          Mark("illegal forward reference");
          item = nullptr;
        }
      } else {
        item->kind = stretchItem;
        item->stretch = stretch;
      }
      if (item != nullptr) {
        if (last == nullptr) first = item;
        else last->next = item;
        last = item;
      }
      GetSym();
    }
    // Set only after the items are read, even when there were none, and so replaces an earlier
    // sequence as a whole.
    d->seq = first;
    if (sym == closeSym) GetSym();
    else Mark(") expected");
  }
  if (sym != endSym) {
    GetSym();
    if (sym != endSym) Mark("unexpected trailing char.s");
  }
  stretch = nullptr;
}

// Adds the definitions of a text, from start to its end, to those already there. With calls false,
// built-in "4" is left out of them.
void ReadText(Texts::Text text, const char* title, LONGINT start, bool calls) {
  if (text == nullptr) return;
  T = text;
  Texts::OpenReader(R, T, start);
  GetCh();
  // An empty text is passed over silently, without a report and without touching the definitions.
  if (R.eot) return;
  Texts::WriteString(W, "EditKeys reading ");
  Texts::WriteString(W, title);
  WLog();
  // Low enough that even an error at position 0 is written, as 0 > -10 + 9.
  errpos = -10;
  errs = 0;
  keepCalls = calls;
  ParseText();
  keepCalls = true;
  if (errs > 0) {
    Texts::WriteString(W, " error");
    // A single error discards everything, including definitions from texts read earlier, so no
    // half-read set stays in use.
    ResetDefs();
  }
  Texts::WriteLn(W);
  WLog();
}

// Starts again with one definition, OTHERWISE, which Process uses when no name matches. Its items
// ^6 "\" ^0 push a backslash, append it to the output and give it the font at the caret.
void ResetDefs() {
  defs->right = nullptr;
  defs->left = nullptr;
  hotKey = defaultHotKey;
  char r[nameLen];
  Definition d = Find("OTHERWISE", r, true);
  auto* s6 = new SequenceDesc;
  s6->kind = builtin;
  s6->cmd = '6';
  auto* s = new SequenceDesc;
  s->kind = stretchItem;
  s->stretch = new Texts::BufDesc;
  Texts::OpenBuf(s->stretch);
  Texts::Write(WB, defaultHotKey);
  Texts::Copy(WB.buf, s->stretch);
  // Copy leaves its source filled, so WB must be emptied before its next use.
  Texts::OpenBuf(WB.buf);
  auto* s0 = new SequenceDesc;
  s0->kind = builtin;
  s0->cmd = '0';
  s6->next = s;
  s->next = s0;
  d->seq = s6;
}

void Reset() { ResetDefs(); }

// ---- The commands that read and list definitions

namespace {

// Whether a text shown in F comes from this machine: texts of documents
// fetched from elsewhere (named by a URL) do not.
bool Local(Display::Frame F) {
  if (F == nullptr) return true;
  // The frame answers where it sits while it has the desktops' parent handler.
  struct Swap {
    // The destructor gives the frame its own handler back on each way out of the function.
    Display::Frame F;
    Objects::Handler own;
    ~Swap() { F->handle = own; }
  } swap{F, F->handle};
  F->handle = &Desktops::ParentHandler;
  Desktops::ParentMsg P{};
  P.F = F;
  P.res = -1;
  P.dlink = nullptr;
  Display::Broadcast(P);
  Documents::Document D = nullptr;
  if (auto* V = AS<Desktops::DocViewer>(P.holder)) D = Desktops::ViewerDoc(V);
  else if (P.holder != nullptr && P.holder->dsc != nullptr) D = AS<Documents::Document>(P.holder->dsc->next);
  if (D == nullptr) return true;
  // The tests run left to right and stop at the terminator, so i + 1 and i + 2 never reach past
  // the end of the name.
  for (int i = 0; D->name[i] != 0; ++i)
    if (D->name[i] == ':' && D->name[i + 1] == '/' && D->name[i + 2] == '/') return false;
  return true;
}

// The most recent selection with the frame that holds it.
bool SelectionWithFrame(Texts::Text& text, LONGINT& beg, LONGINT& end, Display::Frame& F) {
  Tavlin::SelectMsg M{};
  M.id = Tavlin::get;
  // The time stays at -1 when no frame answers, and that is how a missing selection is told apart
  // below.
  M.time = -1;
  M.res = -32768;
  Display::Broadcast(M);
  text = M.text;
  beg = M.beg;
  end = M.end;
  F = M.sel;
  return M.time >= 0 && text != nullptr;
}

// Whether F shows a text of a document from elsewhere.
bool ParFrameLocal() { return Tavlin::Par == nullptr || Local(Tavlin::Par->frame); }

}  // namespace

// Takes "@" for the selected text, ":=" for the text behind it, the selection sign for file names
// in the selection, or a list of file names.
void Read() {
  Texts::Scanner S;
  LONGINT parEnd = 0;
  if (!Params::Open(S, parEnd)) return;
  if (S.line == 0 && Params::IsChar(S, '@')) {
    Texts::Text text = nullptr;
    LONGINT beg = 0, end = 0;
    Display::Frame F = nullptr;
    // Only the start of the selection is used; reading goes on to the end of its text.
    if (SelectionWithFrame(text, beg, end, F)) ReadText(text, " @ ", beg, Local(F));
    return;
  }
  if (S.line == 0 && Params::IsChar(S, ':') && S.nextCh == '=') {
    Texts::Text text = Tavlin::Par->text;
    ReadText(text, " := ", Texts::Pos(S), ParFrameLocal());
    return;
  }
  if (S.line == 0 && Params::IsChar(S, Params::selected)) {
    LONGINT end = 0;
    if (!Params::FromSelection(S, end)) return;
    parEnd = S.text->len;
  }
  // The names end where their text ended when the command began: a command
  // clicked in the log would otherwise read its own reports as more names.
  while (S.class_ == Texts::Name && Params::NameStart(S) < parEnd) {
    auto* text = new Texts::TextDesc;
    Texts::Open(text, S.s);
    char title[64];
    COPY(S.s, title);
    ReadText(text, title, 0);
    Texts::Scan(S);
  }
}

namespace {

// A definition copied without its links into the sorted tree.
struct Sorted : gc {
  Sorted *left = nullptr, *right = nullptr;
  char name[nameLen] = {};
  Sequence seq = nullptr;
};

// The definitions tree is ordered by reversed names, so listing by name needs a second tree; the
// copy leaves the links of the first one untouched.
void Ins(Sorted*& root, Definition d) {
  auto* s = new Sorted;
  Flip(d->key, s->name);
  s->seq = d->seq;
  Sorted** link = &root;
  while (*link != nullptr) link = Smaller(s->name, (*link)->name) ? &(*link)->left : &(*link)->right;
  *link = s;
}

// The definitions whose name begins with prefix, in a tree by name.
Sorted* Sort(const char* prefix) {
  Sorted* root = nullptr;
  Stack<Definition> todo;
  if (defs->right != nullptr) todo.push_back(defs->right);
  while (!todo.empty()) {
    Definition d = todo.back();
    todo.pop_back();
    char nm[nameLen];
    Flip(d->key, nm);
    if (Strings::Prefix(prefix, nm)) Ins(root, d);
    if (d->left != nullptr) todo.push_back(d->left);
    if (d->right != nullptr) todo.push_back(d->right);
  }
  return root;
}

void WriteSeq(Sequence s) {
  for (bool first = true; s != nullptr; s = s->next, first = false) {
    if (!first) Texts::Write(W, ' ');
    if (s->kind == builtin) {
      Texts::Write(W, '^');
      Texts::Write(W, s->cmd);
    } else if (s->kind == reference) {
      char nm[nameLen];
      Flip(s->def->key, nm);
      // A single character that may not show is written as its code, so that the listing stays
      // legible.
      if (LEN0(nm) == 1 && (ORD(nm[0]) < ' ' || ORD(nm[0]) > '~')) Char(nm[0]);
      else Texts::WriteString(W, nm);
    } else {
      Texts::Write(W, '"');
      // Copying the buffer instead of writing characters keeps the fonts and colours of the
      // stretch.
      if (s->stretch != nullptr) Texts::Copy(s->stretch, W.buf);
      Texts::Write(W, '"');
    }
  }
}

// Writes the sorted tree in ascending order of names.
void WriteSorted(Sorted* root) {
  Stack<Sorted*> up;
  // Goes left as far as possible while noting the nodes on up, then writes the last one noted and
  // turns to its right subtree.
  for (Sorted* s = root; s != nullptr || !up.empty();) {
    if (s != nullptr) {
      up.push_back(s);
      s = s->left;
      continue;
    }
    s = up.back();
    up.pop_back();
    Texts::WriteString(W, "  ");
    Texts::WriteString(W, s->name);
    Texts::WriteString(W, "  (");
    WriteSeq(s->seq);
    Texts::Write(W, ')');
    Texts::WriteLn(W);
    s = s->right;
  }
}

void OpenText(const char* title, Texts::Text text) {
  auto* D = new Documents::DocumentDesc;
  TextDocs::InitDoc(D);
  auto* F = new TextGadgets::FrameDesc;
  TextGadgets::Init(F, text, false);
  Documents::Init(D, F);
  COPY(title, D->name);
  // For a display 1024 wide this is 3 * 128 + 20 = 404.
  D->W = INTEGER(3 * (Display::Width / 8) + 20);
  Desktops::ShowDoc(D);
}

}  // namespace

// Lists the definitions in a new document, limited to names with the prefix given as parameter or,
// failing that, as selection.
void Definitions() {
  char prefix[nameLen] = {};
  Texts::Scanner S;
  LONGINT parEnd = 0;
  bool named = false;
  if (Params::Open(S, parEnd) && S.line == 0 && (S.class_ == Texts::Name || S.class_ == Texts::String)) {
    named = true;
  } else {
    LONGINT end = 0;
    named = Params::FromSelection(S, end) && S.line == 0 &&
            (S.class_ == Texts::Name || S.class_ == Texts::String);
  }
  if (named) COPY(S.s, prefix);
  // Drops unwritten output, which would otherwise appear at the top of the listing.
  Texts::OpenBuf(W.buf);
  Texts::WriteString(W, "(hotkey is ");
  Char(hotKey);
  Texts::Write(W, ')');
  Texts::WriteLn(W);
  WriteSorted(Sort(prefix));
  auto* text = new Texts::TextDesc;
  Texts::Open(text, "");
  Texts::Append(text, W.buf);
  OpenText("EditKeys.Definitions", text);
}

void Install() {
  TextGadgets::macroHook = &Handle;
  TG0::batchKeys = false;  // every key passes the hook
}

// Holds on to control until "q" is typed and writes each key in the form of Char, ready to be used
// in a definition.
void GetKeyCode() {
  Texts::WriteString(W, "EditKeys.GetKeyCode  ('q' to quit)");
  WLog();
  CHAR c = 0;
  do {
    // Keys come from the platform's queue; the loop ends when the window closes.
    while (Input::Available() == 0)
      if (Display::ProcessEvents()) {
        Texts::WriteLn(W);
        WLog();
        return;
      }
    Input::Read(c);
    Texts::WriteLn(W);
    Gap();
    Char(c);
    WLog();
  } while (c != 'q');
  Texts::WriteLn(W);
  WLog();
}

// ---- Expanding

namespace {

// The entry keeps B itself, so callers pass a fresh buffer or a copy; otherwise the stretch of a
// definition would be shared with the stack.
Sequence NewEntry(Texts::Buffer B) {
  auto* e = new SequenceDesc;
  e->kind = stretchItem;
  e->stretch = B;
  return e;
}

Texts::Buffer CopyOf(Texts::Buffer B) {
  auto* c = new Texts::BufDesc;
  Texts::OpenBuf(c);
  if (B != nullptr) Texts::Copy(B, c);
  return c;
}

void PushArg(Texts::Buffer B, Sequence& list) {
  Sequence e = NewEntry(B);
  e->next = list;
  list = e;
}

// Counts from 0, the leftmost argument; null when the list is shorter than n asks for.
Sequence ThisArg(LONGINT n, Sequence list) {
  while (n > 0 && list != nullptr) {
    list = list->next;
    --n;
  }
  return list;
}

// Takes the top of the parameter stack into the text T and scans its first
// item; false (with the error counted) when there is none or it is not of class.
bool PopArg(Definition d, INTEGER cls, Texts::Scanner& S, Sequence& params) {
  if (params == nullptr) {
    Err(d, "missing param");
    return false;
  }
  T = new Texts::TextDesc;
  Texts::Open(T, "");
  // Append empties the buffer it is given, hence the copy.
  Texts::Append(T, CopyOf(params->stretch));
  // The parameter is gone from the stack even when its type turns out to be wrong.
  params = params->next;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  if (cls >= 0 && S.class_ != cls) {
    Err(d, "illegal param type");
    return false;
  }
  return true;
}

// The position just behind the item S scanned last.
LONGINT Behind(Texts::Scanner& S) { return S.eot ? T->len : Texts::Pos(S) - 1; }

// Runs the command named by the operand, with its parameters (built-in "4").
void CallCommand(Definition d, Texts::Scanner& S, Sequence& collected) {
  auto* par = new Tavlin::ParRec;
  par->vwr = Tavlin::MarkedViewer();
  if (par->vwr != nullptr && par->vwr->dsc != nullptr) par->frame = par->vwr->dsc->next;
  LONGINT behind = Behind(S);
  // Without collected parameters, the command finds its own in the operand, right behind its name.
  if (collected == nullptr) {
    par->text = T;
    par->pos = behind;
  } else {
    Stack<Sequence> order;
    for (Sequence e = collected; e != nullptr; e = e->next) order.push_back(e);
    auto* text = new Texts::TextDesc;
    Texts::Open(text, "");
    // The list has the newest entry first, so it is walked backwards to restore the order of
    // collecting. With "a" and "b" collected and the operand "M.P x", the command reads "ab x".
    for (auto it = order.rbegin(); it != order.rend(); ++it) Texts::Append(text, CopyOf((*it)->stretch));
    auto* rest = new Texts::BufDesc;
    Texts::OpenBuf(rest);
    Texts::Save(T, behind, T->len, rest);
    Texts::Append(text, rest);
    par->text = text;
    par->pos = 0;
    // Used up, so that a later call in the same expansion starts with none.
    collected = nullptr;
  }
  char cmdName[64];
  COPY(S.s, cmdName);
  INTEGER res = 0;
  Tavlin::Call(cmdName, par, false, res);
  if (res != 0) {
    // Goes into W before the message of Err, so the result code stands in front of it.
    Texts::WriteInt(W, res, 3);
    Err(d, "call error ");
  }
}

void Append(Texts::Buffer B) {
  if (B != nullptr) Texts::Copy(B, buf);
}

// One frame of an expansion: a definition and its next item.
struct Frame {
  Definition d;
  Sequence next;
};

// Enters d when it is not being expanded already.
void Enter(Definition d, Stack<Frame>& frames) {
  // The flag is set as long as the definition has a frame on the stack, so a cycle is found at the
  // first repetition instead of growing without end.
  if (d->expanding) {
    Err(d, "cyclic expansion");
    return;
  }
  d->expanding = true;
  frames.push_back({d, d->seq});
}

// Carries out one built-in. Operands come from params, having been pushed by earlier items: "0" ^A
// ^0 pushes 0, replaces it by the first argument and appends that to the output.
void Builtin(Definition d, CHAR c, Sequence& params, Sequence& args, Sequence& collected,
             Stack<Frame>& frames) {
  Texts::Scanner S;
  switch (c) {
    case '0':
      if (params == nullptr) {
        Err(d, "missing param");
      } else {
        Append(params->stretch);
        params = params->next;
      }
      break;
    case '1':
      if (PopArg(d, Texts::Int, S, params)) {
        // Codes are taken modulo 256, so 321 gives the same character as 65.
        Texts::Write(WB, CHR(int(MODL(S.i, 256))));
        Texts::Copy(WB.buf, buf);
        Texts::OpenBuf(WB.buf);
      }
      break;
    case '2':
      if (PopArg(d, Texts::Name, S, params)) {
        // A name that is no font with characters of its own, or longer than
        // a font's name can be, leaves the typing as it is.
        Fonts::Font f = LEN0(S.s, 64) <= nameMax ? Fonts::This(S.s) : nullptr;
        if (f != nullptr && f->type != Fonts::SubstituteType) {
          preset.font = f;
          preset.flags = INCL(preset.flags, presetFont);
        }
      }
      break;
    case '3':
      if (PopArg(d, Texts::Int, S, params)) {
        preset.voff = SHORTINT(uint8_t(S.i & 0xFF));
        preset.flags = INCL(preset.flags, presetVoff);
      }
      break;
    case '4':
      if (PopArg(d, Texts::Name, S, params)) CallCommand(d, S, collected);
      break;
    case '5':
      preset.font = preset.caretFont;
      preset.flags = INCL(preset.flags, presetFont);
      break;
    case '6': preset.flags = INCL(preset.flags, caretFontAll); break;
    case '7':
      // Remembers how much output there is so far; Process later puts the caret there instead of
      // behind the expansion.
      preset.mark = buf->len;
      preset.flags = INCL(preset.flags, presetMark);
      break;
    case '8':
      if (indent != nullptr && indent->len > 0) Append(indent);
      break;
    case '9': preset.flags = INCL(preset.flags, noChange); break;
    case 'A':
      if (PopArg(d, Texts::Int, S, params)) {
        Sequence a = ThisArg(S.i, args);
        if (a == nullptr) Err(d, "missing argument");
        else PushArg(CopyOf(a->stretch), params);
      }
      break;
    case 'B':
      if (PopArg(d, Texts::Name, S, params)) {
        char r[nameLen];
        Definition e = LEN0(S.s, 64) <= nameMax ? Find(S.s, r, false) : nullptr;
        if (e == nullptr) Err(d, "exec of undefined macro");
        else Enter(e, frames);
      }
      break;
    case 'C':
      if (params == nullptr) {
        Err(d, "missing param");
      } else {
        Sequence e = params;
        params = params->next;
        // The entry itself moves to the other list, so params must have been advanced before its
        // link is changed.
        e->next = collected;
        collected = e;
      }
      break;
    default: Err(d, "illegal built-in"); break;
  }
}

}  // namespace

// Runs d and whatever it refers to, item by item. errs must be 0 on entry, or nothing is carried
// out; what remains in params afterwards is for the caller to judge.
void Expand(Definition d, Sequence& params, Sequence& args, Sequence& collected) {
  // Nested expansions are kept on a stack of their own, not on the machine's.
  Stack<Frame> frames;
  Enter(d, frames);
  while (!frames.empty()) {
    Frame& top = frames.back();
    // After an error the frames are still taken off one by one, since a flag left set would make
    // the definition look cyclic for good.
    if (errs > 0 || top.next == nullptr) {
      top.d->expanding = false;
      frames.pop_back();
      continue;
    }
    Sequence item = top.next;
    // Enter may push a frame and move the vector's storage, after which top is invalid; the step
    // forward and the copy of top.d have to come first.
    top.next = item->next;
    Definition cur = top.d;
    if (item->kind == reference) Enter(item->def, frames);
    else if (item->kind == stretchItem) PushArg(CopyOf(item->stretch), params);
    else Builtin(cur, item->cmd, params, args, collected, frames);
  }
}

// Runs a definition for its effects alone: whatever it leaves in buf is not inserted into a text.
void InitialExec(const char* nm) {
  char r[nameLen];
  Definition d = Find(nm, r, false);
  if (d == nullptr) return;
  preset.flags = 0;
  errs = 0;
  Sequence params = nullptr, args = nullptr, collected = nullptr;
  Texts::OpenBuf(buf);
  Expand(d, params, args, collected);
  if (params != nullptr) Err(d, "superfluous param");
}

// ---- Arguments and the key

namespace {

// Reads through a reader of its own, so R and the scanners in use are not disturbed.
CHAR CharAt(Texts::Text text, LONGINT pos) {
  Texts::Reader r;
  Texts::OpenReader(r, text, pos);
  CHAR c = 0;
  Texts::Read(r, c);
  return c;
}

Texts::Buffer Stretch(Texts::Text text, LONGINT beg, LONGINT end) {
  auto* B = new Texts::BufDesc;
  Texts::OpenBuf(B);
  Texts::Save(text, beg, end, B);
  return B;
}

}  // namespace

// Collects the arguments in front of a name, going left from pos, with start moved to the first
// character that belongs to them. In "a:b:sum" with pos 4, "b" is pushed first and "a" last, so
// "a" becomes argument 0 and start becomes 0.
void GetArguments(Texts::Text text, LONGINT pos, LONGINT& start, Sequence& args) {
  start = pos;
  if (pos <= 0 || CharAt(text, pos - 1) != ':') return;
  LONGINT right = pos - 1;  // the ":" behind the next argument
  start = right;
  for (;;) {
    if (right > 0 && CharAt(text, right - 1) == '"') {
      LONGINT q = right - 2;
      while (q >= 0 && CharAt(text, q) != '"') --q;
      // Without an opening quote the search ends here; arguments found so far are kept.
      if (q < 0) {
        start = right;
        return;
      }
      PushArg(Stretch(text, q + 1, right - 1), args);
      start = q;
      if (q == 0) return;
      CHAR c = CharAt(text, q - 1);
      if (c == ':') {
        right = q - 1;
        continue;
      }
      if (ORD(c) <= ' ') return;
      // A word may touch the opening quote without a colon: x"a b":n has the two arguments x and a
      // b.
      right = q;  // the next argument ends at the quote
    }
    LONGINT p = right;
    for (CHAR c; p > 0 && ORD(c = CharAt(text, p - 1)) > ' ' && c != ':';) --p;
    // With nothing in front of the colon, p equals right and the argument is an empty stretch.
    PushArg(Stretch(text, p, right), args);
    start = p;
    if (p > 0 && CharAt(text, p - 1) == ':') {
      right = p - 1;
      continue;
    }
    return;
  }
}

// Works out the expansion at the caret without changing the text itself: the output is left in
// buf, and del tells how many characters before the caret it replaces.
void Process(TG0::Frame F, CHAR c, LONGINT& del) {
  (void)c;
  errs = 0;
  del = 0;
  Texts::OpenBuf(buf);
  Texts::Text text = F->text;
  LONGINT caret = F->caret.pos;
  int n = int(std::min<LONGINT>(caret, nameMax));
  Texts::Reader r;
  Texts::OpenReader(r, text, caret - n);
  char before[nameLen];
  for (int i = 0; i < n; ++i) Texts::Read(r, before[i]);
  // Reversed like the keys, so that the character next to the caret comes first.
  for (int i = 0; i < n; ++i) trig[i] = before[n - 1 - i];
  trig[n] = 0;
  Definition d = Trigger(trig);
  bool fallback = d == nullptr;
  LONGINT nameStart = caret;
  if (fallback) {
    char rn[nameLen];
    d = Find("OTHERWISE", rn, false);
    if (d == nullptr) return;
  } else {
    // The key is as long as the name, so this is where the name begins and where arguments must
    // end.
    nameStart = caret - LEN0(d->key);
  }
  preset.flags = 0;
  Sequence params = nullptr, args = nullptr, collected = nullptr;
  LONGINT argStart = nameStart;
  GetArguments(text, nameStart, argStart, args);
  Expand(d, params, args, collected);
  if (params != nullptr) Err(d, "superfluous param");
  // del is still 0 here and preset.frame is not set, so nothing is removed and no preset takes
  // effect.
  if (errs > 0) return;
  if (!fallback) del = caret - argStart;
  preset.frame = F;
  // The caret's place once the text is replaced. With the caret at 10, 4 characters removed and 6
  // produced, it is 12, or 8 when the mark was set after 2.
  preset.pos = F->caret.pos - del + (IN(presetMark, preset.flags) ? preset.mark : buf->len);
}

namespace {

void MacroKey(TG0::Frame F, CHAR c) {
  Texts::Text text = F->text;
  LONGINT caret = F->caret.pos;
  // The leading blanks of the caret's line.
  Texts::OpenBuf(indent);
  // The caret may not lie before the line start noted with it; the smaller value keeps the range
  // to be saved valid.
  LONGINT org = std::min(F->caret.org, caret), p = org;
  Texts::Reader r;
  Texts::OpenReader(r, text, org);
  CHAR x = 0;
  while (p < caret) {
    Texts::Read(r, x);
    if (ORD(x) > ' ') break;
    ++p;
  }
  Texts::Save(text, org, p, indent);
  LONGINT del = 0;
  // indent must be filled before this call, since built-in "8" copies it into the output.
  Process(F, c, del);
  if (IN(noChange, preset.flags) || errs > 0) {
    TG0::RemoveCaret(F);
    // Set to the present caret so that a font or offset chosen together with ^9 still applies to
    // the next key.
    preset.pos = F->caret.pos;
    TG0::SetCaret(F, F->caret.pos);
    return;
  }
  // A command run by the expansion may have moved the caret; its new place then counts, not the
  // mark.
  if (F->caretShown && F->caret.pos != caret) preset.pos = F->caret.pos - del;
  LONGINT at = caret;
  if (del > 0) {
    at = caret - del;
    Texts::Delete(text, at, caret);
  }
  if (IN(caretFontAll, preset.flags) && buf->len > 0) {
    // Looks are changed in a text, so the output passes through a temporary one. Append empties
    // buf, and Save fills it again.
    auto* tmp = new Texts::TextDesc;
    Texts::Open(tmp, "");
    Texts::Append(tmp, buf);
    Texts::ChangeLooks(tmp, 0, tmp->len, SETOF(Texts::font), preset.caretFont, 0, 0);
    Texts::Save(tmp, 0, tmp->len, buf);
  }
  // Taken before Insert, which empties the buffer.
  LONGINT len = buf->len;
  Texts::Insert(text, at, buf);
  TG0::SetCaret(F, at + len);
  // The position may come from a caret moved by a command, so it is checked against the text as it
  // is now.
  if (0 <= preset.pos && preset.pos <= text->len) TG0::SetCaretWithScroll(F, preset.pos);
}

bool Printable(CHAR c) {
  int k = ORD(c);
  // The accented letters run from 80X to 96X.
  return (k >= 0x20 && k <= 0x7E) || (k >= 0x80 && k <= 0x96) || k == 0x9B || k == 0x9F;
}

}  // namespace

// Handles one key at the caret. handled comes back false for keys that are neither the hot key nor
// printable, which leaves them to the caller.
void Key(TG0::Frame F, CHAR c, BOOLEAN& handled) {
  handled = true;
  Texts::Text text = F->text;
  LONGINT caret = F->caret.pos;
  // The looks of the neighbourhood.
  SHORTINT voff = 0;
  if (text->len == 0) {
    auto* f = AS<Fonts::Font>(Tavlin::CurFnt);
    preset.caretFont = f != nullptr ? f : Fonts::Default;
    Texts::SetColor(WL, BYTE(Tavlin::CurCol));
    voff = Tavlin::CurOff;
  } else {
    // Looks normally come from the character before the caret, but from the one behind it when
    // that is not blank. In "ab cd", caret 2 follows the "b" and caret 3 the "c".
    LONGINT at = caret > 0 ? caret - 1 : 0;
    if (caret == 0 || (caret < text->len && ORD(CharAt(text, caret)) > ' ')) at = caret;
    Texts::Reader r;
    Texts::OpenReader(r, text, at);
    CHAR x = 0;
    Texts::Read(r, x);
    auto* f = AS<Fonts::Font>(r.lib);
    preset.caretFont = f != nullptr ? f : Fonts::Default;
    Texts::SetColor(WL, r.col);
    voff = r.voff;
  }
  Fonts::Font font = preset.caretFont;
  // A preset counts only in the frame and at the position where the expansion left the caret.
  if (preset.frame == F && preset.pos == caret) {
    if (IN(presetFont, preset.flags) && preset.font != nullptr) font = preset.font;
    if (IN(presetVoff, preset.flags)) voff = preset.voff;
  }
  // A preset serves one key; clearing it before the hot key is handled lets a new expansion set
  // its own.
  preset.flags = 0;
  preset.frame = nullptr;
  // A writer set to a library that is no font is left as it is.
  if (WL.lib != font && (WL.lib == nullptr || IS<Fonts::FontDesc>(WL.lib))) Texts::SetFont(WL, font);
  if (WL.voff != voff) Texts::SetOffset(WL, voff);
  // Tested before Printable, so that a control code can serve as hot key too.
  if (c == hotKey) {
    MacroKey(F, c);
    return;
  }
  if (!Printable(c)) {
    handled = false;
    return;
  }
  Texts::Write(WL, c);
  if (WL.buf->len > 0 && F->caretShown) {
    LONGINT n = WL.buf->len;
    Texts::Insert(text, caret, WL.buf);
    TG0::SetCaretWithScroll(F, caret + n);
  }
}

void Handle(TextGadgets::Frame F, Tavlin::InputMsg& M) {
  if (M.id == Tavlin::consume) {
    if (!F->caretShown) return;
    BOOLEAN handled = false;
    Key(F, M.ch, handled);
    // A result of 0 marks the message as answered.
    if (handled) M.res = 0;
  } else if (M.id == Tavlin::track && M.keys != 0) {
    // A mouse click drops the pending font and offset, even if the caret ends up in the same
    // place.
    preset.flags = 0;
  }
}

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here during their start
  // returns at once.
  done = true;
  Objects::Body();
  Tavlin::Body();
  Input::Body();
  Fonts::Body();
  Display::Body();
  Texts::Body();
  Documents::Body();
  TG0::Body();
  TextGadgets::Body();
  TextDocs::Body();
  Desktops::Body();
  Texts::OpenWriter(W);
  Texts::OpenWriter(WB);
  Texts::OpenWriter(WL);
  // Find starts from defs and splits with dmy, so both must exist before ResetDefs enters the
  // first definition.
  defs = new DefinitionDesc;
  dmy = new DefinitionDesc;
  buf = new Texts::BufDesc;
  Texts::OpenBuf(buf);
  indent = new Texts::BufDesc;
  Texts::OpenBuf(indent);
  COPY("0123456789ABCDEF", map);
  Install();
  ResetDefs();
  auto* text = new Texts::TextDesc;
  Texts::Open(text, "EditKeys.Text");
  ReadText(text, "EditKeys.Text", 0);
  // Comes last, so that a definition of this name from the text just read can take effect.
  InitialExec("INSTALL");
}

// Offers the procedures without parameters as commands by name; the parser's steps among them work
// on the reader and symbol left by the last reading.
PROC Commands(const char* nm) {
  static const CmdEntry table[] = {
      {"Read", &Read},         {"Definitions", &Definitions}, {"Reset", &Reset},
      {"ResetDefs", &ResetDefs}, {"Install", &Install},     {"GetKeyCode", &GetKeyCode},
      {"WLog", &WLog},         {"Gap", &Gap},                 {"Ln", &Ln},
      {"ParseText", &ParseText}, {"GetSym", &GetSym},       {"GetCh", &GetCh},
      {"CharCode", &CharCode}, {"Name", &Name},               {"Stretch", &Stretch},
      {"Comment", &Comment}};
  return CommandLookup(nm, &Body, table);
}

}  // namespace EditKeys
