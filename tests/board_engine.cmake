# The engine beside the board with a fake UCI engine, checked in tmux
# (tests/board_engine.sh).
find_program(QUENDRAL_TMUX_FOR_ENGINE tmux)
if(QUENDRAL_TMUX_FOR_ENGINE)
  add_test(NAME board_engine_lines_lines_saved_and_review
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/board_engine.sh $<TARGET_FILE:quendral>)
  set_tests_properties(board_engine_lines_lines_saved_and_review PROPERTIES TIMEOUT 180)
endif()
