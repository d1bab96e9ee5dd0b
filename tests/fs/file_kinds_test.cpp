/*
 * Checks the functions that sort files into kinds, nearly all of them by name alone. is_geotiff
 * also looks inside the file, so its tests write small TIFF files built by the tiff helper into a
 * scratch folder. has_geotiff_tag is then called on such bytes directly, with offsets and counts
 * that a file could get wrong.
 */
#include "core/fs/file_kinds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(FileExtension, LastComponentAfterItsLastDot) {
  const std::pair<std::string, const char*> cases[] = {
      {"archive.tar.gz", "gz"},
      {"/data/roads.GeoJSON", "geojson"},
      {"a.b.c", "c"},
      {"NAME.GPKG", "gpkg"},
      {"/path/to/dir.d/", "d"},            // trailing separators do not count
      {"/path/to/dir.d/.", "d"},           // nor "." components
      {"dir.d/README", ""},                // a dot in a folder name is not the file's
      {".bashrc", ""},                     // a leading dot starts no extension
      {"/home/u/.mp4", ""},
      {"file.", ""},
      {"..", ""},
      {"x.y/..", ""},
      {".", ""},
      {"/", ""},
      {"", ""},
      {"\xC3\x84.TIF", "tif"},             // only ASCII letters are lowered
      {"photo.JP\xC3\x89G", "jp\xC3\x89g"},
      {"bad.\xFF\xFE", ""},                // not UTF-8: no extension
      {"bad\xFF.png", "png"},              // the rest of the name may be anything
  };
  // Paths are std::string while the expected extension is plain text, and the path is printed on
  // failure to tell the rows apart.
  for (const auto& [path, ext] : cases) EXPECT_EQ(file_extension_lowercase(path), ext) << path;
}

// Unlike the extension, which is dropped when it is not UTF-8, the name is kept and each bad byte
// becomes U+FFFD, written EF BF BD.
TEST(FileExtension, FileNameTextReplacesBadBytes) {
  EXPECT_EQ(file_name_text("/a/b/notes.txt"), "notes.txt");
  EXPECT_EQ(file_name_text("/a/b/.."), "");
  EXPECT_EQ(file_name_text("x\xFFy"), "x\xEF\xBF\xBDy");
}

struct KindCase {
  const char* path;
  bool expected;
};

// Takes the name test as a function pointer so that one loop serves them all; what tells which one
// failed.
void expect_all(bool (*test)(std::string_view), std::initializer_list<KindCase> cases, const char* what) {
  for (const KindCase& c : cases) EXPECT_EQ(test(c.path), c.expected) << what << ": " << c.path;
}

TEST(FileKinds, NameTests) {
  expect_all(is_video_or_audio_extension,
             {{"CLIP.MP4", true}, {"song.FLAC", true}, {"x.ts", true}, {"a.opus", true}, {"a.ogv", true},
              {"archive.tar.gz", false}, {".mp4", false}, {"mp4", false}, {"x.jpg", false}},
             "video or audio");
  expect_all(is_image_extension_for_actions,
             {{"IMG_0001.JPG", true}, {"raw.CR3", true}, {"p.heic", true}, {"p.wbmp", true}, {"a.svg", false},
              {"a.mp4", false}, {".png", false}},
             "picture");
  // A .txt or .asc may follow a list name such as B3SUMS, but not a checksum extension: b3sums.txt
  // counts, x.b3.txt does not.
  expect_all(is_checksum_list,
             {{"B3SUMS", true}, {"b3sums.txt", true}, {"SHA256SUMS.asc", true}, {"disk.B3", true},
              {"sha256sums.txt", true}, {"image.iso.sha512", true}, {"/dl/SHA512SUMS", true},
              {"sums.sha1", false}, {"MD5SUMS", false}, {"x.b3.txt", false}, {"/dl/B3SUMS/..", false}},
             "checksum list");
  // The double extension matters here: .drawio.png and .drawio.svg count, while a bare .png or a
  // .drawio.jpg does not.
  expect_all(is_drawio_file,
             {{"plan.drawio.png", true}, {"x.DIO", true}, {"a.drawio", true}, {"a.Drawio.SVG", true},
              {"plan.png", false}, {"drawio", false}, {"a.drawio.jpg", false}},
             "draw.io");
  expect_all(is_asciidoc_file, {{"notes.adoc", true}, {"BOOK.AsciiDoc", true}, {".adoc", false}, {"x.ad", false}},
             "asciidoc");
  expect_all(is_kicad_file,
             {{"board.kicad_pcb", true}, {"sheet.KICAD_SCH", true}, {"x.kicad_pro", false}, {"x.kicad", false}},
             "kicad");
  expect_all(is_vector_geodata,
             {{"roads.gpkg", true}, {"tracks.GPX", true}, {"parcels.shp", true}, {"zones.geojson", true},
              {"places.kml", true}, {"roads.json", false}, {"roads.kmz", false}, {"roads.gml", false}},
             "vector geodata");
}

