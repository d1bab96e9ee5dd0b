# Alt+Enter on a GPX track, checked in tmux (tests/gpx_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_GPX tmux)
if(QUENDRAL_TMUX_FOR_GPX)
  add_test(NAME alt_enter_shows_gpx_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/gpx_facts_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_enter_shows_gpx_facts PROPERTIES TIMEOUT 120)
endif()
