#include "core/index/name_index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/base/utf8.h"
#include "core/base/owned_fd.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kStampBytes = 20;

Error bad_index_file() { return Error::message("index.bad_file"); }

// Reads little-endian numbers and byte runs, refusing to run past the end.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}

  std::size_t left() const { return data_.size() - at_; }

  bool u16(std::uint16_t& out) { return number(out); }
  bool u32(std::uint32_t& out) { return number(out); }
  bool u64(std::uint64_t& out) { return number(out); }
  bool take(std::uint64_t length, std::string_view& out) {
    if (length > left()) return false;
    out = data_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return true;
  }

 private:
  template <class T>
  bool number(T& out) {
    if (left() < sizeof(T)) return false;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value |= static_cast<T>(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    out = value;
    at_ += sizeof(T);
    return true;
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The pieces between NULs, decoded, empty ones dropped.
std::vector<std::string> split_at_nul(std::string_view text) {
  std::vector<std::string> pieces;
  const std::string valid = to_valid_utf8(text);
  std::size_t at = 0;
  while (at <= valid.size()) {
    std::size_t end = valid.find('\0', at);
    if (end == std::string::npos) end = valid.size();
    if (end > at) pieces.push_back(valid.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = open_regular(path.string());
  if (!file) return std::move(file).error();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size()));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read_retrying(file->fd(), buffer, sizeof buffer);
    if (n < 0) return Error::os(errno, path.string());
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The index in `data`; with `fd` (the file `data` maps) its entries, names
// and folded names are mapped from the file rather than copied.
Result<NameIndex> parse_index(std::string_view data, int fd) {
  Bytes in(data);
  std::string_view magic;
  if (!in.take(kNameIndexMagic.size(), magic) || magic != kNameIndexMagic) return bad_index_file();

  NameIndex index;
  std::uint32_t length = 0;
  std::string_view text;
  if (!in.u32(length) || !in.take(length, text)) return bad_index_file();
  index.roots = split_at_nul(text);
  if (!in.u32(length) || !in.take(length, text)) return bad_index_file();
  index.exclusions = split_at_nul(text);

  std::uint32_t count = 0, names_length = 0;
  std::string_view entries;
  if (!in.u32(count) || !in.u32(names_length)) return bad_index_file();
  if (!in.take(std::uint64_t{count} * kEntryBytes, entries)) return bad_index_file();
  std::string_view names;
  if (!in.take(names_length, names)) return bad_index_file();

  // Saved entries lie at a multiple of 4 bytes from the start and are read
  // in place; any other file's are copied.
  const std::size_t entries_at = static_cast<std::size_t>(entries.data() - data.data());
  const bool in_place = fd >= 0 && std::endian::native == std::endian::little &&
                        entries_at % alignof(NameEntry) == 0 && index.entries.region().map(fd, entries_at, entries.size());
  if (!in_place) index.entries.resize(count);
  Bytes entry_bytes(entries);
  std::uint32_t previous_offset = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    NameEntry e;
    std::uint16_t flags = 0;
    (void)entry_bytes.u32(e.parent);
    (void)entry_bytes.u32(e.name_offset);
    (void)entry_bytes.u16(e.name_length);
    (void)entry_bytes.u16(flags);  // the reserved byte is not read
    e.flags = static_cast<std::uint8_t>(flags & 0xFF);
    if (std::uint64_t{e.name_offset} + e.name_length >= names_length) return bad_index_file();
    if (e.parent != NameEntry::kNoParent && e.parent >= i) return bad_index_file();
    if (i > 0 && e.name_offset <= previous_offset) return bad_index_file();
    if (e.is_deleted()) ++index.deleted_count;
    previous_offset = e.name_offset;
    if (!in_place) index.entries[i] = e;
  }
  const std::size_t names_at = static_cast<std::size_t>(names.data() - data.data());
  if (fd < 0 || !index.names.region().map(fd, names_at, names.size())) index.names.assign(names);

  std::string_view folded;
  std::uint32_t stamps = 0;
  if (in.u32(stamps)) {
    std::string_view records;
    if (!in.take(std::uint64_t{stamps} * kStampBytes, records)) return bad_index_file();
    Bytes record(records);
    for (std::uint32_t i = 0; i < stamps; ++i) {
      std::uint32_t entry = 0;
      ArchiveStamp stamp;
      (void)record.u32(entry);
      (void)record.u64(stamp.size);
      (void)record.u64(stamp.modified_ns);
      if (entry < count) index.archive_stamps[entry] = stamp;
    }
    // The folded names, when saved, come before the build stamp; one cut
    // short leaves neither.
    Bytes ahead = in;
    std::string_view tag;
    bool whole = true;
    if (ahead.take(kFoldedNamesTag.size(), tag) && tag == kFoldedNamesTag) {
      std::uint32_t folded_length = 0;
      whole = ahead.u32(folded_length) && ahead.take(folded_length, folded);
      in = ahead;
    }
    BuildStamp build;
    if (whole && in.u64(build.start) && in.u64(build.duration_ms) && build.start != 0) index.build_stamp = build;
  }
  // Folded names saved with the names are used when each ends where its
  // name does; otherwise they are made again.
  if (folded.size() != names.size()) folded = {};
  for (const NameEntry& e : index.entries)
    if (!folded.empty() && folded[e.name_offset + e.name_length] != '\0') folded = {};
  if (!folded.empty()) {
    const std::size_t folded_at = static_cast<std::size_t>(folded.data() - data.data());
    if (fd < 0 || !index.lower_names.region().map(fd, folded_at, folded.size())) index.lower_names.assign(folded);
  } else {
    index.lower_names.assign(names);
    for (const NameEntry& e : index.entries) {
      write_lower_name(index.lower_names.data() + e.name_offset, index.names.view().substr(e.name_offset, e.name_length));
      index.lower_names[e.name_offset + e.name_length] = '\0';
    }
  }
  derive_lookups(index);
  // What the checks and the lookups read of the file need not stay.
  index.entries.region().release_read_pages();
  index.names.region().release_read_pages();
  index.lower_names.region().release_read_pages();
  return index;
}

// Whether any of the index's arrays begins with pages of a file.
bool maps_a_file(const NameIndex& index) {
  return index.entries.region().mapped() || index.names.region().mapped() || index.lower_names.region().mapped();
}

}  // namespace

void release_unchanged_index_pages(NameIndex& index) {
  index.entries.region().release_unchanged_pages();
  index.names.region().release_unchanged_pages();
  index.lower_names.region().release_unchanged_pages();
}

std::optional<std::filesystem::path> name_index_path() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "index.bin";
}

std::optional<std::filesystem::path> search_store_path() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "search.db";
}

Result<NameIndex> read_name_index(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::move(bytes).error();
  return parse_name_index(*bytes);
}

Result<NameIndex> map_name_index(const std::filesystem::path& path) {
  auto file = open_regular(path.string());
  if (!file) return std::move(file).error();
  return map_name_index(file->fd());
}

bool mapped_file_intact(const NameIndex& index) { return !maps_a_file(index) || index.mapped_file.unchanged(); }

Result<NameIndex> map_name_index(int fd) {
  // Taken first: a change from here on shows as one.
  MappedFileStamp stamp = MappedFileStamp::of(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::os(errno, "index.bin");
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return bad_index_file();
  // The whole file for the checks; the index keeps mappings of its own of
  // the pieces it holds.
  void* whole = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (whole == MAP_FAILED) return Error::os(errno, "index.bin");
  auto index = parse_index(std::string_view(static_cast<const char*>(whole), size), fd);
  ::munmap(whole, size);
  if (index && maps_a_file(*index)) index->mapped_file = std::move(stamp);
  return index;
}

Result<NameIndex> parse_name_index(std::string_view data) { return parse_index(data, -1); }

}  // namespace quendral
