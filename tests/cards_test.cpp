// The card library and the three card games: the generator and the shuffle,
// splices, stored stacks, the rules, moves and their undo, and whole game
// documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gadgets/Panels.hpp"
#include "games/Cards.hpp"
#include "games/Freecell.hpp"
#include "games/Solitaire.hpp"
#include "games/Spider.hpp"
#include "kernel/Bitmaps.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/ShownFrame.hpp"
#include "tests/StoredBytes.hpp"

namespace {

using Cards::Card;
using Cards::Stack;

const std::string kRanks = "A23456789TJQK", kSuits = "hdcs";

// A card written as rank, suit and "+" face up or "-" face down: "Th+".
Card Parse(const std::string& t) {
  return Cards::NewCard(static_cast<INTEGER>(kSuits.find(t[1])), static_cast<INTEGER>(kRanks.find(t[0])),
                        t[2] == '+');
}

std::string Name(Card c) {
  return std::string(1, kRanks[size_t(c->number)]) + kSuits[size_t(c->suit)] + (c->faceUp ? "+" : "-");
}

// Puts the cards, listed from the bottom up, on the ring.
void Put(Card ring, const std::string& cards) {
  for (size_t i = 0; i + 3 <= cards.size(); i += 4) Cards::AppendCard(ring, Parse(cards.substr(i, 3)));
}

// The cards of a ring from the bottom up.
std::string Show(Card ring) {
  std::string s;
  for (Card c = ring->prev; c != ring; c = c->prev) s += (s.empty() ? "" : " ") + Name(c);
  return s;
}

template <typename T = Cards::StackDesc>
T* Make(const char* gen, const std::string& cards = "") {
  auto* S = AS<T*>(Gadgets::CreateObject(gen));
  if (S != nullptr) Put(S->cards, cards);
  return S;
}

std::string Int16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

std::string CardBytes(const std::string& t) {
  Card c = Parse(t);
  return Int16(c->suit) + Int16(c->number) + char(c->faceUp ? 1 : 0);
}

class Games : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Spider::Body();
    Solitaire::Body();
    Freecell::Body();
    oldSeed = Cards::seed;
    Cards::damaged = false;
  }
  void TearDown() override {
    Cards::seed = oldSeed;
    DesktopSystem::TearDown();
  }
  // A new game document of the generator, read from a file that does not exist.
  static Documents::Document NewGameDoc(void (*newDoc)(), const char* name) {
    newDoc();
    auto* D = AS<Documents::Document>(Objects::NewObj);
    COPY(name, D->name);
    D->Load(D);
    return D;
  }
  // The stacks of a panel in child order.
  static std::vector<Stack> Stacks(Display::Frame P) {
    std::vector<Stack> v;
    for (Display::Frame f = P->dsc; f != nullptr; f = f->next)
      if (auto* S = AS<Stack>(f)) v.push_back(S);
    return v;
  }
  LONGINT oldSeed = 1;
};

// ---------------------------------------------------------------------------
// Generator, shuffle and splices

TEST_F(Games, RandomFollowsTheMinimalStandardGenerator) {
  struct Case {
    LONGINT seed;
    INTEGER n, result;
    LONGINT next;
  } cases[] = {
      {1, 52, 0, 16807},                    // 16807 * 52 DIV (2^31 - 1)
      {16807, 52, 6, 282475249},            // 282475249 * 52 DIV (2^31 - 1) = 6
      {282475249, 52, 39, 1622650073},
      {2147483646, 10, 9, 2147466840},      // the largest seed stays below n
      {0, 52, 0, 16807},                    // a seed of 0 never sticks the generator
  };
  for (const Case& c : cases) {
    Cards::seed = c.seed;
    EXPECT_EQ(Cards::Random(c.n), c.result) << c.seed;
    EXPECT_EQ(Cards::seed, c.next) << c.seed;
  }
}

TEST_F(Games, ShufflePicksCardsFromTheTopAndTurnsThemDown) {
  Card ring = Cards::NewTail();
  Cards::Shuffle(ring);
  EXPECT_TRUE(Cards::IsEmpty(ring));
  Put(ring, "Kh+");
  Cards::Shuffle(ring);
  EXPECT_EQ(Show(ring), "Kh-");
  // From the top a b c d e; seed 42 draws k = 0, 2, 2, 0, 0, so the ring
  // from the top becomes a d e b c.
  ring = Cards::NewTail();
  Put(ring, "5h+ 4h+ 3h+ 2h+ Ah+");  // the top card is the ace ("a")
  Cards::seed = 42;
  Cards::Shuffle(ring);
  EXPECT_EQ(Show(ring), "3h- 2h- 5h- 4h- Ah-");
  EXPECT_EQ(Cards::seed, 807934826);
}

TEST_F(Games, SplicesCutAndPutPilesInOrder) {
  Card a = Cards::NewTail(), b = Cards::NewTail();
  Put(a, "Kh+ Qs+ Jh+ Ts+");
  Put(b, "5c-");
  Card queen = Cards::NthCard(a, 2);
  Cards::RemoveCard(a, queen);
  EXPECT_EQ(Show(a), "Kh+");
  EXPECT_EQ(queen->next->number, 9);  // the cut pile's top card, ten of spades
  Cards::AppendCard(b, queen);
  EXPECT_EQ(Show(b), "5c- Qs+ Jh+ Ts+");
  Cards::RemoveCard(a, nullptr);
  EXPECT_EQ(Show(a), "Kh+");
  EXPECT_EQ(Cards::NthCard(a, 1), nullptr);
}

TEST_F(Games, DealsPutTheTopCardsOnAStackAsOnePile) {
  struct Case {
    const char* ring;  // bottom up
    INTEGER n;
    bool allUp;
    const char* stack;
    const char* left;
  } cases[] = {
      {"Ah- 2h- 3h- 4h-", 2, false, "3h- 4h+", "Ah- 2h-"},
      {"Ah- 2h- 3h- 4h-", 3, true, "2h+ 3h+ 4h+", "Ah-"},
      {"Ah- 2h-", 5, false, "Ah- 2h+", ""},  // fewer left: all of them
      {"Ah- 2h-", 5, true, "Ah+ 2h+", ""},
      {"Ah- 2h-", 0, true, "", "Ah- 2h-"},
      {"", 3, false, "", ""},
  };
  for (const Case& c : cases) {
    Card ring = Cards::NewTail();
    Put(ring, c.ring);
    Stack S = Make("Cards.NewStack");
    Cards::Deal(ring, S, c.n, c.allUp);
    EXPECT_EQ(Show(S->cards), c.stack) << c.ring << " " << c.n;
    EXPECT_EQ(Show(ring), c.left) << c.ring << " " << c.n;
  }
}

// ---------------------------------------------------------------------------
// Game document headers

