# Runs one fuzz target, built with the test build (build_fuzz.cmake), for a bounded time over
# its seed corpus. Any crash or sanitizer report fails the test.
#   -DBUILD=<build folder> -DTARGET=<executable> -DSEEDS=<seed folder>
#   -DSECONDS=<run time> [-DDICT=<file>] [-DMAX_LEN=<longest input in bytes>]
#   [-DSLOW=<seconds one input may take>]
foreach(var BUILD TARGET SEEDS SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${BUILD}/${TARGET})
  message(FATAL_ERROR "${BUILD}/${TARGET} is not built: the test build (target quendral_fuzz_targets) builds it")
endif()

# New inputs go to a fresh scratch corpus, never into the seeds.
set(scratch ${BUILD}/corpus-${TARGET})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
if(NOT DEFINED SLOW)
  set(SLOW 10)
endif()
# Each target's time is its share on a machine of eight cores or more. With
# fewer, the targets share fewer cores side by side, and each gets half its
# part of the time: on two cores a target of 30 s runs for 3, so the fuzz
# stage takes about half as long as on eight instead of as long, and every
# target still runs for at least three seconds.
execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE nproc_rc)
if(nproc_rc EQUAL 0 AND cores MATCHES "^[0-9]+$" AND cores LESS 8)
  math(EXPR SECONDS "${SECONDS} * ${cores} / 16")
  if(SECONDS LESS 3)
    set(SECONDS 3)
  endif()
endif()
set(args -max_total_time=${SECONDS} -timeout=${SLOW} -rss_limit_mb=2048 -print_final_stats=1)
if(DEFINED MAX_LEN)
  list(APPEND args -max_len=${MAX_LEN})
endif()
if(DEFINED DICT)
  list(APPEND args -dict=${DICT})
endif()
execute_process(
  COMMAND ${BUILD}/${TARGET} ${args} ${scratch} ${SEEDS}
  WORKING_DIRECTORY ${BUILD}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a fault (exit status ${rc}); the input is in ${BUILD}")
endif()
