// The network layers: byte order and packet queues, the proxy and address
// helpers of the configuration, and real TCP connections to servers on
// 127.0.0.1: connecting with and without waiting, lines, streams and
// downloads byte for byte with pauses, early closes and time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hypertext/NetBase.hpp"
#include "hypertext/NetSystem.hpp"
#include "hypertext/NetTools.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Startup.hpp"
#include "tests/HttpServers.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "texts/Tavlin.hpp"

using HttpServers::Json;
using HttpServers::ScriptServer;
using TestSupport::WriteFile;

namespace {

TEST(NetBase, ByteOrderAndQueues) {
  INTEGER s = 0x1234;
  NetBase::NetToHost(s);
  EXPECT_EQ(s, 0x3412);
  LONGINT l = 0x12345678;
  NetBase::NetLToHost(l);
  EXPECT_EQ(l, 0x78563412);
  BYTE buf[6] = {};
  NetSystem::PutInt(buf, 0, 0x0102);
  NetSystem::PutLInt(buf, 2, LONGINT(0x80000001u));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[2], 0x80);
  EXPECT_EQ(buf[5], 1);
  LONGINT back = 0;
  NetSystem::GetLInt(buf, 2, back);
  EXPECT_EQ(back, LONGINT(0x80000001u));

  NetBase::Queue q;
  NetBase::Item a = nullptr, b = nullptr, got = nullptr;
  NetBase::NewItem(a);
  NetBase::NewItem(b);
  EXPECT_EQ(a->len, NetBase::itemSize);
  NetBase::PutItem(q, a);
  NetBase::PutItem(q, a);  // already queued: refused
  NetBase::PutItem(q, b);
  EXPECT_EQ(q.len, 2);
  NetBase::GetItem(q, got);
  EXPECT_EQ(got, a);
  NetBase::GetItem(q, got);
  EXPECT_EQ(got, b);
  NetBase::GetItem(q, got);  // empty: a halt, and a fresh item
  EXPECT_NE(got, nullptr);
  EXPECT_EQ(q.len, 0);
  NetBase::Poll();  // nothing installed: nothing happens
}

class NetTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFile(dir + "/Tavlin.Text", "NetSystem = { }\n");
    TestSupport::ForgetEarlierTests();
    Startup::RegisterModules();
    NetTools::Body();
    Tavlin::Log = TextOf("");
    timeOut = NetTools::TimeOut;
    events = QyxPal::process_events;
    QyxPal::process_events = &HttpServers::WindowStaysOpen;
  }
  void TearDown() override {
    QyxPal::process_events = events;
    NetTools::TimeOut = timeOut;
    NetTools::proxyDomain[0] = 0;
    TempDirTest::TearDown();
  }
  static std::string Log() { return TextFrom(Tavlin::Log, 0); }
  static std::string FileBytes(Files::File f) {
    std::string out(size_t(Files::Length(f)), 0);
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::ReadBytes(R, out.data(), LONGINT(out.size()));
    return out;
  }
  // Opens a connection to the server, sends a request line and copies what
  // comes back into a file; with a mark, only once the server has made it.
  // ended: whether ReadData saw the copy to its end.
  static std::string Download(const ScriptServer& server, const std::string& target,
                              BOOLEAN* ended = nullptr, LONGINT maxLen = 0x7FFFFFFF,
                              const std::string& mark = "") {
    NetSystem::Connection C = nullptr;
    EXPECT_TRUE(NetTools::Connect(C, server.port, "127.0.0.1", false));
    if (C == nullptr) return "";
    NetSystem::WriteString(C, ("GET " + target + " HTTP/1.0").c_str());
    NetSystem::WriteString(C, "");
    if (!mark.empty()) {
      EXPECT_TRUE(server.AwaitMark(mark)) << mark;
    }
    Files::File f = Files::New("");
    Files::Rider R;
    Files::Set(R, f, 0);
    BOOLEAN done = NetTools::ReadData(C, R, maxLen);
    if (ended != nullptr) *ended = done;
    NetTools::Disconnect(C);
    return FileBytes(f);
  }
  LONGINT timeOut = 0;
  PAL_process_events_t events = nullptr;
};

TEST_F(NetTest, TheProxyDomainDecidesWhoGoesThroughTheProxy) {
  struct Case {
    const char* domain;
    const char* host;
    bool proxy;
  } cases[] = {
      {"", "host.other.net", true},
      {"", "localhost", true},
      {".example.org", "mail.example.org", false},
      {".example.org", "MAIL.Example.ORG", false},
      {".example.org", "host.other.net", true},
      {".example.org", "localhost", false},  // no ".": reached directly
      {".example.org", ".example.org", true},
      {".example.org", "", false},
  };
  for (const Case& c : cases) {
    COPY(c.domain, NetTools::proxyDomain);
    EXPECT_EQ(NetTools::UseProxy(c.host), c.proxy) << c.domain << " " << c.host;
  }
}

