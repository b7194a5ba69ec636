// Sending a message to an object: its handler answers, and an object without
// one, or no object at all, ignores the message.
#pragma once

#include "kernel/Objects.hpp"

namespace Messages {

inline void Send(Objects::Object obj, Objects::ObjMsg& M) {
  if (obj != nullptr && obj->handle != nullptr) obj->handle(obj, M);
}

}  // namespace Messages
