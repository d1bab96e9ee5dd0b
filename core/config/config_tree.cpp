#include "core/config/config_tree.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/base/utf8.h"
#include "core/config/action.h"
#include "core/config/named_settings.h"

namespace quendral {
namespace {

SettingValue text(std::string_view s) { return SettingValue(to_valid_utf8(s)); }

SettingValue texts(const std::vector<std::string>& items) {
  SettingValue::List list;
  list.reserve(items.size());
  for (const std::string& s : items) list.push_back(text(s));
  return list;
}

SettingValue count(std::uint64_t n) { return SettingValue(n); }

SettingValue float32(float f) {
  if (!std::isfinite(f)) return {};
  return SettingValue(static_cast<double>(f));
}

SettingValue text_table(const std::map<std::string, std::string>& table) {
  SettingValue::Map m;
  for (const auto& [k, v] : table) m.emplace(to_valid_utf8(k), text(v));
  return m;
}

SettingValue optional_text(const std::optional<std::string>& s) { return s ? text(*s) : SettingValue(); }

SettingValue style_value(const Style& style) {
  SettingValue::Map m;
  if (!style.fg.empty()) m.emplace("fg", text(style.fg));
  if (!style.bg.empty()) m.emplace("bg", text(style.bg));
  if (style.bold) m.emplace("bold", true);
  return m;
}

SettingValue theme_value(const Theme& theme) {
  SettingValue::Map m;
  m.emplace("look", text(theme.look));
  if (theme.crt) m.emplace("crt", true);
  for (const auto& [role, style] : theme_roles(theme)) m.emplace(std::string(role), style_value(*style));
  return m;
}

SettingValue glyphs_value(const Glyphs& glyphs) {
  SettingValue::Map m;
  for (std::string_view name : kGlyphNames) m.emplace(std::string(name), text(*glyph_by_name(glyphs, name)));
  return m;
}

SettingValue user_command_value(const UserCommand& c) {
  SettingValue::Map m;
  m.emplace("key", text(c.key));
  m.emplace("label", text(c.label));
  m.emplace("command", text(c.command));
  m.emplace("wait", c.wait);
  if (c.when) m.emplace("when", std::string(user_command_when_name(*c.when)));
  return m;
}

SettingValue engine_option_value(const EngineOptionValue& v) {
  using K = EngineOptionValue::Kind;
  switch (v.kind) {
    case K::text: return text(v.text);
    case K::integer:
      if (v.integer >= 0) return SettingValue(static_cast<std::uint64_t>(v.integer));
      return SettingValue(static_cast<std::int64_t>(v.integer));
    case K::floating: return std::isfinite(v.floating) ? SettingValue(v.floating) : SettingValue();
    case K::boolean: return v.boolean;
    case K::datetime: return text(v.text);  // as written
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

SettingValue search_value(const SearchConfig& s) {
  SettingValue::Map m;
  m.emplace("name_roots", texts(s.name_roots));
  m.emplace("name_exclude", texts(s.name_exclude));
  m.emplace("max_results", count(s.max_results));
  m.emplace("watch", s.watch);
  m.emplace("text", s.text);
  m.emplace("text_roots", texts(s.text_roots));
  m.emplace("text_exclude", texts(s.text_exclude));
  m.emplace("names_only", texts(s.names_only));
  m.emplace("meaning", s.meaning);
  m.emplace("meaning_engine", text(s.meaning_engine));
  m.emplace("meaning_url", text(s.meaning_url));
  m.emplace("meaning_model", text(s.meaning_model));
  m.emplace("meaning_key_env", text(s.meaning_key_env));
  m.emplace("meaning_device", text(s.meaning_device));
  m.emplace("ask_model", text(s.ask_model));
  m.emplace("ask_code_model", text(s.ask_code_model));
  m.emplace("ask_think", s.ask_think);
  m.emplace("ask_context", count(s.ask_context));
  m.emplace("text_max_size", count(s.text_max_size));
  m.emplace("archives", s.archives);
  m.emplace("archives_everywhere", s.archives_everywhere);
  m.emplace("history", s.history);
  m.emplace("cloud", text(s.cloud));
  m.emplace("cloud_read", texts(s.cloud_read));
  m.emplace("tika", s.tika);
  m.emplace("whisper", s.whisper);
  m.emplace("whisper_model", text(s.whisper_model));
  m.emplace("long_files", text(s.long_files));
  m.emplace("long_files_everything", texts(s.long_files_everything));
  m.emplace("long_files_sample", texts(s.long_files_sample));
  return m;
}

SettingValue preview_value(const PreviewConfig& p) {
  SettingValue::Map m;
  m.emplace("prefer", text(p.prefer));
  m.emplace("tools", text_table(p.tools));
  m.emplace("container", text(p.container));
  m.emplace("images", text_table(p.images));
  m.emplace("timeout", count(p.timeout));
  m.emplace("latex_auto", p.latex_auto);
  m.emplace("image_updates", text(p.image_updates));
  m.emplace("image_prune", p.image_prune);
  m.emplace("ebooks", p.ebooks);
  m.emplace("drawio", p.drawio);
  m.emplace("virus_scan", p.virus_scan);
  return m;
}

SettingValue gui_value(const GuiConfig& g) {
  SettingValue::Map m;
  m.emplace("theme", text(g.theme));
  m.emplace("font", text(g.font));
  m.emplace("icon_font", text(g.icon_font));
  m.emplace("mono_font", text(g.mono_font));
  m.emplace("font_size", float32(g.font_size));
  m.emplace("line_height", float32(g.line_height));
  return m;
}

SettingValue chess_value(const ChessConfig& c) {
  SettingValue::Map m;
  m.emplace("notation", text(c.notation));
  m.emplace("board", text(c.board));
  m.emplace("book", text(c.book));
  m.emplace("pieces", text(c.pieces));
  m.emplace("analysis", c.analysis);
  m.emplace("engine", text(c.engine));
  m.emplace("engine_time", count(c.engine_time));
  m.emplace("engine_lines", count(c.engine_lines));
  m.emplace("review_time", count(c.review_time));
  m.emplace("engine_limit", text(c.engine_limit));
  m.emplace("engine_depth", count(c.engine_depth));
  m.emplace("engine_nodes", count(c.engine_nodes));
  m.emplace("review_limit", text(c.review_limit));
  m.emplace("review_depth", count(c.review_depth));
  m.emplace("review_nodes", count(c.review_nodes));
  SettingValue::Map engines;
  for (const auto& [engine, options] : c.engines) {
    SettingValue::Map opts;
    for (const auto& [name, value] : options) opts.emplace(to_valid_utf8(name), engine_option_value(value));
    engines.emplace(to_valid_utf8(engine), std::move(opts));
  }
  m.emplace("engines", std::move(engines));
  return m;
}

}  // namespace

SettingValue config_to_value(const Config& config) {
  SettingValue::Map m;
  m.emplace("theme", text(config.theme));
  m.emplace("glyphs", text(config.glyphs));
  m.emplace("glyph_set", config.glyph_set ? glyphs_value(*config.glyph_set) : SettingValue());
  m.emplace("language", text(config.language));
  m.emplace("show_hidden", config.show_hidden);
  m.emplace("folder_sizes", config.folder_sizes);
  m.emplace("editor", optional_text(config.editor));
  m.emplace("viewer", optional_text(config.viewer));
  m.emplace("bom_viewer", config.bom_viewer);
  m.emplace("provenance_viewer", config.provenance_viewer);
  m.emplace("confirm_delete", config.confirm_delete);
  m.emplace("right_click", text(config.right_click));
  m.emplace("hints", config.hints);
  m.emplace("check_updates", config.check_updates);
  SettingValue::Map keys;
  for (const auto& [action, chords] : config.keys) keys.emplace(std::string(action_name(action)), texts(chords));
  m.emplace("keys", std::move(keys));
  SettingValue::Map themes;
  for (const auto& [name, theme] : config.themes) themes.emplace(to_valid_utf8(name), theme_value(theme));
  m.emplace("themes", std::move(themes));
  if (config.user_menu) {
    SettingValue::List menu;
    for (const UserCommand& c : *config.user_menu) menu.push_back(user_command_value(c));
    m.emplace("user_menu", std::move(menu));
  } else {
    m.emplace("user_menu", SettingValue());
  }
  m.emplace("search", search_value(config.search));
  m.emplace("preview", preview_value(config.preview));
  m.emplace("gui", gui_value(config.gui));
  SettingValue::Map git;
  git.emplace("last_commit", config.git.last_commit);
  git.emplace("tool", text(config.git.tool));
  git.emplace("prefer_git", config.git.prefer_git);
  m.emplace("git", std::move(git));
  SettingValue::Map archive;
  archive.emplace("disk_images", config.archive.disk_images);
  m.emplace("archive", std::move(archive));
  m.emplace("chess", chess_value(config.chess));
  return m;
}

SettingValue::Map config_as_value_map(const Config& config) {
  const SettingValue tree = config_to_value(config);
  SettingValue::Map out;
  for (const NamedSetting& row : NAMED_SETTINGS) {
    const SettingValue* at = &tree;
    for (std::size_t i = 0; at && i < row.key_depth(); ++i) at = at->find(std::string(row.key_path[i]));
    out.emplace(std::string(row.name), at && !at->is_null() ? *at : SettingValue(std::string()));
  }
  return out;
}

}  // namespace quendral
