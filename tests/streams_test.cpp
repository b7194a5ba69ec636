// Byte streams over files and the empty stream.
#include <string>

#include "tests/TestSupport.hpp"
#include "kernel/Streams.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

class StreamsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Streams::Body();
  }
};

TEST_F(StreamsTest, ReadersOnEmptyAndShortFiles) {
  WriteFile("empty", "");
  Streams::Stream e = Streams::OpenFileReader(Files::Old("empty"), 0);
  EXPECT_TRUE(e->eos);
  CHAR ch = 'q';
  Streams::Read(e, ch);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(e->res, 1);
  EXPECT_EQ(e->State(e), 3);

  WriteFile("three", "abc");
  Streams::Stream s = Streams::OpenFileReader(Files::Old("three"), 0);
  EXPECT_FALSE(s->eos);
  EXPECT_EQ(s->Available(s), 2);
  char buf[4] = {0, 0, 0, 0};
  s->ReadBytes(s, buf, 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(s->res, 0);
  EXPECT_TRUE(s->eos);
  s->ReadBytes(s, buf, 2);
  EXPECT_EQ(s->res, 2);

  // Opened at the end there is nothing to read, not a byte of 0X.
  Streams::Stream end = Streams::OpenFileReader(Files::Old("three"), 3);
  EXPECT_TRUE(end->eos);
  Streams::Read(end, ch);
  EXPECT_EQ(end->res, 1);
}

// A reader ends where no byte can be read: at a position before the file, or
// once another holder of the shared file has closed it. Copying from such a
// reader ends too.
TEST_F(StreamsTest, ReadersEndWhereNoByteCanBeRead) {
  WriteFile("src", "abcdef");
  Files::File f = Files::Old("src");
  Streams::Stream before = Streams::OpenFileReader(f, -3);
  EXPECT_TRUE(before->eos);

  Streams::Stream s = Streams::OpenFileReader(f, 0);
  char buf[10] = {0};
  s->ReadBytes(s, buf, 2);
  EXPECT_STREQ(buf, "ab");
  Files::Close(f);
  s->ReadBytes(s, buf, 10);
  EXPECT_EQ(buf[0], 'c');  // the byte held ahead
  EXPECT_TRUE(s->eos);
  EXPECT_EQ(s->res, 9);

  Files::File out = Files::New("dst");
  Streams::Copy(before, Streams::OpenFileWriter(out, 0));
  Streams::Copy(s, Streams::OpenFileWriter(out, 0));
  EXPECT_EQ(Files::Length(out), 0);
}

TEST_F(StreamsTest, TypedValuesRoundTrip) {
  Files::File f = Files::New("typed");
  Streams::Stream w = Streams::OpenFileWriter(f, 0);
  Streams::WriteInt(w, -2);
  Streams::WriteLInt(w, 0x12345678);
  Streams::WriteSet(w, SETOF(0) | SETOF(31));
  Streams::WriteReal(w, 1.5f);
  Streams::WriteLReal(w, -2.0);
  Streams::WriteBool(w, true);
  Streams::WriteString(w, "Hi");
  Streams::WriteNum(w, -65);
  Streams::WriteFixString(w, "ab", 2);
  EXPECT_EQ(w->res, 0);
  EXPECT_EQ(Streams::FilePos(w), 30);
  w->Close(w);
  EXPECT_EQ(w->State(w), 0);
  Files::Register(f);
  ASSERT_TRUE(f->registered);
  EXPECT_EQ(ReadFile("typed"),
            std::string("\xFE\xFF\x78\x56\x34\x12\x01\x00\x00\x80\x00\x00\xC0\x3F"
                        "\x00\x00\x00\x00\x00\x00\x00\xC0\x01Hi\x00\xBF\x7F"
                        "ab",
                        30));

  Streams::Stream r = Streams::OpenFileReader(Files::Old("typed"), 0);
  INTEGER i;
  LONGINT l, n;
  SET s;
  REAL x;
  LONGREAL y;
  BOOLEAN b;
  char str[2], fix[3] = {0, 0, 0};
  Streams::ReadInt(r, i);
  Streams::ReadLInt(r, l);
  Streams::ReadSet(r, s);
  Streams::ReadReal(r, x);
  Streams::ReadLReal(r, y);
  Streams::ReadBool(r, b);
  Streams::ReadString(r, str);
  Streams::ReadNum(r, n);
  Streams::ReadFixString(r, fix, 2);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(l, 0x12345678);
  EXPECT_EQ(s, SETOF(0) | SETOF(31));
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0);
  EXPECT_TRUE(b);
  EXPECT_STREQ(str, "H");
  EXPECT_EQ(n, -65);
  EXPECT_STREQ(fix, "ab");
  EXPECT_TRUE(r->eos);
  // Past the end the typed reads give zeros.
  Streams::ReadLInt(r, l);
  EXPECT_EQ(l, 0);
}

