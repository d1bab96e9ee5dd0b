# Converting with the real ffmpeg and OpenSCAD, checked in tmux (tests/media_convert.sh).
find_program(QUENDRAL_TMUX_FOR_MEDIA tmux)
find_program(QUENDRAL_FFMPEG_FOR_MEDIA ffmpeg)
if(QUENDRAL_TMUX_FOR_MEDIA AND QUENDRAL_FFMPEG_FOR_MEDIA)
  add_test(NAME keys_convert_media_beside_links_and_stop_leaves_nothing
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/media_convert.sh $<TARGET_FILE:quendral>)
  set_tests_properties(keys_convert_media_beside_links_and_stop_leaves_nothing PROPERTIES TIMEOUT 400)
endif()
