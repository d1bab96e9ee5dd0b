/*
 * Reparses JSON text kept by the reader, to lay it out as lines or to tell whether it holds
 * nothing.
 */
#include "core/provenance/pretty_statement.h"

#include "core/provenance/json_text.h"

namespace quendral::provenance {

std::vector<std::string> pretty_json_lines(std::string_view json_text) {
  const std::string text = pretty_json(json_of_text(json_text));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // On the last line end is npos, so the count runs past the text and substr takes the rest.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> pretty_statement_lines(const Statement& statement) { return pretty_json_lines(statement.json); }

bool json_text_is_empty(std::string_view json_text) {
  const nlohmann::json value = json_of_text(json_text);
  return value.is_null() || (value.is_object() && value.empty());
}

}  // namespace quendral::provenance
