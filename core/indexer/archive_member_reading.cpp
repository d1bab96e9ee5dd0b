/*
 * Gives the unread rows of files inside archives their text. The rows are grouped by archive; each
 * archive gets a MemberReading, which holds the wanted members, the copy budget and the results,
 * and an ArchiveWalk, which steps through the entries by format and offers them to it. A wanted
 * entry's data goes block by block through a callback into a temporary copy, whose text is kept
 * under the row's id. Each archive's texts are stored before the next is opened, and the copy
 * budget, the read-through limit or a stop can end an archive early.
 */
#include "core/indexer/archive_member_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>

#include "core/base/last_path_part.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/archive/archive_reader.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenz_reader.h"
#include "core/archive/tar_reader.h"
#include "core/zip/zip_directory.h"
#include "core/archive/zip_member_stream.h"
#include "core/base/owned_fd.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/seven_zip_probe.h"
#include "core/indexer/stored_text.h"
#include "core/places/archive_entry.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kMaxSegments = 64;
constexpr std::uint64_t kStopCheckEvery = 1048576;

// A write may take only part of the bytes or be interrupted by a signal, so the rest is offered
// again until none is left. A return of 0 counts as a failure, since repeating it might never end.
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

// Reads an archive's entries by its kind, through our own readers.
class ArchiveWalk {
 public:
  ArchiveWalk(MemberReading& reading, const std::function<bool()>& stopped) : reading_(reading), stopped_(stopped) {}

  void run(const std::string& archive, ArchiveKind kind) {
    kind_ = kind;
    if (is_tar_family(kind)) walk_tar(archive);
    else if (kind == ArchiveKind::Zip) walk_zip(archive);
    else if (kind == ArchiveKind::SevenZ) walk_7z(archive);
  }

 private:
  // One entry's data, `out.size()` bytes at most a read; 0 at its end.
  using ReadData = std::function<Result<std::size_t>(std::span<std::uint8_t> out)>;

  struct Entry {
    std::string raw;  // the name as stored
    bool regular = false;
    bool readable = true;  // false: enciphered, or packed with a method not read
    std::uint64_t size = 0;
  };

  void walk_tar(const std::string& archive) {
    auto stream = open_archive_reader(archive, kind_, nullptr);
    if (!stream) return;
    TarReader reader(**stream);
    // One callback serves every member: it reads from the member that next() last moved to, so
    // take_entry has to be done with an entry before the loop goes on.
    const ReadData read = [&](std::span<std::uint8_t> out) { return reader.read_data(out); };
    for (std::uint64_t entries = 0;;) {
      // A name past 64 KiB ("a name in this tar is too long") or damage ends the walk.
      auto member = reader.next();
      if (!member || !*member) return;
      if (++entries > ARCHIVE_ENTRIES_LOOKED_AT) return;
      const char type = (*member)->type;
      // In a tar, '0' and the older '\0' mark a regular file and '7' a contiguous one. Links,
      // folders and devices carry other types and are read past, not copied.
      Entry entry{to_valid_utf8((*member)->path), type == '0' || type == '\0' || type == '7', true, (*member)->size};
      if (!take_entry(entry, read)) return;
    }
  }

  void walk_zip(const std::string& archive) {
    auto members = read_zip_directory(archive, ARCHIVE_ENTRIES_LOOKED_AT);
    if (!members) return;
    OwnedFd fd = open_regular_fd(archive);
    if (!fd.is_open()) return;
    for (const ZipMember& m : *members) {
      // The high byte of made_by names the system the entry comes from, 3 being Unix, whose file
      // mode then sits in the upper 16 bits of external. A mode of 0120777 is a link and not
      // regular; a mode without type bits is decided by the name alone.
      const bool unix_made = (m.made_by >> 8) == 3;
      const std::uint32_t mode = m.external >> 16;
      const bool regular = !m.name.ends_with('/') && !m.name.ends_with('\\') &&
                           !(unix_made && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG);
      Entry entry{m.name, regular, zip_member_readable(m), m.size};
      std::unique_ptr<ByteStream> data;
      const ReadData read = [&](std::span<std::uint8_t> out) -> Result<std::size_t> {
        // Opened on the first read, so an entry that is not wanted costs nothing beyond its
        // directory record.
        if (!data) data = TRY(open_zip_member(fd.get(), m));
        return data->read(out);
      };
      if (!take_entry(entry, read)) return;
    }
  }

  void walk_7z(const std::string& archive) {
    auto volumes = open_split_7z_volumes(archive);
    if (!volumes) return;
    // Blocks are unpacked whole: none larger than the copy budget.
    (void)read_7z_member_bytes(*volumes, std::nullopt, ARCHIVE_COPY_BUDGET,
                               [&](const SevenzEntry& e, std::span<const std::uint8_t> bytes) {
                                 HeldBytes held(bytes);
                                 const ReadData read = [&](std::span<std::uint8_t> out) { return held.read(out); };
                                 // The whole entry is counted here, wanted or not, which is why
                                 // next_block leaves a 7z out: its bytes would count twice.
                                 read_through_ += bytes.size();
                                 Entry entry{e.name, !e.dir, true, e.size};
                                 return take_entry(entry, read) && !over_read_limit() && !stopped_();
                               });
  }

