# The whole suite again with SEGLISP_GC_TORTURE=1: every allocation collects, every
# collection resizes, and the heap is checked before and after each one, so a pointer
# kept in a C++ local across an allocation shows up at once. A nested CTest run over
# this build directory, so every test that exists is included.
#
# In sanitizer builds the 30,000-deep list case and the long differential and round-trip
# runs are left out (tortured under the sanitizers they take many minutes each), and so
# are the terminal cases, whose key timing does not hold at that speed; all of them run
# tortured in the normal build.
# derived.depths makes its own tortured runs.
set(SEGLISP_TORTURE_EXCLUDE "^torture|^condensed_only|^derived\\.depths$")
set(SEGLISP_TORTURE_LABEL_EXCLUDE)
if(SEGLISP_SANITIZE)
  set(SEGLISP_TORTURE_EXCLUDE
      "^torture|^condensed_only|^derived\\.depths$|^e2e\\.lists\\.deep$|^numbers\\.differential$|^library\\.transcendental_differential$|^text\\.roundtrip$")
  set(SEGLISP_TORTURE_LABEL_EXCLUDE -LE terminal)
endif()
include(ProcessorCount)
ProcessorCount(SEGLISP_TORTURE_JOBS)
if(SEGLISP_TORTURE_JOBS EQUAL 0)
  set(SEGLISP_TORTURE_JOBS 2)
endif()
add_test(NAME torture
  COMMAND ${CMAKE_COMMAND} -E env SEGLISP_GC_TORTURE=1
          ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR} -E "${SEGLISP_TORTURE_EXCLUDE}"
          ${SEGLISP_TORTURE_LABEL_EXCLUDE} --output-on-failure --timeout 2400
          -j ${SEGLISP_TORTURE_JOBS})
set_tests_properties(torture PROPERTIES LABELS torture TIMEOUT 3600)

# The random variant: collections (and resizes) at one allocation in eight, chosen by a
# generator with a fixed seed, which reaches orderings that collecting at every
# allocation hides (an allocation between reading a word and using it). Over the
# end-to-end cases: the unit tests choose their own collections, and some compare
# layouts that only a collection at every allocation keeps fixed.
# Normal builds only: under the sanitizers its cost would not fit the time of a CI run.
if(NOT SEGLISP_SANITIZE)
add_test(NAME torture_random
  COMMAND ${CMAKE_COMMAND} -E env SEGLISP_GC_TORTURE=random:1
          ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR} -E "${SEGLISP_TORTURE_EXCLUDE}" -L e2e
          --output-on-failure --timeout 2400 -j ${SEGLISP_TORTURE_JOBS})
set_tests_properties(torture_random PROPERTIES LABELS torture TIMEOUT 3600)
endif()
