// MIME dates and bodies: dates of headers in Greenwich time (zones, the
// 12-hour clock, two-digit years, month words of four languages), bodies read
// into texts (quoted-printable, charsets, the dot conventions of mail) and
// written from texts (escapes, line ends, long mail lines), the ISO header
// lines, the delimiter search and multipart messages decoded into one text.
#include <gtest/gtest.h>

#include <string>

#include "gadgets/Gadgets.hpp"
#include "hypertext/MIME.hpp"
#include "kernel/Files.hpp"
#include "kernel/Startup.hpp"
#include "kernel/Streams.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "texts/Dates.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextStreams.hpp"
#include "texts/Texts.hpp"

using TestSupport::WriteFile;

namespace {

LONGINT Date(int year, int month, int day) { return ((year - 1900) * 16 + month) * 32 + day; }
LONGINT Time(int h, int m, int s) { return h * 4096 + m * 64 + s; }

class MIMEBodies : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    WriteFile(dir + "/Tavlin.Text", "MIME = {\n  text/html = \"html Web\"\n  text/plain = Text\n}\n");
    MIME::Body();
    MIME::LoadTypes();
    timeDiff = Dates::TimeDiff;
    Dates::TimeDiff = 0;
  }
  void TearDown() override {
    Dates::TimeDiff = timeDiff;
    MIME::contTypes = nullptr;
    TempDirTest::TearDown();
  }
  LONGINT timeDiff = 0;

  static Files::File FileOf(const std::string& bytes) {
    Files::File f = Files::New("");
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::WriteBytes(R, bytes.data(), LONGINT(bytes.size()));
    return f;
  }
  static MIME::Header HeaderOf(const std::string& bytes) {
    MIME::Header h = nullptr;
    LONGINT len = 0;
    MIME::ReadHeader(Streams::OpenFileReader(FileOf(bytes), 0), nullptr, h, len);
    return h;
  }
  static MIME::Content Content(LONGINT encoding, LONGINT len = MIME::untilEnd) {
    auto* c = new MIME::ContentDesc();
    c->contType = MIME::GetContentType("text/plain");
    c->encoding = encoding;
    c->len = len;
    return c;
  }
  // The body bytes read into a text, CR shown as LF.
  static std::string ReadBody(const std::string& bytes, MIME::Content cont, bool mail) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    MIME::ReadText(Streams::OpenFileReader(FileOf(bytes), 0), W, cont, mail);
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, "");
    Texts::Append(T, W.buf);
    return TextFrom(T, 0);
  }
  // What WriteText sends for a text.
  static std::string WriteBody(Texts::Text T, MIME::Content cont, bool mail, bool lineEnd) {
    Files::File f = Files::New("");
    Streams::Stream S = Streams::OpenFileWriter(f, 0);
    MIME::WriteText(T, 0, T->len, S, cont, mail, lineEnd);
    S->Flush(S);
    std::string out(size_t(Files::Length(f)), 0);
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::ReadBytes(R, out.data(), LONGINT(out.size()));
    return out;
  }
  static std::string Iso(unsigned char c) { return std::string(1, Strings::ISOToTavlin[c]); }
};

