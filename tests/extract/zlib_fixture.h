/*
 * Builds compressed test data in memory, from single zlib streams to whole ZIP packages. The zlib
 * functions are looked up at run time into one shared table, and a missing library throws at first
 * use. zip_bytes() sits on top: it writes each member's header and bytes while collecting the
 * central directory alongside, then appends that directory and the end record.
 */
#pragma once
// Compressed data and ZIP packages for the tests, made with zlib's own
// compressor (opened like the program opens zlib).

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/shared_library.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

struct ZlibWriter {
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::compressBound) compressBound = nullptr;
  decltype(&::crc32) crc32 = nullptr;
};

inline const ZlibWriter& zlib_writer() {
  // Filled once, even when several threads call; if the lambda throws, the next call tries again.
  static const ZlibWriter writer = [] {
    ZlibWriter w;
    const bool ok = load_library_table("libz.so.1", w, [](void* lib, ZlibWriter& t) {
      return find_library_function(lib, "compress2", t.compress2) &&
             find_library_function(lib, "compressBound", t.compressBound) &&
             find_library_function(lib, "crc32", t.crc32);
    });
    if (!ok) throw std::runtime_error("libz.so.1 is missing");
    return w;
  }();
  return writer;
}

// A zlib stream (two-byte header, deflate data, Adler-32).
inline std::string zlib_compress(const std::string& data) {
  const ZlibWriter& z = zlib_writer();
  // Goes in as the room in out and comes back as the length written, so out starts at the
  // worst-case size and is cut afterwards.
  uLongf size = z.compressBound(data.size());
  std::string out(size, '\0');
  z.compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

// The same data as raw deflate, without the header and the checksum.
inline std::string raw_deflate(const std::string& data) {
  const std::string z = zlib_compress(data);
  // 6 is two header bytes plus four of Adler-32: a stream of 11 bytes leaves 5.
  return z.substr(2, z.size() - 6);
}

inline std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      zlib_writer().crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct ZipMember {
  std::string name;
  std::string data;
  bool deflate = false;
  std::uint32_t crc_change = 0;  // XORed into the stored CRC, to damage it
};

// A ZIP file of the members, with a central directory.
inline std::string zip_bytes(const std::vector<ZipMember>& members) {
  auto u16 = [](std::string& s, unsigned v) {
    // ZIP numbers are little-endian: 0x0800 becomes the bytes 00 08.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string out;
  std::string directory;
  for (const ZipMember& m : members) {
    const std::string stored = m.deflate ? raw_deflate(m.data) : m.data;
    // Taken over the data before compression. A nonzero crc_change puts the same wrong value in
    // the local header and the directory, so the two still agree.
    const std::uint32_t crc = crc_of(m.data) ^ m.crc_change;
    // Read before the header is written, so it points at the header's start: after a stored member
    // "a" holding "hi", the next begins at 30 + 1 + 2 = 33.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50);
    u16(out, 20);
    u16(out, 0x0800);
    u16(out, m.deflate ? 8 : 0);
    u16(out, 0);
    u16(out, 0x21);
    u32(out, crc);
    u32(out, static_cast<std::uint32_t>(stored.size()));
    u32(out, static_cast<std::uint32_t>(m.data.size()));
    u16(out, static_cast<unsigned>(m.name.size()));
    u16(out, 0);
    out += m.name;
    out += stored;
    u32(directory, 0x02014b50);
    u16(directory, 20);
    u16(directory, 20);
    u16(directory, 0x0800);
    u16(directory, m.deflate ? 8 : 0);
    u16(directory, 0);
    u16(directory, 0x21);
    u32(directory, crc);
    u32(directory, static_cast<std::uint32_t>(stored.size()));
    u32(directory, static_cast<std::uint32_t>(m.data.size()));
    u16(directory, static_cast<unsigned>(m.name.size()));
    u16(directory, 0);
    u16(directory, 0);
    u16(directory, 0);
    u16(directory, 0);
    u32(directory, 0);
    u32(directory, offset);
    directory += m.name;
  }
  // Must be read before the directory is appended, because the end record gives the directory's
  // start.
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<unsigned>(members.size()));
  u16(out, static_cast<unsigned>(members.size()));
  u32(out, static_cast<std::uint32_t>(directory.size()));
  u32(out, directory_offset);
  u16(out, 0);
  return out;
}

}  // namespace quendral::testing
