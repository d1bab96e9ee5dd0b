# The folder compare, checked in tmux (tests/compare_folders.sh).
find_program(QUENDRAL_TMUX_FOR_COMPARE_FOLDERS tmux)
if(QUENDRAL_TMUX_FOR_COMPARE_FOLDERS)
  add_test(NAME compare_folders_badges_filters_and_ends
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/compare_folders.sh $<TARGET_FILE:quendral>)
  set_tests_properties(compare_folders_badges_filters_and_ends PROPERTIES TIMEOUT 180)
endif()
