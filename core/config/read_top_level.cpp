// The top-level table of config.toml and its `keys` table.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"
#include "core/config/theme.h"

namespace quendral {

namespace {

// As read_theme_map, but each theme is handed over as a ReaderValue on its
// own, built in the same place as the one before it, so that only one
// theme's tree is ever held and its storage serves every theme.
ReadResult<ThemeMap> read_themes(const toml::Value& value) {
  const toml::Table* table = value.as_table();
  if (!table) return type_problem_of(value, "a map");
  ThemeMap themes;
  std::optional<ReaderProblem> problem;
  ReaderValue scratch;
  table->for_each_by_key([&](const toml::Entry& e) {
    if (problem) return;
    assign_reader_value(e.value, scratch);
    auto theme = read_theme(scratch);
    if (!theme) {
      problem = problem_under(std::move(theme).problem(), e.key, e.value);
      return;
    }
    themes.insert_or_assign(e.key, std::move(theme).value());
  });
  if (problem) return std::move(*problem);
  return themes;
}

ReadResult<Glyphs> read_glyphs(const toml::Value& value) { return read_glyph_set(to_reader_value(value)); }

}  // namespace

ReadResult<KeyTable> read_keys_value(const toml::Value& value) {
  const toml::Table* table = value.as_table();
  if (!table) return type_problem_of(value, "a map");
  KeyEntries entries;
  for (const auto& entry : table->entries) {
    auto texts = read_text_list(entry.value);
    if (!texts) return problem_under(std::move(texts).problem(), entry);
    entries.emplace_back(entry.key, std::move(texts).value());
  }
  return read_key_table(entries);
}

namespace {

// Every known top-level key of `root` read over `out`.
ReadResult<Config> read_top_level(const toml::Table& root, Config out) {
  using C = Config;
  static const std::vector<RecordField<C>> fields = {
      record_field("theme", &C::theme, read_text_value),
      record_field("glyphs", &C::glyphs, read_text_value),
      record_field("glyph_set", &C::glyph_set, read_glyphs),
      record_field("language", &C::language, read_text_value),
      record_field("show_hidden", &C::show_hidden, read_bool_value),
      record_field("folder_sizes", &C::folder_sizes, read_bool_value),
      record_field("editor", &C::editor, read_text_value),
      record_field("viewer", &C::viewer, read_text_value),
      record_field("bom_viewer", &C::bom_viewer, read_bool_value),
      record_field("provenance_viewer", &C::provenance_viewer, read_bool_value),
      record_field("confirm_delete", &C::confirm_delete, read_bool_value),
      record_field("right_click", &C::right_click, read_text_value),
      record_field("hints", &C::hints, read_bool_value),
      record_field("check_updates", &C::check_updates, read_bool_value),
      record_field("keys", &C::keys, read_keys_value),
      record_field("themes", &C::themes, read_themes),
      record_field("user_menu", &C::user_menu, visit_user_command_map),
      record_field("search", &C::search, visit_search_config_map),
      record_field("preview", &C::preview, visit_preview_config_map),
      record_field("gui", &C::gui, visit_gui_config_map),
      record_field("git", &C::git, visit_git_config_map),
      record_field("archive", &C::archive, visit_archive_config_map),
      record_field("chess", &C::chess, visit_chess_config_map),
  };
  for (const toml::Entry* entry : root.by_key()) {
    const RecordField<C>* field = nullptr;
    for (const auto& f : fields)
      if (f.name == entry->key) field = &f;
    std::optional<ReaderProblem> problem = field ? field->read(entry->value, out) : skipped_problem(entry->value);
    if (problem) return problem_under(std::move(*problem), *entry);
  }
  return out;
}

}  // namespace

// The defaults are made afresh on every read: a copy kept for the next read
// would hold every built-in theme a second time for the whole run.
ReadResult<Config> visit_config_map(const toml::Table& root) { return read_top_level(root, default_config()); }

ReadResult<Config> visit_config_map_bare(const toml::Table& root) { return read_top_level(root, Config{}); }

}  // namespace quendral
