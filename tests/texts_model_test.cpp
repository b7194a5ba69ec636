// The text model: insertion, deletion, replacement, looks, buffers, the
// position cache and the update messages.
#include <random>

#include "tests/TextsFixture.hpp"

using Texts::Text;

// The operations send update messages that Updates() collects, so it is cleared just before the
// step under check. An update holds the text, the old start and end of the changed stretch, and
// the length now standing there. Pieces and cache are compared apart from the characters, since a
// text can read correctly while these are wrong.
class TextModel : public TextsTest {};

TEST_F(TextModel, InsertIntoEmptyTextMakesOnePiece) {
  Text T = NewText();
  Updates().clear();
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Insert(T, 0, BufOf(W, "hello"));
  EXPECT_EQ(T->len, 5);
  EXPECT_EQ(Chars(T), "hello");
  EXPECT_EQ(Pieces(T), 1);
  // Insert empties the buffer it is given: the length is 0 and last points at the header again, so
  // the writer can go on filling the same buffer.
  EXPECT_EQ(W.buf->len, 0);
  EXPECT_EQ(W.buf->last, W.buf->header);
  ASSERT_EQ(Updates().size(), 1u);
  EXPECT_EQ(Updates()[0], (Update{T, 0, 0, 5}));
}

TEST_F(TextModel, EmptyBufferStillBroadcasts) {
  Text T = TextOf("abc");
  Updates().clear();
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  // Inserting nothing still sends one message, with start and end at 2 and length 0. Delete and
  // Replace differ: given an empty stretch they send none.
  Texts::Insert(T, 2, B);
  EXPECT_EQ(Chars(T), "abc");
  ASSERT_EQ(Updates().size(), 1u);
  EXPECT_EQ(Updates()[0], (Update{T, 2, 2, 0}));
}

TEST_F(TextModel, TypingMergesIntoOnePiece) {
  Text T = NewText();
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (char c : std::string("xyz")) {
    Texts::Write(W, c);
    Texts::Insert(T, T->len, W.buf);
  }
  EXPECT_EQ(Chars(T), "xyz");
  EXPECT_EQ(Pieces(T), 1);
  // The pieces form a ring closed by the trailer, so trailer->next is the first piece, and here
  // also the last.
  EXPECT_EQ(T->trailer->next->len, 3);
}

TEST_F(TextModel, DeleteAndRecall) {
  Text T = TextOf("abcdefg");
  Updates().clear();
  Texts::Delete(T, 2, 5);
  EXPECT_EQ(Chars(T), "abfg");
  EXPECT_EQ(T->len, 4);
  ASSERT_EQ(Updates().size(), 1u);
  EXPECT_EQ(Updates()[0], (Update{T, 2, 5, 0}));
  // The second pass gets the same three characters, which shows that Recall copies what was
  // deleted and does not use it up.
  for (int i = 0; i < 2; ++i) {
    Texts::Buffer B = new Texts::BufDesc();
    Texts::OpenBuf(B);
    Texts::Recall(B);
    EXPECT_EQ(B->len, 3);
    EXPECT_EQ(Chars(B), "cde");
  }
  Updates().clear();
  Texts::Delete(T, 3, 3);
  Texts::Delete(T, 3, 1);
  EXPECT_TRUE(Updates().empty());
}

TEST_F(TextModel, CopyingABufferIntoItselfDoublesIt) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Buffer B = BufOf(W, "ab");
  Texts::SetColor(W, 3);
  // BufOf returns the writer's own buffer, so this adds a second piece to B, in colour 3, and the
  // result can be dropped.
  BufOf(W, "c");
  // Source and target are one buffer. The copy has to stop at the piece that was last when it
  // began; following the pieces it appends itself would never end.
  Texts::Copy(B, B);
  EXPECT_EQ(B->len, 6);
  EXPECT_EQ(Chars(B), "abcabc");
  Text T = TextOf("xyz");
  Texts::Delete(T, 0, 2);
  Texts::Recall(Texts::DelBuf);
  EXPECT_EQ(Chars(Texts::DelBuf), "xyxy");
}

