#include "texts/Tavlin.hpp"

#include <algorithm>
#include <cstring>

#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Report.hpp"

namespace Tavlin {

Task NextTask, CurTask, GCTask;
Objects::Library CurFnt;
SHORTINT CurCol, CurOff;
SHORTINT FillerColor;
BOOLEAN ScreenOn;
BYTE PalTab[256 * 3];

Marker Arrow, Star;
Cursor Mouse, Pointer;

INTEGER DW, DH, CL, W0, H3, H2, H1, H0;

ParList Par;
Texts::Text Log;
OpenTextProc OpenText;
CHAR OptionChar;

Texts::Text conftext;
LONGINT conftime, confdate;

namespace {

bool done;

INTEGER I(int v) { return static_cast<INTEGER>(v); }

using Messages::Send;

void Control(INTEGER id, INTEGER X = 0, INTEGER Y = 0) {
  ControlMsg N{};
  N.F = nullptr;
  N.id = id;
  N.X = X;
  N.Y = Y;
  Display::Broadcast(N);
}

// One track message to the viewer under the mouse.
void TrackAt(InputMsg& M, SET keys, INTEGER X, INTEGER Y) {
  M.F = nullptr;
  M.id = track;
  M.keys = keys;
  M.X = X;
  M.Y = Y;
  M.res = -32768;
  M.dlink = nullptr;
  M.x = 0;
  M.y = 0;
  Objects::Stamp(M);
  Send(Viewers::This(X, Y), M);
}

void EarlierCollection() {
  if (GCTask != nullptr) GCTask->time = WRAPADD(GCTask->time, -5000);
}

bool InRing(Task T) {
  if (NextTask == nullptr) return false;
  Task t = NextTask;
  do {
    if (t == T) return true;
    t = t->next;
  } while (t != NextTask && t != nullptr);
  return false;
}

Viewers::Viewer NewFiller() {
  auto* V = new Viewers::ViewerDesc();
  V->handle = &HandleFiller;
  return V;
}

void FillRect(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (W <= 0 || H <= 0) return;
  RemoveMarks(X, Y, W, H);
  Display::ReplConst(FillerColor, X, Y, W, H, Display::replace);
}

// Reads the configuration text at its first use, and again when conftime or
// confdate was set to -1. A file's date is set only by SetDate, never on the
// host's files, so it cannot tell a change: looking the file up at every key
// would only cost a host call each.
void ReloadConfig() {
  if (conftime != -1 && confdate != -1) return;
  LONGINT t = 0, d = 0;
  if (Files::File f = Files::Old("Tavlin.Text")) Files::GetDate(f, t, d);
  conftime = t;
  confdate = d;
  Texts::Open(conftext, "Tavlin.Text");
}

bool IsChar(const Texts::Scanner& S, char c) { return S.class_ == Texts::Char && S.c == c; }

// Runs a generator named by a stored file with an empty parameter record, so
// that it finds no parameters of the command that caused the loading.
void RunGenerator(PROC p) {
  ParList saved = Par;
  Par = new ParRec();
  p();
  Par = saved;
}

// A report of the kernel (stored data refused, a file that cannot be opened)
// becomes a line of the log.
void ReportToLog(const char* line) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, line);
  Texts::WriteLn(W);
  if (Report::ToLog(W)) return;
  Kernel::WriteString(line);
  Kernel::WriteLn();
}

}  // namespace

// ---- Tasks and the loop

void Install(Task T) {
  if (T == nullptr || InRing(T)) return;
  if (NextTask == nullptr) {
    T->next = T;
    NextTask = T;
    return;
  }
  Task last = NextTask;
  while (last->next != NextTask) last = last->next;
  last->next = T;
  T->next = NextTask;
}

void Remove(Task T) {
  if (T == nullptr || !InRing(T)) return;
  if (T->next == T) {
    NextTask = nullptr;
    return;
  }
  Task p = T;
  while (p->next != T) p = p->next;
  p->next = T->next;
  if (NextTask == T) NextTask = T->next;
}

LONGINT Time() { return Input::Time(); }

void GetClock(LONGINT& time, LONGINT& date) { Kernel::GetClock(time, date); }

void SetClock(LONGINT, LONGINT) {}

