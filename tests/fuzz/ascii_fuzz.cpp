// ASCII files: any bytes opened as an ASCII text, whose line ends must all
// have become CR and whose end-of-file marks must be gone, then shown in a
// viewer of the second editor, scrolled to its end and closed again.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "editors/ET.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("ET") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Ascii", data, size);
  Texts::Text T = ET::AsciiText("Fuzz.Ascii");
  // Bytes that begin as a stored text are read as one; all others are plain.
  size_t first = 0;
  while (first < size && data[first] == 0x1A) ++first;
  CHAR c = first < size ? data[first] : 0;
  bool plain = c != Texts::TextBlockId && c != Texts::DocBlockId && c != 0x01;
  if (plain) {
    LONGINT lfs = 0, subs = 0;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0x1A) ++subs;
      if (data[i] == 0x0A && i > 0 && data[i - 1] == 0x0D) ++lfs;
    }
    if (T->len != static_cast<LONGINT>(size) - lfs - subs) std::abort();  // a character lost or gained
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    CHAR ch = 0;
    for (LONGINT i = 0; i < T->len; ++i) {
      Texts::Read(R, ch);
      if (ch == 0x0A || ch == 0x1A) std::abort();  // a line feed or mark left over
    }
  }
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  Viewers::Viewer V = ET::OpenViewer(T, "Fuzz.Ascii", 0, X, Y, ET::userAsciiMenu);
  if (auto* F = AS<TextFrames::Frame>(V->dsc->next)) {
    TextFrames::Show(F, ET::LinesUp(T, T->len, 3));
    TextFrames::Show(F, T->len / 2);
  }
  Viewers::Close(V);
}
