# Terminal behaviour through tmux, one CTest entry per case.
foreach(case banner_prompt_and_a_line backspace_edits_the_line
        escape_ends_console_input_and_prompts_again escape_interrupts_a_running_loop
        escape_stops_primitives_on_circular_data)
  add_test(NAME terminal.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal/run_terminal.py
            $<TARGET_FILE:seglisp> case_${case})
  # Keys are timed against the screen, so each case runs alone.
  set_tests_properties(terminal.${case} PROPERTIES LABELS terminal TIMEOUT 60 RUN_SERIAL TRUE)
endforeach()
