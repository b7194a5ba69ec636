// A small solver of box-pushing levels: a breadth-first search over the
// positions of the boxes, the man's cell taken as the region he can reach, so
// that the first solution found has the fewest pushes. Cells from which a box
// can never be pushed onto a parking place are never pushed onto. The level
// generator uses it to refuse levels that cannot be solved or are solved too
// soon, and the tests use it on the levels the game reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace SokobanSolver {

// The cell codes of the level file: a sum of these.
enum : uint8_t { kOutside = 0, kFloor = 1, kWall = 2, kPark = 4, kBox = 8, kMan = 16 };

struct Result {
  bool solved = false;
  int pushes = -1;      // the fewest pushes that solve the level
  long positions = 0;   // the positions of boxes and man looked at
};

// Solves the level of columns x rows cells given by at(x, y), 0-based, each
// column from the top. The search gives up, unsolved, after maxPositions.
template <typename At>
Result Solve(int columns, int rows, At at, long maxPositions = 2000000) {
  Result r;
  const int n = columns * rows;
  auto index = [&](int x, int y) { return y * columns + x; };
  std::vector<bool> open(size_t(n), false), goal(size_t(n), false);
  std::vector<int> boxes;
  int man = -1;
  for (int x = 0; x < columns; ++x)
    for (int y = 0; y < rows; ++y) {
      uint8_t c = at(x, y);
      int i = index(x, y);
      open[size_t(i)] = c != kOutside && c != kWall && (c & ~(kFloor | kPark | kBox | kMan)) == 0;
      goal[size_t(i)] = open[size_t(i)] && (c & kPark) != 0;
      if (open[size_t(i)] && (c & kBox) != 0) boxes.push_back(i);
      if (open[size_t(i)] && (c & kMan) != 0) man = i;
    }
  if (man < 0 || boxes.empty()) return r;
  const int step[4] = {1, -1, columns, -columns};
  auto neighbour = [&](int i, int d) {
    int x = i % columns, y = i / columns;
    if ((d == 0 && x == columns - 1) || (d == 1 && x == 0) || (d == 2 && y == rows - 1) || (d == 3 && y == 0))
      return -1;
    int j = i + step[d];
    return open[size_t(j)] ? j : -1;
  };
  // Live cells: those a box can be pulled to from a parking place.
  std::vector<bool> live(size_t(n), false);
  std::vector<int> todo;
  for (int i = 0; i < n; ++i)
    if (goal[size_t(i)]) {
      live[size_t(i)] = true;
      todo.push_back(i);
    }
  while (!todo.empty()) {
    int b = todo.back();
    todo.pop_back();
    for (int d = 0; d < 4; ++d) {
      int to = neighbour(b, d), man2 = to < 0 ? -1 : neighbour(to, d);
      if (man2 >= 0 && !live[size_t(to)]) {
        live[size_t(to)] = true;
        todo.push_back(to);
      }
    }
  }
  for (int b : boxes)
    if (!live[size_t(b)]) return r;
  // The cells the man reaches without pushing a box of occupied.
  std::vector<int> seen(size_t(n), 0);
  std::vector<char> occupied(size_t(n), 0);
  int stamp = 0;
  std::vector<int> cells;
  auto reach = [&](int from) {
    ++stamp;
    cells.assign(1, from);
    seen[size_t(from)] = stamp;
    for (size_t k = 0; k < cells.size(); ++k)
      for (int d = 0; d < 4; ++d) {
        int j = neighbour(cells[k], d);
        if (j >= 0 && seen[size_t(j)] != stamp && !occupied[size_t(j)]) {
          seen[size_t(j)] = stamp;
          cells.push_back(j);
        }
      }
  };
  auto key = [](const std::vector<int>& b, int m) {
    std::string s;
    for (int v : b) s.append({char(v & 0xFF), char(v >> 8)});
    s.append({char(m & 0xFF), char(m >> 8)});
    return s;
  };
  struct Node {
    std::vector<int> boxes;
    int man;
  };
  std::vector<Node> level{{boxes, man}}, next;
  std::sort(level[0].boxes.begin(), level[0].boxes.end());
  std::unordered_set<std::string> known;
  for (int pushes = 0; !level.empty(); ++pushes) {
    next.clear();
    for (Node& s : level) {
      if (std::all_of(s.boxes.begin(), s.boxes.end(), [&](int i) { return goal[size_t(i)]; })) {
        r.solved = true;
        r.pushes = pushes;
        return r;
      }
      for (int b : s.boxes) occupied[size_t(b)] = 1;
      reach(s.man);
      int normal = *std::min_element(cells.begin(), cells.end());
      bool fresh = known.insert(key(s.boxes, normal)).second;
      if (fresh && ++r.positions > maxPositions) return r;
      for (size_t k = 0; fresh && k < s.boxes.size(); ++k) {
        int b = s.boxes[k];
        for (int d = 0; d < 4; ++d) {
          // The man stands on the other side of the box and pushes it one cell.
          int to = neighbour(b, d), from = neighbour(b, d ^ 1);
          if (to < 0 || from < 0 || !live[size_t(to)] || occupied[size_t(to)] || seen[size_t(from)] != stamp)
            continue;
          Node t{s.boxes, b};
          t.boxes[k] = to;
          std::sort(t.boxes.begin(), t.boxes.end());
          next.push_back(std::move(t));
        }
      }
      for (int b : s.boxes) occupied[size_t(b)] = 0;
    }
    std::swap(level, next);
  }
  return r;
}

}  // namespace SokobanSolver
