#include "kernel/Displays.hpp"

#include "kernel/QyxPal.hpp"

namespace Displays {

Display main;
BYTE* buf;

namespace {

bool done;

void Update(LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (QyxPal::update != nullptr) QyxPal::update(x, y, w, h);
}

void MakeBuf() {
  if (buf == nullptr) buf = NewBytes(BufSize);
}

// True when bytes [ofs, ofs + n) lie inside an array of len bytes.
bool Inside(int64_t ofs, int64_t n, int64_t len) { return ofs >= 0 && ofs + n <= len; }

inline int MaskBit(const BYTE* mask, LONGINT maskLen, int64_t bit) {
  if (bit < 0) return 0;
  int64_t byte = bit >> 3;
  if (byte >= maskLen) return 0;
  return (mask[byte] >> (bit & 7)) & 1;
}

}  // namespace

uint32_t DisplayDesc::PixelValue(LONGINT col) {
  uint32_t c = uint32_t(col) & 0xFFFFFFu;
  uint32_t v;
  switch (format) {
    case 1: v = uint32_t(ColorToIndex(col)) & 0xFFu; break;
    case 2: v = ((c >> 19) & 31u) << 11 | ((c >> 10) & 63u) << 5 | ((c >> 3) & 31u); break;
    default: v = c; break;
  }
  if ((col & invertBit) != 0 && v == 0) v = 0xFFFFFFFFu;
  return v;
}

void DisplayDesc::Transfer(BYTE* b, LONGINT bLen, LONGINT ofs, LONGINT stride, LONGINT x,
                           LONGINT y, LONGINT w, LONGINT h, LONGINT op) {
  if (w <= 0 || (op != 0 && op != 1)) return;
  ASSERT(fb != nullptr);
  int64_t rowBytes = int64_t(w) * format;
  if (h > 0) {
    int64_t fbFirst = (int64_t(y) * width + x) * format;
    int64_t fbLast = (int64_t(y + h - 1) * width + x) * format;
    int64_t bFirst = ofs, bLast = ofs + int64_t(h - 1) * stride;
    ASSERT(x >= 0 && Inside(fbFirst, rowBytes, fbLen) && Inside(fbLast, rowBytes, fbLen));
    ASSERT(b != nullptr && Inside(bFirst, rowBytes, bLen) && Inside(bLast, rowBytes, bLen));
    for (LONGINT i = 0; i < h; ++i) {
      BYTE* f = fb + fbFirst + int64_t(i) * bpl;
      BYTE* p = b + bFirst + int64_t(i) * stride;
      if (op == 0) std::memmove(p, f, size_t(rowBytes));
      else std::memmove(f, p, size_t(rowBytes));
    }
  }
  if (op == 1) Update(x, y, w, h);
}

void DisplayDesc::Fill(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (w <= 0 || h <= 0 || col < 0) return;
  MakeBuf();
  uint32_t v = PixelValue(col);
  bool invert = (col & invertBit) != 0;
  LONGINT rowBytes = format * w;
  LONGINT strip = (BufSize - 3) / rowBytes;
  ASSERT(strip > 0);
  if (!invert) {
    // One row of the colour is enough: every row of the rectangle is the same.
    uint32_t word;
    LONGINT step = 4;
    switch (format) {
      case 1: word = (v & 0xFFu) * 0x01010101u; break;
      case 2: word = (v & 0xFFFFu) | (v & 0xFFFFu) << 16; break;
      case 3: word = v; step = 3; break;
      default: word = v; break;
    }
    LONGINT last = (rowBytes - 1) / step * step;
    for (LONGINT i = 0; i <= last; i += step) std::memcpy(buf + i, &word, 4);
  }
  LONGINT n = h < strip ? h : strip;
  if (!invert) {
    // Strip by strip as the buffer would hold them, each row from the one row.
    do {
      Transfer(buf, BufSize, 0, 0, x, y, w, n, 1);
      y += n;
      h -= n;
      if (h < n) n = h;
    } while (h > 0);
    return;
  }
  do {
    Transfer(buf, BufSize, 0, rowBytes, x, y, w, n, 0);
    LONGINT bytes = rowBytes * n;
    if (format == 4) {
      for (LONGINT i = 0; i < bytes; i += 4) {
        uint32_t p;
        std::memcpy(&p, buf + i, 4);
        p ^= v;
        std::memcpy(buf + i, &p, 4);
      }
    } else {
      for (LONGINT i = 0; i < bytes; i += format) StorePixel(buf + i, LoadPixel(buf + i, format) ^ v, format);
    }
    Transfer(buf, BufSize, 0, rowBytes, x, y, w, n, 1);
    y += n;
    h -= n;
    if (h < n) n = h;
  } while (h > 0);
}

void DisplayDesc::Dot(LONGINT col, LONGINT x, LONGINT y) {
  if (col < 0) return;
  BYTE pix[4] = {0, 0, 0, 0};
  uint32_t v = PixelValue(col);
  if ((col & invertBit) != 0) {
    Transfer(pix, 4, 0, 0, x, y, 1, 1, 0);
    v ^= LoadPixel(pix, format);
  }
  StorePixel(pix, v, format);
  Transfer(pix, 4, 0, 0, x, y, 1, 1, 1);
}

void DisplayDesc::Mask(const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride, LONGINT fg,
                       LONGINT bg, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (w < 1 || h < 1) return;
  if (fg < 0 && bg < 0) return;
  ASSERT(fb != nullptr);
  ASSERT(x >= 0 && y >= 0 && int64_t(x) + w <= width && int64_t(y) + h <= height + offscreen);
  ASSERT(int64_t(y + h) * bpl <= fbLen);
  const uint32_t fv = fg >= 0 ? PixelValue(fg) : 0, bv = bg >= 0 ? PixelValue(bg) : 0;
  const bool fx = fg >= 0 && (fg & invertBit) != 0, bx = bg >= 0 && (bg & invertBit) != 0;
  for (LONGINT i = 0; i < h; ++i) {
    const int64_t bit = int64_t(ofs) + int64_t(i) * 8 * stride;
    // Rows that lie wholly inside the mask skip the per-bit range test.
    const bool inside = bit >= 0 && ((bit + w - 1) >> 3) < maskLen;
    BYTE* row = fb + int64_t(y + i) * bpl + int64_t(x) * format;
    for (LONGINT j = 0; j < w; ++j, row += format) {
      const int64_t b = bit + j;
      const bool set = inside ? ((mask[b >> 3] >> (b & 7)) & 1) != 0 : MaskBit(mask, maskLen, b) != 0;
      if (set ? fg < 0 : bg < 0) continue;
      uint32_t v = set ? fv : bv;
      if (format == 4) {
        if (set ? fx : bx) v ^= LoadPixel(row, 4);
        StorePixel(row, v, 4);
      } else {
        if (set ? fx : bx) v ^= LoadPixel(row, format);
        StorePixel(row, v, format);
      }
    }
  }
  // One changed rectangle for the whole mask: the host joins them anyway.
  Update(x, y, w, h);
}

void DisplayDesc::Copy(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy) {
  if (w <= 0 || h <= 0) return;
  MakeBuf();
  LONGINT rowBytes = w * format;
  LONGINT strip = BufSize / rowBytes;
  ASSERT(strip > 0);
  if (sy < dy && h > strip) {
    // Bottom strip first, so that rows not yet read are never overwritten.
    LONGINT rest = h;
    while (rest > 0) {
      LONGINT n = rest < strip ? rest : strip;
      LONGINT top = sy + rest - n;
      Transfer(buf, BufSize, 0, rowBytes, sx, top, w, n, 0);
      Transfer(buf, BufSize, 0, rowBytes, dx, top + (dy - sy), w, n, 1);
      rest -= n;
    }
  } else {
    LONGINT done = 0;
    while (done < h) {
      LONGINT n = h - done < strip ? h - done : strip;
      Transfer(buf, BufSize, 0, rowBytes, sx, sy + done, w, n, 0);
      Transfer(buf, BufSize, 0, rowBytes, dx, dy + done, w, n, 1);
      done += n;
    }
  }
}

LONGINT DisplayDesc::ColorToIndex(LONGINT col) {
  uint32_t c = uint32_t(col);
  return LONGINT(((c >> 21) & 7u) << 5 | ((c >> 13) & 7u) << 2 | ((c >> 6) & 3u));
}

LONGINT DisplayDesc::IndexToColor(LONGINT index) {
  uint32_t i = uint32_t(index);
  return LONGINT(((i >> 5) & 7u) << 21 | ((i >> 2) & 7u) << 13 | (i & 3u) << 6);
}

void DisplayDesc::InitFrameBuffer(BYTE* b, LONGINT len) {
  ASSERT(b != nullptr && int64_t(len) >= int64_t(width) * (height + offscreen) * format);
  fb = b;
  fbLen = len;
  bpl = format * width;
}

void Move(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
          LONGINT dstOfs, LONGINT n) {
  if (n <= 0) return;
  ASSERT(dstOfs >= 0 && int64_t(dstOfs) + n <= dstLen);
  // Bytes before the start or beyond the end of src read as 0.
  int64_t lo = srcOfs < 0 ? -int64_t(srcOfs) : 0;
  if (lo > n) lo = n;
  int64_t hi = int64_t(srcLen) - srcOfs;
  if (hi > n) hi = n;
  if (hi < lo) hi = lo;
  if (lo > 0) std::memset(dst + dstOfs, 0, size_t(lo));
  if (hi > lo) std::memmove(dst + dstOfs + lo, src + srcOfs + lo, size_t(hi - lo));
  if (n > hi) std::memset(dst + dstOfs + hi, 0, size_t(n - hi));
}

void Move2(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n) {
  if (n <= 0) return;
  ASSERT(srcOfs >= 0 && int64_t(srcOfs) + n <= srcLen);
  ASSERT(dstOfs >= 0 && int64_t(dstOfs) + n <= dstLen);
  std::memmove(dst + dstOfs, src + srcOfs, size_t(n));
}

void Move3(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n) {
  Move2(src, srcLen, srcOfs, dst, dstLen, dstOfs, n);
}

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
  buf = nullptr;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Displays
