#pragma once
// The XML svn writes for "log", "list" and "info" with --xml, read as a
// stream: an XML error ends the reading, and what was complete before it
// stays.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

// One entry of a listing, or the item of an info answer (its URL as name).
struct SvnEntry {
  std::string name;
  bool is_dir = false;
  std::uint64_t size = 0;
  bool operator==(const SvnEntry&) const = default;
};

// Rows "r<n>", newest first as svn gives them; entries without a usable
// revision are skipped.
std::vector<CommitRow> read_svn_log(std::string_view xml);
std::vector<SvnEntry> read_svn_entries(std::string_view xml);

// An unsigned decimal number, a leading "+" allowed.
bool parse_unsigned_decimal(std::string_view text, std::uint64_t& out);

}  // namespace quendral::vcs
