// Writes the seed inputs of the fuzz targets, each made by the system's own
// writers: seedgen DIR makes DIR/<target>/ for every target.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HTMLSeeds.hpp"
#include "tests/fuzz/HyperSeeds.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Texts.hpp"
#include "editors/Styles.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Pictures.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/PictavoDocs.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "texts/Viewers.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/Outlines.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "tools/CalculatorGadgets.hpp"
#include "games/Asteroids.hpp"
#include "kernel/RandomNumbers.hpp"
#include "games/Cards.hpp"
#include "games/Scramble.hpp"
#include "games/Tetris.hpp"
#include "games/Sokoban.hpp"
#include "texts/TavlinKeys.hpp"
#include "tools/Vantor.hpp"
#include "editors/Curves.hpp"
#include "editors/Graphics.hpp"
#include "editors/Rectangles.hpp"
#include "editors/Splines.hpp"

// Builds a directory of sample inputs, with a subdirectory for each target, by running the
// system's own creating and storing code, copying data files of the application and calling
// outside picture tools through FormatSeeds. main fixes the output directory, brings the harness
// up and then runs the seed functions one after another. These make objects, store them in scratch
// files or under a name, read the bytes back and pass them to Put. Many seeds carry one or two
// bytes before the stored data, which must match what the target expects there. New objects mostly
// arrive through Objects::NewObj, so each is picked up before the next is made.
bool FormatSeeds(const std::string& dir);  // FormatSeeds.cpp

// The targets get a function of this name from TAVLIN_FUZZ_TARGET; this program has no run of its
// own, so it defines the function here and main calls it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHarness::Init();
  return 0;
}

namespace {

// Set once by main to an absolute path before the harness starts. Init changes the working
// directory, so a relative path would lead into the temporary directory, which is removed at exit.
std::string outDir;

// Writes one seed and replaces a file of the same target and name, so names must differ within a
// target if both seeds are to stay. Failing to open the file ends the program with status 1.
void Put(const char* target, const char* name, const std::string& bytes) {
  std::string dir = outDir + "/" + target;
  // The result is not checked, because the directory exists from the target's second seed on; a
  // directory that could not be made shows when the file is opened.
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A data file of the application directory, as its generator wrote it,
// after the bytes of prefix.
void PutAppFile(const char* target, const char* file, const std::string& prefix = "") {
  // Init fills Runtime::appDir, so this works only after the harness is up.
  std::string path = std::string(Runtime::appDir) + "/" + file;
  std::ifstream in(path, std::ios::binary);
  // A missing data file ends the whole generation instead of leaving a seed out unnoticed.
  if (!in) {
    std::fprintf(stderr, "seedgen: %s not found\n", path.c_str());
    std::exit(1);
  }
  // The file's own name serves as the seed's name. The prefix may hold zero bytes, since it is a
  // std::string and keeps its length.
  Put(target, file, prefix + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Makes a text of s in a single look. Font, colour and offset are set on the writer before the
// string is written, as they apply to the characters that follow.
Texts::Text TextOf(const char* s, const char* font, BYTE col, SHORTINT voff) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::SetFont(W, Fonts::This(font));
  Texts::SetColor(W, col);
  Texts::SetOffset(W, voff);
  Texts::WriteString(W, s);
  Texts::New();
  // Texts::New leaves its result in the shared Objects::NewObj, so it is taken at once, before
  // another constructor overwrites it.
  auto* T = static_cast<Texts::Text>(Objects::NewObj);
  Texts::Append(T, W.buf);
  return T;
}

// A text in several looks with a text inside it, depth levels deep.
Texts::Text Nested(int depth) {
  // Depth 0 returns this text as it is. Nested(3) wraps it three times and so makes four texts.
  Texts::Text inner = TextOf("innermost", "Tavlin10.Scn.Fnt", 1, 0);
  for (int i = 0; i < depth; ++i) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, "level ");
    // The look changes between the word, the object and the rest of the line, so one line holds
    // several runs: the font and colour change before the inner text, the offset after it.
    Texts::SetFont(W, Fonts::This("Tavlin12b.Scn.Fnt"));
    Texts::SetColor(W, 3);
    Texts::WriteObj(W, inner);
    Texts::SetOffset(W, -2);
    Texts::WriteString(W, " 1 2.5 \"str\" Name.Cmd");
    Texts::WriteLn(W);
    Texts::New();
    auto* T = static_cast<Texts::Text>(Objects::NewObj);
    Texts::Append(T, W.buf);
    // The text just made becomes the object inside the next one.
    inner = T;
  }
  return inner;
}

// Stores T from position 0 of a fresh file, so the bytes returned hold the stored text and nothing
// before it. The length that Store reports in len is not needed, as Contents takes the file's own
// length.
std::string StoredText(Texts::Text T) {
  Files::File f = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  return FuzzHarness::Contents(f);
}

// A styled text: two paragraph styles, one with tab stops and a line
// spacing, between words in two fonts.
Texts::Text StyledText() {
  // StyleSeeds makes this call too, so neither function relies on the other having run first.
  Styles::Body();
  Styles::Style A = Styles::NewStyle(), B = Styles::NewStyle();
  B->options = SETOF(Styles::flushLeft) | SETOF(Styles::flushRight) | SETOF(Styles::pageBreak);
  B->left = 360000;
  B->width = 3600000;
  B->line = 144000;
  B->lineDescent = 36000;
  // The count has to agree with the entries of tabs filled in below.
  B->tabCount = 2;
  B->tabs[0] = 500000;
  B->tabs[1] = 1500000;
  Texts::Writer W;
  Texts::OpenWriter(W);
  // Each style object is written into the text in front of the paragraph it belongs to.
  Texts::WriteObj(W, A);
  Texts::SetFont(W, Fonts::This("Tavlin10.Scn.Fnt"));
  Texts::WriteString(W, "A heading\r");
  Texts::WriteObj(W, B);
  Texts::SetFont(W, Fonts::This("Tavlin12i.Scn.Fnt"));
  // The hexadecimal escape ends at the p, which is no hexadecimal digit. A letter from a to f in
  // that place would become part of the escape.
  Texts::WriteString(W, "Block text\twith a tab and a hyphen\x1Fpoint.\r");
  Texts::New();
  auto* T = static_cast<Texts::Text>(Objects::NewObj);
  Texts::Append(T, W.buf);
  return T;
}

// Makes one seed through the style's own store and builds the older form by hand, byte by byte.
void StyleSeeds() {
  Styles::Body();
  Styles::Style S = Styles::NewStyle();
  S->line = 72000;
  S->lineDescent = 18000;
  S->tabCount = 3;
  S->tabs[0] = 100000;
  S->tabs[1] = 200000;
  S->tabs[2] = 5000000;
  Put("styles", "version1", FuzzHarness::StoredObject(S));
  // The length is given because the literal contains zero bytes.
  std::string v0("\x03\x00\x00\x00", 4);
  for (LONGINT x : {4000000, 72000, 36000, 3600}) {
    // Numbers go out lowest byte first: 72000 is 0x11940 and becomes 40 19 01 00.
    for (int k = 0; k < 4; ++k) v0 += static_cast<char>((static_cast<uint32_t>(x) >> (8 * k)) & 0xFF);
  }
  v0 += '\x01';
  // These four bytes are 10000, lowest byte first. With the 4 bytes at the start, the 16 from the
  // loop and the single byte before these, the seed is 25 bytes long.
  v0 += std::string("\x10\x27\x00\x00", 4);
  Put("styles", "version0", v0);
}

void TextSeeds() {
  Put("text", "looks", StoredText(TextOf("Plain words\rand a line", "Courier8.Scn.Fnt", 15, 1)));
  Put("text", "nested", StoredText(Nested(3)));
  // Deeper than texts go: the store leaves out what lies beyond the limit.
  Put("text", "deep", StoredText(Nested(Objects::MaxNesting + 1)));
  // Put receives these characters directly and not through StoredText, so the seed has none of the
  // bytes that Store writes around a text.
  Put("text", "ascii", "System.Directory *.Text\rSystem.Open Fuzz.Text\n");
  Put("text", "styled", StoredText(StyledText()));
}

// Stores a library of three texts, the last with another text inside it, and then a library
// without objects.
void LibrarySeeds() {
  Objects::Library L = Objects::NewLibrary();
  for (int i = 0; i < 3; ++i) {
    INTEGER ref = 0;
    // GenRef chooses the number and PutObj binds the object to it, so the two go together for each
    // object.
    Objects::GenRef(L, ref);
    Objects::PutObj(L, ref, i == 2 ? Nested(1) : TextOf("object", "Tavlin10.Scn.Fnt", BYTE(i), 0));
  }
  // The names go to numbers 0 and 2, which leaves the middle object without one.
  Objects::PutName(L->dict, 0, "First");
  Objects::PutName(L->dict, 2, "Last");
  Files::File f = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, 0, len);
  Put("library", "texts", FuzzHarness::Contents(f));
  Files::File g = FuzzHarness::ScratchFile();
  Objects::StoreLibrary(Objects::NewLibrary(), g, 0, len);
  Put("library", "empty", FuzzHarness::Contents(g));
}