void Collect() { Kernel::GC(); }

void GC(Task me) {
  me->time = WRAPADD(Time(), 100000);
  Kernel::GC();
}

namespace {

constexpr LONGINT kPollPace = 10;       // ms between two runs of a task that stays due
constexpr LONGINT kLongestWait = 1000;  // ms an idle pass waits at most

// The tasks run in the last kPollPace ms that stayed due after their run, and
// when they ran. Such a task asks to run at every pass; it is taken as due
// kPollPace after that run, so that an idle loop does not spin on it.
struct StayedDue {
  Task task;
  LONGINT at;
};
constexpr int kMaxStayedDue = 16;
StayedDue stayed[kMaxStayedDue];
int nStayed = 0;

// Forgets the entries older than kPollPace, and T's own.
void ForgetStayed(Task T, LONGINT now) {
  int n = 0;
  for (int i = 0; i < nStayed; ++i) {
    if (stayed[i].task != T && HUGEINT(stayed[i].at) + kPollPace > now) stayed[n++] = stayed[i];
  }
  nStayed = n;
}

// Notes T, just run, when it stayed due.
void NoteRun(Task T) {
  LONGINT now = Time();
  ForgetStayed(T, now);
  if (T->time > now) return;
  if (nStayed == kMaxStayedDue) {  // the oldest makes room
    for (int i = 1; i < nStayed; ++i) stayed[i - 1] = stayed[i];
    --nStayed;
  }
  stayed[nStayed++] = StayedDue{T, now};
}

// When T is next due: its time, or kPollPace after its last run when it
// stayed due then.
HUGEINT DueAt(Task T) {
  for (int i = 0; i < nStayed; ++i) {
    if (stayed[i].task == T && T->time <= stayed[i].at) return HUGEINT(stayed[i].at) + kPollPace;
  }
  return T->time;
}

// Milliseconds until a task of the ring is due: 0 when one is, at most
// kLongestWait.
LONGINT DueIn() {
  LONGINT now = Time();
  ForgetStayed(nullptr, now);
  HUGEINT wait = kLongestWait;
  Task t = NextTask;
  if (t == nullptr) return LONGINT(wait);
  do {
    if (t->handle != nullptr) wait = std::min(wait, DueAt(t) - now);
    t = t->next;
  } while (t != NextTask && t != nullptr);
  return LONGINT(std::max<HUGEINT>(wait, 0));
}

}  // namespace

void Loop() {
  InputMsg M{};
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  CHAR ch = 0;
  if (CurTask != nullptr && !CurTask->safe) Remove(CurTask);
  Input::Mouse(keys, X, Y);
  for (;;) {
    if (Display::ProcessEvents()) return;
    if (Input::Available() > 0) {
      Input::Read(ch);
      switch (ORD(ch)) {
        case keyNeutralise:
          Control(neutralize);
          FadeCursor(Mouse);
          FadeCursor(Pointer);
          break;
        case keySetup: Control(mark, X, Y); break;
        case keyScreen: ToggleScreen(); break;
        case keyPalette: ResetPalette(); break;
        case keyRedraw: UpdateDisplay(); break;
        case keyShutdown: Kernel::Shutdown(0); break;
        default:
          M.F = nullptr;
          M.id = consume;
          M.ch = ch;
          M.fnt = CurFnt;
          M.col = CurCol;
          M.voff = CurOff;
          Display::Broadcast(M);
          EarlierCollection();
          break;
      }
      Input::Mouse(keys, X, Y);
    } else if (keys != 0) {
      do {
        TrackAt(M, keys, X, Y);
        Input::Mouse(keys, X, Y);
      } while (keys != 0 && Input::Available() == 0);
      EarlierCollection();
    } else {
      TrackAt(M, 0, X, Y);
      INTEGER X0 = X, Y0 = Y;
      Input::Mouse(keys, X, Y);
      if (keys == 0 && X == X0 && Y == Y0 && Input::Available() == 0 && NextTask != nullptr) {
        Kernel::Idle(0);
        CurTask = NextTask;
        NextTask = CurTask->next;
        if (CurTask->time <= Time() && CurTask->handle != nullptr) {
          CurTask->handle(CurTask);
          NoteRun(CurTask);
        }
        CurTask = nullptr;
        Input::Mouse(keys, X, Y);
      }
      // Nothing changed: the pass sleeps until the host has an event or a
      // task is due.
      if (keys == 0 && X == X0 && Y == Y0 && Input::Available() == 0) Display::WaitForEvents(DueIn());
    }
  }
}

