#pragma once
// Changing `config.toml` one value at a time on the file's own text, so the
// user's comments, blank lines, key order, quoting and spacing stay
// everywhere but at the value that changes. Nothing here rewrites the file
// from a `Config`.
//
// Whether an edited text may replace the old one is decided by a
// `ConfigProblemCounter`: the configuration reader's verdict on a text. The
// program installs the full reader once at start; until then only the TOML
// syntax is checked.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/toml/document.h"

namespace quendral {

// One TOML value to write: a text, boolean, integer, float, array or inline
// table. It is held as the TOML text it is written as; values made here get
// the plain spelling (basic strings, ", " between items).
class ConfigValue {
 public:
  static ConfigValue text(std::string_view text);
  static ConfigValue boolean(bool value);
  static ConfigValue integer(std::int64_t value);
  static ConfigValue number(double value);
  static ConfigValue texts(const std::vector<std::string>& items);
  static ConfigValue list(const std::vector<ConfigValue>& items);
  static ConfigValue table(const std::vector<std::pair<std::string, ConfigValue>>& entries);
  // One value written in TOML, such as `500`, `"dark"` or `["F5"]`; fails
  // with "config_edit.bad_value" when the text is not exactly one value.
  static Result<ConfigValue> from_toml(std::string_view toml_text);

  const std::string& toml() const { return toml_; }
  bool operator==(const ConfigValue&) const = default;

 private:
  explicit ConfigValue(std::string toml) : toml_(std::move(toml)) {}
  std::string toml_;
};

// The text with `value` set at `key_path` (tables outermost first, the key
// last). Missing tables are made: inline inside an inline table, else a
// [header] section at the end. An existing value is replaced with its
// spacing and comment kept; a new key goes after the table's entries.
// Errors: "config_edit.bad_toml" {why} for a text that does not parse,
// "config_edit.no_key" for an empty path, "err.not_a_table" {key} when a
// key on the way holds something other than a table.
Result<std::string> parse_config_toml(std::string_view text, const std::vector<std::string>& key_path,
                                      const ConfigValue& value);

// The same edit, giving the new text as the document it was read back as,
// so that whoever reads the result next parses nothing again. The same
// errors, and "config_edit.bad_toml" {why} when the new text does not parse.
Result<toml::Document> edit_config_document(std::string_view text, const std::vector<std::string>& key_path,
                                            const ConfigValue& value);

// The text without the key at `key_path`. A key that is not there, or a path
// that runs through something other than a table, gives the text unchanged.
// Tables on the path that are left empty go too, innermost first, unless a
// comment stands above or behind their header. Errors as parse_config_toml.
Result<std::string> remove_config_value(std::string_view text, const std::vector<std::string>& key_path);

// Takes the entry at `path` out of the document's text: a line that holds
// only that entry goes with its line break, a table with its sections. No
// table is tidied away. Missing: the text unchanged.
std::string remove_toml_entry(const toml::Document& doc, const std::vector<std::string>& path);

// One problem that the reader found in a text (finished message, 1-based line).
struct ConfigTextProblem {
  Message message;
  std::size_t line = 0;
  bool operator==(const ConfigTextProblem&) const = default;
};

// The reader's verdict on a text: the error of the strict read (none when the
// text reads cleanly) and, when there is one, the problems of the lenient read.
struct ConfigTextCheck {
  std::optional<Error> strict_error;
  std::vector<ConfigTextProblem> problems;
};

using ConfigProblemCounter = std::function<ConfigTextCheck(std::string_view text)>;

// A caller that gives no counter gets the configuration reader's verdict
// (check_config_text, core/config/named_settings.h).

// A counter that knows the syntax only: a text that parses as TOML is
// clean; one that does not has one problem, "config_edit.bad_toml" with
// the parser's message.
ConfigTextCheck check_toml_syntax(std::string_view text);

// Whether `new_text` may replace `old_text`: yes when it reads cleanly, or
// when every problem it has is one the old text had already (by message,
// lines not compared). Refused with the strict read's error.
Status validate_config_edit(std::string_view old_text, std::string_view new_text,
                            const ConfigProblemCounter& counter = {});

// Sets `value` at `key_path` in the user's `config.toml` under
// config_edit_lock, checks the result with validate_config_edit and writes
// it atomically where the file really lies. Gives the new text, which the
// caller reads into its `Config`. Fails with "err.no_config_folder" without
// a configuration folder; a missing file counts as empty and is created.
Result<std::string> edit_config_file(const std::vector<std::string>& key_path, const ConfigValue& value,
                                     const ConfigProblemCounter& counter = {});
// The same for the file at `config_path`.
Result<std::string> edit_config_file_at(const std::filesystem::path& config_path,
                                        const std::vector<std::string>& key_path, const ConfigValue& value,
                                        const ConfigProblemCounter& counter = {});

// An edit of the text of `config.toml`: the old text in, the new one out.
using ConfigTextEdit = std::function<Result<std::string>(std::string_view old_text)>;

// The one road of every in-place edit: under config_edit_lock, reads the
// file where it really lies (missing: the empty text), applies `edit`,
// checks the result with validate_config_edit and replaces the file
// atomically; a text the edit leaves as it was is not written. Gives the
// new text.
Result<std::string> edit_config_text_at(const std::filesystem::path& config_path, const ConfigTextEdit& edit,
                                        const ConfigProblemCounter& counter = {});

}  // namespace quendral
