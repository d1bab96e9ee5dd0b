#pragma once
// SettingValue: a value given for a named setting, shaped like a JSON value.
// The Settings screens hand changes over in this form and read the current
// configuration back in it.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quendral {

class SettingValue {
 public:
  using List = std::vector<SettingValue>;
  using Map = std::map<std::string, SettingValue>;  // byte order of the names

  SettingValue() = default;  // null
  SettingValue(bool b) : v_(b) {}
  SettingValue(std::uint64_t n) : v_(n) {}
  SettingValue(std::int64_t n) : v_(n) {}
  SettingValue(double d) : v_(d) {}
  SettingValue(std::string s) : v_(std::move(s)) {}
  SettingValue(const char* s) : v_(std::string(s)) {}
  SettingValue(List l) : v_(std::move(l)) {}
  SettingValue(Map m) : v_(std::move(m)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_unsigned() const { return std::holds_alternative<std::uint64_t>(v_); }
  bool is_signed() const { return std::holds_alternative<std::int64_t>(v_); }
  bool is_float() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_list() const { return std::holds_alternative<List>(v_); }
  bool is_map() const { return std::holds_alternative<Map>(v_); }

  // Each accessor requires the matching kind.
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  const List& as_list() const { return std::get<List>(v_); }
  const Map& as_map() const { return std::get<Map>(v_); }
  Map& as_map() { return std::get<Map>(v_); }

  // The member `name` of a map, or nullptr (also for a value that is no map).
  const SettingValue* find(const std::string& name) const;

  bool operator==(const SettingValue&) const = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, List, Map> v_;
};

// A set of changes: setting name to value, in byte order of the names.
using SettingChanges = std::map<std::string, SettingValue>;

}  // namespace quendral
