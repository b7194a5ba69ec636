// A fixture for text gadget tests: gadgets shown as the main frame of menu
// viewers, the lines of their rings, texts with embedded objects, stored
// forms and a comparison of what a gadget shows with a full redraw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/ShownFrame.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/MenuViewers.hpp"

namespace TG0 = TextGadgets0;

class TextGadgetsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    TextGadgets::Body();
  }
  static TextGadgets::Frame Gadget(Texts::Text T) {
    auto* F = new TextGadgets::FrameDesc;
    TextGadgets::Init(F, T, false);
    return F;
  }
  // A gadget as the main frame of a menu viewer H pixels high.
  TextGadgets::Frame Show(Texts::Text T, int H) {
    TextGadgets::Frame F = Gadget(T);
    int Y = H + TextFrames::menuH + 1;
    MenuViewers::New(TextFrames::NewMenu("Test.Text", ""), F, TextFrames::menuH, 0, static_cast<INTEGER>(Y));
    return F;
  }
  // The lines of F's ring as "len:w" with "e" for the end and "s" for a style line.
  static std::string Ring(TG0::Frame F) {
    std::string s;
    if (F->lines == nullptr) return "none";
    for (TG0::Line L = F->lines->next; L != F->lines; L = L->next) {
      if (!s.empty()) s += ' ';
      s += std::to_string(L->len) + (L->eot ? "e" : "") + (L->styleLine ? "s" : "") + ":" + std::to_string(L->w);
    }
    return s;
  }
  // The lines T is formatted into from 0 to its end, as Ring writes them.
  static std::string Lines(TG0::Frame F) {
    std::string s;
    TG0::LineDesc L;
    for (LONGINT pos = 0;;) {
      TextGadgets::Format(F, pos, &L);
      if (!s.empty()) s += ' ';
      s += std::to_string(L.len) + (L.eot ? "e" : "") + (L.styleLine ? "s" : "") + ":" + std::to_string(L.w);
      if (L.eot) return s;
      pos += L.len;
    }
  }
  static int Adv(char c) {
    Objects::Object obj = nullptr;
    Fonts::Default->GetObj(Fonts::Default, static_cast<INTEGER>(static_cast<unsigned char>(c)), obj);
    return AS<Fonts::Char>(obj)->dx;
  }
  static int Width(const std::string& s) {
    int w = 0;
    for (char c : s) w += Adv(c);
    return w;
  }
  static TextGadgets::Style Style(INTEGER width, SET mode = SETOF(TextGadgets::flushLeft)) {
    TextGadgets::Style S = TextGadgets::newStyle();
    S->width = width;
    S->W = width;
    S->mode = mode;
    return S;
  }
  // A text of the pieces given, each a string or an object.
  static Texts::Text Build(std::initializer_list<std::pair<const char*, Objects::Object>> parts) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (auto& [s, o] : parts) {
      if (o != nullptr) Texts::WriteObj(W, o);
      else Texts::WriteString(W, s);
    }
    Texts::Append(T, W.buf);
    return T;
  }
  // The pixels of F, row by row from the bottom; (X, Y) is its lower left
  // corner on the screen (F's own for a frame of a viewer).
  std::vector<uint32_t> PixelsOf(TG0::Frame F, int X, int Y) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Tavlin::FadeCursor(Tavlin::Pointer);
    std::vector<uint32_t> px;
    for (int y = Y; y < Y + F->H; ++y)
      for (int x = X; x < X + F->W; ++x) px.push_back(Pixel(x, y));
    return px;
  }
  std::vector<uint32_t> PixelsOf(TG0::Frame F) { return PixelsOf(F, F->X, F->Y); }
  static void Redraw(TG0::Frame F) { Shown::Redraw(F); }
  // What F shows now equals what it shows when drawn from scratch.
  void ExpectAsRedrawn(TG0::Frame F, const std::string& what) {
    TG0::RemoveCaret(F);  // a full redraw shows neither
    TG0::RemoveSelection(F);
    std::vector<uint32_t> before = PixelsOf(F);
    std::string ring = Ring(F);
    Redraw(F);
    EXPECT_EQ(Ring(F), ring) << what;
    std::vector<uint32_t> after = PixelsOf(F);
    ASSERT_EQ(before.size(), after.size());
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i] != after[i] && diff++ == 0) first = i;
    EXPECT_EQ(diff, 0u) << what << " first at x " << first % F->W << " y " << first / F->W;
  }
  // What F shows now, and the lines it holds, equal what it shows when laid
  // out and drawn from scratch.
  void ExpectAsLaidOut(TG0::Frame F, const std::string& what) { ExpectAsLaidOut(F, F->X, F->Y, what); }
  void ExpectAsLaidOut(TG0::Frame F, int X, int Y, const std::string& what) {
    TG0::RemoveCaret(F);
    TG0::RemoveSelection(F);
    std::vector<uint32_t> before = PixelsOf(F, X, Y);
    std::string ring = Ring(F);
    F->lines = nullptr;
    Redraw(F);
    EXPECT_EQ(Ring(F), ring) << what;
    std::vector<uint32_t> after = PixelsOf(F, X, Y);
    ASSERT_EQ(before.size(), after.size());
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i] != after[i] && diff++ == 0) first = i;
    EXPECT_EQ(diff, 0u) << what << " first at x " << first % F->W << " y " << first / F->W;
  }
  static std::string StoreOf(Objects::Object o) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      o->handle(o, M);
      R = M.R;
    });
  }
  static void LoadInto(Objects::Object o, const std::string& bytes) {
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(bytes);
    M.len = static_cast<LONGINT>(bytes.size());
    o->handle(o, M);
  }
  static Objects::AttrMsg Attr(Objects::Object, INTEGER id, const char* name) {
    Objects::AttrMsg M{};
    M.id = id;
    COPY(name, M.name);
    M.res = -1;
    return M;
  }
  // Screen point "X Y" inside the character at pos of a shown gadget.
  static std::string AtPos(TG0::Frame F, LONGINT pos) {
    TG0::Loc loc;
    F->methods->LocatePos(F, pos, loc);
    return std::to_string(F->X + loc.x + 2) + " " + std::to_string(F->Y + F->H - 1 + loc.y + 2);
  }
};
