# The chess set: twelve SVG documents drawn for the program, embedded as
# text for the terminals that show pictures, and the atlas of 64 × 64
# rasters the block mosaics sample, made from them at build time with
# librsvg (piece_atlas_maker.c). The program itself never loads librsvg for
# the atlas. Without librsvg's headers the atlas is empty and the boards
# draw one figurine a square.
set(QUENDRAL_CHESS_PIECES wK wQ wR wB wN wP bK bQ bR bB bN bP)
set(QUENDRAL_PIECES_DIR ${CMAKE_CURRENT_LIST_DIR}/chess-pieces)
set(QUENDRAL_PIECES_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUENDRAL_PIECES_OUT})

set(documents)
set(svg_text "")
foreach(piece ${QUENDRAL_CHESS_PIECES})
  list(APPEND documents ${QUENDRAL_PIECES_DIR}/${piece}.svg)
  file(READ ${QUENDRAL_PIECES_DIR}/${piece}.svg text)
  string(APPEND svg_text "R\"svg(${text})svg\",\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${documents})
file(CONFIGURE OUTPUT ${QUENDRAL_PIECES_OUT}/chess_piece_svgs.inc CONTENT "${svg_text}")

set(QUENDRAL_CHESS_ATLAS ${QUENDRAL_PIECES_OUT}/chess_atlas_rasters.inc)
pkg_check_modules(QUENDRAL_RSVG QUIET librsvg-2.0 cairo)
if(QUENDRAL_RSVG_FOUND)
  add_executable(quendral_piece_atlas_maker ${CMAKE_CURRENT_LIST_DIR}/piece_atlas_maker.c)
  target_include_directories(quendral_piece_atlas_maker PRIVATE ${QUENDRAL_RSVG_INCLUDE_DIRS})
  target_link_libraries(quendral_piece_atlas_maker PRIVATE ${QUENDRAL_RSVG_LINK_LIBRARIES} m)
  add_custom_command(
    OUTPUT ${QUENDRAL_CHESS_ATLAS}
    # librsvg's caches outlive the run; they are not the maker's leaks.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:quendral_piece_atlas_maker> ${QUENDRAL_CHESS_ATLAS} ${documents}
    DEPENDS quendral_piece_atlas_maker ${documents}
    COMMENT "Making the chess pieces' raster atlas"
    VERBATIM)
else()
  message(WARNING "librsvg2-dev not found: the chess pieces are drawn as figurines, not block mosaics")
  file(CONFIGURE OUTPUT ${QUENDRAL_CHESS_ATLAS} CONTENT "0,0,0,0,0,0,0,0,\n")
endif()
add_custom_target(quendral_chess_atlas DEPENDS ${QUENDRAL_CHESS_ATLAS})
add_dependencies(quendral_pictures quendral_chess_atlas)
target_include_directories(quendral_pictures PRIVATE ${QUENDRAL_PIECES_OUT})
