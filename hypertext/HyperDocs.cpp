#include "hypertext/HyperDocs.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "desktops/Desktops.hpp"
#include "desktops/NamePlates.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"

#include <cstdint>
#include <unordered_map>

namespace HyperDocs {

Files::File linksFile = nullptr;
BTrees::Tree linksIndex = nullptr, keysIndex = nullptr;
LONGINT curKey = 0;
BOOLEAN keepurls = false;
char link[linkLen];

LinkScheme linkSchemes = nullptr;
Context context = nullptr;
LONGINT loadingKey = 0;
LONGINT curID = 0;
Node history = nullptr;

INTEGER linkC = 0, oldLinkC = 17;
TextGadgets0::Frame linkF = nullptr;
LONGINT linkBeg = 0, linkEnd = 0;
TextGadgets0::MethodBlock linkMethods = nullptr, linkPictMethods = nullptr;
INTEGER docW = 0, docH = 0;

Files::File diskCache = nullptr;
Texts::Text systemChange = nullptr;

namespace {

bool done = false;
constexpr char kDBName[] = "URL.DB";
constexpr char kDBBak[] = "URL.DB.Bak";
constexpr char kLinkCmd[] = "HyperDocs.FollowLink  % #Opt  #Key";
constexpr int kMaxRedirect = 8;  // "file:" names of keys that name keys in turn
constexpr CHAR CR = 0x0D;

Texts::Writer W;

bool Blank(CHAR c) { return ORD(c) <= ' '; }
bool Letter(CHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Restores a module variable on every way out of a step.
template <typename T>
class Keep {
 public:
  explicit Keep(T& var) : var_(var), old_(var) {}
  ~Keep() { var_ = old_; }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  T& var_;
  T old_;
};

// Ends an opening on behalf of the hypertext system on every way out.
class Loading {
 public:
  explicit Loading(LONGINT key) { loadingKey = key; }
  ~Loading() { loadingKey = -1; }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;
};

// Documents::Open of name while loadingKey is key.
Documents::Document OpenLoading(LONGINT key, const char* name) {
  Loading loading(key);
  return Documents::Open(name);
}

void Log(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// Reads a 0X-terminated string of at most cap - 1 characters that lies before
// limit; the rest of a longer one is passed over.
void ReadBounded(Files::Rider& R, char* s, int cap, LONGINT limit) {
  int n = 0;
  while (Files::Pos(R) < limit) {
    CHAR ch = 0;
    Files::Read(R, ch);
    if (R.eof || ch == 0) break;
    if (n < cap - 1) s[n++] = ch;
  }
  s[n] = 0;
}

// ---------------------------------------------------------------------------
// The database file

// URLs that agree in their first 63 characters share one entry of the string
// tree, which leads to the first of their records; each record leads to the
// next in the order of registration, and a new one is added at the end. A
// chain is walked once a run, when it is first met: from then on its records
// are found by the digest of their URLs and its last record is known, so that
// registering a URL costs the same however many others share its beginning.
struct Chain {
  LONGINT last = -1;    // the record whose next field ends the chain
  bool broken = false;  // the chain leaves the file or does not end
};
std::unordered_map<LONGINT, Chain> chains;           // by the position of the first record
std::unordered_multimap<uint64_t, LONGINT> chained;  // record positions by the digest of their URL

uint64_t Digest(const char* s) {
  uint64_t h = 14695981039346656037ull;
  for (; *s != 0; ++s) h = (h ^ BYTE(*s)) * 1099511628211ull;
  return h;
}

void ForgetChains() {
  chains.clear();
  chained.clear();
}

void WriteLIntAt(Files::File f, LONGINT pos, LONGINT x) {
  Files::Rider R;
  Files::Set(R, f, pos);
  Files::WriteLInt(R, x);
}

LONGINT ReadLIntAt(Files::File f, LONGINT pos, bool& ok) {
  Files::Rider R;
  Files::Set(R, f, pos);
  LONGINT x = 0;
  Files::ReadLInt(R, x);
  ok = !R.eof;
  return x;
}

// An empty database in f: marks, both trees and their positions.
void Build(Files::File f) {
  WriteLIntAt(f, dbCount, -1);
  WriteLIntAt(f, dbLinksOrg, -1);
  WriteLIntAt(f, dbKeysOrg, -1);
  curKey = 0;
  ForgetChains();
  linksIndex = BTrees::NewStr(f, dbLinksIndex, expectedKeys);
  keysIndex = BTrees::NewLInt(f, Files::Length(f), expectedKeys);
  WriteLIntAt(f, dbLinksOrg, dbLinksIndex);
  WriteLIntAt(f, dbKeysOrg, keysIndex->org);
  linksFile = f;
}

bool OpenTrees(Files::File f) {
  bool ok1 = false, ok2 = false;
  LONGINT lo = ReadLIntAt(f, dbLinksOrg, ok1), ko = ReadLIntAt(f, dbKeysOrg, ok2);
  if (!ok1 || !ok2) return false;
  ForgetChains();
  linksIndex = BTrees::Old(f, lo);
  keysIndex = BTrees::Old(f, ko);
  if (linksIndex == nullptr || keysIndex == nullptr || linksIndex->class_ != BTrees::Str ||
      keysIndex->class_ != BTrees::LInt) {
    linksIndex = keysIndex = nullptr;
    return false;
  }
  linksFile = f;
  return true;
}

// Makes the file's present bytes those of the host file, so that the open
// mark is found there should the run end without closing the database; the
// file is opened again afterwards.
Files::File Publish(Files::File f) {
  Files::Register(f);
  return f->registered ? Files::Old(kDBName) : nullptr;
}

void Create() {
  if (keepurls) Log("HyperDocs: Creating URL.DB");
  if (keepurls) {
    Files::File f = Files::New(kDBName);
    Build(f);
    BTrees::Flush(linksIndex);
    BTrees::Flush(keysIndex);
    if (Files::File g = Publish(f); g != nullptr && OpenTrees(g)) return;
  }
  // A scratch database for this run only.
  Build(Files::New(""));
}

void OpenDB() {
  linksFile = nullptr;
  linksIndex = keysIndex = nullptr;
  if (Files::File f = Files::Old(kDBName)) {
    bool ok = false;
    LONGINT count = ReadLIntAt(f, dbCount, ok);
    if (ok && count >= 0 && keepurls && OpenTrees(f)) {
      WriteLIntAt(f, dbCount, -count - 1);
      Files::File g = Publish(f);
      if (g != nullptr && OpenTrees(g)) {
        curKey = count;
        return;
      }
      // The mark could not be made: the database is not kept.
      Build(Files::New(""));
      return;
    }
    linksFile = nullptr;
    linksIndex = keysIndex = nullptr;
    // Not closed cleanly, damaged, or not to be kept: moved aside.
    INTEGER res = 0;
    Files::Rename(kDBName, kDBBak, res);
  }
  Create();
}

// The database is open for the whole run; after FreeMod it opens again at
// its next use.
bool Ready() {
  if (linksFile == nullptr) OpenDB();
  return linksFile != nullptr && linksIndex != nullptr && keysIndex != nullptr;
}

// Position of the record of key, or -1.
LONGINT RecordPos(LONGINT key) {
  if (key <= 0 || !Ready()) return -1;
  LONGINT pos = -1;
  INTEGER res = 0;
  BTrees::SearchLInt(keysIndex, key, pos, res);
  if (res != BTrees::done || pos < 0 || pos > Files::Length(linksFile) - recordSize) return -1;
  return pos;
}

LONGINT GetState(LONGINT pos) {
  bool ok = false;
  return ReadLIntAt(linksFile, pos + 4, ok);
}

void SetState(LONGINT pos, LONGINT state) { WriteLIntAt(linksFile, pos + 4, state); }

// The URL of the record at pos, cut to cap - 1 characters.
void RecordURL(LONGINT pos, char* url, int cap) {
  Files::Rider R;
  Files::Set(R, linksFile, pos + recordSize);
  ReadBounded(R, url, cap, 0x7FFFFFFF);
}

LONGINT NewRecord(LONGINT pos, const char* url) {
  if (curKey < 0 || curKey == 0x7FFFFFFF) return noKey;  // no key is left
  LONGINT key = curKey + 1;
  Files::Rider R;
  Files::Set(R, linksFile, pos);
  Files::WriteLInt(R, key);
  Files::WriteLInt(R, unvisited);
  Files::WriteLInt(R, -1);
  Files::WriteString(R, url, linkLen);
  INTEGER res = 0;
  BTrees::InsertLInt(keysIndex, key, pos, res);
  if (res != BTrees::done) return noKey;
  curKey = key;
  return key;
}

// The record at pos in the digests, once, and only when no record met
// before holds the same URL: a look-up finds the first of the chain.
void Index(LONGINT pos, const char* url) {
  const uint64_t d = Digest(url);
  char other[linkLen];
  auto [from, to] = chained.equal_range(d);
  for (auto it = from; it != to; ++it) {
    if (it->second == pos) return;
    RecordURL(it->second, other, sizeof other);
    if (STREQ(other, url)) return;
  }
  chained.emplace(d, pos);
}

// Follows chain c from its record at q to its end, each record put in the
// digests; a chain visits each record once, so it is never longer than the
// file holds records.
void Walk(Chain& c, LONGINT q, LONGINT len) {
  bool ok = false;
  char url[linkLen];
  for (LONGINT steps = 0; steps <= len / recordSize; ++steps) {
    RecordURL(q, url, sizeof url);
    Index(q, url);
    const LONGINT next = ReadLIntAt(linksFile, q + 8, ok);
    if (next <= 0) {
      c.last = q;
      return;
    }
    if (next > len - recordSize) break;
    q = next;
  }
  c.broken = true;
}

// The key of url, whose first 63 characters lead to the record at p: the
// key of the record of the chain that holds url, else a new record at the end
// of the file (len), added to the chain.
LONGINT ChainedKey(LONGINT p, const char* url, LONGINT len) {
  bool ok = false;
  auto [it, fresh] = chains.try_emplace(p);
  if (fresh) Walk(it->second, p, len);
  char other[linkLen];
  auto [from, to] = chained.equal_range(Digest(url));
  for (auto m = from; m != to; ++m) {
    RecordURL(m->second, other, sizeof other);
    if (STREQ(other, url)) return ReadLIntAt(linksFile, m->second, ok);
  }
  Chain& c = it->second;
  // A record added to a chain that joins this one is walked past.
  if (!c.broken && ReadLIntAt(linksFile, c.last + 8, ok) > 0) Walk(c, c.last, len);
  if (c.broken) return noKey;
  WriteLIntAt(linksFile, c.last + 8, len);
  const LONGINT key = NewRecord(len, url);
  if (key == noKey) {
    chains.erase(p);  // walked again from the file when next met
    return noKey;
  }
  c.last = len;
  Index(len, url);
  return key;
}

void ClearState(LONGINT, LONGINT pos, BOOLEAN&) {
  if (pos < 0 || pos > Files::Length(linksFile) - recordSize) return;
  if (GetState(pos) >= 0) SetState(pos, visited);
}

// ---------------------------------------------------------------------------
// Schemes

bool NameOrString(const Texts::Scanner& S) {
  return S.class_ == Texts::Name || S.class_ == Texts::String;
}

// The generator "LinkSchemes" names for prefix, or empty.
void ConfiguredGenerator(const char* prefix, char* gen, int cap) {
  gen[0] = 0;
  char key[64] = "LinkSchemes.";
  APPEND(prefix, key);
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  if (NameOrString(S)) COPY(S.s, gen, cap);
}

void Enter(LinkScheme L) {
  L->next = linkSchemes;
  linkSchemes = L;
}

void Unlink(LinkScheme L) {
  for (LinkScheme* p = &linkSchemes; *p != nullptr; p = &(*p)->next) {
    if (*p == L) {
      *p = L->next;
      return;
    }
  }
}

// A scheme loaded from a document takes its prefix only when "LinkSchemes"
// names its generator for that prefix, and never displaces a scheme the
// section set up.
void EnterLoaded(LinkScheme L) {
  char gen[64], own[64];
  ConfiguredGenerator(L->prefix, gen, sizeof gen);
  Attributes::GetString(L, "Gen", own);
  if (gen[0] == 0 || own[0] == 0) return;
  char alias[64];
  Gadgets::GetAlias(gen, alias, sizeof alias);
  if (!STREQ(gen, own) && !STREQ(alias, own)) return;
  for (LinkScheme s = linkSchemes; s != nullptr; s = s->next) {
    if (!STREQ(s->prefix, L->prefix)) continue;
    if (s == L || s->configured) return;
    Unlink(s);
    break;
  }
  Enter(L);
}

// The prefix of a link: the characters before its first ":", at most 15;
// false without ":".
bool PrefixOf(const char* link, char (&prefix)[16]) {
  int n = 0, i = 0;
  for (; link[i] != 0 && link[i] != ':'; ++i)
    if (n < 15) prefix[n++] = link[i];
  prefix[n] = 0;
  return link[i] == ':';
}

// ---------------------------------------------------------------------------
// Following

Documents::Document CurrentDoc() { return Desktops::CurDoc(Gadgets::context); }

bool InHistory(Node n) {
  for (Node h = history; h != nullptr; h = h->next)
    if (h == n) return true;
  return false;
}

// Notes where the current document is scrolled to in its node.
void RecordPosition(Documents::Document D, Node& node) {
  if (D == nullptr || node == nullptr) return;
  if (auto* F = AS<TextGadgets::FrameDesc>(D->dsc)) {
    LONGINT org = F->org;
    if (org != node->org) node = Remember(node->key, node);
    node->org = org;
  }
  LinkNodeToDoc(D, node);
}

// Whether D holds changes its user has not stored ("Store!" in its menu).
bool Unsaved(Documents::Document D) {
  return D != nullptr && IN(TextDocs::changed, D->state) && AS<TextGadgets::FrameDesc>(D->dsc) != nullptr;
}

// Shows D in place of the current document, or on its own. A current
// document with changes not yet stored is never put aside: what was typed
// into it stays on the screen, and D comes in a viewer of its own.
void Show(Documents::Document D, BOOLEAN replace, Documents::Document cur, bool unsaved) {
  if (replace && cur != nullptr && !unsaved) Desktops::ReplaceCurrentDoc(D);
  else Desktops::ShowDoc(D);
}

// The steps after the document of key was named: shared by FollowLink and
// FollowKeyLink. opt: 'R', 'N' or 0.
void Follow(Context C, LONGINT key, const char* name, CHAR opt, bool fileOnly) {
  Keep<Context> keepContext(context);
  context = C;
  C->curDoc = CurrentDoc();
  Documents::Document cur = C->curDoc;
  // Asked before the link turns to the visited colour, which is no change of
  // the user's.
  const bool unsaved = Unsaved(cur);
  SetVisitedCol(cur);
  Node old = NodeByDoc(cur);
  if (old == nullptr && cur != nullptr && cur->name[0] != 0) {
    LinkScheme s = LinkSchemeByKey(key);
    if (!fileOnly || (s != nullptr && STREQ(s->prefix, "file"))) {
      LONGINT k = BuildKey(nullptr, cur->name);
      if (k != noKey) {
        old = Remember(k, nullptr);
        LinkNodeToDoc(cur, old);
      }
    }
  }
  if (old != nullptr) RecordPosition(cur, old);
  C->old = old;
  C->remember = true;
  C->new_ = Remember(key, old);
  C->replace = old != nullptr && LinkSchemeByKey(old->key) == LinkSchemeByKey(key);
  Documents::Document D = OpenLoading(key, name);
  if (opt == 'N') C->replace = false;
  else if (opt == 'R') C->replace = true;
  if (D == nullptr || D->dsc == nullptr) {
    RemoveNode(C->new_);
    return;
  }
  if (C->remember) LinkNodeToDoc(D, C->new_);
  else RemoveNode(C->new_);
  Show(D, C->replace, cur, unsaved);
}

// ---------------------------------------------------------------------------
// Link text

bool LinkChar(const Texts::Reader& R, LONGINT lc, LONGINT oc) {
  return !R.eot && IS<Fonts::FontDesc>(R.lib) && (R.col == lc || R.col == oc);
}

bool LinkCharAt(Texts::Text T, LONGINT pos, LONGINT lc, LONGINT oc) {
  if (pos < 0 || pos >= T->len) return false;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, pos);
  Texts::Read(R, ch);
  return LinkChar(R, lc, oc);
}

// ---------------------------------------------------------------------------
// The file scheme

struct FileAdr {
  char path[linkLen] = {};
  char label[64] = {};
};

LONGINT Split(char* adr, int adrCap, char* path, int pathCap, char* label, int labelCap,
              int depth);

}  // namespace

// ===========================================================================
// The URL database

BOOLEAN IntAttr(Objects::Object obj, const char* name, LONGINT& value) {
  if (obj == nullptr) return false;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.res = -1;
  Messages::Send(obj, A);
  if (A.res < 0) return false;
  if (A.class_ == Objects::Int) value = A.i;
  else if (A.class_ == Objects::String) Strings::StrToInt(A.s, value);
  else return false;
  return true;
}

LONGINT RegisterLink(const char* lnk) {
  if (lnk == nullptr || lnk[0] == 0 || !Ready()) return noKey;
  char url[linkLen];
  COPY(lnk, url);
  LONGINT p = -1;
  INTEGER res = 0;
  BTrees::SearchStr(linksIndex, url, p, res);
  if (res != BTrees::done) {
    BTrees::InsertStr(linksIndex, url, -1, res);
    if (res != BTrees::done) return noKey;
    LONGINT pos = Files::Length(linksFile);
    BTrees::InsertStr(linksIndex, url, pos, res);
    return NewRecord(pos, url);
  }
  const LONGINT len = Files::Length(linksFile);
  if (p < 0 || p > len - recordSize) return noKey;
  if (LEN0(url) >= BTrees::StrKeyLen - 1) return ChainedKey(p, url, len);
  bool ok = false;
  return ReadLIntAt(linksFile, p, ok);
}

void RetrieveLink(LONGINT key, char* lnk, int cap) {
  if (cap <= 0) return;
  lnk[0] = 0;
  LONGINT pos = RecordPos(key);
  if (pos >= 0) RecordURL(pos, lnk, cap);
}

void StoreLink(Files::Rider& R, LONGINT key) {
  char url[linkLen];
  RetrieveLink(key, url);
  Files::WriteString(R, url);
}

void LoadLink(Files::Rider& R, LONGINT& key, LONGINT limit) {
  ReadBounded(R, link, linkLen, limit);
  key = RegisterLink(link);
}

void SetVisited(LONGINT key) {
  LONGINT pos = RecordPos(key);
  if (pos >= 0 && GetState(pos) == unvisited) SetState(pos, visited);
}

BOOLEAN Visited(LONGINT key) {
  LONGINT pos = RecordPos(key);
  return pos >= 0 && GetState(pos) != unvisited;
}

void Init() {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "LinkSchemes");
  if (S.class_ == Texts::Inval) Log("Tavlin.Text - LinkSchemes not found");
  Tavlin::OpenScanner(S, "NetSystem.KeepURLs");
  keepurls = NameOrString(S) && Strings::UpperCh(S.s[0]) == 'Y';
}

void FreeMod() {
  if (linksFile == nullptr) return;
  WriteLIntAt(linksFile, dbCount, curKey);
  BTrees::Flush(linksIndex);
  BTrees::Flush(keysIndex);
  Files::Close(linksFile);
  linksFile = nullptr;
  linksIndex = keysIndex = nullptr;
  ForgetChains();
}

// ===========================================================================
// Schemes and link texts

LinkScheme LinkSchemeByPrefix(const char* prefix) {
  char p[16];
  Strings::Lower(prefix, p);
  for (LinkScheme s = linkSchemes; s != nullptr; s = s->next)
    if (STREQ(s->prefix, p)) return s;
  if (p[0] == 0) return nullptr;
  char gen[64];
  ConfiguredGenerator(p, gen, sizeof gen);
  if (gen[0] == 0) return nullptr;
  auto* L = AS<LinkSchemeDesc>(Gadgets::CreateObject(gen));
  if (L == nullptr) return nullptr;
  COPY(p, L->prefix);
  L->configured = true;
  Enter(L);
  return L;
}

LinkScheme LinkSchemeByKey(LONGINT key) {
  char url[linkLen], prefix[16];
  RetrieveLink(key, url);
  if (url[0] == 0) return nullptr;
  PrefixOf(url, prefix);
  return LinkSchemeByPrefix(prefix);
}

void LinkSchemeHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* L = AS<LinkSchemeDesc>(obj);
  if (L == nullptr) return;
  if (auto* r = AS<RegisterLinkMsg>(&M)) {
    r->key = noKey;
    r->res = -1;
  } else if (auto* i = AS<InfoMsg>(&M)) {
    i->contType = MIME::GetContentType("text/plain");
    i->size = i->date = i->time = 0;
    i->res = 0;
  } else if (auto* f = AS<FetchMsg>(&M)) {
    f->res = 1;
  } else if (auto* s = AS<LinkSchemeMsg>(&M)) {
    s->res = -1;
  } else if (auto* F = AS<Objects::FileMsg>(&M)) {
    LONGINT start = Files::Pos(F->R);
    Gadgets::objecthandle(L, M);
    if (F->id == Objects::store) {
      Files::WriteString(F->R, L->prefix);
      Files::WriteBool(F->R, L->hierarchical);
    } else if (F->id == Objects::load) {
      LONGINT limit = F->len > 0 ? start + F->len : Files::Length(Files::Base(F->R));
      char prefix[16];
      ReadBounded(F->R, prefix, sizeof prefix, limit);
      Strings::Lower(prefix, L->prefix);
      L->hierarchical = false;
      if (Files::Pos(F->R) < limit) Files::ReadBool(F->R, L->hierarchical);
      EnterLoaded(L);
    }
  } else if (auto* A = AS<Objects::AttrMsg>(&M)) {
    if (A->id == Objects::enum_) {
      Gadgets::objecthandle(L, M);
      A->Enum("Prefix");
    } else if (A->id == Objects::get && STREQ(A->name, "Prefix")) {
      Messages::Answer(*A, L->prefix);
    } else {
      Gadgets::objecthandle(L, M);
    }
  } else if (auto* C = AS<Objects::CopyMsg>(&M)) {
    C->obj = L;
  } else {
    Gadgets::objecthandle(L, M);
  }
}

