/*
 * Finds, lists, edits and fetches the hyperlinks of texts, a link being a control whose "Key"
 * attribute is a number of the URL database. A command scans its parameters or takes the link at
 * the selection through ReadControls, then asks HyperDocs for the key's address and scheme. What
 * the document is and what it contains come from the scheme, by message. Output is collected in
 * the shared writer W, whose buffer each command has to leave empty for the next, and addresses
 * pass through the shared buffer link. Body must have run first, as it opens W.
 */
#include "hypertext/HyperDocTools.hpp"

#include "desktops/Desktops.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"

namespace HyperDocTools {

Texts::Writer W;
char link[HyperDocs::linkLen];

namespace {

bool done = false;
constexpr CHAR CR = 0x0D, TAB = 0x09;
constexpr int kLabelLen = 63;

// When the log does not take the text, the buffer is opened afresh, or the lines would turn up in
// front of the next command's output.
void Flush() {
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

void Line(const char* a, const char* b = "") {
  Texts::WriteString(W, a);
  Texts::WriteString(W, b);
  Texts::WriteLn(W);
  Flush();
}

// An empty string does not count, so "" can stand for a parameter that is left out.
bool NameOrString(const Attributes::Scanner& S) {
  return S.class_ == Texts::Name || (S.class_ == Texts::String && S.s[0] != 0);
}

// Opens S at the running command's parameters and scans the first one.
bool OpenParams(Attributes::Scanner& S) {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return false;
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  return true;
}

// The type is tested first, so other objects with a "Key" are no links. On false, key keeps the
// caller's value; on true it may still be noKey.
bool KeyOf(Objects::Object obj, LONGINT& key) {
  return IS<TextGadgets::ControlDesc>(obj) && HyperDocs::IntAttr(obj, "Key", key);
}

// The named gadget of the panel the command was started from.
Objects::Object Field(const char* name) {
  // Without a panel the result is nullptr, which sends the callers to the log instead.
  return Gadgets::context != nullptr ? Gadgets::FindObj(Gadgets::context, name) : nullptr;
}

// The label of the link whose control stands at pos: the text before it in
// the colour of the character just before it.
void LabelBefore(Texts::Text T, LONGINT pos, char (&label)[kLabelLen + 1]) {
  label[0] = 0;
  if (pos <= 1) return;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, pos - 1);
  Texts::Read(R, ch);
  // An object directly before the control, such as a picture, has no character colour to follow,
  // so the label stays empty.
  if (!IS<Fonts::FontDesc>(R.lib)) return;
  const BYTE col = R.col;
  LONGINT beg = pos - 1;
  // Readers run forwards, so each step back opens a new one. With the control at 10, characters 6
  // to 9 blue and 5 black, beg goes from 9 down to 6 and the label is read from 6 up to 10.
  while (beg > 1) {
    Texts::OpenReader(R, T, beg - 1);
    Texts::Read(R, ch);
    if (!IS<Fonts::FontDesc>(R.lib) || R.col != col) break;
    --beg;
  }
  Texts::OpenReader(R, T, beg);
  int n = 0;
  bool lead = true;
  for (LONGINT p = beg; p < pos && n < kLabelLen; ++p) {
    Texts::Read(R, ch);
    if (ch == CR) ch = ' ';
    // Leading blanks, line ends among them, are dropped without counting towards the 63
    // characters.
    if (lead && ORD(ch) <= ' ') continue;
    lead = false;
    label[n++] = ch;
  }
  label[n] = 0;
}

// One group of the link index: a scheme and its entries.
struct SchemeDesc : gc {
  HyperDocs::LinkScheme scheme = nullptr;
  // Each group has a writer of its own because links of different schemes come mixed in the text.
  Texts::Writer W;
  SchemeDesc* next = nullptr;
};

// Walks the list by the address of its next fields, so that at the end p is the place where a new
// group is hung in. Groups thus stay in the order in which their schemes first occur.
SchemeDesc* GroupOf(SchemeDesc*& groups, HyperDocs::LinkScheme s) {
  SchemeDesc** p = &groups;
  for (; *p != nullptr; p = &(*p)->next)
    if ((*p)->scheme == s) return *p;
  auto* g = new SchemeDesc();
  g->scheme = s;
  Texts::OpenWriter(g->W);
  *p = g;
  return g;
}

// A scheme says " done" once it has the document; when the file then cannot
// be saved the fetch has failed after all, and its line says " failed" in
// place of the scheme's word.
void TakeBackDone(LONGINT from) {
  static const char said[] = " done\r";
  // The terminating 0X is not counted: 6 characters, the line end included. Deleting the line end
  // too lets " failed" continue the same line.
  const LONGINT n = sizeof said - 1;
  Texts::Text log = Tavlin::Log;
  // Text from before this fetch is out of reach, so the " done" of an earlier one stays.
  if (log == nullptr || log->len - from < n) return;
  Texts::Reader R;
  Texts::OpenReader(R, log, log->len - n);
  for (LONGINT i = 0; i < n; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (ch != CHAR(said[i])) return;
  }
  Texts::Delete(log, log->len - n, log->len);
}

// Fetching into files: the scheme of the previous fetch hears that its series
// ended when another scheme takes over and after the last fetch.
struct Fetcher {
  HyperDocs::LinkScheme last = nullptr;

