// The paint frame: the picture-to-screen mapping, its stored form byte for
// byte (current and older tags, locked and not, damaged), round trips through
// a library with a missing picture generator, zoomed redraws, the grid and
// the locked frame's scaled copy read back from the frame buffer, and
// picture documents: their file byte for byte, reopening, missing and
// unreadable files, backups and the zoom and grid commands.
#include <string>
#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/Pictavo0.hpp"
#include "pictures/PictavoDocs.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;
using Pictavo::Frame;

std::string Int(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Bool(bool b) { return std::string(1, b ? '\1' : '\0'); }

class PictavoTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    PictavoDocs::Body();
    TestSupport::ClearScreen();
  }
  static Picture NewPict(int w, int h) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    return P;
  }
  static Frame NewFrame(Picture P) {
    auto* F = new Pictavo::FrameDesc();
    F->handle = &Pictavo::Handle;
    Pictavo::NewP(F, P);
    return F;
  }
  // A mask of the whole screen rectangle x, y, w, h.
  static Display3::Mask MaskOf(int x, int y, int w, int h) {
    Display3::Mask M = new Display3::MaskDesc();
    Display3::Open(M);
    Display3::Add(M, INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h));
    return M;
  }
  // Draws F whole with its origin at x, y.
  static void Draw(Frame F, int x, int y) {
    Pictavo::Restore(F, MaskOf(x, y, F->W, F->H), INTEGER(x), INTEGER(y), F->W, F->H, 0, 0, F->pict->width,
                     F->pict->height);
  }
  uint32_t Col(int i) { return Palette(i); }
  // The gadget frame data that the standard handler writes for F.
  static std::string GadgetPart(Frame F) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      Gadgets::framehandle(F, M);
      R = M.R;
    });
  }
  static std::string RefPart(Objects::Object o) {
    return StoredBytes([&](Files::Rider& R) { Gadgets::WriteRef(R, nullptr, o); });
  }
};

// ---------------------------------------------------------------------------
// Mapping

TEST_F(PictavoTest, PictureToScreenAndBackAsATable) {
  struct Case {
    const char* what;
    int zoom, ox, oy;
    int px, py, X, Y;  // a pixel and the screen corner it maps to (frame at 100, 50, 60 by 40)
  };
  // The picture is 20 by 10 pixels.
  const Case cases[] = {
      {"top-left pixel, zoom 3", 3, 1, 1, 0, 9, 103, 84},
      {"bottom-left pixel, zoom 1", 1, 1, 1, 0, 0, 101, 79},
      {"scrolled left and up, zoom 2", 2, -5, -3, 5, 9, 100, 94},
      {"zoom 4 in the middle", 4, 0, 0, 3, 4, 112, 66},
  };
  for (const Case& c : cases) {
    Frame F = NewFrame(NewPict(20, 10));
    F->W = 60;
    F->H = 40;
    F->zoom = INTEGER(c.zoom);
    F->ox = INTEGER(c.ox);
    F->oy = INTEGER(c.oy);
    INTEGER X = 0, Y = 0, px = 0, py = 0;
    Pictavo::PicttoScreen(F, 100, 50, INTEGER(c.px), INTEGER(c.py), X, Y);
    EXPECT_EQ(X, c.X) << c.what;
    EXPECT_EQ(Y, c.Y) << c.what;
    // Every screen point of the zoomed pixel maps back to it.
    for (int d = 0; d < c.zoom; ++d) {
      Pictavo::ScreentoPict(F, 100, 50, INTEGER(X + d), INTEGER(Y + c.zoom - 1 - d), px, py);
      EXPECT_EQ(px, c.px) << c.what;
      EXPECT_EQ(py, c.py) << c.what;
    }
    EXPECT_TRUE(Pictavo::InsidePict(F, X, Y, 100, 50)) << c.what;
  }
}

