#include "pictures/JPEG.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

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

// ---- Colour quantisation

// The decoded rows mapped onto a colour cube of at most `desired` colours,
// as the JPEG library's one-pass quantiser maps them (the same colours, the
// same indices, the same Floyd-Steinberg error diffusion in a serpentine
// scan, component by component), the components of a pixel taken together
// in one pass over the row.
struct Quantizer : gc {
  int nc = 0, total = 0;
  int ncolors[3] = {};
  BYTE colormap[3][256] = {};    // each colour's value of each component
  BYTE colorindex[3][256] = {};  // each value's share of a colour's index
  int16_t* errors[3] = {};       // width + 2 each: the row below, one beyond either end
  bool odd = false;              // the next row goes from right to left
  // For a value with its errors, -256 to 511 at [v + 256]: its share of the
  // colour's index and what is left of it once that colour is taken, the
  // value held to the samples' range first.
  BYTE share[3][768] = {};
  int16_t rest[3][768] = {};

  // False where fewer than two levels of each component would be left.
  bool Init(int components, bool rgb, int desired, LONGINT width) {
    nc = components;
    int iroot = 1;
    for (;;) {
      ++iroot;
      long t = iroot;
      for (int i = 1; i < nc; ++i) t *= iroot;
      if (t > desired) break;
    }
    --iroot;
    if (iroot < 2) return false;
    total = 1;
    for (int i = 0; i < nc; ++i) ncolors[i] = iroot, total *= iroot;
    static const int rgbOrder[3] = {1, 0, 2};  // green, red, blue
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < nc; ++i) {
        const int j = rgb ? rgbOrder[i] : i;
        const long t = long(total) / ncolors[j] * (ncolors[j] + 1);
        if (t > desired) break;
        ++ncolors[j];
        total = int(t);
        changed = true;
      }
    }
    for (int i = 0, block = total; i < nc; ++i) {
      const int n = ncolors[i], dist = block / n, maxj = n - 1;
      for (int j = 0; j < n; ++j) {
        const BYTE val = BYTE((j * 255 + maxj / 2) / maxj);
        for (int at = j * dist; at < total; at += block)
          for (int k = 0; k < dist; ++k) colormap[i][at + k] = val;
      }
      // The largest input value that maps to level j.
      auto largest = [maxj](int j) { return ((2 * j + 1) * 255 + maxj) / (2 * maxj); };
      int val = 0, k = largest(0);
      for (int v = 0; v <= 255; ++v) {
        while (v > k) k = largest(++val);
        colorindex[i][v] = BYTE(val * dist);
      }
      block = dist;
    }
    for (int i = 0; i < nc; ++i)
      for (int v = -256; v < 512; ++v) {
        const int c = v < 0 ? 0 : v > 255 ? 255 : v, k = colorindex[i][c];
        share[i][v + 256] = BYTE(k);
        rest[i][v + 256] = int16_t(c - colormap[i][k]);
      }
    for (int i = 0; i < nc; ++i) {
      errors[i] = static_cast<int16_t*>(GC_MALLOC_ATOMIC(sizeof(int16_t) * size_t(width + 2)));
      if (errors[i] == nullptr) return false;
      std::memset(errors[i], 0, sizeof(int16_t) * size_t(width + 2));
    }
    odd = false;
    return true;
  }

  // The nearest colour of each pixel, without dithering.
  void Plain(const BYTE* in, BYTE* out, LONGINT width) const {
    for (LONGINT x = 0; x < width; ++x, in += nc) {
      int code = 0;
      for (int i = 0; i < nc; ++i) code += colorindex[i][in[i]];
      out[x] = BYTE(code);
    }
  }

  template <int NC>
  void DitherRow(const BYTE* in, BYTE* out, LONGINT width) {
    const int dir = odd ? -1 : 1;
    LONGINT x = odd ? width - 1 : 0;
    int16_t* e[NC];
    int cur[NC], below[NC], prev[NC];
    for (int i = 0; i < NC; ++i) {
      e[i] = errors[i] + (odd ? width + 1 : 0);  // the entry before the first column
      cur[i] = below[i] = prev[i] = 0;
    }
    for (LONGINT n = width; n > 0; --n, x += dir) {
      const BYTE* p = in + x * NC;
      int code = 0;
      for (int i = 0; i < NC; ++i) {
        // The value with the errors of the pixel before and of the row
        // above, held to the samples' range.
        // (from -256 to 510: the errors are at most sixteen times a sample)
        const int v = ((cur[i] + e[i][dir] + 8) >> 4) + p[i] + 256;
        code += share[i][v];
        int c = rest[i][v];
        // Seven sixteenths to the next pixel, three, five and one to the
        // row below behind, under and ahead of it.
        const int next = c, twice = c * 2;
        c += twice;
        e[i][0] = int16_t(prev[i] + c);
        c += twice;
        prev[i] = below[i] + c;
        below[i] = next;
        c += twice;
        cur[i] = c;
        e[i] += dir;
      }
      out[x] = BYTE(code);
    }
    for (int i = 0; i < NC; ++i) e[i][0] = int16_t(prev[i]);
    odd = !odd;
  }

  void Dither(const BYTE* in, BYTE* out, LONGINT width) {
    if (nc == 3) DitherRow<3>(in, out, width);
    else DitherRow<1>(in, out, width);
  }
};

