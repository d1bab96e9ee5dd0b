// Unpacking archives into folders of their own, and packing items into a
// new archive, both by the provider of the archive places that opens (or
// writes) the archive's kind.

#include "app/shell/archive_job_routes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/operation_texts.h"
#include "core/fs/path_facts.h"
#include "core/places/pack_formats.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

Error not_an_archive(const fs::path& path) {
  return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", path.string()}}));
}

Status unpack(const PlaceProvider& archives, const fs::path& item, ArchiveKind kind, const fs::path& folder,
              const std::optional<std::string>& password, MembersLeftOut& left_out) {
  auto pw = archives.archive_password_for(item, password);
  bool needed = false;
  if (auto s = archives.extract(item, kind, folder, pw, needed, left_out); !s) return s;
  if (pw && needed) archives.remember_archive_password(item, *pw);
  return {};
}

}  // namespace

Status extract_route(const fs::path& item, const fs::path& dest, const std::optional<std::string>& password,
                     UndoEntry& entry, MembersLeftOut& left_out) {
  const fs::path folder = extract_folder_for(item, dest);
  const bool absent = !stands(folder);

  auto failed = [&](Error e) -> Status {
    // A stopped unpack that made its folder stays undoable.
    if (absent && stop_requested() && stands(folder)) record_undo_item(entry, item, folder);
    return e;
  };

  auto opened = archive_file(item);
  if (!opened) return failed(not_an_archive(item));
  const PlaceProvider& archives = *opened->provider;
  ArchiveKind kind = opened->kind;
  // A tar that opens as a container image unpacks as the image it holds.
  if (kind == ArchiveKind::Tar && archives.is_container_image(item)) kind = ArchiveKind::OciLayout;

  if (auto s = make_folders(dest); !s) return failed(std::move(s).error());
  if (::mkdir(folder.c_str(), 0777) != 0) {
    // An archive is never unpacked over an existing folder.
    if (errno == EEXIST)
      return failed(Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", folder.string()}})));
    return failed(Error::os(errno, folder.string()));
  }

  if (auto s = unpack(archives, item, kind, folder, password, left_out); !s) {
    if (!stop_requested()) {
      if (kind == ArchiveKind::Mailbox) {
        ::rmdir(folder.c_str());  // messages already written stay
      } else {
        (void)remove_tree(folder);
      }
    }
    return failed(std::move(s).error());
  }
  record_undo_item(entry, item, folder);
  return {};
}

PackOutcome pack_route(const std::vector<fs::path>& items, const fs::path& dest,
                       const std::optional<std::string>& password, UndoEntry& entry) {
  Status packed = [&]() -> Status {
    struct stat st {};
    if (::stat(dest.c_str(), &st) == 0)
      return Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", dest.string()}}));
    if (!has_pack_suffix(dest)) return not_an_archive(dest);
    // A folder that is not there is said of itself, never of the temporary
    // file the writer would have made in it.
    TRY(check_target_folder(dest));
    const auto kind = archive_kind_by_name(dest);
    const auto archives = kind ? archive_provider_for(*kind) : nullptr;
    if (!archives) return not_an_archive(dest);
    const bool with_password = password && !password->empty();
    if (with_password && *kind != ArchiveKind::Zip && *kind != ArchiveKind::SevenZ)
      return Error::io(IoKind::InvalidInput, Message("archive.tar_no_password"));
    auto pairs = collect_pack_members(items);
    if (!pairs) return std::move(pairs).error();
    auto members = expand_pack_members(*pairs);
    if (!members) return std::move(members).error();
    return archives->write_archive(dest, nullptr, *members, with_password ? password : std::nullopt, true);
  }();

  PackOutcome outcome;
  if (packed) {
    record_undo_item(entry, dest, dest);
    return outcome;
  }
  Error error = std::move(packed).error();
  if (error.is_stopped()) {
    outcome.stopped = true;
    return outcome;
  }
  outcome.failures.push_back(FileOpFailure{dest, std::move(error)});
  outcome.stopped = stop_requested();
  return outcome;
}

}  // namespace quendral
