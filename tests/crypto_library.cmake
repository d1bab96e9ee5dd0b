# The program loads libcrypto only when a SHA-2 digest is first needed; it
# must not bring it in at start.
add_test(NAME program_does_not_link_libcrypto
  COMMAND sh -c [[needed=$(readelf -d "$1" | grep NEEDED) || exit 1; echo "$needed"; ! echo "$needed" | grep -q libcrypto]]
          sh $<TARGET_FILE:quendral>)
