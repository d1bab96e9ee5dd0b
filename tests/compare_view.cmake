# The compare view, checked in tmux (tests/compare_view.sh).
find_program(QUENDRAL_TMUX_FOR_COMPARE tmux)
if(QUENDRAL_TMUX_FOR_COMPARE)
  add_test(NAME compare_view_copies_and_saves_a_change
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/compare_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(compare_view_copies_and_saves_a_change PROPERTIES TIMEOUT 180)
endif()
if(QUENDRAL_TMUX_FOR_COMPARE)
  add_test(NAME shift_f2_compares_the_two_files_named_at_the_start
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/compare_named_files.sh $<TARGET_FILE:quendral>)
  set_tests_properties(shift_f2_compares_the_two_files_named_at_the_start PROPERTIES TIMEOUT 180)
endif()