LONGINT BuildKey(DefURL ctx, const char* lnk) {
  if (lnk == nullptr) return noKey;
  char letters[16];
  int n = 0;
  while (n < 15 && Letter(lnk[n])) {
    letters[n] = lnk[n];
    ++n;
  }
  letters[n] = 0;
  LinkScheme s = nullptr;
  if (n > 0 && lnk[n] == ':') s = LinkSchemeByPrefix(letters);
  if (s == nullptr && ctx != nullptr) s = LinkSchemeByPrefix(ctx->prefix);
  if (s == nullptr) s = LinkSchemeByPrefix("file");
  if (s == nullptr) return noKey;
  RegisterLinkMsg M{};
  M.key = noKey;
  M.res = -1;
  M.context = ctx;
  COPY(lnk, M.link);
  Messages::Send(s, M);
  return M.key;
}

void TempDocName(const char* prefix, char* name, int cap, LONGINT& key) {
  if (cap <= 0) return;
  char num[16];
  Ready();
  Strings::IntToStr(curKey < 0x7FFFFFFF ? curKey + 1 : curKey, num);
  COPY(prefix, name, cap);
  Strings::Append(name, cap, num);
  Strings::Append(name, cap, ".Temp");
  key = BuildKey(nullptr, name);
}

INTEGER CheckPrefix(const char* lnk) {
  char prefix[16];
  if (lnk == nullptr || !PrefixOf(lnk, prefix)) return -1;
  LinkScheme s = LinkSchemeByPrefix(prefix);
  if (s == nullptr) return -1;
  if (!s->hierarchical) return 0;
  int i = 0;
  while (lnk[i] != ':') ++i;
  ++i;
  while (lnk[i] != 0 && Blank(lnk[i])) ++i;
  INTEGER n = 0;
  while (lnk[i] == '/') {
    ++n;
    ++i;
  }
  return n;
}

