// B-tree files: any bytes opened as the tree whose header is at the start
// (either key class), searched, enumerated in full, changed by a few inserts
// and deletions and flushed; the keys found are drawn as a text. A tree that
// the file does not hold is refused; nothing may loop or read astray (keys
// out of order in a damaged page are enumerated as they stand).
#include <string>

#include "hypertext/BTrees.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

namespace {

std::string found;

void TakeLInt(LONGINT key, LONGINT org, BOOLEAN& cont) {
  if (found.size() < 4000) found += std::to_string(key) + " " + std::to_string(org) + "\n";
  cont = found.size() < 100000;
}

void TakeStr(const char* key, LONGINT org, BOOLEAN&) {
  if (found.size() < 4000) found += std::string(key) + " " + std::to_string(org) + "\n";
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = (BTrees::Body(), true);
  (void)up;
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider R;
  Files::Set(R, f, 0);
  Files::WriteBytes(R, data, LONGINT(size));
  BTrees::Tree T = BTrees::Old(f, 0);
  if (T == nullptr) return;
  found.clear();
  INTEGER res = 0;
  LONGINT org = 0;
  if (T->class_ == BTrees::LInt) {
    BTrees::EnumLInt(T, -2147483647 - 1, 2147483647, &TakeLInt);
    for (LONGINT k : {0, 1, 85, 1000}) BTrees::SearchLInt(T, k, org, res);
    for (LONGINT k = 0; k < 200; ++k) BTrees::InsertLInt(T, k * 7, k, res);
    for (LONGINT k = 0; k < 200; k += 3) BTrees::DeleteLInt(T, k * 7, res);
    LONGINT key = 0;
    BTrees::MinLIntKey(T, key, res);
    BTrees::MaxLIntKey(T, key, res);
  } else {
    BTrees::EnumStr(T, BTrees::MINStrKey, BTrees::MAXStrKey, &TakeStr);
    BTrees::SearchStr(T, "file:a", org, res);
    for (int k = 0; k < 100; ++k) BTrees::InsertStr(T, ("k" + std::to_string(k)).c_str(), k, res);
    for (int k = 0; k < 100; k += 2) BTrees::DeleteStr(T, ("k" + std::to_string(k)).c_str(), res);
    char key[64] = {};
    BTrees::MinStrKey(T, key, sizeof key, res);
    BTrees::MaxStrKey(T, key, sizeof key, res);
  }
  BTrees::Flush(T);
  HyperFuzz::Draw(HyperFuzz::TextOf(found));
}
