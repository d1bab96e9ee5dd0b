# F3 on a CycloneDX bill of materials, checked in tmux (tests/bom_view.sh).
find_program(QUENDRAL_TMUX_FOR_BOM tmux)
if(QUENDRAL_TMUX_FOR_BOM)
  add_test(NAME f3_shows_a_bill_of_materials_rated
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/bom_view.sh $<TARGET_FILE:quendral>)
  set_tests_properties(f3_shows_a_bill_of_materials_rated PROPERTIES TIMEOUT 180)
endif()