TEST_F(TextModel, ReplaceIsOneStep) {
  Text T = TextOf("abcdefg");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Updates().clear();
  Texts::Replace(T, 1, 3, BufOf(W, "XYZW"));
  EXPECT_EQ(Chars(T), "aXYZWdefg");
  ASSERT_EQ(Updates().size(), 1u);
  EXPECT_EQ(Updates()[0], (Update{T, 1, 3, 4}));

  // An empty buffer deletes, as one message.
  Updates().clear();
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Replace(T, 0, 2, B);
  EXPECT_EQ(Chars(T), "YZWdefg");
  ASSERT_EQ(Updates().size(), 1u);
  EXPECT_EQ(Updates()[0], (Update{T, 0, 2, 0}));

  // An empty stretch does nothing and leaves the buffer full.
  Updates().clear();
  Texts::Buffer full = BufOf(W, "qq");
  Texts::Replace(T, 3, 3, full);
  EXPECT_EQ(Chars(T), "YZWdefg");
  EXPECT_EQ(full->len, 2);
  EXPECT_TRUE(Updates().empty());
}

TEST_F(TextModel, ChangeLooksSplitsAndBroadcasts) {
  Text T = TextOf("abcdef");
  Fonts::Font bold = Fonts::This("Tavlin10b.Scn.Fnt");
  Updates().clear();
  // The set names the looks to change, and the others stay as they were. The second call leaves
  // out font and colour, so its nullptr and 0 are not applied: c, which lies in both stretches,
  // stays bold in colour 3 and gets offset -2.
  Texts::ChangeLooks(T, 1, 3, SETOF(Texts::font) | SETOF(Texts::color), bold, 3, 0);
  Texts::ChangeLooks(T, 2, 5, SETOF(Texts::offset), nullptr, 0, -2);
  ASSERT_EQ(Updates().size(), 2u);
  EXPECT_EQ(Updates()[0], (Update{T, 1, 3, 2}));
  EXPECT_EQ(Updates()[1], (Update{T, 2, 5, 3}));
  struct Look {
    Objects::Library lib;
    int col, voff;
  };
  const Look want[] = {{Fonts::Default, 15, 0}, {bold, 3, 0},  {bold, 3, -2},
                       {Fonts::Default, 15, -2}, {Fonts::Default, 15, -2}, {Fonts::Default, 15, 0}};
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (int i = 0; i < 6; ++i) {
    CHAR ch;
    Texts::Read(R, ch);
    EXPECT_EQ(ch, "abcdef"[i]);
    EXPECT_EQ(R.lib, want[i].lib) << i;
    EXPECT_EQ(R.col, want[i].col) << i;
    EXPECT_EQ(R.voff, want[i].voff) << i;
  }
}

TEST_F(TextModel, SaveCopiesAStretchAndCopyMsgMakesAnIndependentText) {
  Text T = TextOf("0123456789");
  Texts::ChangeLooks(T, 4, 6, SETOF(Texts::color), nullptr, 5, 0);
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Save(T, 3, 8, B);
  EXPECT_EQ(B->len, 5);
  EXPECT_EQ(Chars(B), "34567");

  Objects::CopyMsg C{};
  C.id = Objects::deep;
  T->handle(T, C);
  Text U = AS<Text>(C.obj);
  ASSERT_NE(U, nullptr);
  ASSERT_NE(U, T);
  EXPECT_EQ(Chars(U), "0123456789");
  Texts::Reader R;
  Texts::OpenReader(R, U, 5);
  CHAR ch;
  Texts::Read(R, ch);
  EXPECT_EQ(R.col, 5);
  // Both rings are walked up to their trailers. A piece common to both would let an edit of one
  // text reach the other.
  for (Texts::Piece p = U->trailer->next; p != U->trailer; p = p->next) {
    for (Texts::Piece q = T->trailer->next; q != T->trailer; q = q->next) EXPECT_NE(p, q);
  }
  Texts::Delete(T, 0, 5);
  EXPECT_EQ(Chars(U), "0123456789");
  Texts::Delete(U, 5, 10);
  EXPECT_EQ(Chars(T), "56789");
  EXPECT_EQ(Chars(U), "01234");
}

