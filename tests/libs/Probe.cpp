// The test probe, a module built as a library of its own: it writes what a
// person would read on the screen into files, as UTF-8 with LF line ends.
//   Probe.DumpLog FILE    the log text
//   Probe.DumpText FILE   the text of the marked viewer
// and drives gadgets by names of its own, reporting in the log:
//   Probe.New N Gen       N := Gadgets.CreateObject(Gen)
//   Probe.Set N Attr K V  sets an attribute of kind K (s i r l b c); logs "N.Attr set res"
//   Probe.Get N Attr      logs "N.Attr class value res"
//   Probe.Link N L M      sets link L of N to M (or NIL); logs "N.L link res"
//   Probe.Store F N       N's own data, as its file message writes it, into file F
//   Probe.Load F N        N reads its own data from the start of file F
//   Probe.Print F N...    prints the frames N... on one page into file F, each
//                         at its own X, Y from the corner of the printable area
#include <cstdio>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"
#include "pal/common/CharSet.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Probe {

namespace {

// Writes T into the file name; characters of embedded objects are left out.
void Dump(Texts::Text T, const char* name) {
  Files::File f = Files::New(name);
  if (f == nullptr) return;
  Files::Rider R{};
  Files::Set(R, f, 0);
  if (T != nullptr) {
    Texts::Reader rd;
    Texts::OpenReader(rd, T, 0);
    CHAR ch = 0;
    for (LONGINT i = 0; i < T->len; ++i) {
      Texts::Read(rd, ch);
      int c = ORD(ch);
      if (rd.lib != nullptr && dynamic_cast<Fonts::Font>(rd.lib) == nullptr) continue;
      if (c == 0x0D) {
        Files::Write(R, '\n');
      } else if (c >= 0x80) {
        // Accented letters as what they are, other codes as the Latin-1
        // letters of the same number.
        unsigned cp = CharSet::IsAccented(c) ? CharSet::Unicode(c) : static_cast<unsigned>(c);
        Files::Write(R, CHR(0xC0 | (cp >> 6)));
        Files::Write(R, CHR(0x80 | (cp & 0x3F)));
      } else {
        Files::Write(R, ch);
      }
    }
  }
  Files::Register(f);
}

// The file name parameter, or false when there is none.
bool FileName(char* name, int cap) {
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  if (!Params::Text(T, pos)) return false;
  Texts::Scanner S;
  Texts::OpenScanner(S, T, pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  COPY(S.s, name, cap);
  return true;
}

// Objects named by the probe's commands. The table is a root of the collector.
constexpr int kNames = 128;
struct Named {
  char name[32];
  Objects::Object obj;
};
Named* names;
Texts::Writer W;

Named* Table() {
  if (names == nullptr) names = static_cast<Named*>(GC_MALLOC_UNCOLLECTABLE(sizeof(Named) * kNames));
  return names;
}

Objects::Object Lookup(const char* name) {
  Named* t = Table();
  for (int i = 0; i < kNames; ++i)
    if (t[i].obj != nullptr && STREQ(t[i].name, name)) return t[i].obj;
  return nullptr;
}

void Keep(const char* name, Objects::Object obj) {
  Named* t = Table();
  int free = -1;
  for (int i = 0; i < kNames; ++i) {
    if (t[i].obj != nullptr && STREQ(t[i].name, name)) {
      t[i].obj = obj;
      return;
    }
    if (t[i].obj == nullptr && free < 0) free = i;
  }
  if (free >= 0 && obj != nullptr) {
    COPY(name, t[free].name);
    t[free].obj = obj;
  }
}

// The parameters of the running command as tokens.
struct Params {
  Texts::Scanner S;
  bool ok = false;
  Params() {
    Tavlin::ParList P = Tavlin::Par;
    if (P == nullptr || P->text == nullptr) return;
    Texts::OpenScanner(S, P->text, P->pos);
    ok = true;
  }
  // The next name or string, or false.
  bool Word(char* s, int cap) {
    if (!ok) return false;
    Texts::Scan(S);
    if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
    COPY(S.s, s, cap);
    return true;
  }
};

void Line(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  if (Tavlin::Log != nullptr) Texts::Append(Tavlin::Log, W.buf);
}

void Send(Objects::Object obj, Objects::ObjMsg& M) {
  if (obj != nullptr && obj->handle != nullptr) obj->handle(obj, M);
}

}  // namespace

void New() {
  Gadgets::Body();
  Params p;
  char name[32], gen[64];
  if (!p.Word(name, 32) || !p.Word(gen, 64)) return;
  Keep(name, Gadgets::CreateObject(gen));
}

void Set() {
  Params p;
  char name[32], attr[32], kind[8];
  if (!p.Word(name, 32) || !p.Word(attr, 32) || !p.Word(kind, 8)) return;
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(attr, M.name);
  M.res = -1;
  Texts::Scan(p.S);
  const Texts::Scanner& S = p.S;
  bool num = S.class_ == Texts::Int || S.class_ == Texts::Real || S.class_ == Texts::LongReal;
  double v = S.class_ == Texts::Int ? S.i : S.class_ == Texts::Real ? S.x : S.y;
  switch (kind[0]) {
    case 's': M.class_ = Objects::String; COPY(S.s, M.s); break;
    case 'i': M.class_ = Objects::Int; M.i = S.i; break;
    case 'r': M.class_ = Objects::Real; M.x = num ? static_cast<REAL>(v) : 0; break;
    case 'l': M.class_ = Objects::LongReal; M.y = num ? v : 0; break;
    case 'b': M.class_ = Objects::Bool; M.b = S.s[0] == 'T' || S.s[0] == 'Y' || S.s[0] == 'y' || S.s[0] == 't'; break;
    case 'c': M.class_ = Objects::Char; M.c = S.class_ == Texts::Char ? S.c : S.s[0]; break;
    default: return;
  }
  Objects::Object obj = Lookup(name);
  Send(obj, M);
  if (obj != nullptr && M.res >= 0) Gadgets::Update(obj);
  char line[128];
  std::snprintf(line, sizeof line, "%s.%s set %d", name, attr, M.res);
  Line(line);
}

void Get() {
  Params p;
  char name[32], attr[32];
  if (!p.Word(name, 32) || !p.Word(attr, 32)) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(attr, M.name);
  M.res = -1;
  Send(Lookup(name), M);
  char value[96];
  switch (M.class_) {
    case Objects::String: std::snprintf(value, sizeof value, "\"%s\"", M.s); break;
    case Objects::Int: std::snprintf(value, sizeof value, "%d", M.i); break;
    case Objects::Real: std::snprintf(value, sizeof value, "%.9g", static_cast<double>(M.x)); break;
    case Objects::LongReal: std::snprintf(value, sizeof value, "%.17g", M.y); break;
    case Objects::Char: std::snprintf(value, sizeof value, "%c", M.c); break;
    case Objects::Bool: std::snprintf(value, sizeof value, "%s", M.b ? "TRUE" : "FALSE"); break;
    default: value[0] = 0; break;
  }
  char line[192];
  std::snprintf(line, sizeof line, "%s.%s %d %s %d", name, attr, M.class_, value, M.res);
  Line(line);
}

void Link() {
  Params p;
  char name[32], link[32], target[32];
  if (!p.Word(name, 32) || !p.Word(link, 32) || !p.Word(target, 32)) return;
  Objects::LinkMsg M{};
  M.id = Objects::set;
  COPY(link, M.name);
  M.obj = STREQ(target, "NIL") ? nullptr : Lookup(target);
  M.res = -1;
  Send(Lookup(name), M);
  char line[128];
  std::snprintf(line, sizeof line, "%s.%s link %d", name, link, M.res);
  Line(line);
}

void Store() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64) || !p.Word(name, 32)) return;
  Objects::Object obj = Lookup(name);
  Files::File f = Files::New(file);
  if (obj == nullptr || f == nullptr) return;
  Objects::FileMsg M{};
  Objects::Stamp(M);
  M.id = Objects::store;
  Files::Set(M.R, f, 0);
  Send(obj, M);
  Files::Register(f);
}

