#include "core/config/git_config.h"

#include <atomic>

namespace quendral {

namespace {
std::atomic<bool> g_prefer_git{false};
}

GitConfig default_git_config() { return GitConfig{}; }

bool prefer_git_enabled() { return g_prefer_git.load(std::memory_order_relaxed); }

void set_prefer_git_enabled(bool on) { g_prefer_git.store(on, std::memory_order_relaxed); }

}  // namespace quendral
