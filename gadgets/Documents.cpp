/*
 * Keeps a registry that maps file extensions and service prefixes to document generators, opens
 * documents through it, and supplies the message handler a document shares with its single main
 * gadget. Open picks a generator, calls it, takes the new document from Objects::NewObj and lets
 * its Load fill in the main gadget, D->dsc. After that, Handler sorts each message: some the
 * document answers itself, some go to Gadgets::framehandle, and the rest go down to the main
 * gadget through ToMain, which puts the document on the message path. Document and main gadget are
 * kept to the same rectangle, so size changes and masks are handed from one to the other. Body
 * must have run before the registry is used, because it clears the tables and fills them by InitM.
 */
#include "gadgets/Documents.hpp"

#include "gadgets/Display3.hpp"
#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Out.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Viewers.hpp"

namespace Documents {

INTEGER Id = 2039;
// Holds the name last given to Open, a blank, and after a failure the cause. It is filled even
// when opening succeeds, so the result of Open tells success, not this text.
char errMsg[256];
// Cleared by Open before the generator runs. If it is true when loading ends without a main
// gadget, Open leaves out its general message, as a more exact one has been given.
BOOLEAN causeSaid;
HistoryProc historyHook = nullptr;
// The three tables run in parallel: entry i is one key, its generator and its kind. Only entries
// below reg count, and keys are stored in capitals, so lookups must capitalise too.
char DocExt[maxEntries][32];
char DocNewProc[maxEntries][64];
BOOLEAN DocService[maxEntries];
INTEGER reg = 0;

namespace {

using Messages::Send;

constexpr INTEGER kNewW = 250, kNewH = 200;
constexpr INTEGER kStoredByName = 1, kStoredWhole = 2;
constexpr INTEGER kNotFoundX = 5, kNotFoundY = 20;
constexpr const char* kTextDocs = "TextDocs.NewDoc";

CHAR Cap(CHAR c) { return c >= 'a' && c <= 'z' ? CHR(c - 'a' + 'A') : c; }

void Upper(char* s) {
  for (; *s != 0; ++s) *s = Cap(*s);
}

// Forwards M to the main gadget with D on the path.
void ToMain(Document D, Objects::ObjMsg& M) {
  Display::Frame main = D->dsc;
  if (main == nullptr) return;
  Objects::Object ddl = D->dlink, mdl = M.dlink;
  // The document goes in front of the path the message came with, so a receiver walking from
  // M.dlink meets D first and then D's containers.
  D->dlink = M.dlink;
  M.dlink = D;
  struct Back {
    Document D;
    Objects::ObjMsg& M;
    Objects::Object ddl, mdl;
    // Both links are put back however the function is left. The caller may still use M for D
    // itself, and a D->dlink left changed would spoil a nested or later path.
    ~Back() {
      D->dlink = ddl;
      M.dlink = mdl;
    }
  } back{D, M, ddl, mdl};
  Send(main, M);
}

// Mask coordinates count from the upper left corner, with y falling to 1 - H at the bottom. For H
// = 200 the rectangle starts at -199 and covers 200 rows up to 0.
Display3::Mask RectMask(INTEGER W, INTEGER H) {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, static_cast<INTEGER>(1 - H), W, H);
  R->x = R->y = 0;
  return R;
}

// A frame that is no Gadgets frame has no state to ask and counts as not selected.
bool Selected(Display::Frame f) {
  auto* g = AS<Gadgets::Frame>(f);
  return g != nullptr && IN(Gadgets::selected, g->state);
}

}  // namespace

// ---------------------------------------------------------------------------
// The registry

void Register(const char* key, const char* generator, BOOLEAN service) {
  char k[32];
  COPY(key, k);
  Upper(k);
  for (int i = 0; i < reg; ++i) {
    // The kind is part of the key, so the same word can stand once as an extension and once as a
    // service.
    if (DocService[i] == service && STREQ(DocExt[i], k)) {
      // A known key gets its new generator in place. This lets entries read later by InitM
      // override the built-in ones, and it works even when the table is full.
      COPY(generator, DocNewProc[i]);
      return;
    }
  }
  if (reg >= maxEntries) {
    Out::String("Documents: registry full, ");
    Out::String(k);
    Out::String(" not registered");
    Out::Ln();
    return;
  }
  COPY(k, DocExt[reg]);
  COPY(generator, DocNewProc[reg]);
  DocService[reg] = service;
  ++reg;
}