// Makes an attribute whose value can be assigned directly. A string attribute holds a character
// array that needs COPY, so AttributeSeeds fills that one by hand.
template <typename D, typename V>
Attributes::Attr Entry(V v) {
  auto* a = new D();
  a->value = v;
  return a;
}

// Collects five attributes, a boolean, a string, an integer, a real and a character, in one list
// and stores the list by itself, without an object around it.
void AttributeSeeds() {
  Attributes::Attr list = nullptr;
  Attributes::InsertAttr(list, "Flag", Entry<Attributes::BoolDesc>(true));
  auto* s = new Attributes::StringDesc();
  COPY("a value", s->value);
  Attributes::InsertAttr(list, "Caption", s);
  Attributes::InsertAttr(list, "Count", Entry<Attributes::IntDesc>(-12345));
  Attributes::InsertAttr(list, "Scale", Entry<Attributes::RealDesc>(0.25));
  Attributes::InsertAttr(list, "Key", Entry<Attributes::CharDesc>('k'));
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider w{};
  // StoreAttributes writes through a rider and not to a file, so the rider is first set to the
  // start of the scratch file.
  Files::Set(w, f, 0);
  Attributes::StoreAttributes(w, list);
  Put("attributes", "kinds", FuzzHarness::Contents(f));
}

// The links point into a library from LinkLibrary, the one the harness provides for link lists to
// be read in. A change to that library's objects has to fit the numbers used here.
void LinkSeeds() {
  Objects::Library L = FuzzHarness::LinkLibrary();
  Links::Link list = nullptr;
  const char* names[] = {"Model", "Next", "None"};
  for (int i = 0; i < 3; ++i) {
    Objects::Object obj = nullptr;
    // The third link, None, keeps a null object, so the list also holds a link that leads nowhere.
    if (i < 2) L->GetObj(L, INTEGER(i), obj);
    auto* l = new Links::LinkDesc();
    l->obj = obj;
    Links::InsertLink(list, names[i], l);
  }
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider w{};
  Files::Set(w, f, 0);
  Links::StoreLinks(w, L, list);
  Put("links", "three", FuzzHarness::Contents(f));
}

