/*
 * Turns the IMG, MAP and AREA tags into pictures, click forms and clickable maps in the page text.
 * IMG writes either an object copied out of a library or a placeholder icon that keeps the key of
 * the real picture, and ties it to an entry that travels with the request. An icon's command
 * LoadIMG asks for its picture later, and LoadAllIcons does so for the marked text. MAP puts a
 * named map into one list shared by all pages and notes it in the page's "CurMap" link, where AREA
 * looks for it. A picture knows its map by name until a middle click makes ImgHandle look it up.
 * Body has to run first, as it hands ImgHandle to HTTPDocs0.
 */
#include "hypertext/HTMLImages.hpp"

#include <algorithm>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Bitmaps.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "hypertext/TagSupport.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Strings.hpp"

namespace HTMLImages {

// Head of the list of maps of all pages, newest first, chained through next. MAP reuses an entry
// of the same name, so a name occurs once.
Map maps = nullptr;

namespace {

// Set by the first call of Body, so that later calls do not empty the list of maps.
bool done;

constexpr int altLen = 512, docNameLen = 128, objNameLen = 64, libNameLen = 64, shapeLen = 32;
constexpr int haltNoPicture = 99;
constexpr INTEGER bandColor = 0, textColor = 15, areaColor = 15, emptyColor = Pictavo::frameColor;
constexpr INTEGER stockSide = 32;   // the placeholder picture when the stock one is missing
constexpr LONGINT maxSide = 16384;         // the largest side of a page's picture
constexpr HUGEINT maxPixels = HUGEINT(1) << 26;  // and its largest area
constexpr const char* followCmd = "HyperDocs.FollowLink  % R  #UseMapKey";

using HTMLDocs::Page;
using HTMLDocs::Scanner;
using Messages::Send;

LONGINT BaseKey(Page page) { return page->base != nullptr ? page->base->key : HyperDocs::noKey; }
LONGINT DocKey(Page page) { return page->base != nullptr ? page->base->docKey : HyperDocs::noKey; }

// A new copy of the stock placeholder picture, or an empty picture.
Pictures::Picture StockPicture() {
  Objects::Object model = nullptr;
  Links::GetLink(Gadgets::FindPublicObj("Icons.Picture"), "Model", model);
  if (auto* P = AS<Pictures::Picture>(model)) {
    // A deep copy is needed because DrawAlt may paint straight into the icon's picture; with a
    // shared one the ALT text of one icon would show up in the others.
    Objects::CopyMsg C{};
    C.id = Objects::deep;
    Objects::Stamp(C);
    Send(P, C);
    if (auto* copy = AS<Pictures::Picture>(C.obj)) return copy;
  }
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, stockSide, stockSide, 8);
  Pictures::ReplConst(P, emptyColor, 0, 0, stockSide, stockSide, Display::replace);
  return P;
}

// Makes the icon that stands for a picture not yet loaded and points E and the icon at each other.
// keyAttr says which kind of key is kept, "IMGKey" or "OBJKey"; the caller sets the other one to
// noKey. The handler is set after NewP so that IconHandler stays in force, and "Cmd" makes the
// icon load its own picture.
Icon Placeholder(HTTPDocs0::Entry E, const char* keyAttr, LONGINT key) {
  Pictures::Picture P = StockPicture();
  auto* F = new IconDesc();
  E->obj = F;
  F->entry = E;
  Pictavo::NewP(F, P);
  F->handle = &IconHandler;
  Attributes::SetInt(F, keyAttr, key);
  Attributes::SetString(F, "Cmd", "HTMLImages.LoadIMG");
  return F;
}

// The placeholder's picture at the placeholder's size, the stock picture in
// its middle, and the ALT text on a band across it.
void DrawAlt(Icon F, const char* alt, INTEGER border) {
  const INTEGER W = F->W, H = F->H;
  Pictures::Picture P = F->pict;
  if (P == nullptr || W <= 0 || H <= 0) return;
  // The picture is redrawn only when its size differs from the frame's. The product is formed in
  // HUGEINT because two sides of 16384 already give 268435456 pixels, far above the limit of
  // 67108864.
  if ((P->width != W || P->height != H) && HUGEINT(W) * H <= maxPixels) {
    auto* Q = new Pictures::PictureDesc();
    Pictures::Create(Q, W, H, 8);
    // A picture that did not get the wanted size is dropped before the icon is touched, which then
    // keeps its old one.
    if (Q->width != W || Q->height != H) return;
    Pictures::ReplConst(Q, emptyColor, 0, 0, W, H, Display::replace);
    Pictavo::CopyPalette(P, Q);
    const INTEGER w = std::min(P->width, W), h = std::min(P->height, H);
    // Both pictures are cut or padded evenly around the middle. A 32 by 32 stock picture in a 100
    // by 20 icon gives w 32 and h 20: it is read from 0, 6 and lands at 34, 0.
    Pictures::CopyBlock(P, Q, static_cast<INTEGER>((P->width - w) / 2), static_cast<INTEGER>((P->height - h) / 2), w, h,
                        static_cast<INTEGER>((W - w) / 2), static_cast<INTEGER>((H - h) / 2), Display::replace);
    P = Q;
    Links::SetLink(F, "Model", Q);
  }
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize(alt, Fonts::Default, w, h, d);
  const INTEGER y = static_cast<INTEGER>((H - h) / 2);
  // The band leaves out the border: with W 102 and border 2 it starts at 1 and is 100 wide.
  Pictures::ReplConst(P, bandColor, static_cast<INTEGER>(border / 2), y, static_cast<INTEGER>(W - border),
                      static_cast<INTEGER>(h + 1), Display::replace);
  // Becomes negative for a text wider than the icon, W 100 and w 120 giving -10, so that the text
  // loses the same amount at both ends.
  INTEGER x = static_cast<INTEGER>((W - w) / 2);
  for (const char* s = alt; *s != 0; ++s) {
    INTEGER dx = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, *s, dx, cx, cy, cw, ch, pat);
    // The glyph's own pattern at its place, cut to the picture: a text
    // wider than the placeholder shows what fits of it.
    if (pat != nullptr && cw > 0 && ch > 0)
      Bitmaps::CopyPattern(P->bitmap, textColor, pat, x + cx, y + d + cy, Display::paint);
    x = static_cast<INTEGER>(x + dx);
  }
}