// ---- Cursors, palette and screen

void OpenCursor(Cursor& c) {
  c.on = false;
  c.X = 0;
  c.Y = 0;
}

void FadeCursor(Cursor& c) {
  if (c.on) {
    if (c.marker.Fade != nullptr) c.marker.Fade(c.X, c.Y);
    c.on = false;
  }
}

void DrawCursor(Cursor& c, const Marker& m, INTEGER X, INTEGER Y) {
  if (c.on) {
    if (X == c.X && Y == c.Y && m.Draw == c.marker.Draw) return;
    if (c.marker.Fade != nullptr) c.marker.Fade(c.X, c.Y);
    c.on = false;
  }
  if (m.Draw != nullptr) m.Draw(X, Y);
  c.marker = m;
  c.X = X;
  c.Y = Y;
  c.on = true;
}

void RemoveMarks(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (Mouse.on && X - 15 <= Mouse.X && Mouse.X <= X + W + 15 && Y - 15 <= Mouse.Y &&
      Mouse.Y <= Y + H + 15)
    FadeCursor(Mouse);
  if (Pointer.on && X - 7 <= Pointer.X && Pointer.X <= X + W + 7 && Y - 7 <= Pointer.Y &&
      Pointer.Y <= Y + H + 7)
    FadeCursor(Pointer);
}

void FlipArrow(INTEGER X, INTEGER Y) {
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  Display::SetClip(0, 0, Display::Width, Display::Height);
  Display::CopyPattern(15, Display::arrow, X, I(Y - 14), Display::invert);
  Display::SetClip(cx, cy, cw, ch);
}

void FlipStar(INTEGER X, INTEGER Y) {
  int x = X - 7, y = Y - 7;
  if (x < 0) x = 0;
  if (x > Display::Width - 15) x = Display::Width - 15;
  if (y < 0) y = 0;
  if (y > Display::Height - 15) y = Display::Height - 15;
  Display::CopyPattern(15, Display::star, I(x), I(y), Display::invert);
}

void Defocus() { Control(defocus); }

void UpdateDisplay() {
  Control(neutralize);
  FadeCursor(Mouse);
  FadeCursor(Pointer);
  Display::ControlMsg C{};
  C.F = nullptr;
  C.id = Display::suspend;
  Display::Broadcast(C);
  C = Display::ControlMsg{};
  C.F = nullptr;
  C.id = Display::restore;
  Display::Broadcast(C);
}

void ResetPalette() {
  const int n = Display::Depth(0) >= 8 ? 256 : 16;
  Files::File f = Files::Old("Default.Pal");
  int entries = 0;
  if (f != nullptr) {
    // Only whole entries that the file holds are taken.
    entries = static_cast<int>(Files::Length(f) / 3);
    if (entries > n) entries = n;
    Files::Rider R{};
    Files::Set(R, f, 0);
    for (int i = 0; i < entries; ++i) {
      CHAR r = 0, g = 0, b = 0;
      Files::Read(R, r);
      Files::Read(R, g);
      Files::Read(R, b);
      Display::SetColor(i, ORD(r), ORD(g), ORD(b));
    }
  }
  if (entries == 0) {
    for (int i = 0; i < n; ++i) Display::SetColor(i, 255, 255, 255);
    Display::SetColor(15, 0, 0, 0);
  }
  ScreenOn = true;
  if (Display::TrueColor(0)) UpdateDisplay();
}

