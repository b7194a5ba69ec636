// The HTML scanner: any bytes read as a page, symbol by symbol in the state
// the input's first byte chooses, every tag's attributes read one by one or
// into a list and references expanded as in attribute values; what was read
// is drawn as a text. Every name and value stays within its buffer, and the
// scanner ends at the end of the input.
#include <cstdlib>
#include <string>

#include "hypertext/HTMLDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"
#include "texts/TextStreams.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HTMLDocs") != nullptr;
  if (!up || size == 0) return;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Texts::Text T = HyperFuzz::TextOf(bytes);
  HTMLDocs::Scanner S;
  HTMLDocs::OpenScanner(S, TextStreams::OpenReader(T, 0));
  HTMLDocs::Read(S);
  const INTEGER states[] = {HTMLDocs::Content, HTMLDocs::InTag, HTMLDocs::Raw, HTMLDocs::Content};
  S.state = states[data[0] % 4];
  S.pre = (data[0] & 4) != 0;
  const bool list = (data[0] & 8) != 0;
  std::string shown;
  // Every symbol consumes at least one character, the end excepted.
  const size_t limit = 4 * size + 16;
  size_t n = 0;
  for (HTMLDocs::Next(S); S.sym != HTMLDocs::End; HTMLDocs::Next(S)) {
    if (++n > limit) std::abort();
    if (LEN0(S.value, HTMLDocs::valueLen) >= HTMLDocs::valueLen) std::abort();
    if (S.sym == HTMLDocs::TagOpen) {
      S.state = HTMLDocs::InTag;
      HTMLDocs::Next(S);
      if (list) {
        HTMLDocs::TagAttr attrs = nullptr;
        HTMLDocs::GetAttrs(S, attrs);
        for (HTMLDocs::TagAttr a = attrs; a != nullptr; a = a->next) {
          if (LEN0(a->name, HTMLDocs::attrNameLen) >= HTMLDocs::attrNameLen ||
              LEN0(a->value, HTMLDocs::attrValueLen) >= HTMLDocs::attrValueLen)
            std::abort();
          if (shown.size() < 4000) shown += std::string(a->name) + "=" + a->value + "\n";
        }
      } else {
        char name[32];
        while (HTMLDocs::NextAttr(S, name)) {
          if (++n > limit || LEN0(name, 32) >= 32) std::abort();
          if (shown.size() < 4000) shown += std::string(name) + "=" + S.value + "\n";
        }
      }
      S.state = HTMLDocs::Content;
    } else if (S.sym == HTMLDocs::CharRef) {
      char ref[HTMLDocs::charRefLen];
      HTMLDocs::CharRefStr(nullptr, S, ref);
      if (LEN0(ref, HTMLDocs::charRefLen) >= HTMLDocs::charRefLen) std::abort();
      if (shown.size() < 4000) shown += ref;
    } else if (S.sym == HTMLDocs::Char && shown.size() < 4000) {
      shown += S.symCh;
    }
  }
  if (!S.eof) std::abort();
  HyperFuzz::Draw(HyperFuzz::TextOf(shown));
}
