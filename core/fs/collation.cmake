# Collation of names for the panel listing order.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(quendral_core PRIVATE ICU::i18n ICU::uc)
