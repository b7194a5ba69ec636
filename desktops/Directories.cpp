/*
 * Serves the file listing as a tree that list gadgets can walk. A model holds a ring with one top
 * entry, whose sub-list stays empty until Desc first goes down into it; Fill then runs
 * FileDir::Enumerate, whose callback finds its target through the globals model and root. Riders
 * carry a copy of the current entry's name and picture kind, and the line methods draw from that
 * copy, not from the tree. Directory works the other way and writes file names into a named list
 * model through that model's own rider operations. Body must run first, since it builds the method
 * tables and loads the pictures.
 */
#include "desktops/Directories.hpp"

#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Strings.hpp"

namespace Directories {

Pictures::Picture drvPicts[nKinds];
INTEGER maxW;
ListRiders::Method mMethod;
ListGadgets::MethodBlock vMethod;
Objects::Object drv;
Objects::Handler StringHandler;
Model model;
Item root;
ListRiders::Rider R;

namespace {

bool done;

CHAR Cap(char c) { return c >= 'a' && c <= 'z' ? static_cast<CHAR>(c - 'a' + 'A') : static_cast<CHAR>(c); }

const char* const pictNames[nKinds] = {"Symbols.None",  "Symbols.Removable", "Symbols.Fixed",
                                       "Symbols.Remote", "Symbols.CDROM",    "Symbols.RAMDisk",
                                       "Symbols.Floppy", "Symbols.FoldC",    "Symbols.FoldO"};
const char kInvalid[] = "INVALID DATA";

Rider Own(ListRiders::Rider r) { return AS<Rider>(r); }
Model ModelOf(ListRiders::Rider r) { return r == nullptr ? nullptr : AS<Model>(r->model); }

Item NewSentinel(Item parent) {
  // Both links of a fresh sentinel point to itself, which is how an empty ring is recognised (Desc
  // tests sub->next == sub). Its key and pos keep the default -1, so the first entry appended gets
  // pos 0. parent is the owning entry, null for the top ring.
  Item s = new ItemDesc();
  s->next = s;
  s->prev = s;
  s->parent = parent;
  return s;
}

LONGINT NextKey(Model M) {
  LONGINT k = M->key;
  M->key = WRAPADD(M->key, 1);
  return k;
}

// Appends a new entry named name at the end of the ring of sentinel s.
Item Append(Model M, Item s, const char* name) {
  Item e = new ItemDesc();
  COPY(name, e->name);
  e->key = NextKey(M);
  e->pos = s->prev->pos + 1;
  e->parent = s->parent;
  e->prev = s->prev;
  e->next = s;
  s->prev->next = e;
  s->prev = e;
  return e;
}

// The root directory as the top entry is to be named: a leading drive
// letter capitalised, a path character that ends the name right after the
// drive's colon removed. File names are flat here, so nothing else is cut:
// the top entry carries the name as given.
void Normalise(char (&dir)[32]) {
  // With '/' as the path character, "c:/" becomes "C:" while "c:/x" becomes "C:/x". The bare
  // two-character form is what KindOf recognises as a drive.
  if (dir[0] != 0 && dir[1] == ':') {
    dir[0] = static_cast<char>(Cap(dir[0]));
    if (FileDir::PathChar != 0 && dir[2] == FileDir::PathChar && dir[3] == 0) dir[2] = 0;
  }
}

void AddEntry(const char* name, LONGINT, LONGINT, LONGINT, BOOLEAN&) { Append(model, root, name); }

// Fills the empty sub-list of e from the directory listing.
void Fill(Model M, Item e) {
  // The callback is given file data but no target, so AddEntry finds the ring through these two
  // globals. They hold for this one call, so no second Fill may start inside it.
  model = M;
  root = e->sub;
  FileDir::Enumerate(M->mask, false, &AddEntry);
  model = nullptr;
  root = nullptr;
}

LONGINT KindOf(Item e) {
  const char* n = e->name;
  // The drive test comes before the sub-list test, so a top entry "C:" counts as fixed although it
  // can be unfolded. "A:" and "b:" give floppy, "D:" gives driveNone; other names give foldC or
  // leaf.
  if (n[0] != 0 && n[1] == ':' && n[2] == 0) {
    CHAR c = Cap(n[0]);
    if (c == 'C') return fixed;
    if (c == 'A' || c == 'B') return floppy;
    return driveNone;
  }
  return e->sub != nullptr ? foldC : leaf;
}

// A string of the stored form: characters up to 0X, read within limit; a
// string that does not end there is cut.
void ReadName(Files::Rider& r, LONGINT limit, char (&s)[32]) {
  int n = 0;
  CHAR ch = 0;
  while (Files::Pos(r) < limit) {
    Files::Read(r, ch);
    if (r.eof || ch == 0) break;
    // Characters beyond 31 are still read but dropped, so the reader ends up behind the terminator
    // and the next string starts at the right place.
    if (n < 31) s[n++] = static_cast<char>(ch);
  }
  s[n] = 0;
}

void SetModelAttr(Model M, Objects::AttrMsg& A) {
  if (A.class_ != Objects::String) return;
  if (STREQ(A.name, "Mask")) {
    // InitModel throws away the tree with its states and stamps, so it runs just for a changed
    // value.
    if (!STREQ(A.s, M->mask)) {
      COPY(A.s, M->mask);
      InitModel(M);
    }
  } else {
    if (!Strings::CAPCompare(A.s, M->rootDir)) {
      COPY(A.s, M->rootDir);
      InitModel(M);
    }
  }
  A.res = 0;
}

void ModelAttr(Model M, Objects::AttrMsg& A) {
  bool own = STREQ(A.name, "Mask") || STREQ(A.name, "RootDir");
  if (A.id == Objects::get && STREQ(A.name, "Gen")) {
    Messages::Answer(A, "Directories.New");
  } else if (A.id == Objects::get && own) {
    Messages::Answer(A, STREQ(A.name, "Mask") ? M->mask : M->rootDir);
  } else if (A.id == Objects::set && own) {
    SetModelAttr(M, A);
  } else {
    if (A.id == Objects::enum_ && A.Enum != nullptr) {
      A.Enum("Mask");
      A.Enum("RootDir");
    }
    Gadgets::objecthandle(M, A);
  }
}

void StoreModel(Model M, Objects::FileMsg& F) {
  Files::WriteString(F.R, M->mask);
  Files::WriteString(F.R, M->rootDir);
}

void LoadModel(Model M, Objects::FileMsg& F) {
  // A positive len bounds the data: from position 100 with len 20, nothing is read from 120 on.
  // Otherwise the file's end is the limit. Missing data gives empty strings. InitModel must come
  // last, because it names the top entry after rootDir.
  LONGINT limit = F.len > 0 ? Files::Pos(F.R) + F.len : Files::Length(Files::Base(F.R));
  ReadName(F.R, limit, M->mask);
  ReadName(F.R, limit, M->rootDir);
  InitModel(M);
}

Pictures::Picture PictOf(LONGINT kind) {
  return kind >= 1 && kind <= nKinds ? drvPicts[kind - 1] : nullptr;
}

INTEGER Clamp16(LONGINT v) { return static_cast<INTEGER>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The line's text and the kind of its picture.
const char* LineText(ListRiders::Rider r, LONGINT& kind) {
  Data d = r == nullptr ? nullptr : AS<Data>(r->item);
  kind = d != nullptr ? d->kind : leaf;
  return d != nullptr ? d->s : kInvalid;
}

// The picture drawn on line L: an unfolded folder shows open.
Pictures::Picture LinePict(LONGINT kind, ListGadgets::Line L) {
  if (kind == foldC && !L->folded) kind = foldO;
  return PictOf(kind);
}

}  // namespace

// ---------------------------------------------------------------------------
// The tree

void InitModel(Model M) {
  M->handle = &ModelHandler;
  M->key = 0;
  // The name must be normalised before Append copies it into the top entry. That entry gets key 0
  // and pos 0, and its empty sub-list marks it as not read yet. Riders made earlier still stand on
  // entries of the old tree until Seek moves them.
  Normalise(M->rootDir);
  M->root = NewSentinel(nullptr);
  Item top = Append(M, M->root, M->rootDir);
  top->sub = NewSentinel(top);
}

void SetItem(Rider r, Item item) {
  r->cur = item;
  r->hasSub = item->sub != nullptr;
  r->atEnd = item->key < 0;
  // The rider's data object is reused when it moves, so text taken from r->item changes as the
  // rider goes on. On a sentinel the text is empty, the kind is leaf and atEnd is true.
  Data d = AS<Data>(r->item);
  if (d == nullptr) {
    d = new DataDesc();
    r->item = d;
  }
  COPY(item->name, d->s);
  d->kind = KindOf(item);
}

// ---------------------------------------------------------------------------
// Rider operations

LONGINT Key(ListRiders::Rider r) { return Own(r) == nullptr ? sentinel : Own(r)->cur->key; }
LONGINT Pos(ListRiders::Rider r) { return Own(r) == nullptr ? sentinel : Own(r)->cur->pos; }
LONGINT State(ListRiders::Rider r) { return Own(r) == nullptr ? 0 : Own(r)->cur->state; }
LONGINT GetStamp(ListRiders::Rider r) { return Own(r) == nullptr ? -1 : Own(r)->cur->stamp; }

void SetState(ListRiders::Rider r, LONGINT s) {
  if (Own(r) != nullptr) Own(r)->cur->state = s;
}

void SetStamp(ListRiders::Rider r, LONGINT s) {
  if (Own(r) != nullptr) Own(r)->cur->stamp = s;
}

void Seek(ListRiders::Rider r, LONGINT key) {
  Rider own = Own(r);
  Model M = ModelOf(r);
  if (own == nullptr || M == nullptr) return;
  // Depth first in ring order, one ring after the other, without recursion:
  // from a ring's end the walk climbs to the entry after the ring's owner.
  Item top = M->root;
  // With top entry 0 and files 1 and 2, a search for 2 visits 0, 1, 2. A search for 9 goes on to
  // the sub-list's sentinel, climbs to what follows entry 0, which is the top sentinel, and ends
  // there. Files not yet read by Fill are not found.
  Item e = top->next;
  while (e != top) {
    if (e->key < 0) {  // the end of a sub-list
      e = e->parent->next;
      continue;
    }
    if (e->key == key) {
      SetItem(own, e);
      return;
    }
    e = e->sub != nullptr ? e->sub->next : e->next;
  }
  SetItem(own, top);
}

void Set(ListRiders::Rider r, LONGINT pos) {
  Rider own = Own(r);
  if (own == nullptr || own->cur == nullptr) return;
  Item e = own->cur;
  if (pos > e->pos) {
    // The step comes before the test because a rider at the end stands on the sentinel, whose
    // negative key would stop the search at once. From there (pos -1) Set to 0 reaches the first
    // entry; a position past the last ends on the sentinel again. The walk stays in the rider's
    // own ring.
    do e = e->next;
    while (e->key >= 0 && e->pos != pos);
  } else if (pos < e->pos) {
    do e = e->prev;
    while (e->key >= 0 && e->pos != pos);
  }
  SetItem(own, e);
}

// The tree mirrors the directory, so the modifying operations do nothing. They must exist all the
// same, since Empty and WriteName call through ops without testing the pointer.
void Write(ListRiders::Rider, ListRiders::Data) {}
void WriteLink(ListRiders::Rider, ListRiders::Rider) {}
void DeleteLink(ListRiders::Rider, ListRiders::Rider) {}

ListRiders::Rider Desc(ListRiders::Rider r, ListRiders::Rider old) {
  Rider own = Own(r);
  Model M = ModelOf(r);
  if (own == nullptr || M == nullptr) return nullptr;
  Rider res = Own(old) != nullptr ? Own(old) : new RiderDesc();
  res->ops = r->ops;
  res->model = r->model;
  Item e = own->cur;
  if (e->sub == nullptr) {
    SetItem(res, e);
    return res;
  }
  // An empty ring means that the listing has not been read, or that no name matched the mask; in
  // the second case it is read again on the next call, and the rider returned stands on the
  // sentinel with atEnd true.
  if (e->sub->next == e->sub) Fill(M, e);
  SetItem(res, e->sub->next);
  return res;
}

// ---------------------------------------------------------------------------
// Lines of directory lists

void FormatLine(ListGadgets::Frame F, ListRiders::Rider r, ListGadgets::Line L) {
  LONGINT kind = leaf;
  const char* s = LineText(r, kind);
  Display3::StringSize(s, F->font, L->w, L->h, L->dsr);
  Pictures::Picture p = PictOf(kind);
  // A picture of height 16 beside text of height 12 raises the line to 18; one of height 10 leaves
  // it at 12.
  if (kind > 0 && p != nullptr && p->height >= L->h - 1) L->h = Clamp16(p->height + 2);
  // Lines without a picture keep room for the widest one too, so texts of one level line up: level
  // 2, tab size 8 and maxW 16 give 34. DisplayLine must place the text at the same offset.
  L->indent = Clamp16(LONGINT(L->level) * F->tabSize + maxW + 2);
}

void DisplayLine(ListGadgets::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h, ListRiders::Rider r, ListGadgets::Line L) {
  LONGINT kind = leaf;
  const char* s = LineText(r, kind);
  Display3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
  INTEGER c = Clamp16(x + LONGINT(L->level) * F->tabSize);
  if (kind > 0) {
    if (Pictures::Picture p = LinePict(kind, L)) {
      Display3::Pict(M, p, 0, 0, p->width, p->height, c, static_cast<INTEGER>(y + 2), Display::replace);
    }
  }
  Display3::String(M, F->textCol, Clamp16(c + maxW + 2), static_cast<INTEGER>(y + L->dsr), F->font, s,
                   Display::paint);
}

void PrintFormatLine(ListGadgets::Frame F, ListRiders::Rider r, ListGadgets::Line L) {
  LONGINT kind = leaf;
  const char* s = LineText(r, kind);
  Printer3::StringSize(s, F->font, L->w, L->h, L->dsr);
  Pictures::Picture p = PictOf(kind);
  // The rule of FormatLine in printer units: picture sizes and indents are screen pixels and pass
  // through Gadgets::P, while L->h already comes in printer units from Printer3::StringSize.
  if (kind > 0 && p != nullptr && Gadgets::P(p->height) >= L->h - 1) L->h = Gadgets::P(p->height + 2);
  L->indent = Gadgets::P(LONGINT(L->level) * F->tabSize + maxW + 2);
}

void PrintLine(ListGadgets::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w,
               INTEGER h, ListRiders::Rider r, ListGadgets::Line L) {
  LONGINT kind = leaf;
  const char* s = LineText(r, kind);
  Printer3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
  INTEGER c = Clamp16(x + Gadgets::P(LONGINT(L->level) * F->tabSize));
  if (kind > 0) {
    if (Pictures::Picture p = LinePict(kind, L)) {
      Printer3::Pict(M, p, c, Clamp16(y + Gadgets::P(2)), Gadgets::P(p->width), Gadgets::P(p->height),
                     Display::replace);
    }
  }
  Printer3::String(M, F->textCol, Clamp16(c + Gadgets::P(maxW + 2)), static_cast<INTEGER>(y + L->dsr),
                   F->font, s, Display::paint);
}

// ---------------------------------------------------------------------------
// Handlers

void ModelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Model D = AS<Model>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ModelAttr(D, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    C->obj = D;  // models are shared, never copied
  } else if (auto* K = AS<ListRiders::ConnectMsg*>(&M)) {
    Rider r = new RiderDesc();
    r->ops = mMethod;
    r->model = D;
    SetItem(r, D->root->next);
    K->rider = r;
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    // The model's strings precede the base data in the file, so load must keep the same order as
    // store.
    if (F->id == Objects::store) StoreModel(D, *F);
    else if (F->id == Objects::load) LoadModel(D, *F);
    Gadgets::objecthandle(D, M);
  } else {
    Gadgets::objecthandle(D, M);
  }
}

void GadgetHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "Directories.NewDirList");
  } else {
    ListGadgets::FrameHandler(obj, M);
  }
}

