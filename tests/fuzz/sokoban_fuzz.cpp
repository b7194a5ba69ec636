// The box-pushing game's outside data: the first byte picks what the rest is.
// 0: the level file "Sokoban.Data", of which the second byte picks the level;
// 1: the score file "Sokoban.Score", shown and read for a result; 2: a frame's
// stored data, stored, loaded again and copied; 3: a game document. What
// loads is drawn and played a little (every key, a take-back).
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Documents.hpp"
#include "games/Sokoban.hpp"
#include "kernel/Display.hpp"
#include "kernel/Runtime.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

void Remove(const char* name) {
  INTEGER res = 0;
  Files::Delete(name, res);
}

void Draw(Sokoban::Frame F) {
  F->running = true;
  Sokoban::Restore(F, FuzzHarness::ScreenMask(), 10, 10, F->W, F->H);
  Sokoban::UpdateMsg U{};
  U.F = F;
  U.showName = U.showMoves = U.showTime = true;
  U.n = 1;
  U.cells[0] = Sokoban::Pos{F->manX, F->manY};
  U.res = -1;
  F->handle(F, U);
}

void Play(Sokoban::Frame F) {
  Draw(F);
  for (int k : {Tavlin::keyLeft, Tavlin::keyUp, int('b'), Tavlin::keyRight, Tavlin::keyDown, int('b'), int('b')})
    Sokoban::MoveMan(F, CHAR(k));
  Sokoban::CheckDone(F);
  Draw(F);
  Sokoban::StopTask(F);
}

Sokoban::Frame NewFrame() {
  Sokoban::NewFrame();
  auto* F = AS<Sokoban::Frame>(Objects::NewObj);
  if (F == nullptr) std::abort();
  return F;
}

void Stored(const uint8_t* data, size_t size) {
  Sokoban::Frame F = NewFrame();
  FuzzHarness::LoadObject(F, data, size);
  if (F->columns < 0 || F->columns > Sokoban::maxSize || F->rows < 0 || F->rows > Sokoban::maxSize) std::abort();
  Play(F);
  const std::string once = FuzzHarness::StoredObject(F);
  Sokoban::Frame G = NewFrame();
  FuzzHarness::LoadObject(G, reinterpret_cast<const uint8_t*>(once.data()), once.size());
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  G->handle(G, C);
  if (auto* H = AS<Sokoban::Frame>(C.obj)) Play(H);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Sokoban") != nullptr;
  if (!up) std::abort();
  if (size < 2) return;
  const uint8_t kind = data[0] % 4, level = data[1];
  data += 2;
  size -= 2;
  switch (kind) {
    case 0: {
      FuzzHarness::HostFile("Sokoban.Data", data, size);
      Sokoban::Frame F = NewFrame();
      F->level = INTEGER(level);
      Sokoban::LoadLevel(F);
      if (F->columns < 0 || F->columns > Sokoban::maxSize || F->rows < 0 || F->rows > Sokoban::maxSize) std::abort();
      Play(F);
      Remove("Sokoban.Data");
      break;
    }
    case 1: {
      // The table is shown; a result no better than any is read against the
      // records and changes nothing.
      FuzzHarness::HostFile("Sokoban.Score", data, size);
      Sokoban::ShowHighScores();
      Sokoban::Frame F = NewFrame();
      F->level = size >= 2 ? INTEGER(data[0] | data[1] << 8) : INTEGER(level);
      F->moves = 32767;
      F->elapsed = 2147483647;
      Sokoban::CheckScore(F);
      Remove("Sokoban.Score");
      break;
    }
    case 2: Stored(data, size); break;
    default: {
      FuzzHarness::HostFile("Fuzz.Sok", data, size);
      Sokoban::NewDoc();
      auto* D = AS<Documents::Document>(Objects::NewObj);
      COPY("Fuzz.Sok", D->name);
      D->Load(D);
      if (D->dsc == nullptr) std::abort();  // a new game at the least
      if (auto* F = AS<Sokoban::Frame>(D->dsc)) Play(F);
    }
  }
}
