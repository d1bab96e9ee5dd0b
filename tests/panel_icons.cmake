# The icons of the panel's rows in their colours, through a start and the
# Insert key, checked in tmux (tests/panel_icons.sh).
find_program(QUENDRAL_TMUX_FOR_ICONS tmux)
if(QUENDRAL_TMUX_FOR_ICONS)
  add_test(NAME panel_icons_take_their_colours
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/panel_icons.sh $<TARGET_FILE:quendral>)
  set_tests_properties(panel_icons_take_their_colours PROPERTIES TIMEOUT 120)
endif()
