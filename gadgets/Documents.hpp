// Documents: the base of every document, a gadget that stands for a file and
// owns one main gadget; the header that document files begin with, the block
// of attachments (attributes and links) after it, and the registry that picks
// a document generator for a file by its header, a service prefix of its name
// or its extension.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "kernel/Files.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"

namespace Documents {

constexpr INTEGER oldId = 1831;       // the tag of older document files
constexpr CHAR attachmentTag = CHR(0xF7);  // begins the attachments after a header
constexpr CHAR attachmentKind = CHR(0x08);
constexpr int maxEntries = 48;        // generators the registry holds

struct DocumentDesc;
using Document = DocumentDesc*;
using LoadProc = void (*)(Document D);

struct DocumentDesc : Gadgets::FrameDesc {
  char name[128] = {};
  LoadProc Load = nullptr;
  LoadProc Store = nullptr;
  LONGINT time = 0;
};

// Asks for the document at a screen point.
struct LocateMsg : Display::FrameMsg {
  Document doc = nullptr;
  INTEGER X = 0, Y = 0;
};

using HistoryProc = void (*)(Document& D);

extern INTEGER Id;
extern char errMsg[256];
// Set by a document's Load that failed and has written the cause to the log
// itself, so that the failure is said once: errMsg is then not shown.
extern BOOLEAN causeSaid;
extern HistoryProc historyHook;
extern char DocExt[maxEntries][32];
extern char DocNewProc[maxEntries][64];
extern BOOLEAN DocService[maxEntries];
extern INTEGER reg;

void New();
Document Open(const char* name);
void Register(const char* key, const char* generator, BOOLEAN service);
void InitM();
void Init(Document D, Display::Frame main);
void LoadAttachments(Files::Rider& R, Attributes::Attr& attr, Links::Link& link);
void StoreAttachments(Files::Rider& R, Attributes::Attr attr, Links::Link link);
Document MarkedDoc();
// Whether the document came from a local file: a name that starts with a
// service's prefix (two or more characters before a colon, as in "http:...")
// names one that a document service fetched.
BOOLEAN IsLocal(Document D);
// The innermost document on the message path that starts at dlink, or none.
Document OnPath(Objects::Object dlink);
void Handler(Objects::Object D, Objects::ObjMsg& M);
void Copy(Objects::CopyMsg& M, Document D, Document D0);

// The generator Open would call for name: the header's, a service's, an
// extension's or the text documents'. header tells which way it was found.
void ChooseGenerator(const char* name, char* gen, int cap, BOOLEAN& header);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Documents
