# The find dialog, checked in tmux (tests/find_dialog.sh).
find_program(QUENDRAL_TMUX_FOR_FIND tmux)
if(QUENDRAL_TMUX_FOR_FIND)
  add_test(NAME find_dialog_finds_names_and_words_and_goes_to_a_hit
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/find_dialog.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_dialog_finds_names_and_words_and_goes_to_a_hit PROPERTIES TIMEOUT 180)
  add_test(NAME find_dialog_opens_a_hit_whose_name_is_not_utf8
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/find_hit_not_utf8.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_dialog_opens_a_hit_whose_name_is_not_utf8 PROPERTIES TIMEOUT 180)
endif()
find_program(QUENDRAL_PYTHON_FOR_ASK python3)
if(QUENDRAL_TMUX_FOR_FIND AND QUENDRAL_PYTHON_FOR_ASK)
  add_test(NAME ask_in_find_answers_with_numbered_sources
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ask_in_find.sh $<TARGET_FILE:quendral>)
  set_tests_properties(ask_in_find_answers_with_numbered_sources PROPERTIES TIMEOUT 240)
endif()
if(QUENDRAL_TMUX_FOR_FIND AND QUENDRAL_PYTHON_FOR_ASK)
  add_test(NAME find_dialog_offers_a_faster_model
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/find_offer.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_dialog_offers_a_faster_model PROPERTIES TIMEOUT 120)
endif()
if(QUENDRAL_TMUX_FOR_FIND)
  add_test(NAME find_and_settings_say_the_meaning_server_does_not_answer
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/meaning_server_down.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_and_settings_say_the_meaning_server_does_not_answer PROPERTIES TIMEOUT 180)
endif()
if(QUENDRAL_TMUX_FOR_FIND)
  add_test(NAME find_covers_roots_edited_while_the_program_was_closed
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/find_edited_roots.sh $<TARGET_FILE:quendral>)
  set_tests_properties(find_covers_roots_edited_while_the_program_was_closed PROPERTIES TIMEOUT 180)
endif()
