/*
 * Prepares the compare before its thread exists, then gives the work to a detached thread and
 * returns the job without waiting.
 */
#include "app/jobs/file_compare_job.h"

#include <thread>

namespace quendral {

FileCompareJob start_file_compare(const std::filesystem::path& left, const std::filesystem::path& right,
                                  CompareOptions options) {
  FileCompareJob job = prepare_file_compare(left, right, options);
  std::thread([work = job.work()] { run_file_compare(work); }).detach();
  return job;
}

}  // namespace quendral