TEST_F(PictavoTest, PointsLeftOfAndBelowThePictureMapToMinusOne) {
  Frame F = NewFrame(NewPict(20, 10));
  F->W = 60;
  F->H = 40;
  INTEGER px = 0, py = 0;
  // The frame's left-most column lies left of the picture (offset 1).
  Pictavo::ScreentoPict(F, 100, 50, 100, 85, px, py);
  EXPECT_EQ(px, -1);
  // Just below the picture's bottom row, which lies at 79.
  Pictavo::ScreentoPict(F, 100, 50, 105, 78, px, py);
  EXPECT_EQ(py, -1);
  Pictavo::ScreentoPict(F, 100, 50, 105, 79, px, py);
  EXPECT_EQ(py, 0);
  EXPECT_FALSE(Pictavo::InsidePict(F, 100, 85, 100, 50));
  EXPECT_FALSE(Pictavo::InsidePict(F, 105, 78, 100, 50));
}

// ---------------------------------------------------------------------------
// Stored form

TEST_F(PictavoTest, AnUnlockedFrameStoresNoLockData) {
  Frame F = NewFrame(NewPict(4, 3));
  F->col = 9;
  F->ox = 2;
  F->oy = -3;
  const std::string expected = Int(16971) + GadgetPart(F) + Int(9) + Bool(false) + Bool(true) + Int(2) +
                               Int(-3) + Int(4) + Int(3) + RefPart(F->pict);
  EXPECT_EQ(StoredForm(F), expected);
}

TEST_F(PictavoTest, ALockedFrameStoresItsLockRecordAndThePictureSize) {
  Frame F = NewFrame(NewPict(4, 3));
  F->W = 8;
  F->H = 6;
  Pictavo::SetBorder(F, false);
  Pictavo::SetLocked(F, true);
  const std::string expected = Int(16971) + GadgetPart(F) + Int(14) + Bool(true) + Int(F->W) + Int(F->H) +
                               Int(F->ox) + Int(F->oy) + Int(F->W) + Int(F->H) + Int(4) + Int(3) +
                               Bool(false) + Int(F->ox) + Int(F->oy) + Int(F->W) + Int(F->H) +
                               RefPart(F->pict);
  EXPECT_EQ(StoredForm(F), expected);
  // Loaded again, the scaled copy is made anew at the next redraw.
  Frame G = NewFrame(NewPict(1, 1));
  LoadStored(G, StoredForm(F));
  EXPECT_TRUE(G->locked);
  EXPECT_EQ(G->lockrec.W, F->lockrec.W);
  EXPECT_EQ(G->lockrec.H, F->lockrec.H);
  EXPECT_EQ(G->lockrec.cw, 0);
  EXPECT_EQ(G->lockrec.ch, 0);
  EXPECT_FALSE(G->border);
}

TEST_F(PictavoTest, TheOlderTagHoldsThePictureInline) {
  Picture P = NewPict(3, 2);
  Pictures::Dot(P, 5, 2, 1, Display::replace);
  Frame F = NewFrame(NewPict(1, 1));
  std::string pict = StoredForm(P);
  std::string bytes = Int(16970) + GadgetPart(F) + Int(7) + Bool(false) + Bool(true) + Int(1) + Int(1) +
                      Int(3) + Int(2) + pict + "tail";
  Frame G = NewFrame(NewPict(1, 1));
  LONGINT read = LoadStored(G, bytes);
  EXPECT_EQ(read, LONGINT(bytes.size() - 4));  // the picture read itself, nothing after it
  ASSERT_EQ(G->pict->width, 3);
  EXPECT_EQ(Pictures::Get(G->pict, 2, 1), 5);
  EXPECT_EQ(G->col, 7);
}

TEST_F(PictavoTest, AnUnknownTagHaltsAndReadsNothingMore) {
  Frame G = NewFrame(NewPict(5, 5));
  testing::internal::CaptureStderr();
  LONGINT read = LoadStored(G, Int(12345) + std::string(40, '\x7f'));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(G->pict->width, 5);
  EXPECT_EQ(G->col, 14);
}

