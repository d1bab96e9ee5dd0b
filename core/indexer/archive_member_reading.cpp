#include "core/indexer/archive_member_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>

#include "core/base/try.h"
#include "core/archive/loaded_archive.h"
#include "core/base/owned_fd.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/seven_zip_probe.h"
#include "core/indexer/stored_text.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_services.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace {

constexpr std::size_t kMaxSegments = 64;
constexpr std::uint64_t kStopCheckEvery = 1048576;

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct UnreadMember {
  std::int64_t id = 0;
  std::string path;
};

Result<std::vector<UnreadMember>> unread_members(SearchStore& store) {
  auto connection = lock_store(store);
  auto query = connection->cached("SELECT id, path FROM files WHERE has_text IS NULL AND inside IS NOT NULL");
  if (!query) return query.error();
  std::vector<UnreadMember> rows;
  for (;;) {
    auto row = query->step();
    if (!row) return row.error();
    if (!*row) break;
    rows.push_back(UnreadMember{query->int_at(0), query->text_at(1)});
  }
  return rows;
}

// Reads an archive's entries through libarchive by its kind.
class ArchiveWalk {
 public:
  ArchiveWalk(const ArchiveLibrary& lib, MemberReading& reading, const std::function<bool()>& stopped)
      : lib_(lib), reader_(lib), reading_(reading), stopped_(stopped) {}

  void run(const std::string& archive, ArchiveKind kind) {
    if (!reader_.handle) return;
    struct archive* a = reader_.handle;
    kind_ = kind;
    switch (kind) {
      case ArchiveKind::Zip: lib_.archive_read_support_format_zip(a); break;
      case ArchiveKind::SevenZ: lib_.archive_read_support_format_7zip(a); break;
      default:
        lib_.archive_read_support_format_tar(a);
        if (kind == ArchiveKind::TarGz) lib_.archive_read_support_filter_gzip(a);
        if (kind == ArchiveKind::TarBz2) lib_.archive_read_support_filter_bzip2(a);
        if (kind == ArchiveKind::TarXz) lib_.archive_read_support_filter_xz(a);
        if (kind == ArchiveKind::TarZst) lib_.archive_read_support_filter_zstd(a);
        break;
    }
    OwnedFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.is_open() || lib_.archive_read_open_fd(a, fd.get(), 65536) != ARCHIVE_OK) return;
    const bool counted = kind != ArchiveKind::SevenZ;
    std::uint64_t entries = 0;
    for (;;) {
      struct archive_entry* entry = nullptr;
      const int r = lib_.archive_read_next_header(a, &entry);
      if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) return;
      if (counted && ++entries > ARCHIVE_ENTRIES_LOOKED_AT) return;
      if (!take_entry(a, entry)) return;
    }
  }

 private:
  // The member's name as the index stores it; none for a folder entry or an
  // entry without a name.
  std::optional<std::string> member_name(struct archive_entry* entry) {
    const char* raw = lib_.archive_entry_pathname(entry);
    if (!raw) return std::nullopt;
    std::string name(raw);
    if (kind_ == ArchiveKind::Zip && (name.ends_with('/') || name.ends_with('\\'))) return std::nullopt;
    if (kind_ == ArchiveKind::SevenZ)
      for (char& c : name)
        if (c == '\\') c = '/';
    if (is_tar_family(kind_))
      while (name.starts_with("./")) name.erase(0, 2);
    while (name.ends_with('/')) name.pop_back();
    return name;
  }

  // False once the archive's reading ends.
  bool take_entry(struct archive* a, struct archive_entry* entry) {
    const char* raw = lib_.archive_entry_pathname(entry);
    if (is_tar_family(kind_) && raw && std::strlen(raw) > TAR_NAME_LIMIT) return false;  // a name in this tar is too long
    const auto name = member_name(entry);
    const bool regular = lib_.archive_entry_filetype(entry) == AE_IFREG;
    const bool encrypted = lib_.archive_entry_is_encrypted(entry) != 0;
    if (encrypted) return lib_.archive_read_data_skip(a) >= ARCHIVE_WARN;
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<la_int64_t>(lib_.archive_entry_size(entry), 0));
    if (name && regular && member_path_ok(*name) && reading_.wants_member(*name, size)) {
      bool failed = false;
      const bool go_on = reading_.extract_member_and_read(*name, [&](std::string_view& bytes) {
        if (!next_block(a, bytes)) {
          failed = true;
          return false;
        }
        return true;
      });
      return go_on && !failed && !over_read_limit();
    }
    return read_through(a);
  }

  bool next_block(struct archive* a, std::string_view& bytes) {
    const void* block = nullptr;
    std::size_t length = 0;
    la_int64_t offset = 0;
    const int r = lib_.archive_read_data_block(a, &block, &length, &offset);
    if (r == ARCHIVE_EOF) {
      bytes = {};
      return true;
    }
    if (r < ARCHIVE_WARN) return false;
    bytes = std::string_view(static_cast<const char*>(block), length);
    read_through_ += length;
    return true;
  }

  bool over_read_limit() const { return read_through_ >= ARCHIVE_READ_THROUGH_LIMIT; }

  // An unwanted entry: a plain tar or a zip seeks past it; a compressed tar
  // or a 7z archive has to unpack it, so that work is counted and stoppable.
  bool read_through(struct archive* a) {
    if (kind_ == ArchiveKind::Tar || kind_ == ArchiveKind::Zip) return lib_.archive_read_data_skip(a) >= ARCHIVE_WARN;
    std::uint64_t since_check = 0;
    for (;;) {
      std::string_view bytes;
      if (!next_block(a, bytes)) return false;
      if (bytes.empty()) return !over_read_limit();
      since_check += bytes.size();
      if (over_read_limit()) return false;
      if (since_check >= kStopCheckEvery) {
        since_check = 0;
        if (stopped_()) return false;
      }
    }
  }

  const ArchiveLibrary& lib_;
  ArchiveReader reader_;
  MemberReading& reading_;
  const std::function<bool()>& stopped_;
  ArchiveKind kind_ = ArchiveKind::Tar;
  std::uint64_t read_through_ = 0;
};

