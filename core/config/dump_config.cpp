/*
 * Writes a Config as TOML text in two stages. DocumentBuilder receives the calls of walk_config
 * and collects them in a tree of DumpTables, with single values already put into TOML notation;
 * Writer then prints that tree. The tree is needed because plain keys must stand before the
 * headers of sub-tables, while the walk may hand them over after one. Engine options take a path
 * of their own through put_option, since they may hold nested values of any kind.
 */
#include "core/config/dump_config.h"

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config/config_walk.h"
#include "core/toml/edit.h"

namespace quendral {

namespace {

// ---- single values ---------------------------------------------------------

std::string bool_text(bool value) { return value ? "true" : "false"; }

template <class Int>
std::string int_text(Int value) {
  return std::to_string(value);
}

// ---- documents -------------------------------------------------------------

struct DumpTable;

// An entry of a table: a value already in its TOML notation, a sub-table, or
// an array of tables.
struct DumpEntry {
  // Kept as given; quoting, where needed, is left to the formatting calls in Writer.
  std::string key;
  // The sub-table is held by pointer because DumpTable is still incomplete here, and so that its
  // address stays the same when the vector of entries grows.
  std::variant<std::string, std::unique_ptr<DumpTable>, std::vector<DumpTable>> item;
};

struct DumpTable {
  std::vector<DumpEntry> entries;

  // The notation is printed unchanged, so the caller must have quoted and escaped it already;
  // text() does so through format_string.
  void value(std::string key, std::string notation) { entries.push_back({std::move(key), std::move(notation)}); }
  void text(std::string key, std::string_view t) { value(std::move(key), toml::format_string(t)); }
  void flag(std::string key, bool b) { value(std::move(key), bool_text(b)); }
  // The reference stays valid while more entries are added to this table, as the sub-table lives
  // on the heap. DocumentBuilder relies on this for its stack of open tables.
  DumpTable& table(std::string key) {
    entries.push_back({std::move(key), std::make_unique<DumpTable>()});
    return *std::get<std::unique_ptr<DumpTable>>(entries.back().item);
  }
  void tables(std::string key, std::vector<DumpTable> list) { entries.push_back({std::move(key), std::move(list)}); }
};

// Up to one item stays on one line, as in ["a"]. From two items on, each gets its own line and a
// trailing comma, which TOML permits in arrays.
std::string text_array(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  if (items.size() == 1) return "[" + toml::format_string(items.front()) + "]";
  std::string out = "[";
  for (const auto& item : items) out += "\n    " + toml::format_string(item) + ",";
  out += "\n]";
  return out;
}

// Good for one document: the text gathers in out_, and finish moves it out.
class Writer {
 public:
  std::string finish(const DumpTable& root) {
    write_body(root, {});
    return std::move(out_);
  }

 private:
  // Puts a blank line before each header except when it opens the text.
  void header(const std::string& text) {
    if (!out_.empty()) out_ += '\n';
    out_ += text;
    out_ += '\n';
  }

  static bool has_plain(const DumpTable& t) {
    for (const auto& e : t.entries)
      if (std::holds_alternative<std::string>(e.item)) return true;
    return false;
  }

  static bool has_nested(const DumpTable& t) {
    for (const auto& e : t.entries)
      if (!std::holds_alternative<std::string>(e.item)) return true;
    return false;
  }

  // Plain keys first, in the order handed over; then sub-tables and arrays of
  // tables, in the order handed over.
  void write_body(const DumpTable& t, const std::vector<std::string>& path) {
    // This pass must come before the nested one: once a header is printed, a plain key below it
    // would belong to that header's table.
    for (const auto& e : t.entries)
      if (const auto* v = std::get_if<std::string>(&e.item)) out_ += toml::format_key(e.key) + " = " + *v + "\n";
    for (const auto& e : t.entries) {
      std::vector<std::string> sub = path;
      sub.push_back(e.key);
      // With only an engine table x inside it, chess.engines gets no header, as [chess.engines.x]
      // implies it. A table with no entries at all does get one, since nothing else in the text
      // would show that it exists.
      if (const auto* p = std::get_if<std::unique_ptr<DumpTable>>(&e.item)) {
        // A table that holds only tables is implied by their headers.
        if (has_plain(**p) || !has_nested(**p)) header("[" + toml::format_key_path(sub) + "]");
        write_body(**p, sub);
      } else if (const auto* list = std::get_if<std::vector<DumpTable>>(&e.item)) {
        // Each element repeats the same header, which is how TOML starts a new element. An empty
        // list would print nothing here, so DocumentBuilder stores it as the plain value "[]"
        // instead.
        for (const auto& item : *list) {
          header("[[" + toml::format_key_path(sub) + "]]");
          write_body(item, sub);
        }
      }
    }
  }

