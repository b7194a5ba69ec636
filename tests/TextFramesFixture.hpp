// A fixture for text frame tests: the viewer system up, text frames in menu
// viewers of a chosen height, screen points of text positions, the pixels of a
// frame and mouse scripts for tracking loops called directly.
#pragma once

#include <string>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "texts/TextFrames.hpp"

class TextFramesTest : public ViewerSystem {
 protected:
  // Opens T in a menu viewer at the bottom of an empty track (X 0: the user
  // track) whose main frame is H pixels high (the whole track for H <= 0) and
  // returns its main frame.
  TextFrames::Frame Open(Texts::Text T, int H = 0, LONGINT org = 0, int X = 0) {
    TextFrames::Body();
    TextFrames::Frame F = TextFrames::NewText(T, org);
    // In an empty track a viewer opened at Y reaches from the bottom to Y.
    int Y = H > 0 ? H + TextFrames::menuH + 1 : Display::Height;
    MenuViewers::New(TextFrames::NewMenu("Test.Text", ""), F, TextFrames::menuH,
                     static_cast<INTEGER>(X), static_cast<INTEGER>(Y));
    return F;
  }
  // A frame of its own, not in a viewer (so no update reaches it), at x, y of size w, h.
  TextFrames::Frame Free(Texts::Text T, int x, int y, int w, int h, LONGINT org = 0) {
    TextFrames::Body();
    TextFrames::Frame F = TextFrames::NewText(T, org);
    F->X = static_cast<INTEGER>(x);
    F->Y = static_cast<INTEGER>(y + h);
    F->W = static_cast<INTEGER>(w);
    F->H = 0;
    TextFrames::Extend(F, static_cast<INTEGER>(y));
    return F;
  }
  // Frame-relative x, y inside the character at pos.
  int RelX(TextFrames::Frame F, LONGINT pos) {
    TextFrames::Location loc{};
    TextFrames::LocatePos(F, pos, loc);
    return loc.x + 2;
  }
  int RelY(TextFrames::Frame F, LONGINT pos) {
    TextFrames::Location loc{};
    TextFrames::LocatePos(F, pos, loc);
    return loc.y + 2;
  }
  // "X Y" of a screen point inside the character at pos.
  std::string At(TextFrames::Frame F, LONGINT pos) {
    return std::to_string(F->X + RelX(F, pos)) + " " + std::to_string(F->Y + RelY(F, pos));
  }
  // Hands a script to the headless layer; only once in a test, before anything reads it.
  void Script(const std::string& script) {
    TestSupport::WriteFile("script2", script);
    ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
    ReadScript();
  }
  // Runs the main loop over the script.
  void Run(const std::string& script) {
    Script(script + "wait 2\nclose\n");
    Tavlin::Loop();
  }
  // The pixels of a frame, row by row from the bottom, with the cursors taken away.
  std::vector<uint32_t> Pixels(TextFrames::Frame F) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Tavlin::FadeCursor(Tavlin::Pointer);
    std::vector<uint32_t> px;
    for (int y = F->Y; y < F->Y + F->H; ++y)
      for (int x = F->X; x < F->X + F->W; ++x) px.push_back(Pixel(x, y));
    return px;
  }
  // How many pixels of a rectangle have colour col.
  int Count(int x, int y, int w, int h, uint32_t col) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Pixel(i, j) == col ? 1 : 0;
    return n;
  }
  // Lengths and eot flags of the displayed lines, as "4 3e" for two lines.
  static std::string Ring(TextFrames::Frame F) {
    std::string s;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) {
      if (!s.empty()) s += ' ';
      s += std::to_string(L->len) + (L->eot ? "e" : "") + ":" + std::to_string(L->wid);
    }
    return s;
  }
  // Keeps a frame's pixels and lines, draws it from scratch and compares.
  void ExpectSameAsRedraw(TextFrames::Frame F, const std::string& what) {
    std::vector<uint32_t> before = Pixels(F);
    std::string ring = Ring(F);
    LONGINT org = F->org;
    INTEGER markH = F->markH;
    TextFrames::Restore(F);
    EXPECT_EQ(F->org, org) << what;
    EXPECT_EQ(F->markH, markH) << what;
    EXPECT_EQ(Ring(F), ring) << what;
    std::vector<uint32_t> after = Pixels(F);
    ASSERT_EQ(before.size(), after.size());
    // The differing pixels and their bounding box (frame-relative).
    size_t diff = 0;
    int x0 = F->W, x1 = -1, y0 = F->H, y1 = -1;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      ++diff;
      int x = static_cast<int>(i % F->W), y = static_cast<int>(i / F->W);
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    EXPECT_EQ(diff, 0u) << what << ": x " << x0 << ".." << x1 << " y " << y0 << ".." << y1;
  }
  // The frame drawn as its layout is defined: character by character, each
  // character's object asked of its library, cut before the first character
  // that does not fit. Returns the ring of lines it makes, as Ring writes it.
  static std::string DrawByDefinition(TextFrames::Frame F) {
    using namespace TextFrames;
    Display::ReplConst(F->col, F->X, F->Y, F->W, F->H, Display::replace);
    if (F->left >= barW) Display::ReplConst(BarColor, F->X + barW - 1, F->Y, 1, F->H, Display::replace);
    if (F->mark > 0 && F->left >= barW)
      Display::ReplConst(MarkColor, F->X, F->Y + F->H - 1 - F->markH, markW, 1, Display::replace);
    Texts::Reader R;
    Texts::OpenReader(R, F->text, F->org);
    std::string ring;
    const int right = F->X + F->W;
    bool eot = false;
    for (int y = F->Y + F->H - F->top - asr; !eot && y >= F->Y + F->bot + dsr; y -= lsp) {
      int x = F->X + F->left;
      LONGINT n = 0;
      bool cut = false;
      for (;;) {
        CHAR ch = 0;
        Texts::Read(R, ch);
        if (R.eot) {
          eot = true;
          break;
        }
        ++n;
        if (ch == 0x0D) break;
        Fonts::Char c = box;
        if (R.lib != nullptr && IS<Fonts::FontDesc>(R.lib)) {
          Objects::Object obj = nullptr;
          R.lib->GetObj(R.lib, ORD(ch), obj);
          if (auto* k = AS<Fonts::Char>(obj)) c = k;
        }
        if (cut || x + c->x + c->w > right) {
          cut = true;
          continue;
        }
        if (c->w > 0 && c->h > 0) Display::CopyPattern(R.col, c->pat, x + c->x, y + c->y, mode);
        x += c->dx;
      }
      if (!ring.empty()) ring += ' ';
      ring += std::to_string(n) + (eot ? "e" : "") + ":" + std::to_string(x - F->X - F->left + eolW);
    }
    return ring;
  }

  // The frame's pixels and ring compared with the frame drawn by definition;
  // the frame is drawn anew afterwards.
  void ExpectAsDefined(TextFrames::Frame F, const std::string& what) {
    std::vector<uint32_t> shown = Pixels(F);
    std::string ring = Ring(F);
    EXPECT_EQ(DrawByDefinition(F), ring) << what;
    EXPECT_TRUE(Pixels(F) == shown) << what << ": the pixels differ";
    TextFrames::Restore(F);
  }
};

inline std::string Lines(int n, const char* word = "line ") {
  std::string s;
  for (int i = 0; i < n; ++i) s += word + std::to_string(i) + "\n";
  return s;
}

// Writes an embedded object (one that answers no message) with W.
inline void WriteObject(Texts::Writer& W) {
  auto* obj = new Objects::ObjDesc();
  obj->handle = [](Objects::Object, Objects::ObjMsg&) {};
  Texts::WriteObj(W, obj);
}

inline void Insert(Texts::Text T, LONGINT pos, const std::string& s) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : s) Texts::Write(W, c == '\n' ? CHR(0x0D) : c);
  Texts::Insert(T, pos, W.buf);
}
