/*
 * Turns the form tags of a page into gadgets while the page is being scanned. The start tag of
 * FORM creates the form object and hangs it on the page as the link "CurForm"; INPUT, SELECT and
 * TEXTAREA fetch it from there, so they build nothing outside an open form. Each control gets its
 * attributes first and is then passed to HTMLDocs::AddFormObj, which takes its name and whether to
 * remember its value and write it into the page. SELECT and TEXTAREA also drive the scanner
 * through the content after their tag and hand it back inside the tag that ended that content.
 */
#include "hypertext/HTMLForms.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "kernel/Fonts.hpp"
#include "hypertext/TagSupport.hpp"
#include "kernel/Messages.hpp"
#include "stdgadgets/Lists.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Strings.hpp"

namespace HTMLForms {

namespace {

// Set by the first call of Body, so later calls return at once.
bool done;

// Buffer sizes, each including the final zero. INPUT cuts a NAME to 31 characters, while SELECT
// and TEXTAREA keep up to 511, which is all that a TagAttrDesc value can hold.
constexpr int typeLen = 32, nameLen = 32, longNameLen = 512, valueLen = 512, methodLen = 64;
constexpr int cmdLen = 512, optionLen = 64, refLen = 8;

using HTMLDocs::Page;
using HTMLDocs::Scanner;
using HTMLDocs::TagAttr;

// The form of the open FORM element; logs when there is none.
HTMLDocs::Form CurForm(Page page) {
  // The link on the page is the one thing that carries the open form from tag to tag; it is null
  // before FORM and after its end tag, and the cast then gives null as well.
  Objects::Object f = nullptr;
  Links::GetLink(page, "CurForm", f);
  auto* form = AS<HTMLDocs::Form>(f);
  if (form == nullptr) TagSupport::Log("not within a form");
  return form;
}

// The value of attribute name of attrs, cut to cap - 1; empty when missing.
bool AttrValue(TagAttr attrs, const char* name, char* s, int cap) {
  // The result tells an attribute given as empty from one that is missing, although s is empty in
  // both cases. Callers that ignore the result can still rely on s being set.
  TagAttr a = HTMLDocs::FindAttr(attrs, name);
  if (a == nullptr) {
    s[0] = 0;
    return false;
  }
  COPY(a->value, s, cap);
  return true;
}

// The calls here test for the attribute first, so their default of 0 is not taken.
LONGINT IntValue(TagAttr attrs, const char* name, LONGINT otherwise) {
  TagAttr a = HTMLDocs::FindAttr(attrs, name);
  if (a == nullptr) return otherwise;
  LONGINT i = 0;
  Strings::StrToInt(a->value, i);
  return i;
}

// Grows a frame and does not shrink it: a frame 100 wide stays at 100 for w = 60, and w = 40000 is
// held at 32767, the largest INTEGER. Passing 0 for one side leaves that side as it is.
void Widen(Objects::Object obj, LONGINT w, LONGINT h) {
  auto* F = AS<Display::Frame>(obj);
  if (F == nullptr) return;
  F->W = static_cast<INTEGER>(std::clamp<LONGINT>(std::max<LONGINT>(F->W, w), 0, 0x7FFF));
  F->H = static_cast<INTEGER>(std::clamp<LONGINT>(std::max<LONGINT>(F->H, h), 0, 0x7FFF));
}

// Unlike Widen, this sets the size outright, so it comes before any Widen on the same gadget.
void Resize(Objects::Object obj, INTEGER w, INTEGER h) {
  if (auto* F = AS<Display::Frame>(obj)) {
    F->W = w;
    F->H = h;
  }
}

// A text or password field: its value, its limit when MAXLENGTH is given and
// its width from SIZE.
Objects::Object Field(const char* gen, TagAttr attrs, const char* value) {
  Objects::Object f = Gadgets::CreateObject(gen);
  if (f == nullptr) return nullptr;
  Attributes::SetString(f, "Value", value);
  if (HTMLDocs::FindAttr(attrs, "MAXLENGTH") != nullptr) Attributes::SetInt(f, "MaxLen", IntValue(attrs, "MAXLENGTH", 0));
  // SIZE counts characters, so it is multiplied by charW. A small SIZE leaves the gadget at the
  // width it was created with.
  if (HTMLDocs::FindAttr(attrs, "SIZE") != nullptr) Widen(f, static_cast<HUGEINT>(charW) * IntValue(attrs, "SIZE", 0), 0);
  return f;
}

Objects::Object Model(const char* gen) { return Gadgets::CreateObject(gen); }

// The model of a gadget, or none.
Objects::Object ModelOf(Objects::Object obj) {
  auto* F = AS<Gadgets::Frame>(obj);
  return F != nullptr ? F->obj : nullptr;
}

// Links the model by a message instead of storing it in the obj field, so that the gadget's own
// handler carries out the change.
void SetModel(Objects::Object obj, Objects::Object model) {
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = model;
  L.res = -1;
  Messages::Send(obj, L);
}

// Buttons of one name share an integer model, and each has its own SetVal: the first gets 0, the
// next 1, then 2. A new button takes the SetVal of the object that FindFormObj returns plus one,
// so distinct numbers depend on getting the button added last.
void Radio(Page page, HTMLDocs::Form form, TagAttr attrs, const char* name, const char* value) {
  Objects::Object box = Gadgets::CreateObject("BasicGadgets.NewCheckBox");
  if (box == nullptr) return;
  Attributes::SetString(box, "YesVal", value);
  // A radio button joins the group of the check boxes of its name; any other
  // object of that name starts a group of its own.
  Objects::Object other = name[0] != 0 ? HTMLDocs::FindFormObj(form, name) : nullptr;
  Objects::Object model = ModelOf(other);
  if (other != nullptr && model != nullptr && HTMLDocs::HasA(other, "SetVal") && HTMLDocs::HasA(other, "YesVal")) {
    LONGINT setVal = 0;
    Attributes::GetInt(other, "SetVal", setVal);
    SetModel(box, model);
    Attributes::SetInt(box, "SetVal", setVal + 1);
  } else {
    model = Model("BasicGadgets.NewInteger");
    if (model == nullptr) return;
    // SetVal starts at 0, so -1 matches no button and the group begins with nothing chosen.
    Attributes::SetInt(model, "Value", -1);
    SetModel(box, model);
    Attributes::SetInt(box, "SetVal", 0);
    // The state of the group lives in the model, so the model is remembered, without a name and
    // unwritten, while the boxes carry the name and are not remembered.
    HTMLDocs::AddFormObj(page, form, model, "", true, false);
  }
  if (HTMLDocs::FindAttr(attrs, "CHECKED") != nullptr) {
    Attributes::SetBool(box, "Value", true);
    // The model was added before this button was checked, so its value has to be remembered again
    // or the page's own choice would be missed.
    HTMLDocs::RememberValue(model);
  }
  HTMLDocs::AddFormObj(page, form, box, name, false, true);
}

// Serves SUBMIT and IMAGE alike; RESET leaves early, as it needs neither a method nor a query.
// Names beginning with @ stand for objects of the form that the page did not name.
void Button(Page page, HTMLDocs::Form form, TagAttr attrs, const char* type, const char* name,
            const char* value) {
  Objects::Object b = Gadgets::CreateObject("BasicGadgets.NewButton");
  if (b == nullptr) return;
  if (STREQ(type, "RESET")) {
    Attributes::SetString(b, "Cmd", "HTMLDocs.Reset");
    GetButCap(attrs, b, value[0] != 0 ? value : "Reset");
    HTMLDocs::AddFormObj(page, form, b, "@RESET", false, true);
    return;
  }
  // A command of the page's own runs only for a page from a local file.
  char cmd[cmdLen];
  if (!page->local || !AttrValue(attrs, "CMD", cmd, sizeof cmd)) COPY("HTMLDocs.SubmitQuery", cmd);
  Attributes::SetString(b, "Cmd", cmd);
  Attributes::SetString(b, "Query", "FORM");
  char method[methodLen];
  method[0] = 0;
  // The method is copied into the button once, here, so FORM has to add "@METHOD" before the
  // controls are built, which it does while handling its start tag.
  if (Objects::Object m = HTMLDocs::FindFormObj(form, "@METHOD")) Attributes::GetString(m, "Value", method);
  Attributes::SetString(b, "Method", method);
  // A submit value belongs to a name, so a button without NAME gets none, and VALUE then serves as
  // its caption alone.
  if (value[0] != 0 && name[0] != 0) Attributes::SetString(b, "SubmitVal", value);
  GetButCap(attrs, b, value[0] != 0 ? value : "Submit");
  HTMLDocs::AddFormObj(page, form, b, name[0] != 0 ? name : "@SUBMIT", false, true);
}

LONGREAL RealValue(TagAttr attrs, const char* name, LONGREAL otherwise) {
  TagAttr a = HTMLDocs::FindAttr(attrs, name);
  if (a == nullptr) return otherwise;
  LONGREAL x = 0;
  Strings::StrToReal(a->value, x);
  return x;
}

// A slider: its range and value (whole numbers, as sliders keep them) and a
// width from the range.
void Range(Page page, HTMLDocs::Form form, TagAttr attrs, const char* name, const char* value) {
  Objects::Object s = Gadgets::CreateObject("BasicGadgets.NewSlider");
  if (s == nullptr) return;
  LONGINT lo = 0, hi = 0;
  // The slider's own limits are read before they are overwritten, as they stand in for a missing
  // MIN or MAX.
  Attributes::GetInt(s, "Min", lo);
  Attributes::GetInt(s, "Max", hi);
  const LONGREAL min = RealValue(attrs, "MIN", lo), max = RealValue(attrs, "MAX", hi);
  // Without VALUE the slider starts in the middle: MIN=1 and MAX=4 give 2.5, which is stored as 2.
  LONGREAL v = (min + max) * 0.5;
  if (value[0] != 0) Strings::StrToReal(value, v);
  Attributes::SetInt(s, "Min", FloorClamped(min));
  Attributes::SetInt(s, "Max", FloorClamped(max));
  Attributes::SetInt(s, "Value", FloorClamped(v));
  const LONGREAL span = max - min;
  // One unit of width for each step of the range, held between rangeMinW and rangeMaxW. With MAX
  // below MIN the span is negative and the smallest width is used.
  const INTEGER w = span > rangeMaxW ? rangeMaxW : span < rangeMinW ? rangeMinW : static_cast<INTEGER>(FloorClamped(span));
  Resize(s, w, rangeH);
  HTMLDocs::AddFormObj(page, form, s, name, true, true);
}

// A text field on a number model of its own.
void Number(Page page, HTMLDocs::Form form, TagAttr attrs, bool integer, const char* name, const char* value) {
  Objects::Object model = Model(integer ? "BasicGadgets.NewInteger" : "BasicGadgets.NewReal");
  Objects::Object f = Gadgets::CreateObject("TextFields.NewTextField");
  if (model == nullptr || f == nullptr) return;
  if (integer) {
    LONGINT i = 0;
    Strings::StrToInt(value, i);
    Attributes::SetInt(model, "Value", i);
    // For whole numbers SIZE limits the characters that can be typed; it does not change the width
    // as it does in Field.
    if (HTMLDocs::FindAttr(attrs, "SIZE") != nullptr) Attributes::SetInt(f, "MaxLen", IntValue(attrs, "SIZE", 0));
  } else {
    LONGREAL x = 0;
    Strings::StrToReal(value, x);
    Attributes::SetLongReal(model, "Value", x);
  }
  SetModel(f, model);
  // Copies the model's number into the field's own text, so it must follow the setting of the
  // model's value.
  if (auto* F = AS<TextFields::TextField>(f)) TextFields::GetValue(model, "Value", F->val, sizeof F->val);
  // The model holds the number and is remembered without a name; the visible field carries the
  // name.
  HTMLDocs::AddFormObj(page, form, model, "", true, false);
  HTMLDocs::AddFormObj(page, form, f, name, false, true);
}

// Picks the gadget by TYPE, in either case of letters. Initial values are set before AddFormObj is
// called with remember on, so that what is remembered is the state the page asked for.
void Build(Page page, HTMLDocs::Form form, TagAttr attrs) {
  char type[typeLen], name[nameLen], value[valueLen];
  char given[typeLen];
  AttrValue(attrs, "TYPE", given, sizeof given);
  Strings::Upper(given, type);
  // A missing or empty TYPE means a text field, and FILE and SCRIBBLE fall back to one too.
  if (type[0] == 0 || STREQ(type, "FILE") || STREQ(type, "SCRIBBLE")) COPY("TEXT", type);
  AttrValue(attrs, "NAME", name, sizeof name);
  AttrValue(attrs, "VALUE", value, sizeof value);
  if (STREQ(type, "TEXT") || STREQ(type, "PASSWORD")) {
    const bool secret = STREQ(type, "PASSWORD");
    Objects::Object f = Field(secret ? "PasswordFields.New" : "TextFields.NewTextField", attrs, value);
    if (f == nullptr) return;
    if (secret) Attributes::SetString(f, "FormElem", "PASSWORD");
    HTMLDocs::AddFormObj(page, form, f, name, true, true);
  } else if (STREQ(type, "CHECKBOX")) {
    Objects::Object box = Gadgets::CreateObject("BasicGadgets.NewCheckBox");
    if (box == nullptr) return;
    Attributes::SetString(box, "YesVal", value);
    Attributes::SetBool(box, "Value", HTMLDocs::FindAttr(attrs, "CHECKED") != nullptr);
    HTMLDocs::AddFormObj(page, form, box, name, true, true);
  } else if (STREQ(type, "RADIO")) {
    Radio(page, form, attrs, name, value);
  } else if (STREQ(type, "HIDDEN")) {
    // A hidden value needs no gadget: a bare string model is added under the name and not written
    // into the page.
    Objects::Object m = Model("BasicGadgets.NewString");
    if (m == nullptr) return;
    Attributes::SetString(m, "Value", value);
    HTMLDocs::AddFormObj(page, form, m, name, true, false);
  } else if (STREQ(type, "RESET") || STREQ(type, "SUBMIT") || STREQ(type, "IMAGE")) {
    Button(page, form, attrs, type, name, value);
  } else if (STREQ(type, "RANGE")) {
    Range(page, form, attrs, name, value);
  } else if (STREQ(type, "INT") || STREQ(type, "FLOAT")) {
    Number(page, form, attrs, STREQ(type, "INT"), name, value);
  } else {
    TagSupport::Log("INPUT TYPE=", type, " not supported");
  }
}

// Reads the rest of the tag the scanner stands in.
void SkipTag(Scanner& S) {
  while (S.sym != HTMLDocs::TagClose && S.sym != HTMLDocs::End) HTMLDocs::Next(S);
}

// Keeps the items in page order by walking to the last one. The item must be new, with next still
// null, since whatever hangs on it would join the list uncounted.
void AppendItem(Lists::List L, Lists::Item it) {
  if (L->items == nullptr) {
    L->items = it;
  } else {
    Lists::Item last = L->items;
    while (last->next != nullptr) last = last->next;
    last->next = it;
    it->prev = last;
  }
  if (L->top == nullptr) L->top = L->items;
  ++L->count;
}

// The text of one option, up to the tag that ends it; 63 characters kept.
void OptionText(Scanner& S, Page page, char* s, int cap) {
  // Characters beyond cap - 1 are still read and dropped, so the scanner ends at the first symbol
  // that is not text however long the option is.
  int n = 0;
  s[0] = 0;
  if (S.eof && S.sym == HTMLDocs::End) return;
  while (S.sym == HTMLDocs::Char || S.sym == HTMLDocs::CharRef || S.sym == HTMLDocs::Space) {
    if (S.sym == HTMLDocs::Char) {
      if (n < cap - 1) s[n++] = S.symCh;
      s[n] = 0;
    } else if (S.sym == HTMLDocs::CharRef) {
      char ref[refLen];
      HTMLDocs::CharRefStr(page, S, ref);
      for (int i = 0; ref[i] != 0 && n < cap - 1; ++i) s[n++] = ref[i];
      s[n] = 0;
    } else {
      if (n < cap - 1) s[n++] = ' ';
      s[n] = 0;
    }
    HTMLDocs::Next(S);
  }
}

// Reads options until a tag other than OPTION. On return the scanner stands inside that tag with
// its opening already taken, and at its name if it has one.
void Options(Scanner& S, Page page, Lists::List L) {
  SkipTag(S);
  // The state decides how the next symbol is read, so it is switched before the call of Next that
  // leaves the tag.
  S.state = HTMLDocs::Content;
  while (S.sym != HTMLDocs::TagOpen && S.sym != HTMLDocs::End) HTMLDocs::Next(S);
  while (S.sym == HTMLDocs::TagOpen || S.sym == HTMLDocs::Slash) {
    S.state = HTMLDocs::InTag;
    HTMLDocs::Next(S);
    bool start = true;
    if (S.sym == HTMLDocs::Slash) {
      start = false;
      HTMLDocs::Next(S);
    }
    if (S.sym != HTMLDocs::Name) return;
    char tag[16];
    Strings::Upper(S.value, tag);
    if (!STREQ(tag, "OPTION")) return;
    auto* it = new HTMLDocs::ItemDesc();
    // An end tag runs through the same steps with an item that is not appended, so any text
    // between it and the next tag is read and discarded.
    if (start) AppendItem(L, it);
    TagAttr attrs = nullptr;
    HTMLDocs::GetAttrs(S, attrs);
    // iniSel records the page's own choice beside sel, which holds the current one.
    if (HTMLDocs::FindAttr(attrs, "SELECTED") != nullptr) it->sel = it->iniSel = true;
    // Tells an option with an empty VALUE from one without VALUE.
    it->hasValue = AttrValue(attrs, "VALUE", it->value, sizeof it->value);
    SkipTag(S);
    S.state = HTMLDocs::Content;
    HTMLDocs::Next(S);
    OptionText(S, page, it->s, sizeof it->s);
  }
}

}  // namespace

// Clears the open form. FORM passes it for both page procedures, so a form whose end tag is
// missing does not stay linked.
void InitForms(Page page) { Links::SetLink(page, "CurForm", nullptr); }

// For the tags that keep nothing per page: their only shared state is the link that InitForms
// clears.
void Dummy(Page) {}

// The start tag creates, writes and links the form, then reads the attributes and stores method
// and action as unwritten objects of the form. The end tag just drops the link; the form object
// itself stays in the page.
void FORM(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  // Done for start and end tag alike, so that an anchor left open does not run across the edge of
  // a form.
  HTMLDocs::CloseA(page);
  if (!on) {
    Links::SetLink(page, "CurForm", nullptr);
    return;
  }
  char method[methodLen] = "GET";
  HTMLDocs::NewForm();
  auto* form = AS<HTMLDocs::Form>(Objects::NewObj);
  HTMLDocs::WriteObj(page, form);
  Links::SetLink(page, "CurForm", form);
  LONGINT key = HyperDocs::noKey;
  char attr[HTMLDocs::attrNameLen];
  while (HTMLDocs::NextAttr(S, attr)) {
    if (STREQ(attr, "METHOD")) {
      // The first letter decides, in either case, so "post" becomes POST. Anything not starting
      // with G, P or M is kept as written, as "Authorization" is.
      const CHAR c = Strings::UpperCh(S.value[0]);
      if (c == 'G') COPY("GET", method);
      else if (c == 'P') COPY("POST", method);
      else if (c == 'M') COPY("MAILTO", method);
      else COPY(S.value, method);
    } else if (STREQ(attr, "ACTION")) {
      // The attributes are taken in the order of the tag, so this branch needs METHOD to stand
      // before ACTION. docKey is used because it remains the page's own address even after BASE.
      if (STREQ(method, "Authorization")) key = page->base != nullptr ? page->base->docKey : HyperDocs::noKey;
      else key = HyperDocs::BuildKey(page->base, S.value);
    }
  }
  HyperDocs::LinkScheme scheme = HyperDocs::LinkSchemeByKey(key);
  // Checked after the loop, so a mailto address overrides METHOD whichever of the two attributes
  // comes first.
  if (scheme != nullptr && STREQ(scheme->prefix, "mailto")) COPY("MAILTO", method);
  // The page that asks for a password is never kept in the document cache.
  if (STREQ(method, "Authorization")) page->cache = false;
  // Buttons and queries find method and action by these names. Neither is remembered, as they are
  // not values a user enters.
  if (Objects::Object m = Model("BasicGadgets.NewString")) {
    Attributes::SetString(m, "Value", method);
    HTMLDocs::AddFormObj(page, form, m, "@METHOD", false, false);
  }
  if (Objects::Object m = Model("BasicGadgets.NewInteger")) {
    Attributes::SetInt(m, "Value", key);
    HTMLDocs::AddFormObj(page, form, m, "@ACTION", false, false);
  }
}

void INPUT(Scanner& S, BOOLEAN on) {
  if (!on) return;
  Page page = S.page;
  HTMLDocs::Form form = CurForm(page);
  if (form != nullptr) {
    TagAttr attrs = nullptr;
    HTMLDocs::GetAttrs(S, attrs);
    Build(page, form, attrs);
  }
  // Written even when there is no form, so the text around the tag stays apart.
  HTMLDocs::WriteSpace(page);
}

void SELECT(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  HTMLDocs::Form form = CurForm(page);
  if (form == nullptr || !on) return;
  auto* L = AS<Lists::List>(Gadgets::CreateObject("Lists.NewList"));
  if (L == nullptr) return;
  Attributes::SetString(L, "FormElem", "SELECT");
  Attributes::SetBool(L, "Sorted", false);
  Resize(L, selectW, selectH);
  TagAttr attrs = nullptr;
  HTMLDocs::GetAttrs(S, attrs);
  char name[longNameLen];
  AttrValue(attrs, "NAME", name, sizeof name);
  // The list is added before its options are read, so there is no selection to remember yet;
  // iniSel of the items keeps it instead.
  HTMLDocs::AddFormObj(page, form, L, name, false, true);
  const bool multi = HTMLDocs::FindAttr(attrs, "MULTIPLE") != nullptr;
  Attributes::SetBool(L, "MultiSel", multi);
  Options(S, page, L);
  if (!multi && L->items != nullptr) {
    bool any = false;
    for (Lists::Item i = L->items; i != nullptr; i = i->next) any = any || i->sel;
    // A list with a single choice shows its first option if the page selects none; iniSel stays
    // false for it. A MULTIPLE list may start with nothing selected.
    if (!any) L->items->sel = true;
  }
}

void TEXTAREA(Scanner& S, BOOLEAN on) {
  Page page = S.page;
  HTMLDocs::Form form = CurForm(page);
  if (form == nullptr || !on) return;
  auto* G = AS<TextGadgets::Frame>(Gadgets::CreateObject("TextGadgets.New"));
  if (G == nullptr) return;
  Resize(G, areaW, areaH);
  TagAttr attrs = nullptr;
  HTMLDocs::GetAttrs(S, attrs);
  if (HTMLDocs::FindAttr(attrs, "ROWS") != nullptr) Widen(G, 0, static_cast<HUGEINT>(lineH) * IntValue(attrs, "ROWS", 0));
  if (HTMLDocs::FindAttr(attrs, "COLS") != nullptr) Widen(G, static_cast<HUGEINT>(charW) * IntValue(attrs, "COLS", 0), 0);
  Attributes::SetString(G, "FormElem", "TEXTAREA");
  char name[longNameLen];
  AttrValue(attrs, "NAME", name, sizeof name);
  HTMLDocs::AddFormObj(page, form, G, name, false, true);
  SkipTag(S);
  const BOOLEAN pre = S.pre;
  // White space has to arrive character by character to keep the layout of the area. It is set
  // before Next, because that call already reads the first symbol of the content.
  S.pre = true;
  S.state = HTMLDocs::Content;
  HTMLDocs::Next(S);
  // The page's writer is borrowed to collect the content, so the page text waiting in its buffer
  // is moved out first; otherwise it would end up in the text area.
  Texts::Append(page->text, page->W.buf);
  if (!(S.eof && S.sym == HTMLDocs::End)) {
    while (S.sym == HTMLDocs::Char || S.sym == HTMLDocs::CharRef || S.sym == HTMLDocs::Space) {
      if (S.sym == HTMLDocs::Char) Texts::Write(page->W, S.symCh);
      else if (S.sym == HTMLDocs::CharRef) HTMLDocs::WriteCharRef(page, S);
      else Texts::Write(page->W, ' ');
      HTMLDocs::Next(S);
    }
  }
  if (G->text != nullptr) Texts::Append(G->text, page->W.buf);
  else Texts::OpenBuf(page->W.buf);
  // The content ends at the first tag of any name. The scanner is moved into that tag and past its
  // slash, and the old white space mode returns once that first symbol has been read.
  S.state = HTMLDocs::InTag;
  HTMLDocs::Next(S);
  S.pre = pre;
  if (S.sym == HTMLDocs::Slash) HTMLDocs::Next(S);
}

// ALT wins over the caption passed in. The button is widened to keep at least 8 beyond the text:
// at width 50 a caption of 42 fits, while one of 43 makes it 51.
void GetButCap(TagAttr attrs, Objects::Object button, const char* caption) {
  char cap[valueLen];
  if (!AttrValue(attrs, "ALT", cap, sizeof cap)) COPY(caption, cap);
  Attributes::SetString(button, "Caption", cap);
  INTEGER w = 0, h = 0, dsr = 0;
  Display3::StringSize(cap, Fonts::Default, w, h, dsr);
  if (auto* F = AS<Display::Frame>(button); F != nullptr && w + 7 >= F->W) F->W = static_cast<INTEGER>(w + 8);
}

// Hands over the tag procedure with its two page procedures; running the command is what makes the
// tag known.
void NewFORM() { TagSupport::Leave(&FORM, &InitForms, &InitForms); }
void NewINPUT() { TagSupport::Leave(&INPUT, &Dummy, &Dummy); }
void NewSELECT() { TagSupport::Leave(&SELECT, &Dummy, &Dummy); }
void NewTEXTAREA() { TagSupport::Leave(&TEXTAREA, &Dummy, &Dummy); }

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here through them ends at
  // once.
  done = true;
  HTMLDocs::Body();
  Gadgets::Body();
  Lists::Body();
  Attributes::Body();
  Strings::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewFORM", &NewFORM},
                                   {"NewINPUT", &NewINPUT},
                                   {"NewSELECT", &NewSELECT},
                                   {"NewTEXTAREA", &NewTEXTAREA}};
  return CommandLookup(name, &Body, table);
}

}  // namespace HTMLForms
