// The animated icon: the figure file and its refusals, the stored form of an
// icon, the animation stepped by the broadcast and the screen saver ended by a
// scripted key.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "stdgadgets/Sisiphus.hpp"
#include "kernel/Input.hpp"

namespace {

std::string Num(int64_t x) {
  std::string s;
  Files::EncodeNum(static_cast<LONGINT>(x), [&](LONGINT b) { s.push_back(static_cast<char>(b)); });
  return s;
}
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A figure file of n figures whose row r of figure k has bit k of the left
// number set (column k), and figure 0's row 0 bit 31 (column 31).
std::string FigureFile(int n, int declared, int64_t magic = 753) {
  std::string s = Num(magic) + Num(declared);
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < Sisiphus::Rows; ++r) {
      uint32_t left = 1u << k;
      if (k == 0 && r == 0) left |= 1u << 31;
      s += Num(static_cast<int32_t>(left)) + Num(0);
    }
  return s;
}

}  // namespace

class SisiphusTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    Sisiphus::Body();
  }
  Sisiphus::Frame NewIcon() {
    Sisiphus::New();
    return AS<Sisiphus::Frame>(Objects::NewObj);
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  // The standard frame data a plain gadget of the same geometry stores.
  static std::string StandardData(Gadgets::Frame F) {
    auto* G = new Gadgets::FrameDesc();
    G->handle = Gadgets::framehandle;
    G->X = F->X;
    G->Y = F->Y;
    G->W = F->W;
    G->H = F->H;
    G->state = F->state;
    return Store(G);
  }
};

TEST_F(SisiphusTest, FigureFilesAndTheirRefusals) {
  struct Case {
    const char* what;
    std::string bytes;
    LONGINT n;
  } cases[] = {
      {"three figures", FigureFile(3, 3), 3},
      {"bytes after the last figure are ignored", FigureFile(3, 3) + "xyz", 3},
      {"a count of 0", FigureFile(0, 0), 1},
      {"a count above the table", FigureFile(1, 65), 1},
      {"a negative count", FigureFile(1, -2), 1},
      {"a file ending before its count", FigureFile(2, 3), 1},
      {"a wrong magic number", FigureFile(3, 3, 754), 1},
      {"an empty file", "", 1},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Each case a file of its own: files are shared by name once opened.
    std::string name = "Figs" + std::to_string(k++) + ".Data";
    TestSupport::WriteFile(name, c.bytes);
    Sisiphus::LoadFig(name.c_str());
    EXPECT_EQ(Sisiphus::N, c.n) << c.what;
    if (c.n == 1) {
      EXPECT_EQ(Sisiphus::Fig[0].row[5], 0u) << c.what;
      EXPECT_EQ(Sisiphus::Fig[2].pat, nullptr) << c.what;
    }
  }
  Sisiphus::LoadFig("Missing.Data");
  EXPECT_EQ(Sisiphus::N, 1);
  // Column 31 (bit 31 of the left number) is the first column of the right half.
  Sisiphus::LoadFig("Figs0.Data");
  EXPECT_EQ(Sisiphus::Fig[0].row[0], 1u);
  EXPECT_EQ(Sisiphus::Fig[1].row[0], 1u);
  EXPECT_EQ(Sisiphus::Fig[4].row[7], 4u);
  EXPECT_EQ(Sisiphus::Fig[1].row[1], 0u);
}

TEST_F(SisiphusTest, StoredIconsKeepColourAndPhase) {
  TestSupport::WriteFile("Figs.Data", FigureFile(10, 10));
  Sisiphus::LoadFig("Figs.Data");
  Sisiphus::Frame F = NewIcon();
  EXPECT_EQ(F->W, 52);
  EXPECT_EQ(F->H, 52);
  EXPECT_EQ(F->col, 14);
  EXPECT_EQ(F->state, SETOF(Gadgets::fixedSize));
  F->age = 1234;
  F->col = 3;
  std::string bytes = Store(F);
  EXPECT_EQ(bytes, LE2(2) + LE2(3) + LE2(4) + StandardData(F));

  Sisiphus::Frame G = NewIcon();
  Load(G, bytes);
  EXPECT_EQ(G->age, 4);
  EXPECT_EQ(G->col, 3);
  // Version 1 has no phase: the icon starts at age 0 and the frame data follow.
  Sisiphus::Frame H = NewIcon();
  H->age = 9;
  Load(H, LE2(1) + LE2(5) + StandardData(F));
  EXPECT_EQ(H->age, 0);
  EXPECT_EQ(H->col, 5);
  EXPECT_EQ(H->W, F->W);
}

TEST_F(SisiphusTest, TheTickAdvancesUnselectedIconsOncePerBroadcast) {
  TestSupport::WriteFile("Figs.Data", FigureFile(3, 3));
  Sisiphus::LoadFig("Figs.Data");
  Sisiphus::Frame F = NewIcon(), S = NewIcon();
  S->state |= SETOF(Gadgets::selected);
  S->age = 2;
  for (int tick = 0; tick < 4; ++tick) {
    Sisiphus::NotifyMsg M{};
    Objects::Stamp(M);
    F->handle(F, M);
    F->handle(F, M);  // reached twice by one broadcast
    S->handle(S, M);
  }
  EXPECT_EQ(F->age, 4);
  EXPECT_EQ(S->age, 2);
  // Sync tells every icon on the display: the selected ones start again.
  static Sisiphus::Frame shown[2];
  shown[0] = F;
  shown[1] = S;
  Display::BroadcastProc saved = Display::Broadcast;
  Display::Broadcast = [](Display::FrameMsg& M) {
    for (Sisiphus::Frame f : shown) f->handle(f, M);
  };
  Sisiphus::Sync();
  Display::Broadcast = saved;
  shown[0] = shown[1] = nullptr;
  EXPECT_EQ(S->age, 0);
  EXPECT_EQ(F->age, 4);
  // The task sets its next tick 100 milliseconds on.
  LONGINT before = Tavlin::Time();
  Sisiphus::Step(Sisiphus::Task);
  EXPECT_GE(Sisiphus::Task->time, before + Sisiphus::TickMs);
}

TEST_F(SisiphusTest, AttributesTakeOnlyIntegers) {
  Sisiphus::Frame F = NewIcon();
  Attributes::SetInt(F, "Color", 7);
  Attributes::SetInt(F, "Age", 41);
  EXPECT_EQ(F->col, 7);
  EXPECT_EQ(F->age, 41);
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Age", A.name);
  A.class_ = Objects::Real;
  A.x = 3;
  A.res = -1;
  F->handle(F, A);
  EXPECT_LT(A.res, 0);
  EXPECT_EQ(F->age, 41);
  char gen[64];
  Attributes::GetString(F, "Gen", gen);
  EXPECT_STREQ(gen, "Sisiphus.New");
}
