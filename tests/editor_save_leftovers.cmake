# A save cut short leaves nothing after the next start, checked in tmux
# (tests/editor_save_leftovers.sh).
find_program(QUENDRAL_TMUX_FOR_SAVES tmux)
if(QUENDRAL_TMUX_FOR_SAVES)
  add_test(NAME editor_save_leftovers_go_at_the_next_start
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/editor_save_leftovers.sh $<TARGET_FILE:quendral>)
  set_tests_properties(editor_save_leftovers_go_at_the_next_start PROPERTIES TIMEOUT 120)
endif()
