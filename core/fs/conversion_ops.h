#pragma once
// The conversions of one file that the media, picture, geodata, 3D-model
// and KiCad actions offer, which files each takes, and their labels.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/fs/file_kinds.h"

namespace quendral {

// In this fixed order. Frame, waveform, picture, map, model, board and
// board_thumb serve previews and are offered by no conversion action.
enum class ConversionOpKind : std::uint8_t {
  Frame,
  Waveform,
  Picture,
  Mp4,
  Mp3,
  Flac,
  Audio,
  Clip,
  Jpeg,
  Png,
  Webp,
  Resize,
  NoLocation,
  Rotate,
  Map,
  Geodata,
  Model,
  Stl,
  ThreeMf,
  Board,
  BoardThumb,
  Kicad,
};

// The geodata conversion targets, in menu order.
enum class GeoTarget : std::uint8_t { Gpkg, Geojson, Shp, Kml, Gpx, Cog, Png };

// One conversion of one file. Only the fields of its kind mean anything.
struct ConversionOp {
  ConversionOpKind kind = ConversionOpKind::Frame;
  std::uint64_t clip_start = 0;   // Clip: seconds from the start
  std::uint64_t clip_length = 0;  // Clip: seconds
  std::uint32_t longest_side = 0;  // Resize: pixels
  std::uint16_t degrees = 0;       // Rotate: clockwise
  GeoTarget geo_target = GeoTarget::Gpkg;
  KicadTarget kicad_target = KicadTarget::Pdf;

  static ConversionOp of(ConversionOpKind kind) { return ConversionOp{.kind = kind}; }
  static ConversionOp clip(std::uint64_t start, std::uint64_t length) {
    return ConversionOp{.kind = ConversionOpKind::Clip, .clip_start = start, .clip_length = length};
  }
  static ConversionOp resize(std::uint32_t longest_side) {
    return ConversionOp{.kind = ConversionOpKind::Resize, .longest_side = longest_side};
  }
  static ConversionOp rotate(std::uint16_t degrees) {
    return ConversionOp{.kind = ConversionOpKind::Rotate, .degrees = degrees};
  }
  static ConversionOp geodata(GeoTarget target) {
    return ConversionOp{.kind = ConversionOpKind::Geodata, .geo_target = target};
  }
  static ConversionOp kicad(KicadTarget target) {
    return ConversionOp{.kind = ConversionOpKind::Kicad, .kicad_target = target};
  }
  bool operator==(const ConversionOp&) const = default;
};

// "frame", ..., "no_location", ..., "3mf", "board_thumb", "kicad".
std::string_view conversion_op_name(ConversionOpKind kind);
// "gpkg", "geojson", "shp", "kml", "gpx", "cog", "png".
std::string_view geo_target_name(GeoTarget target);
// "pdf", "svg", "bom", "gerber".
std::string_view kicad_target_name(KicadTarget target);

// The conversion kinds the media starter passes: 0 convert_media,
// 1 edit_pictures, 2 convert_geodata, 3 export_model, 4 export_kicad.
inline constexpr std::uint8_t kConversionKindCount = 5;

// The operations a conversion kind offers, in menu order; empty for a kind
// that does not exist. The clip (0 s, 30 s) and resize (1600) numbers are
// only what the menu rows carry; the prompts that follow ask for real ones.
std::vector<ConversionOp> conversion_ops_for_kind(std::uint8_t kind);

// Whether the operation takes the file (by its name; a .tif or .tiff is
// looked into to tell a GeoTIFF from a picture).
bool conversion_op_accepts(const ConversionOp& op, std::string_view path);

// Whether at least one operation of the kind takes the file.
bool conversion_kind_accepts(std::uint8_t kind, std::string_view path);

// The operation's label. Clip and resize show no numbers; a rotation shows
// its degrees.
Message operation_label(const ConversionOp& op);

}  // namespace quendral