TEST_F(TextModel, AttributeGenIsAnswered) {
  Text T = NewText();
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  // res starts at -1, so a 0 afterwards shows an answer. Color, which a text does not answer,
  // leaves it at -1.
  A.res = -1;
  T->handle(T, A);
  EXPECT_EQ(A.res, 0);
  EXPECT_STREQ(A.s, "Texts.New");
  Objects::AttrMsg B{};
  B.id = Objects::get;
  COPY("Color", B.name);
  B.res = -1;
  T->handle(T, B);
  EXPECT_EQ(B.res, -1);
}

// A text of n pieces, one per character, with alternating colours.
static Text PieceText(int n) {
  Texts::New();
  Text T = static_cast<Text>(Objects::NewObj);
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int i = 0; i < n; ++i) {
    // Neighbours with different colours cannot merge, so character i is alone in piece i and a
    // position tells how many pieces a search must pass.
    Texts::SetColor(W, static_cast<BYTE>(i % 2));
    Texts::Write(W, 'a');
  }
  Texts::Append(T, W.buf);
  return T;
}

TEST_F(TextModel, PositionCacheRemembersLongSearches) {
  Text T = PieceText(100);
  EXPECT_EQ(Pieces(T), 100);
  T->cachePos = -1;
  T->cachePiece = T->trailer;
  Texts::Reader R;
  Texts::OpenReader(R, T, 30);  // 31 pieces: not remembered
  EXPECT_EQ(T->cachePos, -1);
  Texts::OpenReader(R, T, 60);  // 61 pieces from the trailer
  EXPECT_EQ(T->cachePos, 60);
  EXPECT_EQ(T->cachePiece, R.piece);
  Texts::OpenReader(R, T, 90);  // 30 pieces from the cache
  EXPECT_EQ(T->cachePos, 60);
  Texts::OpenReader(R, T, 10);  // before the cache: starts again at the trailer
  // The new search passes only 11 pieces by the counting above, too few to be remembered, so the
  // cache stays empty.
  EXPECT_EQ(T->cachePos, -1);
  EXPECT_EQ(T->cachePiece, T->trailer);
}

TEST_F(TextModel, ChangesKeepThePositionCacheBeforeTheirStart) {
  // The search for the end of a change may remember a piece; once both ends
  // are split, a remembered piece at or after the start's piece moves to the
  // piece before that one.
  Text T = PieceText(100);
  Texts::ChangeLooks(T, 10, 80, SETOF(Texts::offset), nullptr, 0, 1);
  // The start's piece begins at 10, so a piece remembered while finding 80 gives way to the one at
  // 9. The piece after it is then the first one changed.
  EXPECT_EQ(T->cachePos, 9);
  EXPECT_EQ(T->cachePiece->next->voff, 1);
  Texts::Reader R;
  Texts::OpenReader(R, T, 70);
  EXPECT_EQ(T->cachePos, 70);
  Texts::ChangeLooks(T, 75, 78, SETOF(Texts::offset), nullptr, 0, 2);  // the cache lies before the change
  EXPECT_EQ(T->cachePos, 70);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Insert(T, 70, BufOf(W, "x"));
  // The remembered piece begins at 70, exactly where the insertion starts, so the cache steps back
  // to 69.
  EXPECT_EQ(T->cachePos, 69);
  Texts::Delete(T, 20, 90);
  EXPECT_EQ(T->cachePos, 19);
  // The cache at 19 lies before this position, so the search can start there. The length is now
  // 100 + 1 - 70 = 31.
  Texts::OpenReader(R, T, 25);
  CHAR ch;
  Texts::Read(R, ch);
  EXPECT_EQ(Texts::Pos(R), 26);
  EXPECT_EQ(T->len, 31);
}

