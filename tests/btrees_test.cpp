// B-tree files: the stored layout of headers and pages byte for byte (the
// split of a full root, the collapse of the root and the free list that takes
// the freed slot back), random operation sequences of both key classes
// against a std::map, enumeration bounds, empty trees, reopening with Old and
// the refusal of files that do not hold the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hypertext/BTrees.hpp"
#include "kernel/Files.hpp"
#include "tests/TestSupport.hpp"

namespace {

class BTreesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    BTrees::Body();
    F = Files::New("");
  }

  // The little-endian number of n bytes at pos.
  LONGINT Num(LONGINT pos, int n) {
    Files::Rider R;
    Files::Set(R, F, pos);
    uint32_t x = 0;
    for (int i = 0; i < n; ++i) {
      CHAR c = 0;
      Files::Read(R, c);
      x |= uint32_t(ORD(c)) << (8 * i);
    }
    return LONGINT(x);
  }
  LONGINT Int(LONGINT pos) { return Num(pos, 4); }
  INTEGER Short(LONGINT pos) { return INTEGER(Num(pos, 2)); }
  int Byte(LONGINT pos) { return int(Num(pos, 1)); }
  // The keys of the LONGINT page slot at pos, checking its frame.
  std::vector<LONGINT> PageKeys(LONGINT pos) {
    EXPECT_EQ(Int(pos), pos);
    EXPECT_EQ(Byte(pos + 6), 0);
    std::vector<LONGINT> keys;
    for (int i = 0; i < Short(pos + 4); ++i) keys.push_back(Int(pos + 11 + 12 * i));
    return keys;
  }
  static std::vector<LONGINT> Range(LONGINT a, LONGINT b) {
    std::vector<LONGINT> v;
    for (LONGINT k = a; k <= b; ++k) v.push_back(k);
    return v;
  }

  Files::File F = nullptr;
};

constexpr LONGINT root = BTrees::HeaderSize;
constexpr LONGINT slot1 = root + BTrees::PageSize, slot2 = slot1 + BTrees::PageSize;

TEST_F(BTreesTest, ANewTreeWritesItsHeaderAndAnEmptyRootSlot) {
  BTrees::Tree T = BTrees::NewStr(F, 0, 100);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->size, 4);
  EXPECT_EQ(Files::Length(F), BTrees::HeaderSize + BTrees::PageSize);
  BTrees::Flush(T);
  EXPECT_EQ(Short(0), 2425);
  EXPECT_EQ(Short(2), BTrees::Str);
  EXPECT_EQ(Short(4), 4);
  EXPECT_EQ(Int(6), -1);
  EXPECT_EQ(Int(root), root);
  EXPECT_EQ(Short(root + 4), 0);
  EXPECT_EQ(Int(root + 7), -1);
  // The cache grows with the keys expected.
  EXPECT_EQ(BTrees::NewLInt(Files::New(""), 0, 1000)->size, 6);
  EXPECT_EQ(BTrees::NewStr(Files::New(""), 0, 1000)->size, 36);
}

TEST_F(BTreesTest, TheRootSplitsOnThe169thKeyAndKeepsItsPosition) {
  BTrees::Tree T = BTrees::NewLInt(F, 0, 100);
  INTEGER res = 0;
  for (LONGINT k = 1; k <= 168; ++k) BTrees::InsertLInt(T, k, 1000 + k, res);
  EXPECT_EQ(Files::Length(F), slot1);
  BTrees::InsertLInt(T, 169, 1169, res);
  EXPECT_EQ(res, BTrees::done);
  BTrees::Flush(T);
  ASSERT_EQ(Files::Length(F), slot2 + BTrees::PageSize);
  // The root holds 85 with the old contents moved to the second new slot on
  // its left and the split-off page (the first new slot) on its right.
  EXPECT_EQ(PageKeys(root), std::vector<LONGINT>{85});
  EXPECT_EQ(Int(root + 7), slot2);
  EXPECT_EQ(Int(root + 11 + 4), 1085);
  EXPECT_EQ(Int(root + 11 + 8), slot1);
  EXPECT_EQ(PageKeys(slot2), Range(1, 84));
  EXPECT_EQ(PageKeys(slot1), Range(86, 169));
  EXPECT_EQ(Int(slot1 + 7), -1);
  EXPECT_EQ(Int(slot1 + 11 + 12 * 83 + 4), 1169);
  LONGINT org = 0;
  BTrees::SearchLInt(T, 85, org, res);
  EXPECT_EQ(org, 1085);
}

