// Hyperlinks inside the process: the URL database and its file across clean
// and unclean ends; address resolution, parents and escapes; the file
// scheme's normal forms, information and fetching; scheme lookup and schemes
// loaded from data; link controls stored by URL; the document cache.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gadgets/Documents.hpp"
#include "hypertext/BTrees.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"
#include "tests/HyperDocsFixture.hpp"
#include "tests/TextOf.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

std::string Plain(Texts::Text T) { return TextFrom(T, 0); }

std::string LogTail(size_t n) {
  if (Tavlin::Log == nullptr) return "";
  std::string s = Plain(Tavlin::Log);
  return s.size() > n ? s.substr(s.size() - n) : s;
}

TEST_F(HyperDocsTest, URLsGetKeysInRegistrationOrder) {
  EXPECT_EQ(HyperDocs::RegisterLink(""), HyperDocs::noKey);
  LONGINT a = HyperDocs::RegisterLink("file:a.Text");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(HyperDocs::RegisterLink("file:b.Text"), 2);
  EXPECT_EQ(HyperDocs::RegisterLink("file:a.Text"), 1);
  EXPECT_EQ(HyperDocs::RegisterLink("FILE:a.Text"), 3);  // no folding here
  // URLs that agree in their first 63 characters are told apart by the chain.
  const std::string base(63, 'u');
  LONGINT l1 = HyperDocs::RegisterLink((base + "1234567").c_str());
  LONGINT l2 = HyperDocs::RegisterLink((base + "7654321").c_str());
  LONGINT l3 = HyperDocs::RegisterLink(base.c_str());
  EXPECT_NE(l1, l2);
  EXPECT_NE(l2, l3);
  EXPECT_EQ(HyperDocs::RegisterLink((base + "7654321").c_str()), l2);
  EXPECT_EQ(HyperDocs::RegisterLink((base + "1234567").c_str()), l1);
  EXPECT_EQ(HyperDocs::RegisterLink(base.c_str()), l3);
  EXPECT_EQ(HyperDocs::RegisterLink(base.substr(0, 62).c_str()), l3 + 1);
  EXPECT_EQ(URL(l2), base + "7654321");
  char small[10];
  HyperDocs::RetrieveLink(l2, small);
  EXPECT_STREQ(small, "uuuuuuuuu");
  EXPECT_EQ(URL(999), "");
  // Links are cut at 1023 characters.
  const std::string huge(2000, 'h');
  LONGINT h = HyperDocs::RegisterLink(huge.c_str());
  EXPECT_EQ(URL(h), huge.substr(0, 1023));
}

// The FNV-1a digest of bytes.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}

