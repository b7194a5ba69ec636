#include "games/Asteroids.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "games/Cards.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Math.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/RandomNumbers.hpp"
#include "texts/Attributes.hpp"
#include "texts/Out.hpp"
#include "texts/Strings.hpp"

namespace Asteroids {

using Messages::Send;

Shape shAsteroid1 = nullptr, shAsteroid2 = nullptr, shAsteroid3 = nullptr, shEnemy = nullptr,
      shEBullet = nullptr, shShip = nullptr, shThrShip = nullptr, shSBullet = nullptr;
INTEGER hitscore[4] = {100, 50, 70, 80};
INTEGER w = 0, b = 0;
Timer timer = nullptr;
Fonts::Font fnt[fonts] = {};
INTEGER fw[fonts] = {}, fh[fonts] = {};

namespace {

bool done = false;

constexpr const char* kVersion = "V 1.5";
constexpr const char* kCredit = " by the Tavlin Korvel team, Dec 2026";
constexpr const char* kPaused = "Game paused . . .";
constexpr INTEGER kShipLife = 100, kEnemyLife = 200;
constexpr INTEGER kShields = 100, kWarps = 10, kShieldSteps = 5;
constexpr INTEGER kRingSteps = 50;
constexpr INTEGER kShieldRadius = 34;
// Point arrays read from a file hold at most this many points.
constexpr LONGINT kMaxPoints = 64;

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }
// The floor of a real as a 16-bit value, held within the 32-bit range first
// so that no real from a file makes the conversion undefined.
// Within the 32-bit range the floor is the truncation, one less for a
// negative real with a fraction: the same value without a call.
__attribute__((always_inline)) inline INTEGER Floor16(LONGREAL v) {
  if (v > -2147483648.0 && v < 2147483647.0) {
    const LONGINT t = LONGINT(v);
    return I16(t - (LONGREAL(t) > v ? 1 : 0));
  }
  return I16(FloorClamped(v));
}

__attribute__((always_inline)) inline bool Between(int v, int lo, int len) { return lo <= v && v <= lo + len; }

__attribute__((always_inline)) inline bool InBound(Mass a, Mass b) {
  return (Between(a->boxX, b->boxX, b->boxW) || Between(a->boxX + a->boxW, b->boxX, b->boxW)) &&
         (Between(a->boxY, b->boxY, b->boxH) || Between(a->boxY + a->boxH, b->boxY, b->boxH));
}

// The boxes of a and b meet, as IntersectMass first asks: most pairs of a
// step end here, without a call.
__attribute__((always_inline)) inline bool Near(Mass a, Mass b) { return InBound(a, b) || InBound(b, a); }

INTEGER* NewPoints(LONGINT n) { return reinterpret_cast<INTEGER*>(NewBytes(size_t(n) * sizeof(INTEGER))); }

void PutFront(Field F, SpaceObj o) {
  o->next = F->first;
  F->first = o;
}

REAL Width() { return REAL(Display::Width); }
REAL Height() { return REAL(Display::Height); }

// The field whose step a view drew last: a step that no view drew is a game
// no longer shown.
Field drawn = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Shapes

void Pair(Shape s, INTEGER i, INTEGER x, INTEGER y) {
  s->X[i] = x;
  s->Y[i] = y;
}

namespace {

struct P {
  INTEGER x, y;
};

template <size_t N>
void Build(Shape& s, const P (&pts)[N]) {
  s = new ShapeDesc();
  s->n = INTEGER(N);
  s->X = NewPoints(LONGINT(N));
  s->Y = NewPoints(LONGINT(N));
  for (size_t i = 0; i < N; ++i) Pair(s, INTEGER(i), pts[i].x, pts[i].y);
}

// An octagon of radius r with a spoke from the centre to its first corner.
void AsteroidOf(Shape& s, INTEGER r) {
  INTEGER h = INTEGER(r / 2);
  const P pts[] = {{0, 0},  {0, INTEGER(-r)}, {h, INTEGER(-r)},  {r, INTEGER(-h)}, {r, h},         {h, r},
                   {INTEGER(-h), r}, {INTEGER(-r), h}, {INTEGER(-r), INTEGER(-h)}, {INTEGER(-h), INTEGER(-r)},
                   {0, INTEGER(-r)}};
  Build(s, pts);
}

}  // namespace

void Asteroid1Shape(Shape& s) { AsteroidOf(s, 40); }
void Asteroid2Shape(Shape& s) { AsteroidOf(s, 20); }
void Asteroid3Shape(Shape& s) { AsteroidOf(s, 10); }

void EnemyShape(Shape& s) {
  const P pts[] = {{-10, 0}, {0, -15}, {10, 0}, {0, 15}, {-10, 0}};
  Build(s, pts);
}

void EBulletShape(Shape& s) {
  const P pts[] = {{0, 0}, {3, -3}, {6, 0}, {3, 3}, {0, 0}};
  Build(s, pts);
}

void ShipShape(Shape& s) {
  const P pts[] = {{0, 0}, {-20, -20}, {0, -20}, {20, 0}, {0, 20}, {-20, 20}, {0, 0}};
  Build(s, pts);
}

void ThrShipShape(Shape& s) {
  const P pts[] = {{0, 0},   {-20, -20}, {0, -20}, {20, 0},  {0, 20},
                   {-20, 20}, {0, 0},    {-5, 5},  {-20, 0}, {-7, -5}};
  Build(s, pts);
}

void SBulletShape(Shape& s) {
  const P pts[] = {{0, 0}, {10, 0}};
  Build(s, pts);
}

REAL TransX(REAL x, REAL, REAL a, INTEGER sx, INTEGER sy) {
  return REAL(REAL(x + REAL(sx) * Math::cos(a)) + REAL(sy) * Math::sin(a));
}

REAL TransY(REAL, REAL y, REAL a, INTEGER sx, INTEGER sy) {
  return REAL(REAL(y + REAL(sy) * Math::cos(a)) - REAL(sx) * Math::sin(a));
}

// ---------------------------------------------------------------------------
// Initialisers

void InitSpaceObj(SpaceObj o) {
  o->x = o->y = 0;
  o->alive = true;
  o->next = nullptr;
}

void InitMass(Mass m, Shape shape) {
  InitSpaceObj(m);
  m->shape = shape;
  m->count = shape->n;
  m->len = shape->n;
  m->lastPX = NewPoints(m->len);
  m->lastPY = NewPoints(m->len);
  m->px = NewPoints(m->len);
  m->py = NewPoints(m->len);
  m->angle = m->dx = m->dy = m->spin = 0;
}

void InitFlyingObj(FlyingObj f, Shape shape) {
  InitMass(f, shape);
  f->shots = 0;
}

void InitBullet(Bullet b, Shape shape, FlyingObj owner, INTEGER life) {
  InitMass(b, shape);
  b->life = life;
  b->owner = owner;
  b->ownerIndex = -1;
}

void InitShip(Ship s, REAL x, REAL y) {
  InitMass(s, shThrShip);
  s->shape = shShip;
  s->altShape = shThrShip;
  s->shots = 0;
  if (s->altPX == nullptr) {
    s->altPX = NewPoints(shipPoints);
    s->altPY = NewPoints(shipPoints);
  }
  s->thrust = s->thrustKey = false;
  s->shieldShown = s->shield = 0;
  s->shields = kShields;
  s->warps = kWarps;
  s->x = x;
  s->y = y;
}

void InitSBullet(Bullet b, Ship ship) {
  InitBullet(b, shSBullet, ship, kShipLife);
  b->x = ship->px[3];
  b->y = ship->py[3];
  b->angle = ship->angle;
  b->spin = 0;
  b->dx = 5 * (REAL(ship->px[3] - ship->px[0]) / 20);
  b->dy = 5 * (REAL(ship->py[3] - ship->py[0]) / 20);
}

void InitEnemy(Enemy e) {
  InitFlyingObj(e, shEnemy);
  e->x = RandomNumbers::Uniform() * Width();
  e->y = RandomNumbers::Uniform() * Height();
  e->dx = RandomNumbers::Uniform() - 0.5f;
  e->dy = RandomNumbers::Uniform() - 0.5f;
  e->spin = 0.3f;
}

void InitEBullet(Bullet b, Enemy enemy, Ship ship) {
  InitBullet(b, shEBullet, enemy, kEnemyLife);
  b->x = enemy->px[0];
  b->y = enemy->py[0];
  b->spin = 0;
  REAL ddx = REAL(ship->px[0] - enemy->px[0]), ddy = REAL(ship->py[0] - enemy->py[0]);
  if (ddx == 0) {
    b->dx = 0;
    b->dy = REAL(2 * Sign(ddy));
    return;
  }
  REAL m = ddy / ddx;
  if (std::fabs(m) <= 1) {
    b->dx = REAL(2 * Sign(ddx));
    b->dy = m * b->dx;
  } else {
    b->dx = REAL(Sign(ddx)) * 2 / std::fabs(m);
    b->dy = REAL(2 * Sign(ddy));
  }
}

void InitAsteroid(Asteroid a, Mass parent, Shape shape, INTEGER hx, INTEGER hy) {
  InitMass(a, shape);
  if (parent == nullptr) {
    a->x = RandomNumbers::Uniform() * Width();
    a->y = RandomNumbers::Uniform() * Height();
    a->dx = RandomNumbers::Uniform() - 0.5f * REAL(hx);
    a->dy = RandomNumbers::Uniform() - 0.5f * REAL(hy);
  } else {
    a->x = parent->px[0];
    a->y = parent->py[0];
    a->dx = parent->px[0] - hx < 0 ? RandomNumbers::Uniform() - 0.5f : RandomNumbers::Uniform() + 0.5f;
    a->dy = parent->py[0] - hy < 0 ? RandomNumbers::Uniform() - 0.5f : RandomNumbers::Uniform() + 0.5f;
  }
  a->angle = (RandomNumbers::Uniform() - 0.5f) / 10;
  a->spin = (RandomNumbers::Uniform() - 0.5f) / 10;
}

// ---------------------------------------------------------------------------
// Operations on a field

void NewRound(Field F, INTEGER n) {
  // A round number from a damaged file would bring tens of thousands of
  // asteroids, each drawn at every step; a round holds at most this many.
  constexpr INTEGER kMaxRoundAsteroids = 100;
  n = std::min(n, kMaxRoundAsteroids);
  for (INTEGER i = 0; i < n; ++i) {
    auto* a = new AsteroidDesc();
    InitAsteroid(a, nullptr, shAsteroid1, 1, 1);
    PutFront(F, a);
  }
}

namespace {

// Takes o out of F's list when it is in it.
void Unlink(Field F, SpaceObj o) {
  SpaceObj prev = nullptr;
  for (SpaceObj p = F->first; p != nullptr; prev = p, p = p->next) {
    if (p != o) continue;
    if (prev == nullptr) F->first = p->next;
    else prev->next = p->next;
    return;
  }
}

}  // namespace

void NewShip(Field F, REAL x, REAL y) {
  if (F->ships <= 0) return;
  // A game that lost no ship yet gets a new record, and so does one stored
  // after its ship was lost and before the next was placed, which has none.
  if (F->ships == 3 || F->ship == nullptr) F->ship = new ShipDesc();
  else Unlink(F, F->ship);  // a record still listed (damaged data) is not put in twice
  InitShip(F->ship, x, y);
  PutFront(F, F->ship);
  F->changed = true;
}

void NewEnemy(Field F) {
  auto* e = new EnemyDesc();
  InitEnemy(e);
  PutFront(F, e);
  F->enemies = I16(F->enemies + 1);
}

void SFire(Field F, Ship ship) {
  if (ship->shots >= maxShots) return;
  auto* b = new SBulletDesc();
  InitSBullet(b, ship);
  PutFront(F, b);
  ship->shots = I16(ship->shots + 1);
  Score(F, -10);
}

void EFire(Field F, Enemy enemy) {
  // Without a ship record (a stored game) there is nothing to aim at.
  if (enemy->shots > 0 || F->ship == nullptr) return;
  auto* b = new EBulletDesc();
  InitEBullet(b, enemy, F->ship);
  PutFront(F, b);
  enemy->shots = I16(enemy->shots + 1);
}

void SShield(Field F, Ship ship) {
  if (ship->shields <= 0) return;
  ship->shields = I16(ship->shields - 1);
  ship->shield = kShieldSteps;
  F->changed = true;
}

void SWarp(Field F, Ship ship) {
  if (ship->warps <= 0) return;
  ship->warps = I16(ship->warps - 1);
  ship->x = RandomNumbers::Uniform() * Width();
  ship->y = RandomNumbers::Uniform() * Height();
  ship->dx = ship->dy = ship->angle = ship->spin = 0;
  F->changed = true;
}

void Hit(Field F, REAL x, REAL y) {
  auto* d = new DetonationDesc();
  d->x = x;
  d->y = y;
  d->lastX = d->lastY = 0;
  d->lastSize = d->size = 0;
  d->alive = true;
  PutFront(F, d);
}

void HitShip(Field F, Ship ship) {
  if (ship->shield != 0) return;
  Hit(F, ship->px[0], ship->py[0]);
  ship->alive = false;
  F->changed = true;
  F->ships = I16(F->ships - 1);
}

INTEGER SplitAsteroid(Field F, Asteroid a, INTEGER hx, INTEGER hy) {
  Shape child = nullptr;
  INTEGER level = 3;
  if (a->shape == shAsteroid1) {
    level = 1;
    child = shAsteroid2;
  } else if (a->shape == shAsteroid2) {
    level = 2;
    child = shAsteroid3;
  } else {
    a->alive = false;
    return level;
  }
  if (a->alive) {
    for (int i = 0; i < 2; ++i) {
      auto* n = new AsteroidDesc();
      InitAsteroid(n, a, child, hx, hy);
      PutFront(F, n);
    }
  }
  return level;
}

void Score(Field F, LONGINT points) {
  F->changed = true;
  F->score = WRAPADD(F->score, points);
  F->high = F->score > F->startHigh ? F->score : F->startHigh;
}

void UpdateShip(Ship ship) {
  ship->shieldShown = ship->shield;
  if (ship->shield > 0) ship->shield = SHORTINT(ship->shield - 1);
  ship->thrust = ship->thrustKey;
  ship->thrustKey = false;
}

void Step1(Field F, SpaceObj o) {
  if (o->kind == Kind::detonation) {
    auto* d = static_cast<Detonation>(o);
    d->lastSize = d->size;
    if (d->alive) {
      d->size = I16(d->size + 1);
      d->alive = d->size <= kRingSteps;
    }
    return;
  }
  if (!IsMass(o)) return;
  auto* m = static_cast<Mass>(o);
  std::swap(m->lastPX, m->px);
  std::swap(m->lastPY, m->py);
  m->count = m->shape->n;
  if (!m->alive) return;
  switch (m->kind) {
    case Kind::ship: MoveShip(F, static_cast<Ship>(m)); break;
    case Kind::sBullet: MoveSBullet(F, static_cast<Bullet>(m)); break;
    case Kind::enemy: MoveEnemy(F, static_cast<Enemy>(m)); break;
    case Kind::eBullet: MoveEBullet(F, static_cast<Bullet>(m)); break;
    default: MoveMass(m); break;
  }
}

BOOLEAN Step2(Field F, SpaceObj o, SpaceObj& prev) {
  if (!o->alive) {
    if (prev == nullptr) F->first = o->next;
    else prev->next = o->next;
    return false;
  }
  prev = o;
  if (o->kind == Kind::ship) {
    UpdateShip(static_cast<Ship>(o));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Motion and geometry

namespace {

// The points of a shape turned by (c, s) and moved to (x, y), as MoveMass
// computes them, where every real is well within the 32-bit range: the floor
// of a real is then its truncation, one less where that lies above it (a
// real too large to have a fraction is its truncation), and the loop is
// free to take several points at a time.
__attribute__((optimize("vect-cost-model=dynamic"))) void Outline(const INTEGER* __restrict X,
    const INTEGER* __restrict Y, INTEGER n, REAL c, REAL s, REAL x, REAL y, INTEGER* __restrict px,
    INTEGER* __restrict py) {
  for (INTEGER i = 0; i < n; ++i) {
    const REAL fx = REAL(REAL(X[i] * c + Y[i] * s) + x), fy = REAL(REAL(Y[i] * c - X[i] * s) + y);
    const int tx = int(fx), ty = int(fy);
    px[i] = INTEGER(tx - (REAL(tx) > fx ? 1 : 0));
    py[i] = INTEGER(ty - (REAL(ty) > fy ? 1 : 0));
  }
}

}  // namespace

void MoveMass(Mass m) {
  m->lastX = m->x;
  m->lastY = m->y;
  m->x = m->x + m->dx;
  m->y = m->y + m->dy;
  m->angle = m->angle + m->spin;
  REAL c = Math::cos(m->angle), s = Math::sin(m->angle);
  Shape sh = m->shape;
  INTEGER n = sh->n;
  INTEGER W = Display::Width, H = Display::Height;
  if (std::abs(m->x) < 1e9f && std::abs(m->y) < 1e9f && std::abs(c) <= 1 && std::abs(s) <= 1) {
    Outline(sh->X, sh->Y, n, c, s, m->x, m->y, m->px, m->py);
  } else {
    for (INTEGER i = 0; i < n; ++i) {
      REAL X = sh->X[i], Y = sh->Y[i];
      m->px[i] = Floor16(REAL(REAL(X * c + Y * s) + m->x));
      m->py[i] = Floor16(REAL(REAL(Y * c - X * s) + m->y));
    }
  }
  if (n <= 0) {
    m->boxX = m->boxY = 32767;
    m->boxW = m->boxH = 1;
    return;
  }
  INTEGER minX, minY, maxX, maxY;
  Displays::BoundsOf(m->px, m->py, n, minX, minY, maxX, maxY);
  // Every point lies beyond an edge exactly when the nearest one does; the
  // outline then moves by a whole width or height towards the middle, which
  // no point's 16 bits overflow, and so does its box.
  const int shiftX = minX > W ? -W : maxX < 0 ? W : 0;
  const int shiftY = minY > H ? -H : maxY < 0 ? H : 0;
  if (shiftX != 0) {
    m->x = m->x + REAL(shiftX);
    for (INTEGER i = 0; i < n; ++i) m->px[i] = I16(m->px[i] + shiftX);
  }
  if (shiftY != 0) {
    m->y = m->y + REAL(shiftY);
    for (INTEGER i = 0; i < n; ++i) m->py[i] = I16(m->py[i] + shiftY);
  }
  m->boxX = I16(minX + shiftX);
  m->boxY = I16(minY + shiftY);
  m->boxW = I16(maxX - minX);
  m->boxH = I16(maxY - minY);
}

void MoveShip(Field F, Ship s) {
  if (s->thrustKey != s->thrust) {
    std::swap(s->shape, s->altShape);
    std::swap(s->px, s->altPX);
    std::swap(s->py, s->altPY);
  }
  if (s->thrustKey) {
    s->dx = s->dx + 0.3f * REAL(s->px[3] - s->px[0]) / 20;
    s->dy = s->dy + 0.3f * REAL(s->py[3] - s->py[0]) / 20;
  }
  MoveMass(s);
  s->spin = 0;
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (o->kind != Kind::asteroid && o->kind != Kind::enemy) continue;
    auto* a = o->kind == Kind::asteroid ? static_cast<Asteroid>(o) : nullptr;
    INTEGER hx = 0, hy = 0;
    if (!Near(s, static_cast<Mass>(o)) || !IntersectMass(s, static_cast<Mass>(o), hx, hy)) continue;
    if (s->shield == 0) HitShip(F, s);
    auto* m = static_cast<Mass>(o);
    Hit(F, m->px[0], m->py[0]);
    INTEGER points = a != nullptr ? hitscore[SplitAsteroid(F, a, hx, hy)] : hitscore[0];
    Score(F, points);
    o->alive = false;
    return;
  }
}

void MoveEnemy(Field F, Enemy e) {
  MoveMass(e);
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (o->kind != Kind::asteroid && o->kind != Kind::ship) continue;
    auto* a = o->kind == Kind::asteroid ? static_cast<Asteroid>(o) : nullptr;
    auto* s = o->kind == Kind::ship ? static_cast<Ship>(o) : nullptr;
    INTEGER hx = 0, hy = 0;
    if (!Near(e, static_cast<Mass>(o)) || !IntersectMass(e, static_cast<Mass>(o), hx, hy)) continue;
    if (a != nullptr) {
      Hit(F, a->px[0], a->py[0]);
      SplitAsteroid(F, a, hx, hy);
      a->alive = false;
    } else {
      HitShip(F, s);
    }
    Hit(F, e->px[0], e->py[0]);
    e->alive = false;
    return;
  }
}

namespace {

// One move less for a bullet; one that has none left dies and its owner has
// one bullet fewer in flight. A bullet whose owner was not found when its
// game was loaded counts off nobody.
void Expire(Bullet b) {
  b->life = I16(b->life - 1);
  if (b->life >= 0) return;
  if (b->owner != nullptr) b->owner->shots = I16(b->owner->shots - 1);
  b->alive = false;
}

}  // namespace

void MoveSBullet(Field F, Bullet b) {
  MoveMass(b);
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (!IsMass(o) || o->kind == Kind::sBullet) continue;
    auto* m = static_cast<Mass>(o);
    INTEGER hx = 0, hy = 0;
    if (!Near(b, m) || !IntersectMass(b, m, hx, hy)) continue;
    b->life = 0;
    if (o->kind == Kind::ship) {
    } else if (o->kind == Kind::enemy) {
      Hit(F, hx, hy);
      o->alive = false;
      F->enemies = I16(F->enemies - 1);
      Score(F, hitscore[0]);
    } else if (o->kind == Kind::asteroid) {
      auto* a = static_cast<Asteroid>(o);
      Hit(F, a->px[0], a->py[0]);
      INTEGER level = SplitAsteroid(F, a, hx, hy);
      Score(F, hitscore[level]);
      a->alive = false;
    }
    break;
  }
  Expire(b);
}

