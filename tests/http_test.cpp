// The HTTP client against servers on 127.0.0.1: the bytes of requests
// (queries, form bodies, the proxy form, Referer, cookies, credentials), the
// answers (statuses, one redirection, 204, 401, 404, types, HTTP/0.9),
// downloads byte for byte, documents opened from "http:" names and the
// background transfers of page objects with their tries and stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "gadgets/Documents.hpp"
#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTTPDocs.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "hypertext/HyperDocTools.hpp"
#include "hypertext/HyperDocs.hpp"
#include "hypertext/MIME.hpp"
#include "hypertext/NetTools.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextGadgets0.hpp"
#include "kernel/Messages.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "tests/HttpServers.hpp"
#include "tests/RunCommand.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TavlinKeys.hpp"

using HttpServers::FileServer;
using HttpServers::Json;
using HttpServers::ScriptServer;

namespace {

const char kConfig[] =
    "LinkSchemes = { file = HyperDocs.NewLinkScheme http = HTTPDocs.NewLinkScheme }\n"
    "NetSystem = { KeepURLs = Yes HTTPProxy = \"<none>\" ProxyDomain = \"\" }\n"
    "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc "
    "http = HTTPDocs.NewDoc } }\n"
    "MIME = { text/plain = Text text/html = \"html Web\" image/gif = GIF "
    "\"application/octet-stream\" = Bin }\n";

// One answer of the scripted server: a status line, header lines and a body.
std::string Answer(const std::string& target, const std::string& head, const std::string& body = "") {
  return "{\"target\": " + Json(target) + ", \"pieces\": [" + Json(head + "\r\n\r\n" + body) + "]}";
}
std::string Script(std::initializer_list<std::string> answers) {
  std::string s = "[";
  for (const std::string& a : answers) s += (s.size() > 1 ? "," : "") + a;
  return s + "]";
}

class HTTPTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    TestSupport::WriteFile(dir + "/Tavlin.Text", kConfig);
    TestSupport::ForgetEarlierTests();
    Startup::RegisterModules();
    HTTPDocs::Body();
    HyperDocs::FreeMod();
    HyperDocs::Init();
    HyperDocs::ClearCache();
    MIME::LoadTypes();
    NetTools::InitProxy();
    Tavlin::Log = TextOf("");
    HTTPDocs::cookies = nullptr;
    HTTPDocs::authorizations = nullptr;
    HyperDocs::context = nullptr;
    events = QyxPal::process_events;
    QyxPal::process_events = &HttpServers::WindowStaysOpen;
  }
  void TearDown() override {
    QyxPal::process_events = events;
    while (HTMLDocs::pages != nullptr) HTMLDocs::EndPage(HTMLDocs::pages);
    Gadgets::context = nullptr;
    HTTPDocs0::entries = nullptr;
    HTTPDocs::noWorkers = 0;
    HyperDocs::context = nullptr;
    HyperDocs::history = nullptr;
    HyperDocs::FreeMod();
    TempDirTest::TearDown();
  }
  PAL_process_events_t events = nullptr;
  static LONGINT Key(const std::string& url) { return HyperDocs::BuildKey(nullptr, url.c_str()); }
  static std::string Log() { return TextFrom(Tavlin::Log, 0); }
  static std::string URL(LONGINT key) {
    char s[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(key, s);
    return s;
  }
  // Sends a request for url and reads the answer's header; the status.
  static INTEGER Get(const std::string& url, const char* method = "GET", Texts::Text query = nullptr,
                     bool anyStatus = false, HTTPDocs0::Proxy proxy = nullptr,
                     NetSystem::Connection* open = nullptr, bool follow = true) {
    NetSystem::Connection C = nullptr;
    MIME::Content cont = nullptr;
    BOOLEAN useProxy = false;
    LONGINT key = Key(url);
    INTEGER status = HTTPDocs::Connect(C, proxy, anyStatus, true, follow, true, method, key, cont, query,
                                       true, useProxy);
    if (open != nullptr) {
      *open = C;
    } else {
      NetTools::Disconnect(C);
    }
    return status;
  }
  static std::string Body(NetSystem::Connection C) {
    Files::File f = Files::New("");
    Files::Rider R;
    Files::Set(R, f, 0);
    NetTools::ReadData(C, R, MIME::untilEnd);
    std::string out(size_t(Files::Length(f)), 0);
    Files::Set(R, f, 0);
    Files::ReadBytes(R, out.data(), LONGINT(out.size()));
    return out;
  }
};

const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Type: text/plain";

// How long a test lets transfers go on at most (ms): far longer than they
// take, which is seconds for those given up after their tries, also on a
// machine busy with other work; a transfer that hangs still ends the test.
constexpr LONGINT kPatience = 120000;

