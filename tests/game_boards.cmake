# Alt+K on draughts, shogi, bridge and Go records, checked in tmux
# (tests/game_boards.sh).
find_program(QUENDRAL_TMUX_FOR_GAME_BOARDS tmux)
if(QUENDRAL_TMUX_FOR_GAME_BOARDS)
  add_test(NAME alt_k_shows_other_games_on_their_boards
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/game_boards.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_k_shows_other_games_on_their_boards PROPERTIES TIMEOUT 180)
endif()
# Enter on a find hit inside a Go collection, the helper having read it
# (tests/go_hit.sh).
if(QUENDRAL_TMUX_FOR_GAME_BOARDS)
  add_test(NAME find_hit_opens_its_go_game
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/go_hit.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_hit_opens_its_go_game PROPERTIES TIMEOUT 180)
endif()
