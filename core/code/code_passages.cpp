/*
 * Cuts source text into ranges of lines along the code's own structure. scan_code_lines comes
 * first and notes for each line its indentation and the bracket depth at its start.
 * split_code_into_passages then finds the outermost level, cuts it into units, and calls itself on
 * the body of a unit that is too large; split_lines_by_size takes over where no structure helps.
 * Lines view the scanned text, which must outlive them, while pieces hold only line indexes and a
 * context of their own.
 */
#include "core/code/code_passages.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/utf8.h"
#include "core/code/definition_label.h"
#include "core/text/letter_class.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// A target rather than a hard limit, as a single longer line is never cut.
constexpr std::size_t kMostPieceBytes = 1200;
// A blank line is taken as the cut only if the piece before it reaches this size, which avoids
// tiny pieces.
constexpr std::size_t kLeastBeforeBlank = 500;

bool is_blank(const CodeLine& line) { return trim_white_space(line.text).empty(); }

// Lines that may set a level. A closing "}" must not: it is recorded with the depth inside its
// block, so the end of a function at (1, 0) would pass for a body level below the real one at (1,
// 4).
bool is_significant(const CodeLine& line) {
  return !is_blank(line) && !is_comment_line(line.text) && !is_continuation_line(line.text);
}

using Level = std::pair<std::int32_t, std::uint64_t>;
// Pairs compare by depth first and by indentation second, so (0, 8) is further out than (1, 0).
Level level_of(const CodeLine& line) { return {line.depth, line.indent}; }

std::string joined_context(const std::string& outer, const std::string& label) {
  if (outer.empty()) return label;
  if (label.empty()) return outer;
  return outer + std::string(kContextMark) + label;
}

// Reads one line's bytes; returns its depth change and keeps the open
// string or block comment for the next line.
std::int32_t scan_line(std::string_view t, const CommentStyle& style, std::string& closer, bool& in_comment) {
  std::int32_t change = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    if (in_comment) {
      if (t.compare(i, 2, "*/") == 0) {
        in_comment = false;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (!closer.empty()) {
      // A backslash hides the byte after it, so an escaped quote does not close the string. At the
      // line's end this steps past the text, which the loop condition catches.
      if (t[i] == '\\') {
        i += 2;
      } else if (t.compare(i, closer.size(), closer) == 0) {
        i += closer.size();
        closer.clear();
      } else {
        ++i;
      }
      continue;
    }
    const std::string_view rest = t.substr(i);
    // Checked before the quotes, so that an apostrophe in a comment opens no string. The rest of
    // the line is dropped, brackets included.
    if ((style.c_comments && rest.starts_with("//")) || (style.hash_comments && rest.starts_with('#')) ||
        (style.dash_comments && rest.starts_with("--")) || (style.semicolon_comments && rest.starts_with(';')))
      break;
    if (style.c_comments && rest.starts_with("/*")) {
      in_comment = true;
      i += 2;
    } else if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
      // Must be tested before the single quote characters: read one by one, three quotes would
      // close an empty string and open one that ends at the next lone quote.
      closer = std::string(rest.substr(0, 3));
      i += 3;
    } else if (rest[0] == '"' || rest[0] == '`') {
      // The closer outlives the line, so a string left open here hides the brackets of the
      // following lines until it is closed.
      closer = std::string(1, rest[0]);
      ++i;
    } else if (rest[0] == '\'') {
      if (style.single_quote_strings) {
        closer = "'";
        ++i;
        continue;
      }
      // Looks for the end of a character literal, so that '(' changes no depth. The search starts
      // after the character, or after an escaped one: in '\'' it starts at offset 3 and finds the
      // last quote. It reaches offset 5, enough for a four-byte UTF-8 character. With no quote
      // found, as in a lifetime, only the quote itself is skipped.
      const std::size_t from = i + (i + 1 < t.size() && t[i + 1] == '\\' ? 3 : 2);
      std::size_t end = 0;
      for (std::size_t at = from; at <= i + 5 && at < t.size(); ++at)
        if (t[at] == '\'') {
          end = at;
          break;
        }
      i = end != 0 ? end + 1 : i + 1;
    } else {
      if (rest[0] == '(' || rest[0] == '[' || rest[0] == '{') ++change;
      if (rest[0] == ')' || rest[0] == ']' || rest[0] == '}') --change;
      ++i;
    }
  }
  return change;
}

}  // namespace

