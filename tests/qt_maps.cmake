# Qt is mapped only once a view needs a syntax (through the syntax module):
# never by `--version`, never by the panels.
find_program(QUENDRAL_TMUX tmux)
if(QUENDRAL_TMUX)
  add_test(NAME program_maps_qt_only_for_syntax
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/qt_maps.sh $<TARGET_FILE:quendral>)
  set_tests_properties(program_maps_qt_only_for_syntax PROPERTIES TIMEOUT 180)
endif()