// ---- Writing the rows

// The decoder's colours as picture entries from firstColor on.
void writeColorMap(const Quantizer& q, Dest d) {
  int n = q.total;
  if (n > maxColors) {
    ErrMsg("too many colors", colorsCode);
    return;
  }
  bool grey = q.nc == 1;
  for (int i = 0; i < n; ++i) {
    int r = q.colormap[0][i];
    int g = grey ? r : q.colormap[1][i], b = grey ? r : q.colormap[2][i];
    Pictures::SetColor(d->P, INTEGER(firstColor + i), INTEGER(r), INTEGER(g), INTEGER(b));
  }
  for (int i = firstColor + n; i < 256; ++i) Pictures::SetColor(d->P, INTEGER(i), 0, 0, 0);
}

// The decoder's colours mapped onto the display palette.
void adjustColorMap(const Quantizer& q, Dest d) {
  Converters::Palette pal;
  pal.Load();
  bool grey = q.nc == 1;
  for (int i = 0; i < 256; ++i) d->colorMap[i] = 0;
  for (int i = 0; i < q.total && i < 256; ++i) {
    int r = q.colormap[0][i];
    int g = grey ? r : q.colormap[1][i], b = grey ? r : q.colormap[2][i];
    d->colorMap[i] = pal.Nearest(r, g, b);
  }
}

// The row of decoder colours in d->buffer as the picture's next row from the
// top, each colour its picture entry.
void putPixelRows(Dest d, const BYTE (&entry)[256], LONGINT width) {
  Picture P = d->P;
  LONGINT y = P->height - 1 - d->rows;
  if (y >= 0 && width <= P->width) {
    BYTE* row = Converters::Row(P, y);
    for (LONGINT x = 0; x < width; ++x) row[x] = entry[d->buffer[x]];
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
  d->buffer = NewBytes(size_t(w));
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

// The library decodes to colour samples; the rows are quantised here.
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
// error, so nothing between setjmp and the library's calls has a destructor.
void Run(j_decompress_ptr cinfo, Errors& e, Source& src, Picture P, Dest d, INTEGER method,
         INTEGER scale, BOOLEAN dither) {
  if (setjmp(e.back) != 0) return;
  jpeg_read_header(cinfo, TRUE);
  if (Refused(cinfo)) return;
  Settings(cinfo, method, scale);
  if (!jinitDest(cinfo, P, d)) return;
  (void)src;
  jpeg_start_decompress(cinfo);
  const LONGINT width = LONGINT(cinfo->output_width);
  auto* q = new Quantizer();
  if (!q->Init(cinfo->output_components, cinfo->out_color_space == JCS_RGB, maxColors, width)) {
    ErrMsg("too many colors", colorsCode);
    return;
  }
  if (d->mode == ownColors) writeColorMap(*q, d);
  else adjustColorMap(*q, d);
  if (err != 0) return;
  BYTE entry[256];
  for (int i = 0; i < 256; ++i) entry[i] = BYTE(d->mode == ownColors ? i + firstColor : d->colorMap[i]);
  JSAMPROW row = NewBytes(size_t(width) * size_t(cinfo->output_components));
  while (cinfo->output_scanline < cinfo->output_height) {
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    if (dither) q->Dither(row, d->buffer, width);
    else q->Plain(row, d->buffer, width);
    putPixelRows(d, entry, width);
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
  Run(&cinfo, e, src, P, d, method, scale, dither);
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