// Pocket calculator engines as they store themselves: a fresh one and one
// in the middle of a fraction with a memory.
void EngineSeeds() {
  Runtime::LoadModule("CalculatorGadgets");
  // Takes key names separated by blanks, presses them on a new engine one by one and returns what
  // the engine stores.
  auto stored = [](const char* keys) {
    CalculatorGadgets::NewEngine();
    auto* E = AS<CalculatorGadgets::Engine>(Objects::NewObj);
    std::string k;
    for (const char* p = keys;; ++p) {
      // The closing zero counts as a separator too, so the last key is pressed before the loop
      // ends. For "7 STORE 1" the calls are 7, STORE and 1.
      if (*p == ' ' || *p == 0) {
        // The test for an empty name lets "" press nothing at all and makes two blanks in a row
        // harmless.
        if (!k.empty()) CalculatorGadgets::Press(E, k.c_str());
        k.clear();
        if (*p == 0) break;
      } else {
        k += *p;
      }
    }
    Files::File f = FuzzHarness::ScratchFile();
    Objects::FileMsg M{};
    M.id = Objects::store;
    Files::Set(M.R, f, 0);
    E->handle(E, M);
    return FuzzHarness::Contents(f);
  };
  Put("engine", "fresh", stored(""));
  // Digits are separate keys, so twelve is written as 1 2 and the decimal point has a key name of
  // its own.
  Put("engine", "typed", stored("7 STORE 1 2 + 3 POINT 1 4 NEG"));
}

// Text gadgets, styles with stops and controls as they store themselves, the
// kind in the first byte.
void TextGadgetSeeds() {
  Runtime::LoadModule("TextGadgets");
  // Stores o through its own message handler and puts the kind in front, which is how one target
  // can take three different sorts of object.
  auto stored = [](char kind, Objects::Object o) {
    Files::File f = FuzzHarness::ScratchFile();
    Objects::FileMsg M{};
    M.id = Objects::store;
    Files::Set(M.R, f, 0);
    o->handle(o, M);
    // The constructor with a count keeps a kind of 0 as a real byte.
    return std::string(1, kind) + FuzzHarness::Contents(f);
  };
  TextGadgets::New();
  Put("textgadget", "gadget", stored(0, Objects::NewObj));
  TextGadgets::Style S = TextGadgets::newStyle();
  // noTabs has to agree with the number of stops filled in below.
  S->noTabs = 3;
  S->tabs[0] = 10;
  S->tabs[1] = 40;
  S->tabs[2] = 90;
  Put("textgadget", "style", stored(1, S));
  TextGadgets::NewControl();
  Put("textgadget", "control", stored(2, Objects::NewObj));
}

// Standard gadgets as they store themselves, the kind in the first byte as
// the gadget target numbers its generators.
void GadgetSeeds() {
  // The numbers have to stay in step with the target's list of generators. They need not be
  // consecutive, and a new kind needs its own name here, since the name becomes the file name.
  const struct {
    char kind;
    const char* gen;
    const char* name;
  } seeds[] = {{1, "Panels.NewPanel", "panel"},        {4, "BasicGadgets.NewInteger", "integer"},
               {7, "BasicGadgets.NewButton", "button"}, {10, "TextFields.NewTextField", "textfield"},
               {11, "TextFields.NewCaption", "caption"}, {14, "ListModels.NewTree", "tree"},
               {16, "Scrollbars.New", "scrollbar"},     {19, "NoteBooks.New", "notebook"},
               {23, "BasicFigures.NewSpline", "spline"}, {25, "Clocks.NewClock", "clock"},
               {30, "ColorTools.NewColorPicker", "picker"}, {32, "Desktops.NewDocGadget", "docgadget"},
               {33, "NamePlates.NewNamePlate", "nameplate"}, {34, "Directories.New", "dirmodel"},
               {35, "Directories.NewDirList", "dirlist"}, {36, "Finder.NewFrame", "finder"},
               {38, "Vantor.NewPanel", "inspector"}};
  for (const auto& seed : seeds) {
    Objects::Object o = Gadgets::CreateObject(seed.gen);
    // A generator that yields nothing costs its own seed and leaves the others alone.
    if (o == nullptr) continue;
    Files::File f = FuzzHarness::ScratchFile();
    Objects::FileMsg M{};
    M.id = Objects::store;
    Files::Set(M.R, f, 0);
    o->handle(o, M);
    Put("gadget", seed.name, std::string(1, seed.kind) + FuzzHarness::Contents(f));
  }
}

// An inspector document as it stores itself, opened as "Fuzz.Panel" (the
// target's first byte 0).
void InspectorDocumentSeed() {
  // The document stores itself under its name and not into a scratch file, so the file is opened
  // by that name, read, closed and deleted. If it cannot be opened, this seed is left out and the
  // program goes on.
  Runtime::LoadModule("Vantor");
  Vantor::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("Seed.Inspector", D->name);
  D->W = 384;
  D->H = 120;
  Vantor::StoreDoc(D);
  Files::File f = Files::Old("Seed.Inspector");
  if (f == nullptr) return;
  Put("document", "inspector", std::string(1, '\0') + FuzzHarness::Contents(f));
  Files::Close(f);
  INTEGER res = 0;
  Files::Delete("Seed.Inspector", res);
}

// The bytes of a document its own store wrote under name, the target's
// first byte (the extension it is opened under) before them.
std::string StoredDocument(Documents::Document D, const char* name, char kind) {
  // The name chooses the file that Store writes, and the same name is used to read it back.
  COPY(name, D->name);
  D->Store(D);
  Files::File f = Files::Old(name);
  // Unlike the inspector's seed, a document that was not stored ends the program.
  if (f == nullptr) {
    std::fprintf(stderr, "seedgen: %s not stored\n", name);
    std::exit(1);
  }
  std::string bytes = std::string(1, kind) + FuzzHarness::Contents(f);
  Files::Close(f);
  // The backup name is deleted along with the file: for Seed.Panel these are Seed.Panel and
  // Seed.Panel.Bak.
  for (const std::string& file : {std::string(name), std::string(name) + ".Bak"}) {
    INTEGER res = 0;
    Files::Delete(file.c_str(), res);
  }
  return bytes;
}