void DecPath(const char* path, char* parent, int cap) {
  if (cap <= 0) return;
  int slashes = 0, last = -1, beforeLast = -1;
  for (int i = 0; path[i] != 0; ++i) {
    if (path[i] != '/') continue;
    ++slashes;
    beforeLast = last;
    last = i;
  }
  if (slashes >= 2) {
    int n = std::min(beforeLast + 1, cap - 1);
    std::memcpy(parent, path, size_t(n));
    parent[n] = 0;
  } else if (slashes == 1 && last != 0) {
    parent[0] = 0;
  } else {
    COPY("/", parent, cap);
  }
}

void Path(DefURL base, char* path, int cap, const char* lnk) {
  if (cap <= 0) return;
  const char* basePath = base != nullptr ? base->path : "";
  if (lnk[0] == '/' && lnk[1] == '/') {
    // A server of its own: it takes the place of the one the path begins
    // with, behind the scheme's ":".
    if (char* host = std::strstr(path, "//")) *host = 0;
    Strings::Append(path, cap, lnk);
    path[cap - 1] = 0;
    return;
  }
  if (lnk[0] == '?') {
    // Only a query: the base's path with the query in place of its own.
    int end = LEN0(path);
    Strings::Append(path, cap, basePath);
    if (char* q = std::strchr(path + end, '?')) *q = 0;
    Strings::Append(path, cap, lnk);
    path[cap - 1] = 0;
    return;
  }
  const char* l = lnk;
  int lastColon = -1;
  for (int i = 0; lnk[i] != 0; ++i)
    if (lnk[i] == ':') lastColon = i;
  if (lastColon >= 3) l = lnk + lastColon + 1;
  auto skip3 = [](const char*& s) {
    for (int k = 0; k < 3 && *s != 0; ++k) ++s;
  };
  if (l[0] == '/') {
    Strings::Append(path, cap, l);
  } else if (l[0] == '~') {
    Strings::Append(path, cap, "/");
    Strings::Append(path, cap, l);
  } else if (l[0] == '.' && l[1] == '.') {
    char d[256];
    DecPath(basePath, d, sizeof d);
    skip3(l);
    while (l[0] == '.' && l[1] == '.') {
      char up[256];
      DecPath(d, up, sizeof up);
      COPY(up, d);
      skip3(l);
    }
    Strings::Append(path, cap, d);
    Strings::Append(path, cap, l);
  } else {
    Strings::Append(path, cap, basePath);
    if (l[0] == '.' && l[1] == '/') l += 2;
    int cut = -1;
    for (int i = 0; path[i] != 0; ++i)
      if (path[i] == '/') cut = i;
    int keep = cut >= 0 ? cut + 1 : LEN0(path) - LEN0(basePath, cap);
    if (keep < 0) keep = 0;
    path[keep] = 0;
    Strings::Append(path, cap, l);
  }
  path[cap - 1] = 0;
}