TEST_F(StreamsTest, TheEmptyStream) {
  Streams::Stream s = Streams::NULL_;
  EXPECT_EQ(s->State(s), 1);
  EXPECT_EQ(s->Available(s), 0);
  EXPECT_EQ(s->res, 32767);
  EXPECT_FALSE(s->eos);
  char buf[2] = {'u', 'v'};
  s->ReadBytes(s, buf, 2);
  EXPECT_EQ(buf[0], 'u');
  CHAR ch = 'q';
  Streams::Read(s, ch);
  EXPECT_EQ(ch, 0);
  s->Close(s);
  EXPECT_EQ(s->State(s), 1);
}

TEST_F(StreamsTest, CopyEndsAndTakesEveryByte) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  WriteFile("src", data);
  Files::File out = Files::New("dst");
  Streams::Stream dst = Streams::OpenFileWriter(out, 0);
  Streams::Copy(Streams::OpenFileReader(Files::Old("src"), 0), dst);
  // The copy flushed the writer; the new file is still there to register.
  Files::Register(out);
  EXPECT_TRUE(out->registered);
  EXPECT_EQ(ReadFile("dst"), data);

  Files::File none = Files::New("none");
  Streams::Copy(Streams::NULL_, Streams::OpenFileWriter(none, 0));
  EXPECT_EQ(Files::Length(none), 0);
}

TEST_F(StreamsTest, FlushSavesAWrittenRegisteredFile) {
  WriteFile("reg", "abc");
  Files::File f = Files::Old("reg");
  Streams::Stream w = Streams::OpenFileWriter(f, 3);
  Streams::Write(w, 'd');
  w->Flush(w);
  EXPECT_EQ(ReadFile("reg"), "abcd");
  // Other holders of the shared file still read it.
  Files::Rider r{};
  Files::Set(r, f, 0);
  CHAR ch;
  Files::Read(r, ch);
  EXPECT_EQ(ch, 'a');
  // Operations of file streams do nothing on other streams.
  EXPECT_EQ(Streams::FilePos(Streams::NULL_), 0);

  // A file deleted under a writer does not come back when it is flushed or
  // closed, nor does a replaced one overwrite its replacement.
  INTEGER res = -1;
  Files::Delete("reg", res);
  ASSERT_EQ(res, 0);
  Streams::Write(w, 'e');
  w->Flush(w);
  w->Close(w);
  EXPECT_EQ(Files::Old("reg"), nullptr);

  WriteFile("rep", "old");
  Streams::Stream v = Streams::OpenFileWriter(Files::Old("rep"), 0);
  Files::File repl = Files::New("rep");
  Files::Rider nr{};
  Files::Set(nr, repl, 0);
  Files::WriteFixString(nr, "new", 3);
  Files::Register(repl);
  Streams::Write(v, 'X');
  v->Close(v);
  EXPECT_EQ(ReadFile("rep"), "new");
}

}  // namespace