bool is_large(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) >= LARGE_ARCHIVE;
}

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// Where the archive services cannot place a path (the archive is gone
// since the walk), the nearest ancestor with an archive name: its rows then
// stay unread instead of being marked as having no text.
std::optional<ArchivePath> split_by_name(const std::string& folder) {
  std::string member;
  for (std::string at = folder; !at.empty() && at != "/";) {
    const std::size_t slash = at.rfind('/');
    if (archive_kind_by_name(at)) return ArchivePath{at, member};
    if (slash == std::string::npos || slash == 0) break;
    const std::string name = at.substr(slash + 1);
    member = member.empty() ? name : name + "/" + member;
    at.resize(slash);
  }
  return std::nullopt;
}

}  // namespace

bool member_path_ok(std::string_view member) {
  std::size_t segments = 0;
  for (;;) {
    const std::size_t slash = member.find('/');
    const std::string_view segment = member.substr(0, slash);
    if (!is_plain_name(segment) || ++segments > kMaxSegments) return false;
    if (slash == std::string_view::npos) return true;
    member.remove_prefix(slash + 1);
  }
}

MemberReading::MemberReading(std::string work_folder, std::uint64_t text_max_size,
                             std::unordered_map<std::string, std::int64_t> wanted)
    : work_folder_(std::move(work_folder)), text_max_size_(text_max_size), wanted_(std::move(wanted)) {
  for (const auto& [member, id] : wanted_) results_[id] = std::nullopt;
}

bool MemberReading::wants_member(const std::string& member, std::uint64_t size) const {
  if (wanted_.empty() || size > std::min(text_max_size_, budget_)) return false;
  return wanted_.contains(member);
}

