/*
 * Asks the session's client for its status and lends it a callback that runs a refresh as a worker
 * job.
 */
#include "app/shell/helper_status.h"

#include <memory>
#include <string>
#include <utility>

#include "app/shell/worker_job.h"
#include "app/shell/app.h"
#include "app/shell/session.h"

namespace quendral {

helper::Status helper_status_now(App& app) {
  const helper::SharedHelperClient& client = app.session().helper;
  if (!client) return helper::Status{};
  Jobs& jobs = app.jobs();
  // The callback holds the registry by reference, so it must not outlive the App's jobs.
  return helper::helper_status_at_once(client, [&jobs](std::function<void()> refresh) {
    start_worker(jobs, std::make_unique<WorkerJob>(std::string()), std::move(refresh));
  });
}

}  // namespace quendral
