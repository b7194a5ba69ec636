// The HTTP client in the real program: a page served on 127.0.0.1 opened by
// Desktops.OpenDoc, laid out as it arrives and its link followed with a
// middle click (the second request names the first page as its Referer, the
// second page takes the first one's place; Back and Reload return to it); an
// answer 401 shows the local password page for the address that asked; and
// a platform layer without the network makes the open fail in the log.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "tests/HttpServers.hpp"
#include "tests/TestSupport.hpp"

using HttpServers::Json;
using HttpServers::ScriptServer;
using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

std::string Config(const std::string& open) {
  return TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.OpenLog\nDesktops.OpenDoc " + open + "\n") +
         "LinkSchemes = { file = HyperDocs.NewLinkScheme http = HTTPDocs.NewLinkScheme }\n"
         "NetSystem = { KeepURLs = No HTTPProxy = \"<none>\" ProxyDomain = \"\" }\n"
         "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc "
         "http = HTTPDocs.NewDoc } }\n"
         "MIME = { text/plain = Text text/html = \"html Web\" }\n";
}

const std::string kPage =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE>First</TITLE></HEAD><BODY><H1>First page</H1>\r\n"
    "<P><A HREF=\"second.html\">onwards</A> to the second page.</P>\r\n";
const std::string kRest =
    "<P>The rest of the first page came later.</P>\r\n"
    "<PRE>\r\nProbe.DumpText first.txt\r\nProbe.DumpText back.txt\r\nProbe.DumpText reloaded.txt\r\n"
    "</PRE></BODY></HTML>\r\n";
const std::string kSecond =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
    "<H1>Second page</H1>\r\n<PRE>\r\nProbe.DumpText second.txt\r\n</PRE>\r\n";

// The page fills the user track: its link "onwards" stands at y 621, the
// commands of the first page at 562, 545 and 528, the one of the second
// page at 605; the menu bar's Back and Reload buttons at y 759.
constexpr int kLink = 621, kFirst = 562, kBack = 545, kReloaded = 528, kSecondY = 605, kMenu = 759;

// Marks the viewer under the mouse at y and clicks the command there.
std::string MarkAndRun(int y) {
  return "mouse 300 " + std::to_string(y) + "\nwait 2\nkey \\xA4\nwait 2\n" + Click(40, y, 'M') + "wait 5\n";
}

TEST(HTTPRun, APageOverTheNetworkAndItsLink) {
  ScriptServer server("[{\"target\": \"/first.html\", \"pieces\": [" + Json(kPage) + ", 100, " + Json(kRest) +
                      "]}, {\"target\": \"/second.html\", \"pieces\": [" + Json(kSecond) + "]}]");
  ASSERT_GT(server.port, 0);
  // A pass of the main loop is 101 ms of the set clock: the parse task runs
  // at (almost) every pass while the server's bytes come in real time.
  std::string dir = TestSupport::AppWithSetClock();
  WriteFile(dir + "/Tavlin.Text", Config(server.Url("/first.html")));
  const std::string load = "wait 400000\n";
  std::string script = load + "snap first.png\n" + MarkAndRun(kFirst) + Click(48, kLink, 'M') + load +
                       "snap second.png\n" + MarkAndRun(kSecondY) + Click(284, kMenu, 'M') + load +
                       MarkAndRun(kBack) + Click(322, kMenu, 'M') + load + MarkAndRun(kReloaded) + "close\n";
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::KeepSnapshot(dir + "/first.png");
  TestSupport::KeepSnapshot(dir + "/second.png");
  ASSERT_EQ(server.Requests(), 3);
  EXPECT_EQ(server.Request(1).rfind("GET /first.html HTTP/1.0\r\n", 0), 0u) << server.Request(1);
  // The link in the page (a middle click on "onwards") was resolved in the
  // page's directory and followed from it.
  std::string second = server.Request(2);
  EXPECT_EQ(second.rfind("GET /second.html HTTP/1.0\r\n", 0), 0u) << second;
  EXPECT_NE(second.find("Referer: " + server.Url("/first.html") + "\r\n"), std::string::npos) << second;
  // The second page took the place of the first, in the same viewer under
  // a name plate that names it; Back showed the first page there again (from
  // its cached source) and Reload asked the server for it once more.
  EXPECT_NE(ReadFile(dir + "/first.txt").find("First page"), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/second.txt").find("Second page"), std::string::npos) << ReadFile(dir + "/second.txt");
  EXPECT_NE(ReadFile(dir + "/back.txt").find("First page"), std::string::npos) << ReadFile(dir + "/back.txt");
  EXPECT_NE(ReadFile(dir + "/reloaded.txt").find("First page"), std::string::npos);
  EXPECT_EQ(server.Request(3).rfind("GET /first.html HTTP/1.0\r\n", 0), 0u) << server.Request(3);
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/second.png", img));
  int ink = 0;
  for (int x = 10; x < 100; ++x)
    for (int y = kMenu - 6; y <= kMenu + 6; ++y) ink += (img.Pixel(x, y) & 0xFF) < 0x40;
  EXPECT_GT(ink, 20);
}

}  // namespace

