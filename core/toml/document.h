#pragma once
// A parsed TOML document that keeps its text byte for byte. The tree of
// values points into that text with byte spans, so comments, blank lines,
// key order, quoting and number spelling all stay as they were; rendering an
// unchanged document gives its text back exactly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/toml/parse_error.h"
#include "core/toml/span.h"
#include "core/toml/value.h"

namespace quendral::toml {

struct ParseResult;

class Document {
 public:
  // Parses TOML 1.0. A leading UTF-8 byte order mark is allowed and kept.
  static ParseResult parse(std::string text);

  const std::string& text() const { return text_; }
  std::string render() const { return text_; }
  const Table& root() const { return *root_.as_table(); }
  const Value& root_value() const { return root_; }

  // The value at a dotted path written in TOML key syntax, such as
  // `search.meaning` or `themes."my theme".fg`; nullptr when it is missing,
  // when the path does not parse, or when it passes through a non-table.
  const Value* find(std::string_view dotted_path) const;
  const Value* find(const std::vector<std::string>& path) const;
  const Entry* find_entry(const std::vector<std::string>& path) const;

  // The text a span covers.
  std::string_view slice(Span span) const;
  // 1-based line and column (in characters) of a byte offset.
  std::size_t line_of(std::size_t offset) const;
  std::size_t column_of(std::size_t offset) const;
  // Byte offset where a 1-based line begins; the text size past the end.
  std::size_t line_start(std::size_t line) const;
  // "\r\n" when the text's first line ends so, else "\n".
  std::string_view newline() const;

 private:
  friend class Parser;
  friend std::optional<std::vector<std::string>> split_dotted_key(std::string_view);
  std::string text_;
  std::vector<std::size_t> line_starts_;
  Value root_;
};

struct ParseResult {
  std::optional<Document> document;  // set on success
  ParseError error;                  // meaningful when document is empty
  bool ok() const { return document.has_value(); }
};

// Splits a dotted key written in TOML syntax into its keys; none when it is
// not a valid key.
std::optional<std::vector<std::string>> split_dotted_key(std::string_view dotted);

}  // namespace quendral::toml