TEST_F(Games, GameHeadersOfEachKindReadUpToTheLibrary) {
  const std::string tag = Int16(Documents::Id);
  struct Case {
    INTEGER kind;
    std::string bytes;
  } cases[] = {
      {Cards::plainHeader, tag + "G.New" + '\0' + Int16(1) + Int16(-2) + Int16(30) + Int16(40) + "L"},
      {Cards::versionHeader,
       tag + "G.New" + '\0' + "V 1" + '\0' + Int16(1) + Int16(-2) + Int16(30) + Int16(40) + "L"},
      {Cards::refHeader, tag + "G.New" + '\0' + Int16(1) + Int16(-2) + Int16(30) + Int16(40) + Int16(7) + "L"},
  };
  for (const Case& c : cases) {
    Files::Rider R = ReadingBytes(c.bytes + "rest");
    Cards::GameHeader h;
    ASSERT_TRUE(Cards::ReadGameHeader(R, c.kind, h)) << c.kind;
    EXPECT_STREQ(h.gen, "G.New");
    EXPECT_STREQ(h.version, c.kind == Cards::versionHeader ? "V 1" : "");
    EXPECT_EQ(h.X, 1);
    EXPECT_EQ(h.Y, -2);
    EXPECT_EQ(h.W, 30);
    EXPECT_EQ(h.H, 40);
    EXPECT_EQ(h.ref, c.kind == Cards::refHeader ? 7 : 0);
    EXPECT_EQ(h.next, 'L');
    EXPECT_EQ(Files::Pos(R), LONGINT(c.bytes.size()));
    // A header cut anywhere, or with another tag, is no game's.
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      Files::Rider S = ReadingBytes(c.bytes.substr(0, n));
      Cards::GameHeader g;
      EXPECT_FALSE(Cards::ReadGameHeader(S, c.kind, g)) << c.kind << " cut at " << n;
    }
    Files::Rider T = ReadingBytes(Int16(Documents::oldId) + c.bytes.substr(2));
    Cards::GameHeader g;
    EXPECT_FALSE(Cards::ReadGameHeader(T, c.kind, g)) << c.kind;
  }
}

// ---------------------------------------------------------------------------
// Stored stacks

TEST_F(Games, StackStoresItsCardsBottomUpAndLoadsThemBack) {
  Stack S = Make("Cards.NewStack", "Ah- Qs+");
  S->background = 4;
  std::string bytes = StoredForm(S);
  std::string own = CardBytes("Ah-") + CardBytes("Qs+") + Int16(-1) + Int16(4);
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  Stack T = Make("Cards.NewStack");
  EXPECT_EQ(LoadStored(T, bytes), LONGINT(bytes.size()));
  EXPECT_EQ(Show(T->cards), "Ah- Qs+");
  EXPECT_EQ(T->background, 4);
  EXPECT_EQ(T->moves, nullptr);
  EXPECT_FALSE(Cards::damaged);
}

TEST_F(Games, StoredStacksOutOfRangeAreUnreadable) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"suit 4", Int16(4) + Int16(0) + char(1) + Int16(-1) + Int16(0)},
      {"number 13", Int16(0) + Int16(13) + char(1) + Int16(-1) + Int16(0)},
      {"no end mark", CardBytes("Ah+") + CardBytes("2h+")},
  };
  for (const Case& c : cases) {
    Cards::damaged = false;
    Stack S = Make("Cards.NewStack");
    LoadStored(S, c.bytes);
    EXPECT_TRUE(Cards::damaged) << c.what;
    EXPECT_TRUE(Cards::IsEmpty(S->cards)) << c.what;
  }
}

TEST_F(Games, TalonStoresDrawGroupsAndWasteBeforeItsCards) {
  auto* T = Make<Solitaire::TalonDesc>("Solitaire.NewTalon", "Kc-");
  T->drawNum = 2;
  T->group = 1;
  T->counts[0] = 1;
  T->counts[1] = 2;
  Put(T->waste, "Ah+ 2h+ 3h+");
  std::string own = Int16(2) + Int16(1) + Int16(2) + Int16(1) + CardBytes("Ah+") + CardBytes("2h+") +
                    CardBytes("3h+") + Int16(-1) + CardBytes("Kc-") + Int16(-1) + Int16(0);
  std::string bytes = StoredForm(T);
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  auto* U = Make<Solitaire::TalonDesc>("Solitaire.NewTalon");
  LoadStored(U, bytes);
  EXPECT_FALSE(Cards::damaged);
  EXPECT_EQ(U->drawNum, 2);
  EXPECT_EQ(U->group, 1);
  EXPECT_EQ(U->counts[1], 2);
  EXPECT_EQ(Show(U->waste), "Ah+ 2h+ 3h+");
  EXPECT_EQ(Show(U->cards), "Kc-");
}

