# Differential test of the exact arithmetic against Python's integers and fractions.
add_test(NAME numbers.differential
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/numbers_diff.py $<TARGET_FILE:seglisp>)
set_tests_properties(numbers.differential PROPERTIES LABELS "numbers;differential" TIMEOUT 600)

# A result larger than the free number space: "Memory Full", and nothing lost.
add_test(NAME numbers.memory_full
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/numbers_memory_full.py $<TARGET_FILE:seglisp>)
set_tests_properties(numbers.memory_full PROPERTIES LABELS numbers TIMEOUT 120)
