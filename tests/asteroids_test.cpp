// The space shooter: motion and wrap-around, segment crossings, collisions,
// splits and points, shots and shields, rounds and the timer, the stored
// field with all its objects, the starfield's scales, keys and clicks, and a
// whole game played in the headless program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gadgets/Display3.hpp"
#include "games/Asteroids.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/RandomNumbers.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerClose.hpp"
#include "texts/Attributes.hpp"

namespace {

using namespace Asteroids;

class Space : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Asteroids::Body();
    StopTimers();
    RandomNumbers::InitSeed(1);
    NewField();
    F = AS<Field>(Objects::NewObj);
  }
  void TearDown() override {
    StopTimers();
    DesktopSystem::TearDown();
  }
  // Puts o into the field's list at its end, so that a list reads as written.
  template <typename T>
  T* Add(T* o) {
    o->next = nullptr;
    if (F->first == nullptr) {
      F->first = o;
    } else {
      SpaceObj p = F->first;
      while (p->next != nullptr) p = p->next;
      p->next = o;
    }
    return o;
  }
  // An object of the kind at rest at (x, y), its outline computed there.
  template <typename T>
  T* Place(Shape shape, REAL x, REAL y) {
    auto* m = new T();
    InitMass(m, shape);
    m->x = x;
    m->y = y;
    MoveMass(m);
    return Add(m);
  }
  Ship PlaceShip(REAL x, REAL y) {
    F->ships = 3;
    NewShip(F, x, y);
    Ship s = F->ship;
    F->first = s->next;  // taken out again: the test lists the objects itself
    MoveMass(s);
    return Add(s);
  }
  Bullet Fire(Shape shape, REAL x, REAL y, FlyingObj owner, REAL dx, REAL dy) {
    auto* b = shape == shSBullet ? static_cast<Bullet>(new SBulletDesc()) : new EBulletDesc();
    InitBullet(b, shape, owner, shape == shSBullet ? 100 : 200);
    b->x = x;
    b->y = y;
    b->dx = dx;
    b->dy = dy;
    MoveMass(b);
    return Add(b);
  }
  // One step of the field's objects: moves, then the dead leave the list.
  void Step() {
    LONGINT delay = 0;
    for (SpaceObj o = F->first; o != nullptr; o = o->next) Step1(F, o);
    SpaceObj prev = nullptr, next = nullptr;
    for (SpaceObj o = F->first; o != nullptr; o = next) {
      next = o->next;
      Step2(F, o, prev);
    }
    (void)delay;
  }
  template <typename T>
  int Count() {
    int n = 0;
    for (SpaceObj o = F->first; o != nullptr; o = o->next) n += IS<T>(o) ? 1 : 0;
    return n;
  }
  int Length() {
    int n = 0;
    for (SpaceObj o = F->first; o != nullptr; o = o->next) ++n;
    return n;
  }
  Field F = nullptr;
};

// ---------------------------------------------------------------------------
// Motion and geometry

TEST_F(Space, AnOutlineWrapsOnlyWhenWhollyBeyondAnEdge) {
  const REAL W = Display::Width, H = Display::Height;
  struct Case {
    REAL x, y, dx, dy;
    REAL wantX, wantY;
  } cases[] = {
      {W + 30, 300, 0, 0, W + 30, 300},      // straddles the right edge: not wrapped
      {W + 40, 300, 1, 0, 41, 300},          // every point beyond it: one width back
      {-42, 300, 0, 0, W - 42, 300},         // beyond the left edge
      {500, H + 41, 0, 0, 500, 41},          // above
      {500, -41, 0, 0, 500, H - 41},         // below
      {W + 41, -41, 0, 0, 41, H - 41},       // a corner: both at once
  };
  for (const Case& c : cases) {
    Asteroid a = Place<AsteroidDesc>(shAsteroid1, c.x, c.y);
    a->dx = c.dx;
    a->dy = c.dy;
    MoveMass(a);
    EXPECT_FLOAT_EQ(a->x, c.wantX) << c.x << " " << c.y;
    EXPECT_FLOAT_EQ(a->y, c.wantY) << c.x << " " << c.y;
    // The outline moved with it: point 0 is the centre.
    EXPECT_EQ(a->px[0], INTEGER(std::floor(c.wantX))) << c.x;
    EXPECT_EQ(a->py[0], INTEGER(std::floor(c.wantY))) << c.y;
    EXPECT_EQ(a->boxX, a->px[0] - 40);
    EXPECT_EQ(a->boxW, 80);
  }
}

// A long seeded game, the ship turning, thrusting and firing and the enemies
// firing as a view makes them: every outline, box and counter of every step,
// and the generator's state, folded into one number, which is the game's as
// it has always been played.
TEST_F(Space, ALongGameKeepsItsCourse) {
  RandomNumbers::InitSeed(7);
  NewRound(F, 6);
  F->started = true;
  NewShip(F, 500, 400);
  for (int i = 0; i < 2; ++i) NewEnemy(F);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
  for (int step = 0; step < 1500; ++step) {
    if (F->ship != nullptr && F->ship->alive) {
      F->ship->spin = (step / 40) % 2 == 0 ? 0.1f : -0.07f;
      F->ship->thrustKey = step % 9 < 3;
      if (step % 6 == 0) SFire(F, F->ship);
    } else if (step % 50 == 0) {
      NewShip(F, 300, 300);
    }
    for (SpaceObj o = F->first; o != nullptr; o = o->next)
      if (auto* e = AS<Enemy>(o); e != nullptr && e->shots <= 0) EFire(F, e);
    LONGINT delay = 0;
    StepField(F, delay);
    for (SpaceObj o = F->first; o != nullptr; o = o->next) {
      char tag[32];
      Tag(o, tag);
      mix(tag[0]);
      mix(int64_t(o->x * 64));
      mix(int64_t(o->y * 64));
      if (auto* m = AS<Mass>(o)) {
        for (INTEGER i = 0; i < m->shape->n; ++i) {
          mix(m->px[i]);
          mix(m->py[i]);
        }
        mix(m->boxX + 7 * m->boxY + 49 * m->boxW + 343 * m->boxH);
      }
    }
    mix(F->score);
    mix(F->ships * 1000 + F->enemies * 100 + F->round);
    mix(RandomNumbers::Z);
  }
  EXPECT_EQ(h, 9813161458421850455ull) << F->score << " points, round " << F->round;
}