  // The member's name as the index stores it; none for a folder entry or an
  // entry without a name.
  std::optional<std::string> member_name(std::string name) const {
    if (name.empty()) return std::nullopt;
    if (kind_ == ArchiveKind::Zip && (name.ends_with('/') || name.ends_with('\\'))) return std::nullopt;
    if (kind_ == ArchiveKind::SevenZ)
      for (char& c : name)
        if (c == '\\') c = '/';
    // A tar may store "./docs/a.txt", while the wanted names start below the archive:
    // "docs/a.txt". A bare "./" ends up empty and is refused by member_path_ok.
    if (is_tar_family(kind_))
      while (name.starts_with("./")) name.erase(0, 2);
    while (name.ends_with('/')) name.pop_back();
    return name;
  }

  // False once the archive's reading ends.
  bool take_entry(const Entry& entry, const ReadData& read) {
    if (!entry.readable) return true;
    const auto name = member_name(entry.raw);
    if (name && entry.regular && member_path_ok(*name) && reading_.wants_member(*name, entry.size)) {
      // The result of extract_member_and_read tells only whether budget is left, so a failed read
      // is carried out through this flag. Either one ends the archive's reading.
      bool failed = false;
      const bool go_on = reading_.extract_member_and_read(*name, [&](std::string_view& bytes) {
        if (!next_block(read, bytes)) {
          failed = true;
          return false;
        }
        return true;
      });
      return go_on && !failed && !over_read_limit();
    }
    return read_through(read);
  }

  bool next_block(const ReadData& read, std::string_view& bytes) {
    // The view handed out points into block_, which the next read overwrites, so a block has to be
    // used up before another is asked for.
    auto n = read(block_);
    if (!n) return false;
    bytes = std::string_view(reinterpret_cast<const char*>(block_.data()), *n);
    if (kind_ != ArchiveKind::SevenZ) read_through_ += *n;
    return true;
  }

  bool over_read_limit() const { return read_through_ >= ARCHIVE_READ_THROUGH_LIMIT; }

  // An unwanted entry: a plain tar seeks past it and a zip never reads it;
  // a compressed tar has to unpack it, so that work is counted and
  // stoppable (a 7z's blocks are counted as they are unpacked).
  bool read_through(const ReadData& read) {
    if (!is_tar_family(kind_) || kind_ == ArchiveKind::Tar) return true;
    std::uint64_t since_check = 0;
    for (;;) {
      std::string_view bytes;
      if (!next_block(read, bytes)) return false;
      if (bytes.empty()) return !over_read_limit();
      since_check += bytes.size();
      if (over_read_limit()) return false;
      if (since_check >= kStopCheckEvery) {
        since_check = 0;
        if (stopped_()) return false;
      }
    }
  }

  MemberReading& reading_;
  const std::function<bool()>& stopped_;
  ArchiveKind kind_ = ArchiveKind::Tar;
  // Bytes unpacked from this archive so far, those of wanted members included.
  std::uint64_t read_through_ = 0;
  std::array<std::uint8_t, 65536> block_{};
};

bool is_large(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // LARGE_ARCHIVE is one byte past 256 MiB, so an archive of exactly 268435456 bytes is still
  // read.
  return static_cast<std::uint64_t>(st.st_size) >= LARGE_ARCHIVE;
}

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// Where no archive provider can place a path (the archive is gone
// since the walk), the nearest ancestor with an archive name: its rows then
// stay unread instead of being marked as having no text.
std::optional<ArchivePath> split_by_name(const std::string& folder) {
  std::string member;
  // Climbs from the deepest folder, so the innermost archive name wins. For "/data/a.zip/docs" the
  // first round moves "docs" into member, and the second finds "/data/a.zip" and returns both.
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
  // Each wanted row starts without text, so a member the walk never meets still has a result.
  for (const auto& [member, id] : wanted_) results_[id] = std::nullopt;
}

bool MemberReading::wants_member(const std::string& member, std::uint64_t size) const {
  // This size is the archive's own claim; extract_member_and_read counts the bytes that really
  // come against the same limit.
  if (wanted_.empty() || size > std::min(text_max_size_, budget_)) return false;
  return wanted_.contains(member);
}

