// The dump read back by the TOML parser: every key and table is there, and
// every value is the one the configuration holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/dump_config.h"
#include "core/toml/document.h"

namespace quendral {
namespace {

using toml::Table;
using toml::Value;

// Compares one parsed table with expected values and counts the keys asked for, so that
// complete(), called last, can set that count against the table's size. Ask for each key once: in
// a table holding a and b, asking for a twice also counts two and would hide b. A nested table
// counts as one key here and needs a ReadBack of its own for its contents.
class ReadBack {
 public:
  explicit ReadBack(const Table& table, std::string where) : table_(table), where_(std::move(where)) {}

  // A missing key fails the test but does not stop it: the caller gets nullptr and skips the
  // comparison. The key is counted all the same, so complete() then usually reports a mismatch
  // too.
  const Value* at(const std::string& key) {
    ++checked_;
    const Value* v = table_.get(key);
    EXPECT_NE(v, nullptr) << where_ << "." << key << " is missing";
    return v;
  }
  void text(const std::string& key, const std::string& want) {
    if (const Value* v = at(key)) {
      // ASSERT leaves only this method, so a value of the wrong kind is not read as text and the
      // caller still goes on to its next key.
      ASSERT_TRUE(v->is_string()) << where_ << "." << key;
      EXPECT_EQ(*v->as_string(), want) << where_ << "." << key;
    }
  }
  void flag(const std::string& key, bool want) {
    if (const Value* v = at(key)) {
      ASSERT_TRUE(v->is_bool()) << where_ << "." << key;
      EXPECT_EQ(*v->as_bool(), want) << where_ << "." << key;
    }
  }
  void number(const std::string& key, std::uint64_t want) {
    if (const Value* v = at(key)) {
      // The range is checked before as_u64, so a negative number fails here instead of being
      // converted.
      ASSERT_TRUE(v->is_integer() && v->as_integer()->fits_u64()) << where_ << "." << key;
      EXPECT_EQ(v->as_integer()->as_u64(), want) << where_ << "." << key;
    }
  }
  void single(const std::string& key, float want) {
    if (const Value* v = at(key)) {
      ASSERT_TRUE(v->is_float()) << where_ << "." << key;
      // The parser holds a double, and 1.4 as a double differs from 1.4f widened to one. Narrowing
      // first makes an exact comparison possible.
      EXPECT_EQ(static_cast<float>(v->as_float()->value), want) << where_ << "." << key;
    }
  }
  void texts(const std::string& key, const std::vector<std::string>& want) {
    if (const Value* v = at(key)) {
      ASSERT_TRUE(v->is_array()) << where_ << "." << key;
      std::vector<std::string> got;
      for (const auto& item : v->as_array()->items) {
        ASSERT_TRUE(item.is_string()) << where_ << "." << key;
        got.push_back(*item.as_string());
      }
      // Whole vectors are compared, so order and repeated items count.
      EXPECT_EQ(got, want) << where_ << "." << key;
    }
  }
  const Table* table(const std::string& key) {
    const Value* v = at(key);
    if (!v) return nullptr;
    // EXPECT, because gtest's ASSERT macros work only in functions that return void. Callers
    // therefore check the pointer themselves.
    EXPECT_TRUE(v->is_table()) << where_ << "." << key;
    return v->as_table();
  }
  // Nothing in the table beyond what was checked.
  void complete() { EXPECT_EQ(table_.size(), checked_) << where_ << " holds keys that were not expected"; }

