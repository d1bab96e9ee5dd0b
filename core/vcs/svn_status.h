#pragma once
// The status of a Subversion working copy read from its own files, without
// svn and without the server: .svn/wc.db for what is versioned, the disk for
// what changed, the pristine copies for a content comparison when size and
// time cannot tell.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// What the status keeps of a path's topmost row of `nodes`.
struct WcNode {
  std::int64_t op_depth = 0;
  std::string presence;
  std::string kind;
  std::optional<std::int64_t> translated_size;
  std::optional<std::int64_t> last_mod_time;  // microseconds since 1970
  std::optional<std::string> checksum;        // "$sha1$" and 40 hexadecimal digits
  std::optional<std::string> properties;
  bool has_base = false;
};

// The status of the working copy whose top folder is `root`; nothing when
// .svn is not a folder, .svn/wc.db not a regular file (links not followed),
// or the database refused.
std::optional<WorkTreeStatus> svn_status(const std::filesystem::path& root);

// Whether the file at `path` differs from what the node recorded: size,
// then time, then the bytes of the pristine copy.
bool svn_file_modified(const std::filesystem::path& root, const WcNode& node, const std::filesystem::path& path,
                       const struct stat& info);

// The branch a repository path names: the piece after "branches" or "tags",
// else the last piece.
std::string svn_head_of(std::string_view repos_path);

}  // namespace quendral::vcs
