/*
 * Supplies the [git] defaults, taken from the member initializers of GitConfig.
 */
#include "core/config/git_config.h"

namespace quendral {

GitConfig default_git_config() { return GitConfig{}; }

}  // namespace quendral
