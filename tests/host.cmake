# Host-side cases: the full disk (on a small tmpfs, skipped without root), console input
# at a terminal through tmux.
add_test(NAME host.disk_full
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/disk_full.py
          $<TARGET_FILE:seglisp>)
set_tests_properties(host.disk_full PROPERTIES LABELS host TIMEOUT 120 SKIP_RETURN_CODE 77)

foreach(case a_10_kb_paste_is_taken_whole control_keys_without_an_action_are_not_stored
        tab_is_stored_as_the_spaces_it_shows)
  add_test(NAME terminal.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/host/console_input.py
            $<TARGET_FILE:seglisp> case_${case})
  set_tests_properties(terminal.${case} PROPERTIES LABELS terminal TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()