void ToggleScreen() {
  const LONGINT depth = Display::Depth(0);
  const int n = depth >= 8 ? 256 : 1 << (depth > 0 ? depth : 0);
  for (int i = 0; i < n; ++i) {
    if (ScreenOn) {
      LONGINT r, g, b;
      Display::GetColor(i, r, g, b);
      PalTab[i * 3] = static_cast<BYTE>(r);
      PalTab[i * 3 + 1] = static_cast<BYTE>(g);
      PalTab[i * 3 + 2] = static_cast<BYTE>(b);
      Display::SetColor(i, 0, 0, 0);
    } else {
      Display::SetColor(i, PalTab[i * 3], PalTab[i * 3 + 1], PalTab[i * 3 + 2]);
    }
  }
  ScreenOn = !ScreenOn;
  if (Display::TrueColor(0)) UpdateDisplay();
}

void Init() {
  char val[32] = {0};
  Kernel::GetConfig("Color", val);
  FillerColor = STREQ(val, "0") ? 0 : 12;
}

// ---- Commands, parameters, selection and focus

void Call(const char* name, ParList par, BOOLEAN new_, INTEGER& res) {
  res = 1;
  char mod[144] = {0}, cmd[144] = {0};
  int len = LEN0(name), dot = -1;
  for (int i = 0; i < len; ++i)
    if (name[i] == '.') dot = i;
  if (dot > 0) {
    COPY(name, mod, dot + 1 < 144 ? dot + 1 : 144);
    COPY(name + dot + 1, cmd);
  } else {
    COPY(name, mod);
  }
  if (new_) {
    Modules::Free(mod, false);
    if (Modules::res != 0 && Modules::res != 6) {
      res = Modules::res;
      return;
    }
  }
  Modules::Module m = Modules::ThisMod(mod);
  if (Modules::res != 0) {
    res = Modules::res;
    return;
  }
  PROC p = Modules::ThisCommand(m, cmd);
  if (Modules::res != 0) {
    res = Modules::res;
    return;
  }
  Par = par;
  if (par != nullptr && par->frame != nullptr) par->vwr = Viewers::This(par->frame->X, par->frame->Y);
  p();
  res = 0;
}

void GetSelection(Texts::Text& text, LONGINT& beg, LONGINT& end, LONGINT& time) {
  SelectMsg M{};
  M.id = get;
  M.time = -1;
  M.text = nullptr;
  Display::Broadcast(M);
  text = M.text;
  beg = M.beg;
  end = M.end;
  time = M.time;
}

Viewers::Viewer MarkedViewer() { return Viewers::This(Pointer.X, Pointer.Y); }

Display::Frame MarkedFrame() {
  Display::LocateMsg L{};
  L.F = nullptr;
  L.loc = nullptr;
  L.res = -1;
  L.X = Pointer.X;
  L.Y = Pointer.Y;
  Display::Broadcast(L);
  return L.loc;
}

Texts::Text MarkedText() {
  Display::Frame F = MarkedFrame();
  if (F == nullptr) {
    Viewers::Viewer V = MarkedViewer();
    if (V == nullptr || V->dsc == nullptr || V->dsc->next == nullptr) return nullptr;
    F = V->dsc->next;
  }
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.obj = nullptr;
  L.res = -1;
  Send(F, L);
  return AS<Texts::Text>(L.obj);
}

LONGINT SelectionTime() {
  static LONGINT last;
  LONGINT t = Time();
  last = t > last ? t : last + 1;
  return last;
}

void SetFont(Objects::Library fnt) { CurFnt = fnt != nullptr ? fnt : Fonts::Default; }

void SetColor(SHORTINT col) { CurCol = col; }

void SetOffset(SHORTINT voff) { CurOff = voff; }

void LoadSystem() {
  Modules::Module m = Modules::ThisMod("System");
  if (m == nullptr) return;
  m->refcnt++;
  PROC init = Modules::ThisCommand(m, "Init");
  if (init != nullptr) init();
}

// ---- Configuration text

void SkipGroup(Texts::Scanner& S) {
  int level = 1;
  do {
    Texts::Scan(S);
    if (IsChar(S, '{')) ++level;
    if (IsChar(S, '}')) --level;
  } while (!S.eot && level != 0);
}