namespace {

bool NameOrString(const Texts::Scanner& S) { return S.class_ == Texts::Name || S.class_ == Texts::String; }

// Reads pairs of the form key = generator until a closing brace or the end of the text. Pairs
// registered before a faulty one stay registered; the rest of the section is dropped.
void ReadSection(const char* section, BOOLEAN service) {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, section);
  if (S.class_ == Texts::Inval) {
    Out::String("Tavlin.Text - ");
    Out::String(section);
    Out::String(" not found");
    Out::Ln();
    return;
  }
  for (;;) {
    if (S.class_ == Texts::Char && S.c == '}') return;
    // The end of the text may be reported together with the last symbol, so a name or string is
    // still handled and only then does the loop stop.
    if (S.eot && !NameOrString(S)) return;
    char key[32], gen[32];
    bool ok = NameOrString(S);
    if (ok) {
      // The key must be saved here, because the next Scan overwrites S.
      COPY(S.s, key);
      Texts::Scan(S);
      ok = S.class_ == Texts::Char && S.c == '=';
    }
    if (ok) {
      Texts::Scan(S);
      ok = NameOrString(S);
    }
    if (!ok) {
      Out::String("Error in ");
      Out::String(section);
      Out::Ln();
      return;
    }
    COPY(S.s, gen);
    Register(key, gen, service);
    Texts::Scan(S);
  }
}

}  // namespace

// Rebuilds the registry from nothing, so anything registered by other callers since the last run
// is lost. The built-in entries come first so that the configuration text can replace them.
void InitM() {
  reg = 0;
  Register("Text", kTextDocs, false);
  Register("Tool", kTextDocs, false);
  Register("Mod", kTextDocs, false);
  Register("Panel", "PanelDocs.NewDoc", false);
  Register("Pict", "PictavoDocs.NewDoc", false);
  ReadSection("Gadgets.Documents", false);
  ReadSection("Gadgets.DocumentServices", true);
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// The generator of the registered service that the name's prefix names (the
// characters above blank before a first ":" at position 2 or later); false
// when it names none.
bool ServiceGenerator(const char* name, char* gen, int cap) {
  int colon = -1;
  for (int i = 0; name[i] != 0; ++i)
    if (name[i] == ':') {
      colon = i;
      break;
    }
  // Covers both no colon (-1) and a drive letter: in "C:x" the colon is at 1, so the name is
  // treated as a file, not a service.
  if (colon < 2) return false;
  char prefix[32];
  int n = 0;
  // Stops at 31 characters to leave room for the end mark. Blanks and control characters are
  // dropped, so " http :" gives "HTTP".
  for (int i = 0; i < colon && n < 31; ++i)
    if (ORD(name[i]) > ' ') prefix[n++] = Cap(name[i]);
  prefix[n] = 0;
  for (int i = 0; i < reg; ++i)
    if (DocService[i] && STREQ(DocExt[i], prefix)) {
      COPY(DocNewProc[i], gen, cap);
      return true;
    }
  return false;
}

}  // namespace

// Tries, in this order, the generator written in the file itself, the service prefix, the
// extension, and at last the text documents. The order matters: an existing file with a document
// header keeps its own generator whatever its name looks like. The header result tells the caller
// which case applied.
void ChooseGenerator(const char* name, char* gen, int cap, BOOLEAN& header) {
  header = false;
  gen[0] = 0;
  if (name[0] != 0) {
    if (Files::File f = Files::Old(name)) {
      Files::Rider R{};
      Files::Set(R, f, 0);
      INTEGER tag = 0;
      Files::ReadInt(R, tag);
      // A file too short for the tag sets eof and is then judged by its name alone.
      if (!R.eof && (tag == Id || tag == oldId)) {
        char g[64];
        Files::ReadString(R, g);
        COPY(g, gen, cap);
        // The header settles the choice even if the generator string in it is empty; CallGenerator
        // then refuses it for want of a dot.
        header = true;
      }
      if (header) return;
    }
  }
  if (ServiceGenerator(name, gen, cap)) return;
  int dot = -1;
  // The last dot counts: "Notes.Old.Mod" is looked up as "MOD".
  for (int i = 0; name[i] != 0; ++i)
    if (name[i] == '.') dot = i;
  if (dot >= 0) {
    char ext[32];
    COPY(name + dot + 1, ext);
    Upper(ext);
    for (int i = 0; i < reg; ++i)
      if (!DocService[i] && STREQ(DocExt[i], ext)) {
        COPY(DocNewProc[i], gen, cap);
        return;
      }
  }
  COPY(kTextDocs, gen, cap);
}

