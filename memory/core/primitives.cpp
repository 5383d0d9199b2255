// Registration of every subsystem's primitive table.
#include "memory/core/primitive.h"

#include "memory/core/kernel_symbols.h"
#include "memory/initial_atoms.h"
#include "memory/memory.h"

namespace seglisp {

void set_primitive_for_cell(uint16_t cell, PrimitiveFn fn);

// A new table must be listed here as well as declared in primitive.h, or this loop gives its
// primitives no function cell.
void register_primitives() {
  const std::span<const Primitive>* tables[] = {
      &kEvalPrimitives,   &kDefinitionPrimitives, &kMappingPrimitives, &kTopLevelPrimitives, &kBreakPrimitives,
      &kMemoryPrimitives, &kListPrimitives,       &kNumberPrimitives,  &kStringPrimitives, &kReaderTablePrimitives, &kInputPrimitives, &kPrinterPrimitives,
      &kIoPrimitives,     &kFilePrimitives,       &kExecutePrimitives, &kImagePrimitives,
      &kMachinePrimitives, &kTimeTonePrimitives, &kWindowPrimitives,
      &kGraphicsPrimitives};
  for (auto* table : tables) {
    for (const Primitive& p : *table) {
      // A placeholder's atom is 0, so going on would write cell 1 into atom 0.
      if (p.name == nullptr) continue;
      const Ptr a = p.atom;
      // Odd, as atoms are even (0x240 gives 0x241), so the expansion does not relocate it as a
      // code offset.
      uint16_t cell = uint16_t(a + 1);
      set_primitive_for_cell(cell, p.fn);
      set_fcell(a, cell);
      store16(g_seg.names + pname_offset(a) - 2, cell);
    }
  }
}

}  // namespace seglisp
