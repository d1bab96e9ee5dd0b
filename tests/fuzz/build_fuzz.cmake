# Configures the fuzz project and builds every target in it, side by side.
#   -DSOURCE=<tests/fuzz> -DBUILD=<build folder> -DCXX=<clang++>
foreach(var SOURCE BUILD CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
          -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz project failed")
endif()
# One compiler per core, but no more than one per 2 GiB of free memory:
# the unit test shards run beside this build.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
cmake_host_system_information(RESULT free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR jobs "${free_mib} / 2048")
if(jobs GREATER cores)
  set(jobs ${cores})
endif()
if(jobs LESS 1)
  set(jobs 1)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j ${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
