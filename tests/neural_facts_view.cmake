# F3 and Alt+Enter on model files, pictures and AsciiDoc, checked in tmux
# (tests/neural_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_NEURAL tmux)
find_program(QUENDRAL_PYTHON_FOR_NEURAL python3)
if(QUENDRAL_TMUX_FOR_NEURAL AND QUENDRAL_PYTHON_FOR_NEURAL)
  add_test(NAME f3_shows_model_picture_and_document_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/neural_facts_view.sh $<TARGET_FILE:quendral>
            ${CMAKE_CURRENT_SOURCE_DIR}/models/neural/net.onnx)
  set_tests_properties(f3_shows_model_picture_and_document_facts PROPERTIES TIMEOUT 180)
endif()
