# F3 on a build attestation, checked in tmux (tests/provenance_view.sh).
find_program(QUENDRAL_TMUX_FOR_PROVENANCE tmux)
find_program(QUENDRAL_GIT_FOR_PROVENANCE git)
if(QUENDRAL_TMUX_FOR_PROVENANCE AND QUENDRAL_GIT_FOR_PROVENANCE)
  add_test(NAME f3_shows_a_build_attestation_checked
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/provenance_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(f3_shows_a_build_attestation_checked PROPERTIES TIMEOUT 180)
endif()