namespace {

// The entries of the configuration text met so far, at every level, each
// under its whole key ("Gadgets.Verbose") with the scanner as it stood on the
// entry's name, in the order of the text within each group. A key is looked
// up segment by segment: a segment met before is found at once, any other is
// searched from the last entry met in its group, or from the group's start,
// instead of from the start of the text, which the modules' many keys at
// start-up would scan again and again. A group whose end was reached with
// every entry in it noted answers a name it does not hold at once. Since
// the entries noted in a group are always the first ones of the group, what
// a key finds is what a search from the start of the text finds. The
// scanners keep the text they read alive, so the text and its pieces tell
// whether the index is still that of the configuration.
constexpr int kEntries = 128;
constexpr int kKey = 96;
constexpr int kTop = -1;  // the group of the top-level entries
constexpr int kNone = -2;  // a group the index does not serve
// The scanner of an entry, made when the entry is noted: an array of
// scanners would be made at every start of the program, before anything
// runs, its pages touched whether a key is looked up or not.
union NotedScanner {
  constexpr NotedScanner() : none() {}
  char none;
  Texts::Scanner S;
};
struct Entry {
  char key[kKey] = {};
  int group = 0;  // the entry whose group holds this one, or kTop
  NotedScanner at;
};
Entry entries[kEntries];
int entryCount;
// The groups whose end was reached with every entry in them noted, each
// with the scanner as the search left it there: a name such a group does
// not hold is answered from there, as a search through the group would.
constexpr int kEnds = 32;
struct GroupEnd {
  int group = 0;  // an entry, or kTop for the text
  NotedScanner at;
};
GroupEnd ends[kEnds];
int endCount;
Texts::Text indexText;
Texts::Piece indexTrailer, indexRoot;
LONGINT indexLen;

void CheckIndex() {
  if (indexText == conftext && indexTrailer == conftext->trailer && indexRoot == conftext->root &&
      indexLen == conftext->len)
    return;
  entryCount = 0;
  endCount = 0;
  indexText = conftext;
  indexTrailer = conftext->trailer;
  indexRoot = conftext->root;
  indexLen = conftext->len;
}

// The entry noted under the key's first n characters, or -1.
int Find(const char* key, int n) {
  for (int i = 0; i < entryCount; ++i)
    if (std::strncmp(entries[i].key, key, n) == 0 && entries[i].key[n] == 0) return i;
  return -1;
}

// The last entry noted in the group, or -1.
int LastIn(int group) {
  for (int i = entryCount - 1; i >= 0; --i)
    if (entries[i].group == group) return i;
  return -1;
}

// Where the search through the group ended, if the group is complete.
const Texts::Scanner* EndOf(int group) {
  for (int i = 0; i < endCount; ++i)
    if (ends[i].group == group) return &ends[i].at.S;
  return nullptr;
}

void NoteEnd(int group, const Texts::Scanner& S) {
  if (endCount == kEnds || EndOf(group) != nullptr) return;
  ends[endCount].group = group;
  new (&ends[endCount].at.S) Texts::Scanner(S);
  ++endCount;
}

// Notes S, standing on the name of an entry of the group whose key is the
// first n characters of key, unless it was met before; false where the
// index has no room for it.
bool Note(const Texts::Scanner& S, int group, const char* key, int n) {
  char whole[kKey];
  int len = n == 0 ? 0 : n + 1;
  if (len + int(std::strlen(S.s)) >= kKey) return false;
  std::memcpy(whole, key, size_t(n));
  if (n != 0) whole[n] = '.';
  std::strcpy(whole + len, S.s);
  if (Find(whole, int(std::strlen(whole))) >= 0) return true;
  if (entryCount == kEntries) return false;
  Entry& e = entries[entryCount];
  COPY(whole, e.key);
  e.group = group;
  new (&e.at.S) Texts::Scanner(S);
  ++entryCount;
  return true;
}

// Whether the key can be looked up through the index: no empty segment and
// short enough to be noted.
bool Indexable(const char* key) {
  int n = int(std::strlen(key));
  if (n == 0 || n >= kKey || key[0] == '.' || key[n - 1] == '.') return false;
  return std::strstr(key, "..") == nullptr;
}

}  // namespace