TEST_F(TextModel, ReaderCrossesPiecesAndEndsWithZero) {
  Text T = PieceText(3);
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  std::string seen;
  CHAR ch;
  Texts::Read(R, ch);
  // eot becomes true with the read that finds no character, not with the last character, so it is
  // tested after Read and before ch is used.
  while (!R.eot) {
    seen.push_back(ch);
    EXPECT_NE(R.lib, nullptr);
    Texts::Read(R, ch);
  }
  EXPECT_EQ(seen, "aaa");
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(R.lib, nullptr);
  // Reading on continues at the start of the text.
  EXPECT_EQ(Texts::Pos(R), 0);
  Texts::Read(R, ch);
  EXPECT_EQ(ch, 'a');
  EXPECT_EQ(R.col, 0);
  EXPECT_EQ(Texts::Pos(R), 1);
}

TEST_F(TextModel, RunsAreReadAPieceAtATimeWithTheirLooks) {
  Text T = TextOf("");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "plain ");
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "red");
  Texts::SetColor(W, 15);
  Texts::WriteString(W, " end");
  Texts::Append(T, W.buf);
  struct Case {
    LONGINT pos, max;
    const char* runs;  // the blocks read, each with its colour
  } cases[] = {
      {0, 100, "plain /15 red/3  end/15"},
      {2, 4, "ain /15 red/3  end/15"},
      {0, 2, "pl/15 ai/15 n /15 re/3 d/3  e/15 nd/15"},
      {13, 9, ""},
  };
  // A block ends where the looks change or at max characters, whichever comes first. With max 2,
  // red gives re and d, and the d is not joined with the blank after it. Position 13 is the
  // length, 6 + 3 + 4, so that case reads nothing.
  for (const Case& c : cases) {
    Texts::Reader R;
    Texts::OpenReader(R, T, c.pos);
    std::string runs;
    CHAR buf[100];
    for (LONGINT n; (n = Texts::ReadRun(R, buf, c.max)) > 0;) {
      if (!runs.empty()) runs += ' ';
      runs += std::string(buf, size_t(n)) + "/" + std::to_string(R.col);
    }
    EXPECT_EQ(runs, c.runs) << c.pos << " " << c.max;
    EXPECT_TRUE(R.eot);
    EXPECT_EQ(Texts::Pos(R), T->len);  // the reader stays at the end
  }
}

// Random edits checked against a plain string: positions, splits, merges and
// the index must agree with the characters after every step.
TEST_F(TextModel, RandomEditsAgreeWithAPlainString) {
  std::mt19937 rng(12345);
  Text T = TextOf("The quick brown fox jumps over the lazy dog.");
  std::string model = "The quick brown fox jumps over the lazy dog.";
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int step = 0; step < 3000; ++step) {
    int op = static_cast<int>(rng() % 4);
    LONGINT n = static_cast<LONGINT>(model.size());
    // The + 1 lets a position be the end of the text, and keeps the divisor above zero for an
    // empty text.
    LONGINT a = static_cast<LONGINT>(rng() % (n + 1));
    LONGINT b = static_cast<LONGINT>(rng() % (n + 1));
    if (a > b) std::swap(a, b);
    std::string ins(1 + rng() % 3, static_cast<char>('A' + rng() % 26));
    if (op == 0) {
      Texts::SetColor(W, static_cast<BYTE>(rng() % 3));
      Texts::Insert(T, a, BufOf(W, ins));
      model.insert(static_cast<size_t>(a), ins);
    } else if (op == 1) {
      Texts::Delete(T, a, b);
      model.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    } else if (op == 2 && a < b) {
      Texts::Replace(T, a, b, BufOf(W, ins));
      model.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), ins);
    } else {
      // An op of 2 with a equal to b comes here too. Replace would leave ins in the writer's
      // buffer, and the next BufOf would then hand out both strings while the model got one.
      // Colours do not alter characters, so the model stays as it is.
      Texts::ChangeLooks(T, a, b, SETOF(Texts::color), nullptr, static_cast<BYTE>(rng() % 4), 0);
    }
    ASSERT_EQ(T->len, static_cast<LONGINT>(model.size()));
    if (step % 50 == 0) {
      ASSERT_EQ(Chars(T), model) << step;
    }
    LONGINT p = model.empty() ? 0 : static_cast<LONGINT>(rng() % model.size());
    ASSERT_EQ(Chars(T, p, std::min<LONGINT>(p + 5, T->len)),
              model.substr(static_cast<size_t>(p), 5)) << step;
  }
  EXPECT_EQ(Chars(T), model);
}

