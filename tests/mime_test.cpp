// MIME content types and headers: the registry read from the configuration,
// headers read from a stream (folding, fields and non-fields, the length that
// tells where the body begins, the echo), field lookup, values with encoded
// words, parameters, e-mail addresses and the transfer encoding.
#include <gtest/gtest.h>

#include <string>

#include "hypertext/MIME.hpp"
#include "kernel/Files.hpp"
#include "kernel/Streams.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextStreams.hpp"
#include "texts/Texts.hpp"

using TestSupport::WriteFile;

namespace {

// Fixture for the content type registry and the header reader. SetUp puts a Tavlin.Text with a
// small MIME section into the temporary directory and loads the registry from it, so the file has
// to be written before LoadTypes runs. The helpers pass a byte string through a file and a stream
// reader into ReadHeader, then show the stored header either as its lines or as the value of one
// field.
class MIMETest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The entries differ on purpose: suffix with prefix, suffix alone, a quoted key, a key in
    // mixed case with a third word in its value, and a suffix of ten letters.
    WriteFile(dir + "/Tavlin.Text",
              "MIME = {\n  text/html = \"html Web\"\n  text/plain = Text\n"
              "  \"image/x-portable-pixmap\" = PPM\n  Image/GIF = \"GIF  Pics extra\"\n"
              "  text/verylongsuffix = \"abcdefghij\"\n}\n");
    MIME::Body();
    MIME::LoadTypes();
  }
  void TearDown() override {
    // The registry is a global that GetContentType also adds to, so it is dropped here to keep one
    // test's types out of the next.
    MIME::contTypes = nullptr;
    TempDirTest::TearDown();
  }

  // The header read from bytes; len receives the header's length count.
  static MIME::Header Read(const std::string& bytes, LONGINT& len) {
    Files::File f = Files::New("");
    Files::Rider R;
    Files::Set(R, f, 0);
    Files::WriteBytes(R, bytes.data(), LONGINT(bytes.size()));
    MIME::Header h = nullptr;
    MIME::ReadHeader(Streams::OpenFileReader(f, 0), nullptr, h, len);
    return h;
  }
  static MIME::Header Read(const std::string& bytes) {
    LONGINT len = 0;
    return Read(bytes, len);
  }
  // The stored lines up to the empty one, each followed by "|".
  static std::string Lines(MIME::Header h) {
    std::string out;
    // Fields are zero-terminated strings laid end to end, and an empty string closes them. With
    // "A: 1" at 0 to 3 its zero is at 4, so the next line starts at 5.
    for (LONGINT p = 0; p < h->len && h->fields[p] != 0;) {
      std::string line(h->fields + p);
      out += line + "|";
      p += LONGINT(line.size()) + 1;
    }
    return out;
  }
  static std::string Value(MIME::Header h, const char* field) {
    char v[128];
    // A missing field gives position -1, for which ExtractValue returns an empty string, so
    // callers see the same result as for an empty field.
    MIME::ExtractValue(h, MIME::FindField(h, field), v);
    return v;
  }
};

TEST_F(MIMETest, TheRegistryComesFromTheSection) {
  MIME::ContentType html = MIME::GetContentType("text/html");
  EXPECT_STREQ(html->typ, "text");
  EXPECT_STREQ(html->subTyp, "html");
  EXPECT_STREQ(html->suffix, "html");
  EXPECT_STREQ(html->prefix, "Web");
  EXPECT_TRUE(html->support);
  char name[64];
  MIME::MakeTempName(html, name);
  // The name is the prefix, then "Temp.", then the suffix.
  EXPECT_STREQ(name, "WebTemp.html");
  EXPECT_EQ(MIME::GetContentType("Text/HTML"), html);
  EXPECT_EQ(MIME::GetContentType(""), MIME::GetContentType("text/plain"));
  EXPECT_TRUE(MIME::GetContentType("image/x-portable-pixmap")->support);
  MIME::ContentType gif = MIME::GetContentType("image/gif");
  // The key matches in any case, while the suffix keeps the case of the configuration. Two blanks
  // separate like one, and the third word is ignored.
  EXPECT_STREQ(gif->suffix, "GIF");
  EXPECT_STREQ(gif->prefix, "Pics");
  EXPECT_STREQ(MIME::GetContentType("text/verylongsuffix")->suffix, "abcdefg");
  // A type met but not registered is remembered once, unsupported.
  MIME::ContentType odd = MIME::GetContentType("application/x-odd");
  EXPECT_FALSE(odd->support);
  EXPECT_EQ(MIME::GetContentType("application/x-odd"), odd);
  ASSERT_NE(MIME::textCont, nullptr);
  EXPECT_EQ(MIME::textCont->encoding, MIME::eightBit);
  EXPECT_STREQ(MIME::textCont->contType->subTyp, "plain");
}

