#pragma once
// Small edits of a TOML document made on its text, so that every byte
// outside the edit stays as it was. Each edit gives a new document read from
// the changed text; an edit whose result is not valid TOML is refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/toml/document.h"

namespace quendral::toml {

enum class EditFailure {
  None,
  Missing,    // a key on the path is not there
  NotATable,  // a key on the path holds something other than a table
  NotAValue,  // the entry is a table made by a header or dotted keys
  Exists,     // the key to add is already there
  Invalid,    // the changed text is not valid TOML (see parse_error)
};

struct EditResult {
  std::optional<Document> document;
  EditFailure failure = EditFailure::None;
  std::string key;         // the key at fault, for Missing, NotATable, NotAValue, Exists
  ParseError parse_error;  // for Invalid
  std::size_t line = 0;    // 1-based line where the inserted or replaced text starts
  bool ok() const { return document.has_value(); }
};

// A key as TOML writes it: bare when it can be, else a quoted basic string.
std::string format_key(std::string_view key);
// Keys joined with dots, each formatted by format_key.
std::string format_key_path(const std::vector<std::string>& keys);
// A basic string with the escapes it needs.
std::string format_string(std::string_view text);
// A float in the shortest decimal form that reads back as the same value; a
// whole number keeps a ".0" so that it reads back as a float. Not-a-number is
// "nan" whatever its sign; the infinities are "inf" and "-inf".
std::string format_float(double value);
std::string format_float(float value);

// Replaces the bytes of `span` by `replacement`.
EditResult replace_span(const Document& doc, Span span, std::string_view replacement);

// Replaces the value of the key at `path` by `value_text` (TOML, such as
// "42" or "\"dark\""); the spacing and any comment around it stay.
EditResult replace_value(const Document& doc, const std::vector<std::string>& path, std::string_view value_text);

// Adds `key = value_text` as the last key of the table at `table_path` (the
// root when empty). In a [header] section (or the top of the file) it goes on
// a new line after the section's last key, indented like it; in a table made
// by dotted keys it is written with those keys in front; in an inline table
// it goes before the closing brace. A table only named by deeper headers, or
// one that does not exist yet, gets a [header] section at the end.
EditResult insert_entry(const Document& doc, const std::vector<std::string>& table_path, std::string_view key,
                        std::string_view value_text);

// Appends `block` (whole lines) at the end, on a line of its own; `line` in
// the result is the line where the block begins.
EditResult append_block(const Document& doc, std::string_view block);

}  // namespace quendral::toml
