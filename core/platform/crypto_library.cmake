# OpenSSL's libcrypto gives the SHA-2 digests. It is opened when a digest is
# first needed (see loaded_crypto.cpp): only its headers are used here, for
# the function types, and the library is not linked.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBCRYPTO REQUIRED libcrypto)
target_include_directories(quendral_platform PRIVATE ${LIBCRYPTO_INCLUDE_DIRS})
target_link_libraries(quendral_platform PRIVATE ${CMAKE_DL_LIBS})