// A frame and its picture stored in a library; the picture's generator
// renamed in the file makes it a dummy when the library is read again.
TEST_F(PictavoTest, AMissingPictureShowsABlankAndKeepsTheDummyForStoring) {
  Picture P = NewPict(6, 4);
  Frame F = NewFrame(P);
  Objects::Library L = Objects::NewLibrary();
  L->PutObj(L, 0, F);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  Files::File f = Files::New("");
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 0, len);
  std::string bytes = StoredBytes([&](Files::Rider& R) {
    Files::Rider r{};
    Files::Set(r, f, 0);
    for (LONGINT n = Files::Length(f); n > 0; --n) {
      CHAR c;
      Files::Read(r, c);
      Files::Write(R, c);
    }
  });
  const std::string gen = "Pictures.NewPicture";
  size_t at = bytes.find(gen);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, gen.size(), "Nowhere.NewPicture1");
  Files::File g = Files::New("");
  Files::Rider R{};
  Files::Set(R, g, 0);
  Files::WriteBytes(R, bytes.data(), LONGINT(bytes.size()));
  Objects::Library M = Objects::NewLibrary();
  Objects::LoadLibrary(M, g, 1, len);
  Objects::Object o = nullptr;
  M->GetObj(M, 0, o);
  auto* G = AS<Frame>(o);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->pict->width, 32);
  EXPECT_EQ(G->pict->height, 32);
  EXPECT_NE(Chars(Tavlin::Log).find("  discarding picture object Nowhere.NewPicture1"), std::string::npos);
  // Stored again, the library holds the dummy's bytes as they came.
  Files::File h = Files::New("");
  Objects::StoreLibrary(M, h, 0, len);
  std::string again = StoredBytes([&](Files::Rider& W) {
    Files::Rider r{};
    Files::Set(r, h, 0);
    for (LONGINT n = Files::Length(h); n > 0; --n) {
      CHAR c;
      Files::Read(r, c);
      Files::Write(W, c);
    }
  });
  EXPECT_EQ(again, bytes);
}

// ---------------------------------------------------------------------------
// Attributes and copies

TEST_F(PictavoTest, BorderZoomAndColorAttributes) {
  Frame F = NewFrame(NewPict(10, 10));
  INTEGER ox = F->ox, W = F->W;
  Pictavo::SetBorder(F, true);  // unchanged: no growth
  EXPECT_EQ(F->W, W);
  Pictavo::SetBorder(F, false);
  EXPECT_EQ(F->W, W - 2);
  EXPECT_EQ(F->ox, ox - 1);
  Pictavo::SetBorder(F, true);
  EXPECT_EQ(F->W, W);
  EXPECT_EQ(F->ox, ox);
  for (LONGINT z : {0, -3}) {
    Attributes::SetInt(F, "Zoom", z);
    EXPECT_EQ(F->zoom, 1);
  }
  Attributes::SetInt(F, "Zoom", 5);
  EXPECT_EQ(F->zoom, 5);
  Attributes::SetBool(F, "Color", true);  // the wrong class is ignored
  EXPECT_EQ(F->col, 14);
  char gen[64] = {};
  Attributes::GetString(F, "Gen", gen);
  EXPECT_STREQ(gen, "Pictavo.New");
}

TEST_F(PictavoTest, ACopyHasNoSelectionNorCaretAndSharesTheSelectedCopy) {
  Frame F = NewFrame(NewPict(10, 10));
  F->selkind = Pictavo::blockSel;
  F->caret = true;
  F->selpict = NewPict(2, 2);
  Frame C = AS<Frame>(Gadgets::Clone(F, false));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->selkind, 0);
  EXPECT_FALSE(C->caret);
  EXPECT_EQ(C->selpict, F->selpict);
  EXPECT_EQ(C->pict, F->pict);
  Frame D = AS<Frame>(Gadgets::Clone(F, true));
  EXPECT_NE(D->pict, F->pict);
}

// ---------------------------------------------------------------------------
// Display

TEST_F(PictavoTest, AZoomedRedrawFillsEachPixelAndTheFrameColourAroundIt) {
  Picture P = NewPict(4, 3);
  Pictures::ReplConst(P, 1, 0, 0, 4, 3, Display::replace);
  Pictures::Dot(P, 2, 0, 2, Display::replace);  // top-left
  Pictures::Dot(P, 3, 3, 0, Display::replace);  // bottom-right
  Frame F = NewFrame(P);
  F->zoom = 3;
  F->border = false;
  F->W = 30;
  F->H = 20;
  Draw(F, 100, 100);
  // The picture starts 3 screen pixels right of and below the frame's corner.
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 100, 100, 0, 2, X, Y);
  EXPECT_EQ(X, 103);
  EXPECT_EQ(Y, 114);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(Pixel(103 + d, 114 + d), Col(2));
  Pictavo::PicttoScreen(F, 100, 100, 3, 0, X, Y);
  EXPECT_EQ(Pixel(X, Y), Col(3));
  EXPECT_EQ(Pixel(X + 2, Y + 2), Col(3));
  EXPECT_EQ(Pixel(X - 1, Y), Col(1));
  // Left of, right of, above and below the picture: the frame colour.
  for (auto [px, py] : {std::pair{101, 110}, {120, 110}, {110, 118}, {110, 101}})
    EXPECT_EQ(Pixel(px, py), Col(14)) << px << "," << py;
}

