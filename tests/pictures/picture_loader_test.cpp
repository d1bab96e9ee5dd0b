#include "core/pictures/picture_loader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/render.h"
#include "core/pictures/iff_decoder.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::be;
using testing::bmhd;
using testing::iff_chunk;
using testing::iff_form;
using testing::pcx_file;
using testing::png_file;
using testing::psd_file;
using testing::ScratchDir;
using testing::write_file;
using Rgba = std::array<unsigned, 4>;
using namespace std::string_literals;

class PictureLoaderTest : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    write_file(path, bytes);
    return path;
  }
  // The picture of `bytes` saved under `name`, loaded as the compare loads it.
  Result<RgbaPicture> load(const std::string& name, const std::string& bytes) { return load_picture(put(name, bytes)); }
  // The words a failure shows.
  static std::string shown(const Result<RgbaPicture>& r) { return r ? "(a picture)" : render(r.error()); }
  static Rgba pixel(const RgbaPicture& p, unsigned x, unsigned y) {
    const std::size_t at = (std::size_t{y} * p.width + x) * 4;
    return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
  }
  ScratchDir dir;
};

// A 2 × 1 8-bit PCX without palette: greys 0x40 and 0x80.
std::string grey_pcx() { return pcx_file(2, 1, 8, 1, 2, "\x40\x80"); }

