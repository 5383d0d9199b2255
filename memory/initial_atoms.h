// The table of built-in atoms that the cold start builds the heap from.
#pragma once
#include "memory/object_model.h"

namespace seglisp {

enum class AtomKind : uint8_t { Fixed, Primitive, Special, Variable, Error };

struct InitialAtom {
  const char* name;
  AtomKind kind;
};
extern const InitialAtom kInitialAtoms[kBuiltinAtomCount];

}  // namespace seglisp
