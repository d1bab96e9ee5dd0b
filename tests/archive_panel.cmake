# Archives entered in the panel, checked in tmux (tests/archive_panel.sh).
find_program(QUENDRAL_TMUX_FOR_ARCHIVES tmux)
find_program(QUENDRAL_7ZZ 7zz)
if(QUENDRAL_TMUX_FOR_ARCHIVES AND QUENDRAL_7ZZ)
  add_test(NAME archives_open_as_folders_in_the_panel
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/archive_panel.sh $<TARGET_FILE:quendral>)
  set_tests_properties(archives_open_as_folders_in_the_panel PROPERTIES TIMEOUT 180)
endif()