TEST_F(BTreesTest, TheRootCollapsesAndTheNextSlotReusesTheFreedOne) {
  BTrees::Tree T = BTrees::NewLInt(F, 0, 100);
  INTEGER res = 0;
  for (LONGINT k = 1; k <= 169; ++k) BTrees::InsertLInt(T, k, k, res);
  // Deleting from the right page makes it short: it merges with the left one
  // and the root's only entry moves down; the merged page takes the root
  // position and its slot goes on the free list.
  BTrees::DeleteLInt(T, 169, res);
  EXPECT_EQ(res, BTrees::done);
  BTrees::Flush(T);
  EXPECT_EQ(PageKeys(root), Range(1, 168));
  EXPECT_EQ(Int(root + 7), -1);
  EXPECT_EQ(Int(6), slot2);       // header: free list head
  EXPECT_EQ(Int(slot2), -1);      // freed slot: next free slot
  EXPECT_EQ(Byte(slot2 + 6), 1);  // discard
  const LONGINT len = Files::Length(F);
  BTrees::InsertLInt(T, 500, 5, res);
  BTrees::Flush(T);
  // The split-off page takes the freed slot; the old root's contents, moved
  // out of the root next, go to a slot appended at the end.
  EXPECT_EQ(Files::Length(F), len + BTrees::PageSize);
  std::vector<LONGINT> right = Range(86, 168);
  right.push_back(500);
  EXPECT_EQ(PageKeys(slot2), right);
  EXPECT_EQ(PageKeys(len), Range(1, 84));
  EXPECT_EQ(Int(6), -1);
  LONGINT org = 0;
  for (LONGINT k : {1L, 84L, 85L, 168L, 500L}) {
    BTrees::SearchLInt(T, k, org, res);
    EXPECT_EQ(res, BTrees::done) << k;
  }
}

// Random sequences of inserts, replacements and deletions of both key
// classes agree with a map, also after flushing and opening the tree again.
template <typename Key>
void RandomAgainstMap(Files::File F, bool strings, unsigned seed) {
  std::mt19937 rnd(seed);
  BTrees::Tree T = strings ? BTrees::NewStr(F, 0, 50) : BTrees::NewLInt(F, 0, 50);
  std::map<Key, LONGINT> model;
  auto key = [&](int n) {
    if constexpr (std::is_same_v<Key, std::string>) {
      std::string s = "k" + std::to_string(n);
      if (n % 7 == 0) s += std::string(70, 'x');  // cut to 63 characters
      return s.substr(0, 63);
    } else {
      return LONGINT(n * 3 - 1500);
    }
  };
  auto insert = [&](const Key& k, LONGINT v, INTEGER& res) {
    if constexpr (std::is_same_v<Key, std::string>) BTrees::InsertStr(T, k.c_str(), v, res);
    else BTrees::InsertLInt(T, k, v, res);
  };
  auto erase = [&](const Key& k, INTEGER& res) {
    if constexpr (std::is_same_v<Key, std::string>) BTrees::DeleteStr(T, k.c_str(), res);
    else BTrees::DeleteLInt(T, k, res);
  };
  auto search = [&](const Key& k, LONGINT& org, INTEGER& res) {
    if constexpr (std::is_same_v<Key, std::string>) BTrees::SearchStr(T, k.c_str(), org, res);
    else BTrees::SearchLInt(T, k, org, res);
  };
  for (int step = 0; step < 6000; ++step) {
    Key k = key(int(rnd() % 1200));
    INTEGER res = -1;
    if (rnd() % 3 != 0) {
      LONGINT v = LONGINT(rnd() % 100000);
      insert(k, v, res);
      ASSERT_EQ(res, model.count(k) ? BTrees::replaced : BTrees::done) << step;
      model[k] = v;
    } else {
      erase(k, res);
      ASSERT_EQ(res, model.erase(k) ? BTrees::done : BTrees::notFound) << step;
    }
    if (step == 3000) {
      BTrees::Flush(T);
      T = BTrees::Old(F, 0);
      ASSERT_NE(T, nullptr);
    }
  }
  BTrees::Flush(T);
  T = BTrees::Old(F, 0);
  ASSERT_FALSE(T->broken);
  for (int n = 0; n < 1200; ++n) {
    Key k = key(n);
    LONGINT org = 0;
    INTEGER res = 0;
    search(k, org, res);
    auto it = model.find(k);
    ASSERT_EQ(res, it != model.end() ? BTrees::done : BTrees::notFound) << n;
    if (it != model.end()) {
      ASSERT_EQ(org, it->second);
    }
  }
}

