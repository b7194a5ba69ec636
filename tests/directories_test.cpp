// Directory models over a directory the test makes: the one top entry and
// its sub-list read on the first unfold, rebuilt only by a changed mask or
// root directory; kinds of entries as a table; the stored form byte for
// byte, cut data included; filling list models with file names (a model
// that cannot be emptied included); the drive model; and directory lists
// measuring their lines by the pictures of "Symbols.Lib".
#include <string>
#include <vector>

#include "desktops/Directories.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/ListModels.hpp"
#include "tests/RunCommand.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using ListRiders::Rider;

class DirectoriesTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start("", "System = { InitCommands = { } }\n"
              "Gadgets = { Aliases = { String = BasicGadgets.NewString } }\n");
    Directories::Body();
    Panels::Body();
    ListModels::Body();
  }
  Directories::Model NewModel() {
    Directories::New();
    return AS<Directories::Model>(Objects::NewObj);
  }
  Rider Connect(Objects::Object m) {
    ListRiders::ConnectMsg M{};
    Objects::Stamp(M);
    m->handle(m, M);
    return M.rider;
  }
  static std::string Name(Rider R) {
    auto* d = AS<ListRiders::StringDesc*>(R->item);
    return d == nullptr ? "?" : d->s;
  }
  static LONGINT Kind(Rider R) {
    auto* d = AS<Directories::Data>(R->item);
    return d == nullptr ? 0 : d->kind;
  }
  // The entries of the ring R stands in, from R on: "name key pos|" each.
  static std::string Ring(Rider R) {
    std::string s;
    for (int n = 0; !R->atEnd && n < 100; ++n) {
      s += Name(R) + " " + std::to_string(R->ops->Key(R)) + " " + std::to_string(R->ops->Pos(R)) + "|";
      R->ops->Set(R, R->ops->Pos(R) + 1);
    }
    return s;
  }
  std::string Unfolded(Objects::Object m) {
    Rider top = Connect(m);
    return Ring(top->ops->Desc(top, nullptr));
  }
  void SetString(Objects::Object o, const char* name, const char* value) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY(name, A.name);
    A.class_ = Objects::String;
    COPY(value, A.s);
    A.res = -1;
    o->handle(o, A);
    EXPECT_EQ(A.res, 0) << name;
  }
  std::string GetString(Objects::Object o, const char* name) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY(name, A.name);
    A.res = -1;
    o->handle(o, A);
    return A.res == 0 && A.class_ == Objects::String ? A.s : "?";
  }
};

TEST_F(DirectoriesTest, OneTopEntryWhoseSubListIsReadOnce) {
  for (const char* f : {"b.Text", "a.Text", "c.Mod"}) TestSupport::WriteFile(f, "");
  Directories::Model m = NewModel();
  EXPECT_EQ(GetString(m, "Mask"), "*");
  EXPECT_EQ(GetString(m, "RootDir"), "");
  EXPECT_EQ(GetString(m, "Gen"), "Directories.New");
  Rider top = Connect(m);
  EXPECT_EQ(Name(top), "");
  EXPECT_TRUE(top->hasSub);
  EXPECT_EQ(Kind(top), Directories::foldC);
  EXPECT_EQ(top->ops->Key(top), 0);
  // The whole listing in its order (the fixture's own files among it).
  EXPECT_EQ(Unfolded(m), "Tavlin.Text 1 0|a.Text 2 1|b.Text 3 2|c.Mod 4 3|script 5 4|");
  // Unfolding again reads nothing again; a mask that is the same keeps the tree.
  TestSupport::WriteFile("a2.Text", "");
  SetString(m, "Mask", "*");
  EXPECT_EQ(Unfolded(m), "Tavlin.Text 1 0|a.Text 2 1|b.Text 3 2|c.Mod 4 3|script 5 4|");
  // Another mask rebuilds it: keys start again.
  SetString(m, "Mask", "*.Text");
  EXPECT_EQ(Unfolded(m), "Tavlin.Text 1 0|a.Text 2 1|a2.Text 3 2|b.Text 4 3|");
  // Entries of the sub-list are leaves; a rider on one descends nowhere.
  Rider top2 = Connect(m);
  Rider sub = top2->ops->Desc(top2, nullptr);
  EXPECT_FALSE(sub->hasSub);
  EXPECT_EQ(Kind(sub), Directories::leaf);
  Rider same = sub->ops->Desc(sub, nullptr);
  EXPECT_EQ(same->ops->Key(same), sub->ops->Key(sub));
  // Seek finds entries of every ring; an unknown key ends on the top ring's end.
  sub->ops->Seek(sub, 3);
  EXPECT_EQ(Name(sub), "a2.Text");
  sub->ops->Seek(sub, 0);
  EXPECT_EQ(Name(sub), "");
  sub->ops->Seek(sub, 99);
  EXPECT_TRUE(sub->atEnd);
  EXPECT_EQ(sub->ops->Pos(sub), Directories::sentinel);
  // Nothing can be written into or deleted from a directory model.
  Rider w = top2->ops->Desc(top2, nullptr);
  auto* s = new ListRiders::StringDesc();
  COPY("new", s->s);
  w->ops->Write(w, s);
  w->ops->DeleteLink(nullptr, w);
  EXPECT_EQ(Unfolded(m), "Tavlin.Text 1 0|a.Text 2 1|a2.Text 3 2|b.Text 4 3|");
  // An empty listing leaves the rider at the sub-list's end.
  SetString(m, "Mask", "*.None");
  Rider e = Connect(m);
  EXPECT_TRUE(e->ops->Desc(e, nullptr)->atEnd);
}

