# The tests of what an owner may do with files whose mode shuts them out
# (changing a mode of 000, listing a folder or reading a file that cannot
# be read) run on the test's thread with the owner's rights alone; as root
# they are run again through setpriv as nobody, a user who has no others.
find_program(QUENDRAL_SETPRIV setpriv)
if(QUENDRAL_SETPRIV)
  set(quendral_file_modes_filter "AttributesKeysTest.*:SumsCommandsTest.AFailedJobSaysFirstWhatFailedOfWhichFile:Properties.AFolderThatCannotBeListedSaysWhy")
  add_test(NAME file_modes.as_user
    COMMAND sh -c "cd /tmp && if [ \"$(id -u)\" = 0 ]; then if ! ${QUENDRAL_SETPRIV} --reuid=65534 --regid=65534 --clear-groups test -x \"$0\"; then echo \"the unprivileged user cannot reach $0 (a private build folder): the tests are skipped\"; exit 77; fi; exec ${QUENDRAL_SETPRIV} --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp \"$0\" --gtest_filter=\"$1\"; else exec \"$0\" --gtest_filter=\"$1\"; fi"
      $<TARGET_FILE:quendral_tests> ${quendral_file_modes_filter})
  set_tests_properties(file_modes.as_user PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/data-home")
endif()