void Load() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64) || !p.Word(name, 32)) return;
  Objects::Object obj = Lookup(name);
  Files::File f = Files::Old(file);
  if (obj == nullptr || f == nullptr) return;
  Objects::FileMsg M{};
  Objects::Stamp(M);
  M.id = Objects::load;
  M.len = Files::Length(f);
  Files::Set(M.R, f, 0);
  Send(obj, M);
}

void Print() {
  Params p;
  char file[64], name[32];
  if (!p.Word(file, 64)) return;
  Printer::Body();
  Printer::Open(file, "");
  if (Printer::res != 0) {
    Line("Probe.Print: no printer");
    return;
  }
  while (p.Word(name, 32)) {
    auto* F = dynamic_cast<Display::Frame>(Lookup(name));
    if (F == nullptr) continue;
    Display::DisplayMsg M{};
    M.device = Display::printer;
    M.id = Display::full;
    M.F = F;
    M.x = static_cast<INTEGER>(Printer::FrameX + Gadgets::P(F->X));
    M.y = static_cast<INTEGER>(Printer::FrameY + Gadgets::P(F->Y));
    M.res = -1;
    Send(F, M);
  }
  Printer::Page(1);
  Printer::Close();
}

void DumpLog() {
  char name[64];
  if (FileName(name, 64)) Dump(Tavlin::Log, name);
}

void DumpText() {
  char name[64];
  Texts::Text T = Tavlin::MarkedText();
  if (T != nullptr && FileName(name, 64)) Dump(T, name);
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Tavlin::Body();
  Texts::OpenWriter(W);
}

}  // namespace Probe

extern "C" PROC Probe$cmd$(const char* name) {
  static const CmdEntry table[] = {{"DumpLog", &Probe::DumpLog}, {"DumpText", &Probe::DumpText},
                                   {"New", &Probe::New},         {"Set", &Probe::Set},
                                   {"Get", &Probe::Get},         {"Link", &Probe::Link},
                                   {"Store", &Probe::Store},     {"Load", &Probe::Load},
                                   {"Print", &Probe::Print}};
  return CommandLookup(name, &Probe::Body, table);
}