void HandleDrv(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    C->obj = obj;
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      Messages::Answer(*A, "Directories.NewDrv");
    } else if (A->id == Objects::set && STREQ(A->name, "Value")) {
      // The drive model's value never changes.
    } else if (StringHandler != nullptr) {
      StringHandler(obj, M);
    }
  } else if (StringHandler != nullptr) {
    StringHandler(obj, M);
  }
}

// ---------------------------------------------------------------------------
// Commands

void New() {
  Model M = new ModelDesc();
  COPY("*", M->mask);
  M->rootDir[0] = 0;
  InitModel(M);
  Objects::NewObj = M;
}

void NewDirList() {
  auto* F = new ListGadgets::FrameDesc();
  ListGadgets::InitFrame(F);
  F->options |= SETOF(ListGadgets::extendSel);
  F->tabSize = 8;
  F->methods = vMethod;
  F->handle = &GadgetHandler;
  Objects::NewObj = F;
}

void NewDrv() { Objects::NewObj = drv; }

namespace {

void WriteName(const char* name, LONGINT, LONGINT, LONGINT, BOOLEAN&) {
  auto* s = new ListRiders::StringDesc();
  COPY(name, s->s);
  R->ops->Write(R, s);
}

// Deletes the items of the rider's ring from where it stands; stops when a
// delete left the rider where it was, as a read-only model does.
void Empty(ListRiders::Rider r) {
  while (!r->atEnd) {
    LONGINT key = r->ops->Key(r), pos = r->ops->Pos(r);
    ListRiders::Data item = r->item;
    r->ops->DeleteLink(nullptr, r);
    // After a real delete the next item may take over the same position, so key and data are
    // compared as well. On a model of this module all three stay alike, and the loop ends after
    // one round.
    if (!r->atEnd && r->ops->Key(r) == key && r->ops->Pos(r) == pos && r->item == item) break;
  }
}

}  // namespace

