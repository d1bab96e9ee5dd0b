#include "app/shell/view_load_job.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

struct ViewRead {
  ViewOpener open;
};
bool is_final_event(const ViewRead&) { return true; }

class ViewLoadJob final : public ChannelJob<ViewRead> {
 public:
  explicit ViewLoadJob(std::string label) : ChannelJob(JobTraits{.stoppable = true}, std::move(label)) {}

 protected:
  void on_final(App& app, ViewRead read) override {
    if (stop_requested()) return;
    if (app.input().status_line == label()) app.input().status_line.reset();
    if (read.open) read.open(app);
  }
};

}  // namespace

bool stop_view_load(App& app) {
  ViewLoadJob* running = app.jobs().find<ViewLoadJob>();
  if (running == nullptr || running->stop_requested()) return false;
  return running->request_stop();
}

void start_view_load(App& app, const std::filesystem::path& path, std::function<ViewOpener()> read) {
  stop_view_load(app);
  std::string label = tr("facts.reading", {{"name", to_valid_utf8(path.filename().native())}});
  app.input().status_line = label;
  app.jobs().start(std::make_unique<ViewLoadJob>(std::move(label)),
                   [read = std::move(read)](Sender<ViewRead> sender) { sender.send(ViewRead{read()}); });
}

}  // namespace quendral
