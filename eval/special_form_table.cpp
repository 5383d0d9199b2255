/*
 * Ties each special form's name to two handlers, one from list_entry and one from code_entry, so
 * that both ways of running a form are chosen from the same row. The compile-time check at the end
 * compares the names with kSpecialFormNames, so reordering either list alone stops the build.
 */
#include "eval/special_forms.h"

#include <string_view>

namespace seglisp {

// Row 0 has no name and leads to the undefined handlers, which shifts the rest by one: QUOTE is
// row 1 but kSpecialFormNames[0].
constexpr SpecialForm kSpecialForms[kSpecialFormCount + 1] = {
    {nullptr, list_entry::undefined, code_entry::undefined},
    {"QUOTE", list_entry::quote_form, code_entry::quote_form},
    {"COMMENT", list_entry::comment_form, code_entry::comment_form},
    {"COND", list_entry::cond_form, code_entry::cond_form},
    {"LOOP", list_entry::loop_form, code_entry::loop_form},
    {"PROGN", list_entry::progn_form, code_entry::progn_form},
    {"PROG1", list_entry::prog1_form, code_entry::prog1_form},
    {"IF", list_entry::if_form, code_entry::if_form},
    {"AND", list_entry::and_form, code_entry::and_form},
    {"OR", list_entry::or_form, code_entry::or_form},
    {"SETQ", list_entry::setq_form, code_entry::setq_form},
    {"PSETQ", list_entry::psetq_form, code_entry::psetq_form},
    {"POP", list_entry::pop_form, code_entry::pop_form},
    {"PUSH", list_entry::push_form, code_entry::push_form},
    {"INCQ", list_entry::incq_form, code_entry::incq_form},
    {"DECQ", list_entry::decq_form, code_entry::decq_form},
    {"CATCH", list_entry::catch_form, code_entry::catch_form},
    {"UNWIND-PROTECT", list_entry::unwind_protect_form, code_entry::unwind_protect_form},
    {"DEFUN", list_entry::defun_form, code_entry::defun_form},
    {"DEFMACRO", list_entry::defmacro_form, code_entry::defmacro_form}};

namespace {
// Entry k is the special form of descriptor 0x1A8 + 4k.
consteval bool entries_follow_the_descriptors() {
  // Wrapping the name in string_view compares the characters; two equal literals need not share an
  // address.
  for (unsigned k = 0; k < kSpecialFormCount; ++k)
    if (std::string_view(kSpecialForms[k + 1].name) != kSpecialFormNames[k]) return false;
  return kSpecialForms[0].name == nullptr;
}
static_assert(entries_follow_the_descriptors());
}  // namespace

}  // namespace seglisp
