/*
 * Takes the checksum and split commands from the key press to the start of a job. Making a list
 * and splitting a file first stop a running job if there is one, then check the panel and open a
 * menu. Each menu row carries a callable holding its own copy of the paths, so the choice does not
 * depend on where the cursor is by then. Choosing a row starts the job, or opens a prompt whose
 * answer starts it. Checking and joining need no menu and go straight from the entry under the
 * cursor to the next step.
 */
#include "app/commands/checksum_menus.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/checksum_job_results.h"
#include "app/commands/checksum_start.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/prompt.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/commands/join_dialog.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/fs/checksum_list.h"
#include "core/fs/file_kinds.h"
#include "core/fs/part_size.h"
#include "core/fs/split_parts.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "app/shell/action_label.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

// A second press stops the running job of the kind, whichever started it.
bool stopped_running_job(App& app) {
  ChecksumJob* running = app.jobs().find<ChecksumJob>();
  if (!running) return false;
  // This only asks; the job stays registered until it ends, and its own last event reports what
  // became of it.
  running->request_stop();
  app.input().status_line = tr("media.stopping");
  return true;
}

bool listed(const Panel& panel, const std::string& name) {
  for (const PanelEntry& e : panel.entries)
    if (e.name == name) return true;
  return false;
}

// The name of the list the algorithm would write, by the panel's listing:
// SHA256SUMS, else the first of SHA256SUMS-2, -3 ... that no entry bears.
// The job chooses again when it writes.
std::string list_name_to_write(const Panel& panel, ChecksumAlgo algo) {
  const std::string base(sums_list_name(algo));
  if (!listed(panel, base)) return base;
  // The loop ends because a listing is finite: with SHA256SUMS and SHA256SUMS-2 listed, n = 3
  // gives the first free name.
  for (std::uint64_t n = 2;; ++n) {
    std::string name = base + "-" + std::to_string(n);
    if (!listed(panel, name)) return name;
  }
}

// The part sizes offered, in bytes; the last row asks for a size.
std::array<std::pair<std::string, std::optional<std::uint64_t>>, 6> part_sizes() {
  // The first three sizes count in units of 1,048,576 bytes, so 100 of them make 104,857,600. The
  // FAT32 row is one byte less than 4 GiB, the largest file that file system holds, and the DVD
  // row is a round decimal number.
  return {{
      {tr("split.size.100m"), 104'857'600},
      {tr("split.size.cd650"), 681'574'400},
      {tr("split.size.cd700"), 734'003'200},
      {tr("split.size.fat32"), 4'294'967'295},
      {tr("split.size.dvd"), 4'700'000'000},
      {tr("split.size.other"), std::nullopt},
  }};
}

// The file under the cursor when `fits` takes its path; else none, with
// `refusal` on the status line (also on "..", a folder or an empty panel).
const PanelEntry* cursor_file_that(App& app, bool (*fits)(std::string_view), const char* refusal) {
  const PanelEntry* e = app.panels().active_panel().current();
  // The null test has to come first, since an empty panel has no current entry to ask.
  if (!e || e->is_dir || e->is_parent_row() || !fits(e->path())) {
    app.input().status_line = tr(refusal);
    return nullptr;
  }
  return e;
}

// name.001, name.002...: a part of a split file.
bool is_split_part(std::string_view path) { return split_part_number(fs::path(path)).has_value(); }

}  // namespace

void verify_checksums_command(App& app) {
  // No running job is stopped here: while one runs, the common start refuses the check and says
  // so.
  if (const PanelEntry* e = cursor_file_that(app, is_checksum_list, "sums.no_list")) start_checksum_check(app, e->path());
}

void join_parts_command(App& app) {
  if (const PanelEntry* e = cursor_file_that(app, is_split_part, "split.not_first")) split_join_dialog(app, e->path());
}

void make_checksums_command(App& app) {
  // The stop comes before the checks of the panel, so the key works whatever the active panel
  // shows.
  if (stopped_running_job(app)) return;
  const Panel& panel = app.panels().active_panel();
  if (!is_on_disk(panel.path)) {
    app.input().status_line = tr("sums.not_here");
    return;
  }
  std::vector<fs::path> selection = selected_paths(panel);
  if (selection.empty()) {
    app.input().status_line = tr("sums.nothing");
    return;
  }
  static constexpr std::array<std::pair<ChecksumAlgo, std::string_view>, 3> kAlgos{{
      {ChecksumAlgo::Sha256, "SHA-256"},
      {ChecksumAlgo::Sha512, "SHA-512"},
      {ChecksumAlgo::Blake3, "BLAKE3"},
  }};
  modal::Menu menu;
  menu.title = action_label(Action::MakeChecksums);
  menu.feature = "checksums";
  menu.hot_keys = true;
  for (const auto& [algo, name] : kAlgos) {
    modal::MenuEntry row;
    // The key follows the number of the algorithm, not the place of the row, so reordering kAlgos
    // would move the rows but leave their keys.
    row.key = std::to_string(static_cast<unsigned>(algo) + 1);
    row.label = tr("sums.algo", {{"algo", std::string(name)}, {"file", list_name_to_write(panel, algo)}});
    // Each row gets its own copy of the selection, which therefore must not be moved into the
    // first one.
    row.on_choose = ChecksumAlgorithmChoice{selection, algo};
    menu.entries.push_back(std::move(row));
  }
  app.screens().modal.emplace(std::move(menu));
}

void split_file_command(App& app) {
  if (stopped_running_job(app)) return;
  const Panel& panel = app.panels().active_panel();
  const PanelEntry* entry = panel.current();
  // A split takes the one file under the cursor; marks play no part.
  if (!entry || entry->is_dir || entry->is_parent_row()) {
    app.input().status_line = tr("split.no_file");
    return;
  }
  if (!is_on_disk(panel.path)) {
    app.input().status_line = tr("sums.not_here");
    return;
  }
  const fs::path file = entry->path();
  modal::Menu menu;
  menu.title = action_label(Action::SplitFile) + " " + file_name_text(file.native());
  menu.feature = "split_and_join";
  menu.hot_keys = true;
  // The array is a temporary that lives as long as the loop, so its labels can be moved out.
  for (auto& [label, bytes] : part_sizes()) {
    modal::MenuEntry row;
    // Counted before the row is added: the empty menu gives key 1, and the last of the six rows
    // gets key 6.
    row.key = std::to_string(menu.entries.size() + 1);
    row.label = std::move(label);
    row.on_choose = SplitSizeChoice{file, bytes};
    menu.entries.push_back(std::move(row));
  }
  app.screens().modal.emplace(std::move(menu));
}

void ChecksumAlgorithmChoice::operator()(App& app) const { start_make_checksums_job(app, algorithm, selection); }

void SplitSizeChoice::operator()(App& app) const {
  // A row without a size is the one for another size, which has to be asked for before anything
  // can start.
  if (part_size) {
    start_split_job(app, file, *part_size);
    return;
  }
  modal::Prompt prompt{action_label(Action::SplitFile), tr("split.size_label"), "250M", PartSizeAnswer{file}};
  prompt.feature = "split_and_join";
  open_modal_prompt(app, std::move(prompt));
}

void PartSizeAnswer::operator()(App& app, const std::string& text) const {
  auto size = parse_part_size(text);
  // Text that does not parse starts no job and leaves only the hint on the status line.
  if (!size.ok()) {
    app.input().status_line = tr("split.size_bad");
    return;
  }
  start_split_job(app, file, *size);
}

}  // namespace quendral