void ESC(char* s, int cap, CHAR special) {
  if (cap <= 0) return;
  char* out = reinterpret_cast<char*>(NewBytes(size_t(cap)));
  int j = 0;
  for (int i = 0; i < cap && s[i] != 0 && j < cap - 1; ++i) {
    CHAR c = s[i];
    bool esc = ORD(c) < 0x21 || std::strchr("+&=?%$;#:", c) != nullptr || (special != 0 && c == special);
    if (!esc) {
      out[j++] = c;
      continue;
    }
    if (j + 3 > cap - 1) break;
    out[j++] = '%';
    out[j++] = HexDigit(INTEGER(ORD(c) / 16));
    out[j++] = HexDigit(INTEGER(ORD(c) % 16));
  }
  out[j] = 0;
  std::memcpy(s, out, size_t(j + 1));
}

void UnESC(char* s) {
  int i = 0, j = 0;
  while (s[i] != 0) {
    if (s[i] == '%' && Strings::IsHexDigit(s[i + 1]) && s[i + 1] != 0 &&
        Strings::IsHexDigit(s[i + 2]) && s[i + 2] != 0) {
      s[j++] = CHR(16 * HexVal(s[i + 1]) + HexVal(s[i + 2]));
      i += 3;
    } else {
      s[j++] = s[i++];
    }
  }
  s[j] = 0;
}

INTEGER HexVal(CHAR ch) { return MIME::HexVal(ch); }

