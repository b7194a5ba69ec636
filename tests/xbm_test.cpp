// X bitmaps read through the XBM reader: a table of files in many layouts
// (sizes, widths that are no multiple of 8, comments, decimal and
// hexadecimal numbers, odd white space, files cut or changed at every byte,
// files larger than the blocks the reader takes them in), each result kept
// as a digest of the picture, the length reported and where the rider was
// left. The digests are those of the reader that scanned the file one
// character at a time through the rider, so that a faster reader gives the
// same pictures. XBM_DIGESTS=1 prints the digests in place of checking them.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gadgets/Pictures.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/XBM.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

// FNV-1a over the values of a result.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Byte(uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  }
  void Long(int64_t v) {
    for (int i = 0; i < 8; ++i) Byte(uint8_t(uint64_t(v) >> (8 * i)));
  }
};

// A bitmap of w by h with numbers written by hex (0x%02x), commas, n a line.
std::string Bitmap(int w, int h, unsigned seed, const char* decl = "static char",
                   bool hex = true, int perLine = 12) {
  std::mt19937 rnd(seed);
  std::string s = "#define t_width " + std::to_string(w) + "\n#define t_height " +
                  std::to_string(h) + "\n" + decl + " t_bits[] = {\n";
  int n = (w + 7) / 8 * h;
  for (int i = 0; i < n; ++i) {
    char num[16];
    std::snprintf(num, sizeof num, hex ? "0x%02x" : "%d", int(rnd() % 256));
    s += num;
    s += i + 1 < n ? (i % perLine == perLine - 1 ? ",\n" : ", ") : "};\n";
  }
  return s;
}

// A large bitmap in every form the scanner reads: runs of white space of any
// length and kind, comments, lone "/", decimal and hexadecimal numbers of
// either case, leading zeros, numbers without commas between them.
std::string Scattered(int w, int h, unsigned seed) {
  std::mt19937 rnd(seed);
  std::string s = "/* a comment */#define\tw_1.x " + std::to_string(w) + "\r\n#define h-2 0" +
                  std::to_string(h) + "\nunsigned char bits [ ]={";
  auto space = [&] {
    switch (rnd() % 8) {
      case 0: s += std::string(rnd() % 300, ' '); break;
      case 1: s += "/* ** / " + std::string(rnd() % 100, '*') + " */"; break;
      case 2: s += "\r\n\t"; break;
      case 3: s += '/'; break;
      case 4: s += std::string(1, '\0') + "\x7f"; break;
      default: s += ' ';
    }
  };
  int n = (w + 7) / 8 * h + int(rnd() % 5);
  for (int i = 0; i < n; ++i) {
    space();
    unsigned v = rnd() % 512;
    char num[32];
    switch (rnd() % 5) {
      case 0: std::snprintf(num, sizeof num, "%u", v); break;
      case 1: std::snprintf(num, sizeof num, "0X%X", v); break;
      case 2: std::snprintf(num, sizeof num, "00%o", v & 7); break;
      default: std::snprintf(num, sizeof num, "0x%x", v);
    }
    s += num;
    space();
    if (rnd() % 6 != 0) s += ',';
  }
  space();
  s += "}";
  return s;
}

class XbmTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictures::Body();
    Runtime::LoadModule("XBM");
  }
  // A file of its own holding bytes, after some junk when skip is set.
  Files::File FileOf(const std::string& bytes, bool skip) {
    std::string s = skip ? "}0x1," + bytes : bytes;
    Files::File f = Files::New("");
    Files::Rider W{};
    Files::Set(W, f, 0);
    Files::WriteBytes(W, s.data(), LONGINT(s.size()));
    return f;
  }
  // The result of reading bytes: through the converter path, and by Load
  // from a rider a few bytes into the file (the bytes before it being junk).
  void Read(const std::string& bytes, Digest& d) {
    Files::File f = FileOf(bytes, false);
    Picture P = new Pictures::PictureDesc();
    Objects::NewObj = P;
    Runtime::LoadCommand("XBM", "InitPicture")();
    Objects::FileMsg M{};
    M.id = Objects::load;
    Files::Set(M.R, f, 0);
    Messages::Send(P, M);
    d.Long(M.len);
    d.Long(P->width);
    d.Long(P->height);
    d.Long(P->depth);
    if (P->pixels != nullptr) {
      for (LONGINT i = 0; i < LONGINT(P->width) * P->height; ++i) d.Byte(P->pixels[i]);
    }
    Files::Close(f);
    f = FileOf(bytes, true);
    Files::Rider R{};
    Files::Set(R, f, 5);
    Picture Q = new Pictures::PictureDesc();
    XBM::Load(R, Q);
    d.Long(Files::Pos(R));
    d.Long(R.eof);
    d.Long(R.res);
    d.Long(Q->width);
    d.Long(Q->height);
    Files::Close(f);
  }
  uint64_t Result(const std::string& bytes) {
    Digest d;
    Read(bytes, d);
    return d.h;
  }
  // Every prefix of bytes, and bytes with each one replaced in turn by each
  // of the characters that change what the scanner reads.
  uint64_t CutAndChanged(const std::string& bytes) {
    Digest d;
    for (size_t n = 0; n <= bytes.size(); ++n) Read(bytes.substr(0, n), d);
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (char c : std::string(" ,}{/*x0;#a\x80", 13)) {
        std::string s = bytes;
        s[i] = c;
        Read(s, d);
      }
    }
    return d.h;
  }
};

