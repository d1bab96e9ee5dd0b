/*
 * Builds the marker paths as lists of content operations and draws the random numbers that make
 * them recognisable. Twenty-four bytes, from the kernel or else from a keyed hash of the clock,
 * become one SignalMarker. The three path builders go through one helper, so the paths made from
 * one marker share their four points and differ only in the starting x and in the payload that
 * follows.
 */
#include "core/pdf/signal_marker.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quendral::pdf {
namespace {

// `b` must stay within 1 to 63, because a shift by 64 is undefined; the callers pass 13, 16, 17,
// 21 and 32.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

bool system_random(std::uint8_t* out, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // getrandom may deliver fewer bytes than asked, so each call goes on at `out + got`; a call
    // interrupted by a signal is simply repeated.
    const ssize_t n = getrandom(out + got, length - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A key pair of this thread's own; its first half moves on at every use.
std::pair<std::uint64_t, std::uint64_t> next_keys() {
  thread_local std::pair<std::uint64_t, std::uint64_t> keys = [] {
    const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto id = std::hash<std::thread::id>{}(std::this_thread::get_id());
    int local = 0;
    return std::pair<std::uint64_t, std::uint64_t>{now ^ reinterpret_cast<std::uintptr_t>(&local), id};
  }();
  // Stepping the key before it is used gives each block of the fallback a key of its own, even
  // when the clock has not moved between two blocks.
  ++keys.first;
  return keys;
}

ContentOperation op(const char* name, std::vector<PdfObject> operands) {
  return ContentOperation{name, std::move(operands)};
}

std::vector<ContentOperation> marker_path(const SignalMarker& marker, double x, const std::vector<std::int64_t>& payload) {
  std::vector<ContentOperation> ops;
  ops.push_back(op("m", {PdfObject(x), PdfObject(std::int64_t{0})}));
  // The eight numbers are taken in pairs as four points, (0,1), (2,3), (4,5) and (6,7); a payload
  // of 72 and 105 then adds "72 0 l" and "105 0 l" before the fill.
  for (std::size_t i = 0; i < 8; i += 2)
    ops.push_back(op("l", {PdfObject(std::int64_t{marker.points[i]}), PdfObject(std::int64_t{marker.points[i + 1]})}));
  for (const std::int64_t v : payload) ops.push_back(op("l", {PdfObject(v), PdfObject(std::int64_t{0})}));
  ops.push_back(op("f", {}));
  return ops;
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t length) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
  const auto* in = static_cast<const std::uint8_t*>(data);
  const std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Bytes are put together in little-endian order by hand, so the hash does not depend on the
    // machine's byte order or on the alignment of `data`.
    for (int b = 0; b < 8; ++b) m |= std::uint64_t{in[i + b]} << (8 * b);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last word carries the length's low byte on top and the 0 to 7 left-over bytes below; it is
  // mixed in even without a tail, so 24 input bytes give 24 << 56.
  std::uint64_t last = std::uint64_t{length & 0xFF} << 56;
  for (std::size_t b = 0; b < length % 8; ++b) last |= std::uint64_t{in[whole + b]} << (8 * b);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

SignalMarker signal_marker_from_bytes(const std::array<std::uint8_t, 24>& bytes) {
  const std::uint32_t word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                             std::uint32_t{bytes[3]} << 24;
  const std::uint32_t r = word & 0x1FFFFF;
  SignalMarker marker;
  // Bit 22 is always set and r stays below it, so x runs from -4194304.5 (r = 0) to -6291455.5.
  // Such a value, half included, fits the 24 significant bits of a single-precision float and is
  // not rounded there.
  marker.x = -0.5 - static_cast<double>(r | 4194304u);
  for (std::size_t i = 0; i < 8; ++i)
    marker.points[i] = static_cast<std::uint16_t>(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8);
  return marker;
}

SignalMarker draw_signal_marker() {
  std::array<std::uint8_t, 24> bytes{};
  if (!system_random(bytes.data(), bytes.size())) {
    for (std::uint64_t block = 0; block < 3; ++block) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
      const std::uint64_t input[3] = {static_cast<std::uint64_t>(seconds.count()),
                                      static_cast<std::uint64_t>((now - seconds).count()), block};
      const auto [k0, k1] = next_keys();
      const std::uint64_t h = siphash13(k0, k1, input, sizeof input);
      std::memcpy(bytes.data() + 8 * block, &h, 8);
    }
  }
  return signal_marker_from_bytes(bytes);
}

std::vector<ContentOperation> actual_text_marker(const SignalMarker& marker, const std::u16string& units) {
  // One payload value per UTF-16 unit, so a character outside the basic plane takes two; an empty
  // text leaves just the five leading points.
  std::vector<std::int64_t> payload(units.begin(), units.end());
  return marker_path(marker, marker.x, payload);
}

std::vector<ContentOperation> actual_text_end_marker(const SignalMarker& marker) {
  return marker_path(marker, marker.x, {1});
}

std::vector<ContentOperation> hidden_marker(const SignalMarker& marker, bool on) {
  // Starting 2 further left tells a hidden-text marker from an ActualText one, which shares its
  // other four points; for r = 0 it starts at -4194306.5.
  return marker_path(marker, marker.x - 2, {on ? 1 : 0});
}

}  // namespace quendral::pdf
