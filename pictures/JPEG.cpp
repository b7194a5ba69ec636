#include "pictures/JPEG.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "pictures/Converters.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace JPEG {

INTEGER err;
Texts::Writer W;
INTEGER* dots;

namespace {

bool done;

using Pictures::Picture;

// The decoder's own refusals, beside its error codes.
constexpr INTEGER progressiveCode = 200, arithmeticCode = 201, componentsCode = 202,
                  sizeCode = 203, colorsCode = 99;
constexpr size_t sourceBlock = 4096;

// ---- The data source: the file from its first byte through a rider.

struct Source {
  jpeg_source_mgr pub;
  Files::Rider R;
  JOCTET buf[sourceBlock];
  bool started;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  LONGINT at = Files::Pos(s->R);
  Files::ReadBytes(s->R, s->buf, LONGINT(sourceBlock));
  size_t n = size_t(Files::Pos(s->R) - at);
  if (n == 0) {
    if (!s->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The file ended early: an end marker ends the image where it is.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->buf[0] = 0xFF;
    s->buf[1] = JPEG_EOI;
    n = 2;
  }
  s->pub.next_input_byte = s->buf;
  s->pub.bytes_in_buffer = n;
  s->started = true;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long n) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  while (n > 0) {
    if (s->pub.bytes_in_buffer == 0) FillInput(cinfo);
    size_t k = std::min(size_t(n), s->pub.bytes_in_buffer);
    s->pub.next_input_byte += k;
    s->pub.bytes_in_buffer -= k;
    n -= long(k);
  }
}

void TermSource(j_decompress_ptr) {}

// ---- Errors: reported, then back to Decode past the library's frames.

struct Errors {
  jpeg_error_mgr pub;
  std::jmp_buf back;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  ErrMsg(text, INTEGER(cinfo->err->msg_code));
  std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->back, 1);
}

void NoMessage(j_common_ptr) {}
void NoWarning(j_common_ptr, int) {}

// ---- The colours: one pass to at most 236 colours
//
// The decoder delivers RGB or grey samples, and the module quantises them as
// the JPEG library's one-pass quantiser does, so that the pictures are those
// of the library: the same levels of each component, the same colour indices
// and the same Floyd-Steinberg dithering, component by component, rows
// alternately from the left and from the right. The components are dithered
// side by side in one loop, which writes the picture's pixels directly.

// Samples plus the error carried to them stay within the range table: the
// error is at most half a level's step for every neighbour it comes from.
constexpr int rangeLow = -256, rangeSize = 768;

struct Quantiser {
  int nc = 1;                 // components: 1 grey, 3 RGB
  int levels[3] = {};         // levels of each component
  int colors = 0;             // levels[0] * levels[1] * levels[2]
  BYTE map[3][maxColors] = {};  // the components of each colour
  // For a sample with its error (from rangeLow on): the error that its
  // level leaves (the sample held to 0..255, less the level) times 1, 3 and
  // 5, and 7 times in sixteenths with the rounding added, as the next pixel
  // takes it; and the colour index part of the level (component 0 counts
  // most).
  struct Entry {
    int32_t next, error3, error5, error;
  };
  Entry table[3][rangeSize];
  BYTE code[3][rangeSize];
  BYTE out[256] = {};  // colour index to picture colour
};

// The level of j of maxj + 1 levels of 0..255, and the largest sample that
// it stands for.
int OutputValue(int j, int maxj) { return (j * 255 + maxj / 2) / maxj; }
int LargestInput(int j, int maxj) { return ((2 * j + 1) * 255 + maxj) / (2 * maxj); }

