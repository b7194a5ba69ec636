// The box-pushing levels in their text notation and the level file made of
// them. A level is a block of lines, blocks parted by empty lines, lines
// beginning with ";" are remarks: "#" a wall, " " (or "-", "_") floor, "."
// a parking place, "$" a box, "*" a box on a parking place, "@" the man.
// The level is what the man can reach from his cell, found by flooding from
// it; cells he cannot reach are outside the level.
//
// The level file (little-endian): INT16 count, the level blocks (INT16
// columns, INT16 rows, then the cell codes column by column, each column from
// the top), and at its end the table of the blocks' positions, INT32 each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace SokobanLevels {

constexpr int kMaxSize = 32;
enum : uint8_t { kOutside = 0, kFloor = 1, kWall = 2, kPark = 4, kBox = 8, kMan = 16 };

struct Level {
  int columns = 0, rows = 0;
  std::vector<uint8_t> cells;  // column by column, each column from the top
  uint8_t At(int x, int y) const { return cells[size_t(x * rows + y)]; }
};

// The blocks of lines of a level text, remarks left out.
inline std::vector<std::vector<std::string>> Blocks(const std::string& text) {
  std::vector<std::vector<std::string>> blocks(1);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (!line.empty() && line[0] == ';') continue;
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (!blocks.back().empty()) blocks.emplace_back();
    } else {
      blocks.back().push_back(line);
    }
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

// Converts one block; false with the reason when the level is refused: no
// man or more than one, the man on a parking place, a level wider or higher
// than 32 cells, one that is not closed by walls, a box or parking place the
// man cannot reach, unequal numbers of boxes and parking places, or an
// unknown character.
inline bool Convert(const std::vector<std::string>& lines, Level& out, std::string& why) {
  int rows = int(lines.size()), columns = 0;
  for (const std::string& l : lines) columns = std::max(columns, int(l.size()));
  if (rows < 1 || columns < 1 || rows > kMaxSize || columns > kMaxSize) {
    why = "larger than 32 by 32 cells";
    return false;
  }
  auto ch = [&](int x, int y) { return size_t(x) < lines[size_t(y)].size() ? lines[size_t(y)][size_t(x)] : ' '; };
  int manX = -1, manY = -1, men = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      char c = ch(x, y);
      if (std::string("# -_.$*@+").find(c) == std::string::npos) {
        why = std::string("unknown character '") + c + "'";
        return false;
      }
      if (c == '+') {
        why = "the man stands on a parking place";
        return false;
      }
      if (c == '@') {
        ++men;
        manX = x;
        manY = y;
      }
    }
  if (men != 1) {
    why = men == 0 ? "no man" : "more than one man";
    return false;
  }
  // Flood from the man through everything but walls.
  std::vector<bool> inside(size_t(columns * rows), false);
  std::vector<std::pair<int, int>> todo{{manX, manY}};
  inside[size_t(manX * rows + manY)] = true;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      int nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) {
        why = "not closed by walls";
        return false;
      }
      size_t i = size_t(nx * rows + ny);
      if (inside[i] || ch(nx, ny) == '#') continue;
      inside[i] = true;
      todo.emplace_back(nx, ny);
    }
  }
  out.columns = columns;
  out.rows = rows;
  out.cells.assign(size_t(columns * rows), kOutside);
  int boxes = 0, parks = 0;
  for (int x = 0; x < columns; ++x)
    for (int y = 0; y < rows; ++y) {
      char c = ch(x, y);
      bool in = inside[size_t(x * rows + y)];
      uint8_t code = kOutside;
      if (c == '#') code = kWall;
      else if (in) code = c == '.' ? kPark : c == '$' ? kBox : c == '*' ? kBox + kPark : c == '@' ? kMan : kFloor;
      else if (c != ' ' && c != '-' && c != '_') {
        why = "a box or parking place out of the man's reach";
        return false;
      }
      boxes += (code & kBox) != 0;
      parks += (code & kPark) != 0;
      out.cells[size_t(x * rows + y)] = code;
    }
  if (boxes != parks) {
    why = "unequal numbers of boxes and parking places";
    return false;
  }
  return true;
}

inline void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

// The level file of the levels.
inline std::vector<uint8_t> Encode(const std::vector<Level>& levels) {
  std::vector<uint8_t> b;
  Put16(b, int(levels.size()));
  std::vector<uint32_t> at;
  for (const Level& l : levels) {
    at.push_back(uint32_t(b.size()));
    Put16(b, l.columns);
    Put16(b, l.rows);
    b.insert(b.end(), l.cells.begin(), l.cells.end());
  }
  for (uint32_t a : at) Put32(b, a);
  return b;
}

}  // namespace SokobanLevels
