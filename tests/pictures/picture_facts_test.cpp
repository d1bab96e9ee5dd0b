/*
 * Checks the facts read from picture headers, from bytes built in memory to the rendered rows. The
 * fixture saves the bytes under a chosen name, since both name and content matter, and returns the
 * rows as text that can be compared whole. Most samples stop after the header, so they also show
 * that the facts do not need the pixels. TIFF chains, turned pictures and layer counts get the
 * closest look, and the last test judges names without any file.
 */
#include "core/pictures/picture_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/render.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::be;
using testing::classic_tiff;
using testing::le;
using testing::bmhd;
using testing::iff_chunk;
using testing::iff_form;
using testing::pcx_file;
using testing::psd_file;
using namespace std::string_literals;

// A BigTIFF whose directories follow one another; `next_of_last` closes the
// chain (0) or sends it back.
std::string big_tiff(int directories, std::uint64_t next_of_last = 0) {
  std::string b = "II" + le(43, 2) + le(8, 2) + le(0, 2) + le(16, 8);
  // A directory takes 8 bytes for its entry count, two entries of 20 and 8 for the next offset, 56
  // in all. The header is 16 bytes long, so three directories start at 16, 72 and 128.
  const std::uint64_t size = 8 + 2 * 20 + 8;
  for (int d = 0; d < directories; ++d) {
    const std::uint64_t next = d + 1 < directories ? 16 + (d + 1) * size : next_of_last;
    b += le(2, 8);
    b += le(256, 2) + le(4, 2) + le(1, 8) + le(640, 8);  // width
    b += le(257, 2) + le(4, 2) + le(1, 8) + le(480, 8);  // height
    b += le(next, 8);
  }
  return b;
}

// Bits written from the lowest of each byte up, as a JPEG XL code stream
// holds them.
class BitWriter {
 public:
  // Appends the lowest count bits of value, lowest first, and returns the writer so that calls can
  // be chained. Writing a 0 bit and then a 1 bit leaves the byte 0x02.
  BitWriter& put(std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++at_) {
      // A new byte starts whenever the position is a multiple of 8, so back() below always has a
      // byte to work on, and unused high bits of the last one stay 0.
      if (at_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (at_ % 8)));
    }
    return *this;
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  // Counts the bits written so far, not bytes.
  unsigned at_ = 0;
};

// A JPEG XL code stream head of `width` × `height` stored pixels (each below
// 513) with the orientation given.
std::string jpeg_xl(unsigned width, unsigned height, unsigned orientation) {
  BitWriter w;
  // Height comes before width, and both are stored less one in 9 bits, which gives the range 1 to
  // 512. A height of 50 is written as 49.
  w.put(0, 1).put(0, 2).put(height - 1, 9).put(0, 3).put(0, 2).put(width - 1, 9);  // size
  // The orientation, 1 to 8, is stored less one in 3 bits.
  w.put(0, 1).put(1, 1).put(orientation - 1, 3).put(0, 3);  // not all default; orientation; no extras
  w.put(0, 1).put(0, 2).put(1, 1).put(0, 2);                // 8 bits, no extra channels
  w.put(1, 1).put(1, 1);                                    // XYB, default colour encoding
  // The fields above take 42 bits. With these 16 zero bits the stream has 58, which fill 8 bytes.
  w.put(0, 16);
  return "\xff\x0a"s + w.bytes();
}

class PictureFactsTest : public ::testing::Test {
 protected:
  // The facts of `bytes` saved as `name`, one "label: value" a line.
  std::string facts(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    testing::write_file(path, bytes);
    const std::optional<std::vector<FactRow>> rows = picture_facts(path);
    // A picture without facts gives "(none)", which keeps it apart from one whose list of rows is
    // empty.
    if (!rows) return "(none)";
    std::string out;
    for (const FactRow& row : *rows) out += render(row.label) + ": " + render(row.value) + "\n";
    return out;
  }
  testing::ScratchDir dir;
};

TEST_F(PictureFactsTest, PagesOfATiffFollowTheChainOfDirectories) {
  // The sample has no colour entries, so grey with 8 bits is what remains when a TIFF says nothing
  // about its colours.
  EXPECT_EQ(facts("three.tif", big_tiff(3)),
            "Format: TIFF\nSize in pixels: 640 × 480\nColours: grey, 8 bits per channel\nPages: 3\n");
  // A directory that points back to itself is one page, no Pages line; a
  // chain that comes back to its start ends there.
  EXPECT_EQ(facts("self.tiff", classic_tiff(1, 8)).find("Pages"), std::string::npos);
  // The directories lie at 8 and 62, and the second points back to 8. Both are counted once, and
  // the walk must stop there and not go round forever.
  EXPECT_NE(facts("loop.tiff", classic_tiff(2, 8)).find("Pages: 2\n"), std::string::npos);
  EXPECT_EQ(facts("two.tif", classic_tiff(2)),
            "Format: TIFF\nSize in pixels: 320 × 200\nColours: RGB, 8 bits per channel\nPages: 2\n");
  // The next offset lies far beyond the end of the file, so the chain ends after the one page that
  // can be read.
  EXPECT_EQ(facts("out.tif", classic_tiff(1, 1u << 30)).find("Pages"), std::string::npos);
}

