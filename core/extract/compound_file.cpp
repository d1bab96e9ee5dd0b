/*
 * Reads the container in layers: opening checks the header and loads the FAT and the directory's
 * sector chain, entries are then decoded from that chain on demand, and streams are read through
 * chains of their own. cfb_read_at is the shared path, since the directory, the mini stream, the
 * mini FAT and long streams are all sector chains addressed by position. Entries are not cached,
 * so each lookup reads them from the file again.
 */
#include "core/extract/compound_file.h"

#include <algorithm>

#include "core/base/little_endian.h"
#include "core/extract/utf16_text.h"

namespace quendral {
namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kLongestName = 64;  // bytes of UTF-16, without the NUL

// Sector 0 follows the header, which takes up one sector's space: with 512-byte sectors, sector 0
// starts at 512 and sector 3 at 2,048. The sum is done in 64 bits so that the marker 0xFFFFFFFF
// gives a place about 2 TiB into the file instead of wrapping to 0; that is how the end of a chain
// is recognised by the callers' tests against the file size.
std::uint64_t sector_start(std::uint32_t sector, std::uint32_t sector_size) {
  return (std::uint64_t{sector} + 1) * sector_size;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// The mini stream copy of a short stream: 64-byte mini sectors found
// through the mini FAT, until the stream's size is reached.
std::string copy_from_mini_stream(const CompoundFile& cf, std::uint32_t first, std::uint64_t size) {
  const std::optional<CfbEntry> root = cfb_directory_entry(cf, 0);
  if (!root) return std::string();
  // The root entry's own chain holds the mini stream, the pool that all short streams share.
  const std::vector<std::uint32_t> root_chain = cfb_sector_chain(
      root->first_sector, cf.fat, std::min(root->size, cf.file_size), cf.sector_size, cf.file_size);
  // No length is recorded for this chain here, so the file's size serves as the bound and the
  // chain normally ends sooner, at its end marker.
  const std::vector<std::uint32_t> mini_fat =
      cfb_sector_chain(cf.first_mini_fat, cf.fat, cf.file_size, cf.sector_size, cf.file_size);
  std::string out;
  std::uint32_t mini = first;
  // The stream is shorter than 4,096 bytes: at most 64 mini sectors.
  while (out.size() < size) {
    char sector[kMiniSectorSize];
    // A mini sector's number is a position in the pool, not in the file: number 9 lies at byte
    // 576, which with 512-byte sectors is byte 64 of the root chain's second sector. An end marker
    // points past the pool, reads nothing and ends the loop.
    const std::size_t got =
        cfb_read_at(cf.file, root_chain, cf.sector_size, std::uint64_t{mini} * kMiniSectorSize, sector, sizeof sector);
    if (got == 0) break;
    out.append(sector, got);
    char next[4];
    if (cfb_read_at(cf.file, mini_fat, cf.sector_size, std::uint64_t{mini} * 4, next, 4) != 4) break;
    mini = le32(std::string_view(next, 4), 0);
  }
  // The last mini sector is copied whole: a stream of 100 bytes takes two of them, 128 bytes, and
  // is cut back here.
  if (out.size() > size) out.resize(size);
  return out;
}

}  // namespace

std::uint32_t CompoundFile::entry_count() const {
  // A 512-byte sector holds four entries. The cap keeps the count below CFB_NO_ENTRY, so that a
  // test of an index against the count also turns away the "no entry" marker.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::uint64_t{directory.size()} * sector_size / kEntrySize, std::uint64_t{CFB_NO_ENTRY} - 1));
}

std::optional<std::string> read_cfb_sector(const RegularFile& file, std::uint32_t sector_size,
                                           std::uint64_t file_size, std::uint32_t sector) {
  const std::uint64_t start = sector_start(sector, sector_size);
  if (start >= file_size) return std::nullopt;
  std::string bytes(sector_size, '\0');
  // A last sector that the end of the file cuts short counts as missing.
  if (read_file_at(file, start, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

std::vector<std::uint32_t> cfb_sector_chain(std::uint32_t first, const std::vector<std::uint32_t>& fat,
                                            std::uint64_t bytes_needed, std::uint32_t sector_size,
                                            std::uint64_t file_size) {
  std::vector<std::uint32_t> chain;
  std::uint64_t covered = 0;
  std::uint32_t sector = first;
  // The covered bytes grow with each step, so a chain that loops back on itself still ends. For
  // 5,000 bytes in 512-byte sectors it stops after ten sectors, which cover 5,120.
  while (covered < bytes_needed && sector_start(sector, sector_size) < file_size) {
    chain.push_back(sector);
    covered += sector_size;
    sector = sector < fat.size() ? fat[sector] : CFB_NO_SECTOR;
  }
  return chain;
}

// Maps the position to a place in the chain, then reads run by run. With chain 5, 6, 9 and
// 512-byte sectors, 1,200 bytes from position 100 become one read of 924 bytes across sectors 5
// and 6, then one of 276 bytes from sector 9.
std::size_t cfb_read_at(const RegularFile& file, const std::vector<std::uint32_t>& chain, std::uint32_t sector_size,
                        std::uint64_t position, char* buffer, std::size_t size) {
  std::uint64_t index = position / sector_size;
  std::uint64_t offset = position % sector_size;
  std::size_t done = 0;
  while (done < size && index < chain.size()) {
    // A run of sectors that follow each other in the file, as long as needed.
    std::uint64_t run = 1;
    while (run * sector_size - offset < size - done && index + run < chain.size() &&
           chain[index + run] == chain[index + run - 1] + 1)
      ++run;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, run * sector_size - offset));
    const std::size_t got =
        read_file_at(file, sector_start(chain[index], sector_size) + offset, buffer + done, want);
    done += got;
    if (got < want) break;
    index += run;
    // The offset applies to the first run alone; later runs start at a sector's beginning.
    offset = 0;
  }
  return done;
}

std::optional<CompoundFile> open_compound_file(RegularFile file) {
  CompoundFile cf{std::move(file), 0, 0, CFB_NO_SECTOR, {}, {}};
  cf.file_size = cf.file.size();
  std::string header(kHeaderSize, '\0');
  if (read_file_at(cf.file, 0, header.data(), header.size()) != header.size()) return std::nullopt;
  if (header.compare(0, 8, CFB_SIGNATURE, 8) != 0) return std::nullopt;
  const std::uint16_t shift = le16(header, 0x1E);
  // Sectors of 512 to 4,096 bytes are accepted. The second field is the mini sector's shift, and 6
  // gives the 64 bytes of kMiniSectorSize that the mini stream code relies on.
  if (shift < 9 || shift > 12 || le16(header, 0x20) != 6) return std::nullopt;
  cf.sector_size = 1u << shift;
  cf.first_mini_fat = le32(header, 0x3C);

  // The FAT's sectors: 109 in the header, more in the DIFAT chain, as many
  // as a file of this size can need, plus one.
  const std::uint64_t need = (cf.file_size / cf.sector_size) / (cf.sector_size / 4);
  std::vector<std::uint32_t> difat;
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) difat.push_back(le32(header, 0x4C + 4 * i));
  std::uint32_t next = le32(header, 0x44);
  while (difat.size() <= need) {
    const std::optional<std::string> sector = read_cfb_sector(cf.file, cf.sector_size, cf.file_size, next);
    if (!sector) break;
    const std::size_t entries = cf.sector_size / 4;
    // The last number of a DIFAT sector is the link to the next one, not a FAT sector. Each round
    // adds at least 127 numbers, so a looping chain also reaches the bound.
    for (std::size_t i = 0; i + 1 < entries; ++i) difat.push_back(le32(*sector, 4 * i));
    next = le32(*sector, 4 * (entries - 1));
  }
  if (difat.size() > need + 1) difat.resize(need + 1);
  for (std::uint32_t sector : difat) {
    const std::optional<std::string> bytes = read_cfb_sector(cf.file, cf.sector_size, cf.file_size, sector);
    if (!bytes) continue;  // free or invalid entries point past the file
    for (std::size_t i = 0; i < cf.sector_size / 4; ++i) cf.fat.push_back(le32(*bytes, 4 * i));
  }

  // The directory chain: ends at the end of the file, at a sector the FAT
  // does not cover, and once it is as long as the file has sectors.
  const std::uint64_t sectors = cf.file_size / cf.sector_size;
  std::uint32_t sector = le32(header, 0x30);
  while (cf.directory.size() < sectors && sector_start(sector, cf.sector_size) < cf.file_size) {
    cf.directory.push_back(sector);
    if (sector >= cf.fat.size()) break;
    sector = cf.fat[sector];
  }
  return cf;
}

std::optional<CompoundFile> open_compound_file(const std::string& path) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  return open_compound_file(std::move(*file));
}