 private:
  // A reference into the parsed document, which has to outlive this object.
  const Table& table_;
  // Path put before the key in failure messages. It is empty for the root, where a key shows as
  // ".theme".
  std::string where_;
  std::size_t checked_ = 0;
};

// Takes the result of ReadBack::table() as it comes; a null pointer fails here and ends only this
// helper.
void expect_text_map(const Table* t, const std::map<std::string, std::string>& want, const std::string& where) {
  ASSERT_NE(t, nullptr);
  ReadBack r(*t, where);
  for (const auto& [key, value] : want) r.text(key, value);
  r.complete();
}

// Walks the whole configuration beside the parsed dump. Optional parts are asked for only when c
// has them, so a key written for an unset one stays uncounted and fails complete(). With the
// defaults the root holds 11 plain keys and 8 tables, 19 in all. A failed ASSERT returns from this
// function and skips the remaining sections.
void expect_config(const std::string& dumped, const Config& c) {
  auto parsed = toml::Document::parse(dumped);
  ASSERT_TRUE(parsed.ok()) << parsed.error.display(dumped);
  ReadBack top(parsed.document->root(), "");

  top.text("theme", c.theme);
  top.text("glyphs", c.glyphs);
  top.text("language", c.language);
  top.flag("show_hidden", c.show_hidden);
  top.flag("folder_sizes", c.folder_sizes);
  // Set but empty still counts as set: an editor of "" must be in the dump.
  if (c.editor) top.text("editor", *c.editor);
  if (c.viewer) top.text("viewer", *c.viewer);
  top.flag("bom_viewer", c.bom_viewer);
  top.flag("provenance_viewer", c.provenance_viewer);
  top.flag("confirm_delete", c.confirm_delete);
  top.text("right_click", c.right_click);
  top.flag("hints", c.hints);
  top.flag("check_updates", c.check_updates);

  if (c.glyph_set) {
    const Table* g = top.table("glyph_set");
    ASSERT_NE(g, nullptr);
    ReadBack r(*g, "glyph_set");
    // All glyphs are expected once a set is present, not just those that differ from a default.
    for (auto name : kGlyphNames) r.text(std::string(name), *glyph_by_name(*c.glyph_set, name));
    r.complete();
  }

  // If the table is missing, at() has already failed the test; the condition only keeps the checks
  // inside from using a null pointer.
  if (const Table* keys = top.table("keys")) {
    ReadBack r(*keys, "keys");
    // Driven by c.keys, so an action that is dumped but absent from that map is left uncounted and
    // fails complete(). Configurations passed in need their keys filled in first.
    for (const auto& [action, texts] : c.keys) r.texts(std::string(action_name(action)), texts);
    r.complete();
  }

  if (const Table* themes = top.table("themes")) {
    ReadBack all(*themes, "themes");
    for (const auto& [name, theme] : c.themes) {
      const Table* t = all.table(name);
      ASSERT_NE(t, nullptr);
      ReadBack r(*t, "themes." + name);
      r.text("look", theme.look);
      // Asked for only when true, so a dumped "crt = false" would be an unexpected key. Bold is
      // handled the same way below.
      if (theme.crt) r.flag("crt", true);
      for (const auto& [role, style] : theme_roles(theme)) {
        // Every role must have its table, even when its style is empty; complete() then demands a
        // table without keys.
        const Table* s = r.table(std::string(role));
        ASSERT_NE(s, nullptr);
        ReadBack rs(*s, "themes." + name + "." + std::string(role));
        if (!style->fg.empty()) rs.text("fg", style->fg);
        if (!style->bg.empty()) rs.text("bg", style->bg);
        if (style->bold) rs.flag("bold", true);
        rs.complete();
      }
      r.complete();
    }
    all.complete();
  }

  if (c.user_menu) {
    // Read with at() because user_menu is an array, not a table. A menu that is set but has no
    // entries must come back as an empty array.
    const Value* menu = top.at("user_menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->is_array());
    const auto& items = menu->as_array()->items;
    // Equal sizes have to be certain before the loop uses one index for both lists.
    ASSERT_EQ(items.size(), c.user_menu->size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& want = (*c.user_menu)[i];
      ReadBack r(*items[i].as_table(), "user_menu[" + std::to_string(i) + "]");
      r.text("key", want.key);
      r.text("label", want.label);
      r.text("command", want.command);
      r.flag("wait", want.wait);
      if (want.when) r.text("when", std::string(user_command_when_name(*want.when)));
      r.complete();
    }
  }

  if (const Table* t = top.table("search")) {
    const SearchConfig& s = c.search;
    ReadBack r(*t, "search");
    r.texts("name_roots", s.name_roots);
    r.texts("name_exclude", s.name_exclude);
    r.number("max_results", s.max_results);
    r.flag("watch", s.watch);
    r.flag("text", s.text);
    r.texts("text_roots", s.text_roots);
    r.texts("text_exclude", s.text_exclude);
    r.texts("names_only", s.names_only);
    r.flag("meaning", s.meaning);
    r.text("meaning_engine", s.meaning_engine);
    r.text("meaning_url", s.meaning_url);
    r.text("meaning_model", s.meaning_model);
    r.text("meaning_key_env", s.meaning_key_env);
    r.text("meaning_device", s.meaning_device);
    r.text("ask_model", s.ask_model);
    r.text("ask_code_model", s.ask_code_model);
    r.flag("ask_think", s.ask_think);
    r.number("ask_context", s.ask_context);
    r.number("text_max_size", s.text_max_size);
    r.flag("archives", s.archives);
    r.flag("archives_everywhere", s.archives_everywhere);
    r.flag("history", s.history);
    r.text("cloud", s.cloud);
    r.texts("cloud_read", s.cloud_read);
    r.flag("tika", s.tika);
    r.flag("whisper", s.whisper);
    r.text("whisper_model", s.whisper_model);
    r.text("long_files", s.long_files);
    r.texts("long_files_everything", s.long_files_everything);
    r.texts("long_files_sample", s.long_files_sample);
    r.complete();
  }

  if (const Table* t = top.table("preview")) {
    const PreviewConfig& p = c.preview;
    ReadBack r(*t, "preview");
    r.text("prefer", p.prefer);
    // The tools table counts as one key of preview; its entries are counted by the separate
    // ReadBack inside expect_text_map.
    expect_text_map(r.table("tools"), p.tools, "preview.tools");
    r.text("container", p.container);
    expect_text_map(r.table("images"), p.images, "preview.images");
    r.number("timeout", p.timeout);
    r.flag("latex_auto", p.latex_auto);
    r.text("image_updates", p.image_updates);
    r.flag("image_prune", p.image_prune);
    r.flag("ebooks", p.ebooks);
    r.flag("drawio", p.drawio);
    r.flag("virus_scan", p.virus_scan);
    r.complete();
  }

  if (const Table* t = top.table("gui")) {
    ReadBack r(*t, "gui");
    r.text("theme", c.gui.theme);
    r.text("font", c.gui.font);
    r.text("icon_font", c.gui.icon_font);
    r.text("mono_font", c.gui.mono_font);
    r.single("font_size", c.gui.font_size);
    r.single("line_height", c.gui.line_height);
    r.complete();
  }

  if (const Table* t = top.table("git")) {
    ReadBack r(*t, "git");
    r.flag("last_commit", c.git.last_commit);
    r.text("tool", c.git.tool);
    r.flag("prefer_git", c.git.prefer_git);
    r.complete();
  }

  if (const Table* t = top.table("archive")) {
    ReadBack r(*t, "archive");
    r.flag("disk_images", c.archive.disk_images);
    r.complete();
  }

  if (const Table* t = top.table("chess")) {
    const ChessConfig& ch = c.chess;
    ReadBack r(*t, "chess");
    r.text("notation", ch.notation);
    r.text("board", ch.board);
    r.text("book", ch.book);
    r.text("pieces", ch.pieces);
    r.flag("analysis", ch.analysis);
    r.text("engine", ch.engine);
    r.number("engine_time", ch.engine_time);
    r.number("engine_lines", ch.engine_lines);
    r.number("review_time", ch.review_time);
    r.text("engine_limit", ch.engine_limit);
    r.number("engine_depth", ch.engine_depth);
    r.number("engine_nodes", ch.engine_nodes);
    r.text("review_limit", ch.review_limit);
    r.number("review_depth", ch.review_depth);
    r.number("review_nodes", ch.review_nodes);
    const Table* engines = r.table("engines");
    ASSERT_NE(engines, nullptr);
    // Only the number of engines is compared here. Their options are read back in
    // EngineOptionsReadBackWithTheirKinds.
    EXPECT_EQ(engines->size(), ch.engines.size());
    r.complete();
  }

  top.complete();
}

TEST(DumpReadBack, DefaultConfigurationReadsBackWhole) {
  Config c = default_config();
  expect_config(dump_config(c), c);
}

TEST(DumpReadBack, OptionalPartsAndAwkwardTextsReadBack) {
  Config c = default_config();
  c.editor = "";
  // Quotes, a tab, backslashes, a newline and DEL cannot all stand as they are in a one-line TOML
  // string, so each has to survive escaping and parsing.
  c.viewer = "less \"-R\"\tC:\\tmp\n\x7f";
  c.glyph_set = ascii_glyphs();
  // The space forces quotes around this part of the table header, both for the theme and for each
  // of its roles.
  c.themes["my theme"] = Theme{};
  c.themes["my theme"].crt = true;
  // An empty style checks that a table header with no keys below it is still read back as a table.
  c.themes["my theme"].search_hit = Style{};
  c.user_menu = std::vector<UserCommand>{{"g", "Log ✓", "git log %f", true, UserCommandWhen::git},
                                         {"x", "", "", false, std::nullopt}};
  c.search.name_roots = {"/home"};
  // The largest signed 64-bit value, 2^63 - 1, which is the top of the integer range TOML parsers
  // have to support.
  c.search.max_results = 9223372036854775807u;
  // Without quotes TOML would read with.dot as a key dot inside a table with.
  c.preview.tools = {{"office", "container"}, {"with.dot", "off"}};
  // A whole number must be written with its fraction, as 14.0, or it would read back as an integer
  // and fail single().
  c.gui.font_size = 14.0f;
  c.gui.line_height = 1.4f;
  // Larger than 4294967295, so a 32-bit step anywhere on the way would change it.
  c.chess.engine_nodes = 5000000000u;
  expect_config(dump_config(c), c);
}

TEST(DumpReadBack, EngineOptionsReadBackWithTheirKinds) {
  Config c = default_config();
  auto& opts = c.chess.engines["Stockfish 17"];
  opts["Threads"] = EngineOptionValue::of_integer(4);
  opts["Contempt"] = EngineOptionValue::of_integer(-20);
  opts["Skill"] = EngineOptionValue::of_float(0.1);
  opts["Ponder"] = EngineOptionValue::of_bool(true);
  opts["Path"] = EngineOptionValue::of_text("C:\\tb");
  EngineOptionValue list;
  list.kind = EngineOptionValue::Kind::array;
  list.array = {EngineOptionValue::of_integer(1), EngineOptionValue::of_text("two")};
  opts["List"] = list;
  const std::string text = dump_config(c);
  auto parsed = toml::Document::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error.display(text);
  // The path is a list of parts, so the space in the engine's name needs no quoting here.
  const Table* engine = parsed.document->find(std::vector<std::string>{"chess", "engines", "Stockfish 17"})->as_table();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->size(), 6u);
  EXPECT_EQ(engine->get("Threads")->as_integer()->as_i64(), 4);
  EXPECT_EQ(engine->get("Contempt")->as_integer()->as_i64(), -20);
  // Compared as a double without narrowing, unlike single(), so the dump has to write enough
  // digits to give back exactly this value.
  EXPECT_EQ(engine->get("Skill")->as_float()->value, 0.1);
  EXPECT_TRUE(*engine->get("Ponder")->as_bool());
  EXPECT_EQ(*engine->get("Path")->as_string(), "C:\\tb");
  ASSERT_EQ(engine->get("List")->as_array()->items.size(), 2u);
  EXPECT_EQ(*engine->get("List")->as_array()->items[1].as_string(), "two");
}

}  // namespace
}  // namespace quendral
