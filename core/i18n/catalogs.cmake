# Builds the message catalogs into the i18n library.
#
# Every core/i18n/catalogs/<language>/<area>.json becomes a raw string in one
# generated source (embedded_catalogs.cpp in the build tree); the program
# generator/catalog_tables.cpp merges each language's fragments into a
# sorted table in another (embedded_catalog_tables.cpp). The fragment
# list is globbed with CONFIGURE_DEPENDS, so adding or removing a fragment
# reconfigures; editing one regenerates the source.
#
# The same file is the generator: run with `cmake -P` it writes the source.

if(CMAKE_SCRIPT_MODE_FILE)
  # Generator mode: CATALOG_DIR and OUTPUT are given with -D.
  file(GLOB_RECURSE fragments RELATIVE "${CATALOG_DIR}" "${CATALOG_DIR}/*.json")
  list(SORT fragments)
  set(delim "qcat")
  set(texts "")
  set(rows "")
  set(index 0)
  foreach(rel IN LISTS fragments)
    get_filename_component(lang "${rel}" DIRECTORY)
    get_filename_component(name "${rel}" NAME)
    if(lang STREQUAL "" OR lang MATCHES "/")
      message(FATAL_ERROR "catalog fragment ${rel} must lie in catalogs/<language>/")
    endif()
    file(READ "${CATALOG_DIR}/${rel}" text)
    string(FIND "${text}" ")${delim}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "catalog fragment ${rel} contains the raw-string end marker")
    endif()
    # A named array, not a string literal: the literal would join the
    # program's pool of string literals, among the few a start reads, and
    # spread them over more pages.
    string(APPEND texts "constexpr char kText${index}[] = R\"${delim}(${text})${delim}\";\n")
    string(APPEND rows "    {\"${lang}\", \"${name}\", {kText${index}, sizeof kText${index} - 1}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(src "// Generated from core/i18n/catalogs by core/i18n/catalogs.cmake. Do not edit.\n")
  string(APPEND src "#include \"core/i18n/embedded_catalogs.h\"\n\nnamespace quendral {\nnamespace {\n\n")
  string(APPEND src "${texts}")
  if(index GREATER 0)
    string(APPEND src "\nconstexpr EmbeddedFragment kFragments[] = {\n${rows}};\n\n}  // namespace\n\n")
    string(APPEND src "std::span<const EmbeddedFragment> embedded_catalog_fragments() { return kFragments; }\n")
  else()
    string(APPEND src "}  // namespace\n\n")
    string(APPEND src "std::span<const EmbeddedFragment> embedded_catalog_fragments() { return {}; }\n")
  endif()
  string(APPEND src "\n}  // namespace quendral\n")

  file(WRITE "${OUTPUT}.tmp" "${src}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(QUENDRAL_CATALOG_DIR ${CMAKE_CURRENT_LIST_DIR}/catalogs)
file(GLOB_RECURSE QUENDRAL_CATALOG_FRAGMENTS CONFIGURE_DEPENDS ${QUENDRAL_CATALOG_DIR}/*.json)
set(QUENDRAL_CATALOG_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_catalogs.cpp)
# The list of fragments as a file that changes only when the list does, so
# that removing a fragment regenerates the source too.
set(QUENDRAL_CATALOG_LIST ${CMAKE_CURRENT_BINARY_DIR}/generated/catalog_fragments.txt)
string(REPLACE ";" "\n" QUENDRAL_CATALOG_LIST_TEXT "${QUENDRAL_CATALOG_FRAGMENTS}")
file(CONFIGURE OUTPUT ${QUENDRAL_CATALOG_LIST} CONTENT "${QUENDRAL_CATALOG_LIST_TEXT}\n")
add_custom_command(
  OUTPUT ${QUENDRAL_CATALOG_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DCATALOG_DIR=${QUENDRAL_CATALOG_DIR} -DOUTPUT=${QUENDRAL_CATALOG_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${QUENDRAL_CATALOG_FRAGMENTS} ${QUENDRAL_CATALOG_LIST} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding message catalogs"
  VERBATIM)
target_sources(quendral_i18n PRIVATE ${QUENDRAL_CATALOG_SOURCE})

# The same catalogs merged and sorted per language (embedded_catalog_tables),
# written by a small program of the build's own; the keys of the first screen
# (first_screen_keys.txt) apart from the rest.
add_executable(quendral_catalog_tables ${CMAKE_CURRENT_LIST_DIR}/generator/catalog_tables.cpp)
target_link_libraries(quendral_catalog_tables PRIVATE nlohmann_json::nlohmann_json)
set(QUENDRAL_CATALOG_TABLES ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_catalog_tables.cpp)
add_custom_command(
  OUTPUT ${QUENDRAL_CATALOG_TABLES}
  COMMAND quendral_catalog_tables ${QUENDRAL_CATALOG_DIR} ${CMAKE_CURRENT_LIST_DIR}/first_screen_keys.txt
          ${QUENDRAL_CATALOG_TABLES}
  DEPENDS quendral_catalog_tables ${QUENDRAL_CATALOG_FRAGMENTS} ${QUENDRAL_CATALOG_LIST}
          ${CMAKE_CURRENT_LIST_DIR}/first_screen_keys.txt
  COMMENT "Sorting the message catalogs"
  VERBATIM)
target_sources(quendral_i18n PRIVATE ${QUENDRAL_CATALOG_TABLES})
