#include "app/viewer/view_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/modal.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "app/viewer/viewer_look_job.h"
#include "app/viewer/viewer_screen.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"
#include "core/store/store_report.h"

namespace quendral {

namespace {

// F3's look at a file, on a job: the viewer, or the program the user
// named, gets the file once the look comes back; meanwhile the panels and
// their keys go on. Only the newest look opens anything.
class ViewerLookJob final : public ChannelJob<LookedFile> {
 public:
  ViewerLookJob(std::unique_ptr<Modal> back, std::optional<std::string> said, std::filesystem::path origin)
      : ChannelJob(JobTraits{}, tr("viewer.loading")),
        number_(++newest_),
        back_(std::move(back)),
        said_(std::move(said)),
        origin_(std::move(origin)) {}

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
    if (looked.report_error) {
      // Why the file is shown as it is rather than as its report.
      said_ = said_of_path(to_valid_utf8(looked.viewed.filename().native()), render(*looked.report_error));
      app.input().status_line = said_;
    }
    if (looked.error) {
      // The error often names the file already ("…/x: Not found").
      app.input().status_line = said_of_path(to_valid_utf8(looked.viewed.native()), render(*looked.error));
      bring_back_screen(app, std::move(back));
      return;
    }
    if (!looked.look) {
      if (auto viewer = app.looks().config.configured_viewer()) run_program_on_file(app, *viewer, looked.viewed);
      if (back) slot.emplace(std::move(*back));
      return;
    }
    if (!open_viewer_screen(app, std::move(*looked.look), std::move(back))) return;
    if (!origin_.empty())
      if (auto* screen = slot ? slot->as<modal::ViewerScreen>() : nullptr) screen->viewer.origin = origin_;
    // Why F3 came to the file itself (a table that cannot be read, a
    // document without facts) would stand hidden behind the viewer: the
    // viewer's own status row says it.
    if (said_ && app.input().status_line == said_) {
      if (auto* screen = slot ? slot->as<modal::ViewerScreen>() : nullptr) {
        screen->viewer.notice = std::move(*said_);
        app.input().status_line.reset();
      }
    }
  }
  void lost(App& app) override {
    JobSlot::lost(app);
    bring_back_screen(app, std::move(back_));
  }

 private:
  static inline std::uint64_t newest_ = 0;  // the run loop's thread only
  std::uint64_t number_;
  std::unique_ptr<Modal> back_;
  std::optional<std::string> said_;  // the status line as F3 left it
  std::filesystem::path origin_;     // the place the file is a copy of, or empty
};

// The closing lines of a report name the ways this build has.
DiskReportWays disk_report_ways(const App& app) {
  const ActionAvailability& actions = app.looks().actions;
  return DiskReportWays{actions.available(Action::DiskUse), actions.available(Action::Settings)};
}

}  // namespace

void view_file_in_viewer(App& app, const std::filesystem::path& path, std::unique_ptr<Modal> back,
                         const std::filesystem::path& origin) {
  const bool builtin = !app.looks().config.configured_viewer();
  app.jobs().start(std::make_unique<ViewerLookJob>(std::move(back), app.input().status_line, origin),
                   [path, builtin, ways = disk_report_ways(app)](Sender<LookedFile> sender) {
                     viewer_look_job(std::move(sender), path, builtin, ways);
                   });
}

}  // namespace quendral
