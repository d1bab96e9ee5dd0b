# Unicode case mapping for key labels.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(quendral_core PRIVATE ICU::uc)
