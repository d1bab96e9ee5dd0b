# The tar tests build their archives with libarchive; the program reads
# and writes archives through its own readers and never loads it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE_FOR_TESTS REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(quendral_tests PRIVATE PkgConfig::LIBARCHIVE_FOR_TESTS)

# The program itself must not bring libarchive in.
add_test(NAME program_does_not_link_libarchive
  COMMAND sh -c [[needed=$(readelf -d "$1" | grep NEEDED) || exit 1; echo "$needed"; ! echo "$needed" | grep -q libarchive]]
          sh $<TARGET_FILE:quendral>)