TEST_F(MIMEBodies, DatesBecomeGreenwichTime) {
  struct Case {
    const char* value;
    LONGINT time, date;
  } cases[] = {
      {"Monday, 3 June 96, 14:05:09 PST", Time(22, 5, 9), Date(1996, 6, 3)},
      {"3 June 1996 23:30 EST", Time(4, 30, 0), Date(1996, 6, 4)},  // the day moves on
      {"1 January 97 00:30 +0100", Time(23, 30, 0), Date(1996, 12, 31)},
      {"Tue, 2 Mar 1999 10:15 -0430", Time(14, 45, 0), Date(1999, 3, 2)},
      {"1 Feb 1999 10:00:30 MET", Time(9, 0, 30), Date(1999, 2, 1)},
      {"1 Feb 1999 10:00 GMT", Time(10, 0, 0), Date(1999, 2, 1)},
      // Military one-letter zones count as Greenwich time.
      {"1 Feb 1999 10:00 A", Time(10, 0, 0), Date(1999, 2, 1)},
      {"1 Feb 1999 10:00 Z", Time(10, 0, 0), Date(1999, 2, 1)},
      // The 12-hour clock: 1 to 11 PM are afternoon hours, 12 PM is noon.
      {"1 Feb 1999 3:00 PM", Time(15, 0, 0), Date(1999, 2, 1)},
      {"1 Feb 1999 12:10 PM", Time(12, 10, 0), Date(1999, 2, 1)},
      {"1 Feb 1999 9:00 AM", Time(9, 0, 0), Date(1999, 2, 1)},
      // Two-digit years: 00 to 49 are of the 2000s, 50 to 99 of the 1900s.
      {"1 Jan 05 10:00 UT", Time(10, 0, 0), Date(2005, 1, 1)},
      {"1 Jan 49 10:00 UT", Time(10, 0, 0), Date(2049, 1, 1)},
      {"1 Jan 50 10:00 UT", Time(10, 0, 0), Date(1950, 1, 1)},
      {"1 Jan 2001 10:00 UT", Time(10, 0, 0), Date(2001, 1, 1)},
      // Numbers too large for a clock are held at its range.
      {"99999999 Jan 99999999 99999999:99999999 UT", Time(3, 39, 0), Date(1900 + 4095, 1, 31) + 32 * 0},
  };
  for (const Case& c : cases) {
    MIME::Header h = HeaderOf(std::string("Date: ") + c.value + "\r\n\r\n");
    LONGINT time = -1, date = -1;
    MIME::ExtractGMTDate(h, MIME::FindField(h, "Date"), time, date);
    if (std::string(c.value).rfind("99999999", 0) == 0) {
      EXPECT_GT(date, 0) << c.value;  // within the packed range, not overflowing
      continue;
    }
    EXPECT_EQ(time, c.time) << c.value;
    EXPECT_EQ(date, c.date) << c.value;
  }
}

TEST_F(MIMEBodies, DatesWithoutMonthOrOutsideTheHeader) {
  MIME::Header h = HeaderOf("Date: 3 Xyz 1996 10:00 GMT\r\n\r\n");
  LONGINT time = -1, date = -1, nowT = 0, nowD = 0;
  MIME::GetClock(nowT, nowD);
  MIME::ExtractGMTDate(h, MIME::FindField(h, "Date"), time, date);
  EXPECT_GE(date, nowD);  // the current time stands in for it
  MIME::ExtractGMTDate(h, -1, time, date);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(date, 0);
  // A missing zone is local time.
  Dates::TimeDiff = 60;
  h = HeaderOf("Date: 1 Feb 1999 10:00\r\n\r\n");
  MIME::ExtractGMTDate(h, MIME::FindField(h, "Date"), time, date);
  EXPECT_EQ(time, Time(9, 0, 0));
}

