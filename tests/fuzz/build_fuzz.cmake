# Configures the fuzz project (once; its own build then notices changes to
# its lists) and builds every target in it, side by side.
#   -DSOURCE=<tests/fuzz> -DBUILD=<build folder> -DCXX=<clang++>
foreach(var SOURCE BUILD CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

set(configured_with "")
if(EXISTS ${BUILD}/CMakeCache.txt)
  file(STRINGS ${BUILD}/CMakeCache.txt configured_with REGEX "^CMAKE_CXX_COMPILER:")
  string(REGEX REPLACE "^[^=]*=" "" configured_with "${configured_with}")
endif()
if(NOT EXISTS ${BUILD}/build.ninja OR NOT configured_with STREQUAL CXX)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
            -DCMAKE_CXX_COMPILER=${CXX}
    OUTPUT_QUIET
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz project failed")
  endif()
endif()
# As many compilers as the enclosing build was given (make passes its job
# count down in CMAKE_BUILD_PARALLEL_LEVEL), else one per core; never more
# than one per 2 GiB of free memory, as the test build's own compilers run
# beside these.
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
endif()
cmake_host_system_information(RESULT free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR memory_jobs "${free_mib} / 2048")
if(jobs GREATER memory_jobs)
  set(jobs ${memory_jobs})
endif()
if(jobs LESS 1)
  set(jobs 1)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j ${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
