# Making one folder like another from the folder compare, checked in tmux
# (tests/sync_folders.sh).
find_program(QUENDRAL_TMUX_FOR_SYNC_FOLDERS tmux)
if(QUENDRAL_TMUX_FOR_SYNC_FOLDERS)
  add_test(NAME sync_folders_plan_run_and_undo
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/sync_folders.sh $<TARGET_FILE:quendral>)
  set_tests_properties(sync_folders_plan_run_and_undo PROPERTIES TIMEOUT 180)
endif()
