# Graphics in a terminal (tmux) and the screen's PNG against an independent rendering.
add_test(NAME terminal.graphics.preview_f12_and_restore
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal/graphics_terminal.py
          $<TARGET_FILE:seglisp> case_a_graphics_mode_shows_a_preview_and_the_terminal_is_restored)
set_tests_properties(terminal.graphics.preview_f12_and_restore PROPERTIES LABELS terminal TIMEOUT 60 RUN_SERIAL TRUE)
add_test(NAME graphics.png_matches_a_reference
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/graphics_png.py $<TARGET_FILE:seglisp>)
set_tests_properties(graphics.png_matches_a_reference PROPERTIES TIMEOUT 60)
add_test(NAME graphics.planar_memory_through_the_graphics_controller
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/graphics_planar.py $<TARGET_FILE:seglisp>)
set_tests_properties(graphics.planar_memory_through_the_graphics_controller PROPERTIES TIMEOUT 60)
