# Alt+Enter on pictures, checked in tmux (tests/picture_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_PICTURES tmux)
find_program(QUENDRAL_PYTHON_FOR_PICTURES python3)
if(QUENDRAL_TMUX_FOR_PICTURES AND QUENDRAL_PYTHON_FOR_PICTURES)
  add_test(NAME alt_enter_shows_picture_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/picture_facts_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_enter_shows_picture_facts PROPERTIES TIMEOUT 180)
endif()