CHAR HexDigit(INTEGER n) {
  n = INTEGER(n & 15);
  return n < 10 ? CHAR('0' + n) : CHAR('A' + n - 10);
}

// ===========================================================================
// Following links and the history

void FollowLink() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  CHAR opt = 0;
  if (S.class_ == Texts::Char && S.c == '%') {
    Attributes::Scan(S);
    if (S.class_ == Texts::Name) {
      CHAR c = Strings::UpperCh(S.s[0]);
      if (c == 'R' || c == 'N') opt = c;
      Attributes::Scan(S);
    }
  }
  LONGINT key = noKey;
  if (S.class_ == Texts::Name || S.class_ == Texts::String) {
    char lnk[128];
    COPY(S.s, lnk);
    key = BuildKey(nullptr, lnk);
    if (key == noKey) return;
  } else if (S.class_ == Texts::Int) {
    key = S.i;
    if (key < 0) return;
  } else {
    return;
  }
  SetVisited(key);
  char name[128];
  DocNameByKey(key, name, sizeof name);
  Follow(new ContextDesc(), key, name, opt, false);
}

void FollowKeyLink(Context C, LONGINT key) {
  if (key == noKey) return;
  SetVisited(key);
  char name[32];
  DocNameByKey(key, name, sizeof name);
  Follow(C != nullptr ? C : new ContextDesc(), key, name, 0, true);
}

void Back() {
  linkF = nullptr;
  Documents::Document D = CurrentDoc();
  Node node = NodeByDoc(D);
  if (node == nullptr) return;
  if (node->prev != nullptr && InHistory(node->prev)) {
    VisitNode(D, node, node->prev);
  } else {
    node->org = 0;
    VisitNode(D, node, node);
  }
}

void VisitNode(Documents::Document D, Node cur, Node target) {
  if (cur == nullptr || target == nullptr) return;
  if (target->key == cur->key) {
    // The same document: back to where the step stood in it.
    LinkNodeToDoc(D, target);
    if (auto* F = AS<TextGadgets0::FrameDesc>(D != nullptr ? D->dsc : nullptr)) HyperDocs::ScrollTo(F, target->org);
    return;
  }
  Keep<Context> keepContext(context);
  Context C = new ContextDesc();
  context = C;
  C->curDoc = D;
  C->old = NodeByDoc(D);
  C->new_ = target;
  C->replace = C->remember = true;
  char name[128];
  DocNameByKey(target->key, name, sizeof name);
  Documents::Document E = OpenLoading(target->key, name);
  if (E == nullptr || E->dsc == nullptr) return;
  if (C->remember) LinkNodeToDoc(E, target);
  Show(E, C->replace, D, Unsaved(D));
}

void Reload() {
  Documents::Document D = CurrentDoc();
  Node node = NodeByDoc(D);
  if (node == nullptr) return;
  LONGINT url = 0;
  const bool named = IntAttr(D, "DocURL", url) && url > 0;
  if (IsFormAnswer(named ? url : node->key)) {
    // Its address names no server: only sending the form again asks for it.
    Log("Reload: the form must be sent again");
    return;
  }
  CacheDoc(node->key, nullptr);
  if (named) {
    node->key = url;
    CacheDoc(url, nullptr);
  }
  node->org = 0;
  char name[128];
  DocNameByKey(node->key, name, sizeof name);
  Documents::Document E = OpenLoading(node->key, name);
  if (E == nullptr || E->dsc == nullptr) return;
  LinkNodeToDoc(E, node);
  Show(E, true, D, Unsaved(D));
}

void ReplaceCurDoc(LONGINT key, Documents::Document D) {
  if (D == nullptr) return;
  Documents::Document cur = CurrentDoc();
  Node node = NodeByDoc(cur);
  if (node != nullptr) RecordPosition(cur, node);
  LinkNodeToDoc(D, Remember(key, node));
  Show(D, true, cur, Unsaved(cur));
}

Node Remember(LONGINT key, Node prev) {
  if (prev != nullptr && prev->key == key && prev->org == 0) return prev;
  Node n = new NodeDesc();
  n->id = ++curID;
  n->key = key;
  n->prev = prev;
  n->next = history;
  history = n;
  return n;
}

Node RememberOrg(LONGINT org, Node node) {
  if (node == nullptr || node->org == org) return node;
  Node n = Remember(node->key, node);
  n->org = org;
  return n;
}

void RemoveNode(Node node) {
  if (node == nullptr) return;
  for (Node* p = &history; *p != nullptr;) {
    if (*p == node) {
      *p = node->next;
      continue;
    }
    if ((*p)->prev == node) (*p)->prev = nullptr;
    p = &(*p)->next;
  }
}

Node NodeByDoc(Documents::Document D) {
  LONGINT id = 0;
  if (!IntAttr(D, "DocID", id)) return nullptr;
  for (Node n = history; n != nullptr; n = n->next)
    if (n->id == id) return n;
  return nullptr;
}

void LinkNodeToDoc(Documents::Document D, Node node) {
  if (D == nullptr) return;
  if (node != nullptr) Attributes::SetInt(D, "DocID", node->id);
  else Attributes::DeleteAttr(D->attr, "DocID");
}

void DocNameByKey(LONGINT key, char* name, int cap) {
  if (cap <= 0) return;
  name[0] = 0;
  LinkScheme s = LinkSchemeByKey(key);
  if (s == nullptr) return;
  char num[16];
  Strings::IntToStr(key, num);
  COPY(s->prefix, name, cap);
  Strings::Append(name, cap, ":");
  Strings::Append(name, cap, num);
}

void FindBeg(Texts::Text T, LONGINT& pos) {
  if (T == nullptr) {
    pos = 0;
    return;
  }
  for (LONGINT p = std::min(pos, T->len); p >= 0; --p) {
    if (p < T->len) {
      Texts::Reader R;
      CHAR ch = 0;
      Texts::OpenReader(R, T, p);
      Texts::Read(R, ch);
      if (ch == CR && IS<Fonts::FontDesc>(R.lib)) {
        pos = p + 1;
        return;
      }
    }
  }
  pos = 0;
}

void ScrollTo(TextGadgets0::Frame F, LONGINT pos) {
  if (F == nullptr) return;
  FindBeg(F->text, pos);
  TextGadgets0::ScrollTo(F, pos);
}

Documents::Document Open(const char* name) {
  Documents::Document D = Documents::Open(name);
  loadingKey = -1;
  return D;
}

bool InApplicationDirectory() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return true;
  char app[4096];
  if (realpath(Runtime::appDir, app) == nullptr) return false;
  char here[4096];
  if (realpath(cwd, here) == nullptr) return true;
  return STREQ(app, here);
}

namespace {

// Whether name ends in ".html" or ".htm", in any case: the name of an HTML
// file, never that of a text document.
bool HTMLName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || std::strchr(dot, '/') != nullptr) return false;
  char ext[8];
  int n = 0;
  for (const char* c = dot + 1; *c != 0 && n < 7; ++c) ext[n++] = Strings::UpperCh(*c);
  ext[n] = 0;
  return LEN0(dot + 1) == n && (STREQ(ext, "HTML") || STREQ(ext, "HTM"));
}

