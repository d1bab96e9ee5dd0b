#include "app/shell/state_upkeep_job.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/notice_search_status.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/helper/helper_client.h"
#include "core/i18n/render.h"
#include "core/notices/state_upkeep.h"

namespace quendral {

namespace {

// What the upkeep's thread picked to show; the job's one event.
struct UpkeepNotice {
  std::optional<Message> notice;
};
bool is_final_event(const UpkeepNotice&) { return true; }

// The upkeep of state.json and the notices, on a thread of its own: a
// notice that comes while something else stands on the status line or in
// front of the panels waits for the next upkeep. Its end wakes no one: an
// idle program wakes only for the upkeep's timer, and the next key or the
// next upkeep takes the notice.
class StateUpkeep final : public ChannelJob<UpkeepNotice> {
 public:
  StateUpkeep() : ChannelJob(JobTraits{.wakes = false}, std::string()) {}

 protected:
  void on_final(App& app, UpkeepNotice done) override {
    if (done.notice) app.session().waiting_notice = std::move(done.notice);
    show_waiting_notice(app);
  }
};

}  // namespace

// Shows the notice the upkeep picked once nothing else stands on the status
// line or in front of the panels.
void show_waiting_notice(App& app) {
  Session& session = app.session();
  if (!session.waiting_notice || app.input().status_line || app.screens().modal) return;
  app.input().status_line = render(*session.waiting_notice);
  session.waiting_notice.reset();
}

void start_state_upkeep(App& app) {
  if (app.jobs().find<StateUpkeep>()) return;
  std::vector<std::filesystem::path> roots;
  for (unsigned side = 0; side < 2; ++side)
    if (const Panel& panel = app.panels().side[side]; panel.vcs) roots.push_back(panel.vcs->root);
  // The notices read the helper's status, asked on the job's thread through
  // the program's one client (never a socket on the loop); without a client
  // nothing is known of a helper.
  app.jobs().start(std::make_unique<StateUpkeep>(), [config = app.looks().config, roots = std::move(roots),
                                                     client = app.session().helper](Sender<UpkeepNotice> sender) {
    const NoticeSearchStatus helper = client ? notice_search_status(helper::helper_status(client)) : NoticeSearchStatus{};
    sender.send(UpkeepNotice{keep_state_and_pick_notice(config, roots, helper)});
  });
}

}  // namespace quendral
