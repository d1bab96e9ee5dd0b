/*
 * Starts a silent job whose thread body is helper_restart_job, working on the session's helper
 * client; neither success nor loss is reported.
 */
#include "app/shell/helper_restart.h"

#include <memory>
#include <string>
#include <utility>

#include "app/shell/helper_jobs.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/session.h"

namespace quendral {

namespace {

class HelperRestart final : public ChannelJob<HelperRestarted> {
 public:
  HelperRestart() : ChannelJob(JobTraits{.silent = true}, std::string()) {}

 protected:
  // A restart that did not finish leaves nothing to report.
  void lost(App&) override {}
};

}  // namespace

void restart_helper_in_background(App& app) {
  helper::SharedHelperClient client = app.session().helper;
  if (!client) return;
  // The closure owns its copy of the client, so the job's thread never reads the session, which
  // belongs to the run loop.
  app.jobs().start(std::make_unique<HelperRestart>(), [client = std::move(client)](Sender<HelperRestarted> sender) mutable {
    helper_restart_job(std::move(sender), std::move(client));
  });
}

}  // namespace quendral
