// The primitive table of the list subsystem.
#include "lists/lists_internal.h"

namespace seglisp {

namespace {
constexpr Primitive kTable[] = {
    {"CAR", prim_car}, {"CDR", prim_cdr}, {"CONS", prim_cons}, {"LIST", prim_list},
};
}  // namespace

const std::span<const Primitive> kListPrimitives{kTable};

}  // namespace seglisp