void MoveEBullet(Field F, Bullet b) {
  MoveMass(b);
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (!IsMass(o) || o->kind == Kind::eBullet) continue;
    auto* m = static_cast<Mass>(o);
    INTEGER hx = 0, hy = 0;
    if (!Near(b, m) || !IntersectMass(b, m, hx, hy)) continue;
    if (o->kind == Kind::enemy) break;  // enemy bullets pass through enemies
    b->life = 0;
    if (o->kind == Kind::ship) {
      HitShip(F, static_cast<Ship>(o));
    } else if (o->kind == Kind::asteroid) {
      auto* a = static_cast<Asteroid>(o);
      Hit(F, a->px[0], a->py[0]);
      SplitAsteroid(F, a, hx, hy);
      a->alive = false;
    }
    break;
  }
  Expire(b);
}

namespace {

// Strict for an ascending pair of ends, inclusive for a descending or equal one.
bool Within(INTEGER v, INTEGER a, INTEGER b) { return a < b ? a < v && v < b : b <= v && v <= a; }

}  // namespace

namespace {

// True when Intersect cannot find a crossing of the sides (x1, y1)-(x2, y2)
// and (x3, y3)-(x4, y4): a crossing lies within the x span of both sides and,
// unless both are upright (then only their x is compared), within the y span
// of both.
bool Apart(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2)) return true;
  if (x1 == x2 && x3 == x4) return false;
  return std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2);
}

}  // namespace

