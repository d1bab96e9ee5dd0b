#include "core/tools/adoc_reading_text.h"

#include <array>
#include <optional>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/tools/adoc_blocks.h"

namespace quendral {
namespace {

constexpr std::size_t kListDepths = 6;

bool all_of(std::string_view line, char c, std::size_t at_least) {
  return line.size() >= at_least && line.find_first_not_of(c) == std::string_view::npos;
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

struct Reading {
  std::string output;
  std::optional<std::string> delimiter;
  bool in_comment = false;
  AsciidocAttributes attributes;
  std::array<unsigned, kListDepths> counters{};
};

// ":name: value" or ":name:" sets an attribute; false for any other line.
bool attribute_entry(Reading& r, std::string_view line) {
  const std::string_view rest = line.substr(1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = rest.substr(0, colon);
  const std::string_view after = rest.substr(colon + 1);
  std::string_view value;
  if (after.starts_with(' '))
    value = after.substr(1);
  else if (!after.empty())
    return false;
  if (name.find(' ') != std::string_view::npos) return false;
  while (name.ends_with('!')) name.remove_suffix(1);
  r.attributes.insert_or_assign(std::string(name), std::string(value));
  return true;
}

bool heading(Reading& r, std::string_view line) {
  std::size_t markers = 0;
  while (markers < line.size() && markers < 7 && (line[markers] == '=' || line[markers] == '#')) ++markers;
  if (markers == 0 || markers > 6 || markers >= line.size() || line[markers] != ' ') return false;
  const std::string title = asciidoc_inline_text(trim_white_space(line.substr(markers)), r.attributes);
  r.output += title + "\n";
  if (markers <= 2) r.output += std::string(character_count(title), markers == 1 ? '=' : '-') + "\n";
  return true;
}

bool block_title(Reading& r, std::string_view line) {
  if (line.size() < 2 || line[0] != '.' || line[1] == '.') return false;
  if (is_white_space(decode_utf8_at(line, 1).code_point)) return false;
  r.output += asciidoc_inline_text(line.substr(1), r.attributes) + "\n";
  return true;
}

bool image_line(Reading& r, std::string_view line) {
  if (!line.starts_with("image::")) return false;
  const std::string_view rest = line.substr(7);
  const std::size_t bracket = rest.find('[');
  std::string_view alt;
  if (bracket != std::string_view::npos) {
    std::string_view inside = rest.substr(bracket + 1);
    while (inside.ends_with(']')) inside.remove_suffix(1);
    alt = trim_white_space(inside.substr(0, inside.find(',')));
  }
  r.output += "[" + std::string(alt.empty() ? rest.substr(0, bracket) : alt) + "]\n";
  return true;
}

bool list_item(Reading& r, std::string_view line) {
  std::size_t run = 0;
  while (run < line.size() && (line[run] == '*' || line[run] == '-' || line[run] == '.')) ++run;
  if (run == 0 || run >= line.size() || line[run] != ' ' || line.starts_with("...")) return false;
  const std::size_t depth = line[0] == '-' ? 0 : std::min<std::size_t>(run - 1, kListDepths - 1);
  const std::string text = asciidoc_inline_text(trim_white_space(line.substr(run)), r.attributes);
  r.output += std::string(2 * depth, ' ');
  if (line[0] == '.')
    r.output += std::to_string(++r.counters[depth]) + ". " + text + "\n";
  else
    r.output += "• " + text + "\n";
  return true;
}

void read_line(Reading& r, std::string_view line) {
  if (r.delimiter) {
    if (line == *r.delimiter)
      r.delimiter.reset();
    else
      r.output += "    " + std::string(line) + "\n";
    return;
  }
  if (all_of(line, '/', 4)) {
    r.in_comment = !r.in_comment;
    return;
  }
  if (r.in_comment) return;
  if (line.starts_with("//") && (line.size() <= 2 || !line.starts_with("///"))) return;
  if (is_dash_or_dot_rule(line) || all_of(line, '+', 4)) {
    r.delimiter = std::string(line);
    return;
  }
  if (all_of(line, '=', 4) || all_of(line, '*', 4) || all_of(line, '_', 4) || line.starts_with("|===") ||
      line == "--")
    return;
  if (line.empty()) {
    r.counters.fill(0);
    if (!r.output.empty() && !r.output.ends_with("\n\n")) r.output += "\n";
    return;
  }
  if (line.starts_with(':') && attribute_entry(r, line)) return;
  if ((line.starts_with('[') && line.ends_with(']')) || line.starts_with("[[")) return;
  if (heading(r, line) || block_title(r, line) || image_line(r, line) || list_item(r, line)) return;
  if (line.starts_with('|')) {
    std::string row;
    for (const std::string& cell : asciidoc_table_cells(line, r.attributes)) row += (row.empty() ? "" : " │ ") + cell;
    r.output += row + "\n";
    return;
  }
  if (line.ends_with(" +")) line.remove_suffix(2);
  r.output += asciidoc_inline_text(line, r.attributes) + "\n";
}

}  // namespace

std::vector<std::string> asciidoc_table_cells(std::string_view row, const AsciidocAttributes& attributes) {
  std::vector<std::string> cells;
  std::string_view rest = row.empty() ? row : row.substr(1);
  for (;;) {
    const std::size_t bar = rest.find('|');
    cells.push_back(asciidoc_inline_text(trim_white_space(rest.substr(0, bar)), attributes));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return cells;
}

std::string asciidoc_reading_text(std::string_view source) {
  Reading r;
  if (source.ends_with('\n')) source.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = source.find('\n', start);
    std::string_view line = source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    read_line(r, trim_end(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::move(r.output);
}

}  // namespace quendral
