#pragma once
// A job whose thread reports through no channel of its own: it sends on a
// stream that stands in the registry already, fills a slot its owner reads,
// or only changes files. It stands in the registry while its thread runs,
// so that the pump, quitting and the program's end know it, and leaves,
// unheard, when the thread ends.

#include <string>
#include <utility>

#include "app/shell/jobs.h"

namespace quendral {

struct WorkerEnded {};

class WorkerJob : public ChannelJob<WorkerEnded> {
 public:
  // Its end changes nothing on screen and wakes no one.
  explicit WorkerJob(std::string label, JobTraits traits = {}) : ChannelJob(unseen(traits), std::move(label)) {}

 protected:
  void lost(App&) override {}  // the thread's end is all it says

 private:
  static JobTraits unseen(JobTraits traits) {
    traits.silent = true;
    traits.wakes = false;
    traits.ends_unseen = true;
    return traits;
  }
};

// Runs `body` (a callable taking nothing) on a thread of its own as a
// WorkerJob: `job` names it and gives its traits.
template <class Job = WorkerJob, class Body>
Job& start_worker(Jobs& jobs, std::unique_ptr<Job> job, Body body, const JobOwner* owner = nullptr) {
  return jobs.start(std::move(job), [body = std::move(body)](Sender<WorkerEnded>) mutable { body(); }, owner);
}

}  // namespace quendral
