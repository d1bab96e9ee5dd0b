/*
 * Checks the catalogue of conversions: which operations each menu kind offers, how they are
 * labelled, and which files they accept. The menu tests fix the order and starting numbers of the
 * rows. The acceptance tests then ask single operations about a path, and finally whole kinds,
 * which accept a file as soon as one of their operations does. Most paths are bare names with no
 * file behind them; GeoTIFF is the exception and needs real content on disk.
 */
#include "core/fs/conversion_ops.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// Renders the labels in the order the operations are returned, so comparing the lists checks both
// wording and order.
std::vector<std::string> labels_of(std::uint8_t kind) {
  std::vector<std::string> out;
  for (const ConversionOp& op : conversion_ops_for_kind(kind)) out.push_back(render(operation_label(op)));
  return out;
}

TEST(ConversionOps, EachActionOffersItsOperationsInMenuOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(labels_of(0), (V{"To MP4 (H.264 and AAC)", "To MP3", "To FLAC", "Its sound only, as it is", "A clip…"}));
  EXPECT_EQ(labels_of(1), (V{"To JPEG", "To PNG", "To WebP", "Smaller…", "Without its location and camera data",
                             "Turned 90° clockwise", "Turned 270° clockwise", "Turned 180° clockwise"}));
  EXPECT_EQ(labels_of(2), (V{"To GeoPackage", "To GeoJSON", "To a shapefile (zipped)", "To KML", "To GPX",
                             "To a cloud-optimised GeoTIFF", "To a PNG picture"}));
  EXPECT_EQ(labels_of(3), (V{"As STL", "As 3MF"}));
  EXPECT_EQ(labels_of(4), (V{"As PDF", "As SVG", "Bill of materials (CSV)", "Gerber and drill files (zipped)"}));
  // Kinds run from 0 to 4 here; a number past them gives an empty list, not an error.
  EXPECT_TRUE(conversion_ops_for_kind(5).empty());
}

// Rows are found by position, so these indexes depend on the order checked above: 3 is "Smaller…"
// and 5 to 7 are the turns, with 270 before 180.
TEST(ConversionOps, MenuRowsCarryTheirStartingNumbers) {
  const std::vector<ConversionOp> media = conversion_ops_for_kind(0);
  EXPECT_EQ(media.back(), ConversionOp::clip(0, 30));
  const std::vector<ConversionOp> pictures = conversion_ops_for_kind(1);
  EXPECT_EQ(pictures[3], ConversionOp::resize(1600));
  EXPECT_EQ(pictures[5], ConversionOp::rotate(90));
  EXPECT_EQ(pictures[6], ConversionOp::rotate(270));
  EXPECT_EQ(pictures[7], ConversionOp::rotate(180));
}

// These operations have no wording of their own, so rendering their label gives back the key.
TEST(ConversionOps, LabelsOfPreviewOperationsAreTheirKeys) {
  using K = ConversionOpKind;
  const std::pair<K, const char*> cases[] = {
      {K::Frame, "media.op.frame"}, {K::Waveform, "media.op.waveform"}, {K::Picture, "media.op.picture"},
      {K::Map, "media.op.map"},     {K::Model, "media.op.model"},       {K::Board, "media.op.board"},
      {K::BoardThumb, "media.op.board_thumb"}};
  for (const auto& [kind, key] : cases) EXPECT_EQ(render(operation_label(ConversionOp::of(kind))), key);
  // The numbers a row carries never show in its label.
  EXPECT_EQ(render(operation_label(ConversionOp::clip(75, 10))), "A clip…");
  EXPECT_EQ(render(operation_label(ConversionOp::resize(800))), "Smaller…");
  // A turn does show its number: the angle is filled into the text, even for 45, which no menu row
  // offers.
  EXPECT_EQ(render(operation_label(ConversionOp::rotate(45))), "Turned 45° clockwise");
}

// Gives each test a scratch folder, so that a GeoTIFF can be recognised by what is in the file.
class Accepts : public ::testing::Test {
 protected:
  // A minimal little-endian TIFF whose one directory holds a GeoTIFF tag.
  std::string geotiff() {
    const std::string path = (dir_ / "dem.tif").string();
    const unsigned char bytes[] = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0xAF, 0x87, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                   0,   0,   0,    0};
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is used.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return path;
  }
  testing::ScratchDir dir_;
};

