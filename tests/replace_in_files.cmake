# Replace in files, checked in tmux (tests/replace_in_files.sh).
find_program(QUENDRAL_TMUX_FOR_REPLACE tmux)
if(QUENDRAL_TMUX_FOR_REPLACE)
  add_test(NAME replace_in_files_previews_writes_and_undoes
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/replace_in_files.sh $<TARGET_FILE:quendral>)
  set_tests_properties(replace_in_files_previews_writes_and_undoes PROPERTIES TIMEOUT 180)
endif()