// Brings a number from the page into 0 to 16384 before the cast, so that a huge or negative WIDTH
// cannot wrap around in an INTEGER.
INTEGER Side(LONGINT v) { return static_cast<INTEGER>(std::clamp<LONGINT>(v, 0, maxSide)); }

LONGINT Number(const char* s) {
  LONGINT i = 0;
  Strings::StrToInt(s, i);
  return i;
}

// Asks for the picture of key for the entry E.
void Request(LONGINT& key, HTTPDocs0::Entry E) {
  auto* D = new Documents::DocumentDesc();
  HyperDocs::DocNameByKey(key, D->name, sizeof D->name);
  HTTPDocs0::RequestDoc(D, HTTPDocs0::httpProxy, key, "GET", false, E, nullptr);
}

// Sets a string attribute in an entry's attribute list.
void EntryString(HTTPDocs0::Entry E, const char* name, const char* value) {
  auto* a = new Attributes::StringDesc();
  COPY(value, a->value);
  Attributes::InsertAttr(E->attrs, name, a);
}

void EntryBool(HTTPDocs0::Entry E, const char* name, BOOLEAN value) {
  auto* a = new Attributes::BoolDesc();
  a->value = value;
  Attributes::InsertAttr(E->attrs, name, a);
}

// The form of T whose objects hold node; nullptr when none does.
HTMLDocs::Form FormOf(Texts::Text T, HTTPDocs0::ObjList node) {
  if (T == nullptr || node == nullptr) return nullptr;
  // A node has no pointer back to its form, so every form in the text is searched for it.
  // StoreEntry needs the form because that is an object it can write a reference to.
  Texts::Finder Fd;
  Texts::OpenFinder(Fd, T, 0);
  Objects::Object o = nullptr;
  Texts::FindObj(Fd, o);
  while (o != nullptr) {
    if (auto* form = AS<HTMLDocs::Form>(o))
      for (HTTPDocs0::ObjList l = form->objs; l != nullptr; l = l->next)
        if (l == node) return form;
    Texts::FindObj(Fd, o);
  }
  return nullptr;
}

// The map of a picture: the one its "UseMap" link holds, else the one its
// "UseMap" attribute names, which it then links.
Map GetMap(Pictavo::Frame F) {
  if (Links::Link l = Links::FindLink("UseMap", F->link)) {
    if (auto* m = AS<Map>(l->obj)) return m;
  }
  // The name is looked up at the click and not when the tag is read, since the MAP may stand after
  // the picture in the page. A name not found leaves no link behind, so the next click tries
  // again.
  char name[mapNameLen];
  Attributes::GetString(F, "UseMap", name);
  if (name[0] == 0) return nullptr;
  Map m = FindMap(name);
  if (m == nullptr) return nullptr;
  auto* l = new Links::LinkDesc();
  l->obj = m;
  Links::InsertLink(F->link, "UseMap", l);
  return m;
}

