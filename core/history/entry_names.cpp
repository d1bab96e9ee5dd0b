/*
 * Builds one-line entry names out of branch and commit records. Subjects pass through
 * safe_display_name, which swaps the characters a name must not hold; branch names have just their
 * slashes swapped. For a list of commits, commit_entry_names first works out how many characters
 * each id needs and then lets commit_entry_name cut the id and add the subject.
 */
#include "core/history/entry_names.h"

#include <algorithm>
#include <numeric>

#include "core/base/utf8.h"

namespace quendral::history {

namespace {
constexpr std::string_view kDivisionSlash = "\u2215";
}

std::string safe_display_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Most subjects are plain ASCII: their bytes are their characters.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (const char c : text) {
      // A signed char cannot be negative here, as bytes from 0x80 up were ruled out above;
      // otherwise c < 0x20 would catch them too.
      if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
        out += kDivisionSlash;
      else
        out += c;
    }
    return out;
  }
  for (char32_t c : to_code_points(text)) {
    if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
      out += kDivisionSlash;
    else
      append_utf8(out, c);
  }
  return out;
}

std::string branch_entry_name(const vcs::BranchRow& row) {
  std::string out = row.current ? "* " : "";
  for (char c : row.name) {
    // A "/" byte never occurs inside a multi-byte UTF-8 character, so going byte by byte is
    // enough.
    if (c == '/')
      out += kDivisionSlash;
    else
      out += c;
  }
  if (row.ahead != 0) out += " \u2191" + std::to_string(row.ahead);
  if (row.behind != 0) out += " \u2193" + std::to_string(row.behind);
  out += " \u00b7 ";
  out += safe_display_name(row.subject);
  return out;
}

std::string commit_entry_name(const vcs::CommitRow& row, std::size_t id_characters) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t n = 0; n < id_characters && at < row.id.size(); ++n) {
    // Each round takes one byte and the continuation bytes (10xxxxxx) after it, so no character is
    // cut in half; a short id is taken whole.
    ++at;
    while (at < row.id.size() && (static_cast<unsigned char>(row.id[at]) & 0xC0) == 0x80) ++at;
  }
  out = row.id.substr(0, at);
  out += ' ';
  out += safe_display_name(row.subject);
  return out;
}

std::vector<std::string> commit_entry_names(const std::vector<vcs::CommitRow>& rows) {
  // In byte order of the ids, each id's nearest others are its neighbours.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows[a].id < rows[b].id; });
  std::vector<std::size_t> shared(rows.size(), 0);  // bytes shared with the nearest other id
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string& a = rows[order[i - 1]].id;
    const std::string& b = rows[order[i]].id;
    const std::size_t common =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
    // An id has up to two neighbours and must differ from both, so the longer overlap is kept.
    shared[order[i - 1]] = std::max(shared[order[i - 1]], common);
    shared[order[i]] = std::max(shared[order[i]], common);
  }
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The characters of the shared bytes, and the one after them.
    std::size_t characters = 1;
    for (std::size_t at = 0; at < shared[i] && at < rows[i].id.size(); ++at)
      if ((static_cast<unsigned char>(rows[i].id[at]) & 0xC0) != 0x80) ++characters;
    // Ids "1006B1F8793" and "1006B1F8792" share 10 bytes, which makes 11 characters; ids sharing 3
    // need 4 and are raised to 7.
    names.push_back(commit_entry_name(rows[i], std::max<std::size_t>(7, characters)));
  }
  return names;
}

}  // namespace quendral::history
