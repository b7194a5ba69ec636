// MIME headers: any bytes read as a header from a stream, its usual fields
// looked up and taken apart (values with encoded words, parameters, an
// address, the content type and the transfer encoding); the header's lines
// and the values are drawn as a text. Every value stays within its field.
#include <cstdlib>
#include <string>

#include "hypertext/MIME.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Streams.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("MIME") != nullptr;
  if (!up) std::abort();
  Files::File f = FuzzHarness::MemoryFile(data, size);
  MIME::Header h = nullptr;
  LONGINT len = 0;
  MIME::ReadHeader(Streams::OpenFileReader(f, 0), nullptr, h, len);
  if (h == nullptr || h->len < MIME::fieldStep || len < 0 || len > LONGINT(size)) std::abort();
  std::string shown;
  for (LONGINT p = 0; p < h->len && h->fields[p] != 0;) {
    const int n = LEN0(h->fields + p, int(h->len - p));
    if (p + n >= h->len) std::abort();  // a line without its 0X
    if (shown.size() < 4000) shown.append(h->fields + p, size_t(n)).append("\n");
    p += n + 1;
  }
  for (const char* field : {"Content-Type", "Content-Transfer-Encoding", "From", "Subject", "Date"}) {
    LONGINT pos = MIME::FindField(h, field);
    char value[64], param[16], addr[32];
    MIME::ExtractValue(h, pos, value);
    MIME::FindParam(h, pos, "charset", param);
    MIME::ExtractEMail(h, pos, addr);
    if (LEN0(value, 64) >= 64 || LEN0(param, 16) >= 16 || LEN0(addr, 32) >= 32) std::abort();
    MIME::Content cont = nullptr;
    MIME::ExtractContentType(h, pos, cont);
    MIME::TextEncoding(h, pos, cont);
    if (cont == nullptr || cont->contType == nullptr) std::abort();
    shown += std::string(field) + ": " + value + " [" + param + "] <" + addr + ">\n";
  }
  HyperFuzz::Draw(HyperFuzz::TextOf(shown));
}
