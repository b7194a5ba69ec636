// Text streams: reader and writer streams over texts, lines and characters in
// both modes, numbers and dates on streams.
#include <cmath>
#include <limits>

#include "tests/TextsFixture.hpp"
#include "texts/TextStreams.hpp"

using Texts::Text;

class TextStreamsTest : public TextsTest {
 protected:
  void SetUp() override {
    TextsTest::SetUp();
    TextStreams::Body();
  }

  // What a writer stream in mode appended to a text after writing with w.
  template <typename W>
  std::string Written(W w, INTEGER mode = Streams::native) {
    Text T = NewText();
    Streams::Stream S = TextStreams::OpenWriter(T);
    S->mode = mode;
    w(S);
    EXPECT_EQ(T->len, 0);  // nothing before the flush
    S->Flush(S);
    return Chars(T);
  }
};

TEST_F(TextStreamsTest, ReaderStreamDeliversTheText) {
  Text T = TextOf("abcde");
  Streams::Stream S = TextStreams::OpenReader(T, 0);
  EXPECT_EQ(S->mode, Streams::native);
  EXPECT_EQ(S->State(S), 2);
  EXPECT_EQ(S->Available(S), 5);
  char buf[8] = {};
  S->ReadBytes(S, buf, 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  EXPECT_EQ(S->res, 0);
  EXPECT_TRUE(S->eos);
  buf[0] = 'x';
  S->ReadBytes(S, buf, 3);
  EXPECT_EQ(S->res, 3);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(S->Available(S), 0);
  S->Close(S);
  EXPECT_EQ(S->State(S), 0);
  EXPECT_EQ(S->Available(S), 0);

  Streams::Stream M = TextStreams::OpenReader(T, 2);
  CHAR ch;
  TextStreams::Read(M, ch);
  EXPECT_EQ(ch, 'c');
  EXPECT_EQ(M->Available(M), 2);
  EXPECT_TRUE(TextStreams::OpenReader(NewText(), 0)->eos);
  // A position before the text reads from its start, and says so.
  Streams::Stream B = TextStreams::OpenReader(T, -4);
  EXPECT_EQ(B->Available(B), 5);
  B->ReadBytes(B, buf, 5);
  EXPECT_EQ(B->res, 0);
  EXPECT_EQ(B->Available(B), 0);
}

TEST_F(TextStreamsTest, WriterStreamAppendsOnFlush) {
  EXPECT_EQ(Written([](Streams::Stream S) {
              TextStreams::Write(S, 'a');
              TextStreams::Write(S, 0x0D);
              TextStreams::Write(S, 'b');
            }, Streams::iso),
            "a\r\nb");
  EXPECT_EQ(Written([](Streams::Stream S) {
              TextStreams::Write(S, 'a');
              TextStreams::WriteLn(S);
              TextStreams::WriteString(S, "x\ry");
            }),
            "a\rx\ry");
  // Accented letters go out as ISO 8859-1 in mode 2; a line end in a string
  // is not expanded.
  EXPECT_EQ(Written([](Streams::Stream S) {
              TextStreams::WriteString(S, "\x80\x96\r");
              TextStreams::WriteLn(S);
            }, Streams::iso),
            "\xC4\xDF\r\r\n");
  Text T = NewText();
  Streams::Stream S = TextStreams::OpenWriter(T);
  EXPECT_EQ(S->State(S), 3);
  TextStreams::WriteString(S, "end");
  S->Close(S);
  EXPECT_EQ(Chars(T), "end");
  EXPECT_EQ(S->State(S), 0);
  EXPECT_TRUE(S->eos);
}

TEST_F(TextStreamsTest, ReadingLines) {
  Streams::Stream S = TextStreams::OpenReader(TextOfBytes("ab\r\nc\xC4\n\r\rz"), 0);
  S->mode = Streams::iso;
  char s[16];
  TextStreams::ReadString(S, s);
  EXPECT_STREQ(s, "ab");
  CHAR ch;
  TextStreams::Read(S, ch);
  EXPECT_EQ(ch, 'c');
  TextStreams::Read(S, ch);
  EXPECT_EQ(ORD(ch), 0x80);
  TextStreams::ReadString(S, s);  // the rest of the line: empty
  EXPECT_STREQ(s, "");
  TextStreams::ReadString(S, s);  // a lone CR is kept; the end of the text ends the line
  EXPECT_STREQ(s, "\r\rz");

  Streams::Stream P = TextStreams::OpenReader(TextOf("one\rtwo three\r"), 0);
  TextStreams::ReadString(P, s);
  EXPECT_STREQ(s, "one");
  char small[4];
  TextStreams::ReadString(P, small);  // cut to capacity, the rest of the line dropped
  EXPECT_STREQ(small, "two");
  TextStreams::ReadString(P, s);
  EXPECT_STREQ(s, "");
}

TEST_F(TextStreamsTest, NumbersAndDates) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteInt(S, -5, 4); }), "  -5");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteHex(S, 255); }), " 000000FF");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteReal(S, 1.5f, 10); }, Streams::iso),
            "  1.50E+00");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteLongReal(S, 1.0, 12); }),
            "  1.000D+000");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteRealFix(S, 1.5f, 0, 2, 0); }),
            "  1.50");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteLongRealHex(S, 1.0); }),
            " 3FF00000 00000000");
  // Every special value writes the NaN text.
  EXPECT_EQ(Written([=](Streams::Stream S) { TextStreams::WriteReal(S, -inf, 10); }),
            "       NaN");
  EXPECT_EQ(Written([](Streams::Stream S) {
              TextStreams::WriteLongReal(S, std::numeric_limits<double>::infinity(), 9);
            }),
            "      NaN");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteRealFix(S, 1.0f, 8, 2, 40); }),
            "     NaN");
  EXPECT_EQ(Written([](Streams::Stream S) {
              TextStreams::WriteLongRealFix(S, 1.0, 10, 2, 400);
            }),
            "       NaN");
  EXPECT_EQ(Written([](Streams::Stream S) { TextStreams::WriteReal(S, std::nanf(""), INT32_MIN); }),
            "     NaN");
  const LONGINT t = (14 * 64 + 5) * 64 + 9;
  EXPECT_EQ(Written([=](Streams::Stream S) {
              TextStreams::WriteDate(S, t, ((97 * 16) + 3) * 32 + 24);
            }),
            " 24.03.97 14:05:09");
  EXPECT_EQ(Written([=](Streams::Stream S) {
              TextStreams::WriteDate(S, t, ((126 * 16) + 12) * 32 + 1);
            }),
            " 01.12.26 14:05:09");
  // Many numbers in a row come out right (the formatting writer is reused).
  std::string want;
  for (int i = 0; i < 1000; ++i) want += " " + std::to_string(i);
  EXPECT_EQ(Written([](Streams::Stream S) {
              for (int i = 0; i < 1000; ++i) TextStreams::WriteInt(S, i, 2 + (i >= 10) + (i >= 100));
            }),
            want);
}
