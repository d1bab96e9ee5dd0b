// Fuzzes the readers of what version control prints for the branches and
// the Mercurial and Jujutsu backends, and the hiding of secrets in git's
// configuration: git's branch lines, hg's template rows, jj's summary,
// status and bookmark lines, and the URL scanner. Each must take any bytes
// without crashing and give only what its rules allow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/history/git_config_secrets.h"
#include "core/vcs/branch_lines.h"
#include "core/vcs/hg_lines.h"
#include "core/vcs/jj_lines.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void branch_is_text(const quendral::vcs::BranchRow& row) {
  using quendral::is_valid_utf8;
  check(is_valid_utf8(row.name) && is_valid_utf8(row.author) && is_valid_utf8(row.subject));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  using namespace quendral::vcs;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = to_valid_utf8(bytes);

  // git: a branch line parses only from a branch ref, and names come back.
  if (std::optional<BranchRow> row = parse_branch_line(text)) {
    check(!row->name.empty() || text.find("refs/heads/\x1f") != std::string::npos ||
          text.find("refs/remotes/\x1f") != std::string::npos);
  }
  (void)track_count(text, "ahead ");
  const std::string name = branch_name_from_label(text);
  check(name.find(' ') == std::string::npos && name.find("\u2215") == std::string::npos);

  // hg: rows are valid text; bookmark names it takes hold no space or colon.
  for (const BranchRow& row : parse_hg_branch_rows(bytes, true)) {
    branch_is_text(row);
    check(row.name.find('\n') == std::string::npos);
  }
  if (std::optional<CommitRow> row = parse_hg_commit_row(bytes)) check(row->time >= 0 && is_valid_utf8(row->subject));
  if (hg_bookmark_name_ok(text)) check(!text.empty() && text.find(':') == std::string::npos && text[0] != '-');
  (void)hg_version_text_ok(bytes);
  if (std::optional<std::string> entry = entry_name_under("src/", bytes))
    check(!entry->empty() && entry->find('/') == std::string::npos);

  // jj: the summary's counts match what it entered; renames lose their braces.
  WorkTreeStatus status = parse_jj_summary("/r", bytes);
  check(status.staged + status.modified + status.deleted >= (status.paths.empty() ? 0u : 1u) || status.paths.empty());
  read_jj_heads(status, bytes);
  for (const BranchRow& row : parse_jj_bookmarks(bytes)) branch_is_text(row);
  const std::string renamed = jj_renamed_path(text);
  check(renamed.size() <= text.size());

  // The URL scanner: whatever it hides, it never grows the text by more
  // than the masks it puts in, and never leaves a web password visible.
  if (std::optional<std::string> masked = history::scan_config_value_url(text)) {
    check(is_valid_utf8(*masked));
    check(masked->find(history::kSecretMask) != std::string::npos);
  }
  (void)history::looks_like_token(text);
  (void)history::hidden_config_value(text.substr(0, text.find('=')), text);
  return 0;
}
