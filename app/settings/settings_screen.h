#pragma once
// The full-screen Settings: its record, the kinds of its rows, its editing
// states and the entries of a setting's choice list. The rows themselves are
// never kept here: settings_rows builds them afresh for every key and every
// frame from the configuration and this record.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/chess_engines.h"
#include "app/settings/settings_status.h"
#include "app/shell/modal.h"
#include "core/config/named_settings.h"
#include "core/config/setting_value.h"
#include "core/games/engine_options.h"

namespace quendral {

struct ToolKindRow;
struct SettingsModels;
struct DiskEntry;

// Values of a choice list that never become a setting's value.
inline constexpr std::string_view kHeadChoice = "\x01head";    // a group heading
inline constexpr std::string_view kOtherChoice = "\x01other";  // type a value of one's own
inline constexpr std::string_view kSetupChoice = "\x01setup";  // run the search set-up
inline constexpr std::string_view kClearAllMarker = "\x01" "all";

struct Choice {
  std::string value;
  std::string label;
  bool operator==(const Choice&) const = default;
};

enum class RowKind : std::uint8_t {
  Heading,
  StatusLine,
  LevelChoice,
  SetUpButton,
  Setting,
  Background,
  Line,
  Summary,
  NewsEntry,
  Notice,
  GuideAgain,
  KeysConfig,
  SearchTool,
  Advice,
  Model,
  DeleteUnused,
  DiskEntry,
  DiskOption,
  ClearAll,
  HistoryServer,
  PreviewTool,
  Engine,
  EngineTest,
  EngineOption,
  EngineReset,
};

// One disk-use entry of the Privacy area, as the disk job reports it.
struct DiskUseEntry {
  enum class Place : std::uint8_t { own, model, outside };
  std::string id;    // the name it is cleared by, one of its own in the list
  std::string name;  // as the row shows it: search.db, previews/, a model's name
  std::string what;  // what it holds, worded
  std::string cost;  // what clearing it costs, worded
  std::vector<std::filesystem::path> paths;  // what clearing removes; none for images
  std::uint64_t size = 0;
  bool rebuildable = false;
  bool in_use = false;
  Place place = Place::own;
};

// One row of an area. `kind` says which of the fields carry it:
//   Heading: title, id;  Line: title (label), value, hint;  Summary: title, area;
//   Setting: setting;  LevelChoice: number (0-3);  StatusLine: status;
//   Advice: advice;  Model, HistoryServer, NewsEntry, Notice: id and title;
//   SearchTool: id, title, value, hint, flag (found), number (1: value is its install line);
//   DiskEntry: disk;  DiskOption: number (0, 1) and size;  ClearAll, DeleteUnused: size;
//   PreviewTool: id, title, value, hint, flag (nothing used), tool;  Engine: number (index);
//   EngineOption: id (option name), value, hint.
struct SettingsRow {
  RowKind kind = RowKind::Line;
  std::string title;
  std::string id;
  std::string value;
  std::string hint;
  const NamedSetting* setting = nullptr;
  SettingsArea area = SettingsArea::Overview;
  std::size_t number = 0;
  std::uint64_t size = 0;
  bool flag = false;
  std::optional<StatusLine> status;
  std::optional<SpeedAdvice> advice;
  std::optional<DiskUseEntry> disk;
  std::shared_ptr<const ToolKindRow> tool;  // the kind as the image job described it

  bool selectable() const { return kind != RowKind::Heading; }
};

namespace edit {
struct Browse {};
struct Typing {
  std::string buffer;
};
struct ListEdit {
  std::string input;
  std::size_t index = 0;  // the list's length: the input line
};
struct Picking {
  std::size_t index = 0;
};
struct OptionTyping {
  std::string buffer;
};
struct Finding {
  std::string query;
  std::size_t match = 0;
};
struct ConfirmChanges {
  std::string question;
  SettingChanges changes;
};
struct ConfirmClear {
  std::string name;
};
}  // namespace edit

using EditMode = std::variant<edit::Browse, edit::Typing, edit::ListEdit, edit::Picking, edit::OptionTyping,
                              edit::Finding, edit::ConfirmChanges, edit::ConfirmClear>;

// What the chess-engine test found.
using EngineTestResult = EngineTestOutcome;

// The outcome of the preview-tool description, one row per tool kind.
struct PreviewToolRows {
  std::vector<SettingsRow> rows;
};

// One entry of What's new: a version and what it brought.
struct NewsItem {
  std::string title;  // the version
  std::string text;
  std::string date;  // as the changelog writes it
};

// A notice as the Overview lists it: the id its dismissal is kept under,
// and its text.
struct NoticeItem {
  std::string id;
  std::string text;
};

struct SettingsScreen : ModalScreen {
  // Generations of the jobs that replace an earlier one of their kind: a
  // result of an older generation is never applied.
  std::uint64_t image_generation = 0;
  std::uint64_t disk_generation = 0;
  bool image_job = false;
  bool disk_job = false;
  bool step_job = false;
  bool check_job = false;
  bool engine_job = false;

  std::vector<NoticeItem> notices;
  std::vector<NewsItem> news;  // at most five
  std::vector<DiskUseEntry> disk_entries;
  // The report the entries were worded from, entry for entry: what a
  // clearing is handed.
  std::shared_ptr<const std::vector<DiskEntry>> disk_report;
  std::vector<std::string> history_servers;
  std::vector<EngineEntry> engines;
  std::optional<std::filesystem::path> config_path;
  std::optional<std::string> message;
  bool message_is_error = false;
  std::optional<std::string> step_note;
  bool step_note_is_error = false;
  std::optional<std::vector<SettingsRow>> tool_rows;
  std::optional<EngineTestResult> engine_test;
  EditMode edit;
  bool disk_also_models = false;
  bool disk_also_outside = false;
  bool replace_on_type = false;
  bool autostart_present = false;
  SettingsArea area = SettingsArea::Overview;

  // Written by drawing as well as by keys: drawing keeps the cursor on its
  // row when the rows change under it, and scrolls to it.
  mutable std::size_t cursor = 0;
  mutable std::size_t scroll_top = 0;
  mutable std::size_t last_cursor = 0;
  mutable std::string last_cursor_key;
  // The downloaded models as last walked (settings_models.h): kept by the
  // rows of the Finding files area, which drawing builds too.
  mutable std::shared_ptr<const SettingsModels> models;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("settings_window"); }
  bool keeps_front() const override { return true; }
  bool covers_frame() const override { return true; }
};

// The key that names a row across rebuilds ("head:disk", a setting's name, "engine:lc0").
std::string settings_row_key(const SettingsRow& row);

// The cursor index after a move of `step` rows (-10, -1, 0, 1, 10) from
// `current`: headings are stepped over, the result is clamped to the
// selectable rows, and 0 when there is none.
std::size_t move_cursor(const std::vector<SettingsRow>& rows, std::size_t current, long step);

}  // namespace quendral
