# F3 on workbooks and Outlook messages, checked in tmux (tests/file_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_FACTS tmux)
find_program(QUENDRAL_ZIP_FOR_FACTS zip)
if(QUENDRAL_TMUX_FOR_FACTS AND QUENDRAL_ZIP_FOR_FACTS)
  add_test(NAME f3_shows_workbook_cells_and_message_headers
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/file_facts_view.sh $<TARGET_FILE:quendral>
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/msg/message.msg)
  set_tests_properties(f3_shows_workbook_cells_and_message_headers PROPERTIES TIMEOUT 180)
endif()
