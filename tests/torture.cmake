# The whole suite again with SEGLISP_GC_TORTURE=1: every allocation collects, every
# collection resizes, and the heap is checked before and after each one, so a pointer
# kept in a C++ local across an allocation shows up at once. A nested CTest run over
# this build directory, so every test that exists is included.
#
# Not registered in sanitizer builds: there the unoptimised collector already checks the
# heap after every collection, and the tortured deep-structure cases would outlast the
# end-to-end runner's time limit.
if(SEGLISP_SANITIZE)
  return()
endif()
include(ProcessorCount)
ProcessorCount(SEGLISP_TORTURE_JOBS)
if(SEGLISP_TORTURE_JOBS EQUAL 0)
  set(SEGLISP_TORTURE_JOBS 2)
endif()
add_test(NAME torture
  COMMAND ${CMAKE_COMMAND} -E env SEGLISP_GC_TORTURE=1
          ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR} -E "^torture$"
          --output-on-failure --timeout 2400 -j ${SEGLISP_TORTURE_JOBS})
set_tests_properties(torture PROPERTIES LABELS torture TIMEOUT 3600)