TEST_F(Games, TalonDataThatDoesNotFitIsUnreadable) {
  std::string tail = Int16(-1) + Int16(-1) + Int16(0);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"group beyond the counts", Int16(3) + Int16(52) + tail},
      {"draw count 0", Int16(0) + Int16(-1) + tail},
      {"counts above the waste", Int16(3) + Int16(0) + Int16(2) + CardBytes("Ah+") + tail},
      {"a count of 0", Int16(3) + Int16(0) + Int16(0) + tail},
      {"waste card out of range", Int16(3) + Int16(0) + Int16(1) + Int16(9) + Int16(0) + char(1) + tail},
  };
  for (const Case& c : cases) {
    Cards::damaged = false;
    auto* T = Make<Solitaire::TalonDesc>("Solitaire.NewTalon");
    LoadStored(T, c.bytes);
    EXPECT_TRUE(Cards::damaged) << c.what;
    EXPECT_EQ(T->group, -1) << c.what;
    EXPECT_TRUE(Cards::IsEmpty(T->waste)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Solitaire

TEST_F(Games, SolitaireDropRules) {
  struct Case {
    const char* gen;
    const char* target;  // the target's cards
    const char* source;  // the source's cards, the offered pile from the second card up
    bool ok;
  } cases[] = {
      {"Solitaire.NewColumn", "", "2c- Kh+", true},
      {"Solitaire.NewColumn", "", "2c- Qh+", false},
      {"Solitaire.NewColumn", "Kh+", "2c- Qs+ Jh+", true},   // a queen of the other colour on a king
      {"Solitaire.NewColumn", "Kh+", "2c- Qd+", false},
      {"Solitaire.NewColumn", "Kh-", "2c- Qs+", false},       // the top card face down
      {"Solitaire.NewColumn", "Kh+", "2c- Js+", false},
      {"Solitaire.NewDepot", "", "2c- Ah+", true},
      {"Solitaire.NewDepot", "", "2c- 2h+", false},
      {"Solitaire.NewDepot", "Ah+", "2c- 2h+", true},
      {"Solitaire.NewDepot", "Ah+", "2c- 2d+", false},
      {"Solitaire.NewDepot", "Ah+", "2c- 2h+ Ac+", false},    // a pile of two cards
  };
  for (const Case& c : cases) {
    Stack T = Make(c.gen, c.target);
    Stack S = Make("Solitaire.NewColumn", c.source);
    Card pile = S->cards->prev->prev;  // the second card from the bottom
    EXPECT_EQ(T->methods->canDrop(T, pile), c.ok) << c.gen << " [" << c.target << "] <- " << c.source;
  }
}

class SolitaireTalon : public Games {
 protected:
  // Draws as a left click on the talon pile does.
  void Click(Solitaire::Talon T) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = 0;  // already released: the wait ends at once
    M.X = static_cast<INTEGER>(T->X + 5);
    M.Y = static_cast<INTEGER>(T->Y + 5);
    M.res = -1;
    M.keys = SETOF(Input::left);
    Solitaire::TrackTalon(T, M);
  }
  void UndoTalon(Solitaire::Talon T) {
    Cards::Move m = T->moves;
    ASSERT_NE(m, nullptr);
    T->methods->undoMove(T, m);
    T->moves = m->next;
  }
};

TEST_F(SolitaireTalon, ADrawTurnsUpWhatIsLeftAndItsUndoPutsExactlyThatBack) {
  auto* T = Make<Solitaire::TalonDesc>("Solitaire.NewTalon", "2s- 3s- 4s- 5s- 6s-");
  Click(T);
  EXPECT_EQ(Show(T->waste), "6s+ 5s+ 4s+");
  Click(T);  // two cards left: a group of two
  EXPECT_EQ(T->group, 1);
  EXPECT_EQ(T->counts[1], 2);
  EXPECT_EQ(Show(T->waste), "6s+ 5s+ 4s+ 3s+ 2s+");
  UndoTalon(T);
  EXPECT_EQ(Show(T->cards), "2s- 3s-");
  EXPECT_EQ(Show(T->waste), "6s+ 5s+ 4s+");
  EXPECT_EQ(T->group, 0);
}

TEST_F(SolitaireTalon, TurningOverAndItsUndoKeepTheGroups) {
  auto* T = Make<Solitaire::TalonDesc>("Solitaire.NewTalon", "2s- 3s- 4s- 5s-");
  T->drawNum = 3;
  Click(T);
  Click(T);
  ASSERT_TRUE(Cards::IsEmpty(T->cards));
  Click(T);  // the turn-over: the first card drawn is on top again
  EXPECT_EQ(Show(T->cards), "2s- 3s- 4s- 5s-");
  EXPECT_EQ(T->group, -1);
  UndoTalon(T);
  EXPECT_EQ(Show(T->waste), "5s+ 4s+ 3s+ 2s+");
  EXPECT_EQ(T->group, 1);
  EXPECT_EQ(T->counts[0], 3);
  EXPECT_EQ(T->counts[1], 1);
}

TEST_F(SolitaireTalon, ACardBackFromAColumnJoinsTheNewestGroupUnlessItIsFull) {
  for (INTEGER drawNum : {1, 3}) {
    auto* T = Make<Solitaire::TalonDesc>("Solitaire.NewTalon", "Qh- Jh- Ts-");
    T->drawNum = drawNum;
    Click(T);
    Stack C = Make("Solitaire.NewColumn", "Kd+");
    Card top = T->waste->next;
    T->methods->moveCard(T, C, top, false);
    EXPECT_EQ(Show(C->cards), drawNum == 1 ? "Kd+ Ts+" : "Kd+ Qh+") << drawNum;
    INTEGER before = T->group;
    UndoTalon(T);  // the simple move goes back through the talon's drop
    EXPECT_EQ(Show(C->cards), "Kd+");
    EXPECT_EQ(T->group, drawNum == 1 ? before + 1 : before) << drawNum;
    EXPECT_EQ(T->counts[T->group], drawNum == 1 ? 1 : 3) << drawNum;
  }
}

TEST_F(Games, SolitaireNewGameDealsSevenColumnsAndSendsAnAceToTheRightmostDepot) {
  Documents::Document D = NewGameDoc(&Solitaire::NewDoc, "Missing.Sol");
  ASSERT_NE(D->dsc, nullptr);
  std::vector<Stack> stacks = Stacks(D->dsc);
  ASSERT_EQ(stacks.size(), 12u);
  EXPECT_EQ(D->dsc->H, 330);
  INTEGER total = 0;
  for (INTEGER i = 0; i < 7; ++i) {
    auto* C = AS<Solitaire::Column>(stacks[size_t(i)]);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->nr, 7 - i);  // columns 7 to 1
    EXPECT_EQ(Cards::CountCards(C->cards), C->nr);
    EXPECT_TRUE(C->cards->next->faceUp);
    if (C->nr > 1) {
      EXPECT_FALSE(C->cards->next->next->faceUp);
    }
    total += C->nr;
  }
  auto* T = AS<Solitaire::Talon>(stacks[11]);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Cards::CountCards(T->cards) + total, 52);
  EXPECT_EQ(T->X, 10);
  EXPECT_EQ(T->Y, -73);
  Solitaire::FitMsg F{};
  Stack from = Make("Solitaire.NewColumn", "Ac+");
  F.card = from->cards->next;
  Cards::ToStacks(D->dsc, F);
  ASSERT_NE(F.stack, nullptr);
  EXPECT_EQ(F.stack->X, 322);
}

TEST_F(Games, UndoTakesBackTheMovesOfAllStacksInTheOrderMade) {
  Documents::Document D = NewGameDoc(&Solitaire::NewDoc, "Missing.Sol");
  std::vector<Stack> s = Stacks(D->dsc);
  std::string before[4];
  for (int i = 0; i < 4; ++i) before[i] = Show(s[size_t(i)]->cards);
  // Two moves in the same millisecond: the numbers of the moves still tell them apart.
  Cards::MoveCard(s[0], s[1], s[0]->cards->next, false);
  Cards::MoveCard(s[2], s[3], s[2]->cards->next, false);
  Cards::UndoIn(D->dsc);
  EXPECT_EQ(Show(s[2]->cards), before[2]);
  EXPECT_EQ(Show(s[3]->cards), before[3]);
  EXPECT_NE(Show(s[0]->cards), before[0]);
  Cards::UndoIn(D->dsc);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Show(s[size_t(i)]->cards), before[i]) << i;
  Cards::UndoIn(D->dsc);  // nothing left: nothing changes
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Show(s[size_t(i)]->cards), before[i]) << i;
}

// ---------------------------------------------------------------------------
// Documents

