/*
 * Turns the restart points of a compressed stream into bytes and back, and keeps them in a file
 * beside the archive's cached listing. Writing goes through seek_file_bytes, which deflates each
 * window, into a temporary file that is renamed over the target. Reading caps the file size, then
 * parse_seek_file checks every record and gives either all the points or none. The parser also
 * enforces rising offsets, which choose_access_point depends on when it scans from the back.
 */
#include "core/archive/seek_file.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/archive/listing_cache.h"
#include "core/archive/loaded_codecs.h"
#include "core/platform/kept_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Writer and parser use only the first 8 bytes, not the terminator, so the record count starts at
// byte 8.
constexpr char kSeekMagic[] = "QNSEEK1\n";
// A seek file holds a few restart points a megabyte: far less than this.
constexpr std::uint64_t kSeekFileCap = 256ull << 20;
std::atomic<std::uint64_t> g_seek_counter{0};

// Lowest byte first: put_le(out, 0x0102, 4) appends 02 01 00 00. Bits above the given width are
// dropped.
void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i))));
}

std::uint64_t get_le(const std::string& in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  // The cast to uint8_t comes before widening; a negative char such as 0x80 would otherwise fill
  // the upper bytes with ones. The caller has checked that at + bytes lies inside the string.
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(in[at + i])) << (8 * i);
  return v;
}

std::optional<std::string> deflate_fast(const std::vector<std::uint8_t>& window) {
  auto zlib = zlib_library();
  if (!zlib) return std::nullopt;
  const ZlibLibrary& z = **zlib;
  z_stream s{};
  // Window bits of -15 give raw deflate without header or checksum, so inflate_exact must use the
  // same value and check the length itself.
  if (z.deflateInit2_(&s, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, z.zlibVersion(), sizeof(z_stream)) != Z_OK)
    return std::nullopt;
  // The single Z_FINISH call below has to fit everything. A 32768-byte window gets 32768 + 4096 +
  // 64 = 36928 bytes of room; if that were too little, the status would not be Z_STREAM_END and
  // nothing is returned.
  std::string out(window.size() + window.size() / 8 + 64, '\0');
  s.next_in = const_cast<Bytef*>(window.data());
  s.avail_in = static_cast<uInt>(window.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int status = z.deflate(&s, Z_FINISH);
  out.resize(out.size() - s.avail_out);
  z.deflateEnd(&s);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// Succeeds only when the stream ends after exactly `want` bytes. The caller guarantees that at +
// len lies inside `in`; with `want` 0 the input is not looked at.
std::optional<std::vector<std::uint8_t>> inflate_exact(const std::string& in, std::size_t at, std::size_t len,
                                                       std::size_t want) {
  std::vector<std::uint8_t> out(want);
  if (want == 0) return out;
  auto zlib = zlib_library();
  if (!zlib) return std::nullopt;
  const ZlibLibrary& z = **zlib;
  z_stream s{};
  if (z.inflateInit2_(&s, -15, z.zlibVersion(), sizeof(z_stream)) != Z_OK) return std::nullopt;
  std::uint8_t extra = 0;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + at));
  s.avail_in = static_cast<uInt>(len);
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(want);
  int status = z.inflate(&s, Z_FINISH);
  if (status != Z_STREAM_END && s.avail_out == 0) {
    // Room for one more byte tells a window longer than stated.
    s.next_out = &extra;
    s.avail_out = 1;
    status = z.inflate(&s, Z_FINISH);
  }
  // total_out counts both calls, so a byte landing in `extra` makes it 32769 for a stated 32768
  // and the window is refused. A stream that stops early fails as well.
  const bool exact = status == Z_STREAM_END && s.total_out == want;
  z.inflateEnd(&s);
  if (!exact) return std::nullopt;
  return out;
}

std::optional<fs::path> seek_path(const fs::path& archive) {
  auto json = listing_cache_file(archive);
  if (!json) return std::nullopt;
  fs::path p = *json;
  p.replace_extension(".seek");
  return p;
}

}  // namespace