TEST_F(Space, APositiveAngleTurnsTheShipClockwise) {
  Ship s = PlaceShip(100, 100);
  EXPECT_EQ(s->px[3], 120);  // the nose 20 units ahead in +x
  EXPECT_EQ(s->py[3], 100);
  s->angle = REAL(M_PI / 2);
  s->spin = 0;
  MoveMass(s);
  EXPECT_EQ(s->px[3], 100);  // a quarter turn clockwise points it down
  EXPECT_LE(s->py[3], 80);
}

TEST_F(Space, SegmentCrossings) {
  struct Case {
    INTEGER x1, y1, x2, y2, x3, y3, x4, y4;
    bool crosses;
    INTEGER hx, hy;
  } cases[] = {
      {0, 0, 10, 10, 0, 10, 10, 0, true, 5, 5},        // a plain cross
      {5, 0, 5, 10, 5, 50, 5, 60, true, 5, 0},        // two vertical on one x, whatever their y
      {5, 0, 5, 10, 6, 0, 6, 10, false, 5, 0},        // two vertical apart
      {0, 0, 10, 10, 0, 5, 10, 15, false, -1, -1},     // parallel never cross
      {0, 0, 10, 0, 10, -5, 10, 5, false, 10, 0},     // at an end given ascending: no
      {10, 0, 0, 0, 10, 5, 10, -5, true, 10, 0},      // the same ends given descending: yes
      {0, 0, 20, 0, 10, -5, 10, 5, true, 10, 0},      // one vertical through the middle
  };
  for (const Case& c : cases) {
    INTEGER hx = 0, hy = 0;
    EXPECT_EQ(Intersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, hx, hy), c.crosses) << c.x1 << c.y1 << c.x3;
    EXPECT_EQ(hx, c.hx) << c.x1 << " " << c.x3;
    EXPECT_EQ(hy, c.hy) << c.x1 << " " << c.x3;
  }
}

// Outlines on a small grid, so that upright sides, shared ends and sides on
// one line come often: the pairs of sides of two outlines cross as the plain
// test of every pair says, with the hit of the first pair that crosses.
TEST_F(Space, OutlinesMeetAsEveryPairOfSidesSays) {
  const Shape shapes[] = {shAsteroid1, shAsteroid2, shShip, shEnemy, shSBullet};
  auto plain = [](Mass a, Mass b, INTEGER& hx, INTEGER& hy) {
    for (INTEGER i = 1; i < a->shape->n; ++i)
      for (INTEGER j = 1; j < b->shape->n; ++j)
        if (Intersect(a->px[i - 1], a->py[i - 1], a->px[i], a->py[i], b->px[j - 1], b->py[j - 1], b->px[j],
                      b->py[j], hx, hy))
          return true;
    return false;
  };
  int crossings = 0;
  for (int k = 0; k < 4000; ++k) {
    Mass m[2];
    for (Mass& o : m) {
      o = Place<AsteroidDesc>(shapes[std::min(4, int(RandomNumbers::Uniform() * 5))], 50, 50);
      for (INTEGER i = 0; i < o->shape->n; ++i) {
        o->px[i] = INTEGER(RandomNumbers::Uniform() * 12);
        o->py[i] = INTEGER(RandomNumbers::Uniform() * 12);
      }
      o->boxX = o->boxY = 0;  // the boxes meet: the sides decide
      o->boxW = o->boxH = 12;
    }
    INTEGER hx = -7, hy = -7, px = -7, py = -7;
    const bool meet = plain(m[0], m[1], px, py);
    ASSERT_EQ(IntersectMass(m[0], m[1], hx, hy), meet) << k;
    if (meet) {
      ++crossings;
      ASSERT_EQ(hx, px) << k;
      ASSERT_EQ(hy, py) << k;
    }
  }
  EXPECT_GT(crossings, 100);  // the table is not all misses
  F->first = nullptr;
}

// ---------------------------------------------------------------------------
// Collisions, splits and points

TEST_F(Space, TwoBulletsOnOneBigAsteroidBothScoreAndItSplitsOnce) {
  Ship s = PlaceShip(100, 100);
  // Both cross the asteroid's left side (x 460) in their next move.
  Fire(shSBullet, 447, 505, s, 5, 0);
  Fire(shSBullet, 447, 495, s, 5, 0);
  s->shots = 2;
  Asteroid a = Place<AsteroidDesc>(shAsteroid1, 500, 500);
  Step();
  EXPECT_EQ(F->score, 100);
  EXPECT_FALSE(a->alive);
  EXPECT_EQ(Count<AsteroidDesc>(), 2);  // the two halves, the dead one gone
  EXPECT_EQ(Count<DetonationDesc>(), 2);
  EXPECT_EQ(Count<SBulletDesc>(), 0);   // both ended in the same step
  EXPECT_EQ(s->shots, 0);
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (auto* h = AS<Asteroid>(o)) { EXPECT_EQ(h->shape, shAsteroid2); }
  }
}