void Invert(Display3::Mask R, Pictavo::Frame F, Area a, INTEGER x, INTEGER y) {
  auto* r = AS<RectArea>(a);
  if (r == nullptr) return;
  // Areas count y downwards from the top, the screen counts upwards. With the frame at y 100 and H
  // 50, rows 0 to 9 of the picture become 140 to 149: the lower edge is 100 + 50 - 1 - 9 and the
  // height is 9 - 0 + 1. Inverting the same area twice restores it.
  Display3::ReplConst(R, areaColor, static_cast<INTEGER>(x + r->x), static_cast<INTEGER>(y + F->H - 1 - r->y2),
                      static_cast<INTEGER>(r->x2 - r->x + 1), static_cast<INTEGER>(r->y2 - r->y + 1), Display::invert);
}

// Leaves the key of the area in "UseMapKey" before running the command, whose text names that
// attribute. The picture's former "Cmd" is overwritten, and M.res 0 marks the mouse event as
// handled.
void Follow(Pictavo::Frame F, Area a, Tavlin::InputMsg& M) {
  Attributes::SetString(F, "Cmd", followCmd);
  Attributes::SetInt(F, "UseMapKey", a->key);
  Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
  M.res = 0;
}

// Where the mouse is, in picture coordinates from the top left corner.
void PointOf(Pictavo::Frame F, INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER& px, INTEGER& py) {
  // The reverse of the mapping in Invert: with y 100 and H 50 a mouse at Y 149 is on row 0 and one
  // at Y 100 on row 49.
  px = static_cast<INTEGER>(X - x);
  py = static_cast<INTEGER>(y + F->H - Y - 1);
}

// Keeps a placeholder read from data within the bounds of pictures.
void Bound(Icon F) {
  F->W = Side(F->W);
  F->H = Side(F->H);
  // Sides that are fine alone can still be too large together: 16384 by 16384 keeps its width and
  // gets the height 67108864 / 16384 = 4096.
  if (HUGEINT(F->W) * F->H > maxPixels) F->H = static_cast<INTEGER>(maxPixels / std::max<INTEGER>(F->W, 1));
}

HTTPDocs0::Entry EntryOf(Icon F) {
  if (F->entry == nullptr) F->entry = new HTTPDocs0::EntryDesc();
  return F->entry;
}

// Loads the picture of placeholder F at pos of T.
void LoadIcon(Icon F, Texts::Text T, LONGINT pos, HyperDocs::Node node, LONGINT key) {
  // The entry is pointed at this icon and its present place again, because copies of an icon share
  // one entry and the text may have changed since the entry was filled. Without a node the entry
  // keeps the page it had.
  HTTPDocs0::Entry E = EntryOf(F);
  E->obj = F;
  E->pos = pos;
  if (node != nullptr) E->page = node->key;
  E->text = T;
  E->key = key;
  Request(key, E);
}

}  // namespace

// ---------------------------------------------------------------------------
// The IMG tag