// The levels of the components: as many for each as fit in maxColors,
// then one more for green, red and blue in turn while the product fits.
void MakeQuantiser(Quantiser& q, int nc) {
  q.nc = nc;
  int root = 1;
  for (;;) {
    long t = root + 1;
    for (int i = 1; i < nc; ++i) t *= root + 1;
    if (t > maxColors) break;
    ++root;
  }
  long total = 1;
  for (int i = 0; i < nc; ++i) {
    q.levels[i] = root;
    total *= root;
  }
  static const int rgbOrder[3] = {1, 0, 2};
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < nc; ++i) {
      const int j = nc == 3 ? rgbOrder[i] : i;
      const long t = total / q.levels[j] * (q.levels[j] + 1);
      if (t > maxColors) break;
      ++q.levels[j];
      total = t;
      changed = true;
    }
  }
  q.colors = int(total);
  int block = q.colors;
  for (int i = 0; i < nc; ++i) {
    const int n = q.levels[i], step = block / n;
    for (int j = 0; j < n; ++j) {
      const BYTE v = BYTE(OutputValue(j, n - 1));
      for (int at = 0; at < q.colors; at += block) {
        for (int k = 0; k < step; ++k) q.map[i][at + j * step + k] = v;
      }
    }
    // The index part of each sample, from the levels' boundaries.
    int level[256];
    int val = 0, k = LargestInput(0, n - 1);
    for (int v = 0; v < 256; ++v) {
      while (v > k) k = LargestInput(++val, n - 1);
      level[v] = val;
    }
    for (int c = 0; c < rangeSize; ++c) {
      const int v = std::clamp(c + rangeLow, 0, 255);
      const int err = v - OutputValue(level[v], n - 1);
      q.table[i][c] = {7 * err + 8, 3 * err, 5 * err, err};
      q.code[i][c] = BYTE(level[v] * step);
    }
    block = step;
  }
}

// One row of nc components dithered from the left (dir 1) or from the right
// (dir -1) into pixels. errs holds the errors for the next row, nc for each
// column and for one column before and one after the row.
template <int nc, int dir>
[[gnu::noinline]] void DitherRow(const Quantiser& q, const BYTE* in, BYTE* pixels, LONGINT w,
                                 int32_t* errs) {
  intptr_t next[nc], below[nc], belowPrev[nc];
  for (int i = 0; i < nc; ++i) {
    next[i] = 8;
    below[i] = belowPrev[i] = 0;
  }
  LONGINT x = dir > 0 ? 0 : w - 1;
  int32_t* e = errs + (dir > 0 ? 0 : (w + 1) * nc);  // the column before x
  const BYTE* s = in + x * nc;
  for (LONGINT n = w; n > 0; --n) {
    int code = 0;
#pragma GCC unroll 3
    for (int i = 0; i < nc; ++i) {
      const intptr_t c = ((next[i] + e[dir * nc + i]) >> 4) + s[i] - rangeLow;
      const Quantiser::Entry& t = q.table[i][c];
      next[i] = t.next;
      const intptr_t e3 = t.error3, e5 = t.error5, e1 = t.error;
      code += q.code[i][c];
      e[i] = int32_t(belowPrev[i] + e3);
      belowPrev[i] = below[i] + e5;
      below[i] = e1;
    }
    pixels[x] = q.out[code];
    x += dir;
    s += dir * nc;
    e += dir * nc;
  }
  for (int i = 0; i < nc; ++i) e[i] = int32_t(belowPrev[i]);
}

// One row without dithering: each sample's nearest level.
template <int nc>
void MapRow(const Quantiser& q, const BYTE* in, BYTE* pixels, LONGINT w) {
  for (LONGINT x = 0; x < w; ++x) {
    int code = 0;
    for (int i = 0; i < nc; ++i) code += q.code[i][in[x * nc + i] - rangeLow];
    pixels[x] = q.out[code];
  }
}

// ---- Writing the rows

// The quantiser's colours as picture entries from firstColor on.
void writeColorMap(const Quantiser& q, Dest d) {
  if (q.colors > maxColors) {
    ErrMsg("too many colors", colorsCode);
    return;
  }
  bool grey = q.nc == 1;
  for (int i = 0; i < q.colors; ++i) {
    int r = q.map[0][i];
    int g = grey ? r : q.map[1][i], b = grey ? r : q.map[2][i];
    Pictures::SetColor(d->P, INTEGER(firstColor + i), INTEGER(r), INTEGER(g), INTEGER(b));
  }
  for (int i = firstColor + q.colors; i < 256; ++i) Pictures::SetColor(d->P, INTEGER(i), 0, 0, 0);
}

// The quantiser's colours mapped onto the display palette.
void adjustColorMap(const Quantiser& q, Dest d) {
  Converters::Palette pal;
  pal.Load();
  bool grey = q.nc == 1;
  for (int i = 0; i < 256; ++i) d->colorMap[i] = 0;
  for (int i = 0; i < q.colors; ++i) {
    int r = q.map[0][i];
    int g = grey ? r : q.map[1][i], b = grey ? r : q.map[2][i];
    d->colorMap[i] = pal.Nearest(r, g, b);
  }
}