TEST_F(PictureFactsTest, HeadersTellSizeColoursAndLayers) {
  // Orientation 6 is a quarter turn, so 100 × 50 is reported as 50 × 100. Palette sizes follow
  // from the bit planes and not from the entries stored: four planes of one bit give 16 colours,
  // and five.lbm says 32 although its colour map holds two. The same five planes without a colour
  // map count as grey. In the PGM the largest value, 65535, gives 16 bits, and the Radiance size
  // line puts the height first.
  const struct {
    std::string name;
    std::string bytes;
    std::string facts;
  } cases[] = {
      {"turned.jxl", jpeg_xl(100, 50, 6), "Format: JPEG XL\nSize in pixels: 50 × 100\nColours: RGB, 8 bits per channel\n"},
      {"upright.jxl", jpeg_xl(100, 50, 1), "Format: JPEG XL\nSize in pixels: 100 × 50\nColours: RGB, 8 bits per channel\n"},
      {"planes.pcx", pcx_file(320, 200, 1, 4, 40, ""),
       "Format: PCX\nSize in pixels: 320 × 200\nColours: 16 colours from a palette\n"},
      {"vga.pcx", pcx_file(320, 200, 8, 1, 320, ""),
       "Format: PCX\nSize in pixels: 320 × 200\nColours: 256 colours from a palette\n"},
      {"bw.pcx", pcx_file(8, 8, 1, 1, 1, ""), "Format: PCX\nSize in pixels: 8 × 8\nColours: black and white\n"},
      {"ham.iff", iff_form("ILBM", bmhd(320, 200, 6) + iff_chunk("CAMG", be(0x800, 4))),
       "Format: Amiga IFF ILBM\nSize in pixels: 320 × 200\nColours: HAM6\n"},
      {"five.lbm", iff_form("ILBM", bmhd(4, 2, 5) + iff_chunk("CMAP", std::string(6, '\x10'))),
       "Format: Amiga IFF ILBM\nSize in pixels: 4 × 2\nColours: 32 colours from a palette\n"},
      {"grey.lbm", iff_form("ILBM", bmhd(4, 2, 5)),
       "Format: Amiga IFF ILBM\nSize in pixels: 4 × 2\nColours: grey, 5 bits per channel\n"},
      {"chunky.lbm", iff_form("PBM ", bmhd(4, 2, 6) + iff_chunk("CAMG", be(0x80, 4)) + iff_chunk("CMAP", "\x10\x10\x10")),
       "Format: Amiga IFF PBM (Deluxe Paint)\nSize in pixels: 4 × 2\nColours: Extra Half-Brite, 64 colours from a palette\n"},
      {"flat.psd", psd_file(3, 30, 20, 8, 3, 0, ""),
       "Format: Photoshop\nSize in pixels: 30 × 20\nColours: RGB, 8 bits per channel\nLayers: 0\n"},
      {"icons.xpm", "/* XPM */ {\"16 8 1 1\", \"a c red\"}",
       "Format: X PixMap (XPM)\nSize in pixels: 16 × 8\nColours: 1 colour from a palette\n"},
      {"b.xbm", "#define b_width 9\n#define b_height 3\n",
       "Format: X BitMap (XBM)\nSize in pixels: 9 × 3\nColours: black and white\n"},
      {"a.qoi", "qoif" + be(7, 4) + be(5, 4) + "\x04\x00"s, "Format: QOI\nSize in pixels: 7 × 5\nColours: RGBA, 8 bits per channel\n"},
      {"a.ff", "farbfeld" + be(3, 4) + be(2, 4), "Format: farbfeld\nSize in pixels: 3 × 2\nColours: RGBA, 16 bits per channel\n"},
      {"a.pgm", "P5\n# made by hand\n12 7\n65535\n", "Format: Netpbm\nSize in pixels: 12 × 7\nColours: grey, 16 bits per channel\n"},
      {"a.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 6 +X 9\n", "Format: Radiance HDR\nSize in pixels: 9 × 6\nColours: RGB, 32 bits per channel\n"},
      // The name promises what the content does not hold: no facts.
      {"png.psd", "\x89PNG\r\n\x1a\n"s + std::string(40, '\0'), "(none)"},
      {"qoi.png", "qoif" + be(7, 4) + be(5, 4) + "\x04\x00"s, "(none)"},
      {"short.psd", "8BPS", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(facts(c.name, c.bytes), c.facts) << c.name;

  // A layer count stored negative counts as many layers.
  std::string layered = psd_file(4, 2, 2, 8, 3, 0, "");
  // The header takes 26 bytes, followed by the 4-byte lengths of the empty colour data and the
  // empty image resources, so the layer section's length stands at 34.
  const std::size_t layers_at = 26 + 4 + 4;
  // The zero length is replaced by a section with a count of 0xfffd, which is -3 as a signed
  // 16-bit number and so means three layers. Skipping 4 bytes drops the old length and keeps the
  // compression field behind it.
  layered = layered.substr(0, layers_at) + be(8, 4) + be(2, 4) + be(0xfffd, 2) + layered.substr(layers_at + 4);
  EXPECT_EQ(facts("layered.psd", layered),
            "Format: Photoshop\nSize in pixels: 2 × 2\nColours: RGBA, 8 bits per channel\nLayers: 3\n");
}

TEST(PictureNames, KnownExtensionsInAnyCase) {
  for (const std::string name : {"a.JPEG", "b.png", "x/c.Avif", "d.pcx", "e.tar.SVG"}) EXPECT_TRUE(is_picture_name(name)) << name;
  // The last extension decides, so a.jpg.txt is no picture, and a leading dot does not start one.
  // The byte \xff checks that a character outside ASCII is simply no match.
  for (const std::string name : {".jpg", "jpg", "a.txt", "a.jpg.txt", "a.\xff"}) EXPECT_FALSE(is_picture_name(name)) << name;
}

}  // namespace
}  // namespace quendral
