#include "stdgadgets/TextFields.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "texts/Tavlin.hpp"

namespace TextFields {

namespace {

using Messages::Send;

constexpr INTEGER kNewSize = 5;     // a caption starts 5 by 5
constexpr INTEGER kMargin = 2;      // around the text
constexpr CHAR CR = CHR(0x0D), BS = CHR(0x08), DEL = CHR(0x7F);
constexpr int kLine = 256;          // characters of a line drawn; the rest is cut

Texts::Text TextOf(Caption F) { return dynamic_cast<Texts::Text>(F->obj); }

// Calls line(s, n) for every line of T.
template <typename L>
void EachLine(Texts::Text T, L line) {
  if (T == nullptr) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  char s[kLine];
  int k = 0, n = 0;
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (ch == CR) {
      s[k] = 0;
      line(s, n++);
      k = 0;
    } else if (k < kLine - 1) {
      s[k++] = ch;
    }
  }
  s[k] = 0;
  line(s, n);
}

void SizeOf(Caption F, INTEGER& W, INTEGER& H) {
  INTEGER maxW = 0, lines = 0;
  EachLine(TextOf(F), [&](const char* s, int) {
    INTEGER w = 0, h = 0, dsr = 0;
    Display3::StringSize(s, Fonts::Default, w, h, dsr);
    maxW = std::max(maxW, w);
    ++lines;
  });
  W = std::max<INTEGER>(kNewSize, static_cast<INTEGER>(maxW + 2 * kMargin));
  H = std::max<INTEGER>(kNewSize, static_cast<INTEGER>(lines * Fonts::Default->height + 2 * kMargin));
  if (TextOf(F) == nullptr || TextOf(F)->len == 0) W = H = kNewSize;
}

void Draw(Caption F, Display::DisplayMsg& M, INTEGER x, INTEGER y) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  if (R == nullptr) return;
  if (M.id == Display::area && M.F == F)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + M.u), static_cast<INTEGER>(y + F->H - 1 + M.v), M.w, M.h);
  INTEGER top = static_cast<INTEGER>(y + F->H - 1 - kMargin);
  EachLine(TextOf(F), [&](const char* s, int n) {
    INTEGER base = static_cast<INTEGER>(top - (n + 1) * Fonts::Default->height - Fonts::Default->minY + 1);
    Display3::String(R, Display3::textC, static_cast<INTEGER>(x + kMargin), base, Fonts::Default, s,
                     Display::paint);
  });
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
}

// Takes a typed character and tells the container the new size.
void Type(Caption F, Tavlin::InputMsg& M) {
  Texts::Text T = TextOf(F);
  if (T == nullptr) return;
  CHAR ch = M.ch;
  if (ch == BS || ch == DEL) {
    if (T->len > 0) Texts::Delete(T, T->len - 1, T->len);
  } else if (ch == CR || ORD(ch) >= ' ') {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::Write(W, ch);
    Texts::Append(T, W.buf);
  } else {
    return;
  }
  M.res = 0;
  INTEGER w = 0, h = 0;
  SizeOf(F, w, h);
  Display::ModifyMsg Mo{};
  Mo.F = F;
  Mo.id = Display::extend;
  Mo.mode = Display::display;
  Mo.X = F->X;
  Mo.Y = static_cast<INTEGER>(F->Y + F->H - h);
  Mo.W = w;
  Mo.H = h;
  Mo.dX = 0;
  Mo.dY = static_cast<INTEGER>(Mo.Y - F->Y);
  Mo.dW = static_cast<INTEGER>(w - F->W);
  Mo.dH = static_cast<INTEGER>(h - F->H);
  Mo.res = -32768;
  if (Mo.dW == 0 && Mo.dH == 0) Gadgets::Update(F);
  else Display::Broadcast(Mo);
}

Caption Make(Texts::Text T) {
  auto* F = new CaptionDesc();
  F->handle = &CaptionHandler;
  F->state = SETOF(Gadgets::transparent);
  if (T == nullptr) {
    T = new Texts::TextDesc();
    Texts::Open(T, "");
  }
  F->obj = T;
  SizeOf(F, F->W, F->H);
  return F;
}

}  // namespace

void CaptionHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = dynamic_cast<Caption>(obj);
  if (F == nullptr) return;
  if (auto* A = dynamic_cast<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("TextFields.NewCaption", A->s);
    A->res = 0;
  } else if (auto* C = dynamic_cast<Objects::CopyMsg*>(&M)) {
    if (C->stamp == F->stamp) {
      C->obj = F->dlink;
      return;
    }
    auto* copy = new CaptionDesc();
    F->stamp = C->stamp;
    F->dlink = copy;
    Gadgets::CopyFrame(*C, F, copy);
    // A caption owns its text: even a shallow copy gets a text of its own.
    if (auto* T = TextOf(F); T != nullptr && C->id == Objects::shallow) {
      auto* B = new Texts::BufDesc();
      Texts::OpenBuf(B);
      Texts::Save(T, 0, T->len, B);
      auto* N = new Texts::TextDesc();
      Texts::Open(N, "");
      Texts::Insert(N, 0, B);
      copy->obj = N;
    }
    C->obj = copy;
  } else if (auto* D = dynamic_cast<Display::DisplayMsg*>(&M)) {
    bool mine = D->F == nullptr || D->F == F;
    if (D->res < 0 && D->device == Display::screen && mine)
      Draw(F, *D, static_cast<INTEGER>(D->x + F->X), static_cast<INTEGER>(D->y + F->Y));
    else Gadgets::framehandle(F, M);
  } else if (auto* I = dynamic_cast<Tavlin::InputMsg*>(&M)) {
    if (I->res < 0 && I->id == Tavlin::consume && (I->F == F || (I->F == nullptr && F->focused))) {
      F->focused = true;
      Type(F, *I);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* TC = dynamic_cast<Tavlin::ControlMsg*>(&M)) {
    if (TC->id == Tavlin::defocus || TC->id == Tavlin::neutralize) F->focused = false;
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void MakeCaption() {
  auto* T = dynamic_cast<Texts::Text>(Objects::NewObj);
  Objects::NewObj = Make(T);
}

void NewCaption() { Objects::NewObj = Make(nullptr); }

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Gadgets::Body();
}

namespace {
const char* const generators[] = {"NewCaption"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"MakeCaption", &MakeCaption}, {"NewCaption", &NewCaption}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace TextFields