void OpenScanner(Texts::Scanner& S, const char* key) {
  ReloadConfig();
  CheckIndex();
  // The group the next segment is searched in, kNone where the index does
  // not serve it; and whether S stands in a group, at the top or after "{".
  int group = Indexable(key) ? kTop : kNone;
  bool inGroup = true;
  const char* k = key;
  if (*k == 0 || group == kNone) {
    Texts::OpenScanner(S, conftext, 0);
    Texts::Scan(S);
  }
  for (;;) {
    if (*k == 0) break;
    // The next segment of the key, compared in place so that a long segment
    // never matches a shorter name.
    const char* seg = k;
    int n = 0;
    while (k[n] != 0 && k[n] != '.') ++n;
    k += n;
    if (*k == '.') ++k;
    const int parent = seg == key ? 0 : int(seg - key) - 1;  // the length of the group's key
    const bool indexed = group != kNone && inGroup;
    if (indexed) {
      int at = Find(key, int(seg - key) + n);
      if (at < 0) {
        if (const Texts::Scanner* end = EndOf(group)) {
          S = *end;
          S.class_ = Texts::Inval;
          return;
        }
      }
      if (at < 0) at = LastIn(group);
      if (at >= 0) {
        S = entries[at].at.S;
      } else if (group == kTop) {
        Texts::OpenScanner(S, conftext, 0);
        Texts::Scan(S);
      }
    }
    if (S.eot) {
      // The text ended before the key was used up.
      S.class_ = Texts::Inval;
      return;
    }
    bool noted = indexed;  // every entry met in this search is in the index
    for (;;) {
      if (S.class_ == Texts::Name) {
        if (noted) noted = Note(S, group, key, parent);
        bool match = std::strncmp(S.s, seg, n) == 0 && S.s[n] == 0;
        Texts::Scan(S);
        if (!IsChar(S, '=')) {
          S.class_ = Texts::Inval;
          return;
        }
        Texts::Scan(S);
        if (match) {
          group = indexed ? Find(key, int(seg - key) + n) : kNone;
          if (group < 0) group = kNone;
          inGroup = IsChar(S, '{');
          if (inGroup) Texts::Scan(S);
          break;
        }
        if (S.eot) {
          S.class_ = Texts::Inval;
          return;
        }
        if (IsChar(S, '{')) {
          SkipGroup(S);
          if (!S.eot) Texts::Scan(S);
        } else {
          Texts::Scan(S);
        }
      } else if (IsChar(S, '{')) {
        SkipGroup(S);
        if (!S.eot) Texts::Scan(S);
      } else {
        // The group or the text ends here, or holds what is no entry.
        if (noted && (S.eot || IsChar(S, '}'))) NoteEnd(group, S);
        S.class_ = Texts::Inval;
        return;
      }
    }
  }
  if (conftext->len == 0) S.class_ = Texts::Inval;
}

// ---- Layout

void OpenDisplay(INTEGER UW, INTEGER SW, INTEGER H) {
  Display::ReplConst(FillerColor, Viewers::curW, 0, I(UW + SW), H, Display::replace);
  if (UW != 0) Viewers::InitTrack(UW, H, NewFiller());
  if (SW != 0) Viewers::InitTrack(SW, H, NewFiller());
}

void OpenTrack(INTEGER X, INTEGER W) { Viewers::OpenTrack(X, W, NewFiller()); }

INTEGER UserTrack(INTEGER X) { return I(DIV<int>(X, DW) * DW); }

INTEGER SystemTrack(INTEGER X) { return I(DIV<int>(X, DW) * DW + DW / 8 * 5); }

INTEGER UY(INTEGER X) {
  Viewers::Viewer fil = nullptr, bot = nullptr, alt = nullptr, max = nullptr;
  Viewers::Locate(X, 0, fil, bot, alt, max);
  if (fil == nullptr || fil->H >= DH / 8) return DH;
  return I(max->Y + max->H / 2);
}

INTEGER SY(INTEGER X) {
  Viewers::Viewer fil = nullptr, bot = nullptr, alt = nullptr, max = nullptr;
  Viewers::Locate(X, DH, fil, bot, alt, max);
  if (fil == nullptr || fil->H >= DH / 8) return DH;
  if (max->H >= DH - H0) return I(max->Y + H3);
  if (max->H >= H3 - H0) return I(max->Y + H2);
  if (max->H >= H2 - H0) return I(max->Y + H1);
  if (max != bot || max->H >= H1) return I(max->Y + max->H / 2);
  return I(alt->Y + alt->H / 2);
}

