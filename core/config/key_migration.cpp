/*
 * Brings old names in a config text up to the current ones and, for a file on disk, writes the
 * outcome back and records it. The steps work on one string in turn and parse it again before each
 * further edit, so that every lookup sees the edits made so far. They share one list of changes,
 * which decides the rest: when it is empty, neither the config file nor the state file is written.
 */
#include "core/config/key_migration.h"

#include <mutex>

#include "core/base/try.h"
#include "core/config/config_edit.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/toml/edit.h"

namespace quendral {

namespace fs = std::filesystem;
using toml::Document;
using toml::Entry;
using toml::Table;

namespace {

Result<Document> parse_document(const std::string& text) {
  toml::ParseResult parsed = Document::parse(text);
  if (!parsed.ok())
    return Error::message("config_edit.bad_toml", {{"why", parsed.error.display(text)}});
  return std::move(*parsed.document);
}

const Table* table_at(const Document& doc, std::string_view key) {
  const Entry* e = doc.root().find(key);
  return e ? e->value.as_table() : nullptr;
}

bool is_tool_mode(const std::string& text) { return text == "local" || text == "container" || text == "off"; }

// Renames the old keys of one table, in the order the table holds them.
Status move_keys(std::string& text, std::string_view table, std::vector<std::string>& changes) {
  Result<Document> doc = parse_document(text);
  if (!doc) return doc.error();
  const Table* t = table_at(*doc, table);
  if (!t) return {};
  // These point into the static list of moves, not into the document, so they stay valid when
  // `doc` is replaced in the loop below.
  std::vector<const ConfigKeyMove*> found;
  for (const Entry& e : t->entries)
    for (const ConfigKeyMove& move : config_key_moves())
      if (move.table == table && move.old_key == e.key) found.push_back(&move);

  for (const ConfigKeyMove* move : found) {
    // A rename can shift the text behind it, so the key span and the entry pointers are taken from
    // a fresh parse; those found before belong to the replaced document.
    doc = parse_document(text);
    if (!doc) return doc.error();
    t = table_at(*doc, table);
    const Entry* old_entry = t ? t->find(move->old_key) : nullptr;
    if (!old_entry) continue;
    std::string label = "[" + std::string(table) + "] " + std::string(move->old_key);
    // Both names given: the old entry stays as it is, since dropping it
    // would lose its keys; [keys] reads them as the new name's.
    if (t->find(move->new_key)) continue;
    toml::EditResult renamed = toml::replace_span(*doc, old_entry->key_span, toml::format_key(move->new_key));
    if (!renamed.ok()) continue;  // a key that cannot be renamed in place stays as it is
    text = renamed.document->render();
    changes.push_back(label + " \u2192 " + std::string(move->new_key));
  }
  return {};
}

// The old `prefer_tool` table of [preview] becomes entries of [preview.tools].
Status move_prefer_tool(std::string& text, const ToolNameLookup& tools, std::vector<std::string>& changes) {
  Result<Document> doc = parse_document(text);
  if (!doc) return doc.error();
  const Table* preview = table_at(*doc, "preview");
  const Entry* old_entry = preview ? preview->find("prefer_tool") : nullptr;
  if (!old_entry) return {};

  // The modes are copied out as strings, because the document they are read from is replaced
  // before they are written.
  std::vector<std::pair<std::string, std::string>> modes;
  if (const Table* old_table = old_entry->value.as_table()) {
    for (const Entry& e : old_table->entries) {
      const std::string* mode = e.value.as_string();
      if (!mode || !is_tool_mode(*mode)) continue;
      std::optional<std::string> name = tools ? tools(e.key) : std::optional<std::string>(e.key);
      if (name) modes.emplace_back(std::move(*name), *mode);
    }
  }
  text = remove_toml_entry(*doc, {"preview", "prefer_tool"});
  for (const auto& [name, mode] : modes) {
    doc = parse_document(text);
    if (!doc) return doc.error();
    // A mode already in [preview.tools] stays. The fresh parse also shows entries added in earlier
    // rounds, so when two old names lead to one tool, the first one added counts.
    if (doc->find_entry({"preview", "tools", name})) continue;
    Result<std::string> added = parse_config_toml(text, {"preview", "tools", name}, ConfigValue::text(mode));
    if (added) text = std::move(*added);  // a `tools` that is no table takes nothing
  }
  // Reached whenever the old entry existed: a table without a usable mode, or a value that is no
  // table, is taken out and reported too.
  changes.push_back("[preview] prefer_tool \u2192 tools");
  return {};
}

}  // namespace

Result<ConfigTextMigration> migrate_config_text(std::string_view text, const ToolNameLookup& tools) {
  ConfigTextMigration m;
  m.text = std::string(text);
  TRY(parse_document(m.text));
  for (std::string_view table : {"keys", "search"}) {
    TRY(move_keys(m.text, table, m.changes));
  }
  TRY(move_prefer_tool(m.text, tools, m.changes));
  return m;
}

KeyMigrationReport migrate_config_keys(const ToolNameLookup& tools) {
  std::optional<fs::path> path = config_file_path();
  if (!path) return {};
  return migrate_config_keys_at(*path, state_file_path(), tools);
}

KeyMigrationReport migrate_config_keys_at(const fs::path& config_path, const std::optional<fs::path>& state_path,
                                          const ToolNameLookup& tools) {
  KeyMigrationReport report;
  {
    // The lock spans read, change and write, so that another edit taking it cannot fall in between
    // and be overwritten. It is released before the state file is touched.
    std::lock_guard lock(config_edit_lock());
    report.path = resolve_config_path(config_path);
    Result<std::string> text = read_config_text(report.path);
    // An unreadable file gives a report with just the path; none of the three errors is set.
    if (!text) return report;
    Result<ConfigTextMigration> migrated = migrate_config_text(*text, tools);
    if (!migrated) {
      report.parse_error = migrated.error();
      return report;
    }
    if (migrated->changes.empty()) return report;
    report.changes = migrated->changes;
    Status written = write_config_text(report.path, migrated->text);
    if (!written) {
      report.write_error = written.error();
      return report;
    }
  }
  if (!state_path) {
    report.state_error = Error::message("state.no_data_directory");
    return report;
  }
  AppState state = load_app_state(*state_path);
  // Added behind what the loaded state already lists, so earlier changes are kept. The config file
  // is written by now and stays changed even if this save fails.
  state.migrated.insert(state.migrated.end(), report.changes.begin(), report.changes.end());
  Status saved = save_app_state(state, *state_path);
  if (!saved) report.state_error = saved.error();
  return report;
}

}  // namespace quendral
