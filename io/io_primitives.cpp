// Primitives of files, console and screen.
#include <algorithm>
#include <string>

#include "eval/eval.h"
#include "io/console.h"
#include "io/line_editor.h"
#include "memory/core/primitive.h"
#include "memory/memory.h"
#include "numbers/number.h"
#include "text/text.h"

namespace seglisp {

namespace {

// A small non-negative integer argument, or `otherwise`.
unsigned small_arg(Ptr p, unsigned otherwise) {
  return is_small_int(p) && !is_negative_number(p) ? fcell(p) : otherwise;
}

// LINE-EDIT text point column width: edits the text in a field at the console cursor
// and returns the line as an interned symbol. Allocates.
Ptr prim_line_edit(Args a) {
  std::string text;
  if (a.has(0) && !is_cons(a[0])) atom_text(a[0], text);
  unsigned n = std::min(unsigned(text.size()), kMaxLine);
  console_discard_line();
  std::copy_n(text.begin(), n, line_chars());
  set_line_length(n);
  LineEditor editor(small_arg(a[3], 0));
  unsigned point = small_arg(a[1], 0);
  if (point > n) point = 0;
  editor.place(point, small_arg(a[2], point));
  int k = editor.run();
  Ptr terminator = k >= kExtendedKey ? small_int(uint16_t(k - kExtendedKey), true)
                                     : small_int(uint16_t(k), false);
  set_value(editor_atom::LINE_TERMINATOR, terminator);
  set_value(editor_atom::LINE_POINT, small_int(uint16_t(editor.point()), false));
  set_value(editor_atom::LINE_COLUMN, small_int(uint16_t(editor.offset()), false));
  token_begin();
  n = line_length();
  for (unsigned i = 0; i < n; ++i) token_add(line_chars()[i]);
  console_discard_line();
  return token_intern(false);
}

constexpr Primitive kTable[] = {{"LINE-EDIT", prim_line_edit}};
}  // namespace

const std::span<const Primitive> kIoPrimitives{kTable};

}  // namespace seglisp
