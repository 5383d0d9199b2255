# TONE heard through the WAV file, and the user's machine code and the cursor shape in a
# real terminal.
add_test(NAME machine.tone_wav
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/machine_tone_wav.py
          $<TARGET_FILE:seglisp>)
# Durations are measured, so the case runs alone.
set_tests_properties(machine.tone_wav PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE)
add_test(NAME machine.terminal
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/machine_terminal.py
          $<TARGET_FILE:seglisp>)
set_tests_properties(machine.terminal PROPERTIES LABELS terminal TIMEOUT 60 RUN_SERIAL TRUE)
