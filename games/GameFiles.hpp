// What the game documents share in their files: a main gadget whose
// generator is missing keeps its place as an empty area that stores the
// loaded object back as it came.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Messages.hpp"

namespace GameFiles {

struct KeptDesc : Gadgets::FrameDesc {
  Objects::Object dummy = nullptr;
};

inline void KeptHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* K = static_cast<KeptDesc*>(obj);
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<KeptDesc>(K, *C, [&](KeptDesc* copy) {
      Gadgets::CopyFrame(*C, K, copy);
      copy->dummy = K->dummy;
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    Gadgets::BindObj(K->dummy, B->lib);
  } else if (IS<Objects::FileMsg>(M)) {
  } else if (auto* D = AS<Display::DisplayMsg*>(&M);
             D != nullptr && D->device == Display::screen && (D->F == nullptr || D->F == K)) {
    auto x = static_cast<INTEGER>(D->x + K->X), y = static_cast<INTEGER>(D->y + K->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(K, x, y, D->dlink, R);
    Display3::ReplConst(R, 8, x, y, K->W, K->H, Display::replace);
  } else if (!IS<Tavlin::InputMsg>(M)) {
    Gadgets::framehandle(K, M);
  }
}

// A main gadget standing in for the dummy, W by H pixels.
inline Gadgets::Frame KeepDummy(Objects::Object dummy, INTEGER W, INTEGER H) {
  auto* K = new KeptDesc();
  K->handle = &KeptHandler;
  K->dummy = dummy;
  K->W = W;
  K->H = H;
  return K;
}

}  // namespace GameFiles