bool MemberReading::extract_member_and_read(const std::string& member, const NextBytes& next_bytes) {
  const std::string name(last_segment(member));
  const std::uint64_t limit = std::min(text_max_size_, budget_);
  std::uint64_t copied = 0;
  bool complete = false;
  OwnedFd folder(::open(work_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.is_open()) {
    OwnedFd copy(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.is_open()) {
      bool written = true;
      for (;;) {
        std::string_view bytes;
        if (!next_bytes(bytes)) {
          written = false;
          break;
        }
        if (bytes.empty()) break;
        const std::uint64_t room = limit + 1 - copied;
        if (bytes.size() > room) bytes = bytes.substr(0, static_cast<std::size_t>(room));
        if (!write_all(copy.get(), bytes)) {
          written = false;
          break;
        }
        copied += bytes.size();
        if (copied > limit) break;
      }
      copy.close();
      complete = written && copied <= limit;
      budget_ -= std::min(budget_, copied);
      if (complete) {
        if (auto it = wanted_.find(member); it != wanted_.end())
          results_[it->second] =
              read_file_text(work_folder_ + "/" + name, copied, text_max_size_, SAMPLE_LIMIT);
      }
      (void)::unlinkat(folder.get(), name.c_str(), 0);
    }
  }
  return budget_ > 0;
}

std::optional<std::string> make_member_work_folder() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*cache, ec);
  const std::string folder = (*cache / ("inside-" + std::to_string(::getpid()))).string();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  if (::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

void read_archive_into(const std::string& archive, MemberReading& reading, const std::function<bool()>& stopped) {
  const auto kind = archive_kind_by_name(archive);
  if (!kind) return;
  const bool tar = is_tar_family(*kind);
  if (!tar && *kind != ArchiveKind::Zip && *kind != ArchiveKind::SevenZ) return;
  if ((*kind == ArchiveKind::SevenZ || (tar && *kind != ArchiveKind::Tar)) && is_large(archive)) return;
  if (*kind == ArchiveKind::SevenZ) {
    if (skip_7z_for_index(archive)) return;
    auto facts = probe_7z_file(archive);
    if (!facts || is_encrypted_7z(facts->folders)) return;
  }
  auto lib = archive_library();
  if (!lib) return;
  ArchiveWalk(**lib, reading, stopped).run(archive, *kind);
}

Result<bool> read_archive_members(SearchStore& store, const SearchConfig& config, const StopFlag& stop,
                                  const std::vector<KeyRange>& passed_over) {
  auto rows = unread_members(store);
  if (!rows) return rows.error();

  auto archives = archive_services();
  std::map<std::string, std::optional<ArchivePath>> split_cache;
  std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> groups;
  std::vector<FileText> no_text;
  for (const UnreadMember& row : *rows) {
    if (in_passed_over(passed_over, row.path)) continue;
    const std::size_t slash = row.path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view() : last_segment(row.path);
    std::optional<ArchivePath> place;
    if (slash != std::string::npos && slash > 0) {
      const std::string parent = row.path.substr(0, slash);
      auto cached = split_cache.find(parent);
      if (cached == split_cache.end()) {
        auto split = archives->split_archive_path(parent);
        if (!split) split = split_by_name(parent);
        cached = split_cache.emplace(parent, std::move(split)).first;
      }
      place = cached->second;
    }
    if (!place || !is_plain_name(name) || name_matches_text_exclude(row.path, config.text_exclude)) {
      no_text.push_back(FileText{row.id, std::nullopt});
      continue;
    }
    std::string member = place->member.empty() ? std::string(name) : place->member + "/" + std::string(name);
    groups[place->archive.string()].emplace_back(row.id, std::move(member));
  }
  TRY(store_file_text(store, no_text));

  const auto stopped = [&] { return stop_or_interrupt(store, stop); };
  for (const auto& [archive, members] : groups) {
    struct stat st {};
    if (::lstat(archive.c_str(), &st) != 0) continue;
    const auto started = std::chrono::steady_clock::now();
    std::unordered_map<std::string, std::int64_t> wanted;
    for (const auto& [id, member] : members) wanted[member] = id;
    std::vector<FileText> texts;
    if (auto folder = make_member_work_folder()) {
      MemberReading reading(*folder, config.text_max_size, std::move(wanted));
      read_archive_into(archive, reading, stopped);
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
      for (const auto& [id, member] : members) {
        const auto found = reading.results().find(id);
        texts.push_back(FileText{id, found == reading.results().end() ? std::nullopt : found->second});
      }
    } else {
      for (const auto& [id, member] : members) texts.push_back(FileText{id, std::nullopt});
    }
    TRY(store_file_text(store, texts));
    const std::uint64_t left = store.pending.load();
    store.pending = left > members.size() ? left - members.size() : 0;
    if (stopped()) return true;
    rest_after_work(store, started, stop);
  }
  store.pending = 0;
  return false;
}

}  // namespace quendral
