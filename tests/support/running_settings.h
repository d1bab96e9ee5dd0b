#pragma once
// The program's running settings (program_running_settings,
// app/program/program_hooks.h) for one test: switched as a configuration
// with those settings switches them, and put back after it.

#include "app/program/program_hooks.h"
#include "core/config/config.h"
#include "core/config/running_settings.h"

namespace quendral::testing {

class ScopedRunningSettings {
 public:
  ScopedRunningSettings() : disk_images_(settings().disk_images()), prefer_git_(settings().prefer_git()) {}
  ~ScopedRunningSettings() { follow(disk_images_, prefer_git_); }
  ScopedRunningSettings(const ScopedRunningSettings&) = delete;
  ScopedRunningSettings& operator=(const ScopedRunningSettings&) = delete;

  void disk_images(bool on) { follow(on, settings().prefer_git()); }
  void prefer_git(bool on) { follow(settings().disk_images(), on); }

 private:
  static RunningSettings& settings() { return *program_running_settings(); }
  static void follow(bool disk_images, bool prefer_git) {
    Config config = default_config();
    config.archive.disk_images = disk_images;
    config.git.prefer_git = prefer_git;
    settings().follow(config);
  }
  bool disk_images_;
  bool prefer_git_;
};

}  // namespace quendral::testing
