# The Settings screen, checked in tmux (tests/settings_screen.sh).
find_program(QUENDRAL_TMUX_FOR_SETTINGS tmux)
if(QUENDRAL_TMUX_FOR_SETTINGS)
  add_test(NAME settings_screen_opens_finds_and_closes
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/settings_screen.sh $<TARGET_FILE:quendral>)
  set_tests_properties(settings_screen_opens_finds_and_closes PROPERTIES TIMEOUT 180)
  add_test(NAME settings_keys_row_opens_the_editor_at_keys
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/settings_keys_table.sh $<TARGET_FILE:quendral>)
  set_tests_properties(settings_keys_row_opens_the_editor_at_keys PROPERTIES TIMEOUT 180)
endif()
if(QUENDRAL_TMUX_FOR_SETTINGS)
  add_test(NAME settings_number_saved_in_place
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/settings_save.sh $<TARGET_FILE:quendral>)
  set_tests_properties(settings_number_saved_in_place PROPERTIES TIMEOUT 180)
endif()