TEST_F(Space, WhoHitsWhom) {
  struct Case {
    const char* what;
    bool shield;
    Shape other;       // what the ship or the enemy meets
    bool enemyFirst;   // the enemy moves into it
    LONGINT score;
    bool shipAlive;
    INTEGER ships, enemies;
  } cases[] = {
      {"shielded ship rams an enemy", true, shEnemy, false, 100, true, 3, 1},
      {"bare ship rams an enemy", false, shEnemy, false, 100, false, 2, 1},
      {"shielded ship rams a small asteroid", true, shAsteroid3, false, 80, true, 3, 0},
      {"enemy crashes into an asteroid", false, shAsteroid2, true, 0, true, 3, 1},
  };
  for (const Case& c : cases) {
    F->first = nullptr;
    F->score = F->startHigh = F->high = 0;
    F->enemies = 0;
    F->ships = 3;
    Ship s = nullptr;
    if (c.enemyFirst) {
      Enemy e = Place<EnemyDesc>(shEnemy, 300, 300);
      F->enemies = 1;
      Place<AsteroidDesc>(c.other, 320, 300);  // its left side runs through the enemy
      s = PlaceShip(800, 600);
      Step();
      EXPECT_FALSE(e->alive) << c.what;
    } else {
      s = PlaceShip(300, 300);
      if (c.shield) s->shield = 5;
      if (c.other == shEnemy) {
        Place<EnemyDesc>(shEnemy, 305, 300);
        F->enemies = 1;
      } else {
        Place<AsteroidDesc>(c.other, 305, 300);
      }
      Step();
    }
    EXPECT_EQ(F->score, c.score) << c.what;
    EXPECT_EQ(s->alive, c.shipAlive) << c.what;
    EXPECT_EQ(F->ships, c.ships) << c.what;
    EXPECT_EQ(F->enemies, c.enemies) << c.what;
  }
}

TEST_F(Space, AnEnemyBulletPassesThroughItsOwnEnemy) {
  Enemy e = Place<EnemyDesc>(shEnemy, 300, 300);
  e->spin = 0;
  Bullet b = Fire(shEBullet, 296, 300, e, 0, 0);
  e->shots = 1;
  Step();
  EXPECT_TRUE(b->alive);
  EXPECT_EQ(b->life, 199);
  EXPECT_TRUE(e->alive);
}

TEST_F(Space, ShotsCostAndAreLimited) {
  Ship s = PlaceShip(300, 300);
  F->startHigh = -5;
  F->high = 0;
  for (int i = 0; i < 7; ++i) SFire(F, s);
  EXPECT_EQ(s->shots, 5);
  EXPECT_EQ(Count<SBulletDesc>(), 5);
  EXPECT_EQ(F->score, -50);  // the two refused shots cost nothing
  EXPECT_EQ(F->high, -5);    // the high score falls with the score down to startHigh
  // A bullet makes 101 moves; its owner then has one in flight fewer.
  F->first = nullptr;
  Add(s);
  Bullet b = Fire(shSBullet, 10, 10, s, 0, 0);
  s->shots = 1;
  int moves = 0;
  while (b->alive && moves < 500) {
    Step1(F, b);
    ++moves;
  }
  EXPECT_EQ(moves, 101);
  EXPECT_EQ(s->shots, 0);
  // One without owner (a loaded game's) ends as well.
  Bullet c = Fire(shSBullet, 10, 10, nullptr, 0, 0);
  c->life = 0;
  Step1(F, c);
  EXPECT_FALSE(c->alive);
}

TEST_F(Space, ShipRecordsShieldsAndWarps) {
  // A game that lost no ship gets a new record; later ships reuse it.
  NewShip(F, 100, 100);
  Ship first = F->ship;
  ASSERT_NE(first, nullptr);
  first->alive = false;
  F->ships = 2;
  F->first = nullptr;
  NewShip(F, 200, 200);
  EXPECT_EQ(F->ship, first);
  EXPECT_TRUE(first->alive);
  // A stored game that had lost its ship and has none gets a new one.
  F->ship = nullptr;
  F->first = nullptr;
  NewShip(F, 300, 300);
  ASSERT_NE(F->ship, nullptr);
  EXPECT_EQ(F->first, F->ship);
  EXPECT_EQ(F->ship->next, nullptr);
  // A record still in the list is not put in twice.
  F->ship->alive = false;
  NewShip(F, 300, 300);
  EXPECT_EQ(Length(), 1);
  F->ships = 0;
  F->first = nullptr;
  NewShip(F, 300, 300);
  EXPECT_EQ(F->first, nullptr);

  Ship s = F->ship;
  s->shields = 1;
  SShield(F, s);
  SShield(F, s);
  EXPECT_EQ(s->shields, 0);
  EXPECT_EQ(s->shield, 5);
  for (int i = 0; i < 5; ++i) UpdateShip(s);
  EXPECT_EQ(s->shield, 0);
  EXPECT_EQ(s->shieldShown, 1);
  s->warps = 1;
  s->dx = 3;
  SWarp(F, s);
  SWarp(F, s);
  EXPECT_EQ(s->warps, 0);
  EXPECT_EQ(s->dx, 0);
}

// ---------------------------------------------------------------------------
// Rounds and the timer

TEST_F(Space, RoundsGrowByOneAsteroid) {
  LONGINT delay = 0;
  StepField(F, delay);  // a fresh field starts round 1 with five
  EXPECT_EQ(F->round, 1);
  EXPECT_EQ(Count<AsteroidDesc>(), 5);
  NewGameIn(F);
  EXPECT_EQ(F->round, 1);
  EXPECT_EQ(Count<AsteroidDesc>(), 4);
  StepField(F, delay);
  EXPECT_EQ(delay, 12);  // a millisecond less per live object
  // A detonation still growing holds the next round back.
  F->first = nullptr;
  Hit(F, 10, 10);
  for (int i = 0; i < 50; ++i) StepField(F, delay);
  EXPECT_EQ(F->round, 1);
  StepField(F, delay);
  EXPECT_EQ(F->round, 2);
  EXPECT_EQ(Count<AsteroidDesc>(), 6);
  F->first = nullptr;
  StepField(F, delay);
  EXPECT_EQ(Count<AsteroidDesc>(), 7);
  // A round number from a damaged file brings no more than a hundred.
  F->first = nullptr;
  F->round = 31074;
  StepField(F, delay);
  EXPECT_EQ(F->round, 31075);
  EXPECT_EQ(Count<AsteroidDesc>(), 100);
}

