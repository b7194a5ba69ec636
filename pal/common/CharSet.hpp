// The system's character set beyond ASCII: the accented letters 80X to 96X,
// each the Latin-1 letter (and Unicode code point) given in the table. The
// window layer maps typed letters to these codes, Strings converts to and
// from Latin-1 with them, and the font generator draws them.
#pragma once

namespace CharSet {

constexpr int firstAccented = 0x80;
constexpr int accentedCount = 23;
constexpr int lastAccented = firstAccented + accentedCount - 1;  // 96X

// The Latin-1 code of accented letter firstAccented + i.
constexpr unsigned char accentedLatin1[accentedCount] = {
    0xC4 /* Ä */, 0xD6 /* Ö */, 0xDC /* Ü */, 0xE4 /* ä */, 0xF6 /* ö */, 0xFC /* ü */,
    0xE2 /* â */, 0xEA /* ê */, 0xEE /* î */, 0xF4 /* ô */, 0xFB /* û */, 0xE0 /* à */,
    0xE8 /* è */, 0xEC /* ì */, 0xF2 /* ò */, 0xF9 /* ù */, 0xE9 /* é */, 0xEB /* ë */,
    0xEF /* ï */, 0xE7 /* ç */, 0xE1 /* á */, 0xF1 /* ñ */, 0xDF /* ß */};

constexpr bool IsAccented(int code) { return code >= firstAccented && code <= lastAccented; }

// The Unicode code point of an accented letter of the set.
constexpr unsigned Unicode(int code) { return accentedLatin1[code - firstAccented]; }

// The code in the set of a Latin-1 letter (or code point), or -1 when the set
// has no such letter.
constexpr int FromLatin1(unsigned cp) {
  for (int i = 0; i < accentedCount; ++i) {
    if (accentedLatin1[i] == cp) return firstAccented + i;
  }
  return -1;
}

}  // namespace CharSet
