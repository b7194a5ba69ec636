#include "pictures/JPEG.hpp"

#include <csetjmp>
#include <cstdio>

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

// ---- Writing the rows

// The decoder's colours as picture entries from firstColor on.
void writeColorMap(j_decompress_ptr cinfo, Dest d) {
  int n = cinfo->actual_number_of_colors;
  if (n > maxColors) {
    ErrMsg("too many colors", colorsCode);
    return;
  }
  bool grey = cinfo->out_color_components == 1;
  for (int i = 0; i < n; ++i) {
    int r = cinfo->colormap[0][i];
    int g = grey ? r : cinfo->colormap[1][i], b = grey ? r : cinfo->colormap[2][i];
    Pictures::SetColor(d->P, INTEGER(firstColor + i), INTEGER(r), INTEGER(g), INTEGER(b));
  }
  for (int i = firstColor + n; i < 256; ++i) Pictures::SetColor(d->P, INTEGER(i), 0, 0, 0);
}

// The decoder's colours mapped onto the display palette.
void adjustColorMap(j_decompress_ptr cinfo, Dest d) {
  Converters::Palette pal;
  pal.Load();
  bool grey = cinfo->out_color_components == 1;
  for (int i = 0; i < 256; ++i) d->colorMap[i] = 0;
  for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i) {
    int r = cinfo->colormap[0][i];
    int g = grey ? r : cinfo->colormap[1][i], b = grey ? r : cinfo->colormap[2][i];
    d->colorMap[i] = pal.Nearest(r, g, b);
  }
}

void putPixelRows(Dest d, LONGINT width) {
  Picture P = d->P;
  LONGINT y = P->height - 1 - d->rows;
  for (LONGINT x = 0; x < width; ++x) {
    int s = d->buffer[x];
    dots[x] = d->mode == ownColors ? INTEGER(s + firstColor) : d->colorMap[s];
  }
  if (y >= 0) Pictures::PutLine(P, dots, 0, INTEGER(y), INTEGER(width));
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

void Settings(j_decompress_ptr cinfo, INTEGER method, INTEGER scale, BOOLEAN dither) {
  cinfo->quantize_colors = TRUE;
  cinfo->two_pass_quantize = FALSE;
  cinfo->desired_number_of_colors = maxColors;
  cinfo->dither_mode = dither ? JDITHER_FS : JDITHER_NONE;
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
  Settings(cinfo, method, scale, dither);
  if (!jinitDest(cinfo, P, d)) return;
  (void)src;
  jpeg_start_decompress(cinfo);
  if (d->mode == ownColors) writeColorMap(cinfo, d);
  else adjustColorMap(cinfo, d);
  if (err != 0) return;
  JSAMPROW row = d->buffer;
  while (cinfo->output_scanline < cinfo->output_height) {
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    putPixelRows(d, LONGINT(cinfo->output_width));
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
