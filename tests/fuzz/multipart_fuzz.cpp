// MIME bodies: any bytes as a multipart body (split at the delimiter its
// first line names, else at "--b"), as a quoted-printable mail body read into
// a text and as a stream of a multipart message in mail mode; the texts made
// are drawn. Every part stays within the file and the index names each part.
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
  // The delimiter: the first line when it starts with "--", else "--b".
  std::string boundary = "--b";
  if (size > 2 && data[0] == '-' && data[1] == '-') {
    size_t n = 0;
    while (n < size && n < 100 && data[n] != '\r' && data[n] != '\n') ++n;
    boundary.assign(reinterpret_cast<const char*>(data), n);
    if (boundary.find('\0') != std::string::npos) boundary = "--b";
  }
  Texts::Text T = nullptr;
  MIME::DecodeMultipartFile(f, T, boundary.c_str(), false);
  if (T == nullptr) std::abort();
  HyperFuzz::Draw(T);

  auto* cont = new MIME::ContentDesc();
  cont->contType = MIME::GetContentType("text/plain");
  cont->encoding = MIME::quotedPrintable;
  cont->len = MIME::untilEnd;
  Texts::Writer W;
  Texts::OpenWriter(W);
  MIME::ReadText(Streams::OpenFileReader(f, 0), W, cont, true);
  auto* body = new Texts::TextDesc();
  Texts::Open(body, "");
  Texts::Append(body, W.buf);
  if (body->len > LONGINT(size) * 2 + 2) std::abort();  // a body never grows much past its bytes
  HyperFuzz::Draw(body);

  Files::File header = FuzzHarness::MemoryFile(
      reinterpret_cast<const uint8_t*>("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"), 48);
  MIME::Header h = nullptr;
  LONGINT len = 0;
  MIME::ReadHeader(Streams::OpenFileReader(header, 0), nullptr, h, len);
  MIME::Content mc = nullptr;
  MIME::ExtractContentType(h, MIME::FindField(h, "Content-Type"), mc);
  mc->len = LONGINT(size);
  Texts::Text M = nullptr;
  MIME::ReadMultipartText(Streams::OpenFileReader(f, 0), M, mc, true);
  if (M == nullptr) std::abort();
  HyperFuzz::Draw(M);
}
