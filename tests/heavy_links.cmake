# oneTBB lives in the pool module and RE2 in the regex module, each opened
# the first time it is needed: the program itself must not bring them in at
# start. The release program carries its own C++ runtime as well, so that a
# start maps no libstdc++.so either; it reads a file's access-control list
# from its attribute itself, without libacl; and libdeflate is opened by the
# first document whose members it inflates.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(QUENDRAL_UNLINKED "-e tbb -e re2 -e libstdc++ -e libacl -e libdeflate")
else()
  set(QUENDRAL_UNLINKED "-e tbb -e re2 -e libacl -e libdeflate")
endif()
add_test(NAME program_does_not_link_tbb_or_re2
  COMMAND sh -c "needed=$(readelf -d \"$1\" | grep NEEDED) || exit 1; echo \"$needed\"; ! echo \"$needed\" | grep -q ${QUENDRAL_UNLINKED}"
          sh $<TARGET_FILE:quendral>)
# The pool and regex tests reach them through the modules.
add_dependencies(quendral_tests quendral_regex quendral_pool)
