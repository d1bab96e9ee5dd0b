/*
 * Prepares a compare on the caller's thread, then hands its work to a worker job. The lambda keeps
 * its own hold of job.work(), while the caller gets the handle.
 */
#include "app/shell/file_compare_job.h"

#include <memory>
#include <string>

#include "app/shell/worker_job.h"

namespace quendral {

FileCompareJob start_file_compare(Jobs& jobs, const std::filesystem::path& left, const std::filesystem::path& right,
                                  CompareOptions options, const JobOwner* owner) {
  FileCompareJob job = prepare_file_compare(left, right, options);
  start_worker(jobs, std::make_unique<WorkerJob>(std::string()), [work = job.work()] { run_file_compare(work); },
               owner);
  return job;
}

}  // namespace quendral
