// Stored space-shooter games: the bytes are the document file. What loads is
// drawn, stepped a while with every step drawn, steered with the keys, stored
// and loaded again; a file that is no game opens without a main gadget.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "games/Asteroids.hpp"
#include "kernel/Display.hpp"
#include "kernel/Runtime.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

Display3::Mask Screen() {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  return R;
}

void Send(Display::Frame P, Display::FrameMsg& M) {
  M.F = P;
  M.x = 10;
  M.y = 10;
  M.res = -1;
  Objects::Stamp(M);
  P->handle(P, M);
}

void Draw(Display::Frame P) {
  Display3::OverlapMsg O{};
  O.M = Screen();
  Send(P, O);
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  Send(P, M);
}

void Key(Display::Frame P, int ch) {
  Tavlin::InputMsg M{};
  M.id = Tavlin::consume;
  M.ch = CHR(ch);
  Send(P, M);
}

Documents::Document Open() {
  auto* D = AS<Documents::Document>(Gadgets::CreateObject("Asteroids.NewDoc"));
  if (D == nullptr) std::abort();
  COPY("Fuzz.Ast", D->name);
  D->Load(D);
  return D;
}

// Draws the game and plays it for a few steps.
void Play(Documents::Document D) {
  Display::Frame P = D->dsc;
  if (P == nullptr) return;
  Draw(P);
  Asteroids::Field F = Asteroids::Model(P);
  if (F == nullptr) return;
  auto* S = AS<Asteroids::Starfield>(P);
  S->focused = true;
  F->paused = false;
  const int keys[] = {Tavlin::keyUp, ' ', Tavlin::keyLeft, 'z', Tavlin::keyRight, 'x', ' '};
  for (int i = 0; i < 24; ++i) {
    Key(P, keys[i % 7]);
    LONGINT delay = 0;
    Asteroids::StepField(F, delay);
    Gadgets::UpdateMsg U{};
    U.obj = F;
    Send(P, U);
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Asteroids") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Ast", data, size);
  Documents::Document D = Open();
  Play(D);
  if (D->dsc != nullptr) {
    D->Store(D);
    Play(Open());
  }
  // Every load starts a timer: none is left for the next input.
  Asteroids::StopTimers();
}
