# The first screen erased in the panels' background where the terminal
# erases in colour, and written cell by cell inside GNU screen, checked in
# tmux (tests/whole_frame_erase.sh).
find_program(QUENDRAL_TMUX_FOR_ERASE tmux)
find_program(QUENDRAL_PYTHON_FOR_ERASE python3)
if(QUENDRAL_TMUX_FOR_ERASE AND QUENDRAL_PYTHON_FOR_ERASE)
  add_test(NAME whole_frame_erase_keeps_the_look
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/whole_frame_erase.sh $<TARGET_FILE:quendral>)
  set_tests_properties(whole_frame_erase_keeps_the_look PROPERTIES TIMEOUT 120)
endif()
