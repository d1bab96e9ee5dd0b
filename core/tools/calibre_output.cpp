/*
 * Takes a tar stream apart one 512-byte block at a time, and separately picks the title and author
 * out of a metadata listing. unpack_entries reads a header, then that entry's data and its
 * padding, and must consume them in this order because the stream cannot be rewound.
 * calibre_output_limit is both the size table and the filter: an entry whose name has no limit is
 * skipped. unpack_calibre_output only adds a pipe reader to unpack_calibre_stream.
 */
#include "core/tools/calibre_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kPiece = 8192;
constexpr std::size_t kMetaLines = 200;
constexpr std::size_t kMetaFieldChars = 500;


// Reads exactly `n` bytes unless the stream ends first: how many were read,
// or -1 on an error.
long read_fully(const std::function<long(char*, std::size_t)>& read, char* into, std::size_t n) {
  // One read from a pipe may give less than was asked, so this loops until the block is whole. A
  // short count lets the caller tell a clean end (0) from a block cut in the middle.
  std::size_t got = 0;
  while (got < n) {
    const long r = read(into + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

// A tar archive ends in blocks of zero bytes; unpack_entries stops at the first of them.
bool all_zero(const char* block) {
  for (std::size_t i = 0; i < kBlock; ++i)
    if (block[i] != '\0') return false;
  return true;
}

// An entry's size: octal digits, or the base-256 form for large ones.
std::optional<std::uint64_t> entry_size(const char* field) {
  std::uint64_t size = 0;
  // The high bit of the first byte marks the base-256 form; the value is then taken from the
  // eleven bytes after it, highest byte first.
  if (static_cast<unsigned char>(field[0]) & 0x80) {
    for (std::size_t i = 1; i < 12; ++i) {
      // Shifting by eight more bits would push out a set top byte, so such a size is refused
      // instead of wrapping.
      if (size >> 56) return std::nullopt;
      size = (size << 8) | static_cast<unsigned char>(field[i]);
    }
    return size;
  }
  std::size_t i = 0;
  while (i < 12 && field[i] == ' ') ++i;
  // Stops at the first character that is no octal digit, such as the closing NUL: "00000001750"
  // gives 1000. A field without digits gives 0.
  for (; i < 12 && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (size >> 60) return std::nullopt;
    size = size * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return size;
}

// Reads and drops `n` bytes; false when the stream ends or fails first.
bool skip(const std::function<long(char*, std::size_t)>& read, std::uint64_t n) {
  char buffer[kPiece];
  while (n > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, kPiece));
    const long got = read_fully(read, buffer, want);
    if (got != static_cast<long>(want)) return false;
    n -= want;
  }
  return true;
}

void drain(const std::function<long(char*, std::size_t)>& read) {
  char buffer[kPiece];
  while (read(buffer, sizeof buffer) > 0) {
  }
}

// Copies `size` bytes of the stream into a new file of that name in `out_dir`.
Status take_entry(const std::function<long(char*, std::size_t)>& read, const fs::path& target, std::uint64_t size) {
  // O_NOFOLLOW makes the open fail when the name is already a symbolic link. O_TRUNC means that a
  // name repeated in the stream replaces the earlier file.
  OwnedFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.is_open()) return Error::os(errno, target.string());
  char buffer[kPiece];
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece));
    const long got = read_fully(read, buffer, want);
    // The stream ended or failed inside the entry; the part written so far stays in the folder.
    if (got != static_cast<long>(want)) return Error::message("convert.no_result");
    // write may take fewer bytes than offered, so the remainder is offered again.
    for (std::size_t done = 0; done < want;) {
      const ssize_t put = ::write(out.get(), buffer + done, want - done);
      if (put < 0 && errno == EINTR) continue;
      // A write that takes nothing sets no errno, so EIO is reported for it.
      if (put <= 0) return Error::os(put < 0 ? errno : EIO, target.string());
      done += static_cast<std::size_t>(put);
    }
    size -= want;
  }
  return {};
}

