# One static library per folder of core/, with the folders it may use.
#
# A folder's CMakeLists.txt says what it is and what it stands on:
#
#   quendral_core_folder(store DEPENDS base i18n platform)
#
# and may then add libraries or generated sources to its own target,
# quendral_<folder>. Once every folder is known, quendral_core_layers()
# checks that the folders form no cycle and gives each library an include
# root of its own that holds only the folders it may use (itself and what
# its dependencies stand on, transitively). An #include of any other core
# folder then fails to compile: "core/fs/bin.h: No such file or directory".
#
# The terminal program, the tests and the benchmarks include from the
# project root and link `quendral_core`, which brings every folder.

function(quendral_core_folder name)
  cmake_parse_arguments(Q "" "" "DEPENDS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(quendral_${name} STATIC ${sources} ${Q_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUENDRAL_CORE_FOLDERS ${name})
  set_property(GLOBAL PROPERTY QUENDRAL_CORE_DEPENDS_${name} ${Q_DEPENDS})
  set_property(GLOBAL PROPERTY QUENDRAL_CORE_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# The folders `name` may include, itself first; fails on a cycle.
function(quendral_core_closure name out chain)
  if(name IN_LIST chain)
    string(REPLACE ";" " -> " shown "${chain};${name}")
    message(FATAL_ERROR "core folders depend on each other in a circle: ${shown}")
  endif()
  get_property(known GLOBAL PROPERTY QUENDRAL_CORE_FOLDERS)
  if(NOT name IN_LIST known)
    list(GET chain -1 user)
    message(FATAL_ERROR "core/${user} names core/${name} as a dependency, but core/${name} declares no quendral_core_folder()")
  endif()
  get_property(deps GLOBAL PROPERTY QUENDRAL_CORE_DEPENDS_${name})
  set(result ${name})
  foreach(dep IN LISTS deps)
    quendral_core_closure(${dep} sub "${chain};${name}")
    list(APPEND result ${sub})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(quendral_core_layers)
  get_property(folders GLOBAL PROPERTY QUENDRAL_CORE_FOLDERS)
  add_library(quendral_core INTERFACE)
  target_include_directories(quendral_core INTERFACE ${PROJECT_SOURCE_DIR})
  foreach(name IN LISTS folders)
    quendral_core_closure(${name} allowed "")
    set(root ${CMAKE_BINARY_DIR}/core_layers/${name})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/core)
    foreach(dep IN LISTS allowed)
      get_property(dir GLOBAL PROPERTY QUENDRAL_CORE_DIR_${dep})
      file(CREATE_LINK ${dir} ${root}/core/${dep} SYMBOLIC)
    endforeach()
    target_include_directories(quendral_${name} PRIVATE ${root})
    get_property(deps GLOBAL PROPERTY QUENDRAL_CORE_DEPENDS_${name})
    foreach(dep IN LISTS deps)
      target_link_libraries(quendral_${name} PUBLIC quendral_${dep})
    endforeach()
    target_link_libraries(quendral_${name} PUBLIC Threads::Threads)
    target_link_libraries(quendral_core INTERFACE quendral_${name})
  endforeach()
endfunction()
