// Writes the configuration text "Tavlin.Text" into the application
// directories: the text kept in the tree, with the system's CR line ends,
// followed by the section "ColorSystem" whose key "RGB" holds the X11 colour
// names (names without blanks, components as reals from 0.0 to 1.0).
//   makecolornames RGB.TXT TAVLIN.TEXT DIR...
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ColorSection(std::istream& in) {
  std::string out = "ColorSystem = {\n  RGB = {\n", line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream s(line);
    int r, g, b;
    if (!(s >> r >> g >> b)) continue;
    std::string name, word;
    bool blanks = false;
    while (s >> word) {
      if (!name.empty()) blanks = true;
      name += word;
    }
    bool letter = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
    if (blanks || !letter) continue;
    char entry[128];
    std::snprintf(entry, sizeof entry, "    %s %.4f %.4f %.4f\n", name.c_str(), r / 255.0, g / 255.0,
                  b / 255.0);
    out += entry;
  }
  return out + "  }\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: makecolornames RGB.TXT TAVLIN.TEXT DIR...\n");
    return 2;
  }
  std::ifstream rgb(argv[1]), conf(argv[2], std::ios::binary);
  if (!rgb || !conf) {
    std::fprintf(stderr, "makecolornames: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::string text(std::istreambuf_iterator<char>(conf), {});
  text += ColorSection(rgb);
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  for (int i = 3; i < argc; ++i) {
    std::string path = std::string(argv[i]) + "/Tavlin.Text";
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "makecolornames: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