TEST_F(Space, NoEnemyComesWithoutALiveShip) {
  F->round = 30;
  LONGINT delay = 0;
  Place<AsteroidDesc>(shAsteroid1, 500, 500);
  for (int i = 0; i < 3000; ++i) StepField(F, delay);
  EXPECT_EQ(Count<EnemyDesc>(), 0);
  EXPECT_EQ(F->enemies, 0);
}

// With a live ship enemies come, a new one while no more than the round's
// number have come in the round.
TEST_F(Space, EnemiesComeWhileTheShipLives) {
  F->round = 1;
  LONGINT delay = 0;
  Place<AsteroidDesc>(shAsteroid1, 500, 500);  // at rest: the round goes on
  Ship s = PlaceShip(100, 100);
  int steps = 0;
  for (; steps < 100000 && Count<EnemyDesc>() == 0; ++steps) StepField(F, delay);
  ASSERT_EQ(Count<EnemyDesc>(), 1) << steps;
  EXPECT_EQ(F->enemies, 1);
  EXPECT_TRUE(s->alive);
  EXPECT_EQ(F->round, 1);
  for (int i = 0; i < 100000 && F->enemies < 2; ++i) {
    StepField(F, delay);
    if (!s->alive) break;
  }
  ASSERT_TRUE(s->alive);
  EXPECT_EQ(F->enemies, 2);  // the round's number, and one more
  for (int i = 0; i < 20000 && s->alive; ++i) StepField(F, delay);
  EXPECT_EQ(F->enemies, 2);  // and no third
}

TEST_F(Space, PausedAndStoppedTimersStepNothing) {
  auto Open2 = [] {
    NewDoc();
    auto* E = AS<Documents::Document>(Objects::NewObj);
    COPY("Other.Ast", E->name);
    E->Load(E);
  };
  NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Missing.Ast", D->name);
  D->Load(D);
  ASSERT_NE(timer, nullptr);
  Field G = Model(D->dsc);
  ASSERT_NE(G, nullptr);
  TimerHandler(timer);
  EXPECT_EQ(G->round, 1);
  timer->time = 0;
  TimerHandler(timer);
  const REAL x = G->first->x;
  EXPECT_NE(x, G->first->lastX);
  timer->time = 0;
  G->paused = true;
  TimerHandler(timer);
  EXPECT_EQ(G->first->x, x);  // not moved while paused
  G->paused = false;
  timer->time = Tavlin::Time() + 1000;
  TimerHandler(timer);
  EXPECT_EQ(G->first->x, x);  // nor before the step is due
  // Every document's timer leaves the chain.
  Open2();
  StopTimers();
  EXPECT_EQ(timer, nullptr);
}

// ---------------------------------------------------------------------------
// The stored field

class StoredSpace : public Space {
 protected:
  // The field's data as FieldFile stores them.
  std::string Stored(Field G) {
    return StoredBytes([&](Files::Rider& R) {
      Objects::FileMsg M{};
      M.id = Objects::store;
      M.R = R;
      FieldFile(G, M);
      R = M.R;
    });
  }
  Field Loaded(const std::string& bytes) {
    NewField();
    auto* G = AS<Field>(Objects::NewObj);
    Objects::FileMsg M{};
    M.id = Objects::load;
    M.R = ReadingBytes(bytes);
    M.len = LONGINT(bytes.size());
    FieldFile(G, M);
    return G;
  }
  std::vector<std::string> Tags(Field G) {
    std::vector<std::string> v;
    for (SpaceObj o = G->first; o != nullptr; o = o->next) {
      char tag[32];
      Tag(o, tag);
      v.push_back(tag);
    }
    return v;
  }
  // A game in play: a thrusting ship with bullets, an enemy with its bullet,
  // asteroids and a detonation.
  void Play() {
    F->started = true;
    NewRound(F, 3);
    NewShip(F, 500, 400);
    NewEnemy(F);
    LONGINT delay = 0;
    for (int i = 0; i < 3; ++i) StepField(F, delay);
    F->ship->thrustKey = true;
    SFire(F, F->ship);
    EFire(F, AS<Enemy>(F->first->next));
    for (int i = 0; i < 3; ++i) {
      F->ship->thrustKey = true;
      StepField(F, delay);
    }
    Hit(F, 10, 10);
  }
  static std::string Int16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
};

TEST_F(StoredSpace, AStoredGameGoesOnAsItWouldHave) {
  Play();
  ASSERT_TRUE(F->ship->thrust);
  std::string bytes = Stored(F);
  // The fixed part: ship index, started, paused, ships, enemies, round.
  INTEGER shipIndex = 0;
  for (SpaceObj o = F->first; o != F->ship; o = o->next) ++shipIndex;
  EXPECT_EQ(bytes.substr(0, 10), Int16(shipIndex) + '\1' + '\0' + Int16(3) + Int16(F->enemies) + Int16(0));
  Field G = Loaded(bytes);
  EXPECT_EQ(Tags(G), Tags(F));
  ASSERT_NE(G->ship, nullptr);
  EXPECT_EQ(G->ship->shape, shThrShip);  // the flame shape current, the plain one's buffers kept
  EXPECT_EQ(G->ship->altShape, shShip);
  for (INTEGER i = 0; i < shipPoints; ++i) EXPECT_EQ(G->ship->altPX[i], F->ship->altPX[i]) << i;
  for (SpaceObj o = G->first; o != nullptr; o = o->next) {
    if (auto* b = AS<Bullet>(o)) { EXPECT_NE(b->owner, nullptr); }
  }
  EXPECT_EQ(Stored(G), bytes);
  // The same next steps from the same random numbers.
  LONGINT delay = 0;
  RandomNumbers::InitSeed(77);
  for (int i = 0; i < 20; ++i) StepField(F, delay);
  RandomNumbers::InitSeed(77);
  for (int i = 0; i < 20; ++i) StepField(G, delay);
  EXPECT_EQ(Stored(G), Stored(F));
}

