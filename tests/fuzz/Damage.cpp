// Damages a file as a faulty disk, a cut-off copy or a careless edit would:
//   damage IN OUT SEED
// writes to OUT the bytes of IN with one to four damages chosen by SEED:
// bytes flipped, the file cut short, a stretch of it copied over another
// place, bytes put in, or a number set to an extreme value. The same seed
// always gives the same damage.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using Bytes = std::string;

size_t Below(std::mt19937& rng, size_t n) { return n == 0 ? 0 : rng() % n; }

void Flip(Bytes& b, std::mt19937& rng) {
  for (int k = 1 + static_cast<int>(rng() % 8); k > 0 && !b.empty(); --k)
    b[Below(rng, b.size())] ^= static_cast<char>(1 + rng() % 255);
}

void Cut(Bytes& b, std::mt19937& rng) { b.resize(Below(rng, b.size())); }

void Splice(Bytes& b, std::mt19937& rng) {
  if (b.size() < 2) return;
  size_t from = Below(rng, b.size()), to = Below(rng, b.size());
  size_t n = 1 + Below(rng, std::min<size_t>(b.size() - from, 256));
  Bytes piece = b.substr(from, n);
  if (rng() % 2 == 0) b.insert(to, piece);
  else b.replace(to, std::min(n, b.size() - to), piece);
}

void Insert(Bytes& b, std::mt19937& rng) {
  Bytes extra(1 + Below(rng, 16), '\0');
  for (char& c : extra) c = static_cast<char>(rng());
  b.insert(Below(rng, b.size() + 1), extra);
}

// A little-endian number of 2 or 4 bytes set to 0, -1 or the largest value.
void Extreme(Bytes& b, std::mt19937& rng) {
  size_t width = rng() % 2 == 0 ? 2 : 4;
  if (b.size() < width) return;
  size_t at = Below(rng, b.size() - width + 1);
  unsigned kind = rng() % 3;
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<char>(kind == 0 ? 0 : 0xFF);
  if (kind == 2) b[at + width - 1] = 0x7F;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: damage IN OUT SEED\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  void (*const damages[])(Bytes&, std::mt19937&) = {Flip, Flip, Cut, Splice, Splice, Insert, Extreme};
  for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) damages[rng() % 7](b, rng);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  return out ? 0 : 1;
}
