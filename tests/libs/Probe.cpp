// The test probe, a module built as a library of its own: it writes what a
// person would read on the screen into files, as UTF-8 with LF line ends.
//   Probe.DumpLog FILE    the log text
//   Probe.DumpText FILE   the text of the marked viewer
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Probe {

namespace {

// The accented letters 80X to 96X of the system's character set.
const char* const kAccented[23] = {"Ä", "Ö", "Ü", "ä", "ö", "ü", "â", "ê", "î", "ô", "û", "à",
                                   "è", "ì", "ò", "ù", "é", "ë", "ï", "ç", "á", "ñ", "ß"};

void Put(Files::Rider& R, const char* s) {
  for (; *s != 0; ++s) Files::Write(R, *s);
}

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
      } else if (c >= 0x80 && c <= 0x96) {
        Put(R, kAccented[c - 0x80]);
      } else if (c >= 0x80) {
        // Other codes as the Latin-1 letters of the same number.
        Files::Write(R, CHR(0xC0 | (c >> 6)));
        Files::Write(R, CHR(0x80 | (c & 0x3F)));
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

}  // namespace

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
}

}  // namespace Probe

extern "C" PROC Probe$cmd$(const char* name) {
  static const CmdEntry table[] = {{"DumpLog", &Probe::DumpLog}, {"DumpText", &Probe::DumpText}};
  return CommandLookup(name, &Probe::Body, table);
}
