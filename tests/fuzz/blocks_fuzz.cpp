// Stored falling-blocks games and sliding puzzles: the first byte picks a
// whole document of either game or the stored data of a falling-blocks field
// or a puzzle frame, the rest is the file or the data. What is read is drawn,
// played a little (keys, falls and landings, slides) and drawn again; the
// stored data is also stored and read back. Data that does not fit leaves a
// new game or a solved board.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Documents.hpp"
#include "games/Scramble.hpp"
#include "games/Tetris.hpp"
#include "kernel/Runtime.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

void Draw(Display::Frame F) {
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = FuzzHarness::ScreenMask();
  O.res = -1;
  F->handle(F, O);
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = F;
  M.x = 10;
  M.y = 10;
  M.res = -1;
  Objects::Stamp(M);
  F->handle(F, M);
}

const CHAR kKeys[] = {CHR(Tavlin::keyLeft), CHR(Tavlin::keyRight), CHR(Tavlin::keyUp), CHR(Tavlin::keyDown), ' '};

void Play(Tetris::Field f) {
  for (CHAR ch : kKeys) Tetris::Move(f, ch);
  for (int i = 0; i < 30 && f->running; ++i) Tetris::Drop(f);
}

void Play(Scramble::Frame F) {
  F->focus = true;
  for (CHAR ch : kKeys) {
    Tavlin::InputMsg I{};
    I.id = Tavlin::consume;
    I.ch = ch;
    I.res = -1;
    Scramble::Consume(F, I);
  }
}

void Document(const char* gen, const uint8_t* data, size_t size) {
  FuzzHarness::HostFile("Fuzz.Game", data, size);
  auto* D = AS<Documents::Document>(Gadgets::CreateObject(gen));
  if (D == nullptr) std::abort();
  COPY("Fuzz.Game", D->name);
  D->Load(D);
  if (D->dsc == nullptr) return;
  Draw(D->dsc);
  if (Tetris::Field f = Tetris::Model(D->dsc)) Play(f);
  if (auto* F = AS<Scramble::Frame>(D->dsc)) Play(F);
  Draw(D->dsc);
}

template <typename Obj>
Obj Loaded(const char* gen, const uint8_t* data, size_t size) {
  auto o = AS<Obj>(Gadgets::CreateObject(gen));
  if (o == nullptr) std::abort();
  FuzzHarness::LoadObject(o, data, size);
  return o;
}

void Field(const uint8_t* data, size_t size) {
  auto f = Loaded<Tetris::Field>("Tetris.NewField", data, size);
  Tetris::Frame view = Loaded<Tetris::Frame>("Tetris.NewView", nullptr, 0);
  view->obj = f;
  view->W = 101;
  view->H = 201;
  view->size = 10;
  Draw(view);
  Play(f);
  Draw(view);
  const std::string once = FuzzHarness::StoredObject(f);
  Loaded<Tetris::Field>("Tetris.NewField", reinterpret_cast<const uint8_t*>(once.data()), once.size());
}

void Frame(const uint8_t* data, size_t size) {
  auto F = Loaded<Scramble::Frame>("Scramble.NewFrame", data, size);
  Draw(F);
  Play(F);
  Draw(F);
  const std::string once = FuzzHarness::StoredObject(F);
  Loaded<Scramble::Frame>("Scramble.NewFrame", reinterpret_cast<const uint8_t*>(once.data()), once.size());
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Tetris") != nullptr && Runtime::LoadModule("Scramble") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 0) Document("Tetris.NewDoc", data, size);
  else if (kind == 1) Document("Scramble.NewDoc", data, size);
  else if (kind == 2) Field(data, size);
  else Frame(data, size);
}