namespace {

// Calls a listed document generator; false when it cannot be called. The
// generator runs without the parameters of the command that opened the file.
bool CallGenerator(const char* gen) {
  char mod[64] = {}, proc[64] = {};
  int dot = -1;
  for (int i = 0; gen[i] != 0; ++i)
    if (gen[i] == '.') {
      dot = i;
      break;
    }
  // Refuses a name without a dot as well as one that starts with a dot, since both lack a module
  // name.
  if (dot <= 0) {
    Modules::res = 5;
    COPY("not a document generator", Modules::resMsg);
    return false;
  }
  // The size includes the end mark: in "TextDocs.NewDoc" the dot is at 8, so 9 is passed and
  // "TextDocs" is copied.
  COPY(gen, mod, dot + 1 < 64 ? dot + 1 : 64);
  COPY(gen + dot + 1, proc);
  Modules::Module m = Modules::ThisMod(mod);
  if (Modules::res != 0) return false;
  PROC p = Modules::ThisGenerator(m, proc);
  if (Modules::res != 0 || p == nullptr) {
    // A missing procedure without an error code gets one here, so that a false result always comes
    // with a nonzero Modules::res.
    if (Modules::res == 0) Modules::res = 5;
    return false;
  }
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Par = new Tavlin::ParRec();
  struct Back {
    Tavlin::ParList p;
    ~Back() { Tavlin::Par = p; }
  } back{saved};
  // Cleared first, so that a generator which creates nothing cannot have an older object taken for
  // its result.
  Objects::NewObj = nullptr;
  p();
  return true;
}

}  // namespace

// Returns the document only if it ended up with a main gadget; otherwise null, with the cause in
// errMsg. The generator must leave a Document in Objects::NewObj.
Document Open(const char* name) {
  COPY(name, errMsg);
  APPEND(" ", errMsg);
  causeSaid = false;
  char gen[64];
  BOOLEAN header = false;
  ChooseGenerator(name, gen, 64, header);
  Modules::res = 0;
  Modules::resMsg[0] = 0;
  bool called = CallGenerator(gen);
  auto* D = called ? AS<Document>(Objects::NewObj) : nullptr;
  Objects::NewObj = nullptr;
  // The generator ran but left nothing, or an object of another type. An error it reported itself
  // is kept.
  if (called && D == nullptr && Modules::res == 0) {
    Modules::res = 5;
    COPY("not a document generator", Modules::resMsg);
  }
  if (D == nullptr) {
    APPEND(Modules::resMsg, errMsg);
    return nullptr;
  }
  // The name must be set before Load, which receives nothing but the document.
  COPY(name, D->name);
  if (D->Load != nullptr) D->Load(D);
  Objects::NewObj = nullptr;
  if (D->dsc != nullptr) {
    if (historyHook != nullptr) historyHook(D);
    return D;
  }
  if (!causeSaid) APPEND("loading document failed", errMsg);
  return nullptr;
}

// Installs the main gadget and makes the two rectangles agree. Set D->name and D's size before
// calling, as both are used here.
void Init(Document D, Display::Frame main) {
  D->dsc = main;
  if (main == nullptr) return;
  main->next = nullptr;
  // A main gadget from a named library is a shared, public object, so the document takes its size.
  // In the other case the main gadget is fitted to the document.
  if (main->lib != nullptr && main->lib->name[0] != 0) {
    D->X = main->X;
    D->Y = main->Y;
    D->W = main->W;
    D->H = main->H;
  } else {
    Display::ModifyMsg M{};
    Objects::Stamp(M);
    M.id = Display::extend;
    M.mode = Display::state;
    M.F = main;
    M.x = M.y = 0;
    M.res = -1;
    M.X = D->X;
    M.Y = D->Y;
    M.W = D->W;
    M.H = D->H;
    // Differences are new minus old: a main gadget 100 wide in a document 250 wide gets dW = 150.
    M.dX = static_cast<INTEGER>(D->X - main->X);
    M.dY = static_cast<INTEGER>(D->Y - main->Y);
    M.dW = static_cast<INTEGER>(D->W - main->W);
    M.dH = static_cast<INTEGER>(D->H - main->H);
    Send(main, M);
    // Set directly as well, so the rectangles agree even if the gadget's handler did not take over
    // the new size.
    main->X = D->X;
    main->Y = D->Y;
    main->W = D->W;
    main->H = D->H;
  }
  D->state = INCL(D->state, Gadgets::contentsLocked);
  if (auto* g = AS<Gadgets::Frame>(main))
    if (IN(Gadgets::fixedSize, g->state)) D->state = INCL(D->state, Gadgets::fixedSize);
  // If the file exists, the document takes the name the file system gives for it; otherwise the
  // name stays as it was.
  if (Files::File f = Files::Old(D->name)) {
    Files::GetName(f, D->name);
  }
}