TEST_F(HTTPTest, RequestsAreSentAsTheAddressIsWritten) {
  ScriptServer server(Script({Answer("*", kOk, "ok")}));
  ASSERT_GT(server.port, 0);
  const std::string agent = std::string("User-Agent: ") + HTTPDocs::client + "\r\n";
  // The server is on a port other than 80: the host line names it.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
  struct Case {
    const char* what;
    std::string path;
    const char* method;
    const char* query;  // the form's text, "\n" a line end
    std::string request;
  } cases[] = {
      {"query in the address", "/a?x=1", "GET", nullptr,
       "GET /a?x=1 HTTP/1.0\r\nAccept: */*\r\n" + host + agent + "\r\n"},
      {"escapes stay, blanks are escaped", "/a%20b/c d", "GET", nullptr,
       "GET /a%20b/c%20d HTTP/1.0\r\nAccept: */*\r\n" + host + agent + "\r\n"},
      {"GET form: values cannot end the line", "/f", "GET", "q=a b\nHost: x",
       "GET /f?q=a+b%0D%0AHost:+x HTTP/1.0\r\nAccept: */*\r\n" + host + agent + "\r\n"},
      {"POST form: exact length, nothing after the body", "/p", "POST", "a=1\nb=2\nc=3",
       "POST /p HTTP/1.0\r\nAccept: */*\r\n" + host + agent +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 21\r\n\r\n"
           "a=1%0D%0Ab=2%0D%0Ac=3"},
      {"POST with an empty form", "/p", "POST", "",
       "POST /p HTTP/1.0\r\nAccept: */*\r\n" + host + agent + "\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Texts::Text q = c.query != nullptr ? TextOf(c.query) : nullptr;
    EXPECT_EQ(Get(server.Url(c.path), c.method, q), 200) << c.what;
    EXPECT_EQ(server.Request(++n), c.request) << c.what;
  }
  // A form's GET query is fetched but its address is not kept.
  EXPECT_EQ(HyperDocs::BuildKey(nullptr, (server.Url("/f") + "?q=a+b%0D%0AHost:+x").c_str()),
            HyperDocs::curKey);
}

TEST_F(HTTPTest, ThroughTheProxy) {
  ScriptServer proxy(Script({Answer("*", kOk, "via proxy")}));
  auto* p = new HTTPDocs0::ProxyDesc();
  COPY("127.0.0.1", p->host);
  p->port = proxy.port;
  NetSystem::Connection C = nullptr;
  EXPECT_EQ(Get("http://Host.Example/a?x=1", "GET", nullptr, false, p, &C), 200);
  EXPECT_EQ(Body(C), "via proxy");
  NetTools::Disconnect(C);
  std::string req = proxy.Request(1);
  EXPECT_EQ(req.substr(0, req.find("\r\n")), "GET http://host.example:80/a?x=1 HTTP/1.0");
  EXPECT_NE(req.find("Host: host.example\r\n"), std::string::npos);
  // A site on another port is named with it, also through the proxy.
  EXPECT_EQ(Get("http://host.example:8080/b", "GET", nullptr, false, p), 200);
  req = proxy.Request(2);
  EXPECT_EQ(req.substr(0, req.find("\r\n")), "GET http://host.example:8080/b HTTP/1.0");
  EXPECT_NE(req.find("Host: host.example:8080\r\n"), std::string::npos) << req;
  // Hosts of the proxy domain are reached directly.
  COPY(".example", NetTools::proxyDomain);
  EXPECT_EQ(Get("http://direct.example/", "GET", nullptr, false, p), 0);
  EXPECT_EQ(proxy.Requests(), 2);
}

TEST_F(HTTPTest, RefererCookiesAndCredentialsGoOnlyWhereTheyBelong) {
  ScriptServer server(Script({Answer("/set", kOk + "\r\nSet-Cookie: Sid=42; path=/docs; expires=never"),
                      Answer("/evil", kOk + "\r\nSet-Cookie: x=1; domain=.other.org"),
                      Answer("*", kOk, "ok")}));
  ScriptServer other(Script({Answer("*", kOk, "ok")}));
  // One server sets a cookie for /docs; another one cannot set one for a
  // domain that is not its own.
  EXPECT_EQ(Get(server.Url("/set")), 200);
  EXPECT_EQ(Get(server.Url("/evil")), 200);
  ASSERT_NE(HTTPDocs::cookies, nullptr);
  EXPECT_STREQ(HTTPDocs::cookies->name, "Sid");
  EXPECT_STREQ(HTTPDocs::cookies->domain, "127.0.0.1");
  EXPECT_EQ(HTTPDocs::cookies->next, nullptr);
  // The link is followed from a page of the same server with a query.
  auto* ctx = new HTTPDocs0::ContextDesc();
  ctx->old = HyperDocs::Remember(Key(server.Url("/docs/from?secret=1#here")), nullptr);
  COPY("alice", ctx->user);
  COPY("pw", ctx->password);
  HyperDocs::context = ctx;
  EXPECT_EQ(Get(server.Url("/docs/x")), 200);
  EXPECT_EQ(Get(server.Url("/docsx")), 200);
  EXPECT_EQ(Get(server.Url("/docs/x")), 200);
  EXPECT_EQ(Get("http://localhost:" + std::to_string(other.port) + "/docs/x"), 200);
  HyperDocs::context = nullptr;
  std::string first = server.Request(3), second = server.Request(4), third = server.Request(5);
  EXPECT_NE(first.find("Cookie: Sid=42\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Referer: " + server.Url("/docs/from") + "\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Authorization: Basic YWxpY2U6cHc=\r\n"), std::string::npos) << first;
  EXPECT_STREQ(ctx->password, "");  // taken once, not kept in the context
  EXPECT_EQ(second.find("Cookie:"), std::string::npos) << second;       // not a segment of /docs
  EXPECT_EQ(second.find("Authorization:"), std::string::npos) << second;  // another path
  EXPECT_NE(third.find("Authorization: Basic YWxpY2U6cHc=\r\n"), std::string::npos) << third;
  std::string elsewhere = other.Request(1);
  EXPECT_EQ(elsewhere.find("Cookie:"), std::string::npos) << elsewhere;
  EXPECT_EQ(elsewhere.find("Referer:"), std::string::npos) << elsewhere;
  EXPECT_EQ(elsewhere.find("Authorization:"), std::string::npos) << elsewhere;
  // The list of cookies names them without their values.
  Tavlin::Log = TextOf("");
  HTTPDocs::ListCookies();
  EXPECT_EQ(Log().find("42"), std::string::npos) << Log();
  EXPECT_EQ(Log().rfind("Sid;path=/docs;expires=", 0), 0u) << Log();
}

// Ends the pages being laid out, reading what their servers send (for
// kPatience at most).
void FinishPages() {
  LONGINT until = Input::Time() + kPatience;
  while (HTMLDocs::pages != nullptr && Input::Time() - until < 0) {
    HTMLDocs::ParseNext(HTMLDocs::pages->task);
    usleep(1000);
  }
  while (HTMLDocs::pages != nullptr) HTMLDocs::EndPage(HTMLDocs::pages);
}

// The document of the page being laid out last.
Documents::Document Loading() { return HTMLDocs::pages != nullptr ? HTMLDocs::pages->doc : nullptr; }

TEST_F(HTTPTest, AServedPageHasItsHistoryNodeAndIsFollowedFromAsALocalOne) {
  const std::string html = "HTTP/1.0 200 OK\r\nContent-Type: text/html";
  ScriptServer server(Script({Answer("/dir/next.html", html, "<P>next</P>"),
                              Answer("/dir/find", html, "<P>found</P>"),
                              Answer("/dir/index.html", html, "<P>index <A HREF=next.html>on</A></P>")}));
  const std::string index = server.Url("/dir/index.html");
  Documents::Document D = HyperDocs::Open(index.c_str());
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  FinishPages();
  HyperDocs::Node first = HyperDocs::NodeByDoc(D);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(URL(first->key), index);
  // A link followed from the page: a node reached from the page's, and the
  // page's address as the Referer.
  Gadgets::context = D;
  HyperDocs::FollowKeyLink(nullptr, Key(server.Url("/dir/next.html")));
  Documents::Document E = Loading();
  ASSERT_NE(E, nullptr);
  FinishPages();
  HyperDocs::Node second = HyperDocs::NodeByDoc(E);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->prev, first);
  ASSERT_EQ(server.Requests(), 2);
  EXPECT_NE(server.Request(2).find("Referer: " + index + "\r\n"), std::string::npos) << server.Request(2);
  // Back shows the first page again from its cached source.
  Gadgets::context = E;
  HyperDocs::Back();
  Documents::Document back = Loading();
  ASSERT_NE(back, nullptr);
  FinishPages();
  EXPECT_EQ(HyperDocs::NodeByDoc(back), first);
  EXPECT_EQ(server.Requests(), 2);
  // Reload asks the server again.
  Gadgets::context = back;
  HyperDocs::Reload();
  FinishPages();
  ASSERT_EQ(server.Requests(), 3);
  EXPECT_EQ(server.Request(3).rfind("GET /dir/index.html HTTP/1.0\r\n", 0), 0u) << server.Request(3);
  // A form sent from the page names it as well.
  auto* form = new HTTPDocs0::ContextDesc();
  COPY("POST", form->method);
  form->query = TextOf("q=1");
  Gadgets::context = D;
  HyperDocs::FollowKeyLink(form, Key(server.Url("/dir/find")));
  FinishPages();
  ASSERT_EQ(server.Requests(), 4);
  EXPECT_EQ(server.Request(4).rfind("POST /dir/find HTTP/1.0\r\n", 0), 0u) << server.Request(4);
  EXPECT_NE(server.Request(4).find("Referer: " + index + "\r\n"), std::string::npos) << server.Request(4);
}

