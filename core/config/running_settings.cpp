/*
 * Publishes two settings to other threads through separate relaxed stores, so a reader may briefly
 * see only one updated.
 */
#include "core/config/running_settings.h"

#include "core/config/config.h"

namespace quendral {

void RunningSettings::follow(const Config& config) {
  disk_images_.store(config.archive.disk_images, std::memory_order_relaxed);
  prefer_git_.store(config.git.prefer_git, std::memory_order_relaxed);
}

}  // namespace quendral
