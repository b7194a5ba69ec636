// A fixture for the text tests: the headless platform layer in a fresh
// directory, Texts brought up with the default font, and a record of every
// update message broadcast.
#pragma once

#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Startup.hpp"
#include "texts/Texts.hpp"

struct Update {
  Texts::Text text;
  LONGINT beg, end, len;
  bool operator==(const Update& o) const {
    return text == o.text && beg == o.beg && end == o.end && len == o.len;
  }
};

// Kept as plain integers and an unowned pointer; the texts live in test
// locals and module globals, which the collector sees.
inline std::vector<Update>& Updates() {
  static std::vector<Update> u;
  return u;
}

inline void RecordUpdate(Display::FrameMsg& M) {
  if (auto* U = AS<Texts::UpdateMsg*>(&M)) {
    Updates().push_back({U->text, U->beg, U->end, U->len});
  }
}

class TextsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    Texts::Body();
    Fonts::Default = Fonts::This("Tavlin10.Scn.Fnt");
    Display::Broadcast = &RecordUpdate;
    Updates().clear();
  }

  static Texts::Text NewText() {
    Texts::New();
    return static_cast<Texts::Text>(Objects::NewObj);
  }

  // A text of before, the embedded object obj and after, in the default looks.
  static Texts::Text TextAround(const std::string& before, Objects::Object obj,
                                const std::string& after) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (char c : before) Texts::Write(W, c);
    Texts::WriteObj(W, obj);
    for (char c : after) Texts::Write(W, c);
    Texts::Text T = NewText();
    Texts::Append(T, W.buf);
    return T;
  }

  static Texts::Buffer BufOf(Texts::Writer& W, const std::string& s) {
    for (char c : s) Texts::Write(W, c);
    return W.buf;
  }

  // The characters of T from beg to end, read with a reader.
  static std::string Chars(Texts::Text T, LONGINT beg = 0, LONGINT end = -1) {
    if (end < 0) end = T->len;
    std::string s;
    Texts::Reader R;
    Texts::OpenReader(R, T, beg);
    for (LONGINT i = beg; i < end; ++i) {
      CHAR ch;
      Texts::Read(R, ch);
      s.push_back(ch);
    }
    return s;
  }

  static std::string Chars(Texts::Buffer B) {
    std::string s;
    for (Texts::Piece p = B->header->next; p != nullptr; p = p->next) {
      Files::Rider r{};
      Files::Set(r, p->file, p->off);
      for (LONGINT i = 0; i < p->len; ++i) {
        CHAR ch;
        Files::Read(r, ch);
        s.push_back(ch);
      }
    }
    return s;
  }

  static int Pieces(Texts::Text T) {
    int n = 0;
    for (Texts::Piece p = T->trailer->next; p != T->trailer; p = p->next) ++n;
    return n;
  }
};
