# What a shared header costs every file that includes it: no header of
# core/ or app/ that a file of another folder includes may pass this many
# lines after the preprocessor (scripts/header_sizes.sh measures them, the
# heaviest first). The standard library alone puts <string> with <vector>
# above 20,000 lines and <filesystem> above 40,000 with g++ 12, so the
# ceiling stands just above the heaviest shared header of today: a header
# that grows past it fails, and the ceiling comes down as headers get
# lighter.
set(QUENDRAL_SHARED_HEADER_MAX_LINES 100000 CACHE STRING
  "Most lines a shared header may preprocess to (the header_sizes test)")
add_test(NAME header_sizes
  COMMAND ${CMAKE_COMMAND} -E env CXX=${CMAKE_CXX_COMPILER}
    sh ${PROJECT_SOURCE_DIR}/scripts/header_sizes.sh
    --max ${QUENDRAL_SHARED_HEADER_MAX_LINES} --jobs 2)
set_tests_properties(header_sizes PROPERTIES PROCESSORS 2 TIMEOUT 900)
