// The primitive calling protocol and the primitive tables of every subsystem.
#pragma once
#include <span>

#include "memory/arg_stack.h"
#include "memory/initial_atoms.h"

namespace seglisp {

// A primitive is entered with its frame on the argument stack: `count` argument words
// from `base`. Missing arguments read as NIL; the stack top is past the frame while the
// primitive runs and is reset to `base` when it returns. Each read is a fresh load.
struct Args {
  uint16_t base;
  uint16_t count;
  Ptr operator[](unsigned i) const {
    return i < count ? stack_word(uint16_t(base + 2 * i)) : NIL;
  }
  void set(unsigned i, Ptr v) const { set_stack_word(uint16_t(base + 2 * i), v); }
  bool has(unsigned i) const { return i < count; }
};
using PrimitiveFn = Ptr (*)(Args);

// The atom of a built-in primitive, at compile time: a name that the initial-atom table
// does not give as a primitive does not compile.
consteval Ptr primitive_atom(const char* name) {
  if (name == nullptr) return 0;  // an empty table's placeholder, skipped
  Ptr a = builtin_atom(name);
  if (builtin_atom_kind(a) != AtomKind::Primitive) throw "not a built-in primitive";
  return a;
}

// One entry of a primitive table: `constexpr Primitive kTable[] = {{"NAME", fn}, ..};` in
// the file that defines the primitives, exported as a span below.
struct Primitive {
  consteval Primitive(const char* n, PrimitiveFn f) : name(n), fn(f), atom(primitive_atom(n)) {}
  const char* name;
  PrimitiveFn fn;
  Ptr atom;
};

// One table per file of primitives, registered at cold start (the function-cell number
// of a built-in primitive is its atom's pointer + 1, stable across builds and images).
extern const std::span<const Primitive> kEvalPrimitives;
extern const std::span<const Primitive> kMemoryPrimitives;
extern const std::span<const Primitive> kListPrimitives;
extern const std::span<const Primitive> kNumberPrimitives;
extern const std::span<const Primitive> kStringPrimitives;       // text/strings.cpp
extern const std::span<const Primitive> kReaderTablePrimitives;  // text/reader_tables.cpp
extern const std::span<const Primitive> kInputPrimitives;        // text/input.cpp
extern const std::span<const Primitive> kPrinterPrimitives;      // text/printer.cpp
extern const std::span<const Primitive> kIoPrimitives;
extern const std::span<const Primitive> kWindowPrimitives;  // io/windows.cpp
extern const std::span<const Primitive> kGraphicsPrimitives;  // io/graphics.cpp
extern const std::span<const Primitive> kDefinitionPrimitives;
extern const std::span<const Primitive> kMappingPrimitives;
extern const std::span<const Primitive> kTopLevelPrimitives;
extern const std::span<const Primitive> kBreakPrimitives;
extern const std::span<const Primitive> kFilePrimitives;     // io/files_primitives.cpp
extern const std::span<const Primitive> kExecutePrimitives;  // io/execute.cpp
extern const std::span<const Primitive> kMachinePrimitives;  // io/machine_access.cpp
extern const std::span<const Primitive> kTimeTonePrimitives;  // io/time_tone.cpp
extern const std::span<const Primitive> kImagePrimitives;    // memory/image.cpp

// Installs every primitive's function cell; called by the cold start.
void register_primitives();
// The primitive behind an odd function cell, or nullptr.
PrimitiveFn primitive_for_cell(uint16_t cell);

}  // namespace seglisp
