# The virus scan refuses root, so the scans themselves are run as a plain
# user: as root the tests are run again through setpriv as nobody.
find_program(QUENDRAL_SETPRIV setpriv)
if(QUENDRAL_SETPRIV)
  add_test(NAME virus_scan.as_user
    COMMAND sh -c "cd /tmp && if [ \"$(id -u)\" = 0 ]; then if ! ${QUENDRAL_SETPRIV} --reuid=65534 --regid=65534 --clear-groups test -x \"$0\"; then echo \"the unprivileged user cannot reach $0 (a private build folder): the scan tests are skipped\"; exit 77; fi; exec ${QUENDRAL_SETPRIV} --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp \"$0\" --gtest_filter='VirusScanTest.*'; else exec \"$0\" --gtest_filter='VirusScanTest.*'; fi"
      $<TARGET_FILE:quendral_tests>)
  set_tests_properties(virus_scan.as_user PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
