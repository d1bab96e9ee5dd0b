# The Long files menu's prices and F3 on the search store, checked in tmux
# (tests/store_report_view.sh).
find_program(QUENDRAL_TMUX_FOR_STORE tmux)
if(QUENDRAL_TMUX_FOR_STORE)
  add_test(NAME long_files_priced_and_f3_shows_the_store_report
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/store_report_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(long_files_priced_and_f3_shows_the_store_report PROPERTIES TIMEOUT 180)
endif()
