# Members of 5 GiB packed into a 7z and a tar.zst (tests/archive/
# large_member_test.cpp): minutes of compression, so apart from the shards
# and beside them.
add_test(NAME large_members_pack_into_7z_and_tar
  COMMAND quendral_tests --gtest_brief=1 --gtest_filter=LargeMemberTest.*)
# The longest entry of all starts first: started after most of the others,
# as its place in the list would have it, it ran on alone at the end while
# the other cores stood idle. (A run that has timed its entries before
# orders them by those times instead.)
set_tests_properties(large_members_pack_into_7z_and_tar PROPERTIES TIMEOUT 900 COST 1000
  ENVIRONMENT "QUENDRAL_LARGE_MEMBER_TESTS=1;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/data-home")
