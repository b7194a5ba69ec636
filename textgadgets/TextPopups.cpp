#include "textgadgets/TextPopups.hpp"

namespace TextPopups {

char history[historySize][128];
int historyLen = 0;

void InsertIntoHistory(Documents::Document& D) {
  if (D == nullptr || D->name[0] == 0) return;
  for (int i = 0; i < historyLen; ++i)
    if (STREQ(history[i], D->name)) return;
  if (historyLen == historySize) {
    for (int i = 1; i < historySize; ++i) COPY(history[i], history[i - 1]);
    --historyLen;
  }
  COPY(D->name, history[historyLen]);
  ++historyLen;
}

void Install() { Documents::historyHook = &InsertIntoHistory; }

void Remove() {
  if (Documents::historyHook == &InsertIntoHistory) Documents::historyHook = nullptr;
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Documents::Body();
  historyLen = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Install", &Install}, {"Remove", &Remove}};
  return CommandLookup(name, &Body, table);
}

}  // namespace TextPopups
