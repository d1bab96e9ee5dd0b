# Folder sizes in the panel, checked in tmux (tests/folder_sizes_view.sh).
find_program(QUENDRAL_TMUX_FOR_FOLDER_SIZES tmux)
if(QUENDRAL_TMUX_FOR_FOLDER_SIZES)
  add_test(NAME folder_sizes_shown_and_measured_again
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/folder_sizes_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(folder_sizes_shown_and_measured_again PROPERTIES TIMEOUT 180)
endif()