TEST_F(StoredSpace, ADeadShipIsStoredAsNoneAndItsBulletsLoseTheirOwner) {
  Play();
  Ship s = F->ship;
  s->shield = 0;
  HitShip(F, s);
  LONGINT delay = 0;
  StepField(F, delay);  // the dead ship leaves the list
  std::string bytes = Stored(F);
  EXPECT_EQ(bytes.substr(0, 2), Int16(Length()));
  Field G = Loaded(bytes);
  EXPECT_EQ(G->ship, nullptr);
  for (SpaceObj o = G->first; o != nullptr; o = o->next) {
    if (auto* b = AS<SBulletDesc*>(o)) { EXPECT_EQ(b->owner, nullptr); }
  }
  // Placing the next ship makes a record, and the game steps on.
  G->ships = 2;
  NewShip(G, 100, 100);
  ASSERT_NE(G->ship, nullptr);
  for (int i = 0; i < 120; ++i) StepField(G, delay);
}

TEST_F(StoredSpace, DamagedFieldsKeepWhatCanBeRead) {
  Play();
  std::string bytes = Stored(F);
  const size_t end = bytes.rfind(std::string("$") + '\0');
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> tags = Tags(F);
  struct Case {
    const char* what;
    std::string bytes;
    size_t objects;
  } cases[] = {
      {"no end tag", bytes.substr(0, end), tags.size()},
      {"cut in an object", bytes.substr(0, end - 7), tags.size() - 1},
      {"cut in the fixed part", bytes.substr(0, 12), 0},
  };
  for (const Case& c : cases) {
    Field G = Loaded(c.bytes);
    std::vector<std::string> got = Tags(G);
    EXPECT_EQ(got.size(), c.objects) << c.what;
    for (size_t i = 0; i < got.size() && i < tags.size(); ++i) EXPECT_EQ(got[i], tags[i]) << c.what;
    LONGINT delay = 0;
    for (int i = 0; i < 5; ++i) StepField(G, delay);
  }
  // An unknown shape leaves its object out; an owner beyond the list is none.
  std::string shape = bytes;
  size_t at = shape.find("shAsteroid1");
  ASSERT_NE(at, std::string::npos);
  shape.replace(at, 11, "shAsteroidX");
  Field G = Loaded(shape);
  EXPECT_EQ(Tags(G).size(), tags.size() - 1);
  // A bullet alone, its owner's index (the last item before the end tag)
  // pointing far beyond the list.
  Field H = Loaded(bytes);
  for (SpaceObj o = H->first; o != nullptr; o = o->next) {
    if (IS<SBulletDesc>(o)) {
      o->next = nullptr;
      H->first = o;
      break;
    }
  }
  std::string far = Stored(H);
  const size_t tagAt = far.rfind(std::string("$") + '\0');
  ASSERT_EQ(far.substr(tagAt - 2, 2), Int16(1));  // the list's length: no owner
  far.replace(tagAt - 2, 2, Int16(9999));
  Field K = Loaded(far);
  ASSERT_EQ(Tags(K), std::vector<std::string>{"SBullet"});
  EXPECT_EQ(AS<Bullet>(K->first)->owner, nullptr);
  LONGINT delay = 0;
  for (int i = 0; i < 110; ++i) StepField(K, delay);
}

// ---------------------------------------------------------------------------
// The document

class SpaceDoc : public Space {
 protected:
  static Documents::Document Open(const char* name) {
    NewDoc();
    auto* D = AS<Documents::Document>(Objects::NewObj);
    COPY(name, D->name);
    D->Load(D);
    return D;
  }
};

TEST_F(SpaceDoc, TheFileHoldsHeaderVersionAndLibrary) {
  Documents::Document D = Open("Game.Ast");
  ASSERT_NE(D->dsc, nullptr);
  Field G = Model(D->dsc);
  ASSERT_NE(G, nullptr);
  TimerHandler(timer);
  G->paused = true;
  D->Store(D);
  D->Store(D);
  EXPECT_NE(Files::Old("Game.Ast.Bak"), nullptr);
  std::string file = TestSupport::ReadFile(dir + "/Game.Ast");
  const std::string head = std::string{char(Documents::Id & 0xFF), char(Documents::Id >> 8)} +
                           "Asteroids.NewDoc" + '\0' + "V 1.5" + '\0';
  ASSERT_GT(file.size(), head.size() + 9);
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_EQ(file[head.size() + 8], char(Objects::LibBlockId));
  Documents::Document E = Open("Game.Ast");
  Field H = Model(E->dsc);
  ASSERT_NE(H, nullptr);
  EXPECT_TRUE(H->paused);
  EXPECT_EQ(H->round, 1);
  // A document stored while paused offers "Cont".
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("DeskMenu", L.name);
  L.res = -1;
  E->handle(E, L);
  ASSERT_NE(L.obj, nullptr);
  bool cont = false;
  for (Display::Frame g = static_cast<Display::Frame>(L.obj)->dsc; g != nullptr; g = g->next) {
    char caption[32];
    Attributes::GetString(g, "Caption", caption);
    cont = cont || STREQ(caption, "Cont");
  }
  EXPECT_TRUE(cont);
}

// The timers of the space shooter in the task ring.
int TimersInRing() {
  int n = 0;
  Tavlin::Task t = Tavlin::NextTask;
  if (t != nullptr) {
    do {
      n += IS<TimerDesc>(t) ? 1 : 0;
      t = t->next;
    } while (t != nullptr && t != Tavlin::NextTask);
  }
  return n;
}

