// Copying one item: on the disk, into an archive, out of an archive or out
// of a history.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/fs/path_facts.h"
#include "core/places/members_left_out.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;
using namespace item_routes;

namespace item_routes {

Result<bool> archive_has_folder(const PlaceProvider& archives, const ArchivePath& place) {
  if (place.member.empty()) return true;
  auto entries = TRY(archives.archive_entries(place.archive));
  const std::string below = place.member + "/";
  for (const ArchiveEntry& e : entries) {
    if (e.is_folder && (e.path == place.member || e.path == below)) return true;
    if (e.path.size() > below.size() && e.path.compare(0, below.size(), below) == 0) return true;
  }
  return false;
}

MemberPaths::MemberPaths(const std::vector<ArchiveEntry>& entries) {
  all_.reserve(entries.size());
  for (const ArchiveEntry& e : entries) {
    std::string_view path = e.path;
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) continue;
    all_.insert(path);
    if (!e.is_folder) files_.insert(path);
  }
}

Status MemberPaths::refuse_below_file(const fs::path& archive, std::string_view member) const {
  for (std::size_t at = member.find('/'); at != std::string_view::npos; at = member.find('/', at + 1))
    if (files_.count(member.substr(0, at))) return Error::os(ENOTDIR, (archive / member).string());
  return {};
}

Status refuse_below_file_member(const fs::path& archive, const std::vector<ArchiveEntry>& entries,
                                const std::string& member) {
  return MemberPaths(entries).refuse_below_file(archive, member);
}

Result<fs::path> copy_out_of_archive(const fs::path& source, const fs::path& destination,
                                     const std::optional<std::string>& password, bool extract_for_move) {
  auto split = split_at_archive(source);
  if (!split) return place_not_ready(source);
  return split->provider->copy_out(source, destination, password, extract_for_move);
}

}  // namespace item_routes

namespace {

// A folder of its own that an item not on the disk is taken out into before
// it is packed; removed with what it holds when the copy is done, whatever
// the outcome.
class TakenOut {
 public:
  TakenOut() = default;
  TakenOut(const TakenOut&) = delete;
  TakenOut& operator=(const TakenOut&) = delete;
  ~TakenOut() {
    if (dir_) (void)remove_tree(*dir_);
  }
  // Makes the folder; its path.
  Result<fs::path> folder() {
    dir_ = TRY(archive_temp_dir());
    return *dir_;
  }

