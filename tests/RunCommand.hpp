// Running a command of a module as a click on a command would, for tests of
// commands that read their parameters and the context that names objects.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "tests/TextOf.hpp"
#include "texts/Tavlin.hpp"

// Runs cmd with the parameters params, context as the object whose children
// they name; the parameters and the context are put back afterwards.
inline void RunWith(PROC cmd, Objects::Object context, const char* params) {
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Par = new Tavlin::ParRec();
  Tavlin::Par->text = TextOf(params);
  Tavlin::Par->pos = 0;
  Objects::Object savedContext = Gadgets::context;
  Gadgets::context = context;
  cmd();
  Gadgets::context = savedContext;
  Tavlin::Par = saved;
}