// The sides are paired as Intersect would pair them, those that are plainly
// apart passed over: what a hit reports comes from the first pair that
// crosses either way.
BOOLEAN IntersectMass(Mass a, Mass b, INTEGER& hx, INTEGER& hy) {
  if (!Near(a, b)) return false;
  if (a->shape == shAsteroid3 || b->shape == shAsteroid3) return true;
  const INTEGER *ax = a->px, *ay = a->py, *bx = b->px, *by = b->py;
  const int na = a->shape->n, nb = b->shape->n;
  for (int i = 1; i < na; ++i)
    for (int j = 1; j < nb; ++j)
      if (!Apart(ax[i - 1], ay[i - 1], ax[i], ay[i], bx[j - 1], by[j - 1], bx[j], by[j]) &&
          Intersect(ax[i - 1], ay[i - 1], ax[i], ay[i], bx[j - 1], by[j - 1], bx[j], by[j], hx, hy))
        return true;
  return false;
}

BOOLEAN Intersect(INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2, INTEGER x3, INTEGER y3, INTEGER x4,
                  INTEGER y4, INTEGER& hx, INTEGER& hy) {
  bool v1 = x1 == x2, v2 = x3 == x4;
  REAL m1 = 0, b1 = 0, m2 = 0, b2 = 0;
  if (!v1) {
    m1 = REAL(y2 - y1) / REAL(x2 - x1);
    b1 = REAL(y1) - m1 * REAL(x1);
  }
  if (!v2) {
    m2 = REAL(y4 - y3) / REAL(x4 - x3);
    b2 = REAL(y3) - m2 * REAL(x3);
  }
  if (v1 && v2) {
    hx = x1;
    hy = y1;
    return x1 == x3;
  }
  if (v1) {
    hx = x1;
    hy = Floor16(REAL(b2 + m2 * REAL(x1)));
  } else if (v2) {
    hx = x3;
    hy = Floor16(REAL(b1 + m1 * REAL(x3)));
  } else if (m1 == m2) {
    hx = hy = -1;
    return false;
  } else {
    hx = Floor16((LONGREAL(b2) - LONGREAL(b1)) / (LONGREAL(m1) - LONGREAL(m2)));
    hy = Floor16(LONGREAL(b1) + LONGREAL(m1) * LONGREAL(hx));
  }
  return Within(hx, x1, x2) && Within(hx, x3, x4) && Within(hy, y1, y2) && Within(hy, y3, y4);
}

INTEGER Sign(REAL r) { return r < 0 ? -1 : 1; }

// ---------------------------------------------------------------------------
// The field

Field Model(Objects::Object frame) {
  auto* F = AS<Starfield>(frame);
  return F == nullptr ? nullptr : AS<Field>(F->obj);
}

namespace {

void AppendNumber(char (&s)[statusLen], const char* label, LONGINT v) {
  char num[16];
  Strings::IntToStr(v, num);
  Strings::Append(s, label);
  Strings::Append(s, num);
}

}  // namespace

