# Ctrl+O and a key, checked in tmux for how soon the panels come back
# (tests/shell_screen_back.sh).
find_program(QUENDRAL_TMUX_FOR_SHELL_SCREEN tmux)
if(QUENDRAL_TMUX_FOR_SHELL_SCREEN)
  add_test(NAME shell_screen_key_brings_the_panels_back_at_once
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/shell_screen_back.sh $<TARGET_FILE:quendral>)
  set_tests_properties(shell_screen_key_brings_the_panels_back_at_once PROPERTIES TIMEOUT 120)
endif()