void Directory() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Char && S.c == Tavlin::OptionChar) {
    Texts::Scan(S);  // the options: none has an effect here
    if (S.class_ == Texts::Name) Texts::Scan(S);
  }
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  char mask[32];
  // S.s is overwritten by the next Scan, so the mask is copied out first.
  COPY(S.s, mask);
  Texts::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Objects::Object obj = Gadgets::FindObj(Gadgets::context, S.s);
  if (obj == nullptr) return;
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  Messages::Send(obj, C);
  if (C.rider == nullptr || C.rider->ops == nullptr) return;
  Empty(C.rider);
  C.rider->ops->Set(C.rider, 0);
  R = C.rider;
  FileDir::Enumerate(mask, false, &WriteName);
  R = nullptr;
  Gadgets::Update(obj);
}

void GetPicts() {
  maxW = 0;
  for (int k = 0; k < nKinds; ++k) {
    drvPicts[k] = AS<Pictures::Picture>(Gadgets::FindPublicObj(pictNames[k]));
    if (drvPicts[k] != nullptr && drvPicts[k]->width > maxW) maxW = drvPicts[k]->width;
  }
}

void Body() {
  if (done) return;
  done = true;
  FileDir::Body();
  Files::Body();
  Input::Body();
  Strings::Body();
  Display::Body();
  Pictures::Body();
  Display3::Body();
  Printer::Body();
  Printer3::Body();
  Objects::Body();
  Attributes::Body();
  Texts::Body();
  Gadgets::Body();
  Tavlin::Body();
  ListRiders::Body();
  ListGadgets::Body();
  for (auto& p : drvPicts) p = nullptr;
  mMethod = new ListRiders::MethodDesc();
  mMethod->Key = &Key;
  mMethod->Seek = &Seek;
  mMethod->Pos = &Pos;
  mMethod->Set = &Set;
  mMethod->Write = &Write;
  mMethod->WriteLink = &WriteLink;
  mMethod->DeleteLink = &DeleteLink;
  mMethod->State = &State;
  mMethod->SetState = &SetState;
  mMethod->Desc = &Desc;
  mMethod->GetStamp = &GetStamp;
  mMethod->SetStamp = &SetStamp;
  // Copying the block keeps the list's own methods except for the four replaced below, and leaves
  // the shared block as it is for plain lists.
  vMethod = new ListGadgets::MethodBlockDesc(*ListGadgets::methods);
  vMethod->FormatLine = &FormatLine;
  vMethod->DisplayLine = &DisplayLine;
  vMethod->PrintFormatLine = &PrintFormatLine;
  vMethod->PrintLine = &PrintLine;
  drv = Gadgets::CreateObject("String");
  if (drv != nullptr) {
    // The original handler is saved before it is replaced, because HandleDrv passes on to it what
    // it does not answer itself.
    StringHandler = drv->handle;
    drv->handle = &HandleDrv;
  }
  GetPicts();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New},
                                   {"NewDirList", &NewDirList},
                                   {"NewDrv", &NewDrv},
                                   {"Directory", &Directory},
                                   {"GetPicts", &GetPicts}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // These commands leave an object in Objects::NewObj. A further generator must be entered here
  // and in Commands.
  static const char* const generators[] = {"New", "NewDirList", "NewDrv"};
  return GeneratorLookup(name, generators);
}

}  // namespace Directories