// Pages whose bodies come in two pieces with a pause between them: once the
// second piece has come, the page's next turn lays it out, however much of
// the first piece was left below the layout's low-water mark of 64 bytes
// (all of it, some, none), whether the server closes right after a short
// second piece (the page's last bytes are then taken at once) or holds the
// connection a while after a long one (the page goes on down to the mark).
TEST_F(HTTPTest, APageInTwoPiecesShowsWholeAtTheTurnAfterTheSecondCame) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const std::string rest = "<P>The rest came later.</P>\r\n";
  const std::string more = "<P>and more after it, laid out once the server has closed or sent more.</P>\r\n";
  struct Piece {
    int words;   // of the first piece, after its heading
    bool holds;  // the server holds the connection after the second piece
  };
  std::vector<Piece> cases;
  for (bool holds : {false, true})
    for (int words : {0, 3, 12, 13, 40, 300}) cases.push_back({words, holds});
  auto name = [](const Piece& c) { return "p" + std::to_string(c.words) + (c.holds ? "h" : "c"); };
  std::string script = "[";
  for (const Piece& c : cases) {
    std::string first = "<H1>First</H1>\r\n<P>";
    for (int i = 0; i < c.words; ++i) first += "word ";
    script += (script.size() > 1 ? "," : "") + std::string("{\"target\": \"/") + name(c) + ".html\", \"pieces\": [" +
              Json(head + first) + ", 500, " + Json(c.holds ? rest + more : rest) + ", {\"mark\": \"" + name(c) +
              "\"}" + (c.holds ? ", 5000" : "") + "]}";
  }
  ScriptServer server(script + "]");
  ASSERT_GT(server.port, 0);
  std::vector<Documents::Document> docs;
  for (const Piece& c : cases) {
    Documents::Document D = HyperDocs::Open(server.Url("/" + name(c) + ".html").c_str());
    ASSERT_NE(D, nullptr);
    docs.push_back(D);
  }
  auto turn = [](Documents::Document D) {
    for (HTMLDocs::Page p = HTMLDocs::pages; p != nullptr; p = p->next)
      if (p->doc == D && p->task != nullptr) return HTMLDocs::ParseNext(p->task);
  };
  for (Documents::Document D : docs) turn(D);  // the first pieces, before the second came
  for (const Piece& c : cases) ASSERT_TRUE(server.AwaitMark(name(c)));
  usleep(50000);  // the servers that close do so right after the mark
  for (size_t i = 0; i < docs.size(); ++i) {
    turn(docs[i]);
    auto* F = AS<TextGadgets0::FrameDesc>(docs[i]->dsc);
    ASSERT_NE(F, nullptr);
    std::string shown = TextFrom(F->text, 0);
    EXPECT_NE(shown.find("The rest came later."), std::string::npos) << name(cases[i]) << ": " << shown;
  }
}