TEST_F(MIMETest, AMissingSectionIsReportedAndLeavesEveryTypeUnsupported) {
  WriteFile(dir + "/Tavlin.Text", "Other = { }\n");
  TestSupport::ForgetEarlierTests();
  Tavlin::conftime = Tavlin::confdate = -1;
  // SetUp has already registered text/plain as supported, so the check below holds only if this
  // second load replaces the old registry instead of adding to it.
  MIME::LoadTypes();
  EXPECT_FALSE(MIME::GetContentType("text/plain")->support);
}

TEST_F(MIMETest, HeaderLinesAreStoredAsFieldsFoldedAndEnded) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string lines;
  };
  // A line end followed by a blank or tab folds into one blank. A first line that is no field
  // leaves the header empty, but after a field such a line is still stored and then ends the
  // header, so "B: 2" behind it is not read.
  const Case cases[] = {
      {"folded with a tab", "Subject: one\r\n\ttwo\r\n\r\nbody", "Subject: one two|"},
      {"lone line feeds", "A: 1\nB:2\n\nbody", "A: 1|B:2|"},
      {"controls are blanks", "X-A:\x01y\r\n\r\n", "X-A: y|"},
      {"no colon in the first line", "Hello there\r\nA: b\r\n\r\n", ""},
      {"a blank before every colon", "Not a: field\r\nAlso no: field\r\n\r\n", ""},
      {"a line without colon ends it", "A: 1\r\nplain line\r\nB: 2\r\n\r\n", "A: 1|plain line|"},
      {"cut off by the end", "A: 1\r\nB: tw", "A: 1|B: tw|"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(Read(c.bytes)), c.lines) << c.what;
}

TEST_F(MIMETest, TheLengthCountFindsTheEndOfTheHeader) {
  // A reader opened at len + 1 stands on the line feed of the empty line.
  for (const std::string& bytes : {std::string("A: b\r\n\r\nbody"), std::string("A: b\n\nbody"),
                                  std::string("Content-Type: text/plain\r\nX: y\r\n  z\r\n\r\n!")}) {
    // In the first sample the line feed of the empty line has index 7, so the count is 6 and the
    // body begins at len + 2.
    LONGINT len = 0;
    Read(bytes, len);
    // Guards the index below. A sum below zero becomes a huge size_t and fails here too.
    ASSERT_LT(size_t(len + 1), bytes.size());
    EXPECT_EQ(bytes[size_t(len + 1)], '\n') << bytes;
  }
  // A long header grows its buffer and keeps every line.
  std::string big;
  // The 400 lines make 9780 bytes. The last field is the one looked up, since it is stored after
  // the buffer has grown.
  for (int i = 0; i < 400; ++i) big += "X-" + std::to_string(i) + ": value number " + std::to_string(i) + "\r\n";
  MIME::Header h = Read(big + "\r\n");
  EXPECT_GE(h->len, LONGINT(big.size()));
  EXPECT_EQ(Value(h, "X-399"), "value number 399");
}

TEST_F(MIMETest, TheHeaderIsEchoedIntoAText) {
  Files::File f = Files::New("");
  Files::Rider R;
  Files::Set(R, f, 0);
  const std::string bytes = "A: 1\r\nB: 2\r\n\r\nbody";
  Files::WriteBytes(R, bytes.data(), LONGINT(bytes.size()));
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Streams::Stream echo = TextStreams::OpenWriter(T);
  MIME::Header h = nullptr;
  LONGINT len = 0;
  MIME::ReadHeader(Streams::OpenFileReader(f, 0), echo, h, len);
  // The echo has to be flushed before the text is read back.
  echo->Flush(echo);
  EXPECT_EQ(TextFrom(T, 0).substr(0, 8), "A: 1\nB: ");
}

TEST_F(MIMETest, FieldsAreFoundByNameIgnoringCase) {
  // Content-Typex stands first, so a search that compared only the beginning of the name would
  // return "no" for Content-Type.
  MIME::Header h = Read("Content-Typex: no\r\nContent-Type: text/html; charset=x\r\nEmpty:\r\n\r\n");
  EXPECT_GT(MIME::FindField(h, "content-type"), 0);
  EXPECT_EQ(Value(h, "CONTENT-TYPE"), "text/html; charset=x");
  EXPECT_EQ(Value(h, "Content-Typex"), "no");
  EXPECT_EQ(Value(h, "Empty"), "");
  EXPECT_EQ(MIME::FindField(h, "Missing"), -1);
  // Room for seven characters and the closing zero, which is why the long value below comes back
  // as "text/ht".
  char v[8];
  MIME::ExtractValue(h, -1, v);
  EXPECT_STREQ(v, "");
  // Values are cut to their field.
  MIME::ExtractValue(h, MIME::FindField(h, "Content-Type"), v);
  EXPECT_STREQ(v, "text/ht");
}