std::string seek_file_bytes(const std::vector<AccessPoint>& points) {
  std::string out(kSeekMagic, 8);
  put_le(out, points.size(), 4);
  for (const AccessPoint& p : points) {
    std::string stored;
    // A window that cannot be deflated is written with its true length but zero stored bytes;
    // inflate_exact fails on such a record, and the parser then returns no points at all.
    if (!p.window.empty()) stored = deflate_fast(p.window).value_or(std::string());
    put_le(out, p.compressed, 8);
    put_le(out, p.decompressed, 8);
    out.push_back(static_cast<char>(p.bits));
    out.push_back(static_cast<char>(p.bit_value));
    put_le(out, p.window.size(), 4);
    put_le(out, stored.size(), 4);
    out += stored;
  }
  return out;
}

std::optional<std::vector<AccessPoint>> parse_seek_file(const std::string& bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kSeekMagic, 8) != 0) return std::nullopt;
  // The count is not used to reserve memory. An overstated one fails at the first record that is
  // not there.
  const std::uint64_t count = get_le(bytes, 8, 4);
  std::vector<AccessPoint> points;
  std::size_t at = 12;
  for (std::uint64_t i = 0; i < count; ++i) {
    // `at` never passes the end of the bytes, so this subtraction cannot wrap. A record's fixed
    // part is 8 + 8 + 1 + 1 + 4 + 4 = 26 bytes.
    if (bytes.size() - at < 26) return std::nullopt;
    AccessPoint p;
    p.compressed = get_le(bytes, at, 8);
    p.decompressed = get_le(bytes, at + 8, 8);
    p.bits = static_cast<std::uint8_t>(bytes[at + 16]);
    p.bit_value = static_cast<std::uint8_t>(bytes[at + 17]);
    const std::uint64_t window_len = get_le(bytes, at + 18, 4);
    const std::uint64_t stored_len = get_le(bytes, at + 22, 4);
    at += 26;
    if (p.bits > 7 || bytes.size() - at < stored_len) return std::nullopt;
    // A window never holds more than 32 KiB of history; a larger claim is
    // not worth inflating.
    if (window_len > 65536) return std::nullopt;
    auto window = inflate_exact(bytes, at, stored_len, window_len);
    if (!window) return std::nullopt;
    p.window = std::move(*window);
    at += stored_len;
    // Equal offsets are accepted; only a falling one is refused.
    if (!points.empty() && (p.compressed < points.back().compressed || p.decompressed < points.back().decompressed))
      return std::nullopt;
    points.push_back(std::move(p));
  }
  return points;
}

std::optional<std::vector<AccessPoint>> read_seek_file(const fs::path& archive) {
  auto path = seek_path(archive);
  if (!path) return std::nullopt;
  auto text = read_kept_file(*path, kSeekFileCap, KeptFileLinks::Refuse);
  if (!text || !*text) return std::nullopt;
  return parse_seek_file(**text);
}

void write_seek_file(const fs::path& archive, const std::vector<AccessPoint>& points) {
  auto target = seek_path(archive);
  if (!target) return;
  std::error_code ec;
  bool past_start = false;
  for (const AccessPoint& p : points) past_start = past_start || p.decompressed != 0;
  // choose_access_point skips points at offset 0, so a file holding nothing else would be useless,
  // and one left from before is removed.
  if (!past_start) {
    fs::remove(*target, ec);
    return;
  }
  fs::path tmp = *target;
  // The process id and the counter keep concurrent writers, in this process or another, off each
  // other's temporary file. It lies in the target's directory, so the rename stays within one file
  // system and readers see the old file or the new one.
  tmp += "." + std::to_string(::getpid()) + "-" + std::to_string(g_seek_counter++) + ".seek-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string bytes = seek_file_bytes(points);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out write errors still held in the buffer. The scope then
    // closes the file before the rename.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  if (::rename(tmp.c_str(), target->c_str()) != 0) fs::remove(tmp, ec);
}

std::optional<AccessPoint> choose_access_point(const std::vector<AccessPoint>& points, std::uint64_t wanted) {
  // With points at 0, 1000 and 5000, a wanted offset of 4000 gives 1000, and 500 gives none.
  for (auto it = points.rbegin(); it != points.rend(); ++it)
    if (it->decompressed != 0 && it->decompressed <= wanted) return *it;
  return std::nullopt;
}

}  // namespace quendral
