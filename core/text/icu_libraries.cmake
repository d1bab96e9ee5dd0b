# ICU's libraries are opened when a text first needs them (see
# icu_libraries.cpp): the program takes only their headers, for the function
# types and the version in their exported names, and links none of them.
find_package(ICU REQUIRED COMPONENTS uc)
target_include_directories(quendral_text PRIVATE ${ICU_INCLUDE_DIRS})
target_link_libraries(quendral_text PRIVATE ${CMAKE_DL_LIBS})