void IMG(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  // Cleared for the end tag and for a picture without ALIGN too, so that the left alignment of an
  // earlier picture does not last.
  page->leftImage = false;
  if (!on) return;
  char alt[altLen] = {}, mapName[mapNameLen] = {};
  LONGINT width = 0, height = 0, border = 0, key = HyperDocs::noKey;
  bool locked = true, ismap = false;
  auto* E = new HTTPDocs0::EntryDesc();
  Documents::Document D = nullptr;
  Icon icon = nullptr;
  char attr[HTMLDocs::attrNameLen];
  while (HTMLDocs::NextAttr(S, attr)) {
    const char* v = S.value;
    if (STREQ(attr, "SRC")) {
      // An OBJECT read before it wins: SRC is then skipped and key stays noKey.
      if (D != nullptr || icon != nullptr) continue;
      key = HyperDocs::BuildKey(page->base, v);
      // The buffered text has to go into the page first, since E->pos is taken from the text's
      // length and must be the place where the picture will be written.
      Texts::Append(page->text, page->W.buf);
      locked = true;
      E->node = nullptr;
      E->attrs = nullptr;
      E->page = DocKey(page);
      E->text = page->text;
      E->key = HyperDocs::noKey;
      E->pos = page->text->len;
    } else if (STREQ(attr, "OBJECT")) {
      if (HTMLDocs::imgs) {
        D = new Documents::DocumentDesc();
        D->dsc = AS<Display::Frame>(FetchObj(page, S));
        locked = false;
      } else if (icon == nullptr) {
        icon = Placeholder(E, "OBJKey", HyperDocs::BuildKey(page->base, v));
        Attributes::SetInt(icon, "IMGKey", HyperDocs::noKey);
      }
    } else if (STREQ(attr, "ALIGN")) {
      page->leftImage = Strings::CAPPrefix("L", v);
    } else if (STREQ(attr, "WIDTH")) {
      width = Number(v);
    } else if (STREQ(attr, "HEIGHT")) {
      height = Number(v);
    } else if (STREQ(attr, "ISMAP")) {
      ismap = true;
      if (v[0] != 0) COPY(v, mapName);
    } else if (STREQ(attr, "ALT")) {
      if (v[0] != 0) COPY(v, alt);
    } else if (STREQ(attr, "BORDER")) {
      border = v[0] != 0 ? Number(v) : 1;
    } else if (STREQ(attr, "USEMAP")) {
      // The map is stored under its bare name, "#nav" as "nav", which is how MAP enters it and
      // FindMap compares it.
      EntryString(E, "UseMap", v[0] == '#' ? v + 1 : v);
    }
  }
  Display::Frame picture = nullptr;
  bool fetched = false;
  // A fetched object is preferred; failing that, a SRC gives a placeholder, with its request sent
  // at once only if pictures are switched on. With no SRC an OBJECT alone can still supply the
  // picture or its icon, and if there is nothing to show the ALT text is written as plain text.
  if (key != HyperDocs::noKey) {
    if (D != nullptr && D->dsc != nullptr) {
      picture = D->dsc;
      fetched = true;
    } else {
      if (HTMLDocs::imgs) Request(key, E);
      icon = Placeholder(E, "IMGKey", key);
      Attributes::SetInt(icon, "OBJKey", HyperDocs::noKey);
    }
  }
  if (picture == nullptr) {
    if (D != nullptr && D->dsc != nullptr) {
      picture = D->dsc;
      fetched = true;
    } else if (icon != nullptr) {
      picture = icon;
    } else {
      Texts::WriteString(page->W, alt);
      HTMLDocs::WriteSpace(page);
      return;
    }
  }
  HTMLDocs::WriteObj(page, picture);
  if (ismap) {
    // A picture with ISMAP gets a form of its own, written behind it in the text. Its "@ACTION"
    // object holds the key to submit to: that of the enclosing anchor, or the page's own outside
    // an anchor.
    HTMLDocs::NewForm();
    auto* form = AS<HTMLDocs::Form>(Objects::NewObj);
    HTMLDocs::WriteObj(page, form);
    if (Objects::Object action = Gadgets::CreateObject("BasicGadgets.NewInteger")) {
      Attributes::SetInt(action, "Value", page->anchor != nullptr ? page->linkKey : BaseKey(page));
      HTMLDocs::AddFormObj(page, form, action, "@ACTION", false, false);
    }
    EntryString(E, "Query", "ISMAP");
    EntryString(E, "Method", "GET");
    EntryString(E, "Cmd", "HTMLDocs.SubmitQuery");
    Attributes::SetString(picture, "Query", "ISMAP");
    Attributes::SetString(picture, "Method", "GET");
    // A placeholder must keep the LoadIMG command it was made with, or it could no longer be
    // loaded by a click. The entry carries the submit command in its place; the same holds for
    // "HTMLDocs.ExecNext" below.
    if (fetched) Attributes::SetString(picture, "Cmd", "HTMLDocs.SubmitQuery");
    HTMLDocs::AddFormObj(page, form, picture, mapName, false, false);
    // The picture was the last object added to the form, so its node is looked for at the end of
    // the list.
    HTTPDocs0::ObjList last = form->objs;
    while (last != nullptr && last->next != nullptr) last = last->next;
    E->node = last;
  } else if (page->anchor != nullptr) {
    EntryString(E, "Cmd", "HTMLDocs.ExecNext");
    if (fetched) Attributes::SetString(picture, "Cmd", "HTMLDocs.ExecNext");
  }
  EntryBool(E, "Locked", locked);
  EntryBool(E, "Border", border > 0);
  Attributes::SetBool(picture, "Border", border > 0);
  const INTEGER b = Side(border);
  // The border is added once to each given side: WIDTH 100 with BORDER 2 makes 102. A size that is
  // missing, zero or negative leaves the frame as it is.
  if (width > 0) picture->W = Side(b + width);
  if (height > 0) picture->H = Side(height + b);
  // Has to come before DrawAlt, which creates a picture of the icon's size.
  if (picture == icon) Bound(icon);
  if (picture == icon && alt[0] != 0) {
    DrawAlt(icon, alt, b);
    icon->handle = &IconHandler;
  }
  Attributes::SetBool(picture, "Locked", true);
  HTMLDocs::WriteSpace(page);
}

