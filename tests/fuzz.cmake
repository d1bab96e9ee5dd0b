# Fuzzing: each target is built by its own small clang++ project and run for
# a bounded time. Without clang++ the entries are left out.
find_program(QUENDRAL_CLANGXX NAMES clang++ clang++-14)
if(QUENDRAL_CLANGXX)
  add_test(NAME fuzz.state_reader
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/fuzz
      -DBUILD=${CMAKE_CURRENT_BINARY_DIR}/fuzz-build
      -DCXX=${QUENDRAL_CLANGXX}
      -DTARGET=state_reader_fuzz
      -DSEEDS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/state
      -DDICT=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/state.dict
      -DSECONDS=20
      -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzz.cmake)
  set_tests_properties(fuzz.state_reader PROPERTIES TIMEOUT 600 LABELS fuzz)
endif()
