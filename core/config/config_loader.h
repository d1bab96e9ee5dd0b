#pragma once
// Finding and reading config.toml. The full read is strict; the lenient read
// never fails: each value that does not fit becomes a ConfigProblem with its
// line, the lines that hold it are blanked (never removed, so every line
// keeps its number), and the rest of the file is read again, so that the
// offending setting keeps its default and every other one the user's value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/config/config.h"
#include "core/config/reader_value.h"
#include "core/config/search_config.h"
#include "core/toml/value.h"

namespace quendral {

namespace toml {
class Document;
}

// config.toml at config_file_path(). No path or no file: default_config.
// A file that cannot be read as text (no permission, a folder, a pipe or a
// device in its place, more than kConfigFileCap bytes, bytes that are not
// UTF-8) fails with "config: " and why. Otherwise parse_config_text of the
// text.
Result<Config> load_config();

// The lenient read: always a Config, with its problems in line order. The
// text is read again after each fault; once that has cost
// kLenientReadBudget bytes of reading, the next fault leaves out the rest of
// the file as well, as one problem, so that a file of faults costs time in
// proportion to its size and not to its size times its faults.
Config parse_config_text(std::string_view text);
inline constexpr std::size_t kLenientReadBudget = 32u << 20;

// The full read that every Config in use has passed: the typed read,
// unknown_actions from `[keys]`, completion with the built-in defaults, the
// key map built once as a check, and the process-wide prefer-git switch set.
// Fails with "config: " and the TOML reader's report, or with the key map's
// own error.
Result<Config> deserialize_config(std::string_view text);
// The same full read of a text already parsed as `doc`.
Result<Config> deserialize_config(const toml::Document& doc);

// The typed read of a text: parse, then the reader of the top-level table.
struct TypedReadError {
  std::string message;           // one of the readers' forms, or the parser's
  std::optional<ValueSpan> span;  // the offending value's bytes
  std::vector<std::string> key_path;
};
struct TypedRead {
  std::optional<Config> config;  // set on success
  TypedReadError error;
};
TypedRead read_typed_config(std::string_view text);

// Which key holds the byte `position` of `text`: its dotted key path (under
// `prefix`) and the 0-based first and last line to leave out. For a table's
// header the lines are those of its whole section. Inside a list of tables
// written inline (`user_menu = [{ … }, { … }]`) leaving out lines would take
// the list's other tables with them: there `cut` gives the bytes to leave
// out instead, the offending key of one table with its comma, or that whole
// table when the fault is the table itself; `first` is its line.
struct ConfigKeySpan {
  std::string key_path;
  std::size_t first = 0;
  std::size_t last = 0;
  std::optional<toml::Span> cut;
  bool operator==(const ConfigKeySpan&) const = default;
};
std::optional<ConfigKeySpan> find_config_key_span(std::string_view text, const toml::Table& table,
                                                  std::string_view prefix, std::size_t position);

// The 0-based index of the last line of the section that holds `line`: the
// line before the next table header, or the last line of the text.
std::size_t section_end_line(std::string_view text, std::size_t line);

// The message the user sees for a reader's problem text about `key`.
Message config_problem_message(std::string_view problem_text, std::string_view key);

// Only the [search] section, for the search helper and the set-up commands:
// read as load_config does, but a file that cannot be read counts as empty;
// problems are dropped.
SearchConfig load_search_config();

}  // namespace quendral