TEST_F(Games, GameDocumentsStoreAndReopenAsTheyLay) {
  struct Game {
    void (*newDoc)();
    const char* name;
    size_t stacks;
  } games[] = {{&Solitaire::NewDoc, "Game.Sol", 12}, {&Spider::NewDoc, "Game.Spi", 19},
               {&Freecell::NewDoc, "Game.Fc", 16}};
  for (const Game& g : games) {
    Documents::Document D = NewGameDoc(g.newDoc, g.name);
    std::vector<Stack> a = Stacks(D->dsc);
    ASSERT_EQ(a.size(), g.stacks) << g.name;
    a[0]->background = 5;
    Cards::MoveCard(a[0], a[1], a[0]->cards->next, false);
    LONGINT log = Tavlin::Log->len;
    D->Store(D);
    D->Store(D);
    EXPECT_EQ(TextFrom(Tavlin::Log, log), "Store \"" + std::string(g.name) + "\"\n" + "Store \"" + g.name + "\"\n");
    EXPECT_NE(Files::Old((std::string(g.name) + ".Bak").c_str()), nullptr) << g.name;
    Documents::Document E = NewGameDoc(g.newDoc, g.name);
    std::vector<Stack> b = Stacks(E->dsc);
    ASSERT_EQ(b.size(), a.size()) << g.name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(Show(b[i]->cards), Show(a[i]->cards)) << g.name << " " << i;
      EXPECT_EQ(b[i]->X, a[i]->X) << g.name << " " << i;
      EXPECT_EQ(b[i]->Y, a[i]->Y) << g.name << " " << i;
      EXPECT_EQ(b[i]->moves, nullptr);
    }
    EXPECT_EQ(b[0]->background, 5) << g.name;
  }
}

TEST_F(Games, StoringWithoutANameWritesNothing) {
  Documents::Document D = NewGameDoc(&Spider::NewDoc, "");
  ASSERT_NE(D->dsc, nullptr);
  D->Store(D);
  EXPECT_EQ(Files::Old(""), nullptr);
}

TEST_F(Games, AGameWithADamagedStackIsDealtAnew) {
  Documents::Document D = NewGameDoc(&Solitaire::NewDoc, "Bad.Sol");
  std::vector<Stack> a = Stacks(D->dsc);
  a[0]->cards->next->number = 40;  // stored as it is, refused when read
  D->Store(D);
  Documents::Document E = NewGameDoc(&Solitaire::NewDoc, "Bad.Sol");
  std::vector<Stack> b = Stacks(E->dsc);
  ASSERT_EQ(b.size(), 12u);
  INTEGER n = 0;
  for (Stack S : b) n += Cards::CountCards(S->cards);
  EXPECT_EQ(n, 52);
  for (Stack S : b)
    for (Card c = S->cards->next; c != S->cards; c = c->next) EXPECT_TRUE(Cards::ValidCard(c));
}

TEST_F(Games, AStoredGameThatCannotBeReadSaysSoBeforeANewDeal) {
  struct Case {
    const char* what;
    const char* from;  // a stretch of the stored file and what is put in its place
    std::string to;
    const char* log;
  };
  const Case cases[] = {
      {"a command, same length", "Solitaire.NewTalon", "Gadgets.ChangeAttr",
       "Discarding Gadgets.ChangeAttr (Error loading command Gadgets.ChangeAttr)\n"},
      {"a command, shorter", "Solitaire.NewTalon", "Solitaire.SetDraw", "Discarding damaged game Lost.Sol\n"},
      {"the library cut", "Panels.NewPanel", "Pan", "Discarding damaged game Lost.Sol\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INTEGER res = 0;
    Files::Delete("Lost.Sol", res);
    Documents::Document D = NewGameDoc(&Solitaire::NewDoc, "Lost.Sol");
    D->Store(D);
    std::string bytes = TestSupport::ReadFile("Lost.Sol");
    size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bytes = bytes.substr(0, at) + c.to + bytes.substr(at + std::string(c.from).size());
    if (c.to == "Pan") bytes.resize(at + 3);
    TestSupport::WriteFile("Lost.Sol", bytes);
    LONGINT log = Tavlin::Log->len;
    testing::internal::CaptureStdout();
    Documents::Document E = NewGameDoc(&Solitaire::NewDoc, "Lost.Sol");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TextFrom(Tavlin::Log, log), c.log);
    INTEGER n = 0;
    for (Stack S : Stacks(E->dsc)) n += Cards::CountCards(S->cards);
    EXPECT_GT(n, 0);
  }
  // A damaged stack, and no file at all: the first is said, the second is a new game.
  Documents::Document D = NewGameDoc(&Solitaire::NewDoc, "Bad.Sol");
  Stacks(D->dsc)[0]->cards->next->number = 40;  // stored as it is, refused when read
  D->Store(D);
  LONGINT log = Tavlin::Log->len;
  NewGameDoc(&Solitaire::NewDoc, "Bad.Sol");
  const std::string said = TextFrom(Tavlin::Log, log);
  EXPECT_NE(said.find("Discarding damaged game Bad.Sol\n"), std::string::npos) << said;
  log = Tavlin::Log->len;
  NewGameDoc(&Solitaire::NewDoc, "Never.Sol");
  EXPECT_EQ(TextFrom(Tavlin::Log, log), "");
}

TEST_F(Games, MenuLinksAreNewBarsEveryTime) {
  Documents::Document D = NewGameDoc(&Freecell::NewDoc, "Missing.Fc");
  auto menu = [&] {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("UserMenu", L.name);
    L.res = -1;
    D->handle(D, L);
    return L.obj;
  };
  Objects::Object a = menu(), b = menu();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Icon", A.name);
  A.res = -1;
  D->handle(D, A);
  EXPECT_STREQ(A.s, "Icons2.Freecell");
}

// ---------------------------------------------------------------------------
// Spider

TEST_F(Games, SpiderDepotTakesOneWholeSuit) {
  const std::string run = "Kh+ Qh+ Jh+ Th+ 9h+ 8h+ 7h+ 6h+ 5h+ 4h+ 3h+ 2h+ Ah+";
  struct Case {
    const char* what;
    std::string depot, source;
    bool ok;
  } cases[] = {
      {"a whole suit", "", "2c- " + run, true},
      {"one card missing", "", "2c- Kh+ Qh+ Jh+ Th+ 9h+ 8h+ 7h+ 6h+ 5h+ 4h+ 3h+ 2h+", false},
      {"a king alone", "", "2c- Kh+", false},
      {"two suits", "", "2c- Kh+ Qh+ Jh+ Th+ 9h+ 8h+ 7h+ 6h+ 5h+ 4h+ 3h+ 2h+ Ad+", false},
      {"a depot in use", "Ks+", "2c- " + run, false},
  };
  for (const Case& c : cases) {
    Stack D = Make("Spider.NewDepot", c.depot);
    Stack S = Make("Spider.NewColumn", c.source);
    EXPECT_EQ(D->methods->canDrop(D, S->cards->prev->prev), c.ok) << c.what;
  }
}

TEST_F(Games, SpiderColumnsTakeRunsOnACardOneHigher) {
  struct Case {
    const char* target;
    const char* source;
    bool ok;
  } cases[] = {
      {"", "2c- 9h+ 8d+", true},           // an empty column takes any pile
      {"Td+", "2c- 9h+ 8h+", true},        // any suit under the pile
      {"Td+", "2c- 9h+ 8d+", false},       // not a run: two suits
      {"Td-", "2c- 9h+", false},
      {"Jd+", "2c- 9h+", false},
  };
  for (const Case& c : cases) {
    Stack T = Make("Spider.NewColumn", c.target);
    Stack S = Make("Spider.NewColumn", c.source);
    EXPECT_EQ(T->methods->canDrop(T, S->cards->prev->prev), c.ok) << c.target << " <- " << c.source;
  }
}

