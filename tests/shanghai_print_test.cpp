// The tile game's printed form: a raised box with the game's name, without
// the tiles.
#include <gtest/gtest.h>

#include "games/Shanghai.hpp"
#include "tests/PrinterFixture.hpp"

namespace {

class TileGamePrint : public PrinterTest {};

TEST_F(TileGamePrint, ThePrintedBoardIsABoxWithTheGamesName) {
  Start(Config(""));
  ASSERT_NE(Runtime::LoadModule("Shanghai"), nullptr);
  Shanghai::New();
  auto* F = AS<Shanghai::Frame>(Objects::NewObj);
  ASSERT_NE(F, nullptr);
  Printer::Open("tiles.ps", "");
  ASSERT_EQ(Printer::res, 0);
  PrintAt(F, 50, 100);
  Printer::Page(1);
  Printer::Close();
  std::string ps = Read("tiles.ps");
  EXPECT_NE(ps.find("- | Shanghai | -"), std::string::npos);
  std::string msgs;
  EXPECT_TRUE(TestSupport::RenderPs("tiles.ps", msgs, false, dir + "/tiles.png", "91.44")) << msgs;
}

}  // namespace
