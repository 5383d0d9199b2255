# The transcendental functions of the library against mpmath. The Debian package
# python3-mpmath serves the system's own Python, which may not be the one found first.
set(SEGLISP_MPMATH_PYTHON ${Python3_EXECUTABLE})
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import mpmath" RESULT_VARIABLE no_mpmath
                OUTPUT_QUIET ERROR_QUIET)
if(no_mpmath AND EXISTS /usr/bin/python3)
  set(SEGLISP_MPMATH_PYTHON /usr/bin/python3)
endif()
add_test(NAME library.transcendental_differential
  COMMAND ${SEGLISP_MPMATH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/library_diff.py $<TARGET_FILE:seglisp>)
set_tests_properties(library.transcendental_differential PROPERTIES LABELS "library;differential" TIMEOUT 600)
