// The formats the loader reads beside the everyday ones: DirectDraw
// surfaces, icons, OpenEXR and JPEG XL, each through load_picture.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "core/i18n/render.h"
#include "core/pictures/picture_loader.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::le;
using Rgba = std::array<unsigned, 4>;
using namespace std::string_literals;

// A DDS file: the 124-byte header with the pixel format given, then `data`.
std::string dds_file(unsigned width, unsigned height, unsigned flags, const std::string& four_cc, unsigned bits,
                     std::array<unsigned, 4> masks, const std::string& data) {
  std::string b = "DDS " + le(124, 4) + le(0x1007, 4) + le(height, 4) + le(width, 4) + std::string(4 + 4 + 4 + 44, '\0');
  b += le(32, 4) + le(flags, 4) + (four_cc.empty() ? le(0, 4) : four_cc) + le(bits, 4);
  for (const unsigned m : masks) b += le(m, 4);
  b += le(0x1000, 4) + std::string(16, '\0');
  return b + data;
}
constexpr unsigned kRgbFlag = 0x40, kAlphaFlag = 0x1, kFourCcFlag = 0x4, kLuminanceFlag = 0x20000;

std::string dx10_file(unsigned width, unsigned height, unsigned dxgi, const std::string& data) {
  return dds_file(width, height, kFourCcFlag, "DX10", 0, {}, le(dxgi, 4) + le(3, 4) + le(0, 4) + le(1, 4) + le(0, 4) + data);
}

class PictureFormatsTest : public ::testing::Test {
 protected:
  Result<RgbaPicture> load(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    testing::write_file(path, bytes);
    return load_picture(path);
  }
  static std::string shown(const Result<RgbaPicture>& r) { return r ? "(a picture)" : render(r.error()); }
  static Rgba pixel(const RgbaPicture& p, unsigned x, unsigned y) {
    const std::size_t at = (std::size_t{y} * p.width + x) * 4;
    return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
  }
  testing::ScratchDir dir;
};

