/*
 * Reads a JPEG XL image header just far enough to learn the displayed size, bit depth, grey and
 * alpha; no pixel is decoded. jpeg_xl_header finds the code stream, bare or inside a container
 * box, and code_stream_header walks its bits with one JxlBits reader handed by reference to the
 * helpers. The fields carry no markers, so those before the last wanted one are read in stream
 * order even when their values are dropped. Running out of bytes sets a lasting mark in the
 * reader, checked at the end.
 */
#include "core/pictures/jpeg_xl_header.h"

#include <array>
#include <tuple>

namespace quendral {
namespace {

// Reads bits from the lowest of each byte up, as the code stream stores them.
class JxlBits {
 public:
  explicit JxlBits(std::string_view bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  std::uint64_t read(unsigned count) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (at_ / 8 >= bytes_.size()) {
        // Bits gathered so far are dropped and the position stays at the end, so later reads fail
        // as well; callers may read on and ask failed() once.
        failed_ = true;
        return 0;
      }
      const unsigned bit = (static_cast<unsigned char>(bytes_[at_ / 8]) >> (at_ % 8)) & 1u;
      v |= std::uint64_t{bit} << i;
      ++at_;
    }
    return v;
  }
  bool flag() { return read(1) != 0; }
  // One of four distributions picked by two bits: a fixed value when bits is
  // 0, otherwise `bits` bits plus the offset.
  struct Choice {
    unsigned bits;
    std::uint64_t offset;
  };
  std::uint64_t u32(const std::array<Choice, 4>& choices) {
    // With {9, 1} in first place, selector bits 00 and then nine bits holding 99 give 100.
    const Choice& c = choices[read(2)];
    return c.bits == 0 ? c.offset : read(c.bits) + c.offset;
  }
  std::uint64_t enumeration() { return u32({{{0, 0}, {0, 1}, {4, 2}, {6, 18}}}); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The width for a ratio code of the size header (1 to 7) and a height.
std::uint64_t width_by_ratio(unsigned ratio, std::uint64_t height) {
  static constexpr unsigned kNum[8] = {0, 1, 12, 4, 3, 16, 5, 2};
  static constexpr unsigned kDen[8] = {1, 1, 10, 3, 2, 9, 4, 1};
  // Code 5 and height 1080 give 1080 * 16 / 9 = 1920; the division rounds down.
  return height * kNum[ratio] / kDen[ratio];
}

std::pair<std::uint64_t, std::uint64_t> size_header(JxlBits& in) {
  const bool small = in.flag();
  const auto side = [&] {
    return small ? (in.read(5) + 1) * 8 : in.u32({{{9, 1}, {13, 1}, {18, 1}, {30, 1}}});
  };
  const std::uint64_t height = side();
  const unsigned ratio = static_cast<unsigned>(in.read(3));
  // The height comes first, and a second side is stored only for ratio 0.
  const std::uint64_t width = ratio == 0 ? side() : width_by_ratio(ratio, height);
  return {width, height};
}

void skip_preview_header(JxlBits& in) {
  const bool div8 = in.flag();
  const auto side = [&] {
    return div8 ? in.u32({{{0, 16}, {0, 32}, {5, 1}, {9, 33}}}) : in.u32({{{6, 1}, {8, 65}, {10, 321}, {12, 1345}}});
  };
  side();
  if (in.read(3) == 0) side();
}

void skip_animation_header(JxlBits& in) {
  in.u32({{{0, 100}, {0, 1000}, {10, 1}, {30, 1}}});
  in.u32({{{0, 1}, {0, 1001}, {8, 1}, {10, 1}}});
  in.u32({{{0, 0}, {3, 0}, {16, 0}, {32, 0}}});
  in.flag();
}

// Bits per sample and whether they are floating point.
std::pair<unsigned, bool> bit_depth(JxlBits& in) {
  const bool floating = in.flag();
  if (!floating) return {static_cast<unsigned>(in.u32({{{0, 8}, {0, 10}, {0, 12}, {6, 1}}})), false};
  const auto bits = static_cast<unsigned>(in.u32({{{0, 32}, {0, 16}, {0, 24}, {6, 1}}}));
  in.read(4);
  return {bits, true};
}

// Whether the extra channel is an alpha channel.
bool extra_channel_is_alpha(JxlBits& in) {
  if (in.flag()) return true;  // all default: alpha
  const std::uint64_t type = in.enumeration();
  bit_depth(in);
  in.u32({{{0, 0}, {0, 3}, {0, 4}, {3, 1}}});
  const std::uint64_t name_length = in.u32({{{0, 0}, {4, 0}, {5, 16}, {10, 48}}});
  // Asking failed() ends the loop early; a name may claim up to 48 + 1023 = 1071 bytes.
  for (std::uint64_t i = 0; i < name_length && !in.failed(); ++i) in.read(8);
  if (type == 0) in.flag();
  else if (type == 2) in.read(64);  // four 16-bit floats of a spot colour
  else if (type == 5) in.u32({{{0, 1}, {2, 0}, {4, 3}, {8, 19}}});
  return type == 0;
}

std::optional<JpegXlHeader> code_stream_header(std::string_view stream) {
  if (stream.size() < 2 || stream.substr(0, 2) != "\xff\x0a") return std::nullopt;
  JxlBits in(stream.substr(2));
  // These defaults stand when the all-default bit is set: 8 bits, no alpha, not grey.
  JpegXlHeader h;
  auto [width, height] = size_header(in);
  unsigned orientation = 1;
  if (!in.flag()) {  // not all default
    if (in.flag()) {  // extra fields
      orientation = 1 + static_cast<unsigned>(in.read(3));
      if (in.flag()) size_header(in);
      if (in.flag()) skip_preview_header(in);
      if (in.flag()) skip_animation_header(in);
    }
    std::tie(h.bits, h.floating) = bit_depth(in);
    in.flag();
    const std::uint64_t extra = in.u32({{{0, 0}, {0, 1}, {4, 2}, {12, 1}}});
    for (std::uint64_t i = 0; i < extra && !in.failed(); ++i)
      if (extra_channel_is_alpha(in)) h.alpha = true;
    in.flag();  // XYB
    if (!in.flag()) {  // colour encoding not all default
      in.flag();       // an ICC profile is wanted
      h.grey = in.enumeration() == 1;
    }
  }
  if (in.failed() || width == 0 || height == 0) return std::nullopt;
  // A stored value of 5 makes orientation 6, so 4000 by 3000 is reported as 3000 by 4000.
  if (orientation >= 5) std::swap(width, height);
  h.width = width;
  h.height = height;
  return h;
}

std::uint64_t box_number(std::string_view b, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

std::optional<JpegXlHeader> jpeg_xl_header(std::string_view head) {
  if (head.substr(0, 2) == "\xff\x0a") return code_stream_header(head);
  // The length is given because the signature begins with zero bytes, which would end a plain
  // literal at once.
  if (head.substr(0, 12) != std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12)) return std::nullopt;
  std::size_t at = 12;
  while (head.size() - at >= 8) {
    std::uint64_t size = box_number(head, at, 4);
    const std::string_view type = head.substr(at + 4, 4);
    std::size_t header = 8;
    if (size == 1) {
      if (head.size() - at < 16) return std::nullopt;
      size = box_number(head, at + 8, 8);
      header = 16;
    }
    // Tested before the size check, so a code stream box that runs past `head`, or gives size 0,
    // is still read.
    if (type == "jxlc") return code_stream_header(head.substr(at + header));
    // Four bytes stand between this box's header and its part of the stream.
    if (type == "jxlp") return head.size() - at < header + 4 ? std::nullopt : code_stream_header(head.substr(at + header + 4));
    // A size of 0 would repeat the same box forever, and one beyond the remaining bytes would make
    // head.size() - at wrap.
    if (size < header || size > head.size() - at) return std::nullopt;
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

}  // namespace quendral
