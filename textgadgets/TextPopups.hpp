// Text popups: for now the file history of the popup menus, which records the
// name of every document opened while it is installed.
#pragma once

#include "gadgets/Documents.hpp"

namespace TextPopups {

constexpr int historySize = 20;  // names kept; the oldest goes first

extern char history[historySize][128];
extern int historyLen;

void InsertIntoHistory(Documents::Document& D);
void Install();
void Remove();

void Body();
PROC Commands(const char* name);

}  // namespace TextPopups
