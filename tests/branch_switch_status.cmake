# The status line after a branch switch, checked in tmux (tests/branch_switch_status.sh).
find_program(QUENDRAL_TMUX_FOR_BRANCHES tmux)
if(QUENDRAL_TMUX_FOR_BRANCHES)
  add_test(NAME branch_switch_says_where_in_words
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/branch_switch_status.sh $<TARGET_FILE:quendral>)
  set_tests_properties(branch_switch_says_where_in_words PROPERTIES TIMEOUT 180)
endif()
