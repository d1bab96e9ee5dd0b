/*
 * Turns JSON text into a BomDocument. The text is first offered to ingest_bom_text; when that
 * gives nothing, the slower path checks the nesting, parses a whole JSON value and ingests that.
 * Faults found on the slower path are placed by byte offset and become InvalidJson errors with a
 * line and column.
 */
#include "core/bom/bom_json.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/bom/ingest_bom.h"
#include "core/bom/raw_objects.h"

namespace quendral::bom {
namespace {

// The line of a byte offset, counted from 1.
std::uint64_t line_at(std::string_view text, std::size_t offset) {
  // An offset past the end is taken as the end, so the iterator below stays within the text.
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::uint64_t column_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  // The search starts one byte before the offset, so a fault on a line break belongs to the line
  // it ends. In "ab\ncd", offset 4 finds the break at 2 and gives column 2; offset 2 finds none
  // and gives column 3.
  const std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  return newline == std::string_view::npos || offset == 0 ? offset + 1 : offset - newline;
}

BomError invalid_json(std::string_view text, std::size_t offset, std::string words) {
  auto [fault, line] = json_fault_text(text, offset, std::move(words));
  return BomError{BomError::Kind::InvalidJson, line, std::move(fault), 0, std::nullopt};
}

// The reader's own description, without its prefix and position.
std::string reader_words(const nlohmann::json::exception& e) { return json_reader_words(e.what()); }

}  // namespace

std::pair<std::string, std::uint64_t> json_fault_text(std::string_view text, std::size_t offset, std::string words) {
  const std::uint64_t line = line_at(text, offset);
  words += " at line " + std::to_string(line) + " column " + std::to_string(column_at(text, offset));
  return {std::move(words), line};
}

std::size_t json_too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth is unsigned; the test above keeps a stray closing bracket from wrapping it
      // round. Such text is left for the parser to refuse.
      --depth;
    }
  }
  return std::string_view::npos;
}

std::string json_reader_words(std::string_view what) {
  // Parse errors carry a position that ends in a colon, so the cut there removes tag and position
  // together. Number overflows have no colon, and only the tag goes.
  const std::size_t colon = what.find(": ");
  const std::size_t tag_end = what.find("] ");
  if (what.starts_with("[json.exception") && colon != std::string_view::npos)
    what.remove_prefix(colon + 2);
  else if (what.starts_with("[json.exception") && tag_end != std::string_view::npos)
    what.remove_prefix(tag_end + 2);
  return std::string(what);
}

std::variant<BomDocument, BomError> read_bom_json(std::string whole, std::optional<std::string> file_name) {
  // The items keep the text for the members the ingest does not read.
  auto source = std::make_shared<const RawObjects>(std::move(whole));
  // The file name is passed without a move because the path below still needs it.
  if (auto read = ingest_bom_text(source, file_name)) return std::move(*read);
  const std::string_view text = source->text();
  if (const std::size_t deep = json_too_deep_at(text); deep != std::string_view::npos)
    return invalid_json(text, deep, "nested too deeply");
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1 and uses 0 for no position, hence the step back to an offset.
    return invalid_json(text, e.byte == 0 ? 0 : e.byte - 1, reader_words(e));
  } catch (const nlohmann::json::exception& e) {
    // A number too large for a double ("2e22222"): the reader names the
    // token it gave up on, which places it in the text.
    const std::string words = reader_words(e);
    const std::size_t open = words.find('\''), close = words.rfind('\'');
    std::size_t at = 0;
    // The first occurrence of the quoted token is taken as the place; if it is not found, the
    // fault is put at the start of the text.
    if (open != std::string::npos && close > open + 1)
      if (const std::size_t found = text.find(std::string_view(words).substr(open + 1, close - open - 1));
          found != std::string_view::npos)
        at = found;
    return invalid_json(text, at, words);
  }
  return ingest_bom(std::move(value), false, std::move(file_name));
}


}  // namespace quendral::bom