// Long chains of URLs that agree in their first 63 characters, among other
// long and short URLs: each URL keeps its key when met again in another
// order, in this run and in the next, which finds the chains in the file;
// new URLs go at the ends of the chains, and the file holds what the chains
// have always made of them.
TEST_F(HyperDocsTest, URLsSharingTheirFirst63CharactersKeepTheirKeys) {
  const std::string a(63, 'a'), b = "http://site/" + std::string(51, 'b');
  std::vector<std::string> urls;
  for (int i = 0; i < 600; ++i) {
    urls.push_back(a + std::to_string(i * 7 % 600));
    if (i % 3 == 0) urls.push_back(b + std::to_string(i) + ".html");
    if (i % 5 == 0) urls.push_back("file:short" + std::to_string(i));
    if (i == 300) urls.push_back(a);  // the chain's own beginning, of 63 characters
  }
  for (size_t i = 0; i < urls.size(); ++i) ASSERT_EQ(HyperDocs::RegisterLink(urls[i].c_str()), LONGINT(i + 1));
  std::vector<size_t> order(urls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 rnd(3);
  std::shuffle(order.begin(), order.end(), rnd);
  for (size_t i : order) {
    ASSERT_EQ(HyperDocs::RegisterLink(urls[i].c_str()), LONGINT(i + 1)) << urls[i];
    ASSERT_EQ(URL(LONGINT(i + 1)), urls[i]);
  }
  HyperDocs::FreeMod();
  EXPECT_EQ(Digest(Host("URL.DB")), 287485344834374301ull);
  Restart();
  std::shuffle(order.begin(), order.end(), rnd);
  for (size_t i : order) ASSERT_EQ(HyperDocs::RegisterLink(urls[i].c_str()), LONGINT(i + 1)) << urls[i];
  const LONGINT next = LONGINT(urls.size()) + 1;
  EXPECT_EQ(HyperDocs::RegisterLink((a + "new").c_str()), next);
  EXPECT_EQ(HyperDocs::RegisterLink((b + "new").c_str()), next + 1);
  EXPECT_EQ(HyperDocs::RegisterLink((a + "new").c_str()), next);
  EXPECT_EQ(HyperDocs::RegisterLink(urls[0].c_str()), 1);
  HyperDocs::FreeMod();
  EXPECT_EQ(Digest(Host("URL.DB")), 15152879448504090030ull);
}

// A history of 200,000 links, whose string tree has thousands of pages more
// than its cache holds: every URL keeps its key and its text, in this run and
// in the next, which reads the pages from the file; the file holds what it
// always has.
TEST_F(HyperDocsTest, AHistoryOfManyLinksKeepsItsKeys) {
  constexpr int n = 200000;
  auto url = [](int i) {
    return "http://host" + std::to_string(i % 97) + "/docs/" + std::to_string(int64_t(i) * 7919 % n) + ".html";
  };
  for (int i = 0; i < n; ++i) ASSERT_EQ(HyperDocs::RegisterLink(url(i).c_str()), i + 1);
  for (int i = 0; i < n; i += 7) {
    ASSERT_EQ(HyperDocs::RegisterLink(url(i).c_str()), i + 1);
    ASSERT_EQ(URL(i + 1), url(i));
  }
  HyperDocs::FreeMod();
  EXPECT_EQ(Digest(Host("URL.DB")), 5961327694863095495ull);
  Restart();
  for (int i = n - 1; i >= 0; i -= 5) {
    ASSERT_EQ(HyperDocs::RegisterLink(url(i).c_str()), i + 1);
    ASSERT_EQ(URL(i + 1), url(i));
  }
  EXPECT_EQ(HyperDocs::RegisterLink("file:one.more"), n + 1);
  HyperDocs::FreeMod();
  EXPECT_EQ(Digest(Host("URL.DB")), 10296204755810014134ull);
}

// A chain whose record leads back into the chain or out of the file: the
// URLs before the break keep their keys, a new URL of the chain gets none,
// whether the chain was met before the damage in the run or is first met in
// the next run.
TEST_F(HyperDocsTest, AChainThatLoopsOrLeavesTheFileEndsTheSearch) {
  struct Case {
    const char* what;
    int target;  // the last record leads to: 0 the first record, 1 itself, 2 beyond the file
  };
  const Case cases[] = {{"back to the first", 0}, {"to itself", 1}, {"beyond the file", 2}};
  auto recordOf = [](LONGINT key) {
    LONGINT pos = -1;
    INTEGER res = 0;
    BTrees::SearchLInt(HyperDocs::keysIndex, key, pos, res);
    return pos;
  };
  for (const Case& c : cases) {
    const std::string prefix = c.what + std::string(63, 'p');
    const LONGINT k1 = HyperDocs::RegisterLink((prefix + "1").c_str());
    const LONGINT k2 = HyperDocs::RegisterLink((prefix + "2").c_str());
    ASSERT_EQ(k2, k1 + 1) << c.what;
    const LONGINT first = recordOf(k1), last = recordOf(k2);
    const LONGINT to = c.target == 0 ? first : c.target == 1 ? last : 0x7FFFFFF0;
    Files::Rider R;
    Files::Set(R, HyperDocs::linksFile, last + 8);
    Files::WriteLInt(R, to);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(HyperDocs::RegisterLink((prefix + "1").c_str()), k1) << c.what << run;
      EXPECT_EQ(HyperDocs::RegisterLink((prefix + "2").c_str()), k2) << c.what << run;
      EXPECT_EQ(HyperDocs::RegisterLink((prefix + "3").c_str()), HyperDocs::noKey) << c.what << run;
      Restart();
    }
  }
}

