#pragma once
// One walk over every key of the configuration, in the fixed order of
// config.toml. The dump and the settings tree are both built from it, so the
// two can never disagree about which keys there are or how they nest.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace quendral {

// Receives the keys of the walk. Keys between begin_table and end_table
// belong to that table; an array of tables gives begin_table_array, then
// each element's keys between begin_element and end_element, then
// end_table_array.
class ConfigVisitor {
 public:
  virtual ~ConfigVisitor() = default;

  virtual void text(std::string_view key, std::string_view value) = 0;
  virtual void texts(std::string_view key, const std::vector<std::string>& values) = 0;
  virtual void flag(std::string_view key, bool value) = 0;
  virtual void count(std::string_view key, std::uint64_t value) = 0;
  virtual void real(std::string_view key, float value) = 0;
  // An engine option: any value, tables and arrays included.
  virtual void option(std::string_view key, const EngineOptionValue& value) = 0;
  // A key whose optional value is not set (`glyph_set`, `editor`, `viewer`,
  // `user_menu`).
  virtual void absent(std::string_view key) = 0;

  virtual void begin_table(std::string_view key) = 0;
  virtual void end_table() = 0;
  virtual void begin_table_array(std::string_view key, std::size_t size) = 0;
  virtual void begin_element() = 0;
  virtual void end_element() = 0;
  virtual void end_table_array() = 0;
};

// Every key of `config`, the loading's unknown_actions and problems left
// out. Left out also: a theme's `crt` when false, a role's empty colours and
// false `bold`, and a user command's unset `when`.
void walk_config(const Config& config, ConfigVisitor& visitor);

}  // namespace quendral