std::optional<CfbEntry> cfb_directory_entry(const CompoundFile& cf, std::uint32_t index) {
  char raw[kEntrySize];
  if (cfb_read_at(cf.file, cf.directory, cf.sector_size, std::uint64_t{index} * kEntrySize, raw, kEntrySize) !=
      kEntrySize)
    return std::nullopt;
  const std::string_view e(raw, kEntrySize);
  CfbEntry entry;
  const std::uint16_t length = le16(e, 0x40);
  // The recorded length counts the closing NUL: "Workbook" is stored as 18 bytes, of which 16 are
  // the name. A length below 2 leaves the name empty, and a larger one than the field can hold is
  // cut to 64.
  if (length >= 2) append_utf16le(entry.name, e.substr(0, std::min<std::size_t>(length - 2, kLongestName)));
  entry.type = static_cast<CfbEntryType>(static_cast<unsigned char>(e[0x42]));
  entry.left = le32(e, 0x44);
  entry.right = le32(e, 0x48);
  entry.child = le32(e, 0x4C);
  entry.first_sector = le32(e, 0x74);
  entry.size = le32(e, 0x78);
  return entry;
}

std::vector<std::uint32_t> cfb_children(const CompoundFile& cf, std::uint32_t storage) {
  std::vector<std::uint32_t> children;
  const std::uint32_t count = cf.entry_count();
  const std::optional<CfbEntry> parent = storage < count ? cfb_directory_entry(cf, storage) : std::nullopt;
  if (!parent) return children;
  // An in-order walk of the storage's tree; an entry is visited once, so
  // a tree that points back into itself still ends.
  std::vector<bool> seen(count, false);
  std::vector<std::pair<std::uint32_t, CfbEntry>> stack;
  std::uint32_t at = parent->child;
  while (at < count || !stack.empty()) {
    while (at < count && !seen[at]) {
      seen[at] = true;
      std::optional<CfbEntry> entry = cfb_directory_entry(cf, at);
      if (!entry) break;
      const std::uint32_t left = entry->left;
      stack.emplace_back(at, std::move(*entry));
      at = left;
    }
    // Reached with nothing stacked when the link led to a visited or unreadable entry and no
    // parent is left to return to.
    if (stack.empty()) break;
    // The pair is moved out before the pop destroys it. An entry marked Empty is left out of the
    // result, but its right side is still walked.
    const auto [index, entry] = std::move(stack.back());
    stack.pop_back();
    if (entry.type != CfbEntryType::Empty) children.push_back(index);
    at = entry.right;
  }
  return children;
}