std::size_t code_range_size(const std::vector<CodeLine>& lines, std::size_t from, std::size_t to) {
  std::size_t size = 0;
  for (std::size_t i = from; i < to; ++i) size += lines[i].text.size() + 1;
  return size;
}

// A line gets the depth before its own brackets are counted: in "f() {", "x;", "}" the depths are
// 0, 1, 1. String and comment state passes from line to line, so the text must be scanned from its
// beginning. A final newline adds no empty line.
std::vector<CodeLine> scan_code_lines(std::string_view text, const CommentStyle& style) {
  std::vector<CodeLine> lines;
  std::int32_t depth = 0;
  std::string closer;
  bool in_comment = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view t = text.substr(at, end - at);
    if (end < text.size() && t.ends_with('\r')) t.remove_suffix(1);
    at = next;
    CodeLine line{t, 0, depth};
    for (std::size_t i = 0; i < t.size();) {
      const std::size_t w = white_space_length_at(t, i);
      if (w == 0) break;
      // A tab counts as four wherever it stands, and any other white space character as one,
      // whatever its length in bytes.
      line.indent += t[i] == '\t' ? 4 : 1;
      i += w;
    }
    const std::int32_t change = scan_line(t, style, closer, in_comment);
    // Held at zero so that a surplus closing bracket does not push the rest of the text below the
    // outermost level.
    depth = std::max<std::int32_t>(0, depth + change);
    lines.push_back(line);
  }
  return lines;
}

// Goes by the first characters alone, in any language. Thus "#include", "@decorator" and "[Test]"
// count as comments too, which keeps such lines with the code after them when units are cut.
bool is_comment_line(std::string_view line) {
  const std::string_view t = trim_white_space_start(line);
  if (t.empty()) return false;
  for (std::string_view lead : {"//", "/*", "--", "(*", "\"\"\"", "'''"})
    if (t.starts_with(lead)) return true;
  if (std::string_view("#*@%;").find(t[0]) != std::string_view::npos) return true;
  return t.starts_with('[') && trim_white_space(t).ends_with(']') && t.find('=') == std::string_view::npos;
}

// Tells lines that close or carry on a block, which must not begin a unit. The whole leading run
// of letters and digits is compared, with case kept: "else:" matches, "endpoint" does not.
bool is_continuation_line(std::string_view line) {
  const std::string_view t = trim_white_space_start(line);
  if (t.empty()) return false;
  if (t[0] == ')' || t[0] == ']' || t[0] == '}') return true;
  std::size_t end = 0;
  while (end < t.size()) {
    const Utf8Sequence s = decode_utf8_at(t, end);
    if (s.length == 0 || !(is_alphabetic(s.code_point) || is_numeric(s.code_point))) break;
    end += s.length;
  }
  const std::string_view word = t.substr(0, end);
  for (std::string_view known : {"fi", "end", "else", "elif", "done", "esac", "then", "when", "case", "elsif",
                                 "catch", "until", "where", "except", "rescue", "ensure", "finally", "default"})
    if (word == known) return true;
  return false;
}

// Returns rising line indexes, the first of them `start` whatever that line holds. Other units
// begin only at lines with exactly the given depth and indentation.
std::vector<std::size_t> find_unit_starts(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                                          std::int32_t depth, std::uint64_t indent) {
  std::vector<std::size_t> starts{start};
  for (std::size_t i = start + 1; i < end; ++i) {
    const CodeLine& line = lines[i];
    if (is_blank(line) || line.depth != depth || line.indent != indent || is_continuation_line(line.text) ||
        is_comment_line(line.text))
      continue;
    const CodeLine& prev = lines[i - 1];
    // A line at the right level is not enough, or each statement would be a unit. It must follow a
    // blank line, a comment, a closing line such as "end" or a statement ending in ";", or be a
    // definition itself.
    const bool starts_unit =
        is_blank(prev) ||
        (prev.depth == depth && prev.indent == indent && is_continuation_line(prev.text)) ||
        (prev.depth == depth && std::string_view(trim_white_space(prev.text)).ends_with(';')) ||
        is_comment_line(prev.text) || definition_label(line.text).is_definition;
    if (!starts_unit) continue;
    const std::size_t last = starts.back();
    if (i == last) continue;
    // If nothing but comments and blank lines came since the last start, they stay with this unit
    // instead of forming one of their own.
    bool only_comments = true;
    for (std::size_t k = last; k < i && only_comments; ++k)
      only_comments = is_blank(lines[k]) || is_comment_line(lines[k].text);
    if (only_comments) continue;
    std::size_t k = i - 1;
    while (k > last && !is_blank(lines[k]) && is_comment_line(lines[k].text) && lines[k].indent == indent) --k;
    const std::size_t cut = k + 1;
    if (cut > last) starts.push_back(cut);
  }
  return starts;
}

