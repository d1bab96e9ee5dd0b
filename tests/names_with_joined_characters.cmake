# Names of joined characters (an emoji family, Hangul jamo) drawn with every
# row in its columns, through a start, a refresh and a cursor move, checked
# in tmux (tests/names_with_joined_characters.sh).
find_program(QUENDRAL_TMUX_FOR_JOINED tmux)
find_program(QUENDRAL_PYTHON_FOR_JOINED python3)
if(QUENDRAL_TMUX_FOR_JOINED AND QUENDRAL_PYTHON_FOR_JOINED)
  add_test(NAME names_of_joined_characters_keep_their_columns
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/names_with_joined_characters.sh $<TARGET_FILE:quendral>)
  set_tests_properties(names_of_joined_characters_keep_their_columns PROPERTIES TIMEOUT 120)
endif()