std::optional<std::uint32_t> cfb_find(const CompoundFile& cf, std::string_view path) {
  return cfb_find_below(cf, 0, path);
}

std::optional<std::uint32_t> cfb_find_below(const CompoundFile& cf, std::uint32_t storage, std::string_view path) {
  std::uint32_t at = storage;
  while (!path.empty()) {
    // Slashes are dropped one at a time, so a doubled or trailing one changes nothing, and an
    // empty path gives the starting storage itself.
    if (path[0] == '/') {
      path.remove_prefix(1);
      continue;
    }
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    std::optional<std::uint32_t> found;
    // Names are compared one after another and not by descending the tree, so the lookup does not
    // depend on the siblings being sorted. Among equal names the first in tree order wins.
    for (std::uint32_t child : cfb_children(cf, at)) {
      const std::optional<CfbEntry> entry = cfb_directory_entry(cf, child);
      if (entry && same_name(entry->name, name)) {
        found = child;
        break;
      }
    }
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

std::size_t CfbStream::read_at(std::uint64_t position, char* buffer, std::size_t size) const {
  // This test also keeps the subtraction below from wrapping.
  if (position >= size_) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - position));
  if (in_memory_) {
    std::copy_n(small_.data() + position, want, buffer);
    return want;
  }
  return cfb_read_at(cf_->file, chain_, cf_->sector_size, position, buffer, want);
}

std::optional<CfbStream> open_cfb_stream(const CompoundFile& cf, const CfbEntry& entry) {
  if (entry.type != CfbEntryType::Stream) return std::nullopt;
  CfbStream stream;
  // The stream keeps a pointer, so the CompoundFile must outlive it and must not be moved
  // meanwhile.
  stream.cf_ = &cf;
  stream.size_ = std::min(entry.size, cf.file_size);
  if (stream.size_ >= CFB_MINI_CUTOFF) {
    stream.chain_ = cfb_sector_chain(entry.first_sector, cf.fat, stream.size_, cf.sector_size, cf.file_size);
  } else {
    stream.small_ = copy_from_mini_stream(cf, entry.first_sector, stream.size_);
    stream.in_memory_ = true;
    // A short stream's size becomes what was really copied. A long one keeps the size set above
    // even if its chain ends early, and its reads then return fewer bytes.
    stream.size_ = stream.small_.size();
  }
  return stream;
}

std::optional<std::string> cfb_read_stream(const CompoundFile& cf, std::string_view path, std::uint64_t most) {
  const std::optional<std::uint32_t> index = cfb_find(cf, path);
  if (!index) return std::nullopt;
  return cfb_read_entry_stream(cf, *index, most);
}

std::optional<std::string> cfb_read_entry_stream(const CompoundFile& cf, std::uint32_t index, std::uint64_t most) {
  const std::optional<CfbEntry> entry = cfb_directory_entry(cf, index);
  if (!entry) return std::nullopt;
  const std::optional<CfbStream> stream = open_cfb_stream(cf, *entry);
  if (!stream) return std::nullopt;
  // The size is already held to the file's size, so a false recorded length cannot ask for more
  // memory than that. The second resize drops what could not be read.
  std::string bytes(static_cast<std::size_t>(std::min(stream->size(), most)), '\0');
  bytes.resize(stream->read_at(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace quendral
