/*
 * Turns a Config into a fixed sequence of visitor calls, one for each key, with begin and end
 * calls around each table. walk_config sends the top-level keys itself and passes the larger
 * sections to helpers, which know only the keys of their own table. Nothing is stored between
 * calls, so the order of the statements is the order in which a visitor receives the keys. Key
 * names are written out by hand here, so a new config field reaches the visitors only once a call
 * for it is added. Every begin call needs its matching end call, because visitors such as
 * DocumentBuilder keep a stack of open tables.
 */
#include "core/config/config_walk.h"

#include "core/config/action.h"

namespace quendral {
namespace {

void walk_search(const SearchConfig& s, ConfigVisitor& v) {
  v.texts("name_roots", s.name_roots);
  v.texts("name_exclude", s.name_exclude);
  v.count("max_results", s.max_results);
  v.flag("watch", s.watch);
  v.flag("text", s.text);
  v.texts("text_roots", s.text_roots);
  v.texts("text_exclude", s.text_exclude);
  v.texts("names_only", s.names_only);
  v.flag("meaning", s.meaning);
  v.text("meaning_engine", s.meaning_engine);
  v.text("meaning_url", s.meaning_url);
  v.text("meaning_model", s.meaning_model);
  v.text("meaning_key_env", s.meaning_key_env);
  v.text("meaning_device", s.meaning_device);
  v.text("ask_model", s.ask_model);
  v.text("ask_code_model", s.ask_code_model);
  v.flag("ask_think", s.ask_think);
  v.count("ask_context", s.ask_context);
  v.count("text_max_size", s.text_max_size);
  v.flag("archives", s.archives);
  v.flag("archives_everywhere", s.archives_everywhere);
  v.flag("history", s.history);
  v.text("cloud", s.cloud);
  v.texts("cloud_read", s.cloud_read);
  v.flag("tika", s.tika);
  v.flag("whisper", s.whisper);
  v.text("whisper_model", s.whisper_model);
  v.text("long_files", s.long_files);
  v.texts("long_files_everything", s.long_files_everything);
  v.texts("long_files_sample", s.long_files_sample);
}

// An empty map still gives the begin and end pair, so the visitor sees an empty table rather than
// a missing one. The entries arrive sorted by name, as std::map iterates in key order.
void walk_text_table(std::string_view key, const std::map<std::string, std::string>& table, ConfigVisitor& v) {
  v.begin_table(key);
  for (const auto& [name, value] : table) v.text(name, value);
  v.end_table();
}

void walk_preview(const PreviewConfig& p, ConfigVisitor& v) {
  v.text("prefer", p.prefer);
  walk_text_table("tools", p.tools, v);
  v.text("container", p.container);
  walk_text_table("images", p.images, v);
  v.count("timeout", p.timeout);
  v.flag("latex_auto", p.latex_auto);
  v.text("image_updates", p.image_updates);
  v.flag("image_prune", p.image_prune);
  v.flag("ebooks", p.ebooks);
  v.flag("drawio", p.drawio);
  v.flag("virus_scan", p.virus_scan);
}

void walk_gui(const GuiConfig& g, ConfigVisitor& v) {
  v.text("theme", g.theme);
  v.text("font", g.font);
  v.text("icon_font", g.icon_font);
  v.text("mono_font", g.mono_font);
  v.real("font_size", g.font_size);
  v.real("line_height", g.line_height);
}

void walk_git(const GitConfig& g, ConfigVisitor& v) {
  v.flag("last_commit", g.last_commit);
  v.text("tool", g.tool);
  v.flag("prefer_git", g.prefer_git);
}

void walk_chess(const ChessConfig& c, ConfigVisitor& v) {
  v.text("notation", c.notation);
  v.text("board", c.board);
  v.text("book", c.book);
  v.text("pieces", c.pieces);
  v.flag("analysis", c.analysis);
  v.text("engine", c.engine);
  v.count("engine_time", c.engine_time);
  v.count("engine_lines", c.engine_lines);
  v.count("review_time", c.review_time);
  v.text("engine_limit", c.engine_limit);
  v.count("engine_depth", c.engine_depth);
  v.count("engine_nodes", c.engine_nodes);
  v.text("review_limit", c.review_limit);
  v.count("review_depth", c.review_depth);
  v.count("review_nodes", c.review_nodes);
  // Two levels of tables: one for each engine, holding its options. The options go through
  // option() because their values may be of any kind, nested tables included. An engine without
  // options still opens its table and so keeps its place.
  v.begin_table("engines");
  for (const auto& [engine, options] : c.engines) {
    v.begin_table(engine);
    for (const auto& [name, value] : options) v.option(name, value);
    v.end_table();
  }
  v.end_table();
}

void walk_themes(const ThemeMap& themes, ConfigVisitor& v) {
  v.begin_table("themes");
  for (const auto& [name, theme] : themes) {
    v.begin_table(name);
    v.text("look", theme.look);
    if (theme.crt) v.flag("crt", true);
    // A role's table is opened even when nothing in its style is set, so it reaches the visitor as
    // an empty table.
    for (const auto& [role, style] : theme_roles(theme)) {
      v.begin_table(role);
      if (!style->fg.empty()) v.text("fg", style->fg);
      if (!style->bg.empty()) v.text("bg", style->bg);
      if (style->bold) v.flag("bold", true);
      v.end_table();
    }
    v.end_table();
  }
  v.end_table();
}

// Keeps an unset menu apart from an empty one: unset gives absent(), while a set but empty menu
// gives an array of size 0. TreeBuilder turns these into null and an empty list, DocumentBuilder
// into no key and "[]".
void walk_user_menu(const std::optional<std::vector<UserCommand>>& menu, ConfigVisitor& v) {
  if (!menu) {
    v.absent("user_menu");
    return;
  }
  v.begin_table_array("user_menu", menu->size());
  for (const UserCommand& c : *menu) {
    v.begin_element();
    v.text("key", c.key);
    v.text("label", c.label);
    v.text("command", c.command);
    v.flag("wait", c.wait);
    if (c.when) v.text("when", user_command_when_name(*c.when));
    v.end_element();
  }
  v.end_table_array();
}

// Only an unset value counts as absent; a set but empty text is sent as text.
void optional_text(std::string_view key, const std::optional<std::string>& value, ConfigVisitor& v) {
  if (value) {
    v.text(key, *value);
  } else {
    v.absent(key);
  }
}

// Section is deduced from both the section and the walk function, so pairing a table with the
// helper of another section does not compile.
template <class Section>
void walk_table(std::string_view key, const Section& section, void (*walk)(const Section&, ConfigVisitor&),
                ConfigVisitor& v) {
  v.begin_table(key);
  walk(section, v);
  v.end_table();
}

}  // namespace

void walk_config(const Config& config, ConfigVisitor& v) {
  v.text("theme", config.theme);
  v.text("glyphs", config.glyphs);
  // This table comes between plain top-level keys. A visitor that writes text cannot simply print
  // in call order, since in TOML a key after a header belongs to that header's table; Writer
  // therefore puts plain keys first.
  if (config.glyph_set) {
    v.begin_table("glyph_set");
    // The pointer can be dereferenced without a check because each name comes from kGlyphNames,
    // the same list glyph_by_name searches.
    for (std::string_view name : kGlyphNames) v.text(name, *glyph_by_name(*config.glyph_set, name));
    v.end_table();
  } else {
    v.absent("glyph_set");
  }
  v.text("language", config.language);
  v.flag("show_hidden", config.show_hidden);
  v.flag("folder_sizes", config.folder_sizes);
  optional_text("editor", config.editor, v);
  optional_text("viewer", config.viewer, v);
  v.flag("bom_viewer", config.bom_viewer);
  v.flag("provenance_viewer", config.provenance_viewer);
  v.flag("confirm_delete", config.confirm_delete);
  v.text("right_click", config.right_click);
  v.flag("hints", config.hints);
  v.flag("check_updates", config.check_updates);

  v.begin_table("keys");
  // An action whose chord list is empty is still sent, as an empty array.
  for (const auto& [action, chords] : config.keys) v.texts(action_name(action), chords);
  v.end_table();

  walk_themes(config.themes, v);
  walk_user_menu(config.user_menu, v);

  walk_table("search", config.search, walk_search, v);
  walk_table("preview", config.preview, walk_preview, v);
  walk_table("gui", config.gui, walk_gui, v);
  walk_table("git", config.git, walk_git, v);
  v.begin_table("archive");
  v.flag("disk_images", config.archive.disk_images);
  v.end_table();
  walk_table("chess", config.chess, walk_chess, v);
}

}  // namespace quendral
