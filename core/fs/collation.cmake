# Collation of names for the panel listing order: ICU's collation library is
# loaded when a listing first needs it (see loaded_collator.cpp), so only the
# headers and the common library are linked.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_include_directories(quendral_core PRIVATE ${ICU_INCLUDE_DIRS})
target_link_libraries(quendral_core PRIVATE ICU::uc ${CMAKE_DL_LIBS})
