# Container images entered in the panel, checked in tmux (tests/image_panel.sh).
find_program(QUENDRAL_TMUX_FOR_IMAGES tmux)
find_program(QUENDRAL_ZSTD_FOR_IMAGES zstd)
if(QUENDRAL_TMUX_FOR_IMAGES AND QUENDRAL_ZSTD_FOR_IMAGES)
  add_test(NAME container_images_open_as_folders_in_the_panel
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/image_panel.sh $<TARGET_FILE:quendral>)
  set_tests_properties(container_images_open_as_folders_in_the_panel PROPERTIES TIMEOUT 180)
endif()