Status unpack_entries(const std::function<long(char*, std::size_t)>& read, const fs::path& out_dir) {
  std::array<char, kBlock> header{};
  for (;;) {
    const long got = read_fully(read, header.data(), kBlock);
    if (got < 0) return Error::os(EIO, out_dir.string());
    // A stream that ends between two entries counts as complete, even without a zero block.
    if (got == 0 || all_zero(header.data())) return {};
    if (got != static_cast<long>(kBlock)) return Error::message("convert.no_result");
    // The name field has 100 bytes and no closing NUL when it is full.
    std::size_t name_length = 0;
    while (name_length < 100 && header[name_length] != '\0') ++name_length;
    const std::string_view name(header.data(), name_length);
    const char type = header[156];
    const std::optional<std::uint64_t> size = entry_size(header.data() + 124);
    if (!size) return Error::message("convert.no_result");
    // Data is filled up to a whole block: 1000 bytes leave 488 in the last one, so 24 follow. The
    // outer remainder turns 512 into 0 for sizes such as 1024.
    const std::uint64_t padding = (kBlock - *size % kBlock) % kBlock;
    const std::optional<std::uint64_t> limit = calibre_output_limit(name);
    // '0' and NUL both mark a regular file; a link or folder with a wanted name goes to the
    // skipping branch.
    if (limit && (type == '0' || type == '\0')) {
      // Checked before take_entry opens the file, so an oversized entry writes nothing.
      if (*size > *limit) return Error::message("ebook.too_large");
      if (Status taken = take_entry(read, out_dir / std::string(name), *size); !taken) return taken;
      if (!skip(read, padding)) return Error::message("convert.no_result");
    } else if (!skip(read, *size + padding)) {
      return Error::message("convert.no_result");
    }
  }
}

}  // namespace

// Cuts by code points, not bytes, so a character's UTF-8 sequence is not split.
std::string meta_field_text(std::string_view value) {
  std::u32string points = to_code_points(value);
  if (points.size() > kMetaFieldChars) points.resize(kMetaFieldChars);
  return from_code_points(points);
}

CalibreMeta parse_calibre_meta(std::string_view listing) {
  // The views below point into this copy, so it has to live until the end of the function.
  const std::string text = to_valid_utf8(listing);
  CalibreMeta meta;
  std::string_view rest = text;
  for (std::size_t n = 0; n < kMetaLines && !rest.empty(); ++n) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first colon divides key from value, so "Title : A: B" gives "A: B".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(line.substr(0, colon));
    std::string_view value = trim_white_space(line.substr(colon + 1));
    if (key == "Title" && meta.title.empty()) {
      meta.title = meta_field_text(value);
    } else if (key == "Author(s)" && meta.author.empty()) {
      // Only the last bracket goes: "A [B] [C]" gives "A [B]".
      if (value.ends_with(']'))
        if (const std::size_t sort = value.rfind(" ["); sort != std::string_view::npos) value = value.substr(0, sort);
      meta.author = meta_field_text(value);
    }
  }
  return meta;
}

std::optional<std::uint64_t> calibre_output_limit(std::string_view name) {
  if (name == "out.epub" || name == "out.azw3" || name == "out.pdf") return 805306368;
  if (name == "cover.jpg") return 33554432;
  if (name == "meta.txt") return 65536;
  return std::nullopt;
}

Status unpack_calibre_stream(const std::function<long(char*, std::size_t)>& read, const fs::path& out_dir) {
  Status unpacked = unpack_entries(read, out_dir);
  // The rest is read to its end, so that the container never blocks on a
  // full pipe.
  drain(read);
  // The first failure is reported even though the drain came after it.
  return unpacked;
}

Status unpack_calibre_output(int fd, const fs::path& out_dir) {
  OwnedFd pipe(fd);
  return unpack_calibre_stream(
      [&pipe](char* into, std::size_t n) -> long {
        for (;;) {
          const ssize_t r = ::read(pipe.get(), into, n);
          // An interrupted read is tried again; passed on as -1, it would end the unpacking as an
          // error.
          if (r < 0 && errno == EINTR) continue;
          return static_cast<long>(r);
        }
      },
      out_dir);
}

}  // namespace quendral