// ---------------------------------------------------------------------------
// Attachments

void StoreAttachments(Files::Rider& R, Attributes::Attr attr, Links::Link link) {
  Files::Write(R, attachmentTag);
  Files::Write(R, attachmentKind);
  // The length is not known yet, so a zero holds its place and is overwritten at the end.
  LONGINT lenPos = Files::Pos(R);
  Files::WriteLInt(R, 0);
  Attributes::StoreAttributes(R, attr);
  // A library of its own collects the objects the links lead to, so the links can be stored as
  // references into it. Binding must come before both stores.
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  Links::BindLinks(link, B);
  LONGINT len = 0;
  Files::File f = Files::Base(R);
  Objects::StoreLibrary(L, f, Files::Pos(R), len);
  // StoreLibrary writes through the file, not through R, so R has to be moved past the stored
  // bytes by hand.
  Files::Set(R, f, Files::Pos(R) + len);
  Links::StoreLinks(R, L, link);
  LONGINT end = Files::Pos(R);
  Files::Set(R, f, lenPos);
  // The 4 bytes of the length field are not counted: with the field at 10 and the end at 114, 100
  // is stored. LoadAttachments adds it to the position after the field, 14, and gets 114 again.
  Files::WriteLInt(R, end - lenPos - 4);
  Files::Set(R, f, end);
}

// Expects the attachment tag to have been read already and starts at the kind byte. Both results
// are null unless they could be read.
void LoadAttachments(Files::Rider& R, Attributes::Attr& attr, Links::Link& link) {
  attr = nullptr;
  link = nullptr;
  CHAR kind = 0;
  Files::Read(R, kind);
  LONGINT len = 0;
  Files::ReadLInt(R, len);
  Files::File f = Files::Base(R);
  LONGINT start = Files::Pos(R);
  LONGINT end = start + len;
  // A block of another kind, or one that runs past the file, is skipped as a
  // whole: the document opens without its attachments.
  if (R.eof || kind != attachmentKind || len < 0 || end > Files::Length(f)) {
    if (!R.eof && len >= 0 && end <= Files::Length(f)) Files::Set(R, f, end);
    return;
  }
  Attributes::LoadAttributes(R, attr);
  CHAR tag = 0;
  Files::Read(R, tag);
  // The library block must start here with its tag, which LoadLibrary expects to be consumed. If
  // it does not, the attributes just read are dropped too.
  if (R.eof || tag != Objects::LibBlockId || Files::Pos(R) > end) {
    attr = nullptr;
    Files::Set(R, f, end);
    return;
  }
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  LONGINT libLen = 0;
  Objects::LoadLibrary(L, f, Files::Pos(R), libLen);
  Files::Set(R, f, Files::Pos(R) + libLen);
  // Links are read only if the library ended inside the block. Whatever happened, R is then set to
  // the block's end, so the caller goes on at the right place.
  if (Files::Pos(R) <= end) Links::LoadLinks(R, L, link);
  Files::Set(R, f, end);
}

// ---------------------------------------------------------------------------
// Generators and the document at the star

void New() {
  auto* D = new DocumentDesc();
  D->handle = &Handler;
  D->W = kNewW;
  D->H = kNewH;
  Objects::NewObj = D;
}

// Finds the document at the pointer by a LocateMsg, answered in OwnTarget. A marked viewer is
// asked directly; without one the message goes to the whole display. Null means no document was
// there.
Document MarkedDoc() {
  LocateMsg M{};
  M.X = Tavlin::Pointer.X;
  M.Y = Tavlin::Pointer.Y;
  M.doc = nullptr;
  M.F = nullptr;
  M.x = M.y = 0;
  if (Viewers::Viewer V = Tavlin::MarkedViewer()) {
    M.res = -1;
    Send(V, M);
  } else {
    M.res = -32768;
    Display::Broadcast(M);
  }
  return M.doc;
}

BOOLEAN IsLocal(Document D) {
  if (D == nullptr) return true;
  for (int i = 0; i < int(sizeof D->name) && D->name[i] != 0; ++i) {
    char c = D->name[i];
    // A colon at 0 or 1 is a drive, as in "C:x", and local; one further on, as in "http:", marks a
    // service. A slash or dot found earlier has already decided for local.
    if (c == ':') return i < 2;
    if (c == '/' || c == '.') return true;
  }
  return true;
}

