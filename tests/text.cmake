# Printer and reader round trip (random symbols and lists through PRIN1 and
# READ-FROM-STRING) and random text fed to READ.
add_test(NAME text.roundtrip
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/text_roundtrip.py
          $<TARGET_FILE:seglisp>)
set_tests_properties(text.roundtrip PROPERTIES LABELS e2e TIMEOUT 300)

# READ-BYTE of extended keys and the Ctrl-S pause, in a real terminal through tmux.
add_test(NAME text.terminal
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/text_terminal.py
          $<TARGET_FILE:seglisp>)
# Keys are timed against the screen, so the case runs alone.
set_tests_properties(text.terminal PROPERTIES LABELS terminal TIMEOUT 60 RUN_SERIAL TRUE)