void ShowStatus(Field F, char (&s)[statusLen]) {
  s[0] = 0;
  if (!F->started) {
    Strings::Append(s, "Asteroids for Tavlin ");
    Strings::Append(s, kVersion);
    Strings::Append(s, kCredit);
    return;
  }
  // A game loaded without a ship record shows no warps and no shield charges.
  Ship ship = F->ship;
  AppendNumber(s, "Ships: ", F->ships);
  AppendNumber(s, "  Warps: ", ship != nullptr ? ship->warps : 0);
  AppendNumber(s, "  Shield: ", ship != nullptr ? ship->shields : 0);
  AppendNumber(s, "  Field: ", F->round);
  AppendNumber(s, "  Score: ", F->score);
  AppendNumber(s, "  High: ", F->high);
}

void InitField(Field F) {
  F->round = 0;
  F->ships = 3;
  F->enemies = 0;
  F->startHigh = F->high;
  F->started = F->changed = false;
  F->score = 0;
  F->first = nullptr;
  F->paused = false;
  ShowStatus(F, F->status);
}

void UpdateStatus(Field F) {
  if (F->changed) COPY(F->status, F->shown);
  F->changed = false;
}

void FieldAttr(Field F, Objects::AttrMsg& M) {
  M.res = -1;
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "Asteroids.NewField");
    return;
  }
  Gadgets::objecthandle(F, M);
}

void FieldHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Field>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FieldAttr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    C->obj = F;  // every copy of a view shares the game
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    FieldFile(F, *Fi);
  } else {
    Gadgets::objecthandle(F, M);
  }
}

void NewField() {
  auto* F = new FieldDesc();
  F->ships = 3;
  ShowStatus(F, F->status);
  COPY(F->status, F->shown);
  F->handle = &FieldHandler;
  Objects::NewObj = F;
}

void StepField(Field F, LONGINT& delay) {
  for (SpaceObj o = F->first; o != nullptr; o = o->next) Step1(F, o);
  Gadgets::Update(F);
  SpaceObj prev = nullptr, next = nullptr;
  LONGINT live = 0;
  for (SpaceObj o = F->first; o != nullptr; o = next) {
    next = o->next;
    if (Step2(F, o, prev)) ++live;
  }
  delay = live >= 16 ? 0 : LONGINT(16 - live);
  if (live == 0) {
    INTEGER old = F->round;
    F->round = I16(old + 1);
    NewRound(F, I16(old + 5));
  } else if (F->ship != nullptr && F->ship->alive && F->enemies <= F->round) {
    if (RandomNumbers::Uniform() < REAL(F->round + 1) / 8000) NewEnemy(F);
  }
  UpdateStatus(F);
}

void TimerHandler(Tavlin::Task task) {
  auto* t = AS<Timer>(task);
  if (t == nullptr) return;
  // A timer with nothing to step leaves the task ring and stays in the
  // chain: Wake puts it back when its field is shown or resumed again.
  if (t->field == nullptr || t->field->paused) {
    Tavlin::Remove(t);
    return;
  }
  if (Tavlin::Time() < t->time) return;
  LONGINT delay = 0;
  drawn = nullptr;
  StepField(t->field, delay);
  t->time = WRAPADD(Tavlin::Time(), delay);
  if (drawn != t->field) Tavlin::Remove(t);  // no view shows the game: its document was closed
}

void Wake(Field F) {
  if (F == nullptr || F->paused) return;
  for (Timer t = timer; t != nullptr; t = t->link)
    if (t->field == F) Tavlin::Install(t);
}

// ---------------------------------------------------------------------------
// Commands

namespace {

void Broadcast(Display::Frame main, BOOLEAN paused) {
  MenuMsg M{};
  M.frame = main;
  M.paused = paused;
  M.F = nullptr;
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

// The main gadget of the current document, when it is a panel with a field.
Display::Frame CurrentMain(Field& F) {
  F = nullptr;
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  if (D == nullptr || AS<Panels::Panel>(D->dsc) == nullptr) return nullptr;
  F = Model(D->dsc);
  return F != nullptr ? D->dsc : nullptr;
}

}  // namespace

void NewGameIn(Field F) {
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    o->alive = false;
    Step1(F, o);
  }
  Gadgets::Update(F);
  InitField(F);
  Wake(F);
  F->round = 1;
  NewRound(F, 4);
  Gadgets::Update(F);
}

void PauseGameIn(Field F, Display::Frame main) {
  int L = LEN0(F->status, statusLen);
  COPY(kPaused, F->status);
  int end = std::min(L + 1, int(statusLen) - 1);
  for (int i = LEN0(kPaused); i < end; ++i) F->status[i] = ' ';
  if (end > LEN0(kPaused)) F->status[end] = 0;
  F->paused = true;
  Gadgets::Update(F);
  Broadcast(main, true);
}

void ResumeGameIn(Field F, Display::Frame main) {
  ShowStatus(F, F->status);
  F->paused = false;
  Wake(F);
  Gadgets::Update(F);
  Broadcast(main, false);
}

void NewGame() {
  Field F = nullptr;
  if (CurrentMain(F) != nullptr) NewGameIn(F);
}

void PauseGame() {
  Field F = nullptr;
  if (Display::Frame main = CurrentMain(F)) PauseGameIn(F, main);
}

void ResumeGame() {
  Field F = nullptr;
  if (Display::Frame main = CurrentMain(F)) ResumeGameIn(F, main);
}

void StopTimers() {
  for (Timer t = timer; t != nullptr; t = t->link) Tavlin::Remove(t);
  timer = nullptr;
}

// ---------------------------------------------------------------------------
// Stored objects

namespace {

struct ShapeName {
  const char* name;
  Shape* shape;
};

const ShapeName kShapes[] = {{"shAsteroid1", &shAsteroid1}, {"shAsteroid2", &shAsteroid2},
                             {"shAsteroid3", &shAsteroid3}, {"shEnemy", &shEnemy},
                             {"shEBullet", &shEBullet},     {"shShip", &shShip},
                             {"shThrShip", &shThrShip},     {"shSBullet", &shSBullet}};

}  // namespace

void Tag(SpaceObj o, char (&tag)[32]) {
  tag[0] = 0;
  if (IS<AsteroidDesc>(o)) COPY("Asteroid", tag);
  else if (IS<EBulletDesc>(o)) COPY("EBullet", tag);
  else if (IS<SBulletDesc>(o)) COPY("SBullet", tag);
  else if (IS<EnemyDesc>(o)) COPY("Enemy", tag);
  else if (IS<ShipDesc>(o)) COPY("Ship", tag);
  else if (IS<DetonationDesc>(o)) COPY("Detonation", tag);
}

void StoreShapeRef(Files::Rider& R, Shape s) {
  for (const ShapeName& n : kShapes)
    if (*n.shape == s) {
      Files::WriteString(R, n.name);
      return;
    }
}

Shape LoadShapeRef(Files::Rider& R) {
  char name[32];
  Files::ReadString(R, name);
  for (const ShapeName& n : kShapes)
    if (STREQ(name, n.name)) return *n.shape;
  return nullptr;
}