TEST_F(HyperDocsTest, VisitedStatesMoveOneWay) {
  LONGINT k = HyperDocs::RegisterLink("file:v.Text");
  EXPECT_FALSE(HyperDocs::Visited(k));
  HyperDocs::SetVisited(k);
  EXPECT_TRUE(HyperDocs::Visited(k));
  EXPECT_FALSE(HyperDocs::Visited(4711));
  HyperDocs::SetVisited(4711);  // unknown keys are left alone
  // Taking the cached copy away without one leaves the key visited.
  LONGINT u = HyperDocs::RegisterLink("file:u.Text");
  HyperDocs::CacheDoc(u, nullptr);
  EXPECT_TRUE(HyperDocs::Visited(u));
}

TEST_F(HyperDocsTest, TheDatabaseIsKeptAcrossCleanEndsAndMarkedOpenMeanwhile) {
  LONGINT a = HyperDocs::RegisterLink("file:a.Text");
  LONGINT b = HyperDocs::RegisterLink("file:b.Text");
  HyperDocs::SetVisited(b);
  // While open, the host file holds the complemented count of its opening.
  EXPECT_EQ(IntAt(Host("URL.DB"), 0), -1);
  HyperDocs::FreeMod();
  std::string db = Host("URL.DB");
  EXPECT_EQ(IntAt(db, 0), 2);
  EXPECT_EQ(IntAt(db, 4), 12);
  EXPECT_EQ(IntAt(db, 8), 2049);
  EXPECT_EQ(db.substr(4086, 12), std::string("\1\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12));
  Restart();
  EXPECT_EQ(IntAt(Host("URL.DB"), 0), -3);
  EXPECT_EQ(HyperDocs::RegisterLink("file:b.Text"), b);
  EXPECT_EQ(HyperDocs::RegisterLink("file:a.Text"), a);
  EXPECT_TRUE(HyperDocs::Visited(b));
  EXPECT_FALSE(HyperDocs::Visited(a));
  EXPECT_EQ(HyperDocs::RegisterLink("file:c.Text"), 3);
  EXPECT_EQ(ReadFile(dir + "/URL.DB.Bak"), "");
}

TEST_F(HyperDocsTest, ADatabaseNotClosedCleanlyOrDamagedIsMovedAside) {
  HyperDocs::RegisterLink("file:a.Text");
  HyperDocs::RegisterLink("file:b.Text");
  HyperDocs::FreeMod();
  const std::string clean = Host("URL.DB");
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
  };
  const Case cases[] = {
      {"negative count", 0, std::string("\xFD\xFF\xFF\xFF", 4)},
      {"tree header elsewhere", 8, std::string("\x10\0\0\0", 4)},
      {"wrong tree tag", 12, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    std::string bad = clean;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    TestSupport::ForgetEarlierTests();
    WriteFile(dir + "/URL.DB", bad);
    Restart();
    EXPECT_EQ(HyperDocs::RegisterLink("file:b.Text"), 1) << c.what;
    const std::string bak = Host("URL.DB.Bak");
    EXPECT_EQ(bak.size(), bad.size()) << c.what;
    EXPECT_EQ(bak.substr(0, 16), bad.substr(0, 16)) << c.what;
    HyperDocs::FreeMod();
  }
  // A run killed while the database was open leaves its mark behind.
  Restart();
  HyperDocs::RegisterLink("file:z.Text");
  const std::string killed = Host("URL.DB");
  EXPECT_LT(IntAt(killed, 0), 0);
}

TEST_F(HyperDocsTest, WithoutKeepURLsNothingStays) {
  HyperDocs::FreeMod();
  WriteFile(dir + "/URL.DB", "old");
  Configure("LinkSchemes = { file = HyperDocs.NewLinkScheme }\nNetSystem = { KeepURLs = No }\n");
  const std::string before = LogTail(200);
  Restart();
  EXPECT_EQ(HyperDocs::RegisterLink("file:a.Text"), 1);
  HyperDocs::FreeMod();
  EXPECT_EQ(LogTail(200).find("Creating URL.DB"), before.find("Creating URL.DB"));
  struct stat st{};
  EXPECT_NE(stat((dir + "/URL.DB").c_str(), &st), 0);
  EXPECT_EQ(Host("URL.DB.Bak"), "old");
  Configure(kConfig);
  Restart();
  EXPECT_NE(LogTail(40).find("HyperDocs: Creating URL.DB"), std::string::npos);
}

TEST_F(HyperDocsTest, RelativePathsParentsAndEscapes) {
  struct PathCase {
    const char* base;
    const char* link;
    const char* want;
  };
  const PathCase paths[] = {
      {"dir/index.html", "a.html", "dir/a.html"},  {"index.html", "a.html", "a.html"},
      {"/index.html", "a.html", "/a.html"},        {"a/b/c.html", "../x", "a/x"},
      {"a/b/c.html", "../../x", "x"},              {"a/b.html", "./x", "a/x"},
      {"a/b.html", "/abs.html", "/abs.html"},      {"a/b.html", "~user", "/~user"},
      {"a/b.html", "http://h/p/q.html", "//h/p/q.html"}, {"a/b/c.html", "..", "a/"},
  };
  for (const PathCase& c : paths) {
    HyperDocs::DefURLDesc base;
    COPY(c.base, base.path);
    char out[64] = {};
    HyperDocs::Path(&base, out, sizeof out, c.link);
    EXPECT_STREQ(out, c.want) << c.base << " + " << c.link;
  }
  // Behind a beginning that names a server: a link of "//" names another
  // server, and one that is only a query keeps the page's path (its own
  // query replaced).
  struct ServedCase {
    const char* base;
    const char* link;
    const char* want;
  };
  const ServedCase served[] = {
      {"/dir/index.html", "//other.example/p", "http://other.example/p"},
      {"/dir/index.html", "//other.example:8080/p?a=1", "http://other.example:8080/p?a=1"},
      {"/dir/index.html", "?q=1", "http://host.example/dir/index.html?q=1"},
      {"/dir/index.html?old=2", "?q=1", "http://host.example/dir/index.html?q=1"},
      {"/dir/index.html", "a.html", "http://host.example/dir/a.html"},
      {"/dir/index.html", "/abs.html", "http://host.example/abs.html"},
  };
  for (const ServedCase& c : served) {
    HyperDocs::DefURLDesc base;
    COPY(c.base, base.path);
    char out[64] = "http://host.example";
    HyperDocs::Path(&base, out, sizeof out, c.link);
    EXPECT_STREQ(out, c.want) << c.base << " + " << c.link;
  }
  struct DecCase {
    const char* path;
    const char* parent;
  };
  for (const DecCase& c : {DecCase{"a/b/", "a/"}, DecCase{"a/", ""}, DecCase{"x", "/"},
                           DecCase{"/x", "/"}, DecCase{"/a/b", "/"}}) {
    char out[16];
    HyperDocs::DecPath(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.parent) << c.path;
  }
  struct EscCase {
    const char* s;
    CHAR special;
    const char* want;
  };
  for (const EscCase& c : {EscCase{"a b", '/', "a%20b"}, EscCase{"a/b", '/', "a%2Fb"},
                           EscCase{"a/b", 0, "a/b"}, EscCase{"x+y=1?", 0, "x%2By%3D1%3F"},
                           EscCase{"\xE4", 0, "\xE4"}}) {
    char s[32];
    COPY(c.s, s);
    HyperDocs::ESC(s, sizeof s, c.special);
    EXPECT_STREQ(s, c.want) << c.s;
  }
  char cut[6] = "ab cd";
  HyperDocs::ESC(cut, sizeof cut, 0);
  EXPECT_STREQ(cut, "ab%20");
  char u[] = "a%2fb%zz%4";
  HyperDocs::UnESC(u);
  EXPECT_STREQ(u, "a/b%zz%4");
  EXPECT_EQ(HyperDocs::HexVal('f'), 15);
  EXPECT_EQ(HyperDocs::HexVal('g'), 0);
  EXPECT_EQ(HyperDocs::HexDigit(11), 'B');
}

TEST_F(HyperDocsTest, SchemesAreFoundByPrefixAndPrefixesChecked) {
  HyperDocs::LinkScheme f = HyperDocs::LinkSchemeByPrefix("file");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(HyperDocs::LinkSchemeByPrefix("FILE"), f);
  EXPECT_STREQ(f->prefix, "file");
  EXPECT_EQ(HyperDocs::LinkSchemeByPrefix("mailto"), nullptr);
  EXPECT_EQ(HyperDocs::CheckPrefix("file://host/a"), 2);
  EXPECT_EQ(HyperDocs::CheckPrefix("file: /a"), 1);
  EXPECT_EQ(HyperDocs::CheckPrefix("file:a"), 0 + 0);
  EXPECT_EQ(HyperDocs::CheckPrefix("a.html"), -1);
  EXPECT_EQ(HyperDocs::CheckPrefix("mailto:x"), -1);
  // A link of a prefix without scheme goes to the file scheme.
  LONGINT k = HyperDocs::BuildKey(nullptr, "mailto:x");
  EXPECT_EQ(URL(k), "file:mailto:x");
  char name[32];
  LONGINT key = 0;
  HyperDocs::TempDocName("file", name, sizeof name, key);
  EXPECT_STREQ(name, ("file" + std::to_string(HyperDocs::curKey) + ".Temp").c_str());
  EXPECT_EQ(URL(key), std::string("file:") + name);
}

TEST_F(HyperDocsTest, FileAddressesHaveOneNormalForm) {
  struct Case {
    const char* adr;
    const char* normal;
    const char* path;
    const char* label;
  };
  const Case cases[] = {
      {"file:Docs/a.html", "file:Docs/a.html", "Docs/a.html", ""},
      {"Docs/a.html", "file:Docs/a.html", "Docs/a.html", ""},
      {"file: Docs/a.html", "file:Docs/a.html", "Docs/a.html", ""},
      {"  File:Docs/a.html  ", "file:Docs/a.html", "Docs/a.html", ""},
      {"file://Docs/a.html#top", "file://Docs/a.html#top", "/Docs/a.html", "top"},
      {"file:/Docs/a.html", "file:Docs/a.html", "Docs/a.html", ""},
      {"file:Docs/a.html?x", "file:Docs/a.html#x", "Docs/a.html", "x"},
      {"file:///C|/Temp/a.html", "file:C://Temp/a.html", "C://Temp/a.html", ""},
  };
  LONGINT first = -1;
  for (const Case& c : cases) {
    char adr[HyperDocs::linkLen], path[HyperDocs::linkLen], label[64];
    COPY(c.adr, adr);
    LONGINT key = HyperDocs::SplitFileAdr(adr, sizeof adr, path, sizeof path, label, sizeof label);
    EXPECT_STREQ(adr, c.normal) << c.adr;
    EXPECT_STREQ(path, c.path) << c.adr;
    EXPECT_STREQ(label, c.label) << c.adr;
    EXPECT_EQ(URL(key), c.normal) << c.adr;
    if (first < 0) first = key;
    if (std::string(c.normal) == "file:Docs/a.html") {
      EXPECT_EQ(key, first) << c.adr;
    }
  }
  // A number names the URL of that key.
  const std::string byKey = "file:" + std::to_string(HyperDocs::RegisterLink("file://Docs/a.html#top"));
  char adr[64], path[64], label[64];
  COPY(byKey.c_str(), adr);
  LONGINT key = HyperDocs::SplitFileAdr(adr, sizeof adr, path, sizeof path, label, sizeof label);
  EXPECT_EQ(URL(key), "file://Docs/a.html#top");
  EXPECT_STREQ(path, "/Docs/a.html");
  EXPECT_STREQ(label, "top");
  EXPECT_EQ(std::string(adr), byKey);
  EXPECT_EQ(HyperDocs::BuildKey(nullptr, byKey.c_str()), key);
  for (const char* none : {"file:", "", "file:99999"}) {
    COPY(none, adr);
    EXPECT_EQ(HyperDocs::SplitFileAdr(adr, sizeof adr, path, sizeof path, label, sizeof label),
              HyperDocs::noKey)
        << none;
  }
  // Links relative to a local document, and to one of another scheme.
  HyperDocs::DefURLDesc base;
  COPY("file", base.prefix);
  COPY("Docs/a.html", base.path);
  EXPECT_EQ(URL(HyperDocs::BuildKey(&base, "b.html")), "file:Docs/b.html");
  COPY("http", base.prefix);
  EXPECT_EQ(HyperDocs::BuildKey(&base, "b.html"), HyperDocs::noKey);
}

TEST_F(HyperDocsTest, TheFileSchemeDescribesAndFetchesFiles) {
  const std::string bytes("line one\r\0\1\2\xFF end", 16);
  ::mkdir((dir + "/Docs").c_str(), 0755);
  WriteFile(dir + "/Docs/a.html", bytes);
  LONGINT key = HyperDocs::BuildKey(nullptr, "file:Docs/a.html");
  HyperDocs::LinkScheme s = HyperDocs::LinkSchemeByKey(key);
  ASSERT_NE(s, nullptr);
  HyperDocs::InfoMsg I{};
  I.key = key;
  Messages::Send(s, I);
  EXPECT_EQ(I.res, 0);
  EXPECT_EQ(I.size, LONGINT(bytes.size()));
  EXPECT_STREQ(I.contType->typ, "application");
  EXPECT_STREQ(I.contType->subTyp, "tavlindoc");
  HyperDocs::FetchMsg M{};
  M.key = key;
  Files::File out = Files::New("copy.bin");
  Files::Set(M.R, out, 0);
  Messages::Send(s, M);
  EXPECT_EQ(M.res, 0);
  Files::Register(out);
  EXPECT_EQ(ReadFile(dir + "/copy.bin"), bytes);
  // A missing file: no information, and the fetch fails.
  LONGINT gone = HyperDocs::BuildKey(nullptr, "gone.Text");
  HyperDocs::InfoMsg J{};
  J.key = gone;
  Messages::Send(s, J);
  EXPECT_EQ(J.res, 0);
  EXPECT_EQ(J.size, 0);
  HyperDocs::FetchMsg N{};
  N.key = gone;
  N.res = -1;
  Files::Set(N.R, Files::New(""), 0);
  Messages::Send(s, N);
  EXPECT_EQ(N.res, -1);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  Messages::Send(s, A);
  EXPECT_STREQ(A.s, "HyperDocs.NewLinkScheme");
}

// A scheme stored in a library and loaded again.
Objects::Object StoredAndLoaded(Objects::Object obj) {
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  Objects::Stamp(B);
  B.lib = L;
  Messages::Send(obj, B);
  Files::File f = Files::New("");
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 0, len);
  Objects::Library M = Objects::NewLibrary();
  Objects::OpenLibrary(M);
  Objects::LoadLibrary(M, f, 1, len);
  Objects::Object o = nullptr;
  M->GetObj(M, obj->ref, o);
  return o;
}

TEST_F(HyperDocsTest, SchemesLoadedFromDataNeverReplaceConfiguredOnes) {
  HyperDocs::LinkScheme configured = HyperDocs::LinkSchemeByPrefix("file");
  HyperDocs::NewLinkScheme();
  auto* own = static_cast<HyperDocs::LinkScheme>(Objects::NewObj);
  COPY("file", own->prefix);
  auto* loaded = AS<HyperDocs::LinkSchemeDesc>(StoredAndLoaded(own));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->prefix, "file");
  EXPECT_TRUE(loaded->hierarchical);
  EXPECT_EQ(HyperDocs::LinkSchemeByPrefix("file"), configured);
  // Nor does one take a prefix that the section does not give its generator.
  COPY("http", own->prefix);
  StoredAndLoaded(own);
  EXPECT_EQ(HyperDocs::LinkSchemeByPrefix("http"), nullptr);
  // Where the section names its generator and no configured scheme holds the
  // prefix yet, the loaded one serves it.
  Configure("LinkSchemes = { file = HyperDocs.NewLinkScheme local = HyperDocs.NewLinkScheme }\n");
  COPY("local", own->prefix);
  auto* local = AS<HyperDocs::LinkSchemeDesc>(StoredAndLoaded(own));
  EXPECT_EQ(HyperDocs::LinkSchemeByPrefix("local"), local);
  // Schemes are shared, never copied.
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::deep;
  Messages::Send(local, C);
  EXPECT_EQ(C.obj, local);
}