 private:
  std::optional<fs::path> dir_;
};

// The provider of the history `source` is an item of, when it is one: such
// an item is not on the disk and is written out of its commit.
std::shared_ptr<const PlaceProvider> history_of(const fs::path& source) {
  if (stands(source)) return nullptr;
  auto from = place_provider_for(source);
  return from->parse_history_location(source) ? from : nullptr;
}

// `picked` is the item as the user chose it, for the refusal that names it
// (the item's source may be a copy taken out of its place).
Status add_to_archive(const PlaceProvider& archives, const fs::path& archive, const OpItem& item,
                      const fs::path& picked, const std::optional<std::string>& password) {
  if (archives.continues_into_nested_archive(archive, item.name))
    return fs_error(IoKind::Other, Message("archive.nested_read_only"));
  std::uint64_t left_out = 0;
  auto members = TRY(expand_pack_members({{item.name, *item.source}}, &left_out));
  // The item itself is a link, a pipe or a device: nothing of it would go in.
  if (members.empty())
    return fs_error(IoKind::Other, Message("err.not_packable_copy", {{"path", picked.string()}}));
  auto entries = archives.archive_entries(archive);
  if (!entries) return std::move(entries).error();
  // One look a member, however many the archive holds.
  const MemberPaths paths(*entries);
  // A name from the disk that is no UTF-8 is held by its bytes, which the
  // listing shows in another form: the archive is asked for those.
  std::vector<ArchiveEntry> stored;
  if (std::any_of(members.begin(), members.end(), [](const OpItem& m) { return !is_valid_utf8(m.name); }))
    stored = TRY(archives.members_by_stored_bytes(archive));
  const MemberPaths stored_paths(stored);
  std::vector<OpItem> add;
  for (OpItem& member : members) {
    TRY(paths.refuse_below_file(archive, member.name));
    TRY(stored_paths.refuse_below_file(archive, member.name));
    if (!paths.holds(member.name) && !stored_paths.holds(member.name)) {
      add.push_back(std::move(member));
    } else if (member.source) {
      return Error::io(IoKind::AlreadyExists,
                       Message("fileops.exists_in_archive", {{"member", member.name}, {"archive", archive.string()}}));
    }
    // A folder that is there already gets no second entry.
  }
  KeepRule keep_all = [](const std::string& name) { return std::optional<std::string>(name); };
  TRY(archives.write_archive(archive, keep_all, add, password, false));
  tell_left_out(MembersLeftOut{.not_packed = left_out});
  return {};
}

Result<fs::path> copy_into_archive(const PlaceProvider& archives, const fs::path& source, const fs::path& destination,
                                   const ArchivePath& place, const std::optional<std::string>& password) {
  if (archive_is_read_only(archives, place.archive))
    return fs_error(IoKind::Other, Message("disk_image.read_only"));
  // The root of an archive inside the archive is a folder of that inner
  // archive, which is only read.
  if (archives.opens_nested_archive(place.archive, place.member))
    return read_only_refusal("archive.nested_read_only");
  // An item of a history is written out of its commit first and goes in
  // under the name it came out with, as a copy out of it to a folder names
  // it (the whole tree after the repository and the commit).
  TakenOut taken;
  fs::path packed = source;
  const auto history = history_of(source);
  if (history) {
    const fs::path dir = TRY(taken.folder());
    packed = TRY(history->copy_out(source, dir, password, false));
  }
  auto source_name = last_name(packed);
  if (!source_name) return fs_error(IoKind::InvalidInput, Message("err.nothing_to_copy"));
  auto folder = archive_has_folder(archives, place);
  if (!folder) return std::move(folder).error();
  std::string name = place.member;
  fs::path result = destination;
  if (*folder) {
    name = place.member.empty() ? *source_name : place.member + "/" + *source_name;
    result = destination / *source_name;
  }

  // A member of another archive is unpacked first, into a folder of its own.
  if (!history && !stands(source) && split_at_archive(source)) {
    const fs::path dir = TRY(taken.folder());
    packed = TRY(copy_out_of_archive(source, dir, password, false));
  }
  TRY(add_to_archive(archives, place.archive, OpItem{name, packed}, source, password));
  return result;
}

}  // namespace

Result<fs::path> copy_item(const fs::path& source, const fs::path& destination, const std::optional<std::string>& password,
                           bool extract_for_move) {
  TRY(refuse_read_only_place(destination));
  const bool source_stands = stands(source);

  // Into an archive from anywhere: what is not on the disk is taken out of
  // its place first.
  if (!is_folder(destination))
    if (auto into = split_at_archive(destination))
      return copy_into_archive(*into->provider, source, destination, into->path, password);

  // A history's item comes out of its commit, and a member through a work
  // folder beside its target: a folder that is not there is said of itself,
  // before anything is taken out.
  if (auto history = history_of(source)) {
    TRY(check_target_folder(copy_target(source, destination)));
    return history->copy_out(source, destination, password, extract_for_move);
  }
  if (!source_stands)
    if (split_at_archive(source)) {
      TRY(check_target_folder(copy_target(source, destination)));
      return copy_out_of_archive(source, destination, password, extract_for_move);
    }

  const fs::path target = copy_target(source, destination);
  TRY(check_target_folder(target));
  if (is_folder(source) && lies_inside_itself(source, target))
    return fs_error(IoKind::InvalidInput, Message("err.copy_into_itself"));
  struct stat st {};
  const bool source_is_folder = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  TRY(source_is_folder && !stands(target) ? copy_folder_staged(source, target) : copy_tree(source, target));
  return target;
}

}  // namespace quendral
