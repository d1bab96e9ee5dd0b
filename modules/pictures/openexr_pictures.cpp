// OpenEXR through its C++ library, reading from memory; no exception leaves
// these functions. Half-float samples are linear light: they are clamped to
// 0 to 1 and written with a 2.2 gamma, alpha as it stands.

#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "modules/pictures/module_decoders.h"

namespace quendral_pictures {
namespace {

// Lets the OpenEXR library read the caller's bytes in place. Nothing is copied or owned, so the
// bytes must outlive the stream.
class MemoryStream : public Imf::IStream {
 public:
  MemoryStream(const unsigned char* data, size_t size) : Imf::IStream("picture"), data_(data), size_(size) {}
  bool read(char c[], int n) override {
    // The subtraction cannot wrap, because at_ never passes size_: read checks before it advances
    // and seekg clamps.
    if (n < 0 || static_cast<uint64_t>(n) > size_ - at_) throw std::runtime_error("the OpenEXR data ends early");
    std::memcpy(c, data_ + at_, static_cast<size_t>(n));
    at_ += static_cast<uint64_t>(n);
    // False means that the last byte has now been read, not that the read failed; running short
    // throws instead.
    return at_ < size_;
  }
  uint64_t tellg() override { return at_; }
  void seekg(uint64_t pos) override { at_ = std::min<uint64_t>(pos, size_); }
  void clear() override {}

 private:
  const unsigned char* data_;
  uint64_t size_;
  uint64_t at_ = 0;
};

// Maps one linear sample to a byte, rounding to nearest: a colour of 0.5 becomes 186 after the
// gamma, an alpha of 0.5 becomes 128.
unsigned char gamma_byte(float linear, bool is_alpha) {
  // Written as a negated comparison because every comparison with NaN is false; "linear <= 0"
  // would let NaN through to the cast.
  if (!(linear > 0.0f)) return 0;  // also NaN
  if (linear >= 1.0f) return 255;
  const float v = is_alpha ? linear : std::pow(linear, 1.0f / 2.2f);
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}

// The data window's size; false when it is empty or reversed.
bool window_size(const Imf::RgbaInputFile& file, uint32_t* w, uint32_t* h) {
  const Imath::Box2i window = file.dataWindow();
  // Both corners are inside the window, hence the + 1: x from -10 to 9 is 20 wide. 64-bit
  // arithmetic keeps extreme corners from overflowing int.
  const int64_t width = int64_t{window.max.x} - window.min.x + 1, height = int64_t{window.max.y} - window.min.y + 1;
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) return false;
  *w = static_cast<uint32_t>(width);
  *h = static_cast<uint32_t>(height);
  return true;
}

}  // namespace

int openexr_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  try {
    MemoryStream stream(data, size);
    Imf::RgbaInputFile file(stream, 1);
    // An empty or reversed window is reported as a success with a size of 0 by 0.
    if (!window_size(file, w, h)) {
      *w = *h = 0;
    }
    return 1;
  } catch (const std::exception& e) {
    say(error, error_size, e.what());
  } catch (...) {
    say(error, error_size, "the OpenEXR data is damaged");
  }
  return 0;
}

int openexr_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, size_t memory_limit,
                   unsigned char* rgba, char* error, size_t error_size) {
  try {
    MemoryStream stream(data, size);
    Imf::RgbaInputFile file(stream, 1);
    uint32_t width = 0, height = 0;
    // The caller's buffer was sized from w and h, so a different window must be refused before
    // anything is written.
    if (!window_size(file, &width, &height) || width != w || height != h) {
      say(error, error_size, "the picture changed its size");
      return 0;
    }
    const Imath::Box2i window = file.dataWindow();
    // A band of rows at a time keeps the half-float copy small.
    const size_t band = std::max<size_t>(1, std::min<size_t>(64, memory_limit / (size_t{w} * sizeof(Imf::Rgba) + 1)));
    // One band, reused for each turn. With a width of 4000, 8 bytes a pixel and a limit of
    // 1,000,000 bytes, it is 31 rows; a tiny limit still gets one row.
    std::vector<Imf::Rgba> rows(band * w);
    for (uint32_t top = 0; top < h; top += static_cast<uint32_t>(band)) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(band, h - top));
      // Rows are numbered from the data window's top, which need not be 0: with min.y 10 and top
      // 64 the band starts at row 74.
      const int64_t first = int64_t{window.min.y} + top;
      // The library addresses the band by absolute coordinates.
      Imf::Rgba* base = rows.data() - int64_t{window.min.x} - first * int64_t{w};
      // Set anew for each band, since the base moves with it: pixel (min.x, first) must land on
      // rows[0].
      file.setFrameBuffer(base, 1, w);
      // Both row numbers are inclusive, hence the - 1.
      file.readPixels(static_cast<int>(first), static_cast<int>(first + count - 1));
      unsigned char* out = rgba + size_t{top} * w * 4;
      for (size_t i = 0; i < size_t{count} * w; ++i, out += 4) {
        out[0] = gamma_byte(rows[i].r, false);
        out[1] = gamma_byte(rows[i].g, false);
        out[2] = gamma_byte(rows[i].b, false);
        out[3] = gamma_byte(rows[i].a, true);
      }
    }
    return 1;
  } catch (const std::exception& e) {
    say(error, error_size, e.what());
  } catch (...) {
    say(error, error_size, "the OpenEXR data is damaged");
  }
  return 0;
}

}  // namespace quendral_pictures
