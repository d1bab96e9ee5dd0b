#include "core/config/dump_config.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace quendral {

namespace {

// ---- single values ---------------------------------------------------------

bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (unsigned char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string key_text(std::string_view key) { return is_bare_key(key) ? std::string(key) : quoted(key); }

std::string bool_text(bool value) { return value ? "true" : "false"; }

template <class Int>
std::string int_text(Int value) {
  return std::to_string(value);
}

// Shortest decimal form that reads back as the same value; a whole number
// keeps a ".0" so that it reads back as a float.
template <class Float>
std::string float_text(Float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, end);
  if (out == "nan" || out == "-nan") return "nan";
  if (out == "inf" || out == "-inf") return out;
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// ---- documents -------------------------------------------------------------

struct Table;

// An entry of a table: a value already in its TOML notation, a sub-table, or
// an array of tables.
struct Entry {
  std::string key;
  std::variant<std::string, std::unique_ptr<Table>, std::vector<Table>> item;
};

struct Table {
  std::vector<Entry> entries;

  void value(std::string key, std::string notation) { entries.push_back({std::move(key), std::move(notation)}); }
  void text(std::string key, std::string_view t) { value(std::move(key), quoted(t)); }
  void flag(std::string key, bool b) { value(std::move(key), bool_text(b)); }
  Table& table(std::string key) {
    entries.push_back({std::move(key), std::make_unique<Table>()});
    return *std::get<std::unique_ptr<Table>>(entries.back().item);
  }
  void tables(std::string key, std::vector<Table> list) { entries.push_back({std::move(key), std::move(list)}); }
};

std::string text_array(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  if (items.size() == 1) return "[" + quoted(items.front()) + "]";
  std::string out = "[";
  for (const auto& item : items) out += "\n    " + quoted(item) + ",";
  out += "\n]";
  return out;
}

class Writer {
 public:
  std::string finish(const Table& root) {
    write_body(root, {});
    return std::move(out_);
  }

 private:
  static std::string header_path(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& key : path) {
      if (!out.empty()) out += '.';
      out += key_text(key);
    }
    return out;
  }

  void header(const std::string& text) {
    if (!out_.empty()) out_ += '\n';
    out_ += text;
    out_ += '\n';
  }

  static bool has_plain(const Table& t) {
    for (const auto& e : t.entries)
      if (std::holds_alternative<std::string>(e.item)) return true;
    return false;
  }

  static bool has_nested(const Table& t) {
    for (const auto& e : t.entries)
      if (!std::holds_alternative<std::string>(e.item)) return true;
    return false;
  }

  // Plain keys first, in the order handed over; then sub-tables and arrays of
  // tables, in the order handed over.
  void write_body(const Table& t, const std::vector<std::string>& path) {
    for (const auto& e : t.entries)
      if (const auto* v = std::get_if<std::string>(&e.item)) out_ += key_text(e.key) + " = " + *v + "\n";
    for (const auto& e : t.entries) {
      std::vector<std::string> sub = path;
      sub.push_back(e.key);
      if (const auto* p = std::get_if<std::unique_ptr<Table>>(&e.item)) {
        // A table that holds only tables is implied by their headers.
        if (has_plain(**p) || !has_nested(**p)) header("[" + header_path(sub) + "]");
        write_body(**p, sub);
      } else if (const auto* list = std::get_if<std::vector<Table>>(&e.item)) {
        for (const auto& item : *list) {
          header("[[" + header_path(sub) + "]]");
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
    out += key_text(key) + " = " + inline_value(value);
  }
  return out + " }";
}

std::string inline_value(const EngineOptionValue& v) {
  using Kind = EngineOptionValue::Kind;
  switch (v.kind) {
    case Kind::text: return quoted(v.text);
    case Kind::integer: return int_text(v.integer);
    case Kind::floating: return float_text(v.floating);
    case Kind::boolean: return bool_text(v.boolean);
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

void put_option(Table& t, const std::string& key, const EngineOptionValue& v);

void put_option_table(Table& t, const std::vector<std::pair<std::string, EngineOptionValue>>& entries) {
  for (const auto& [key, value] : entries) put_option(t, key, value);
}

void put_option(Table& t, const std::string& key, const EngineOptionValue& v) {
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

// ---- sections --------------------------------------------------------------

void put_search(Table& t, const SearchConfig& s) {
  t.value("name_roots", text_array(s.name_roots));
  t.value("name_exclude", text_array(s.name_exclude));
  t.value("max_results", int_text(s.max_results));
  t.flag("watch", s.watch);
  t.flag("text", s.text);
  t.value("text_roots", text_array(s.text_roots));
  t.value("text_exclude", text_array(s.text_exclude));
  t.value("names_only", text_array(s.names_only));
  t.flag("meaning", s.meaning);
  t.text("meaning_engine", s.meaning_engine);
  t.text("meaning_url", s.meaning_url);
  t.text("meaning_model", s.meaning_model);
  t.text("meaning_key_env", s.meaning_key_env);
  t.text("meaning_device", s.meaning_device);
  t.text("ask_model", s.ask_model);
  t.text("ask_code_model", s.ask_code_model);
  t.flag("ask_think", s.ask_think);
  t.value("ask_context", int_text(s.ask_context));
  t.value("text_max_size", int_text(s.text_max_size));
  t.flag("archives", s.archives);
  t.flag("archives_everywhere", s.archives_everywhere);
  t.flag("history", s.history);
  t.text("cloud", s.cloud);
  t.value("cloud_read", text_array(s.cloud_read));
  t.flag("tika", s.tika);
  t.flag("whisper", s.whisper);
  t.text("whisper_model", s.whisper_model);
  t.text("long_files", s.long_files);
  t.value("long_files_everything", text_array(s.long_files_everything));
  t.value("long_files_sample", text_array(s.long_files_sample));
}

void put_text_map(Table& t, const std::map<std::string, std::string>& map) {
  for (const auto& [key, value] : map) t.text(key, value);
}

void put_preview(Table& t, const PreviewConfig& p) {
  t.text("prefer", p.prefer);
  put_text_map(t.table("tools"), p.tools);
  t.text("container", p.container);
  put_text_map(t.table("images"), p.images);
  t.value("timeout", int_text(p.timeout));
  t.flag("latex_auto", p.latex_auto);
  t.text("image_updates", p.image_updates);
  t.flag("image_prune", p.image_prune);
  t.flag("ebooks", p.ebooks);
  t.flag("drawio", p.drawio);
  t.flag("virus_scan", p.virus_scan);
}

void put_gui(Table& t, const GuiConfig& g) {
  t.text("theme", g.theme);
  t.text("font", g.font);
  t.text("icon_font", g.icon_font);
  t.text("mono_font", g.mono_font);
  t.value("font_size", float_text(g.font_size));
  t.value("line_height", float_text(g.line_height));
}

void put_git(Table& t, const GitConfig& g) {
  t.flag("last_commit", g.last_commit);
  t.text("tool", g.tool);
  t.flag("prefer_git", g.prefer_git);
}

void put_chess(Table& t, const ChessConfig& c) {
  t.text("notation", c.notation);
  t.text("board", c.board);
  t.text("book", c.book);
  t.text("pieces", c.pieces);
  t.flag("analysis", c.analysis);
  t.text("engine", c.engine);
  t.value("engine_time", int_text(c.engine_time));
  t.value("engine_lines", int_text(c.engine_lines));
  t.value("review_time", int_text(c.review_time));
  t.text("engine_limit", c.engine_limit);
  t.value("engine_depth", int_text(c.engine_depth));
  t.value("engine_nodes", int_text(c.engine_nodes));
  t.text("review_limit", c.review_limit);
  t.value("review_depth", int_text(c.review_depth));
  t.value("review_nodes", int_text(c.review_nodes));
  Table& engines = t.table("engines");
  for (const auto& [name, options] : c.engines) {
    Table& engine = engines.table(name);
    for (const auto& [option, value] : options) put_option(engine, option, value);
  }
}

void put_themes(Table& t, const ThemeMap& themes) {
  for (const auto& [name, theme] : themes) {
    Table& th = t.table(name);
    th.text("look", theme.look);
    if (theme.crt) th.flag("crt", true);
    for (const auto& [role, style] : theme_roles(theme)) {
      Table& r = th.table(std::string(role));
      if (!style->fg.empty()) r.text("fg", style->fg);
      if (!style->bg.empty()) r.text("bg", style->bg);
      if (style->bold) r.flag("bold", true);
    }
  }
}

Table user_command_table(const UserCommand& entry) {
  Table t;
  t.text("key", entry.key);
  t.text("label", entry.label);
  t.text("command", entry.command);
  t.flag("wait", entry.wait);
  if (entry.when) t.text("when", user_command_when_name(*entry.when));
  return t;
}

}  // namespace

std::string dump_config(const Config& config) {
  Table root;
  root.text("theme", config.theme);
  root.text("glyphs", config.glyphs);
  if (config.glyph_set) {
    Table& glyphs = root.table("glyph_set");
    for (std::string_view mark : kGlyphNames) glyphs.text(std::string(mark), *glyph_by_name(*config.glyph_set, mark));
  }
  root.text("language", config.language);
  root.flag("show_hidden", config.show_hidden);
  root.flag("folder_sizes", config.folder_sizes);
  if (config.editor) root.text("editor", *config.editor);
  if (config.viewer) root.text("viewer", *config.viewer);
  root.flag("bom_viewer", config.bom_viewer);
  root.flag("provenance_viewer", config.provenance_viewer);
  root.flag("confirm_delete", config.confirm_delete);
  root.text("right_click", config.right_click);
  root.flag("hints", config.hints);
  root.flag("check_updates", config.check_updates);

  Table& keys = root.table("keys");
  for (const auto& [action, texts] : config.keys) keys.value(std::string(action_name(action)), text_array(texts));

  put_themes(root.table("themes"), config.themes);

  if (config.user_menu) {
    if (config.user_menu->empty()) {
      root.value("user_menu", "[]");
    } else {
      std::vector<Table> entries;
      for (const auto& entry : *config.user_menu) entries.push_back(user_command_table(entry));
      root.tables("user_menu", std::move(entries));
    }
  }

  put_search(root.table("search"), config.search);
  put_preview(root.table("preview"), config.preview);
  put_gui(root.table("gui"), config.gui);
  put_git(root.table("git"), config.git);
  root.table("archive").flag("disk_images", config.archive.disk_images);
  put_chess(root.table("chess"), config.chess);

  return Writer().finish(root);
}

}  // namespace quendral
