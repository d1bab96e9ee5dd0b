#include "app/shell/replace_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "app/shell/undo_job.h"
#include "core/base/error.h"
#include "core/base/try.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/undo_list.h"
#include "core/platform/regular_file.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_text.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Reads all of `fd`, whose status gave `size` bytes, at most one byte past
// the limit of saved text. The buffer starts at the file's size: a buffer
// of the whole limit for every file of an undo cost more than the reading.
Result<std::string> read_limited(int fd, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kReplaceTextMax)) + 1, '\0');
  std::size_t got = TRY(read_up_to_size(fd, bytes.data(), bytes.size(), size));
  if (got == bytes.size() && got <= kReplaceTextMax) {
    // It grew since: read on to the limit.
    bytes.resize(kReplaceTextMax + 1);
    got += TRY(read_full(fd, bytes.data() + got, bytes.size() - got));
  }
  bytes.resize(got);
  return bytes;
}

// The backup copy's bytes, when it is what an apply of this user left.
Result<std::string> read_backup(const fs::path& backup) {
  struct stat folder {};
  if (::lstat(backup.parent_path().c_str(), &folder) != 0) return Error::os(errno, backup.parent_path().native());
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0)
    return pinned_changed_error();
  struct stat st {};
  auto file = open_regular_at(AT_FDCWD, backup.native(), RegularFileLinks::Refuse, st);
  if (!file) return file.error();
  if (st.st_uid != ::geteuid() || st.st_nlink != 1) return pinned_changed_error();
  return read_limited(file->fd(), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace

ReplaceItemUndone undo_replace_item(const UndoItem& item) {
  if (!item.pinned || !item.pinned->digest) return {undo_problem_key(item.to, "undo.gone")};
  auto kept = read_backup(item.from);
  if (!kept) return {undo_problem(item.to, error_message(kept.error()))};
  // From here on the copy may be the only place the old bytes are left:
  // a file that is not given them back keeps it, and is told where it is.
  const auto left = [&](Message why) {
    return ReplaceItemUndone{undo_problem_kept(item.to, std::move(why), item.from), true};
  };
  const auto left_for = [&](const Error& e) { return left(error_message(e)); };
  auto start = repin_parent_dir(item.to, item.pinned->dir_dev, item.pinned->dir_ino);
  if (!start) return left_for(start.error());
  auto facts = stat_in_pinned_dir(start->dir.fd(), start->name);
  if (!facts) return left_for(facts.error());
  if (facts->kind != EntryKind::File || !facts->id.same_object(item.pinned->entry))
    return left(Message("pinned.changed"));
  auto opened = open_in_pinned_dir(start->dir, start->name, facts->id);
  if (!opened) return left_for(opened.error());
  auto now = read_limited(opened->fd.get(), opened->facts.size);
  if (!now) return left_for(now.error());
  if (replace_content_hash(*now) != *item.pinned->digest) return left(Message("pinned.changed"));
  auto written = write_temp_copy_in_pinned_dir(start->dir, start->name, opened->facts.id, *kept);
  if (!written) return left_for(written.error());
  ::unlink(item.from.c_str());
  ::rmdir(item.from.parent_path().c_str());
  return {};
}

}  // namespace quendral
