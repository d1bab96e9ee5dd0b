/*
 * Follows an outside tool through its input files and tells the user how it goes. Events from the
 * worker set the current input and its detail line, on_pass turns them into status text as time
 * goes by, and on_final sorts the outcomes into files made and errors. Input positions tie it
 * together: names_, the index in ToolStarted and the outcomes all count in the order of the
 * constructor's inputs.
 */
#include "app/commands/tool_job.h"

#include <utility>

#include "app/commands/details_dialog.h"
#include "app/commands/job_end_report.h"
#include "app/shell/action_label.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/control_pictures.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToolJobSeparator = " \u00B7 ";

// A name as the status line and the reports show it: a line feed in it
// would end the status line's text there.
std::string shown_name(const fs::path& p) {
  return p.has_filename() ? control_pictures(to_valid_utf8(p.filename().native())) : "";
}

}  // namespace

std::string stop_key_text(const App& app, Action action, bool fallback) {
  const KeyTable& keys = app.looks().config.keys;
  // An empty key text counts as no key, so that the hint does not name a blank.
  if (auto key = terminal_key_of_action(keys, action); key && !key->empty()) return *key;
  if (!fallback) return {};
  const std::string menu = terminal_key_of_action(keys, Action::Menu).value_or("");
  return menu + " \u2192 " + action_menu_label(app, action);
}

ToolJob::ToolJob(ToolJobKind kind, const std::vector<fs::path>& inputs)
    : ChannelJob(JobTraits{.writes_files = true, .stoppable = true, .drains = true}, action_label(kind.stop_action)),
      kind_(std::move(kind)),
      started_at_(std::chrono::steady_clock::now()) {
  for (const fs::path& p : inputs) names_.push_back(shown_name(p));
}

std::string ToolJob::progress_text(const App& app) const {
  // An index past the names gives an empty name instead of a read out of range.
  const std::string name = current_ < names_.size() ? names_[current_] : std::string();
  const auto elapsed = std::chrono::steady_clock::now() - started_at_;
  const std::string seconds =
      std::to_string(std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
  // A single input is not counted. With three inputs and current_ at 1, the text says 2 of 3.
  std::string text =
      names_.size() <= 1
          ? tr(kind_.family + ".busy", {{"name", name}, {"seconds", seconds}})
          : tr(kind_.family + ".busy_of", {{"name", name},
                                           {"n", std::to_string(current_ + 1)},
                                           {"all", std::to_string(names_.size())},
                                           {"seconds", seconds}});
  if (!detail_.empty()) text += std::string(kToolJobSeparator) + detail_;
  text += std::string(kToolJobSeparator) +
          (stop_requested() ? tr(kind_.family + ".stopping")
                            : tr("searchable.stop_key", {{"key", stop_key_text(app, kind_.stop_action, true)}}));
  return text;
}

// Writes only over an empty status line or over its own last text, so a message from another
// command stays until it is cleared.
bool ToolJob::show_progress(App& app) {
  std::string text = progress_text(app);
  std::optional<std::string>& status = app.input().status_line;
  bool changed = false;
  if ((!status || status->empty() || *status == last_text_) && status != text) {
    status = text;
    changed = true;
  }
  // Remembered even when nothing was written. It is compared on the next pass to tell the job's
  // own text from another command's.
  last_text_ = std::move(text);
  return changed;
}

void ToolJob::on_event(App&, ToolJobEvent event) {
  if (auto* started = std::get_if<ToolStarted>(&event)) {
    current_ = started->index;
    // The detail belonged to the input before; kept, it would stand beside the new name until the
    // tool's next line.
    detail_.clear();
  } else if (auto* detail = std::get_if<ToolDetail>(&event)) {
    detail_ = render(detail->line);
  }
}

// Runs without an event too, so the seconds go on counting while the tool is silent.
bool ToolJob::on_pass(App& app) { return show_progress(app); }

void ToolJob::on_final(App& app, ToolJobEvent event) {
  auto& outcomes = std::get<ToolFinished>(event).outcomes;
  // Called however the job ended, after a stop or a failure as well. An empty function is skipped,
  // since calling one throws.
  if (kind_.on_end) kind_.on_end();
  std::vector<std::string> errors;
  std::vector<fs::path> made;
  // There may be fewer outcomes than names, as inputs that were not handled have none; the second
  // bound guards names_[i].
  for (std::size_t i = 0; i < outcomes.size() && i < names_.size(); ++i) {
    if (outcomes[i]) made.insert(made.end(), outcomes[i]->begin(), outcomes[i]->end());
    else errors.push_back(names_[i] + ": " + render(outcomes[i].error()));
  }
  // Done before the outcome is told and in each case, because files may have been made even when a
  // later input failed or the job was stopped.
  relist_both_panels(app);
  std::optional<std::string>& status = app.input().status_line;
  // The stop's text says the input at hand got nothing: true only when it
  // did not. One whose result was placed before the stop was seen is made
  // like any other.
  if (stop_requested() && (outcomes.empty() || !outcomes.back())) {
    status = tr(kind_.family + ".stopped");
  } else if (errors.empty()) {
    // Counts files, not inputs: one input that gave three files is told as three, and no files at
    // all also takes the plural text, with 0.
    status = made.size() == 1 ? tr(kind_.family + ".done_one", {{"name", shown_name(made.front())}})
                              : tr(kind_.family + ".done_many", {{"n", std::to_string(made.size())}});
  } else {
    std::string text;
    for (const std::string& line : errors) text += (text.empty() ? "" : "\n") + line;
    status.reset();
    open_job_dialog(app.screens().modal, app.screens().pending, show_details_dialog(tr(kind_.family + ".failed"), text));
  }
}

}  // namespace quendral