TEST_F(NetTest, HostsAndPortsOfAddressesAndSettings) {
  struct Case {
    const char* url;
    const char* host;
    LONGINT port;
  } cases[] = {
      {"http://user:pw@Host.Example:8080/a/b", "Host.Example", 8080},
      {"http://Host.Example/a", "Host.Example", 0},
      {"http://h:45000/", "h", 45000},  // ports above 32767 are ports too
      {"http://h:99999/", "h", 0},
      {"no slashes", "", 0},
  };
  for (const Case& c : cases) {
    char host[64];
    LONGINT port = -1;
    NetTools::SplitHostPort(c.url, host, port);
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
  WriteFile(dir + "/Tavlin.Text",
            "NetSystem = {\n  HTTPProxy = \"proxy.example:3128\"\n  NoProxy = \"<none>\"\n"
            "  ZeroPort = \"cache:0\"\n  Plain = cache2\n  ProxyDomain = \".example.org\"\n"
            "  KeepURLs = Yes\n}\n");
  TestSupport::ForgetEarlierTests();  // the configuration is read again
  struct Setting {
    const char* key;
    const char* host;
    LONGINT port;
  } settings[] = {{"HTTPProxy", "proxy.example", 3128}, {"NoProxy", "", 0}, {"ZeroPort", "cache", 80},
                  {"Plain", "cache2", 80},              {"Missing", "", 0}};
  for (const Setting& s : settings) {
    char host[64];
    LONGINT port = -1;
    NetTools::GetHostPort(s.key, host, sizeof host, port, 80);
    EXPECT_STREQ(host, s.host) << s.key;
    EXPECT_EQ(port, s.port) << s.key;
  }
  NetTools::InitProxy();
  EXPECT_STREQ(NetTools::proxyDomain, ".example.org");
  EXPECT_TRUE(NetTools::QueryBool("KeepURLs"));
  EXPECT_FALSE(NetTools::QueryBool("Missing"));
}

TEST_F(NetTest, ConnectingReportsFailuresInTheLog) {
  NetSystem::Connection C = nullptr;
  EXPECT_FALSE(NetTools::Connect(C, 80, "no-such-host.invalid", true));
  EXPECT_EQ(C, nullptr);
  EXPECT_EQ(Log(), "no-such-host.invalid:80 invalid address\n");
  // A port nobody listens on, held so that no other server is given it.
  HttpServers::ClosedPort closed;
  ASSERT_GT(closed.port, 0);
  const int port = closed.port;
  Tavlin::Log = TextOf("");
  EXPECT_FALSE(NetTools::Connect(C, port, "127.0.0.1", true));
  EXPECT_EQ(Log(), "127.0.0.1:" + std::to_string(port) + " connecting failed\n");
  // Without waiting the open is under way first, and fails later.
  ASSERT_TRUE(NetTools::AsyncConnect(C, port, "127.0.0.1", false));
  INTEGER state = NetSystem::opening;
  for (int ms = 0; ms < 60000 && state == NetSystem::opening; ++ms) {
    state = NetSystem::State(C);
    if (state == NetSystem::opening) usleep(1000);
  }
  EXPECT_EQ(state, NetSystem::closed);
  NetTools::Disconnect(C);
}

TEST_F(NetTest, DownloadsArriveByteForByte) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + (i % 7 == 0 ? "\r\n" : " ");
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += char(i * 7 % 256);
  ScriptServer server("[" +
                      std::string("{\"target\": \"/pieces\", \"pieces\": [\"HTTP/1.0 200 OK\\r\\n\\r\\nfirst\", 300, "
                                  "\" second\", 50, \" third\"]},") +
                      "{\"target\": \"/big\", \"pieces\": [" + Json(big) + "]}," +
                      "{\"target\": \"/binary\", \"pieces\": [" + Json(binary) + "]}," +
                      "{\"target\": \"/early\", \"pieces\": [\"HTTP/1.0 200 OK\\r\\nContent-Length: 1000\\r\\n\\r\\nshort\"]}" +
                      "]");
  ASSERT_GT(server.port, 0);
  EXPECT_EQ(Download(server, "/pieces"), "HTTP/1.0 200 OK\r\n\r\nfirst second third");
  EXPECT_EQ(Download(server, "/big"), big);
  EXPECT_EQ(Download(server, "/binary"), binary);
  EXPECT_EQ(Download(server, "/early"), "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nshort");
  EXPECT_EQ(server.Request(1), "GET /pieces HTTP/1.0\r\n\r\n");
}

