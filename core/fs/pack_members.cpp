// Items to archive members, and the test that an item can be packed whole.

#include <sys/stat.h>

#include <cerrno>

#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Adds a folder before its contents, depth first: "docs" holding "a.txt" gives "docs", then
// "docs/a.txt". Entries added before a failure stay in `out`, but expand_pack_members then returns
// the error without them.
Status add_pack_member(const fs::path& source, const std::string& name, std::vector<OpItem>& out,
                       std::uint64_t* left_out) {
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder is not entered and cannot lead the
  // recursion in a circle.
  if (::lstat(source.c_str(), &st) != 0) return Error::os(errno, source.string());
  if (S_ISREG(st.st_mode)) {
    out.push_back(OpItem{name, source});
  } else if (S_ISDIR(st.st_mode)) {
    // A folder is a member without a source path, which keeps an empty folder in the list.
    out.push_back(OpItem{name, std::nullopt});
    auto names = TRY(list_folder_names(source));
    for (const std::string& entry : names)
      if (auto s = add_pack_member(source / entry, name + "/" + entry, out, left_out); !s) return s;
  } else if (left_out) {
    // Links, pipes, sockets and devices have no place in an archive.
    ++*left_out;
  }
  return {};
}

}  // namespace

// `left_out` may be null; otherwise it is added to, not reset, so the caller sets its start value.
Result<std::vector<OpItem>> expand_pack_members(const std::vector<std::pair<std::string, fs::path>>& pairs,
                                                std::uint64_t* left_out) {
  std::vector<OpItem> members;
  for (const auto& [name, source] : pairs)
    TRY(add_pack_member(source, name, members, left_out));
  return members;
}

// Walks the tree as add_pack_member does, but fails at the first link, pipe, socket or device
// instead of passing over it.
Status check_packable(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Error::os(errno, path.string());
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) {
    auto names = TRY(list_folder_names(path));
    for (const std::string& entry : names)
      if (auto s = check_packable(path / entry); !s) return s;
    return {};
  }
  return fs_error(IoKind::Other, Message("err.not_packable", {{"path", path.string()}}));
}

}  // namespace quendral
