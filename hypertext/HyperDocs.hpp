// Hyperlinked documents. Every URL gets a link key in the URL database
// "URL.DB" (two B-trees and the link records in one file); link schemes,
// found by prefix through the "LinkSchemes" section, turn link texts into
// keys, describe and fetch documents; following a link opens the document of
// a key and records the step in a navigation history; link controls in texts
// carry a key and store their URL; documents fetched once are kept in a cache
// file of the run; the "file" scheme serves local files and "file:" names.
#pragma once

#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "hypertext/BTrees.hpp"
#include "hypertext/MIME.hpp"
#include "kernel/Files.hpp"
#include "kernel/Objects.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "textgadgets/TextGadgets0.hpp"
#include "texts/Texts.hpp"

namespace HyperDocs {

constexpr int linkLen = 1024;           // a link text has at most linkLen - 1 characters
constexpr LONGINT noKey = -1;
constexpr LONGINT unvisited = -1, visited = -2;  // states of a link record; 0 or more: cached
constexpr LONGINT recordSize = 12;      // key, state and next before the URL
constexpr LONGINT dbCount = 0, dbLinksOrg = 4, dbKeysOrg = 8, dbLinksIndex = 12;
constexpr INTEGER expectedKeys = 100;

// A parsed URL that relative links are resolved against.
struct DefURLDesc : gc {
  virtual ~DefURLDesc() = default;
  LONGINT key = noKey;
  char prefix[16] = {};  // lower case
  char host[64] = {};
  char path[256] = {};
  char label[64] = {};   // after "#"
  LONGINT port = 0;      // 1 to 65535, 0 when the address names none
};
using DefURL = DefURLDesc*;

struct LinkSchemeDesc;
using LinkScheme = LinkSchemeDesc*;

// Knows the URLs of one prefix; answers the scheme messages.
struct LinkSchemeDesc : Gadgets::ObjDesc {
  char prefix[16] = {};       // lower case, without ":"
  BOOLEAN hierarchical = false;  // slashes follow the colon
  LinkScheme next = nullptr;
  BOOLEAN configured = false;  // made for its prefix by the "LinkSchemes" section
};

struct LinkSchemeMsg : Objects::ObjMsg {
  LONGINT key = noKey;
  INTEGER res = -1;  // 0 done
};
// Asks for the key of a link; the scheme may rewrite link into its normal form.
struct RegisterLinkMsg : LinkSchemeMsg {
  char link[linkLen] = {};
  DefURL context = nullptr;  // base of a relative link
};
// Asks for the bytes of the document of key at R; key -1 ends a series.
struct FetchMsg : LinkSchemeMsg {
  Files::Rider R{};
};
// Asks for the type, size, date and time of the document of key.
struct InfoMsg : LinkSchemeMsg {
  MIME::ContentType contType = nullptr;
  LONGINT size = 0, date = 0, time = 0;
};

struct NodeDesc;
using Node = NodeDesc*;

// One step of the navigation history.
struct NodeDesc : gc {
  LONGINT id = 0;
  LONGINT key = noKey;
  LONGINT org = 0;       // text position at the top of the view; 0 the top
  Node prev = nullptr;   // where it was reached from
  Node next = nullptr;   // the next node of history
};

// The link being followed, while its document is opened.
struct ContextDesc : gc {
  virtual ~ContextDesc() = default;
  Node old = nullptr;
  Node new_ = nullptr;
  Documents::Document curDoc = nullptr;
  BOOLEAN replace = false;
  BOOLEAN remember = false;
};
using Context = ContextDesc*;

// The URL database.
extern Files::File linksFile;
extern BTrees::Tree linksIndex, keysIndex;
extern LONGINT curKey;
extern BOOLEAN keepurls;
extern char link[linkLen];

// Schemes, history and the step being followed.
extern LinkScheme linkSchemes;
extern Context context;
extern LONGINT loadingKey;
extern LONGINT curID;
extern Node history;

// Link text and the hypertext method blocks.
extern INTEGER linkC, oldLinkC;
extern TextGadgets0::Frame linkF;
extern LONGINT linkBeg, linkEnd;
extern TextGadgets0::MethodBlock linkMethods, linkPictMethods;
extern INTEGER docW, docH;

// The document cache.
extern Files::File diskCache;

// The text the system is changing by itself just now (a page laid out as it
// arrives, a picture put in its place, a link marked visited), or nullptr.
// Hypertext documents do not take such a change for one of their user's: it
// puts no "Store!" in their menu.
extern Texts::Text systemChange;

// Holds systemChange at T while it lives.
class SystemChange {
 public:
  explicit SystemChange(Texts::Text T) : old_(systemChange) { systemChange = T; }
  ~SystemChange() { systemChange = old_; }
  SystemChange(const SystemChange&) = delete;
  SystemChange& operator=(const SystemChange&) = delete;

