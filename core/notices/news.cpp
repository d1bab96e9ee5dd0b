/*
 * Turns the changelog page into entries and picks out those newer than a given version.
 * parse_changelog walks the lines below the heading, read_version_row cuts a row into its cells,
 * and cut_into_pieces splits the text cell into plain and linked pieces. news_since then compares
 * versions as numbers through parse_version. The results own their strings, so they do not depend
 * on the page text afterwards.
 */
#include "core/notices/news.h"

#include <charconv>

#include "core/base/trim.h"
#include "core/notices/changelog.h"

namespace quendral {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first character that is no digit, so the end check refuses "0rc1"; a
  // number too big for 64 bits is refused through ec.
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Copies the text between hits and puts `to` in place of each; what was put in is not searched
// again. `from` must not be empty, or the search would never move on.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text.substr(pos));
  return out;
}

// A relative target is taken as seen from the docs folder: "keys.md" becomes docs/keys.md below
// the address, while "../README.md" loses its "../" and lands at the top of the tree.
std::string absolute_link(std::string_view target) {
  if (target.starts_with("http")) return std::string(target);
  std::string link(kDocumentationAddress);
  if (target.starts_with("../")) {
    target.remove_prefix(3);
  } else {
    link += "docs/";
  }
  link += target;
  return link;
}

// Drops the asterisks and backticks of bold, italic and code, and adds nothing when no text is
// left, which keeps InlinePiece::text from being empty.
void add_piece(std::vector<InlinePiece>& pieces, std::string_view text,
               std::optional<std::string> link = std::nullopt) {
  std::string clean;
  for (const char c : text)
    if (c != '*' && c != '`') clean += c;
  if (!clean.empty()) pieces.push_back({std::move(clean), std::move(link)});
}

std::vector<InlinePiece> cut_into_pieces(std::string_view cell) {
  std::vector<InlinePiece> pieces;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = cell.find('[', pos);
    // Each search runs only if the one before it succeeded; otherwise npos is handed on, so the
    // single test of `close` covers all three marks.
    const std::size_t middle = open == std::string_view::npos ? open : cell.find("](", open + 1);
    const std::size_t close = middle == std::string_view::npos ? middle : cell.find(')', middle + 2);
    if (close == std::string_view::npos) {
      // Without a complete link ahead, the rest is plain text, brackets included, as with
      // "[LEFT]".
      add_piece(pieces, cell.substr(pos));
      return pieces;
    }
    add_piece(pieces, cell.substr(pos, open - pos));
    add_piece(pieces, cell.substr(open + 1, middle - open - 1),
              absolute_link(cell.substr(middle + 2, close - middle - 2)));
    pos = close + 1;
  }
}

std::optional<ChangelogEntry> read_version_row(std::string_view line) {
  if (!line.starts_with("| **")) return std::nullopt;
  // Skips the four characters "| **", so a row "| **2.34.0** | date | text |" leaves a version
  // part of "2.34.0**", whose last two characters are cut off below.
  std::string_view rest = line.substr(4);
  const std::size_t first = rest.find(" | ");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = rest.find(" | ", first + 3);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view version_part = rest.substr(0, first);
  const std::string_view date = rest.substr(first + 3, second - first - 3);
  std::string_view cell = trim_end(rest.substr(second + 3));

  if (version_part.size() < 2 || !version_part.ends_with("**")) return std::nullopt;
  if (!cell.ends_with('|')) return std::nullopt;
  cell.remove_suffix(1);
  // Unescaping waits until the cells are cut, so a "\|" in the text cannot be taken for a column
  // border.
  const std::string unescaped = replace_all(trim(cell), "\\|", "|");

  ChangelogEntry entry;
  entry.version = std::string(version_part.substr(0, version_part.size() - 2));
  entry.date = std::string(date);
  entry.items = cut_into_pieces(unescaped);
  return entry;
}

}  // namespace

std::optional<ParsedVersion> parse_version(std::string_view text) {
  text = trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running i up to and including the size lets the end of the text close the last part. The loop
  // stops at three parts, so "2.34.0-rc1" gives 2, 34 and 0, and compares equal to 2.34.0.
  for (std::size_t i = 0; i <= text.size() && parts.size() < 3; ++i) {
    if (i == text.size() || text[i] == '.' || text[i] == '-' || text[i] == '+') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 3) return std::nullopt;
  const auto major = parse_number(parts[0]);
  const auto minor = parse_number(parts[1]);
  const auto patch = parse_number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return ParsedVersion{*major, *minor, *patch};
}

std::vector<ChangelogEntry> parse_changelog(std::string_view markdown) {
  std::vector<ChangelogEntry> entries;
  const std::size_t heading = markdown.find("# Changelog");
  if (heading == std::string_view::npos) return entries;
  std::string_view text = markdown.substr(heading);
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // Steps past the line before it is read; a last line without a newline leaves the text empty
    // and ends the loop.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto entry = read_version_row(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<ChangelogEntry> changelog_entries() { return parse_changelog(changelog_text()); }

std::vector<ChangelogEntry> news_since(const std::vector<ChangelogEntry>& entries,
                                       std::optional<std::string_view> seen) {
  std::vector<ChangelogEntry> news;
  if (!seen) return news;
  const auto seen_version = parse_version(*seen);
  if (!seen_version) return news;
  for (const auto& entry : entries) {
    const auto version = parse_version(entry.version);
    // The comparison goes by major, then minor, then patch as numbers, so 2.10.0 is newer than
    // 2.9.0; an equal version is not news.
    if (version && *version > *seen_version) news.push_back(entry);
  }
  return news;
}

std::vector<ChangelogEntry> news_since(std::optional<std::string_view> seen) {
  return news_since(changelog_entries(), seen);
}

// Adds no separators, because the pieces keep the spaces they had in the cell.
std::string flatten_inline_text(const std::vector<InlinePiece>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    out += piece.text;
    if (piece.link) {
      out += " <";
      out += *piece.link;
      out += '>';
    }
  }
  return out;
}

}  // namespace quendral
