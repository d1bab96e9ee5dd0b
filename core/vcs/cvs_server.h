#pragma once
// The server a CVS working copy names in CVS/Root, how it is shown to the
// user (never with the user name or password), and the gate every CVS
// server command passes: a usable root, the user's yes for its server, and
// cvs installed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral::vcs {

// The folder whose CVS/Root belongs to `path`: the path itself when it is a
// folder of a working copy, else its folder.
std::optional<std::filesystem::path> cvs_folder_of(const std::filesystem::path& path);

struct CvsServer {
  std::string display;  // what the user sees and says yes to
  std::string root;     // the first line of CVS/Root, handed to cvs after "-d"
  bool operator==(const CvsServer&) const = default;
};

// The server of one CVS/Root line.
std::optional<CvsServer> parse_cvs_root(std::string_view line);
// The server of the folder's CVS/Root (its first line, at most 4096 bytes).
std::optional<CvsServer> cvs_server(const std::filesystem::path& folder);

bool is_valid_cvs_user(std::string_view user);

// The root text to hand to cvs, or the first refusal: no server
// ("vcs.on_server"), not allowed yet ("vcs.server_not_asked"), cvs missing
// ("notice.wc_tool_missing").
Result<std::string> allowed_cvs_root(const std::filesystem::path& working_copy);

}  // namespace quendral::vcs