// ---------------------------------------------------------------------------
// Placeholders

void NewIcon() {
  auto* F = new IconDesc();
  F->handle = &IconHandler;
  Objects::NewObj = F;
}

void CopyIcon(Objects::CopyMsg& M, Icon from, Icon to) {
  Pictavo::Copy(M, from, to);
  to->handle = &IconHandler;
  // The entry is shared and not copied; LoadIcon sets its object anew before each request.
  to->entry = from->entry;
}

// Writes a flag for a missing entry, then attributes, text, position and form, the order in which
// LoadEntry reads them. The node itself is not written, only the form that holds it.
void StoreEntry(Icon F, Files::Rider& R, HTTPDocs0::Entry e) {
  Files::WriteBool(R, e == nullptr);
  if (e == nullptr) return;
  Attributes::StoreAttributes(R, e->attrs);
  Gadgets::WriteRef(R, F->lib, e->text);
  Files::WriteLInt(R, e->pos);
  Gadgets::WriteRef(R, F->lib, FormOf(e->text, e->node));
}

void LoadEntry(Icon F, Files::Rider& R, HTTPDocs0::Entry& e, LONGINT end) {
  e = nullptr;
  BOOLEAN none = true;
  Files::ReadBool(R, none);
  // The entry is read only while data of this object is left; otherwise e stays null and EntryOf
  // makes a new one when needed.
  if (none || R.eof || Files::Pos(R) >= end) return;
  e = new HTTPDocs0::EntryDesc();
  e->obj = F;
  Attributes::LoadAttributes(R, e->attrs);
  Objects::Object text = nullptr;
  Gadgets::ReadRef(R, F->lib, text);
  e->text = AS<Texts::Text>(text);
  LONGINT pos = 0;
  Files::ReadLInt(R, pos);
  e->pos = pos < 0 ? HTTPDocs0::backgroundPos : pos;
  Objects::Object form = nullptr;
  if (!R.eof && Files::Pos(R) < end) Gadgets::ReadRef(R, F->lib, form);
  if (auto* fm = AS<HTMLDocs::Form>(form))
    for (HTTPDocs0::ObjList l = fm->objs; l != nullptr; l = l->next)
      if (l->obj == F) e->node = l;
}

void IconHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Icon>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) Messages::Answer(*A, "HTMLImages.NewIcon");
    else Pictavo::Handle(F, M);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // Taken before Pictavo::Handle moves the rider. The icon's own data follow that of the frame,
    // and end keeps the reading of them within this object.
    const LONGINT end = Files::Pos(Fi->R) + Fi->len;
    Pictavo::Handle(F, M);
    if (Fi->id == Objects::store) {
      LONGINT img = HyperDocs::noKey, obj = HyperDocs::noKey;
      HyperDocs::IntAttr(F, "IMGKey", img);
      HyperDocs::IntAttr(F, "OBJKey", obj);
      HyperDocs::StoreLink(Fi->R, img);
      HyperDocs::StoreLink(Fi->R, obj);
      StoreEntry(F, Fi->R, F->entry);
    } else if (Fi->id == Objects::load) {
      LONGINT img = HyperDocs::noKey, obj = HyperDocs::noKey;
      HyperDocs::LoadLink(Fi->R, img, end);
      HyperDocs::LoadLink(Fi->R, obj, end);
      Attributes::SetInt(F, "IMGKey", img);
      Attributes::SetInt(F, "OBJKey", obj);
      LoadEntry(F, Fi->R, F->entry, end);
      // Width and height come from the data just read and may be anything.
      Bound(F);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<IconDesc>(F, *C, [&](IconDesc* copy) { CopyIcon(*C, F, copy); });
  } else {
    Pictavo::Handle(F, M);
  }
}