// Gadgets of a panel: a slider and a text field on one model, a button, a
// panel inside with a check box, a notebook.
void FillPanel(Panels::Panel P) {
  // The slider and the text field below both get this one model, so the stored panel holds an
  // object that two gadgets refer to.
  Objects::Object model = Gadgets::CreateObject("BasicGadgets.NewInteger");
  INTEGER u = 4;
  // Places o in a row: u is the next left edge and is shared by all calls through the capture. A
  // gadget 50 wide put at 4 moves u to 58. Vertical positions count down from the panel's top, so
  // a height of 20 gives -24 and leaves a margin of 4 above.
  auto put = [&](Objects::Object o, Panels::Panel into) {
    auto* f = AS<Display::Frame>(o);
    // An object that is no frame, or a null one, is skipped and u stays where it was. The cast
    // gives both returns the same type, which the lambda's deduced result needs.
    if (f == nullptr) return static_cast<Display::Frame>(nullptr);
    Panels::InsertChild(into, f, u, static_cast<INTEGER>(-4 - f->H));
    u = static_cast<INTEGER>(u + f->W + 4);
    return f;
  };
  for (const char* gen : {"BasicGadgets.NewSlider", "TextFields.NewTextField"}) {
    if (auto* g = AS<Gadgets::Frame>(put(Gadgets::CreateObject(gen), P))) g->obj = model;
  }
  put(Gadgets::CreateObject("BasicGadgets.NewButton"), P);
  auto* inner = AS<Panels::Panel>(Gadgets::CreateObject("Panels.NewPanel"));
  if (inner != nullptr) {
    put(inner, P);
    // Positions inside the inner panel start anew, so u goes back to the left margin before the
    // check box is placed.
    u = 4;
    put(Gadgets::CreateObject("BasicGadgets.NewCheckBox"), inner);
  }
  put(Gadgets::CreateObject("NoteBooks.New"), P);
}

// A panel document of nested containers and models, and a text document
// with gadgets in its text.
void DocumentSeeds() {
  // The modules are loaded before their NewDoc procedures are called.
  Runtime::LoadModule("PanelDocs");
  Runtime::LoadModule("TextDocs");
  PanelDocs::NewDoc();
  auto* P = static_cast<Documents::Document>(Objects::NewObj);
  // The panel is the document's contents, found in dsc; if it is of another type, the document is
  // stored unfilled.
  if (auto* panel = AS<Panels::Panel>(P->dsc)) FillPanel(panel);
  Put("document", "nested", StoredDocument(P, "Seed.Panel", 0));
  TextDocs::NewDoc();
  auto* T = static_cast<Documents::Document>(Objects::NewObj);
  auto* F = AS<TextGadgets0::Frame>(T->dsc);
  if (F == nullptr) return;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "Text with gadgets:");
  Texts::WriteLn(W);
  for (const char* gen : {"BasicGadgets.NewButton", "TextFields.NewTextField", "Panels.NewPanel",
                          "Clocks.NewClock"}) {
    // A gadget that cannot be made is left out, and the word after it is still written.
    if (Objects::Object o = Gadgets::CreateObject(gen)) Texts::WriteObj(W, o);
    Texts::WriteString(W, " word ");
  }
  Texts::WriteLn(W);
  // The gadgets reach the document only here, when the writer's buffer is appended to the text
  // that its frame shows.
  Texts::Append(F->text, W.buf);
  // The first byte is 1 here and 0 for the panel, as it stands for the extension the target opens
  // the document under.
  Put("document", "gadgets", StoredDocument(T, "Seed.Text", 1));
}

// A new empty desktop as its Store button writes it.
void DesktopSeed() {
  Runtime::LoadModule("Desktops");
  // Opens the desktop by the same command a user would give, so the document has to be found on
  // the screen afterwards.
  FuzzHarness::RunCommand(&Desktops::Open, "Seed.Desk");
  // Probes two columns, 10 in from each side of the display, from the top down in steps of 4. A
  // viewer at least four units high that crosses one of these columns is hit.
  for (INTEGER x : {INTEGER(10), INTEGER(Display::Width - 10)}) {
    for (INTEGER y = INTEGER(Display::Height - 1); y >= 0; y = INTEGER(y - 4)) {
      Documents::Document D = Desktops::ViewerDoc(Viewers::This(x, y));
      if (D != nullptr && STREQ(D->name, "Seed.Desk")) {
        // StoredDocument puts a kind byte in front, which the desktop target does not take, so
        // substr(1) removes it again.
        Put("desktop", "empty", StoredDocument(D, "Seed.Desk", 0).substr(1));
        return;
      }
    }
  }
  std::fprintf(stderr, "seedgen: no desktop shown\n");
  std::exit(1);
}

// Pictures of each depth as the picture file holds them.
void PictureSeeds() {
  Runtime::LoadModule("Pictures");
  // One picture is made for each of the depths 1, 4 and 8.
  for (INTEGER depth : {1, 4, 8}) {
    Pictures::NewPicture();
    auto* P = AS<Pictures::Picture>(Objects::NewObj);
    Pictures::Create(P, 13, 5, depth);
    // The dots run in slanting lines, as y is x modulo 5, and the colour stays below the limit of
    // the depth. At depth 1 it alternates between 0 and 1; at depth 4 it runs from 0 to 12.
    for (INTEGER x = 0; x < 13; ++x) Pictures::Dot(P, static_cast<INTEGER>(x % (1 << depth)), x, x % 5, 0);
    Files::File f = FuzzHarness::ScratchFile();
    LONGINT len = 0;
    Pictures::Store(P, f, 0, len);
    Put("picture", ("depth" + std::to_string(depth)).c_str(), FuzzHarness::Contents(f));
    // The same bytes serve two targets.
    Put("picturefile", ("depth" + std::to_string(depth)).c_str(), FuzzHarness::Contents(f));
  }
}