TEST_F(PictavoTest, TheGridIsInvertedAndTwiceLeavesTheScreenAsItWas) {
  Picture P = NewPict(4, 3);
  Pictures::ReplConst(P, 1, 0, 0, 4, 3, Display::replace);
  Frame F = NewFrame(P);
  F->zoom = 4;
  F->border = false;
  F->W = 40;
  F->H = 30;
  Draw(F, 0, 0);
  uint32_t before = Pixel(7, 25), inside = Pixel(5, 22);
  Display3::Mask M = MaskOf(0, 0, 40, 30);
  Pictavo::DrawGrid(F, M, 0, 0, 40, 30, 0, 0, 4, 3);
  // The right-most column of each zoomed pixel and its lowest row are inverted.
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 0, 0, 0, 2, X, Y);
  EXPECT_NE(Pixel(X + 3, Y + 1), before);
  EXPECT_NE(Pixel(X + 1, Y), before);
  EXPECT_EQ(Pixel(X + 3, Y), before);  // two lines cross: inverted twice
  EXPECT_EQ(Pixel(X + 1, Y + 1), inside);
  Pictavo::DrawGrid(F, M, 0, 0, 40, 30, 0, 0, 4, 3);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Pixel(x, y), x < 4 || y >= 26 || x >= 20 || y < 14 ? Col(14) : Col(1));
  // With the grid on, a redraw draws it.
  F->grid = true;
  Draw(F, 0, 0);
  EXPECT_NE(Pixel(X + 3, Y + 1), before);
}

TEST_F(PictavoTest, SelectionMarksAndTheCaretAreInvertedAndGoneWhenDrawnTwice) {
  Picture P = NewPict(8, 6);
  Pictures::ReplConst(P, 1, 0, 0, 8, 6, Display::replace);
  Frame F = NewFrame(P);
  F->zoom = 3;
  F->border = false;
  F->W = 40;
  F->H = 30;
  Draw(F, 0, 0);
  std::vector<uint32_t> before;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(Pixel(x, y));
  Display3::Mask M = MaskOf(0, 0, 40, 30);
  F->sx = 2;
  F->sy = 1;
  F->sw = 3;
  F->sh = 2;
  F->selkind = Pictavo::blockSel;
  Pictavo::DrawSelection(F, M, 0, 0);
  // The outline is one zoomed pixel wide around the selected pixels.
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 0, 0, 2, 1, X, Y);
  EXPECT_NE(Pixel(X - 1, Y - 1), before[size_t((Y - 1) * 40 + X - 1)]);
  EXPECT_NE(Pixel(X - 3, Y + 2), before[size_t((Y + 2) * 40 + X - 3)]);
  EXPECT_EQ(Pixel(X, Y), before[size_t(Y * 40 + X)]);
  Pictavo::DrawSelection(F, M, 0, 0);
  Pictavo::PicttoScreen(F, 0, 0, 4, 4, X, Y);
  Pictavo::DrawCaret(M, X, Y);
  EXPECT_NE(Pixel(X, Y), before[size_t(Y * 40 + X)]);
  Pictavo::DrawCaret(M, X, Y);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Pixel(x, y), before[size_t(y * 40 + x)]) << x << "," << y;
}

