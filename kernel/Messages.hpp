// Sending a message to an object: its handler answers, and an object without
// one, or no object at all, ignores the message. Answering the messages every
// object answers alike: attribute values and copies made once per stamp.
#pragma once

#include "kernel/Objects.hpp"

namespace Messages {

inline void Send(Objects::Object obj, Objects::ObjMsg& M) {
  if (obj != nullptr && obj->handle != nullptr) obj->handle(obj, M);
}

// Whether obj sees M for the first time. Binding goes on to models, links
// and parts, which may lead back: the message is stamped on its way, so that
// each object passes it on once.
inline bool FirstVisit(Objects::Object obj, Objects::ObjMsg& M) {
  if (M.stamp == 0) Objects::Stamp(M);
  else if (obj->stamp == M.stamp) return false;
  obj->stamp = M.stamp;
  return true;
}

// Whether obj has seen M already: a handler that binds more than the frame
// itself asks before passing the message on, so that a part leading back to
// the object ends there.
inline bool Visited(Objects::Object obj, const Objects::ObjMsg& M) {
  return M.stamp != 0 && obj->stamp == M.stamp;
}

// An attribute message answered with a value of its class.
inline void Answer(Objects::AttrMsg& M, const char* s) {
  M.class_ = Objects::String;
  COPY(s, M.s);
  M.res = 0;
}
inline void Answer(Objects::AttrMsg& M, LONGINT i) {
  M.class_ = Objects::Int;
  M.i = i;
  M.res = 0;
}
inline void AnswerBool(Objects::AttrMsg& M, BOOLEAN b) {
  M.class_ = Objects::Bool;
  M.b = b;
  M.res = 0;
}

// A copy message for obj: the copy already made under the message's stamp,
// or a new Desc that becomes the stamp's copy before fill completes it, so
// that what it contains finds it when it refers back.
template <typename Desc, typename Fill>
void CopyOnce(Objects::Object obj, Objects::CopyMsg& M, Fill fill) {
  if (M.stamp == obj->stamp) {
    M.obj = obj->dlink;
    return;
  }
  obj->stamp = M.stamp;
  auto* copy = new Desc();
  obj->dlink = copy;
  fill(copy);
  M.obj = copy;
}

}  // namespace Messages
