// Stored card games: the first byte picks a game document or a kind of card
// stack, the rest is the file or the stack's stored data. What is read is
// drawn, and a stack is also stored, loaded again and copied; a damaged file
// opens as a new game, a damaged stack as an empty one.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "games/Cards.hpp"
#include "kernel/Display.hpp"
#include "kernel/Runtime.hpp"

namespace {

const char* const kDocs[] = {"Solitaire.NewDoc", "Spider.NewDoc", "Freecell.NewDoc"};
const char* const kStacks[] = {"Cards.NewStack",    "Solitaire.NewTalon", "Solitaire.NewDepot",
                               "Solitaire.NewColumn", "Spider.NewTalon",  "Spider.NewDepot",
                               "Spider.NewColumn",  "Freecell.NewTemp",   "Freecell.NewDepot",
                               "Freecell.NewColumn"};
constexpr size_t kDocCount = sizeof kDocs / sizeof kDocs[0];
constexpr size_t kKinds = kDocCount + sizeof kStacks / sizeof kStacks[0];

Display3::Mask Screen() {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  return R;
}

void DrawMain(Display::Frame P) {
  Display3::OverlapMsg O{};
  O.F = P;
  O.M = Screen();
  O.res = -1;
  P->handle(P, O);
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = P;
  M.x = 10;
  M.y = 10;
  M.res = -1;
  Objects::Stamp(M);
  P->handle(P, M);
}

void Game(const char* gen, const uint8_t* data, size_t size) {
  FuzzHarness::HostFile("Fuzz.Game", data, size);
  Objects::Object o = Gadgets::CreateObject(gen);
  auto* D = AS<Documents::Document>(o);
  if (D == nullptr) std::abort();
  COPY("Fuzz.Game", D->name);
  D->Load(D);
  if (D->dsc == nullptr) std::abort();  // a new game at the least
  DrawMain(D->dsc);
}

Cards::Stack Loaded(const char* gen, const uint8_t* data, size_t size) {
  auto* S = AS<Cards::Stack>(Gadgets::CreateObject(gen));
  if (S == nullptr) std::abort();
  FuzzHarness::LoadObject(S, data, size);
  Cards::damaged = false;
  S->methods->drawStack(S, Screen(), 20, 20, S->W, S->H);
  return S;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Solitaire") != nullptr && Runtime::LoadModule("Spider") != nullptr &&
                   Runtime::LoadModule("Freecell") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  size_t kind = data[0] % kKinds;
  if (kind < kDocCount) {
    Game(kDocs[kind], data + 1, size - 1);
    return;
  }
  const char* gen = kStacks[kind - kDocCount];
  Cards::Stack S = Loaded(gen, data + 1, size - 1);
  const std::string once = FuzzHarness::StoredObject(S);
  Loaded(gen, reinterpret_cast<const uint8_t*>(once.data()), once.size());
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  S->handle(S, C);
}