// A board is a .kicad_pcb and a sheet a .kicad_sch. Pdf and Svg accept both, Bom needs a sheet and
// Gerber needs a board.
TEST(FileKinds, KicadTargetsTakeTheirKindOfDesign) {
  const struct {
    KicadTarget target;
    bool board;
    bool sheet;
  } cases[] = {
      {KicadTarget::Pdf, true, true},
      {KicadTarget::Svg, true, true},
      {KicadTarget::Bom, false, true},
      {KicadTarget::Gerber, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kicad_file_kind(c.target, "board.kicad_pcb"), c.board) << static_cast<int>(c.target);
    EXPECT_EQ(kicad_file_kind(c.target, "sheet.kicad_sch"), c.sheet) << static_cast<int>(c.target);
    EXPECT_FALSE(kicad_file_kind(c.target, "notes.txt"));
  }
}

// A file listed under several kinds gets the first one in order that previews, so these rows pin
// the order as well as the lists. An extension found only under skipped kinds gives nullopt.
TEST(FileKinds, PreviewToolKindSkipsTheKindsThatDoNotPreview) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"slides.xps", "postscript"},   // before "other", which lists xps too
      {"x.pdf", std::nullopt},        // ocr is skipped
      {"notes.adoc", std::nullopt},   // asciidoc is skipped
      {"plan.drawio", std::nullopt},
      {"game.pgn", std::nullopt},
      {"song.mp3", std::nullopt},     // only transcripts lists it
      {"mail.pst", std::nullopt},     // only other lists it
      {"film.AVI", "video"},          // video comes before transcripts
      {"paper.tex", "latex"},
      {"letter.docx", std::nullopt},
      {"letter.DOC", "office"},
      {"sheet.kicad_sch", "kicad"},
      {"raw.nef", "pictures"},
      {"roads.geojson", "maps"},
      {"part.scad", "models"},
      {"book.azw3", "ebooks"},
      {"flow.puml", "diagrams"},
      {"README", std::nullopt},
      {".tex", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(preview_tool_kind_of(path), kind) << path;
}

// TIFF headers with one image directory right after them at offset 8.
std::vector<unsigned char> tiff(bool big_endian, std::vector<std::uint16_t> tags, std::uint32_t dir_offset = 8) {
  std::vector<unsigned char> b;
  auto u16 = [&](std::uint16_t v) {
    if (big_endian) b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    else b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    if (big_endian) { u16(static_cast<std::uint16_t>(v >> 16)); u16(static_cast<std::uint16_t>(v)); }
    else { u16(static_cast<std::uint16_t>(v)); u16(static_cast<std::uint16_t>(v >> 16)); }
  };
  if (big_endian) b.insert(b.end(), {'M', 'M', 0x00, 0x2A});
  else b.insert(b.end(), {'I', 'I', 0x2A, 0x00});
  u32(dir_offset);
  // Fills the space between header and directory with zeros; at offset 8 there is none to fill.
  b.resize(dir_offset, 0);
  u16(static_cast<std::uint16_t>(tags.size()));
  for (std::uint16_t tag : tags) {
    u16(tag);
    u16(3);   // type SHORT
    u32(1);   // count
    u32(0);   // value
  }
  u32(0);     // no next directory
  return b;
}

// Each test gets a fresh fixture, so files written by one test are not seen by another.
class GeoTiff : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so all the bytes are in
    // the file before the caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  testing::ScratchDir dir_;
};