// A game whose document is closed, or that is paused, leaves no task; shown
// again, or resumed, it goes on. After StopTimers nothing wakes it.
TEST_F(SpaceDoc, AClosedOrPausedGameLeavesNoTask) {
  Documents::Document D = Open("Missing.Ast");
  Desktops::ShowDoc(D);
  Field G = Model(D->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(TimersInRing(), 1);
  TimerHandler(timer);
  EXPECT_EQ(TimersInRing(), 1);  // a step the view drew
  PauseGameIn(G, D->dsc);
  TimerHandler(timer);
  EXPECT_EQ(TimersInRing(), 0);
  ResumeGameIn(G, D->dsc);
  EXPECT_EQ(TimersInRing(), 1);
  CloseAllViewers();
  timer->time = 0;
  TimerHandler(timer);
  EXPECT_EQ(TimersInRing(), 0);
  const INTEGER round = G->round;
  Desktops::ShowDoc(D);  // as the closed viewer brought back
  EXPECT_EQ(TimersInRing(), 1);
  timer->time = 0;
  TimerHandler(timer);
  EXPECT_EQ(G->round, round);
  EXPECT_EQ(TimersInRing(), 1);
  StopTimers();
  Desktops::ShowDoc(D);
  EXPECT_EQ(TimersInRing(), 0);
}

TEST_F(SpaceDoc, OtherVersionsAndTagsAreRefused) {
  Documents::Document D = Open("Game.Ast");
  D->Store(D);
  std::string file = TestSupport::ReadFile(dir + "/Game.Ast");
  std::string other = file;
  other.replace(other.find("V 1.5"), 5, "V 1.4");
  TestSupport::WriteFile(dir + "/Old.Ast", other);
  std::string tag = file;
  tag[0] = 'x';
  TestSupport::WriteFile(dir + "/Tag.Ast", tag);
  Documents::Document E = Open("Old.Ast");
  EXPECT_EQ(E->dsc, nullptr);
  EXPECT_EQ(Model(E->dsc), nullptr);
  EXPECT_NE(TextFrom(Tavlin::Log, 0).find("Unmatching V 1.4"), std::string::npos);
  Documents::Document T = Open("Tag.Ast");
  EXPECT_EQ(T->dsc, nullptr);
  TimerHandler(timer);  // a timer without a field does nothing
}

// ---------------------------------------------------------------------------
// The starfield view

// A step draws what a drawing from scratch shows: the outlines that moved are
// removed and drawn again where they are now, in a view of the document's
// size and in one as large as the screen.
TEST_F(SpaceDoc, AStepShowsWhatARedrawShows) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  ASSERT_NE(S, nullptr);
  for (INTEGER side : {INTEGER(292), INTEGER(700)}) {
    F->first = nullptr;
    S->obj = F;
    S->W = S->H = side;
    S->X = 10;
    S->Y = 20;
    S->scaleX = REAL(side) / Display::Width;
    S->scaleY = REAL(side) / Display::Height;
    // Far apart, so that no outline removed crosses another one.
    const REAL spots[][2] = {{100, 100}, {400, 150}, {750, 120}, {150, 450}, {500, 500}, {850, 600}};
    const Shape shapes[] = {shAsteroid1, shAsteroid2, shAsteroid3, shAsteroid1, shAsteroid2, shAsteroid3};
    for (int i = 0; i < 6; ++i) {
      Mass m = Place<AsteroidDesc>(shapes[i], spots[i][0], spots[i][1]);
      m->dx = REAL(3 + i);
      m->dy = REAL(2 - i);
      m->spin = 0.2f;
    }
    auto* R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, 0, INTEGER(1 - side), side, side);
    Display3::OverlapMsg O{};
    O.F = S;
    O.M = R;
    O.res = -1;
    S->handle(S, O);
    auto redraw = [&] {
      Display::DisplayMsg M{};
      M.device = Display::screen;
      M.id = Display::full;
      M.F = S;
      M.res = -1;
      Objects::Stamp(M);
      S->handle(S, M);
    };
    auto view = [&] {
      std::vector<uint32_t> px;
      for (int y = S->Y; y < S->Y + side; ++y)
        for (int x = S->X; x < S->X + side; ++x) px.push_back(Pixel(x, y));
      return px;
    };
    redraw();
    std::vector<uint32_t> shown = view();
    for (int step = 0; step < 3; ++step) {
      for (SpaceObj o = F->first; o != nullptr; o = o->next) Step1(F, o);
      Gadgets::UpdateMsg U{};
      U.obj = F;
      U.res = -1;
      Objects::Stamp(U);
      S->handle(S, U);
      SpaceObj prev = nullptr;
      for (SpaceObj o = F->first; o != nullptr; o = o->next) Step2(F, o, prev);
      std::vector<uint32_t> stepped = view();
      EXPECT_NE(stepped, shown) << "side " << side << ": the outlines moved";
      Display::ReplConst(3, 0, 0, Display::Width, Display::Height, Display::replace);
      redraw();
      size_t differ = 0;
      std::vector<uint32_t> fresh = view();
      for (size_t i = 0; i < fresh.size(); ++i) differ += fresh[i] != stepped[i] ? 1 : 0;
      EXPECT_EQ(differ, 0u) << "side " << side << ", step " << step;
      shown = fresh;
    }
  }
}

