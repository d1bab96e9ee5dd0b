# A file in a ZFS snapshot opened as its difference, checked in tmux
# (tests/snapshot_diff.sh).
find_program(QUENDRAL_TMUX_FOR_SNAPSHOT_DIFF tmux)
if(QUENDRAL_TMUX_FOR_SNAPSHOT_DIFF)
  add_test(NAME snapshot_diff_in_viewer
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/snapshot_diff.sh $<TARGET_FILE:quendral>)
  set_tests_properties(snapshot_diff_in_viewer PROPERTIES TIMEOUT 120)
endif()
