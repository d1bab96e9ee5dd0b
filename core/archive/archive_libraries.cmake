# zlib, libbz2, liblzma and libzstd decode and encode the archives, and
# libcrypto opens locked 7z archives; all are opened on first use
# (loaded_codecs.cpp, core/platform/loaded_crypto.cpp), so only their
# headers are used here, not linked.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ARCHIVE_CODECS REQUIRED zlib liblzma libzstd)
target_include_directories(quendral_archive PRIVATE ${ARCHIVE_CODECS_INCLUDE_DIRS})
target_link_libraries(quendral_archive PRIVATE ${CMAKE_DL_LIBS})
target_link_libraries(quendral_archive PRIVATE nlohmann_json::nlohmann_json)