// An outline is drawn at the floors of the products of the view's scales and
// its points, taken in double precision, whatever the scales: those of views
// of many sizes and those a damaged file can bring. Each is drawn as DrawMass
// draws it and as Display3.Poly draws the points placed by those products.
TEST_F(SpaceDoc, OutlinesArePlacedByThePlainProducts) {
  NewStarfield();
  auto* S = AS<Starfield>(Objects::NewObj);
  S->X = 37;
  S->Y = 11;
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, 0, Display::Width, Display::Height);
  auto* m = new AsteroidDesc();
  InitMass(m, shAsteroid1);
  const INTEGER xs[] = {-40, 0, 1, 37, 500, 1023, 1064, 777, -32768, 32767, 3};
  const INTEGER ys[] = {5, -1, 767, 300, 299, 808, -30, 384, 12, 13, 32767};
  for (int i = 0; i < 11; ++i) {
    m->px[i] = xs[i];
    m->py[i] = ys[i];
    m->lastPX[i] = INTEGER(xs[10 - i] + 3);
    m->lastPY[i] = INTEGER(ys[i] - 2);
  }
  m->count = 11;
  m->alive = true;
  const REAL inf = std::numeric_limits<REAL>::infinity();
  const REAL scales[][2] = {{292.0f / 1024, 292.0f / 768}, {301.0f / 1024, 257.0f / 768}, {1, 1},
                            {600.0f / 1024, 450.0f / 768}, {1.7f, 0.5f},   {1e-30f, 1.4e-45f},
                            {0, -0.3f},                    {65535, 65536}, {4e9f, inf},
                            {std::nanf(""), 3.3f}};
  auto place = [](INTEGER* P, const INTEGER* vs, REAL scale, int o) {
    for (int i = 0; i < 11; ++i) P[i] = INTEGER(o + INTEGER(FloorClamped(LONGREAL(scale) * LONGREAL(vs[i]))));
  };
  for (const auto& sc : scales) {
    S->scaleX = sc[0];
    S->scaleY = sc[1];
    Display::ReplConst(3, 0, 0, Display::Width, Display::Height, Display::replace);
    DrawMass(S, R, m, 0, 0);
    const std::vector<BYTE> drawn(Display::disp->fb, Display::disp->fb + Display::disp->fbLen);
    Display::ReplConst(3, 0, 0, Display::Width, Display::Height, Display::replace);
    INTEGER X[11], Y[11];
    place(X, m->lastPX, sc[0], S->X);
    place(Y, m->lastPY, sc[1], S->Y);
    Display3::Poly(R, S->col, Display::solid, X, Y, 11, 1, 0, Display::replace);
    place(X, m->px, sc[0], S->X);
    place(Y, m->py, sc[1], S->Y);
    Display3::Poly(R, w, Display::solid, X, Y, 11, 1, 0, Display::replace);
    EXPECT_TRUE(std::memcmp(drawn.data(), Display::disp->fb, drawn.size()) == 0) << sc[0] << " by " << sc[1];
  }
}

// A busy seeded game drawn step by step by views of several sizes, one of
// them reaching beyond the screen: every pixel of every step, folded into one
// number, is what the game has always drawn.
TEST_F(SpaceDoc, ABusyGameDrawsAsItAlwaysHas) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  ASSERT_NE(S, nullptr);
  struct View {
    INTEGER x, y, w, h;
  };
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (View v : {View{10, 20, 292, 292}, View{300, 100, 301, 257}, View{700, 300, 600, 450}}) {
    Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
    RandomNumbers::InitSeed(11);
    F->first = nullptr;
    F->score = 0;
    NewRound(F, 14);
    F->started = true;
    NewShip(F, 500, 400);
    for (int i = 0; i < 3; ++i) NewEnemy(F);
    S->obj = F;
    S->X = v.x;
    S->Y = v.y;
    S->W = v.w;
    S->H = v.h;
    S->scaleX = REAL(v.w) / Display::Width;
    S->scaleY = REAL(v.h) / Display::Height;
    auto* R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, 0, INTEGER(1 - v.h), v.w, v.h);
    Display3::OverlapMsg O{};
    O.F = S;
    O.M = R;
    O.res = -1;
    S->handle(S, O);
    for (int step = 0; step < 120; ++step) {
      Ship ship = F->ship;
      if (ship != nullptr && ship->alive) {
        ship->spin = 0.12f;
        ship->thrustKey = step % 7 < 2;
        if (step % 5 == 0) SFire(F, ship);
        if (step % 40 == 10) SShield(F, ship);
      }
      for (SpaceObj o = F->first; o != nullptr; o = o->next) Step1(F, o);
      Gadgets::UpdateMsg U{};
      U.obj = F;
      U.res = -1;
      Objects::Stamp(U);
      S->handle(S, U);
      SpaceObj prev = nullptr, next = nullptr;
      for (SpaceObj o = F->first; o != nullptr; o = next) {
        next = o->next;
        Step2(F, o, prev);
      }
      UpdateStatus(F);
      const uint32_t* fb = reinterpret_cast<const uint32_t*>(Display::disp->fb);
      for (LONGINT i = 0; i < Display::disp->width * Display::disp->height; ++i) mix(fb[i] + uint64_t(i) * 0x9E37u);
    }
  }
  EXPECT_EQ(h, 2985560315102198275ull) << F->score << " points";
}

TEST_F(SpaceDoc, ScalesAndStatusFontFollowTheSize) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  ASSERT_NE(S, nullptr);
  EXPECT_FLOAT_EQ(S->scaleX, 292.0f / Display::Width);
  EXPECT_FLOAT_EQ(S->scaleY, 292.0f / Display::Height);
  struct Case {
    INTEGER W;
    bool largest;
  } cases[] = {{30000, true}, {40, false}};
  for (const Case& c : cases) {
    Display::ModifyMsg M{};
    M.id = Display::extend;
    M.mode = Display::state;
    M.F = S;
    M.W = c.W;
    M.H = 300;
    M.X = S->X;
    M.Y = S->Y;
    M.res = -1;
    Objects::Stamp(M);
    S->handle(S, M);
    EXPECT_EQ(S->font, c.largest ? fonts - 1 : 0);  // nothing fits: the smallest
    EXPECT_FLOAT_EQ(S->scaleX, REAL(c.W) / Display::Width);
  }
}