namespace {

// The position of o in F's list counted from 0, or the list's length when o
// is not in it.
INTEGER IndexOf(Field F, SpaceObj o) {
  INTEGER i = 0;
  SpaceObj p = F->first;
  for (; p != nullptr && p != o; p = p->next) ++i;
  return i;
}

// Reading one object: the rider, the end of the field's data, and whether
// what was read so far fits (false ends the list: the data after it cannot be
// told apart any more).
struct In {
  Files::Rider& R;
  LONGINT end;
  bool Ok() const { return !R.eof && Files::Pos(R) <= end; }
};

void FileSpaceObj(Files::Rider& R, INTEGER id, SpaceObj o) {
  if (id == Objects::store) {
    Files::WriteReal(R, o->x);
    Files::WriteReal(R, o->y);
    Files::WriteReal(R, o->lastX);
    Files::WriteReal(R, o->lastY);
    Files::WriteBool(R, o->alive);
  } else if (id == Objects::load) {
    Files::ReadReal(R, o->x);
    Files::ReadReal(R, o->y);
    Files::ReadReal(R, o->lastX);
    Files::ReadReal(R, o->lastY);
    Files::ReadBool(R, o->alive);
  }
}

void FileDetonation(Files::Rider& R, INTEGER id, Detonation d) {
  FileSpaceObj(R, id, d);
  if (id == Objects::store) {
    Files::WriteInt(R, d->lastSize);
    Files::WriteInt(R, d->size);
  } else if (id == Objects::load) {
    Files::ReadInt(R, d->lastSize);
    Files::ReadInt(R, d->size);
  }
}

void StoreMass(Files::Rider& R, Mass m) {
  FileSpaceObj(R, Objects::store, m);
  Files::WriteLReal(R, m->reserved);
  Files::WriteReal(R, m->angle);
  Files::WriteReal(R, m->dx);
  Files::WriteReal(R, m->dy);
  StoreShapeRef(R, m->shape);
  Files::WriteReal(R, m->spin);
  Files::WriteInt(R, m->count);
  Files::WriteInt(R, m->boxX);
  Files::WriteInt(R, m->boxY);
  Files::WriteInt(R, m->boxW);
  Files::WriteInt(R, m->boxH);
  Files::WriteLInt(R, m->len);
  for (LONGINT i = 0; i < m->len; ++i) {
    Files::WriteInt(R, m->lastPX[i]);
    Files::WriteInt(R, m->lastPY[i]);
    Files::WriteInt(R, m->px[i]);
    Files::WriteInt(R, m->py[i]);
  }
}

// False when the object cannot be kept: its shape is none of the eight, or
// its outline does not fit its point arrays; false with the list ended when
// the data ran out or the arrays have a length no object has.
bool LoadMass(In& in, Mass m, bool& stop) {
  Files::Rider& R = in.R;
  FileSpaceObj(R, Objects::load, m);
  Files::ReadLReal(R, m->reserved);
  Files::ReadReal(R, m->angle);
  Files::ReadReal(R, m->dx);
  Files::ReadReal(R, m->dy);
  m->shape = LoadShapeRef(R);
  Files::ReadReal(R, m->spin);
  Files::ReadInt(R, m->count);
  Files::ReadInt(R, m->boxX);
  Files::ReadInt(R, m->boxY);
  Files::ReadInt(R, m->boxW);
  Files::ReadInt(R, m->boxH);
  LONGINT n = 0;
  Files::ReadLInt(R, n);
  if (!in.Ok() || n < 0 || n > kMaxPoints || Files::Pos(R) + 8 * n > in.end) {
    stop = true;
    return false;
  }
  m->len = n;
  m->lastPX = NewPoints(n);
  m->lastPY = NewPoints(n);
  m->px = NewPoints(n);
  m->py = NewPoints(n);
  for (LONGINT i = 0; i < n; ++i) {
    Files::ReadInt(R, m->lastPX[i]);
    Files::ReadInt(R, m->lastPY[i]);
    Files::ReadInt(R, m->px[i]);
    Files::ReadInt(R, m->py[i]);
  }
  return m->shape != nullptr && m->shape->n <= n && m->count >= 0 && m->count <= n;
}

void FileMass(Files::Rider& R, INTEGER id, Mass m, In* in, bool& ok, bool& stop) {
  if (id == Objects::store) StoreMass(R, m);
  else if (id == Objects::load) ok = LoadMass(*in, m, stop);
}

void FileBullet(Files::Rider& R, INTEGER id, Bullet b, Field F) {
  if (id == Objects::store) {
    Files::WriteInt(R, b->life);
    Files::WriteInt(R, IndexOf(F, b->owner));
  } else if (id == Objects::load) {
    Files::ReadInt(R, b->life);
    Files::ReadInt(R, b->ownerIndex);
  }
}

void FileShip(Files::Rider& R, INTEGER id, Ship s, bool& ok) {
  if (id == Objects::store) {
    Files::WriteInt(R, s->shots);
    Files::WriteBool(R, s->thrust);
    Files::WriteBool(R, s->thrustKey);
    Files::WriteSInt(R, s->shieldShown);
    Files::WriteSInt(R, s->shield);
    Files::WriteInt(R, s->shields);
    Files::WriteInt(R, s->warps);
    StoreShapeRef(R, s->altShape);
    for (INTEGER i = 0; i < shipPoints; ++i) {
      Files::WriteInt(R, s->altPX[i]);
      Files::WriteInt(R, s->altPY[i]);
    }
    return;
  }
  if (id != Objects::load) return;
  Files::ReadInt(R, s->shots);
  Files::ReadBool(R, s->thrust);
  Files::ReadBool(R, s->thrustKey);
  Files::ReadSInt(R, s->shieldShown);
  Files::ReadSInt(R, s->shield);
  Files::ReadInt(R, s->shields);
  Files::ReadInt(R, s->warps);
  s->altShape = LoadShapeRef(R);
  s->altPX = NewPoints(shipPoints);
  s->altPY = NewPoints(shipPoints);
  for (INTEGER i = 0; i < shipPoints; ++i) {
    Files::ReadInt(R, s->altPX[i]);
    Files::ReadInt(R, s->altPY[i]);
  }
  // The ship exchanges its buffers with altPX, altPY when its flame comes
  // and goes: all of them must hold the ship's ten points, and both shapes
  // must be the ship's, whose nose is point 3.
  ok = ok && s->len == shipPoints && s->altShape != nullptr && s->altShape->n <= shipPoints &&
       s->shape->n > 3 && s->altShape->n > 3;
}

// Stores or loads the data of one object after its tag; on loading, ok
// tells whether it is kept and stop whether the list ends here.
void FileObject(Files::Rider& R, INTEGER id, SpaceObj o, Field F, In* in, bool& ok, bool& stop) {
  if (auto* d = AS<Detonation>(o)) {
    FileDetonation(R, id, d);
    return;
  }
  auto* m = AS<Mass>(o);
  if (m == nullptr) return;
  FileMass(R, id, m, in, ok, stop);
  if (stop) return;
  if (auto* bl = AS<Bullet>(m)) FileBullet(R, id, bl, F);
  else if (auto* s = AS<Ship>(m)) FileShip(R, id, s, ok);
  else if (auto* e = AS<Enemy>(m); e != nullptr && id == Objects::store) Files::WriteInt(R, e->shots);
  else if (e != nullptr && id == Objects::load) Files::ReadInt(R, e->shots);
}

SpaceObj NewOfTag(const char* tag) {
  if (STREQ(tag, "Asteroid")) return new AsteroidDesc();
  if (STREQ(tag, "EBullet")) return new EBulletDesc();
  if (STREQ(tag, "SBullet")) return new SBulletDesc();
  if (STREQ(tag, "Enemy")) return new EnemyDesc();
  if (STREQ(tag, "Ship")) return new ShipDesc();
  if (STREQ(tag, "Detonation")) return new DetonationDesc();
  return nullptr;
}

void StoreField(Field F, Files::Rider& R) {
  Files::WriteInt(R, IndexOf(F, F->ship));
  Files::WriteBool(R, F->started);
  Files::WriteBool(R, F->paused);
  Files::WriteInt(R, F->ships);
  Files::WriteInt(R, F->enemies);
  Files::WriteInt(R, F->round);
  Files::WriteLInt(R, F->score);
  Files::WriteLInt(R, F->startHigh);
  Files::WriteLInt(R, F->high);
  Files::WriteString(R, F->shown);
  Files::WriteString(R, F->status);
  bool ok = true, stop = false;
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    char tag[32];
    Tag(o, tag);
    Files::WriteString(R, tag);
    FileObject(R, Objects::store, o, F, nullptr, ok, stop);
  }
  Files::WriteString(R, "$");
}

// Reads the list up to the end tag, or up to the end of the data when the
// tag is missing (then ended is set); an object with an unknown tag or shape
// is left out.
LONGINT LoadList(Field F, In& in, bool& ended) {
  SpaceObj last = nullptr;
  LONGINT n = 0;
  for (;;) {
    char tag[32];
    Files::ReadString(in.R, tag);
    if (!in.Ok()) {
      ended = true;
      break;
    }
    if (STREQ(tag, "$")) break;
    SpaceObj o = NewOfTag(tag);
    if (o == nullptr) continue;
    bool ok = true, stop = false;
    FileObject(in.R, Objects::load, o, F, &in, ok, stop);
    if (stop || !in.Ok()) {
      ended = true;
      break;
    }
    if (!ok) continue;
    o->next = nullptr;
    if (last == nullptr) F->first = o;
    else last->next = o;
    last = o;
    ++n;
  }
  return n;
}

// Finds the ship record and every bullet's owner by their stored positions.
void Connect(Field F, INTEGER shipIndex, LONGINT n) {
  auto** at = NewArray<SpaceObj>(size_t(n));
  LONGINT i = 0;
  for (SpaceObj o = F->first; o != nullptr; o = o->next) at[i++] = o;
  F->ship = shipIndex >= 0 && shipIndex < n ? AS<Ship>(at[shipIndex]) : nullptr;
  for (SpaceObj o = F->first; o != nullptr; o = o->next) {
    auto* bl = AS<Bullet>(o);
    if (bl == nullptr) continue;
    INTEGER k = bl->ownerIndex > 0 ? bl->ownerIndex : INTEGER(0);
    bl->owner = k < n ? AS<FlyingObj>(at[k]) : nullptr;
    if (bl->ownerIndex > 0) bl->ownerIndex = 0;
  }
}

// False when the data ended before the end tag: the standard model data
// that follow it are missing then.
bool LoadField(Field F, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  In in{R, M.len > 0 ? Files::Pos(R) + M.len : Files::Length(Files::Base(R))};
  INTEGER shipIndex = 0;
  Files::ReadInt(R, shipIndex);
  Files::ReadBool(R, F->started);
  Files::ReadBool(R, F->paused);
  Files::ReadInt(R, F->ships);
  Files::ReadInt(R, F->enemies);
  Files::ReadInt(R, F->round);
  Files::ReadLInt(R, F->score);
  Files::ReadLInt(R, F->startHigh);
  Files::ReadLInt(R, F->high);
  Files::ReadString(R, F->shown);
  Files::ReadString(R, F->status);
  F->first = nullptr;
  F->ship = nullptr;
  F->changed = false;
  if (!in.Ok()) return false;
  bool ended = false;
  LONGINT n = LoadList(F, in, ended);
  Connect(F, shipIndex, n);
  return !ended;
}

}  // namespace