TEST_F(HyperDocsTest, LinkControlsAreStoredByURL) {
  LONGINT key = HyperDocs::BuildKey(nullptr, "file:Target.Text");
  Objects::Object C = HyperDocs::LinkControl(key);
  LONGINT k = 0;
  ASSERT_TRUE(HyperDocs::IntAttr(C, "Key", k));
  EXPECT_EQ(k, key);
  char s[64];
  Attributes::GetString(C, "Cmd", s);
  EXPECT_STREQ(s, "HyperDocs.FollowLink  % #Opt  #Key");
  Attributes::SetString(C, "Cmd", "System.Quit");
  Attributes::GetString(C, "Cmd", s);
  EXPECT_STREQ(s, "HyperDocs.FollowLink  % #Opt  #Key");
  Attributes::GetString(C, "Gen", s);
  EXPECT_STREQ(s, "HyperDocs.NewLinkControl");
  Attributes::GetString(C, "Opt", s);
  EXPECT_STREQ(s, "A");

  Texts::Text T = TextOf("see ");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::SetColor(W, BYTE(HyperDocs::linkC));
  Texts::WriteString(W, "target");
  Texts::WriteObj(W, C);
  Texts::SetColor(W, 15);
  Texts::WriteString(W, " and ");
  Texts::WriteObj(W, HyperDocs::LinkControl(HyperDocs::noKey));
  Texts::Append(T, W.buf);
  Files::File f = Files::New("Links.Text");
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  EXPECT_NE(ReadFile(dir + "/Links.Text").find(std::string("file:Target.Text\0", 17)), std::string::npos);

  // In a new database the URL gets another key, and the loaded control has it.
  HyperDocs::FreeMod();
  ::unlink((dir + "/URL.DB").c_str());
  TestSupport::ForgetEarlierTests();
  Restart();
  HyperDocs::RegisterLink("file:other.Text");
  HyperDocs::RegisterLink("file:more.Text");
  Texts::Text U = new Texts::TextDesc();
  Texts::Open(U, "Links.Text");
  Texts::Finder F;
  Texts::OpenFinder(F, U, 0);
  Objects::Object loaded = nullptr, empty = nullptr;
  Texts::FindObj(F, loaded);
  Texts::FindObj(F, empty);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(HyperDocs::IntAttr(loaded, "Key", k));
  EXPECT_EQ(k, 3);
  EXPECT_EQ(URL(k), "file:Target.Text");
  ASSERT_TRUE(HyperDocs::IntAttr(empty, "Key", k));
  EXPECT_EQ(k, HyperDocs::noKey);
  EXPECT_EQ(Plain(U).substr(0, 10), "see target");
}

