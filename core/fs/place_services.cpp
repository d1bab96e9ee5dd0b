/*
 * Tells archive kinds by file name, splits paths that run into an archive, and holds the two
 * shared service objects. Archive name tests work on a lower-cased last component without touching
 * the disk; split_archive_path and package_place_of also call stat. ArchiveServices as written
 * here lists tar kinds and writes new ones, and answers place_not_ready for the rest. The setters
 * install other objects; without them the getters create plain ones on first use.
 */
#include "core/fs/place_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "core/fs/copy_engine.h"
#include "core/fs/startup_cleanup.h"
#include "core/fs/tar_extract.h"
#include "core/fs/tar_pack.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct Suffix {
  std::string_view text;
  ArchiveKind kind;
};

// Longest first where one suffix ends another (".tar.gz" before ".gz" is not
// needed, but ".tar.gz" must win over ".tar").
constexpr std::array<Suffix, 20> kSuffixes{{
    {".tar.gz", ArchiveKind::TarGz},   {".tgz", ArchiveKind::TarGz},      {".tar.bz2", ArchiveKind::TarBz2},
    {".tbz2", ArchiveKind::TarBz2},    {".tbz", ArchiveKind::TarBz2},     {".tar.xz", ArchiveKind::TarXz},
    {".txz", ArchiveKind::TarXz},      {".tar.zst", ArchiveKind::TarZst}, {".tzst", ArchiveKind::TarZst},
    {".tar", ArchiveKind::Tar},        {".7z", ArchiveKind::SevenZip},    {".7z.001", ArchiveKind::SevenZip},
    {".zip", ArchiveKind::Zip},        {".jar", ArchiveKind::Zip},        {".apk", ArchiveKind::Zip},
    {".nupkg", ArchiveKind::Zip},      {".whl", ArchiveKind::Zip},        {".vsix", ArchiveKind::Zip},
    {".cbz", ArchiveKind::Zip},        {".mbox", ArchiveKind::Mailbox},
}};

// The suffixes an extraction folder's name loses, in the order they are tried.
constexpr std::array<std::string_view, 18> kFolderSuffixes{
    ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tbz", ".tar.xz", ".txz", ".tar.zst", ".tzst",
    ".tar",    ".7z",  ".7z.001",  ".zip",  ".jar", ".apk",    ".nupkg", ".whl", ".vsix"};

// Changes A to Z alone and keeps other bytes, so the length stays the same; extraction_folder_for
// relies on that when it cuts the original name.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::mutex g_mutex;
std::shared_ptr<ArchiveServices> g_archive;
std::shared_ptr<HistoryServices> g_history;

}  // namespace

bool is_tar_family(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Tar:
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst:
      return true;
    default:
      return false;
  }
}

// The first matching row wins, whatever the letter case: "Data.TAR.GZ" gives TarGz, while "log.gz"
// gives none since a bare ".gz" has no row. Nothing is opened, so a folder called "x.zip" gets a
// kind too.
std::optional<ArchiveKind> archive_kind_by_name(const fs::path& path) {
  const std::string name = ascii_lower(path.filename().native());
  for (const Suffix& s : kSuffixes)
    if (ends_with(name, s.text)) return s.kind;
  return std::nullopt;
}

bool is_split_7z_first_part(const fs::path& path) {
  return ends_with(ascii_lower(path.filename().native()), ".7z.001");
}

// Narrower than archive_kind_by_name: "comic.cbz" and "old.mbox" have a kind but no entry in
// kFolderSuffixes, so they give false here.
bool has_pack_suffix(const fs::path& path) {
  if (!path.has_filename()) return false;
  const std::string lower = ascii_lower(path.filename().native());
  return std::any_of(kFolderSuffixes.begin(), kFolderSuffixes.end(),
                     [&](std::string_view suffix) { return ends_with(lower, suffix); });
}

// The suffix is matched on the lower-cased name but cut from the original: "Photos.TAR.GZ" has 13
// characters, loses 7 and becomes "Photos" below the destination.
fs::path extraction_folder_for(const fs::path& archive, const fs::path& destination) {
  const std::string name = archive.filename().native();
  const std::string lower = ascii_lower(name);
  for (std::string_view suffix : kFolderSuffixes)
    if (ends_with(lower, suffix) && lower.size() > suffix.size())
      return destination / name.substr(0, name.size() - suffix.size());
  // Reached when no suffix fits or when the name is nothing but a suffix, where cutting would
  // leave no name: "comic.cbz" gives "comic", and ".zip" stays ".zip".
  return destination / archive.filename().stem();
}

Error place_not_ready(const fs::path& path) {
  return fs_error(IoKind::Other, Message("fileops.place_not_ready", {{"path", path.string()}}));
}

