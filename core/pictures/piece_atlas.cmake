# The piece sets of the board views: SVG documents drawn for the program
# (chess-pieces/, game-pieces/), embedded as text for the terminals that show
# pictures, and the atlases of 64 × 64 rasters the block mosaics sample,
# made from them at build time with librsvg (piece_atlas_maker.c). The
# program itself never loads librsvg for the atlases. Without librsvg's
# headers the atlases are empty and the boards draw one figurine a square.
set(QUENDRAL_PIECES_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUENDRAL_PIECES_OUT})
pkg_check_modules(QUENDRAL_RSVG QUIET librsvg-2.0 cairo)
if(QUENDRAL_RSVG_FOUND)
  add_executable(quendral_piece_atlas_maker ${CMAKE_CURRENT_LIST_DIR}/piece_atlas_maker.c)
  target_include_directories(quendral_piece_atlas_maker PRIVATE ${QUENDRAL_RSVG_INCLUDE_DIRS})
  target_link_libraries(quendral_piece_atlas_maker PRIVATE ${QUENDRAL_RSVG_LINK_LIBRARIES} m)
else()
  message(WARNING "librsvg2-dev not found: the chess and draughts pieces are drawn as figurines, not block mosaics")
endif()

# The documents of `folder` named by `pieces`, in that order, as raw string
# literals in `<set>_piece_svgs.inc`.
function(quendral_piece_documents set folder)
  set(documents)
  set(svg_text "")
  foreach(piece ${ARGN})
    set(path ${CMAKE_CURRENT_LIST_DIR}/${folder}/${piece}.svg)
    list(APPEND documents ${path})
    file(READ ${path} text)
    string(APPEND svg_text "R\"svg(${text})svg\",\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${documents})
  file(CONFIGURE OUTPUT ${QUENDRAL_PIECES_OUT}/${set}_piece_svgs.inc CONTENT "${svg_text}")
  set(${set}_documents ${documents} PARENT_SCOPE)
endfunction()

# The raster atlas `<set>_atlas_rasters.inc` of the documents, one raster
# each in their order.
function(quendral_piece_atlas set)
  set(atlas ${QUENDRAL_PIECES_OUT}/${set}_atlas_rasters.inc)
  if(QUENDRAL_RSVG_FOUND)
    add_custom_command(
      OUTPUT ${atlas}
      # librsvg's caches outlive the run; they are not the maker's leaks.
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:quendral_piece_atlas_maker> ${atlas} ${ARGN}
      DEPENDS quendral_piece_atlas_maker ${ARGN}
      COMMENT "Making the ${set} pieces' raster atlas"
      VERBATIM)
  else()
    file(CONFIGURE OUTPUT ${atlas} CONTENT "0,0,0,0,0,0,0,0,\n")
  endif()
  add_custom_target(quendral_${set}_atlas DEPENDS ${atlas})
  add_dependencies(quendral_pictures quendral_${set}_atlas)
endfunction()

quendral_piece_documents(chess chess-pieces wK wQ wR wB wN wP bK bQ bR bB bN bP)
quendral_piece_atlas(chess ${chess_documents})
# Draughts in the order of the atlas letters "MKmk".
quendral_piece_documents(draughts game-pieces draughts-wm draughts-wk draughts-bm draughts-bk)
quendral_piece_atlas(draughts ${draughts_documents})
# Go, shogi and xiangqi are drawn as shapes at the mosaic levels: their
# documents serve the pictures level only.
quendral_piece_documents(go game-pieces go-black go-white)
quendral_piece_documents(shogi game-pieces
  shogi-rook shogi-dragon shogi-bishop shogi-horse shogi-gold shogi-silver shogi-promoted-silver
  shogi-knight shogi-promoted-knight shogi-lance shogi-promoted-lance shogi-pawn shogi-tokin shogi-king)
quendral_piece_documents(xiangqi game-pieces
  xiangqi-red-general xiangqi-red-advisor xiangqi-red-elephant xiangqi-red-horse xiangqi-red-chariot
  xiangqi-red-cannon xiangqi-red-soldier xiangqi-black-general xiangqi-black-advisor
  xiangqi-black-elephant xiangqi-black-horse xiangqi-black-chariot xiangqi-black-cannon
  xiangqi-black-soldier)
target_include_directories(quendral_pictures PRIVATE ${QUENDRAL_PIECES_OUT})
