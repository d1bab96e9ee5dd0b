# Names holding bidirectional controls shown in the order of their
# characters, through a start and F5, checked in tmux
# (tests/names_with_bidi_controls.sh).
find_program(QUENDRAL_TMUX_FOR_BIDI tmux)
if(QUENDRAL_TMUX_FOR_BIDI)
  add_test(NAME names_show_no_bidirectional_controls
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/names_with_bidi_controls.sh $<TARGET_FILE:quendral>)
  set_tests_properties(names_show_no_bidirectional_controls PROPERTIES TIMEOUT 120)
endif()
