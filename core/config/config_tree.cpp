#include "core/config/config_tree.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/base/utf8.h"
#include "core/config/config_walk.h"
#include "core/config/named_settings.h"

namespace quendral {
namespace {

SettingValue valid_text(std::string_view s) { return SettingValue(to_valid_utf8(s)); }

SettingValue engine_option_value(const EngineOptionValue& v) {
  using K = EngineOptionValue::Kind;
  switch (v.kind) {
    case K::text: return valid_text(v.text);
    case K::integer:
      if (v.integer >= 0) return SettingValue(static_cast<std::uint64_t>(v.integer));
      return SettingValue(static_cast<std::int64_t>(v.integer));
    case K::floating: return std::isfinite(v.floating) ? SettingValue(v.floating) : SettingValue();
    case K::boolean: return v.boolean;
    case K::datetime: return valid_text(v.text);  // as written
    case K::array: {
      SettingValue::List list;
      for (const EngineOptionValue& item : v.array) list.push_back(engine_option_value(item));
      return list;
    }
    case K::table: {
      SettingValue::Map m;
      for (const auto& [k, item] : v.table) m.emplace(to_valid_utf8(k), engine_option_value(item));
      return m;
    }
  }
  return {};
}

// Builds the tree from the walk: one open map (or list of maps) per table
// entered, put into its parent when left. Tables at the top that `wanted`
// refuses are left out whole.
class TreeBuilder final : public ConfigVisitor {
 public:
  TreeBuilder() = default;
  explicit TreeBuilder(std::function<bool(std::string_view)> wanted) : wanted_(std::move(wanted)) {}

  SettingValue finish() { return std::move(open_.front().map); }

  void text(std::string_view key, std::string_view value) override {
    if (!skip_) put(key, valid_text(value));
  }
  void texts(std::string_view key, const std::vector<std::string>& values) override {
    if (skip_) return;
    SettingValue::List list;
    list.reserve(values.size());
    for (const std::string& s : values) list.push_back(valid_text(s));
    put(key, std::move(list));
  }
  void flag(std::string_view key, bool value) override {
    if (!skip_) put(key, value);
  }
  void count(std::string_view key, std::uint64_t value) override {
    if (!skip_) put(key, value);
  }
  void real(std::string_view key, float value) override {
    if (!skip_) put(key, std::isfinite(value) ? SettingValue(static_cast<double>(value)) : SettingValue());
  }
  void option(std::string_view key, const EngineOptionValue& value) override {
    if (!skip_) put(key, engine_option_value(value));
  }
  void absent(std::string_view key) override {
    if (!skip_) put(key, SettingValue());
  }

  void begin_table(std::string_view key) override {
    if (skips(key)) return;
    open_.push_back({std::string(key), {}, {}});
  }
  void end_table() override {
    if (skip_) {
      --skip_;
      return;
    }
    Open t = pop();
    put(t.key, std::move(t.map));
  }
  void begin_table_array(std::string_view key, std::size_t size) override {
    if (skips(key)) return;
    open_.push_back({std::string(key), {}, {}});
    open_.back().list.reserve(size);
  }
  void begin_element() override {
    if (!skip_) open_.push_back({});
  }
  void end_element() override {
    if (skip_) return;
    Open element = pop();
    open_.back().list.push_back(std::move(element.map));
  }
  void end_table_array() override {
    if (skip_) {
      --skip_;
      return;
    }
    Open t = pop();
    put(t.key, std::move(t.list));
  }

 private:
  struct Open {
    std::string key;
    SettingValue::Map map;
    SettingValue::List list;
  };

  // Whether the table or table array opened under `key` is left out: it
  // lies inside one left out, or stands at the top and is not wanted.
  bool skips(std::string_view key) {
    if (skip_ || (open_.size() == 1 && wanted_ && !wanted_(key))) {
      ++skip_;
      return true;
    }
    return false;
  }

  void put(std::string_view key, SettingValue value) { open_.back().map.emplace(to_valid_utf8(key), std::move(value)); }
  Open pop() {
    Open t = std::move(open_.back());
    open_.pop_back();
    return t;
  }

  std::vector<Open> open_{1};
  std::function<bool(std::string_view)> wanted_;
  std::size_t skip_ = 0;  // tables open inside one left out
};

}  // namespace

SettingValue config_to_value(const Config& config) {
  TreeBuilder tree;
  walk_config(config, tree);
  return tree.finish();
}

SettingValue::Map config_as_value_map(const Config& config) {
  // Only the tables a named setting lives in: the themes, the keys and the
  // user menu are the largest part of the walk and hold none.
  static const std::set<std::string, std::less<>> tables = [] {
    std::set<std::string, std::less<>> names;
    for (const NamedSetting& row : NAMED_SETTINGS)
      if (row.key_depth() > 1) names.emplace(row.key_path[0]);
    return names;
  }();
  TreeBuilder builder([](std::string_view key) { return tables.contains(key); });
  walk_config(config, builder);
  const SettingValue tree = builder.finish();
  SettingValue::Map out;
  for (const NamedSetting& row : NAMED_SETTINGS) {
    const SettingValue* at = &tree;
    for (std::size_t i = 0; at && i < row.key_depth(); ++i) at = at->find(std::string(row.key_path[i]));
    out.emplace(std::string(row.name), at && !at->is_null() ? *at : SettingValue(std::string()));
  }
  return out;
}

}  // namespace quendral
