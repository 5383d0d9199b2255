# The folder layering: the source tree keeps it, and the check catches a folder that
# includes one it must not, or an operating-system header outside host/ (a fixture tree
# with three such includes).
add_test(NAME layout.includes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/layout/check_includes.py
          ${CMAKE_SOURCE_DIR})
add_test(NAME layout.catches_forbidden_includes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/layout/check_includes.py
          ${CMAKE_CURRENT_SOURCE_DIR}/layout/fixture)
set_tests_properties(layout.catches_forbidden_includes PROPERTIES
  PASS_REGULAR_EXPRESSION "(memory/upward.cpp:3: memory/ must not include eval/top_level.h.*host/lisp_aware.h:2|host/lisp_aware.h:2.*memory/upward.cpp:3).*pc/host_calls.cpp:3: pc/ must not include <unistd.h>")