// The lowest bit of a number is the leftmost of its pixels; a row ends at
// the width, dropping the number's other bits; the top row comes first.
TEST_F(XbmTest, BitsFromTheLeftAndRowsFromTheTop) {
  Files::File f = FileOf("#define a 10\n#define b 2\nchar x[]={0x01,0x0e,0x80,0x01}", false);
  Picture P = new Pictures::PictureDesc();
  Files::Rider R{};
  Files::Set(R, f, 0);
  XBM::Load(R, P);
  ASSERT_EQ(P->width, 10);
  ASSERT_EQ(P->height, 2);
  std::string rows;
  for (int y = 1; y >= 0; --y) {
    for (int x = 0; x < 10; ++x) rows += Pictures::Get(P, INTEGER(x), INTEGER(y)) == 15 ? '#' : '.';
    rows += '/';
  }
  EXPECT_EQ(rows, "#........#/.......##./");
}

// Numbers of two hexadecimal digits and a blank after each comma, the data
// moved by 0 to 11 bytes: some token meets the end of every block the file is
// taken in at each of its characters.
TEST_F(XbmTest, NumbersAtEveryPlaceOfTheBlocksEnds) {
  Digest d;
  for (int shift = 0; shift < 12; ++shift) {
    std::string s = "#define a 800\n#define b 400\nchar x[]={" + std::string(size_t(shift), ' ');
    for (int i = 0; i < 40000; ++i) {
      char num[8];
      std::snprintf(num, sizeof num, "0x%02x", (i * 37 + shift) % 256);
      s += num;
      s += i + 1 < 40000 ? ", " : "}";
    }
    Read(s, d);
  }
  EXPECT_EQ(d.h, 0x1259c95b5ccbfcf3ull);
}

struct Case {
  const char* label;
  std::string bytes;
  uint64_t digest;
};

