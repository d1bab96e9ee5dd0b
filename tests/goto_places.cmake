# The go-to menu and prompt, checked in tmux (tests/goto_places.sh).
find_program(QUENDRAL_TMUX_FOR_GOTO tmux)
if(QUENDRAL_TMUX_FOR_GOTO)
  add_test(NAME goto_places_menu_and_prompt
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/goto_places.sh $<TARGET_FILE:quendral>)
  set_tests_properties(goto_places_menu_and_prompt PROPERTIES TIMEOUT 120)
endif()