TEST_F(PictureFormatsTest, DirectDrawSurfacesUncompressedAndInBlocks) {
  // A DXT1 block: colour 0 red, colour 1 blue, pixels 0 to 3 of the first
  // row take entries 0, 1, 2 (two thirds red) and 3 (two thirds blue).
  const std::string four_colours = le(0xf800, 2) + le(0x001f, 2) + le(0b11100100, 4);
  // With colour 0 not above colour 1, entry 3 is transparent black.
  const std::string three_colours = le(0x001f, 2) + le(0xf800, 2) + le(0b11100100, 4);
  // A DXT5 alpha block: 255 and 0, indices 0, 1, 2 (six sevenths of 255).
  const std::string alpha = "\xff\x00"s + "\x88\x00\x00\x00\x00\x00"s;
  // A BC4 block of the value 0x40 everywhere.
  const std::string grey = "\x40\x40"s + std::string(6, '\0');
  const struct {
    std::string name;
    std::string bytes;
    unsigned x;
    Rgba colour;
  } cases[] = {
      {"bgra.dds", dds_file(2, 1, kRgbFlag | kAlphaFlag, "", 32, {0xff0000, 0xff00, 0xff, 0xff000000u}, "\x00\x00\x00\x00\x30\x20\x10\x80"s), 1, {0x10, 0x20, 0x30, 0x80}},
      {"565.dds", dds_file(1, 1, kRgbFlag, "", 16, {0xf800, 0x07e0, 0x001f, 0}, le(0xf800, 2)), 0, {255, 0, 0, 255}},
      {"grey.dds", dds_file(1, 1, kLuminanceFlag, "", 8, {0xff, 0, 0, 0}, "\x40"), 0, {64, 64, 64, 255}},
      {"dxt1.dds", dds_file(3, 1, kFourCcFlag, "DXT1", 0, {}, four_colours), 2, {170, 0, 85, 255}},
      {"dxt1b.dds", dds_file(4, 1, kFourCcFlag, "DXT1", 0, {}, four_colours), 3, {85, 0, 170, 255}},
      {"dxt1a.dds", dds_file(4, 1, kFourCcFlag, "DXT1", 0, {}, three_colours), 3, {0, 0, 0, 0}},
      {"dxt1c.dds", dds_file(4, 1, kFourCcFlag, "DXT1", 0, {}, three_colours), 2, {127, 0, 127, 255}},
      {"dxt5.dds", dds_file(4, 1, kFourCcFlag, "DXT5", 0, {}, alpha + four_colours), 2, {170, 0, 85, 218}},
      {"bc4.dds", dx10_file(1, 1, 80, grey), 0, {64, 64, 64, 255}},
      {"rgba.dds", dx10_file(1, 1, 28, "\x01\x02\x03\x04"s), 0, {1, 2, 3, 4}},
      // Data that ends early reads as zero bytes.
      {"cut.dds", dds_file(8, 8, kFourCcFlag, "DXT5", 0, {}, alpha), 7, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Result<RgbaPicture> p = load(c.name, c.bytes);
    ASSERT_TRUE(p) << c.name << ": " << shown(p);
    EXPECT_EQ(pixel(*p, c.x, 0), c.colour) << c.name;
  }

  // Other formats are refused with their code; sizes are checked first.
  EXPECT_EQ(shown(load("atc.dds", dds_file(4, 4, kFourCcFlag, "ATC ", 0, {}, ""))),
            "This picture could not be read: format ATC ");
  EXPECT_EQ(shown(load("bc7.dds", dx10_file(4, 4, 98, ""))), "This picture could not be read: DXGI format 98");
  EXPECT_EQ(shown(load("huge.dds", dds_file(8193, 8192, kFourCcFlag, "DXT1", 0, {}, ""))),
            "8193 × 8192 pixels: too large to show here");
  EXPECT_EQ(shown(load("flat.dds", dds_file(0, 5, kFourCcFlag, "DXT1", 0, {}, ""))),
            "This picture could not be read: 0 × 0");
  EXPECT_EQ(shown(load("short.dds", "DDS " + std::string(40, '\0'))), "This picture could not be read: header");
}

// An icon's bitmap: the header, rows from the bottom up, then the mask rows
// (1: transparent), each row padded to four bytes.
std::string icon_bitmap(unsigned width, unsigned height, unsigned bits, const std::string& palette,
                        const std::string& rows, const std::string& mask) {
  return le(40, 4) + le(width, 4) + le(height * 2, 4) + le(1, 2) + le(bits, 2) + std::string(24, '\0') + palette +
         rows + mask;
}

std::string icon_file(const std::vector<std::pair<std::array<unsigned, 3>, std::string>>& pictures) {
  std::string b = le(0, 2) + le(1, 2) + le(pictures.size(), 2);
  std::size_t at = 6 + 16 * pictures.size();
  for (const auto& [size, data] : pictures) {
    b += static_cast<char>(size[0]);
    b += static_cast<char>(size[1]);
    b += std::string(2, '\0') + le(1, 2) + le(size[2], 2) + le(data.size(), 4) + le(at, 4);
    at += data.size();
  }
  for (const auto& picture : pictures) b += picture.second;
  return b;
}

TEST_F(PictureFormatsTest, IconsTakeTheirLargestPictureByContent) {
  // 2 × 2 of 24 bits: the bottom row is stored first; the mask hides the
  // top right pixel.
  const std::string rows = "\x01\x02\x03\x04\x05\x06\x00\x00"s + "\x30\x20\x10\x60\x50\x40\x00\x00"s;
  const std::string mask = "\x00\x00\x00\x00"s + "\x40\x00\x00\x00"s;
  const std::string bitmap = icon_bitmap(2, 2, 24, "", rows, mask);
  Result<RgbaPicture> icon = load("app.ico", icon_file({{{2, 2, 24}, bitmap}}));
  ASSERT_TRUE(icon) << shown(icon);
  EXPECT_EQ(pixel(*icon, 0, 0), (Rgba{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(pixel(*icon, 1, 0), (Rgba{0x40, 0x50, 0x60, 0}));
  EXPECT_EQ(pixel(*icon, 0, 1), (Rgba{3, 2, 1, 255}));

  // A 4-bit picture by its palette, beside a smaller one of more bits: the
  // larger wins. No extension is needed.
  std::string palette(16 * 4, '\0');
  palette[5 * 4 + 2] = '\xff';  // entry 5: red
  const std::string four = icon_bitmap(3, 1, 4, palette, "\x05\x50\x00\x00"s, std::string(4, '\0'));
  const std::string small = icon_bitmap(1, 1, 32, "", "\x00\x00\xff\xff"s, std::string(4, '\0'));
  Result<RgbaPicture> larger = load("icon", icon_file({{{1, 1, 32}, small}, {{3, 1, 4}, four}}));
  ASSERT_TRUE(larger) << shown(larger);
  ASSERT_EQ(larger->width, 3u);
  EXPECT_EQ(pixel(*larger, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*larger, 1, 0), (Rgba{255, 0, 0, 255}));

  // A PNG inside goes to the PNG decoder.
  const std::string png = testing::png_file(2, 1, {1, 2, 3, 255, 9, 8, 7, 128});
  Result<RgbaPicture> with_png = load("p.ico", icon_file({{{2, 1, 32}, png}}));
  ASSERT_TRUE(with_png) << shown(with_png);
  EXPECT_EQ(pixel(*with_png, 1, 0), (Rgba{9, 8, 7, 128}));

  // Damaged icons: a message, never a read past the data.
  EXPECT_EQ(shown(load("big.ico", icon_file({{{0, 0, 32}, icon_bitmap(8193, 8192, 32, "", "", "")}}))),
            "8193 × 8192 pixels: too large to show here");
  EXPECT_EQ(shown(load("rle.ico", icon_file({{{1, 1, 8}, le(40, 4) + le(1, 4) + le(2, 4) + le(1, 2) + le(8, 2) + le(1, 4) + std::string(20, '\0')}}))),
            "This picture could not be read: compressed bitmap");
  std::string far = icon_file({{{1, 1, 32}, small}});
  far[6 + 12] = '\x7f';
  EXPECT_EQ(shown(load("far.ico", far)), "This picture could not be read: icon data");
  Result<RgbaPicture> cut = load("cut.ico", icon_file({{{2, 2, 24}, bitmap.substr(0, 44)}}));
  ASSERT_TRUE(cut) << shown(cut);
  EXPECT_EQ(pixel(*cut, 1, 0), (Rgba{0, 0, 0, 255}));
}

// An uncompressed OpenEXR of half-float B, G, R channels, one scan line a block.
std::string exr_file(unsigned width, unsigned height, const std::vector<std::array<std::uint16_t, 3>>& rgb) {
  const auto attribute = [](const std::string& name, const std::string& type, const std::string& value) {
    return name + '\0' + type + '\0' + le(value.size(), 4) + value;
  };
  std::string channels;
  for (const char* c : {"B", "G", "R"}) channels += std::string(c) + '\0' + le(1, 4) + std::string(4, '\0') + le(1, 4) + le(1, 4);
  channels += '\0';
  const std::string window = le(0, 4) + le(0, 4) + le(width - 1, 4) + le(height - 1, 4);
  std::string b = "\x76\x2f\x31\x01"s + le(2, 4);
  b += attribute("channels", "chlist", channels) + attribute("compression", "compression", "\x00"s) +
       attribute("dataWindow", "box2i", window) + attribute("displayWindow", "box2i", window) +
       attribute("lineOrder", "lineOrder", "\x00"s) + attribute("pixelAspectRatio", "float", le(0x3f800000, 4)) +
       attribute("screenWindowCenter", "v2f", std::string(8, '\0')) +
       attribute("screenWindowWidth", "float", le(0x3f800000, 4));
  b += '\0';
  const std::size_t block = 8 + width * 3 * 2, first = b.size() + height * 8;
  for (unsigned y = 0; y < height; ++y) b += le(first + y * block, 8);
  for (unsigned y = 0; y < height; ++y) {
    b += le(y, 4) + le(width * 3 * 2, 4);
    for (int c = 2; c >= 0; --c)
      for (unsigned x = 0; x < width; ++x) b += le(rgb[y * width + x][c], 2);
  }
  return b;
}

TEST_F(PictureFormatsTest, OpenExrAndJpegXlThroughTheirLibraries) {
  // 1.0, 0.5 and 0 in half floats; 0.5 of linear light is 186 with gamma 2.2.
  const std::string exr = exr_file(2, 1, {{0x3c00, 0x3800, 0}, {0, 0, 0x3c00}});
  for (const std::string name : {"light.exr", "light"}) {
    Result<RgbaPicture> p = load(name, exr);
    ASSERT_TRUE(p) << name << ": " << shown(p);
    EXPECT_EQ(pixel(*p, 0, 0), (Rgba{255, 186, 0, 255})) << name;
    EXPECT_EQ(pixel(*p, 1, 0), (Rgba{0, 0, 255, 255})) << name;
  }
  const Result<RgbaPicture> cut = load("cut.exr", exr.substr(0, exr.size() - 6));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().msg().key, "pictures.unreadable");

  // JPEG XL from libjxl's own encoder, lossless: colour and grey.
  std::string ppm = "P6\n3 2\n255\n";
  for (int i = 0; i < 6; ++i) ppm += std::string{static_cast<char>(40 * i), '\x80', '\x10'};
  testing::write_file(dir / "c.ppm", ppm);
  testing::write_file(dir / "g.pgm", "P5\n2 1\n255\n\x20\xe0"s);
  const std::string encode = "cd '" + dir.path().string() + "' && cjxl -d 0 c.ppm c.jxl && cjxl -d 0 g.pgm g.jxl";
  ASSERT_EQ(std::system((encode + " >/dev/null 2>&1").c_str()), 0);
  Result<RgbaPicture> colour = load_picture((dir / "c.jxl").string());
  ASSERT_TRUE(colour) << shown(colour);
  ASSERT_EQ(colour->width, 3u);
  EXPECT_EQ(pixel(*colour, 2, 1), (Rgba{200, 0x80, 0x10, 255}));
  Result<RgbaPicture> grey = load_picture((dir / "g.jxl").string());
  ASSERT_TRUE(grey) << shown(grey);
  EXPECT_EQ(pixel(*grey, 1, 0), (Rgba{0xe0, 0xe0, 0xe0, 255}));
  const std::string bytes = testing::read_file(dir / "c.jxl");
  EXPECT_EQ(shown(load("cut.jxl", bytes.substr(0, bytes.size() / 2))),
            "This picture could not be read: the JPEG XL data ends early");
}

}  // namespace
}  // namespace quendral