// Text documents as the system stores them, with and without attachments,
// the older tags, a log document and a plain file.
void TextDocSeeds() {
  std::string block = StoredText(TextOf("A stored\rtext document", "Tavlin10.Scn.Fnt", 15, 0));
  // Builds the start of a document file: the tag with its low byte first, the generator's name
  // with a closing zero, and eight fixed bytes. Tag 2039 is 0x07F7 and becomes F7 07.
  auto header = [](int tag, const char* gen) {
    std::string h;
    h += static_cast<char>(tag & 0xFF);
    h += static_cast<char>(tag >> 8);
    h += std::string(gen) + std::string(1, '\0');
    h += std::string("\0\0\0\0\x80\x02\x00\x01", 8);
    return h;
  };
  Put("textdoc", "document", header(2039, "TextDocs.NewDoc") + block);
  // The older form takes the smaller tag and also replaces the first byte of the text block by 1,
  // so substr(1) drops the original byte.
  Put("textdoc", "older", header(1831, "TextDocs.NewDoc") + "\x01" + block.substr(1));
  // The log is a header alone, with no text block after it.
  Put("textdoc", "log", header(2039, "TextDocs.NewLog"));
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider R{};
  Files::Set(R, f, 0);
  auto* A = new Attributes::StringDesc();
  COPY("Notes", A->value);
  Attributes::Attr attr = nullptr;
  Attributes::InsertAttr(attr, "Title", A);
  Documents::StoreAttachments(R, attr, nullptr);
  // Attachments stand between the header and the text block. The list holds one attribute, and
  // null was passed for the links.
  Put("textdoc", "attachments", header(2039, "TextDocs.NewDoc") + FuzzHarness::Contents(f) + block);
  Put("textdoc", "plain", "Plain characters\rof a file\n");
}

void PopupSeeds() {
  PutAppFile("popups", "TextPopups.Text");
  // The three kinds of line end, CR LF, LF and CR, come one after another here, and the next seed
  // runs them together with no text between.
  Put("ascii", "ends", "crlf\r\nlf\ncr\rend\x1a");
  Put("ascii", "marks", std::string("\x1a\n\n\r\r\n\x1a\r\n\x1a"));
  // Besides complete entries this holds brackets that are empty, stand alone or break off, the
  // last one at the very end of the input.
  Put("popups", "grammar", "x[Text] first\rEdit.Search ^\r\r<Procedures>\r<Types>\r<3\r<\r[]\rSystem.Time]b\n[Mod");
}

// Macro texts with every kind of symbol, and with errors.
void MacroSeeds() {
  // The last definition, r (r), uses its own name in its body, so a reader that expands macros
  // meets a recursion.
  Put("macros", "kinds",
      "\\ #27 (* a (* nested *) comment *) ab (\"x\" ^0) b (ab \"0\" ^A ^0 ^7 ^9)"
      " #65 (\"Tavlin12.Scn.Fnt\" ^2 \"3\" ^3 ^5 ^6 ^8) c (\"ab\" ^B \"q\" ^C ^0) r (r)");
  // The string at the end is never closed, so the scan runs into the end of the text.
  Put("macros", "errors", "x (y) z ( \"\" ) \"open");
}

// Outlines as they store themselves: open, and closed around a text with a
// closed fold inside; and the older form of a closed one.
void OutlineSeeds() {
  Runtime::LoadModule("Outlines");
  auto stored = [](Objects::Object o) {
    Files::File f = FuzzHarness::ScratchFile();
    Objects::FileMsg M{};
    M.id = Objects::store;
    Files::Set(M.R, f, 0);
    o->handle(o, M);
    return FuzzHarness::Contents(f);
  };
  Put("outline", "open", stored(Outlines::MakeOutline(Outlines::modeOpen)));
  Outlines::New();
  // Taken before TextOf is called, because that makes a new text and so overwrites
  // Objects::NewObj.
  Objects::Object inner = Objects::NewObj;
  Texts::Text T = TextOf("hidden ", "Tavlin10.Scn.Fnt", 15, 0);
  // Inserting at T->len appends: first the inner fold's beginning, then its end mark, so the fold
  // is complete within the text.
  Outlines::Ins(T, T->len, inner);
  Outlines::Ins(T, T->len, Outlines::MakeOutline(Outlines::modeEnd));
  Outlines::Outline outer = Outlines::MakeOutline(Outlines::modeClosed);
  outer->buf = new Texts::BufDesc;
  Texts::OpenBuf(outer->buf);
  // Save copies the whole of T into the buffer, which must have been opened before. The outline's
  // len is then taken from the buffer so that the two agree.
  Texts::Save(T, 0, T->len, outer->buf);
  outer->len = outer->buf->len;
  std::string closed = stored(outer);
  Put("outline", "closed", closed);
  Put("outline", "older", closed.substr(2));  // the mode first, no -1 before it
}

void ScriptSeeds() {
  // The backslashes are doubled for C++, so the seed itself contains \r, \x80, \t and a double
  // backslash as characters, left for the script reader to interpret.
  Put("script", "key", "key System.Open Fuzz.Text\\r\\x80\\t\\\\");
  Put("script", "mouse", "mouse 100 200 LM");
  Put("script", "modifiers", "modifiers 5");
  Put("script", "wait", "wait 10");
  Put("script", "snap", "snap screen.png");
  Put("script", "close", "close");
}

}  // namespace

// Card games as they store themselves: whole documents of each game, for the
// document target and for the card target (first byte the game), and stacks
// with cards and draw groups for the card target.
// A new game document of the generator as it stores itself, and the
// document; empty when the generator makes none.
std::string StoredGame(const char* gen, Documents::Document& D) {
  // D is a reference so that the caller can go on with the document after its bytes are returned.
  // It is null when the generator gives no document.
  D = AS<Documents::Document>(Gadgets::CreateObject(gen));
  if (D == nullptr) return "";
  COPY("Seed.Game", D->name);
  D->Load(D);
  COPY("Seed.Game", D->name);  // a new puzzle names itself anew
  D->Store(D);
  Files::File f = Files::Old("Seed.Game");
  if (f == nullptr) return "";
  std::string bytes = FuzzHarness::Contents(f);
  Files::Close(f);
  INTEGER res = 0;
  // Each game uses the same file name, so the file and its backup are removed before the next one
  // is loaded and stored under it.
  Files::Delete("Seed.Game", res);
  Files::Delete("Seed.Game.Bak", res);
  return bytes;
}

