# Transcribing a recording from the action to F3, checked in tmux
# (tests/transcribe_view.sh).
find_program(QUENDRAL_TMUX_FOR_TRANSCRIBE tmux)
find_program(QUENDRAL_FFMPEG_FOR_TRANSCRIBE ffmpeg)
if(QUENDRAL_TMUX_FOR_TRANSCRIBE AND QUENDRAL_FFMPEG_FOR_TRANSCRIBE)
  add_test(NAME transcribe_action_and_transcript_view
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/transcribe_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(transcribe_action_and_transcript_view PROPERTIES TIMEOUT 240)
endif()
