# Host-side cases: the full disk (on a small tmpfs, skipped without root), ending by a
# signal, console input at a terminal through tmux.
add_test(NAME host.disk_full
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/disk_full.py
          $<TARGET_FILE:seglisp>)
set_tests_properties(host.disk_full PROPERTIES LABELS host TIMEOUT 120 SKIP_RETURN_CODE 77)

foreach(case each_signal_flushes_the_files_and_ends_with_its_status
        a_closed_output_pipe_flushes_the_files_and_ends_by_sigpipe
        a_system_held_up_by_a_program_ends_at_a_second_signal_or_by_the_watchdog)
  add_test(NAME host.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/signals.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(host.${case} PROPERTIES LABELS host TIMEOUT 120)
endforeach()

foreach(case a_closed_standard_input_is_not_a_file lost_console_output_fails_the_exit_status
        memory_option_accepts_only_what_starts memory_full_with_live_data_leaves_the_prompt_usable)
  add_test(NAME host.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/streams.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(host.${case} PROPERTIES LABELS host TIMEOUT 120)
endforeach()

# Terminal cases: keys are timed against the screen, so each runs alone.
foreach(entry console_input:a_10_kb_paste_is_taken_whole
        console_input:control_keys_without_an_action_are_not_stored
        console_input:tab_is_stored_as_the_spaces_it_shows
        signals:a_terminal_gets_its_mode_back_after_term
        signals:a_fault_signal_restores_the_terminal_and_says_so_on_stderr
        signals:ctrl_c_during_execute_ends_only_the_program_run)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 script)
  list(GET parts 1 case)
  add_test(NAME terminal.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/${script}.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(terminal.${case} PROPERTIES LABELS terminal TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()

add_test(NAME host.command_line
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/command_line.py
          $<TARGET_FILE:seglisp>)
set_tests_properties(host.command_line PROPERTIES LABELS host TIMEOUT 300)
