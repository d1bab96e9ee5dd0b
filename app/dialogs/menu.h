#pragma once
// The choice dialog: the action menu, the drop and join dialogs, the
// places, the command list and every other list of choices. Typed
// characters narrow the entries to those whose lower-cased label holds the
// lower-cased filter; with hot keys on, a typed character chooses the entry
// with that key instead. Enter chooses the entry under the cursor; what
// choosing does runs once the menu has left the slot
// (app/commands/menu_choice.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/modal.h"
#include "core/config/action.h"
#include "core/config/user_command.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

namespace modal {

// What choosing a menu entry does.
namespace choose {
struct RunAction { Action action{}; };
struct RunUserCommand { UserCommand command; };
struct RunScript { std::filesystem::path script; };
struct OpenScriptsFolder {};
struct AddUserCommand {};
struct GoToPlace { unsigned side = 0; std::optional<std::filesystem::path> folder; };
struct ShowText { std::string text; };
struct MediaOperation { std::vector<std::filesystem::path> files; ConversionOp op; };
struct EbookFormat { std::vector<std::filesystem::path> books; std::string format; };
struct ChecksumAlgorithm { std::vector<std::filesystem::path> selection; std::uint8_t algorithm = 0; };
struct CopyOrMoveHere { bool move = false; std::vector<std::filesystem::path> paths; };
struct SplitSize { std::filesystem::path file; std::optional<std::uint64_t> part_size; };
struct JoinParts { std::filesystem::path first_part; bool replace = false; };
struct DrawioFormat { std::vector<std::filesystem::path> diagrams; std::uint8_t format = 0; };
struct PreviewToolChoice { std::uint8_t tool_kind = 0; std::uint8_t choice = 0; };
struct CopyText { std::string text; };
struct LongFilesChoice {  // the two [search] lists the choice writes
  std::filesystem::path folder;
  std::vector<std::string> everything;
  std::vector<std::string> sample;
};
struct OpenSettings { std::string target; };           // an area or option
struct CompareMarks { std::uint8_t marking = 0; };     // the comparison is added with the folder compare
}  // namespace choose

using MenuAction =
    std::variant<choose::RunAction, choose::RunUserCommand, choose::RunScript, choose::OpenScriptsFolder,
                 choose::AddUserCommand, choose::GoToPlace, choose::ShowText, choose::MediaOperation,
                 choose::EbookFormat, choose::ChecksumAlgorithm, choose::CopyOrMoveHere, choose::SplitSize,
                 choose::JoinParts, choose::DrawioFormat, choose::PreviewToolChoice, choose::CopyText,
                 choose::LongFilesChoice, choose::OpenSettings, choose::CompareMarks>;

struct MenuEntry {
  std::string key;    // shown with the entry; with hot keys on, the character that chooses it
  std::string label;  // what the filter searches
  std::optional<std::string> detail;  // shown with the entry
  std::optional<std::string> group;   // the heading the entry is listed under
  MenuAction action;
};

struct Menu : ModalScreen {
  std::string title;
  std::string filter;  // typed so far
  std::vector<MenuEntry> entries;
  std::string feature;  // what context help opens
  std::size_t cursor = 0;  // position among the visible rows
  bool hot_keys = false;   // a typed character chooses by key instead of filtering

  // The positions of the entries whose lower-cased label contains the
  // lower-cased filter, in entry order.
  std::vector<std::size_t> visible_rows() const;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

}  // namespace modal

// What a key did to the menu.
struct MenuKeyOutcome {
  enum class Kind { Stay, Close, Choose };
  Kind kind = Kind::Stay;
  std::optional<modal::MenuAction> chosen;  // for Choose: what the entry does
};

// Handles one key of `menu`. `close` is set for the close key (Esc, and the
// key of the quit action). On Close and Choose the caller takes the menu out
// of the slot first and then runs the chosen entry's action.
MenuKeyOutcome menu_key(modal::Menu& menu, const KeyChord& key, bool close);

}  // namespace quendral