TEST_F(SpaceDoc, ACopiedViewShowsTheSameGame) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  ASSERT_NE(S, nullptr);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  S->handle(S, C);
  auto* T = AS<Starfield>(C.obj);
  ASSERT_NE(T, nullptr);
  EXPECT_NE(T, S);
  EXPECT_EQ(Model(T), Model(S));
  EXPECT_EQ(T->handle, &StarfieldHandler);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  T->handle(T, A);
  EXPECT_STREQ(A.s, "Asteroids.NewStarfield");
}

TEST_F(SpaceDoc, OnlyALeftClickInTheFieldPlacesAShip) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  Field G = Model(S);
  struct Case {
    SET keys;
    INTEGER X, Y;
  } cases[] = {
      {SETOF(Input::left) | SETOF(Input::right), 100, 100},  // two keys
      {SETOF(Input::middle), 100, 100},
      {SETOF(Input::left), INTEGER(S->X + S->W + 50), 100},  // beside the view
  };
  for (const Case& c : cases) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = c.keys;
    M.X = c.X;
    M.Y = c.Y;
    M.x = M.y = 0;
    M.res = -1;
    S->handle(S, M);
    EXPECT_EQ(G->ship, nullptr) << c.keys << " " << c.X;
    EXPECT_FALSE(G->started);
  }
}

TEST_F(SpaceDoc, KeysSteerTheShipOnlyWithTheFocus) {
  Documents::Document D = Open("Missing.Ast");
  auto* S = AS<Starfield>(D->dsc);
  Field G = Model(S);
  NewShip(G, 300, 300);
  Ship s = G->ship;
  auto key = [&](int ch) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::consume;
    M.ch = CHR(ch);
    M.res = -1;
    S->handle(S, M);
    return M.res;
  };
  EXPECT_LT(key(Tavlin::keyUp), 0);  // without the focus the keys go by
  EXPECT_FALSE(s->thrustKey);
  S->focused = true;
  struct Case {
    int ch;
    REAL spin;
    bool thrust;
    INTEGER shots;
  } cases[] = {{Tavlin::keyLeft, -0.05f, false, 0},
               {Tavlin::keyRight, 0.05f, false, 0},
               {Tavlin::keyUp, 0, true, 0},
               {' ', 0, false, 1}};
  for (const Case& c : cases) {
    s->spin = 0;
    s->thrustKey = false;
    s->shots = 0;
    EXPECT_EQ(key(c.ch), 0) << c.ch;
    EXPECT_FLOAT_EQ(s->spin, c.spin) << c.ch;
    EXPECT_EQ(s->thrustKey, c.thrust) << c.ch;
    EXPECT_EQ(s->shots, c.shots) << c.ch;
  }
  G->paused = true;
  s->spin = 0;
  key(Tavlin::keyLeft);  // every key goes to the panel while paused
  EXPECT_FLOAT_EQ(s->spin, 0);
}

}  // namespace

namespace {

// The whole program on the set clock: the document opens alone in the system
// track, its menu bar at the top; a click places the ship, the keys thrust,
// fire and shield, and the game is paused, stored, continued and stored again
// from the menu, and read back.
TEST_F(SpaceDoc, HeadlessPlayPausesContinuesAndStores) {
  std::string app = TestSupport::AppWithSetClock();
  TestSupport::WriteFile(app + "/Tavlin.Text",
                         "System = { InitCommands = { { Desktops.OpenDoc G.Ast (Asteroids.NewDoc) } } }\n");
  // The field steps once in a round of the main loop's tasks: a wait of 12
  // passes holds a few steps.
  const std::string script = "wait 60\n" + TestSupport::Click(800, 300, 'L') +
                             "key \\xc1\nwait 12\nkey \\xc1\nwait 12\nkey \\xc1\nwait 60\n"
                             "key \\x20\nwait 12\nkey \\x20\nwait 12\nkey z\nwait 12\nsnap play.png\n" +
                             TestSupport::Click(963, 758, 'M') + "wait 3\n" +  // Pause
                             TestSupport::Click(885, 758, 'M') + "wait 3\n" +  // Store
                             TestSupport::Click(963, 758, 'M') + "wait 12\n" + // now Cont
                             TestSupport::Click(885, 758, 'M') + "wait 3\nclose\n";
  setenv("TAVLIN_CLOCK", "2026-12-27 12:00:00", 1);
  TestSupport::RunResult r = TestSupport::Run(app + "/tavlin", script, app);
  unsetenv("TAVLIN_CLOCK");
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::KeepSnapshot(app + "/play.png");
  Documents::Document D = Open((app + "/G.Ast").c_str());
  Field G = Model(D->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(G->started);
  EXPECT_EQ(G->round, 1);
  ASSERT_NE(G->ship, nullptr);
  Ship s = G->ship;
  EXPECT_EQ(s->shields, 99);
  EXPECT_NE(s->dx, 0);  // thrust took hold
  EXPECT_EQ(G->score % 10, 0);
  EXPECT_NE(G->score, 0);  // two shots cost 20, hits may have scored
  EXPECT_FALSE(G->paused);
  // The status line shows the game's values again.
  EXPECT_EQ(std::string(G->status).substr(0, 7), "Ships: ");
  // The first store was made while paused; the menu button then offered Cont.
  Documents::Document B = Open((app + "/G.Ast.Bak").c_str());
  Field P = Model(B->dsc);
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->paused);
  EXPECT_EQ(std::string(P->status).substr(0, 17), "Game paused . . .");
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(app + "/play.png", img));
  int white = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 640; x < 1024; ++x) white += img.Pixel(x, y) == 0xFFFFFF ? 1 : 0;
  EXPECT_GT(white, 300);  // outlines and the status line on black
}

}  // namespace