TEST_F(PictureLoaderTest, TheNamePromisesAFormatAndTheFirstBytesConfirmIt) {
  const struct {
    std::string name;
    std::optional<PictureFormat> format;
  } names[] = {
      {"picture.PCX", PictureFormat::Pcx}, {"a/b.Ilbm", PictureFormat::Iff}, {"x.psb", PictureFormat::Psd},
      {"x.tiff", PictureFormat::Tiff},     {"x.jxl", PictureFormat::JpegXl}, {".pcx", std::nullopt},
      {"picture", std::nullopt},           {"x.png", std::nullopt},          {"x.pcx.bak", std::nullopt},
      {"x.\xff", std::nullopt},            {"dir.pcx/..", std::nullopt},
  };
  for (const auto& row : names) EXPECT_EQ(picture_format_of(row.name), row.format) << row.name;

  // Named PCX in any case of letters, decoded by its own reader.
  Result<RgbaPicture> upper = load("picture.PCX", grey_pcx());
  ASSERT_TRUE(upper) << shown(upper);
  EXPECT_EQ(pixel(*upper, 1, 0), (Rgba{0x80, 0x80, 0x80, 255}));
  // A hidden .pcx and a name without extension go by content, which knows no PCX.
  for (const std::string name : {".pcx", "picture"}) {
    Result<RgbaPicture> by_content = load(name, grey_pcx());
    ASSERT_FALSE(by_content);
    EXPECT_TRUE(by_content.error().msg().is_as_is()) << name;
  }
  // Encoding byte 0: not a PCX after all; the content road's own words.
  std::string raw = grey_pcx();
  raw[2] = 0;
  Result<RgbaPicture> refused = load("raw.pcx", raw);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().msg().is_as_is());
  EXPECT_EQ(shown(refused), "the format of this picture is not known");

  // TGA has no signature: 18 bytes make it one, 17 do not.
  std::string tga(18, '\0');
  tga[2] = 2;  // uncompressed true colour
  tga[12] = 1;
  tga[14] = 1;
  tga[16] = 24;
  Result<RgbaPicture> as_tga = load("one.tga", tga + std::string("\x30\x20\x10", 3));
  ASSERT_TRUE(as_tga) << shown(as_tga);
  EXPECT_EQ(pixel(*as_tga, 0, 0), (Rgba{0x10, 0x20, 0x30, 255}));
  Result<RgbaPicture> short_tga = load("short.tga", tga.substr(0, 17));
  ASSERT_FALSE(short_tga);
  EXPECT_TRUE(short_tga.error().msg().is_as_is());

  // A PNG named .psd is shown as the PNG it is.
  Result<RgbaPicture> png = load("x.psd", png_file(2, 1, {1, 2, 3, 255, 9, 8, 7, 128}));
  ASSERT_TRUE(png) << shown(png);
  EXPECT_EQ(pixel(*png, 1, 0), (Rgba{9, 8, 7, 128}));

  // Small formats read by name or by content alike.
  const std::string qoi = "qoif" + be(2, 4) + be(1, 4) + "\x04\x00"s + "\xff\x0a\x14\x1e\x80"s + "\xc0"s +
                          std::string(7, '\0') + "\x01"s;
  const std::string farbfeld = "farbfeld" + be(1, 4) + be(1, 4) + "\x12\x00\x34\x00\x56\x00\x78\x00"s;
  const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x40\x80"s;
  const struct {
    std::string name;
    const std::string& bytes;
    Rgba first;
  } small[] = {
      {"a.qoi", qoi, {10, 20, 30, 128}},      {"qoi", qoi, {10, 20, 30, 128}},
      {"a.ff", farbfeld, {0x12, 0x34, 0x56, 0x78}}, {"ff", farbfeld, {0x12, 0x34, 0x56, 0x78}},
      {"a.pam", pam, {0x40, 0x40, 0x40, 0x80}}, {"pam", pam, {0x40, 0x40, 0x40, 0x80}},
  };
  for (const auto& row : small) {
    Result<RgbaPicture> p = load(row.name, row.bytes);
    ASSERT_TRUE(p) << row.name << ": " << shown(p);
    EXPECT_EQ(pixel(*p, 0, 0), row.first) << row.name;
  }
  EXPECT_EQ(shown(load("cut.ff", farbfeld.substr(0, 20))), "This picture could not be read: the farbfeld data ends early");

  // An XBM may begin with blank lines.
  Result<RgbaPicture> xbm = load("b.xbm", "\n\n  #define b_width 1\n#define b_height 1\nstatic char b[] = {0x01};\n");
  ASSERT_TRUE(xbm) << shown(xbm);
  EXPECT_EQ(pixel(*xbm, 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(PictureLoaderTest, ReadyMadeDecodersByContent) {
  // A JPEG made by libjpeg-turbo's own encoder, of one flat colour.
  std::string ppm = "P6\n16 8\n255\n";
  for (int i = 0; i < 16 * 8; ++i) ppm += "\xc8\x64\x32"s;
  const std::string source = put("flat.ppm", ppm);
  const std::string jpeg = (dir / "flat.jpg").string();
  ASSERT_EQ(std::system(("cjpeg -quality 95 '" + source + "' > '" + jpeg + "'").c_str()), 0);
  Result<RgbaPicture> decoded = load_picture(jpeg);
  ASSERT_TRUE(decoded) << shown(decoded);
  EXPECT_EQ(decoded->width, 16u);
  const Rgba centre = pixel(*decoded, 8, 4);
  EXPECT_NEAR(centre[0], 200, 3);
  EXPECT_NEAR(centre[1], 100, 3);
  EXPECT_NEAR(centre[2], 50, 3);
  EXPECT_EQ(centre[3], 255u);
  // The same file cut short: the decoder's own words, as they stand.
  Result<RgbaPicture> cut = load("cut.jpg", testing::read_file(jpeg).substr(0, 40));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().msg().is_as_is());

  // The PPM itself, by name; a BMP of one pixel, by content.
  Result<RgbaPicture> pnm = load_picture(source);
  ASSERT_TRUE(pnm) << shown(pnm);
  EXPECT_EQ(pixel(*pnm, 15, 7), (Rgba{200, 100, 50, 255}));
  std::string bmp = "BM" + testing::le(58, 4) + testing::le(0, 4) + testing::le(54, 4) + testing::le(40, 4) +
                    testing::le(1, 4) + testing::le(1, 4) + testing::le(1, 2) + testing::le(24, 2) + std::string(24, '\0');
  bmp += "\x30\x20\x10\x00"s;  // blue, green, red, padding
  Result<RgbaPicture> bitmap = load("one", bmp);
  ASSERT_TRUE(bitmap) << shown(bitmap);
  EXPECT_EQ(pixel(*bitmap, 0, 0), (Rgba{0x10, 0x20, 0x30, 255}));

  // An uncompressed TIFF of one RGB pixel, and its header alone: the
  // decoder's words behind "could not be read".
  std::string tiff = "II" + testing::le(42, 2) + testing::le(8, 4) + testing::le(8, 2);
  const auto entry = [](unsigned tag, unsigned count, unsigned value) {
    return testing::le(tag, 2) + testing::le(3, 2) + testing::le(count, 4) + testing::le(value, 4);
  };
  const unsigned bits_at = 8 + 2 + 8 * 12 + 4, data_at = bits_at + 6;
  tiff += entry(256, 1, 1) + entry(257, 1, 1) + entry(258, 3, bits_at) + entry(262, 1, 2) + entry(273, 1, data_at) +
          entry(277, 1, 3) + entry(278, 1, 1) + entry(279, 1, 3) + testing::le(0, 4);
  tiff += testing::le(8, 2) + testing::le(8, 2) + testing::le(8, 2);
  tiff += "\x0a\x14\x1e"s;
  Result<RgbaPicture> tif = load("one.tif", tiff);
  ASSERT_TRUE(tif) << shown(tif);
  EXPECT_EQ(pixel(*tif, 0, 0), (Rgba{10, 20, 30, 255}));
  Result<RgbaPicture> header_only = load("header.tif", tiff.substr(0, 12));
  ASSERT_FALSE(header_only);
  EXPECT_EQ(header_only.error().msg().key, "pictures.unreadable");
}

TEST_F(PictureLoaderTest, SizesAreCheckedBeforeAnythingIsDecoded) {
  const auto xbm = [](unsigned w, unsigned h) {
    return "#define a_width " + std::to_string(w) + "\n#define a_height " + std::to_string(h) + "\nchar a[] = {};\n";
  };
  EXPECT_EQ(shown(load("big.xbm", xbm(8193, 8192))), "8193 × 8192 pixels: too large to show here");
  EXPECT_EQ(shown(load("flat.xbm", xbm(0, 5))), "This picture could not be read: 0 × 0");
  Result<RgbaPicture> largest = load("largest.xbm", xbm(8192, 8192));
  ASSERT_TRUE(largest) << shown(largest);
  EXPECT_EQ(largest->rgba.size(), std::size_t{8192} * 8192 * 4);
  // A PSD whose pixel count overflows 32 bits.
  EXPECT_EQ(shown(load("huge.psd", psd_file(3, 0x10000, 0x10000, 8, 3, 0, ""))),
            "65536 × 65536 pixels: too large to show here");

  // A 300,000,000-byte file is refused by its size, before a byte is read.
  const std::string sparse = put("sparse.pcx", grey_pcx());
  ASSERT_EQ(::truncate(sparse.c_str(), 300'000'000), 0);
  EXPECT_EQ(shown(load_picture(sparse)), "Larger than 256 MB: too large to show here");
}

TEST_F(PictureLoaderTest, APipeInPlaceOfAPictureIsNeverWaitedOn) {
  // Nobody writes to these pipes: opening one to read would wait for ever.
  for (const std::string name : {"x.png", "x.pcx"}) {
    const std::string fifo = (dir / name).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sniff_picture_format(fifo), std::nullopt);
    Result<RgbaPicture> r = load_picture(fifo);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().msg().key, "file.not_plain") << name;
  }
  Result<RgbaPicture> missing = load_picture((dir / "gone.pcx").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);
}

