# Alt+K on an opening book, a positions list and a games file, checked in tmux
# (tests/board_view.sh).
find_program(QUENDRAL_TMUX_FOR_BOARDS tmux)
if(QUENDRAL_TMUX_FOR_BOARDS)
  add_test(NAME alt_k_shows_books_and_positions_on_a_board
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/board_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_k_shows_books_and_positions_on_a_board PROPERTIES TIMEOUT 180)
endif()
