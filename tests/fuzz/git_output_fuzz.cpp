// Fuzzes the readers of what git, zfs and the kernel print: the porcelain
// v2 status, commit-message logs, commit lines and history records, tree
// records and cat-file headers, the worktree list, the filter query, zfs's
// snapshot lines and mountinfo lines. Each must take any bytes without
// crashing and give only what its rules allow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/history/mount_table.h"
#include "core/history/worktree_list.h"
#include "core/history/zfs.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/git_command.h"
#include "core/vcs/log_records.h"
#include "core/vcs/object_records.h"
#include "core/vcs/porcelain_status.h"

namespace {

// Traps instead of using assert, so a broken rule stops the run even in a build with NDEBUG
// defined.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Passes on the text between separators, without the separator itself. A missing separator makes
// find return npos, which min clamps to the text's end; the next start is then one past the end
// and the loop stops. Empty pieces are passed on too: "a\0b\0" cut at NUL gives "a", "b" and "",
// and an empty text gives one empty piece.
void each_piece(std::string_view text, char end, auto&& piece) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t stop = std::min(text.find(end, at), text.size());
    piece(text.substr(at, stop - at));
    at = stop + 1;
  }
}

// Shared by the commit line and history record cases. Refs are only required to be non-empty;
// their encoding is not checked here.
void row_is_text(const quendral::vcs::CommitRow& row) {
  using quendral::is_valid_utf8;
  check(is_valid_utf8(row.id) && is_valid_utf8(row.author) && is_valid_utf8(row.subject));
  check(row.time >= 0);
  for (const std::string& p : row.parents) check(!p.empty() && is_valid_utf8(p));
  for (const std::string& r : row.refs) check(!r.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  // Must come before the switch: data[0] is read there, and size - 1 would wrap around for an
  // empty input.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte only picks the reader, so saved inputs depend on these case numbers and on the
  // modulus.
  switch (data[0] % 8) {
    case 0: {
      const vcs::WorkTreeStatus s = vcs::parse_git_status("/r", text);
      for (const auto& [path, state] : s.paths) {
        // The prefix "/r/" is three bytes, so a path needs at least one more: "/r/a" passes, the
        // bare root does not.
        check(path.rfind("/r/", 0) == 0 && path.size() > 3);
        check(static_cast<int>(state.state) <= static_cast<int>(vcs::PathStateKind::Conflict));
      }
      check(!s.oid || s.oid->size() <= 7);
      break;
    }
    case 1: {
      vcs::LogRecordReader reader;
      // One reader takes all the pieces in order, since it gathers records across calls.
      each_piece(text, '\0', [&](std::string_view piece) { reader.piece(piece); });
      for (const vcs::LogRecord& r : reader.records()) {
        check(r.text.rfind("commit ", 0) == 0);
        check(is_valid_utf8(r.text));
      }
      break;
    }
    case 2:
      if (auto row = vcs::parse_commit_row(text)) {
        row_is_text(*row);
        check(row->id.empty() || (row->id.front() != '\x1e' && row->id.front() != '\n'));
      }
      break;
    case 3:
      each_piece(text, '\0', [](std::string_view piece) {
        if (auto row = vcs::parse_graph_record(piece)) row_is_text(*row);
      });
      break;
    case 4:
      each_piece(text, '\0', [](std::string_view piece) {
        if (auto record = vcs::parse_tree_record(piece)) {
          check(is_valid_utf8(record->path));
          const std::string_view k = record->kind;
          check(k == "tree" || k == "blob" || k == "exec" || k == "link" || k == "commit");
        }
      });
      (void)vcs::batch_header_size(text);
      break;
    case 5:
      for (const history::WorktreeRecord& w : history::parse_worktree_list(text))
        check(w.folder.find('\0') == std::string::npos);
      break;
    case 6: {
      const std::vector<std::string> names = vcs::untrusted_filter_names(text);
      check(std::is_sorted(names.begin(), names.end()));
      // Equal names are neighbours only in a sorted list, so this finds every duplicate thanks to
      // the check before it.
      check(std::adjacent_find(names.begin(), names.end()) == names.end());
      (void)vcs::overrides_for_filters(names);
      break;
    }
    case 7:
      each_piece(text, '\n', [](std::string_view line) {
        if (auto s = history::zfs_snapshot_of_line(line, "tank/home")) check(s->name.find('\t') == std::string::npos);
        (void)history::parse_mountinfo_line(line);
      });
      break;
  }
  return 0;
}
