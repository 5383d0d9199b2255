// Registration of every subsystem's primitive table, and the kernel's own symbols.
#include <cstdio>
#include <cstdlib>

#include "memory/core/primitive.h"

#include "memory/core/kernel_symbols.h"
#include "memory/initial_atoms.h"
#include "memory/memory.h"

namespace seglisp {

extern const Primitive kApplyPrimitives[];
const std::span<const Primitive> kEvalPrimitives{kApplyPrimitives, 6};

void set_primitive_for_cell(uint16_t cell, PrimitiveFn fn);

void register_primitives() {
  const std::span<const Primitive>* tables[] = {
      &kEvalPrimitives,   &kDefinitionPrimitives, &kMappingPrimitives, &kTopLevelPrimitives, &kBreakPrimitives,
      &kMemoryPrimitives, &kListPrimitives,       &kNumberPrimitives,  &kTextPrimitives,
      &kIoPrimitives,     &kFilePrimitives,       &kExecutePrimitives, &kImagePrimitives,
      &kMachinePrimitives, &kTimeTonePrimitives, &kWindowPrimitives};
  for (auto* table : tables) {
    for (const Primitive& p : *table) {
      if (p.name == nullptr) continue;
      Ptr a = find_atom(p.name);
      int k = (a - 0x100) / 2;
      if (a == 0 || a >= kFirstCollectableAtom || kInitialAtoms[k].kind != AtomKind::Primitive) {
        std::fprintf(stderr, "seglisp: %s is not a built-in primitive\n", p.name);
        std::abort();
      }
      uint16_t cell = uint16_t(a + 1);
      set_primitive_for_cell(cell, p.fn);
      set_fcell(a, cell);
      store16(g_seg.names + pname_offset(a) - 2, cell);
    }
  }
}

namespace sym {
Ptr THROW_TAG, INTERRUPT_HOOK, GCHOOK, GCSTAT, FREE_LIST, READ, EVAL, WRITE, TERPRI, PRINC,
    PLUS, MINUS, TIMES, PLUS2, PLUS3, TIMES2, TIMES3, TAB_EXPAND, AUTO_NEWLINE, INPUT_FILE,
    OUTPUT_FILE, IGNORE_CASE, READ_UPCASE, PRINT_ESCAPE, PRINT_DOWNCASE, PRINT_BASE,
    READ_BASE, PRINT_POINT, EXACT_MODE, CONSOLE_BREAK, LIST, LIST_STAR, CAR, CDR, SETQ, PSETQ,
    POP, PUSH, INCQ, DECQ, CONDENSE, LOAD_VERBOSE;
}

void find_kernel_symbols() {
  struct Entry {
    Ptr* where;
    const char* name;
  };
  const Entry entries[] = {
      {&sym::THROW_TAG, "*THROW-TAG*"},     {&sym::INTERRUPT_HOOK, "*INTERRUPT-HOOK*"},
      {&sym::GCHOOK, "*GCHOOK*"},           {&sym::GCSTAT, "*GCSTAT*"},
      {&sym::FREE_LIST, "*FREE-LIST*"},     {&sym::READ, "READ"},
      {&sym::EVAL, "EVAL"},                 {&sym::WRITE, "WRITE"},
      {&sym::TERPRI, "TERPRI"},             {&sym::PRINC, "PRINC"},
      {&sym::PLUS, "+"},                    {&sym::MINUS, "-"},
      {&sym::TIMES, "*"},                   {&sym::PLUS2, "++"},
      {&sym::PLUS3, "+++"},                 {&sym::TIMES2, "**"},
      {&sym::TIMES3, "***"},                {&sym::TAB_EXPAND, "*TAB-EXPAND*"},
      {&sym::AUTO_NEWLINE, "*AUTO-NEWLINE*"}, {&sym::INPUT_FILE, "*INPUT-FILE*"},
      {&sym::OUTPUT_FILE, "*OUTPUT-FILE*"}, {&sym::IGNORE_CASE, "*IGNORE-CASE*"},
      {&sym::READ_UPCASE, "*READ-UPCASE*"}, {&sym::PRINT_ESCAPE, "*PRINT-ESCAPE*"},
      {&sym::PRINT_DOWNCASE, "*PRINT-DOWNCASE*"}, {&sym::PRINT_BASE, "*PRINT-BASE*"},
      {&sym::READ_BASE, "*READ-BASE*"},     {&sym::PRINT_POINT, "*PRINT-POINT*"},
      {&sym::EXACT_MODE, "*EXACT-MODE*"},   {&sym::CONSOLE_BREAK, "CONSOLE-BREAK"},
      {&sym::LIST, "LIST"},                 {&sym::LIST_STAR, "LIST*"},
      {&sym::CAR, "CAR"},                   {&sym::CDR, "CDR"},
      {&sym::SETQ, "SETQ"},                 {&sym::PSETQ, "PSETQ"},
      {&sym::POP, "POP"},                   {&sym::PUSH, "PUSH"},
      {&sym::INCQ, "INCQ"},                 {&sym::DECQ, "DECQ"},
      {&sym::CONDENSE, "*CONDENSE*"},       {&sym::LOAD_VERBOSE, "*LOAD-VERBOSE*"},
  };
  for (const Entry& e : entries) {
    *e.where = find_atom(e.name);
    if (*e.where == 0) {
      std::fprintf(stderr, "seglisp: kernel symbol %s missing\n", e.name);
      std::abort();
    }
  }
}

}  // namespace seglisp