TEST_F(PictavoTest, ZoomingScrollsABlockSelectionIntoTheCornerOrResetsTheOffsets) {
  Frame F = NewFrame(NewPict(20, 10));
  F->W = 60;
  F->H = 40;
  Display3::Mask M = MaskOf(0, 0, 60, 40);
  F->sx = 5;
  F->sy = 2;
  F->sw = 4;
  F->sh = 3;
  F->selkind = Pictavo::blockSel;
  Pictavo::Zoom(F, M, 0, 0, 60, 40, 4);
  EXPECT_EQ(F->zoom, 4);
  EXPECT_EQ(F->selkind, 0);
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(F, 0, 0, 5, 4, X, Y);  // the selection's top-left pixel
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 40 - 4);
  F->ox = 3;
  F->oy = -2;
  Pictavo::Zoom(F, M, 0, 0, 60, 40, 2);
  EXPECT_EQ(F->ox, 0);
  EXPECT_EQ(F->oy, -2);
  Pictavo::Zoom(F, M, 0, 0, 60, 40, 0);  // refused
  EXPECT_EQ(F->zoom, 2);
}

TEST_F(PictavoTest, ALockedFrameShowsACopyScaledToItsSize) {
  struct Case {
    int W, H;      // the frame's size against 10 by 10 when it was locked
    int scaledW;   // 0: the picture itself is shown
  };
  for (Case c : {Case{10, 10, 0}, Case{20, 20, 20}, Case{15, 15, 15}, Case{7, 13, 7}}) {
    Picture P = NewPict(10, 10);
    for (int i = 0; i < 100; ++i) Pictures::Dot(P, INTEGER(i * 7 % 256), INTEGER(i % 10), INTEGER(i / 10), 0);
    Frame F = NewFrame(P);
    F->border = false;
    F->ox = F->oy = 0;
    Pictavo::SetLocked(F, true);
    F->W = INTEGER(c.W);
    F->H = INTEGER(c.H);
    Draw(F, 0, 0);
    if (c.scaledW == 0) {
      EXPECT_EQ(F->lockrec.scaled, nullptr);
    } else {
      ASSERT_NE(F->lockrec.scaled, nullptr);
      EXPECT_EQ(F->lockrec.scaled->width, c.scaledW);
      EXPECT_EQ(F->lockrec.cw, c.W);
      // The nearest pixels, as a scaled copy of the whole picture takes them.
      Picture Q = NewPict(F->lockrec.scaled->width, F->lockrec.scaled->height);
      Pictures::Copy(P, Q, 0, 0, 10, 10, 0, 0, Q->width, Q->height, Display::replace);
      for (int y = 0; y < Q->height; ++y)
        for (int x = 0; x < Q->width; ++x)
          ASSERT_EQ(Pictures::Get(F->lockrec.scaled, INTEGER(x), INTEGER(y)), Pictures::Get(Q, INTEGER(x), INTEGER(y)));
    }
  }
}

// ---------------------------------------------------------------------------
// Picture documents

class PictavoDocsTest : public PictavoTest {
 protected:
  static Documents::Document Opened(const char* name) {
    PictavoDocs::NewDoc();
    auto* D = AS<Documents::Document>(Objects::NewObj);
    COPY(name, D->name);
    D->Load(D);
    return D;
  }
};

TEST_F(PictavoDocsTest, ANewNameGivesABlankPictureThatStoresAndOpensAgain) {
  Documents::Document D = Opened("Blank.Pict");
  ASSERT_NE(D->dsc, nullptr);
  EXPECT_EQ(D->W, 386);
  EXPECT_EQ(D->H, 252);
  Frame F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->pict->width, 384);
  EXPECT_EQ(F->pict->height, 250);
  Pictures::Dot(F->pict, 7, 10, 20, Display::replace);
  D->X = 3;
  D->Y = -4;
  D->Store(D);
  std::string file = TestSupport::ReadFile("Blank.Pict");
  std::string head = Int(2039) + std::string("PictavoDocs.NewDoc") + '\0' + Int(3) + Int(-4) + Int(386) + Int(252);
  ASSERT_GT(file.size(), head.size() + 2);
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_EQ(file.substr(head.size(), 2), Int(0xF003));
  EXPECT_NE(Chars(Tavlin::Log).find("Store Blank.Pict"), std::string::npos);
  // Any name opens it the same way: the header names the kind.
  TestSupport::WriteFile("Copy.bin", file);
  for (const char* name : {"Blank.Pict", "Copy.bin"}) {
    Documents::Document E = Opened(name);
    Frame G = AS<Frame>(E->dsc);
    ASSERT_NE(G, nullptr) << name;
    EXPECT_EQ(G->pict->width, 384) << name;
    EXPECT_EQ(Pictures::Get(G->pict, 10, 20), 7) << name;
  }
}

