#pragma once
// The status line under a panel that lists a version-controlled folder, and
// the repository facts shown under it on demand: the upstream with the
// commits ahead and behind, the last fetch and the remote's address without
// credentials. Nothing here contacts a remote.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/message.h"
#include "core/config/glyphs.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// A line of plain texts and catalog messages, shown one after the other.
using TextPieces = std::vector<std::variant<std::string, Message>>;

// The system's branch glyph, the checked-out branch, the counts that are not
// 0 with their glyphs, the clean glyph, the linked worktree and the
// operation under way.
TextPieces status_line_text(const WorkTreeStatus& status, const Glyphs& glyphs);

struct RepoFacts {
  std::optional<std::uint64_t> fetched;  // the last fetch, Unix seconds
  TextPieces line;
  std::optional<std::string> upstream;
  std::optional<std::string> url;  // the default remote, without credentials
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool git_like = false;  // git or jj: the upstream, fetch and remote lines apply
};

// Asks git for the remote's address (without connecting) and reads the
// fetch time.
RepoFacts repo_facts(const WorkTreeStatus& status, const Glyphs& glyphs);

// The lines shown: the status line, then for git and jj the upstream, the
// last fetch and, when known, the remote.
std::vector<TextPieces> git_facts(const RepoFacts& facts);

// Lines `from` to `to` (past the last: to the end) of those joined by " · ",
// each message among their pieces put in words by `words`.
std::string joined_fact_lines(const std::vector<TextPieces>& lines, std::size_t from, std::size_t to,
                              const std::function<std::string(const Message&)>& words);

// When FETCH_HEAD in `git_dir` was last written.
std::optional<std::uint64_t> fetch_head_time(const std::filesystem::path& git_dir);

// The URL without user name, password, query and fragment; a text without
// "://" unchanged.
std::string url_without_credentials(std::string_view url);

}  // namespace quendral::vcs