  void End(HyperDocs::LinkScheme s) {
    if (s == nullptr) return;
    // A fetch message with noKey in place of a link is the sign that the series is over.
    HyperDocs::FetchMsg M{};
    M.key = HyperDocs::noKey;
    M.res = -1;
    Messages::Send(s, M);
  }

  void One(LONGINT key, const char* file) {
    HyperDocs::RetrieveLink(key, link);
    Texts::WriteString(W, link);
    Texts::WriteString(W, " => ");
    Texts::WriteString(W, file);
    Texts::WriteLn(W);
    Flush();
    HyperDocs::LinkScheme s = HyperDocs::LinkSchemeByKey(key);
    Files::File f = Files::New(file);
    HyperDocs::FetchMsg M{};
    M.key = key;
    // The result starts as a failure, so a scheme that does not answer counts as failed.
    M.res = -1;
    Files::Set(M.R, f, 0);
    // Taken after the "address => file" line went out, so that from marks where the scheme's own
    // words begin.
    const LONGINT from = Tavlin::Log != nullptr ? Tavlin::Log->len : 0;
    Messages::Send(s, M);
    // The new file gets its name only after a successful fetch; registered then tells whether that
    // worked.
    if (M.res == 0) Files::Register(f);
    if (M.res == 0 && !f->registered) TakeBackDone(from);
    if (M.res != 0 || !f->registered) Line(" failed");
    // The previous scheme hears of its end after the new scheme's fetch. For two links of scheme A
    // and one of B the order is A, A, B, end of A, and the caller's last End closes B.
    if (s != last) End(last);
    last = s;
  }
};

}  // namespace

Documents::Document CurDoc() {
  Attributes::Scanner S{};
  if (OpenParams(S) && S.class_ == Texts::Char && S.c == '*') return Documents::MarkedDoc();
  return Desktops::CurDoc(Gadgets::context);
}

// Takes the first object from the middle of the selection onwards as the end control, then
// searches the text from its start for the object before it. Both results are nullptr unless that
// first object has a "Key"; beg alone is nullptr when the object before is missing or no control.
void ReadControls(TextGadgets::Control& beg, TextGadgets::Control& end) {
  beg = end = nullptr;
  Texts::Text T = nullptr;
  LONGINT b = 0, e = 0, time = -1;
  Tavlin::GetSelection(T, b, e, time);
  if (T == nullptr || time <= 0) return;
  Texts::Finder F;
  Texts::OpenFinder(F, T, (b + e) / 2);
  // The finder's position before FindObj is that of the object about to be found.
  LONGINT at = F.pos;
  Objects::Object obj = nullptr;
  Texts::FindObj(F, obj);
  LONGINT key = 0;
  if (obj == nullptr || !KeyOf(obj, key)) return;
  end = static_cast<TextGadgets::Control>(obj);
  // The nearest object before the end control.
  Objects::Object before = nullptr;
  Texts::OpenFinder(F, T, 0);
  for (;;) {
    LONGINT p = F.pos;
    Objects::Object o = nullptr;
    Texts::FindObj(F, o);
    // Stops at the end control itself, leaving in before the last object passed.
    if (F.eot || o == nullptr || p >= at) break;
    before = o;
  }
  beg = AS<TextGadgets::ControlDesc>(before);
}

void LinkIndex() {
  Texts::Text T = Tavlin::MarkedText();
  if (T == nullptr) return;
  Fonts::Font cur = AS<Fonts::FontDesc>(W.lib);
  if (cur == nullptr) cur = Fonts::Default;
  TextGadgets::Style style = TextGadgets::newStyle();
  style->mode = SETOF(TextGadgets::flushLeft);
  style->noTabs = 1;
  // The addresses line up at this tab stop: a font of height 12 puts it at 192.
  style->tabs[0] = INTEGER(16 * cur->height);
  Texts::WriteObj(W, style);
  SchemeDesc* groups = nullptr;
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  for (;;) {
    LONGINT pos = F.pos;
    Objects::Object obj = nullptr;
    Texts::FindObj(F, obj);
    if (F.eot || obj == nullptr) break;
    LONGINT key = HyperDocs::noKey;
    if (!KeyOf(obj, key) || key == HyperDocs::noKey) continue;
    HyperDocs::LinkScheme s = HyperDocs::LinkSchemeByKey(key);
    if (s == nullptr) continue;
    HyperDocs::RetrieveLink(key, link);
    SchemeDesc* g = GroupOf(groups, s);
    char label[kLabelLen + 1];
    LabelBefore(T, pos, label);
    // Label and control must stand together in a link colour, since HyperDocs::LocateString
    // recognises a link as coloured characters running up to a control. The text colour returns
    // only after the control, which keeps the address out of the link.
    Texts::SetColor(g->W, BYTE(HyperDocs::Visited(key) ? HyperDocs::oldLinkC : HyperDocs::linkC));
    Texts::WriteString(g->W, label);
    // The entry's control is a copy: a frame stands in one text only.
    Texts::WriteObj(g->W, Gadgets::Clone(obj, true));
    Texts::SetColor(g->W, BYTE(Display3::textC));
    Texts::Write(g->W, TAB);
    Texts::WriteString(g->W, link);
    Texts::WriteLn(g->W);
  }
  if (groups == nullptr) {
    // Drops the style written above, which would otherwise open the next output.
    Texts::OpenBuf(W.buf);
    return;
  }
  Texts::SetFont(W, Fonts::This("Default12.Scn.Fnt"));
  Texts::Text out = new Texts::TextDesc();
  Texts::Open(out, "");
  for (SchemeDesc* g = groups; g != nullptr; g = g->next) {
    Texts::WriteString(W, g->scheme->prefix);
    Texts::WriteLn(W);
    Texts::WriteLn(W);
    Texts::Append(out, W.buf);
    Texts::Append(out, g->W.buf);
    Texts::WriteLn(W);
    Texts::Append(out, W.buf);
  }
  TextDocs::ShowText("Links", out, HyperDocs::docW, HyperDocs::docH);
  Texts::SetFont(W, Fonts::Default);
}

void History() {
  Documents::Document D = CurDoc();
  HyperDocs::Node node = HyperDocs::NodeByDoc(D);
  if (node == nullptr) return;
  bool first = true;
  LONGINT last = 0;
  for (HyperDocs::Node n = node; n != nullptr; n = n->prev) {
    // One document can have several nodes in a row, one for each scroll position noted. Keys 7, 7,
    // 4, 7 are listed as 7, 4, 7.
    if (!first && n->key == last) continue;
    first = false;
    last = n->key;
    HyperDocs::RetrieveLink(n->key, link);
    Texts::Write(W, '"');
    Texts::WriteString(W, link);
    Texts::Write(W, '"');
    Texts::WriteLn(W);
  }
  char title[64];
  COPY(D->name, title);
  Strings::ChangeSuffix(title, "History");
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  TextDocs::ShowText(title, T, HyperDocs::docW, HyperDocs::docH);
}

// Sends the link's scheme an InfoMsg and shows type and size, each in its gadget if the panel has
// one, else in the log. Without a content type the type is shown empty.
void LinkInfo() {
  TextGadgets::Control beg = nullptr, end = nullptr;
  ReadControls(beg, end);
  LONGINT key = HyperDocs::noKey;
  if (end == nullptr || !KeyOf(end, key)) return;
  HyperDocs::LinkScheme s = HyperDocs::LinkSchemeByKey(key);
  if (s == nullptr) return;
  HyperDocs::InfoMsg M{};
  M.key = key;
  M.res = -1;
  Messages::Send(s, M);
  char type[100] = {};
  if (M.contType != nullptr) {
    COPY(M.contType->typ, type);
    APPEND("/", type);
    APPEND(M.contType->subTyp, type);
  }
  if (Objects::Object g = Field("Doc-Type")) {
    Attributes::SetString(g, "Value", type);
    Gadgets::Update(g);
  } else {
    Line("Doc-Type: ", type);
  }
  if (Objects::Object g = Field("Doc-Size")) {
    Attributes::SetInt(g, "Value", M.size);
    Gadgets::Update(g);
  } else {
    Texts::WriteString(W, "Doc-Size: ");
    Texts::WriteInt(W, M.size, 0);
    Texts::WriteLn(W);
    Flush();
  }
}

void Inspect() {
  TextGadgets::Control beg = nullptr, end = nullptr;
  ReadControls(beg, end);
  LONGINT key = HyperDocs::noKey;
  if (end == nullptr || !KeyOf(end, key)) return;
  // A link without a control before it carries its label name on the end control.
  if (beg == nullptr) beg = end;
  if (HyperDocs::LinkSchemeByKey(key) == nullptr) return;
  HyperDocs::RetrieveLink(key, link);
  if (Objects::Object g = Field("URL")) {
    Attributes::SetString(g, "Value", link);
    Gadgets::Update(g);
  } else {
    Line("Link: ", link);
  }
  char name[64];
  Gadgets::GetObjName(beg, name);
  if (Objects::Object g = Field("Label")) {
    Attributes::SetString(g, "Value", name);
    // An empty name still goes to the gadget, where it replaces the previous link's label, but is
    // not worth a line in the log.
    Gadgets::Update(g);
  } else if (name[0] != 0) {
    Line("Label: ", name);
  }
  char opt[64];
  Attributes::GetString(end, "Opt", opt);
  // The option buttons are named by one capital letter: an "Opt" of "new" selects the gadget "N",
  // an empty one "A".
  char button[2] = {opt[0] != 0 ? Strings::UpperCh(opt[0]) : 'A', 0};
  if (Objects::Object g = Field(button)) {
    Attributes::SetBool(g, "Value", true);
    Gadgets::Update(g);
  }
}

// Takes an address, a label and an option letter, in this order. A selected link gets the new key
// and label; otherwise the selected stretch of text is made a link.
void Apply() {
  Attributes::Scanner S{};
  if (!OpenParams(S) || !NameOrString(S)) return;
  char url[128];
  COPY(S.s, url);
  TextGadgets::Control beg = nullptr, end = nullptr;
  ReadControls(beg, end);
  Objects::Object endCtl = end;
  if (end != nullptr) {
    if (beg == nullptr) beg = end;
    Attributes::SetInt(end, "Key", HyperDocs::BuildKey(nullptr, url));
    Attributes::Scan(S);
    if (NameOrString(S)) Gadgets::NameObj(beg, S.s);
  } else {
    LONGINT key = HyperDocs::BuildKey(nullptr, url);
    // Tested before the text is touched, so an address that no scheme takes changes nothing.
    if (key == HyperDocs::noKey) return;
    Texts::Text T = nullptr;
    LONGINT b = 0, e = 0, time = -1;
    Tavlin::GetSelection(T, b, e, time);
    if (T == nullptr || time <= 0) return;
    BYTE col = BYTE(HyperDocs::Visited(key) ? HyperDocs::oldLinkC : HyperDocs::linkC);
    Texts::ChangeLooks(T, b, e, SETOF(Texts::color), nullptr, col, 0);
    endCtl = HyperDocs::LinkControl(key);
    Texts::WriteObj(W, endCtl);
    // The end goes in before the beginning: with 10 to 20 selected, the control at 20 leaves 10
    // valid, while one put in at 10 first would move the end to 21.
    Texts::Insert(T, e, W.buf);
    Attributes::Scan(S);
    if (NameOrString(S)) {
      Objects::Object c = Gadgets::CreateObject("TextGadgets.NewControl");
      if (c != nullptr) {
        Gadgets::NameObj(c, S.s);
        Texts::WriteObj(W, c);
        Texts::Insert(T, b, W.buf);
      }
    }
  }
  Attributes::Scan(S);
  if (S.class_ == Texts::Name) {
    char opt[2] = {Strings::UpperCh(S.s[0]), 0};
    Attributes::SetString(endCtl, "Opt", opt);
  }
}

// Works in two forms: a file name alone fetches the selected link, and a list "link => file link
// => file" fetches each pair. Every way out after a fetch calls End, so that the last scheme hears
// that its series is over.
void Fetch() {
  Attributes::Scanner S{};
  if (!OpenParams(S)) return;
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  char lnk[128];
  COPY(S.s, lnk);
  Attributes::Scan(S);
  Fetcher fetch;
  // No "=" follows, so the first parameter was the file name and not a link.
  if (!(S.class_ == Texts::Char && S.c == '=')) {
    TextGadgets::Control beg = nullptr, end = nullptr;
    ReadControls(beg, end);
    LONGINT key = HyperDocs::noKey;
    if (end == nullptr || !KeyOf(end, key) || key == HyperDocs::noKey) return;
    fetch.One(key, lnk);
    fetch.End(fetch.last);
    return;
  }
  for (;;) {
    while (S.class_ == Texts::Char && S.c == '=') {
      Attributes::Scan(S);
      // A "=" without ">" ends the list; the pairs before it have been fetched.
      if (!(S.class_ == Texts::Char && S.c == '>')) {
        fetch.End(fetch.last);
        return;
      }
      Attributes::Scan(S);
    }
    if (S.class_ != Texts::Name && S.class_ != Texts::String) break;
    LONGINT key = HyperDocs::BuildKey(nullptr, lnk);
    // A link without a key is passed over together with its file, and the list goes on.
    if (key != HyperDocs::noKey) fetch.One(key, S.s);
    Attributes::Scan(S);
    if (S.class_ != Texts::Name && S.class_ != Texts::String) break;
    // The name after a file is the next pair's link, kept here while the scanner moves on to its
    // arrow.
    COPY(S.s, lnk);
    Attributes::Scan(S);
  }
  fetch.End(fetch.last);
}

void Body() {
  if (done) return;
  // Set before the other modules start, so a call coming back here returns at once.
  done = true;
  HyperDocs::Body();
  TextDocs::Body();
  Desktops::Body();
  Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"LinkIndex", &LinkIndex}, {"History", &History},
                                   {"LinkInfo", &LinkInfo},   {"Inspect", &Inspect},
                                   {"Apply", &Apply},         {"Fetch", &Fetch}};
  return CommandLookup(name, &Body, table);
}

}  // namespace HyperDocTools
