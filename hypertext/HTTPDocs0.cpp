/*
 * Queues the documents that pages want, such as pictures and embedded objects, puts them in place
 * once they are loaded, and splits and registers http addresses. RequestDoc opens local files
 * itself and hands other schemes to the requestDoc hook. Install queues an entry and StartWorker
 * gives it a background task, whose turns run DoWork until the document is there. InsertDoc then
 * serves the entry and those chained to it, and RemoveWorker frees the slot and starts the next
 * worker. The entries list and the noWorkers count are shared by these steps. Body has to run
 * first, since it opens the writer that insertion uses.
 */
#include "hypertext/HTTPDocs0.hpp"

#include <cstring>

#include "desktops/Desktops.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "pictures/Pictavo.hpp"
#include "texts/Links.hpp"
#include "texts/Strings.hpp"

namespace HTTPDocs0 {

// Linked by next, with at most one queued entry per wanted key; further wishes for that key hang
// from it by same.
Entry entries = nullptr;
// Counts local workers: StartWorker raises it, and RemoveWorker lowers it just for workers marked
// local.
INTEGER noWorkers = 0;
RequestProc requestDoc = nullptr;
Proxy httpProxy = nullptr;
HyperDocs::Node curNode = nullptr;
Objects::Handler ImgHandle = nullptr;
Texts::Writer W;
// Shared buffer of RegisterHTTPAdr, overwritten by each call.
char adr[adrLen];

namespace {

bool done = false;
constexpr int kMaxRedirect = 8;  // keys whose URL is a key in turn

bool Blank(CHAR c) { return ORD(c) <= ' '; }

// The prefix of the link scheme of key; empty when it has none.
void PrefixOf(LONGINT key, char (&prefix)[16]) {
  prefix[0] = 0;
  if (HyperDocs::LinkScheme L = HyperDocs::LinkSchemeByKey(key)) COPY(L->prefix, prefix);
}

// A page that did not come from a local file never loads local documents
// into itself: what came over the network stays there.
bool RemotePage(LONGINT page) {
  if (page == HyperDocs::noKey) return false;
  char url[HyperDocs::linkLen];
  HyperDocs::RetrieveLink(page, url);
  const char* colon = std::strchr(url, ':');
  // A colon at index 0 or 1 is no scheme, so "C:/a.html" counts as local; a slash before the colon
  // also makes it a plain path.
  if (colon == nullptr || colon - url < 2) return false;  // a plain file name
  for (const char* p = url; p < colon; ++p)
    if (*p == '/') return false;
  char prefix[8] = {};
  for (int i = 0; i < 7 && url + i < colon; ++i) prefix[i] = Strings::LowerCh(url[i]);
  return !(colon - url == 4 && STREQ(prefix, "file"));
}

// The picture shown by a paint frame, or none.
Pictures::Picture PictOf(Objects::Object F) {
  auto* P = AS<Pictavo::FrameDesc>(F);
  return P != nullptr ? P->pict : nullptr;
}

bool PaintFrame(Objects::Object F) { return IS<Pictavo::FrameDesc>(F); }

// Clears next but leaves same alone, so a chain hanging from e leaves the queue together with it.
void Unqueue(Entry e) {
  if (entries == e) {
    entries = e->next;
  } else {
    for (Entry p = entries; p != nullptr; p = p->next)
      if (p->next == e) {
        p->next = e->next;
        break;
      }
  }
  e->next = nullptr;
}

// Stops the entries of page (all entries for noKey and all): a served entry's
// worker is told to stop, a waiting entry leaves the queue.
void Stop(LONGINT page, bool all) {
  Entry e = entries;
  while (e != nullptr) {
    // Taken before Unqueue, which clears e->next and would end the walk early.
    Entry next = e->next;
    if (all || e->page == page) {
      if (e->worker != nullptr) e->worker->state = stopState;
      else Unqueue(e);
    }
    e = next;
  }
}

// Sets every attribute of list on obj.
void ApplyAttrs(Objects::Object obj, Attributes::Attr list) {
  for (Attributes::Attr a = list; a != nullptr; a = a->next) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY(a->name, A.name);
    A.res = -1;
    if (auto* i = AS<Attributes::IntDesc>(a)) {
      A.class_ = Objects::Int;
      A.i = i->value;
    } else if (auto* b = AS<Attributes::BoolDesc>(a)) {
      A.class_ = Objects::Bool;
      A.b = b->value;
    } else if (auto* s = AS<Attributes::StringDesc>(a)) {
      A.class_ = Objects::String;
      COPY(s->value, A.s);
    } else {
      // An attribute of another kind is still sent, but with a class that carries no value.
      A.class_ = Objects::Inval;
    }
    Messages::Send(obj, A);
  }
}

// Gives a picture icon the loaded picture and its size.
void IntoIcon(Display::Frame icon, Display::Frame main) {
  Attributes::SetString(icon, "Cmd", "");
  // The main frame counts as 2 larger than the borderless icon needs. With main W 102 and icon W
  // 30, dW is 70 and the icon ends 100 wide; with a border dW is 72 and it ends 102 wide.
  INTEGER dW = INTEGER(main->W - 2 - icon->W), dH = INTEGER(main->H - 2 - icon->H);
  BOOLEAN border = false;
  Attributes::GetBool(icon, "Border", border);
  if (border) {
    dW = INTEGER(dW + 2);
    dH = INTEGER(dH + 2);
  }
  Links::SetLink(icon, "Model", PictOf(main));
  if (dW != 0 || dH != 0) {
    // The icon is unlocked just for the resize and locked again afterwards.
    Attributes::SetBool(icon, "Locked", false);
    Display::ModifyMsg M{};
    M.F = icon;
    M.id = Display::extend;
    M.mode = Display::display;
    M.dW = dW;
    M.dH = dH;
    M.X = icon->X;
    M.Y = icon->Y;
    M.W = INTEGER(icon->W + dW);
    M.H = INTEGER(icon->H + dH);
    M.res = -1;
    Objects::Stamp(M);
    Display::Broadcast(M);
    // A negative res after the broadcast means that nobody took the message. It then goes straight
    // to the icon in state mode, so the new size is set without being displayed.
    if (M.res < 0) {
      M.mode = Display::state;
      M.res = -1;
      Objects::Stamp(M);
      Messages::Send(icon, M);
    }
    Attributes::SetBool(icon, "Locked", true);
  } else {
    Gadgets::Update(icon);
  }
}

// Puts d's main frame in place of the placeholder at e's position.
void IntoText(Entry e, Documents::Document d) {
  char name[64] = {};
  // The name is read before the placeholder is deleted, so that the new object can take it over.
  Gadgets::GetObjName(e->obj, name);
  // One character goes out and one object comes in at the same position, so the positions held by
  // other entries of this text stay valid.
  Texts::Delete(e->text, e->pos, e->pos + 1);
  Texts::WriteObj(W, d->dsc);
  Texts::Insert(e->text, e->pos, W.buf);
  if (name[0] != 0) Gadgets::NameObj(d->dsc, name);
}

// Serves one entry of the chain with d; false when it went back to the queue.
bool Serve(Entry e, Documents::Document d) {
  e->doc = d;
  // A negative position marks the background picture of a page: it is linked to the page's main
  // frame instead of being put into the text.
  if (e->pos < 0) {
    auto* page = AS<Documents::DocumentDesc>(e->obj);
    if (page != nullptr && page->dsc != nullptr && d->dsc != nullptr) {
      Links::SetLink(page->dsc, "Picture", PictOf(d->dsc));
      if (auto* F = AS<TextGadgets0::FrameDesc>(page->dsc)) F->methods = HyperDocs::linkPictMethods;
      Gadgets::Update(page);
    }
    return true;
  }
  // The text has not yet grown to the placeholder, so the entry is queued again. Install clears
  // doc, hence it is set once more; the next worker then has it without asking the cache.
  if (e->text != nullptr && e->pos >= e->text->len) {
    Install(e);
    e->doc = d;
    return false;
  }
  Display::Frame main = d->dsc;
  if (main == nullptr) return true;
  if (e->obj != nullptr && PaintFrame(e->obj) && PaintFrame(main)) {
    auto* icon = static_cast<Display::Frame>(e->obj);
    IntoIcon(icon, main);
    // The icon stays where it is and takes over the picture. It is wrapped in a document of its
    // own so that the steps below work on the icon and not on the loaded frame.
    auto* D = new Documents::DocumentDesc();
    D->dsc = icon;
    e->doc = D;
    if (ImgHandle != nullptr) icon->handle = ImgHandle;
  } else if (e->obj == nullptr) {
    Desktops::ShowDoc(d);
  } else if (e->text != nullptr) {
    IntoText(e, d);
  }
  Display::Frame F = e->doc->dsc;
  if (F == nullptr) return true;
  if (e->node != nullptr) e->node->obj = F;
  ApplyAttrs(F, e->attrs);
  if (PaintFrame(F)) {
    if (ImgHandle != nullptr) F->handle = ImgHandle;
    char map[64] = {};
    Attributes::GetString(F, "UseMap", map);
    if (map[0] != 0) Gadgets::Update(F);
  }
  return true;
}

// The first queued entry that wants key.
Entry Queued(LONGINT key) {
  for (Entry e = entries; e != nullptr; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

LONGINT Split(char* url, char* host, int hostCap, char* path, int pathCap, char* label,
              int labelCap, LONGINT& port, int depth) {
  if (hostCap <= 0 || pathCap <= 0 || labelCap <= 0) return HyperDocs::noKey;
  host[0] = path[0] = label[0] = 0;
  port = 80;
  int i = 0;
  while (url[i] != 0 && Blank(url[i])) ++i;
  while (url[i] != 0 && url[i] != ':') ++i;
  if (url[i] == ':') ++i;
  while (url[i] != 0 && Blank(url[i])) ++i;
  while (url[i] == '/') ++i;
  while (url[i] != 0 && Blank(url[i])) ++i;
  int h = 0;
  bool digits = true;
  for (; url[i] != 0 && url[i] != '/' && url[i] != ':'; ++i) {
    if (Blank(url[i])) continue;
    if (h < hostCap - 1) {
      host[h++] = url[i];
      if (!Strings::IsDigit(url[i])) digits = false;
    }
  }
  while (h > 0 && host[h - 1] == ' ') --h;
  host[h] = 0;
  if (url[i] == 0 && digits) {
    if (h == 0) return HyperDocs::noKey;
    LONGINT key = 0;
    Strings::StrToInt(host, key);
    char other[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(key, other);
    if (other[0] == 0 || depth >= kMaxRedirect) return HyperDocs::noKey;
    return Split(other, host, hostCap, path, pathCap, label, labelCap, port, depth + 1);
  }
  if (url[i] == ':') {
    ++i;
    LONGINT p = 0;
    // Digits stop being added once p exceeds 99999, which keeps it from overflowing. A result
    // outside 1 to 65535, such as 70000, falls back to port 80.
    for (; url[i] != 0 && url[i] != '/'; ++i)
      if (Strings::IsDigit(url[i]) && p <= 99999) p = p * 10 + (url[i] - '0');
    port = p > 0 && p <= 65535 ? p : 80;
  }
  int n = 0;
  // Control characters are dropped; blanks are kept inside the path but not at its start or end.
  for (; url[i] != 0 && url[i] != '#'; ++i)
    if ((ORD(url[i]) > ' ' || (n > 0 && url[i] == ' ')) && n < pathCap - 1) path[n++] = url[i];
  while (n > 0 && path[n - 1] == ' ') --n;
  path[n] = 0;
  if (url[i] == '#') {
    ++i;
    int l = 0;
    for (; url[i] != 0; ++i)
      if (ORD(url[i]) > ' ' && l < labelCap - 1) label[l++] = url[i];
    label[l] = 0;
  }
  return RegisterHTTPAdr(host, path, label, port);
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests and the queue

void RequestDoc(Documents::Document D, Proxy proxy, LONGINT& key, const char* method,
                BOOLEAN interactive, Entry entry, Texts::Text query) {
  if (D == nullptr) return;
  char prefix[16];
  PrefixOf(key, prefix);
  if (prefix[0] == 0) return;
  if (!STREQ(prefix, "file")) {
    if (requestDoc != nullptr) requestDoc(D, proxy, key, method, interactive, entry, query);
    return;
  }
  if (entry != nullptr && RemotePage(entry->page)) return;
  HyperDocs::DocNameByKey(key, D->name, sizeof D->name);
  Documents::Document E = HyperDocs::Open(D->name);
  if (E == nullptr || E->dsc == nullptr) return;
  *D = *E;
  // The assignment above copied every field of E, so D must give up the library and reference
  // number that belong to E.
  D->lib = nullptr;
  D->ref = -1;
  if (D->name[0] == 0) HyperDocs::RetrieveLink(key, D->name, sizeof D->name);
  if (entry != nullptr) {
    entry->key = key;
    // Install clears doc, so E is stored after it; the worker then finds the document on its first
    // turn.
    Install(entry);
    entry->doc = E;
  }
}

// Adds e to the queue, or to the chain of an entry that already wants the same key, so that one
// load serves both. A second wish for the same text and position is dropped.
void Install(Entry e) {
  if (e == nullptr) return;
  e->worker = nullptr;
  e->same = nullptr;
  e->doc = nullptr;
  e->next = nullptr;
  if (Entry q = Queued(e->key)) {
    Entry last = q;
    for (Entry s = q; s != nullptr; s = s->same) {
      if (s == e || (s->text == e->text && s->pos == e->pos)) return;
      last = s;
    }
    last->same = e;
    return;
  }
  // Entries of the front page stay together in order; an entry of another page goes to the very
  // front. With A1 A2 B1 queued, A3 goes after A2, while C1 goes before A1.
  if (entries == nullptr || entries->page != e->page) {
    e->next = entries;
    entries = e;
  } else {
    Entry p = entries;
    while (p->next != nullptr && p->next->page == e->page) p = p->next;
    e->next = p->next;
    p->next = e;
  }
  if (noWorkers < maxLocalWorkers) StartWorker();
}

void StopAll() { Stop(HyperDocs::noKey, true); }

void StopPage(LONGINT page) {
  if (page != HyperDocs::noKey) Stop(page, false);
}

void StopDoc(Documents::Document doc) {
  HyperDocs::Node n = HyperDocs::NodeByDoc(doc);
  // A document without a node cannot be matched to a page, so all entries are stopped.
  if (n == nullptr) Stop(HyperDocs::noKey, true);
  else Stop(n->key, false);
}

// Runs one turn of the worker with the earliest due time, directly and without waiting for that
// time.
void Wait() {
  Worker best = nullptr;
  for (Entry e = entries; e != nullptr; e = e->next)
    if (e->worker != nullptr && (best == nullptr || e->worker->time < best->time)) best = e->worker;
  if (best != nullptr && best->handle != nullptr) best->handle(best);
}

// Takes the first entry without a worker and links both ways. The limit on workers is tested by
// Install, not here.
void StartWorker() {
  Entry e = entries;
  while (e != nullptr && e->worker != nullptr) e = e->next;
  if (e == nullptr) return;
  ++noWorkers;
  auto* w = new WorkerDesc();
  w->local = true;
  w->state = 0;
  w->safe = false;
  w->handle = &DoWork;
  w->time = Input::Time() + 1;
  w->entry = e;
  e->worker = w;
  Tavlin::Install(w);
}

void RemoveWorker(Worker w) {
  if (w == nullptr) return;
  Tavlin::Remove(w);
  if (w->local && noWorkers > 0) --noWorkers;
  // The entry must leave the queue before StartWorker runs; with its worker cleared it would
  // otherwise be picked again.
  if (Entry e = w->entry) {
    e->worker = nullptr;
    Unqueue(e);
  }
  Tavlin::Collect();
  StartWorker();
}

// One turn of a local worker. Returning without RemoveWorker leaves the task installed, so it
// looks again on a later turn.
void DoWork(Tavlin::Task me) {
  auto* w = AS<WorkerDesc>(me);
  if (w == nullptr || w->entry == nullptr) {
    if (w != nullptr) RemoveWorker(w);
    else Tavlin::Remove(me);
    return;
  }
  Entry e = w->entry;
  if (e->doc == nullptr) e->doc = HyperDocs::GetCachedDoc(e->key);
  if (e->doc == nullptr) {
    // A local document is there at once or never: the worker ends instead of
    // polling for it for the rest of the run. Other documents come through
    // the cache when their transfer ends.
    char prefix[16];
    PrefixOf(e->key, prefix);
    if (prefix[0] == 0 || STREQ(prefix, "file")) RemoveWorker(w);
    return;
  }
  // While the placeholder is not yet in the text the worker stays and tries again.
  if (e->text == nullptr || e->pos < e->text->len) {
    InsertDoc(w);
    RemoveWorker(w);
  }
}

void InsertDoc(Worker w) {
  if (w == nullptr || w->entry == nullptr) return;
  Entry e = w->entry;
  Documents::Document d = e->doc;
  if (d == nullptr) return;
  // With its key gone the head entry is no longer found by Queued, so a chained entry that Serve
  // queues again starts anew instead of joining the entry being finished.
  e->key = HyperDocs::noKey;
  Entry s = e;
  while (s != nullptr) {
    // Saved first, because Serve may install s again, which clears or changes its links.
    Entry next = s->same;
    if (s != e) s->same = nullptr;
    Serve(s, d);
    s = next;
  }
  e->same = nullptr;
  Tavlin::Collect();
}

// ---------------------------------------------------------------------------
// Addresses

LONGINT SplitHTTPAdr(char* url, char* host, int hostCap, char* path, int pathCap, char* label,
                     int labelCap, LONGINT& port) {
  // Escapes stay as written: the address is requested as it stands.
  return Split(url, host, hostCap, path, pathCap, label, labelCap, port, 0);
}

LONGINT RegisterHTTPAdr(char* host, const char* path, const char* label, LONGINT port) {
  for (int i = 0; host[i] != 0; ++i) host[i] = Strings::LowerCh(host[i]);
  adr[0] = 0;
  Strings::Append(adr, "http://");
  Strings::Append(adr, host);
  if (port != 80) {
    char num[16];
    Strings::IntToStr(port, num);
    Strings::AppendCh(adr, ':');
    Strings::Append(adr, num);
  }
  if (path[0] != 0) {
    Strings::Append(adr, path);
    if (label[0] != 0) {
      Strings::AppendCh(adr, '#');
      Strings::Append(adr, label);
    }
  } else {
    Strings::AppendCh(adr, '/');
  }
  return HyperDocs::RegisterLink(adr);
}

LONGINT StripLoc(LONGINT key) {
  char url[HyperDocs::linkLen];
  HyperDocs::RetrieveLink(key, url);
  if (url[0] == 0) return key;
  for (int i = 0; url[i] != 0; ++i)
    if (url[i] == '#') {
      url[i] = 0;
      break;
    }
  return HyperDocs::RegisterLink(url);
}

// ---------------------------------------------------------------------------

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back here returns at once.
  done = true;
  Texts::Body();
  Tavlin::Body();
  Gadgets::Body();
  Documents::Body();
  Desktops::Body();
  HyperDocs::Body();
  Pictavo::Body();
  entries = nullptr;
  noWorkers = 0;
  requestDoc = nullptr;
  httpProxy = nullptr;
  curNode = nullptr;
  ImgHandle = &Pictavo::Handle;
  Texts::OpenWriter(W);
  // Stops all entries when the module is ended.
  Modules::InstallTermHandler(&StopAll);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"StopAll", &StopAll}, {"Wait", &Wait}, {"StartWorker", &StartWorker}};
  return CommandLookup(name, &Body, table);
}

}  // namespace HTTPDocs0
