// The seeds of the foreign picture readers: small pictures written by netpbm,
// ImageMagick, gifsicle and cjpeg from pictures made here, into
// DIR/<reader>/ for every reader.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// A picture of n random colours as a P6 file.
void WritePPM(const std::string& path, int w, int h, int n, unsigned seed) {
  std::mt19937 rnd(seed);
  std::string pal;
  // Colour i takes bytes 3i to 3i+2 of the palette, each byte the low eight bits of one random
  // number. Two entries may come out equal, so n is the largest number of colours, not an exact
  // one.
  for (int i = 0; i < 3 * n; ++i) pal += char(rnd());
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // Each pixel copies one palette entry whole: index 5 takes the three bytes from offset 15.
  for (int i = 0; i < w * h; ++i) s += pal.substr(3 * (rnd() % unsigned(n)), 3);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

}  // namespace

// Writes the seeds; false when a tool failed.
bool FormatSeeds(const std::string& dir) {
  struct Seed {
    const char* target;
    const char* name;
    const char* cmd;  // from the pictures s2.ppm (2 colours), s16.ppm, s200.ppm
  };
  // Each command writes its picture to standard output and finds its inputs by bare name, as it
  // runs inside the work directory. The two.gif entry leaves a.gif and b.gif there as well.
  const Seed seeds[] = {
      {"bmp", "1bit.bmp", "ppmtobmp -bpp 1 s2.ppm"},
      {"bmp", "4bit.bmp", "ppmtobmp -bpp 4 s16.ppm"},
      {"bmp", "8bit.bmp", "ppmtobmp -bpp 8 s200.ppm"},
      {"bmp", "rle8.bmp", "convert s16.ppm -type Palette -compress RLE BMP3:-"},
      {"gif", "plain.gif", "pamtogif s200.ppm"},
      {"gif", "interlaced.gif", "pamtogif -interlace s16.ppm"},
      {"gif", "two.gif", "pamtogif s16.ppm > a.gif && pamtogif s2.ppm > b.gif && gifsicle a.gif b.gif"},
      {"gif", "transparent.gif", "pamtogif -transparent=#000000 s16.ppm"},
      {"ico", "4bit.ico", "pamtowinicon s16.ppm"},
      {"ico", "8bit.ico", "convert s200.ppm -colors 100 ico:-"},
      {"iff", "byterun1.iff", "ppmtoilbm s16.ppm"},
      {"iff", "plain.iff", "ppmtoilbm -maxplanes 8 -nocompress s200.ppm"},
      {"jpeg", "colour.jpg", "cjpeg s200.ppm"},
      {"jpeg", "grey.jpg", "cjpeg -grayscale s200.ppm"},
      {"jpeg", "restart.jpg", "cjpeg -restart 1 s16.ppm"},
      {"jpeg", "progressive.jpg", "cjpeg -progressive s16.ppm"},
      {"pcx", "planes.pcx", "ppmtopcx s16.ppm"},
      {"pcx", "8bit.pcx", "ppmtopcx -8bit s200.ppm"},
      {"ppm", "p6.ppm", "cat s200.ppm"},
      {"ppm", "p3.ppm", "pnmtoplainpnm s16.ppm"},
      {"ppm", "p5.pgm", "ppmtopgm s200.ppm"},
      {"ppm", "p2.pgm", "ppmtopgm s16.ppm | pnmtoplainpnm"},
      {"ppm", "p4.pbm", "ppmtopgm s16.ppm | pgmtopbm -threshold"},
      {"tga", "rle.tga", "pamtotga -cmap s16.ppm"},
      {"tga", "plain.tga", "pamtotga -cmap -norle s200.ppm"},
      {"tga", "grey.tga", "ppmtopgm s16.ppm | pamtotga -mono -norle"},
      {"xbm", "bits.xbm", "ppmtopgm s16.ppm | pgmtopbm -threshold | pbmtoxbm"},
      {"xpm", "cpp1.xpm", "ppmtoxpm s16.ppm"},
      {"xpm", "cpp2.xpm", "ppmtoxpm s200.ppm"},
  };
  // mkdtemp replaces the X's in place, so this must be a writable array, and work points into it.
  char tmpl[] = "/tmp/formatseedsXXXXXX";
  char* work = mkdtemp(tmpl);
  if (work == nullptr) return false;
  std::string w = work;
  // The fixed generator seeds 1, 2 and 3 give the same pictures on every run.
  WritePPM(w + "/s2.ppm", 24, 10, 2, 1);
  WritePPM(w + "/s16.ppm", 24, 10, 16, 2);
  WritePPM(w + "/s200.ppm", 30, 20, 200, 3);
  bool ok = true;
  for (const Seed& s : seeds) {
    std::string out = dir + "/" + s.target;
    // Several seeds share a target, so from its second seed on the directory exists already and
    // the result is not looked at. The parent dir must exist beforehand.
    mkdir(out.c_str(), 0755);
    // The parentheses make the redirection cover the whole command, pipes included. dir has to be
    // absolute, since the shell has changed to the work directory by the time it opens the output.
    std::string cmd = "cd '" + w + "' && (" + s.cmd + ") > '" + out + "/" + s.name + "' 2>/dev/null";
    // A failing command does not end the loop, so one run names each command that failed. For a
    // pipeline the shell reports the status of its last program.
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "seedgen: %s failed\n", s.cmd);
      ok = false;
    }
  }
  // A work directory that stays behind is reported but does not change the result.
  if (std::system(("rm -rf '" + w + "'").c_str()) != 0) std::fprintf(stderr, "seedgen: %s left\n", work);
  return ok;
}