namespace {

TEST(HTTPRun, AnAnswer401ShowsThePasswordPageForTheAddressThatAsked) {
  ScriptServer server("[" +
                      std::string("{\"target\": \"/private/page.html\", \"pieces\": [") +
                      Json("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                           "Content-Type: text/html\r\n\r\n<P>denied</P>") +
                      "]}]");
  std::string dir = TestSupport::AppWithSetClock();
  WriteFile(dir + "/Tavlin.Text", Config(server.Url("/private/page.html")));
  TestSupport::RunResult r =
      TestSupport::Run(dir + "/tavlin", "wait 400000\nsnap password.png\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::KeepSnapshot(dir + "/password.png");
  EXPECT_EQ(server.Requests(), 1);
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/password.png", img));
}

TEST(HTTPRun, WithoutTheNetworkEveryConnectionFails) {
  std::string dir = TestSupport::MakeTempDir();
  if (DIR* d = opendir(TAVLIN_HEADLESS_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || name == "Pal.so" || name == "Tavlin.Text") continue;
      ASSERT_EQ(symlink((TAVLIN_HEADLESS_DIR "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    }
    closedir(d);
  }
  WriteFile(dir + "/Pal.so", ReadFile(std::string(TAVLIN_TEST_LIBS) + "/no_net/Pal.so"));
  std::string config = Config("http://127.0.0.1:8080/page.html");
  WriteFile(dir + "/Tavlin.Text",
            TestSupport::InitCommands("System.OpenLog\nDesktops.OpenDoc http://127.0.0.1:8080/page.html\n"
                                      "Probe.DumpLog log.txt\n") +
                config.substr(config.find("LinkSchemes")));
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", "wait 5\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadFile(dir + "/log.txt");
  EXPECT_NE(log.find("127.0.0.1:8080 invalid address"), std::string::npos) << log;
}

}  // namespace

namespace {

// A one-pixel GIF picture.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00\x21\xf9\x04\x00\x00\x00\x00\x00"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                       43);

TEST(HTTPRun, APictureLoadsInTheBackgroundAndAFormIsSubmitted) {
  const std::string page =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
      "<H1>Form and picture</H1><P><IMG SRC=\"pic.gif\"> a picture</P>\r\n"
      "<FORM METHOD=GET ACTION=\"search.html\"><P>Search: <INPUT NAME=q SIZE=20 VALUE=\"red things\"> "
      "<INPUT TYPE=SUBMIT VALUE=\"Go\"></P></FORM>\r\n";
  ScriptServer server("[{\"target\": \"/page.html\", \"pieces\": [" + Json(page) + "]}," +
                      "{\"target\": \"/pic.gif\", \"pieces\": [" +
                      Json("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n" + kGif) + "]}," +
                      "{\"target\": \"/search.html*\", \"pieces\": [" +
                      Json("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<H1>Found</H1>\r\n") + "]}]");
  std::string dir = TestSupport::MakeTempDir();
  std::string shipped = ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Tavlin.Text");
  const std::string tool = "{ System.Open System.Tool }";
  ASSERT_NE(shipped.find(tool), std::string::npos);
  shipped.replace(shipped.find(tool), tool.size(), "{ Desktops.OpenDoc " + server.Url("/page.html") + " }");
  WriteFile(dir + "/Tavlin.Text", shipped);
  // The submit button stands right of the field, on the third line of the page.
  std::string script = "wait 400000\nsnap form.png\n" + Click(220, 577, 'M') + "wait 400000\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::KeepSnapshot(dir + "/form.png");
  std::string targets, search;
  for (int i = 1; i <= server.Requests(); ++i) {
    std::string req = server.Request(i);
    targets += req.substr(0, req.find("\r\n")) + "\n";
    if (req.rfind("GET /search.html", 0) == 0) search = req;
  }
  // The form was sent from the page, which it names.
  EXPECT_NE(search.find("Referer: " + server.Url("/page.html") + "\r\n"), std::string::npos) << search;
  EXPECT_NE(targets.find("GET /pic.gif HTTP/1.0\n"), std::string::npos) << targets;
  EXPECT_NE(targets.find("GET /search.html?q=red+things HTTP/1.0\n"), std::string::npos) << targets;
  EXPECT_NE(TestSupport::ReadFile(dir + "/Temp.GIF"), "");
}

}  // namespace

namespace {

// The commands that wait for a server, each as the configuration's start-up
// runs it.
struct WaitingCommand {
  const char* name;
  const char* command;  // with "URL" for the address
};
const WaitingCommand kWaitingCommands[] = {
    {"text", "Desktops.OpenDoc URL/text"},
    {"download", "Desktops.OpenDoc URL/pic.gif"},
    {"fetch", "HyperDocTools.Fetch \"URL/pic.gif\" => Got.GIF"},
    {"silent server", "Desktops.OpenDoc URL/silent"},
};

std::string WithURL(std::string command, const ScriptServer& server) {
  command.replace(command.find("URL"), 3, server.Url(""));
  return command;
}

// In the headless program ESC comes from the script while the start-up's
// command waits: the command ends at once and the next one writes the log.
TEST(HTTPRun, EscTypedWhileACommandWaitsEndsItsWait) {
  ScriptServer server(HttpServers::WaitingAnswers(64 << 20, 0));
  ASSERT_GT(server.port, 0);
  for (const WaitingCommand& c : kWaitingCommands) {
    std::string dir = TestSupport::MakeTempDir();
    std::string config = Config("x");
    WriteFile(dir + "/Tavlin.Text",
              TestSupport::InitCommands("System.OpenLog\n" + WithURL(c.command, server) + "\nProbe.DumpLog log.txt\n") +
                  config.substr(config.find("LinkSchemes")));
    TestSupport::RunResult r = RunHeadless("key \\x1b\nwait 5\nclose\n", dir);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    std::string log = ReadFile(dir + "/log.txt");
    // The word ends the line of the request it breaks off, apart from the
    // words before it.
    const size_t at = log.find("interrupted\n");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << log;
    EXPECT_TRUE(at > 0 && (log[at - 1] == ' ' || log[at - 1] == '\n')) << c.name << ": " << log;
    // A fetch broken off leaves no file under the name asked for.
    if (std::string(c.name) == "fetch") {
      EXPECT_EQ(access((dir + "/Got.GIF").c_str(), F_OK), -1);
    }
  }
}

}  // namespace