void FieldFile(Field F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    StoreField(F, M.R);
  } else if (M.id == Objects::load && !LoadField(F, M)) {
    return;
  }
  Gadgets::objecthandle(F, M);
}

// ---------------------------------------------------------------------------
// The starfield view

namespace {

// The screen rectangle of what the outlines and rings of a step drew over the
// rows up to top, while a step is drawn (x1 > x2: none).
struct Drawn {
  int x1 = 1, y1 = 1, x2 = 0, y2 = 0;
  int top = 0;
  bool on = false;
  void Add(int ax, int ay, int bx, int by) {
    if (!on || ay > top) return;
    by = std::min(by, top);
    if (x1 > x2) {
      x1 = ax, y1 = ay, x2 = bx, y2 = by;
      return;
    }
    x1 = std::min(x1, ax), y1 = std::min(y1, ay), x2 = std::max(x2, bx), y2 = std::max(y2, by);
  }
} drawnBox;

// Marks are faded over an area given relative to the mask's clip box.
void RemoveMarks(Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H) {
  Tavlin::RemoveMarks(I16(M->cx + x), I16(M->cy + y), W, H);
}

__attribute__((always_inline)) inline INTEGER Scaled(REAL scale, REAL v) { return Floor16(LONGREAL(scale) * LONGREAL(v)); }

// P[i] = o + Scaled(scale, vs[i]) (0 <= i < n), in 16 bits, and lo, hi the
// least and the greatest of them; n at least 1. A positive scale below 2^16
// is a 24-bit integer m times 2^-k: the product with a 16-bit value is exact
// in double precision and lies within the 32-bit range, and its floor is
// m * v shifted right by k (k is held at 63, beyond which every product lies
// within (-1, 1) and the shift gives its floor as well). Other scales (none
// that a view's size gives) take the products themselves.
void ScaleInto(INTEGER* P, const INTEGER* vs, INTEGER n, REAL scale, int o, INTEGER& lo, INTEGER& hi) {
  uint32_t bits;
  std::memcpy(&bits, &scale, sizeof bits);
  const int E = int(bits >> 23);  // the sign bit clear: the biased exponent
  if (E > 0 && E <= 142) {
    const int64_t m = int64_t(bits & 0x7FFFFFu) | 0x800000;
    const int k = std::min(150 - E, 63);
    int a = 32767, b = -32768;
    for (INTEGER i = 0; i < n; ++i) {
      const INTEGER p = INTEGER(int64_t(o) + ((m * vs[i]) >> k));
      P[i] = p;
      a = std::min(a, int(p));
      b = std::max(b, int(p));
    }
    lo = INTEGER(a);
    hi = INTEGER(b);
    return;
  }
  for (INTEGER i = 0; i < n; ++i) P[i] = I16(o + Scaled(scale, vs[i]));
  lo = hi = P[0];
  for (INTEGER i = 1; i < n; ++i) {
    lo = std::min(lo, P[i]);
    hi = std::max(hi, P[i]);
  }
}

// The previous outline of m in the view's colour, then, when m is alive, its
// current one in the drawing colour, as Poly draws each. Where the mask lets
// both through whole and they lie inside the display's clip (most outlines),
// they go to the display together, their bounds found once.
void Outlines(Starfield F, Display3::Mask M, Mass m, INTEGER ox, INTEGER oy) {
  INTEGER X[2][kMaxPoints], Y[2][kMaxPoints];
  Displays::Outline o[2];
  int k = 0;
  auto add = [&](LONGINT col, const INTEGER* xs, const INTEGER* ys, INTEGER n) {
    if (n > kMaxPoints) n = kMaxPoints;
    if (n <= 0) return;
    Displays::Outline& l = o[k];
    l = {col, X[k], Y[k], n, 0, 0, 0, 0};
    ScaleInto(X[k], xs, n, F->scaleX, ox + F->X, l.x1, l.x2);
    ScaleInto(Y[k], ys, n, F->scaleY, oy + F->Y, l.y1, l.y2);
    drawnBox.Add(l.x1, l.y1, l.x2, l.y2);
    ++k;
  };
  add(F->col, m->lastPX, m->lastPY, m->count);
  if (m->alive) add(w, m->px, m->py, m->shape->n);
  if (k == 0) return;
  int x1 = o[0].x1, y1 = o[0].y1, x2 = o[0].x2, y2 = o[0].y2;
  for (int i = 1; i < k; ++i) {
    x1 = std::min(x1, int(o[i].x1));
    y1 = std::min(y1, int(o[i].y1));
    x2 = std::max(x2, int(o[i].x2));
    y2 = std::max(y2, int(o[i].y2));
  }
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  if (x1 >= cx && y1 >= cy && x2 < cx + cw && y2 < cy + ch &&
      Display3::Visible(M, INTEGER(x1), INTEGER(y1), INTEGER(x2 - x1 + 1), INTEGER(y2 - y1 + 1))) {
    Display::Outlines(o, k, Display::replace);
    return;
  }
  for (int i = 0; i < k; ++i)
    Display3::Poly(M, o[i].col, Display::solid, o[i].X, o[i].Y, INTEGER(o[i].n), 1, 0, Display::replace);
}

void Ring(Starfield F, Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER cx, INTEGER cy, INTEGER r,
          INTEGER ox, INTEGER oy) {
  RemoveMarks(M, I16(cx - r), I16(cy - r), I16(2 * r + 1), I16(2 * r + 1));
  const int X = I16(ox + F->X + cx), Y = I16(oy + F->Y + cy), R = std::abs(int(r));
  drawnBox.Add(X - R - 1, Y - R - 1, X + R + 1, Y + R + 1);
  Display3::Circle(M, col, pat, I16(ox + F->X + cx), I16(oy + F->Y + cy), r, 1, 0, Display::replace);
}

REAL MeanScale(Starfield F) { return (F->scaleX + F->scaleY) * 0.5f; }

void DrawObject(Starfield F, Display3::Mask M, SpaceObj o, INTEGER ox, INTEGER oy, INTEGER& low) {
  if (o->kind == Kind::detonation) low = DrawDetonation(F, M, static_cast<Detonation>(o), ox, oy);
  else if (o->kind == Kind::ship) low = DrawShip(F, M, static_cast<Ship>(o), ox, oy);
  else if (IsMass(o)) low = DrawMass(F, M, static_cast<Mass>(o), ox, oy);
}

void DrawStatus(Starfield F, Display3::Mask M, LONGINT col, const char* s, INTEGER ox, INTEGER oy) {
  Display3::String(M, col, I16(ox + F->X + 5), I16(oy + F->Y + 5), fnt[F->font], s, Display::paint);
}

void StatusMarks(Starfield F, Display3::Mask M) { RemoveMarks(M, 0, 5, M->cw, fh[F->font]); }

Display3::Mask ViewMask(Starfield F, Display::FrameMsg& M, INTEGER ox, INTEGER oy) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, I16(ox + F->X), I16(oy + F->Y), M.dlink, R);
  return R;
}

// The status line is drawn whole: nothing of it is left to draw again.
void StatusDrawn(Starfield F) {
  F->statusWhole = false;
  F->dirtyX1 = 0;
  F->dirtyX2 = -1;
}

// Adds what the step drew over the rows of the status line to the part left
// to draw, relative to the view's corner (vx, vy).
void NoteDrawn(Starfield F, int vx, int vy) {
  const Drawn& d = drawnBox;
  if (d.x1 > d.x2) return;
  const int x1 = d.x1 - vx, y1 = d.y1 - vy, x2 = d.x2 - vx, y2 = d.y2 - vy;
  if (F->dirtyX1 > F->dirtyX2) {
    F->dirtyX1 = I16(std::max(x1, -1)), F->dirtyY1 = I16(std::max(y1, -32)), F->dirtyX2 = I16(std::min(x2, 32000));
    F->dirtyY2 = I16(y2);
    return;
  }
  F->dirtyX1 = I16(std::max(std::min(int(F->dirtyX1), x1), -1));
  F->dirtyY1 = I16(std::max(std::min(int(F->dirtyY1), y1), -32));
  F->dirtyX2 = I16(std::min(std::max(int(F->dirtyX2), x2), 32000));
  F->dirtyY2 = I16(std::max(int(F->dirtyY2), y2));
}

}  // namespace