// Writes the row of samples in d's buffer as the next row of the picture,
// from the top.
void putPixelRows(Dest d, Quantiser& q, LONGINT width, BOOLEAN dither, int32_t* errs) {
  Picture P = d->P;
  LONGINT y = P->height - 1 - d->rows;
  if (y >= 0) {
    BYTE* row = Converters::Row(P, y);
    const bool fromLeft = d->rows % 2 == 0;
    if (!dither) {
      if (q.nc == 3) MapRow<3>(q, d->buffer, row, width);
      else MapRow<1>(q, d->buffer, row, width);
    } else if (q.nc == 3) {
      if (fromLeft) DitherRow<3, 1>(q, d->buffer, row, width, errs);
      else DitherRow<3, -1>(q, d->buffer, row, width, errs);
    } else {
      if (fromLeft) DitherRow<1, 1>(q, d->buffer, row, width, errs);
      else DitherRow<1, -1>(q, d->buffer, row, width, errs);
    }
  }
  ++d->rows;
}

// Prepares the destination: the output size, the picture and its buffers.
// False when the picture cannot be made.
bool jinitDest(j_decompress_ptr cinfo, Picture P, Dest d) {
  jpeg_calc_output_dimensions(cinfo);
  LONGINT w = LONGINT(cinfo->output_width), h = LONGINT(cinfo->output_height);
  if (!Converters::Fits(w, h)) {
    ErrMsg(Converters::tooLarge, sizeCode);
    return false;
  }
  Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
  if (P->depth == 0) return false;
  P->handle = &Handle;
  dots = static_cast<INTEGER*>(GC_MALLOC_ATOMIC(sizeof(INTEGER) * size_t(w)));
  d->P = P;
  d->buffer = NewBytes(size_t(w) * size_t(cinfo->output_components));
  d->rows = 0;
  return true;
}

// Refuses what the module does not decode; true when the file is refused.
bool Refused(j_decompress_ptr cinfo) {
  if (cinfo->progressive_mode) ErrMsg("progressive JPEG not supported", progressiveCode);
  else if (cinfo->arith_code) ErrMsg("arithmetic coding not supported", arithmeticCode);
  else if (cinfo->num_components != 1 && cinfo->num_components != 3)
    ErrMsg("only grey and colour JPEG files are supported", componentsCode);
  return err != 0;
}

// The decoder's settings; the quantising is the module's (Quantiser).
void Settings(j_decompress_ptr cinfo, INTEGER method, INTEGER scale) {
  cinfo->quantize_colors = FALSE;
  cinfo->out_color_space = cinfo->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  if (method == fastDCT) {
    cinfo->dct_method = JDCT_IFAST;
  } else if (method == scaled) {
    cinfo->scale_num = 1;
    cinfo->scale_denom = scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
  } else {
    cinfo->dct_method = JDCT_FLOAT;
  }
}

// The decoding itself. The library returns here through longjmp after an
// error, so nothing between setjmp and the library's calls has a destructor:
// the quantiser lives in the caller, the rows of errors on the collected heap.
void Run(j_decompress_ptr cinfo, Errors& e, Quantiser& q, Picture P, Dest d, INTEGER method,
         INTEGER scale, BOOLEAN dither) {
  if (setjmp(e.back) != 0) return;
  jpeg_read_header(cinfo, TRUE);
  if (Refused(cinfo)) return;
  Settings(cinfo, method, scale);
  if (!jinitDest(cinfo, P, d)) return;
  jpeg_start_decompress(cinfo);
  MakeQuantiser(q, cinfo->output_components);
  if (d->mode == ownColors) writeColorMap(q, d);
  else adjustColorMap(q, d);
  if (err != 0) return;
  for (int i = 0; i < 256; ++i) {
    q.out[i] = BYTE(d->mode == ownColors ? (firstColor + i) & 0xFF : d->colorMap[i]);
  }
  const LONGINT w = LONGINT(cinfo->output_width);
  const size_t errBytes = sizeof(int32_t) * size_t(w + 2) * size_t(q.nc);
  auto* errs = static_cast<int32_t*>(GC_MALLOC_ATOMIC(errBytes));
  std::memset(errs, 0, errBytes);
  JSAMPROW row = d->buffer;
  while (cinfo->output_scanline < cinfo->output_height) {
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    putPixelRows(d, q, w, dither, errs);
  }
  jpeg_finish_decompress(cinfo);
}