TEST_F(DirectoriesTest, RootDirectoryNamesTheTopEntryAsGiven) {
  Directories::Model m = NewModel();
  SetString(m, "RootDir", "work");
  EXPECT_EQ(GetString(m, "RootDir"), "work");
  EXPECT_EQ(Name(Connect(m)), "work");
  // Only a change beyond case rebuilds: states kept by views survive this one.
  Rider r = Connect(m);
  r->ops->SetState(r, 7);
  SetString(m, "RootDir", "WORK");
  EXPECT_EQ(GetString(m, "RootDir"), "work");
  EXPECT_EQ(Connect(m)->ops->State(Connect(m)), 7);
  SetString(m, "RootDir", "Other");
  EXPECT_EQ(Connect(m)->ops->State(Connect(m)), 0);
  // A drive letter is capitalised.
  SetString(m, "RootDir", "c:");
  EXPECT_EQ(GetString(m, "RootDir"), "C:");
  // A value of another class is not taken.
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Mask", A.name);
  A.class_ = Objects::Int;
  A.i = 3;
  A.res = -1;
  m->handle(m, A);
  EXPECT_LT(A.res, 0);
  EXPECT_EQ(GetString(m, "Mask"), "*");
}

TEST_F(DirectoriesTest, KindsOfEntries) {
  // The top entry has a sub-list; the files below it are leaves.
  struct Case {
    const char* name;
    bool top;
    LONGINT kind;
  } cases[] = {
      {"C:", true, Directories::fixed},       {"c:", true, Directories::fixed},
      {"a:", true, Directories::floppy},      {"B:", true, Directories::floppy},
      {"D:", true, Directories::driveNone},   {"1:", true, Directories::driveNone},
      {"C:X", true, Directories::foldC},      {"CD", true, Directories::foldC},
      {"a:", false, Directories::floppy},     {"CD", false, Directories::leaf},
      {"C:X", false, Directories::leaf},
  };
  for (const Case& c : cases) {
    Directories::Model m = NewModel();
    Rider R = Connect(m);
    if (c.top) {
      SetString(m, "RootDir", c.name);
      R = Connect(m);
    } else {
      TestSupport::WriteFile(c.name, "");
      SetString(m, "Mask", c.name);
      R = R->ops->Desc(R, nullptr);
    }
    EXPECT_EQ(Kind(R), c.kind) << c.name << (c.top ? " top" : " file");
  }
}

TEST_F(DirectoriesTest, StoredFormByteForByte) {
  Directories::Model m = NewModel();
  SetString(m, "Mask", "*.Text");
  SetString(m, "RootDir", "Work");
  std::string bytes = StoredForm(m);
  // Mask and root directory, then the standard model data (no attributes).
  std::string standard = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    Gadgets::objecthandle(NewModel(), M);
    R = M.R;
  });
  EXPECT_EQ(bytes, std::string("*.Text\0Work\0", 12) + standard);
  // Loading keeps mask and root directory, not entries: the tree is built
  // again and read from the directory at the next unfold.
  TestSupport::WriteFile("x.Text", "");
  Directories::Model n = NewModel();
  EXPECT_EQ(LoadStored(n, bytes), static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(GetString(n, "Mask"), "*.Text");
  EXPECT_EQ(Name(Connect(n)), "Work");
  EXPECT_EQ(Unfolded(n), "Tavlin.Text 1 0|x.Text 2 1|");
  // Data cut inside a string: read no further than it goes, names cut to
  // their 31 characters.
  Directories::Model c = NewModel();
  std::string cut = std::string(40, 'm');
  EXPECT_EQ(LoadStored(c, cut), 40);
  EXPECT_EQ(GetString(c, "Mask"), std::string(31, 'm'));
  EXPECT_EQ(GetString(c, "RootDir"), "");
  Rider r = Connect(c);
  EXPECT_EQ(Name(r), "");
  // A copy is the model itself.
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::deep;
  m->handle(m, C);
  EXPECT_EQ(C.obj, m);
}

