/*
 * Judges a 7z archive by its start header and next header, without decoding anything. A file goes
 * through probe_7z_file, which reads the fixed-size start header, takes the next header's place
 * from it and hands those bytes to read_7z_next_header; probe_7z_bytes does the same for an
 * archive in memory. The facts that come back carry the folders and the largest unpacked header
 * size, which skip_7z_for_index holds against its limit. A header that cannot be followed gives no
 * facts, and skip_7z_for_index then skips the archive.
 */
#include "core/indexer/seven_zip_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/archive/sevenz_header_walk.h"
#include "core/base/owned_fd.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Bounds the buffer probe_7z_file allocates, since the size is read from the archive itself; a
// next header of exactly 64 MiB is still read.
constexpr std::uint64_t kNextHeaderReadLimit = 67108864;  // 64 MiB

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The coder ids and unpack sizes of the folders a streams section opens
// with; none when the walk cannot follow it.
std::optional<std::vector<SevenZipFolder>> folders_of(sevenz::SevenzWalk& in) {
  Result<std::optional<SevenzStreams>> streams = sevenz::read_7z_streams_to_folders(in);
  if (!streams) return std::nullopt;
  std::vector<SevenZipFolder> folders;
  if (!*streams) return folders;
  for (const SevenzFolder& read : (*streams)->folders) {
    SevenZipFolder folder;
    for (const SevenzCoder& coder : read.coders) folder.coder_ids.emplace_back(coder.id.begin(), coder.id.end());
    folder.unpack_sizes = read.unpack_sizes;
    folders.push_back(std::move(folder));
  }
  return folders;
}

// Loops because pread may give fewer bytes than asked. An interrupted call is tried again, while
// the end of the file before `size` bytes is a failure, so a result is never partial. The whole
// buffer is allocated up front, so the caller must bound `size` first.
std::optional<std::string> read_exact_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string out(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::optional<SevenZipHeaderFacts> read_7z_next_header(std::string_view next_header) {
  sevenz::SevenzWalk in(bytes_of(next_header));
  auto id = in.byte();
  if (!id) return std::nullopt;
  SevenZipHeaderFacts facts;
  if (*id == sevenz::kEncodedHeaderId) {
    facts.encoded = true;
    auto folders = folders_of(in);
    if (!folders) return std::nullopt;
    facts.folders = std::move(*folders);
    // With unpack sizes of 120 and 300 the result is 300: the largest single size counts, not the
    // sum.
    for (const SevenZipFolder& folder : facts.folders)
      for (std::uint64_t size : folder.unpack_sizes)
        facts.largest_header_unpack = std::max(facts.largest_header_unpack, size);
    return facts;
  }
  if (*id != sevenz::kHeaderId) return std::nullopt;
  id = in.byte();
  if (id && *id == 0x02) {
    if (!sevenz::skip_7z_archive_properties(in)) return std::nullopt;
    id = in.byte();
  }
  // Additional streams are not used by any writer we know; a header with
  // them is taken as holding no folders.
  if (id && *id == 0x04) {
    auto folders = folders_of(in);
    if (!folders) return std::nullopt;
    facts.folders = std::move(*folders);
  }
  return facts;
}

std::optional<SevenZipHeaderFacts> probe_7z_bytes(std::string_view archive) {
  auto place = read_7z_start_header(bytes_of(archive));
  if (!place) return std::nullopt;
  // Compares the size with what is left after the offset instead of adding the two, as a sum could
  // wrap. For 100 bytes and offset 40, a size of 60 passes and 61 is refused; the offset test must
  // come first to keep the subtraction from going below zero.
  if (place->offset > archive.size() || place->size > archive.size() - place->offset) return std::nullopt;
  return read_7z_next_header(archive.substr(static_cast<std::size_t>(place->offset), static_cast<std::size_t>(place->size)));
}

bool is_encrypted_7z(const std::vector<SevenZipFolder>& folders) {
  static const std::string aes("\x06\xF1\x07\x01", 4);
  for (const SevenZipFolder& folder : folders)
    for (const std::string& id : folder.coder_ids)
      if (id == aes) return true;
  return false;
}

std::optional<SevenZipHeaderFacts> probe_7z_file(const std::string& path) {
  OwnedFd fd = open_regular_fd(path);
  if (!fd.is_open()) return std::nullopt;
  auto start = read_exact_at(fd.get(), 0, kSevenzStartHeaderSize);
  if (!start) return std::nullopt;
  auto place = read_7z_start_header(bytes_of(*start));
  if (!place || place->size > kNextHeaderReadLimit) return std::nullopt;
  auto next = read_exact_at(fd.get(), place->offset, place->size);
  if (!next) return std::nullopt;
  return read_7z_next_header(*next);
}

bool skip_7z_for_index(const std::string& path) {
  if (is_split_7z_first_part(path)) return true;
  auto facts = probe_7z_file(path);
  if (!facts) return true;
  // A plain header has 0 here and passes; so does an encoded one of exactly 16777216 bytes.
  return facts->largest_header_unpack > SEVEN_ZIP_HEADER_LIMIT;
}

}  // namespace quendral
