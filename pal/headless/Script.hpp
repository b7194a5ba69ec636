// The lines of the headless layer's script, read one at a time:
//   key TEXT          queue characters (escapes \r \n \t \\ \xHH)
//   mouse X Y [LMR]   pointer position (origin bottom left) and held keys
//   modifiers N       set of held modifier keys (a number, element i is bit i)
//   wait N            let N passes of the main loop go by (0 <= N <= 2^31 - 1)
//   snap FILE.png     write the frame buffer as a PNG
//   close             report the window closed
// Blank lines and lines starting with "#" are nothing. Parse depends on no
// state: it takes any bytes and says what the line asks for or why it is
// malformed.
#pragma once

#include <string>
#include <vector>

namespace HeadlessScript {

enum class Verb { nothing, key, mouse, modifiers, wait, snap, close, malformed };

struct Line {
  Verb verb = Verb::nothing;
  std::string text;        // the line without blanks around it
  std::vector<int> keys;   // key: the characters, each 0 to 255
  long long x = 0, y = 0;  // mouse: the position as written (clamped by the layer)
  int mouseKeys = 0;       // mouse: the held keys (PAL_mouse_left and so on)
  int number = 0;          // modifiers: the set; wait: the passes
  std::string file;        // snap: the file name
  const char* error = "";  // malformed: what was expected
};

// One line of the script, without its line end.
Line Parse(const std::string& raw);

}  // namespace HeadlessScript