TEST_F(HTTPTest, Answers) {
  ScriptServer server(Script({
      Answer("/a", kOk, "A"),
      Answer("/moved", "HTTP/1.0 301 Moved\r\nLocation: /b"),
      Answer("/b", "HTTP/1.0 302 Found\r\nLocation: /c"),
      Answer("/empty", "HTTP/1.0 204 No Content"),
      Answer("/locked", "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\""),
      Answer("/missing", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html", "<p>gone</p>"),
      Answer("/picture", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 3", "GIF"),
      Answer("/odd", "HTTP/1.0 200 OK\r\nContent-Type: video/x-odd", "x"),
      Answer("/bare", "HTTP/1.0 200 OK", "Bare"),
      "{\"target\": \"/old\", \"pieces\": [\"<HTML><BODY>old style\\r\\nsecond line\"]}",
  }));
  struct Case {
    const char* path;
    bool anyStatus;
    INTEGER status;
    bool open;          // the connection stays for the body
    const char* body;   // read after the header, when open and given
  } cases[] = {
      {"/a", false, 200, true, "A"},
      {"/moved", false, 302, true, ""},  // one redirection, the second not followed
      {"/empty", false, 204, true, nullptr},  // no header is read
      {"/locked", false, 401, false, ""},
      {"/missing", false, 404, false, ""},
      {"/missing", true, 404, true, "<p>gone</p>"},
      {"/picture", false, 200, true, "GIF"},
      {"/bare", false, 200, true, "Bare"},  // a header of no fields: the body whole
      {"/old", false, 0, true, "<HTML><BODY>old style\r\nsecond line"},  // HTTP/0.9 keeps its first line
  };
  for (const Case& c : cases) {
    NetSystem::Connection C = nullptr;
    EXPECT_EQ(Get(server.Url(c.path), "GET", nullptr, c.anyStatus, nullptr, &C), c.status) << c.path;
    EXPECT_EQ(C != nullptr, c.open) << c.path;
    if (C != nullptr && c.body != nullptr) {
      EXPECT_EQ(Body(C), c.body) << c.path;
    }
    NetTools::Disconnect(C);
  }
  int moved = 0;
  for (int i = 1; i <= server.Requests(); ++i) {
    std::string r = server.Request(i);
    if (r.rfind("GET /b ", 0) == 0) ++moved;
    EXPECT_NE(r.rfind("GET /c ", 0), 0u) << "the second redirection is not followed";
  }
  EXPECT_EQ(moved, 1);
  // Types: what the answer says, and whether MIME knows it.
  NetSystem::Connection C = nullptr;
  MIME::Content cont = nullptr;
  BOOLEAN useProxy = false;
  LONGINT key = Key(server.Url("/odd"));
  Tavlin::Log = TextOf("");
  HTTPDocs::Connect(C, nullptr, false, true, false, true, "GET", key, cont, nullptr, false, useProxy);
  EXPECT_STREQ(cont->contType->typ, "video");
  EXPECT_FALSE(cont->contType->support);
  EXPECT_EQ(Log(), " video/x-odd not supported\n");
  NetTools::Disconnect(C);
  key = Key(server.Url("/old"));
  HTTPDocs::Connect(C, nullptr, false, true, false, true, "GET", key, cont, nullptr, false, useProxy);
  EXPECT_STREQ(cont->contType->subTyp, "html");
  NetTools::Disconnect(C);
}

// A server that takes its time, as one on a busy machine may, is waited for
// until the time-out: its answer and its body after a pause come whole, and
// nothing is interrupted.
// Every line a request logs ends with its answer, and its words stay apart:
// a redirection names the next address after "relocating ", and answers
// that have no header to read (no status line, 204) end their line too.
TEST_F(HTTPTest, RequestLogLinesEndAndKeepTheirWordsApart) {
  ScriptServer server(Script({
      Answer("/moved", "HTTP/1.0 302 Found\r\nLocation: /b"),
      Answer("/b", kOk, "B"),
      "{\"target\": \"/statusnone\", \"pieces\": [\"\\r\\nno status line\"]}",
      Answer("/empty", "HTTP/1.0 204 No Content"),
      "{\"target\": \"/old\", \"pieces\": [\"<HTML>old style\"]}",
      Answer("/missing", "HTTP/1.0 404 Not Found"),
  }));
  ASSERT_GT(server.port, 0);
  const std::string at = "127.0.0.1:" + std::to_string(server.port) + " ";
  const struct {
    const char* path;
    std::string logged;
  } cases[] = {
      {"/moved", at + "/moved\nrelocating " + at + "/b text/plain\n"},
      {"/statusnone", at + "/statusnone\n"},
      {"/empty", at + "/empty\n"},
      {"/old", at + "/old\n"},
      {"/missing", at + "/missing\nHTTP/1.0 404 Not Found\n"},
  };
  for (const auto& c : cases) {
    Tavlin::Log = TextOf("");
    Get(server.Url(c.path));
    EXPECT_EQ(Log(), c.logged) << c.path;
  }
}

TEST_F(HTTPTest, ASlowServerIsWaitedFor) {
  ScriptServer server("[{\"target\": \"/slow\", \"pieces\": [1500, " +
                      Json(kOk + "\r\n\r\nfirst") + ", 1500, \" second\"]}]");
  ASSERT_GT(server.port, 0);
  NetSystem::Connection C = nullptr;
  EXPECT_EQ(Get(server.Url("/slow"), "GET", nullptr, false, nullptr, &C), 200);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(Body(C), "first second");
  NetTools::Disconnect(C);
  EXPECT_EQ(Log().find("interrupted"), std::string::npos) << Log();
}

TEST_F(HTTPTest, FetchingCopiesBodiesByteForByte) {
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += char((i * 31 + 7) % 256);
  ScriptServer server("[{\"target\": \"/slow\", \"pieces\": [" + Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n") +
                      ", " + Json(binary.substr(0, 30000)) + ", 200, " + Json(binary.substr(30000)) + "]}," +
                      Answer("/cut", "HTTP/1.0 200 OK\r\nContent-Length: 100", "only this") + "," +
                      Answer("/gone", "HTTP/1.0 404 Not Found") + "]");
  struct Case {
    const char* path;
    INTEGER res;
    std::string bytes;
  } cases[] = {{"/slow", 0, binary}, {"/cut", -1, "only this"}, {"/gone", -1, ""}};
  for (const Case& c : cases) {
    HyperDocs::FetchMsg M{};
    M.key = Key(server.Url(c.path));
    M.res = -1;
    Files::File f = Files::New("");
    Files::Set(M.R, f, 0);
    Messages::Send(HyperDocs::LinkSchemeByKey(M.key), M);
    EXPECT_EQ(M.res, c.res) << c.path;
    std::string got(size_t(Files::Length(f)), 0);
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::ReadBytes(R, got.data(), LONGINT(got.size()));
    EXPECT_TRUE(got == c.bytes) << c.path << ": " << got.size() << " bytes";
  }
  // The one broken off is kept as far as it came but not taken for the whole.
  EXPECT_NE(Log().find("/cut"), std::string::npos);
  EXPECT_NE(Log().find(" downloading  incomplete\n"), std::string::npos) << Log();
  HyperDocs::FetchMsg none{};
  none.key = HyperDocs::noKey;
  none.res = -1;
  Messages::Send(HyperDocs::LinkSchemeByPrefix("http"), none);
  EXPECT_EQ(none.res, 0);
}

// Bodies of every size around the copy's blocks, with the end of the header
// where the pieces the server sends meet, and bodies that stop early.
// A fetch whose file cannot be saved (its directory does not exist) fails,
// and its line says only that: never " done" as well.
TEST_F(HTTPTest, AFetchThatCannotBeSavedSaysFailedOnly) {
  ScriptServer server(Script({Answer("/page", kOk, "words")}));
  ASSERT_GT(server.port, 0);
  HyperDocTools::Body();
  const struct {
    const char* file;
    const char* verdict;  // the last words of the fetch's lines
    bool saved;
  } cases[] = {{"Got.Text", " downloading  done\n", true},
               {"NoSuchDirectory/Got.Text", " downloading  failed\n", false}};
  for (const auto& c : cases) {
    Tavlin::Log = TextOf("");
    RunWith(&HyperDocTools::Fetch, nullptr, ("\"" + server.Url("/page") + "\" => " + c.file).c_str());
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), server.Url("/page") + " => " + c.file + "\n") << log;
    const size_t at = log.rfind(c.verdict);
    EXPECT_TRUE(at != std::string::npos && at + std::strlen(c.verdict) == log.size()) << c.file << ": " << log;
    EXPECT_EQ(log.find(" done\n failed"), std::string::npos) << log;
    EXPECT_EQ(TestSupport::ReadFile(dir + "/" + c.file), c.saved ? "words" : "") << c.file;
  }
}

TEST_F(HTTPTest, FetchedBodiesAroundBlocksAndTheHeadersEnd) {
  const size_t block = size_t(NetTools::copyBlock);
  auto bytes = [](size_t n) {
    std::string b(n, 0);
    for (size_t i = 0; i < n; ++i) b[i] = char((i * 29 + i / 1009) % 256);
    return b;
  };
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/gif";
  struct Case {
    std::vector<std::string> pieces;  // sent with a pause of 100 ms between
    std::string body;
    INTEGER res;
  } cases[] = {
      {{head + "\r\n\r\n"}, "", 0},
      {{head + "\r\n\r\nx"}, "x", 0},
      {{head + "\r\n\r\n" + bytes(block)}, bytes(block), 0},
      {{head + "\r\n\r\n" + bytes(block + 1)}, bytes(block + 1), 0},
      {{head + "\r\n\r\n", bytes(2 * block + 3)}, bytes(2 * block + 3), 0},
      {{head + "\r\n\r", "\nbody"}, "body", 0},
      {{head + "\r\n", "\r\nbody"}, "body", 0},
      {{head + "\r\nContent-Length: 4\r\n\r\nbo", "dy"}, "body", 0},
      {{head + "\r\nContent-Length: " + std::to_string(block + 1) + "\r\n\r\n" + bytes(block + 1)},
       bytes(block + 1), 0},
      // Closed before the announced length came.
      {{head + "\r\nContent-Length: " + std::to_string(block + 1) + "\r\n\r\n" + bytes(block)}, bytes(block), -1},
      {{head + "\r\nContent-Length: 10\r\n\r\n"}, "", -1},
  };
  std::string script = "[";
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string pieces;
    for (const std::string& p : cases[i].pieces) pieces += (pieces.empty() ? "" : ", 100, ") + Json(p);
    script += (i > 0 ? "," : "") + std::string("{\"target\": \"/") + std::to_string(i) + "\", \"pieces\": [" +
              pieces + "]}";
  }
  ScriptServer server(script + "]");
  ASSERT_GT(server.port, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    HyperDocs::FetchMsg M{};
    M.key = Key(server.Url("/" + std::to_string(i)));
    M.res = -1;
    Files::File f = Files::New("");
    Files::Set(M.R, f, 0);
    Messages::Send(HyperDocs::LinkSchemeByKey(M.key), M);
    EXPECT_EQ(M.res, cases[i].res) << i;
    std::string got(size_t(Files::Length(f)), 0);
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::ReadBytes(R, got.data(), LONGINT(got.size()));
    EXPECT_TRUE(got == cases[i].body) << i << ": " << got.size() << " of " << cases[i].body.size() << " bytes";
  }
}