// The status line drawn again where the steps' drawing may have changed it
// since it was last drawn: elsewhere its letters are still there, and the
// line drawn in paint mode would change nothing. A new text, or a line to be
// drawn whole, is drawn as RestoreStatus draws it.
void RestoreChanged(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy) {
  if (F->statusWhole || !STREQ(field->shown, field->status)) {
    RestoreStatus(F, M, field, ox, oy);
    StatusDrawn(F);
    return;
  }
  StatusMarks(F, M);
  if (F->dirtyX1 <= F->dirtyX2) {
    const INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
    struct Keep {  // the mask's clip box comes back on every way out
      Display3::Mask M;
      INTEGER cx, cy, cw, ch;
      ~Keep() { M->cx = cx, M->cy = cy, M->cw = cw, M->ch = ch; }
    } keep{M, cx, cy, cw, ch};
    const int vx = ox + F->X, vy = oy + F->Y;
    Display3::AdjustMask(M, I16(vx + F->dirtyX1), I16(vy + F->dirtyY1), I16(F->dirtyX2 - F->dirtyX1 + 1),
                         I16(F->dirtyY2 - F->dirtyY1 + 1));
    if (M->cw > 0 && M->ch > 0) DrawStatus(F, M, w, field->status, ox, oy);
  }
  StatusDrawn(F);
}

namespace {

}  // namespace

INTEGER DrawMass(Starfield F, Display3::Mask M, Mass m, INTEGER ox, INTEGER oy) {
  INTEGER r = Scaled(F->scaleY, m->boxY);
  RemoveMarks(M, Scaled(F->scaleX, m->boxX), r, Scaled(F->scaleX, m->boxW), Scaled(F->scaleY, m->boxH));
  Outlines(F, M, m, ox, oy);
  return r;
}

INTEGER DrawShip(Starfield F, Display3::Mask M, Ship s, INTEGER ox, INTEGER oy) {
  INTEGER R = Floor16(LONGREAL(MeanScale(F)) * kShieldRadius);
  if (s->shieldShown > 0)
    Ring(F, M, F->col, Display::solid, Scaled(F->scaleX, s->lastX), Scaled(F->scaleY, s->lastY), R, ox, oy);
  INTEGER r = DrawMass(F, M, s, ox, oy);
  if (s->alive && s->shield > 0) {
    INTEGER cy = Scaled(F->scaleY, s->y);
    Ring(F, M, w, Display::solid, Scaled(F->scaleX, s->x), cy, R, ox, oy);
    return I16(cy - R);
  }
  return r;
}

INTEGER DrawDetonation(Starfield F, Display3::Mask M, Detonation d, INTEGER ox, INTEGER oy) {
  INTEGER cx = Scaled(F->scaleX, d->x), cy = Scaled(F->scaleY, d->y);
  INTEGER r = Floor16(LONGREAL(d->lastSize) * LONGREAL(F->scaleX + F->scaleY) * 0.5);
  Ring(F, M, F->col, Display::solid, cx, cy, r, ox, oy);
  if (d->alive) {
    r = Floor16(LONGREAL(MeanScale(F)) * d->size);
    Ring(F, M, w, Display::grey2, cx, cy, r, ox, oy);
  }
  return I16(cy - r);
}

void ModifyStatus(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy) {
  ShowStatus(field, field->status);
  StatusMarks(F, M);
  DrawStatus(F, M, F->col, field->shown, ox, oy);
  DrawStatus(F, M, w, field->status, ox, oy);
}

void RestoreStatus(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy) {
  StatusMarks(F, M);
  if (!STREQ(field->shown, field->status)) {
    DrawStatus(F, M, F->col, field->shown, ox, oy);
    COPY(field->status, field->shown);
  }
  DrawStatus(F, M, w, field->status, ox, oy);
}

void StarfieldAttr(Starfield F, Objects::AttrMsg& M) {
  M.res = -1;
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "Asteroids.NewStarfield");
    return;
  }
  Panels::PanelHandler(F, M);
}

void StarfieldCopy(Starfield F, Objects::CopyMsg& M) {
  if (M.stamp == F->stamp) {
    M.obj = F->dlink;
    return;
  }
  auto* copy = AS<Starfield>(Gadgets::CreateObject("Asteroids.NewStarfield"));
  if (copy == nullptr) return;
  F->stamp = M.stamp;
  F->dlink = copy;
  Panels::CopyPanel(M, F, copy);
  M.obj = copy;  // copying the panel part sends M on to the model, which answers itself
}

void StarfieldFile(Starfield F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteReal(M.R, F->scaleX);
    Files::WriteReal(M.R, F->scaleY);
  } else if (M.id == Objects::load) {
    Files::ReadReal(M.R, F->scaleX);
    Files::ReadReal(M.R, F->scaleY);
  }
  Panels::PanelHandler(F, M);
}

void StarfieldModify(Starfield F, Display::ModifyMsg& M) {
  if (M.F == F) {
    F->scaleX = REAL(M.W) / REAL(Display::Width);
    F->scaleY = REAL(M.H) / REAL(Display::Height);
    Field field = Model(F);
    int L = field != nullptr ? LEN0(field->status, statusLen) : 0;
    F->font = fonts - 1;
    while (F->font > 0 && M.W < (L + 4) * fw[F->font]) F->font = I16(F->font - 1);
    F->statusWhole = true;
  }
  Panels::PanelHandler(F, M);
}

void StarfieldDisplay(Starfield F, Display::DisplayMsg& M) {
  INTEGER ox = M.x, oy = M.y;
  Panels::PanelHandler(F, M);
  Field field = Model(F);
  if (field == nullptr || M.device != Display::screen || (M.F != nullptr && M.F != F)) return;
  Wake(field);  // shown again, a game that slept while no view showed it goes on
  Display3::Mask R = ViewMask(F, M, ox, oy);
  if (R == nullptr) return;
  if (M.id == Display::area && M.F == F)
    Display3::AdjustMask(R, I16(ox + F->X + M.u), I16(oy + F->Y + M.v + F->H - 1), M.w, M.h);
  INTEGER low = 0;
  for (SpaceObj o = field->first; o != nullptr; o = o->next) DrawObject(F, R, o, ox, oy, low);
  RestoreStatus(F, R, field, ox, oy);
  if (M.id != Display::area) {  // the whole line is as it should be
    F->statusWhole = false;
    F->dirtyX1 = 0;
    F->dirtyX2 = -1;
  }
}

void StarfieldUpdate(Starfield F, Gadgets::UpdateMsg& M) {
  INTEGER ox = M.x, oy = M.y;
  Panels::PanelHandler(F, M);
  Field field = Model(F);
  if (field == nullptr || M.obj != field) return;
  drawn = field;
  Display3::Mask R = ViewMask(F, M, ox, oy);
  if (R == nullptr) return;
  bool restore = false;
  drawnBox = Drawn{};
  drawnBox.top = oy + F->Y + fh[F->font] + 16;  // the status line's rows, and a margin
  drawnBox.on = true;
  struct Off {  // on every way out
    ~Off() { drawnBox.on = false; }
  } off;
  for (SpaceObj o = field->first; o != nullptr; o = o->next) {
    INTEGER low = 32767;
    DrawObject(F, R, o, ox, oy, low);
    if (o->kind == Kind::enemy && static_cast<Enemy>(o)->shots <= 0) EFire(field, static_cast<Enemy>(o));
    if (low <= fh[F->font] + 5) restore = true;
  }
  drawnBox.on = false;
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(R, Display3::white, Display3::selectpat, I16(ox + F->X), I16(oy + F->Y),
                          I16(ox + F->X), I16(oy + F->Y), F->W, F->H, Display::paint);
    F->statusWhole = true;
  }
  NoteDrawn(F, ox + F->X, oy + F->Y);
  if (field->changed) {
    ModifyStatus(F, R, field, ox, oy);
    StatusDrawn(F);
  } else if (restore) {
    RestoreChanged(F, R, field, ox, oy);
  }
}

namespace {

void ShowStar(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Star, X, Y); }

// A typed key for the ship; false when it is not one of the game's keys.
bool ShipKey(Field field, Ship s, CHAR ch) {
  switch (ORD(ch)) {
    case Tavlin::keyLeft: s->spin = -0.05f; break;
    case Tavlin::keyRight: s->spin = 0.05f; break;
    case Tavlin::keyUp: s->thrustKey = true; break;
    case ' ': SFire(field, s); break;
    case 'z': SShield(field, s); break;
    case 'x': SWarp(field, s); break;
    default: return false;
  }
  return true;
}

void Consume(Starfield F, Field field, Tavlin::InputMsg& M) {
  Ship s = field->ship;
  bool alive = s != nullptr && s->alive;
  // Keys reach the ship only while the view has the focus: a consume message
  // goes to every frame of the display.
  if (field->paused || !F->focused) {
    Panels::PanelHandler(F, M);
  } else if (alive) {
    if (ShipKey(field, s, M.ch)) M.res = 0;
    else Panels::PanelHandler(F, M);
  } else if (s != nullptr && field->ships <= 0) {
    Panels::PanelHandler(F, M);
  } else {
    SET keys = 0;
    INTEGER X = 0, Y = 0;
    Input::Mouse(keys, X, Y);
    ShowStar(X, Y);
    M.res = 0;
  }
}

