#pragma once
// The strict readers of config.toml: the top-level table, each section, and
// the values inside them. Each gives its value or the first problem it meets,
// with the keys that lead to the offending value (outermost first) and its
// place in the text. The lenient loading (config_loader.h) turns problems
// into messages with lines.
//
// Every record (a section, a user-menu entry) is read by the same rules: its
// keys are taken in ascending byte order and compared exactly with the field
// names; a key that names no field is passed over (only a number inside it
// that no reader could hold is still a problem); a key not given keeps its
// default; an array in the record's place gives the fields by position.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/config/reader_value.h"
#include "core/toml/value.h"

namespace quendral {

// Single values. The expectation each names in a type problem is the one the
// loader words its message by.
ReadResult<std::string> read_text_value(const toml::Value& value);  // "a string"
ReadResult<bool> read_bool_value(const toml::Value& value);         // "a boolean"
ReadResult<std::uint32_t> read_u32_value(const toml::Value& value);  // "u32"
ReadResult<std::uint64_t> read_u64_value(const toml::Value& value);  // "u64"
ReadResult<std::uint64_t> read_usize_value(const toml::Value& value);  // "usize"
ReadResult<float> read_f32_value(const toml::Value& value);            // "f32"

// Lists ("a sequence"): each element a string, taken as written ("path string"
// and "a string" for the elements). A single string is not a list of one.
ReadResult<std::vector<std::string>> read_path_list(const toml::Value& value);
ReadResult<std::vector<std::string>> read_text_list(const toml::Value& value);

// A table of name to text ("a map"; each value "a string"), by name.
ReadResult<std::map<std::string, std::string>> read_text_table(const toml::Value& value);

// The engines table of [chess]: engine name to its options, each option
// kept with its kind ("a map" for the table and for each engine).
ReadResult<EngineOptions> read_engine_options(const toml::Value& value);

// The `when` of a user-menu entry: "file" or "git".
ReadResult<UserCommandWhen> read_menu_when(const toml::Value& value);

// The value of `keys` ("a map"): each entry a list of key texts; names that
// are no action are dropped.
ReadResult<KeyTable> read_keys_value(const toml::Value& value);

// The sections.
ReadResult<SearchConfig> visit_search_config_map(const toml::Value& value);
ReadResult<PreviewConfig> visit_preview_config_map(const toml::Value& value);
ReadResult<GuiConfig> visit_gui_config_map(const toml::Value& value);
ReadResult<GitConfig> visit_git_config_map(const toml::Value& value);
ReadResult<ArchiveConfig> visit_archive_config_map(const toml::Value& value);
ReadResult<ChessConfig> visit_chess_config_map(const toml::Value& value);
ReadResult<std::vector<UserCommand>> visit_user_command_map(const toml::Value& value);

// The whole file: every known top-level key through its reader, the rest
// from default_config. The result is not completed (complete_config) beyond
// what default_config gives for keys not written.
ReadResult<Config> visit_config_map(const toml::Table& root);
// The same over a bare Config, for a read that completes the result itself
// (complete_config): the default keys and the built-in themes are then made
// once, not made, replaced or kept, and looked up again.
ReadResult<Config> visit_config_map_bare(const toml::Table& root);

}  // namespace quendral