TEST_F(HTTPTest, PlainFilesAndHeadFromAFileServer) {
  std::string files = TestSupport::MakeTempDir();
  TestSupport::WriteFile(files + "/notes.txt", "line one\nline two\n");
  FileServer server(files);
  ASSERT_GT(server.port, 0);
  HyperDocs::InfoMsg I{};
  I.key = Key(server.Url("/notes.txt"));
  I.res = -1;
  Messages::Send(HyperDocs::LinkSchemeByKey(I.key), I);
  EXPECT_EQ(I.res, 0);
  EXPECT_EQ(I.size, 18);
  ASSERT_NE(I.contType, nullptr);
  EXPECT_STREQ(I.contType->subTyp, "plain");
  // A text answer becomes a text document named by its address.
  Documents::Document D = Documents::Open(server.Url("/notes.txt").c_str());
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->dsc, nullptr);
  EXPECT_EQ(std::string(D->name), server.Url("/notes.txt"));
  Objects::Object model = nullptr;
  Links::GetLink(D->dsc, "Model", model);
  auto* T = AS<Texts::TextDesc>(model);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(TextFrom(T, 0), "line one\nline two\n");
  // Bytes of no particular type are stored under the suffix of the address
  // and opened as that kind.
  ScriptServer bytes(Script({Answer("/data.Text", "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream",
                                     "plain words")}));
  D = Documents::Open(bytes.Url("/data.Text").c_str());
  ASSERT_NE(D, nullptr);
  EXPECT_NE(D->dsc, nullptr);
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Temp.Text"), "plain words");
  // A body that stops before its announced length is kept on disk but not
  // opened as the document.
  ScriptServer cut(Script({Answer("/cut.Text", "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Content-Length: 100", "only this")}));
  D = Documents::Open(cut.Url("/cut.Text").c_str());
  EXPECT_TRUE(D == nullptr || D->dsc == nullptr);
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Temp.Text"), "only this");
  EXPECT_NE(Log().find(" incomplete\n"), std::string::npos) << Log();
  // A server that is not there opens nothing.
  HttpServers::ClosedPort closed;
  ASSERT_GT(closed.port, 0);
  const int port = closed.port;
  D = Documents::Open(("http://127.0.0.1:" + std::to_string(port) + "/a.txt").c_str());
  EXPECT_TRUE(D == nullptr || D->dsc == nullptr);
}

// A key typed while a command waits for the network: the platform's key
// queue stands in for the keyboard and gives the key once the transfer has
// copied so many bytes and the keyboard was asked so many times. With a mark
// of the server, the asking is counted from the first time the mark was
// there: the key comes while the client waits for what follows the bytes
// sent before the mark, however long the server took to send them.
struct TypedKey {
  static inline int key = 0, polls = 0, pollsBefore = 0;
  static inline LONGINT after = 0;
  static inline bool typed = false, marked = false;
  static inline std::string mark;
  static int Pending() {
    if (!mark.empty() && !marked) {
      marked = access(mark.c_str(), F_OK) == 0;
      return 0;
    }
    ++polls;
    return !typed && polls > pollsBefore && NetTools::curPos >= after ? 1 : 0;
  }
  static int Next() {
    typed = true;
    return key;
  }
  static int Events(int) { return 0; }  // the window stays open
};

// ESC, and the key the window layer gives for the host's Escape, end every
// wait of a command at once, also while data keeps coming: a text answer, a
// download into a file, a fetch, and a server that never answers or stops
// within its first line or its header. What came stays; the log says
// "interrupted".
TEST_F(HTTPTest, EscEndsEveryWaitAtOnce) {
  constexpr LONGINT kTotal = 32 << 20, kAfter = 256 << 10;
  std::string answers = HttpServers::WaitingAnswers(kTotal, 0);
  answers.replace(answers.size() - 1, 1,
                  ", {\"target\": \"/stops\", \"pieces\": [\"HTTP/1.0 2\", {\"mark\": \"stops.sent\"}, 600000]},"
                  " {\"target\": \"/header\", \"pieces\": [" +
                      Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n") +
                      ", {\"mark\": \"header.sent\"}, 600000]}]");
  ScriptServer server(answers);
  ASSERT_GT(server.port, 0);
  const LONGINT timeOut = NetTools::TimeOut;
  const LONGINT readWait = NetSystem::readWait;
  // A wait not broken off ends long before the server does, and long after
  // the key on a machine that is slow for the moment.
  NetTools::TimeOut = NetSystem::readWait = 30000;
  const PAL_pending_keys_t pending = QyxPal::pending_keys;
  const PAL_next_key_t next = QyxPal::next_key;
  const PAL_process_events_t events = QyxPal::process_events;
  QyxPal::pending_keys = &TypedKey::Pending;
  QyxPal::next_key = &TypedKey::Next;
  QyxPal::process_events = &TypedKey::Events;
  enum Kind { text, download, fetch, silent };
  const struct Case {
    Kind kind;
    const char* name;
    const char* path;
    const char* before;  // what the log has right before "interrupted"
    const char* logged;  // what the interrupted command logs after "interrupted"
    const char* mark;    // of the server, after which the key comes; "" for none
  } cases[] = {{text, "text", "/text", " text/plain\n", "", ""},
               {download, "download", "/pic.gif", " image/gif\n", " incomplete\n", ""},
               {fetch, "fetch", "/pic.gif", " image/gif\n downloading ", " incomplete\n", ""},
               {silent, "silent server", "/silent", " /silent ", " no response\n", ""},
               {silent, "server silent within its status line", "/stops", " /stops ", " no response\n",
                "stops.sent"},
               {silent, "server silent within its header", "/header", " /header ", " no response\n",
                "header.sent"}};
  for (const Case& c : cases) {
    for (int key : {0x1B, Tavlin::keyNeutralise}) {
      const std::string what = std::string(c.name) + ", key " + std::to_string(key);
      Tavlin::Log = TextOf("");
      TypedKey::key = key;
      TypedKey::polls = 0;
      TypedKey::pollsBefore = 10;
      TypedKey::typed = false;
      TypedKey::mark = c.mark[0] != 0 ? server.Mark(c.mark) : "";
      TypedKey::marked = false;
      std::remove(TypedKey::mark.c_str());
      TypedKey::after = c.kind == silent ? 0 : kAfter;
      std::remove((dir + "/Temp.GIF").c_str());
      LONGINT came = 0;  // the bytes kept
      if (c.kind == fetch) {
        HyperDocs::FetchMsg M{};
        M.key = Key(server.Url(c.path));
        M.res = -1;
        Files::File f = Files::New("");
        Files::Set(M.R, f, 0);
        Messages::Send(HyperDocs::LinkSchemeByKey(M.key), M);
        EXPECT_EQ(M.res, -1) << what;  // not taken for the whole
        came = Files::Length(f);
      } else {
        Documents::Document D = Documents::Open(server.Url(c.path).c_str());
        if (c.kind == text) {
          ASSERT_TRUE(D != nullptr && D->dsc != nullptr) << what;
          Objects::Object model = nullptr;
          Links::GetLink(D->dsc, "Model", model);
          auto* T = AS<Texts::TextDesc>(model);
          ASSERT_NE(T, nullptr) << what;
          came = T->len;
        } else {
          EXPECT_TRUE(D == nullptr || D->dsc == nullptr) << what;
          came = LONGINT(TestSupport::ReadFile(dir + "/Temp.GIF").size());
        }
      }
      EXPECT_TRUE(TypedKey::typed) << what;
      EXPECT_NE(Log().find(std::string(c.before) + "interrupted\n" + c.logged), std::string::npos)
          << what << ": " << Log();
      if (c.kind != silent) {
        EXPECT_GE(came, kAfter / 2) << what;  // text lines lose their CR
        EXPECT_LT(came, kTotal / 4) << what;
      }
    }
  }
  QyxPal::pending_keys = pending;
  QyxPal::next_key = next;
  QyxPal::process_events = events;
  NetTools::TimeOut = timeOut;
  NetSystem::readWait = readWait;
}

}  // namespace

