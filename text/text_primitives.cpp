// The primitive table of the text subsystem: the character and string primitives, the
// reader and its tables, the input primitives and the printer, gathered in that order.
#include <vector>

#include "memory/core/primitive.h"
#include "memory/memory.h"
#include "text/text_internal.h"

namespace seglisp {

namespace {
const std::vector<Primitive>& all_text_primitives() {
  static const std::vector<Primitive> table = [] {
    std::vector<Primitive> t;
    auto add = [&](const Primitive* p, size_t n) { t.insert(t.end(), p, p + n); };
    add(text::kStringPrimitives, text::kStringPrimitiveCount);
    add(text::kTablePrimitives, text::kTablePrimitiveCount);
    add(text::kInputPrimitives, text::kInputPrimitiveCount);
    add(text::kPrinterPrimitives, text::kPrinterPrimitiveCount);
    return t;
  }();
  return table;
}
}  // namespace

const std::span<const Primitive> kTextPrimitives{all_text_primitives()};

}  // namespace seglisp
