#include "app/shell/view_load_job.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "core/base/stop.h"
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
  // `status`: what the status line says while the read runs (the label
  // itself when empty).
  ViewLoadJob(std::string label, std::string status)
      : ChannelJob(JobTraits{.stoppable = true}, std::move(label)), status_(std::move(status)) {
    if (status_.empty()) status_ = this->label();
  }
  const std::string& status() const { return status_; }

  // Stops the read and leaves the registry at once, for a new read: what
  // its thread still sends goes nowhere.
  void let_go() {
    request_stop();
    end();
  }

 protected:
  void on_final(App& app, ViewRead read) override {
    if (stop_requested()) return;
    if (app.input().status_line == status_) app.input().status_line.reset();
    if (read.open) read.open(app);
  }
  // A key clears the status line; while the read runs it says so again.
  bool on_pass(App& app) override {
    std::optional<std::string>& line = app.input().status_line;
    if (line || stop_requested()) return false;
    line = status_;
    return true;
  }

 private:
  std::string status_;
};

void start_load_job(App& app, std::string label, std::string status, std::function<ViewOpener()> read) {
  if (ViewLoadJob* running = app.jobs().find<ViewLoadJob>()) {
    if (app.input().status_line == running->status()) app.input().status_line.reset();
    running->let_go();
  }
  auto job = std::make_unique<ViewLoadJob>(std::move(label), std::move(status));
  app.input().status_line = job->status();
  // The read runs under the job's flag, so that Esc (or the next read)
  // stops the work itself, not only what it would open.
  std::optional<StopFlag> flag = job->stop();
  app.jobs().start(std::move(job), [read = std::move(read), flag = std::move(flag)](Sender<ViewRead> sender) {
    ViewOpener open;
    {
      StopFlagScope scope(flag);
      open = read();
    }
    sender.send(ViewRead{std::move(open)});
  });
}

}  // namespace

bool stop_view_load(App& app) {
  ViewLoadJob* running = app.jobs().find<ViewLoadJob>();
  if (running == nullptr || running->stop_requested()) return false;
  return running->request_stop();
}

void start_view_load(App& app, const std::filesystem::path& path, std::function<ViewOpener()> read) {
  start_load_job(app, tr("facts.reading", {{"name", to_valid_utf8(path.filename().native())}}), std::string(),
                 std::move(read));
}

void start_view_load_labelled(App& app, std::string label, std::function<ViewOpener()> read) {
  std::string status = label + " \u00B7 " + tr("searchable.stop_key", {{"key", "Esc"}});
  start_load_job(app, std::move(label), std::move(status), std::move(read));
}

}  // namespace quendral
