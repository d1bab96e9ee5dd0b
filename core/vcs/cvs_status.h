#pragma once
// The status of a CVS working copy read from the administrative files CVS
// keeps in every folder (CVS/Entries, CVS/Entries.Log, CVS/Tag) and the
// ".cvsignore" files, without cvs and without the server. A file is
// modified when its time differs from the one its entry recorded; contents
// are never read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

inline constexpr std::size_t CVS_ENTRY_BUDGET = 500000;
inline constexpr std::size_t CVS_MAX_DEPTH = 64;

// Always a record: a folder without readable CVS files shows every entry
// as unversioned or ignored.
WorkTreeStatus cvs_status(const std::filesystem::path& root);

// One usable line of a folder's entry list: a file with its revision and
// timestamp, or a subfolder ("D/").
struct CvsEntryLine {
  bool folder = false;
  std::string_view name;
  std::string_view revision;
  std::string_view timestamp;
};

// The usable entries of CVS/Entries, with the "A " lines of
// CVS/Entries.Log added and its "R " lines taken out, in line order.
std::vector<CvsEntryLine> cvs_entry_lines(std::string_view entries, std::string_view log);

// The time of an entry line, "Sun Mar  3 12:00:00 2024", as seconds since
// 1970 in UTC; nothing when it does not read.
std::optional<std::int64_t> entries_time_seconds(std::string_view timestamp);

}  // namespace quendral::vcs