  std::string out_;
};

// ---- engine options: any TOML value ---------------------------------------

std::string inline_value(const EngineOptionValue& v);

std::string inline_table(const std::vector<std::pair<std::string, EngineOptionValue>>& entries) {
  if (entries.empty()) return "{}";
  std::string out = "{ ";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    out += toml::format_key(key) + " = " + inline_value(value);
  }
  return out + " }";
}

std::string inline_value(const EngineOptionValue& v) {
  using Kind = EngineOptionValue::Kind;
  switch (v.kind) {
    case Kind::text: return toml::format_string(v.text);
    case Kind::integer: return int_text(v.integer);
    case Kind::floating: return toml::format_float(v.floating);
    case Kind::boolean: return bool_text(v.boolean);
    // Written without quotes; quoted, it would be read back as a string instead of a date.
    case Kind::datetime: return v.text;
    case Kind::table: return inline_table(v.table);
    case Kind::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.array.size(); ++i) out += (i ? ", " : "") + inline_value(v.array[i]);
      return out + "]";
    }
  }
  return {};
}

void put_option(DumpTable& t, const std::string& key, const EngineOptionValue& v);

void put_option_table(DumpTable& t, const std::vector<std::pair<std::string, EngineOptionValue>>& entries) {
  for (const auto& [key, value] : entries) put_option(t, key, value);
}

// A table becomes a sub-table with its own place in the tree, and its entries come back through
// this function one level deeper. An array of two or more elements is spread over lines like
// text_array does, but a table or array inside it is written inline.
void put_option(DumpTable& t, const std::string& key, const EngineOptionValue& v) {
  if (v.kind == EngineOptionValue::Kind::table) {
    put_option_table(t.table(key), v.table);
    return;
  }
  if (v.kind == EngineOptionValue::Kind::array && v.array.size() >= 2) {
    std::string out = "[";
    for (const auto& item : v.array) out += "\n    " + inline_value(item) + ",";
    t.value(key, out + "\n]");
    return;
  }
  t.value(key, inline_value(v));
}

// ---- the walk -------------------------------------------------------------

// Builds the document from the walk: the table entered last takes the keys.
class DocumentBuilder final : public ConfigVisitor {
 public:
  std::string finish() { return Writer().finish(root_); }

  void text(std::string_view key, std::string_view value) override { open_.back()->text(std::string(key), value); }
  void texts(std::string_view key, const std::vector<std::string>& values) override {
    open_.back()->value(std::string(key), text_array(values));
  }
  void flag(std::string_view key, bool value) override { open_.back()->flag(std::string(key), value); }
  void count(std::string_view key, std::uint64_t value) override {
    open_.back()->value(std::string(key), int_text(value));
  }
  void real(std::string_view key, float value) override {
    open_.back()->value(std::string(key), toml::format_float(value));
  }
  void option(std::string_view key, const EngineOptionValue& value) override {
    put_option(*open_.back(), std::string(key), value);
  }
  // TOML has no null, so an unset key leaves no trace in the text.
  void absent(std::string_view) override {}

  void begin_table(std::string_view key) override { open_.push_back(&open_.back()->table(std::string(key))); }
  void end_table() override { open_.pop_back(); }
  // An empty array is written inline, as it has no elements to head.
  void begin_table_array(std::string_view key, std::size_t size) override {
    DumpTable& t = *open_.back();
    // The null pointer keeps arrays_ level with the begin and end calls, so end_table_array can
    // pop without a check. It is never followed, because an array of size 0 has no begin_element.
    if (size == 0) {
      t.value(std::string(key), "[]");
      arrays_.push_back(nullptr);
      return;
    }
    t.tables(std::string(key), {});
    // This pointer leads into t.entries and would dangle if t gained another entry. That does not
    // happen while the array is open, since keys then go to the open element rather than to t.
    arrays_.push_back(&std::get<std::vector<DumpTable>>(t.entries.back().item));
  }
  // Growing the list may move earlier elements, but those are already closed; only the newest one
  // is on the open_ stack.
  void begin_element() override { open_.push_back(&arrays_.back()->emplace_back()); }
  void end_element() override { open_.pop_back(); }
  void end_table_array() override { arrays_.pop_back(); }

 private:
  DumpTable root_;
  // The root is the bottom of the stack and takes the top-level keys. As the stack points at a
  // member of the same object, a copied or moved builder would still write to the old root.
  std::vector<DumpTable*> open_{&root_};
  std::vector<std::vector<DumpTable>*> arrays_;
};

}  // namespace

std::string dump_config(const Config& config) {
  DocumentBuilder document;
  walk_config(config, document);
  return document.finish();
}

}  // namespace quendral