bool MemberReading::extract_member_and_read(const std::string& member, const NextBytes& next_bytes) {
  // Members of different folders can share this last name, which works because each copy is
  // deleted before the next is made.
  const std::string name(last_path_part(member));
  const std::uint64_t limit = std::min(text_max_size_, budget_);
  std::uint64_t copied = 0;
  bool complete = false;
  OwnedFd folder(::open(work_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.is_open()) {
    // O_EXCL refuses a name that already exists, so nothing is written over or through a link; the
    // member then keeps no text.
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
        // One byte past the limit is let in, which tells a member of exactly the limit from a
        // longer one. With a limit of 100 and 90 copied, a block of 50 is cut to 11; copied
        // becomes 101, the loop ends and the copy does not count as complete.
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
      // Failed and overlong copies are charged too. As copied can be one more than the budget, the
      // min keeps the unsigned subtraction from wrapping round.
      budget_ -= std::min(budget_, copied);
      if (complete) {
        if (auto it = wanted_.find(member); it != wanted_.end())
          results_[it->second] =
              read_file_text(work_folder_ + "/" + name, copied, text_max_size_, SAMPLE_LIMIT);
      }
      (void)::unlinkat(folder.get(), name.c_str(), 0);
    }
  }
  // A copy that could not be created spends nothing, so the walk goes on to the next member.
  return budget_ > 0;
}

std::optional<std::string> make_member_work_folder() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*cache, ec);
  const std::string folder = (*cache / ("inside-" + std::to_string(::getpid()))).string();
  // A folder of this name may be left from an earlier process with the same id; it is taken over
  // if it passes the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat does not follow a link, so a link in the folder's place fails the directory test. A
  // folder of another user is refused as well.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // The mode given to mkdir does not reach a folder that was already there, so it is set again.
  if (::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

void read_archive_into(const std::string& archive, MemberReading& reading, const std::function<bool()>& stopped) {
  const auto kind = archive_kind_by_name(archive);
  if (!kind) return;
  const bool tar = is_tar_family(*kind);
  if (!tar && *kind != ArchiveKind::Zip && *kind != ArchiveKind::SevenZ) return;
  // A 7z and a compressed tar have to be unpacked even to get past what is not wanted, so their
  // size is bounded. A zip and a plain tar can skip entries and are taken at any size.
  if ((*kind == ArchiveKind::SevenZ || (tar && *kind != ArchiveKind::Tar)) && is_large(archive)) return;
  if (*kind == ArchiveKind::SevenZ) {
    if (skip_7z_for_index(archive)) return;
    auto facts = probe_7z_file(archive);
    if (!facts || is_encrypted_7z(facts->folders)) return;
  }
  ArchiveWalk(reading, stopped).run(archive, *kind);
}

Result<bool> read_archive_members(SearchStore& store, const SearchConfig& config, const StopFlag& stop,
                                  const std::vector<KeyRange>& passed_over) {
  auto rows = unread_members(store);
  if (!rows) return rows.error();

  // Rows of one folder share the answer, a failed split included, so the archive is looked for
  // once per folder.
  std::map<std::string, std::optional<ArchivePath>> split_cache;
  std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> groups;
  std::vector<FileText> no_text;
  for (const UnreadMember& row : *rows) {
    // These rows get neither a text nor a mark of having none, so a later pass finds them unread.
    if (in_passed_over(passed_over, row.path)) continue;
    const std::size_t slash = row.path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view() : last_path_part(row.path);
    std::optional<ArchivePath> place;
    if (slash != std::string::npos && slash > 0) {
      const std::string parent = row.path.substr(0, slash);
      auto cached = split_cache.find(parent);
      if (cached == split_cache.end()) {
        std::optional<ArchivePath> split;
        if (auto at = split_at_archive(parent)) split = std::move(at->path);
        if (!split) split = split_by_name(parent);
        cached = split_cache.emplace(parent, std::move(split)).first;
      }
      place = cached->second;
    }
    if (!place || !is_plain_name(name) || name_matches_text_exclude(row.path, config.text_exclude)) {
      no_text.push_back(FileText{row.id, std::nullopt, std::nullopt});
      continue;
    }
    // The row "/data/a.zip/docs/b.txt" joins the group "/data/a.zip" as member "docs/b.txt", the
    // form member_name gives the archive's entries.
    std::string member = place->member.empty() ? std::string(name) : place->member + "/" + std::string(name);
    groups[place->archive.string()].emplace_back(row.id, std::move(member));
  }
  TRY(store_file_text(store, no_text));

  const auto stopped = [&] { return stop_or_interrupt(store, stop); };
  for (const auto& [archive, members] : groups) {
    struct stat st {};
    // The archive is gone or out of reach: its rows are left unread.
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
        texts.push_back(FileText{id, found == reading.results().end() ? std::nullopt : found->second, std::nullopt});
      }
    } else {
      for (const auto& [id, member] : members) texts.push_back(FileText{id, std::nullopt, std::nullopt});
    }
    TRY(store_file_text(store, texts));
    const std::uint64_t left = store.pending.load();
    // The count may be lower than the number of rows just done; with 3 pending and 5 members it
    // becomes 0 instead of wrapping round.
    store.pending = left > members.size() ? left - members.size() : 0;
    if (stopped()) return true;
    rest_after_work(store, started, stop);
  }
  // Rows passed over, rows without a place and archives that were gone were not subtracted above,
  // so the count is cleared at the end.
  store.pending = 0;
  return false;
}

}  // namespace quendral