TEST_F(Games, SpiderMoveTurnsUpTheUncoveredCardAndUndoTurnsItDown) {
  Stack from = Make("Spider.NewColumn", "3c- 5h- 9s+");
  Stack to = Make("Spider.NewColumn", "Th+");
  from->methods->moveCard(from, to, from->cards->next, false);
  EXPECT_EQ(Show(from->cards), "3c- 5h+");
  EXPECT_EQ(Show(to->cards), "Th+ 9s+");
  from->methods->undoMove(from, from->moves);
  EXPECT_EQ(Show(from->cards), "3c- 5h- 9s+");
  EXPECT_EQ(Show(to->cards), "Th+");
}

TEST_F(Games, SpiderDealsOnlyWhileNoEmptyColumnFollowsAnUntidyOne) {
  // The panel's columns in child order, and whether the talon deals.
  struct Case {
    std::vector<std::string> columns;
    bool ok;
  } cases[] = {
      {{"", "3c- 5h+", "7d+"}, true},        // the empty column comes first
      {{"9s+ 8s+", "", "3c- 5h+"}, true},    // after one run only
      {{"3c- 5h+", "", "7d+"}, false},       // after an untidy column
      {{"3c- 5h+", "7d+", "8d+"}, true},     // no empty column
  };
  for (const Case& c : cases) {
    Spider::CanDistrMsg M{};
    for (const std::string& col : c.columns) {
      Stack S = Make("Spider.NewColumn", col);
      S->handle(S, M);
    }
    EXPECT_EQ(M.ok, c.ok) << c.columns[0] << " | " << c.columns[1] << " | " << c.columns[2];
  }
}

TEST_F(Games, SpiderDealAndItsUndoKeepTheTalonsOrder) {
  Documents::Document D = NewGameDoc(&Spider::NewDoc, "Missing.Spi");
  std::vector<Stack> s = Stacks(D->dsc);
  ASSERT_EQ(s.size(), 19u);
  Stack T = s[18];
  EXPECT_EQ(Cards::CountCards(T->cards), 60);
  std::string talon = Show(T->cards);
  std::vector<std::string> cols;
  for (int i = 0; i < 10; ++i) cols.push_back(Show(s[size_t(i)]->cards));
  EXPECT_EQ(Cards::CountCards(s[0]->cards), 5);  // column 10
  EXPECT_EQ(Cards::CountCards(s[1]->cards), 4);
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::left);
  M.dlink = D->dsc;
  M.x = 0;
  M.y = 0;
  M.X = static_cast<INTEGER>(T->X + 3);
  M.Y = static_cast<INTEGER>(T->Y + 3);
  M.res = -1;
  Spider::TrackTalon(T, M);
  EXPECT_EQ(Cards::CountCards(T->cards), 50);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(s[size_t(i)]->cards->next->faceUp);
  Cards::UndoIn(D->dsc);
  EXPECT_EQ(Show(T->cards), talon);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Show(s[size_t(i)]->cards), cols[size_t(i)]) << i;
}

TEST_F(Games, SpiderMiddleClickPrefersAColumnOfTheSameSuit) {
  Display::Frame P = Gadgets::CreateObject("Panels.NewPanel") == nullptr
                         ? nullptr
                         : static_cast<Display::Frame>(Objects::NewObj);
  ASSERT_NE(P, nullptr);
  Stack other = Make("Spider.NewColumn", "Td+");
  Stack same = Make("Spider.NewColumn", "Th+");
  Stack empty = Make("Spider.NewColumn");
  Stack pile = Make("Spider.NewColumn", "9h+");
  Spider::FitMsg F{};
  F.card = pile->cards->next;
  for (Stack S : {empty, other, same, pile}) S->handle(S, F);
  EXPECT_EQ(F.stack, same);
  Spider::FitMsg G{};
  G.card = pile->cards->next;
  for (Stack S : {empty, same, other, pile}) S->handle(S, G);
  EXPECT_EQ(G.stack, same);
}

// ---------------------------------------------------------------------------
// Freecell

TEST_F(Games, FreecellRowSizes) {
  struct Case {
    INTEGER columns, temps, size;
  } cases[] = {{0, 0, 1}, {1, 2, 6}, {0, 2, 3}, {2, 3, 13}, {4, 0, 11}, {5, 0, 13}, {7, 4, 13}};
  for (const Case& c : cases) EXPECT_EQ(Freecell::GetRowSize(c.columns, c.temps), c.size) << c.columns << c.temps;
}

class FreecellGame : public Games {
 protected:
  void SetUp() override {
    Games::SetUp();
    D = NewGameDoc(&Freecell::NewDoc, "Missing.Fc");
    P = AS<Freecell::Panel>(D->dsc);
    ASSERT_NE(P, nullptr);
    s = Stacks(P);
    ASSERT_EQ(s.size(), 16u);
    // Child order: columns 8 to 1, the depots from the left, the free cells from the right.
    Cards::CollectMsg C{};
    C.cards = Cards::NewTail();
    Cards::ToStacks(P, C);
  }
  Stack Column(int i) { return s[size_t(8 - i)]; }  // column i, 1..8
  Stack Temp(int i) { return s[size_t(15 - (i - 1))]; }  // free cell i, 1..4, from the left
  Stack Depot(int i) { return s[size_t(8 + i - 1)]; }    // depot i, from the left
  void Click(Stack S, SET keys) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = keys;
    M.dlink = P;
    M.x = 0;
    M.y = 0;
    M.res = -1;
    auto* C = AS<Freecell::Column>(S);
    if (C != nullptr) {
      C->topY = static_cast<INTEGER>(C->Y + C->H);  // drawn: the top card at the frame's top
      M.X = static_cast<INTEGER>(C->X + 5);
      M.Y = static_cast<INTEGER>(C->topY - 5);
    } else {
      M.X = static_cast<INTEGER>(S->X + 5);
      M.Y = static_cast<INTEGER>(S->Y + 5);
    }
    S->methods->trackMouse(S, M);
  }
  // Fills every free cell and column but those named with one card each.
  void Fill(const std::vector<Stack>& keepEmpty) {
    const char* filler[] = {"Kh+", "Kd+", "Kc+", "Ks+", "Qh+", "Qd+", "Qc+", "Qs+", "Jh+", "Jd+", "Jc+", "Js+"};
    int k = 0;
    for (int i = 1; i <= 8; ++i)
      if (Cards::IsEmpty(Column(i)->cards) && std::find(keepEmpty.begin(), keepEmpty.end(), Column(i)) == keepEmpty.end())
        Put(Column(i)->cards, filler[k++]);
    for (int i = 1; i <= 4; ++i)
      if (std::find(keepEmpty.begin(), keepEmpty.end(), Temp(i)) == keepEmpty.end()) Put(Temp(i)->cards, filler[k++]);
  }
  Documents::Document D = nullptr;
  Freecell::Panel P = nullptr;
  std::vector<Stack> s;
};

