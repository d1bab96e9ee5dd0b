# An unpacking cut short leaves no short member under its name, and nothing
# after the next start, checked in tmux (tests/extract_leftovers.sh).
find_program(QUENDRAL_TMUX_FOR_EXTRACTS tmux)
find_program(QUENDRAL_ZIP_FOR_EXTRACTS zip)
if(QUENDRAL_TMUX_FOR_EXTRACTS AND QUENDRAL_ZIP_FOR_EXTRACTS)
  add_test(NAME extract_leftovers_go_at_the_next_start
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/extract_leftovers.sh $<TARGET_FILE:quendral>)
  set_tests_properties(extract_leftovers_go_at_the_next_start PROPERTIES TIMEOUT 120)
endif()