// Returns the innermost document, since a path leads from the nearest container outwards.
Document OnPath(Objects::Object dlink) {
  constexpr int kMaxDepth = 256;  // a path is never deeper; a cycle ends here
  int n = 0;
  for (Objects::Object o = dlink; o != nullptr && n < kMaxDepth; o = o->dlink, ++n)
    if (auto* D = AS<Document>(o)) return D;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The handler

namespace {

void GiveMainMask(Document D) {
  Display::Frame main = D->dsc;
  if (main == nullptr) return;
  Display3::OverlapMsg O{};
  O.F = main;
  O.res = -1;
  O.x = O.y = 0;
  if (D->mask != nullptr) {
    Display3::Copy(D->mask, O.M);
    // The copy gets its origin at zero without moving the document's own mask. If the document has
    // no mask, O.M stays null and the main gadget is told just that.
    O.M->x = O.M->y = 0;
  }
  ToMain(D, O);
}

void Restore(Document D, Display3::Mask R, Display::DisplayMsg& M, INTEGER x, INTEGER y) {
  INTEGER w = D->W, h = D->H;
  Display::Frame main = D->dsc;
  // Sizes are brought into line before drawing, because the main gadget draws by its own
  // rectangle.
  if (main != nullptr && (main->X != D->X || main->Y != D->Y || main->W != D->W || main->H != D->H)) {
    main->X = D->X;
    main->Y = D->Y;
    main->W = D->W;
    main->H = D->H;
  }
  Tavlin::RemoveMarks(x, y, w, h);
  if (main == nullptr) {
    if (R == nullptr) return;
    Display3::FilledRect3D(R, Display3::FG, Display3::FG, Display3::BG, x, y, w, h, 1, Display::replace);
    Display3::String(R, Display3::FG, static_cast<INTEGER>(x + kNotFoundX), static_cast<INTEGER>(y + h - kNotFoundY),
                     Fonts::Default, "Document not found", Display::paint);
  } else {
    Display::DisplayMsg C{};
    Objects::Stamp(C);
    C.device = Display::screen;
    C.dlink = M.dlink;
    C.res = -1;
    C.F = main;
    C.x = M.x;
    C.y = M.y;
    C.id = Display::full;
    if (M.id == Display::area && M.F == D) {
      INTEGER u = M.u, v = M.v, ww = M.w, hh = M.h;
      // The right and top edges are worked out before u and v are clipped, so that moving the left
      // edge does not shift the right one. For a gadget 250 wide, u = 240 and w = 20 give r = 250
      // and a width of 10; u = -10 and w = 30 give r = 20 and a width of 20. The top limit is 1
      // because row 0 is the highest.
      int r = std::min<int>(u + ww, main->W), t = std::min<int>(v + hh, 1);
      u = std::max<INTEGER>(u, 0);
      v = std::max<INTEGER>(v, static_cast<INTEGER>(1 - main->H));
      C.id = Display::area;
      C.u = u;
      C.v = v;
      C.w = static_cast<INTEGER>(r - u);
      C.h = static_cast<INTEGER>(t - v);
      if (C.w <= 0 || C.h <= 0) return;
    }
    ToMain(D, C);
  }
  // Drawn last, as the main gadget would otherwise paint over the selection pattern.
  if (IN(Gadgets::selected, D->state) && R != nullptr)
    Display3::FillPattern(R, Display3::blue, Display3::selectpat, 0, 0, x, y, w, h, Display::paint);
}

void Neutralise(Document D) {
  Display::Frame main = D->dsc;
  if (!Selected(main)) return;
  // Time zero takes the document out of the running when the newest selection is asked for.
  D->time = 0;
  Display::SelectMsg S{};
  S.id = Display::deselect;
  S.F = main;
  S.res = -1;
  ToMain(D, S);
  Gadgets::Update(main);
}

void SelectWhole(Document D, Tavlin::InputMsg& M) {
  Display::Frame main = D->dsc;
  if (main == nullptr || Selected(main)) return;
  // Selections inside the main gadget are removed first, so that only the gadget as a whole is
  // selected.
  Tavlin::ControlMsg N{};
  N.id = Tavlin::neutralize;
  N.F = nullptr;
  N.res = -1;
  ToMain(D, N);
  Display::SelectMsg S{};
  S.id = Display::select;
  S.F = main;
  S.res = -1;
  S.x = M.x;
  S.y = M.y;
  ToMain(D, S);
  // OwnTarget compares this time with that of other selections to find the newest.
  D->time = Tavlin::Time();
  Gadgets::Update(main);
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    // Collects each key pressed until all are up. Only right and middle together, with no third
    // key, make a copy of the main gadget.
    sum |= keys;
  }
  // Marks the mouse event as handled; OwnTarget checks this before it tries anything further.
  M.res = 0;
  if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = Objects::shallow;
    Send(main, C);
    if (C.obj != nullptr) Gadgets::Integrate(C.obj);
  }
}