TEST_F(HyperDocsTest, TheCacheKeepsSnapshotsForTheRun) {
  TextDocs::Body();
  LONGINT key = HyperDocs::RegisterLink("file:Page.Text");
  LONGINT other = HyperDocs::RegisterLink("file:Other.Text");
  EXPECT_EQ(HyperDocs::GetCachedDoc(key), nullptr);
  WriteFile(dir + "/Page.Text", "first state");
  Documents::Document D = Documents::Open("Page.Text");
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  HyperDocs::CacheDoc(key, D);
  // Changed after caching: the cached copy keeps the state of then.
  Texts::Text live = static_cast<TextGadgets0::Frame>(D->dsc)->text;
  Texts::Delete(live, 0, 5);
  Documents::Document C = HyperDocs::GetCachedDoc(key);
  ASSERT_NE(C, nullptr);
  auto* F = AS<TextGadgets::FrameDesc>(C->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Plain(F->text), "first state");
  EXPECT_EQ(F->methods, HyperDocs::linkMethods);
  EXPECT_NE(HyperDocs::GetCachedDoc(key), C);  // a new copy each time
  // Caching again: the second entry is the one found.
  HyperDocs::CacheDoc(key, D);
  EXPECT_EQ(Plain(AS<TextGadgets::FrameDesc>(HyperDocs::GetCachedDoc(key)->dsc)->text), " state");
  // A frame with a picture background comes back with the method block that
  // draws it.
  Links::SetLink(D->dsc, "Picture", Gadgets::CreateObject("Pictures.NewPicture"));
  HyperDocs::CacheDoc(key, D);
  Documents::Document P = HyperDocs::GetCachedDoc(key);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(static_cast<TextGadgets0::Frame>(P->dsc)->methods, HyperDocs::linkPictMethods);
  // Texts, and entries of the other kind.
  HyperDocs::CacheText(other, TextOf("cached text"));
  EXPECT_EQ(Plain(HyperDocs::GetCachedText(other)), "cached text");
  EXPECT_EQ(HyperDocs::GetCachedDoc(other), nullptr);
  EXPECT_EQ(HyperDocs::GetCachedText(key), nullptr);
  // Clearing forgets every entry and leaves the keys visited.
  LONGINT fresh = HyperDocs::RegisterLink("file:Fresh.Text");
  HyperDocs::ClearCache();
  EXPECT_EQ(HyperDocs::GetCachedDoc(key), nullptr);
  EXPECT_EQ(HyperDocs::GetCachedText(other), nullptr);
  EXPECT_TRUE(HyperDocs::Visited(key));
  EXPECT_FALSE(HyperDocs::Visited(fresh));
  // Dropping a copy.
  HyperDocs::CacheText(other, TextOf("again"));
  HyperDocs::CacheText(other, nullptr);
  EXPECT_EQ(HyperDocs::GetCachedText(other), nullptr);
}