TEST_F(XbmTest, PicturesAsTheCharacterScannerReadThem) {
  const std::string hot =
      "#define h_width 9\n#define h_height 2\n#define h_x_hot 1\nstatic char h_bits[] = {1,2,3,4};";
  const std::string longName = "#define " + std::string(100, 'n') + " 9\n#define " +
                               std::string(70, 'm') + " 3\nchar " + std::string(80, 'q') +
                               "[]={0xff,1,2,3,4,5}";
  const Case cases[] = {
      {"13 by 7", Bitmap(13, 7, 1), 0xe639f5ee40b35d32ull},
      {"width 10, two numbers a row", Bitmap(10, 5, 2), 0xeee874783747489full},
      {"width 8", Bitmap(8, 3, 3), 0x5b2e11468692958full},
      {"width 1", Bitmap(1, 9, 4), 0x80fe2d13272da364ull},
      {"width 7", Bitmap(7, 4, 5), 0x844aa11b4d0a2179ull},
      {"width 17", Bitmap(17, 3, 6), 0x637b860146b66228ull},
      {"1 by 1", Bitmap(1, 1, 7), 0x7ddda17a09f2bda9ull},
      {"static unsigned char", Bitmap(12, 4, 8, "static unsigned char"), 0xfe54f1b68c8f2eb1ull},
      {"unsigned char", Bitmap(12, 4, 9, "unsigned char"), 0xac74c991d97df665ull},
      {"char", Bitmap(12, 4, 10, "char"), 0x5cf93c991a83ca9bull},
      {"decimal", Bitmap(12, 4, 11, "char", false), 0xebdc64bc1a81d666ull},
      {"one number a line", Bitmap(9, 4, 12, "char", true, 1), 0x96ffd291eb37f05bull},
      {"wide rows", Bitmap(333, 7, 13), 0x1dead87c19e4bb10ull},
      {"trailing comma", "#define a 8\n#define b 2\nchar x[] = {0xff, 0x01,};", 0xcec71bca8b62b9f5ull},
      {"comment before the data", "#define a 8\n#define b 2\nchar x[] = {/* data */ 0x81, 0x42};", 0x5f3781d66c26ab58ull},
      {"numbers of either case", "#define a 16\n#define b 1\nchar x[]={0xFF,0XfF};", 0xbd3a2602955a6506ull},
      {"large numbers", "#define a 24\n#define b 2\nchar x[]={0x1ff,99999999999,0xfffffffff3,0x,007,08}", 0x768dd6f9ef80b370ull},
      {"too few numbers", "#define a 20\n#define b 4\nchar x[]={0xff,0xff,0xff,0x0f}", 0xaa03618d749cf488ull},
      {"too many numbers", "#define a 4\n#define b 2\nchar x[]={1,2,3,4,5,6,7,8,9}", 0x76db7f82ed506264ull},
      {"no commas", "#define a 8\n#define b 3\nchar x[]={1 2\t3}", 0xadbe1795ec6455ceull},
      {"ends with ;", "#define a 8\n#define b 1\nchar x[]={1;", 0xb77afe82f064036aull},
      {"two commas", "#define a 8\n#define b 2\nchar x[]={1,,2}", 0x7a42ecee0abece28ull},
      {"hot spot defined", hot,0xc8342966305c8cccull},
      {"# apart from define", "# define a 8\n#define b 1\nchar x[]={1}", 0x5617074d63369e0bull},
      {"#defined", "#defined a 8\n#define b 1\nchar x[]={1}", 0xb77afe82f064036aull},
      {"long identifiers", longName,0x406662bcc72748b9ull},
      {"tokens after the end", "#define a 8\n#define b 1\nchar x[]={1} ; trailing words", 0xb1781ea6883f6707ull},
      {"number after the end", "#define a 8\n#define b 1\nchar x[]={1}0x12345 ", 0xd8fbb77e72649b97ull},
      {"comment never closed", "#define a 8\n#define b 1\nchar x[]={1 /* and so on", 0x057c71ab37cf9916ull},
      {"comment closed by */ only", "#define a 8 /*/ 7 */\n#define b 1\nchar x[]={1 /**/}", 0x7e2db735d321106full},
      {"zero size", "#define a 0\n#define b 3\nchar x[]={1}", 0x5617074d63369e0bull},
      {"too large", "#define a 100000\n#define b 1\nchar x[] = {0};", 0xf4b31017d60938acull},
      {"empty file", "", 0x483acbb5b0529ae6ull},
      {"bytes above 127", "#define a 8\n#define b 1\nchar x[]={\x81 1}", 0x5617074d63369e0bull},
      {"scattered, across blocks", Scattered(203, 400, 14), 0xef3ff06386dafdfaull},
      {"long white space across blocks",
       "#define a 9\n#define b 2\nchar x[]={" + std::string(200000, ' ') + "0x" + std::string(70000, '0') +
           "3," + std::string(140000, '\n') + "/*" + std::string(131071, '*') + "/1,2,3}",
       0xa10bdc35d555c509ull},
  };
  bool print = std::getenv("XBM_DIGESTS") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint64_t got = Result(c.bytes);
    if (print) std::printf("%s: 0x%016llxull\n", c.label, static_cast<unsigned long long>(got));
    else EXPECT_EQ(got, c.digest);
  }
}

TEST_F(XbmTest, EveryCutAndChangedByteAsTheCharacterScannerReadIt) {
  const Case cases[] = {
      {"13 by 3", Bitmap(13, 3, 21), 0x03aa1dbfdf2feff4ull},
      {"with comments",
       "/**/#define a 10 /* w */\n#define b 2\nstatic unsigned char x[] = { /*0*/ 0x81, 3, 0XF0,\n 0x0f, };\n",
       0x8579e2607429e4d8ull},
  };
  bool print = std::getenv("XBM_DIGESTS") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint64_t got = CutAndChanged(c.bytes);
    if (print) std::printf("%s: 0x%016llxull\n", c.label, static_cast<unsigned long long>(got));
    else EXPECT_EQ(got, c.digest);
  }
}

}  // namespace
