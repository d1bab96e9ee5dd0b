#pragma once
// The action menu ("What can I do with this?"): the actions that fit the
// marked items, the item under the cursor or the folder itself, grouped.
// Also the groups of actions, the label of an action as lists show it, and
// the small helpers that name items in messages.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/action.h"
#include "core/config/key_map.h"
#include "core/platform/dates_labels.h"

namespace quendral {

struct App;
struct Panel;

inline constexpr std::size_t kActionGroupCount = 9;

// The group an action is listed under (groups and their labels are in
// core/platform/dates_labels.h).
ActionGroup action_group(Action action);

// The action's label as the Commands list and the action menu show it:
// for undo while the undo list holds an entry, "Undo: {what}" naming the
// entry it would take back; else the action's label.
std::string action_menu_label(const App& app, Action action);

// What the menu's rules look at: the selected items and the place the
// panel shows.
struct ActionMenuFacts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t archives = 0;
  std::uint64_t closed_disk_images = 0;
  std::uint64_t pdfs = 0;
  std::uint64_t readable = 0;
  std::uint64_t media = 0;
  std::uint64_t pictures = 0;
  std::uint64_t geodata = 0;
  std::uint64_t scad = 0;
  std::uint64_t checksum_lists = 0;
  std::uint64_t split_parts = 0;
  std::uint64_t ebooks = 0;
  std::uint64_t kicad = 0;
  std::uint64_t asciidoc = 0;
  std::uint64_t drawio = 0;
  std::uint64_t convertible = 0;
  std::uint64_t marked = 0;
  std::uint64_t recordings = 0;
  // 0 plain folder, 1 inside an archive, 2 an archive only read here,
  // 3 a repository's virtual place, 4 "@branches" itself, 5 inside a ZFS
  // snapshot, 6 a package's list of files.
  std::uint8_t place = 0;
  bool cursor_only = false;
  bool in_working_copy = false;
  bool on_zfs = false;
  bool outside_user_places = false;
  bool whisper = false;  // the [search] switch for transcription
};

// Facts worked out from the panel's names alone (counts by extension, the
// place from the path's "@" components) and its information results.
ActionMenuFacts action_menu_facts(const Panel& panel);

// The actions the menu offers for the facts, in menu order.
std::vector<Action> offered_actions(const ActionMenuFacts& facts);

// Opens the action menu for the active panel, or says on the status line
// that nothing fits.
void open_action_menu(App& app);
void open_action_menu(App& app, const ActionMenuFacts& facts);

// One path: its quoted last component; else "{n} items".
std::string items_label(const std::vector<std::filesystem::path>& paths);
// Every character below 32 and from 127 to 159 shown as "?".
std::string printable_text(std::string_view text);
// Every CR LF becomes LF; a lone CR stays.
std::string replace_crlf(std::string_view text);

}  // namespace quendral
