# One static library per folder of core/ and of app/, with the folders it
# may use.
#
# A folder's CMakeLists.txt says what it is and what it stands on:
#
#   quendral_core_folder(store DEPENDS base i18n platform)
#   quendral_app_folder(virus_scan DEPENDS commands dialogs shell term ui)
#
# and may then add libraries or generated sources to its own target,
# quendral_<folder> (core) or quendral_app_<folder> (app). Once every folder of an area is known, quendral_core_layers() or
# quendral_app_layers() checks that its folders form no circle and gives each
# library an include root of its own that holds only the folders it may use
# (itself and what its dependencies stand on, transitively; an app folder
# may use every core folder). An #include of any other folder then fails to
# compile: "core/fs/bin.h: No such file or directory".
#
# The terminal program, the tests and the benchmarks include from the
# project root and link `quendral_core` or `quendral_app`, which bring every
# folder. The layers as declared are written to <build>/<area>_layers.txt,
# one folder a line with what it stands on, for the check of the map.

# Declares the folder `name` of `area` (core or app).
function(quendral_folder area name)
  cmake_parse_arguments(Q "" "" "DEPENDS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(area STREQUAL "core")
    set(target quendral_${name})
  else()
    set(target quendral_${area}_${name})
  endif()
  add_library(${target} STATIC ${sources} ${Q_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUENDRAL_${area}_FOLDERS ${name})
  set_property(GLOBAL PROPERTY QUENDRAL_${area}_TARGET_${name} ${target})
  set_property(GLOBAL PROPERTY QUENDRAL_${area}_DEPENDS_${name} ${Q_DEPENDS})
  set_property(GLOBAL PROPERTY QUENDRAL_${area}_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(quendral_core_folder name)
  quendral_folder(core ${name} ${ARGN})
endfunction()

function(quendral_app_folder name)
  quendral_folder(app ${name} ${ARGN})
endfunction()

# The folders of `area` that `name` may include, itself first; fails on a circle.
function(quendral_folder_closure area name out chain)
  if(name IN_LIST chain)
    set(shown ${chain} ${name})
    list(REMOVE_ITEM shown "")
    string(REPLACE ";" " -> " shown "${shown}")
    message(FATAL_ERROR "${area} folders depend on each other in a circle: ${shown}")
  endif()
  get_property(known GLOBAL PROPERTY QUENDRAL_${area}_FOLDERS)
  if(NOT name IN_LIST known)
    list(GET chain -1 user)
    message(FATAL_ERROR "${area}/${user} names ${area}/${name} as a dependency, but ${area}/${name} declares no quendral_${area}_folder()")
  endif()
  get_property(deps GLOBAL PROPERTY QUENDRAL_${area}_DEPENDS_${name})
  set(result ${name})
  foreach(dep IN LISTS deps)
    quendral_folder_closure(${area} ${dep} sub "${chain};${name}")
    list(APPEND result ${sub})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links the folder `name` into `root` as <area>/<name>.
function(quendral_link_folder root area name)
  get_property(dir GLOBAL PROPERTY QUENDRAL_${area}_DIR_${name})
  file(CREATE_LINK ${dir} ${root}/${area}/${name} SYMBOLIC)
endfunction()

# Gives each folder of `area` its include root and links it with what it
# stands on; `extra_area` names an area whose every folder it may use too.
function(quendral_layers area extra_area)
  get_property(folders GLOBAL PROPERTY QUENDRAL_${area}_FOLDERS)
  set(listing "")
  foreach(name IN LISTS folders)
    get_property(target GLOBAL PROPERTY QUENDRAL_${area}_TARGET_${name})
    quendral_folder_closure(${area} ${name} allowed "")
    set(root ${CMAKE_BINARY_DIR}/${area}_layers/${name})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${area})
    foreach(dep IN LISTS allowed)
      quendral_link_folder(${root} ${area} ${dep})
    endforeach()
    if(extra_area)
      # The C interfaces of the modules opened with dlopen stand beside core.
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/modules ${root}/modules SYMBOLIC)
      file(MAKE_DIRECTORY ${root}/${extra_area})
      get_property(extra GLOBAL PROPERTY QUENDRAL_${extra_area}_FOLDERS)
      foreach(dep IN LISTS extra)
        quendral_link_folder(${root} ${extra_area} ${dep})
      endforeach()
    endif()
    target_include_directories(${target} PRIVATE ${root})
    get_property(deps GLOBAL PROPERTY QUENDRAL_${area}_DEPENDS_${name})
    foreach(dep IN LISTS deps)
      get_property(dep_target GLOBAL PROPERTY QUENDRAL_${area}_TARGET_${dep})
      target_link_libraries(${target} PUBLIC ${dep_target})
    endforeach()
    target_link_libraries(${target} PUBLIC Threads::Threads)
    list(JOIN deps " " deps_text)
    string(APPEND listing "${name}: ${deps_text}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/${area}_layers.txt "${listing}")
endfunction()

# core/: every folder's library, and `quendral_core`, which brings them all
# with the project root to include from.
function(quendral_core_layers)
  quendral_layers(core "")
  get_property(folders GLOBAL PROPERTY QUENDRAL_core_FOLDERS)
  add_library(quendral_core_libraries INTERFACE)
  foreach(name IN LISTS folders)
    target_link_libraries(quendral_core_libraries INTERFACE quendral_${name})
  endforeach()
  add_library(quendral_core INTERFACE)
  target_include_directories(quendral_core INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(quendral_core INTERFACE quendral_core_libraries)
endfunction()

# app/: every folder's library on top of all of core/, and `quendral_app`,
# which brings them all with the project root to include from.
function(quendral_app_layers)
  quendral_layers(app core)
  get_property(folders GLOBAL PROPERTY QUENDRAL_app_FOLDERS)
  add_library(quendral_app INTERFACE)
  target_include_directories(quendral_app INTERFACE ${PROJECT_SOURCE_DIR})
  foreach(name IN LISTS folders)
    target_link_libraries(quendral_app_${name} PUBLIC quendral_core_libraries)
    target_link_libraries(quendral_app INTERFACE quendral_app_${name})
  endforeach()
endfunction()