namespace {

// An object that answers "Color" and "Font" and records what it was told.
struct LooksObj : Objects::ObjDesc {
  char font[64] = {};
  LONGINT color = -1;
  int gets = 0;
};

void HandleLooks(Objects::Object obj, Objects::ObjMsg& M) {
  auto* o = static_cast<LooksObj*>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && (STREQ(A->name, "Color") || STREQ(A->name, "Font"))) {
      // A get is answered with res 0 but no value, so the caller learns just that the attribute
      // exists.
      ++o->gets;
      A->res = 0;
    } else if (A->id == Objects::set && STREQ(A->name, "Color") && A->class_ == Objects::Int) {
      o->color = A->i;
      A->res = 0;
    } else if (A->id == Objects::set && STREQ(A->name, "Font") && A->class_ == Objects::String) {
      COPY(A->s, o->font);
      A->res = 0;
    }
  }
}

}  // namespace

TEST_F(TextModel, ChangeLooksAsksEmbeddedObjects) {
  auto* obj = new LooksObj();
  obj->handle = &HandleLooks;
  Text T = TextAround("a", obj, "b");
  Objects::Library objLib = T->trailer->next->next->lib;
  ASSERT_EQ(objLib, Texts::obs);
  Fonts::Font bold = Fonts::This("Tavlin10b.Scn.Fnt");
  Texts::ChangeLooks(T, 0, 3, SETOF(Texts::font) | SETOF(Texts::color), bold, 9, 0);
  EXPECT_EQ(obj->gets, 2);
  EXPECT_EQ(obj->color, 9);
  EXPECT_STREQ(obj->font, "Tavlin10b.Scn.Fnt");
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch;
  Texts::Read(R, ch);
  EXPECT_EQ(R.lib, bold);
  Texts::Read(R, ch);
  EXPECT_EQ(R.lib, objLib);  // the object stays in its library
  // The object's piece still takes the colour; only the font is withheld from it, since lib is its
  // object library.
  EXPECT_EQ(R.col, 9);
  Texts::Read(R, ch);
  EXPECT_EQ(R.lib, bold);
}

TEST_F(TextModel, PositionsOutsideTheTextAreTakenAsItsEnds) {
  Text T = TextOf("abc");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Insert(T, 99, BufOf(W, "Z"));
  Texts::Insert(T, -4, BufOf(W, "A"));
  EXPECT_EQ(Chars(T), "AabcZ");
  // The end 1000 becomes 5, so c and Z go; below, -10 to 1 becomes 0 to 1 and takes A.
  Texts::Delete(T, 3, 1000);
  EXPECT_EQ(Chars(T), "Aab");
  Texts::Delete(T, -10, 1);
  EXPECT_EQ(Chars(T), "ab");
  EXPECT_EQ(T->len, 2);
}