void split_lines_by_size(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                         const std::string& context, std::vector<CodePiece>& out) {
  if (start >= end) return;
  std::size_t first = start;
  std::size_t counted_from = start;
  std::size_t size = 0;
  for (std::size_t k = start; k < end; ++k) {
    const std::size_t length = lines[k].text.size() + 1;
    // The first line of a piece is accepted at any length, otherwise an overlong line could never
    // be placed.
    if (k == first || size + length <= kMostPieceBytes) {
      size += length;
      continue;
    }
    std::size_t cut = k;
    // Goes down from k - 1. Lines before counted_from were searched at the previous cut and hold
    // no further blank line, so they are not read again.
    for (std::size_t b = k; b-- > std::max(first + 1, counted_from);) {
      if (!is_blank(lines[b])) continue;
      if (code_range_size(lines, first, b) >= kLeastBeforeBlank) cut = b;
      break;
    }
    out.push_back(CodePiece{first, cut, context});
    first = cut;
    counted_from = k;
    size = code_range_size(lines, cut, k) + length;
  }
  out.push_back(CodePiece{first, end, context});
}

// Each call works on one level. The recursion ends because the body starts after the unit's header
// line, so every nested range is shorter than the one before.
void split_code_into_passages(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                              const std::string& context, std::vector<CodePiece>& out) {
  std::optional<Level> level;
  for (std::size_t i = start; i < end; ++i)
    if (is_significant(lines[i]) && (!level || level_of(lines[i]) < *level)) level = level_of(lines[i]);
  // Only blank lines, comments and closing lines are left, so there is no level to cut along.
  if (start == end || !level) {
    split_lines_by_size(lines, start, end, context, out);
    return;
  }
  std::vector<std::size_t> starts = find_unit_starts(lines, start, end, level->first, level->second);
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::size_t from = starts[s];
    const std::size_t to = s + 1 < starts.size() ? starts[s + 1] : end;
    // The label comes from the first line of real code, past leading comments and attributes.
    std::optional<std::size_t> head;
    for (std::size_t i = from; i < to && !head; ++i)
      if (!is_blank(lines[i]) && !is_comment_line(lines[i].text)) head = i;
    const std::string label = head ? definition_label(lines[*head].text).label : std::string();
    const std::string inner = joined_context(context, label);
    if (code_range_size(lines, from, to) <= kMostPieceBytes) {
      out.push_back(CodePiece{from, to, inner});
      continue;
    }
    const std::size_t h = head.value_or(from);
    if (h + 1 >= to) {
      split_lines_by_size(lines, from, to, inner, out);
      continue;
    }
    const Level header = level_of(lines[h]);
    // The outermost level deeper than the header: with the header at (0, 0) and lines at (1, 4)
    // and (1, 8), the body is (1, 4).
    std::optional<Level> body;
    for (std::size_t i = h + 1; i < to; ++i)
      if (is_significant(lines[i]) && level_of(lines[i]) > header && (!body || level_of(lines[i]) < *body))
        body = level_of(lines[i]);
    if (!body) {
      split_lines_by_size(lines, from, to, inner, out);
      continue;
    }
    // Comments at the body's level count here, so those above the first member go with it and not
    // with the header.
    std::size_t b = to;
    for (std::size_t i = h + 1; i < to; ++i)
      if (!is_blank(lines[i]) && level_of(lines[i]) == *body) {
        b = i;
        break;
      }
    // With a single unit, recursion would only split the header off, so the whole range is cut by
    // size.
    if (find_unit_starts(lines, b, to, body->first, body->second).size() < 2) {
      split_lines_by_size(lines, from, to, inner, out);
      continue;
    }
    // The header piece runs up to the body, taking in leading comments and a signature of several
    // lines. It carries the unit's own label, as the pieces of its body do.
    out.push_back(CodePiece{from, b, inner});
    split_code_into_passages(lines, b, to, inner, out);
  }
}

}  // namespace quendral