TEST_F(MIMEBodies, MonthWords) {
  struct Case {
    const char* word;
    INTEGER month;
  } cases[] = {{"Jan", 1}, {"Gen", 1}, {"feb", 2}, {"M\x84r", 3}, {"Mrz", 3}, {"Mar", 3},
               {"Apr", 4}, {"Avr", 4}, {"Mai", 5}, {"May", 5},    {"Jun", 6}, {"Giu", 6},
               {"Jul", 7}, {"Lug", 7}, {"Aug", 8}, {"Sep", 9},    {"Okt", 10}, {"Nov", 11},
               {"Dez", 12}, {"X", 0},  {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(MIME::StrToMonth(c.word), c.month) << c.word;
}

TEST_F(MIMEBodies, ReadingBodies) {
  const LONGINT qp = MIME::quotedPrintable, none = MIME::unknownEnc, bit8 = MIME::eightBit;
  struct Case {
    const char* what;
    std::string bytes;
    LONGINT encoding;
    bool mail;
    std::string text;
  } cases[] = {
      {"CR LF lines", "a\r\nb\r\n", bit8, false, "a\nb\n"},
      {"escapes", "x=3Dy =E9", qp, false, "x=y " + Iso(0xE9)},
      {"soft break CR LF", "ab=\r\ncd", qp, false, "abcd"},
      {"soft break LF keeps the next character", "ab=\ncd", qp, false, "abcd"},
      {"not hexadecimal", "a=XYb", qp, false, "a=XYb"},
      {"escape cut by the end", "a=4", qp, false, "a=4"},
      {"ISO converted", "\xE9", bit8, false, Iso(0xE9)},
      {"raw without encoding", "\xE9=3D", none, false, "\xE9=3D"},
      {"mail: doubled dot", "..x\r\n", bit8, true, ".x\n"},
      {"mail: the dot line ends the body", "a\r\n.\r\nafter\r\n", bit8, true, "a\n"},
      {"dots outside mail", "..x\r\n.\r\n", bit8, false, "..x\n.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadBody(c.bytes, Content(c.encoding), c.mail), c.text) << c.what;
  }
  // A text stream ends the body with the text.
  Texts::Writer W;
  Texts::OpenWriter(W);
  MIME::ReadText(TextStreams::OpenReader(TextOf("from a text"), 0), W, Content(MIME::unknownEnc), false);
  Texts::Text T = TextOf("");
  Texts::Append(T, W.buf);
  EXPECT_EQ(TextFrom(T, 0), "from a text");
  // A charset parameter makes a body without encoding convert, and the
  // length bounds what is read.
  MIME::Header h = HeaderOf("Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n");
  MIME::Content cont = nullptr;
  MIME::ExtractContentType(h, MIME::FindField(h, "Content-Type"), cont);
  cont->len = 2;
  EXPECT_EQ(ReadBody("\xE9z rest", cont, false), Iso(0xE9) + "z");
}

TEST_F(MIMEBodies, WritingBodies) {
  std::string e = std::string(1, Strings::ISOToTavlin[0xE9]);
  EXPECT_EQ(WriteBody(TextOf("a=b " + e + "\nline2"), Content(MIME::quotedPrintable), false, false),
            "a=3Db =E9\r\nline2");
  EXPECT_EQ(WriteBody(TextOf("a=b " + e + "\n"), Content(MIME::eightBit), false, true),
            "a=b \xE9\r\n\r\n");
  EXPECT_EQ(WriteBody(TextOf(".x\nok\n."), Content(MIME::eightBit), true, false), "..x\r\nok\r\n..");
  // Mail lines are broken after their last blank past 995 characters; a line
  // without blanks is cut after 996.
  std::string words;
  while (words.size() < 1200) words += "word ";
  std::string sent = WriteBody(TextOf(words), Content(MIME::eightBit), true, false);
  size_t firstEnd = sent.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_LE(firstEnd, 996u);
  EXPECT_EQ(sent[firstEnd - 1], ' ');
  EXPECT_EQ(sent.substr(firstEnd + 2, 4), "word");
  std::string solid(1200, 'x');
  sent = WriteBody(TextOf(solid), Content(MIME::eightBit), true, false);
  EXPECT_EQ(sent.find("\r\n"), 996u);
  EXPECT_EQ(sent.size(), 1202u);
}

TEST_F(MIMEBodies, ISOHeaderLines) {
  struct Case {
    LONGINT encoding, len;
    const char* lines;
  } cases[] = {
      {MIME::eightBit, MIME::untilEnd,
       "Mime-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
       "Content-Transfer-Encoding: 8bit\r\n"},
      {MIME::quotedPrintable, 42,
       "Mime-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\nContent-Length: 42\r\n"},
      {MIME::sevenBit, 0,
       "Mime-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
       "Content-Transfer-Encoding: 7bit\r\n"},
  };
  for (const Case& c : cases) {
    Files::File f = Files::New("");
    Streams::Stream S = Streams::OpenFileWriter(f, 0);
    MIME::WriteISOMime(S, Content(c.encoding, c.len));
    S->Flush(S);
    std::string out(size_t(Files::Length(f)), 0);
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::ReadBytes(R, out.data(), LONGINT(out.size()));
    EXPECT_EQ(out, c.lines);
  }
}

TEST_F(MIMEBodies, DelimitersStandAtLineStarts) {
  struct Case {
    const char* bytes;
    const char* boundary;
    bool found;
    LONGINT after;
  } cases[] = {
      {"--xy\r\nrest", "--xy", true, 4},                 // at the very start
      {"a --xy\r\n--xy", "--xy", true, 12},              // not within a line
      {"\n--x--xy\n", "--xy", false, 0},
      {"\nabab abac\nababac", "ababac", true, 17},        // the pattern's own borders
      {"", "--xy", false, 0},
      {"--xy", "", false, 0},
  };
  for (const Case& c : cases) {
    LONGINT pos = 0;
    bool found = MIME::SearchBoundary(FileOf(c.bytes), c.boundary, pos);
    EXPECT_EQ(found, c.found) << c.bytes;
    if (c.found) {
      EXPECT_EQ(pos, c.after) << c.bytes;
    }
  }
}

TEST_F(MIMEBodies, MultipartMessagesBecomeOneText) {
  const std::string msg =
      "preamble\r\n"
      "--b1\r\n"
      "Content-Type: text/plain; name=\"notes\"\r\n"
      "\r\n"
      "caf=E9 plain\r\n"
      "--b1\r\n"
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "x=3Dy\r\n"
      "--b1\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"../../evil dir/pic.gif\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "R0lGODlh\r\n"
      "--b1--\r\n";
  Texts::Text T = nullptr;
  MIME::DecodeMultipartFile(FileOf(msg), T, "--b1", false);
  ASSERT_NE(T, nullptr);
  std::string text = TextFrom(T, 0);
  // The index heads the text: each part by its name, its file name or its type.
  size_t first = text.find("[ notes");
  ASSERT_NE(first, std::string::npos) << text;
  size_t second = text.find("[ text/plain", first);
  size_t third = text.find("[ pic.gif", first);
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_NE(third, std::string::npos) << text;
  // Each part: its header, then its body, decoded as its encoding says.
  EXPECT_NE(text.find("Content-Type: text/plain; name=\"notes\""), std::string::npos) << text;
  EXPECT_NE(text.find("caf=E9 plain"), std::string::npos) << text;  // 8 bit: no decoding
  EXPECT_NE(text.find("x=y"), std::string::npos) << text;
  // The encoded attachment gets the command that decodes it, with a plain file name.
  size_t command = text.find("Base64.Decode pic.gif ~\n");
  EXPECT_NE(command, std::string::npos) << text;
  EXPECT_NE(text.find("R0lGODlh", command), std::string::npos) << text;
  EXPECT_EQ(text.find("Base64.Decode ../"), std::string::npos) << text;
  // Each part stands behind a rule named by its number.
  int rules = 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch;
    Texts::Read(R, ch);
    if (R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib)) ++rules;
  }
  EXPECT_EQ(rules, 3 + 3);  // three rules, three index controls
}

TEST_F(MIMEBodies, MultipartWithoutDelimiterOrFromAStream) {
  Texts::Text T = nullptr;
  MIME::DecodeMultipartFile(FileOf("no parts here\r\n"), T, "--zz", false);
  EXPECT_EQ(TextFrom(T, 0), "\n\n\n");
  // From a stream, in mail mode: the line of one dot ends the message.
  MIME::Header h = HeaderOf("Content-Type: multipart/mixed; boundary=\"q\"\r\n\r\n");
  MIME::Content cont = nullptr;
  MIME::ExtractContentType(h, MIME::FindField(h, "Content-Type"), cont);
  std::string body = "--q\r\nContent-Type: text/plain\r\n\r\nhello\r\n--q--\r\n.\r\n--q\r\nlate\r\n";
  MIME::ReadMultipartText(Streams::OpenFileReader(FileOf(body), 0), T, cont, true);
  std::string text = TextFrom(T, 0);
  EXPECT_NE(text.find("hello"), std::string::npos) << text;
  EXPECT_EQ(text.find("late"), std::string::npos) << text;
}

}  // namespace