namespace {

// Background transfers: entries of a page, served by the workers' turns.
class Transfers : public HTTPTest {
 protected:
  // A page text with a placeholder object at each position of pos.
  Texts::Text Page(int placeholders) {
    Texts::Text T = TextOf("");
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (int i = 0; i < placeholders; ++i) {
      Objects::Object o = Gadgets::CreateObject("BasicFigures.NewRect");
      Texts::WriteObj(W, o);
      Texts::Write(W, ' ');
    }
    Texts::WriteString(W, "end");
    Texts::Append(T, W.buf);
    return T;
  }
  HTTPDocs0::Entry Entry(Texts::Text T, LONGINT pos, const std::string& url) {
    auto* e = new HTTPDocs0::EntryDesc();
    e->page = 1;
    e->pos = pos;
    e->text = T;
    Texts::Reader R;
    Texts::OpenReader(R, T, pos);
    CHAR ch;
    Texts::Read(R, ch);
    Objects::Library lib = R.lib;
    if (lib != nullptr && !IS<Fonts::FontDesc>(lib)) lib->GetObj(lib, ORD(ch), e->obj);
    LONGINT key = Key(url);
    HTTPDocs::requestDoc(nullptr, nullptr, key, "GET", false, e, nullptr);
    return e;
  }
  static int Busy() {
    int n = 0;
    for (HTTPDocs0::Entry e = HTTPDocs0::entries; e != nullptr; e = e->next) n += e->worker != nullptr;
    return n;
  }
  // Gives the workers turns until the queue is empty (or kPatience passed).
  static void RunWorkers() {
    LONGINT until = Input::Time() + kPatience;
    while (HTTPDocs0::entries != nullptr && Input::Time() - until < 0) {
      HTTPDocs0::Wait();
      usleep(1000);
    }
  }
};

const std::string kGif = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n";

TEST_F(Transfers, FourAtOnceThenTheRest) {
  std::string answers = "[";
  for (int i = 1; i <= 6; ++i) {
    answers += std::string(i > 1 ? "," : "") + "{\"target\": \"/p" + std::to_string(i) + "\", \"pieces\": [" +
               Json(kGif) + ", 300, " + Json("GIF89a" + std::to_string(i)) + "]}";
  }
  ScriptServer server(answers + "]");
  ASSERT_GT(server.port, 0);
  Texts::Text T = Page(6);
  for (int i = 0; i < 6; ++i) Entry(T, 2 * i, server.Url("/p" + std::to_string(i + 1)));
  EXPECT_EQ(HTTPDocs::noWorkers, 4);
  EXPECT_EQ(Busy(), 4);
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(HTTPDocs::noWorkers, 0);
  EXPECT_EQ(server.Requests(), 6);
  // Each placeholder became the loaded document's frame, which the cache keeps.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NE(HyperDocs::GetCachedDoc(Key(server.Url("/p" + std::to_string(i)))), nullptr) << i;
  }
}

TEST_F(Transfers, RedirectionsRetriesAndDrops) {
  ScriptServer server(Script({Answer("/r", "HTTP/1.0 302 Found\r\nLocation: /p"), Answer("/p", kGif, "GIF89a"),
                              Answer("/t", kOk, "words"), Answer("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop2"),
                              Answer("/loop2", "HTTP/1.0 302 Found\r\nLocation: /loop")}));
  HttpServers::ClosedPort closed;
  ASSERT_GT(closed.port, 0);
  const int port = closed.port;
  Texts::Text T = Page(4);
  std::string before = TextFrom(T, 0);
  Entry(T, 0, server.Url("/r"));
  Entry(T, 2, server.Url("/t"));
  Entry(T, 4, "http://127.0.0.1:" + std::to_string(port) + "/never.gif");
  Entry(T, 6, server.Url("/loop"));
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  // The redirected picture came from its new address.
  EXPECT_NE(HyperDocs::GetCachedDoc(Key(server.Url("/p"))), nullptr);
  // The unreachable one was tried three times and given up with one line, as
  // was the one sent round in a circle.
  std::string log = Log();
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/never.gif not loaded\n"), 1) << log;
  EXPECT_EQ(count(" not loaded\n"), 2) << log;
  int loops = 0;
  for (int i = 1; i <= server.Requests(); ++i) loops += server.Request(i).rfind("GET /loop", 0) == 0;
  EXPECT_LE(loops, 3);
  // The text answer was dropped: its placeholder stays.
  EXPECT_EQ(TextFrom(T, 2).substr(0, 1), before.substr(2, 1));
}

// A large picture comes whole in the background; one whose server closes
// before the announced length is tried again and given up, never inserted.
TEST_F(Transfers, LargeBodiesComeWholeAndCutOnesAreNotTakenForWhole) {
  std::string big = "GIF89a";
  for (size_t i = 0; big.size() < 3 * size_t(NetTools::copyBlock) + 11; ++i) big += char((i * 7 + i / 251) % 256);
  ScriptServer server("[{\"target\": \"/big\", \"pieces\": [" + Json(kGif) + ", " +
                      Json(big.substr(0, 70000)) + ", 100, " + Json(big.substr(70000)) + "]}," +
                      Answer("/cut", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 900",
                             "GIF89a short") +
                      "]");
  Texts::Text T = Page(2);
  Entry(T, 0, server.Url("/big"));
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_NE(HyperDocs::GetCachedDoc(Key(server.Url("/big"))), nullptr);
  EXPECT_TRUE(TestSupport::ReadFile(dir + "/Temp.GIF") == big);
  Entry(T, 2, server.Url("/cut"));
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(HyperDocs::GetCachedDoc(Key(server.Url("/cut"))), nullptr);
  EXPECT_NE(Log().find("/cut not loaded\n"), std::string::npos) << Log();
  EXPECT_EQ(server.Requests(), 1 + HTTPDocs::maxTries);
}

