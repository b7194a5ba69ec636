// Asteroids: the space shooter. A field holds every moving thing of one game
// in a list of space objects (asteroids in three sizes, the ship, enemies,
// bullets and detonations) together with the counters of the game; a timer
// task steps every open field, a starfield view scales the display-sized
// space to its own size, draws the outlines and turns keys and clicks into
// ship commands, and a document stores the view, the field and all its
// objects.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"

namespace Asteroids {

constexpr INTEGER statusLen = 80;  // capacity of the status texts
constexpr INTEGER fonts = 7;       // status fonts, 8 to 24 points
constexpr INTEGER maxShots = 5;    // ship bullets in flight at most
constexpr INTEGER shipPoints = 10; // points of the ship's flame shape and its buffers

// An outline: an open polyline of n points in space units.
struct ShapeDesc : gc {
  INTEGER n = 0;
  INTEGER* X = nullptr;
  INTEGER* Y = nullptr;
};
using Shape = ShapeDesc*;

struct SpaceObjDesc;
using SpaceObj = SpaceObjDesc*;

// What a space object is, set by its constructor: the steps ask it of every
// object many times, without a type test.
enum class Kind : unsigned char { other, detonation, mass, asteroid, flying, bullet, sBullet, eBullet, ship, enemy };

struct SpaceObjDesc : gc {
  virtual ~SpaceObjDesc() = default;
  Kind kind = Kind::other;
  REAL x = 0, y = 0;          // position
  REAL lastX = 0, lastY = 0;  // position before the last move
  BOOLEAN alive = false;      // a dead object leaves the list at the end of the step
  SpaceObj next = nullptr;
};

// A ring growing where something was hit.
struct DetonationDesc : SpaceObjDesc {
  DetonationDesc() { kind = Kind::detonation; }
  INTEGER lastSize = 0;  // ring size drawn in the previous step
  INTEGER size = 0;      // ring size, counted in steps
};
using Detonation = DetonationDesc*;

// Everything with an outline. The four point arrays have len elements, fixed
// when the object is made: px, py the current outline, lastPX, lastPY the
// one drawn in the previous step (its first count points).
struct MassDesc : SpaceObjDesc {
  MassDesc() { kind = Kind::mass; }
  LONGREAL reserved = 0;  // kept and stored, never used
  REAL angle = 0, dx = 0, dy = 0, spin = 0;
  Shape shape = nullptr;
  INTEGER count = 0;
  INTEGER boxX = 0, boxY = 0, boxW = 0, boxH = 0;  // left, bottom, width, height
  LONGINT len = 0;
  INTEGER* lastPX = nullptr;
  INTEGER* lastPY = nullptr;
  INTEGER* px = nullptr;
  INTEGER* py = nullptr;
};
using Mass = MassDesc*;

struct AsteroidDesc : MassDesc {
  AsteroidDesc() { kind = Kind::asteroid; }
};
using Asteroid = AsteroidDesc*;

struct FlyingObjDesc : MassDesc {
  FlyingObjDesc() { kind = Kind::flying; }
  INTEGER shots = 0;  // own bullets in flight
};
using FlyingObj = FlyingObjDesc*;

struct BulletDesc : MassDesc {
  BulletDesc() { kind = Kind::bullet; }
  INTEGER life = 0;         // moves left
  INTEGER ownerIndex = -1;  // used only while a field is loaded
  FlyingObj owner = nullptr;
};
using Bullet = BulletDesc*;
struct SBulletDesc : BulletDesc {  // a ship's bullet
  SBulletDesc() { kind = Kind::sBullet; }
};
struct EBulletDesc : BulletDesc {  // an enemy's bullet
  EBulletDesc() { kind = Kind::eBullet; }
};

struct ShipDesc : FlyingObjDesc {
  ShipDesc() { kind = Kind::ship; }
  BOOLEAN thrust = false;     // the flame shape is the current one
  BOOLEAN thrustKey = false;  // thrust was asked for in this step
  SHORTINT shieldShown = 0;   // shield steps as drawn in the previous step
  SHORTINT shield = 0;        // shield steps left
  INTEGER shields = 0;        // shield charges left
  INTEGER warps = 0;
  Shape altShape = nullptr;   // the shape not in use, with its outline buffers
  INTEGER* altPX = nullptr;
  INTEGER* altPY = nullptr;
};
using Ship = ShipDesc*;

struct EnemyDesc : FlyingObjDesc {
  EnemyDesc() { kind = Kind::enemy; }
};
using Enemy = EnemyDesc*;

// The model of one playing field.
struct FieldDesc : Gadgets::ObjDesc {
  Ship ship = nullptr;  // reused for every ship of a game after the first
  BOOLEAN started = false, changed = false, paused = false;
  INTEGER ships = 0, enemies = 0, round = 0;
  LONGINT score = 0, startHigh = 0, high = 0;
  char shown[statusLen] = {};   // the status text on the screen
  char status[statusLen] = {};  // the status text to show
  SpaceObj first = nullptr;     // new objects go to the front
};
using Field = FieldDesc*;

// The task that steps one field. Its due time as a task is never set, so it
// is called at every idle pass; time is when its next step is due.
struct TimerDesc : Tavlin::TaskDesc {
  Field field = nullptr;
  LONGINT time = 0;
  TimerDesc* link = nullptr;  // the next timer made since start-up
};
using Timer = TimerDesc*;

// Tells the document whose main gadget is frame to offer "Pause" or "Cont".
struct MenuMsg : Display::FrameMsg {
  Display::Frame frame = nullptr;
  BOOLEAN paused = false;
};

// The view of a field.
struct StarfieldDesc : Panels::PanelDesc {
  REAL scaleX = 1, scaleY = 1;  // view pixels per space unit
  INTEGER font = 0;             // index of the status font
  // Where the steps' drawing may have changed the status line since it was
  // last drawn there, relative to the view's corner (x1 > x2: nowhere); a
  // step that draws the line draws it only there. Not stored; statusWhole:
  // the whole line is to be drawn.
  BOOLEAN statusWhole = true;
  INTEGER dirtyX1 = 0, dirtyY1 = 0, dirtyX2 = -1, dirtyY2 = -1;
};
using Starfield = StarfieldDesc*;

extern Shape shAsteroid1, shAsteroid2, shAsteroid3, shEnemy, shEBullet, shShip, shThrShip, shSBullet;
extern INTEGER hitscore[4];
extern INTEGER w, b;  // drawing and background colours
extern Timer timer;
extern Fonts::Font fnt[fonts];
extern INTEGER fw[fonts], fh[fonts];

// Shapes and outlines.
void Pair(Shape s, INTEGER i, INTEGER x, INTEGER y);
void Asteroid1Shape(Shape& s);
void Asteroid2Shape(Shape& s);
void Asteroid3Shape(Shape& s);
void EnemyShape(Shape& s);
void EBulletShape(Shape& s);
void ShipShape(Shape& s);
void ThrShipShape(Shape& s);
void SBulletShape(Shape& s);
REAL TransX(REAL x, REAL y, REAL a, INTEGER sx, INTEGER sy);
REAL TransY(REAL x, REAL y, REAL a, INTEGER sx, INTEGER sy);

// Initialisers.
void InitSpaceObj(SpaceObj o);
void InitMass(Mass m, Shape shape);
void InitFlyingObj(FlyingObj f, Shape shape);
void InitBullet(Bullet b, Shape shape, FlyingObj owner, INTEGER life);
void InitShip(Ship s, REAL x, REAL y);
void InitSBullet(Bullet b, Ship ship);
void InitEnemy(Enemy e);
void InitEBullet(Bullet b, Enemy enemy, Ship ship);
void InitAsteroid(Asteroid a, Mass parent, Shape shape, INTEGER hx, INTEGER hy);

// True for an object with an outline.
inline bool IsMass(SpaceObj o) { return o->kind >= Kind::mass; }

// Operations on a field.
void NewRound(Field F, INTEGER n);
void NewShip(Field F, REAL x, REAL y);
void NewEnemy(Field F);
void SFire(Field F, Ship ship);
void EFire(Field F, Enemy enemy);
void SShield(Field F, Ship ship);
void SWarp(Field F, Ship ship);
void Hit(Field F, REAL x, REAL y);
void HitShip(Field F, Ship ship);
INTEGER SplitAsteroid(Field F, Asteroid a, INTEGER hx, INTEGER hy);
void Score(Field F, LONGINT points);
void UpdateShip(Ship ship);
void Step1(Field F, SpaceObj o);
BOOLEAN Step2(Field F, SpaceObj o, SpaceObj& prev);

// Motion and geometry.
void MoveMass(Mass m);
void MoveShip(Field F, Ship s);
void MoveEnemy(Field F, Enemy e);
void MoveSBullet(Field F, Bullet b);
void MoveEBullet(Field F, Bullet b);
BOOLEAN IntersectMass(Mass a, Mass b, INTEGER& hx, INTEGER& hy);
BOOLEAN Intersect(INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2, INTEGER x3, INTEGER y3, INTEGER x4,
                  INTEGER y4, INTEGER& hx, INTEGER& hy);
INTEGER Sign(REAL r);

// The field.
void FieldHandler(Objects::Object obj, Objects::ObjMsg& M);
void FieldAttr(Field F, Objects::AttrMsg& M);
void FieldFile(Field F, Objects::FileMsg& M);
Field Model(Objects::Object frame);
void ShowStatus(Field F, char (&s)[statusLen]);
void InitField(Field F);
void UpdateStatus(Field F);
// The timer's task. A step that no view of the field draws (its document was
// closed) takes the timer out of the task ring, as does a paused or missing
// field; the timer stays in the chain.
void TimerHandler(Tavlin::Task task);
// Puts the timers of the chain that step F back into the task ring, unless F
// is paused: when a view shows F again, and when it resumes or starts anew.
void Wake(Field F);
// One step of the field as its timer makes it when it is due.
void StepField(Field F, LONGINT& delay);

// Stored objects.
void Tag(SpaceObj o, char (&tag)[32]);
void StoreShapeRef(Files::Rider& R, Shape s);
Shape LoadShapeRef(Files::Rider& R);

// The starfield view.
void StarfieldHandler(Objects::Object obj, Objects::ObjMsg& M);
void StarfieldAttr(Starfield F, Objects::AttrMsg& M);
void StarfieldCopy(Starfield F, Objects::CopyMsg& M);
void StarfieldFile(Starfield F, Objects::FileMsg& M);
void StarfieldModify(Starfield F, Display::ModifyMsg& M);
void StarfieldDisplay(Starfield F, Display::DisplayMsg& M);
void StarfieldUpdate(Starfield F, Gadgets::UpdateMsg& M);
void StarfieldInput(Starfield F, Tavlin::InputMsg& M);
INTEGER DrawMass(Starfield F, Display3::Mask M, Mass m, INTEGER ox, INTEGER oy);
INTEGER DrawShip(Starfield F, Display3::Mask M, Ship s, INTEGER ox, INTEGER oy);
INTEGER DrawDetonation(Starfield F, Display3::Mask M, Detonation d, INTEGER ox, INTEGER oy);
void ModifyStatus(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy);
void RestoreStatus(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy);
// Draws the status line again where a step's drawing may have changed it.
void RestoreChanged(Starfield F, Display3::Mask M, Field field, INTEGER ox, INTEGER oy);

// The document.
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDocument(Documents::Document D);
void StoreDocument(Documents::Document D);
void NewDocument(Documents::Document D, Display::Frame& main);
void OldDocument(Files::File f, Documents::Document D, Display::Frame& main);

// Generators and commands.
void NewField();
void NewStarfield();
void NewDoc();
void NewGame();
void PauseGame();
void ResumeGame();
void StopTimers();
// The game commands on the field of a document's main gadget.
void NewGameIn(Field F);
void PauseGameIn(Field F, Display::Frame main);
void ResumeGameIn(Field F, Display::Frame main);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Asteroids
