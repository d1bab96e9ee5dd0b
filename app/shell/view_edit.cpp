#include "app/shell/view_edit.h"

#include <cstdlib>
#include <utility>

#include "app/editor/editor_screen.h"
#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/viewer/viewer_look_job.h"
#include "app/viewer/viewer_screen.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"
#include "core/platform/find_program.h"
#include "core/store/store_report.h"
#include "core/text/quoting.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// An environment variable that is set, valid UTF-8 and not empty.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> configured_editor(const App& app) {
  if (auto editor = app.looks().config.configured_editor()) return editor;
  if (auto visual = env_text("VISUAL")) return visual;
  return env_text("EDITOR");
}

std::string pager_from_env() { return env_text("PAGER").value_or("less"); }

void run_program_on_file(App& app, std::string_view program, const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string command = std::string(program) + " " + shell_quote(to_valid_utf8(path.native()));
  app.input().terminal_request = ShellRequest{std::move(command), std::move(folder), false, false, {}, {}};
}

std::optional<std::string> find_command_program(std::string_view command) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  std::size_t start = command.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = command.find_first_of(kBlank, start);
  std::string word(command.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  if (word.find('/') != std::string::npos) {
    std::error_code ec;
    if (fs::exists(fs::path(word), ec)) return std::nullopt;
    return word;
  }
  if (find_program(word)) return std::nullopt;
  return word;
}

void prefill_command_line(App& app, std::string_view program, const fs::path& path) {
  app.input().command_line = std::string(program) + " " + shell_quote(to_valid_utf8(path.native()));
}

void open_builtin_editor(App& app, const fs::path& path, std::optional<std::uint64_t> line) {
  open_editor_screen(app, path, line);
}

namespace {

// F3's look at a file, on a job: the viewer, or the program the user
// named, gets the file once the look comes back; meanwhile the panels and
// their keys go on. Only the newest look opens anything.
class ViewerLookJob final : public ChannelJob<LookedFile> {
 public:
  explicit ViewerLookJob(std::unique_ptr<Modal> back)
      : ChannelJob(JobTraits{}, tr("viewer.loading")), number_(++newest_), back_(std::move(back)) {}

 protected:
  void on_final(App& app, LookedFile looked) override {
    if (number_ != newest_) return;
    // The dialog in front meanwhile (the find dialog the file was chosen
    // in) waits behind the viewer.
    std::unique_ptr<Modal> back = std::move(back_);
    std::optional<Modal>& slot = app.screens().modal;
    if (!back && slot) {
      back = std::make_unique<Modal>(std::move(*slot));
      slot.reset();
    }
    if (looked.error) {
      // The error often names the file already ("…/x: Not found").
      app.input().status_line = said_of_path(to_valid_utf8(looked.viewed.native()), render(*looked.error));
      if (back) slot.emplace(std::move(*back));
      return;
    }
    if (!looked.look) {
      if (auto viewer = app.looks().config.configured_viewer()) run_program_on_file(app, *viewer, looked.viewed);
      if (back) slot.emplace(std::move(*back));
      return;
    }
    open_viewer_screen(app, std::move(*looked.look), std::move(back));
  }
  void lost(App& app) override {
    JobSlot::lost(app);
    if (back_) app.screens().modal.emplace(std::move(*back_));
  }

 private:
  static inline std::uint64_t newest_ = 0;  // the run loop's thread only
  std::uint64_t number_;
  std::unique_ptr<Modal> back_;
};

// The closing lines of a report name the ways this build has.
DiskReportWays disk_report_ways(const App& app) {
  const ActionAvailability& actions = app.looks().actions;
  return DiskReportWays{actions.available(Action::DiskUse), actions.available(Action::Settings)};
}

}  // namespace

void view_file_command(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  const bool builtin = !app.looks().config.configured_viewer();
  app.jobs().start(std::make_unique<ViewerLookJob>(std::move(back)),
                   [path, builtin, ways = disk_report_ways(app)](Sender<LookedFile> sender) {
                     viewer_look_job(std::move(sender), path, builtin, ways);
                   });
}

void edit_file_command(App& app, Action action, const fs::path& path) {
  if (action == Action::View) {
    view_file_command(app, path);
    return;
  }
  auto editor = configured_editor(app);
  if (editor && action == Action::Edit) {
    if (auto missing = find_command_program(*editor)) {
      app.input().status_line = tr("edit.not_found", {{"name", *missing}});
      return;
    }
    run_program_on_file(app, *editor, path);
    return;
  }
  open_builtin_editor(app, path);
}

}  // namespace quendral