TEST_F(PictureLoaderTest, PcxPalettesPlanesAndRuns) {
  // 8 bits, 4 bytes a line, two lines: the run C5 07 with two bytes left is cut
  // at the line's end and the next line starts after it.
  Result<RgbaPicture> runs = load("runs.pcx", pcx_file(4, 2, 8, 1, 4, "\x01\x02\xc5\x07\x09\xc2\x05\x0a"));
  ASSERT_TRUE(runs) << shown(runs);
  EXPECT_EQ(pixel(*runs, 3, 0), (Rgba{7, 7, 7, 255}));
  EXPECT_EQ(pixel(*runs, 0, 1), (Rgba{9, 9, 9, 255}));
  EXPECT_EQ(pixel(*runs, 2, 1), (Rgba{5, 5, 5, 255}));
  EXPECT_EQ(pixel(*runs, 3, 1), (Rgba{10, 10, 10, 255}));

  // 1 bit in 4 planes: bit 0x80 of planes 0 and 2 gives index 5 of the header palette.
  std::string planar = pcx_file(8, 1, 1, 4, 1, "\x80\x00\x80\x00"s);
  planar[16 + 5 * 3] = 10;
  planar[16 + 5 * 3 + 1] = 20;
  planar[16 + 5 * 3 + 2] = 30;
  Result<RgbaPicture> ega = load("ega.pcx", planar);
  ASSERT_TRUE(ega) << shown(ega);
  EXPECT_EQ(pixel(*ega, 0, 0), (Rgba{10, 20, 30, 255}));
  EXPECT_EQ(pixel(*ega, 1, 0), (Rgba{0, 0, 0, 255}));

  // 8 bits with the trailing 256-colour palette.
  std::string palette(768, '\0');
  palette[3] = '\xff';
  std::string clean = pcx_file(2, 2, 8, 1, 2, std::string("\x01\x00\x01\x00", 4) + std::string(765, '\0'));
  clean += '\x0c' + palette;
  Result<RgbaPicture> with_palette = load("vga.pcx", clean);
  ASSERT_TRUE(with_palette) << shown(with_palette);
  EXPECT_EQ(pixel(*with_palette, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*with_palette, 1, 0), (Rgba{0, 0, 0, 255}));

  // True colour in 4 planes keeps the fourth as alpha.
  Result<RgbaPicture> rgba = load("rgba.pcx", pcx_file(1, 1, 8, 4, 1, "\x01\x02\x03\x04"));
  ASSERT_TRUE(rgba) << shown(rgba);
  EXPECT_EQ(pixel(*rgba, 0, 0), (Rgba{1, 2, 3, 4}));

  // A scan line far wider than the picture, and no data: every row is zero
  // bytes, found at once rather than row by row.
  Result<RgbaPicture> wide = load("wide.pcx", pcx_file(1, 65535, 8, 4, 65535, ""));
  ASSERT_TRUE(wide) << shown(wide);
  EXPECT_EQ(pixel(*wide, 0, 65534), (Rgba{0, 0, 0, 0}));

  std::string backwards = grey_pcx();
  testing::put_le16(backwards, 4, 10);
  testing::put_le16(backwards, 8, 9);
  EXPECT_EQ(shown(load("back.pcx", backwards)), "This picture could not be read: header");
  EXPECT_EQ(shown(load("odd.pcx", pcx_file(4, 1, 2, 2, 1, ""))), "This picture could not be read: 2 bits, 2 planes");
  EXPECT_EQ(shown(load("narrow.pcx", pcx_file(9, 1, 8, 1, 8, ""))), "This picture could not be read: 8 bits, 1 planes");
}