TEST_F(MIMETest, EncodedWordsAreDecodedInValues) {
  struct Case {
    const char* value;
    std::string decoded;
  };
  // Only the ISO-8859-1 word is converted: =FC becomes byte 0xFC and then its Tavlin character.
  // The US-ASCII word stays whole, and =zz stays because it is not hexadecimal.
  const Case cases[] = {
      {"=?ISO-8859-1?Q?Gr=FCn?= ok", std::string("Gr") + char(Strings::ISOToTavlin[0xFC]) + "n ok"},
      {"=?US-ASCII?Q?Gr=FCn?=", "=?US-ASCII?Q?Gr=FCn?="},
      {"=?ISO-8859-1?Q?a_b=zz?=", "a_b=zz"},
      {"plain = text", "plain = text"},
  };
  for (const Case& c : cases) {
    char s[64];
    // DecodeValue works in place, so it gets a writable copy.
    COPY(c.value, s);
    MIME::DecodeValue(s);
    EXPECT_EQ(std::string(s), c.decoded) << c.value;
  }
}

TEST_F(MIMETest, ParametersAddressesAndContentTypes) {
  struct Case {
    const char* field;
    const char* param;
    const char* value;
  };
  MIME::Header h = Read(
      "A: text/plain;charset=ISO-8859-1\r\nB: text/plain; charset=\"ISO-8859-1\"\r\n"
      "C: text/plain; name\r\nD: text/plain; charsetx=1; charset=2\r\nE: x; a=1; b = 2 \r\n\r\n");
  const Case cases[] = {
      {"A", "charset", "ISO-8859-1"}, {"B", "CHARSET", "ISO-8859-1"}, {"C", "name", ""},
      {"D", "charset", ""},           {"E", "b", "2"},                {"E", "c", ""},
  };
  for (const Case& c : cases) {
    MIME::Content cont = nullptr;
    MIME::ExtractContentType(h, MIME::FindField(h, c.field), cont);
    char v[32];
    // The search starts at cont->pos, which ExtractContentType sets, so that call has to come
    // first.
    MIME::FindParam(h, cont->pos, c.param, v);
    EXPECT_STREQ(v, c.value) << c.field << " " << c.param;
  }
  MIME::Content cont = nullptr;
  MIME::ExtractContentType(h, MIME::FindField(h, "A"), cont);
  EXPECT_STREQ(cont->contType->subTyp, "plain");
  EXPECT_EQ(cont->len, MIME::untilEnd);
  // Without the field the type falls back to text with length 0, whereas a field that was found
  // gives untilEnd.
  MIME::ExtractContentType(h, -1, cont);
  EXPECT_STREQ(cont->contType->typ, "text");
  EXPECT_EQ(cont->len, 0);

  // Both address forms are covered: inside angle brackets after a name, and bare before a comment
  // in parentheses.
  MIME::Header m = Read("From: Ann Example <ann@example.org>\r\nTo: bob@example.org (Bob)\r\n\r\n");
  char addr[64];
  MIME::ExtractEMail(m, MIME::FindField(m, "From"), addr);
  EXPECT_STREQ(addr, "ann@example.org");
  MIME::ExtractEMail(m, MIME::FindField(m, "To"), addr);
  EXPECT_STREQ(addr, "bob@example.org");
}

TEST_F(MIMETest, TheTransferEncodingComesFromItsValue) {
  struct Case {
    const char* value;
    LONGINT encoding;
  };
  // Among these values only quoted-printable and 7bit have encodings of their own; binary and
  // base64 count as eight bit, as does a missing field.
  const Case cases[] = {{"quoted-printable", MIME::quotedPrintable}, {"7bit", MIME::sevenBit},
                        {"8bit", MIME::eightBit},                    {"binary", MIME::eightBit},
                        {"base64", MIME::eightBit}};
  for (const Case& c : cases) {
    MIME::Header h = Read(std::string("Content-Transfer-Encoding: ") + c.value + "\r\n\r\n");
    // A new content for each case, so that an encoding left by the previous one cannot satisfy the
    // check.
    MIME::Content cont = new MIME::ContentDesc();
    MIME::TextEncoding(h, MIME::FindField(h, "Content-Transfer-Encoding"), cont);
    EXPECT_EQ(cont->encoding, c.encoding) << c.value;
  }
  MIME::Content cont = new MIME::ContentDesc();
  MIME::TextEncoding(Read("A: b\r\n\r\n"), -1, cont);
  EXPECT_EQ(cont->encoding, MIME::eightBit);
}

}  // namespace