TEST_F(FreecellGame, WithNoRoomOnlyTheTopCardMoves) {
  Put(Column(1)->cards, "9c+ 8h+ 7s+ 6d+ 5c+");
  Put(Column(2)->cards, "9h+");
  Fill({});
  Click(Column(1), SETOF(Input::left));
  EXPECT_EQ(P->sel, Column(1));
  EXPECT_EQ(P->count, 1);
  Click(Column(2), SETOF(Input::left));  // 9h onto 5c: n = 4 > count
  EXPECT_EQ(Show(Column(2)->cards), "9h+");
}

TEST_F(FreecellGame, TwoEmptyCellsAndOneEmptyColumn) {
  Put(Column(1)->cards, "Kc+ Qh+ Js+ Td+ 9c+ 8h+ 7s+");
  Fill({Temp(1), Temp(2), Column(3)});
  Click(Column(1), SETOF(Input::left));
  EXPECT_EQ(P->count, 6);  // rowSize[1][2]
  Click(Column(3), SETOF(Input::left));  // onto the empty column: rowSize[0][2]
  EXPECT_EQ(Show(Column(3)->cards), "9c+ 8h+ 7s+");
  EXPECT_EQ(Show(Column(1)->cards), "Kc+ Qh+ Js+ Td+");
}

TEST_F(FreecellGame, ARunOfFourGoesOntoAnEightOfTheOtherColour) {
  Put(Column(1)->cards, "Kc+ 7h+ 6s+ 5d+ 4c+");
  Put(Column(2)->cards, "8c+");
  Put(Column(4)->cards, "8d+");
  Fill({Temp(1), Temp(2), Temp(3)});
  Click(Column(1), SETOF(Input::left));
  EXPECT_EQ(P->count, 4);
  Click(Column(4), SETOF(Input::left));  // 8d is of the 7h's colour: refused
  EXPECT_EQ(Show(Column(4)->cards), "8d+");
  Click(Column(2), SETOF(Input::left));
  EXPECT_EQ(Show(Column(2)->cards), "8c+ 7h+ 6s+ 5d+ 4c+");
  Cards::UndoIn(P);
  EXPECT_EQ(Show(Column(2)->cards), "8c+");
  EXPECT_EQ(Show(Column(1)->cards), "Kc+ 7h+ 6s+ 5d+ 4c+");
}

TEST_F(FreecellGame, SelectionClicksAndTheDepots) {
  Put(Column(1)->cards, "5c+ Ah+");
  Put(Temp(1)->cards, "Qs+");
  Click(Column(1), SETOF(Input::left));
  EXPECT_EQ(P->sel, Column(1));
  Click(Temp(1), SETOF(Input::left));  // a full free cell while another stack is selected: nothing
  EXPECT_EQ(P->sel, Column(1));
  Click(Column(1), SETOF(Input::left));  // the selected stack again: deselected
  EXPECT_EQ(P->sel, nullptr);
  Click(Column(1), SETOF(Input::middle));  // an ace with all depots empty: the rightmost
  EXPECT_EQ(Show(Depot(4)->cards), "Ah+");
  Click(Temp(2), SETOF(Input::middle));  // an empty cell offers its sentinel: nothing moves
  EXPECT_EQ(Show(Temp(2)->cards), "");
}

TEST_F(FreecellGame, NewClearsTheSelection) {
  Put(Temp(1)->cards, "Qs+");
  Click(Temp(1), SETOF(Input::left));
  ASSERT_EQ(P->sel, Temp(1));
  Freecell::StartGame(P);
  EXPECT_EQ(P->sel, nullptr);
  EXPECT_FALSE(AS<Freecell::Temp>(Temp(1))->selected);
  EXPECT_TRUE(Cards::IsEmpty(Temp(1)->cards));
  EXPECT_EQ(Show(Column(8)->cards), "Qs+");  // the first column dealt
  Click(Temp(2), SETOF(Input::left));  // nothing selected, nothing to move
  EXPECT_TRUE(Cards::IsEmpty(Temp(2)->cards));
}

// An undo that puts cards back onto the selected stack changes its top card:
// the selection goes, as after a move from it, so the next click cannot move
// the card put back by the rule of the card that was selected.
TEST_F(FreecellGame, AnUndoOntoTheSelectedStackClearsTheSelection) {
  Desktops::ShowDoc(D);  // on the display, where the broadcasts of moves arrive
  Put(Column(1)->cards, "Kd+ 8h+ Ac+");
  Put(Column(2)->cards, "9c+");
  Click(Column(1), SETOF(Input::middle));  // the ace onto a depot
  ASSERT_EQ(Show(Column(1)->cards), "Kd+ 8h+");
  Click(Column(1), SETOF(Input::left));  // select the eight now on top
  ASSERT_EQ(P->sel, Column(1));
  Cards::UndoIn(P);  // the ace back from the depot onto the selected column
  EXPECT_EQ(Show(Column(1)->cards), "Kd+ 8h+ Ac+");
  EXPECT_EQ(P->sel, nullptr);
  EXPECT_FALSE(AS<Freecell::Column>(Column(1))->selected);
  Click(Column(2), SETOF(Input::left));  // selects the nine: no ace goes onto it
  EXPECT_EQ(Show(Column(2)->cards), "9c+");
  EXPECT_EQ(Show(Column(1)->cards), "Kd+ 8h+ Ac+");
  EXPECT_EQ(P->sel, Column(2));
}

}  // namespace

