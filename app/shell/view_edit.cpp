#include "app/shell/view_edit.h"

#include <cstdlib>
#include <utility>

#include "app/editor/editor_screen.h"
#include "app/jobs/jobs.h"
#include "app/jobs/store_report_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/viewer/viewer_screen.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/index/index_file_report.h"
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
  app.input().terminal_request = ShellRequest{std::move(command), std::move(folder), false, false};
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

// The closing lines of a report name the ways this build has.
static DiskReportWays disk_report_ways(const App& app) {
  const ActionAvailability& actions = app.looks().actions;
  return DiskReportWays{actions.available(Action::DiskUse), actions.available(Action::Settings)};
}

// The file to show when `path` is viewed: the file itself, or for a name
// index (it means nothing as bytes) a report about it, written into the
// "peek" work folder.
static Result<fs::path> file_to_view(const App& app, const fs::path& path) {
  auto report = index_file_report(path);
  if (!report) return path;
  return disk_report_text(path, *report, [](const Message& m) { return render(m); }, disk_report_ways(app));
}

// The viewer on the file to show, or the status line says why nothing is.
static void show_viewed(App& app, Result<fs::path> viewed, std::unique_ptr<Modal> back) {
  if (!viewed) {
    app.input().status_line = render(viewed.error());
    if (back) app.screens().modal.emplace(std::move(*back));
    return;
  }
  if (auto viewer = app.looks().config.configured_viewer()) {
    run_program_on_file(app, *viewer, *viewed);
    if (back) app.screens().modal.emplace(std::move(*back));
    return;
  }
  open_viewer_screen(app, *viewed, std::move(back));
}

namespace {

// The report on a search store, made on its job; its end opens the viewer.
class StoreReportView final : public ChannelJob<StoreReportMade> {
 public:
  StoreReportView(std::string label, std::unique_ptr<Modal> back)
      : ChannelJob(JobTraits{}, std::move(label)), back_(std::move(back)) {}

 protected:
  void on_final(App& app, StoreReportMade made) override {
    if (app.input().status_line == label()) app.input().status_line.reset();
    if (made.view)
      show_viewed(app, std::move(*made.view), std::move(back_));
    else
      show_viewed(app, std::move(*made.error), std::move(back_));
  }

 private:
  std::unique_ptr<Modal> back_;
};

}  // namespace

void view_file_command(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  // A search store is reported on from its rows, which can be many: the
  // report is made on a job.
  if (starts_as_sqlite(path)) {
    if (app.jobs().find<StoreReportView>()) {
      if (back) app.screens().modal.emplace(std::move(*back));
      return;
    }
    std::string label = tr("disk.report.reading", {{"name", to_valid_utf8(path.filename().native())}});
    app.input().status_line = label;
    app.jobs().start(std::make_unique<StoreReportView>(std::move(label), std::move(back)),
                     [path, ways = disk_report_ways(app)](Sender<StoreReportMade> sender) mutable {
                       store_report_job(std::move(sender), std::move(path), ways);
                     });
    return;
  }
  show_viewed(app, file_to_view(app, path), std::move(back));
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
