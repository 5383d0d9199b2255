# The line editor and the keyboard in a real terminal through tmux, one CTest entry per
# case.
foreach(case every_key_edits_the_line_on_the_screen
        a_long_line_scrolls_by_a_quarter_with_the_indicators line_edit_reports_f1_and_escape
        the_printer_gets_the_accepted_line_not_its_editing
        the_257th_key_typed_ahead_rings_the_bell_and_none_is_lost history_is_kept_across_two_runs)
  add_test(NAME keyboard.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/keyboard_terminal.py
            $<TARGET_FILE:seglisp> case_${case})
  # Keys are timed against the screen, so each case runs alone.
  set_tests_properties(keyboard.${case} PROPERTIES LABELS terminal TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()