namespace {

// The star's position when it is shown; otherwise the track's edge and top.
void Allocate(INTEGER (*track)(INTEGER), INTEGER (*top)(INTEGER), INTEGER DX, INTEGER& X,
              INTEGER& Y) {
  if (Pointer.on) {
    X = Pointer.X;
    Y = Pointer.Y;
    return;
  }
  X = track(DX);
  Y = top(X);
}

}  // namespace

void AllocateUserViewer(INTEGER DX, INTEGER& X, INTEGER& Y) { Allocate(&UserTrack, &UY, DX, X, Y); }

void AllocateSystemViewer(INTEGER DX, INTEGER& X, INTEGER& Y) {
  Allocate(&SystemTrack, &SY, DX, X, Y);
}

INTEGER DisplayWidth(INTEGER) { return DW; }

INTEGER DisplayHeight(INTEGER) { return DH; }

void HandleFiller(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = AS<Viewers::Viewer>(obj);
  if (V == nullptr) return;
  if (auto* in = AS<InputMsg*>(&M)) {
    if (in->id == track) DrawCursor(Mouse, Arrow, in->X, in->Y);
  } else if (auto* ctl = AS<ControlMsg*>(&M)) {
    if (ctl->id == mark && V->X <= ctl->X && ctl->X < V->X + V->W && V->Y <= ctl->Y &&
        ctl->Y < V->Y + V->H)
      DrawCursor(Pointer, Star, ctl->X, ctl->Y);
  } else if (auto* dc = AS<Display::ControlMsg*>(&M)) {
    if (dc->id == Display::restore) FillRect(V->X, V->Y, V->W, V->H);
  } else if (auto* mod = AS<Display::ModifyMsg*>(&M)) {
    if (mod->F == V && mod->id == Display::extend) FillRect(V->X, mod->Y, V->W, I(V->Y - mod->Y));
  } else if (auto* dm = AS<Display::DisplayMsg*>(&M)) {
    if (dm->id == Display::full && (dm->F == nullptr || dm->F == V)) FillRect(V->X, V->Y, V->W, V->H);
  }
}

// ---- Body

void Body() {
  if (done) return;
  done = true;
  Kernel::Body();
  Modules::Body();
  Display::Body();
  Input::Body();
  Objects::Body();
  Viewers::Body();
  Fonts::Body();
  Texts::Body();
  Files::Body();

  for (BYTE& b : PalTab) b = 0;
  Arrow = Marker{&FlipArrow, &FlipArrow};
  Star = Marker{&FlipStar, &FlipStar};
  Mouse = Cursor{};
  Pointer = Cursor{};

  Init();
  OptionChar = '\\';
  DW = Display::Width;
  DH = Display::Height;
  CL = Display::ColLeft;
  W0 = I(DW / 8 * 5);
  H3 = I(DH - DH / 3);
  H2 = I(H3 - H3 / 2);
  H1 = I(DH / 5);
  H0 = I(DH / 10);
  OpenText = nullptr;

  ScreenOn = true;
  ResetPalette();
  OpenDisplay(W0, I(DW - W0), DH);
  Display::SetMode(0, 0);

  GCTask = new TaskDesc();
  GCTask->time = 0;
  GCTask->safe = true;
  GCTask->handle = &GC;
  GCTask->next = GCTask;
  NextTask = GCTask;
  Kernel::GC();

  Fonts::Default = Fonts::This("Tavlin10.Scn.Fnt");
  CurFnt = Fonts::Default;
  CurCol = 15;
  CurOff = 0;

  Objects::runGenerator = &RunGenerator;
  Kernel::report = &ReportToLog;

  conftext = new Texts::TextDesc();
  Texts::Open(conftext, "");
  conftime = -1;
  confdate = -1;

  LoadSystem();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Loop", &Loop},
      {"Collect", &Collect},
      {"Defocus", &Defocus},
      {"UpdateDisplay", &UpdateDisplay},
      {"ResetPalette", &ResetPalette},
      {"ToggleScreen", &ToggleScreen},
      {"Init", &Init},
      {"LoadSystem", &LoadSystem},
  };
  return CommandLookup(name, &Body, table);
}

}  // namespace Tavlin
