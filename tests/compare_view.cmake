# The compare view, checked in tmux (tests/compare_view.sh).
find_program(QUENDRAL_TMUX_FOR_COMPARE tmux)
if(QUENDRAL_TMUX_FOR_COMPARE)
  add_test(NAME compare_view_copies_and_saves_a_change
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/compare_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(compare_view_copies_and_saves_a_change PROPERTIES TIMEOUT 180)
endif()
