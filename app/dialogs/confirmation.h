#pragma once
// The yes-or-no question: a title, the text, and what a yes does. Enter or
// "y" answers yes, "n" and the close key no; other keys leave it open.
// Deleting asks it centred; the questions before a job that makes files
// show their longer plan to the left.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/modal.h"
#include "core/config/setting_value.h"
#include "core/fs/conversion_ops.h"

namespace quendral::modal {

// What a yes is for.
namespace confirm {
struct Delete { std::vector<std::filesystem::path> paths; bool for_good = false; };
struct SwitchBranch { std::filesystem::path folder; std::string entry_name; };
struct HistoryServer { std::string server; std::filesystem::path place; std::string feature; };  // "subversion" or "cvs"
struct Searchable { std::vector<std::filesystem::path> paths; };
struct Media { std::vector<std::filesystem::path> paths; ConversionOp op; };
struct Transcribe { std::vector<std::filesystem::path> paths; };
struct Export { std::vector<std::filesystem::path> paths; std::uint8_t export_kind = 0; };  // 0 AsciiDoc to PDF, 1 to 3 draw.io
struct VirusScan { std::vector<std::filesystem::path> paths; };
struct Ebook { std::vector<std::filesystem::path> paths; std::optional<std::string> target_format; };
// A copy, move or pack into an archive whose rewrite may run short of room.
struct ArchiveRoom {
  std::uint8_t job_kind = 0;
  std::vector<std::filesystem::path> items;
  std::filesystem::path target;
  std::optional<std::string> password;
  std::optional<std::string> select_name;
};
// A change of settings that alters the long-files rule, shown with its cost.
struct SettingChange { SettingChanges changes; };
}  // namespace confirm

using ConfirmPurpose = std::variant<confirm::Delete, confirm::SwitchBranch, confirm::HistoryServer, confirm::Searchable,
                                    confirm::Media, confirm::Transcribe, confirm::Export, confirm::VirusScan,
                                    confirm::Ebook, confirm::ArchiveRoom, confirm::SettingChange>;

struct Confirmation : ModalScreen {
  Confirmation(std::string title, std::string text, ConfirmPurpose purpose)
      : title(std::move(title)), text(std::move(text)), purpose(std::move(purpose)) {}

  std::string title;
  std::string text;
  ConfirmPurpose purpose;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override;
};

}  // namespace quendral::modal