// A side from 0 to 65535 is 65,536 pixels, decoded at that size within the
// decoder's limits, never taken for a side of none.
TEST_F(PictureLoaderTest, PcxSidesOf65536Pixels) {
  // 1 bit, 8192 bytes a line, no data: two rows of black.
  Result<RgbaPicture> wide = load("wide.pcx", pcx_file(65536, 2, 1, 1, 8192, ""));
  ASSERT_TRUE(wide) << shown(wide);
  EXPECT_EQ(wide->width, 65536u);
  EXPECT_EQ(wide->height, 2u);
  EXPECT_EQ(pixel(*wide, 65535, 1), (Rgba{0, 0, 0, 255}));
  // 8 bits would take 65,536 bytes a line, more than the header can say.
  EXPECT_EQ(shown(load("grey.pcx", pcx_file(65536, 2, 8, 1, 65535, ""))),
            "This picture could not be read: 8 bits, 1 planes");
  EXPECT_EQ(shown(load("huge.pcx", pcx_file(65536, 65536, 1, 1, 8192, ""))),
            "65536 × 65536 pixels: too large to show here");
}

TEST_F(PictureLoaderTest, IffPalettesAndDisplayModes) {
  // CMAP written with 4-bit values is widened.
  const std::string one_plane_row(2, '\0');
  Result<RgbaPicture> widened = load(
      "w.iff", iff_form("ILBM", bmhd(1, 1, 1) + iff_chunk("CMAP", std::string("\x0f\x00\x08", 3)) +
                                    iff_chunk("BODY", one_plane_row)));
  ASSERT_TRUE(widened) << shown(widened);
  EXPECT_EQ(pixel(*widened, 0, 0), (Rgba{255, 0, 136, 255}));

  // HAM6: palette colour 1, then control 2 (red), then control 1 (blue).
  // Indices 0x01, 0x25, 0x15 as six planes of one 16-pixel row.
  const unsigned indices[3] = {0x01, 0x25, 0x15};
  std::string ham_row;
  for (unsigned k = 0; k < 6; ++k) {
    unsigned bits = 0;
    for (unsigned x = 0; x < 3; ++x)
      if ((indices[x] >> k) & 1) bits |= 0x80u >> x;
    ham_row += static_cast<char>(bits);
    ham_row += '\0';
  }
  std::string cmap(16 * 3, '\0');
  cmap[3] = 10;
  cmap[4] = 20;
  cmap[5] = 30;
  // An odd-length chunk before the body: its pad byte is skipped.
  Result<RgbaPicture> ham =
      load("ham.lbm", iff_form("ILBM", bmhd(3, 1, 6) + iff_chunk("CMAP", cmap) + iff_chunk("CAMG", be(0x800, 4)) +
                                           iff_chunk("ANNO", "odd") + iff_chunk("BODY", ham_row)));
  ASSERT_TRUE(ham) << shown(ham);
  EXPECT_EQ(pixel(*ham, 0, 0), (Rgba{10, 20, 30, 255}));
  EXPECT_EQ(pixel(*ham, 1, 0), (Rgba{85, 20, 30, 255}));
  EXPECT_EQ(pixel(*ham, 2, 0), (Rgba{85, 20, 85, 255}));

  // A 4-plane grey ramp; ByteRun1 cut at the row's end (two rows of 8 bytes:
  // a run of 10 0xFF fills row 0, row 1 starts at the next control byte).
  Result<RgbaPicture> ramp = load(
      "ramp.iff", iff_form("ILBM", bmhd(16, 2, 4, 0, 1) + iff_chunk("BODY", std::string("\xf7\xff\x07\x00\x00\x00\x00"
                                                                                          "\x00\x00\x00\x00",
                                                                                          11))));
  ASSERT_TRUE(ramp) << shown(ramp);
  EXPECT_EQ(pixel(*ramp, 0, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*ramp, 0, 1), (Rgba{0, 0, 0, 255}));

  // Chunky PBM with a transparent colour.
  Result<RgbaPicture> pbm = load("c.lbm", iff_form("PBM ", bmhd(2, 1, 8, 2, 0, 3) + iff_chunk("BODY", "\x03\x02")));
  ASSERT_TRUE(pbm) << shown(pbm);
  EXPECT_EQ(pixel(*pbm, 0, 0)[3], 0u);
  EXPECT_EQ(pixel(*pbm, 1, 0), (Rgba{2, 2, 2, 255}));

  std::string short_bmhd = bmhd(1, 1, 1);
  short_bmhd = "BMHD" + be(19, 4) + short_bmhd.substr(8, 19) + '\0';
  EXPECT_EQ(shown(load("s.iff", iff_form("ILBM", short_bmhd + iff_chunk("BODY", "")))),
            "This picture could not be read: no BMHD");
  EXPECT_EQ(shown(load("n.iff", iff_form("ILBM", bmhd(1, 1, 1)))), "This picture could not be read: no BODY");
  EXPECT_EQ(shown(load("p.iff", iff_form("ILBM", bmhd(1, 1, 12) + iff_chunk("BODY", "")))),
            "This picture could not be read: 12 bitplanes");
}

