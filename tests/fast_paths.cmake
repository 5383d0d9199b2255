# Random terminating programs run with the derived execution form on and off and with
# random collections, each transcript compared with the plain run. A fixed set of
# seeds here; `tests/fast_paths_diff.py BINARY --seeds N` is the larger run.
add_test(NAME fast_paths.differential
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/fast_paths_diff.py $<TARGET_FILE:seglisp>)
set_tests_properties(fast_paths.differential PROPERTIES LABELS differential TIMEOUT 900)
