#pragma once
// What ties jobs to the screen that started them: a job started for an
// owner leaves the job registry, unheard, once its owner is gone. A copy of
// a screen owns none of the original's jobs.

#include <memory>

namespace quendral {

class JobOwner {
 public:
  JobOwner() = default;
  JobOwner(const JobOwner&) : JobOwner() {}
  JobOwner& operator=(const JobOwner&) { return *this; }
  JobOwner(JobOwner&&) noexcept = default;
  JobOwner& operator=(JobOwner&&) noexcept = default;

  // Empty once the owner is gone.
  std::weak_ptr<const void> token() const { return alive_; }

 private:
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace quendral