void CardSeeds() {
  const char* const docs[] = {"Solitaire.NewDoc", "Spider.NewDoc", "Freecell.NewDoc"};
  // The counter is a char because it is also written as the first byte of the card seeds.
  for (char g = 0; g < 3; ++g) {
    Documents::Document D = nullptr;
    std::string bytes = StoredGame(docs[int(g)], D);
    if (bytes.empty()) continue;
    std::string name = std::string("game") + char('0' + g);
    // The same bytes go to two targets with different first bytes: 3 for the document target, the
    // game's number for the card target.
    Put("document", name.c_str(), std::string(1, '\3') + bytes);
    Put("cards", name.c_str(), std::string(1, g) + bytes);
    // The document's contents hold the stacks as a chain of frames. Each is stored by itself, and
    // a document without contents gives an empty loop.
    for (Display::Frame s = D->dsc != nullptr ? D->dsc->dsc : nullptr; s != nullptr; s = s->next) {
      Files::File sf = FuzzHarness::ScratchFile();
      Objects::FileMsg M{};
      M.id = Objects::store;
      Files::Set(M.R, sf, 0);
      s->handle(s, M);
      // Asks the stack for its generator's name, which decides the kind byte below.
      Objects::AttrMsg A{};
      A.id = Objects::get;
      COPY("Gen", A.name);
      A.res = -1;
      s->handle(s, A);
      const char* const stacks[] = {"Cards.NewStack",   "Solitaire.NewTalon", "Solitaire.NewDepot",
                                    "Solitaire.NewColumn", "Spider.NewTalon", "Spider.NewDepot",
                                    "Spider.NewColumn", "Freecell.NewTemp",   "Freecell.NewDepot",
                                    "Freecell.NewColumn"};
      // Bytes 0 to 2 mean whole games, so the stacks start at 3: Spider.NewTalon has index 4 and
      // gets 7. The order of the list is therefore part of the format. Stacks with the same
      // generator share a seed name, and the last one written stays.
      for (char k = 0; k < 10; ++k)
        if (STREQ(A.s, stacks[int(k)]))
          Put("cards", (std::string("stack") + A.s).c_str(), std::string(1, char(3 + k)) + FuzzHarness::Contents(sf));
    }
  }
}

// The falling-blocks game and the sliding puzzle as they store themselves,
// for the document target: a new game of each, and the falling blocks under
// the older version they also read.
void BlockGameSeeds() {
  Documents::Document D = nullptr;
  std::string bytes = StoredGame("Tetris.NewDoc", D);
  if (!bytes.empty()) {
    Put("document", "tetris", std::string(1, '\3') + bytes);
    // The first bytes for this target are 0 for this document, 1 for the puzzle's document, 2 for
    // a field alone and 3 for a board alone.
    Put("blocks", "tetris", std::string(1, '\0') + bytes);
    // Both version strings have five characters, so whatever follows keeps its place in the older
    // form.
    size_t v = bytes.find("V 3.0");
    if (v != std::string::npos)
      Put("document", "tetris-old", std::string(1, '\3') + bytes.substr(0, v) + "V 2.4" + bytes.substr(v + 5));
  }
  if (Tetris::Field f = D != nullptr ? Tetris::Model(D->dsc) : nullptr) {
    Put("blocks", "field", std::string(1, '\2') + FuzzHarness::StoredObject(f));
    // Drops pieces until the game stops running, but at most 40 times, so the stored field has
    // landed blocks in it.
    for (int i = 0; i < 40 && f->running; ++i) Tetris::Drop(f);
    Put("blocks", "field-landed", std::string(1, '\2') + FuzzHarness::StoredObject(f));
  }
  bytes = StoredGame("Scramble.NewDoc", D);
  if (!bytes.empty()) {
    Put("document", "scramble", std::string(1, '\3') + bytes);
    Put("blocks", "scramble", std::string(1, '\1') + bytes);
  }
  // The board is changed only after the document was stored, so the document seed shows the puzzle
  // as it was new.
  if (auto* F = D != nullptr ? AS<Scramble::Frame>(D->dsc) : nullptr) {
    Attributes::SetInt(F, "N", 6);
    Scramble::Arrange(F, true);
    F->numbers = true;
    Put("blocks", "board", std::string(1, '\3') + FuzzHarness::StoredObject(F));
  }
}