// The BODY of an ILBM whose pixel x of row y has the plane bits of
// values[y * width + x]: each row's planes, then (masking 1) a mask plane of
// alternating bits; packed as ByteRun1.
std::string ilbm_body(const std::vector<std::uint32_t>& values, unsigned width, unsigned planes, bool mask_plane,
                      bool packed) {
  const std::size_t plane_row = (width + 15) / 16 * 2;
  std::string body;
  for (std::size_t y = 0; y < values.size() / width; ++y) {
    std::string row;
    for (unsigned k = 0; k < planes + (mask_plane ? 1 : 0); ++k) {
      std::string plane(plane_row, '\0');
      for (unsigned x = 0; x < width; ++x) {
        const bool bit = k == planes ? x % 2 == 0 : ((values[y * width + x] >> k) & 1) != 0;
        if (bit) plane[x / 8] = static_cast<char>(plane[x / 8] | (0x80 >> (x % 8)));
      }
      row += plane;
    }
    if (!packed) {
      body += row;
      continue;
    }
    // A no-op first, then equal bytes as repeats and single bytes as literals.
    body += '\x80';
    for (std::size_t at = 0; at < row.size();) {
      std::size_t n = 1;
      while (at + n < row.size() && n < 128 && row[at + n] == row[at]) ++n;
      body += n == 1 ? '\0' : static_cast<char>(257 - n);
      body += row[at];
      at += n;
    }
  }
  return body;
}

