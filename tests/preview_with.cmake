# "Preview with…" on a PostScript file, checked in tmux (tests/preview_with.sh).
find_program(QUENDRAL_TMUX_FOR_PREVIEW_WITH tmux)
if(QUENDRAL_TMUX_FOR_PREVIEW_WITH)
  add_test(NAME preview_with_writes_a_kinds_choice
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/preview_with.sh $<TARGET_FILE:quendral>)
  set_tests_properties(preview_with_writes_a_kinds_choice PROPERTIES TIMEOUT 180)
endif()
