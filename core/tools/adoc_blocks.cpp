/*
 * Finds diagram sources in a document split into lines and writes the document back with the drawn
 * ones as image lines. Text goes through document_lines, then find_diagram_blocks, then
 * write_drawn_document. Blocks refer to lines by index, so both later steps need the same line
 * list, and the lines are views into the text, which must outlive them. Blocks come in order and
 * never overlap, which lets the writer copy everything in one forward pass.
 */
#include "core/tools/adoc_blocks.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"

namespace quendral {

namespace {

// The style of an attribute-list line; none when the line is no block
// attribute list.
std::optional<std::string> block_style(std::string_view line) {
  line = trim_end(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string_view inside = line.substr(1, line.size() - 2);
  // A line that opens with "[[" is an anchor in AsciiDoc, not an attribute list.
  if (inside.starts_with('[')) return std::nullopt;
  // For "[graphviz#id, svg]" the cut at the comma leaves "graphviz#id" and the next cut leaves
  // "graphviz". "[]" gives an empty style, which matches no diagram language.
  inside = trim(inside.substr(0, inside.find(',')));
  inside = trim(inside.substr(0, inside.find_first_of("#%.")));
  return ascii_lower(inside);
}

// ".Title" counts, but "...." does not: a second dot makes it a possible rule line, and a blank
// after the dot is no title either.
bool is_block_title(std::string_view line) {
  return line.size() >= 2 && line[0] == '.' && line[1] != '.' && line[1] != ' ' && line[1] != '\t' &&
         line[1] != '\r' && line[1] != '\n' && line[1] != '\f' && line[1] != '\v';
}

}  // namespace

bool is_diagram_style(std::string_view style) {
  static constexpr std::array<std::string_view, 15> kStyles = {
      "d2",      "dot",     "erd",      "vega",     "dbml",     "ditaa",    "svgbob",   "pikchr",
      "mermaid", "nomnoml", "graphviz", "plantuml", "wavedrom", "vegalite", "bytefield"};
  return std::find(kStyles.begin(), kStyles.end(), style) != kStyles.end();
}

bool is_dash_or_dot_rule(std::string_view line) {
  // Also keeps front() below from being called on an empty line.
  if (line.size() < 4) return false;
  return std::all_of(line.begin(), line.end(), [&](char c) { return c == line.front(); }) &&
         (line.front() == '-' || line.front() == '.');
}

std::vector<std::string_view> document_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    // Text ending in a newline gives a last empty line, and empty text gives one empty line, so
    // joining with newlines restores the exact input.
    lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

std::vector<DiagramBlock> find_diagram_blocks(const std::vector<std::string_view>& lines) {
  std::vector<DiagramBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> style = block_style(lines[i]);
    if (!style || !is_diagram_style(*style)) continue;
    std::size_t open = i + 1;
    while (open < lines.size() && is_block_title(lines[open])) ++open;
    if (open >= lines.size()) continue;
    const std::string_view rule = trim_end(lines[open]);
    if (!is_dash_or_dot_rule(rule)) continue;
    // The closing rule must equal the opening one in character and length, so a block opened with
    // "-----" can hold a "----" line.
    std::size_t close = open + 1;
    while (close < lines.size() && trim_end(lines[close]) != rule) ++close;
    // Without a closing rule only this attribute line is passed over; the search goes on with the
    // line after it.
    if (close >= lines.size()) continue;
    DiagramBlock block{*style, {}, i, close};
    for (std::size_t k = open + 1; k < close; ++k) {
      // Tests the position, not whether the body is empty, so leading empty lines survive: "" then
      // "a" gives a newline and "a".
      if (k > open + 1) block.body += '\n';
      block.body += lines[k];
    }
    blocks.push_back(std::move(block));
    i = close;
  }
  return blocks;
}

std::string write_drawn_document(const std::vector<std::string_view>& lines, const std::vector<DiagramBlock>& blocks,
                                 const std::vector<std::string>& drawn) {
  std::vector<std::string> out;
  std::size_t next = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const DiagramBlock& block = blocks[b];
    for (; next < block.attribute_line; ++next) out.emplace_back(lines[next]);
    // The drawn list may be shorter than the blocks; those past its end, like those with an empty
    // drawing, are copied as written.
    if (b < drawn.size() && !drawn[b].empty()) {
      std::size_t k = block.attribute_line + 1;
      // Needs no bounds check: the opening rule of a found block starts with "--" or "..", neither
      // of which is a title.
      for (; is_block_title(lines[k]); ++k) out.emplace_back(lines[k]);
      out.push_back("image::data:image/svg+xml;base64," + encode_base64(drawn[b]) + "[" + block.style + "]");
    } else {
      for (std::size_t k = block.attribute_line; k <= block.closing_line; ++k) out.emplace_back(lines[k]);
    }
    next = block.closing_line + 1;
  }
  for (; next < lines.size(); ++next) out.emplace_back(lines[next]);
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) text += '\n';
    text += out[i];
  }
  return text;
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char so that bytes from 0x80 up are not sign-extended into the
  // neighbouring bits.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  // One byte left over gives two digits and two pads: "M" becomes "TQ==". Two bytes left give
  // three digits and one pad.
  if (bytes.size() - i == 1) {
    const std::uint32_t v = at(i) << 16;
    out += {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out += {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace quendral
