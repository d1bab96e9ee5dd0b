// Copying one item: on the disk, into an archive, out of an archive or out
// of a history.

#include <sys/stat.h>

#include <algorithm>

#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/fs/path_facts.h"
#include "core/places/place_registry.h"
#include "core/places/place_services.h"

namespace quendral {
namespace fs = std::filesystem;
using namespace item_routes;

namespace item_routes {

Result<bool> archive_has_folder(const ArchiveServices& archives, const ArchivePath& place) {
  if (place.member.empty()) return true;
  auto entries = TRY(archives.archive_entries_cached(place.archive));
  const std::string below = place.member + "/";
  for (const ArchiveEntry& e : entries) {
    if (e.is_folder && (e.path == place.member || e.path == below)) return true;
    if (e.path.size() > below.size() && e.path.compare(0, below.size(), below) == 0) return true;
  }
  return false;
}

Result<fs::path> copy_out_of_archive(const fs::path& source, const fs::path& destination,
                                     const std::optional<std::string>& password, bool extract_for_move) {
  auto provider = archive_place_provider_for(source);
  if (!provider) return place_not_ready(source);
  return provider->copy_out(source, destination, password, extract_for_move);
}

}  // namespace item_routes

namespace {

// The name a history item is copied under.
std::string history_copy_name(const HistoryLocation& location) {
  const std::size_t slash = location.inner.rfind('/');
  std::string name = slash == std::string::npos ? location.inner : location.inner.substr(slash + 1);
  if (!name.empty()) return name;
  std::string repo = last_name(location.repository).value_or("commit");
  return repo + "-" + location.commit->substr(0, 7);
}

Result<fs::path> copy_out_of_history(HistoryServices& history, const HistoryLocation& location,
                                     const fs::path& destination) {
  if (!location.commit) return fs_error(IoKind::InvalidInput, Message("history.pick_commit"));
  const std::string name = history_copy_name(location);
  const fs::path target = is_folder(destination) ? destination / name : destination;
  if (stands(target)) return err_exists(target);
  if (auto s = history.copy_out(location, target); !s) {
    // Whatever was written goes again.
    if (stands(target)) (void)remove_tree(target);
    return std::move(s).error();
  }
  return target;
}

Status add_to_archive(ArchiveServices& archives, const fs::path& archive, const OpItem& item,
                      const std::optional<std::string>& password) {
  if (archives.continues_into_nested_archive(archive, item.name))
    return fs_error(IoKind::Other, Message("archive.nested_read_only"));
  auto members = TRY(expand_pack_members({{item.name, *item.source}}));
  auto entries = archives.archive_entries_cached(archive);
  if (!entries) return std::move(entries).error();
  auto present = [&](const std::string& name) {
    return std::any_of(entries->begin(), entries->end(), [&](const ArchiveEntry& e) {
      return e.path == name || (e.path.size() == name.size() + 1 && e.path.back() == '/' &&
                                e.path.compare(0, name.size(), name) == 0);
    });
  };
  std::vector<OpItem> add;
  for (OpItem& member : members) {
    if (!present(member.name)) {
      add.push_back(std::move(member));
    } else if (member.source) {
      return Error::io(IoKind::AlreadyExists,
                       Message("fileops.exists_in_archive", {{"member", member.name}, {"archive", archive.string()}}));
    }
    // A folder that is there already gets no second entry.
  }
  KeepRule keep_all = [](const std::string& name) { return std::optional<std::string>(name); };
  return archives.create_archive_locked(archive, keep_all, add, password, false);
}

Result<fs::path> copy_into_archive(ArchiveServices& archives, const fs::path& source, const fs::path& destination,
                                   const ArchivePath& place, const std::optional<std::string>& password) {
  if (archive_is_read_only(archives, place.archive))
    return fs_error(IoKind::Other, Message("disk_image.read_only"));
  auto source_name = last_name(source);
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
  fs::path packed = source;
  std::optional<fs::path> temp;
  if (!stands(source)) {
    if (archives.split_archive_path(source)) {
      auto dir = TRY(archives.archive_temp_dir());
      temp = dir;
      auto out = copy_out_of_archive(source, *temp, password, false);
      if (!out) {
        (void)remove_tree(*temp);
        return std::move(out).error();
      }
      packed = *out;
    }
  }
  Status added = add_to_archive(archives, place.archive, OpItem{name, packed}, password);
  if (temp) (void)remove_tree(*temp);
  if (!added) return std::move(added).error();
  return result;
}

}  // namespace

Result<fs::path> copy_item(const fs::path& source, const fs::path& destination, const std::optional<std::string>& password,
                           bool extract_for_move) {
  TRY(refuse_read_only_place(destination));
  auto archives = archive_services();
  auto history = history_services();
  const bool source_stands = stands(source);

  if (!source_stands)
    if (auto location = history->parse_history_location(source); location)
      return copy_out_of_history(*history, *location, destination);

  if (!is_folder(destination))
    if (auto place = archives->split_archive_path(destination); place)
      return copy_into_archive(*archives, source, destination, *place, password);

  if (!source_stands)
    if (archives->split_archive_path(source)) return copy_out_of_archive(source, destination, password, extract_for_move);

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
