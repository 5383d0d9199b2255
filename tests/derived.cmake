# The end-to-end cases again with SEGLISP_DERIVED=0: definitions then run only in the
# condensed evaluator, which must give the same output as their derived forms do.
add_test(NAME condensed_only
  COMMAND ${CMAKE_COMMAND} -E env SEGLISP_DERIVED=0
          ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR} -L e2e -E "^torture|^condensed_only"
          --output-on-failure --timeout 1000 -j 4)
set_tests_properties(condensed_only PROPERTIES LABELS condensed_only TIMEOUT 1800)
# Recursions until memory is full through the derived form's shortcuts reach the depths
# the condensed evaluator reaches, plain and tortured, and calls it answers at once leave
# the poll byte where it leaves it.
add_test(NAME derived.depths
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/derived_depths.py $<TARGET_FILE:seglisp>)
set_tests_properties(derived.depths PROPERTIES LABELS differential TIMEOUT 900)
