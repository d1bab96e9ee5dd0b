# A folder that may be read but not entered, as a user meets it: root looks
# into any folder, so as root the test runs again through capsh without
# that power (the test program skips it while it has it).
find_program(QUENDRAL_CAPSH capsh)
if(QUENDRAL_CAPSH)
  add_test(NAME unsearchable_folder.without_bypass
    COMMAND sh -c "if [ \"$(id -u)\" = 0 ]; then if ! ${QUENDRAL_CAPSH} --drop=cap_dac_override,cap_dac_read_search -- -c true; then echo \"capsh cannot drop the capabilities here: the test is skipped\"; exit 77; fi; exec ${QUENDRAL_CAPSH} --drop=cap_dac_override,cap_dac_read_search -- -c 'exec \"$0\" --gtest_filter=OpenItemTest.AFolderThatMayBeReadButNotEnteredListsItsNames' \"$0\"; else exec \"$0\" --gtest_filter=OpenItemTest.AFolderThatMayBeReadButNotEnteredListsItsNames; fi"
      $<TARGET_FILE:quendral_tests>)
  set_tests_properties(unsearchable_folder.without_bypass PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
