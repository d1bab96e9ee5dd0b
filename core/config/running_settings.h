#pragma once
// The few settings that code below the App reads on other threads while the
// program runs (the archive provider on the listing threads, version-control
// detection wherever it is asked): taken from the configuration the program
// runs with, and again from each one it takes on later. One object, made by
// the program at start and handed to what reads it; no process-wide copy.

#include <atomic>


namespace quendral {

struct Config;

class RunningSettings {
 public:
  RunningSettings() = default;
  explicit RunningSettings(const Config& config) { follow(config); }

  // Takes the settings of `config`.
  void follow(const Config& config);

  // `archive.disk_images`: disk images, CHM and CBR open like folders.
  bool disk_images() const { return disk_images_.load(std::memory_order_relaxed); }
  // `git.prefer_git`: a folder with both ".jj" and ".git" is shown through git.
  bool prefer_git() const { return prefer_git_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> disk_images_{false};
  std::atomic<bool> prefer_git_{false};
};

}  // namespace quendral
