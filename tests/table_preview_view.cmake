# F3 on table files and Alt+Enter on data files, checked in tmux
# (tests/table_preview_view.sh).
find_program(QUENDRAL_TMUX_FOR_TABLES tmux)
find_program(QUENDRAL_SQLITE3_FOR_TABLES sqlite3)
find_program(QUENDRAL_PYTHON_FOR_TABLES python3)
if(QUENDRAL_TMUX_FOR_TABLES AND QUENDRAL_SQLITE3_FOR_TABLES AND QUENDRAL_PYTHON_FOR_TABLES)
  add_test(NAME f3_shows_tables_and_alt_enter_data_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/table_preview_view.sh $<TARGET_FILE:quendral>
            ${CMAKE_CURRENT_SOURCE_DIR}/data/tables/t.parquet)
  set_tests_properties(f3_shows_tables_and_alt_enter_data_facts PROPERTIES TIMEOUT 180)
endif()
