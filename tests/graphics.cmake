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
# Sixel and kitty images, and the start-up question, on a pseudo-terminal the test plays.
foreach(case a_sixel_terminal_gets_the_picture_scaled_to_its_pixels
        a_kitty_terminal_gets_the_picture_replaced_in_place
        a_silent_terminal_gets_blocks_and_typed_keys_survive_the_replies
        the_graphics_option_chooses_without_asking
        the_cursor_blinks_in_a_graphics_mode_while_a_key_is_awaited
        print_screen_comes_through_the_kitty_keyboard_protocol
        a_picture_is_drawn_again_at_the_new_size_of_the_terminal)
  add_test(NAME terminal.graphics.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal/graphics_protocols.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(terminal.graphics.${case} PROPERTIES LABELS terminal TIMEOUT 60)
endforeach()