// Whether a file of name exists that is no document: the source of a page,
// or any file of its own form, which a page's text never replaces.
bool Foreign(const char* name) {
  INTEGER tag = 0;
  bool whole = false;
  if (!Files::FirstTag(name, tag, whole)) return false;
  return !whole || (tag != Documents::Id && tag != Documents::oldId);
}

// The name with ".Text" in place of the extension of its file part, or
// added when it has none or has ".Text" already. False when that does not
// fit in cap.
bool TextName(const char* name, char* out, int cap) {
  const int n = LEN0(name);
  if (n >= 5 && STREQ(name + n - 5, ".Text")) {
    if (n + 5 >= cap) return false;
    COPY(name, out, cap);
    APPEND(".Text", out, cap);
    return true;
  }
  return Files::WithSuffix(name, ".Text", out, cap);
}

// Stores D's text as a text document under name. The name of an HTML file,
// or of a file in a form of its own, is not written: the text is stored
// beside it under the name with ".Text" in place of the extension, and the
// log says that name. With own, the name is D's file name: D takes the name
// it was stored under, and its name plate says it.
void StorePage(Documents::Document D, const char* name, bool own) {
  char target[sizeof D->name];
  COPY(name, target);
  const bool beside = name[0] != 0 && (HTMLName(name) || Foreign(name));
  if (beside && !TextName(name, target, sizeof target)) {
    Texts::WriteString(W, "Store ");
    Texts::WriteString(W, name);
    Log(" failed: no name for its text beside it");
    return;
  }
  if (beside && Foreign(target)) {
    Texts::WriteString(W, "Store ");
    Texts::WriteString(W, target);
    Log(" failed: a file of that name is no document");
    return;
  }
  char old[sizeof D->name];
  COPY(D->name, old);
  COPY(target, D->name);
  TextDocs::StoreTextDocument(D);
  // Only a document that is now stored under the new name takes it.
  if (own && beside && Files::Old(target) != nullptr && !Foreign(target)) {
    NamePlates::Update(D);
    return;
  }
  COPY(old, D->name);
}

}  // namespace

void StoreFetchedDoc(Documents::Document D) {
  if (D == nullptr) return;
  // A name given in the name plate, which no scheme takes, is the user's.
  if (CheckPrefix(D->name) < 0) {
    StorePage(D, D->name, true);
    return;
  }
  LONGINT key = noKey;
  if (!IntAttr(D, "DocURL", key) || key <= 0) key = BuildKey(nullptr, D->name);
  char adr[linkLen];
  RetrieveLink(key, adr);
  if (adr[0] == 0) COPY(D->name, adr);
  // The file is named by the last part of the address's path.
  char path[linkLen];
  COPY(adr, path);
  for (int i = 0; path[i] != 0; ++i)
    if (path[i] == '?' || path[i] == '#') path[i] = 0;
  const char* colon = std::strchr(path, ':');
  const char* from = colon != nullptr ? colon + 1 : path;
  while (*from == '/') ++from;  // the host is no file name
  const char* slash = std::strchr(from, '/');
  char name[64] = {};
  if (slash != nullptr) MIME::PlainFileName(slash + 1, name, sizeof name);
  if (name[0] == 0 || InApplicationDirectory()) {
    Texts::WriteString(W, "Store ");
    Texts::WriteString(W, adr);
    Log(name[0] == 0 ? " failed: its address names no file" : " failed: not stored in the program's directory");
    return;
  }
  // The document keeps its address: it is still the page fetched from there.
  StorePage(D, name, false);
}

void StoreLocalPage(Documents::Document D) {
  if (D == nullptr) return;
  char name[sizeof D->name];
  COPY(D->name, name);
  if (CheckPrefix(name) >= 0) {
    // A "file:" address: its file's name, without the label.
    char adr[sizeof D->name], label[64];
    COPY(D->name, adr);
    SplitFileAdr(adr, sizeof adr, name, sizeof name, label, sizeof label);
  }
  StorePage(D, name, true);
}

BOOLEAN IsFormAnswer(LONGINT key) {
  if (key == noKey) return false;
  char url[linkLen];
  RetrieveLink(key, url);
  return std::strncmp(url, formAnswers, sizeof formAnswers - 1) == 0;
}

// ===========================================================================
// Link controls and link text

void NewLinkControl() {
  TextGadgets::NewControl();
  Objects::Object C = Objects::NewObj;
  Attributes::SetString(C, "Cmd", kLinkCmd);
  Attributes::SetInt(C, "Key", noKey);
  Attributes::SetString(C, "Opt", "A");
  C->handle = &LinkControlHandler;
  Objects::NewObj = C;
}

Objects::Object LinkControl(LONGINT key) {
  NewLinkControl();
  Objects::Object C = Objects::NewObj;
  Attributes::SetInt(C, "Key", key);
  Attributes::SetString(C, "Opt", "A");
  return C;
}

void LinkControlHandler(Objects::Object C, Objects::ObjMsg& M) {
  if (auto* F = AS<Objects::FileMsg>(&M)) {
    LONGINT start = Files::Pos(F->R);
    TextGadgets::ControlHandler(C, M);
    if (F->id == Objects::store) {
      LONGINT key = noKey;
      IntAttr(C, "Key", key);
      StoreLink(F->R, key);
    } else if (F->id == Objects::load) {
      LONGINT limit = F->len > 0 ? start + F->len : Files::Length(Files::Base(F->R));
      LONGINT key = noKey;
      LoadLink(F->R, key, limit);
      Attributes::SetInt(C, "Key", key);
    }
    return;
  }
  if (auto* A = AS<Objects::AttrMsg>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      Messages::Answer(*A, "HyperDocs.NewLinkControl");
      return;
    }
    if (A->id == Objects::set && STREQ(A->name, "Cmd")) return;
  }
  TextGadgets::ControlHandler(C, M);
}

void SetVisitedCol(Documents::Document D) {
  TextGadgets0::Frame F = linkF;
  linkF = nullptr;
  if (D == nullptr || F == nullptr || static_cast<Display::Frame>(F) != D->dsc) return;
  Objects::Object model = nullptr;
  Links::GetLink(F, "Model", model);
  auto* T = AS<Texts::TextDesc>(model);
  if (T == nullptr) return;
  LONGINT c = oldLinkC;
  IntAttr(F, "OldLinkColor", c);
  SystemChange quiet(T);
  Texts::ChangeLooks(T, linkBeg, linkEnd, SETOF(Texts::color), nullptr, BYTE(c), 0);
}