TEST_F(BTreesTest, RandomOperationsAgreeWithAMap) {
  RandomAgainstMap<LONGINT>(F, false, 7);
  RandomAgainstMap<std::string>(Files::New(""), true, 11);
}

// The FNV-1a digest of a file's bytes.
uint64_t Digest(Files::File F) {
  std::vector<BYTE> bytes(size_t(Files::Length(F)));
  Files::Rider R;
  Files::Set(R, F, 0);
  Files::ReadBytes(R, bytes.data(), LONGINT(bytes.size()));
  uint64_t h = 14695981039346656037ull;
  for (BYTE b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A page read again after it left the cache is taken from memory, not from
// its slot: the writes to the file stay what they were, down to the bytes a
// shrunken page leaves behind in its slot. Two trees share the file; they
// grow, shrink to nothing (the roots collapse, freed slots are taken again)
// and grow again, with searches between.
TEST_F(BTreesTest, TheFileAfterManyOperationsIsTheSameByteForByte) {
  std::mt19937 rnd(5);
  BTrees::Tree S = BTrees::NewStr(F, 0, 50);
  BTrees::Tree L = BTrees::NewLInt(F, Files::Length(F), 50);
  auto name = [](unsigned n) { return "http://host/" + std::to_string(n * 2654435761u % 100000) + ".html"; };
  std::map<unsigned, LONGINT> model;
  auto step = [&](unsigned k, bool insert) {
    INTEGER res = 0;
    LONGINT org = 0;
    if (insert) {
      BTrees::InsertStr(S, name(k).c_str(), LONGINT(k), res);
      BTrees::InsertLInt(L, LONGINT(k), LONGINT(k) * 7, res);
      model[k] = LONGINT(k);
    } else {
      BTrees::DeleteStr(S, name(k).c_str(), res);
      BTrees::DeleteLInt(L, LONGINT(k), res);
      model.erase(k);
    }
    unsigned probe = unsigned(rnd() % 3000);
    BTrees::SearchStr(S, name(probe).c_str(), org, res);
    ASSERT_EQ(res, model.count(probe) ? BTrees::done : BTrees::notFound);
    BTrees::SearchLInt(L, LONGINT(probe), org, res);
    ASSERT_EQ(res, model.count(probe) ? BTrees::done : BTrees::notFound);
  };
  for (int i = 0; i < 6000; ++i) step(unsigned(rnd() % 3000), rnd() % 3 != 0);
  std::vector<unsigned> keys;
  for (const auto& [k, v] : model) keys.push_back(k);
  std::shuffle(keys.begin(), keys.end(), rnd);
  for (unsigned k : keys) step(k, false);
  for (int i = 0; i < 800; ++i) step(unsigned(rnd() % 3000), true);
  BTrees::Flush(S);
  BTrees::Flush(L);
  EXPECT_EQ(Files::Length(F), 340556);
  EXPECT_EQ(Digest(F), 7581762019528340181ull);
}

// Thousands of pages, each written and taken back from memory many times
// over: the file is still the one the writes one by one leave.
TEST_F(BTreesTest, TheFileIsTheSameWhenMoreSlotsAreWrittenThanWait) {
  BTrees::Tree S = BTrees::NewStr(F, 0, 50);
  INTEGER res = 0;
  for (unsigned i = 0; i < 170000; ++i) {
    const std::string key = "http://host/" + std::to_string(uint64_t(i) * 2654435761u % 1000003) + ".html";
    BTrees::InsertStr(S, key.c_str(), LONGINT(i), res);
    ASSERT_EQ(res, BTrees::done);
  }
  BTrees::Flush(S);
  EXPECT_EQ(Files::Length(F), 17718017);
  EXPECT_EQ(Digest(F), 12544404819149852340ull);
}

// Thousands of kept records and waiting slots, most of them let go again
// while the tree shrinks (freed slots written at once, then taken again) and
// grows: the file is still the one the writes one by one leave.
TEST_F(BTreesTest, TheFileIsTheSameWhenALargeTreeShrinksAndGrowsAgain) {
  std::mt19937 rnd(9);
  BTrees::Tree S = BTrees::NewStr(F, 0, 100);
  auto name = [](unsigned n) { return "file:Docs/" + std::to_string(n * 7919u % 40000) + "/p.html"; };
  std::vector<unsigned> keys(40000);
  for (unsigned i = 0; i < keys.size(); ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), rnd);
  INTEGER res = 0;
  LONGINT org = 0;
  for (unsigned k : keys) BTrees::InsertStr(S, name(k).c_str(), LONGINT(k), res);
  std::shuffle(keys.begin(), keys.end(), rnd);
  for (size_t i = 0; i < 30000; ++i) {
    BTrees::DeleteStr(S, name(keys[i]).c_str(), res);
    ASSERT_EQ(res, BTrees::done);
    BTrees::SearchStr(S, name(keys[(i * 13) % keys.size()]).c_str(), org, res);
  }
  for (size_t i = 0; i < 20000; ++i) BTrees::InsertStr(S, name(keys[i]).c_str(), LONGINT(i), res);
  BTrees::Flush(S);
  EXPECT_EQ(Files::Length(F), 6158036);
  EXPECT_EQ(Digest(F), 17934352681034041681ull);
}

std::vector<LONGINT> seen;
void Collect(LONGINT key, LONGINT, BOOLEAN& cont) {
  seen.push_back(key);
  cont = seen.size() < 500;
}
std::vector<std::string> seenStr;
void CollectStr(const char* key, LONGINT, BOOLEAN&) { seenStr.push_back(key); }

TEST_F(BTreesTest, EnumerationVisitsTheKeysInRangeInOrder) {
  BTrees::Tree T = BTrees::NewLInt(F, 0, 100);
  INTEGER res = 0;
  for (LONGINT k = 2000; k >= 2; k -= 2) BTrees::InsertLInt(T, k, k, res);
  struct Case {
    LONGINT min, max;
    std::vector<LONGINT> want;
  };
  const Case cases[] = {
      {10, 20, {10, 12, 14, 16, 18, 20}},
      {11, 19, {12, 14, 16, 18}},
      {900, 900, {900}},
      {901, 901, {}},
      {30, 20, {}},
      {-5, 4, {2, 4}},
      {1999, 5000, {2000}},
  };
  for (const Case& c : cases) {
    seen.clear();
    BTrees::EnumLInt(T, c.min, c.max, &Collect);
    EXPECT_EQ(seen, c.want) << c.min << ".." << c.max;
  }
  // The enumerator ends the walk.
  seen.clear();
  BTrees::EnumLInt(T, 0, 100000, &Collect);
  ASSERT_EQ(seen.size(), 500u);
  EXPECT_EQ(seen.front(), 2);
  EXPECT_EQ(seen.back(), 1000);

  BTrees::Tree S = BTrees::NewStr(Files::New(""), 0, 10);
  for (const char* k : {"b", "ab", "a", "c", "\xFF", "abc"}) BTrees::InsertStr(S, k, 1, res);
  seenStr.clear();
  BTrees::EnumStr(S, BTrees::MINStrKey, BTrees::MAXStrKey, &CollectStr);
  EXPECT_EQ(seenStr, (std::vector<std::string>{"a", "ab", "abc", "b", "c", "\xFF"}));
}

TEST_F(BTreesTest, EmptyTreesAndAbsentKeys) {
  BTrees::Tree T = BTrees::NewLInt(F, 0, 10);
  LONGINT org = 0, key = 0;
  INTEGER res = 0;
  BTrees::SearchLInt(T, 5, org, res);
  EXPECT_EQ(org, -1);
  EXPECT_EQ(res, BTrees::notFound);
  BTrees::MinLIntKey(T, key, res);
  EXPECT_EQ(key, 2147483647);
  EXPECT_EQ(res, BTrees::notFound);
  BTrees::MaxLIntKey(T, key, res);
  EXPECT_EQ(key, -2147483647 - 1);
  EXPECT_EQ(res, BTrees::notFound);
  BTrees::DeleteLInt(T, 5, res);
  EXPECT_EQ(res, BTrees::notFound);
  seen.clear();
  BTrees::EnumLInt(T, -100, 100, &Collect);
  EXPECT_TRUE(seen.empty());

  BTrees::Tree S = BTrees::NewStr(Files::New(""), 0, 10);
  char k[64] = "unchanged";
  BTrees::MinStrKey(S, k, sizeof k, res);
  EXPECT_STREQ(k, "unchanged");
  EXPECT_EQ(res, BTrees::notFound);
  BTrees::MaxStrKey(S, k, sizeof k, res);
  EXPECT_STREQ(k, "unchanged");
  // A key of 63 characters is kept whole; a longer one is cut to it.
  const std::string long63(63, 'q');
  BTrees::InsertStr(S, (long63 + "tail").c_str(), 77, res);
  BTrees::SearchStr(S, long63.c_str(), org, res);
  EXPECT_EQ(org, 77);
  BTrees::MaxStrKey(S, k, sizeof k, res);
  EXPECT_EQ(std::string(k), long63);
}

TEST_F(BTreesTest, TreesAtAnyPositionShareAFileAndAreFoundAgain) {
  Files::Rider R;
  Files::Set(R, F, 0);
  Files::WriteString(R, "prefix");
  BTrees::Tree A = BTrees::NewStr(F, Files::Length(F), 100);
  BTrees::Tree B = BTrees::NewLInt(F, Files::Length(F), 100);
  INTEGER res = 0;
  for (int i = 0; i < 300; ++i) {
    BTrees::InsertStr(A, ("url" + std::to_string(i)).c_str(), i, res);
    BTrees::InsertLInt(B, i, 10 * i, res);
  }
  BTrees::Flush(A);
  BTrees::Flush(B);
  BTrees::Tree A2 = BTrees::Old(F, A->org), B2 = BTrees::Old(F, B->org);
  ASSERT_NE(A2, nullptr);
  ASSERT_NE(B2, nullptr);
  LONGINT org = 0;
  BTrees::SearchStr(A2, "url299", org, res);
  EXPECT_EQ(org, 299);
  BTrees::SearchLInt(B2, 150, org, res);
  EXPECT_EQ(org, 1500);
}

TEST_F(BTreesTest, FilesThatDoNotHoldTheTreeAreRefused) {
  BTrees::Tree T = BTrees::NewLInt(F, 0, 10);
  INTEGER res = 0;
  for (LONGINT k = 1; k <= 200; ++k) BTrees::InsertLInt(T, k, k, res);
  BTrees::Flush(T);
  const LONGINT child = Int(root + 7);
  struct Case {
    const char* what;
    LONGINT pos;
    int size;  // 2 or 4 bytes
    LONGINT value;
  };
  const Case cases[] = {
      {"header tag", 0, 2, 2426},
      {"stored position", child, 4, child + 1},
      {"discard byte", child + 6, 1, 1},
      {"entry count above 2N", child + 4, 2, 169},
      {"negative entry count", child + 4, 2, -1},
      {"a child that is its parent", root + 7, 4, root},
  };
  for (const Case& c : cases) {
    Files::File copy = Files::New("");
    Files::Rider r, w;
    Files::Set(r, F, 0);
    Files::Set(w, copy, 0);
    for (LONGINT n = Files::Length(F); n > 0; --n) {
      CHAR ch;
      Files::Read(r, ch);
      Files::Write(w, ch);
    }
    Files::Set(w, copy, c.pos);
    if (c.size == 4) Files::WriteLInt(w, c.value);
    else if (c.size == 2) Files::WriteInt(w, INTEGER(c.value));
    else Files::Write(w, CHR(c.value));
    BTrees::Tree U = BTrees::Old(copy, 0);
    if (c.pos == 0) {
      EXPECT_EQ(U, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(U, nullptr) << c.what;
    LONGINT org = 0;
    BTrees::SearchLInt(U, 1, org, res);
    EXPECT_EQ(res, BTrees::notFound) << c.what;
    BTrees::InsertLInt(U, 0, 0, res);
    EXPECT_EQ(res, BTrees::refused) << c.what;
    BTrees::DeleteLInt(U, 2, res);
    seen.clear();
    BTrees::EnumLInt(U, 0, 1000, &Collect);
    EXPECT_LE(seen.size(), 200u) << c.what;
    EXPECT_TRUE(U->broken) << c.what;
  }
}

}  // namespace
