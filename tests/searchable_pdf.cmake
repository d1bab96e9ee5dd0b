# Alt+P with the real ocrmypdf and F3 on an e-book, checked in tmux
# (tests/searchable_pdf.sh).
find_program(QUENDRAL_TMUX_FOR_SEARCHABLE tmux)
find_program(QUENDRAL_OCRMYPDF_FOR_SEARCHABLE ocrmypdf)
find_program(QUENDRAL_GS_FOR_SEARCHABLE gs)
find_program(QUENDRAL_ZIP_FOR_SEARCHABLE zip)
if(QUENDRAL_TMUX_FOR_SEARCHABLE AND QUENDRAL_OCRMYPDF_FOR_SEARCHABLE AND QUENDRAL_GS_FOR_SEARCHABLE
   AND QUENDRAL_ZIP_FOR_SEARCHABLE)
  add_test(NAME alt_p_makes_a_searchable_copy_and_f3_shows_an_ebook
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/searchable_pdf.sh $<TARGET_FILE:quendral>)
  set_tests_properties(alt_p_makes_a_searchable_copy_and_f3_shows_an_ebook PROPERTIES TIMEOUT 400)
endif()