void AdjustDoc(Document D, Display::ModifyMsg& M) {
  Display::Frame main = D->dsc;
  auto sendMain = [&](INTEGER mode) {
    Display::ModifyMsg C{};
    Objects::Stamp(C);
    C.id = Display::extend;
    C.mode = mode;
    C.F = main;
    C.X = M.X;
    C.Y = M.Y;
    C.W = M.W;
    C.H = M.H;
    C.dX = M.dX;
    C.dY = M.dY;
    C.dW = M.dW;
    C.dH = M.dH;
    C.x = M.x;
    C.y = M.y;
    C.res = -1;
    ToMain(D, C);
  };
  if (Views::Absolute(M.dlink)) {
    INTEGER mode = M.mode;
    // The document first changes its data without drawing, then the main gadget gets the caller's
    // real mode and does the drawing. The mode is put back because M still belongs to the caller.
    M.mode = Display::state;
    Gadgets::framehandle(D, M);
    M.mode = mode;
    if (main != nullptr) sendMain(M.mode);
    if (IN(Gadgets::selected, D->state) && M.mode == Display::display) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(D, static_cast<INTEGER>(D->X + M.x), static_cast<INTEGER>(D->Y + M.y), M.dlink, R);
      if (R != nullptr)
        Display3::FillPattern(R, Display3::blue, Display3::selectpat, 0, 0, static_cast<INTEGER>(D->X + M.x),
                              static_cast<INTEGER>(D->Y + M.y), D->W, D->H, Display::paint);
    }
    return;
  }
  // The same message can arrive more than once; the stamp makes sure the main gadget is told only
  // the first time.
  if (main != nullptr && M.stamp != D->stamp) {
    D->stamp = M.stamp;
    sendMain(Display::state);
  }
  Gadgets::framehandle(D, M);
}

// Handles messages meant for some other frame, often one further down. Two kinds aimed at the main
// gadget are caught here, since its mask and size depend on the document.
void OtherTarget(Document D, Display::FrameMsg& M) {
  Display::Frame main = D->dsc;
  if (IS<Display3::UpdateMaskMsg>(M) && M.F == main && main != nullptr) {
    if (D->mask == nullptr) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(D, static_cast<INTEGER>(D->X + M.x), static_cast<INTEGER>(D->Y + M.y), M.dlink, R);
    }
    GiveMainMask(D);
    M.res = 0;
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M); Mo != nullptr && M.F == main && main != nullptr) {
    if (Mo->stamp == D->stamp) return;
    D->stamp = Mo->stamp;
    // A size change of the main gadget becomes one of the document with the same differences, so
    // both move together. With dW = 20, a document 250 wide asks for 270.
    Display::ModifyMsg C{};
    C.id = Display::extend;
    C.mode = Display::display;
    C.F = D;
    C.dX = Mo->dX;
    C.dY = Mo->dY;
    C.dW = Mo->dW;
    C.dH = Mo->dH;
    C.X = static_cast<INTEGER>(D->X + Mo->dX);
    C.Y = static_cast<INTEGER>(D->Y + Mo->dY);
    C.W = static_cast<INTEGER>(D->W + Mo->dW);
    C.H = static_cast<INTEGER>(D->H + Mo->dH);
    C.res = -32768;
    Display::Broadcast(C);
  } else {
    ToMain(D, M);
  }
}