TEST_F(PictavoDocsTest, StoringKeepsTheOldFileAsBackup) {
  Documents::Document D = Opened("Two.Pict");
  D->Store(D);
  std::string first = TestSupport::ReadFile("Two.Pict");
  Pictures::Dot(AS<Frame>(D->dsc)->pict, 1, 0, 0, Display::replace);
  D->Store(D);
  EXPECT_EQ(TestSupport::ReadFile("Two.Pict.Bak"), first);
  EXPECT_NE(TestSupport::ReadFile("Two.Pict"), first);
}

// The readers of the application's configuration, for pictures in foreign formats.
class ForeignDocsTest : public PictavoDocsTest {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    StartWithShippedConfig();
    PictavoDocs::Body();
  }
};

TEST_F(ForeignDocsTest, AForeignFileIsNeverWrittenTheStoreMakesAPictureDocumentBesideIt) {
  const std::string grey = "P2\n3 2\n255\n0 128 255\n255 128 0\n";
  struct Case {
    const char* name;
    const char* stored;
  } cases[] = {{"photo.pgm", "photo.Pict"}, {"shot", "shot.Pict"}};
  auto exists = [](const std::string& name) { return Files::Old(name.c_str()) != nullptr; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::WriteFile(c.name, grey);
    Documents::Document D = Opened(c.name);
    ASSERT_NE(D->dsc, nullptr);
    Pictures::Dot(AS<Frame>(D->dsc)->pict, 7, 0, 0, Display::replace);
    LONGINT at = Tavlin::Log->len;
    D->Store(D);
    EXPECT_STREQ(D->name, c.stored);
    EXPECT_EQ(Chars(Tavlin::Log).substr(size_t(at)), std::string("Store ") + c.stored + "\n");
    D->Store(D);  // the second store keeps the first as the backup of the new name
    EXPECT_EQ(TestSupport::ReadFile(c.name), grey);
    EXPECT_FALSE(exists(std::string(c.name) + ".Bak"));
    EXPECT_TRUE(exists(std::string(c.stored) + ".Bak"));
    Documents::Document E = Opened(c.stored);
    ASSERT_NE(E->dsc, nullptr);
    EXPECT_EQ(Pictures::Get(AS<Frame>(E->dsc)->pict, 0, 0), 7);
  }
  // A picture document under a foreign name stays where it is.
  Documents::Document D = Opened("native.gif");
  ASSERT_NE(D->dsc, nullptr);
  D->Store(D);
  D->Store(D);
  EXPECT_STREQ(D->name, "native.gif");
  EXPECT_TRUE(exists("native.gif.Bak"));
}