// Follows the mouse with the star until every key is released and places
// the ship there; the view takes the focus, so that the keys steer the ship.
void PlaceShip(Starfield F, Field field, Tavlin::InputMsg& M, INTEGER ox, INTEGER oy) {
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) Effects::TrackMouse(keys, X, Y, Tavlin::Star);
  NewShip(field, REAL(X - ox - F->X) / F->scaleX, REAL(Y - oy - F->Y) / F->scaleY);
  field->started = true;
  Tavlin::Defocus();
  F->focused = true;
  F->focusX = I16(X - ox - F->X);
  F->focusY = I16(Y - oy - F->Y - F->H + 1);
  M.res = 0;
}

void Track(Starfield F, Field field, Tavlin::InputMsg& M) {
  Ship s = field->ship;
  bool alive = s != nullptr && s->alive;
  if (field->paused || alive || (s != nullptr && field->ships <= 0)) {
    Panels::PanelHandler(F, M);
  } else if (Gadgets::InActiveArea(F, M) && M.keys == SETOF(Input::left)) {
    PlaceShip(F, field, M, M.x, M.y);
  } else {
    ShowStar(M.X, M.Y);
    M.res = 0;
  }
}

}  // namespace

void StarfieldInput(Starfield F, Tavlin::InputMsg& M) {
  M.res = -1;
  Field field = Model(F);
  if (field == nullptr) Panels::PanelHandler(F, M);
  else if (M.id == Tavlin::consume) Consume(F, field, M);
  else if (M.id == Tavlin::track) Track(F, field, M);
  else Panels::PanelHandler(F, M);
}

void StarfieldHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Starfield>(obj);
  if (F == nullptr) return;
  if (auto* C = AS<Objects::CopyMsg*>(&M)) StarfieldCopy(F, *C);
  else if (auto* A = AS<Objects::AttrMsg*>(&M)) StarfieldAttr(F, *A);
  else if (auto* D = AS<Display::DisplayMsg*>(&M)) StarfieldDisplay(F, *D);
  else if (auto* Fi = AS<Objects::FileMsg*>(&M)) StarfieldFile(F, *Fi);
  else if (auto* I = AS<Tavlin::InputMsg*>(&M)) StarfieldInput(F, *I);
  else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) StarfieldModify(F, *Mo);
  else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) StarfieldUpdate(F, *U);
  else Panels::PanelHandler(F, M);
}

void NewStarfield() {
  auto* F = new StarfieldDesc();
  Panels::InitPanel(F);
  F->options = INCL(F->options, Panels::flat);
  F->col = b;
  F->handle = &StarfieldHandler;
  F->scaleX = F->scaleY = 1;
  F->font = 0;
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// The document

namespace {

constexpr const char* kRunMenu =
    "Desktops.StoreDoc[Store] Asteroids.NewGame[New] Asteroids.PauseGame[Pause]";
constexpr const char* kPausedMenu =
    "Desktops.StoreDoc[Store] Asteroids.NewGame[New] Asteroids.ResumeGame[Cont]";

void DocAttr(Documents::Document D, Objects::AttrMsg& M) {
  M.res = -1;
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Messages::Answer(M, "Asteroids.NewDoc");
    else if (STREQ(M.name, "Adaptive")) Messages::AnswerBool(M, true);
    else if (STREQ(M.name, "Icon")) Messages::Answer(M, "Icons3.Asteroids");
    if (M.res >= 0) return;
  }
  Documents::Handler(D, M);
}

void DocLink(Documents::Document D, Objects::LinkMsg& M) {
  if (M.id == Objects::get &&
      (STREQ(M.name, "DeskMenu") || STREQ(M.name, "SystemMenu") || STREQ(M.name, "UserMenu"))) {
    Field F = Model(D->dsc);
    M.obj = Desktops::NewMenu(F != nullptr && F->paused ? kPausedMenu : kRunMenu);
    M.res = 0;
    return;
  }
  Documents::Handler(D, M);
}

void DocMenu(Documents::Document D, MenuMsg& M) {
  if (M.frame == nullptr || M.frame != D->dsc) return;
  Display::Frame bar = Desktops::CurMenu(M.dlink);
  if (bar == nullptr) return;
  for (Display::Frame g = bar->dsc; g != nullptr; g = g->next) {
    char caption[32];
    Attributes::GetString(g, "Caption", caption);
    if (!STREQ(caption, "Pause") && !STREQ(caption, "Cont")) continue;
    Attributes::SetString(g, "Caption", M.paused ? "Cont" : "Pause");
    Attributes::SetString(g, "Cmd", M.paused ? "Asteroids.ResumeGame" : "Asteroids.PauseGame");
    Gadgets::Update(g);
  }
}

}  // namespace

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) DocAttr(D, *A);
  else if (auto* L = AS<Objects::LinkMsg*>(&M)) DocLink(D, *L);
  else if (auto* Me = AS<MenuMsg*>(&M)) DocMenu(D, *Me);
  else Documents::Handler(D, M);
}

void NewDocument(Documents::Document, Display::Frame& main) {
  main = AS<Gadgets::Frame>(Gadgets::CreateViewModel("Asteroids.NewStarfield", "Asteroids.NewField"));
}

void OldDocument(Files::File f, Documents::Document D, Display::Frame& main) {
  main = nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  Cards::GameHeader h;
  if (!Cards::ReadVersionedHeader(R, kVersion, nullptr, D, h)) return;
  Objects::Object obj = Cards::LoadGameObject(f, R, 0);
  if (obj == nullptr) return;
  if (auto* d = AS<Objects::Dummy>(obj)) {
    main = Cards::KeepDummy(d, D->W, D->H);
    return;
  }
  auto* P = AS<Panels::Panel>(obj);
  if (P == nullptr) return;
  // A stored starfield comes back with its own handler; a plain panel read in
  // its place (a damaged file) gets it only when it is a starfield record.
  if (auto* S = AS<Starfield>(P)) S->handle = &StarfieldHandler;
  main = P;
}

void LoadDocument(Documents::Document D) {
  Display::Frame main = nullptr;
  if (D->name[0] == 0) {
    COPY("Asteroids.Doc", D->name);
    NewDocument(D, main);
    Tavlin::Defocus();
  } else if (Files::File f = Files::Old(D->name)) {
    OldDocument(f, D, main);
    Files::Close(f);
  } else {
    NewDocument(D, main);
    Tavlin::Defocus();
  }
  auto* t = new TimerDesc();
  t->field = Model(main);
  t->time = 0;
  t->handle = &TimerHandler;
  t->link = timer;
  timer = t;
  Tavlin::Install(t);
  Documents::Init(D, main);
}

void StoreDocument(Documents::Document D) {
  if (D->name[0] == 0 || D->dsc == nullptr) return;
  Out::String("Store ");
  char gen[64];
  Attributes::GetString(D, "Gen", gen);
  if (!Cards::WriteGameFile(D, gen, kVersion)) {
    Out::String("failed");
    Out::Ln();
    return;
  }
  Out::Char('"');
  Out::String(D->name);
  Out::Char('"');
  Out::Ln();
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->W = D->H = 292;
  D->Load = &LoadDocument;
  D->Store = &StoreDocument;
  D->handle = &DocHandler;
  Objects::NewObj = D;
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

void FontGeometry(const char* size, INTEGER i) {
  char name[32] = "Tavlin";
  Strings::Append(name, size);
  Strings::Append(name, ".Scn.Fnt");
  fnt[i] = Fonts::This(name);
  INTEGER dsr = 0;
  Display3::StringSize("X", fnt[i], fw[i], fh[i], dsr);
}

}  // namespace

void Body() {
  if (done) return;
  done = true;
  Cards::Body();
  Desktops::Body();
  Panels::Body();
  Gadgets::Body();
  Display3::Body();
  Effects::Body();
  Documents::Body();
  Out::Body();
  RandomNumbers::Body();
  Math::Body();
  Out::String("Asteroids ");
  Out::String(kVersion);
  Out::String(kCredit);
  Out::Ln();
  Asteroid1Shape(shAsteroid1);
  Asteroid2Shape(shAsteroid2);
  Asteroid3Shape(shAsteroid3);
  EnemyShape(shEnemy);
  EBulletShape(shEBullet);
  ShipShape(shShip);
  ThrShipShape(shThrShip);
  SBulletShape(shSBullet);
  const char* const sizes[fonts] = {"8", "10", "12", "14", "16", "20", "24"};
  for (INTEGER i = 0; i < fonts; ++i) FontGeometry(sizes[i], i);
  hitscore[0] = 100;
  hitscore[1] = 50;
  hitscore[2] = 70;
  hitscore[3] = 80;
  w = Display3::white;
  b = Display3::black;
  timer = nullptr;
  Modules::InstallTermHandler(&StopTimers);
}

namespace {
const char* const generators[] = {"NewField", "NewStarfield", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewField", &NewField},   {"NewStarfield", &NewStarfield},
                                   {"NewDoc", &NewDoc},       {"NewGame", &NewGame},
                                   {"PauseGame", &PauseGame}, {"ResumeGame", &ResumeGame},
                                   {"StopTimers", &StopTimers}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Asteroids