void OwnTarget(Document D, Display::FrameMsg& M) {
  INTEGER x = static_cast<INTEGER>(D->X + M.x), y = static_cast<INTEGER>(D->Y + M.y), w = D->W, h = D->H;
  Display::Frame main = D->dsc;
  if (auto* Dm = AS<Display::DisplayMsg*>(&M)) {
    if (Dm->device == Display::printer) {
      ToMain(D, M);
    } else if (Dm->device == Display::screen) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(D, x, y, M.dlink, R);
      if (Dm->id == Display::area && Dm->F == D && R != nullptr)
        Display3::AdjustMask(R, static_cast<INTEGER>(x + Dm->u), static_cast<INTEGER>(y + h - 1 + Dm->v), Dm->w, Dm->h);
      Restore(D, R, *Dm, x, y);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track) {
      if (IN(Gadgets::selected, D->state)) {
        Gadgets::framehandle(D, M);
      } else if (Gadgets::InActiveArea(D, *I)) {
        // The main gadget has the first chance. Only if res is still negative does the right key
        // select it, and only then may the document's frame react.
        ToMain(D, M);
        if (I->res < 0 && I->keys == SETOF(Input::right)) SelectWhole(D, *I);
        if (I->res < 0 && !Gadgets::InActiveArea(D, *I)) Gadgets::framehandle(D, M);
      } else if (I->keys == SETOF(Input::right)) {
        SelectWhole(D, *I);
      } else {
        Gadgets::framehandle(D, M);
      }
    } else if (IN(Gadgets::selected, D->state)) {
      Gadgets::framehandle(D, M);
    } else {
      ToMain(D, M);
    }
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == D) AdjustDoc(D, *Mo);
    else Gadgets::framehandle(D, M);
  } else if (auto* L = AS<LocateMsg*>(&M)) {
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(D, x, y, M.dlink, R);
    if (Effects::Inside(L->X, L->Y, x, y, w, h) && R != nullptr && Display3::Visible(R, L->X, L->Y, 1, 1)) {
      // Set before the message goes on, so that a document nested inside can overwrite it and the
      // innermost one wins.
      L->doc = D;
      ToMain(D, M);
    }
  } else if (auto* Lo = AS<Display::LocateMsg*>(&M)) {
    if (Lo->loc == nullptr && Effects::Inside(Lo->X, Lo->Y, x, y, w, h)) {
      ToMain(D, M);
      // The document names itself only if nothing inside did. The top row gives v = 0, and rows
      // below it are negative.
      if (Lo->loc == nullptr) {
        Lo->loc = D;
        Lo->u = static_cast<INTEGER>(Lo->X - x);
        Lo->v = static_cast<INTEGER>(Lo->Y - (y + h - 1));
        Lo->res = 0;
      }
    }
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if (S->id == Display::select) {
      Neutralise(D);
      Tavlin::ControlMsg N{};
      N.id = Tavlin::neutralize;
      N.res = -1;
      ToMain(D, N);
      if (S->F != nullptr) Gadgets::framehandle(D, M);
      else ToMain(D, M);
    } else if (S->id == Display::get) {
      // Answers only if its selection is newer than the one found so far. Passing the message on
      // afterwards lets a still newer one inside replace it.
      if (D->time > S->time && Selected(main)) {
        S->time = D->time;
        S->sel = D;
        S->obj = main;
      }
      ToMain(D, M);
    } else if (S->F != nullptr) {
      Gadgets::framehandle(D, M);
    } else {
      ToMain(D, M);
    }
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    ToMain(D, M);
    if (C->id == Tavlin::neutralize) Neutralise(D);
  } else if (IS<Display3::UpdateMaskMsg>(M)) {
    // With no overlap given, the whole rectangle counts as visible.
    D->mask = RectMask(D->W, D->H);
    GiveMainMask(D);
    M.res = 0;
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M)) {
    D->mask = O->M;
    GiveMainMask(D);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    if (U->obj != nullptr && U->obj == main) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(D, x, y, M.dlink, R);
      Display::DisplayMsg Dm{};
      Dm.device = Display::screen;
      Dm.id = Display::full;
      Dm.F = D;
      Dm.x = M.x;
      Dm.y = M.y;
      Dm.dlink = M.dlink;
      Restore(D, R, Dm, x, y);
      auto* g = AS<Gadgets::Frame>(main);
      // The main gadget may have changed whether its size is fixed, so the document follows it in
      // both directions.
      if (g != nullptr) D->state = IN(Gadgets::fixedSize, g->state) ? INCL(D->state, Gadgets::fixedSize)
                                                                    : EXCL(D->state, Gadgets::fixedSize);
    } else {
      ToMain(D, M);
    }
  } else if (M.F != nullptr) {
    Gadgets::framehandle(D, M);
  } else {
    ToMain(D, M);
  }
}

void LoadDoc(Document D, Objects::FileMsg& M) {
  INTEGER v = 0;
  Files::ReadInt(M.R, v);
  // An unknown form is left before anything else is read, as its layout cannot be known.
  if (v != kStoredByName && v != kStoredWhole) return;
  char stored[sizeof D->name];
  Files::ReadString(M.R, stored);
  // The document reads and later stores the file of this name: a plain file
  // name, whatever the stored data says. The address of a service is no file
  // name and stays as it is.
  char gen[64];
  if (ServiceGenerator(stored, gen, sizeof gen)) COPY(stored, D->name);
  else Files::PlainName(stored, D->name);
  Objects::Object main = nullptr;
  if (v == kStoredByName) {
    SET unused = 0;
    // Read only to move past the set that StoreDoc writes in this form.
    Files::ReadSet(M.R, unused);
  } else {
    Gadgets::ReadRef(M.R, D->lib, main);
  }
  // Frame data follows the reference, as in StoreDoc; the reading order must match the writing
  // order. Init comes after it because it works with the document's rectangle.
  Gadgets::framehandle(D, M);
  if (auto* f = AS<Gadgets::Frame>(main)) {
    Init(D, f);
  } else if (IS<Objects::DummyDesc>(main)) {
    // A main gadget whose generator is missing keeps its place, unseen, and
    // is stored again as it came; the document's own file is not read.
    D->dsc = Kept::Frame(main);
  } else if (D->Load != nullptr) {
    D->Load(D);
  }
}

