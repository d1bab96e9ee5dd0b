# libarchive reads the tar family (plain, gzip, bzip2, xz, zstd) entry by entry.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(quendral_core PRIVATE PkgConfig::LIBARCHIVE)