// Run in the program's own directory, nothing that came over the network is
// stored there: a followed link says so, and so do the pictures of a page,
// once for the page.
TEST_F(Transfers, NothingIsStoredInTheProgramsDirectoryAndThatIsSaid) {
  ScriptServer server(Script({Answer("*", "HTTP/1.0 200 OK\r\nContent-Type: image/gif", "GIF89a")}));
  char oldApp[sizeof Runtime::appDir];
  COPY(Runtime::appDir, oldApp);
  COPY(dir.c_str(), Runtime::appDir);
  Documents::Document D = Documents::Open(server.Url("/linked.gif").c_str());
  EXPECT_TRUE(D == nullptr || D->dsc == nullptr);
  const std::string said = " not stored in the program's directory\n";
  EXPECT_NE(Log().find(said), std::string::npos) << Log();
  Tavlin::Log = TextOf("");
  Texts::Text T = Page(3);
  Entry(T, 0, server.Url("/a.gif"));
  Entry(T, 2, server.Url("/b.gif"));
  Entry(T, 4, server.Url("/c.gif"));
  RunWorkers();
  COPY(oldApp, Runtime::appDir);
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  std::string log = Log();
  size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
  // The pictures travel at the same time: the line names whichever came first.
  bool named = false;
  for (const char* p : {"/a.gif", "/b.gif", "/c.gif"}) named = named || log.find(server.Url(p) + said) != std::string::npos;
  EXPECT_TRUE(named) << log;
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Temp.GIF"), "");
}

// A picture whose server sends part of its header and then stalls: the
// worker has sent its request (its next turn would read the answer) once the
// server has made the mark "stall.sent". Keys come from TypedKey.
class StalledTransfer : public Transfers {
 protected:
  void SetUp() override {
    Transfers::SetUp();
    timeOut = NetTools::TimeOut;
    readWait = NetSystem::readWait;
    // A wait that takes the key goes on far longer than the key takes to
    // come, and ends long before the server does.
    NetTools::TimeOut = NetSystem::readWait = 30000;
    pending = QyxPal::pending_keys;
    next = QyxPal::next_key;
    QyxPal::pending_keys = &TypedKey::Pending;
    QyxPal::next_key = &TypedKey::Next;
    QyxPal::process_events = &TypedKey::Events;
    TypedKey::key = 0;
    TypedKey::typed = true;  // no key until a test types one
    TypedKey::mark.clear();
  }
  void TearDown() override {
    HTTPDocs0::StopAll();
    RunWorkers();
    QyxPal::pending_keys = pending;
    QyxPal::next_key = next;
    NetTools::TimeOut = timeOut;
    NetSystem::readWait = readWait;
    Transfers::TearDown();
  }
  // Starts the stalled picture's transfer and gives its worker turns until
  // the server has the request and has sent the part of the header.
  bool Stall(ScriptServer& server) {
    Entry(Page(1), 0, server.Url("/stall.gif"));
    for (LONGINT until = Input::Time() + kPatience; Input::Time() - until < 0; usleep(1000)) {
      if (HTTPDocs0::entries == nullptr) return false;
      if (Stalled() != nullptr) return server.AwaitMark("stall.sent");
      HTTPDocs0::Wait();
    }
    return false;
  }
  // The stalled picture's worker, while it still waits for its answer.
  static HTTPDocs::Worker Stalled() {
    if (HTTPDocs0::entries == nullptr) return nullptr;
    auto* w = AS<HTTPDocs::WorkerDesc>(HTTPDocs0::entries->worker);
    return w != nullptr && w->C != nullptr && w->state == HTTPDocs::requested ? w : nullptr;
  }
  static void Type(int key) {
    TypedKey::key = key;
    TypedKey::polls = 0;
    TypedKey::pollsBefore = 10;
    TypedKey::after = 0;
    TypedKey::typed = false;
  }
  static std::string Script() {
    return "[{\"target\": \"/stall.gif\", \"pieces\": [" +
           Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Le") +
           ", {\"mark\": \"stall.sent\"}, 600000]}, {\"target\": \"/silent\", \"pieces\": [600000]}]";
  }
  LONGINT timeOut = 0, readWait = 0;
  PAL_pending_keys_t pending = nullptr;
  PAL_next_key_t next = nullptr;
};

// ESC typed while a command waits for its answer ends that wait at once,
// also while a background transfer is stalled within its header: the
// transfer does not take the key, and goes on.
TEST_F(StalledTransfer, EscGoesToTheCommandWaitedOn) {
  ScriptServer server(Script());
  ASSERT_GT(server.port, 0);
  ASSERT_TRUE(Stall(server));
  Type(0x1B);
  Tavlin::Log = TextOf("");
  Documents::Document D = Documents::Open(server.Url("/silent").c_str());
  EXPECT_TRUE(D == nullptr || D->dsc == nullptr);
  EXPECT_TRUE(TypedKey::typed);
  EXPECT_NE(Log().find("interrupted\n no response\n"), std::string::npos) << Log();
  EXPECT_NE(Stalled(), nullptr);
}

// A header that comes in pieces over many turns is put together, and the
// body bytes that came with its end stay the body's; one that stops coming
// is given up after the time-out, once.
TEST_F(StalledTransfer, HeadersInPiecesAndOneThatNeverEnds) {
  ScriptServer server("[{\"target\": \"/pieces.gif\", \"pieces\": [\"HTTP/1.0 2\", 100, " +
                      Json("00 OK\r\nContent-Type: image/gif\r\nContent-Le") + ", 100, " +
                      Json("ngth: 9\r\n\r\nGIF89a") + ", 100, \"xyz\"]}]");
  ASSERT_GT(server.port, 0);
  Entry(Page(1), 0, server.Url("/pieces.gif"));
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_NE(HyperDocs::GetCachedDoc(Key(server.Url("/pieces.gif"))), nullptr);
  EXPECT_EQ(TestSupport::ReadFile(dir + "/Temp.GIF"), "GIF89axyz");
  ScriptServer stalled(Script());
  ASSERT_GT(stalled.port, 0);
  ASSERT_TRUE(Stall(stalled));
  NetTools::TimeOut = 200;
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(stalled.Requests(), 1);
}

// A body that stops coming while the server holds the connection is given
// up after the time-out, as a header is: the worker is free for the next
// picture, and what came is not taken for the picture.
TEST_F(StalledTransfer, ABodyThatStopsComingIsGivenUp) {
  ScriptServer server("[{\"target\": \"/stall.gif\", \"pieces\": [" + Json(kGif + "GIF89a") +
                      ", {\"mark\": \"body.sent\"}, 600000]}, " + Answer("/next.gif", kGif.substr(0, kGif.size() - 4), "GIF89b") + "]");
  ASSERT_GT(server.port, 0);
  Texts::Text T = Page(2);
  Entry(T, 0, server.Url("/stall.gif"));
  auto copying = [] {
    auto* w = HTTPDocs0::entries != nullptr ? AS<HTTPDocs::WorkerDesc>(HTTPDocs0::entries->worker) : nullptr;
    return w != nullptr && w->state == HTTPDocs::copying;
  };
  for (LONGINT until = Input::Time() + kPatience; !copying() && Input::Time() - until < 0; usleep(1000)) {
    HTTPDocs0::Wait();
  }
  ASSERT_TRUE(copying());
  ASSERT_TRUE(server.AwaitMark("body.sent"));
  NetTools::TimeOut = 200;
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(HyperDocs::GetCachedDoc(Key(server.Url("/stall.gif"))), nullptr);
  EXPECT_EQ(server.Requests(), 1);
  Entry(T, 2, server.Url("/next.gif"));
  RunWorkers();
  EXPECT_NE(HyperDocs::GetCachedDoc(Key(server.Url("/next.gif"))), nullptr);
}