// In a named library the main gadget is stored with the document as a reference. Otherwise only
// the name is written, and LoadDoc gets the contents again through Load.
void StoreDoc(Document D, Objects::FileMsg& M) {
  bool named = D->lib != nullptr && D->lib->name[0] != 0;
  Files::WriteInt(M.R, named ? kStoredWhole : kStoredByName);
  Files::WriteString(M.R, D->name);
  if (named) Gadgets::WriteRef(M.R, D->lib, Kept::Stored(D->dsc));
  else Files::WriteSet(M.R, 0);
  Gadgets::framehandle(D, M);
}

}  // namespace

void Copy(Objects::CopyMsg& M, Document D, Document D0) {
  Gadgets::CopyFrame(M, D, D0);
  // The copy must not share the original's main gadget; if that cannot be copied, the copy has
  // none.
  D0->dsc = nullptr;
  if (D->dsc != nullptr) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = M.id;
    Send(D->dsc, C);
    if (auto* f = AS<Display::Frame>(C.obj)) {
      f->next = nullptr;
      D0->dsc = f;
    }
  }
  D0->Load = D->Load;
  D0->Store = D->Store;
  COPY(D->name, D0->name);
}

// Frame messages with no target or with D as target go to OwnTarget, others to OtherTarget. The
// remaining kinds are handled here, mostly with framehandle for what a document does not treat
// specially.
void Handler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Document>(obj);
  if (D == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    if (fm->F != nullptr && fm->F != D) OtherTarget(D, *fm);
    else OwnTarget(D, *fm);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      // There is no generator name to give at this level, so a handler built on this one has to
      // answer "Gen" itself.
      HALT(99);
    } else if (A->id == Objects::get && STREQ(A->name, "DocumentName")) {
      A->class_ = Objects::String;
      COPY(D->name, A->s, 64);
      A->res = 0;
    } else if (A->id == Objects::set && STREQ(A->name, "DocumentName")) {
      if (A->class_ == Objects::String) {
        COPY(A->s, D->name);
        A->res = 0;
      }
    } else {
      if (A->id == Objects::enum_ && A->Enum != nullptr) A->Enum("DocumentName");
      Gadgets::framehandle(D, M);
    }
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (L->id == Objects::get && STREQ(L->name, "Model")) {
      L->obj = D->dsc;
      L->res = 0;
    } else {
      Gadgets::framehandle(D, M);
    }
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    if (F->id == Objects::load) LoadDoc(D, *F);
    else if (F->id == Objects::store) StoreDoc(D, *F);
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    // Asked before framehandle handles the message, so the answer tells of earlier visits. The
    // main gadget is bound only for a named library, the same case in which StoreDoc writes a
    // reference to it.
    bool seen = Messages::Visited(D, *B);
    Gadgets::framehandle(D, M);
    if (!seen && B->lib != nullptr && B->lib->name[0] != 0) Send(D->dsc, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<DocumentDesc>(D, *C, [&](DocumentDesc* D0) {
      Copy(*C, D, D0);
    });
  } else if (auto* Fi = AS<Objects::FindMsg*>(&M)) {
    Gadgets::framehandle(D, M);
    // The document's own answer comes first; the main gadget is searched only if there was none.
    if (Fi->obj == nullptr) Send(D->dsc, M);
  } else {
    Gadgets::framehandle(D, M);
  }
}

// ---------------------------------------------------------------------------
// The module

void Body() {
  static bool done;
  if (done) return;
  // Set before the other modules are started, so a call that comes back here returns at once.
  done = true;
  Gadgets::Body();
  Effects::Body();
  Views::Body();
  for (int i = 0; i < maxEntries; ++i) {
    DocExt[i][0] = 0;
    DocNewProc[i][0] = 0;
    DocService[i] = false;
  }
  reg = 0;
  Id = 2039;
  InitM();
}

namespace {
// Lists only what leaves a new object in Objects::NewObj; InitM is a command but no generator.
const char* const generators[] = {"New"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"InitM", &InitM}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Documents
