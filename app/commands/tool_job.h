#pragma once
// A job that makes new files with an outside tool (an export; conversions
// to come), as the job registry keeps it: its progress on the status line
// with the seconds and the key that stops it, and at its end the panels
// listed again and the outcome told (what was made, the stop, or every
// failure in the details dialog). The key of the job's own action pressed
// again stops it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/jobs.h"
#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/action.h"

namespace quendral {

struct App;

struct ToolStarted {
  std::size_t index = 0;
};
struct ToolDetail {
  Message line;
};
// One outcome per input handled, in input order: the files made, or why not.
struct ToolFinished {
  std::vector<Result<std::vector<std::filesystem::path>>> outcomes;
};
using ToolJobEvent = std::variant<ToolStarted, ToolDetail, ToolFinished>;
inline bool is_final_event(const ToolJobEvent& e) { return std::holds_alternative<ToolFinished>(e); }

// What differs between the kinds: the catalog family of its texts
// ("export" gives "export.busy" …), the action whose key stops it, and what
// its end records (the use of a container image).
struct ToolJobKind {
  std::string family;
  Action stop_action = Action::Menu;
  std::function<void()> on_end;
};

class ToolJob : public ChannelJob<ToolJobEvent> {
 public:
  ToolJob(ToolJobKind kind, const std::vector<std::filesystem::path>& inputs);

  // The status line's progress text: "Working on NAME (2 of 3), 4 s · Alt+E stops".
  std::string progress_text(const App& app) const;
  // Puts the progress text on the status line unless another command's
  // text stands there. True when the status line changed.
  bool show_progress(App& app);

  const ToolJobKind& kind() const { return kind_; }

 protected:
  void on_event(App& app, ToolJobEvent event) override;
  void on_final(App& app, ToolJobEvent event) override;
  bool on_pass(App& app) override;

 private:
  ToolJobKind kind_;
  std::vector<std::string> names_;
  std::string detail_;
  std::string last_text_;
  std::chrono::steady_clock::time_point started_at_;
  std::size_t current_ = 0;
};

// The key named in a job's stop hint: the action's first key the terminal
// passes on, else its first; with none, the menu's key, " → " and the
// action's label (or nothing, without `fallback`).
std::string stop_key_text(const App& app, Action action, bool fallback);

}  // namespace quendral
