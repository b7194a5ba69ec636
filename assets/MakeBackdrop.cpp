// Writes "Default.Pict", the backdrop of new picture panels, and
// "Backdrop.Pict", the quieter tile of new desktops: 32 by 32 pictures of
// depth 8 in the light greys of the palette, seamless when tiled. The file
// is a picture file: the tag 0F003H, width, height and depth (16-bit, little
// endian), the colour table (256 entries of red, green, blue) and the rows from
// the top, each coded as one literal group (count - 1, then the bytes).
//
// Usage: makebackdrop OUT_DIR...

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;  // a power of two, so the pattern tiles
constexpr int kTag = 0xF003;
constexpr int kDepth = 8;

// Palette indices of the greys used and their levels: the faces' grey 13
// (192), the fields' grey 14 (224) and ramp entries 250 to 252 (188, 198, 208).
struct Grey {
  int index, level;
};
constexpr Grey kGreys[] = {{250, 188}, {13, 192}, {251, 198}, {252, 208}, {14, 224}};
constexpr int kGreyCount = sizeof kGreys / sizeof kGreys[0];

// A soft woven pattern: two diagonal waves crossing, their sum picks a grey.
int Woven(int x, int y) {
  auto tri = [](int v) {
    int m = ((v % kSize) + kSize) % kSize;
    return m < kSize / 2 ? m : kSize - m;  // 0 .. 16 .. 0
  };
  int s = tri(x + y) + tri(x - y);  // 0 .. 32
  int k = s * kGreyCount / (kSize + 1);
  return kGreys[k].index;
}

// The desktop's tile: the fields' grey with a sparse, faint grain of the
// next darker grey, so that documents on it stand out.
int Quiet(int x, int y) {
  int h = (x * 7 + y * 13 + ((x * y) & 5)) % 11;
  return h == 0 ? 252 : 14;
}

void Put16(std::vector<unsigned char>& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

std::vector<unsigned char> Picture(int (*shade)(int, int)) {
  std::vector<unsigned char> out;
  Put16(out, kTag);
  Put16(out, kSize);
  Put16(out, kSize);
  Put16(out, kDepth);
  unsigned char table[256][3] = {};
  for (const Grey& g : kGreys)
    for (int k = 0; k < 3; ++k) table[g.index][k] = static_cast<unsigned char>(g.level);
  for (auto& e : table) out.insert(out.end(), e, e + 3);
  for (int y = kSize - 1; y >= 0; --y) {
    out.push_back(static_cast<unsigned char>(kSize - 1));
    for (int x = 0; x < kSize; ++x) out.push_back(static_cast<unsigned char>(shade(x, y)));
  }
  return out;
}

bool Write(const std::string& path, const std::vector<unsigned char>& pict) {
  std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(pict.data(), 1, pict.size(), out) == pict.size();
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: makebackdrop OUT_DIR...\n");
    return 2;
  }
  struct Out {
    const char* name;
    std::vector<unsigned char> pict;
  } outs[] = {{"Default.Pict", Picture(Woven)}, {"Backdrop.Pict", Picture(Quiet)}};
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    for (const Out& o : outs) {
      std::string path = std::string(argv[i]) + "/" + o.name;
      if (!Write(path, o.pict)) {
        std::fprintf(stderr, "makebackdrop: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  }
  return status;
}
