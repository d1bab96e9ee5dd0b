# The find dialog, checked in tmux (tests/find_dialog.sh).
find_program(QUENDRAL_TMUX_FOR_FIND tmux)
if(QUENDRAL_TMUX_FOR_FIND)
  add_test(NAME find_dialog_finds_names_and_words_and_goes_to_a_hit
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/find_dialog.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_dialog_finds_names_and_words_and_goes_to_a_hit PROPERTIES TIMEOUT 180)
endif()
