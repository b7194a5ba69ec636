// The box-pushing score file: any bytes as "Sokoban.Score", shown as the
// high-score table, which reads its 40-byte records up to the end of the file
// and lists them in a text document drawn in a viewer. Where the game is not
// built there is nothing to read.
#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static PROC show = Runtime::LoadModule("Desktops") != nullptr
                         ? Runtime::LoadCommand("Sokoban", "ShowHighScores")
                         : nullptr;
  if (show == nullptr) return;
  FuzzHarness::HostFile("Sokoban.Score", data, size);
  show();
}