TEST_F(DirectoriesTest, DirectoryFillsListModelsWithMatchingNames) {
  for (const char* f : {"x.Text", "y.Text", "z.Mod"}) TestSupport::WriteFile(f, "");
  Panels::NewPanel();
  auto* P = AS<Panels::Panel>(Objects::NewObj);
  // Named models reached through views in the panel.
  auto view = [&](Objects::Object model, const char* name) {
    Directories::NewDirList();
    auto* L = AS<ListGadgets::Frame>(Objects::NewObj);
    L->obj = model;
    Gadgets::NameObj(model, name);
    P->methods->InsertFrames(P, 0, -100, L);
  };
  ListModels::NewList();
  Objects::Object list = Objects::NewObj;
  Rider R = Connect(list);
  for (const char* old : {"old1", "old2", "old3"}) {
    auto* s = new ListRiders::StringDesc();
    COPY(old, s->s);
    R->ops->Write(R, s);
  }
  view(list, "files");
  auto items = [&](Objects::Object m) {
    std::string s;
    Rider r = Connect(m);
    for (int n = 0; !r->atEnd && n < 100; ++n) {
      s += Name(r) + "|";
      r->ops->Set(r, r->ops->Pos(r) + 1);
    }
    return s;
  };
  RunWith(&Directories::Directory, P, "\"*.Text\" files");
  EXPECT_EQ(items(list), "Tavlin.Text|x.Text|y.Text|");
  // An option changes nothing; a quoted mask is taken too.
  RunWith(&Directories::Directory, P, "\\p \"*.Mod\" files");
  EXPECT_EQ(items(list), "z.Mod|");
  // Missing parts or a name no object has: nothing happens.
  RunWith(&Directories::Directory, P, "\"*.Text\"");
  RunWith(&Directories::Directory, P, "\"*.Text\" nothing");
  RunWith(&Directories::Directory, P, "");
  EXPECT_EQ(items(list), "z.Mod|");
  // A model whose items cannot be deleted stops the emptying and keeps them.
  Directories::Model dir = NewModel();
  view(dir, "dir");
  RunWith(&Directories::Directory, P, "\"*.Text\" dir");
  EXPECT_EQ(items(dir), "|");
}

TEST_F(DirectoriesTest, DriveModelNeverChanges) {
  Directories::NewDrv();
  Objects::Object d = Objects::NewObj;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetString(d, "Gen"), "Directories.NewDrv");
  std::string before = GetString(d, "Value");
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Value", A.name);
  A.class_ = Objects::String;
  COPY("Z:", A.s);
  A.res = -1;
  d->handle(d, A);
  EXPECT_EQ(GetString(d, "Value"), before);
  Objects::CopyMsg C{};
  Objects::Stamp(C);
  C.id = Objects::deep;
  d->handle(d, C);
  EXPECT_EQ(C.obj, d);
  Directories::NewDrv();
  EXPECT_EQ(Objects::NewObj, d);
}

TEST_F(DirectoriesTest, DirectoryListsCarryThePicturesOfTheirKinds) {
  // The shipped pictures: nine of them, 16 pixels wide.
  for (int k = 0; k < Directories::nKinds; ++k) EXPECT_NE(Directories::drvPicts[k], nullptr) << k;
  EXPECT_EQ(Directories::maxW, 16);
  Directories::NewDirList();
  auto* L = AS<ListGadgets::Frame>(Objects::NewObj);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(GetString(L, "Gen"), "Directories.NewDirList");
  EXPECT_EQ(L->tabSize, 8);
  EXPECT_TRUE(IN(ListGadgets::extendSel, L->options));
  EXPECT_TRUE(IN(ListGadgets::multiSel, L->options));
  EXPECT_TRUE(IN(ListGadgets::expOnPoint, L->options));
  Directories::Model m = NewModel();
  Rider R = Connect(m);
  auto* line = new ListGadgets::LineDesc();
  line->level = 0;
  Directories::FormatLine(L, R, line);
  // A folder line is as high as its picture and 2 more; the text starts after it.
  EXPECT_EQ(line->h, 18);
  EXPECT_EQ(line->indent, 18);
  TestSupport::WriteFile("f.Text", "");
  SetString(m, "Mask", "f.Text");
  R = Connect(m);
  R = R->ops->Desc(R, nullptr);
  line->level = 1;
  Directories::FormatLine(L, R, line);
  EXPECT_LT(line->h, 18);
  EXPECT_EQ(line->indent, 26);
  // An item of another kind is measured as "INVALID DATA".
  ListModels::NewList();
  Rider other = Connect(Objects::NewObj);
  auto* s = new ListRiders::StringDesc();
  COPY("x", s->s);
  other->ops->Write(other, s);
  other->ops->Set(other, 0);
  INTEGER w = 0, h = 0, dsr = 0;
  Display3::StringSize("INVALID DATA", L->font, w, h, dsr);
  Directories::FormatLine(L, other, line);
  EXPECT_EQ(line->w, w);
}

}  // namespace
