/*
 * Checks how a conversion names its result: the operation, the input's extension and sometimes its
 * audio codec decide the ending, and a number is added while the name is taken. Files, folders and
 * links are really created, because the answer depends on what is on disk.
 */
#include "core/data/conversion_output.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(GeoTargetFromName, OnlyTheExactNameIsATarget) {
  EXPECT_EQ(geo_target_from_name("geojson"), GeoTarget::Geojson);
  EXPECT_EQ(geo_target_from_name("png"), GeoTarget::Png);
  EXPECT_EQ(geo_target_from_name("GeoJSON"), std::nullopt);
  // This is the ending of a result, not the name of a target.
  EXPECT_EQ(geo_target_from_name("shp.zip"), std::nullopt);
  EXPECT_EQ(geo_target_from_name(""), std::nullopt);
}

TEST(ConversionOutputPath, NamesTheResultBesideItsInput) {
  using K = ConversionOpKind;
  struct Case {
    const char* input;
    ConversionOp op;
    // The codec of the sound in the input. It picks the container for extracted audio: vorbis goes
    // to ogg, aac to m4a, and another or unknown codec to mka.
    std::optional<std::string> codec;
    const char* name;
  };
  // An ending that is kept is lowercased, and a clip of a file without one becomes mkv. Pictures
  // that are not written back in their own format turn into jpg or png. A board gives a single
  // svg, a schematic a zip of them. Only the last extension is replaced, and the dot of ".profile"
  // starts a name, not an extension.
  const Case cases[] = {
      // The input is never the output, even with no "song 2.mp3" there.
      {"song.mp3", ConversionOp::of(K::Mp3), std::nullopt, "song 2.mp3"},
      {"video.MKV", ConversionOp::clip(0, 30), std::nullopt, "video.clip.mkv"},
      {"video", ConversionOp::clip(0, 30), std::nullopt, "video.clip.mkv"},
      {"name.webm", ConversionOp::of(K::Audio), "vorbis", "name.audio.ogg"},
      {"name.webm", ConversionOp::of(K::Audio), "pcm_s16le", "name.audio.mka"},
      {"name.webm", ConversionOp::of(K::Audio), std::nullopt, "name.audio.mka"},
      {"name.mp4", ConversionOp::of(K::Audio), "aac", "name.audio.m4a"},
      {"photo.HEIC", ConversionOp::resize(800), std::nullopt, "photo.resized.jpg"},
      {"scan.pnm", ConversionOp::resize(800), std::nullopt, "scan.resized.png"},
      {"pic.jpeg", ConversionOp::resize(800), std::nullopt, "pic.resized.jpeg"},
      {"pic.png", ConversionOp::of(K::NoLocation), std::nullopt, "pic.no-location.png"},
      {"pic.CR2", ConversionOp::rotate(90), std::nullopt, "pic.rotated.jpg"},
      {"board.kicad_pcb", ConversionOp::kicad(KicadTarget::Svg), std::nullopt, "board.svg"},
      {"sheet.kicad_sch", ConversionOp::kicad(KicadTarget::Svg), std::nullopt, "sheet.svg.zip"},
      {"board.kicad_pcb", ConversionOp::kicad(KicadTarget::Gerber), std::nullopt, "board.gerbers.zip"},
      {"sheet.kicad_sch", ConversionOp::kicad(KicadTarget::Bom), std::nullopt, "sheet.bom.csv"},
      {"roads.gpkg", ConversionOp::geodata(GeoTarget::Shp), std::nullopt, "roads.shp.zip"},
      {"dem.tif", ConversionOp::geodata(GeoTarget::Cog), std::nullopt, "dem.cog.tif"},
      {"cube.scad", ConversionOp::of(K::Stl), std::nullopt, "cube.stl"},
      {".profile", ConversionOp::of(K::Png), std::nullopt, ".profile.png"},
      {"a.tar.gz", ConversionOp::of(K::Mp4), std::nullopt, "a.tar.mp4"},
  };
  testing::ScratchDir scratch;
  for (const Case& c : cases) {
    const fs::path input = scratch.path() / c.input;
    std::ofstream(input) << "x";
    EXPECT_EQ(conversion_output_path(input, c.op, c.codec), scratch.path() / c.name) << c.input;
    // Leaves the folder empty, so that no input takes a name a later case expects to be free.
    fs::remove(input);
  }
}

TEST(ConversionOutputPath, EveryNameThatIsThereIsTakenLinksIncluded) {
  testing::ScratchDir scratch;
  const fs::path dir = scratch.path();
  std::ofstream(dir / "movie.mkv") << "x";
  const ConversionOp mp4 = ConversionOp::of(ConversionOpKind::Mp4);
  // A dangling link: writing through it would make a file elsewhere.
  fs::create_symlink(dir / "gone" / "where.mp4", dir / "movie.mp4");
  // A check that follows links would find nothing behind this one and call the name free.
  // Numbering starts at 2.
  EXPECT_EQ(conversion_output_path(dir / "movie.mkv", mp4, std::nullopt), dir / "movie 2.mp4");
  fs::create_directory(dir / "movie 2.mp4");
  fs::create_symlink(dir / "movie.mkv", dir / "movie 3.mp4");
  // Number 2 is a folder, and number 3 links back to the input, so writing there would destroy the
  // source. The first free name is 4.
  EXPECT_EQ(conversion_output_path(dir / "movie.mkv", mp4, std::nullopt), dir / "movie 4.mp4");
  // A name with no folder stays in the current one.
  EXPECT_EQ(conversion_output_path("clip.webm", mp4, std::nullopt), fs::path("./clip.mp4"));
}

}  // namespace
}  // namespace quendral
