#pragma once
// The find-and-replace dialog: what the user typed and chose, the preview of
// the last plan with a tick per change, and the job that runs. The drawing
// writes back only the scroll.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/base/stop.h"
#include "core/config/theme.h"
#include "core/replace/replace_plan.h"

namespace quendral {

// A plan or apply run of the dialog; its channel stands in the job
// registry, owned by the dialog.
struct ReplaceRunning {
  StopFlag stop;
  std::shared_ptr<ReplaceProgress> progress;
  std::uint64_t total = 0;  // files an apply will write
  bool apply = false;
};

enum class PreviewRowKind { File, Change, LeftOutHead, LeftOut };

struct PreviewRow {
  PreviewRowKind kind = PreviewRowKind::File;
  std::size_t file = 0;   // File, Change: the planned file
  std::size_t index = 0;  // Change: its ordinal; LeftOut: its entry
};

// Focus stops: the two fields, the three boxes, the preview.
enum ReplaceFocus : unsigned { kFocusFind = 0, kFocusWith = 1, kFocusRegex = 2, kFocusCase = 3, kFocusWord = 4, kFocusPreview = 5 };

struct ReplaceDialog {
  std::vector<std::filesystem::path> items;
  std::filesystem::path root;  // preview paths are shown below it
  std::string title;
  std::string find;
  std::string with;
  bool regex = false;
  bool match_case = false;
  bool word = false;
  std::vector<std::vector<bool>> ticks;  // per planned file, per change
  std::vector<PreviewRow> rows;
  std::optional<ReplacePlan> plan;
  std::optional<std::string> message;
  unsigned focus = kFocusFind;
  std::size_t cursor = 0;
  std::size_t scroll = 0;
  std::optional<ReplaceRunning> job;

  bool plan_has_files() const { return plan && !plan->files.empty(); }
};

std::uint64_t count_ticked_changes(const std::vector<std::vector<bool>>& ticks);
// The files with at least one ticked change.
std::uint64_t count_ticked_files(const std::vector<std::vector<bool>>& ticks);

// The preview rows of `plan`: each file followed by its changes, then the
// left-out entries under their heading.
std::vector<PreviewRow> preview_rows(const ReplacePlan& plan);

// Space in the preview: a file row ticks all its changes, or unticks them
// all when all are ticked; a change row flips its tick.
void toggle_file_changes(ReplaceDialog& dialog);

// Draws the dialog over `screen` less a column at each side.
void draw_replace_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, ReplaceDialog& dialog);

namespace modal {

struct Replace : ModalScreen {
  explicit Replace(ReplaceDialog state) : dialog(std::move(state)) {}
  mutable ReplaceDialog dialog;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("find_replace"); }
};

}  // namespace modal

}  // namespace quendral
