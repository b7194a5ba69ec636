/*
 * Turns one raw script line into a Line that the caller can act on without looking at the text
 * again. Parse trims the line, cuts it at the first space into a verb and a rest, and hands the
 * rest to the helper that reads that verb's operands into the Line. When a helper refuses its
 * operands, or the verb is unknown, the result passes through Malformed, so bad input comes back
 * as a value and not as an exception.
 */
#include "pal/headless/Script.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "pal/common/PalApi.hpp"

namespace HeadlessScript {

namespace {

constexpr char kBlanks[] = " \t\r";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The characters of a key line's text; false at a bad escape.
bool Keys(const std::string& text, std::vector<int>& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      // Through unsigned char, a byte of 128 or more stays positive where char is signed.
      out.push_back(static_cast<unsigned char>(c));
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        // Here i is at the x and both digits must exist: \x41 gives 4 * 16 + 1 = 65, while \x4 at
        // the end of the text is refused.
        if (i + 2 >= text.size()) return false;
        int h = HexDigit(text[i + 1]), l = HexDigit(text[i + 2]);
        if (h < 0 || l < 0) return false;
        out.push_back(h * 16 + l);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// A whole decimal number; one beyond the range of long long saturates.
bool Number(const std::string& s, long long& v, bool& inRange) {
  // strtoll would leave end at the terminator for an empty string, which the test below would take
  // for a number.
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoll(s.c_str(), &end, 10);
  inRange = errno != ERANGE;
  return end != nullptr && *end == 0;
}

// A whole decimal number within lo to hi.
bool NumberIn(const std::string& s, long long lo, long long hi, int& v) {
  long long n = 0;
  bool inRange = false;
  if (!Number(s, n, inRange) || !inRange || n < lo || n > hi) return false;
  v = static_cast<int>(n);
  return true;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  size_t i = 0;
  while ((i = s.find_first_not_of(kBlanks, i)) != std::string::npos) {
    size_t e = s.find_first_of(kBlanks, i);
    if (e == std::string::npos) e = s.size();
    words.push_back(s.substr(i, e - i));
    i = e;
  }
  return words;
}

// "X Y [LMR]": a position that may lie off the screen (even beyond the range
// of numbers) and a set of keys. Words after these are not read.
bool Mouse(const std::string& rest, Line& L) {
  std::vector<std::string> w = Words(rest);
  bool inRange = false;
  // inRange is ignored on purpose: a saturated position is still far off the screen, on the
  // correct side.
  if (w.size() < 2 || !Number(w[0], L.x, inRange) || !Number(w[1], L.y, inRange)) return false;
  if (w.size() >= 3) {
    for (char c : w[2]) {
      switch (c) {
        case 'L': L.mouseKeys |= PAL_mouse_left; break;
        case 'M': L.mouseKeys |= PAL_mouse_middle; break;
        case 'R': L.mouseKeys |= PAL_mouse_right; break;
        default: return false;
      }
    }
  }
  return true;
}

// The trimmed text stays in L for the report; error is kept as a bare pointer, so pass a string
// literal.
Line Malformed(Line L, const char* error) {
  L.verb = Verb::malformed;
  L.error = error;
  return L;
}

}  // namespace

Line Parse(const std::string& raw) {
  Line L;
  size_t b = raw.find_first_not_of(kBlanks);
  if (b == std::string::npos || raw[b] == '#') return L;
  // Trailing spaces go, so a key line that ends in a typed space has to spell it \x20.
  size_t e = raw.find_last_not_of(" \r");
  L.text = raw.substr(b, e + 1 - b);
  // Only one space is cut off: "key  a" with two spaces types a space and then an a.
  size_t sp = L.text.find(' ');
  std::string verb = L.text.substr(0, sp);
  std::string rest = sp == std::string::npos ? "" : L.text.substr(sp + 1);
  if (verb == "key") {
    L.verb = Verb::key;
    if (!Keys(rest, L.keys)) return Malformed(L, "bad key text");
  } else if (verb == "mouse") {
    L.verb = Verb::mouse;
    if (!Mouse(rest, L)) return Malformed(L, "expected mouse X Y [LMR]");
  } else if (verb == "modifiers") {
    L.verb = Verb::modifiers;
    if (!NumberIn(rest, INT_MIN, INT_MAX, L.number)) return Malformed(L, "expected modifiers N");
  } else if (verb == "wait") {
    L.verb = Verb::wait;
    if (!NumberIn(rest, 0, INT_MAX, L.number)) return Malformed(L, "expected wait N");
  } else if (verb == "snap") {
    L.verb = Verb::snap;
    L.file = rest;
    if (rest.empty()) return Malformed(L, "expected snap FILE.png");
  } else if (verb == "close") {
    L.verb = Verb::close;
  } else {
    return Malformed(L, "unknown command");
  }
  return L;
}

}  // namespace HeadlessScript