// Any one of the tags 34735, 33550, 33922 and 34264 is enough, in either byte order and at any
// place in the directory.
TEST_F(GeoTiff, RecognisedByATagInTheFirstDirectory) {
  EXPECT_TRUE(is_geotiff(write("le.tif", tiff(false, {256, 257, 34735}))));
  EXPECT_TRUE(is_geotiff(write("be.TIFF", tiff(true, {256, 33550}))));
  EXPECT_TRUE(is_geotiff(write("tie.tif", tiff(false, {33922}))));
  EXPECT_TRUE(is_geotiff(write("matrix.tif", tiff(true, {34264}))));
  // This directory ends at 60,018 bytes, still inside the first 64 KiB (65,536).
  EXPECT_TRUE(is_geotiff(write("far.tif", tiff(false, {34735}, 60'000))));
}

TEST_F(GeoTiff, AnythingElseIsNot) {
  // The same bytes pass as a .tif above, so the .png case fails by its name alone.
  const std::vector<unsigned char> geo = tiff(false, {34735});
  EXPECT_FALSE(is_geotiff(write("photo.tif", tiff(false, {256, 257, 258}))));
  EXPECT_FALSE(is_geotiff(write("geo.png", geo)));   // only .tif and .tiff are looked into
  EXPECT_FALSE(is_geotiff(write("scan.tif", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0})));
  std::vector<unsigned char> big = geo;
  // Byte 2 is the low byte of the little-endian magic number, which goes from 42 to 43.
  big[2] = 43;  // BigTIFF
  EXPECT_FALSE(is_geotiff(write("big.tif", big)));
  EXPECT_FALSE(is_geotiff(write("short.tif", {'I', 'I', 0x2A})));
  // The byte order and magic number are right, but the directory offset has only two of its four
  // bytes.
  EXPECT_FALSE(is_geotiff(write("header.tif", {'I', 'I', 0x2A, 0x00, 8, 0})));
  // The directory lies past the first 64 KiB: not seen.
  EXPECT_FALSE(is_geotiff(write("beyond.tif", tiff(false, {34735}, 70'000))));
  // The count promises more entries than were written; the tag is past the end.
  std::vector<unsigned char> cut = tiff(false, {256, 34735});
  // Keeps the header, the count, the first entry and one byte of the second, 23 bytes in all, so
  // tag 34735 is only half there.
  cut.resize(8 + 2 + 12 + 1);
  EXPECT_FALSE(is_geotiff(write("cut.tif", cut)));
  EXPECT_FALSE(is_geotiff((dir_ / "missing.tif").string()));
  // A folder may carry a .tif name too, and has no bytes to read.
  std::filesystem::create_directory(dir_ / "folder.tif");
  EXPECT_FALSE(is_geotiff((dir_ / "folder.tif").string()));
}

TEST_F(GeoTiff, APipeWithATiffNameDoesNotHang) {
  const std::string path = (dir_ / "pipe.tif").string();
  // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so a
  // plain open would stall the whole test run.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(is_geotiff(path));
}

// The arguments are the bytes, whether they are big-endian, the directory's offset and its entry
// count. The wanted tag is the second entry, so a count of 2 reaches it and a count of 1 stops
// before it.
TEST(GeoTiffTag, EntriesPastTheBytesAreSkipped) {
  const std::vector<unsigned char> bytes = tiff(false, {256, 34735});
  EXPECT_TRUE(has_geotiff_tag(bytes, false, 8, 2));
  EXPECT_FALSE(has_geotiff_tag(bytes, false, 8, 1));
  // Tag 34735 is 0x87AF, stored as AF 87; read big-endian it becomes 0xAF87, or 44935, which is no
  // match.
  EXPECT_FALSE(has_geotiff_tag(bytes, true, 8, 2));   // read in the wrong order
  // A count larger than the bytes hold still finds the tags that are there.
  EXPECT_TRUE(has_geotiff_tag(bytes, false, 8, 60'000));
  // An offset near the top of the 32-bit range lies far past the end. The third entry starts 26
  // bytes further on, which in 32-bit sums would wrap round to byte 10.
  EXPECT_FALSE(has_geotiff_tag(bytes, false, 0xFFFF'FFF0u, 3));
}

}  // namespace
}  // namespace quendral