TEST_F(HyperDocsTest, AFileDocumentOpensItsFileAndGetsANode) {
  TextDocs::Body();
  WriteFile(dir + "/Page.Text", "the page");
  LONGINT key = HyperDocs::BuildKey(nullptr, "Page.Text");
  char name[32];
  HyperDocs::DocNameByKey(key, name, sizeof name);
  EXPECT_EQ(std::string(name), "file:" + std::to_string(key));
  Documents::Document D = HyperDocs::Open(name);
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  EXPECT_STREQ(D->name, "Page.Text");
  EXPECT_EQ(HyperDocs::loadingKey, -1);
  HyperDocs::Node n = HyperDocs::NodeByDoc(D);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key, key);
  // A missing file opens nothing; an unknown key has no name.
  D = HyperDocs::Open("file:Missing.Text");
  EXPECT_TRUE(D == nullptr || D->dsc == nullptr);
  HyperDocs::DocNameByKey(9999, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST_F(HyperDocsTest, HistoryNodes) {
  HyperDocs::Node a = HyperDocs::Remember(1, nullptr);
  EXPECT_EQ(HyperDocs::Remember(1, a), a);  // the same page, unscrolled
  HyperDocs::Node b = HyperDocs::Remember(2, a);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(HyperDocs::history, b);
  EXPECT_EQ(HyperDocs::RememberOrg(0, b), b);
  // An unscrolled node takes the position itself; a scrolled one is followed
  // by a new node.
  EXPECT_EQ(HyperDocs::RememberOrg(40, b), b);
  EXPECT_EQ(b->org, 40);
  HyperDocs::Node c = HyperDocs::RememberOrg(80, b);
  EXPECT_NE(c, b);
  EXPECT_EQ(c->key, 2);
  EXPECT_EQ(c->org, 80);
  EXPECT_GT(c->id, b->id);
  HyperDocs::RemoveNode(b);
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(HyperDocs::history, c);
  EXPECT_EQ(c->next, a);
  Texts::Text T = TextOf("one\ntwo\nthree");
  LONGINT pos = 9;
  HyperDocs::FindBeg(T, pos);
  EXPECT_EQ(pos, 8);
  pos = 2;
  HyperDocs::FindBeg(T, pos);
  EXPECT_EQ(pos, 0);
}

}  // namespace