 private:
  Texts::Text old_;
};

// The address under which the answers to forms are named: a host that no
// server has (the ".invalid" domain never resolves), so nothing is ever asked
// of it; such an answer comes again only when its form is sent again.
constexpr char formAnswers[] = "http://form.invalid/Answer";
BOOLEAN IsFormAnswer(LONGINT key);

// The value of an integer attribute of obj; false when obj has none.
BOOLEAN IntAttr(Objects::Object obj, const char* name, LONGINT& value);

// The URL database.
LONGINT RegisterLink(const char* link);
void RetrieveLink(LONGINT key, char* link, int cap);
template <int N>
void RetrieveLink(LONGINT key, char (&link)[N]) { RetrieveLink(key, link, N); }
void StoreLink(Files::Rider& R, LONGINT key);
void LoadLink(Files::Rider& R, LONGINT& key, LONGINT limit = 0x7FFFFFFF);
void SetVisited(LONGINT key);
BOOLEAN Visited(LONGINT key);
void Init();
void FreeMod();

// Schemes and link texts.
LinkScheme LinkSchemeByPrefix(const char* prefix);
LinkScheme LinkSchemeByKey(LONGINT key);
void LinkSchemeHandler(Objects::Object L, Objects::ObjMsg& M);
LONGINT BuildKey(DefURL context, const char* link);
void TempDocName(const char* prefix, char* name, int cap, LONGINT& key);
INTEGER CheckPrefix(const char* link);
void Path(DefURL base, char* path, int cap, const char* link);
void DecPath(const char* path, char* parent, int cap);
void ESC(char* s, int cap, CHAR special);
void UnESC(char* s);
INTEGER HexVal(CHAR ch);
CHAR HexDigit(INTEGER n);

// Following links and the history.
void FollowLink();
void FollowKeyLink(Context C, LONGINT key);
void Back();
void Reload();
void ReplaceCurDoc(LONGINT key, Documents::Document D);
void VisitNode(Documents::Document D, Node cur, Node target);
Node Remember(LONGINT key, Node prev);
Node RememberOrg(LONGINT org, Node node);
void RemoveNode(Node node);
Node NodeByDoc(Documents::Document D);
void LinkNodeToDoc(Documents::Document D, Node node);
void DocNameByKey(LONGINT key, char* name, int cap);
void ScrollTo(TextGadgets0::Frame F, LONGINT pos);
// Whether the current directory is the program's own, where nothing that came
// over the network is written: a document that came over the network never
// replaces one of the program's files.
bool InApplicationDirectory();
// The Store of a document that came over the network: it is written under a
// plain file name made from its address, or under a name its user gave it,
// by the rule of StoreLocalPage below (the document keeps its address); the
// log says the name, or in one line why it was not stored.
void StoreFetchedDoc(Documents::Document D);
// The Store of a page laid out from a local file: its source is never
// written over; the text goes beside it under the file's name with ".Text"
// in place of ".html" (and of any other extension of a file that is no
// document), the document takes that name and the log says it. Both stores
// keep every text document out of a name ending ".html" or ".htm".
void StoreLocalPage(Documents::Document D);
void FindBeg(Texts::Text T, LONGINT& pos);
Documents::Document Open(const char* name);

// Link controls and link text.
void NewLinkControl();
Objects::Object LinkControl(LONGINT key);
void LinkControlHandler(Objects::Object C, Objects::ObjMsg& M);
void SetVisitedCol(Documents::Document D);
void LocateString(TextGadgets0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                  TextGadgets0::Loc& loc);
void Background(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X,
                INTEGER Y, INTEGER W, INTEGER H);

// The document cache.
void CacheDoc(LONGINT key, Documents::Document D);
void CacheText(LONGINT key, Texts::Text T);
Documents::Document GetCachedDoc(LONGINT key);
Texts::Text GetCachedText(LONGINT key);
void ClearCache();

// The file scheme.
void NewLinkScheme();
void FileSchemeHandler(Objects::Object L, Objects::ObjMsg& M);
LONGINT SplitFileAdr(char* adr, int adrCap, char* path, int pathCap, char* label, int labelCap);
void NewDoc();
void LoadDoc(Documents::Document D);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace HyperDocs
