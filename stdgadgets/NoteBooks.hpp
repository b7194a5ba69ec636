// Notebooks: a container that owns a list of pages, each a gadget, and shows
// one of them below a title strip with two arrows and the page's name. Frames
// dropped on it become pages; the arrows and the command Show turn them.
#pragma once

#include "gadgets/Gadgets.hpp"

namespace NoteBooks {

constexpr INTEGER version = 1;
constexpr INTEGER newSide = 100;
constexpr CHAR previousArrow = 0x1F, nextArrow = 0x1B;  // characters of the default font

// A stored page that loaded as no frame (its generator is missing): kept at
// its place in the list, never shown, and stored again as it came.
struct KeptDesc : gc {
  Objects::Object obj = nullptr;
  INTEGER at = 0;  // its index among the stored pages
  KeptDesc* next = nullptr;
};
using Kept = KeptDesc*;

struct NoteBookDesc : Gadgets::FrameDesc {
  Display::Frame pages = nullptr;  // the page list, through the pages' next
  LONGINT selTime = 0;             // when the current page was last (de)selected through it
  Kept kept = nullptr;             // pages that did not load as frames, in index order
};
using NoteBook = NoteBookDesc*;

// Makes page the current page of the notebook F it is aimed at; NIL for none.
struct PageMsg : Display::FrameMsg {
  Display::Frame page = nullptr;
};

void InitNoteBook(NoteBook F);
void Handler(Objects::Object F, Objects::ObjMsg& M);
Display::Frame LocatePage(NoteBook F, const char* name);
void GotoPage(NoteBook F, Display::Frame page);
void RemovePage(NoteBook F, Display::Frame page);
void InsertPage(NoteBook F, Display::Frame page);

// Commands.
void New();
void Show();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace NoteBooks
