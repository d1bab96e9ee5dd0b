#pragma once
// The page preparation speaks to the text device through marker paths:
// filled paths written into a page's content whose first five points no
// real drawing has, since they carry numbers drawn at random for each run.
// They mark where an ActualText span begins (with its text) and ends, and
// where hidden text begins and ends. Every number they carry survives being
// written as content text and read back.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pdf/content_stream.h"

namespace quendral::pdf {

struct SignalMarker {
  double x = -4194304.5;                  // -0.5 - (r | 2^22), r 21 random bits
  std::array<std::uint16_t, 8> points{};  // random
};

// A marker from 24 random bytes: the low 21 bits of the first
// little-endian 32-bit word give r, bytes 8 to 23 the eight points.
SignalMarker signal_marker_from_bytes(const std::array<std::uint8_t, 24>& bytes);

// A marker from the system's random source; when that fails, from a keyed
// hash (SipHash-1-3) of the monotonic clock.
SignalMarker draw_signal_marker();

// SipHash-1-3 of `data` with the keys k0, k1.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t length);

// The marker paths: m, four l to the points, one l per payload value, f.
std::vector<ContentOperation> actual_text_marker(const SignalMarker& marker, const std::u16string& units);
std::vector<ContentOperation> actual_text_end_marker(const SignalMarker& marker);
std::vector<ContentOperation> hidden_marker(const SignalMarker& marker, bool on);

}  // namespace quendral::pdf
