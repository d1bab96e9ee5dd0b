/*
 * Sorts a folder's path into the kinds of place that refuse writing and returns the text key of
 * the refusal, or nothing. Two separate questions are answered: place_refusal_key covers the
 * virtual places through the three place tests, and archive_refusal_key covers archives through
 * archive_place_of, which splits the path at its first archive file on disk. Archives are told by
 * their name endings, compared in lower case against a writable and a read-only table. Nothing is
 * kept between calls.
 */
#include "app/commands/read_only_places.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "core/history/history_paths.h"
#include "core/history/zfs.h"
#include "core/vcs/git_place.h"

namespace quendral {

namespace {

// Compares whole components, so "@package" matches "/a/@package/b" but not "/a/my@package".
bool has_component(const std::filesystem::path& p, std::string_view name) {
  for (const auto& c : p)
    if (c.native() == name) return true;
  return false;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The name must be longer than the ending, so a file called just ".zip" does not count while
// "a.zip" does.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() > end.size() && s.substr(s.size() - end.size()) == end;
}

constexpr std::array<std::string_view, 15> kWritableEndings = {
    ".zip", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz", ".tar.zst", ".tzst",
    ".jar", ".cbz", ".epub", ".odt"};
// Opened like folders but never written: disk images, CHM help, CBR comics,
// mailboxes, and 7z archives split into parts.
constexpr std::array<std::string_view, 8> kReadOnlyEndings = {".iso", ".img", ".chm", ".cbr",
                                                              ".mbox", ".7z.001", ".rar", ".dmg"};

enum class ArchiveName { None, Writable, ReadOnly };

ArchiveName archive_name_kind(const std::string& name) {
  std::string l = lower(name);
  for (auto e : kReadOnlyEndings)
    if (ends_with(l, e)) return ArchiveName::ReadOnly;
  for (auto e : kWritableEndings)
    if (ends_with(l, e)) return ArchiveName::Writable;
  return ArchiveName::None;
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool git_place_of(const std::filesystem::path& folder) {
  return vcs::is_in_git_place(folder) || history::parse_history_location(folder).has_value();
}

// A snapshot or package list with a path below it names an entry of the
// list; it is as read-only as the list.
bool snapshot_place_of(const std::filesystem::path& folder) {
  return history::split_zfs_snapshot_path(folder).has_value() || history::snapshots_place_of(folder).has_value() ||
         has_component(folder, "@snapshots");
}

bool package_place_of(const std::filesystem::path& folder) {
  return history::package_place_of(folder).has_value() || has_component(folder, "@package");
}

// With /a/b.zip a file on disk, "/a/b.zip/c/d.7z/e" gives archive "/a/b.zip", inner "c/d.7z/e" and
// nested true. A real folder named "old.zip" fails the file test and the walk goes on past it.
std::optional<ArchivePlace> archive_place_of(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  bool found = false;
  ArchivePlace place;
  for (const auto& c : folder) {
    if (!found) {
      prefix /= c;
      if (archive_name_kind(c.native()) != ArchiveName::None && is_file(prefix)) {
        found = true;
        place.archive = prefix;
      }
    } else {
      place.inner /= c;
      // Judged by name alone, since the disk cannot be asked about a path inside an archive.
      if (archive_name_kind(c.native()) != ArchiveName::None) place.nested = true;
    }
  }
  if (!found) return std::nullopt;
  return place;
}

std::optional<std::string> place_refusal_key(const std::filesystem::path& folder) {
  if (git_place_of(folder)) return "history.read_only";
  if (snapshot_place_of(folder)) return "zfs.read_only";
  if (package_place_of(folder)) return "pkg.read_only";
  return std::nullopt;
}

std::optional<std::string> archive_refusal_key(const std::filesystem::path& folder) {
  auto place = archive_place_of(folder);
  if (!place) return std::nullopt;
  // The outer archive's kind goes first: "x.iso/a.zip" is refused as a disk image, not as a nested
  // archive.
  if (archive_name_kind(place->archive.filename().native()) == ArchiveName::ReadOnly) return "disk_image.read_only";
  if (place->nested) return "archive.nested_read_only";
  return std::nullopt;
}

}  // namespace quendral
