# The Space view, checked in tmux (tests/space_view.sh).
find_program(QUENDRAL_TMUX_FOR_SPACE tmux)
if(QUENDRAL_TMUX_FOR_SPACE)
  add_test(NAME space_view_measures_deletes_and_refuses
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/space_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(space_view_measures_deletes_and_refuses PROPERTIES TIMEOUT 180)
endif()