void LocateString(TextGadgets0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                  TextGadgets0::Loc& loc) {
  // A frame without colours of its own shows links in the system's.
  LONGINT lc = linkC, oc = oldLinkC;
  IntAttr(F, "LinkColor", lc);
  IntAttr(F, "OldLinkColor", oc);
  linkF = nullptr;
  TextGadgets::methods->LocateChar(F, x, y, X, Y, loc);
  Texts::Text T = F->text;
  if (T != nullptr && loc.pos >= 0 && loc.pos < T->len && LinkCharAt(T, loc.pos, lc, oc)) {
    Texts::Reader R;
    CHAR ch = 0;
    Texts::OpenReader(R, T, loc.pos);
    Texts::Read(R, ch);
    while (LinkChar(R, lc, oc)) Texts::Read(R, ch);
    Objects::Object obj = nullptr;
    if (!R.eot && R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib))
      R.lib->GetObj(R.lib, INTEGER(ORD(ch)), obj);
    if (IS<TextGadgets::ControlDesc>(obj) && F->lines != nullptr) {
      LONGINT lineBeg = F->org, lineEnd = F->org;
      for (TextGadgets0::Line L = F->lines->next; L != F->lines; L = L->next) {
        lineEnd = lineBeg + L->len;
        if (loc.pos < lineEnd) break;
        lineBeg = lineEnd;
      }
      LONGINT b = loc.pos;
      while (b - 1 >= lineBeg && LinkCharAt(T, b - 1, lc, oc)) --b;
      LONGINT e = loc.pos;
      while (e < lineEnd && LinkCharAt(T, e, lc, oc)) ++e;
      linkF = F;
      linkBeg = b;
      linkEnd = e;
      TextGadgets0::Loc l1, l2;
      F->methods->LocatePos(F, b, l1);
      F->methods->LocatePos(F, e, l2);
      loc.pos = b;
      loc.x = l1.x;
      loc.dx = INTEGER(l2.x - l1.x);
      return;
    }
  }
  TextGadgets::methods->LocateString(F, x, y, X, Y, loc);
}

void Background(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X,
                INTEGER Y, INTEGER W, INTEGER H) {
  if (M == nullptr) return;
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  Display3::AdjustMask(M, INTEGER(x + X), INTEGER(y + Y + F->H - 1), W, H);
  Tavlin::RemoveMarks(M->cx, M->cy, M->cw, M->ch);
  Objects::Object obj = nullptr;
  Links::GetLink(F, "Picture", obj);
  auto* P = AS<Pictures::PictureDesc>(obj);
  if (P != nullptr && P->width > 0 && P->height > 0) {
    const INTEGER pw = P->width, ph = P->height;
    for (int col = x; col < x + F->W; col += pw) {
      for (int bottom = y + F->H; bottom > y;) {
        bottom -= ph;
        Display3::Pict(M, P, 0, 0, pw, ph, INTEGER(col), INTEGER(bottom), Display::replace);
      }
    }
  } else {
    Display3::ReplConst(M, F->col, x, y, F->W, F->H, Display::replace);
  }
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

// ===========================================================================
// The document cache

void CacheDoc(LONGINT key, Documents::Document D) {
  LONGINT pos = RecordPos(key);
  if (pos < 0) return;
  if (D == nullptr || D->dsc == nullptr) {
    SetState(pos, visited);
    return;
  }
  auto* C = new Documents::DocumentDesc();
  C->handle = D->handle;
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = Objects::shallow;
  Documents::Copy(M, D, C);
  Display::Frame F = D->dsc;
  Objects::Library lib = F->lib;
  INTEGER ref = F->ref;
  F->lib = nullptr;
  F->ref = -1;
  LONGINT at = Files::Length(diskCache);
  SetState(pos, at);
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  Objects::Stamp(B);
  B.lib = L;
  Messages::Send(C, B);
  Messages::Send(F, B);
  Files::Rider R;
  Files::Set(R, diskCache, at);
  Files::WriteInt(R, C->ref);
  Files::WriteInt(R, F->ref);
  LONGINT len = 0;
  Objects::StoreLibrary(L, diskCache, at + 4, len);
  F->lib = lib;
  F->ref = ref;
}

void CacheText(LONGINT key, Texts::Text T) {
  LONGINT pos = RecordPos(key);
  if (pos < 0) return;
  if (T == nullptr) {
    SetState(pos, visited);
    return;
  }
  LONGINT at = Files::Length(diskCache), len = 0;
  SetState(pos, at);
  Texts::Store(T, diskCache, at, len);
}

Documents::Document GetCachedDoc(LONGINT key) {
  LONGINT pos = RecordPos(key);
  if (pos < 0) return nullptr;
  LONGINT at = GetState(pos);
  if (at < 0 || at > Files::Length(diskCache) - 5) return nullptr;
  Files::Rider R;
  Files::Set(R, diskCache, at);
  INTEGER docRef = 0, mainRef = 0;
  CHAR tag = 0;
  Files::ReadInt(R, docRef);
  Files::ReadInt(R, mainRef);
  Files::Read(R, tag);
  if (R.eof || tag != Objects::LibBlockId) return nullptr;
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  LONGINT len = 0;
  Objects::LoadLibrary(L, diskCache, at + 5, len);
  Objects::Object d = nullptr, m = nullptr;
  L->GetObj(L, docRef, d);
  L->GetObj(L, mainRef, m);
  auto* D = AS<Documents::DocumentDesc>(d);
  auto* main = AS<Display::FrameDesc>(m);
  if (D == nullptr || main == nullptr || static_cast<Objects::Object>(main) == d) return nullptr;
  D->dsc = main;
  if (auto* T = AS<TextGadgets::FrameDesc>(main)) {
    Objects::Object pict = nullptr;
    Links::GetLink(T, "Picture", pict);
    T->methods = pict != nullptr ? linkPictMethods : linkMethods;
  }
  return D;
}

Texts::Text GetCachedText(LONGINT key) {
  LONGINT pos = RecordPos(key);
  if (pos < 0) return nullptr;
  LONGINT at = GetState(pos);
  if (at < 0 || at >= Files::Length(diskCache)) return nullptr;
  Files::Rider R;
  Files::Set(R, diskCache, at);
  CHAR tag = 0;
  Files::Read(R, tag);
  if (R.eof || tag != Texts::TextBlockId) return nullptr;
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  LONGINT len = 0;
  Texts::Load(T, diskCache, at + 1, len);
  return T;
}

void ClearCache() {
  diskCache = Files::New("");
  if (!Ready()) return;
  LONGINT min = 0, max = 0;
  INTEGER res = 0;
  BTrees::MinLIntKey(keysIndex, min, res);
  if (res != BTrees::done) return;
  BTrees::MaxLIntKey(keysIndex, max, res);
  BTrees::EnumLInt(keysIndex, min, max, &ClearState);
}

// ===========================================================================
// The file scheme

namespace {

LONGINT Split(char* adr, int adrCap, char* path, int pathCap, char* label, int labelCap,
              int depth) {
  if (pathCap <= 0 || labelCap <= 0 || adrCap <= 0) return noKey;
  path[0] = 0;
  label[0] = 0;
  int i = 0;
  while (adr[i] != 0 && Blank(adr[i])) ++i;
  const int start = i;
  char kept[8];
  int nk = 0, colon = -1;
  for (int j = i; adr[j] != 0; ++j) {
    if (adr[j] == ':') {
      colon = j;
      break;
    }
    if (Letter(adr[j]) && nk < 7) kept[nk++] = Strings::UpperCh(adr[j]);
  }
  kept[nk] = 0;
  int slashes = 0, p = 0;
  bool drive = false;
  auto put = [&](CHAR c) {
    if (p < pathCap - 1) path[p++] = c;
  };
  if (colon >= 0 && STREQ(kept, "FILE")) {
    i = colon + 1;
    while (adr[i] != 0 && Blank(adr[i])) ++i;
    while (adr[i] == '/') {
      ++slashes;
      ++i;
    }
    if (Letter(adr[i]) && adr[i + 1] == '|') {
      put(adr[i]);
      put(':');
      put('/');
      drive = true;
      i += 2;
    }
  } else {
    i = start;
  }
  while (adr[i] != 0 && Blank(adr[i])) ++i;
  if (!drive && slashes >= 2) put('/');
  const int copied = p;
  bool digits = !drive && slashes < 2;
  for (; adr[i] != 0 && adr[i] != '#' && adr[i] != '?'; ++i) {
    if (!Blank(adr[i]) && !Strings::IsDigit(adr[i])) digits = false;
    put(adr[i]);
  }
  while (p > 0 && Blank(path[p - 1])) --p;
  path[p] = 0;
  if (adr[i] == 0 && digits) {
    if (p == copied) return noKey;
    LONGINT key = 0;
    Strings::StrToInt(path, key);
    char url[linkLen];
    RetrieveLink(key, url);
    if (url[0] == 0 || depth >= kMaxRedirect) return noKey;
    return Split(url, sizeof url, path, pathCap, label, labelCap, depth + 1);
  }
  if (adr[i] == '#' || adr[i] == '?') {
    ++i;
    while (adr[i] != 0 && Blank(adr[i])) ++i;
    COPY(adr + i, label, labelCap);
    int n = LEN0(label);
    while (n > 0 && Blank(label[n - 1])) --n;
    label[n] = 0;
  }
  adr[0] = 0;
  Strings::Append(adr, adrCap, "file:");
  if (path[0] != 0) {
    if (path[0] == '/') Strings::Append(adr, adrCap, "/");
    Strings::Append(adr, adrCap, path);
  }
  if (label[0] != 0) {
    Strings::Append(adr, adrCap, "#");
    Strings::Append(adr, adrCap, label);
  }
  return RegisterLink(adr);
}

// The URL of key split: its path (at most 63 characters) and the key of its
// normal form.
LONGINT FileOfKey(LONGINT key, char (&path)[64]) {
  char url[linkLen], label[64];
  RetrieveLink(key, url);
  path[0] = 0;
  if (url[0] == 0) return noKey;
  return SplitFileAdr(url, sizeof url, path, sizeof path, label, sizeof label);
}

}  // namespace

LONGINT SplitFileAdr(char* adr, int adrCap, char* path, int pathCap, char* label, int labelCap) {
  return Split(adr, adrCap, path, pathCap, label, labelCap, 0);
}

void NewLinkScheme() {
  auto* L = new LinkSchemeDesc();
  L->hierarchical = true;
  L->handle = &FileSchemeHandler;
  Objects::NewObj = L;
}

void FileSchemeHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* L = AS<LinkSchemeDesc>(obj);
  if (L == nullptr) return;
  if (auto* r = AS<RegisterLinkMsg>(&M)) {
    if (r->context != nullptr && CheckPrefix(r->link) == -1) {
      if (!STREQ(r->context->prefix, "file")) {
        r->key = noKey;
        r->res = -1;
        return;
      }
      char resolved[linkLen] = {}, url[linkLen] = "file:";
      Path(r->context, resolved, sizeof resolved, r->link);
      if (resolved[0] == '/') APPEND("/", url);
      APPEND(resolved, url);
      r->key = RegisterLink(url);
    } else {
      FileAdr a;
      r->key = SplitFileAdr(r->link, sizeof r->link, a.path, sizeof a.path, a.label, sizeof a.label);
    }
    if (r->key != noKey) r->res = 0;
  } else if (auto* i = AS<InfoMsg>(&M)) {
    char path[64];
    i->key = FileOfKey(i->key, path);
    i->contType = MIME::GetContentType("application/tavlindoc");
    i->size = i->date = i->time = 0;
    if (Files::File f = path[0] != 0 ? Files::Old(path) : nullptr) {
      i->size = Files::Length(f);
      Files::GetDate(f, i->time, i->date);
    }
    i->res = 0;
  } else if (auto* f = AS<FetchMsg>(&M)) {
    if (f->key == noKey) {
      f->res = 0;
      return;
    }
    char path[64];
    FileOfKey(f->key, path);
    Files::File src = path[0] != 0 ? Files::Old(path) : nullptr;
    if (src == nullptr) return;
    Files::Rider R;
    Files::Set(R, src, 0);
    BYTE buf[4096];
    for (LONGINT left = Files::Length(src); left > 0;) {
      LONGINT n = std::min<LONGINT>(left, sizeof buf);
      Files::ReadBytes(R, buf, n);
      Files::WriteBytes(f->R, buf, n);
      left -= n;
    }
    f->res = 0;
  } else if (auto* A = AS<Objects::AttrMsg>(&M); A != nullptr && A->id == Objects::get &&
                                                   STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "HyperDocs.NewLinkScheme");
  } else {
    LinkSchemeHandler(L, M);
  }
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->handle = &Documents::Handler;
  D->Load = &LoadDoc;
  Objects::NewObj = D;
}