// The box-pushing game's files for its target (first byte the kind, second
// the level), and the box-pushing and tile game documents for both targets.
void GameSeeds() {
  std::string data;
  {
    // If the data file cannot be read, data stays empty and the seeds made from it hold just their
    // two leading bytes.
    std::ifstream in(std::string(Runtime::appDir) + "/Sokoban.Data", std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  Put("sokoban", "levels", std::string("\0\1", 2) + data);
  Put("sokoban", "level8", std::string("\0\x08", 2) + data);
  // The first eight bytes are numbers and a short name follows. The 29 zeros fill the record to 40
  // bytes, so the two in the seed take 80.
  std::string record = std::string("\x03\0\x11\0\x20\x4e\0\0ann", 11) + std::string(29, '\0');
  Put("sokoban", "scores", std::string("\1\3", 2) + record + record);
  Sokoban::NewFrame();
  if (auto* F = AS<Sokoban::Frame>(Objects::NewObj)) {
    F->running = true;
    Sokoban::MoveMan(F, CHAR(Tavlin::keyLeft));
    Sokoban::MoveMan(F, CHAR(Tavlin::keyDown));
    // The moves are made with the game marked as running, and its task is stopped before the frame
    // is stored.
    Sokoban::StopTask(F);
    Put("sokoban", "frame", std::string("\2\0", 2) + FuzzHarness::StoredObject(F));
  }
  for (const char* gen : {"Sokoban.NewDoc", "Shanghai.NewDoc"}) {
    Documents::Document D = nullptr;
    std::string bytes = StoredGame(gen, D);
    if (bytes.empty()) continue;
    std::string name = std::string("game") + gen;
    Put("document", name.c_str(), std::string(1, '\3') + bytes);
    // Both documents go to the document target, and this one also to the game's own target, with 3
    // as its kind.
    if (STREQ(gen, "Sokoban.NewDoc")) Put("sokoban", "document", std::string("\3\0", 2) + bytes);
  }
}

// Paint frames as they store themselves, plain and locked, and the older
// form with the picture inline; a picture document as its store writes it.
void PaintSeeds() {
  Runtime::LoadModule("PictavoDocs");
  // Used for the frames and for the bare picture alike, since both answer the store message.
  auto stored = [](Objects::Object o) {
    Files::File f = FuzzHarness::ScratchFile();
    Objects::FileMsg M{};
    M.id = Objects::store;
    Files::Set(M.R, f, 0);
    o->handle(o, M);
    return FuzzHarness::Contents(f);
  };
  Pictavo::New();
  auto* F = AS<Pictavo::Frame>(Objects::NewObj);
  for (INTEGER x = 0; x < 20; ++x) Pictures::Dot(F->pict, INTEGER(x % 16), x, INTEGER(x % 20), 0);
  Put("paintframe", "plain", std::string(1, '\x13') + stored(F));
  Pictavo::SetLocked(F, true);
  Put("paintframe", "locked", std::string(1, '\x01') + stored(F));
  // Taken after the frame was locked, so the older form built from it below is that of a locked
  // frame.
  std::string current = stored(F), pict = stored(F->pict);
  // The older tag: the same data with the picture's stored form in place of
  // the reference.
  std::string old = current;
  // The tag 16970 is 0x424A, so the first two bytes become 4A and 42, the low one first.
  old[0] = char(16970 & 0xFF);
  old[1] = char(16970 >> 8);
  // Writes the picture's reference alone, just to learn how many bytes it takes. This must be the
  // same form the frame stores, or the cut below would fall in the wrong place.
  std::string ref = [&] {
    Files::File f = FuzzHarness::ScratchFile();
    Files::Rider W{};
    Files::Set(W, f, 0);
    Gadgets::WriteRef(W, nullptr, F->pict);
    return FuzzHarness::Contents(f);
  }();
  // Relies on the reference being the last thing in a stored frame: that many bytes are cut from
  // the end and the whole stored picture takes their place.
  old = old.substr(0, old.size() - ref.size()) + pict;
  Put("paintframe", "inline", std::string(1, '\x22') + old);
  PictavoDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, 24, 9, 8);
  for (INTEGER x = 0; x < 24; ++x) Pictures::Dot(P, INTEGER(x * 7 % 256), x, INTEGER(x % 9), 0);
  PictavoDocs::MakeDoc(D, P);
  Put("picturedoc", "stored", StoredDocument(D, "Seed.Pict", '\x14'));
  // A small text picture of two by two pixels, given directly instead of through a document's
  // store.
  Put("picturedoc", "ppm", std::string(1, '\x03') + "P3\n2 2\n255\n255 0 0 0 255 0 0 0 255 9 9 9\n");
}

// Space-shooter games as they store themselves: one in play (a thrusting
// ship, bullets, an enemy, a detonation) for the document target and the
// space-shooter target, and damaged forms of it: paused, its ship lost, an
// unknown shape, no end tag.
void AsteroidSeeds() {
  auto* D = AS<Documents::Document>(Gadgets::CreateObject("Asteroids.NewDoc"));
  if (D == nullptr) return;
  COPY("Seed.Ast", D->name);
  D->Load(D);
  Asteroids::Field F = Asteroids::Model(D->dsc);
  if (F == nullptr) return;
  // A fixed seed starts the random numbers from the same state on each run, before the field makes
  // its first step.
  RandomNumbers::InitSeed(5);
  LONGINT delay = 0;
  Asteroids::StepField(F, delay);
  F->started = true;
  Asteroids::NewShip(F, 500, 400);
  Asteroids::NewEnemy(F);
  for (int i = 0; i < 4; ++i) {
    // The key is set again before each of the four steps, so the ship is thrusting in every one.
    F->ship->thrustKey = true;
    Asteroids::StepField(F, delay);
  }
  Asteroids::SFire(F, F->ship);
  // The enemy is taken as the second entry of the field's list, so this line depends on the order
  // in which the calls above left the list.
  Asteroids::EFire(F, AS<Asteroids::Enemy>(F->first->next));
  Asteroids::Hit(F, 20, 20);
  // Stores the document as it stands now and can be called repeatedly. The file stays on disk
  // between calls and is deleted at the end of the function.
  auto stored = [&] {
    D->Store(D);
    Files::File f = Files::Old("Seed.Ast");
    std::string bytes = f != nullptr ? FuzzHarness::Contents(f) : std::string();
    if (f != nullptr) Files::Close(f);
    return bytes;
  };
  const std::string game = stored();
  Put("document", "asteroids", std::string(1, '\3') + game);
  Put("asteroids", "game", game);
  std::string shape = game;
  // The replacement has the same 11 characters as the name it overwrites, so the rest of the data
  // does not move.
  size_t at = shape.find("shAsteroid1");
  if (at != std::string::npos) Put("asteroids", "shape", shape.replace(at, 11, "shAsteroidX"));
  // Searches from the end for a dollar sign followed by a zero byte and cuts the game off right
  // before it. The zero is appended separately, as it would end the literal.
  at = game.rfind(std::string("$") + '\0');
  if (at != std::string::npos) Put("asteroids", "noend", game.substr(0, at));
  F->paused = true;
  Put("asteroids", "paused", stored());
  F->paused = false;
  // The pause is lifted and the shield set to zero before the ship is hit; one more step then runs
  // before the field is stored.
  F->ship->shield = 0;
  Asteroids::HitShip(F, F->ship);
  Asteroids::StepField(F, delay);
  Put("asteroids", "lost", stored());
  // Stops the game's timers before the function leaves, as the document is not used any further.
  Asteroids::StopTimers();
  INTEGER res = 0;
  Files::Delete("Seed.Ast", res);
  Files::Delete("Seed.Ast.Bak", res);
}

// A graph of every class and a macro library, as the editor writes them.
void GraphSeeds() {
  for (const char* m : {"Draw", "Curves", "Rectangles", "Splines"}) Runtime::LoadModule(m);
  auto* G = new Graphics::GraphDesc();
  // Places an object and puts it at the head of the graph's list, so the list runs opposite to the
  // order of the calls.
  auto put = [&](Graphics::Object o, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    o->x = x, o->y = y, o->w = w, o->h = h, o->col = 15;
    o->next = G->first;
    G->first = o;
  };
  Graphics::NewLine();
  put(Graphics::new_, 10, -20, 40, 1);
  auto* c = new Graphics::CaptionDesc();
  // This caption is allocated directly and not by a New procedure, so its method table has to be
  // set by hand.
  c->methods = Graphics::CapMethod;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "\rGate");
  // Must be read before the append below. The added text starts with a line end, which the 1
  // skips: with T empty, pos is 1 and the four characters are Gate.
  c->pos = Graphics::T->len + 1;
  c->len = 4;
  Texts::Append(Graphics::T, W.buf);
  put(c, 10, -60, 30, 12);
  Curves::New();
  auto* k = AS<Curves::CurveDesc>(Graphics::new_);
  k->kind = Curves::ellipse;
  put(k, 60, -90, 41, 21);
  Rectangles::New();
  auto* r = AS<Rectangles::RectDesc>(Graphics::new_);
  r->lw = 2, r->shade = 1;
  put(r, 120, -90, 40, 30);
  Splines::New();
  auto* s = AS<Splines::SplineDesc>(Graphics::new_);
  s->n = 4, s->open = false, s->u[1] = 20, s->v[1] = 30, s->u[2] = 40;
  put(s, 180, -100, 41, 31);
  Graphics::Library L = Graphics::NewLib("Seed");
  BOOLEAN isNew = false;
  // Selects what is in the graph so far for MakeMac. The macro's own instance is added later, so
  // the macro cannot contain itself.
  for (Graphics::Object o = G->first; o != nullptr; o = o->next) o->selected = true;
  Graphics::InsertMac(Graphics::MakeMac(G, 0, -100, 200, 100, "All"), L, isNew);
  auto* m = new Graphics::MacroDesc();
  m->methods = Graphics::MacMethod;
  // The instance refers to the first macro of the library, the one just inserted, and takes the
  // same size of 200 by 100.
  m->mac = L->first;
  put(m, 20, -200, 200, 100);
  Graphics::Deselect(G);
  Graphics::WriteFile(G, "seed.Graph");
  Graphics::StoreLib(L, "Seed.Lib");
  Graphics::new_ = nullptr;
  // Both files were written under bare names into the temporary working directory, and they are
  // read back from there.
  for (auto [target, file] : {std::pair{"graph", "seed.Graph"}, {"macrolib", "Seed.Lib"}}) {
    std::ifstream in(file, std::ios::binary);
    Put(target, file, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
}

// The order at the start matters: the output directory is made and resolved first, then the
// harness comes up, and after that the seed functions can use the system. Errors are printed to
// standard error, as Init sends standard output to /dev/null.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seedgen DIR\n");
    return 2;
  }
  mkdir(argv[1], 0755);
  // realpath needs the directory to exist, hence the mkdir before it, and has to run before Init
  // leaves the current directory. It allocates the result, which is freed once outDir has its
  // copy.
  char* dir = realpath(argv[1], nullptr);
  if (dir == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  outDir = dir;
  std::free(dir);
  LLVMFuzzerInitialize(&argc, &argv);
  TextSeeds();
  StyleSeeds();
  LibrarySeeds();
  AttributeSeeds();
  LinkSeeds();
  ScriptSeeds();
  EngineSeeds();
  TextGadgetSeeds();
  GadgetSeeds();
  PictureSeeds();
  TextDocSeeds();
  PopupSeeds();
  PutAppFile("document", "Calculator.Panel");
  PutAppFile("document", "PictavoTools.Panel");
  PutAppFile("document", "FontEditor.Panel");
  InspectorDocumentSeed();
  DocumentSeeds();
  DesktopSeed();
  PutAppFile("picturefile", "Backdrop.Pict");
  PutAppFile("sisiphus", "Sisiphus.Data");
  PutAppFile("displaypalette", "Default.Pal");
  PutAppFile("configgroups", "Tavlin.Text");
  // The printer target's first byte picks the file as it numbers them.
  PutAppFile("printer", "PSHeader.Text", std::string(1, '\0'));
  // The three printer files carry 0, 1 and 2, so their order is part of what the target expects.
  PutAppFile("printer", "Tavlin10.Pr3.Fnt", std::string(1, '\1'));
  PutAppFile("printer", "Tavlin10.Md3.Fnt", std::string(1, '\2'));
  Put("edittools", "unix", std::string(1, '\0') + "Lines\nwith line feeds\n\xE4\n");
  Put("edittools", "ascii", std::string(1, '\1') + "Lines\r\nwith CR LF\r\n");
  CardSeeds();
  BlockGameSeeds();
  GameSeeds();
  AsteroidSeeds();
  PutAppFile("font", "Tavlin8.Scn.Fnt");
  PutAppFile("fonteditor", "Tavlin8.Scn.Fnt");
  PutAppFile("fonteditor", "Tavlin10.Scn.Fnt");
  PutAppFile("palette", "Default.Pal");
  PutAppFile("config", "Tavlin.Text");
  PutAppFile("macros", "EditKeys.Text");
  MacroSeeds();
  OutlineSeeds();
  GraphSeeds();
  PaintSeeds();
  // A failed picture tool ends the program with status 1 before the hypertext seeds are written;
  // the seeds made up to here stay.
  if (!FormatSeeds(outDir)) return 1;
  HyperSeeds::Write(&Put);
  // Closes the scratch files and viewers gathered so far, so the page form seeds start from the
  // state that Init left.
  FuzzHarness::Reset();
  HTMLSeeds::Write(&Put);
  FuzzHarness::Reset();
  return 0;
}