// Bodies around the sizes of the copy's blocks (and of the platform's read
// ahead, as large), sent whole or in pieces with pauses between.
TEST_F(NetTest, DownloadsOfEverySizeAroundTheBlocks) {
  auto bytes = [](size_t n) {
    std::string b(n, 0);
    for (size_t i = 0; i < n; ++i) b[i] = char((i * 131 + i / 977) % 256);
    return b;
  };
  const size_t block = size_t(NetTools::copyBlock);
  struct Case {
    std::string body;
    size_t split;  // a pause of 100 ms after so many bytes; 0: sent at once
  } cases[] = {{"", 0},
               {"x", 0},
               {bytes(block - 1), 0},
               {bytes(block), 0},
               {bytes(block + 1), 0},
               {bytes(3 * block + 17), 0},
               {bytes(block + 1), block},
               {bytes(2 * block), block - 1},
               {bytes(5000), 1}};
  std::string script = "[";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string pieces = c.split == 0 ? Json(c.body)
                                      : Json(c.body.substr(0, c.split)) + ", 100, " + Json(c.body.substr(c.split));
    script += (i > 0 ? "," : "") + std::string("{\"target\": \"/") + std::to_string(i) + "\", \"pieces\": [" +
              pieces + "]}";
  }
  ScriptServer server(script + "]");
  ASSERT_GT(server.port, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    BOOLEAN ended = false;
    std::string got = Download(server, "/" + std::to_string(i), &ended);
    EXPECT_TRUE(got == cases[i].body) << i << ": " << got.size() << " of " << cases[i].body.size() << " bytes";
    EXPECT_TRUE(ended) << i;
  }
  // A limit ends the copy there, within a block.
  BOOLEAN ended = false;
  EXPECT_TRUE(Download(server, "/5", &ended, LONGINT(block + 5)) == cases[5].body.substr(0, block + 5));
  EXPECT_TRUE(ended);
}

// The values a meter was set to.
std::vector<LONGINT> meterValues;

void RecordMeter(Objects::Object, Objects::ObjMsg& M) {
  auto* a = AS<Objects::AttrMsg>(&M);
  if (a != nullptr && a->id == Objects::set && STREQ(a->name, "Value")) meterValues.push_back(a->i);
}

// The meter moves once per kilobyte copied, also when many come in one block.
TEST_F(NetTest, TheMeterMovesPerKilobyte) {
  auto* meter = new Objects::DummyDesc();
  meter->handle = &RecordMeter;
  ScriptServer server("[{\"target\": \"/\", \"pieces\": [" + Json(std::string(40 * 1024, 'm')) + "]}]");
  Objects::Object before = NetTools::progM;
  NetTools::progM = meter;
  meterValues.clear();
  std::string got = Download(server, "/");
  NetTools::progM = before;
  EXPECT_EQ(got.size(), 40u * 1024);
  // 0 at the start and at the end, and between them a step of at most a
  // kilobyte's worth (6.25 of the meter's 100 per 16384 bytes) at a time.
  ASSERT_GE(meterValues.size(), 42u);
  EXPECT_EQ(meterValues.front(), 0);
  EXPECT_EQ(meterValues.back(), 0);
  while (meterValues.size() > 1 && meterValues.back() == 0) meterValues.pop_back();
  EXPECT_EQ(meterValues.back(), 40 * 1024 * 100 / 16384 % 100);
  EXPECT_GE(meterValues.size(), 41u);
  for (size_t i = 1; i < meterValues.size(); ++i) {
    EXPECT_LE((meterValues[i] - meterValues[i - 1] + 100) % 100, 7) << i;
  }
}

// The time-out counts from the last data: the copy begins once the first
// bytes are there, and the rest comes long after the time-out.
TEST_F(NetTest, ADownloadEndsAfterTheTimeOutWithoutData) {
  ScriptServer server(
      "[{\"target\": \"/slow\", \"pieces\": [\"begun\", {\"mark\": \"begun.sent\"}, 600000, \"late\"]}]");
  NetTools::TimeOut = 400;
  BOOLEAN ended = true;
  EXPECT_EQ(Download(server, "/slow", &ended, 0x7FFFFFFF, "begun.sent"), "begun");
  EXPECT_FALSE(ended);  // broken off: the caller does not take it for the whole
}

TEST_F(NetTest, LinesAndStreams) {
  ScriptServer server(
      "[{\"target\": \"/\", \"pieces\": [\"one\\r\\ntwo\\rstill two\\nthree\", 100, \"\\r\\nrest of it\"]}]");
  NetSystem::Connection C = nullptr;
  ASSERT_TRUE(NetTools::Connect(C, server.port, "127.0.0.1", false));
  NetTools::SendString(C, "GET / HTTP/1.0\r\n\r\n");
  char line[64];
  NetSystem::ReadString(C, line);
  EXPECT_STREQ(line, "one");
  NetSystem::ReadString(C, line);
  EXPECT_STREQ(line, "two\rstill two");  // a lone CR stays in the line
  char shortLine[4];
  NetSystem::ReadString(C, shortLine);
  EXPECT_STREQ(shortLine, "thr");  // cut at the capacity, the rest of the line dropped
  Streams::Stream S = NetTools::OpenStream(C);
  char rest[10] = {};
  Streams::ReadFixString(S, rest, 4);
  EXPECT_EQ(std::string(rest, 4), "rest");
  EXPECT_EQ(S->res, 0);
  char more[32] = {};
  S->ReadBytes(S, more, 20);  // the peer closes after six more
  EXPECT_TRUE(S->eos);
  EXPECT_EQ(S->res, 14);
  EXPECT_EQ(std::string(more, 6), " of it");
  S->Close(S);
  EXPECT_EQ(AS<NetTools::TCPStreamDesc>(S)->C, nullptr);
}

}  // namespace
