/*
 * Answers three questions about conversions: which operations a conversion kind offers, whether an
 * operation takes a given file, and what label it shows. An operation is a plain value that
 * carries its kind and parameters; the kind's list creates it, and the acceptance test and the
 * label each switch on it. Geodata and KiCad operations need a second choice, by their target.
 * Nothing is stored between calls, so they can come in any order.
 */
#include "core/fs/conversion_ops.h"

#include <array>


namespace quendral {
namespace {

// Indexed by the enumerator's value, so the names must stand in the order of ConversionOpKind:
// Resize has the value 11 and finds "resize" at index 11. A kind inserted in the enum needs its
// name at the same place here.
constexpr std::array<std::string_view, 22> kOpNames = {
    "frame", "waveform", "picture", "mp4",   "mp3",     "flac",  "audio", "clip",  "jpeg",  "png",         "webp",
    "resize", "no_location", "rotate", "map", "geodata", "model", "stl",   "3mf",   "board", "board_thumb", "kicad"};
// The length of this table also bounds the loop that builds the geodata menu, so a target without
// a name here would not be offered.
constexpr std::array<std::string_view, 7> kGeoNames = {"gpkg", "geojson", "shp", "kml", "gpx", "cog", "png"};
constexpr std::array<std::string_view, 4> kKicadNames = {"pdf", "svg", "bom", "gerber"};

Message geo_label(GeoTarget target) {
  switch (target) {
    case GeoTarget::Gpkg: return Message("geo.to.gpkg");
    case GeoTarget::Geojson: return Message("geo.to.geojson");
    case GeoTarget::Shp: return Message("geo.to.shp");
    case GeoTarget::Kml: return Message("geo.to.kml");
    case GeoTarget::Gpx: return Message("geo.to.gpx");
    case GeoTarget::Cog: return Message("geo.to.cog");
    case GeoTarget::Png: return Message("geo.to.png");
  }
  return Message("geo.to." + std::string(geo_target_name(target)));
}

Message kicad_label(KicadTarget target) {
  switch (target) {
    case KicadTarget::Pdf: return Message("kicad.to.pdf");
    case KicadTarget::Svg: return Message("kicad.to.svg");
    case KicadTarget::Bom: return Message("kicad.to.bom");
    case KicadTarget::Gerber: return Message("kicad.to.gerber");
  }
  return Message("kicad.to." + std::string(kicad_target_name(target)));
}

}  // namespace

// The three lookups do no range check: the value must be a declared enumerator.
std::string_view conversion_op_name(ConversionOpKind kind) { return kOpNames[static_cast<std::size_t>(kind)]; }
std::string_view geo_target_name(GeoTarget target) { return kGeoNames[static_cast<std::size_t>(target)]; }
std::string_view kicad_target_name(KicadTarget target) { return kKicadNames[static_cast<std::size_t>(target)]; }

std::vector<ConversionOp> conversion_ops_for_kind(std::uint8_t kind) {
  using K = ConversionOpKind;
  switch (kind) {
    case 0:
      return {ConversionOp::of(K::Mp4), ConversionOp::of(K::Mp3), ConversionOp::of(K::Flac),
              ConversionOp::of(K::Audio), ConversionOp::clip(0, 30)};
    case 1:
      // Rotations are clockwise, so 270 is the quarter turn to the left.
      return {ConversionOp::of(K::Jpeg),       ConversionOp::of(K::Png),   ConversionOp::of(K::Webp),
              ConversionOp::resize(1600),      ConversionOp::of(K::NoLocation), ConversionOp::rotate(90),
              ConversionOp::rotate(270),       ConversionOp::rotate(180)};
    case 2: {
      std::vector<ConversionOp> ops;
      // Turns each index back into its target, from 0 for Gpkg to 6 for Png, so the menu follows
      // the enum's order.
      for (std::size_t i = 0; i < kGeoNames.size(); ++i)
        ops.push_back(ConversionOp::geodata(static_cast<GeoTarget>(i)));
      return ops;
    }
    case 3:
      return {ConversionOp::of(K::Stl), ConversionOp::of(K::ThreeMf)};
    case 4: {
      std::vector<ConversionOp> ops;
      for (std::size_t i = 0; i < kKicadNames.size(); ++i)
        ops.push_back(ConversionOp::kicad(static_cast<KicadTarget>(i)));
      return ops;
    }
    default:
      // An unknown kind such as 5 gets no operations, which makes conversion_kind_accepts refuse
      // every file for it.
      return {};
  }
}

bool conversion_op_accepts(const ConversionOp& op, std::string_view path) {
  using K = ConversionOpKind;
  switch (op.kind) {
    case K::Frame: case K::Waveform: case K::Mp4: case K::Mp3: case K::Flac: case K::Audio: case K::Clip:
      return is_video_or_audio_extension(path);
    case K::Picture: case K::Jpeg: case K::Png: case K::Webp: case K::Resize: case K::NoLocation: case K::Rotate:
      return is_image_extension_for_actions(path);
    case K::Map:
      return is_vector_geodata(path) || is_geotiff(path);
    case K::Geodata:
      switch (op.geo_target) {
        // Gpkg is the one target here that takes both vector data and a GeoTIFF.
        case GeoTarget::Gpkg: return is_vector_geodata(path) || is_geotiff(path);
        case GeoTarget::Geojson: case GeoTarget::Shp: case GeoTarget::Kml: case GeoTarget::Gpx:
          return is_vector_geodata(path);
        case GeoTarget::Cog: case GeoTarget::Png:
          // A gpkg file is let in by its extension alone; whether it holds a raster is not looked
          // at here.
          return file_extension_lowercase(path) == "gpkg" || is_geotiff(path);
      }
      return false;
    case K::Model: case K::Stl: case K::ThreeMf:
      return is_scad_file(path);
    case K::Board: case K::BoardThumb:
      return is_kicad_file(path);
    case K::Kicad:
      return kicad_file_kind(op.kicad_target, path);
  }
  return false;
}

bool conversion_kind_accepts(std::uint8_t kind, std::string_view path) {
  // Stops at the first operation that takes the file: a GeoTIFF passes kind 2 at once, with Gpkg.
  for (const ConversionOp& op : conversion_ops_for_kind(kind))
    if (conversion_op_accepts(op, path)) return true;
  return false;
}

Message operation_label(const ConversionOp& op) {
  using K = ConversionOpKind;
  switch (op.kind) {
    case K::Mp4: return Message("media.op.mp4");
    case K::Mp3: return Message("media.op.mp3");
    case K::Flac: return Message("media.op.flac");
    case K::Audio: return Message("media.op.audio");
    case K::Clip: return Message("media.op.clip");
    case K::Jpeg: return Message("media.op.jpeg");
    case K::Png: return Message("media.op.png");
    case K::Webp: return Message("media.op.webp");
    case K::Resize: return Message("media.op.resize");
    case K::NoLocation: return Message("media.op.no_location");
    // The menu's three rotations share this key, so only the degrees tell their rows apart.
    case K::Rotate: return Message("media.op.rotate", {{"degrees", std::to_string(op.degrees)}});
    case K::Stl: return Message("scad.op.stl");
    case K::ThreeMf: return Message("scad.op.3mf");
    case K::Geodata: return geo_label(op.geo_target);
    case K::Kicad: return kicad_label(op.kicad_target);
    default:
      // The preview-only operations have no text of their own; their key
      // shows.
      return Message("media.op." + std::string(conversion_op_name(op.kind)));
  }
}

}  // namespace quendral
