# The Long files menu's rows and its refusal on a file, checked in tmux
# (tests/long_files_menu.sh).
find_program(QUENDRAL_TMUX_FOR_LONG_FILES tmux)
if(QUENDRAL_TMUX_FOR_LONG_FILES)
  add_test(NAME long_files_menu_inherited_now_and_file_refused
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/long_files_menu.sh $<TARGET_FILE:quendral>)
  set_tests_properties(long_files_menu_inherited_now_and_file_refused PROPERTIES TIMEOUT 180)
endif()
