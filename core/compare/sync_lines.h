#pragma once
// The lines the sync and its undo make of a problem: the entry's whole
// path, ": " and why it was left as it is.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/message.h"
#include "core/base/utf8.h"

namespace quendral {

// An error as the "why" of such a line: a system error without the name it
// was said of, since the line names the whole path already.
inline Message sync_why(const Error& error) {
  if (error.kind() == ErrorKind::Io && error.io_kind() == IoKind::Os) return error_message(Error::os(error.os_code()));
  return error_message(error);
}

// `root` with the names of `path` below it.
inline std::filesystem::path sync_joined(const std::filesystem::path& root, const std::vector<std::string>& path) {
  std::filesystem::path out = root;
  for (const std::string& name : path) out /= name;
  return out;
}

// "path: why".
inline Message sync_line(const std::filesystem::path& path, Message why) {
  return Message("attrs.left_out_line", {{"path", to_valid_utf8(path.native())}, message_arg("why", std::move(why))});
}

}  // namespace quendral