// A JPEG file begins with the start-of-image marker FF D8.
bool IsJpeg(Files::File f) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  CHAR a = 0, b = 0;
  Files::Read(R, a);
  Files::Read(R, b);
  return !R.eof && ORD(a) == 0xFF && ORD(b) == 0xD8;
}

LONGINT Load(Objects::FileMsg& M, Picture P) {
  Files::File f = Files::Base(M.R);
  if (f == nullptr || !IsJpeg(f)) return 0;  // another reader's file: nothing said
  Decode(f, P, fastDCT, 1, true, displayPalette);
  return err != 0 ? 0 : Files::Length(f);
}

}  // namespace

void Decode(Files::File F, Picture& P, INTEGER method, INTEGER scale, BOOLEAN dither,
            INTEGER colorMode) {
  err = 0;
  if (F == nullptr) return;
  jpeg_decompress_struct cinfo;
  Errors e;
  cinfo.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.output_message = NoMessage;
  e.pub.emit_message = NoWarning;
  jpeg_create_decompress(&cinfo);
  Source src{};
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInput;
  src.pub.skip_input_data = SkipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  Files::Set(src.R, F, 0);
  cinfo.src = &src.pub;
  Dest d = new DestDesc();
  d->mode = colorMode == ownColors ? ownColors : displayPalette;
  std::unique_ptr<Quantiser> q(new Quantiser());
  Run(&cinfo, e, *q, P, d, method, scale, dither);
  jpeg_destroy_decompress(&cinfo);
}

void ErrMsg(const char* msg, INTEGER code) {
  if (err != 0) {
    err = code;
    return;
  }
  if (const char* name = Converters::Refusing()) {
    Texts::WriteString(W, name);
    Texts::WriteString(W, ": ");
  }
  Texts::WriteString(W, "JPEG: ");
  Texts::WriteString(W, msg);
  Texts::WriteString(W, " (");
  Texts::WriteInt(W, code, 0);
  Texts::WriteString(W, ")");
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
  err = code == 0 ? INTEGER(-1) : code;
}

INTEGER Max3(INTEGER a, INTEGER b, INTEGER c) { return std::max({a, b, c}); }

void Pict() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return;
  INTEGER method = fastDCT, scale = 2, mode = ownColors;
  BOOLEAN dither = true;
  if (S.class_ == Texts::Char) {
    if (S.c != Tavlin::OptionChar) return;
    Texts::Scan(S);
    if (S.class_ != Texts::Name) return;
    for (const char* p = S.s; *p != 0; ++p) {
      switch (*p) {
        case 'I': case 'i': method = fastDCT; break;
        case 'F': case 'f': method = floatDCT; break;
        case 'S': case 's': method = scaled; break;
        case '2': scale = 2; break;
        case '4': scale = 4; break;
        case '8': scale = 8; break;
        case 'Y': case 'y': dither = true; break;
        case 'N': case 'n': dither = false; break;
        case 'C': case 'c': mode = ownColors; break;
        case 'O': case 'o': mode = displayPalette; break;
        default: break;
      }
    }
    Texts::Scan(S);
  }
  if (S.class_ != Texts::Name) return;
  char jpegName[64], pictName[64];
  COPY(S.s, jpegName);
  Texts::Scan(S);
  if (S.class_ != Texts::Name) return;
  COPY(S.s, pictName);
  Files::File f = Files::Old(jpegName);
  if (f == nullptr) return;
  Picture P = new Pictures::PictureDesc();
  Decode(f, P, method, scale, dither, mode);
  Files::Close(f);
  if (P->depth == 0) return;  // stopped before the picture was made
  if (!Converters::StorePicture(P, pictName)) {
    Texts::WriteString(W, "JPEG.Pict ");
    Texts::WriteString(W, pictName);
    Texts::WriteString(W, " failed");
    Texts::WriteLn(W);
    if (!Report::ToLog(W)) Texts::OpenWriter(W);
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Texts::Body();
  Tavlin::Body();
  Pictures::Body();
  err = 0;
  dots = nullptr;
  Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"InitPicture", &InitPicture}, {"NewPicture", &NewPicture}, {"Pict", &Pict}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace JPEG