// A transfer stalled within its header holds up no turn of the loop: a key
// typed meanwhile is read by the loop and goes into the text while the
// stall lasts.
TEST_F(StalledTransfer, TheLoopGoesOnWhileAHeaderIsStalled) {
  ScriptServer server(Script());
  ASSERT_GT(server.port, 0);
  ASSERT_TRUE(Stall(server));
  Type('x');
  Texts::Text T = TextOf("");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (LONGINT until = Input::Time() + kPatience; T->len == 0 && Stalled() != nullptr && Input::Time() - until < 0;) {
    if (Input::Available() > 0) {
      CHAR ch = 0;
      Input::Read(ch);
      Texts::Write(W, ch);
      Texts::Append(T, W.buf);
    }
    HTTPDocs0::Wait();
  }
  EXPECT_EQ(TextFrom(T, 0), "x");
  EXPECT_NE(Stalled(), nullptr);
}

// Pages from servers that never end their answers: ESC comes once the
// page is being built and the server has sent the marks named.
class StoppedPage : public StalledTransfer {
 protected:
  void SetUp() override {
    StalledTransfer::SetUp();
    std::string config = kConfig;
    config.replace(config.find("KeepURLs"), 0, "HTMLImages = Yes ");
    TestSupport::WriteFile(dir + "/Tavlin.Text", config + "HTMLTags = { IMG = HTMLImages.NewIMG }\n");
    Tavlin::conftime = Tavlin::confdate = -1;
    HTMLDocs::extTags = nullptr;
    // Nothing is given up for want of data while the test runs.
    NetTools::TimeOut = NetSystem::readWait = 600000;
    QyxPal::pending_keys = &Pending;
  }
  static int Pending() {
    if (TypedKey::typed || HTMLDocs::pages == nullptr) return 0;
    for (const std::string& m : marks)
      if (access(m.c_str(), F_OK) != 0) return 0;
    return 1;
  }
  // Runs the parse tasks of the pages and the transfers until the page of D
  // has ended and no transfer is left (or kPatience passed).
  static void RunUntilStopped(Documents::Document D) {
    auto building = [D] {
      for (HTMLDocs::Page p = HTMLDocs::pages; p != nullptr; p = p->next)
        if (p->doc == D) return true;
      return false;
    };
    for (LONGINT until = Input::Time() + kPatience; (building() || HTTPDocs0::entries != nullptr) && Input::Time() - until < 0;
         usleep(1000)) {
      for (HTMLDocs::Page p = HTMLDocs::pages; p != nullptr; p = p->next)
        if (p->doc == D && p->task != nullptr) HTMLDocs::ParseNext(p->task);
      HTTPDocs0::Wait();
    }
  }
  static inline std::vector<std::string> marks;
};

// ESC that breaks off the read of a page being built stops the page as a
// browser's Stop does: its transfers are given up with it, also those of
// pictures whose header or body never ends, and a page whose body keeps
// coming ends all the same. Each server sees its connection closed.
TEST_F(StoppedPage, EscStopsThePageItBreaksOffWithItsTransfers) {
  const std::string html = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  ScriptServer server(
      "[{\"target\": \"/stalled.html\", \"pieces\": [" +
      Json(html + "<HTML><BODY><IMG SRC=\"/head.gif\"><IMG SRC=\"/body.gif\"> <P TITLE=\"" + std::string(300, 'x')) +
      "], \"closed\": \"stalled.closed\"},"
      " {\"target\": \"/flowing.html\", \"pieces\": [" + Json(html) +
      ", {\"mark\": \"flowing.head\"}, 300, {\"repeat\": \"more words of the page \", \"count\": 100000000}],"
      " \"closed\": \"flowing.closed\"},"
      " {\"target\": \"/head.gif\", \"pieces\": [" + Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Le") +
      ", {\"mark\": \"head.sent\"}], \"closed\": \"head.closed\"},"
      " {\"target\": \"/body.gif\", \"pieces\": [" + Json(kGif + "GIF89a") +
      ", {\"mark\": \"body.sent\"}], \"closed\": \"body.closed\"}]");
  ASSERT_GT(server.port, 0);
  const struct {
    const char* path;
    std::vector<std::string> marks;   // sent before the key comes
    std::vector<std::string> closed;  // connections the server sees closed
  } cases[] = {
      {"/stalled.html", {"head.sent", "body.sent"}, {"stalled.closed", "head.closed", "body.closed"}},
      {"/flowing.html", {"flowing.head"}, {"flowing.closed"}},
  };
  for (const auto& c : cases) {
    marks.clear();
    for (const std::string& m : c.marks) marks.push_back(server.Mark(m));
    Type(0x1B);
    Tavlin::Log = TextOf("");
    Documents::Document D = Documents::Open(server.Url(c.path).c_str());
    ASSERT_TRUE(D != nullptr && D->dsc != nullptr) << c.path << ": " << Log();
    RunUntilStopped(D);
    EXPECT_TRUE(TypedKey::typed) << c.path;
    EXPECT_NE(Log().find("interrupted\n"), std::string::npos) << c.path << ": " << Log();
    EXPECT_EQ(HTTPDocs0::entries, nullptr) << c.path;
    for (const std::string& m : c.closed) EXPECT_TRUE(server.AwaitMark(m)) << c.path << ": " << m;
  }
}

TEST_F(Transfers, CachedPicturesNeedNoTransferAndStoppedOnesEnd) {
  ScriptServer server("[{\"target\": \"/slow\", \"pieces\": [" + Json(kGif) + ", 5000, \"late\"]}]");
  Texts::Text T = Page(2);
  LONGINT cachedKey = Key(server.Url("/cached"));
  Objects::NewObj = nullptr;
  TextDocs::NewDoc();
  auto* cached = AS<Documents::DocumentDesc>(Objects::NewObj);
  ASSERT_NE(cached, nullptr);
  HyperDocs::CacheDoc(cachedKey, cached);
  Entry(T, 0, server.Url("/cached"));
  Entry(T, 2, server.Url("/slow"));
  // The cached picture is served without a transfer while the slow one waits.
  LONGINT until = Input::Time() + kPatience;
  while (HTTPDocs0::entries != nullptr && HTTPDocs0::entries->next != nullptr && Input::Time() - until < 0) {
    HTTPDocs0::Wait();
    usleep(1000);
  }
  ASSERT_TRUE(HTTPDocs0::entries != nullptr && HTTPDocs0::entries->next == nullptr);
  HTTPDocs0::StopAll();
  RunWorkers();
  EXPECT_EQ(HTTPDocs0::entries, nullptr);
  EXPECT_EQ(HTTPDocs::noWorkers, 0);
  for (int i = 1; i <= server.Requests(); ++i) EXPECT_NE(server.Request(i).rfind("GET /cached", 0), 0u);
}

}  // namespace

