#include "core/config/archive_config.h"

#include <atomic>

namespace quendral {

namespace {
std::atomic<bool> g_disk_images{false};
}

ArchiveConfig default_archive_config() { return ArchiveConfig{}; }

bool disk_images_enabled() { return g_disk_images.load(std::memory_order_relaxed); }

void set_disk_images_enabled(bool on) { g_disk_images.store(on, std::memory_order_relaxed); }

}  // namespace quendral