void LoadDoc(Documents::Document D) {
  if (D == nullptr) return;
  char path[64], label[64];
  LONGINT key = SplitFileAdr(D->name, sizeof D->name, path, sizeof path, label, sizeof label);
  if (key == noKey || path[0] == 0) return;
  // A file that is not there opens no document, not even an empty one; the
  // log names the file looked for.
  if (Files::Old(path) == nullptr) {
    Texts::WriteString(W, path);
    Log(" not found");
    Documents::causeSaid = true;
    return;
  }
  Documents::Document E = OpenLoading(key, path);
  if (E == nullptr || E->dsc == nullptr) return;
  *D = *E;
  D->lib = nullptr;
  D->ref = -1;
  if (context != nullptr) {
    context->remember = true;
  } else {
    LinkNodeToDoc(D, Remember(key, nullptr));
  }
}

// ===========================================================================

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Objects::Body();
  BTrees::Body();
  MIME::Body();
  Texts::Body();
  Tavlin::Body();
  Gadgets::Body();
  Documents::Body();
  TextGadgets::Body();
  Desktops::Body();
  TextDocs::Body();
  Texts::OpenWriter(W);
  Init();
  linkSchemes = nullptr;
  curKey = 0;
  diskCache = Files::New("");
  OpenDB();
  linkC = Display3::blue;
  oldLinkC = 17;
  history = nullptr;
  context = nullptr;
  systemChange = nullptr;
  curID = 0;
  linkMethods = new TextGadgets0::MethodBlockDesc(*TextGadgets::methods);
  linkMethods->LocateString = &LocateString;
  linkPictMethods = new TextGadgets0::MethodBlockDesc(*linkMethods);
  linkPictMethods->Background = &Background;
  ClearCache();
  Modules::InstallTermHandler(&FreeMod);
  docW = INTEGER(Display::Width * 5 / 8);
  docH = INTEGER(Display::Height * 7 / 8);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"FollowLink", &FollowLink}, {"Back", &Back},         {"Reload", &Reload},
      {"Init", &Init},             {"FreeMod", &FreeMod},   {"ClearCache", &ClearCache},
      {"NewLinkControl", &NewLinkControl}, {"NewLinkScheme", &NewLinkScheme},
      {"NewDoc", &NewDoc}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewLinkControl", "NewLinkScheme", "NewDoc"};
  return GeneratorLookup(name, generators);
}

}  // namespace HyperDocs