TEST_F(PictureLoaderTest, IffPlanesOfEveryDepthGiveEachPixelItsBits) {
  // 19 pixels a row: planes of 4 bytes, the last pixels in the second word.
  const unsigned width = 19, height = 3;
  std::string cmap;
  for (unsigned i = 0; i < 256; ++i)
    cmap += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 7)};
  const struct {
    const char* what;
    unsigned planes;
    bool mask_plane;
    bool packed;
    std::uint32_t display_mode;
  } cases[] = {
      {"24 planes", 24, false, false, 0},       {"24 planes, a mask plane, packed", 24, true, true, 0},
      {"32 planes, packed", 32, false, true, 0}, {"8 planes of a palette", 8, false, true, 0},
      {"3 planes, a mask plane", 3, true, false, 0}, {"Extra Half-Brite", 6, false, false, kIffExtraHalfBrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> values(width * height);
    const std::uint64_t top = std::uint64_t{1} << c.planes;
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<std::uint32_t>((i * 0x9e3779b97f4a7c15u >> 17) % top);
    std::string chunks = bmhd(width, height, c.planes, c.mask_plane ? 1 : 0, c.packed ? 1 : 0);
    // Extra Half-Brite: 32 colours, the upper 32 indices are them halved.
    if (c.planes <= 8) chunks += iff_chunk("CMAP", c.planes == 6 ? cmap.substr(0, 96) : cmap);
    if (c.display_mode != 0) chunks += iff_chunk("CAMG", be(c.display_mode, 4));
    chunks += iff_chunk("BODY", ilbm_body(values, width, c.planes, c.mask_plane, c.packed));
    Result<RgbaPicture> p = load("planes.lbm", iff_form("ILBM", chunks));
    ASSERT_TRUE(p) << shown(p);
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x) {
        const std::uint32_t v = values[y * width + x];
        Rgba want{v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, c.planes == 32 ? v >> 24 : 255};
        if (c.planes <= 8) {
          const std::uint32_t i = c.display_mode != 0 && v >= 32 ? v - 32 : v;
          want = {i, 255 - i, (i * 7) & 0xff, 255};
          if (c.display_mode != 0 && v >= 32) want = {want[0] / 2, want[1] / 2, want[2] / 2, 255};
        }
        ASSERT_EQ(pixel(*p, x, y), want) << "pixel " << x << ", " << y;
      }
  }
}

