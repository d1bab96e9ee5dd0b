/*
 * Gets back the stored bytes of tar names that are not UTF-8. One function maps listed names to
 * the names they come out under, reading the tar only if a last piece holds U+FFFD; the other
 * collects the members with such names. Both walk the headers with TarReader and tidy each path
 * before testing it.
 */
#include "core/archive/tar_name_bytes.h"

#include "core/archive/archive_reader.h"
#include "core/archive/listing_memory.h"
#include "core/archive/tar_reader.h"
#include "core/base/path_pieces.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

Result<std::vector<std::string>> tar_member_file_names(const fs::path& archive, ArchiveKind kind,
                                                       const std::vector<std::string>& members) {
  std::vector<std::string> names;
  names.reserve(members.size());
  bool any_broken = false;
  for (const std::string& member : members) {
    names.emplace_back(last_path_piece(member));
    any_broken = any_broken || names.back().find(kReplacement) != std::string::npos;
  }
  if (!any_broken) return names;
  std::vector<bool> named(members.size(), false);
  std::size_t left = 0;
  // A member without pieces counts as named too, since `depth - 1` below would wrap for it.
  for (std::size_t k = 0; k < members.size(); ++k)
    if (names[k].find(kReplacement) == std::string::npos || path_pieces(members[k]).empty())
      named[k] = true;
    else
      ++left;
  const ListedNames listed_names = listed_names_of(archive);
  auto stream = TRY(open_archive_reader(archive, kind, nullptr));
  TarReader reader(*stream);
  TarMember member;
  std::string storage;
  while (left > 0 && TRY(reader.next(member))) {
    const std::string stored = tidy_tar_path(std::move(member.path));
    // Any U+FFFD in a valid name is really stored, so the listed piece already in `names` is
    // right.
    if (is_valid_utf8(stored)) continue;
    const std::string& listed = listed_names.of(stored, storage);
    // No break after a match: one entry can name a folder, a member below it and duplicates in the
    // list.
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (named[k] || !(listed == members[k] || listed.starts_with(members[k] + "/"))) continue;
      const std::vector<std::string_view> pieces = path_pieces(stored);
      const std::size_t depth = path_pieces(members[k]).size();
      if (pieces.size() < depth) continue;
      names[k].assign(pieces[depth - 1]);
      named[k] = true;
      --left;
    }
  }
  return names;
}

Result<std::vector<ArchiveEntry>> tar_members_not_utf8(const fs::path& archive, ArchiveKind kind) {
  std::vector<ArchiveEntry> odd;
  auto stream = TRY(open_archive_reader(archive, kind, nullptr));
  TarReader reader(*stream);
  TarMember member;
  while (TRY(reader.next(member))) {
    std::string stored = tidy_tar_path(std::move(member.path));
    if (is_valid_utf8(stored)) continue;
    ArchiveEntry entry;
    // Tested before the slashes are stripped, as old tars mark a folder only by its trailing
    // slash.
    entry.is_folder = member.type == '5' || stored.ends_with('/');
    while (stored.ends_with('/')) stored.pop_back();
    entry.path = std::move(stored);
    odd.push_back(std::move(entry));
  }
  return odd;
}

}  // namespace quendral