// A file that no reader takes leaves one line with its name: the cause that
// the reader of its signature found, or that no reader knows it.
TEST_F(ForeignDocsTest, AnUnreadableFileLeavesOneLineThatNamesItAndTheCause) {
  const std::string bmp24 = std::string("BM") + std::string(4, '\x40') + std::string(4, '\0') +
                            std::string("\x36\0\0\0", 4) + std::string("\x28\0\0\0", 4) +
                            std::string("\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 12) + std::string(40, '\0');
  // An ILBM of the given planes: its header and body, and a colour map of
  // two entries when cmap.
  auto be = [](uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += char(v >> (8 * i) & 0xFF);
    return s;
  };
  auto ilbm = [&](int planes, bool cmap) {
    std::string bmhd = be(2, 2) + be(1, 2) + be(0, 4) + char(planes) + std::string(3, '\0') + be(0, 2) +
                       std::string(2, '\1') + be(2, 2) + be(1, 2);
    std::string chunks = "BMHD" + be(20, 4) + bmhd;
    if (cmap) chunks += "CMAP" + be(6, 4) + std::string(6, '\x7F');
    chunks += "BODY" + be(uint32_t(2 * planes), 4) + std::string(size_t(2 * planes), '\0');
    return "FORM" + be(uint32_t(4 + chunks.size()), 4) + "ILBM" + chunks;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;  // the end of what the log says
  } cases[] = {
      {"photo.jpg", bmp24, "photo.jpg: BMP-format not supported\n"},
      {"noise.gif", std::string(50, '\x42'), "noise.gif is no picture file this system reads\n"},
      // A refused maximum value leaves no picture behind.
      {"deep.ppm", "P6 2 1 65535\n" + std::string(12, '\xFF'), "deep.ppm: Bad maximum value.\n"},
      {"flat.pgm", "P2 2 1 0\n0 0\n", "flat.pgm: Bad maximum value.\n"},
      // An ILBM names what it lacks.
      {"true.iff", ilbm(24, false), "2*1, 24 planes, 0 colors.\ntrue.iff: Plane depth not supported\n"},
      {"grey.iff", ilbm(8, false), "2*1, 8 planes, 0 colors.\ngrey.iff: No CMAP chunk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::WriteFile(c.name, c.bytes);
    LONGINT at = Tavlin::Log->len;
    Documents::Document D = Opened(c.name);
    EXPECT_EQ(D->dsc, nullptr);
    std::string said = Chars(Tavlin::Log).substr(size_t(at)), want = c.log;
    EXPECT_TRUE(said.size() >= want.size() && said.compare(said.size() - want.size(), want.size(), want) == 0)
        << said;
    if (want.find(" is no picture") == std::string::npos) {
      EXPECT_EQ(said.find(" is no picture"), std::string::npos);
    }
  }
  // The same ILBM with its colour map is read.
  TestSupport::WriteFile("mapped.iff", ilbm(1, true));
  Documents::Document D = Opened("mapped.iff");
  ASSERT_NE(D->dsc, nullptr);
}

TEST_F(PictavoDocsTest, AnUnreadableFileGivesNoFrameAndAnUntitledOneStoresNothing) {
  TestSupport::WriteFile("Junk.Pict", "not a picture at all");
  Documents::Document D = Opened("Junk.Pict");
  EXPECT_EQ(D->dsc, nullptr);
  EXPECT_NE(Chars(Tavlin::Log).find("Junk.Pict is no picture file this system reads\n"), std::string::npos);
  EXPECT_EQ(Chars(Tavlin::Log).find("out of memory"), std::string::npos);
  Documents::Document U = Opened("");
  U->name[0] = 0;
  U->Store(U);
  EXPECT_NE(Chars(Tavlin::Log).find("[Untitled document]"), std::string::npos);
}

TEST_F(PictavoDocsTest, AttributesAndTheFallbackMenu) {
  Documents::Document D = Opened("A.Pict");
  char s[64] = {};
  Attributes::GetString(D, "Gen", s);
  EXPECT_STREQ(s, "PictavoDocs.NewDoc");
  Attributes::GetString(D, "Icon", s);
  EXPECT_STREQ(s, "Icons.Picture");
  BOOLEAN b = false;
  Attributes::GetBool(D, "Adaptive", b);
  EXPECT_TRUE(b);
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("DeskMenu", L.name);
  L.res = -1;
  D->handle(D, L);
  ASSERT_NE(L.obj, nullptr);
  std::string captions;
  for (Display::Frame f = AS<Display::Frame>(L.obj)->dsc; f != nullptr; f = f->next) {
    char c[64] = {};
    Attributes::GetString(f, "Caption", c);
    if (c[0] != 0) captions += std::string(c) + "|";
  }
  EXPECT_EQ(captions.find("Store|-|+|Copy|"), 0u) << captions;  // right to left
}

TEST_F(PictavoDocsTest, ZoomStepsStopAtOneAndSixteen) {
  Documents::Document D = Opened("Z.Pict");
  Frame F = AS<Frame>(D->dsc);
  Gadgets::context = D;
  struct Step {
    void (*cmd)();
    int from, to;
  };
  const Step steps[] = {{&PictavoDocs::Inc, 1, 4},  {&PictavoDocs::Inc, 15, 16}, {&PictavoDocs::Inc, 16, 16},
                        {&PictavoDocs::Dec, 16, 13}, {&PictavoDocs::Dec, 4, 1},   {&PictavoDocs::Dec, 3, 1}};
  for (const Step& s : steps) {
    F->zoom = INTEGER(s.from);
    s.cmd();
    EXPECT_EQ(F->zoom, s.to) << s.from;
  }
  PictavoDocs::Grid();
  EXPECT_TRUE(F->grid);
  PictavoDocs::Grid();
  EXPECT_FALSE(F->grid);
  Gadgets::context = nullptr;
}

}  // namespace
