#pragma once
// The sync dialog: one folder made like the other, from a folder compare.
// It plans as soon as it opens and again when its box changes, shows every
// step of the plan, and carries the plan out on Enter.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/base/stop.h"
#include "core/compare/sync_plan.h"
#include "core/config/theme.h"

namespace quendral {

// A plan or carrying-out run of the dialog.
struct SyncRunning {
  StopFlag stop;
  SyncCounter counter;
  bool writing = false;
};

struct SyncDialog {
  std::string title;
  std::filesystem::path from, target;
  bool compare_bytes = false;
  bool delete_extra = false;
  std::string undo_label;
  std::shared_ptr<const SyncPlan> plan;
  std::size_t scroll = 0;
  std::optional<SyncRunning> job;
  std::optional<std::string> message;
};

// Draws the dialog over the whole of `screen` less a column at each side.
void draw_sync_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, SyncDialog& dialog);

// The number of lines of the plan list.
std::size_t sync_plan_line_count(const SyncDialog& dialog);

namespace modal {

struct Sync : ModalScreen {
  explicit Sync(SyncDialog state) : dialog(std::move(state)) {}
  mutable SyncDialog dialog;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("compare_folders"); }
};

}  // namespace modal

// Opens the sync dialog that makes `to` like `from` and starts its plan;
// `compare_bytes` as the folder compare it comes from.
void open_sync_dialog(App& app, const std::filesystem::path& from, const std::filesystem::path& to,
                      bool compare_bytes);

}  // namespace quendral