TEST_F(PictureLoaderTest, PhotoshopCompositeByModeAndDepth) {
  // RGB with an alpha channel and a fifth one that is ignored, raw.
  Result<RgbaPicture> rgb = load("a.psd", psd_file(5, 1, 1, 8, 3, 0, "\x01\x02\x03\x04\x05"));
  ASSERT_TRUE(rgb) << shown(rgb);
  EXPECT_EQ(pixel(*rgb, 0, 0), (Rgba{1, 2, 3, 4}));

  // PSB, PackBits with 4-byte row lengths: a run of two 0x12 in a grey document.
  Result<RgbaPicture> psb = load("b.psb", psd_file(1, 2, 1, 8, 1, 1, be(2, 4) + "\xff\x12", {}, true));
  ASSERT_TRUE(psb) << shown(psb);
  EXPECT_EQ(pixel(*psb, 1, 0), (Rgba{0x12, 0x12, 0x12, 255}));

  // 16 bits take the high byte; CMYK as stored.
  Result<RgbaPicture> deep = load("c.psd", psd_file(1, 1, 1, 16, 1, 0, "\x12\xff"));
  ASSERT_TRUE(deep) << shown(deep);
  EXPECT_EQ(pixel(*deep, 0, 0)[0], 0x12u);
  Result<RgbaPicture> cmyk = load("d.psd", psd_file(4, 1, 1, 8, 4, 0, "\xff\x00\xff\xff"s));
  ASSERT_TRUE(cmyk) << shown(cmyk);
  EXPECT_EQ(pixel(*cmyk, 0, 0), (Rgba{255, 0, 255, 255}));
  // 32-bit floats clamp: 1.5 is full, −0.2 none.
  Result<RgbaPicture> floats = load("e.psd", psd_file(3, 1, 1, 32, 3, 0, be(0x3fc00000, 4) + be(0xbe4ccccd, 4) + be(0, 4)));
  ASSERT_TRUE(floats) << shown(floats);
  EXPECT_EQ(pixel(*floats, 0, 0), (Rgba{255, 0, 0, 255}));
  // Bitmap: 1 bits black. Indexed without colour data: black.
  Result<RgbaPicture> bitmap = load("f.psd", psd_file(1, 2, 1, 1, 0, 0, "\x80"));
  ASSERT_TRUE(bitmap) << shown(bitmap);
  EXPECT_EQ(pixel(*bitmap, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*bitmap, 1, 0), (Rgba{255, 255, 255, 255}));
  // Data shorter than announced: zero bytes.
  Result<RgbaPicture> cut = load("g.psd", psd_file(3, 2, 1, 8, 3, 0, "\x07"));
  ASSERT_TRUE(cut) << shown(cut);
  EXPECT_EQ(pixel(*cut, 0, 0), (Rgba{7, 0, 0, 255}));

  EXPECT_EQ(shown(load("z.psd", psd_file(3, 1, 1, 8, 3, 2, ""))), "This picture could not be read: ZIP");
  EXPECT_EQ(shown(load("l.psd", psd_file(3, 1, 1, 8, 9, 0, ""))), "This picture could not be read: Lab");
  EXPECT_EQ(shown(load("d12.psd", psd_file(3, 1, 1, 12, 3, 0, ""))),
            "This picture could not be read: 3 channels of 12 bits");
  std::string no_layers = psd_file(3, 1, 1, 8, 3, 0, "");
  no_layers.resize(36);
  EXPECT_EQ(shown(load("s.psd", no_layers)), "This picture could not be read: layers");
  EXPECT_EQ(shown(load("h.psd", "8BPS")), "This picture could not be read: header");
}

