// Objects whose generator is missing, kept by the containers that load them:
// the log line that names such an object, and a frame that holds one in its
// place among frames, so that the container stores it back as it came.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Objects.hpp"
#include "texts/Report.hpp"
#include "texts/Texts.hpp"

namespace Kept {

// Writes why the module loader failed last, " (" its message ")", when it
// failed with a message.
inline void Explain(Texts::Writer& W) {
  if (Modules::res != 0 && Modules::resMsg[0] != 0) {
    Texts::WriteString(W, " (");
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteString(W, ")");
  }
}

// Logs "Discarding " what, with the loader's explanation when asked, and a
// line end. The object itself stays where it was loaded.
inline void Log(Texts::Writer& W, const char* what, bool explain) {
  Texts::WriteString(W, "Discarding ");
  Texts::WriteString(W, what);
  if (explain) Explain(W);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// The generator a dummy was stored under, or "" for any other object.
inline const char* GenName(Objects::Object obj) {
  auto* d = AS<Objects::Dummy>(obj);
  return d != nullptr ? d->genName : "";
}

// A copy of a dummy for a copy of its holder: a deep copy has its own, a
// shallow one shares it.
inline Objects::Object Copy(Objects::Object dummy, const Objects::CopyMsg& M) {
  if (dummy == nullptr || M.id != Objects::deep) return dummy;
  Objects::CopyMsg C{};
  C.stamp = M.stamp;
  C.id = Objects::deep;
  Messages::Send(dummy, C);
  return C.obj != nullptr ? C.obj : dummy;
}

// A frame standing for a dummy: it has no size, draws nothing and takes no
// input; binding puts the dummy into the library, where it is stored.
struct FrameDesc : Display::FrameDesc {
  Objects::Object dummy = nullptr;
};

inline void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* k = static_cast<FrameDesc*>(obj);
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(k, *C, [&](FrameDesc* copy) {
      copy->handle = k->handle;
      copy->dummy = Copy(k->dummy, *C);
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    Gadgets::BindObj(k->dummy, B->lib);
  }
}

inline Display::Frame Frame(Objects::Object dummy) {
  auto* k = new FrameDesc();
  k->handle = &Handle;
  k->dummy = dummy;
  return k;
}

// What a container stores for f: the dummy of a kept frame, else f itself.
inline Objects::Object Stored(Objects::Object f) {
  auto* k = AS<FrameDesc*>(f);
  return k != nullptr ? k->dummy : f;
}

}  // namespace Kept
