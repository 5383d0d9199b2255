// READ and the output primitives with their destinations.
#include "eval/eval.h"
#include "text/text.h"

namespace seglisp {

namespace {

Ptr prim_read(Args a) { return read_object(a[2]); }

Ptr write_with(Ptr obj, bool escape) {
  print_object(obj, escape);
  return obj;
}
Ptr prim_write(Args a) { return write_with(a[0], value(sym::PRINT_ESCAPE) != NIL); }
Ptr prim_prin1(Args a) { return write_with(a[0], true); }
Ptr prim_princ(Args a) { return write_with(a[0], false); }
Ptr prim_print(Args a) {
  write_with(a[0], value(sym::PRINT_ESCAPE) != NIL);
  out_newline();
  return a[0];
}
Ptr prim_terpri(Args) {
  out_newline();
  return NIL;
}

constexpr Primitive kTable[] = {{"READ", prim_read},   {"WRITE", prim_write},
                                {"PRIN1", prim_prin1}, {"PRINC", prim_princ},
                                {"PRINT", prim_print}, {"TERPRI", prim_terpri}};
}  // namespace

const std::span<const Primitive> kTextPrimitives{kTable};

}  // namespace seglisp
