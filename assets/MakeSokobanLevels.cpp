// Makes box-pushing levels and writes them in the text notation of
// assets/Sokoban.Levels: rooms carved from rectangles, the boxes set on the
// parking places and pulled away from them by a random walk of the man (so
// that every level can be solved), each level then solved by the solver, and
// for each wanted number of pushes the level found that needs the most
// positions to be searched. The same seed makes the same levels.
//
// Usage: makesokobanlevels SEED PUSHES...   (the fewest pushes of each level)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "assets/SokobanSolver.hpp"

namespace {

struct Room {
  int w = 0, h = 0;
  std::vector<char> c;  // '#' wall, ' ' floor, '.' park, '$' box, '*' box on park, '@' man
  char& at(int x, int y) { return c[size_t(y * w + x)]; }
  char at(int x, int y) const { return c[size_t(y * w + x)]; }
};

std::mt19937 rng;

int Pick(int n) { return int(rng() % unsigned(n)); }

bool Floor(char ch) { return ch != '#'; }

// A room of w x h cells with walls all round, carved from overlapping rectangles.
Room Carve(int w, int h) {
  Room r;
  r.w = w;
  r.h = h;
  r.c.assign(size_t(w * h), '#');
  int rects = 8 + Pick(7), made = 0;
  for (int tries = 0; made < rects && tries < 400; ++tries) {
    int rw = 1 + Pick(3), rh = 1 + Pick(3);
    if (made == 0) rw = rh = 3;
    int x0 = 1 + Pick(w - 1 - rw), y0 = 1 + Pick(h - 1 - rh);
    bool touches = made == 0;
    for (int x = x0; x < x0 + rw && !touches; ++x)
      for (int y = y0; y < y0 + rh && !touches; ++y) touches = r.at(x, y) == ' ';
    if (!touches) continue;
    for (int x = x0; x < x0 + rw; ++x)
      for (int y = y0; y < y0 + rh; ++y) r.at(x, y) = ' ';
    ++made;
  }
  // A few pillars, kept only where the floor stays in one piece.
  for (int k = Pick(3); k > 0; --k) {
    int x = 1 + Pick(w - 2), y = 1 + Pick(h - 2);
    if (r.at(x, y) != ' ') continue;
    r.at(x, y) = '#';
    std::vector<int> todo;
    std::vector<bool> seen(r.c.size(), false);
    int total = 0, first = -1;
    for (size_t i = 0; i < r.c.size(); ++i)
      if (r.c[i] == ' ') {
        ++total;
        if (first < 0) first = int(i);
      }
    todo.push_back(first);
    seen[size_t(first)] = true;
    int n = 0;
    while (!todo.empty()) {
      int i = todo.back();
      todo.pop_back();
      ++n;
      for (int d : {1, -1, w, -w}) {
        int j = i + d;
        if (r.c[size_t(j)] == ' ' && !seen[size_t(j)]) {
          seen[size_t(j)] = true;
          todo.push_back(j);
        }
      }
    }
    if (n != total) r.at(x, y) = ' ';
  }
  return r;
}

// Boxes put on parking places and pulled away by a random walk of the man.
bool Scatter(Room& r, int boxes, int steps) {
  std::vector<int> floor;
  for (size_t i = 0; i < r.c.size(); ++i)
    if (r.c[i] == ' ') floor.push_back(int(i));
  if (int(floor.size()) < boxes + 4) return false;
  std::vector<int> box;
  std::vector<bool> park(r.c.size(), false), has(r.c.size(), false);
  for (int k = 0; k < boxes; ++k) {
    int i = floor[size_t(Pick(int(floor.size())))];
    if (park[size_t(i)]) return false;
    park[size_t(i)] = has[size_t(i)] = true;
    box.push_back(i);
  }
  int man = floor[size_t(Pick(int(floor.size())))];
  if (has[size_t(man)]) return false;
  const int dirs[4] = {1, -1, r.w, -r.w};
  std::vector<bool> used(r.c.size(), false);
  used[size_t(man)] = true;
  for (int s = 0; s < steps; ++s) {
    int d = dirs[Pick(4)];
    int to = man + d, behind = man - d;
    if (!Floor(r.c[size_t(to)]) || has[size_t(to)]) continue;
    if (has[size_t(behind)] && Pick(3) != 0) {  // pull the box behind the man
      has[size_t(behind)] = false;
      has[size_t(man)] = true;
    }
    man = to;
    used[size_t(man)] = true;
  }
  // Floor that the walk never used becomes wall: the level is the walk's.
  for (size_t i = 0; i < r.c.size(); ++i) {
    if (r.c[i] == '#') continue;
    if (!used[i] && !has[i] && !park[i]) r.c[i] = '#';
    else r.c[i] = has[i] ? (park[i] ? '*' : '$') : (park[i] ? '.' : ' ');
  }
  r.c[size_t(man)] = '@';
  return true;
}

struct Found {
  Room room;
  int pushes = -1;
  long positions = 0;
};

// The room's lines with only the walls that touch the floor, cut to them.
std::vector<std::string> Trimmed(const Room& r) {
  std::vector<std::string> lines;
  int x0 = r.w, x1 = -1, y0 = r.h, y1 = -1;
  for (int y = 0; y < r.h; ++y) {
    std::string line;
    for (int x = 0; x < r.w; ++x) {
      char ch = r.at(x, y);
      if (ch == '#') {
        bool touches = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int u = x + dx, v = y + dy;
            touches = touches || (u >= 0 && v >= 0 && u < r.w && v < r.h && r.at(u, v) != '#');
          }
        if (!touches) ch = ' ';
      }
      if (ch != ' ' || (ch == ' ' && r.at(x, y) != '#')) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      line += ch;
    }
    lines.push_back(line);
  }
  std::vector<std::string> out;
  for (int y = y0; y <= y1; ++y) {
    std::string line = lines[size_t(y)].substr(size_t(x0), size_t(x1 - x0 + 1));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

SokobanSolver::Result Solve(const Room& r) {
  return SokobanSolver::Solve(r.w, r.h, [&](int x, int y) -> uint8_t {
    switch (r.at(x, y)) {
      case '#': return SokobanSolver::kWall;
      case '.': return SokobanSolver::kPark;
      case '$': return SokobanSolver::kBox;
      case '*': return SokobanSolver::kBox + SokobanSolver::kPark;
      case '@': return SokobanSolver::kMan;
      default: return SokobanSolver::kFloor;
    }
  }, 400000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makesokobanlevels SEED PUSHES...\n");
    return 2;
  }
  rng.seed(unsigned(std::strtoul(argv[1], nullptr, 10)));
  int n = 0;
  for (int a = 2; a < argc; ++a) {
    int want = std::atoi(argv[a]);
    Found best;
    // Larger rooms and more boxes for more pushes; rooms of at most 12 x 10.
    int boxes = want < 8 ? 2 : want < 14 ? 3 : 4;
    for (int tries = 0; tries < 4000; ++tries) {
      Room r = Carve(9 + Pick(4), 8 + Pick(3));
      if (!Scatter(r, boxes, 150 + Pick(600))) continue;
      bool onPark = false;
      for (char ch : r.c) onPark = onPark || ch == '*';
      if (onPark) continue;
      SokobanSolver::Result s = Solve(r);
      if (!s.solved || s.pushes < want || s.pushes > want + 2) continue;
      if (s.positions > best.positions) best = Found{r, s.pushes, s.positions};
    }
    if (best.pushes < 0) {
      std::fprintf(stderr, "makesokobanlevels: no level of %d pushes found\n", want);
      return 1;
    }
    std::printf("; %d: %d pushes, %ld positions searched\n", ++n, best.pushes, best.positions);
    for (const std::string& line : Trimmed(best.room)) std::printf("%s\n", line.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
