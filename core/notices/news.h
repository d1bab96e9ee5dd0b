#pragma once
// The program's own changelog and what of it is news: the version rows of
// the changelog page, read into entries of plain and linked text pieces, and
// version numbers read and compared.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// Where the program's source tree and documentation are published; relative
// links in the changelog are made absolute against it.
inline constexpr std::string_view kDocumentationAddress = "https://codeberg.org/quendral/quendral/";

struct ParsedVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const ParsedVersion&) const = default;
};

// "2.34.0", " v2.34.0 ", "2.34.0-rc1" and "2.34.0.7" all read as 2.34.0;
// fewer than three numbers, or a part that is not a number, give nothing.
std::optional<ParsedVersion> parse_version(std::string_view text);

struct InlinePiece {
  std::string text;                 // never empty
  std::optional<std::string> link;  // an absolute web address
  bool operator==(const InlinePiece&) const = default;
};

struct ChangelogEntry {
  std::string version;  // as written in the row
  std::string date;     // as written, year-month-day
  std::vector<InlinePiece> items;
};

// The version rows of a changelog page, in the page's order (newest first).
// Rows that do not follow the format are skipped; a page without its
// "# Changelog" heading has none.
std::vector<ChangelogEntry> parse_changelog(std::string_view markdown);

// The rows of the changelog built into the program.
std::vector<ChangelogEntry> changelog_entries();

// The entries newer than `seen`, in their order; none when `seen` is absent
// or not a version. Entries whose own version does not parse never count.
std::vector<ChangelogEntry> news_since(const std::vector<ChangelogEntry>& entries,
                                       std::optional<std::string_view> seen);
std::vector<ChangelogEntry> news_since(std::optional<std::string_view> seen);

// The pieces as one line; a linked piece reads "text <link>".
std::string flatten_inline_text(const std::vector<InlinePiece>& pieces);

}  // namespace quendral
