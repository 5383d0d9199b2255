# The screen in a terminal (tmux), one CTest entry per case.
foreach(case pc_colours_and_the_pictures_of_the_character_set
        a_full_screen_program_with_two_windows_and_a_status_line
        lines_scrolled_off_the_screen_stay_in_the_history
        ansi_terminal_sequences_positions_and_colours vt52_terminal_positions_and_reverse_video
        adm3a_terminal_positions_and_clears a_smaller_terminal_clips_says_so_and_a_resize_redraws
        term_dumb_is_a_plain_stream the_menu_asks_for_the_machine_type)
  add_test(NAME terminal.screen.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal/screen_terminal.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(terminal.screen.${case} PROPERTIES LABELS terminal TIMEOUT 60 RUN_SERIAL TRUE)
endforeach()