void LocalName(const char* path, char* name, int cap) {
  int last = -1;
  for (int i = 0; path[i] != 0; ++i)
    if (path[i] == '/') last = i;
  COPY(path + last + 1, name, cap);
}

namespace {

bool Empty(Objects::Library L) { return L == nullptr || L->maxref <= 0; }

}  // namespace

Objects::Object FetchObj(Page page, Scanner& S) {
  char objName[objNameLen], address[HTMLDocs::valueLen];
  // The value names an object in a library: "pics/Icons.Home" splits into the object "Home" and
  // the library address "pics/Icons.Lib". Further down the two are joined again as "Icons.Home"
  // for the lookup.
  Strings::GetSuffix(S.value, objName);
  COPY(S.value, address);
  Strings::ChangeSuffix(address, "Lib");
  const LONGINT key = HyperDocs::BuildKey(page->base, address);
  HyperDocs::LinkScheme scheme = HyperDocs::LinkSchemeByKey(key);
  if (scheme == nullptr) return nullptr;
  const bool local = STREQ(scheme->prefix, "file");
  // What came over the network stays there: such a page fetches no local
  // library.
  if (local && !page->local) return nullptr;
  char lib[libNameLen];
  if (local) LocalName(address, lib, sizeof lib);
  else Files::PlainName(address, lib);  // a name made from an address: a plain file name
  if (lib[0] == 0) return nullptr;
  if (Empty(Objects::ThisLibrary(lib))) {
    Objects::FreeLibrary(lib);
    if (!local) {
      // The fetched library takes a plain name of the current directory; one
      // of that name anywhere, the program's own included, is never replaced.
      Files::File f = Files::New(lib);
      if (f == nullptr) return nullptr;
      HyperDocs::FetchMsg M{};
      M.key = key;
      // Preset to a failure, so that a scheme which does not answer the message counts as one. The
      // file is registered under its name only after a result of 0, which keeps a broken transfer
      // out of the directory.
      M.res = -1;
      Files::Set(M.R, f, 0);
      Send(scheme, M);
      if (M.res != 0) return nullptr;
      Files::Register(f);
      Files::Close(f);
    }
  }
  char name[libNameLen + objNameLen];
  COPY(lib, name);
  Strings::ChangeSuffix(name, objName);
  Objects::Object pub = Gadgets::FindPublicObj(name);
  if (pub == nullptr) return nullptr;
  Objects::CopyMsg C{};
  // The page gets its own copy, so that sizes and attributes set by IMG do not change the
  // library's public object.
  C.id = Objects::deep;
  Objects::Stamp(C);
  Send(pub, C);
  return C.obj;
}

void LoadIMG() {
  Texts::Text T = HTMLDocs::GetText(Gadgets::context);
  HyperDocs::Node node = HyperDocs::NodeByDoc(Desktops::CurDoc(Gadgets::context));
  Objects::Object me = Gadgets::executorObj;
  if (T == nullptr || me == nullptr) return;
  Texts::Finder Fd;
  Texts::OpenFinder(Fd, T, 0);
  LONGINT pos = Fd.pos;
  Objects::Object o = nullptr;
  Texts::FindObj(Fd, o);
  while (o != nullptr && o != me) {
    // The finder's position is noted before the step, so that pos belongs to the object which the
    // following FindObj returns. LoadAllIcons keeps to the same order.
    pos = Fd.pos;
    Texts::FindObj(Fd, o);
  }
  if (o == nullptr) return;
  LONGINT key = HyperDocs::noKey;
  HyperDocs::IntAttr(me, "IMGKey", key);
  if (key == HyperDocs::noKey) {
    HALT(haltNoPicture);
    return;
  }
  if (auto* F = AS<Icon>(me)) LoadIcon(F, T, pos, node, key);
}

void LoadAllIcons() {
  Texts::Text T = Tavlin::MarkedText();
  if (T == nullptr) return;
  HyperDocs::Node node = HyperDocs::NodeByDoc(Documents::MarkedDoc());
  Texts::Finder Fd;
  Texts::OpenFinder(Fd, T, 0);
  LONGINT pos = Fd.pos;
  Objects::Object o = nullptr;
  Texts::FindObj(Fd, o);
  while (o != nullptr) {
    auto* F = AS<Icon>(o);
    if (F != nullptr && F->handle == &IconHandler) {
      LONGINT key = HyperDocs::noKey;
      if (Attributes::FindAttr("IMGKey", F->attr) != nullptr) {
        HyperDocs::IntAttr(F, "IMGKey", key);
        // A key of noKey, as on an icon made for an OBJECT alone, is passed over so that the other
        // icons still load.
        if (key != HyperDocs::noKey) LoadIcon(F, T, pos, node, key);
      } else if (Attributes::FindAttr("OBJKey", F->attr) != nullptr) {
        HyperDocs::IntAttr(F, "OBJKey", key);
        if (key != HyperDocs::noKey) HALT(haltNoPicture);
      } else {
        HALT(haltNoPicture);
      }
    }
    pos = Fd.pos;
    Texts::FindObj(Fd, o);
  }
}

void ImgHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Pictavo::Frame>(obj);
  if (F == nullptr) return;
  auto* I = AS<Tavlin::InputMsg*>(&M);
  // Only tracking inside the active area of this frame is treated here. A middle click goes to the
  // map, and a mouse without keys gets the hand if the picture has a command. Whatever is not
  // handled falls through to Pictavo::Handle.
  if (I != nullptr && (I->F == nullptr || I->F == F) && I->id == Tavlin::track && Gadgets::InActiveArea(F, *I)) {
    if (I->keys == SETOF(Input::middle)) {
      if (Map m = GetMap(F)) {
        const INTEGER x = static_cast<INTEGER>(I->x + F->X), y = static_cast<INTEGER>(I->y + F->Y);
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, I->dlink, R);
        if (EditArea(m, F, R, *I, x, y)) return;
      }
    } else if (I->keys == 0) {
      char cmd[HTMLDocs::valueLen] = {};
      Attributes::GetString(F, "Cmd", cmd);
      if (cmd[0] != 0) {
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, I->X, I->Y);
        I->res = 0;
        return;
      }
    }
  }
  Pictavo::Handle(F, M);
}

// ---------------------------------------------------------------------------
// Maps

void NewMap() {
  auto* m = new MapDesc();
  InitMap(m);
  Objects::NewObj = m;
}

void InitMap(Map m) {
  m->handle = &HandleMap;
  m->name[0] = 0;
  m->areas = nullptr;
  m->next = nullptr;
}

void HandleMap(Objects::Object obj, Objects::ObjMsg& M) {
  auto* m = AS<Map>(obj);
  if (m == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      Messages::Answer(*A, "HTMLImages.NewMap");
      return;
    }
    if (A->id == Objects::get && STREQ(A->name, "MapName")) {
      Messages::Answer(*A, m->name);
      return;
    }
    if (A->id == Objects::enum_) {
      Gadgets::objecthandle(m, M);
      A->Enum("MapName");
      return;
    }
  }
  Gadgets::objecthandle(m, M);
}

Map FindMap(const char* name) {
  for (Map m = maps; m != nullptr; m = m->next)
    if (STREQ(m->name, name)) return m;
  return nullptr;
}

// Finds the rectangle holding a point, with all four edges included. Plain areas, made for the
// shape DEFAULT, have no bounds and are skipped; EditArea deals with them.
Area FindArea(Map m, INTEGER px, INTEGER py) {
  for (Area a = m != nullptr ? m->areas : nullptr; a != nullptr; a = a->next) {
    auto* r = AS<RectArea>(a);
    if (r != nullptr && r->x <= px && px <= r->x2 && r->y <= py && py <= r->y2) return a;
  }
  return nullptr;
}

BOOLEAN EditArea(Map m, Pictavo::Frame F, Display3::Mask R, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  INTEGER px = 0, py = 0;
  PointOf(F, M.X, M.Y, x, y, px, py);
  Area cur = FindArea(m, px, py);
  if (cur == nullptr) return false;
  Invert(R, F, cur, x, y);
  // Collects every key pressed until release, so that a second key cancels the click: middle
  // followed by left no longer equals middle alone, and nothing is followed.
  SET keysum = M.keys, keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  do {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    keysum |= keys;
    PointOf(F, X, Y, x, y, px, py);
    // While the mouse stays in one area nothing is redrawn. In this loop continue still tests
    // keys, so a release there ends it.
    if (cur != nullptr && FindArea(m, px, py) == cur) continue;
    if (cur != nullptr) Invert(R, F, cur, x, y);
    cur = FindArea(m, px, py);
    if (cur != nullptr) Invert(R, F, cur, x, y);
  } while (keys != 0);
  if (cur != nullptr) {
    // Takes the highlight away before the command runs, which may replace the page.
    Invert(R, F, cur, x, y);
    if (keysum == SETOF(Input::middle)) {
      Follow(F, cur, M);
      return true;
    }
  } else if (keysum == SETOF(Input::middle)) {
    // Released outside all rectangles: the first area that is not a rectangle, the default one, is
    // followed.
    for (Area a = m->areas; a != nullptr; a = a->next)
      if (!IS<RectAreaDesc>(*a)) {
        Follow(F, a, M);
        return true;
      }
  }
  // Clears the key of an earlier click, so that the picture's command does not find an old area's
  // link.
  Attributes::SetInt(F, "UseMapKey", HyperDocs::noKey);
  return false;
}

