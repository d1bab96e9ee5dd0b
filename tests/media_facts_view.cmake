# Alt+Enter on a video, checked in tmux (tests/media_facts_view.sh).
find_program(QUENDRAL_TMUX_FOR_MEDIA tmux)
find_program(QUENDRAL_FFMPEG_FOR_MEDIA ffmpeg)
if(QUENDRAL_TMUX_FOR_MEDIA AND QUENDRAL_FFMPEG_FOR_MEDIA)
  add_test(NAME alt_enter_shows_media_facts
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/media_facts_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_enter_shows_media_facts PROPERTIES TIMEOUT 180)
endif()