// For "/d/a.zip/x/y.txt" with a regular file a.zip this gives the archive "/d/a.zip" and the
// member "x/y.txt"; for the archive itself the member is empty. Any ".." is resolved on the text
// alone, before the first lookup.
std::optional<ArchivePath> ArchiveServices::split_archive_path(const fs::path& path) const {
  // Walk up from the path itself: the nearest regular file with an archive
  // name is the archive, and what follows it is the member path.
  std::vector<std::string> rest;
  fs::path at = path.lexically_normal();
  while (!at.empty()) {
    if (at.has_filename() && archive_kind_of(at)) {
      struct stat st {};
      // stat follows links, so a link to an archive counts; a folder named like an archive fails
      // the test and the walk goes on upwards.
      if (::stat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::string member;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
          if (!member.empty()) member += '/';
          member += *it;
        }
        return ArchivePath{at, member};
      }
    }
    if (!at.has_filename()) {
      // "a/b/" normalises to "a/b/"; drop the empty last component.
      if (at == at.root_path()) break;
      at = at.parent_path();
      continue;
    }
    rest.push_back(at.filename().native());
    fs::path up = at.parent_path();
    if (up == at) break;
    at = std::move(up);
  }
  return std::nullopt;
}

std::optional<ArchiveKind> ArchiveServices::archive_kind_of(const fs::path& path) const {
  return archive_kind_by_name(path);
}

Result<std::vector<ArchiveEntry>> ArchiveServices::archive_entries_cached(const fs::path& archive) const {
  if (auto kind = archive_kind_of(archive); kind && is_tar_family(*kind)) return list_tar_entries(archive, *kind);
  return place_not_ready(archive);
}

Status ArchiveServices::extract_members_to(const fs::path& archive, const std::vector<std::string>&, const fs::path&,
                                           const std::optional<std::string>&, bool) {
  return place_not_ready(archive);
}

Status ArchiveServices::extract_archive_entries(const fs::path& archive, const fs::path&,
                                                const std::optional<std::string>&, bool&) {
  return place_not_ready(archive);
}

// Writes only a brand-new tar archive with no keep rule; an empty password counts as none. The
// lock is acquired in here and held until write_tar_archive returns, so other writers using that
// mutex wait.
Status ArchiveServices::create_archive_locked(const fs::path& archive, const KeepRule& keep,
                                              const std::vector<OpItem>& add,
                                              const std::optional<std::string>& password, bool is_new) {
  auto kind = archive_kind_of(archive);
  if (is_new && !keep && kind && is_tar_family(*kind) && (!password || password->empty())) {
    std::lock_guard lock(archive_writing_mutex());
    return write_tar_archive(archive, *kind, add);
  }
  return place_not_ready(archive);
}

Result<fs::path> ArchiveServices::archive_temp_dir() { return place_not_ready("quendral-archive"); }

Status HistoryServices::copy_out(const HistoryLocation& location, const fs::path&) {
  return place_not_ready(location.repository);
}

bool HistoryServices::is_in_git_place(const fs::path& path) const {
  for (const auto& part : path)
    if (part == "@history" || part == "@branches" || part == "@worktrees") return true;
  return false;
}

// Gives the file in front of a final "@package", as "/x/p.deb" for "/x/p.deb/@package". That file
// must exist and not be a folder; a path further below "@package" gives none.
std::optional<fs::path> HistoryServices::package_place_of(const fs::path& path) const {
  if (path.filename() != "@package") return std::nullopt;
  fs::path file = path.parent_path();
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return file;
}

bool HistoryServices::runs_through_zfs_snapshot(const fs::path& path) const {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.native());
  // Three components in a row are needed: "/tank/.zfs/snapshot/daily" fits, "/tank/.zfs/snapshot"
  // does not, and a trailing slash there only adds an empty third part, which is refused.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i)
    if (parts[i] == ".zfs" && parts[i + 1] == "snapshot" && !parts[i + 2].empty()) return true;
  return false;
}

void set_archive_services(std::shared_ptr<ArchiveServices> services) {
  std::lock_guard lock(g_mutex);
  g_archive = std::move(services);
}

void set_history_services(std::shared_ptr<HistoryServices> services) {
  std::lock_guard lock(g_mutex);
  g_history = std::move(services);
}

// Callers get their own shared_ptr, so an object replaced meanwhile by set_archive_services lives
// until they let go of it. After a null was set, the next call makes a fresh default.
std::shared_ptr<ArchiveServices> archive_services() {
  std::lock_guard lock(g_mutex);
  if (!g_archive) g_archive = std::make_shared<ArchiveServices>();
  return g_archive;
}

std::shared_ptr<HistoryServices> history_services() {
  std::lock_guard lock(g_mutex);
  if (!g_history) g_history = std::make_shared<HistoryServices>();
  return g_history;
}

}  // namespace quendral
