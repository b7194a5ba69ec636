// Writes "Sisiphus.Data", the figures of the animated icon: a man walking
// uphill behind a boulder, 62 by 64 pixels, in eight steps of a walk cycle.
//
// Format: the compact numbers 753 and the count of figures, then for every
// figure its 64 rows from the bottom up, each as two compact numbers: bit i of
// the first is column i, bit i of the second column 32 + i.
//
// Usage: makesisiphus OUT_DIR...

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int W = 62, H = 64, Steps = 8;
constexpr double Pi = 3.14159265358979;

struct Bitmap {
  bool px[H][W] = {};
  void Set(int x, int y) {
    if (x >= 0 && x < W && y >= 0 && y < H) px[y][x] = true;
  }
  void Disc(double cx, double cy, double r) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y);
  }
  void Ring(double cx, double cy, double r, double w) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d <= r && d >= r - w) Set(x, y);
      }
  }
  // A stroke of the given width from (x0, y0) to (x1, y1).
  void Line(double x0, double y0, double x1, double y1, double w) {
    int n = static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
    for (int i = 0; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, w / 2);
    }
  }
};

// A limb of two segments from a joint, at the given angles (radians from the
// downward vertical, positive forwards: to the right).
void Limb(Bitmap& b, double x, double y, double a1, double a2, double l1, double l2, double w,
          double& ex, double& ey) {
  double kx = x + l1 * std::sin(a1), ky = y - l1 * std::cos(a1);
  ex = kx + l2 * std::sin(a2);
  ey = ky - l2 * std::cos(a2);
  b.Line(x, y, kx, ky, w);
  b.Line(kx, ky, ex, ey, w);
}

Bitmap Figure(int step) {
  Bitmap b;
  double ph = 2 * Pi * step / Steps;
  // The slope the man climbs: a line rising to the right along the bottom.
  for (int x = 0; x < W; ++x) b.Set(x, 1 + x / 8);
  // The boulder ahead of him, turning as he pushes.
  double bx = 47, by = 15 + bx / 8;
  b.Ring(bx, by, 11.5, 2.2);
  double rot = -ph / 2;
  for (int k = 0; k < 3; ++k) {
    double a = rot + k * 2 * Pi / 3;
    b.Line(bx, by, bx + 7 * std::cos(a), by + 7 * std::sin(a), 1.5);
  }
  // Hip, leaning body, head.
  double hipX = 20 + std::sin(ph) * 0.8, hipY = 25 + std::fabs(std::sin(ph)) * 1.5;
  double shX = hipX + 11, shY = hipY + 14;
  b.Line(hipX, hipY, shX, shY, 4);
  b.Disc(shX + 4, shY + 6, 4.5);
  // Two legs in opposite phases of the stride.
  for (int leg = 0; leg < 2; ++leg) {
    double p = ph + leg * Pi;
    double thigh = 0.15 + 0.55 * std::sin(p);
    double shin = thigh - 0.25 - 0.45 * (1 + std::cos(p)) / 2;
    double ex, ey;
    Limb(b, hipX, hipY, thigh, shin, 11, 11, 3, ex, ey);
    b.Line(ex, ey, ex + 4, ey + 0.5, 2);
  }
  // Both arms reach forwards to the boulder.
  for (int arm = 0; arm < 2; ++arm) {
    double sway = 0.12 * std::sin(ph + arm * Pi);
    double ex, ey;
    Limb(b, shX, shY, 2.1 + sway, 1.75 + sway, 8, 8, 2.5, ex, ey);
  }
  return b;
}

void Num(std::string& out, int64_t x) {
  while (x < -64 || x > 63) {
    int64_t m = ((x % 128) + 128) % 128;
    out.push_back(static_cast<char>(m + 128));
    x = (x - m) / 128;
  }
  out.push_back(static_cast<char>(((x % 128) + 128) % 128));
}

std::string Data() {
  std::string out;
  Num(out, 753);
  Num(out, Steps);
  for (int s = 0; s < Steps; ++s) {
    Bitmap b = Figure(s);
    for (int y = 0; y < H; ++y) {
      uint32_t left = 0, right = 0;
      for (int x = 0; x < W; ++x)
        if (b.px[y][x]) {
          if (x < 32) left |= 1u << x;
          else right |= 1u << (x - 32);
        }
      Num(out, static_cast<int32_t>(left));
      Num(out, static_cast<int32_t>(right));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = Data();
  for (int i = 1; i < argc; ++i) {
    std::string path = std::string(argv[i]) + "/Sisiphus.Data";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
      std::perror(path.c_str());
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}