void InitMaps(Page page) { Links::SetLink(page, "CurMap", nullptr); }

void Dummy(Page) {}

void MAP(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  Map result = nullptr;
  if (on) {
    char attr[HTMLDocs::attrNameLen];
    while (HTMLDocs::NextAttr(S, attr)) {
      if (!STREQ(attr, "NAME")) continue;
      char name[mapNameLen];
      COPY(S.value, name);
      if (Map old = FindMap(name)) {
        // Reading a page again would otherwise add its areas a second time. The map object itself
        // is kept, because pictures may already hold it in their "UseMap" link.
        old->areas = nullptr;
        result = old;
      } else {
        NewMap();
        auto* m = AS<Map>(Objects::NewObj);
        COPY(name, m->name);
        m->next = maps;
        maps = m;
        result = m;
      }
    }
  }
  // An end tag, or a MAP without NAME, stores null here, and an AREA that follows is then only
  // logged.
  Links::SetLink(page, "CurMap", result);
}

namespace {

// The next number of s from pos; pos moves past it and the one character
// after it.
INTEGER Coord(const char* s, INTEGER& pos) {
  LONGINT v = 0;
  Strings::StrToIntPos(s, v, pos);
  if (s[pos] != 0) ++pos;
  // Keeps a coordinate within the range of an INTEGER, so that 40000 becomes 32767 and not a
  // negative number.
  return static_cast<INTEGER>(std::clamp<LONGINT>(v, -32768, 32767));
}

}  // namespace

void AREA(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  Objects::Object cur = nullptr;
  Links::GetLink(page, "CurMap", cur);
  auto* m = AS<Map>(cur);
  if (m == nullptr) {
    TagSupport::Log("not within a map");
    return;
  }
  Area area = nullptr;
  char attr[HTMLDocs::attrNameLen];
  while (HTMLDocs::NextAttr(S, attr)) {
    if (STREQ(attr, "SHAPE")) {
      char shape[shapeLen];
      Strings::Upper(S.value, shape);
      if (STREQ(shape, "RECT")) area = new RectAreaDesc();
      else if (STREQ(shape, "DEFAULT")) area = new AreaDesc();
      else TagSupport::Log("AREA ", shape, " not implemented");
    } else if (STREQ(attr, "COORDS") && area != nullptr) {
      INTEGER pos = 0;
      area->x = Coord(S.value, pos);
      area->y = Coord(S.value, pos);
      // Only a rectangle has a second corner. "10,20,50,40" gives x 10, y 20, x2 50 and y2 40,
      // which is 41 by 21 points as the edges count.
      if (auto* r = AS<RectArea>(area)) {
        r->x2 = Coord(S.value, pos);
        r->y2 = Coord(S.value, pos);
      }
    } else if (STREQ(attr, "HREF") && area != nullptr) {
      area->key = HyperDocs::BuildKey(page->base, S.value);
    }
  }
  if (area != nullptr) {
    area->next = m->areas;
    m->areas = area;
  }
}

void NewIMG() { TagSupport::Leave(&IMG, &Dummy, &Dummy); }
void NewMAP() { TagSupport::Leave(&MAP, &InitMaps, &InitMaps); }
void NewAREA() { TagSupport::Leave(&AREA, &Dummy, &Dummy); }

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here from one of them
  // returns at once.
  done = true;
  HTMLDocs::Body();
  HTTPDocs0::Body();
  Pictavo::Body();
  Pictures::Body();
  Desktops::Body();
  maps = nullptr;
  HTTPDocs0::ImgHandle = &ImgHandle;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewMap", &NewMap},   {"LoadIMG", &LoadIMG}, {"LoadAllIcons", &LoadAllIcons},
                                   {"NewIcon", &NewIcon}, {"NewMAP", &NewMAP},   {"NewAREA", &NewAREA},
                                   {"NewIMG", &NewIMG}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewIcon", "NewMap"};
  return GeneratorLookup(name, generators);
}

}  // namespace HTMLImages