namespace {

// The board as the solver reads it: one column a line, bottom card first.
std::string Board(const std::vector<Stack>& columns) {
  const std::string ranks = "A23456789TJQK", suits = "HDCS";
  std::string b;
  for (Stack C : columns) {
    std::string line;
    for (Card c = C->cards->prev; c != C->cards; c = c->prev)
      line += (line.empty() ? "" : " ") + std::string(1, ranks[size_t(c->number)]) + suits[size_t(c->suit)];
    b += line + "\n";
  }
  return b;
}

std::string RunSolver(const std::string& board) {
  TestSupport::WriteFile("board.txt", board);
  std::string out;
  if (FILE* p = popen("fc-solve -m board.txt 2>&1", "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

// A dealt game judged solvable by the solver, and its solution played by clicks.
TEST_F(FreecellGame, ASolversSolutionPlayedByClicksFillsTheDepots) {
  D = NewGameDoc(&Freecell::NewDoc, "Solved.Fc");  // the fixture's game has given its cards away
  Desktops::ShowDoc(D);  // on the display, where a move's broadcast clears the selection
  P = AS<Freecell::Panel>(D->dsc);
  s = Stacks(P);
  Cards::seed = 1234567;
  Freecell::StartGame(P);
  std::vector<Stack> columns;
  for (int i = 1; i <= 8; ++i) columns.push_back(Column(i));
  std::string out = RunSolver(Board(columns));
  ASSERT_NE(out.find("This game is solveable."), std::string::npos) << out;
  std::istringstream lines(out);
  std::string line;
  int moves = 0;
  while (std::getline(lines, line)) {
    int a = 0, b = 0, n = 0;
    // sscanf answers a count also when the text after the last number differs
    const bool found = line.find("foundations") != std::string::npos;
    const bool toCell = line.find("to freecell") != std::string::npos;
    if (found && std::sscanf(line.c_str(), "Move a card from stack %d to the foundations", &a) == 1) {
      Click(columns[size_t(a)], SETOF(Input::middle));
    } else if (found && std::sscanf(line.c_str(), "Move a card from freecell %d to the foundations", &a) == 1) {
      Click(Temp(a + 1), SETOF(Input::middle));
    } else if (toCell && std::sscanf(line.c_str(), "Move a card from stack %d to freecell %d", &a, &b) == 2) {
      Click(columns[size_t(a)], SETOF(Input::left));
      Click(Temp(b + 1), SETOF(Input::left));
    } else if (std::sscanf(line.c_str(), "Move a card from freecell %d to stack %d", &a, &b) == 2) {
      Click(Temp(a + 1), SETOF(Input::left));
      Click(columns[size_t(b)], SETOF(Input::left));
    } else if (std::sscanf(line.c_str(), "Move %d cards from stack %d to stack %d", &n, &a, &b) == 3) {
      std::string before = Show(columns[size_t(a)]->cards);
      if (n == 1 && Cards::IsEmpty(columns[size_t(b)]->cards)) {
        Click(columns[size_t(a)], SETOF(Input::left));
        Click(columns[size_t(b)], SETOF(Input::middle));
      } else {
        Click(columns[size_t(a)], SETOF(Input::left));
        Click(columns[size_t(b)], SETOF(Input::left));
      }
      ASSERT_EQ(Cards::CountCards(columns[size_t(a)]->cards) + n, INTEGER(before.size() + 1) / 4)
          << line << "\n" << before << "\n" << Show(columns[size_t(b)]->cards);
    } else {
      continue;
    }
    ASSERT_EQ(P->sel, nullptr) << line;
    ++moves;
  }
  EXPECT_GT(moves, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Cards::CountCards(Depot(i)->cards), 13) << i;
}

// The whole program: draws from the talon, an undo from the menu, a drag
// cancelled with the right key, and the game stored from the menu and read back.
TEST_F(Games, HeadlessDrawsUndoesCancelsADragAndStores) {
  std::string dir = TestSupport::MakeTempDir();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         "System = { InitCommands = { { Desktops.OpenDoc S.Sol (Solitaire.NewDoc) } } }\n");
  // The document opens in the right track: its talon at (651, 673), its
  // column 1 below it, Undo and Store in its menu bar.
  const char* script =
      "wait 5\n"
      "mouse 675 708 L\nmouse 675 708\nwait 2\n"
      "mouse 675 708 L\nmouse 675 708\nwait 2\n"
      "mouse 886 758 M\nmouse 886 758\nwait 2\n"
      "mouse 675 640 L\nmouse 700 500 L\nmouse 710 480 L\nmouse 710 480 LR\nmouse 710 480\nwait 2\n"
      "mouse 963 758 M\nmouse 963 758\nwait 3\n"
      "close\n";
  TestSupport::RunHeadless(script, dir);
  Documents::Document D = NewGameDoc(&Solitaire::NewDoc, (dir + "/S.Sol").c_str());
  std::vector<Stack> s = Stacks(D->dsc);
  ASSERT_EQ(s.size(), 12u);
  auto* T = AS<Solitaire::Talon>(s[11]);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Cards::CountCards(T->waste), 3);  // the second draw undone
  EXPECT_EQ(T->group, 0);
  EXPECT_EQ(T->counts[0], 3);
  EXPECT_EQ(Cards::CountCards(T->cards), 21);
  EXPECT_EQ(Cards::CountCards(s[6]->cards), 1);  // column 1 kept its card
  for (Card c = T->waste->next; c != T->waste; c = c->next) EXPECT_TRUE(c->faceUp);
}

TEST_F(Games, TheDocumentIconsArePublicPictures) {
  for (const char* name : {"Icons2.Solitaire", "Icons2.Spider", "Icons2.Freecell"}) {
    auto* P = AS<Pictures::Picture>(Gadgets::FindPublicObj(name));
    ASSERT_NE(P, nullptr) << name;
    EXPECT_EQ(P->width, 32) << name;
  }
}

TEST_F(Games, TheCardPictureHoldsFacesAndBacks) {
  ASSERT_NE(Cards::cardPicts, nullptr);
  EXPECT_GE(Cards::cardPicts->width, 650);
  EXPECT_GE(Cards::cardPicts->height, 340);
  // The ace of hearts is red inside, the backs of designs 0 and 1 differ.
  bool red = false;
  for (INTEGER y = 272; y < 340 && !red; ++y)
    for (INTEGER x = 0; x < 50 && !red; ++x) red = Pictures::Get(Cards::cardPicts, x, y) == 1;
  EXPECT_TRUE(red);
  EXPECT_NE(Pictures::Get(Cards::cardPicts, 25, 34), Pictures::Get(Cards::cardPicts, 75, 34));
}

TEST_F(Games, ASpiderDealReachesTenColumnsAtMost) {
  Card ring = Cards::NewTail();
  for (INTEGER k = 0; k < 20; ++k) Cards::AppendCard(ring, Cards::NewCard(k % 4, k % 13, false));
  Spider::DistributeMsg M{};
  M.cards = ring;
  std::vector<Spider::Column> columns;
  for (int i = 0; i < 11; ++i) {
    auto* C = Make<Spider::ColumnDesc>("Spider.NewColumn");
    C->dealAll = false;
    C->handle(C, M);
    columns.push_back(C);
  }
  EXPECT_EQ(M.count, 10);
  EXPECT_EQ(Cards::CountCards(ring), 10);
  EXPECT_TRUE(Cards::IsEmpty(columns[10]->cards));
}

// A deep column narrows its strips so that its top card stays whole inside the frame.
TEST_F(Games, ADeepColumnKeepsItsTopCardInsideTheFrame) {
  struct Case {
    INTEGER up, down, h;
  } cases[] = {{104, 0, 406}, {30, 60, 406}, {13, 0, 237}, {52, 0, 237}};
  for (const Case& c : cases) {
    Card ring = Cards::NewTail();
    for (INTEGER k = 0; k < c.down; ++k) Cards::AppendCard(ring, Cards::NewCard(0, 0, false));
    for (INTEGER k = 0; k < c.up; ++k) Cards::AppendCard(ring, Cards::NewCard(0, 0, true));
    INTEGER down = 5, up = 13;
    Cards::StripHeights(ring, c.h, down, up);
    LONGINT below = LONGINT(c.down) * down + LONGINT(c.up - 1) * up;
    EXPECT_LE(below + Cards::cardH, c.h) << c.up << " " << c.down;
    EXPECT_GE(up, 1);
    EXPECT_GE(down, 1);
    if (c.up == 13 && c.down == 0) {
      EXPECT_EQ(up, 13);  // a full spread fits as it is
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Drawing

std::vector<BYTE> Screen() { return {Display::disp->fb, Display::disp->fb + Display::disp->fbLen}; }

Display::Frame shown = nullptr;
void ToShown(Display::FrameMsg& M) {  // the game's messages reach its panel alone, at (0, 100)
  M.x = 0;
  M.y = 100;
  shown->handle(shown, M);
}

// A Spider panel in mid-play drawn whole, the screen primed with a colour
// the game does not use, and the ground of every stack laid first or not.
std::vector<BYTE> Drawn(Display::Frame P, bool groundFirst) {
  Display::ResetClip();
  Display::ReplConst(Display::RGB(1, 2, 3), 0, 0, Display::Width, Display::Height, Display::replace);
  if (groundFirst)
    for (Display::Frame f = P->dsc; f != nullptr; f = f->next)
      Display::ReplConst(8, f->X, 100 + P->H - 1 + f->Y, f->W, f->H, Display::replace);
  Shown::DrawWhole(P);
  return Screen();
}

}  // namespace

// Stacks lay their ground only beside and below their cards: the cards draw
// every pixel of the ground left out, so the screen is that of the ground
// laid under the whole stack first. After a deal and moves the screen is
// what a redraw of the position draws.
TEST_F(Games, SpiderStacksDrawTheirCardsOverWhatTheGroundWouldHaveBeen) {
  Documents::Document D = NewGameDoc(&Spider::NewDoc, "Draw.Spi");
  Display::Frame P = D->dsc;
  Shown::ShowWhole(P);
  shown = P;
  Display::BroadcastProc old = Display::Broadcast;
  Display::Broadcast = &ToShown;
  EXPECT_TRUE(Drawn(P, true) == Drawn(P, false)) << "a new game";
  std::vector<Stack> stacks = Stacks(P);
  Stack talon = nullptr;
  for (Stack S : stacks)
    if (IS<Spider::TalonDesc>(S)) talon = S;
  ASSERT_NE(talon, nullptr);
  for (int i = 0; i < 2; ++i) {
    Spider::DistributeMsg M{};
    M.cards = talon->cards;
    Cards::ToStacks(P, M);
  }
  std::vector<BYTE> redrawn = Drawn(P, false);
  EXPECT_TRUE(Drawn(P, true) == redrawn) << "two deals";
  Display::ReplConst(Display::RGB(1, 2, 3), 0, 0, Display::Width, Display::Height, Display::replace);
  ASSERT_FALSE(Screen() == redrawn) << "the panel is drawn";
  Drawn(P, false);
  // Moves drawn as they are made against a redraw of the position.
  int moves = 0;
  for (size_t i = 0; i + 1 < stacks.size(); ++i) {
    Stack from = stacks[i], to = stacks[i + 1];
    if (IsEmpty(from->cards) || IS<Spider::TalonDesc>(from) || IS<Spider::TalonDesc>(to)) continue;
    from->methods->moveCard(from, to, from->cards->next, false);
    ++moves;
    std::vector<BYTE> now = Screen();
    EXPECT_TRUE(now == Drawn(P, false)) << "a move from stack " << i;
    EXPECT_TRUE(Drawn(P, true) == now) << "a move from stack " << i;
  }
  EXPECT_GT(moves, 5);
  Display::Broadcast = old;
}

namespace {

// The screen after drawing with the display primed with a colour the cards
// do not use.
template <typename Draw>
std::vector<BYTE> DrawnOnPrimed(Draw draw) {
  Display::ResetClip();
  Display::ReplConst(Display::RGB(1, 2, 3), 0, 0, Display::Width, Display::Height, Display::replace);
  draw();
  return Screen();
}

}  // namespace

// A card copies its rows from the picture held in the display's pixels: the
// screen is what drawing the cards' picture through the palette gives, for
// whole cards and strips, face up and down, on a mask whose clip box cuts
// them and whose region has a hole, also from the top left corner of the
// picture, and again once a colour of the palette the cards use is changed.
TEST_F(Games, CardsDrawWhatTheirPictureDrawsThroughThePalette) {
  Cards::Body();
  Bitmaps::Bitmap B = Cards::cardPicts->bitmap;
  ASSERT_NE(B, nullptr);
  auto* M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, 20, 30, 400, 300);
  Display3::Subtract(M, 60, 70, 23, 9);
  Display3::AdjustMask(M, 0, 0, 300, 200);
  struct Case {
    const char* card;
    INTEGER x, ytop, h, design;
  } cases[] = {
      {"Kh+", 50, 150, Cards::cardH, 0},  // whole, the hole across it
      {"As+", 10, 120, Cards::cardH, 0},  // cut by the region's left edge
      {"7c+", 270, 205, 13, 0},           // a strip cut by the clip box's corner
      {"Qd-", 100, 110, 5, 3},            // a face-down strip
      {"2h-", 150, 90, Cards::cardH, 8},  // the last back design
  };
  LONGINT r = 0, g = 0, b = 0;
  const LONGINT used = Bitmaps::Get(B, 20, 30);
  Display::GetColor(used, r, g, b);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) Display::SetColor(used, 255 - r, 255 - g, 127);
    for (const Case& c : cases) {
      Card card = Parse(c.card);
      INTEGER px = card->faceUp ? INTEGER(Cards::cardW * card->number) : INTEGER(Cards::cardW * c.design);
      INTEGER py = card->faceUp ? INTEGER(Cards::cardH * (5 - card->suit) - c.h) : INTEGER(Cards::cardH - c.h);
      std::vector<BYTE> copied = DrawnOnPrimed([&] { Cards::DrawCard(M, card, c.x, c.ytop, Cards::cardW, c.h, c.design); });
      std::vector<BYTE> plain = DrawnOnPrimed([&] {
        Display3::Pict(M, Cards::cardPicts, px, py, Cards::cardW, c.h, c.x, INTEGER(c.ytop - c.h), Display::replace);
      });
      EXPECT_TRUE(copied == plain) << c.card << " pass " << pass;
      EXPECT_FALSE(copied == DrawnOnPrimed([] {})) << c.card << " is drawn";
    }
  }
  Display::SetColor(used, r, g, b);
  // Unclipped but for the display's clip, across the screen's left edge.
  Card ace = Parse("Ah+");
  Display::SetClip(0, 0, Display::Width, Display::Height);
  EXPECT_TRUE(DrawnOnPrimed([&] { Cards::DrawCard(nullptr, ace, -20, 300, Cards::cardW, Cards::cardH, 0); }) ==
              DrawnOnPrimed([&] {
                Display3::Pict(nullptr, Cards::cardPicts, 0, Cards::cardH * 5 - Cards::cardH, Cards::cardW,
                               Cards::cardH, -20, INTEGER(300 - Cards::cardH), Display::replace);
              }));
}