// Each string is read by target position. For dem, "y....yy" means that GeoPackage,
// cloud-optimised GeoTIFF and PNG are accepted while the four targets between them are refused.
// "tracks.GPX" shows that the extension's case doesn't matter.
TEST_F(Accepts, GeodataTargetsByKindOfFile) {
  const std::string dem = geotiff();
  const struct {
    std::string path;
    const char* accepted;  // one letter per target: gpkg geojson shp kml gpx cog png
  } cases[] = {
      {"roads.gpkg", "yyyyyyy"},
      {dem, "y....yy"},
      {"zones.geojson", "yyyyy.."},
      {"tracks.GPX", "yyyyy.."},
      {(dir_ / "photo.tif").string(), "......."},  // missing, so no GeoTIFF
      {"roads.csv", "......."},
  };
  for (const auto& c : cases) {
    for (std::size_t t = 0; t < 7; ++t) {
      // The index is cast straight to GeoTarget, so the letters must follow the order of its
      // enumerators; reordering them means reordering every string.
      const ConversionOp op = ConversionOp::geodata(static_cast<GeoTarget>(t));
      EXPECT_EQ(conversion_op_accepts(op, c.path), c.accepted[t] == 'y') << c.path << " " << geo_target_name(op.geo_target);
    }
  }
  // The map preview takes raster and vector geodata alike, where most conversion targets are
  // narrower.
  EXPECT_TRUE(conversion_op_accepts(ConversionOp::of(ConversionOpKind::Map), dem));
  EXPECT_TRUE(conversion_op_accepts(ConversionOp::of(ConversionOpKind::Map), "a.kml"));
  EXPECT_FALSE(conversion_op_accepts(ConversionOp::of(ConversionOpKind::Map), "a.csv"));
  // A GeoTIFF is a picture too.
  EXPECT_TRUE(conversion_kind_accepts(1, dem));
}

// Each operation gets one name it takes and one it refuses. The refused name is often a near miss:
// part.stl is what a model is turned into, not made from, and ".scad" is only a leading dot and a
// word, with no name before the extension.
TEST(ConversionOpAccepts, EachFamilyByItsNameTest) {
  using K = ConversionOpKind;
  const struct {
    ConversionOp op;
    const char* yes;
    const char* no;
  } cases[] = {
      {ConversionOp::of(K::Frame), "a.mkv", "a.png"},
      {ConversionOp::of(K::Waveform), "a.wav", "a.txt"},
      {ConversionOp::of(K::Mp3), "song.FLAC", "song.txt"},
      {ConversionOp::clip(0, 30), "x.ts", "x.jpg"},
      {ConversionOp::of(K::Picture), "a.jpg", "a.mp4"},
      {ConversionOp::rotate(90), "a.HEIC", "a.mp4"},
      {ConversionOp::resize(1600), "a.nef", "a.svg"},
      {ConversionOp::of(K::Model), "part.SCAD", "part.stl"},
      {ConversionOp::of(K::Stl), "part.scad", ".scad"},
      {ConversionOp::of(K::ThreeMf), "part.scad", "part.3mf"},
      {ConversionOp::of(K::Board), "b.kicad_pcb", "b.pcb"},
      {ConversionOp::of(K::BoardThumb), "s.kicad_sch", "s.sch"},
      {ConversionOp::kicad(KicadTarget::Bom), "s.kicad_sch", "b.kicad_pcb"},
      {ConversionOp::kicad(KicadTarget::Gerber), "b.kicad_pcb", "s.kicad_sch"},
  };
  // None of these files exists, so the answers rest on the names alone.
  for (const auto& c : cases) {
    EXPECT_TRUE(conversion_op_accepts(c.op, c.yes)) << conversion_op_name(c.op.kind) << " " << c.yes;
    EXPECT_FALSE(conversion_op_accepts(c.op, c.no)) << conversion_op_name(c.op.kind) << " " << c.no;
  }
}

// The kinds are the same numbers the menus use. Kind 9 has no operations, so nothing can accept
// the file, even a name that kind 0 takes.
TEST(ConversionKindAccepts, AFileBelongsToAMenuWhenOneOperationTakesIt) {
  EXPECT_TRUE(conversion_kind_accepts(0, "CLIP.MP4"));
  EXPECT_FALSE(conversion_kind_accepts(0, "photo.jpg"));
  EXPECT_TRUE(conversion_kind_accepts(1, "photo.jpg"));
  EXPECT_TRUE(conversion_kind_accepts(2, "roads.geojson"));
  EXPECT_TRUE(conversion_kind_accepts(3, "part.scad"));
  EXPECT_TRUE(conversion_kind_accepts(4, "sheet.kicad_sch"));
  EXPECT_FALSE(conversion_kind_accepts(4, "notes.txt"));
  EXPECT_FALSE(conversion_kind_accepts(9, "CLIP.MP4"));
}

}  // namespace
}  // namespace quendral
