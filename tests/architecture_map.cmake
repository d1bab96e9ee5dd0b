# ARCHITECTURE.md agrees with the tree and with the layers CMake declares
# (tests/support/architecture_map.cmake says what it compares).
add_test(NAME architecture_map
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/architecture_map.cmake)
