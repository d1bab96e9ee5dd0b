# libarchive reads and writes the tar family (plain, gzip, bzip2, xz, zstd).
# It is loaded the first time a tar archive is read or written (see
# loaded_archive.cpp), so only its headers are used here, not linked.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED libarchive)
target_include_directories(quendral_archive PRIVATE ${LIBARCHIVE_INCLUDE_DIRS})
target_link_libraries(quendral_archive PRIVATE ${CMAKE_DL_LIBS})
# zlib, libbz2, liblzma and libzstd decode the archives; they are opened on
# first use (loaded_codecs.cpp), so only their headers are used here.
pkg_check_modules(ARCHIVE_CODECS REQUIRED zlib liblzma libzstd)
target_include_directories(quendral_archive PRIVATE ${ARCHIVE_CODECS_INCLUDE_DIRS})