TEST_F(PictureLoaderTest, XpmColoursAndRows) {
  // One pixel of the colour given after "c"; none of them means opaque black.
  const struct {
    std::string value;
    Rgba colour;
  } colours[] = {
      {"c #FFF", {255, 255, 255, 255}},      {"c #800080", {128, 0, 128, 255}},
      {"c #FFFF00000000", {255, 0, 0, 255}}, {"c #12345", {0, 0, 0, 255}},
      {"c None", {0, 0, 0, 0}},              {"c NONE", {0, 0, 0, 0}},
      {"c Light Grey", {128, 128, 128, 255}}, {"c grey50", {127, 127, 127, 255}},
      {"c gray150", {255, 255, 255, 255}},   {"c gray", {190, 190, 190, 255}},
      {"m white c red", {255, 0, 0, 255}},   {"m white", {255, 255, 255, 255}},
      {"s symbol", {0, 0, 0, 255}},           {"c #12345 g navy", {0, 0, 128, 255}},
  };
  for (const auto& row : colours) {
    Result<RgbaPicture> p = load("c.xpm", "/* XPM */\nstatic char *c[] = {\"1 1 1 1\", \"a " + row.value + "\", \"a\"};\n");
    ASSERT_TRUE(p) << row.value << ": " << shown(p);
    EXPECT_EQ(pixel(*p, 0, 0), row.colour) << row.value;
  }

  // Two characters a pixel: a row of 7 characters fills three pixels. A
  // string in a comment does not count; an unknown key stays transparent.
  Result<RgbaPicture> rows = load("r.xpm",
                                  "/* XPM */ static char *r[] = {\n/* \"9 9 9 9\" */ \"4 2 2 2 0 0\",\n"
                                  "\"aa c red\", \"bb c blue\",\n\"aabbaab\",\n\"zzaa\"};");
  ASSERT_TRUE(rows) << shown(rows);
  EXPECT_EQ(pixel(*rows, 1, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*rows, 2, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*rows, 3, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(*rows, 0, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(*rows, 1, 1), (Rgba{255, 0, 0, 255}));

  // A backslash takes the character after it into the string: an escaped
  // quote does not end a row, and the rows after it stay whole.
  Result<RgbaPicture> escaped =
      load("e.xpm", R"(/* XPM */ {"2 3 2 1", "a c red", "\\ c blue", "a\\", "\"a", "aa"})");
  ASSERT_TRUE(escaped) << shown(escaped);
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
  const Rgba expected[3][2] = {{red, blue}, {blue, none}, {red, red}};
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 2; ++x) EXPECT_EQ(pixel(*escaped, x, y), expected[y][x]) << x << ", " << y;

  for (const std::string values : {"1 1 1 0", "1 1 1 9", "1 x 1 1", "1 1 1", "4294967296 1 1 1"})
    EXPECT_EQ(shown(load("v.xpm", "/* XPM */ {\"" + values + "\", \"a c red\", \"a\"}")),
              "This picture could not be read: values")
        << values;
  EXPECT_EQ(shown(load("k.xpm", "/* XPM */ {\"1 1 3 1\", \"a c red\"}")), "This picture could not be read: colours");
}

TEST_F(PictureLoaderTest, XbmBitsLeastSignificantFirst) {
  // Width 10 takes two bytes a row; 0x1FF keeps its low byte.
  Result<RgbaPicture> bytes =
      load("a.xbm", "#define a_width 10\r\n#define a_height 2\r\nstatic char a_bits[] = {0x01, 0x00, 0x1FF, 0x02};");
  ASSERT_TRUE(bytes) << shown(bytes);
  EXPECT_EQ(pixel(*bytes, 0, 0), (Rgba{0, 0, 0, 255}));
  for (unsigned x = 1; x < 10; ++x) EXPECT_EQ(pixel(*bytes, x, 0), (Rgba{255, 255, 255, 255})) << x;
  for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(pixel(*bytes, x, 1)[0], 0u) << x;
  EXPECT_EQ(pixel(*bytes, 9, 1)[0], 0u);

  // 16-bit words, low byte first; decimal pieces skipped; the rest white.
  Result<RgbaPicture> words =
      load("b.xbm", "#define b_width 16\n#define b_height 2\nstatic short b_bits[] = {12, 0x0102, 0x10000};");
  ASSERT_TRUE(words) << shown(words);
  EXPECT_EQ(pixel(*words, 1, 0)[0], 0u);
  EXPECT_EQ(pixel(*words, 0, 0)[0], 255u);
  EXPECT_EQ(pixel(*words, 8, 0)[0], 0u);
  EXPECT_EQ(pixel(*words, 0, 1)[0], 255u);

  EXPECT_EQ(shown(load("c.xbm", "#define c_width 1\nchar c[] = {0x01};")),
            "This picture could not be read: width and height");
  EXPECT_EQ(shown(load("d.xbm", "#define d_width 1\n#define d_height 1\n")), "This picture could not be read: bits");
}

}  // namespace
}  // namespace quendral
