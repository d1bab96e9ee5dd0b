# Alt+Enter on language-model files and an Ollama store, checked in tmux
# (tests/model_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_MODELS tmux)
find_program(QUENDRAL_PYTHON_FOR_MODELS python3)
if(QUENDRAL_TMUX_FOR_MODELS AND QUENDRAL_PYTHON_FOR_MODELS)
  add_test(NAME alt_enter_shows_model_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/model_facts_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_enter_shows_model_facts PROPERTIES TIMEOUT 180)
endif()
