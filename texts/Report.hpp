// Reporting into the log: what a writer holds goes to the end of the log.
#pragma once

#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Report {

// Appends the buffer of W to the log and empties it. Without a log (before
// the system has made one) the text stays in W and false is returned: a
// caller that would let it pile up empties the buffer itself.
inline bool ToLog(Texts::Writer& W) {
  if (Tavlin::Log == nullptr) return false;
  Texts::Append(Tavlin::Log, W.buf);
  return true;
}

}  // namespace Report
